// The boards' free-running peripheral timers: the timer lines of a board file, counting down with
// reload and underflow flag (TMU) and up with compare match (CMT), only while started, and a
// counter that the probe reads changed after a run by exactly the rounds the core ran.

#include "SimTestSupport.h"

#include "sim/SimTarget.h"

namespace {

constexpr const char* kTimerBoard =
    "board timers\ncore sh4\nendian big\n"
    "ram 0xFFD80000 0x30 tmu\nram 0xFFFEC000 0x10 cmt\n"
    "timer down 0xFFD80004 1 0x01 0xFFD8000C 4 0xFFD80008 0xFFD80010 2 0x0100\n"
    "timer down 0xFFD80004 1 0x02 0xFFD80018 4 0xFFD80014 0xFFD8001C 2 0x0100\n"
    "timer up 0xFFFEC000 2 0x0001 0xFFFEC004 2 0xFFFEC006 0xFFFEC002 2 0x0080\n";

constexpr uint32_t kTstr = 0xFFD80004, kTcor0 = 0xFFD80008, kTcnt0 = 0xFFD8000C, kTcr0 = 0xFFD80010;
constexpr uint32_t kTcnt1 = 0xFFD80018;
constexpr uint32_t kCmstr = 0xFFFEC000, kCmcsr0 = 0xFFFEC002, kCmcnt0 = 0xFFFEC004, kCmcor0 = 0xFFFEC006;

SSimBoard TimerBoard()
{
    SSimBoard board;
    std::string error;
    EXPECT_TRUE(ParseSimBoard(kTimerBoard, board, error)) << error;
    return board;
}

TEST(SimTimer, BoardLinesNameKindRegistersAndSizes)
{
    const SSimBoard board = TimerBoard();
    ASSERT_EQ(board.timers.size(), 3u);
    EXPECT_FALSE(board.timers[0].countUp);
    EXPECT_EQ(board.timers[1].startMask, 0x02u);
    EXPECT_EQ(board.timers[1].counter, kTcnt1);
    EXPECT_TRUE(board.timers[2].countUp);
    EXPECT_EQ(board.timers[2].counterSize, 2u);
    EXPECT_EQ(board.timers[2].flagMask, 0x80u);
    for (const char* bad : {"timer sideways 0 1 1 0 4 0 0 2 1", "timer down 0 3 1 0 4 0 0 2 1",
                            "timer up 0 1 1 0 4 0 0 2", "timer down 0 1 1 0 4 0 0 2 1 9"}) {
        SSimBoard parsed;
        std::string error;
        EXPECT_FALSE(ParseSimBoard(std::string("board b\n") + bad, parsed, error)) << bad;
        EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    }
}

TEST(SimTimer, CountDownReloadsFromTheConstantAndSetsTheUnderflowFlag)
{
    CSimTarget target(TimerBoard());
    CSimMemory& memory = target.Memory();
    // Power-on: constant and counter all ones; nothing counts before its start bit is set.
    EXPECT_EQ(memory.ReadValue(kTcor0, 4), 0xFFFFFFFFu);
    EXPECT_EQ(memory.ReadValue(kTcnt0, 4), 0xFFFFFFFFu);
    target.AdvanceTimers(1000);
    EXPECT_EQ(memory.ReadValue(kTcnt0, 4), 0xFFFFFFFFu);

    memory.WriteValue(kTstr, 1, 0x01);
    memory.WriteValue(kTcor0, 4, 9);
    memory.WriteValue(kTcnt0, 4, 3);
    target.AdvanceTimers(3);
    EXPECT_EQ(memory.ReadValue(kTcnt0, 4), 0u);
    EXPECT_EQ(memory.ReadValue(kTcr0, 2), 0u);
    target.AdvanceTimers(1);  // 0, then the constant again
    EXPECT_EQ(memory.ReadValue(kTcnt0, 4), 9u);
    EXPECT_EQ(memory.ReadValue(kTcr0, 2), 0x0100u);
    memory.WriteValue(kTcr0, 2, 0x0020);
    target.AdvanceTimers(25);  // a period is 10 rounds: back at 9 after 20, then 8 .. 4
    EXPECT_EQ(memory.ReadValue(kTcnt0, 4), 4u);
    EXPECT_EQ(memory.ReadValue(kTcr0, 2), 0x0120u);
    // The channel whose start bit is clear kept its value.
    EXPECT_EQ(memory.ReadValue(kTcnt1, 4), 0xFFFFFFFFu);
    // From all ones the full 32-bit period does not overflow.
    memory.WriteValue(kTcor0, 4, 0xFFFFFFFF);
    memory.WriteValue(kTcnt0, 4, 1);
    target.AdvanceTimers(5);  // 0, 0xFFFFFFFF, ..., 0xFFFFFFFC
    EXPECT_EQ(memory.ReadValue(kTcnt0, 4), 0xFFFFFFFCu);
}

TEST(SimTimer, CountUpClearsAtTheCompareMatchAndWrapsAboveIt)
{
    CSimTarget target(TimerBoard());
    CSimMemory& memory = target.Memory();
    EXPECT_EQ(memory.ReadValue(kCmcor0, 2), 0xFFFFu);
    EXPECT_EQ(memory.ReadValue(kCmcnt0, 2), 0u);
    memory.WriteValue(kCmstr, 2, 0x0001);
    memory.WriteValue(kCmcor0, 2, 4);
    memory.WriteValue(kCmcnt0, 2, 2);
    target.AdvanceTimers(2);
    EXPECT_EQ(memory.ReadValue(kCmcnt0, 2), 4u);
    EXPECT_EQ(memory.ReadValue(kCmcsr0, 2), 0u);
    target.AdvanceTimers(1);  // the compare match clears the counter
    EXPECT_EQ(memory.ReadValue(kCmcnt0, 2), 0u);
    EXPECT_EQ(memory.ReadValue(kCmcsr0, 2), 0x0080u);
    target.AdvanceTimers(13);  // 0 .. 4, 0 .. 4, 0 .. 3
    EXPECT_EQ(memory.ReadValue(kCmcnt0, 2), 3u);
    // Above the compare value it runs to 0xFFFF, wraps to 0 and counts on.
    memory.WriteValue(kCmcsr0, 2, 0);
    memory.WriteValue(kCmcnt0, 2, 0xFFFE);
    target.AdvanceTimers(3);
    EXPECT_EQ(memory.ReadValue(kCmcnt0, 2), 1u);
    EXPECT_EQ(memory.ReadValue(kCmcsr0, 2), 0u);
}

TEST(SimTimer, TheProbeReadsTheCounterChangedByTheRoundsTheCoreRan)
{
    for (const char* board : {"sh4-big", "sh4a-little", "sh4a-dual", "sh2a-fpu", "shdsp"}) {
        SCOPED_TRACE(board);
        CPipeProbe probe(board);
        const SSimBoard& parsed = probe.sim->Board();
        ASSERT_FALSE(parsed.timers.empty());
        const SSimTimer timer = parsed.timers[0];
        uint32_t loop = 0;
        for (const SSimRegion& region : parsed.regions)
            if (!region.rom && region.size >= 0x10000 && loop == 0)
                loop = region.base + 0x1000;
        probe.sim->WithTarget([&](CSimTarget& target) {
            const bool big = parsed.bigEndian;
            const uint8_t code[] = {uint8_t(big ? 0xAF : 0xFE), uint8_t(big ? 0xFE : 0xAF),
                                    uint8_t(big ? 0x00 : 0x09), uint8_t(big ? 0x09 : 0x00)};  // bra . / nop
            target.Memory().Load(loop, code, sizeof code);
            target.Core(0).Regs().pc = loop;
            target.Memory().WriteValue(timer.start, timer.startSize, timer.startMask);
        });
        const uint32_t before = probe.MemoryValue(timer.counter, timer.counterSize);
        // While stopped the counter keeps its value.
        probe.sim->RunFor(1000);
        EXPECT_EQ(probe.MemoryValue(timer.counter, timer.counterSize), before);

        probe.Send(CRequest{0xA4});
        EXPECT_TRUE(probe.Quiet());
        EXPECT_EQ(probe.Exchange(CRequest{0xA8}, 5).size(), 5u);
        const Bytes ticks = probe.Exchange(CRequest{0xC9}, 6);
        ASSERT_EQ(ticks.size(), 6u);
        uint64_t rounds = 0;
        for (uint8_t byte : ticks)
            rounds = rounds << 8 | byte;
        ASSERT_GT(rounds, 0u);
        const uint64_t top = timer.counterSize == 4 ? 0xFFFFFFFFull : 0xFFFFull;
        const uint64_t expected = timer.countUp ? (before + rounds) % (top + 1) : before - rounds;
        const Bytes read = timer.counterSize == 4 ? probe.Exchange(CRequest{0x65}.L(timer.counter), 4)
                                                  : probe.Exchange(CRequest{0x66}.L(timer.counter), 2);
        uint64_t shown = 0;
        for (uint8_t byte : read)
            shown = shown << 8 | byte;
        EXPECT_EQ(shown, expected);
    }
}

}  // namespace
