/*
 * Connects the run-control engine to the break channels and soft breaks by answering its
 * IRunBreaks interface with free functions of the two break modules. The adapter keeps no state:
 * what is armed, planted or pending stays in those modules, and a call passes straight through on
 * the caller's thread. Three calls take a core selector, which is turned here into a choice among
 * separate functions for CPU0, CPU1 or both.
 */
#include "execution/RunBreakModules.h"

#include "execution/HardBreak.h"
#include "execution/SoftBreak.h"

namespace {

class CBreakModules : public IRunBreaks {
public:
    // The leading :: is needed in the forwards that share their target's name: without it the
    // member would call itself without end.
    void InitStepChannels() override { ::InitStepChannels(); }
    void SetStepChannelAddress(uint32_t address, int core) override
    {
        ::SetStepChannelAddress(address, core);
    }
    void DisableStepChannel(int core) override { ::DisableStepChannel(core); }
    void SetStepChannelAnyAddress(int core) override { ::SetStepChannelAnyAddress(core); }
    void DisarmStepChannel(int core) override { ::DisarmStepChannel(core); }
    void EnableUsedBreakChannels() override { ::EnableUsedBreakChannels(); }
    void DisableUsedBreakChannels() override { ::DisableUsedBreakChannels(); }
    void ReapplyChangedBreakChannels() override { ::ReapplyChangedBreakChannels(); }
    uint32_t IsBreakChannelAtPc(int channels, uint32_t address) override
    {
        // 0 and 1 pick one core; another value, 2 or -1 alike, falls to the variant for both
        // cores.
        switch (channels) {
        case 0: return IsBreakChannelAtPcCpu0(address);
        case 1: return IsBreakChannelAtPcCpu1(address);
        default: return IsBreakChannelAtPcBoth(address);
        }
    }
    void SuspendChannels(int channels) override
    {
        switch (channels) {
        case 0: SuspendCpu0Channels(); break;
        case 1: SuspendCpu1Channels(); break;
        default: SuspendAllChannels(); break;
        }
    }
    void ResumeChannels(int channels) override
    {
        switch (channels) {
        case 0: ResumeCpu0Channels(); break;
        case 1: ResumeCpu1Channels(); break;
        default: ResumeAllChannels(); break;
        }
    }
    void PlantSoftBreaks() override { ::PlantSoftBreaks(); }
    void RemoveSoftBreaks() override { ::RemoveSoftBreaks(); }
    void ApplyPendingSoftBreakChange() override { ::ApplyPendingSoftBreakChange(); }
    void InitSoftBreakState() override { ::InitSoftBreakState(); }
    bool IsSoftBreakInstruction(uint16_t word) override { return word == GetSoftBreakInstruction(); }
    uint32_t SoftBreakPcAdjustment() override { return GetSoftBreakPcAdjustment(); }
    uint32_t LookUpSoftBreakAtPc(uint32_t address) override { return ::LookUpSoftBreakAtPc(address); }
    uint32_t TakeSoftBreakAtPc(uint32_t address) override { return ::TakeSoftBreakAtPc(address); }
    void TakeSoftBreak(uint32_t complementedSlot) override { ::TakeSoftBreak(complementedSlot); }
    void ReplantSoftBreak(uint32_t complementedSlot) override { ::ReplantSoftBreak(complementedSlot); }
};

}  // namespace

IRunBreaks& BreakModulesForRunControl()
{
    // Built at the first call and kept until the program ends, so the engine may hold on to its
    // address.
    static CBreakModules modules;
    return modules;
}
