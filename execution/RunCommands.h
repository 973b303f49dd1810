#pragma once
// Execution control, the run commands: Run, Break, Run To, Step Over, Step In, Step Out and Reset
// of the user interface for one core (a run job handed to the worker) and for two cores (a run
// command code posted into the worker's mailbox for the dual-core run loop), and the handlers of
// the notices the worker sends when a core starts and stops.
//
// Commands and handlers run on the user-interface thread; the notice senders run on the worker.

#include "execution/RunControl.h"
#include "execution/TargetState.h"
#include "foundation/Error.h"

#include <cstdint>
#include <string>

// --- Single-core commands ---------------------------------------------------------------------------

void RunTarget();
void BreakTarget();
void RunToAddress(uint32_t address);
void StepOver();
void StepIn();
// Runs the current core back to the address, a return address of the call chain. callerStack is
// the stack pointer the activation returned to has there (the CFA of the frame being left): the
// run ends only in that activation, not in a deeper one of a recursion; 0: at the first arrival.
void RunUntilReturn(uint32_t address, uint32_t callerStack = 0);
// Steps out of the current function; a function without a caller frame in the call chain (the
// outermost one) is not stepped out of: the command ends at once with a message in the log.
void StepOut();

// --- Dual-core commands -----------------------------------------------------------------------------------

void RunCpu0();
void BreakCpu0();
void StepOverCpu0();
void StepInCpu0();
void RunCpu1();
void BreakCpu1();
void StepOverCpu1();
void StepInCpu1();
void MasterRun();
void MasterBreak();
void MasterStepOver();
void MasterStepIn();
void MasterRunToAddress(uint32_t address);
void MasterStepOut();

// --- Reset -------------------------------------------------------------------------------------------------

void ResetTarget();
void MasterResetTarget();

// --- After writes from the views ---------------------------------------------------------------------------

intptr_t NotifyRegisterWritten(bool is64, int index);
intptr_t NotifyMemoryWritten(uint32_t address, uint32_t length);

// --- Frame message bodies
// ------------------------------------------------------------------------------------

void UpdatePositionOnProgramChange(bool reset);
void RefreshAfterStop();
bool OnTargetRunning();
bool OnTargetStopped();
bool OnCpu0Running();
bool OnCpu1Running();
bool OnAllCpusRunning();
bool OnCpu0Stopped();
bool OnCpu1Stopped();
bool OnAllCpusStopped();

// --- Notice senders (worker thread)
// ----------------------------------------------------------------------------

bool SendCpu0Running();
bool SendCpu1Running();
bool SendCpusRunning();
bool SendCpu0Stopped();
bool SendCpu1Stopped();
bool SendCpusStopped();
void ReportEngineError(EError code, uint32_t detail);
bool IsStepEndCpu0(uint32_t address);
bool IsStepEndCpu1(uint32_t address);
bool IsStepEndSingleCore(uint32_t address);
// The above as the run-control engine's notices.
IRunNotices& ExecutionRunNotices();

void SendFreeRunMask();

// The log text of the current core's last stop ("Soft Break at %08X." and the like).
std::string BuildStopText();
// A text of the string table with its printf conversions filled.
std::string FormatResource(uint32_t stringId, ...);

// A line the timing-test job measured; logged before the stop line of its stop.
void SetPendingTimingText(const std::string& text);
