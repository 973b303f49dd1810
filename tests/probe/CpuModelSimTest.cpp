// The sample CPU definitions against the simulated probe: each describes the simulator's board of
// the same kind, and every register of its model reads back what was written, lands in the
// target's register of that name, and comes back the same in the read-all reply; for the CPUs with
// banked registers also with the other register bank in use.

#include "CpuModelTestSupport.h"

#include "probe/Link.h"
#include "probe/ProbeCommandBuffer.h"
#include "probe/Transport.h"
#include "sim/ProbeSimulator.h"
#include "support/SimPipeTransport.h"
#include "support/SimRegisterByName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// The link runs over the simulator's in-process byte pipe.
CProbeSimulator* simulator = nullptr;
int selectedCore = 0;

void InstallPipeTransport(CProbeSimulator& target)
{
    simulator = &target;
    InstallSimulatorPipeTransport(target);
}

uint32_t SimValue(const std::string& name)
{
    uint32_t value = 0;
    simulator->WithTarget([&](CSimTarget& target) {
        CShCpu& core = target.Core(selectedCore);
        if (name == "A0G" || name == "A1G")
            value = name == "A0G" ? core.Regs().a0g : core.Regs().a1g;
        else
            value = SimRegister(core, name);
    });
    return value;
}

// A value each register holds whole: no reserved bits set, nothing that changes how the other
// registers are reached (SR's bank and FPSCR's bank, size and precision bits stay 0).
uint32_t TestValue(const std::string& name, uint32_t seed)
{
    if (name == "FPSCR")
        return 0x00000001 | (seed & 1) << 18;
    if (name == "DSR")
        return 0x000000B5 ^ (seed & 0x0F);
    if (name == "A0G" || name == "A1G")
        return 0x5A ^ (seed & 0x0F);
    if (name == "SR")
        return 0x000000F3 ^ (seed & 0x300);
    return (0x9E3779B9u * (seed + 1)) & ~1u;  // PC and friends stay even
}

class CpuModelSimTest : public ::testing::TestWithParam<const char*> {
protected:
    void TearDown() override
    {
        CloseProbeLink();
        ResetProbeTransport();
        CCpuFolder::Reset();
        simulator = nullptr;
    }

    // Reads every register in one read-all request: each value must be the target's register.
    void ExpectReadAllMatches()
    {
        MarkRegisterListDirty();
        UploadRegisterListIfDirty();
        RequestAllRegisters();
        for (uint32_t i = 0; i < GetRegisterCount(); ++i)
            EXPECT_EQ(ReceiveRegisterValue(), SimValue(GetRegisterName(i)))
                << "read-all " << GetRegisterName(i);
        for (uint32_t i = 0; i < GetRegister64Count(); ++i) {
            const std::string name = GetRegister64Name(i);
            const int n = std::stoi(name.substr(2));
            const std::string single = name[0] == 'D' ? "FR" : "XF";
            const uint64_t value = uint64_t(SimValue(single + std::to_string(n))) << 32 |
                SimValue(single + std::to_string(n + 1));
            EXPECT_EQ(ReceiveRegister64Value(), value) << "read-all " << name;
        }
    }

    // The simulated monitor runs uploaded sequences with R4 on the value's slot but leaves R5
    // unset, so the pre-decrement stores (STC.L/STS.L ...,@-R5) of these DSP registers miss the
    // slot when read one by one; the read list, whose stores get R5, reads them right.
    static bool IsSimulatorGap(const std::string& name)
    {
        return name == "RS" || name == "RE" || name == "MOD" || name == "DSR";
    }

    void ExpectEveryRegisterRoundTrips(uint32_t seed)
    {
        for (uint32_t i = 0; i < GetRegisterCount(); ++i) {
            const std::string name = GetRegisterName(i);
            if (name == "SR" && FindRegister("R0_BANK", 7) >= 0)
                continue;  // the bank test writes it
            const uint32_t value = TestValue(name, seed + i);
            WriteRegister(i, value);
            if (!IsSimulatorGap(name)) {
                EXPECT_EQ(ReadRegister(i), value) << name;
            }
            EXPECT_EQ(SimValue(name), value) << name << " in the target";
        }
        for (uint32_t i = 0; i < GetRegister64Count(); ++i) {
            const std::string name = GetRegister64Name(i);
            const uint32_t high = TestValue(name, seed + 100 + i), low = TestValue(name, seed + 200 + i) | 1;
            WriteRegister64(i, low, high);
            EXPECT_EQ(ReadRegister64(i), uint64_t(high) << 32 | low) << name;
            const int n = std::stoi(name.substr(2));
            const std::string single = name[0] == 'D' ? "FR" : "XF";
            EXPECT_EQ(SimValue(single + std::to_string(n)), high) << name << " in the target";
            EXPECT_EQ(SimValue(single + std::to_string(n + 1)), low) << name << " in the target";
        }
        ExpectReadAllMatches();
    }

    // R0-R7 and R0_BANK-R7_BANK with the program's bank changed by SR writes, from a stop in
    // either bank: the names R0-R7 always reach the bank the program will use.
    void ExpectBanksFollowSr(bool stoppedInBank1)
    {
        const uint32_t sr = uint32_t(FindRegister("SR", 2));
        const uint32_t srOther = stoppedInBank1 ? 0x400000F0 : 0x600000F0;
        const uint32_t srBack = stoppedInBank1 ? 0x600000F0 : 0x400000F0;
        uint32_t general[8], banked[8];
        for (uint32_t n = 0; n < 8; ++n) {
            general[n] = 0x60000000 + n;
            banked[n] = 0xB0000000 + n;
            const std::string bankName = "R" + std::to_string(n) + "_BANK";
            WriteRegister(uint32_t(FindRegister(("R" + std::to_string(n)).c_str(), 2)), general[n]);
            WriteRegister(uint32_t(FindRegister(bankName.c_str(), 7)), banked[n]);
        }
        WriteRegister(sr, srOther);  // RB changed: the program now uses the other bank
        ASSERT_TRUE(AreRegisterBanksSwapped());
        EXPECT_EQ(SimValue("SR"), srOther);
        for (uint32_t n = 0; n < 8; ++n) {
            const std::string name = "R" + std::to_string(n);
            const uint32_t index = uint32_t(FindRegister(name.c_str(), 2));
            EXPECT_EQ(ReadRegister(index), banked[n]) << name;
            EXPECT_EQ(ReadRegister(uint32_t(FindRegister((name + "_BANK").c_str(), 7))), general[n]) << name;
            WriteRegister(index, 0xC0000000 + n);
            EXPECT_EQ(ReadRegister(index), 0xC0000000 + n) << name;
            EXPECT_EQ(SimValue(name), 0xC0000000 + n) << name << " in the target, the other bank";
        }
        ExpectReadAllMatches();

        WriteRegister(sr, srBack);  // and back to the bank of the stop
        ASSERT_FALSE(AreRegisterBanksSwapped());
        for (uint32_t n = 0; n < 8; ++n) {
            const std::string name = "R" + std::to_string(n);
            EXPECT_EQ(ReadRegister(uint32_t(FindRegister(name.c_str(), 2))), general[n]) << name;
            EXPECT_EQ(SimValue(name), general[n]) << name << " in the target, the bank of the stop";
        }
        ExpectReadAllMatches();
    }
};

TEST_P(CpuModelSimTest, EveryRegisterReadsBackWhatWasWritten)
{
    const std::string cpu = GetParam();
    const std::string board = cpu == "4Big" ? "sh4-big"
        : cpu == "4ALittle"                 ? "sh4a-little"
        : cpu == "2AFpu"                    ? "sh2a-fpu"
        : cpu == "Dsp"                      ? "shdsp"
                                            : "sh4a-dual";
    SetCpuDirectory(TEVRIN_SOURCE_DIR "/cpu/");
    CCpuFolder::Reset();
    LoadCpuDefinition(cpu.c_str());

    std::string error;
    std::unique_ptr<CProbeSimulator> target = CProbeSimulator::Create(board, error);
    ASSERT_TRUE(target) << error;

    // The definition describes the board.
    const SSimBoard& b = target->Board();
    EXPECT_EQ(b.bigEndian, TargetBigEndian);
    EXPECT_EQ(b.fpu, HasFpu());
    EXPECT_EQ(b.dsp, HasDsp());
    EXPECT_EQ(b.cores, DualCoreMode != EDualCoreMode::SingleCore ? 2 : 1);
    EXPECT_EQ(b.cpuId & GetCpuIdentity().mask, GetCpuIdentity().value);
    EXPECT_EQ(uint32_t(b.monitorStart), SAseBootOptions::GetMonitorStartVariant());
    EXPECT_EQ(uint32_t(b.rangeVariant), SAseBootOptions::GetRangeWordVariant());
    EXPECT_EQ(b.keyBits,
              !SAseBootOptions::HasKeyCode()            ? 0
                  : SAseBootOptions::HasDoubleKeyCode() ? 128
                  : SAseBootOptions::HasLongKeyCode()   ? 64
                                                        : 32);
    const EShFamily family = GetCpuCoreType() == 2   ? (GetExtendedCore() ? EShFamily::SH4A : EShFamily::SH4)
        : GetCpuCoreType() == 1 && HasDsp()          ? EShFamily::SHDSP
        : GetCpuCoreType() == 0 && GetExtendedCore() ? EShFamily::SH2A
                                                     : EShFamily::SH2;
    EXPECT_EQ(int(b.family), int(family));

    InstallPipeTransport(*target);
    OpenProbeLink(false);
    const bool banked = FindRegister("R0_BANK", 7) >= 0;
    for (int core = 0; core < b.cores; ++core) {
        SCOPED_TRACE("core " + std::to_string(core));
        SendCommandByte(uint8_t(0x50 + core));
        selectedCore = core;
        if (!banked) {
            for (uint32_t seed : {1u, 77u})
                ExpectEveryRegisterRoundTrips(seed);
            continue;
        }
        // A stop in bank 1 (the reset SR) and one in bank 0; the model starts unswapped at each.
        for (const bool bank1 : {true, false}) {
            SCOPED_TRACE(bank1 ? "stopped in bank 1" : "stopped in bank 0");
            simulator->WithTarget(
                [&](CSimTarget& t) { t.Core(core).Regs().sr = bank1 ? 0x700000F0 : 0x400000F0; });
            RestoreRegisterBankOrder();
            for (uint32_t seed : {1u, 77u})
                ExpectEveryRegisterRoundTrips(seed);
            ExpectBanksFollowSr(bank1);
        }
    }
    selectedCore = 0;
}

INSTANTIATE_TEST_SUITE_P(SampleCpus, CpuModelSimTest,
                         ::testing::Values("4Big", "4ALittle", "2AFpu", "Dsp", "4ADual"));

}  // namespace
