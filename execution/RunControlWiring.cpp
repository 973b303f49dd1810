// Binds the run-control engine to the breakpoint modules and the worker. Kept apart from the engine so that the
// engine's tests can stand in for the breakpoints with recording fakes.

#include "execution/DualCoreControl.h"
#include "execution/HardBreak.h"
#include "execution/RunControl.h"
#include "execution/SoftBreak.h"

void InstallRunControlNeighbours()
{
    SRunControlNeighbours n = GetRunControlNeighbours();
    n.initStepChannels = &InitStepChannels;
    n.setStepChannelAddress = &SetStepChannelAddress;
    n.disableStepChannel = &DisableStepChannel;
    n.setStepChannelAnyAddress = &SetStepChannelAnyAddress;
    n.disarmStepChannel = &DisarmStepChannel;
    n.enableUsedBreakChannels = &EnableUsedBreakChannels;
    n.disableUsedBreakChannels = &DisableUsedBreakChannels;
    n.reapplyChangedBreakChannels = &ReapplyChangedBreakChannels;
    n.isBreakChannelAtPc[0] = &IsBreakChannelAtPcCpu0;
    n.isBreakChannelAtPc[1] = &IsBreakChannelAtPcCpu1;
    n.isBreakChannelAtPc[2] = &IsBreakChannelAtPcBoth;
    n.suspendChannels[0] = &SuspendCpu0Channels;
    n.suspendChannels[1] = &SuspendCpu1Channels;
    n.suspendChannels[2] = &SuspendAllChannels;
    n.resumeChannels[0] = &ResumeCpu0Channels;
    n.resumeChannels[1] = &ResumeCpu1Channels;
    n.resumeChannels[2] = &ResumeAllChannels;
    n.plantSoftBreaks = &PlantSoftBreaks;
    n.removeSoftBreaks = &RemoveSoftBreaks;
    n.applyPendingSoftBreakChange = &ApplyPendingSoftBreakChange;
    n.initSoftBreakState = &InitSoftBreakState;
    n.softBreakInstruction = &GetSoftBreakInstruction;
    n.softBreakPcAdjustment = &GetSoftBreakPcAdjustment;
    n.lookUpSoftBreakAtPc = &LookUpSoftBreakAtPc;
    n.takeSoftBreakAtPc = &TakeSoftBreakAtPc;
    n.takeSoftBreak = &TakeSoftBreak;
    n.replantSoftBreak = &ReplantSoftBreak;
    SetRunControlNeighbours(n);
    // The dual-core loop's pause and resume around the user interface's use of the link.
    InstallDualCoreWorkerHooks();
}
