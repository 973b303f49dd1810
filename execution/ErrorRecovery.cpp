#include "execution/ErrorRecovery.h"

#include "execution/JobFrame.h"
#include "execution/Neighbours.h"
#include "execution/TargetState.h"
#include "execution/Worker.h"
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
    ReleaseLink();
    if (DualCoreMode == EDualCoreMode::SingleCore) {
        RunWorkerJob(&IdlePollJob);
        return;
    }
    DualCoreLoop().ResetRunState();
    RunWorkerJob(&DualCoreRunJob);
}

void RestartIdleJobKeepingRunState()
{
    ReleaseLink();
    RunWorkerJob(DualCoreMode != EDualCoreMode::SingleCore ? &DualCoreRunJob : &IdlePollJob);
}
