// The hardware break channels: CPU definition lines, the channel list and its operations.

#include "execution/HardBreak.h"

#include "foundation/Containers.h"
#include "probe/CpuDefinition.h"
#include "probe/ProbeCommandBuffer.h"
#include "probe/TargetFill.h"
#include "probe/TargetMemory.h"

using SParam = CTargetBreakHard::SParam;

namespace {

// State of the module, filled line by line while a CPU definition is read and emptied by
// ClearHardBreakChannels. UserBreaks holds the channels for user breakpoints, and an index into it
// is the channel number used by all the functions below.
SBreakForm BreakForm;
TCArrayList<SSupportType, 16> SupportTypes;
TCArrayList<_CUserBreak, 16> UserBreaks;
// Indexed by core; a single-core target uses the first entry.
_CUserBreak StepChannels[2];
// Counts the step lines accepted so far, which decides the core the next one belongs to.
uint32_t StepLineCount = 0;
uint8_t SyncCpu0WithCpu1 = 0;
uint8_t SyncCpu1WithCpu0 = 0;
int StatusCore = 0;

// Core sets are passed as bits throughout: 1 is the first core, 2 the second and 3 both.
constexpr uint32_t kCoreBit[2] = {1, 2};

// The types that are switched by an enable register and have no ASID register.
bool IsEnableRegisterType(uint32_t type)
{
    // ReadChannelLine picks its field order by this answer, so a type added here also changes how
    // its definition lines are read.
    return type == 3 || type == 4 || type == 5 || type == 9 || type == 10;
}

// Stops at the first number that is missing or above its bound and leaves the form partly filled,
// so callers pass a form they can throw away.
bool ReadForm(CCommandBuffer& line, SBreakForm& form)
{
    for (int i = 0; i < 6; ++i)
        if (!line.GetDecimal(form.count[i]) || form.count[i] > kBreakFormBounds[i])
            return false;
    return true;
}

// A BRK_USER or BRK_STEP line into a channel; every value is required.
bool ReadChannelLine(CCommandBuffer& line, _CUserBreak& channel)
{
    // Read into a local, so a line that breaks off halfway leaves the caller's channel unchanged.
    _CUserBreak read;
    if (!line.GetNumber(read.supportType) ||
        read.supportType >= static_cast<uint32_t>(SupportTypes.GetCount()))
        return false;
    // The first number on the line is a position in SupportTypes, not a type. If the second type
    // line declared type 9, a channel line starting with 1 gets BreakChannelTypes[9]. The type
    // lines must therefore come before the channel lines that use them.
    const uint32_t type = SupportTypes[static_cast<int32_t>(read.supportType)].type;
    read.ops = BreakChannelTypes[type];
    const bool enableType = IsEnableRegisterType(type);
    // The numbers are read strictly in line order. Once one fails, the && chain reads no more, and
    // the channel is refused at the end.
    bool good = line.GetNumber(read.addressRegister);
    if (!enableType)
        good = good && line.GetNumber(read.asidRegister);
    good = good && line.GetNumber(read.maskRegister) && line.GetNumber(read.dataRegister) &&
        line.GetNumber(read.dataMaskRegister) && line.GetNumber(read.conditionRegister);
    if (!enableType) {
        good = good && line.GetNumber(read.controlRegister) && line.GetNumber(read.controlBits);
        if (type == 2)
            good = good && line.GetNumber(read.secondControlRegister);
    } else {
        // Here the enable register and its bits come before the control register, and no control
        // bits follow; the other branch has its own order.
        good = good && line.GetNumber(read.enableRegister) && line.GetNumber(read.enableBits) &&
            line.GetNumber(read.controlRegister);
    }
    good = good && line.GetNumber(read.stepBits) && line.GetNumber(read.statusRegister) &&
        line.GetNumber(read.hitMask);
    if (type == 9 || type == 10) {
        uint32_t coreMask = 0;
        good = good && line.GetNumber(read.coreEnableRegister) && line.GetNumber(coreMask);
        // GetNumber fills 32 bits and only the low 16 are kept, so 0x10003 is stored as 3.
        read.coreMask = static_cast<uint16_t>(coreMask);
    }
    if (good)
        channel = read;
    return good;
}

bool IsSplitChannels() { return DualCoreMode == EDualCoreMode::SplitChannels; }

// Step operations may be unset for a channel type; such a call then does nothing.
void CallIfSet(void (*operation)(_CUserBreak&), _CUserBreak& channel)
{
    if (operation)
        operation(channel);
}

// Mode 1: the first used channel with the kept address. Other modes: the used channels of the
// cores in coreBits.
uint32_t ChannelAtPc(uint32_t address, uint32_t coreBits)
{
    const int count = GetBreakChannelCount();
    // One channel can serve both cores here, so its own mask decides: with coreMask 3 a query for
    // core bit 2 answers 2, with coreMask 1 it answers 0. The search ends at the first match
    // either way.
    if (DualCoreMode == EDualCoreMode::SharedChannels) {
        for (int i = 0; i < count; ++i) {
            const _CUserBreak& channel = UserBreaks[i];
            if (channel.used && channel.keptAddress == address)
                return channel.coreMask & coreBits;
        }
        return 0;
    }
    // Here a match returns the full coreBits, not the core whose range matched: asked with 3, a
    // hit in the second core's half still gives 3.
    for (int core = 0; core < 2; ++core) {
        if (!(coreBits & kCoreBit[core]))
            continue;
        int first, end;
        GetCoreChannelRange(core, first, end);
        for (int i = first; i < end; ++i)
            if (UserBreaks[i].used && UserBreaks[i].keptAddress == address)
                return coreBits;
    }
    return 0;
}

// Switches channels off for some cores and notes in pendingEnable what ResumeChannels must
// restore. On a single-core target neither branch applies and nothing happens.
void SuspendChannels(uint32_t coreBits)
{
    const int count = GetBreakChannelCount();
    if (DualCoreMode == EDualCoreMode::SharedChannels) {
        for (int i = 0; i < count; ++i) {
            _CUserBreak& channel = UserBreaks[i];
            if (!channel.used || !(channel.coreMask & coreBits))
                continue;
            // Clears only the bits of the given cores: for core 1 the mask is 0xFFFE, so the other
            // core's bit stays and its break goes on working.
            AndMemoryWord(channel.coreEnableRegister, static_cast<uint16_t>(~coreBits));
            channel.pendingEnable = coreBits == 3 ? 3 : (channel.pendingEnable | coreBits);
        }
    } else if (DualCoreMode == EDualCoreMode::SplitChannels) {
        for (int core = 0; core < 2; ++core) {
            if (!(coreBits & kCoreBit[core]))
                continue;
            int first, end;
            GetCoreChannelRange(core, first, end);
            // For both cores one pass covers the whole list, including the last channel of an odd
            // count, which neither half contains. The break below then keeps the channels from
            // being disabled twice.
            if (coreBits == 3)
                first = 0, end = count;
            for (int i = first; i < end; ++i) {
                _CUserBreak& channel = UserBreaks[i];
                if (!channel.used)
                    continue;
                channel.ops.Disable(channel);
                channel.pendingEnable |= coreBits;
                // Cleared so that ReapplyChangedBreakChannels does not switch the channel on again
                // while it is suspended.
                channel.changed = 0;
            }
            if (coreBits == 3)
                break;
        }
    }
}

// Counterpart of SuspendChannels. It visits only channels with something pending and restores them
// for the given cores.
void ResumeChannels(uint32_t coreBits)
{
    const int count = GetBreakChannelCount();
    for (int i = 0; i < count; ++i) {
        _CUserBreak& channel = UserBreaks[i];
        if (!channel.pendingEnable)
            continue;
        if (DualCoreMode == EDualCoreMode::SharedChannels) {
            // The bits come from the channel's own mask, so a channel meant for one core is not
            // switched on for the other when both are resumed.
            if (const uint32_t bits = channel.coreMask & coreBits)
                OrMemoryWord(channel.coreEnableRegister, static_cast<uint16_t>(bits));
        } else if (DualCoreMode == EDualCoreMode::SplitChannels && channel.used) {
            // A channel is enabled only when its own core is resumed. After suspending with 3,
            // resuming core 1 enables the first half and leaves 2 pending everywhere; resuming
            // core 2 then finds the second half still pending and enables it.
            bool inRange = coreBits == 3;
            for (int core = 0; core < 2 && !inRange; ++core) {
                int first, end;
                GetCoreChannelRange(core, first, end);
                inRange = (coreBits & kCoreBit[core]) && i >= first && i < end;
            }
            if (inRange) {
                channel.ops.Enable(channel);
                channel.changed = 0;
            }
        }
        // Cleared for each visited channel, also where no register was written, so a later resume
        // for the same cores passes it by.
        channel.pendingEnable &= ~coreBits;
    }
}

}  // namespace

// --- CPU definition keywords ----------------------------------------------------------------------

bool ParseBreakFormKeyword(CCommandBuffer& line)
{
    // Read into a local first, so a bad line keeps the form read before.
    SBreakForm form;
    if (!ReadForm(line, form))
        return false;
    BreakForm = form;
    return true;
}

bool ParseBreakTypeKeyword(CCommandBuffer& line)
{
    SSupportType support;
    // Only the types of the type table can be given to a channel.
    if (!line.GetDecimal(support.type) || support.type >= kBreakChannelTypeCount)
        return false;
    if (!ReadForm(line, support.form))
        return false;
    // Appended in line order, since that position is the number the channel lines refer to.
    SupportTypes.Add(support);
    return true;
}

bool ParseBreakUserKeyword(CCommandBuffer& line)
{
    _CUserBreak channel;
    if (!ReadChannelLine(line, channel))
        return false;
    UserBreaks.Add(channel);
    return true;
}

bool ParseBreakStepKeyword(CCommandBuffer& line)
{
    // On a dual-core target the first accepted line is for core 0 and later ones for core 1; on a
    // single core each line replaces the one before. DualCoreMode must therefore be set before the
    // step lines are read.
    const int core = (DualCoreMode != EDualCoreMode::SingleCore && StepLineCount > 0) ? 1 : 0;
    if (!ReadChannelLine(line, StepChannels[core]))
        return false;
    // Counted only on success, so a refused line does not move the next one on to the other core.
    ++StepLineCount;
    return true;
}

// Needed before another definition is read, because the type and channel lines append to the lists
// and the step line count picks the core. It empties only the lists in memory and sends nothing to
// the target.
void ClearHardBreakChannels()
{
    SupportTypes.Clear();
    UserBreaks.Clear();
    StepLineCount = 0;
    StepChannels[0] = _CUserBreak{};
    StepChannels[1] = _CUserBreak{};
    BreakForm = SBreakForm{};
}

// --- The lists ------------------------------------------------------------------------------------

const SBreakForm& GetBreakForm() { return BreakForm; }
uint32_t GetSupportTypeCount() { return static_cast<uint32_t>(SupportTypes.GetCount()); }
const SSupportType& GetSupportType(uint32_t index) { return SupportTypes[static_cast<int32_t>(index)]; }
int GetBreakChannelCount() { return UserBreaks.GetCount(); }
// Returns a reference into the list, with the index unchecked; it must lie between 0 and
// GetBreakChannelCount() - 1, and the reference should not be kept across a new definition.
_CUserBreak& GetBreakChannel(int index) { return UserBreaks[index]; }
_CUserBreak& GetStepChannel(int core) { return StepChannels[core == 1 ? 1 : 0]; }

// --- Channel operations ---------------------------------------------------------------------------

void GetCoreChannelRange(int core, int& first, int& end)
{
    const int count = GetBreakChannelCount();
    if (!IsSplitChannels()) {
        first = 0;
        end = count;
        return;
    }
    // With split channels each core owns one half, end exclusive. Eight channels give 0 to 4 and 4
    // to 8; five give 0 to 2 and 2 to 4, and the last belongs to neither core.
    const int half = count / 2;
    first = core == 1 ? half : 0;
    end = first + half;
}

// Takes no account of what the channel can do; use FindChannelForCondition when the condition is
// known. Both give -1 when nothing fits.
int FindFreeBreakChannel(int core)
{
    int first, end;
    GetCoreChannelRange(core, first, end);
    for (int i = first; i < end; ++i)
        if (!UserBreaks[i].used)
            return i;
    return -1;
}

int FindChannelForCondition(int core, const SParam& condition)
{
    int first, end;
    GetCoreChannelRange(core, first, end);
    // The lowest suitable index wins, and the channel is not reserved: it counts as taken only
    // once AssignChannelCondition marks it used.
    for (int i = first; i < end; ++i)
        if (!UserBreaks[i].used && CanChannelHold(i, condition))
            return i;
    return -1;
}

bool CanChannelHold(int index, const SParam& condition)
{
    const _CUserBreak& channel = UserBreaks[index];
    return channel.ops.CanHold(channel, condition);
}

// Leaves the commands unflushed, so several channels can be set up before one FlushBreakChannels.
// The changed mark makes ReapplyChangedBreakChannels enable the channel later.
void AssignChannelCondition(int index, const SParam& condition)
{
    _CUserBreak& channel = UserBreaks[index];
    channel.ops.SetCondition(channel, condition);
    channel.used = 1;
    channel.changed = 1;
    channel.pendingEnable = condition.triggerCores;
}

void AssignChannelConditionAndFlush(int index, const SParam& condition)
{
    AssignChannelCondition(index, condition);
    FlushCommands();
}

void AssignChannelDisabled(int index, const SParam& condition)
{
    AssignChannelCondition(index, condition);
    _CUserBreak& channel = UserBreaks[index];
    // The condition is written first and the channel then switched off. Clearing the changed mark
    // keeps ReapplyChangedBreakChannels from enabling it, while it still counts as used.
    channel.ops.Disable(channel);
    channel.changed = 0;
    FlushCommands();
}

void ReleaseChannel(int index)
{
    _CUserBreak& channel = UserBreaks[index];
    // Disabled first, then every mark is cleared, so that neither a resume nor a reapply can bring
    // the channel back and the search functions find it free.
    channel.ops.Disable(channel);
    channel.used = 0;
    channel.changed = 0;
    channel.pendingEnable = 0;
    channel.coreMask = 0;
    FlushCommands();
}

void FlushBreakChannels() { FlushCommands(); }

int FindHitChannel()
{
    const int count = GetBreakChannelCount();
    for (int i = 0; i < count; ++i) {
        _CUserBreak& channel = UserBreaks[i];
        if (channel.used && channel.ops.IsHit(channel))
            return i;
    }
    // No hit is reported as the channel count, not as -1 as in the search functions above; callers
    // must compare with GetBreakChannelCount().
    return count;
}

uint32_t IsBreakChannelAtPcCpu0(uint32_t address) { return ChannelAtPc(address, 1); }
uint32_t IsBreakChannelAtPcCpu1(uint32_t address) { return ChannelAtPc(address, 2); }
uint32_t IsBreakChannelAtPcBoth(uint32_t address) { return ChannelAtPc(address, 3); }

// Like the two functions after it, this does not flush; a caller that needs the registers written
// at once follows it with FlushBreakChannels.
void EnableUsedBreakChannels()
{
    for (_CUserBreak& channel : UserBreaks)
        if (channel.used) {
            channel.ops.Enable(channel);
            channel.changed = 0;
        }
}

void DisableUsedBreakChannels()
{
    for (_CUserBreak& channel : UserBreaks)
        if (channel.used) {
            channel.ops.Disable(channel);
            channel.changed = 0;
        }
}

void ReapplyChangedBreakChannels()
{
    // Tests the changed mark alone, which is enough because ReleaseChannel clears it together with
    // the used mark.
    for (_CUserBreak& channel : UserBreaks)
        if (channel.changed) {
            channel.ops.Enable(channel);
            channel.changed = 0;
        }
}

void SuspendCpu0Channels() { SuspendChannels(1); }
void SuspendCpu1Channels() { SuspendChannels(2); }
void SuspendAllChannels() { SuspendChannels(3); }
void ResumeCpu0Channels() { ResumeChannels(1); }
void ResumeCpu1Channels() { ResumeChannels(2); }
void ResumeAllChannels() { ResumeChannels(3); }

SParam& InitHardBreakCondition(SParam& condition, int core)
{
    // Starts from an empty condition, so nothing of an earlier one survives in the fields not set
    // below.
    condition = SParam{};
    condition.dataMask = 0xFFFFFFFF;
    condition.option1 = 1;
    condition.accessKind = 1;
    condition.cycleKind = 1;
    condition.operandSize = 0;
    // One core by default. Shared channels trigger for both cores (3) whatever core is given; only
    // split channels look at it, so core 1 gives 2 there and core 0 gives 1.
    uint8_t cores = 1;
    if (DualCoreMode == EDualCoreMode::SharedChannels)
        cores = 3;
    else if (DualCoreMode == EDualCoreMode::SplitChannels && core == 1)
        cores = 2;
    condition.triggerCores = cores;
    condition.breakCores = cores;
    return condition;
}

// Only the mask 2 means the second core; a mask of 3 for both gives core 0.
int CoreNumberFromMask(uint8_t mask) { return mask == 2 ? 1 : 0; }

// --- Step channels --------------------------------------------------------------------------------

void InitStepChannels()
{
    CallIfSet(StepChannels[0].ops.Init, StepChannels[0]);
    if (DualCoreMode != EDualCoreMode::SingleCore) {
        // The first core's commands are sent before the second core's channel is set up.
        FlushCommands();
        CallIfSet(StepChannels[1].ops.Init, StepChannels[1]);
    }
    FlushCommands();
}

void SetStepChannelAddress(uint32_t address, int core)
{
    _CUserBreak& channel = GetStepChannel(core);
    // Not every channel type can step by address; without the operation the call has no effect.
    if (channel.ops.SetStepAddress)
        channel.ops.SetStepAddress(channel, address);
}

void DisableStepChannel(int core) { CallIfSet(GetStepChannel(core).ops.DisableStep, GetStepChannel(core)); }
void SetStepChannelAnyAddress(int core)
{
    CallIfSet(GetStepChannel(core).ops.StepAnyAddress, GetStepChannel(core));
}
void DisarmStepChannel(int core) { CallIfSet(GetStepChannel(core).ops.DisarmStep, GetStepChannel(core)); }

// --- Break synchronisation and hit status ---------------------------------------------------------

void ProgramBreakSync(uint32_t bits)
{
    // Remembered on every target, so GetBreakSyncBits returns the same two bits even where no
    // register is written.
    SyncCpu0WithCpu1 = (bits & 1) ? 1 : 0;
    SyncCpu1WithCpu0 = (bits & 2) ? 1 : 0;
    // The inter-core break registers belong to the dual-core targets; on any other target these
    // addresses may be something else entirely.
    if (DualCoreMode == EDualCoreMode::SingleCore)
        return;
    // Bit 2 of the argument drives the CPU0 register and bit 1 the CPU1 register. Even when asked
    // for, the link is left out while bit 0 of that core's step control register is set. With bits
    // at 1, the CPU0 register gets kBreakSyncNone without a read, and only core 1's step register
    // is looked at.
    const bool cpu0Plain = !SyncCpu1WithCpu0 || (ReadMemoryLong(StepChannels[0].controlRegister) & 1);
    WriteMemoryLong(kBreakSyncRegisterCpu0, cpu0Plain ? kBreakSyncNone : kBreakSyncCpu1WithCpu0);
    const bool cpu1Plain = !SyncCpu0WithCpu1 || (ReadMemoryLong(StepChannels[1].controlRegister) & 1);
    WriteMemoryLong(kBreakSyncRegisterCpu1, cpu1Plain ? kBreakSyncNone : kBreakSyncCpu0WithCpu1);
    FlushCommands();
}

uint32_t GetBreakSyncBits() { return uint32_t(SyncCpu0WithCpu1) | uint32_t(SyncCpu1WithCpu0) << 1; }

// Any number but 1 selects core 0, so GetBreakStatusRegister needs to tell only two cases apart.
void SetBreakStatusCore(int core) { StatusCore = core == 1 ? 1 : 0; }
int GetBreakStatusCore() { return StatusCore; }
uint32_t GetBreakStatusRegister()
{
    return StatusCore == 0 ? kBreakStatusRegisterCpu0 : kBreakStatusRegisterCpu1;
}
