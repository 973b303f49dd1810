#pragma once
// The back end's own ways of taking the probe link from the worker, for the execution folder
// only: the acquires and releases behind CLinkGuard (execution/Worker.h), the hold of a run or
// stop report, and the core switch's park. Everything here runs on the user-interface thread.

// Acquire and release nest: only the release matching the acquire that parked the worker lets it
// go again. True when the call parked, or let go, the worker itself.
bool AcquireLink();
bool ReleaseLink();
// As AcquireLink and ReleaseLink with every running core paused; the release resets the pause
// mode.
bool AcquireLinkAllCores();
bool ReleaseLinkAllCores();
// As AcquireLink and ReleaseLink, except while a report holds the link (CLinkHold).
void AcquireLinkUnlessHeld();
void ReleaseLinkUnlessHeld();
bool IsLinkHeld();

// The worker parked while the current core changes; nothing while a report holds the link.
void SuspendWorkerForCoreSwitch();
void ResumeWorkerAfterCoreSwitch();

// The link held for the length of a scope while the back end handles a run or stop report that
// the worker sent: the worker waits inside its send, so the link is the user interface's without
// a park, and link guards that take it "unless held" leave it alone. The hold ends with the scope,
// also when an exception leaves it, and gives back the state it found.
class CLinkHold {
public:
    CLinkHold();
    ~CLinkHold();
    CLinkHold(const CLinkHold&) = delete;
    CLinkHold& operator=(const CLinkHold&) = delete;

private:
    bool m_wasHeld;
};
