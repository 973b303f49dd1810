/*
 * Exercises the frame facade's free functions against test doubles: a recording host, recording
 * frames and a scripted message box. Host and frames append to one shared journal, so a single
 * vector shows the order of calls across both windows. The fixture resets the facade, sets the
 * host and then builds CPU0's frame, while CPU1's frame comes and goes as the facade asks the host
 * for it. The last two tests run a real worker thread, whose sends complete because the test
 * thread keeps calling ServeWorkerMessages while it waits.
 */
#include "shell/core/FrameFacade.h"

#include "ShellTestDoubles.h"
#include "foundation/AppMessages.h"
#include "foundation/Thread.h"
#include "shell/core/ErrorDisplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Owns CPU1's frame, so that window exists exactly between the facade's create and close requests.
// The journal is borrowed and must outlive the host.
class CRecordingHost : public IMainFrameHost {
public:
    explicit CRecordingHost(std::vector<std::string>* journal) : m_journal(journal) { }
    bool CreateCpu1Frame() override
    {
        // Written before the frame is built, so whatever the new frame records lands after this
        // entry.
        m_journal->push_back("host: create cpu1");
        cpu1 = std::make_unique<CRecordingFrame>(1, m_journal);
        return true;
    }
    void CloseCpu1Frame() override
    {
        m_journal->push_back("host: close cpu1");
        cpu1.reset();
    }
    int GetTopMainFrameCpu() override { return topCpu; }
    void PlaceOtherFrameBehind(int cpu) override
    {
        m_journal->push_back("host: behind " + std::to_string(cpu));
    }

    std::unique_ptr<CRecordingFrame> cpu1;
    // -1 stands for no main window on top, for which GetTopMainFrame must return null.
    int topCpu = -1;

private:
    std::vector<std::string>* m_journal;
};

class FrameFacadeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFrameFacade();
        SetMainFrameHost(&host);
        // Constructing the frame is enough for the facade to find it, so this has to follow the
        // reset.
        cpu0 = std::make_unique<CRecordingFrame>(0, &journal);
    }
    void TearDown() override
    {
        // Both frames go while the facade and the host are still in place; the reset comes last,
        // so no state reaches the next test.
        host.cpu1.reset();
        cpu0.reset();
        ResetFrameFacade();
    }

    // Declared first because the host takes its address, and because members are destroyed in
    // reverse order, which keeps it alive for the host and frames that write to it.
    std::vector<std::string> journal;
    CRecordingHost host{&journal};
    std::unique_ptr<CRecordingFrame> cpu0;
    CScriptedMessageBox boxes;
};

TEST_F(FrameFacadeTest, WithoutAWindowPostsDoNothingAndSendsAnswerFalse)
{
    cpu0.reset();
    ResetFrameFacade();
    PostToMainFrame(UWM_LINK_ERROR);
    EXPECT_FALSE(SendToMainFrame(UWM_TARGET_RUNNING));
    EXPECT_EQ(SendToFramePanes(UWM_MEMORY_CHANGED, 4, 0x1000), 0);
    // With no window there is none that could refuse, so the send to all answers true where the
    // send to one answers false.
    EXPECT_TRUE(SendToAllMainFrames(UWM_SETUP_CHANGED));
    ServeWorkerMessages();
    LogLine("lost");

    // A post that reaches no window leaves no pending mark behind, so the same error raised
    // later on the user-interface thread is still shown.
    PostError(CError(ERR_LINK_TIMEOUT));
    EXPECT_EQ(GetPendingErrorCode(), 0);
    ShowErrorNow(CError(ERR_LINK_TIMEOUT));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Linkage Time Out");
}

TEST_F(FrameFacadeTest, SendToAllMainFramesWithOneWindowSendsOnce)
{
    EXPECT_TRUE(SendToAllMainFrames(UWM_SETUP_CHANGED, 1));
    // An entry holds the window, the message number and the core that was current on arrival.
    EXPECT_EQ(journal, (std::vector<std::string>{"0: msg 16 cur 0"}));
}

TEST_F(FrameFacadeTest, AllFramesOperationsAddressTheOtherCoreFirstWithThatCoreCurrent)
{
    std::vector<int> selected;
    // The handler makes the core current itself; the "cur" numbers below depend on that.
    SetSelectCoreHandler([&](int core) {
        selected.push_back(core);
        SetCurrentMainFrame(core);
    });
    SetMultiCoreFrames(true);
    SetCurrentMainFrame(1);
    // Drops what the setup above recorded, so both lists hold the two operations alone.
    selected.clear();
    journal.clear();

    EXPECT_TRUE(SendToAllMainFrames(UWM_SETUP_CHANGED));
    // 11 is a single frame's answer, as in the one-window NotifyBreakChanged below; two windows do
    // not add up to 22.
    EXPECT_EQ(NotifyBreakChangedAllFrames(-1, 1), 11);
    EXPECT_EQ(journal,
              (std::vector<std::string>{"0: msg 16 cur 0", "1: msg 16 cur 1", "0: break -1,1 cur 0",
                                        "1: break -1,1 cur 1"}));
    // Core 1 is current at the start, so each operation selects 0, then returns to 1: two
    // operations give 0, 1, 0, 1 and leave core 1 current.
    EXPECT_EQ(selected, (std::vector<int>{0, 1, 0, 1}));
    EXPECT_EQ(GetCurrentFrameCpu(), 1);
}

TEST_F(FrameFacadeTest, MultiCoreFramesCreateCpu1OnceAndSingleCoreClosesIt)
{
    SetMultiCoreFrames(true);
    // The repeated call creates no second window, but it does set the dual state and the title
    // again.
    SetMultiCoreFrames(true);
    EXPECT_EQ(journal,
              (std::vector<std::string>{"host: create cpu1", "0: dual", "0: title Tevrin[CPU0]", "0: dual",
                                        "0: title Tevrin[CPU0]"}));
    EXPECT_TRUE(MainFrameExists(1));
    EXPECT_EQ(GetCurrentFrameCpu(), 0);

    journal.clear();
    SetMultiCoreFrames(false);
    // The window closes before CPU0's title loses its core suffix and the single state is set.
    EXPECT_EQ(journal, (std::vector<std::string>{"host: close cpu1", "0: title Tevrin", "0: single"}));
    EXPECT_FALSE(MainFrameExists(1));
    EXPECT_EQ(GetCurrentFrameCpu(), 0);
}

TEST_F(FrameFacadeTest, ForwardersReachTheCurrentWindowOnly)
{
    SetMultiCoreFrames(true);
    SetCurrentMainFrame(1);
    journal.clear();
    ShowTargetRunningWithLog("Run.");
    ShowTargetStopped();
    ShowLinkType(2);
    ShowCaretPosition(0, 4);
    UpdateExecutionToolBar();
    EXPECT_EQ(SendToFramePanes(UWM_REGISTER_CHANGED, 0, 3), 7);
    EXPECT_EQ(NotifyBreakChanged(2, 0), 11);
    // Reaches CPU0 first although CPU1 is current, unlike the forwarders above it.
    LogLineToAllFrames("both");
    EXPECT_EQ(journal,
              (std::vector<std::string>{"1: running", "1: log Run.", "1: stopped", "1: link 2",
                                        "1: caret 0,4", "1: toolbar", "1: panes 22", "1: break 2,0 cur 1",
                                        "0: log both", "1: log both"}));
}

TEST_F(FrameFacadeTest, FrameCoordinationGoesThroughTheHost)
{
    EXPECT_EQ(GetTopMainFrame(), nullptr);
    host.topCpu = 0;
    EXPECT_EQ(GetTopMainFrame(), cpu0.get());
    KeepFramesAdjacent(0);  // nothing: CPU1's window does not exist
    SetMultiCoreFrames(true);
    journal.clear();
    KeepFramesAdjacent(1);
    // The argument names the window that stays usable; the other one, CPU0's, is disabled.
    EnableOtherFrame(1, false);
    EnableOtherFrame(1, false);  // already disabled
    EnableOtherFrame(1, true);
    EXPECT_EQ(journal, (std::vector<std::string>{"host: behind 1", "0: disable", "0: enable"}));
}

TEST_F(FrameFacadeTest, LogMessageFillsInsertsAndNeverFails)
{
    LogMessage(2021);
    LogMessage(1);  // no such string: nothing
    EXPECT_EQ(cpu0->log, (std::vector<std::string>{"System Setup was read."}));

    // "%10" is read as insert ten, not as insert one followed by a 0, and "%08X" stays because no
    // insert number starts with 0.
    const struct {
        const char* text;
        std::initializer_list<std::string_view> inserts;
        const char* expected;
    } cases[] = {
        {"%1 and %2", {"a", "b"}, "a and b"},
        {"%2%1", {"a", "b"}, "ba"},
        {"100%% of %1", {"x"}, "100% of x"},
        {"%10", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"}, "ten"},
        {"0x%08X stays", {}, "0x%08X stays"},
    };
    for (const auto& c : cases) {
        std::string result;
        EXPECT_TRUE(FormatMessageInserts(c.text, c.inserts, &result)) << c.text;
        EXPECT_EQ(result, c.expected);
    }
    std::string result = "kept";
    // Insert 3 is asked for with one given: the call fails and leaves the output as it was.
    EXPECT_FALSE(FormatMessageInserts("%3", {"a"}, &result));
    EXPECT_EQ(result, "kept");
}

TEST_F(FrameFacadeTest, PostedMessageBoxCarriesTheStringIdAndStyle)
{
    PostMessageBox(2007, MESSAGE_BOX_ICON_INFORMATION);
    // A post only queues the message; the frame receives it when the queue is dispatched.
    ASSERT_EQ(cpu0->DispatchPosted(), 1u);
    const SMessage& message = cpu0->received.at(0);
    EXPECT_EQ(message.message, UWM_MESSAGE_BOX);
    EXPECT_EQ(message.wParam, 2007u);
    EXPECT_EQ(message.lParam, 64);
}

TEST_F(FrameFacadeTest, AskYesNoUsesTheWarningIcon)
{
    boxes.answers = {MESSAGE_BOX_RESULT_YES, MESSAGE_BOX_RESULT_NO};
    EXPECT_TRUE(AskYesNo(2141));
    EXPECT_FALSE(AskYesNo(2141));
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].style, MESSAGE_BOX_YES_NO | MESSAGE_BOX_ICON_WARNING);
    EXPECT_EQ(boxes.shown[0].text,
              "Using Key Code Value 0xFFFFFFFF erases the On-Chip Flash Memory.\nDo you continue?");
}

TEST_F(FrameFacadeTest, LastSystemErrorShowsTheSystemTextOrNothing)
{
    errno = 0;
    ShowLastSystemError();
    EXPECT_TRUE(boxes.shown.empty());
    errno = ENOENT;
    ShowLastSystemError();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].style, MESSAGE_BOX_ICON_INFORMATION);
    // The wording belongs to the system, so the test asks only that there is some.
    EXPECT_FALSE(boxes.shown[0].text.empty());
}

// A worker job's synchronous running/stopped notices are served while the user-interface thread
// waits for the job in its 1 ms loop; a false answer to the running notice ends the job.
TEST_F(FrameFacadeTest, WorkerNoticesAreServedDuringTheWaitLoop)
{
    std::atomic<bool> ranTarget{false};
    CThreadEvent done;
    ASSERT_TRUE(done.Create(true));
    // Makes the frame answer 0, which the worker's send must hand back as false.
    cpu0->handlerResult = 0;
    std::thread worker([&] {
        if (SendToMainFrame(UWM_TARGET_RUNNING))
            ranTarget = true;
        // Set whatever the answer was, or the wait loop below would not end.
        done.Set();
    });
    // Joining straight away would deadlock: the worker is blocked in its send until this thread
    // serves it.
    while (!done.Wait(1))
        ServeWorkerMessages();
    worker.join();
    EXPECT_FALSE(ranTarget);
    EXPECT_EQ(journal, (std::vector<std::string>{"0: msg 20 cur 0"}));
}

// A job's progress texts are sent to its dialog, which may exist before any main window: the
// wait loop serves them all the same, or the worker would block for ever.
TEST_F(FrameFacadeTest, WorkerSendsToADialogAreServedBeforeAnyMainWindowExists)
{
    cpu0.reset();
    ResetFrameFacade();
    auto dialog = std::make_shared<CMessageQueue>();
    std::vector<std::string> texts;
    dialog->SetHandler([&](const SMessage& message) {
        texts.push_back(message.text);
        return intptr_t{1};
    });
    CThreadEvent done;
    ASSERT_TRUE(done.Create(true));
    std::thread worker([&] {
        // Each send blocks until it is answered, so the texts arrive in the order of the loop.
        for (int i = 0; i < 3; ++i)
            dialog->Send(SMessage{UWM_PROGRESS_TEXT, 0, 0, "step " + std::to_string(i)});
        done.Set();
    });
    while (!done.Wait(1))
        ServeWorkerMessages();
    worker.join();
    EXPECT_EQ(texts, (std::vector<std::string>{"step 0", "step 1", "step 2"}));
}

}  // namespace
