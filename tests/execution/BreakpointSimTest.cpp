// Breakpoints end to end on the simulated target: breakpoints made with the breakpoint commands,
// planted and armed by the breakpoint modules from the sample CPU definitions' channel lines, and
// runs made by the run-control engine bound to them (BreakModulesForRunControl).
//
// Single core: the SH-4 board running the big-endian fixture program (_start calls main, then
// loops on trapa, where the core stops by itself). Dual core: the two-core SH-4A board running the
// little-endian fixture on CPU0, where soft breaks stay in memory and the code views must hide
// them.

#include "BreakTestSupport.h"

#include "disasm/Disassembler.h"
#include "execution/BreakCommands.h"
#include "execution/DualCoreControl.h"
#include "execution/NextPc.h"
#include "execution/RunBreakModules.h"
#include "execution/RunControl.h"
#include "execution/Worker.h"
#include "execution/WorkerLink.h"
#include "foundation/AppMessages.h"
#include "foundation/MemoryChunk.h"
#include "foundation/Thread.h"
#include "probe/MemoryPages.h"
#include "probe/TargetRegister.h"
#include "shell/core/ShellTestDoubles.h"
#include "sim/SimElf.h"

#include "RunNoticeFakes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

constexpr uint16_t kBreakInstruction = 0x003B;
constexpr uint32_t kRom = 0x00001000;  // sh4-big flash

bool WaitFor(const std::function<bool()>& condition)
{
    const CTimeout bound(5000);  // a failure bound only: the runs end within their request
    while (!condition()) {
        if (bound.IsExpired())
            return false;
        SleepMilliseconds(1);
    }
    return true;
}

// What the commands show the user: message boxes by string id.
std::vector<uint32_t> TakeMessageBoxes(CRecordingFrame& frame)
{
    frame.DispatchPosted();
    std::vector<uint32_t> ids;
    for (const SMessage& message : frame.received)
        if (message.message == UWM_MESSAGE_BOX)
            ids.push_back(static_cast<uint32_t>(message.wParam));
    frame.received.clear();
    return ids;
}

BreakEditRecord SoftRecord(uint32_t address)
{
    BreakEditRecord record;
    record.hard = 0;
    record.enabled = 1;
    record.condition.address = address;
    return record;
}

BreakEditRecord HardRecord(uint32_t address, uint32_t access, uint32_t cycle, uint32_t size, int core = 0)
{
    BreakEditRecord record;
    record.hard = 1;
    record.enabled = 1;
    InitHardBreakCondition(record.condition, core);
    record.condition.address = address;
    record.condition.accessKind = access;
    record.condition.cycleKind = cycle;
    record.condition.operandSize = size;
    return record;
}

// The lines the code views would show for [address, address + length) of the image.
std::vector<std::string> Disassemble(CMemoryChunk& image, const SDisasmCpu& cpu, uint32_t address,
                                     uint32_t length)
{
    DisasmState state;
    state.SetDisasmCpu(cpu);
    state.SetCoreCodeImage(0, &image);
    state.SelectDisasmCore(0);
    state.BuildDecodeTable();
    state.SetDisasmImage(&image);
    state.SetDisasmRange(address, length);
    std::vector<std::string> lines;
    char line[DISASM_LINE_SIZE];
    while (state.FetchNextOpcode()) {
        state.DisassembleLine(line);
        lines.push_back(line);
    }
    return lines;
}

// Reads the range as the code views do: widened to whole longs, read as longs, breaks hidden
// (or not, to see what memory holds).
void ReadCodeImage(CMemoryChunk& image, uint32_t address, uint32_t length, bool hide)
{
    image.Clear();
    image.InsertAlignedRange(address, length);
    AcquireLink();
    for (SMemoryBlock* block = image.GetFirstBlock(); block; block = image.GetNextBlock(block))
        ReadMemoryLongs(block->GetData(), block->GetStart(), block->GetSize() / 4, 5000);
    ReleaseLink();
    if (hide)
        HideSoftBreaksInImage(image);
}

// --- Common set-up: board, program, CPU definition, engine, worker, main window ----------------------

class BreakpointSimBase : public ::testing::Test {
protected:
    void Open(const char* board, const char* cpu, const char* fixture)
    {
        ResetBreakpointModules();
        InstallBreakpointCpuKeywords();
        SetCpuDirectory(TEVRIN_SOURCE_DIR "/cpu/");
        LoadCpuDefinition(cpu);
        link = std::make_unique<CSimLink>(board);
        std::string error;
        ASSERT_TRUE(ReadSimElf(std::string(TEVRIN_FIXTURES "/sh/") + fixture, program, error)) << error;
        bool loaded = false;
        link->simulator->WithTarget(
            [&](CSimTarget& target) { loaded = LoadSimElf(program, target.Memory()); });
        ASSERT_TRUE(loaded);
        SetSoftBreakPlanting(true);
        SetSoftBreakMemoryReady(true);

        BuildNextPcTable();
        ResetRunControlState();
        SetRunBreaks(&BreakModulesForRunControl());
        SetRunNotices(&Notices());
        SetWorkerRunPause(&DualCoreWorkerPause());
    }

    void StartWorkerAndFrame()
    {
        ASSERT_TRUE(StartWorker());
        frame = std::make_unique<CRecordingFrame>(0, &journal);
    }

    void TearDown() override
    {
        if (IsWorkerStarted())
            StopWorker();
        frame.reset();
        ResetFrameFacade();
        SetWorkerRunPause(nullptr);
        SetRunBreaks(nullptr);
        SetRunNotices(nullptr);
        link.reset();
        ResetBreakpointModules();
        ResetTargetState();
    }

    virtual IRunNotices& Notices()
    {
        static CFailOnEngineError notices;
        return notices;
    }

    uint32_t Symbol(const std::string& name) const
    {
        auto it = program.symbols.find(name);
        EXPECT_NE(it, program.symbols.end()) << name;
        return it == program.symbols.end() ? 0 : it->second;
    }

    uint32_t CoreRegister(int core, unsigned n)
    {
        uint32_t value = 0;
        link->simulator->WithTarget([&](CSimTarget& target) { value = target.Core(core).R(n); });
        return value;
    }
    uint32_t CorePc(int core)
    {
        uint32_t value = 0;
        link->simulator->WithTarget([&](CSimTarget& target) { value = target.Core(core).Regs().pc; });
        return value;
    }

    std::vector<uint32_t> TakeMessages() { return TakeMessageBoxes(*frame); }

    std::unique_ptr<CSimLink> link;
    SSimElfImage program;
    std::vector<std::string> journal;
    std::unique_ptr<CRecordingFrame> frame;
};

// --- Single core --------------------------------------------------------------------------------------

std::atomic<bool> RunDone{false};
std::atomic<int> RunError{0};

void RunJob()
{
    try {
        RunFromStop();
    } catch (const CError& error) {
        RunError = error.GetCode();
    }
    RunDone = true;
    WorkerIdleLoop();
}

class BreakpointSim : public BreakpointSimBase {
protected:
    void SetUp() override
    {
        Open("sh4-big", "4Big", "be_O0");
        ASSERT_EQ(DualCoreMode, EDualCoreMode::SingleCore);
        WritePc(Symbol("_start"));
        InitRunControl();
        StartWorkerAndFrame();
    }

    // One run from the current stop on the worker, as the Go command makes it.
    void Run()
    {
        RunDone = false;
        RunError = 0;
        ASSERT_TRUE(RunWorkerJob(&RunJob));
        ASSERT_TRUE(WaitFor([] { return RunDone.load(); }));
        EXPECT_EQ(RunError, 0);
        EXPECT_FALSE(IsRunControlArmed());
        EXPECT_EQ(GetStopPc(), CorePc(0)) << "the stop record and the target agree";
    }

    void RunToProgramEnd()
    {
        Run();
        EXPECT_EQ(GetStopCause(), STOP_USER_BREAK);
        EXPECT_EQ(GetStopPc(), Symbol("_start") + 10) << "the trapa loop";
    }
};

// factorial(5) recurses down to factorial(1): a break at its entry is hit five times, with the
// argument counting down, whichever kind of break it is. Each run on steps off the break first.
TEST_F(BreakpointSim, SoftAndHardBreakStopEveryCallOfARecursiveFunction)
{
    const uint32_t factorial = Symbol("factorial");
    const uint16_t original = uint16_t(link->Read(factorial, 2));
    for (const bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "hard" : "soft");
        WritePc(Symbol("_start"));
        RefreshStopPc();
        if (hard)
            AddBreakAtAddress(factorial);  // hard first while a channel is free
        else
            AddBreakFromDialog(SoftRecord(factorial));
        const int index = FindBreakByAddress(factorial);
        ASSERT_GE(index, 0);
        ASSERT_EQ(IsHardBreakEntry(index), hard);
        ASSERT_TRUE(IsBreakEnabled(index));
        EXPECT_TRUE(TakeMessages().empty());
        EXPECT_EQ(link->Read(factorial, 2), original) << "a stopped single core holds the program";

        for (uint32_t argument = 5; argument >= 1; --argument) {
            Run();
            ASSERT_EQ(GetStopCause(), hard ? STOP_HARD_BREAK : STOP_SOFT_BREAK) << argument;
            EXPECT_EQ(GetStopPc(), factorial);
            EXPECT_EQ(CoreRegister(0, 4), argument) << "r4 holds n";
            if (hard)
                EXPECT_EQ(FindHitHardBreak(), index);
            else
                EXPECT_EQ(FindEnabledSoftBreakAt(factorial), index);
            EXPECT_EQ(link->Read(factorial, 2), original) << "the break is out of memory after the stop";
        }
        RunToProgramEnd();
        EXPECT_EQ(CoreRegister(0, 4) & 0xFF, CoreRegister(0, 0) & 0xFF) << "main's result went to r4";
        DeleteBreak(index);
        EXPECT_EQ(GetBreakCount(), 0);
        EXPECT_EQ(link->Read(factorial, 2), original);
    }
}

// A write to global_counter (in bump) stops the program after the storing instruction; the read of
// the same variable just before it does not.
TEST_F(BreakpointSim, HardBreakOnADataWriteStopsAfterTheStore)
{
    const uint32_t counter = Symbol("global_counter");
    const uint32_t before = link->Read(counter, 4);
    ASSERT_EQ(before, 3u) << "the initial value of the program";
    AddBreakFromDialog(HardRecord(counter, 2, 2, 3));  // operand access, write, longword
    const int index = FirstBreakIndex();
    ASSERT_GE(index, 0);
    ASSERT_TRUE(IsBreakEnabled(index));
    EXPECT_TRUE(TakeMessages().empty());

    Run();
    ASSERT_EQ(GetStopCause(), STOP_HARD_BREAK);
    EXPECT_EQ(FindHitHardBreak(), index);
    const uint32_t pc = GetStopPc();
    EXPECT_GT(pc, Symbol("bump"));
    EXPECT_LT(pc, Symbol("link_chain")) << "inside bump";
    EXPECT_NE(link->Read(counter, 4), before) << "the write was carried out";

    // The instruction before the stop is a long store through a register.
    CMemoryChunk image;
    ReadCodeImage(image, pc - 2, 2, true);
    const std::vector<std::string> lines = Disassemble(image, SDisasmCpu{2, 0, true, false, true}, pc - 2, 2);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("MOV.L"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(",@R"), std::string::npos) << lines[0];

    // bump is called once: with the break disabled the program runs to its end.
    DisableBreak(index);
    EXPECT_FALSE(IsBreakEnabled(index));
    RunToProgramEnd();
}

// Flash cannot hold a break instruction: a soft break there is refused with "Soft Break can not be
// set" (kept disabled when made in the dialog, not made at all from an address once the hard
// channels are used up), and the flash keeps its content. A hard break there is fine.
TEST_F(BreakpointSim, BreaksInRomAreRefused)
{
    const uint32_t flash = link->Read(kRom, 2);
    AddBreakFromDialog(SoftRecord(kRom));
    const int soft = FindBreakByAddress(kRom);
    ASSERT_GE(soft, 0);
    EXPECT_FALSE(IsBreakEnabled(soft));
    EXPECT_EQ(TakeMessages(), (std::vector<uint32_t>{kMsgSoftBreakCannotSet}));
    EnableBreak(soft);
    EXPECT_FALSE(IsBreakEnabled(soft));
    EXPECT_EQ(TakeMessages(), (std::vector<uint32_t>{kMsgSoftBreakCannotSet}));
    DeleteBreak(soft);

    // Both hard channels of the sample CPU: the first on flash.
    const int hardOnFlash = AddBreakAtAddressHardFirst(kRom);
    ASSERT_GE(hardOnFlash, 0);
    EXPECT_TRUE(IsHardBreakEntry(hardOnFlash));
    EXPECT_TRUE(IsBreakEnabled(hardOnFlash));
    ASSERT_GE(AddBreakAtAddressHardFirst(Symbol("main")), 0);
    EXPECT_EQ(AddBreakAtAddressHardFirst(kRom + 0x10), -1);
    EXPECT_EQ(TakeMessages(), (std::vector<uint32_t>{kMsgSoftBreakCannotSet}));
    EXPECT_EQ(GetBreakCount(), 2);

    // The program still stops at the hard break in RAM; the flash was never written.
    Run();
    EXPECT_EQ(GetStopCause(), STOP_HARD_BREAK);
    EXPECT_EQ(GetStopPc(), Symbol("main"));
    EXPECT_EQ(link->Read(kRom, 2), flash);
}

// --- Dual core: breaks stay in memory ------------------------------------------------------------------

struct SStopNotice {
    int core;
    int32_t cause;
    uint32_t pc;
};
std::mutex NoticeMutex;
std::vector<SStopNotice> StopNotices;
std::atomic<int> LoopError{0};

void DualLoopJob()
{
    try {
        RunStateMachine();
        return;  // a new job was handed over
    } catch (const CError& error) {
        LoopError = error.GetCode();
    }
    WorkerIdleLoop();
}

class DualBreakpointSim : public BreakpointSimBase {
protected:
    void SetUp() override
    {
        {
            std::lock_guard<std::mutex> lock(NoticeMutex);
            StopNotices.clear();
        }
        LoopError = 0;
        Open("sh4a-dual", "4ADual", "le_O0");
        ASSERT_EQ(DualCoreMode, EDualCoreMode::SplitChannels);
        ASSERT_FALSE(TargetBigEndian);
        link->simulator->WithTarget([&](CSimTarget& target) {
            target.Core(0).Regs().pc = Symbol("_start");
            target.Core(1).Regs().pc = Symbol("_start") + 10;  // CPU1 stays on the trapa loop
        });
        // CPU0 is the current core, as the core switch leaves the execution state and the
        // breakpoint modules.
        SetCurrentCoreState(0);
        SetBreakStatusCore(0);
        SelectSoftBreakCore(0);
        InitRunControl();
        ResetDualCoreRunState();
        StartWorkerAndFrame();
    }

    IRunNotices& Notices() override
    {
        struct CStopNotices : CFailOnEngineError {
            bool SendRunning(CoreSet) override { return true; }
            bool SendStopped(int core) override
            {
                const CoreStopRecord& record = GetCoreStopRecord(core);
                std::lock_guard<std::mutex> lock(NoticeMutex);
                StopNotices.push_back({core, record.cause, record.pc});
                return true;
            }
        };
        static CStopNotices notices;
        return notices;
    }

    std::vector<SStopNotice> Stops()
    {
        std::lock_guard<std::mutex> lock(NoticeMutex);
        return StopNotices;
    }

    // Posts a command of CPU0 and waits for its stop.
    SStopNotice Command(ERunOperation operation)
    {
        const size_t before = Stops().size();
        PostRunCommand(MakeRunCommandCode(operation, CORE_SET_CPU0));
        EXPECT_TRUE(WaitFor([&] { return Stops().size() > before || LoopError != 0; }))
            << "operation " << operation;
        EXPECT_EQ(LoopError.load(), 0);
        const std::vector<SStopNotice> stops = Stops();
        return stops.size() > before ? stops.back() : SStopNotice{-1, STOP_NONE, 0};
    }

    void StopLoop()
    {
        RunWorkerJob(&WorkerIdleLoop);
        EXPECT_FALSE(IsDualLoopRunning());
    }

    static SDisasmCpu Cpu() { return SDisasmCpu{2, 2, true, false, false}; }
};

// A soft break made with the commands is in memory at once; the code image read for the views
// shows the program's instruction there, as the fixture file holds it.
TEST_F(DualBreakpointSim, CodeImageHidesPlantedSoftBreaks)
{
    const uint32_t factorial = Symbol("factorial");
    const uint32_t length = Symbol("fill_shape") > factorial ? Symbol("fill_shape") - factorial : 32;
    CMemoryChunk image;
    ReadCodeImage(image, factorial, length, true);
    const std::vector<std::string> program = Disassemble(image, Cpu(), factorial, length);
    ASSERT_GE(program.size(), 4u);

    AddBreakFromDialog(SoftRecord(factorial));
    AddBreakFromDialog(SoftRecord(factorial + 6));
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(link->Read(factorial, 2), kBreakInstruction) << "dual core: the break stays in memory";
    EXPECT_EQ(link->Read(factorial + 6, 2), kBreakInstruction);

    ReadCodeImage(image, factorial, length, false);
    const std::vector<std::string> raw = Disassemble(image, Cpu(), factorial, length);
    ASSERT_EQ(raw.size(), program.size());
    EXPECT_NE(raw[0], program[0]) << "memory holds the break instruction";
    EXPECT_NE(raw[0].find("003B"), std::string::npos) << raw[0];
    EXPECT_NE(raw[3], program[3]);

    ReadCodeImage(image, factorial, length, true);
    EXPECT_EQ(Disassemble(image, Cpu(), factorial, length), program);

    // A range that starts inside a word with a break (the image is widened to whole longs).
    ReadCodeImage(image, factorial + 6, 2, true);
    EXPECT_EQ(Disassemble(image, Cpu(), factorial + 6, 2), std::vector<std::string>{program[3]});

    DeleteAllBreaks();
    ReadCodeImage(image, factorial, length, false);
    EXPECT_EQ(Disassemble(image, Cpu(), factorial, length), program) << "deleting puts the program back";
}

// CPU0 runs to a soft break made with the commands, steps one instruction off it with its own step
// channel (the break stays planted), runs to the next call, and stops on a hard break of its own
// channels at a data write.
TEST_F(DualBreakpointSim, Cpu0StopsAtSoftAndHardBreaksAndStepsOneInstruction)
{
    const uint32_t factorial = Symbol("factorial");
    AddBreakFromDialog(SoftRecord(factorial));
    const int soft = FindBreakByAddress(factorial);
    ASSERT_TRUE(IsBreakEnabled(soft));
    ASSERT_TRUE(RunWorkerJob(&DualLoopJob));

    SStopNotice stop = Command(RUN_OP_RUN);
    EXPECT_EQ(stop.core, 0);
    EXPECT_EQ(stop.cause, STOP_SOFT_BREAK);
    EXPECT_EQ(stop.pc, factorial);
    EXPECT_EQ(CoreRegister(0, 4), 5u);

    stop = Command(RUN_OP_CODE_STEP_IN);
    EXPECT_EQ(stop.cause, STOP_STEP);
    EXPECT_EQ(stop.pc, factorial + 2) << "one instruction";
    EXPECT_EQ(link->Read(factorial, 2), kBreakInstruction) << "planted again after the step";

    stop = Command(RUN_OP_RUN);
    EXPECT_EQ(stop.cause, STOP_SOFT_BREAK);
    EXPECT_EQ(stop.pc, factorial);
    EXPECT_EQ(CoreRegister(0, 4), 4u);
    StopLoop();

    // A write to global_counter on CPU0's channels; the soft break goes.
    DeleteBreak(soft);
    AddBreakFromDialog(HardRecord(Symbol("global_counter"), 2, 2, 3, 0));
    const int hard = FirstBreakIndex();
    ASSERT_TRUE(IsBreakEnabled(hard));
    EXPECT_LT(GetBreakChannelOrSlot(hard), 2) << "a channel of CPU0's half";
    ASSERT_TRUE(RunWorkerJob(&DualLoopJob));
    stop = Command(RUN_OP_RUN);
    EXPECT_EQ(stop.cause, STOP_HARD_BREAK);
    EXPECT_GT(stop.pc, Symbol("bump"));
    EXPECT_LT(stop.pc, Symbol("link_chain"));
    EXPECT_NE(link->Read(Symbol("global_counter"), 4), 3u);
    StopLoop();
    EXPECT_TRUE(Stops().size() >= 4u);
    for (const SStopNotice& notice : Stops())
        EXPECT_EQ(notice.core, 0) << "CPU1 never ran";
}

}  // namespace
