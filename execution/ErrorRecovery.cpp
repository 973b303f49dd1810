#include "execution/ErrorRecovery.h"

#include "execution/JobFrame.h"
#include "execution/Neighbours.h"
#include "execution/TargetState.h"
#include "execution/Worker.h"
#include "execution/WorkerLink.h"
#include "probe/CpuDefinition.h"
#include "probe/Link.h"
#include "shell/core/FrameFacade.h"

void ReportError(const CError& error)
{
    if (error.GetCode() == ERR_CANCELLED)
        return;
    ApplyErrorToTargetState(error);
    ShowErrorNow(error);
}

void CheckLinkageAfterError()
{
    if (!(GetTargetState() & TS_LINKAGE_CONNECTED))
        return;
    bool answered = false;
    try {
        answered = ResyncProbe();
    } catch (const CError&) {
        answered = false;
    }
    if (!answered)
        ClearTargetStateBits(TS_LINKAGE_CONNECTED);
}

void RestartIdleJob()
{
    // The run state is cleared while the link is still held and the worker parked: once the link
    // is back, the loop the worker was in goes on with it (and must not resume cores paused
    // before the relink) until the new job replaces it.
    if (DualCoreMode != EDualCoreMode::SingleCore)
        DualCoreLoop().ResetRunState();
    ReleaseLink();
    RunWorkerJob(DualCoreMode == EDualCoreMode::SingleCore ? &IdlePollJob : &DualCoreRunJob);
}

void RestartIdleJobKeepingRunState()
{
    ReleaseLink();
    RunWorkerJob(DualCoreMode != EDualCoreMode::SingleCore ? &DualCoreRunJob : &IdlePollJob);
}
