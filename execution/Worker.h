#pragma once
// The worker thread that owns the probe link while the target runs or a long operation is under
// way, and the hand-off through which the user-interface thread gives it jobs, parks it to use the
// link itself, and posts dual-core run commands into its mailbox.

#include "execution/TargetState.h"

#include <cstdint>

enum EPauseVariant : int {
    PAUSE_CLEAR_RESUME = 0,  // nothing runs: forget the resume set
    PAUSE_FOR_LINK_CPU0 = 1,
    PAUSE_FOR_LINK_CPU1 = 2,
    PAUSE_FOR_LINK_BOTH = 3,
};

// What the worker calls of the run-control engine around the user interface's use of the link:
// how much a link request stops, stopping the running cores for it, restarting them after, and
// the probe status query between mailbox waits. The dual-core loop is the real one; by default
// nothing happens.
class IWorkerRunPause {
public:
    virtual ~IWorkerRunPause() = default;
    virtual void SetPauseMode(int mode) { (void)mode; }
    virtual void Pause(EPauseVariant variant) { (void)variant; }
    virtual void ResumeAfterLink() { }
    virtual void QueryProbeStatus() { }
};
// Null puts the do-nothing default back.
void SetWorkerRunPause(IWorkerRunPause* pause);

// Start and end. A start while a worker runs ends that one first: there is one worker at a time.
bool StartWorker();
void StopWorker();
bool IsWorkerStarted();

// Hand-off (user-interface thread). The waits serve the worker's synchronous sends every
// millisecond, so a worker that sends to a main window while the caller waits cannot deadlock.
bool RunWorkerJobWithArgument(WorkerJob job, void* argument);
bool RunWorkerJob(WorkerJob job);
void ReturnWorkerToIdle();
void ReturnWorkerToIdleNoServe();
void* GetWorkerJobArgument();
void PostRunCommand(RunCommandCode code);

// Link ownership (user-interface thread): above the back end the link is taken only through
// CLinkGuard below; the back end's own hand-overs are in execution/WorkerLink.h. True while the
// worker is parked for the user interface.
bool IsWorkerParked();

// How a link guard takes the link.
enum class ELinkTake {
    Always,      // AcquireLink: parks the worker, or nests in the acquire already in force
    UnlessHeld,  // as Always, except while the back end's run or stop report holds the link
    AllCores,    // AcquireLinkAllCores: every running core paused, the pause mode reset after
};

// What a link guard does when its scope is left by an error (a CError thrown through it).
enum class ELinkOnError {
    Release,     // the link is given back as on the normal path (the back end's commands)
    StayParked,  // the worker stays parked until the next ReleaseLink or job (the panes)
};

// The one scoped hold of the probe link on the user-interface thread: takes the link when made,
// gives it back when the scope ends normally or by Release(); when the scope is left by an
// exception the error choice decides. Every release matches its acquire, so nested guards keep
// the worker parked until the outermost one lets it go.
class CLinkGuard {
public:
    explicit CLinkGuard(ELinkOnError onError, ELinkTake take = ELinkTake::Always);
    ~CLinkGuard();
    CLinkGuard(const CLinkGuard&) = delete;
    CLinkGuard& operator=(const CLinkGuard&) = delete;

    // Gives the link back before the scope ends; nothing when it was given back already.
    void Release();
    // The use of the link failed without an exception passing the guard: the error choice
    // applies now.
    void Failed();
    // True when this guard parked the worker itself (the link was neither held nor parked).
    bool ParkedWorker() const { return m_parkedWorker; }

private:
    ELinkOnError m_onError;
    ELinkTake m_take;
    bool m_taken = false;
    bool m_parkedWorker = false;
    int m_exceptionsAtStart;
};

// Polling (worker thread).
void SetWorkerPollPeriod(int milliseconds);
int GetWorkerPollPeriod();
void SetFastPolling();
void SetSlowPolling();
// True when the running job must return (a new job was handed over).
bool WorkerPollForRequest();
// Waits for requests without probe traffic; returns when a new job is stored.
void WorkerIdleLoop();
// The mailbox's command, RUN_CODE_NEW_JOB for a new job, or 0 (time-out, or parked and released).
RunCommandCode WaitRunCommand(EPauseVariant variant, int milliseconds);
RunCommandCode WaitRunCommandRoundRobin(EPauseVariant variant);
RunCommandCode WaitRunCommandAfterStatus();
bool PollRequest();
// After PollRequest saw a request: parks when asked; throws code -1 when a new job was stored,
// else returns the break-requested flag.
bool CheckParkRequest();
// As CheckParkRequest, but a park without a new job fails with code 27, detail 209.
void ParkOrFail();
