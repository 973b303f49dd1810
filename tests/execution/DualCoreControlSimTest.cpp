// The dual-core run loop and its command state machine against the simulated two-core SH-4A: both
// cores running and stopping independently and together, steps of one core while the other runs,
// soft breaks at a starting PC, Break between two steps, synchronised breaks and the pause of the
// running cores while the user interface holds the link.
//
// CPU0 runs the fixture program (_start calls main, then loops on trapa, where the simulated core
// stops by itself); CPU1 spins in a small loop written into free memory. The board's step
// channels are per-core channels of the split scheme (stop after one instruction, or at an
// address); the breakpoints are stood in for by small recording versions, so that these tests
// check the engine alone.

#include "RunNoticeFakes.h"
#include "execution/DualCoreControl.h"
#include "execution/NextPc.h"
#include "execution/RunControl.h"
#include "execution/Worker.h"
#include "execution/WorkerLink.h"
#include "foundation/Thread.h"
#include "probe/CpuDefinition.h"
#include "probe/Link.h"
#include "probe/ProbeCommandBuffer.h"
#include "probe/TargetMemory.h"
#include "probe/Transport.h"
#include "sim/ProbeSimulator.h"
#include "sim/SimElf.h"
#include "support/SimPipeTransport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>

namespace {

CProbeSimulator* Simulator = nullptr;

void InstallPipeTransport(CProbeSimulator& target)
{
    Simulator = &target;
    InstallSimulatorPipeTransport(target);
}

// The board's step channels of the split scheme (types 12 and 14): CPU0's at 0xFF0C0080, CPU1's
// at 0xFF0C00A0. Control 0x2003: stop after any instruction; 0x2001: stop at the address
// register; 0x2000: off.
constexpr uint32_t kStepBase[2] = {0xFF0C0080, 0xFF0C00A0};
constexpr uint32_t kStepMaskOffset = 0x08, kStepControlOffset = 0x18;

constexpr uint16_t kBreakInstruction = 0x003B;
constexpr uint32_t kSpinLoop = 0x8C080000;  // nop; nop; bra kSpinLoop; nop
constexpr uint32_t kSoftBreakTrigger = 0xFFFC08E0;

struct SNotice {
    bool stopped;
    int cores;  // running: the core set; stopped: the core
    int32_t cause;
    uint32_t pc;
    CoreSet busy;  // the cores still executing a command when the notice was sent
};

struct SFakes {
    std::mutex mutex;
    std::vector<SNotice> notices;
    std::vector<std::pair<uint32_t, uint16_t>> soft;  // address, original
    int taken = 0;
    int replanted = 0;
    std::function<bool(int, uint32_t)> stepEnd;
};
SFakes* Fakes = nullptr;

void StepAnyAddress(int core)
{
    WriteMemoryLong(kStepBase[core] + kStepMaskOffset, 0xFFFFFFFF);
    WriteMemoryLong(kStepBase[core] + kStepControlOffset, 0x2003);
}

class CFakeBreakModules : public IRunBreaks {
public:
    void InitStepChannels() override
    {
        StepAnyAddress(0);
        StepAnyAddress(1);
    }
    void SetStepChannelAnyAddress(int core) override { StepAnyAddress(core); }
    void SetStepChannelAddress(uint32_t address, int core) override
    {
        WriteMemoryLong(kStepBase[core], address);
        WriteMemoryLong(kStepBase[core] + kStepControlOffset, 0x2001);
    }
    void DisarmStepChannel(int core) override
    {
        WriteMemoryLong(kStepBase[core] + kStepMaskOffset, 0);
        WriteMemoryLong(kStepBase[core] + kStepControlOffset, 0x2000);
    }
    void DisableStepChannel(int core) override
    {
        WriteMemoryLong(kStepBase[core] + kStepControlOffset, 0x2000);
    }
    bool IsSoftBreakInstruction(uint16_t word) override { return word == kBreakInstruction; }
    // Soft breaks: the one's complement of the table index identifies a break.
    uint32_t LookUpSoftBreakAtPc(uint32_t address) override
    {
        for (size_t i = 0; i < Fakes->soft.size(); ++i)
            if (Fakes->soft[i].first == address)
                return ~static_cast<uint32_t>(i);
        return 0;
    }
    void TakeSoftBreak(uint32_t slot) override
    {
        ++Fakes->taken;
        const auto& [address, original] = Fakes->soft[~slot];
        WriteMemoryWord(address, original);
    }
    uint32_t TakeSoftBreakAtPc(uint32_t address) override
    {
        const uint32_t slot = LookUpSoftBreakAtPc(address);
        if (slot)
            TakeSoftBreak(slot);
        return slot;
    }
    void ReplantSoftBreak(uint32_t slot) override
    {
        ++Fakes->replanted;
        WriteMemoryWord(Fakes->soft[~slot].first, kBreakInstruction);
    }
};

class CRecordingNotices : public CFailOnEngineError {
public:
    bool IsStepEnd(int core, uint32_t address) override
    {
        return Fakes->stepEnd ? Fakes->stepEnd(core, address) : true;
    }
    bool SendRunning(CoreSet cores) override
    {
        std::lock_guard<std::mutex> lock(Fakes->mutex);
        Fakes->notices.push_back({false, cores, 0, 0, GetDualBusySet()});
        return true;
    }
    bool SendStopped(int core) override
    {
        const CoreStopRecord& record = GetCoreStopRecord(core);
        std::lock_guard<std::mutex> lock(Fakes->mutex);
        Fakes->notices.push_back({true, core, record.cause, record.pc, GetDualBusySet()});
        return true;
    }
};

CFakeBreakModules FakeBreakModules;
CRecordingNotices RecordingNotices;

std::atomic<int> LoopError{0};
std::atomic<uint32_t> LoopErrorDetail{0};

void DualCoreLoopJob()
{
    try {
        RunStateMachine();
        return;  // a new job was handed over
    } catch (const CError& error) {
        LoopErrorDetail = error.GetDetail();
        LoopError = error.GetCode();
    }
    WorkerIdleLoop();
}

class DualCoreSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        simulator = CProbeSimulator::Create("sh4a-dual", error);
        ASSERT_TRUE(simulator) << error;
        ASSERT_TRUE(ReadSimElf(TEVRIN_FIXTURES "/sh/le_O0", program, error)) << error;
        bool loaded = false;
        simulator->WithTarget([&](CSimTarget& target) {
            loaded = LoadSimElf(program, target.Memory());
            const uint16_t spin[4] = {0x0009, 0x0009, 0xAFFC, 0x0009};
            for (uint32_t i = 0; i < 4; ++i)
                target.Memory().WriteValue(kSpinLoop + 2 * i, 2, spin[i]);
            target.Core(0).Regs().pc = Symbol("_start");
            target.Core(1).Regs().pc = kSpinLoop;
        });
        ASSERT_TRUE(loaded);

        SetCpuDirectory(TEVRIN_SOURCE_DIR "/cpu/");
        LoadCpuDefinition("4ADual");
        ASSERT_EQ(DualCoreMode, EDualCoreMode::SplitChannels);
        InstallPipeTransport(*simulator);
        OpenProbeLink(false);
        BuildNextPcTable();
        ResetRunControlState();
        fakes = std::make_unique<SFakes>();
        Fakes = fakes.get();
        SetRunBreaks(&FakeBreakModules);
        SetRunNotices(&RecordingNotices);
        SetWorkerRunPause(&DualCoreWorkerPause());
        LoopError = 0;
    }

    void TearDown() override
    {
        if (IsWorkerStarted())
            StopWorker();
        SetWorkerRunPause(nullptr);
        SetRunBreaks(nullptr);
        SetRunNotices(nullptr);
        CloseProbeLink();
        ResetProbeTransport();
        Simulator = nullptr;
        Fakes = nullptr;
    }

    uint32_t Symbol(const std::string& name) const
    {
        auto it = program.symbols.find(name);
        EXPECT_NE(it, program.symbols.end()) << name;
        return it == program.symbols.end() ? 0 : it->second;
    }

    void SetCorePc(int core, uint32_t pc)
    {
        simulator->WithTarget([&](CSimTarget& target) { target.Core(core).Regs().pc = pc; });
    }

    void PlantSoftBreak(uint32_t address)
    {
        simulator->WithTarget([&](CSimTarget& target) {
            fakes->soft.push_back({address, uint16_t(target.Memory().ReadValue(address, 2))});
            target.Memory().WriteValue(address, 2, kBreakInstruction);
        });
    }

    uint16_t MemoryWord(uint32_t address)
    {
        uint16_t value = 0;
        simulator->WithTarget(
            [&](CSimTarget& target) { value = uint16_t(target.Memory().ReadValue(address, 2)); });
        return value;
    }

    // Links the run control (reads both PCs) and starts the loop on the worker.
    void StartLoop()
    {
        InitRunControl();
        ResetDualCoreRunState();
        ASSERT_TRUE(StartWorker());
        ASSERT_TRUE(RunWorkerJob(&DualCoreLoopJob));
    }

    // Ends the loop. Every stop reported on the way left its core free: whoever acts on the notice
    // (the window starting the core again, a test reading the loop's state) finds it so.
    void StopLoop()
    {
        RunWorkerJob(&WorkerIdleLoop);
        EXPECT_FALSE(IsDualLoopRunning());
        EXPECT_EQ(LoopError.load(), 0);
        for (const SNotice& notice : Notices())
            if (notice.stopped) {
                EXPECT_EQ(notice.busy & (notice.cores == 0 ? CORE_SET_CPU0 : CORE_SET_CPU1), 0)
                    << "CPU" << notice.cores << " reported stopped while still busy";
            }
    }

    std::vector<SNotice> Notices()
    {
        std::lock_guard<std::mutex> lock(fakes->mutex);
        return fakes->notices;
    }

    std::vector<SNotice> Stops(int core)
    {
        std::vector<SNotice> stops;
        for (const SNotice& notice : Notices())
            if (notice.stopped && notice.cores == core)
                stops.push_back(notice);
        return stops;
    }

    // Waits (bounded, for a failure only) until the condition holds.
    bool WaitUntil(const std::function<bool()>& condition)
    {
        const CTimeout timeout(5000);
        while (!condition()) {
            if (LoopError != 0 || timeout.IsExpired())
                return false;
            SleepMilliseconds(1);
        }
        return true;
    }

    bool WaitForStops(int core, size_t count)
    {
        return WaitUntil([&] { return Stops(core).size() >= count; });
    }

    bool WaitForRunning(int core)
    {
        return WaitUntil([&] { return simulator->CoreRunning(core); });
    }

    // A command posted once the previous one was taken (the mailbox holds one code).
    void Post(RunCommandCode code)
    {
        const size_t before = Notices().size();
        PostRunCommand(code);
        if (GetRunOperation(code) != RUN_OP_BREAK) {
            ASSERT_TRUE(WaitUntil([&] { return Notices().size() > before; })) << "command " << code;
        }
    }

    size_t CountRequests(uint8_t opcode) const
    {
        size_t count = 0;
        for (const SSimRequest& request : simulator->RequestLog())
            count += request.opcode == opcode;
        return count;
    }

    std::unique_ptr<CProbeSimulator> simulator;
    SSimElfImage program;
    std::unique_ptr<SFakes> fakes;
};

constexpr RunCommandCode Code(ERunOperation operation, CoreSet cores)
{
    return MakeRunCommandCode(operation, cores);
}

TEST_F(DualCoreSim, CoresRunAndStopIndependently)
{
    StartLoop();
    Post(Code(RUN_OP_RUN, CORE_SET_CPU1));
    ASSERT_TRUE(WaitForRunning(1));

    // CPU0 runs the program to its end (the trapa loop, where the core stops by itself).
    Post(Code(RUN_OP_RUN, CORE_SET_CPU0));
    ASSERT_TRUE(WaitForStops(0, 1));
    EXPECT_EQ(Stops(0)[0].cause, STOP_USER_BREAK);
    EXPECT_EQ(Stops(0)[0].pc, Symbol("_start") + 10);
    EXPECT_TRUE(simulator->CoreRunning(1)) << "CPU1 keeps running";
    EXPECT_TRUE(Stops(1).empty());

    Post(Code(RUN_OP_BREAK, CORE_SET_CPU1));
    ASSERT_TRUE(WaitForStops(1, 1));
    EXPECT_EQ(Stops(1)[0].cause, STOP_USER_BREAK);
    EXPECT_GE(Stops(1)[0].pc, kSpinLoop);
    EXPECT_LT(Stops(1)[0].pc, kSpinLoop + 8);
    EXPECT_FALSE(simulator->CoreRunning(1));
    EXPECT_EQ(GetDualBusySet(), CORE_SET_NONE);
    EXPECT_EQ(GetDualRunningSet(), CORE_SET_NONE);

    // The running notices: CPU1, then CPU0, each on its own.
    const std::vector<SNotice> notices = Notices();
    ASSERT_GE(notices.size(), 2u);
    EXPECT_FALSE(notices[0].stopped);
    EXPECT_EQ(notices[0].cores, CORE_SET_CPU1);
    EXPECT_FALSE(notices[1].stopped);
    EXPECT_EQ(notices[1].cores, CORE_SET_CPU0);
    StopLoop();
}

// CPU0 steps over the JSR at _start + 4 while CPU1 runs: one single step into main, then a run to
// the return address after the delay slot.
TEST_F(DualCoreSim, StepOverACallWhileTheOtherCoreRuns)
{
    const uint32_t start = Symbol("_start");
    StartLoop();
    Post(Code(RUN_OP_CODE_STEP_IN, CORE_SET_CPU0));
    ASSERT_TRUE(WaitForStops(0, 1));
    Post(Code(RUN_OP_CODE_STEP_IN, CORE_SET_CPU0));
    ASSERT_TRUE(WaitForStops(0, 2));
    EXPECT_EQ(Stops(0)[0].cause, STOP_STEP);
    EXPECT_EQ(Stops(0)[0].pc, start + 2);
    ASSERT_EQ(Stops(0)[1].pc, start + 4);

    Post(Code(RUN_OP_RUN, CORE_SET_CPU1));
    ASSERT_TRUE(WaitForRunning(1));
    simulator->ClearRequestLog();
    Post(Code(RUN_OP_CODE_STEP_OVER, CORE_SET_CPU0));
    ASSERT_TRUE(WaitForStops(0, 3));
    EXPECT_EQ(Stops(0)[2].cause, STOP_STEP);
    EXPECT_EQ(Stops(0)[2].pc, start + 8);
    EXPECT_EQ(CountRequests(0x57), 2u) << "the single step, then the run to the return address";
    EXPECT_EQ(CountRequests(0x5B), 0u) << "CPU1 is not disturbed";
    EXPECT_TRUE(simulator->CoreRunning(1));
    EXPECT_TRUE(Stops(1).empty());
    StopLoop();
}

// CPU0 starts at a planted soft break while CPU1 runs: CPU1 is stopped for CPU0's first step, the
// break is taken out and planted again, and CPU1 runs on.
TEST_F(DualCoreSim, SoftBreakAtThePcWhileTheOtherCoreRuns)
{
    const uint32_t start = Symbol("_start");
    PlantSoftBreak(start);
    StartLoop();
    Post(Code(RUN_OP_RUN, CORE_SET_CPU1));
    ASSERT_TRUE(WaitForRunning(1));

    simulator->ClearRequestLog();
    Post(Code(RUN_OP_CODE_STEP_IN, CORE_SET_CPU0));
    ASSERT_TRUE(WaitForStops(0, 1));
    EXPECT_EQ(Stops(0)[0].cause, STOP_STEP);
    EXPECT_EQ(Stops(0)[0].pc, start + 2) << "the original instruction ran";
    EXPECT_EQ(fakes->taken, 1);
    EXPECT_EQ(fakes->replanted, 1);
    EXPECT_EQ(MemoryWord(start), kBreakInstruction);
    EXPECT_EQ(CountRequests(0x5B), 1u) << "CPU1 held for the step";
    ASSERT_TRUE(WaitForRunning(1)) << "and running again";
    EXPECT_TRUE(Stops(1).empty()) << "CPU1's stop for the step is not reported";
    StopLoop();
}

TEST_F(DualCoreSim, BothCoresAtOneSoftBreakTakeItOnce)
{
    SetCorePc(0, kSpinLoop);
    PlantSoftBreak(kSpinLoop);
    StartLoop();
    Post(Code(RUN_OP_CODE_STEP_IN, CORE_SET_BOTH));
    ASSERT_TRUE(WaitForStops(0, 1));
    ASSERT_TRUE(WaitForStops(1, 1));
    for (int core = 0; core < 2; ++core) {
        EXPECT_EQ(Stops(core)[0].cause, STOP_STEP);
        EXPECT_EQ(Stops(core)[0].pc, kSpinLoop + 2);
    }
    EXPECT_EQ(fakes->taken, 1);
    EXPECT_EQ(fakes->replanted, 1);
    EXPECT_EQ(MemoryWord(kSpinLoop), kBreakInstruction);
    EXPECT_FALSE(Notices()[0].stopped);
    EXPECT_EQ(Notices()[0].cores, CORE_SET_BOTH);
    StopLoop();
}

// Break arrives while CPU0 is between two line steps: the core is reported stopped on request
// without a probe stop command.
TEST_F(DualCoreSim, BreakBetweenTwoLineSteps)
{
    static bool posted;
    posted = false;
    fakes->stepEnd = [](int, uint32_t) {
        if (!posted)
            PostRunCommand(Code(RUN_OP_BREAK, CORE_SET_CPU0));
        posted = true;
        return false;
    };
    StartLoop();
    simulator->ClearRequestLog();
    Post(Code(RUN_OP_LINE_STEP_IN, CORE_SET_CPU0));
    ASSERT_TRUE(WaitForStops(0, 1));
    EXPECT_EQ(Stops(0)[0].cause, STOP_USER_BREAK);
    EXPECT_EQ(Stops(0)[0].pc, Symbol("_start") + 2);
    EXPECT_EQ(CountRequests(0x5A), 0u);
    EXPECT_EQ(CountRequests(0x57), 1u) << "the second step never started";
    EXPECT_EQ(GetDualBusySet(), CORE_SET_NONE);

    // The step channel is back in its any-address state: the next step is a single step.
    fakes->stepEnd = nullptr;
    Post(Code(RUN_OP_LINE_STEP_IN, CORE_SET_CPU0));
    ASSERT_TRUE(WaitForStops(0, 2));
    EXPECT_EQ(Stops(0)[1].cause, STOP_STEP);
    EXPECT_EQ(Stops(0)[1].pc, Symbol("_start") + 4);
    StopLoop();
}

// A soft break of CPU0 also stops CPU1 while the soft-break trigger says so.
TEST_F(DualCoreSim, SynchronisedBreakStopsBothCores)
{
    PlantSoftBreak(Symbol("sum_list"));
    simulator->WithTarget(
        [](CSimTarget& target) { target.Memory().WriteValue(kSoftBreakTrigger, 4, 1u << 13); });
    StartLoop();
    simulator->ClearRequestLog();
    Post(Code(RUN_OP_RUN, CORE_SET_BOTH));
    ASSERT_TRUE(WaitForStops(0, 1));
    ASSERT_TRUE(WaitForStops(1, 1));
    EXPECT_EQ(Stops(0)[0].cause, STOP_SOFT_BREAK);
    EXPECT_EQ(Stops(0)[0].pc, Symbol("sum_list")) << "no PC adjustment in dual-core operation";
    EXPECT_EQ(Stops(1)[0].cause, STOP_SYNCHRONISED_BREAK);
    EXPECT_EQ(CountRequests(0x59), 1u) << "both started by one request";
    EXPECT_EQ(GetDualBusySet(), CORE_SET_NONE);

    // Run on from the break: it is taken out for CPU0's first step and planted again.
    Post(Code(RUN_OP_RUN, CORE_SET_CPU0));
    ASSERT_TRUE(WaitForStops(0, 2));
    EXPECT_EQ(fakes->taken, 1);
    EXPECT_EQ(fakes->replanted, 1);
    const SNotice end = Stops(0)[1];
    EXPECT_TRUE(end.cause == STOP_SOFT_BREAK ? end.pc == Symbol("sum_list") : end.pc == Symbol("_start") + 10)
        << "the next hit or the program's end";
    StopLoop();
}

TEST_F(DualCoreSim, LinkRequestPausesAndResumesTheRunningCores)
{
    SetCorePc(0, kSpinLoop);
    StartLoop();
    Post(Code(RUN_OP_RUN, CORE_SET_BOTH));
    ASSERT_TRUE(WaitForRunning(0));
    ASSERT_TRUE(WaitForRunning(1));

    simulator->ClearRequestLog();
    AcquireLink();
    EXPECT_FALSE(simulator->CoreRunning(0));
    EXPECT_FALSE(simulator->CoreRunning(1));
    EXPECT_EQ(GetResumeSet(), CORE_SET_BOTH);
    EXPECT_EQ(CountRequests(0x5C), 1u);
    ReleaseLink();
    EXPECT_TRUE(WaitForRunning(0));
    EXPECT_TRUE(WaitForRunning(1));
    EXPECT_TRUE(Stops(0).empty() && Stops(1).empty()) << "a pause is no stop";

    Post(Code(RUN_OP_BREAK, CORE_SET_BOTH));
    ASSERT_TRUE(WaitForStops(0, 1));
    ASSERT_TRUE(WaitForStops(1, 1));
    EXPECT_EQ(Stops(0)[0].cause, STOP_USER_BREAK);
    EXPECT_EQ(Stops(1)[0].cause, STOP_USER_BREAK);

    // Only CPU1 runs and CPU0 is the current core: pause mode 1 leaves CPU1 running, mode 2 (all
    // cores) pauses it.
    Post(Code(RUN_OP_RUN, CORE_SET_CPU1));
    ASSERT_TRUE(WaitForRunning(1));
    const size_t stopRequests = CountRequests(0x5B);
    AcquireLink();
    EXPECT_TRUE(simulator->CoreRunning(1));
    EXPECT_EQ(GetResumeSet(), CORE_SET_NONE);
    ReleaseLink();
    EXPECT_EQ(CountRequests(0x5B), stopRequests);
    AcquireLinkAllCores();
    EXPECT_FALSE(simulator->CoreRunning(1));
    EXPECT_EQ(GetResumeSet(), CORE_SET_CPU1);
    ReleaseLinkAllCores();
    EXPECT_TRUE(WaitForRunning(1));

    // A new job ends the loop; the next loop goes on with the running core.
    RunWorkerJob(&WorkerIdleLoop);
    EXPECT_FALSE(IsDualLoopRunning());
    ASSERT_TRUE(RunWorkerJob(&DualCoreLoopJob));
    Post(Code(RUN_OP_BREAK, CORE_SET_CPU1));
    ASSERT_TRUE(WaitForStops(1, 2));
    EXPECT_EQ(Stops(1)[1].cause, STOP_USER_BREAK);
    StopLoop();
}

// A running core that does not report its stop within 100 ms of the pause: the link is handed
// over all the same, and the error ends the loop once the link is back.
TEST_F(DualCoreSim, PauseWithoutAStopFailsAfterTheLinkIsBack)
{
    SetCorePc(0, kSpinLoop);
    StartLoop();
    Post(Code(RUN_OP_RUN, CORE_SET_CPU0));
    ASSERT_TRUE(WaitForRunning(0));
    simulator->InjectFault("5D+ replace 00");
    AcquireLink();
    EXPECT_EQ(GetResumeSet(), CORE_SET_NONE);
    ReleaseLink();
    ASSERT_TRUE(WaitUntil([] { return LoopError.load() != 0; }));
    EXPECT_EQ(LoopError.load(), ERR_TARGET_TIMEOUT);
    EXPECT_EQ(LoopErrorDetail.load(), 10u);
    EXPECT_FALSE(simulator->CoreRunning(0)) << "CPU0 is not restarted";
}

// Run to an address for a core that runs: it is stopped and restarted with the new operation.
TEST_F(DualCoreSim, RunToRestartsARunningCore)
{
    StartLoop();
    Post(Code(RUN_OP_RUN, CORE_SET_CPU1));
    ASSERT_TRUE(WaitForRunning(1));
    SetDualRunToAddress(kSpinLoop + 4);
    simulator->ClearRequestLog();
    Post(Code(RUN_OP_RUN_TO, CORE_SET_CPU1));
    ASSERT_TRUE(WaitForStops(1, 1));
    EXPECT_EQ(Stops(1)[0].cause, STOP_STEP);
    EXPECT_EQ(Stops(1)[0].pc, kSpinLoop + 4);
    EXPECT_EQ(CountRequests(0x5B), 1u);
    size_t running = 0;
    for (const SNotice& notice : Notices())
        running += !notice.stopped && notice.cores == CORE_SET_CPU1;
    EXPECT_EQ(running, 2u) << "the run, then the restart";
    StopLoop();
}

// factorial(5) recurses through one call site, so a deeper activation reaches each return address
// first. Step out of the third activation ends in the second, at the return address with the
// stack pointer the third was entered with; a run until return naming that activation and a code
// step over of the second activation's recursive call end in their own activation too.
TEST_F(DualCoreSim, ReturnsInARecursionEndInTheCallingActivation)
{
    const uint32_t factorial = Symbol("factorial");
    uint32_t call = factorial;
    while ((MemoryWord(call) & 0xF0FF) != 0x400B)
        call += 2;
    const auto core0 = [&](uint32_t SShRegisters::*field) {
        uint32_t value = 0;
        simulator->WithTarget([&](CSimTarget& target) { value = target.Core(0).Regs().*field; });
        return value;
    };
    const auto r15 = [&] {
        uint32_t value = 0;
        simulator->WithTarget([&](CSimTarget& target) { value = target.Core(0).R(15); });
        return value;
    };
    size_t stops = 0;
    const auto runTo = [&](uint32_t address, int arrivals) {
        SetDualRunToAddress(address);
        for (int i = 0; i < arrivals; ++i) {
            Post(Code(RUN_OP_RUN_TO, CORE_SET_CPU0));
            ASSERT_TRUE(WaitForStops(0, ++stops));
            ASSERT_EQ(Stops(0)[stops - 1].pc, address);
        }
    };
    StartLoop();

    runTo(factorial, 3);
    const uint32_t entryStack = r15(), returnAddress = core0(&SShRegisters::pr);
    Post(Code(RUN_OP_STEP_OUT, CORE_SET_CPU0));
    ASSERT_TRUE(WaitForStops(0, ++stops));
    EXPECT_EQ(Stops(0)[stops - 1].cause, STOP_STEP);
    EXPECT_EQ(Stops(0)[stops - 1].pc, returnAddress);
    EXPECT_EQ(r15(), entryStack) << "the second activation";

    SetCorePc(0, Symbol("_start"));
    runTo(factorial, 3);
    SetRunToActivation(r15());
    runTo(returnAddress, 1);
    EXPECT_EQ(r15(), entryStack) << "run until return: the second activation";

    SetCorePc(0, Symbol("_start"));
    runTo(call, 2);
    const uint32_t callStack = r15();
    Post(Code(RUN_OP_CODE_STEP_OVER, CORE_SET_CPU0));
    ASSERT_TRUE(WaitForStops(0, ++stops));
    EXPECT_EQ(Stops(0)[stops - 1].cause, STOP_STEP);
    EXPECT_EQ(Stops(0)[stops - 1].pc, call + 4);
    EXPECT_EQ(r15(), callStack) << "code step over: the same activation";
    StopLoop();
}

}  // namespace
