// The execution control end to end against the simulated probe over TCP, with a scripted user
// interface: start, connect (through Ether Setup), stored setup, link, command file, program read
// with download, run to a breakpoint, step, registers, detach, re-link, reset; the key-code retry.

#include "ExecutionTestSupport.h"

#include "execution/BreakCommands.h"
#include "execution/CommandFile.h"
#include "execution/WorkerLink.h"
#include "probe/TargetRegister.h"
#include "support/HexText.h"

#include <atomic>
#include <regex>
#include <thread>

using namespace execution_test;

namespace {

const std::string kCommandFile = TEVRIN_FIXTURES "/commandfiles/setup.tvc";
const std::string kProgramFile = TEVRIN_FIXTURES "/sh/be_O0";

class ExecutionSequence : public CExecutionTest { };

TEST_F(ExecutionSequence, WholeSessionFromStartToReset)
{
    StartSimulator("sh4-big");
    SetCpuDirectory(TEVRIN_SOURCE_DIR "/cpu/");

    ASSERT_TRUE(InitializeTargetControl());
    EXPECT_EQ(GetTargetState(), TS_CONTROL_STARTED);

    // Nothing listens at the stored address: the Ether dialog comes up and gives the right port.
    SetEtherAddress(htonl(INADDR_LOOPBACK), UnusedLoopbackPort());
    dialogs.etherAnswers = {port};
    ASSERT_TRUE(ConnectLink());
    EXPECT_EQ(dialogs.etherShown, 1);
    EXPECT_EQ(GetTargetState(), TS_CONTROL_STARTED | TS_LINK_OPEN);

    ASSERT_TRUE(ApplyStoredSystemSetup("4Big", true, SKeyCode{}, 0, 33333333));
    EXPECT_EQ(GetTargetState(), 0x007u);
    EXPECT_EQ(GetCurrentCore(), 0);

    ASSERT_TRUE(ConfirmKeyCodeErase());
    RelinkAfterExternalProgram();
    EXPECT_EQ(GetTargetState(), 0x49Fu);  // started, setup, link, probe, target, CPU0 halted
    EXPECT_EQ(frame->linkType, 2);
    EXPECT_TRUE(IsCurrentCoreStopped());

    SetContextCommandFile(0, kCommandFile.c_str());
    ASSERT_TRUE(ExecuteCommandFileJob());
    EXPECT_EQ(GetTargetState(), 0x4DFu);  // + command file done
    simulator->WithTarget(
        [](CSimTarget& target) { EXPECT_EQ(target.Memory().ReadValue(0xFF000010, 4), 0x01234567u); });

    // Program read with download: the command file runs again before the download.
    SetDownloadFlag(true);
    ASSERT_TRUE(ReadProgramJob(kProgramFile.c_str()));
    EXPECT_EQ(GetTargetState(), 0x4FFu);  // + program of CPU0
    for (const auto& segment : Program().image.segments) {
        simulator->WithTarget([&](CSimTarget& target) {
            for (size_t i = 0; i < segment.bytes.size(); i += 97)
                ASSERT_EQ(target.Memory().ReadValue(segment.address + static_cast<uint32_t>(i), 1),
                          segment.bytes[i])
                    << std::hex << segment.address + i;
        });
    }

    // Start at the program's entry: a PC written from a view.
    WritePcAsAPane(Program().image.entry);
    EXPECT_EQ(GetStopPc(), Program().image.entry);

    const uint32_t sumList = Symbol("sum_list");
    AddBreakAtAddress(sumList);
    ASSERT_EQ(FindBreakByAddress(sumList), 0);

    RunTarget();
    ASSERT_TRUE(ServeUntil(*frame, [] { return !IsAnyCoreRunning(); }));
    EXPECT_EQ(GetStopPc(), sumList);
    EXPECT_EQ(GetTargetState(), 0x4FFu);

    StepOver();
    ASSERT_TRUE(ServeUntil(*frame, [] { return !IsAnyCoreRunning(); }));
    const uint32_t stepped = GetStopPc();
    EXPECT_EQ(stepped, sumList + 2);

    AcquireLink();
    EXPECT_EQ(ReadPc(), stepped);
    ReleaseLink();

    DetachTarget();
    EXPECT_EQ(GetTargetState(), 0x4EFu);  // target link gone, the rest kept
    RelinkAfterExternalProgram();
    EXPECT_EQ(GetTargetState(), 0x4FFu);

    ResetTarget();
    EXPECT_EQ(GetTargetState(), 0x4FFu);
    uint32_t resetPc = 0;
    simulator->WithTarget([&](CSimTarget& target) { resetPc = target.Core(0).Regs().pc; });
    EXPECT_EQ(GetStopPc(), resetPc);

    std::vector<std::string> expected = {
        "System Setup was read.",
        "Linkage connected.",
        "Target Link succeeded.",
        "Setup commands " + kCommandFile + ".",
        "Reading " + kProgramFile + ".",
        "Setup commands " + kCommandFile + ".",
        "Downloading.",
        "Run.",
        "Hard Break at " + Hex8(sumList) + ".",
        "TIME",
        "Code Step Over.",
        "Step Break at " + Hex8(stepped) + ".",
        "Linkage connected.",
        "Target Link succeeded.",
        "Reset Target.",
    };
    ASSERT_EQ(frame->log.size(), expected.size()) << ::testing::PrintToString(frame->log);
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == "TIME")
            EXPECT_TRUE(std::regex_match(frame->log[i], std::regex(R"(Time: \d+:\d+:\d+\.\d{6}\.)")))
                << frame->log[i];
        else
            EXPECT_EQ(frame->log[i], expected[i]);
    }
    EXPECT_EQ(frame->states, (std::vector<std::string>{"running", "stopped", "running", "stopped"}));
    EXPECT_TRUE(frame->errors.empty());
    EXPECT_TRUE(messageBox.shown.empty());
}

TEST_F(ExecutionSequence, EtherDialogComesBackUntilCancelled)
{
    StartSimulator("sh4-big");
    ASSERT_TRUE(InitializeTargetControl());
    SetEtherAddress(htonl(INADDR_LOOPBACK), UnusedLoopbackPort());
    dialogs.etherAnswers = {UnusedLoopbackPort(), 0};
    EXPECT_FALSE(ConnectLink());
    EXPECT_EQ(dialogs.etherShown, 2);
    EXPECT_EQ(GetTargetState() & (TS_LINK_OPEN | TS_LINKAGE_CONNECTED), 0u);
}

// Something that is no probe at the stored address (a web server, a listener that says nothing,
// one that closes at once, one that sends garbage): the error is shown and the Ether dialog
// offered, whose answer (the real probe) links; Cancel there ends the start as before.
TEST_F(ExecutionSequence, AnyFailureToLinkOverEtherOffersTheEtherDialog)
{
    StartSimulator("sh4-big");
    ASSERT_TRUE(InitializeTargetControl());
    enum class EPeer { Http, Silent, Closing, Garbage };
    for (EPeer peer : {EPeer::Http, EPeer::Silent, EPeer::Closing, EPeer::Garbage}) {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(listener, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener, 4), 0);
        ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
        std::atomic<bool> done{false};
        std::thread server([&] {
            const int connection = ::accept(listener, nullptr, nullptr);
            if (connection < 0)
                return;
            if (peer == EPeer::Http) {
                const char answer[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
                ::send(connection, answer, sizeof answer - 1, MSG_NOSIGNAL);
            } else if (peer == EPeer::Garbage) {
                const uint8_t garbage[64] = {0xDE, 0xAD, 0xBE, 0xEF, 0x13, 0x37};
                ::send(connection, garbage, sizeof garbage, MSG_NOSIGNAL);
            }
            if (peer != EPeer::Closing)
                while (!done)
                    SleepMilliseconds(5);
            ::close(connection);
        });
        SetEtherAddress(htonl(INADDR_LOOPBACK), ntohs(address.sin_port));
        dialogs.etherShown = 0;
        dialogs.etherAnswers = {port};
        messageBox.shown.clear();
        EXPECT_TRUE(ConnectLink()) << static_cast<int>(peer);
        EXPECT_EQ(dialogs.etherShown, 1) << static_cast<int>(peer);
        EXPECT_EQ(messageBox.shown.size(), 1u) << static_cast<int>(peer);
        EXPECT_EQ(GetTargetState() & TS_LINK_OPEN, TS_LINK_OPEN);
        done = true;
        server.join();
        ::close(listener);
        DisconnectLink();
    }
}

TEST_F(ExecutionSequence, LinkWithoutSetupStopsAfterTheProbe)
{
    StartSimulator("sh4-big");
    ASSERT_TRUE(InitializeTargetControl());
    UseSimulatorPort();
    ASSERT_TRUE(ConnectLink());
    simulator->ClearRequestLog();
    LinkTarget(SKeyCode{});
    EXPECT_EQ(GetTargetState(), TS_CONTROL_STARTED | TS_LINK_OPEN | TS_LINKAGE_CONNECTED);
    for (const SSimRequest& request : simulator->RequestLog())
        EXPECT_FALSE(request.opcode >= 0x20 && request.opcode <= 0x3A)
            << "H-UDI request " << int(request.opcode);
    EXPECT_EQ(frame->log, (std::vector<std::string>{"Linkage connected."}));
}

// --- The probe lost and back ------------------------------------------------------------------------------

class LostLink : public ExecutionSequence {
protected:
    void SetUp() override
    {
        ExecutionSequence::SetUp();
        StartSimulator("sh4-big");
        SetCpuDirectory(TEVRIN_SOURCE_DIR "/cpu/");
        StartLinked("4Big", true);
        IsCpuDefinitionChanged();  // as the start-up's refresh: the definition in use is now 4Big
        sameSetup.cpuName = "4Big";
        sameSetup.bigEndian = true;
        sameSetup.systemClock = 33333333;
    }

    void StartAtEntry() { WritePcAsAPane(Program().image.entry); }

    void ProbeBack()
    {
        std::string error;
        ASSERT_EQ(simulator->StartServer(port, &error), port) << error;
    }

    // System Setup answered with OK and the values in use.
    SSystemSetupValues sameSetup;
};

// The probe goes away while a run waits for its stop, which has no time limit of its own: the wait
// ends at once with the link's receive error and the run is over. Once the probe is back, System
// Setup's OK (what the link error brings up) links the target again with the session kept.
TEST_F(LostLink, DuringARunTheErrorComesAtOnceAndSystemSetupLinksAgain)
{
    SetDownloadFlag(true);
    SetCommandFileBeforeDownload(0, false);
    ASSERT_TRUE(ReadProgramJob(kProgramFile.c_str()));
    const uint32_t sumList = Symbol("sum_list");
    AddBreakAtAddress(sumList);
    StartAtEntry();

    // The probe holds back its answer to the go request: the target runs from the host's view.
    ASSERT_TRUE(simulator->InjectFault("A4 delay 20000"));
    RunTarget();
    ASSERT_TRUE(ServeUntil(*frame, [&] { return !frame->states.empty(); }));
    ASSERT_EQ(frame->states, (std::vector<std::string>{"running"}));
    SleepMilliseconds(200);
    ASSERT_TRUE(IsAnyCoreRunning());

    simulator->StopServer();
    const CStopwatch sinceLoss;
    ASSERT_TRUE(ServeUntil(*frame, [&] { return !frame->errors.empty(); }));
    EXPECT_LT(sinceLoss.GetElapsed(), 1000u);
    EXPECT_EQ(frame->errors, (std::vector<int>{ERR_ETHER_RECEIVE}));
    // After a link error only the setup, the open link and the program remain: nothing runs.
    EXPECT_EQ(GetTargetState(), TS_CONTROL_STARTED | TS_SETUP_READ | TS_LINK_OPEN | TS_PROGRAM_CPU0);

    ProbeBack();
    dialogs.systemSetupAnswer = sameSetup;
    RedoSystemSetupAfterLinkError();
    for (const auto& shown : messageBox.shown)
        ADD_FAILURE() << shown.text;
    EXPECT_EQ(GetTargetState(), 0x4BFu);  // linked and halted, with the program
    EXPECT_EQ(frame->log.back(), "Target Link succeeded.");

    // Nothing of the session was lost: the program and its breakpoint stop the next run.
    EXPECT_EQ(FindBreakByAddress(sumList), 0);
    EXPECT_TRUE(HasCurrentCoreProgram());
    StartAtEntry();
    RunTarget();
    ASSERT_TRUE(ServeUntil(*frame, [] { return !IsAnyCoreRunning(); }));
    EXPECT_EQ(GetStopPc(), sumList);
    EXPECT_EQ(frame->errors.size(), 1u);
}

// A target error keeps the probe counted as connected. When the probe has gone meanwhile, System
// Setup's OK cannot reset the old target through it; it closes the old link all the same and
// links through a new one once the probe is back.
TEST_F(LostLink, SystemSetupLinksAgainPastAProbeStillCountedAsConnected)
{
    ReturnWorkerToIdle();  // as the link-error message does before System Setup
    simulator->StopServer();
    ApplyErrorToTargetState(CError(ERR_TARGET_ERROR, 209));  // a forced stop that got no answer
    ASSERT_EQ(GetTargetState(), TS_CONTROL_STARTED | TS_SETUP_READ | TS_LINK_OPEN | TS_LINKAGE_CONNECTED);

    ProbeBack();
    dialogs.systemSetupAnswer = sameSetup;
    EXPECT_TRUE(ApplySystemSetup());
    for (const auto& shown : messageBox.shown)
        ADD_FAILURE() << shown.text;
    EXPECT_EQ(GetTargetState(), 0x49Fu);
    EXPECT_EQ(simulator->ConnectionCount(), 2) << "the old link closed, a new one opened";
}

// A CPU whose flash takes a 32-bit key code, on a board whose key is the erase-and-unlock value.
class KeyCodeRetry : public CExecutionTest {
protected:
    void SetUp() override
    {
        CExecutionTest::SetUp();
        StartSimulator(MakeBoard("execution-keycode", "sh4-big", "monitor-start 0\nkey-code FFFFFFFF"));
        std::string cpu = ReadTextFile(TEVRIN_SOURCE_DIR "/cpu/4Big.cpu");
        cpu.replace(cpu.find("ASE_BOOT    40"), 14, "ASE_BOOT    1000");
        SetCpuDirectory(MakeCpuFolder("execution-cpu-keycode", {{"4BigKey.cpu", cpu}}));
        ASSERT_TRUE(InitializeTargetControl());
        UseSimulatorPort();
        ASSERT_TRUE(ConnectLink());
        ASSERT_TRUE(ApplyStoredSystemSetup("4BigKey", true, SKeyCode{0, 0x12345678}, 0, 33333333));
    }
};

TEST_F(KeyCodeRetry, RefusedKeyCodeAsksAndLinksWithTheSpecialKeyCode)
{
    messageBox.answers = {MESSAGE_BOX_RESULT_YES};
    RelinkAfterExternalProgram();
    ASSERT_EQ(messageBox.shown.size(), 1u);
    EXPECT_EQ(messageBox.shown[0].text,
              "The Key Code was not matched and the On-Chip Flash Memory was erased.\nDo you try again with "
              "the Special "
              "Key Code?");
    EXPECT_EQ(GetTargetState(), 0x49Fu);
    uint8_t special[16];
    KeyCodeToRecord(kSpecialKeyCode, special);
    EXPECT_TRUE(std::equal(special, special + 16, GetLinkedKeyCode()));
    EXPECT_EQ(frame->log.back(), "Target Link succeeded.");
}

TEST_F(KeyCodeRetry, NoToTheQuestionLeavesTheTargetUnlinkedWithoutAnError)
{
    messageBox.answers = {MESSAGE_BOX_RESULT_NO};
    RelinkAfterExternalProgram();
    EXPECT_EQ(messageBox.shown.size(), 1u);
    EXPECT_EQ(GetTargetState() & TS_TARGET_LINKED, 0u);
    EXPECT_TRUE(IsSetupRead());
    frame->DispatchPosted();
    EXPECT_TRUE(frame->errors.empty());
}

TEST_F(KeyCodeRetry, ErasingKeyCodeIsConfirmedFirst)
{
    // The System Setup key code is the erasing value: the user is asked before the link.
    ASSERT_TRUE(ApplyStoredSystemSetup("4BigKey", true, kSpecialKeyCode, 0, 33333333));
    messageBox.answers = {MESSAGE_BOX_RESULT_NO};
    EXPECT_FALSE(ConfirmKeyCodeErase());
    EXPECT_EQ(messageBox.shown.at(0).text,
              "Using Key Code Value 0xFFFFFFFF erases the On-Chip Flash Memory.\nDo you continue?");
    // The 16-bit-identity CPU without key code is never asked.
    ASSERT_TRUE(ApplyStoredSystemSetup("4Big", true, kSpecialKeyCode, 0, 33333333));
    EXPECT_TRUE(ConfirmKeyCodeErase());
    EXPECT_EQ(messageBox.shown.size(), 1u);
}

}  // namespace
