// Where a line step ends, by the rows of the line table it passes (LineStep.h): the cases the gdb
// comparison (LineStepGdbTest.cpp) cannot show, a loop within one row and the same address reached
// again in another activation, and the rules it does show, each on the smallest row table.

#include "execution/LineStep.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks line stepping from two sides: which stop ends a step, and which instruction words count
// as returns. Each case begins a CLineStepPlace at a start pc, stack pointer and row, then hands
// it the later stops one by one and compares each verdict. The stops of a case share one place, so
// their order matters, while a new place per case keeps cases apart. Stops hold pointers to the
// row constants.
SLineRow Row(uint32_t line, uint32_t address, uint32_t end, bool statement = true)
{
    SLineRow row;
    row.file = 1;
    row.line = line;
    row.address = address;
    row.end = end;
    row.statement = statement;
    return row;
}

// row is null where the address has no line, and sp tells one activation of a function from
// another.
struct SStop {
    uint32_t pc;
    const SLineRow* row;
    uint32_t sp;
    ELineStepVerdict verdict;
};

struct SCase {
    const char* name;
    uint32_t startPc;
    SLineRow start;
    std::vector<SStop> stops;
};

const SLineRow kLine10 = Row(10, 0x100, 0x108);
const SLineRow kLine10Again = Row(10, 0x108, 0x110);
const SLineRow kLine11 = Row(11, 0x110, 0x118);
// This row and kLine12 split the bytes of kLine11, 0x110 to 0x118, so a case uses either the pair
// or kLine11 alone.
const SLineRow kLine11NoStatement = Row(11, 0x110, 0x114, false);
const SLineRow kLine12 = Row(12, 0x114, 0x118);
const SLineRow kLine20 = Row(20, 0x200, 0x210);

TEST(LineStep, EndsWhereTheRowsSay)
{
    const std::vector<SCase> cases = {
        {"a statement row of another line ends it",
         0x100,
         kLine10,
         {{0x102, &kLine10, 0x800, LINE_STEP_GOES_ON}, {0x110, &kLine11, 0x800, LINE_STEP_ENDS}}},
        {"a new row of the same line does not",
         0x100,
         kLine10,
         {{0x108, &kLine10Again, 0x800, LINE_STEP_GOES_ON}, {0x110, &kLine11, 0x800, LINE_STEP_ENDS}}},
        {"the start of a row that is no statement is stepped through, the line kept",
         0x100,
         kLine10,
         {{0x110, &kLine11NoStatement, 0x800, LINE_STEP_GOES_ON},
          {0x112, &kLine11NoStatement, 0x800, LINE_STEP_GOES_ON},
          {0x114, &kLine12, 0x800, LINE_STEP_ENDS}}},
        {"the middle of a row takes its line: its own statement row does not end the step",
         0x100,
         kLine10,
         {{0x202, &kLine20, 0x800, LINE_STEP_GOES_ON}, {0x110, &kLine11, 0x800, LINE_STEP_ENDS}}},
        {"a loop back to the start in the same activation ends it",
         0x100,
         kLine10,
         {{0x104, &kLine10, 0x800, LINE_STEP_GOES_ON}, {0x100, &kLine10, 0x800, LINE_STEP_ENDS}}},
        {"the start address in another activation (a recursion's return) does not",
         0x100,
         kLine10,
         {{0x100, &kLine10, 0x810, LINE_STEP_GOES_ON}, {0x110, &kLine11, 0x810, LINE_STEP_ENDS}}},
        {"an address without a line is the driver's to judge",
         0x100,
         kLine10,
         {{0x300, nullptr, 0x800, LINE_STEP_NO_LINES}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLineStepPlace place;
        // Each case starts with the stack pointer at 0x800. A stop at 0x100 with 0x800 is
        // therefore the same activation and ends the step, while 0x100 with 0x810 is another one
        // and goes on.
        place.Begin(c.startPc, 0x800, &c.start);
        for (const SStop& stop : c.stops)
            EXPECT_EQ(place.Judge(stop.pc, stop.row, [&] { return stop.sp; }), stop.verdict)
                << std::hex << stop.pc;
    }
}

TEST(LineStep, ReturnWords)
{
    // In order: rts, rte, and the SH-2A forms rts/n and rtv/n r0.
    for (const uint16_t word : {0x000B, 0x002B, 0x006B, 0x007B})
        EXPECT_TRUE(IsReturnWord(word)) << std::hex << word;
    // nop, jsr @r0, jmp @r0 and sleep: the last three share the low digit B with the returns, so a
    // test of that digit alone would fail here.
    for (const uint16_t word : {0x0009, 0x400B, 0x402B, 0x001B})
        EXPECT_FALSE(IsReturnWord(word)) << std::hex << word;
}

}  // namespace
