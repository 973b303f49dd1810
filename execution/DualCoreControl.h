#pragma once
// The dual-core half of the run-control engine: the long-running loop that the worker runs as its
// idle job while a dual-core target is linked, and the command state machine behind it.
//
// The two cores run, step and stop independently. The user interface posts run command codes
// (operation times 16 plus the core set) into the worker's mailbox; the loop dispatches each to
// its operation, turns per-core start events into the probe's run commands (0x57 CPU0, 0x58 CPU1,
// 0x59 both), polls the probe for stops (0x5D, 0x5E, 0x5F) and calls one stop hook per core after
// every poll. A step is a run with the core's step channel in its any-address state (the core
// stops after one instruction) or set to an address (the core stops there); the hook that follows
// decides whether the operation is complete, continues, or the core's stop is reported.
//
// Soft breaks stay planted while the cores run; a core started at one takes it out for its first
// step and plants it again afterwards, stopping the other core meanwhile when that one runs.
//
// Module state, no locks: only the worker thread calls in (inside RunStateMachine), or the
// user-interface thread while the worker is parked.

#include "execution/Neighbours.h"
#include "execution/TargetState.h"
#include "execution/Worker.h"

#include <cstdint>

// Clears both stop causes, the busy, running and event words and every hook, puts both step
// channels back in their any-address state, the pause mode to 1 and the resume set to 0. Called
// when the loop is (re)started after a link or a reset.
void ResetDualCoreRunState();
// The loop; returns when a new worker job was handed over. Probe errors leave it as CError.
void RunStateMachine();

// How much a link request of the user interface stops: 0 nothing, 1 the current core (both when
// both run), 2 every running core.
void SetPauseMode(int mode);
int GetPauseMode();
// Forgets the cores to restart after the link (the worker was parked while nothing ran).
void ClearResumeSet();
// Stop the running core(s) for a link request as the pause mode says; cores stopped by it go into
// the resume set.
void PauseForLinkCpu0();
void PauseForLinkCpu1();
void PauseForLinkBoth();
// Restarts the cores of the resume set.
void ResumeAfterLink();
// Target address of the dual-core run-to operation (also used by step-out-to-a-return).
void SetDualRunToAddress(uint32_t address);
// The reply byte of the last status poll (0 none stopped, 1 CPU0, 2 CPU1, 3 both).
uint8_t GetLastPollReply();

// The probe's core for target accesses: switch to a core for reading its registers and memory,
// and back to the current core afterwards.
void SwitchProbeCore(int core);
void RestoreProbeCore();

// The loop as the execution control starts and steers it, and its pause, resume and status
// operations as the worker calls them around the user interface's use of the link.
IDualCoreLoop& DualCoreRunLoop();
IWorkerRunPause& DualCoreWorkerPause();

// Inspection (tests and the execution control's consistency checks).
CoreSet GetDualBusySet();
CoreSet GetDualRunningSet();
CoreSet GetResumeSet();
bool IsDualLoopRunning();
