/*
 * Copies the back end's answers into one plain struct, in two independent halves, so that command
 * tests can work from a snapshot. A full state needs both calls.
 */
#include "shell/CommandState.h"

#include "debuginfo/AccessLayer.h"
#include "execution/LinuxApplication.h"
#include "execution/TargetState.h"

// The struct must exist: the pointer is written through without a test.
void ReadTargetCommandState(SCommandState* state)
{
    state->currentCoreStopped = IsCurrentCoreStopped();
    state->currentCoreStoppedWithProgram = IsCurrentCoreStoppedWithProgram();
    state->anyCoreRunning = IsAnyCoreRunning();
    state->allCoresStopped = AreAllCoresStopped();
    state->allCoresStoppedWithProgram = AreAllCoresStoppedWithProgram();
    state->targetReady = IsTargetReady();
    state->canRunCpu0 = CanRunCpu0();
    state->canBreakCpu0 = CanBreakCpu0();
    state->canRunCpu1 = CanRunCpu1();
    state->canBreakCpu1 = CanBreakCpu1();
    state->canMasterRun = CanMasterRun();
    state->canMasterBreak = CanMasterBreak();
    state->masterCoreSet = static_cast<int>(GetMasterCoreSet());
    state->softBreakAction = GetSoftBreakAction();
}

// Leaves the fields of ReadTargetCommandState() untouched, so it can run before or after it on the
// same struct.
void ReadProgramCommandState(SCommandState* state)
{
    state->linuxMode = IsLinuxModeEnabled();
    state->kernelTaskList = HasKernelTaskList();
    state->canControlApplication = CanControlApplication();
    state->sharedProgram = IsSharedProgramMode();
}
