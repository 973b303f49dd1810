// The call-stack engine with nothing but data behind its target interfaces: the gdb dumps of the
// call-stack fixtures are put into a plain memory map and register table (no probe, no link, no
// simulator; this program does not link the probe library), and the chain's frames, PCs, CFAs
// and variable values must equal gdb's as they do on the simulated target, in both byte orders,
// with the program's units read on their first query.

#include "CallStackDump.h"

#include "debuginfo/AccessLayer.h"
#include "debuginfo/CallStack.h"
#include "debuginfo/SymbolIndex.h"
#include "foundation/Error.h"
#include "support/PlainTarget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace callstack;

// The registers the dumps give, by the names of the CPU definition.
const char* const kDumpRegisters[] = {"r0",  "r1",  "r2", "r3",  "r4",  "r5",   "r6",
                                      "r7",  "r8",  "r9", "r10", "r11", "r12",  "r13",
                                      "r14", "r15", "pc", "pr",  "gbr", "mach", "macl"};

std::string UpperCase(std::string name)
{
    for (char& c : name)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return name;
}

class CallStackPlainMemoryTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        // Named before the program loads: the DWARF register map is built from the names then.
        for (const char* name : kDumpRegisters)
            registers.Set(UpperCase(name), 0);
        SetCallStackTarget(&memory, &registers);
        program = std::string(TEVRIN_FIXTURES) + "/callstack/stack_" + GetParam();
        LoadFixtureProgram(program, memory);
    }
    void TearDown() override
    {
        UnloadAllPrograms();
        SetCallStackTarget(nullptr, nullptr);
    }

    void LoadStop(const SStop& stop)
    {
        for (const auto& [address, bytes] : stop.memory)
            memory.Load(address, bytes.data(), bytes.size());
        for (const char* name : kDumpRegisters)
            registers.Set(UpperCase(name), stop.registers.at(name));
    }

    CPlainTargetMemory memory{std::string(GetParam()).rfind("be_", 0) == 0};  // SH-4A programs
    CPlainTargetRegisters registers;
    std::string program;
};

TEST_P(CallStackPlainMemoryTest, FramesAndVariablesEqualGdb)
{
    ExpectDumpEqualsGdb(program, [this](const SStop& stop) { LoadStop(stop); });
    EXPECT_GT(memory.reads, 0);
}

// The symbol lists' walk reads every unit and gives it back; the units the chain needs afterwards
// are read again and give the same frames and values.
TEST_P(CallStackPlainMemoryTest, FramesAfterTheListsWalkedEveryUnit)
{
    ASSERT_GT(GetCurrentUnitList()->GetCount(), 0);
    EXPECT_TRUE((*GetCurrentUnitList())[0].IsDeferred());
    GetProgramSymbolIndex();
    ExpectDumpEqualsGdb(program, [this](const SStop& stop) { LoadStop(stop); });
}

// Taken away after the program loaded, the target leaves a rebuild failing as without a probe
// link: an error, not a chain made of guesses.
TEST_P(CallStackPlainMemoryTest, WithoutATargetTheChainFailsAsWithoutALink)
{
    const std::vector<SStop> stops = ReadDump(program + ".dump");
    ASSERT_FALSE(stops.empty());
    SetCallStackTarget(nullptr, nullptr);
    try {
        UpdateSourcePosition(stops[0].registers.at("pc"), true);
        ADD_FAILURE() << "no error";
    } catch (const CError& error) {
        EXPECT_EQ(error.GetCode(), ERR_LINK_ERROR);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CallStackPlainMemoryTest, ::testing::Values("O0", "O2", "be_O0", "be_O2"));

}  // namespace
