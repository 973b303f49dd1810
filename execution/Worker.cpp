#include "execution/Worker.h"

#include "execution/WorkerLink.h"
#include "foundation/Thread.h"
#include "shell/core/FrameFacade.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <mutex>

namespace {

constexpr int kInitialPollPeriod = 1000;
constexpr int kMailboxWaits[4] = {1, 0, 0, 0};
constexpr int kRequestWaits[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr uint32_t kParkFailedPoint = 209;

// The hand-off record. The fields are atomics: the two threads write them in a fixed order (store
// job and argument, then signal), and the events give that order its meaning.
struct SWorkerHandshake {
    std::atomic<int> pollPeriod{kInitialPollPeriod};
    std::atomic<bool> parked{false};
    std::atomic<bool> held{false};
    std::atomic<bool> suspendedForCoreSwitch{false};
    std::atomic<WorkerJob> job{nullptr};
    std::atomic<void*> argument{nullptr};
    std::atomic<RunCommandCode> mailbox{0};
    std::atomic<unsigned> pollIndex{0};
    // Acquires made while the worker was already parked; their releases leave it parked.
    std::atomic<int> nestedAcquires{0};
    CThread thread;
    CThreadEvent request;
    CThreadEvent acknowledge;
    std::atomic<IWorkerRunPause*> pause{nullptr};
};

SWorkerHandshake& Handshake()
{
    // Never destroyed: a worker thread still running while the program's statics go must not
    // meet a destroyed handshake (the exit handler below ends it first where it can).
    static SWorkerHandshake* const handshake = new SWorkerHandshake;
    return *handshake;
}

IWorkerRunPause& RunPause()
{
    static IWorkerRunPause nothing;
    IWorkerRunPause* pause = Handshake().pause.load();
    return pause ? *pause : nothing;
}

void SetPauseMode(int mode) { RunPause().SetPauseMode(mode); }

// The user-interface thread's wait: 1 ms steps, serving the worker's sends in between.
void WaitAcknowledgeServing()
{
    SWorkerHandshake& handshake = Handshake();
    while (!handshake.acknowledge.Wait(1))
        ServeWorkerMessages();
}

// Worker side of a park request: signal that the link is free, sleep until released or given a
// new job. True when a job was stored meanwhile.
bool ParkWorker()
{
    SWorkerHandshake& handshake = Handshake();
    handshake.parked = true;
    handshake.acknowledge.Set();
    handshake.request.WaitInfinite();
    handshake.parked = false;
    return handshake.job.load() != nullptr;
}

// User-interface side of a park: store the null job and wait until the worker is parked.
void ParkFromInterface(int pauseMode, bool serve)
{
    SWorkerHandshake& handshake = Handshake();
    SetPauseMode(pauseMode);
    handshake.acknowledge.Reset();
    handshake.job = nullptr;
    handshake.request.Set();
    if (serve)
        WaitAcknowledgeServing();
    else
        handshake.acknowledge.WaitInfinite();
}

// Lets a parked worker go on with the job it was running.
void UnparkFromInterface()
{
    SWorkerHandshake& handshake = Handshake();
    handshake.acknowledge.Reset();
    handshake.request.Set();
    handshake.acknowledge.WaitInfinite();
}

void ExitJob() { Handshake().job = nullptr; }

unsigned WorkerThreadProc(void*)
{
    SWorkerHandshake& handshake = Handshake();
    // The job is read before the acknowledge: once acknowledged, the user-interface thread may
    // store the next job at once, and that one must wait for its own acknowledge.
    WorkerJob job = handshake.job.load();
    while (job != nullptr) {
        handshake.acknowledge.Set();
        job();
        job = handshake.job.load();
    }
    handshake.acknowledge.Set();
    return 0;
}

// At the program's exit (the end of main or exit() on any path) a worker still running is given
// the exit job and joined before the statics it may reach are destroyed. The wait serves nothing
// (the windows may be gone) and is bounded: a worker that does not come back within it is left
// to the process's end.
constexpr uint32_t kExitWaitMilliseconds = 2000;

void StopWorkerAtExit()
{
    SWorkerHandshake& handshake = Handshake();
    if (!handshake.thread.IsRunning() || !handshake.request.IsCreated())
        return;
    handshake.argument = nullptr;
    handshake.job = &ExitJob;
    handshake.request.Set();
    const uint64_t deadline = GetMillisecondClock() + kExitWaitMilliseconds;
    while (handshake.thread.IsRunning() && GetMillisecondClock() < deadline)
        SleepMilliseconds(1);
    if (!handshake.thread.IsRunning())
        handshake.thread.Wait(0);
}

// The link taken from the worker for the user interface, parking it with the pause mode (1: the
// current core, both when both run; 2: every running core); an acquire inside another only
// counts. True when this call parked the worker.
bool ParkForLink(int pauseMode)
{
    SWorkerHandshake& handshake = Handshake();
    // Without a worker the link is the user interface's already: there is nothing to park.
    if (!handshake.request.IsCreated())
        return false;
    if (handshake.parked) {
        ++handshake.nestedAcquires;
        return false;
    }
    ParkFromInterface(pauseMode, true);
    return true;
}

}  // namespace

void SetWorkerRunPause(IWorkerRunPause* pause) { Handshake().pause = pause; }

bool StartWorker()
{
    SWorkerHandshake& handshake = Handshake();
    static const bool exitHandlerRegistered = std::atexit(&StopWorkerAtExit) == 0;
    (void)exitHandlerRegistered;
    // One worker at a time: a worker still running (a back end started again without its stop)
    // would share the hand-off with the new one and could take its jobs, the exit job among them.
    StopWorker();
    handshake.pollPeriod = kInitialPollPeriod;
    handshake.parked = false;
    handshake.held = false;
    handshake.suspendedForCoreSwitch = false;
    handshake.nestedAcquires = 0;
    handshake.mailbox = 0;
    if (!handshake.thread.Create(&WorkerThreadProc, nullptr) || !handshake.request.Create(false) ||
        !handshake.acknowledge.Create(false)) {
        handshake.thread.Close();
        handshake.request.Close();
        handshake.acknowledge.Close();
        return false;
    }
    handshake.job = &WorkerIdleLoop;
    handshake.thread.SetPriority(THREAD_PRIORITY_LEVEL_TIME_CRITICAL);  // best effort
    if (!handshake.thread.Resume()) {
        handshake.thread.Close();
        handshake.request.Close();
        handshake.acknowledge.Close();
        return false;
    }
    handshake.acknowledge.WaitInfinite();
    return true;
}

void StopWorker()
{
    SWorkerHandshake& handshake = Handshake();
    if (handshake.thread.IsRunning()) {
        RunWorkerJobWithArgument(&ExitJob, nullptr);
        handshake.thread.Wait(0);
    }
    handshake.acknowledge.Close();
    handshake.request.Close();
    handshake.thread.Close();
}

bool IsWorkerStarted() { return Handshake().thread.IsRunning(); }

bool RunWorkerJobWithArgument(WorkerJob job, void* argument)
{
    SWorkerHandshake& handshake = Handshake();
    if (!handshake.request.IsCreated())
        return false;
    handshake.argument = argument;
    handshake.job = job;
    handshake.request.Set();
    WaitAcknowledgeServing();
    return true;
}

bool RunWorkerJob(WorkerJob job)
{
    SWorkerHandshake& handshake = Handshake();
    if (!handshake.request.IsCreated())
        return false;
    handshake.job = job;
    handshake.request.Set();
    WaitAcknowledgeServing();
    return true;
}

void ReturnWorkerToIdle() { RunWorkerJob(&WorkerIdleLoop); }

void ReturnWorkerToIdleNoServe()
{
    SWorkerHandshake& handshake = Handshake();
    if (!handshake.request.IsCreated())
        return;
    handshake.job = &WorkerIdleLoop;
    handshake.request.Set();
    handshake.acknowledge.WaitInfinite();
}

void* GetWorkerJobArgument() { return Handshake().argument; }

void PostRunCommand(RunCommandCode code)
{
    Handshake().mailbox = code;
    Handshake().request.Set();
}

bool AcquireLink() { return ParkForLink(1); }

bool ReleaseLink()
{
    SWorkerHandshake& handshake = Handshake();
    if (!handshake.parked)
        return false;
    if (handshake.nestedAcquires > 0) {
        --handshake.nestedAcquires;  // an inner release: the outer owner still uses the link
        return false;
    }
    UnparkFromInterface();
    return true;
}

bool AcquireLinkAllCores() { return ParkForLink(2); }

bool ReleaseLinkAllCores()
{
    const bool released = ReleaseLink();
    SetPauseMode(1);
    return released;
}

void AcquireLinkUnlessHeld()
{
    if (!Handshake().held)
        AcquireLink();
}

void ReleaseLinkUnlessHeld()
{
    if (!Handshake().held)
        ReleaseLink();
}

CLinkHold::CLinkHold() : m_wasHeld(Handshake().held.exchange(true)) { }

CLinkHold::~CLinkHold() { Handshake().held = m_wasHeld; }

bool IsLinkHeld() { return Handshake().held; }

bool IsWorkerParked() { return Handshake().parked; }

CLinkGuard::CLinkGuard(ELinkOnError onError, ELinkTake take)
    : m_onError(onError),
      m_take(take),
      m_exceptionsAtStart(std::uncaught_exceptions())
{
    if (take == ELinkTake::UnlessHeld && IsLinkHeld())
        return;
    m_taken = true;
    m_parkedWorker = take == ELinkTake::AllCores ? AcquireLinkAllCores() : AcquireLink();
}

CLinkGuard::~CLinkGuard()
{
    if (m_onError == ELinkOnError::StayParked && std::uncaught_exceptions() > m_exceptionsAtStart)
        return;
    Release();
}

void CLinkGuard::Failed()
{
    if (m_onError == ELinkOnError::StayParked)
        m_taken = false;
    else
        Release();
}

void CLinkGuard::Release()
{
    if (!m_taken)
        return;
    m_taken = false;
    if (m_take == ELinkTake::AllCores)
        ReleaseLinkAllCores();
    else
        ReleaseLink();
}

void SuspendWorkerForCoreSwitch()
{
    SWorkerHandshake& handshake = Handshake();
    if (handshake.held || handshake.parked)
        return;
    // The worker may be inside a synchronous send to a window just now (a stop report of the
    // dual-core run loop); the wait serves it, or both threads would wait on each other.
    ParkFromInterface(0, true);
    handshake.suspendedForCoreSwitch = true;
}

void ResumeWorkerAfterCoreSwitch()
{
    SWorkerHandshake& handshake = Handshake();
    if (handshake.held || !handshake.suspendedForCoreSwitch)
        return;
    if (handshake.parked)
        UnparkFromInterface();
    SetPauseMode(1);
    handshake.suspendedForCoreSwitch = false;
}

void SetWorkerPollPeriod(int milliseconds)
{
    Handshake().pollPeriod = milliseconds;
    Handshake().pollIndex = 0;
}

int GetWorkerPollPeriod() { return Handshake().pollPeriod; }

void SetFastPolling()
{
    SetWorkerPollPeriod(1);
    Handshake().thread.SetPriority(THREAD_PRIORITY_LEVEL_TIME_CRITICAL);
}

void SetSlowPolling()
{
    SetWorkerPollPeriod(10);
    Handshake().thread.SetPriority(THREAD_PRIORITY_LEVEL_ABOVE_NORMAL);
}

bool WorkerPollForRequest()
{
    SWorkerHandshake& handshake = Handshake();
    if (!handshake.request.Wait(static_cast<uint32_t>(handshake.pollPeriod.load())))
        return false;
    if (handshake.job.load() != nullptr)
        return true;
    if (ParkWorker())
        return true;
    handshake.acknowledge.Set();
    return false;
}

void WorkerIdleLoop()
{
    SWorkerHandshake& handshake = Handshake();
    handshake.pollPeriod = kInitialPollPeriod;
    handshake.parked = false;
    while (!WorkerPollForRequest()) { }
}

RunCommandCode WaitRunCommand(EPauseVariant variant, int milliseconds)
{
    SWorkerHandshake& handshake = Handshake();
    if (!handshake.request.Wait(static_cast<uint32_t>(milliseconds)))
        return 0;
    if (const RunCommandCode code = handshake.mailbox.exchange(0))
        return code;
    if (handshake.job.load() != nullptr)
        return RUN_CODE_NEW_JOB;
    RunPause().Pause(static_cast<EPauseVariant>(variant & 3));
    if (ParkWorker())
        return RUN_CODE_NEW_JOB;
    handshake.acknowledge.Set();
    RunPause().ResumeAfterLink();
    return 0;
}

RunCommandCode WaitRunCommandRoundRobin(EPauseVariant variant)
{
    const unsigned index = (Handshake().pollIndex + 1) & 3;
    Handshake().pollIndex = index;
    return WaitRunCommand(variant, kMailboxWaits[index]);
}

RunCommandCode WaitRunCommandAfterStatus()
{
    RunPause().QueryProbeStatus();
    return WaitRunCommand(PAUSE_CLEAR_RESUME, 10);
}

bool PollRequest()
{
    const unsigned index = (Handshake().pollIndex + 1) & 15;
    Handshake().pollIndex = index;
    return Handshake().request.Wait(static_cast<uint32_t>(kRequestWaits[index]));
}

bool CheckParkRequest()
{
    SWorkerHandshake& handshake = Handshake();
    if (handshake.job.load() != nullptr || ParkWorker())
        throw CError(ERR_CANCELLED);
    handshake.acknowledge.Set();
    return GetBreakRequested();
}

void ParkOrFail()
{
    SWorkerHandshake& handshake = Handshake();
    if (handshake.job.load() != nullptr || ParkWorker())
        throw CError(ERR_CANCELLED);
    handshake.acknowledge.Set();
    throw CError(ERR_TARGET_ERROR, kParkFailedPoint);
}
