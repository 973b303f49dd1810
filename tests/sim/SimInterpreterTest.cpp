// The SH interpreter: hand-assembled sequences for the behaviours that are easy to get wrong
// (delay slots, division steps, carries, shifts, banked registers), and a freestanding C program
// compiled by the cross compiler whose results must match the same code compiled for the host.

#include "SimTestSupport.h"
#include "sim/SimElf.h"

namespace {

// A core on a small big-endian or little-endian board with the words at 0x1000.
struct SCoreRig {
    explicit SCoreRig(EShFamily family = EShFamily::SH4, bool big = true)
    {
        board.name = "rig";
        board.family = family;
        board.bigEndian = big;
        board.regions.push_back({0, 0x10000, false, "ram"});
        target = std::make_unique<CSimTarget>(board);
    }
    CShCpu& Core() { return target->Core(0); }
    void Load(const std::vector<uint16_t>& words)
    {
        for (size_t i = 0; i < words.size(); ++i)
            target->Memory().WriteValue(uint32_t(0x1000 + 2 * i), 2, words[i]);
        Core().Regs().pc = 0x1000;
        end = uint32_t(0x1000 + 2 * words.size());
    }
    EShStop Run() { return Core().RunRange(0x1000, end, 100000); }

    SSimBoard board;
    std::unique_ptr<CSimTarget> target;
    uint32_t end = 0;
};

}  // namespace

TEST(SimInterpreter, DelaySlotRunsBeforeTheBranchTakesEffect)
{
    SCoreRig rig;
    // bra +2 ; add #1,r0 (slot) ; add #16,r0 (skipped) ; add #32,r0 (skipped) ; add #64,r0
    rig.Load({0xA002, 0x7001, 0x7010, 0x7020, 0x7040});
    EXPECT_EQ(rig.Run(), EShStop::None);
    EXPECT_EQ(rig.Core().R(0), 65u);

    // bsr to a routine that returns with rts ; mov #5,r1 in the rts slot; jsr/rts keep PR right.
    SCoreRig call;
    call.Load({0xB002, 0x0009, 0xA003, 0x0009, 0x000B, 0xE105, 0x0009, 0x0009});
    EXPECT_EQ(call.Run(), EShStop::None);
    EXPECT_EQ(call.Core().R(1), 5u);
    EXPECT_EQ(call.Core().Regs().pr, 0x1004u);

    // A branch in a delay slot is refused and leaves the core where it was.
    SCoreRig slot;
    slot.Load({0xA001, 0xA001, 0x0009});
    EXPECT_EQ(slot.Run(), EShStop::SlotIllegal);
    EXPECT_EQ(slot.Core().Regs().pc, 0x1000u);
}

TEST(SimInterpreter, ConditionalBranchesWithAndWithoutSlot)
{
    SCoreRig rig;
    // mov #3,r0 ; loop: dt r0 ; bf/s loop ; add #1,r1
    rig.Load({0xE003, 0x4010, 0x8FFD, 0x7101});
    EXPECT_EQ(rig.Run(), EShStop::None);
    EXPECT_EQ(rig.Core().R(1), 3u);
    EXPECT_EQ(rig.Core().R(0), 0u);
}

TEST(SimInterpreter, DivisionStepsGiveQuotients)
{
    // Unsigned 32-bit division by the step instruction: r1:r4 / r5 -> r4.
    const std::vector<std::pair<uint32_t, uint32_t>> cases = {
        {100, 7}, {0xFFFFFFFF, 1}, {0xFFFFFFFF, 0xFFFFFFFF}, {12345678, 1000}, {5, 9}, {0x80000000, 3}};
    for (const auto& [dividend, divisor] : cases) {
        SCoreRig rig;
        std::vector<uint16_t> words = {0xE100, 0x0019};  // mov #0,r1 ; div0u
        for (int i = 0; i < 32; ++i) {
            words.push_back(0x4424);
            words.push_back(0x3154);
        }  // rotcl r4 ; div1 r5,r1
        words.push_back(0x4424);
        rig.Load(words);
        rig.Core().R(4) = dividend;
        rig.Core().R(5) = divisor;
        ASSERT_EQ(rig.Run(), EShStop::None);
        EXPECT_EQ(rig.Core().R(4), dividend / divisor) << dividend << "/" << divisor;
    }
}

TEST(SimInterpreter, CarriesShiftsAndMultiplies)
{
    SCoreRig rig;
    // clrt ; addc r1,r0 ; addc r3,r2 (the carry of the first add goes into the second) ;
    // shld r5,r12 ; dmulu.l r7,r6
    rig.Load({0x0008, 0x301E, 0x323E, 0x4C5D, 0x3675});
    auto& c = rig.Core();
    c.R(0) = 0xFFFFFFFF;
    c.R(1) = 2;
    c.R(2) = 5;
    c.R(3) = 6;
    c.R(12) = 0x80000000;
    c.R(5) = static_cast<uint32_t>(-4);  // shld r5,r12: logical right by 4
    c.R(6) = 0x10000;
    c.R(7) = 0x30000;  // dmulu.l r7,r6
    ASSERT_EQ(rig.Run(), EShStop::None);
    EXPECT_EQ(c.R(0), 1u);
    EXPECT_EQ(c.R(2), 12u);
    EXPECT_EQ(c.R(12), 0x08000000u);
    EXPECT_EQ(c.Regs().mach, 3u);
    EXPECT_EQ(c.Regs().macl, 0u);
}

TEST(SimInterpreter, BankedRegistersFollowSrRb)
{
    SCoreRig rig;
    auto& c = rig.Core();
    c.Regs().sr = 0x60000000;  // MD and RB: bank 1 in use
    c.Regs().bank[0][3] = 0x30;
    c.Regs().bank[1][3] = 0x31;
    // stc r3_bank,r8 ; mov r3,r9
    rig.Load({0x08B2, 0x6933});
    ASSERT_EQ(rig.Run(), EShStop::None);
    EXPECT_EQ(c.R(8), 0x30u);
    EXPECT_EQ(c.R(9), 0x31u);
}

namespace oracle_host {
#include "fixtures/sim/oracle/oracle.c"
}

namespace {

std::vector<uint32_t> HostResults()
{
    std::vector<uint32_t> results(ORACLE_RESULT_COUNT, 0);
    oracle_host::oracle_main(results.data());
    return results;
}

}  // namespace

// The committed programs were built by tests/fixtures/sim/oracle/build.sh.
TEST(SimInterpreter, CompiledProgramMatchesTheHost)
{
    const std::vector<uint32_t> expected = HostResults();
    EXPECT_EQ(expected[23], 0x600DF00Du);
    for (const char* name :
         {"oracle-le-O0.elf", "oracle-le-O2.elf", "oracle-be-O0.elf", "oracle-be-O2.elf"}) {
        SCOPED_TRACE(name);
        SSimElfImage image;
        std::string error;
        ASSERT_TRUE(ReadSimElf(std::string(TEVRIN_FIXTURES) + "/sim/oracle/" + name, image, error)) << error;
        SSimBoard board;
        board.name = "oracle";
        board.family = EShFamily::SH4;
        board.bigEndian = image.bigEndian;
        board.regions.push_back({0x0C000000, 0x01000000, false, "ram"});
        CSimTarget target(board);
        ASSERT_TRUE(LoadSimElf(image, target.Memory()));
        ASSERT_TRUE(image.symbols.count("oracle_results"));
        CShCpu& core = target.Core(0);
        core.Regs().pc = image.entry;
        EShStop stop = EShStop::None;
        uint64_t steps = 0;
        while (stop == EShStop::None && steps < 50000000) {
            stop = core.Step();
            ++steps;
        }
        ASSERT_EQ(stop, EShStop::Sleep) << "stopped at " << std::hex << core.StopAddress();
        const uint32_t results = image.symbols.at("oracle_results");
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(target.Memory().ReadValue(results + uint32_t(4 * i), 4), expected[i]) << "result " << i;
    }
}

TEST(SimInterpreter, ElfReaderRefusesWhatIsNotAnShProgram)
{
    SSimElfImage image;
    std::string error;
    EXPECT_FALSE(ReadSimElf(std::string(TEVRIN_FIXTURES) + "/sim/oracle/oracle.c", image, error));
    EXPECT_FALSE(ReadSimElf(std::string(TEVRIN_FIXTURES) + "/sim/no-such-file.elf", image, error));
    EXPECT_FALSE(error.empty());
}
