// Step Over and Step In against gdb's "next" and "step": a program of recursive numeric routines
// and a linked-list and string routine (tests/fixtures/steps/steps.c), the call-stack fixture
// program and the fixture program of tests/fixtures/sh, at -O0 and -O2 in both byte orders,
// stepped from main to its return by the simulated probe and by gdb-multiarch on qemu-sh4. Every
// stop and the line shown there are gdb's, with one difference kept: a step into a function stops at the
// function's entry, where gdb goes on past the prologue; the next step in then stops where gdb's step
// stopped.

#include "ExecutionTestSupport.h"

#include "debuginfo/AccessLayer.h"
#include "execution/BackEnd.h"
#include "execution/BreakCommands.h"
#include "sim/SimElf.h"
#include "support/QemuGdb.h"
#include "support/RequiredTool.h"

#include <cstdio>
#include <filesystem>
#include <sstream>

using namespace execution_test;

namespace {

struct SStepCase {
    const char* name;
    std::vector<std::string> sources;  // in tests/fixtures
    bool bigEndian;
    const char* level;
    bool stepIn;
};

std::string CaseName(const ::testing::TestParamInfo<SStepCase>& info)
{
    const SStepCase& c = info.param;
    return std::string(c.name) + (c.bigEndian ? "_be_O" : "_le_O") + c.level +
        (c.stepIn ? "_step_in" : "_step_over");
}

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

class LineStepGdb : public CExecutionTest, public ::testing::WithParamInterface<SStepCase> {
protected:
    void SetUp() override
    {
        CExecutionTest::SetUp();
        folder = std::string(TEVRIN_BINARY_DIR) + "/line-step-gdb/" + CaseName({GetParam(), 0});
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        if (IsTargetControlStarted())
            TerminateBackEnd();
        UnloadAllPrograms();
        CExecutionTest::TearDown();
    }

    // The line shown at the stop (0 without one).
    static int ShownLine()
    {
        const SSourcePosition* position = GetSourcePosition();
        return position && position->file != 0 ? position->line : 0;
    }

    // Our stops: from a breakpoint at the first of gdb's stops, one Step Over or Step In after
    // another until the count is reached or the step stops at last; lines gets the line shown at
    // each.
    std::vector<uint32_t> OurStops(const std::string& program, uint32_t start, uint32_t last, size_t count,
                                   std::vector<int>& lines)
    {
        const SStepCase& c = GetParam();
        EXPECT_NO_FATAL_FAILURE(
            StartBackEndLinked(c.bigEndian ? "sh4-big" : "sh4a-little", c.bigEndian ? "4Big" : "4ALittle"));
        SetDownloadFlag(true);
        EXPECT_TRUE(ReadProgramJob(program.c_str()));
        SSimElfImage elf;
        std::string error;
        EXPECT_TRUE(ReadSimElf(program, elf, error)) << error;
        // From the start-up code, with register bank 1 as after a reset.
        simulator->WithTarget([&](CSimTarget& target) { target.Core(0).Regs().sr = 0x700000F0; });
        WritePcAsAPane(elf.entry);
        SetCodeStepMode(false);  // the code view in source mode
        AddBreakAtAddress(start);
        std::vector<uint32_t> stops;
        RunTarget();
        if (!ServeUntil(*frame, [] { return !IsAnyCoreRunning(); }))
            return stops;
        DeleteAllBreaks();
        stops.push_back(GetStopPc());
        lines.push_back(ShownLine());
        while (stops.size() < count && stops.back() != last) {
            c.stepIn ? StepIn() : StepOver();
            if (!ServeUntil(*frame, [] { return !IsAnyCoreRunning(); })) {
                ADD_FAILURE() << "a step did not end after " << Hex(stops.back());
                BreakTarget();
                ServeUntil(*frame, [] { return !IsAnyCoreRunning(); });
                break;
            }
            stops.push_back(GetStopPc());
            lines.push_back(ShownLine());
        }
        return stops;
    }

    std::string folder;
};

TEST_P(LineStepGdb, StopsAreGdbs)
{
    const std::string missing = MissingQemuGdbTool();
    if (!missing.empty())
        TEVRIN_SKIP_WITHOUT(missing + " is not installed");
    const SStepCase& c = GetParam();
    std::vector<std::string> sources;
    for (const std::string& source : c.sources)
        sources.push_back(std::string(TEVRIN_FIXTURES) + "/" + source);
    const std::string program = BuildStepProgram(folder, sources, c.bigEndian, c.level, "program");
    ASSERT_FALSE(program.empty());
    const std::vector<SGdbLineStop> gdb =
        GdbLineSteps(program, c.bigEndian, "main", c.stepIn ? "step" : "next", 400, folder);
    ASSERT_GE(gdb.size(), 3u);
    // Each entry into a function costs one more stop of ours.
    size_t entries = 0;
    for (size_t n = 1; n < gdb.size(); ++n)
        entries += c.stepIn && gdb[n].function != gdb[n - 1].function && gdb[n].functionEntry != 0 &&
            gdb[n].pc != gdb[n].functionEntry;
    std::vector<int> lines;
    const std::vector<uint32_t> ours =
        OurStops(program, gdb.front().pc, gdb.back().pc, gdb.size() + entries, lines);

    std::ostringstream table;
    size_t o = 0;
    for (size_t g = 0; g < gdb.size(); ++g, ++o) {
        // A step in stops at the entry of the function gdb's step went into.
        if (c.stepIn && o < ours.size() && ours[o] != gdb[g].pc && ours[o] == gdb[g].functionEntry &&
            gdb[g].functionEntry != 0)
            table << "  entry " << Hex(ours[o++]) << " " << gdb[g].function << "\n";
        const uint32_t our = o < ours.size() ? ours[o] : 0;
        const int ourLine = o < lines.size() ? lines[o] : 0;
        const bool same = our == gdb[g].pc && ourLine == gdb[g].line;
        table << (same ? "  " : "! ") << Hex(gdb[g].pc) << " line " << gdb[g].line << " " << gdb[g].function
              << "   ours " << Hex(our) << " line " << ourLine << "\n";
        if (!same) {
            ADD_FAILURE() << "stop " << g << " differs from gdb's:\n" << table.str();
            return;
        }
    }
    EXPECT_EQ(o, ours.size()) << table.str();
}

// The programs, each at -O0 and -O2 (the fixture program at -O0 only: at -O2 the compiler drops
// the end test of sum_list's loop, so the program never returns), little- and big-endian, Step
// Over and Step In.
std::vector<SStepCase> StepCases()
{
    struct SProgram {
        const char* name;
        std::vector<std::string> sources;
        std::vector<const char*> levels;
    };
    const SProgram programs[] = {
        {"steps", {"steps/steps.c"}, {"0", "2"}},
        {"callstack", {"callstack/stack.c"}, {"0", "2"}},
        {"fixture", {"sh/main.c", "sh/util.c"}, {"0"}},
    };
    std::vector<SStepCase> cases;
    for (const SProgram& program : programs)
        for (const bool bigEndian : {false, true})
            for (const char* level : program.levels)
                for (const bool stepIn : {false, true})
                    cases.push_back({program.name, program.sources, bigEndian, level, stepIn});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Programs, LineStepGdb, ::testing::ValuesIn(StepCases()), CaseName);

}  // namespace
