// Runs of the call-stack fixture programs on the simulated probe, compared with gdb: the programs
// of tests/fixtures/callstack were stopped under qemu-sh4 and gdb-multiarch in nested calls and at
// the bottom of a four-deep recursion, and their frames (PC, CFA, function) and variables were
// dumped (make_dumps.sh), little-endian on the SH-4A board and big-endian on the SH-4 board. Here
// the same programs run from their start-up code, which keeps the
// reset SR (register bank 1), or with bank 0 in use, under the run-control engine and the
// breakpoint modules; at each stop the call chain and the variables, many of them in registers at
// -O2, must be gdb's. Step out, step over and line step over across the recursive call end in the
// activation they started in (or its caller), at every depth, never in a deeper one.

#include "BreakTestSupport.h"

#include "RunNoticeFakes.h"
#include "debuginfo/AccessLayer.h"
#include "debuginfo/CallStack.h"
#include "debuginfo/Entries.h"
#include "execution/BackEnd.h"
#include "execution/BreakCommands.h"
#include "execution/NextPc.h"
#include "execution/RunCommands.h"
#include "execution/RunControl.h"
#include "execution/TargetState.h"
#include "probe/TargetMemory.h"
#include "probe/TargetRegister.h"
#include "shell/core/ShellTestDoubles.h"
#include "sim/SimElf.h"
#include "support/GdbStopDump.h"

#include <gtest/gtest.h>

namespace {

struct SDriver {
    const char* name;
    void (*run)();
};

// A fixture program and the board and CPU definition it runs on.
struct SFixture {
    const char* program;
    const char* board;
    const char* cpu;
};

std::ostream& operator<<(std::ostream& out, const SFixture& fixture) { return out << fixture.program; }

class CProgramStatements : public CFailOnEngineError {
public:
    bool IsStatementAddress(uint32_t address) override { return ::IsStatementAddress(address); }
};

class ReturnActivationSim : public ::testing::TestWithParam<SFixture> {
protected:
    void SetUp() override
    {
        // The back end's wiring first, as at start-up: the program's register map is built from
        // the target's registers when it is read.
        WireBackEnd();
        ResetBreakpointModules();
        InstallBreakpointCpuKeywords();
        SetCpuDirectory(TEVRIN_SOURCE_DIR "/cpu/");
        LoadCpuDefinition(GetParam().cpu);
        link = std::make_unique<CSimLink>(GetParam().board);
        ASSERT_EQ(TargetBigEndian, link->simulator->Board().bigEndian);

        path = std::string(TEVRIN_FIXTURES) + "/callstack/" + GetParam().program;
        std::string error;
        ASSERT_TRUE(ReadSimElf(path, image, error)) << error;
        bool loaded = false;
        link->simulator->WithTarget([&](CSimTarget& target) { loaded = LoadSimElf(image, target.Memory()); });
        ASSERT_TRUE(loaded);
        SetCallStackTarget(&HookedTargetMemory(), &ProbeRegisters());
        SetSharedProgramMode(false);
        SelectProgramSlot(SLOT_CPU0);
        LoadProgramFile(GetNullProgressMonitor(), path.c_str());
        SelectTargetByteOrder();
        stops = ReadGdbStopDump(path + ".dump");
        ASSERT_EQ(stops.size(), 2u);

        BuildNextPcTable();
        ResetRunControlState();
        // The engine's notices answer line steps from the program and fail the test on an engine
        // error.
        static CProgramStatements notices;
        SetRunNotices(&notices);
    }

    void TearDown() override
    {
        UnwireBackEnd();
        UnloadAllPrograms();
        SetCallStackTarget(nullptr, nullptr);
        link.reset();
        ResetBreakpointModules();
    }

    // The program from its first instruction, with register bank 1 (the reset SR, which the
    // start-up code keeps) or bank 0 in use.
    void Restart(bool bank1)
    {
        // Data and stack as a fresh start leaves them (gdb's dumps read never-written locals as 0).
        const uint32_t begin = Symbol("__data_begin"), end = Symbol("__stack_top");
        link->simulator->WithTarget([&](CSimTarget& target) {
            for (uint32_t address = begin; address < end; address += 4)
                target.Memory().WriteValue(address, 4, 0);
            target.Core(0).Regs().sr = bank1 ? 0x700000F0 : 0x400000F0;
            target.Core(0).Regs().pc = Symbol("_start");
        });
        RestoreRegisterBankOrder();
        InitRunControl();
        ASSERT_EQ(GetStopPc(), Symbol("_start"));
    }

    uint32_t Symbol(const std::string& name) const
    {
        auto it = image.symbols.find(name);
        EXPECT_NE(it, image.symbols.end()) << name;
        return it == image.symbols.end() ? 0 : it->second;
    }

    uint32_t TargetR15()
    {
        uint32_t value = 0;
        link->simulator->WithTarget([&](CSimTarget& target) { value = target.Core(0).R(15); });
        return value;
    }

    // Runs to the address as often as asked (the n-th arrival), as Run To does.
    void RunTo(uint32_t address, int arrivals = 1)
    {
        for (int i = 0; i < arrivals; ++i) {
            StepToAddress(address);
            ASSERT_EQ(GetStopCause(), STOP_STEP);
            ASSERT_EQ(GetStopPc(), address);
        }
    }

    // What execution control does at a stop: the banks back in order and the chain rebuilt.
    void TakeStop()
    {
        RestoreRegisterBankOrder();
        ASSERT_TRUE(UpdateSourcePosition(GetStopPc(), true));
    }

    // The call chain equals gdb's frames from the given one outwards (PC, CFA, function).
    void ExpectFrames(const SGdbStop& stop, size_t first)
    {
        ASSERT_EQ(GetCallFrameCount(), static_cast<int>(stop.frames.size() - first));
        for (size_t i = first; i < stop.frames.size(); ++i) {
            const SGdbFrame& expected = stop.frames[i];
            const int ours = static_cast<int>(i - first);
            SCOPED_TRACE("gdb frame " + std::to_string(i) + " " + expected.function);
            if (ours > 0) {
                EXPECT_EQ(GetCallFramePc(ours), expected.pc);
            }
            EXPECT_STREQ(GetCallFrameFunctionName(ours), expected.function.c_str());
            EXPECT_EQ(GetCurrentCallChain().frames[ours].cfa, expected.cfa);
        }
    }

    // Every variable gdb knows at the stop, frame by frame; the number compared.
    int ExpectVariables(const SGdbStop& stop)
    {
        int compared = 0;
        for (int i = 0; i < GetCallFrameCount(); ++i) {
            const SGdbFrame& expected = stop.frames[static_cast<size_t>(i)];
            SCOPED_TRACE("frame " + std::to_string(i) + " " + expected.function);
            SetSelectedCallFrame(i);
            for (const auto& [name, value] : expected.variables) {
                if (value == "optimized")
                    continue;
                CValueMediator mediator;
                EXPECT_TRUE(ReportVariableByName(&mediator, name.c_str(), false))
                    << name << " state " << mediator.state;
                EXPECT_TRUE(mediator.haveValue) << name;
                EXPECT_EQ(mediator.value, std::stoll(value)) << name;
                ++compared;
            }
        }
        SetSelectedCallFrame(0);
        return compared;
    }

    const SGdbStop& Recursion() const { return stops[1]; }
    // The recursive call: the call instruction and its delay slot end right before the return
    // address that gdb shows in the callers' frames.
    uint32_t RecursiveCall() const { return Recursion().frames[1].pc - 4; }

    std::unique_ptr<CSimLink> link;
    std::string path;
    SSimElfImage image;
    std::vector<SGdbStop> stops;
};

// The nested calls and the bottom of the recursion, reached by runs from the start-up code: every
// frame and every variable gdb shows, read through either register bank.
TEST_P(ReturnActivationSim, VariablesInRegistersAndMemoryEqualGdbInEitherBank)
{
    for (const bool bank1 : {true, false}) {
        SCOPED_TRACE(bank1 ? "bank 1" : "bank 0");
        Restart(bank1);
        int compared = 0;
        for (const SGdbStop& stop : stops) {
            SCOPED_TRACE(stop.name);
            RunTo(stop.frames[0].pc);
            TakeStop();
            EXPECT_EQ(TargetR15() <= stop.frames[0].cfa, true);
            ExpectFrames(stop, 0);
            compared += ExpectVariables(stop);
        }
        EXPECT_GE(compared, 12);
    }
}

// Step out from the entry of the recursive function at each depth: the recursive call below is
// run through, and the stop is in the caller of the activation left, with the stack pointer that
// gdb shows as that activation's CFA.
TEST_P(ReturnActivationSim, StepOutEndsInTheCallerAtEveryDepth)
{
    const SGdbStop& stop = Recursion();
    const size_t depths = stop.frames.size() - 1;  // the recursion's frames; main is the last
    const SDriver drivers[] = {{"rows 0-2", &StepOutOfFunction}, {"row 3", &StepOutOfFunctionAlt}};
    for (const SDriver& driver : drivers) {
        SCOPED_TRACE(driver.name);
        for (size_t depth = 1; depth <= depths; ++depth) {
            SCOPED_TRACE("depth " + std::to_string(depth));
            Restart(true);
            RunTo(Symbol("recurse"), static_cast<int>(depth));
            // gdb's frame of this activation is counted from the bottom of the recursion.
            const size_t left = depths - depth;
            driver.run();
            EXPECT_EQ(GetStopCause(), STOP_STEP);
            EXPECT_EQ(GetStopPc(), stop.frames[left + 1].pc);
            EXPECT_EQ(TargetR15(), stop.frames[left].cfa) << "the stack pointer of the caller";
            TakeStop();
            ExpectFrames(stop, left + 1);
        }
    }
}

// Code step over and line step over at the recursive call, at each depth that makes it: the stop
// is in the same activation (its CFA is gdb's for that depth), after the call.
TEST_P(ReturnActivationSim, StepOverTheRecursiveCallStaysInTheActivation)
{
    const SGdbStop& stop = Recursion();
    const size_t depths = stop.frames.size() - 1;
    const SDriver drivers[] = {{"code step over, rows 0-2", &StepOverInstruction},
                               {"code step over, row 3", &StepOverInstructionAlt},
                               {"line step over, rows 0-2", &StepOverLine},
                               {"line step over, row 3", &StepOverLineAlt}};
    for (const SDriver& driver : drivers) {
        SCOPED_TRACE(driver.name);
        for (size_t depth = 1; depth < depths; ++depth) {
            SCOPED_TRACE("depth " + std::to_string(depth));
            Restart(true);
            RunTo(RecursiveCall(), static_cast<int>(depth));
            const uint32_t stack = TargetR15();
            driver.run();
            EXPECT_EQ(GetStopCause(), STOP_STEP);
            EXPECT_EQ(TargetR15(), stack) << "the same activation";
            EXPECT_GE(GetStopPc(), RecursiveCall() + 4);
            TakeStop();
            ExpectFrames(stop, depths - depth);
        }
    }
}

// Run until return with the activation named: from the bottom of the recursion back to the
// outermost recursive frame's return into main, past the three returns to the same address.
TEST_P(ReturnActivationSim, RunUntilReturnEndsInTheNamedActivation)
{
    const SGdbStop& stop = Recursion();
    const size_t outermost = stop.frames.size() - 2;
    Restart(true);
    RunTo(stop.frames[0].pc);
    // The return address of the recursion's frames below the outermost one: the first arrival
    // there is the bottom returning, so the outermost's caller frame names the activation.
    SetRunToActivation(stop.frames[outermost - 1].cfa);
    StepToAddress(stop.frames[outermost].pc);
    EXPECT_EQ(GetStopCause(), STOP_STEP);
    EXPECT_EQ(GetStopPc(), stop.frames[outermost].pc);
    EXPECT_EQ(TargetR15(), stop.frames[outermost - 1].cfa);
    TakeStop();
    ExpectFrames(stop, outermost);

    // Without an activation the first arrival ends the run, as Run To does.
    Restart(true);
    RunTo(stop.frames[0].pc);
    StepToAddress(stop.frames[1].pc);
    EXPECT_EQ(TargetR15(), stop.frames[0].cfa);
}

// main is the outermost frame, as gdb shows it: Step Out does not run on past the program's end
// (gdb refuses it there too) but ends at once with a message in the log.
TEST_P(ReturnActivationSim, StepOutOfTheOutermostFrameEndsAtOnce)
{
    const SGdbStop& stop = Recursion();
    std::vector<std::string> journal;
    CRecordingFrame frame(0, &journal);
    ResetTargetState();
    SetCurrentCoreState(0);
    SetTargetStateBits(TS_PROGRAM_CPU0);
    Restart(true);
    RunTo(stop.frames.back().pc);
    TakeStop();
    ASSERT_EQ(GetCallFrameCount(), 1);
    StepOut();
    EXPECT_EQ(GetTargetState() & TS_RUNNING_BITS, 0u) << "no step-out job";
    EXPECT_EQ(GetStopPc(), stop.frames.back().pc);
    ASSERT_EQ(frame.log.size(), 1u);
    EXPECT_EQ(frame.log[0], "Step Out: the current function has no caller in the call stack.");
    ResetTargetState();
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReturnActivationSim,
                         ::testing::Values(SFixture{"stack_O0", "sh4a-little", "4ALittle"},
                                           SFixture{"stack_O2", "sh4a-little", "4ALittle"},
                                           SFixture{"stack_be_O0", "sh4-big", "4Big"},
                                           SFixture{"stack_be_O2", "sh4-big", "4Big"}),
                         [](const ::testing::TestParamInfo<SFixture>& info) {
                             return std::string(info.param.program);
                         });

}  // namespace
