// The execution control's System Setup and dual-core paths against the simulated probe over TCP,
// with the back end wired as the application starts it and a scripted user interface:
// - System Setup answered with OK closes and re-opens the whole link with the chosen values and
//   tells the main window that the setup changed; answered with Cancel it brings back the values
//   in use when it opened, whatever its quick reads did meanwhile.
// - On the two-core sample the per-core and master commands run, break and step the cores through
//   the dual-core run loop; the main windows receive the per-core notices, the log and the state
//   bits follow them, and the free-run mask reaches the probe only when it changes.

#include "ExecutionTestSupport.h"

#include "debuginfo/AccessLayer.h"
#include "execution/BackEnd.h"
#include "probe/TargetRegister.h"
#include "support/HexText.h"

#include <regex>

using namespace execution_test;

namespace {

// A main window that also records the parameters of what it receives and runs the dual-core
// notice bodies, as the real main window does.
class CRecordingFrame : public CScriptedFrame {
public:
    explicit CRecordingFrame(int cpu) : CScriptedFrame(cpu)
    {
        GetMessageQueue()->SetHandler([this](const SMessage& message) -> intptr_t {
            received.push_back(message);
            switch (message.message) {
            case UWM_CPU0_RUNNING: messages.push_back(message.message); return OnCpu0Running();
            case UWM_CPU1_RUNNING: messages.push_back(message.message); return OnCpu1Running();
            case UWM_CPUS_RUNNING: messages.push_back(message.message); return OnAllCpusRunning();
            case UWM_CPU0_STOPPED: messages.push_back(message.message); return OnCpu0Stopped();
            case UWM_CPU1_STOPPED: messages.push_back(message.message); return OnCpu1Stopped();
            case UWM_CPUS_STOPPED: messages.push_back(message.message); return OnAllCpusStopped();
            default: return Handle(message);
            }
        });
    }

    std::vector<SMessage> received;
};

// The back end's own wiring (program slots, dual-core run loop, Linux awareness) under the
// scripted user interface.
class CBackEndTest : public CExecutionTest {
protected:
    void SetUp() override
    {
        CExecutionTest::SetUp();
        frame.reset();
        frame = std::make_unique<CRecordingFrame>(0);
    }
    void TearDown() override
    {
        if (IsTargetControlStarted()) {
            DetachTarget();
            DisconnectLink();
            TerminateBackEnd();
        }
        UnloadAllPrograms();
        CExecutionTest::TearDown();
    }
    CRecordingFrame& Frame0() { return static_cast<CRecordingFrame&>(*frame); }
};

// --- System Setup ---------------------------------------------------------------------------------------

// System Setup whose quick reads change the values in use while it is open.
class CQuickReadingDialogs : public IExecutionDialogs {
public:
    CQuickReadingDialogs() { SetExecutionDialogs(this); }
    ~CQuickReadingDialogs() override { SetExecutionDialogs(nullptr); }
    bool RunEtherSetup(uint32_t&, uint32_t&) override { return false; }
    bool RunSystemSetup(const SSystemSetupValues& opening, SSystemSetupValues& chosen) override
    {
        ++shown;
        openingValues = opening;
        whileOpen();
        chosen.cpuName = "4ALittle";
        return false;
    }
    std::unique_ptr<IProgressDialog> CreateProgressDialog() override { return nullptr; }

    std::function<void()> whileOpen = [] {};
    SSystemSetupValues openingValues;
    int shown = 0;
};

class SystemSetup : public CBackEndTest {
protected:
    void SetUp() override
    {
        CBackEndTest::SetUp();
        StartSimulator("sh4-big");
        // A second definition of the same chip under its own name: choosing it changes the CPU.
        SetCpuDirectory(MakeCpuFolder("exectests-cpu",
                                      {{"4BigCopy.cpu", ReadTextFile(TEVRIN_SOURCE_DIR "/cpu/4Big.cpu")}}));
        ASSERT_TRUE(InitializeBackEnd());
        UseSimulatorPort();
        ASSERT_TRUE(ConnectLink());
        ASSERT_TRUE(ApplyStoredSystemSetup("4Big", true, SKeyCode{0, 0x1234}, 0, 33333333));
        RelinkAfterExternalProgram();
        ASSERT_TRUE(IsTargetReady());
        ASSERT_EQ(GetTargetState(), 0x49Fu);
        IsCpuDefinitionChanged();  // the definition in use is now 4Big
        Frame0().log.clear();
        Frame0().received.clear();
    }

    size_t CountRequests(uint8_t opcode) const
    {
        size_t count = 0;
        for (const SSimRequest& request : simulator->RequestLog())
            count += request.opcode == opcode;
        return count;
    }
};

TEST_F(SystemSetup, OkClosesAndReopensTheLinkWithTheChosenValues)
{
    struct SCase {
        const char* cpu;
        uint32_t systemClock;
        uint32_t jtagClock;
        intptr_t changed;  // wparam of the setup-changed notice
    };
    const SCase cases[] = {{"4BigCopy", 50000000, 1, 1}, {"4BigCopy", 40000000, 2, 0}};
    std::string inUse = "4Big";
    uint32_t clockInUse = 33333333;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.cpu + std::string(" ") + std::to_string(c.systemClock));
        Frame0().log.clear();
        Frame0().received.clear();
        simulator->ClearRequestLog();
        SSystemSetupValues chosen;
        chosen.cpuName = c.cpu;
        chosen.bigEndian = true;
        chosen.keyCodeLow = 0x5678;
        chosen.jtagClockIndex = c.jtagClock;
        chosen.systemClock = c.systemClock;
        dialogs.systemSetupAnswer = chosen;
        const int shownBefore = dialogs.systemSetupShown;

        RedoSystemSetup();  // the body of the "setup again" message: apply, then refresh

        EXPECT_EQ(dialogs.systemSetupShown, shownBefore + 1);
        EXPECT_EQ(dialogs.openingValues.cpuName, inUse);
        EXPECT_EQ(dialogs.openingValues.systemClock, clockInUse);
        // The chosen definition and values are in use.
        EXPECT_EQ(std::string(GetCpuFileName()), c.cpu);
        EXPECT_EQ(GetSystemClock(), c.systemClock);
        EXPECT_EQ(GetJtagClockIndex(), c.jtagClock);
        EXPECT_EQ(GetKeyCode().low, 0x5678u);
        uint8_t linked[16];
        KeyCodeToRecord(SKeyCode{0, 0x5678}, linked);
        EXPECT_TRUE(std::equal(linked, linked + 16, GetLinkedKeyCode()));
        // Started, setup read, link open, linkage, target linked, CPU0 halted.
        EXPECT_EQ(GetTargetState(), 0x49Fu);
        EXPECT_EQ(Frame0().log, (std::vector<std::string>{"Linkage connected.", "Target Link succeeded."}));
        // The target was reset and the monitor started again.
        EXPECT_GE(CountRequests(0x20), 1u);
        // The main window hears of the change, then refreshes.
        std::vector<std::pair<uint32_t, intptr_t>> notices;
        for (const SMessage& message : Frame0().received)
            if (message.message == UWM_SETUP_CHANGED || message.message == UWM_TARGET_REFRESH)
                notices.push_back({message.message, static_cast<intptr_t>(message.wParam)});
        EXPECT_EQ(notices,
                  (std::vector<std::pair<uint32_t, intptr_t>>{{UWM_SETUP_CHANGED, c.changed},
                                                              {UWM_TARGET_REFRESH, 0}}));
        // The idle job polls the probe again.
        const size_t polls = CountRequests(0xFE);
        EXPECT_TRUE(ServeUntil(*frame, [&] { return CountRequests(0xFE) > polls; }));
        EXPECT_TRUE(messageBox.shown.empty());
        inUse = c.cpu;
        clockInUse = c.systemClock;
    }
}

TEST_F(SystemSetup, OkWithoutACpuNameReportsTheSetupAsNotRead)
{
    SSystemSetupValues chosen;
    chosen.cpuName = "";
    dialogs.systemSetupAnswer = chosen;
    EXPECT_FALSE(ApplySystemSetup());
    // The link is open again, but neither setup nor target link remain.
    EXPECT_EQ(GetTargetState() & (TS_SETUP_READ | TS_TARGET_LINKED), 0u);
    EXPECT_NE(GetTargetState() & TS_CONTROL_STARTED, 0u);
    ASSERT_EQ(messageBox.shown.size(), 1u);
    EXPECT_NE(messageBox.shown[0].text.find("Initial File Read Error"), std::string::npos)
        << messageBox.shown[0].text;
}

TEST_F(SystemSetup, CancelBringsBackTheValuesInUse)
{
    CQuickReadingDialogs quick;
    bool reentered = true;
    quick.whileOpen = [&] {
        // The dialog quick-reads another definition and its values while it is open; a posted
        // "setup again" meanwhile must not open a second dialog.
        PeekCpuDefinitionNoCheck("4ALittle");
        SetTargetEndian(false);
        SetKeyCode(SKeyCode{0, 0xFFFFFFFF});
        SetJtagClockIndex(3);
        SetSystemClock(12345);
        reentered = ApplySystemSetup();
    };
    simulator->ClearRequestLog();

    EXPECT_FALSE(ApplySystemSetup());

    EXPECT_EQ(quick.shown, 1);
    EXPECT_FALSE(reentered);
    EXPECT_EQ(quick.openingValues.cpuName, "4Big");
    EXPECT_EQ(std::string(GetCpuFileName()), "4Big");
    EXPECT_TRUE(TargetBigEndian);
    EXPECT_EQ(GetKeyCode().low, 0x1234u);
    EXPECT_EQ(GetJtagClockIndex(), 0u);
    EXPECT_EQ(GetSystemClock(), 33333333u);
    // Nothing was unlinked: the state is as before and the probe saw no reset or monitor start.
    EXPECT_EQ(GetTargetState(), 0x49Fu);
    EXPECT_EQ(CountRequests(0x20), 0u);
    EXPECT_TRUE(Frame0().log.empty());
    for (const SMessage& message : Frame0().received)
        EXPECT_NE(message.message, UWM_SETUP_CHANGED);
    EXPECT_TRUE(messageBox.shown.empty());
    // The worker was released: it polls again.
    const size_t polls = CountRequests(0xFE);
    EXPECT_TRUE(ServeUntil(*frame, [&] { return CountRequests(0xFE) > polls; }));
}

// --- Dual core ---------------------------------------------------------------------------------------------

constexpr uint32_t kSpinLoop[2] = {0x8C081000, 0x8C080000};  // nop; nop; bra back; nop
constexpr uint8_t kFreeRunMaskRequest = 0xEF;

class DualCore : public CBackEndTest {
protected:
    void SetUp() override
    {
        CBackEndTest::SetUp();
        frame1 = std::make_unique<CRecordingFrame>(1);
        StartSimulator("sh4a-dual");
        std::string error;
        ASSERT_TRUE(ReadSimElf(TEVRIN_FIXTURES "/sh/le_O0", Program().image, error)) << error;
        simulator->WithTarget([&](CSimTarget& target) {
            ASSERT_TRUE(LoadSimElf(Program().image, target.Memory()));
            const uint16_t spin[4] = {0x0009, 0x0009, 0xAFFC, 0x0009};
            for (uint32_t loop : kSpinLoop)
                for (uint32_t i = 0; i < 4; ++i)
                    target.Memory().WriteValue(loop + 2 * i, 2, spin[i]);
        });
        SetCpuDirectory(TEVRIN_SOURCE_DIR "/cpu/");
        ASSERT_TRUE(InitializeBackEnd());
        UseSimulatorPort();
        ASSERT_TRUE(ConnectLink());
        ASSERT_TRUE(ApplyStoredSystemSetup("4ADual", false, SKeyCode{0, 0x5EC0DE01}, 0, 33333333));
        ASSERT_NE(DualCoreMode, EDualCoreMode::SingleCore);
        RelinkAfterExternalProgram();
        ASSERT_TRUE(IsTargetReady()) << (messageBox.shown.empty() ? "" : messageBox.shown[0].text);
        // Started, setup, link open, linkage, target linked, both cores halted.
        ASSERT_EQ(GetTargetState(), 0x49Fu);
        ASSERT_EQ(GetCurrentCore(), 0);
    }
    void TearDown() override
    {
        CBackEndTest::TearDown();
        frame1.reset();
    }

    // A PC written from a core's register view.
    void WriteCorePc(int core, uint32_t pc)
    {
        const int current = GetCurrentCore();
        SelectCore(core);
        WritePcAsAPane(pc);
        EXPECT_EQ(GetStopPc(), pc);
        SelectCore(current);
    }

    bool Serve(const std::function<bool()>& done)
    {
        for (int i = 0; i < 5000; ++i) {
            if (done())
                return true;
            ServeSentMessages();
            Frame0().DispatchPosted();
            frame1->DispatchPosted();
            SleepMilliseconds(1);
        }
        return done();
    }

    bool Has(uint32_t bits) const { return (GetTargetState() & bits) == bits; }

    // The masks of the free-run requests the probe received, in order.
    std::vector<int> FreeRunMasks() const
    {
        std::vector<int> masks;
        for (const SSimRequest& request : simulator->RequestLog())
            if (request.opcode == kFreeRunMaskRequest)
                masks.push_back(request.bytes.size() > 1 ? request.bytes[1] : -1);
        return masks;
    }

    // The last mask of a stop is sent after the stop shows and crosses the link on its own: the
    // probe logs it when its server thread has read it, so wait for that, then compare.
    ::testing::AssertionResult ServeUntilMasks(const std::vector<int>& expected)
    {
        Serve([&] { return FreeRunMasks().size() >= expected.size(); });
        const std::vector<int> masks = FreeRunMasks();
        if (masks == expected)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "free-run masks " << ::testing::PrintToString(masks)
                                             << ", expected " << ::testing::PrintToString(expected);
    }

    std::vector<uint32_t> CoreNotices() const
    {
        std::vector<uint32_t> notices;
        for (uint32_t message : Frame0().messages)
            if (message >= UWM_CPU0_RUNNING && message <= UWM_CPUS_STOPPED)
                notices.push_back(message);
        return notices;
    }

    uint32_t CorePc(int core)
    {
        uint32_t pc = 0;
        simulator->WithTarget([&](CSimTarget& target) { pc = target.Core(core).Regs().pc; });
        return pc;
    }

    CRecordingFrame& Frame0() const { return static_cast<CRecordingFrame&>(*frame); }
    std::unique_ptr<CRecordingFrame> frame1;
};

// A log line of a timed stop: the stop text, then the run time.
::testing::AssertionResult IsTimedStop(const std::string& line, const std::string& stop)
{
    if (std::regex_match(line,
                         std::regex(std::regex_replace(stop, std::regex(R"([.])"), R"(\.)") +
                                    R"(\nTime: \d+:\d+:\d+\.\d{6}\.)")))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << line << "\" is not a timed \"" << stop << "\"";
}

TEST_F(DualCore, PerCoreAndMasterCommandsThroughTheRunLoop)
{
    const uint32_t start = Program().image.symbols.at("_start");
    WriteCorePc(0, start);
    WriteCorePc(1, kSpinLoop[1]);
    Frame0().log.clear();
    frame1->log.clear();
    Frame0().messages.clear();
    simulator->ClearRequestLog();

    // CPU1 runs on its own: its running bit at once, its halted bit once the loop started it.
    RunCpu1();
    EXPECT_TRUE(Has(TS_RUNNING_CPU1));
    ASSERT_TRUE(Serve([&] { return !Has(TS_HALTED_CPU1) && simulator->CoreRunning(1); }));
    EXPECT_TRUE(Has(TS_HALTED_CPU0));
    EXPECT_FALSE(Has(TS_RUNNING_CPU0));

    // CPU0 runs the program to its end (the trapa after main, where the core stops by itself)
    // while CPU1 keeps running.
    RunCpu0();
    EXPECT_TRUE(Has(TS_RUNNING_CPU0));
    ASSERT_TRUE(Serve([&] { return Has(TS_HALTED_CPU0) && !Has(TS_RUNNING_CPU0); }));
    EXPECT_EQ(CorePc(0), start + 10);
    EXPECT_TRUE(simulator->CoreRunning(1));
    EXPECT_TRUE(Has(TS_RUNNING_CPU1));
    EXPECT_FALSE(Has(TS_HALTED_CPU1));

    // Break CPU1.
    BreakCpu1();
    ASSERT_TRUE(Serve([&] { return Has(TS_HALTED_CPU1) && !Has(TS_RUNNING_CPU1); }));
    EXPECT_FALSE(simulator->CoreRunning(1));
    const uint32_t cpu1Stop = CorePc(1);
    EXPECT_GE(cpu1Stop, kSpinLoop[1]);
    EXPECT_LT(cpu1Stop, kSpinLoop[1] + 8);
    EXPECT_TRUE(ServeUntilMasks({2, 3, 2, 0}));

    // Both cores at once with the master commands.
    WriteCorePc(0, kSpinLoop[0]);
    ASSERT_EQ(GetMasterCoreSet(), CORE_SET_BOTH);
    MasterRun();
    EXPECT_TRUE(Has(TS_RUNNING_BITS));
    ASSERT_TRUE(Serve([&] {
        return (GetTargetState() & (TS_HALTED_CPU0 | TS_HALTED_CPU1)) == 0 && simulator->CoreRunning(0) &&
            simulator->CoreRunning(1);
    }));
    MasterBreak();
    ASSERT_TRUE(Serve(
        [&] { return Has(TS_HALTED_CPU0 | TS_HALTED_CPU1) && (GetTargetState() & TS_RUNNING_BITS) == 0; }));
    EXPECT_FALSE(simulator->CoreRunning(0));
    EXPECT_FALSE(simulator->CoreRunning(1));
    const uint32_t masterStop[2] = {CorePc(0), CorePc(1)};
    EXPECT_TRUE(ServeUntilMasks({2, 3, 2, 0, 3, 2, 0}));

    // One instruction step of CPU0: not a free run, so the mask is not sent again.
    SetCodeStepMode(true);
    ASSERT_TRUE(GetCodeStepMode(0));
    StepInCpu0();
    EXPECT_TRUE(Has(TS_RUNNING_CPU0));
    ASSERT_TRUE(Serve([&] { return Has(TS_HALTED_CPU0) && !Has(TS_RUNNING_CPU0); }));
    const uint32_t stepped = CorePc(0);
    EXPECT_NE(stepped, masterStop[0]);
    EXPECT_GE(stepped, kSpinLoop[0]);
    EXPECT_LT(stepped, kSpinLoop[0] + 8);
    EXPECT_EQ(CorePc(1), masterStop[1]);
    EXPECT_FALSE(simulator->CoreRunning(1));
    EXPECT_EQ(FreeRunMasks(), (std::vector<int>{2, 3, 2, 0, 3, 2, 0}));
    EXPECT_EQ(GetTargetState(), 0x49Fu);

    // The notices went to the current main window (CPU0's), one per core event.
    EXPECT_EQ(CoreNotices(),
              (std::vector<uint32_t>{UWM_CPU1_RUNNING, UWM_CPU0_RUNNING, UWM_CPU0_STOPPED, UWM_CPU1_STOPPED,
                                     UWM_CPUS_RUNNING, UWM_CPU0_STOPPED, UWM_CPU1_STOPPED, UWM_CPU0_RUNNING,
                                     UWM_CPU0_STOPPED}));
    // Each core's window logs its own runs and stops.
    ASSERT_EQ(Frame0().log.size(), 6u) << ::testing::PrintToString(Frame0().log);
    EXPECT_EQ(Frame0().log[0], "Run.");
    EXPECT_TRUE(IsTimedStop(Frame0().log[1], "User Break at " + Hex8(start + 10) + "."));
    EXPECT_EQ(Frame0().log[2], "Run.");
    EXPECT_TRUE(IsTimedStop(Frame0().log[3], "User Break at " + Hex8(masterStop[0]) + "."));
    EXPECT_EQ(Frame0().log[4], "Code Step In.");
    EXPECT_EQ(Frame0().log[5], "Step Break at " + Hex8(stepped) + ".");
    ASSERT_EQ(frame1->log.size(), 4u) << ::testing::PrintToString(frame1->log);
    EXPECT_EQ(frame1->log[0], "Run.");
    EXPECT_TRUE(IsTimedStop(frame1->log[1], "User Break at " + Hex8(cpu1Stop) + "."));
    EXPECT_EQ(frame1->log[2], "Run.");
    EXPECT_TRUE(IsTimedStop(frame1->log[3], "User Break at " + Hex8(masterStop[1]) + "."));
    EXPECT_EQ(Frame0().states,
              (std::vector<std::string>{"running", "stopped", "running", "stopped", "running", "stopped"}));
    EXPECT_EQ(frame1->states, (std::vector<std::string>{"running", "stopped", "running", "stopped"}));
    EXPECT_TRUE(Frame0().errors.empty());
    EXPECT_TRUE(messageBox.shown.empty());
}

// Master Step Over and Master Step In in instruction-step mode move exactly the cores of the
// master core set, one instruction each (over a call or into it), and log their texts in each
// moved core's window; with one core in line-step mode both take a line step; Master Reset Target
// starts both cores from the reset vector, tells both windows, and the restarted run loop steps
// them again.
TEST_F(DualCore, MasterStepsMoveTheMasterCoresAndMasterResetRestartsBoth)
{
    // Per core: bsr to a subroutine (with its delay slot), then a branch to itself; the
    // subroutine returns at once.
    constexpr uint32_t kCall[2] = {0x8C082000, 0x8C082100};
    simulator->WithTarget([&](CSimTarget& target) {
        const uint16_t code[6] = {0xB002, 0x0009, 0xAFFE, 0x0009, 0x000B, 0x0009};
        for (uint32_t base : kCall)
            for (uint32_t i = 0; i < 6; ++i)
                target.Memory().WriteValue(base + 2 * i, 2, code[i]);
    });
    for (int core : {0, 1}) {
        SelectCore(core);
        SetCodeStepMode(true);
    }
    SelectCore(0);

    struct SCase {
        CoreSet cores;
        bool stepIn;
    };
    const SCase cases[] = {{CORE_SET_BOTH, false}, {CORE_SET_BOTH, true},  {CORE_SET_CPU0, false},
                           {CORE_SET_CPU0, true},  {CORE_SET_CPU1, false}, {CORE_SET_CPU1, true}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.stepIn ? "Master Step In" : "Master Step Over") + " with core set " +
                     std::to_string(c.cores));
        WriteCorePc(0, kCall[0]);
        WriteCorePc(1, kCall[1]);
        Frame0().log.clear();
        frame1->log.clear();
        SetMasterCoreSet(c.cores);
        ASSERT_TRUE(CanMasterRun());
        if (c.stepIn)
            MasterStepIn();
        else
            MasterStepOver();
        ASSERT_TRUE(Serve([&] { return (GetTargetState() & TS_RUNNING_BITS) == 0; }))
            << "state " << Hex8(GetTargetState());
        EXPECT_EQ(GetTargetState(), 0x49Fu);
        for (int core : {0, 1}) {
            const bool moved = (c.cores & (core + 1)) != 0;
            // Over the call: at the branch after the delay slot; into it: at the subroutine.
            const uint32_t expected = !moved ? kCall[core] : kCall[core] + (c.stepIn ? 8 : 4);
            EXPECT_EQ(CorePc(core), expected) << "CPU" << core;
            EXPECT_FALSE(simulator->CoreRunning(core)) << "CPU" << core;
            const std::vector<std::string>& log = core == 0 ? Frame0().log : frame1->log;
            if (moved)
                EXPECT_EQ(log,
                          (std::vector<std::string>{c.stepIn ? "Code Step In." : "Code Step Over.",
                                                    "Step Break at " + Hex8(expected) + "."}))
                    << "CPU" << core;
            else
                EXPECT_TRUE(log.empty()) << "CPU" << core << ": " << ::testing::PrintToString(log);
        }
    }

    // CPU0 in instruction-step mode, CPU1 in line-step mode: Master Step Over is a line step for
    // both ("Line Step Over." in each window); CPU0's ends after one instruction, over the call.
    SelectCore(1);
    SetCodeStepMode(false);
    SelectCore(0);
    WriteCorePc(0, kCall[0]);
    WriteCorePc(1, kCall[1]);
    Frame0().log.clear();
    frame1->log.clear();
    SetMasterCoreSet(CORE_SET_BOTH);
    MasterStepOver();
    ASSERT_TRUE(Serve([&] { return (GetTargetState() & TS_RUNNING_BITS) == 0; }));
    EXPECT_EQ(CorePc(0), kCall[0] + 4);
    EXPECT_NE(CorePc(1), kCall[1]);
    EXPECT_FALSE(simulator->CoreRunning(1));
    ASSERT_FALSE(Frame0().log.empty());
    ASSERT_FALSE(frame1->log.empty());
    EXPECT_EQ(Frame0().log[0], "Line Step Over.");
    EXPECT_EQ(frame1->log[0], "Line Step Over.");
    SelectCore(1);
    SetCodeStepMode(true);
    SelectCore(0);

    // Master Reset Target: both cores start where the reset vector at address 0 says (with its
    // stack), "Reset Target." in both windows, both refreshed, both halted and not running.
    constexpr uint32_t kResetStack = 0x8C070000;
    simulator->WithTarget([&](CSimTarget& target) {
        // Little-endian longs in the boot ROM.
        uint8_t vector[8];
        for (int i = 0; i < 4; ++i) {
            vector[i] = static_cast<uint8_t>(kCall[1] >> (8 * i));
            vector[4 + i] = static_cast<uint8_t>(kResetStack >> (8 * i));
        }
        ASSERT_TRUE(target.Memory().Load(0, vector, sizeof vector));
    });
    SetMasterCoreSet(CORE_SET_BOTH);
    Frame0().log.clear();
    frame1->log.clear();
    Frame0().received.clear();
    frame1->received.clear();
    MasterResetTarget();
    EXPECT_TRUE(messageBox.shown.empty()) << (messageBox.shown.empty() ? "" : messageBox.shown[0].text);
    ASSERT_TRUE(Serve([&] {
        return !Frame0().log.empty() && !frame1->log.empty() && Has(TS_HALTED_CPU0 | TS_HALTED_CPU1);
    }));
    EXPECT_EQ(GetTargetState(), 0x49Fu);
    for (int core : {0, 1}) {
        EXPECT_EQ(CorePc(core), kCall[1]) << "CPU" << core;
        uint32_t stack = 0;
        simulator->WithTarget([&](CSimTarget& target) { stack = target.Core(core).Regs().high[7]; });
        EXPECT_EQ(stack, kResetStack) << "CPU" << core;
        const CRecordingFrame& window = core == 0 ? Frame0() : *frame1;
        EXPECT_EQ(window.log, std::vector<std::string>{"Reset Target."}) << "CPU" << core;
        EXPECT_TRUE(std::any_of(window.received.begin(), window.received.end(),
                                [](const SMessage& m) { return m.message == UWM_TARGET_REFRESH; }))
            << "CPU" << core << "'s window was not refreshed";
    }

    // The run loop runs again after the reset: a master step moves both cores.
    MasterStepIn();
    ASSERT_TRUE(Serve([&] { return (GetTargetState() & TS_RUNNING_BITS) == 0; }));
    EXPECT_EQ(CorePc(0), kCall[1] + 8);
    EXPECT_EQ(CorePc(1), kCall[1] + 8);
    EXPECT_TRUE(Frame0().errors.empty());
    EXPECT_TRUE(messageBox.shown.empty());
}

}  // namespace
