#include "execution/Worker.h"
#include "execution/LinkHandOver.h"
#include "execution/PaneLink.h"
#include "execution/WorkerLink.h"
#include "foundation/AppMessages.h"
#include "foundation/Error.h"
#include "foundation/Thread.h"
#include "shell/core/FramePanes.h"
#include "shell/core/ShellTestDoubles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Jobs as the run jobs write them: poll for requests, report through the main window, and fall
// into the idle loop when done.
std::atomic<int> jobRuns{0};
std::atomic<int> polls{0};
std::atomic<bool> sendResult{false};
std::atomic<RunCommandCode> seenCommand{0};

void CountingJob()
{
    ++jobRuns;
    WorkerIdleLoop();
}

void SendingJob()
{
    ++jobRuns;
    sendResult = SendToMainFrame(UWM_TARGET_RUNNING);
    sendResult = SendToMainFrame(UWM_TARGET_STOPPED) && sendResult;
    WorkerIdleLoop();
}

// Polls like a running target until a new job arrives, sending a notice on each round.
void PollingJob()
{
    ++jobRuns;
    SetWorkerPollPeriod(1);
    while (!WorkerPollForRequest()) {
        ++polls;
        SendToMainFrame(UWM_TARGET_RUNNING);
    }
}

// Polls like PollingJob without sending, so that it goes on while nobody serves the window.
void QuietPollingJob()
{
    ++jobRuns;
    SetWorkerPollPeriod(1);
    while (!WorkerPollForRequest())
        ++polls;
}

std::atomic<bool> mailboxGo{false};

void MailboxJob()
{
    ++jobRuns;
    // Busy elsewhere (as the engine is between two polls) until the test has posted.
    while (!mailboxGo)
        SleepMilliseconds(1);
    for (;;) {
        const RunCommandCode code = WaitRunCommand(PAUSE_CLEAR_RESUME, 1000);
        if (code == RUN_CODE_NEW_JOB)
            return;
        if (code != 0)
            seenCommand = code;
    }
}

class WorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFrameFacade();
        frame = std::make_unique<CRecordingFrame>(0, &journal);
        jobRuns = 0;
        polls = 0;
        sendResult = false;
        seenCommand = 0;
        ASSERT_TRUE(StartWorker());
    }
    void TearDown() override
    {
        StopWorker();
        EXPECT_FALSE(IsWorkerStarted());
        frame.reset();
        ResetFrameFacade();
    }

    std::vector<std::string> journal;
    std::unique_ptr<CRecordingFrame> frame;
};

TEST_F(WorkerTest, HandsOverJobsAndServesTheWorkersSendsWhileWaiting)
{
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(RunWorkerJob(&SendingJob));
        // The job's synchronous sends were served inside the hand-off wait, or are served now.
        while (frame->received.size() < 2u * (i + 1))
            ServeWorkerMessages();
        ReturnWorkerToIdle();
    }
    EXPECT_EQ(jobRuns, 1000);
    EXPECT_TRUE(sendResult);
    ASSERT_EQ(frame->received.size(), 2000u);
    EXPECT_EQ(frame->received[0].message, UWM_TARGET_RUNNING);
    EXPECT_EQ(frame->received[1].message, UWM_TARGET_STOPPED);
}

TEST_F(WorkerTest, ParkAndReleaseWhileAJobPollsAndSends)
{
    RunWorkerJob(&PollingJob);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(AcquireLink());
        EXPECT_TRUE(IsWorkerParked());
        const int pollsWhileParked = polls;
        // A nested acquire neither waits nor lets the worker go on its release.
        EXPECT_FALSE(AcquireLink());
        EXPECT_FALSE(ReleaseLink());
        EXPECT_TRUE(IsWorkerParked());
        EXPECT_EQ(polls, pollsWhileParked);
        ASSERT_TRUE(ReleaseLink());
    }
    EXPECT_FALSE(ReleaseLink());  // not parked
    EXPECT_EQ(jobRuns, 1);
    ReturnWorkerToIdle();
    // Every running notice the job sent was served (or dropped from the posted queue), never left
    // blocking the worker.
    EXPECT_GT(frame->received.size(), 0u);
}

TEST_F(WorkerTest, CoreSwitchParksAJobThatIsSendingToTheWindow)
{
    // The polling job sends a notice on every round; the park for a core switch must serve it
    // instead of waiting for a worker that waits for the window.
    RunWorkerJob(&PollingJob);
    for (int i = 0; i < 200; ++i) {
        SuspendWorkerForCoreSwitch();
        EXPECT_TRUE(IsWorkerParked());
        ResumeWorkerAfterCoreSwitch();
    }
    ReturnWorkerToIdle();
    EXPECT_EQ(jobRuns, 1);
}

TEST_F(WorkerTest, NewJobWakesAParkedJobWithoutARelease)
{
    RunWorkerJob(&PollingJob);
    ASSERT_TRUE(AcquireLink());
    ASSERT_TRUE(RunWorkerJob(&CountingJob));
    EXPECT_FALSE(IsWorkerParked());
    // The hand-off returns once the worker took the job; the job itself runs right after.
    for (int i = 0; i < 1000 && jobRuns < 2; ++i)
        SleepMilliseconds(1);
    EXPECT_EQ(jobRuns, 2);
}

TEST_F(WorkerTest, MailboxKeepsOnlyTheLastUnreadCommand)
{
    mailboxGo = false;
    RunWorkerJob(&MailboxJob);
    PostRunCommand(17);
    PostRunCommand(131);
    mailboxGo = true;
    for (int i = 0; i < 2000 && seenCommand == 0u; ++i)
        SleepMilliseconds(1);
    EXPECT_EQ(seenCommand, 131u);
    ReturnWorkerToIdle();
}

TEST_F(WorkerTest, HeldLinkAndCoreSwitchPair)
{
    RunWorkerJob(&PollingJob);
    {
        CLinkHold hold;
        AcquireLinkUnlessHeld();
        EXPECT_FALSE(IsWorkerParked());
        SuspendWorkerForCoreSwitch();
        EXPECT_FALSE(IsWorkerParked());
    }

    SuspendWorkerForCoreSwitch();
    EXPECT_TRUE(IsWorkerParked());
    ResumeWorkerAfterCoreSwitch();
    EXPECT_FALSE(IsWorkerParked());

    AcquireLinkUnlessHeld();
    EXPECT_TRUE(IsWorkerParked());
    ReleaseLinkUnlessHeld();
    EXPECT_FALSE(IsWorkerParked());
    ReturnWorkerToIdle();
}

TEST_F(WorkerTest, IdleLoopPollsSlowlyAndStopWorkerTwiceIsHarmless)
{
    EXPECT_EQ(GetWorkerPollPeriod(), 1000);
    SetFastPolling();
    EXPECT_EQ(GetWorkerPollPeriod(), 1);
    ReturnWorkerToIdle();
    EXPECT_EQ(GetWorkerPollPeriod(), 1000);
    StopWorker();
    StopWorker();  // already ended: only closes what is left
    ASSERT_TRUE(StartWorker());
}

// The kernel's id of the thread that runs the job, for telling one worker from another.
std::atomic<pid_t> workerThreadId{0};
void RecordingThreadJob()
{
    workerThreadId = static_cast<pid_t>(::syscall(SYS_gettid));
    WorkerIdleLoop();
}

pid_t WorkerThreadIdOfAJob()
{
    workerThreadId = 0;
    EXPECT_TRUE(RunWorkerJob(&RecordingThreadJob));
    // The hand-off returns once the job is taken; its first line may still be ahead.
    while (workerThreadId == 0)
        std::this_thread::yield();
    return workerThreadId;
}

bool ThreadOfThisProcessExists(pid_t threadId)
{
    return std::filesystem::exists("/proc/self/task/" + std::to_string(threadId));
}

// A start while a worker runs (a back end started again without its stop) ends that worker
// first: a second worker on the same hand-off could take the other's jobs, the exit job among
// them, and leave the joined one running for ever.
TEST_F(WorkerTest, AStartWhileAWorkerRunsEndsThatWorkerFirst)
{
    const pid_t first = WorkerThreadIdOfAJob();
    ASSERT_TRUE(ThreadOfThisProcessExists(first));
    ASSERT_TRUE(StartWorker());
    EXPECT_FALSE(ThreadOfThisProcessExists(first)) << "the first worker still runs beside the second";
    const pid_t second = WorkerThreadIdOfAJob();
    EXPECT_NE(second, first);
    EXPECT_TRUE(ThreadOfThisProcessExists(second));
    ReturnWorkerToIdle();
}

std::atomic<int> parkOutcome{0};
void ParkCheckingJob()
{
    SetWorkerPollPeriod(1);
    for (;;) {
        if (!PollRequest())
            continue;
        try {
            parkOutcome = CheckParkRequest() ? 2 : 1;
        } catch (const CError& error) {
            parkOutcome = error.GetCode() == ERR_CANCELLED ? 3 : 4;
            return;
        }
    }
}

TEST_F(WorkerTest, CheckParkRequestReturnsTheBreakFlagOrLeavesForANewJob)
{
    parkOutcome = 0;
    SetBreakRequested(true);
    RunWorkerJob(&ParkCheckingJob);
    ASSERT_TRUE(AcquireLink());
    ReleaseLink();
    for (int i = 0; i < 2000 && parkOutcome == 0; ++i)
        SleepMilliseconds(1);
    EXPECT_EQ(parkOutcome, 2);
    RunWorkerJob(&CountingJob);
    EXPECT_EQ(parkOutcome, 3);
    SetBreakRequested(false);
}

// Without a worker (never started, or stopped) the user interface owns the link already: acquiring
// it returns at once instead of waiting for a worker to park.
TEST(WorkerNotStarted, AcquiringTheLinkDoesNotWait)
{
    ASSERT_FALSE(IsWorkerStarted());
    EXPECT_FALSE(AcquireLink());
    EXPECT_FALSE(IsWorkerParked());
    EXPECT_FALSE(ReleaseLink());
    EXPECT_FALSE(AcquireLinkAllCores());
    EXPECT_FALSE(ReleaseLinkAllCores());
}

// A program that ends (exit() or the end of main) while its worker still runs a job: the job is
// told to leave and the worker is joined before the statics go, so the job sees its new job and
// returns. Run in a child process, which then exits.
int g_exitMarker = -1;

void PollingUntilToldToLeave()
{
    SetWorkerPollPeriod(1);
    while (!WorkerPollForRequest()) { }
    const char left = 'L';
    [[maybe_unused]] const ssize_t written = ::write(g_exitMarker, &left, 1);
}

TEST(WorkerAtExit, AJobStillPollingIsEndedAndJoinedBeforeTheStaticsGo)
{
    int marker[2];
    ASSERT_EQ(::pipe(marker), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(marker[0]);
        g_exitMarker = marker[1];
        if (!StartWorker() || !RunWorkerJob(&PollingUntilToldToLeave))
            ::_exit(3);
        SleepMilliseconds(20);
        std::exit(0);
    }
    ::close(marker[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    char left = 0;
    const ssize_t got = ::read(marker[0], &left, 1);
    ::close(marker[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(got, 1);
    EXPECT_EQ(left, 'L');
}

}  // namespace

namespace {

// A pane whose target read fails, or succeeds, after it asked for the link.
class CReadingPane : public IFramePane {
public:
    explicit CReadingPane(bool fails) : m_fails(fails) { }
    void Refresh(const CPaneRefresh& refresh) override
    {
        refresh.NeedLink();
        parkedWhileReading = IsWorkerParked();
        if (m_fails)
            throw CError(ERR_NOT_SUPPORTED);
    }
    bool parkedWhileReading = false;

private:
    bool m_fails;
};

}  // namespace

TEST_F(WorkerTest, LinkGuardGivesTheLinkBackOrLeavesTheWorkerParkedAsChosen)
{
    struct SCase {
        ELinkOnError onError;
        bool fails;
        bool parkedAfter;
    };
    const SCase cases[] = {
        {ELinkOnError::Release, false, false},
        {ELinkOnError::Release, true, false},
        {ELinkOnError::StayParked, false, false},
        {ELinkOnError::StayParked, true, true},
    };
    for (const SCase& row : cases) {
        SCOPED_TRACE(::testing::Message() << "stay parked " << (row.onError == ELinkOnError::StayParked)
                                          << ", fails " << row.fails);
        jobRuns = 0;
        RunWorkerJob(&PollingJob);
        try {
            CLinkGuard link(row.onError);
            EXPECT_TRUE(link.ParkedWorker());
            EXPECT_TRUE(IsWorkerParked());
            if (row.fails)
                throw CError(ERR_NOT_SUPPORTED);
        } catch (const CError&) {
        }
        EXPECT_EQ(IsWorkerParked(), row.parkedAfter);
        // The next command hands the worker a job: it runs, and the worker is no longer parked.
        RunWorkerJob(&CountingJob);
        for (int i = 0; i < 2000 && jobRuns < 2; ++i)
            SleepMilliseconds(1);
        EXPECT_EQ(jobRuns, 2);
        EXPECT_FALSE(IsWorkerParked());
    }
}

TEST_F(WorkerTest, LinkGuardsNestAndLeaveAHeldLinkAlone)
{
    RunWorkerJob(&PollingJob);
    {
        CLinkGuard outer(ELinkOnError::Release);
        {
            CLinkGuard inner(ELinkOnError::Release, ELinkTake::UnlessHeld);
            EXPECT_FALSE(inner.ParkedWorker());
        }
        EXPECT_TRUE(IsWorkerParked());
        outer.Release();
        EXPECT_FALSE(IsWorkerParked());
    }
    EXPECT_FALSE(IsWorkerParked());
    // While a run or stop report holds the link, the worker is not parked for it.
    {
        CLinkHold hold;
        CLinkGuard link(ELinkOnError::StayParked, ELinkTake::UnlessHeld);
        EXPECT_FALSE(IsWorkerParked());
    }
    ReturnWorkerToIdle();
}

TEST_F(WorkerTest, AnExceptionInsideAHeldBracketEndsTheHold)
{
    RunWorkerJob(&PollingJob);
    // A report's handler that fails, with the back end's error or with any other exception: the
    // hold ends with its scope, and the next guard that takes the link "unless held" parks the
    // worker again.
    const std::function<void()> failures[] = {
        [] { throw CError(ERR_NOT_SUPPORTED); },
        [] { throw std::runtime_error("not the back end's error"); },
    };
    for (const auto& fail : failures) {
        try {
            CLinkHold hold;
            EXPECT_TRUE(IsLinkHeld());
            fail();
        } catch (...) {
        }
        EXPECT_FALSE(IsLinkHeld());
        CLinkGuard link(ELinkOnError::Release, ELinkTake::UnlessHeld);
        EXPECT_TRUE(link.ParkedWorker());
    }
    // A hold inside another gives back the outer one's hold when its scope is left.
    {
        CLinkHold outer;
        try {
            CLinkHold inner;
            throw CError(ERR_NOT_SUPPORTED);
        } catch (const CError&) {
        }
        EXPECT_TRUE(IsLinkHeld());
    }
    EXPECT_FALSE(IsLinkHeld());
    ReturnWorkerToIdle();
}

TEST_F(WorkerTest, ARelinkLeftByAnExceptionHandsTheWorkerToItsIdleLoop)
{
    RunWorkerJob(&QuietPollingJob);
    {
        CLinkHandOver handOver;
        EXPECT_TRUE(IsWorkerParked());
        handOver.GiveBack();
    }
    // The parked job goes on.
    const int pollsBefore = polls;
    for (int i = 0; i < 2000 && polls == pollsBefore; ++i)
        SleepMilliseconds(1);
    EXPECT_GT(polls, pollsBefore);
    EXPECT_FALSE(IsWorkerParked());

    jobRuns = 0;
    try {
        CLinkHandOver handOver;
        EXPECT_TRUE(IsWorkerParked());
        throw std::runtime_error("not the back end's error");
    } catch (const std::runtime_error&) {
    }
    // The polling job has ended and the worker waits in its idle loop for the next job.
    EXPECT_FALSE(IsWorkerParked());
    const int pollsAfter = polls;
    SleepMilliseconds(20);
    EXPECT_EQ(polls, pollsAfter);
    RunWorkerJob(&CountingJob);
    for (int i = 0; i < 2000 && jobRuns < 1; ++i)
        SleepMilliseconds(1);
    EXPECT_EQ(jobRuns, 1);
}

TEST_F(WorkerTest, APaneRefreshTakesTheLinkOnceAndAFailedOneLeavesItParkedUntilTheNextJob)
{
    SetPaneLink(&WorkerPaneLink());
    RunWorkerJob(&PollingJob);
    CReadingPane first(false), failing(true), last(false);
    CFramePanes panes;
    panes.SetPane(EPane::Registers, &first);
    panes.SetPane(EPane::Watch, &failing);
    panes.SetPane(EPane::Memory1, &last);

    // A change notice: every pane reads under the one park; the link is given back after them.
    failing = CReadingPane(false);
    panes.SendToPanes(SMessage{UWM_TARGET_REFRESH, 0, 0, {}});
    EXPECT_TRUE(first.parkedWhileReading);
    EXPECT_TRUE(last.parkedWhileReading);
    EXPECT_FALSE(IsWorkerParked());

    // A failed pane is shown, the next pane still reads, and the worker stays parked.
    failing = CReadingPane(true);
    CScriptedMessageBox boxes;
    panes.SendToPanes(SMessage{UWM_REGISTER_CHANGED, 0, 3, {}});
    EXPECT_TRUE(last.parkedWhileReading);
    EXPECT_TRUE(IsWorkerParked());
    EXPECT_EQ(boxes.shown.size(), 1u);
    // The next command runs.
    jobRuns = 0;
    RunWorkerJob(&CountingJob);
    for (int i = 0; i < 2000 && jobRuns < 1; ++i)
        SleepMilliseconds(1);
    EXPECT_EQ(jobRuns, 1);
    EXPECT_FALSE(IsWorkerParked());

    // At the stop the back end's report holds the link: the panes read without parking it, and
    // a failure comes back to the window.
    RunWorkerJob(&PollingJob);
    {
        CLinkHold hold;
        EXPECT_EQ(panes.EnterStoppedState().size(), 1u);
        EXPECT_FALSE(first.parkedWhileReading);
        EXPECT_FALSE(IsWorkerParked());
    }
    ReturnWorkerToIdle();
    SetPaneLink(nullptr);
}
