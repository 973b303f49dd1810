// The single-core step-mode drivers against the simulated probe running a fixture program: step
// into, step over a call, run to an address, step out, runs stopped by soft and hard breaks and
// by Break, a link request during a run, and long runs of single steps.
//
// The breakpoints are stood in for by small recording versions that program the board's break
// channel registers (type 0, as the sample CPU definition describes them) and plant the board's
// break instruction, so that these tests check the engine alone.

#include "RunNoticeFakes.h"
#include "execution/NextPc.h"
#include "execution/RunControl.h"
#include "execution/Worker.h"
#include "execution/WorkerLink.h"
#include "foundation/Thread.h"
#include "probe/CpuDefinition.h"
#include "probe/Link.h"
#include "probe/ProbeCommandBuffer.h"
#include "probe/TargetMemory.h"
#include "probe/TargetRegister.h"
#include "probe/Transport.h"
#include "sim/ProbeSimulator.h"
#include "sim/SimElf.h"
#include "support/SimPipeTransport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

CProbeSimulator* Simulator = nullptr;

void InstallPipeTransport(CProbeSimulator& target)
{
    Simulator = &target;
    InstallSimulatorPipeTransport(target);
}

// --- Stand-in breakpoints on the board's type-0 channels -----------------------------------------

constexpr uint32_t kControl = 0xFF0C0080;
constexpr uint16_t kStepAnyBit = 0x0400;
constexpr uint32_t kStepAddress = 0xFF0C0040, kStepMask = 0xFF0C0048, kStepDataMask = 0xFF0C0050,
                   kStepCondition = 0xFF0C0054;
constexpr uint32_t kUserAddress = 0xFF0C0000, kUserMask = 0xFF0C0008, kUserDataMask = 0xFF0C0010,
                   kUserCondition = 0xFF0C0014;
constexpr uint16_t kInstructionAccess = 0x0010;
constexpr uint16_t kBreakInstruction = 0x003B;
constexpr uint32_t kSoftBreakAdjustment = 2;  // the test board reports break address + 2

struct SFakeBreaks {
    std::vector<std::pair<uint32_t, uint16_t>> soft;  // address, original
    bool hard = false;
    uint32_t hardAddress = 0;
    uint16_t control = 0;
    int reapplied = 0;
    int pendingApplied = 0;
    int armed = 0;
    int disarmed = 0;
};
SFakeBreaks Breaks;

void WriteControl() { WriteMemoryWord(kControl, Breaks.control); }

class CFakeBreakModules : public IRunBreaks {
public:
    void SetStepChannelAnyAddress(int) override
    {
        WriteMemoryWord(kStepCondition, kInstructionAccess);
        Breaks.control |= kStepAnyBit;
        WriteControl();
    }
    void SetStepChannelAddress(uint32_t address, int) override
    {
        WriteMemoryLong(kStepAddress, address);
        WriteMemoryLong(kStepMask, 0);
        WriteMemoryLong(kStepDataMask, 0xFFFFFFFF);
        WriteMemoryWord(kStepCondition, kInstructionAccess);
        Breaks.control &= ~kStepAnyBit;
        WriteControl();
    }
    void DisarmStepChannel(int) override
    {
        WriteMemoryWord(kStepCondition, 0);
        Breaks.control &= ~kStepAnyBit;
        WriteControl();
    }
    void DisableStepChannel(int) override { WriteMemoryWord(kStepCondition, 0); }
    void EnableUsedBreakChannels() override
    {
        ++Breaks.armed;
        if (!Breaks.hard)
            return;
        WriteMemoryLong(kUserAddress, Breaks.hardAddress);
        WriteMemoryLong(kUserMask, 0);
        WriteMemoryLong(kUserDataMask, 0xFFFFFFFF);
        WriteMemoryWord(kUserCondition, kInstructionAccess);
    }
    void DisableUsedBreakChannels() override
    {
        ++Breaks.disarmed;
        WriteMemoryWord(kUserCondition, 0);
    }
    void ReapplyChangedBreakChannels() override { ++Breaks.reapplied; }
    void ApplyPendingSoftBreakChange() override { ++Breaks.pendingApplied; }
    void PlantSoftBreaks() override
    {
        for (const auto& [address, original] : Breaks.soft)
            WriteMemoryWord(address, kBreakInstruction);
    }
    void RemoveSoftBreaks() override
    {
        for (const auto& [address, original] : Breaks.soft)
            WriteMemoryWord(address, original);
    }
    bool IsSoftBreakInstruction(uint16_t word) override { return word == kBreakInstruction; }
    uint32_t SoftBreakPcAdjustment() override { return kSoftBreakAdjustment; }
};
CFakeBreakModules FakeBreakModules;
CFailOnEngineError FailOnEngineError;

// --- The fixture program on the simulated SH-4 ------------------------------------------------------

class RunControlSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ifstream boardFile(TEVRIN_SOURCE_DIR "/sim/boards/sh4-big.board");
        std::stringstream board;
        board << boardFile.rdbuf() << "\nsoft-break 0x003B " << kSoftBreakAdjustment << "\n";
        boardPath = std::string(TEVRIN_BINARY_DIR) + "/runcontrol-sh4-big.board";
        std::ofstream(boardPath) << board.str();
        std::string error;
        simulator = CProbeSimulator::Create(boardPath, error);
        ASSERT_TRUE(simulator) << error;
        ASSERT_TRUE(ReadSimElf(TEVRIN_FIXTURES "/sh/be_O0", program, error)) << error;
        bool loaded = false;
        simulator->WithTarget([&](CSimTarget& target) { loaded = LoadSimElf(program, target.Memory()); });
        ASSERT_TRUE(loaded);

        SetCpuDirectory(TEVRIN_SOURCE_DIR "/cpu/");
        LoadCpuDefinition("4Big");
        InstallPipeTransport(*simulator);
        OpenProbeLink(false);
        BuildNextPcTable();
        ResetRunControlState();
        Breaks = SFakeBreaks();
        SetRunBreaks(&FakeBreakModules);
        SetRunNotices(&FailOnEngineError);
        StartAt(Symbol("_start"));
    }

    void TearDown() override
    {
        if (IsWorkerStarted())
            StopWorker();
        SetRunBreaks(nullptr);
        SetRunNotices(nullptr);
        SetBreakRequested(false);
        CloseProbeLink();
        ResetProbeTransport();
        Simulator = nullptr;
    }

    uint32_t Symbol(const std::string& name) const
    {
        auto it = program.symbols.find(name);
        EXPECT_NE(it, program.symbols.end()) << name;
        return it == program.symbols.end() ? 0 : it->second;
    }

    void StartAt(uint32_t pc)
    {
        WritePc(pc);
        InitRunControl();
        ASSERT_EQ(GetStopPc(), pc);
    }

    uint32_t TargetPc()
    {
        uint32_t pc = 0;
        simulator->WithTarget([&](CSimTarget& target) { pc = target.Core(0).Regs().pc; });
        return pc;
    }
    uint32_t TargetRegister(uint32_t SShRegisters::*field)
    {
        uint32_t value = 0;
        simulator->WithTarget([&](CSimTarget& target) { value = target.Core(0).Regs().*field; });
        return value;
    }

    size_t CountRequests(uint8_t opcode) const
    {
        size_t count = 0;
        for (const SSimRequest& request : simulator->RequestLog())
            count += request.opcode == opcode;
        return count;
    }

    void ExpectStop(int32_t cause, uint32_t pc)
    {
        EXPECT_EQ(GetStopCause(), cause);
        EXPECT_EQ(GetStopPc(), pc);
        EXPECT_EQ(TargetPc(), pc) << "the target's PC";
        EXPECT_FALSE(IsRunControlArmed());
    }

    std::string boardPath;
    std::unique_ptr<CProbeSimulator> simulator;
    SSimElfImage program;
};

TEST_F(RunControlSim, StepIntoAndRunToAddress)
{
    const uint32_t start = Symbol("_start");
    StepInstruction();
    ExpectStop(STOP_STEP, start + 2);
    EXPECT_EQ(Breaks.armed, 0) << "a single step arms nothing";

    // Run to the current PC: only the step off.
    simulator->ClearRequestLog();
    StepToAddress(start + 4);
    ExpectStop(STOP_STEP, start + 4);
    EXPECT_EQ(CountRequests(0xA5), 1u);
    EXPECT_EQ(CountRequests(0xA4), 0u);

    // Run into main's callee.
    StepToAddress(Symbol("factorial"));
    ExpectStop(STOP_STEP, Symbol("factorial"));
    EXPECT_EQ(Breaks.armed, 1);
    EXPECT_EQ(Breaks.disarmed, 1);
}

// JSR at _start + 4: the step over ends after the delay slot, with main run to its end.
TEST_F(RunControlSim, StepOverCallStopsAfterTheDelaySlot)
{
    const uint32_t start = Symbol("_start");
    StepInstruction();
    StepInstruction();
    ASSERT_EQ(GetStopPc(), start + 4);
    StepOverInstruction();
    ExpectStop(STOP_STEP, start + 8);
    EXPECT_EQ(CountRequests(0xA5), 4u) << "step off, then one step-go to the return address";

    // Over a plain instruction: the step off alone.
    simulator->ClearRequestLog();
    StepOverInstruction();
    ExpectStop(STOP_STEP, start + 10);
    EXPECT_EQ(CountRequests(0xA5), 1u);
}

TEST_F(RunControlSim, StepOutReturnsToTheCaller)
{
    // sum_list calls nothing (returns across a recursion: ReturnActivationSimTest).
    StepToAddress(Symbol("sum_list"));
    ASSERT_EQ(GetStopPc(), Symbol("sum_list"));
    const uint32_t returnAddress = TargetRegister(&SShRegisters::pr);
    StepOutOfFunction();
    ExpectStop(STOP_STEP, returnAddress);

    // Row 3 stops there just the same.
    StartAt(Symbol("_start"));
    StepToAddressAlt(Symbol("sum_list"));
    StepOutOfFunctionAlt();
    ExpectStop(STOP_STEP, returnAddress);
}

TEST_F(RunControlSim, LineStepsStopAtStatementAddresses)
{
    static std::vector<uint32_t> statements;
    statements = {Symbol("main") + 6, Symbol("_start") + 8};
    struct CStatements : CFailOnEngineError {
        bool IsStatementAddress(uint32_t address) override
        {
            return std::find(statements.begin(), statements.end(), address) != statements.end();
        }
    };
    static CStatements notices;
    SetRunNotices(&notices);
    StepToAddress(Symbol("main"));
    StepIntoLine();
    ExpectStop(STOP_STEP, Symbol("main") + 6);
    // Over every call of main and out through its return: the next statement is in _start.
    StepOverLine();
    ExpectStop(STOP_STEP, Symbol("_start") + 8);
}

TEST_F(RunControlSim, SoftBreakStopShowsTheBreakAddress)
{
    const uint32_t target = Symbol("sum_list");
    uint16_t original = 0;
    simulator->WithTarget([&](CSimTarget& t) { original = uint16_t(t.Memory().ReadValue(target, 2)); });
    Breaks.soft = {{target, original}};
    RunFromStop();
    ExpectStop(STOP_SOFT_BREAK, target);
    simulator->WithTarget([&](CSimTarget& t) { EXPECT_EQ(t.Memory().ReadValue(target, 2), original); });

    // Run on from the break: the step off executes the original instruction (the target does
    // not stop at once), and the run ends at the next hit or at the program's end.
    simulator->ClearRequestLog();
    RunFromStop();
    const std::vector<SSimRequest> log = simulator->RequestLog();
    const auto stepOff =
        std::find_if(log.begin(), log.end(), [](const SSimRequest& r) { return r.opcode == 0xA5; });
    ASSERT_NE(stepOff, log.end());
    ASSERT_GE(stepOff->reply.size(), 5u);
    EXPECT_EQ(stepOff->reply[0], 5) << "the step off is a step";
    EXPECT_EQ(LoadBigEndian32(&stepOff->reply[1]), target + 2);
    EXPECT_TRUE(GetStopCause() == STOP_SOFT_BREAK ? GetStopPc() == target
                                                  : GetStopPc() == Symbol("_start") + 10);
}

TEST_F(RunControlSim, HardBreakAndProgramEnd)
{
    Breaks.hard = true;
    Breaks.hardAddress = Symbol("sum_list");
    RunFromStop();
    ExpectStop(STOP_HARD_BREAK, Symbol("sum_list"));
    Breaks.hard = false;
    RunFromStop();
    // The program ends on TRAPA, where the core stops by itself.
    ExpectStop(STOP_USER_BREAK, Symbol("_start") + 10);
}

TEST_F(RunControlSim, ThousandSingleSteps)
{
    for (int i = 0; i < 1000; ++i) {
        StepInstruction();
        ASSERT_TRUE(GetStopCause() == STOP_STEP || GetStopCause() == STOP_USER_BREAK) << i;
        ASSERT_EQ(GetStopPc(), TargetPc()) << i;
    }
    StartAt(Symbol("_start"));
    simulator->ClearRequestLog();
    StepInstructions(1000);
    EXPECT_EQ(CountRequests(0xA5), 1000u);
    EXPECT_EQ(Breaks.armed, 1);
    StepInstructions(1);
    EXPECT_EQ(Breaks.armed, 1) << "a count of 1 arms nothing";
}

// --- Runs on the worker thread with link requests from this thread ---------------------------------

std::function<void()> WorkerBody;
std::atomic<bool> WorkerDone{false};
std::atomic<int> WorkerError{0};

void DriverJob()
{
    try {
        WorkerBody();
    } catch (const CError& error) {
        WorkerError = error.GetCode();
        WorkerDone = true;
        if (error.GetCode() == ERR_CANCELLED)
            return;  // replaced: the worker goes on with the new job
    }
    WorkerDone = true;
    WorkerIdleLoop();
}

// An endless loop in free RAM: nop ; bra loop ; nop
void WriteLoop(uint32_t loop)
{
    Simulator->WithTarget([&](CSimTarget& t) {
        t.Memory().WriteValue(loop, 2, 0x0009);
        t.Memory().WriteValue(loop + 2, 2, 0xAFFD);
        t.Memory().WriteValue(loop + 4, 2, 0x0009);
    });
}

// The worker started and handed the driver job running the body.
void RunOnWorker(void (*body)())
{
    ASSERT_TRUE(StartWorker());
    WorkerDone = false;
    WorkerError = 0;
    WorkerBody = body;
    RunWorkerJob(&DriverJob);
}

bool WaitFor(const std::function<bool()>& condition)
{
    const CTimeout timeout(5000);
    while (!condition()) {
        if (timeout.IsExpired())
            return false;
        SleepMilliseconds(1);
    }
    return true;
}

TEST_F(RunControlSim, LinkRequestDuringARunResumesAndBreakEndsIt)
{
    const uint32_t loop = 0x8C100000;
    WriteLoop(loop);
    StartAt(loop);
    ASSERT_NO_FATAL_FAILURE(RunOnWorker([] { RunFromStop(); }));
    ASSERT_TRUE(WaitFor([&] { return CountRequests(0xA4) == 1 && simulator->CoreRunning(0); }));

    // The user interface takes the link: the target is stopped, the link is ours.
    AcquireLink();
    EXPECT_FALSE(simulator->CoreRunning(0));
    EXPECT_EQ(CountRequests(0xA8), 1u);
    const uint32_t pc = ReadPc();
    EXPECT_TRUE(pc == loop || pc == loop + 2) << std::hex << pc;
    ReleaseLink();
    ASSERT_TRUE(WaitFor([&] { return CountRequests(0xA4) == 2 && simulator->CoreRunning(0); }))
        << "the run goes on";
    EXPECT_EQ(Breaks.reapplied, 1);
    EXPECT_EQ(Breaks.pendingApplied, 1);
    EXPECT_FALSE(WorkerDone);

    // Break: the run ends with cause 2.
    SetBreakRequested(true);
    AcquireLink();
    ReleaseLink();
    ASSERT_TRUE(WaitFor([] { return WorkerDone.load(); }));
    EXPECT_EQ(WorkerError, 0);
    EXPECT_EQ(GetStopCause(), STOP_USER_BREAK);
    EXPECT_FALSE(simulator->CoreRunning(0));
    EXPECT_FALSE(IsRunControlArmed());
    EXPECT_EQ(Breaks.disarmed, 1);
}

// A new job handed over during a run leaves the driver armed (code -1); the run-to job that
// follows continues the run without a step off.
TEST_F(RunControlSim, RunToContinuesAnInterruptedRun)
{
    const uint32_t loop = 0x8C100000;
    WriteLoop(loop);
    StartAt(loop);
    ASSERT_NO_FATAL_FAILURE(RunOnWorker([] { RunFromStop(); }));
    ASSERT_TRUE(WaitFor([&] { return CountRequests(0xA4) == 1; }));
    static std::atomic<bool> secondJobRan;
    secondJobRan = false;
    WorkerBody = [] { secondJobRan = true; };
    RunWorkerJob(&DriverJob);
    ASSERT_TRUE(WaitFor([] { return secondJobRan.load(); }));
    ASSERT_TRUE(IsRunControlArmed());
    EXPECT_EQ(WorkerError, ERR_CANCELLED);

    const uint32_t target = GetStopPc() == loop ? loop + 2 : loop;
    simulator->ClearRequestLog();
    StepToAddress(target);
    ExpectStop(STOP_STEP, target);
    EXPECT_EQ(CountRequests(0xA5), 0u) << "no step off";
    EXPECT_EQ(CountRequests(0xA4), 1u);
}

}  // namespace
