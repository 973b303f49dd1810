#pragma once
// The connection and run state of the debugger: one bit word read by every command-enable test,
// the vocabularies that cross between the user-interface thread and the worker (core sets and run
// command codes), and the run and step jobs in use (the table they come from is RunJobs').
//
// Only the execution control writes the word; everyone else tests it through the predicates.

#include "foundation/Error.h"

#include <cstdint>

// Bits of the target state word.
constexpr uint32_t TS_CONTROL_STARTED = 0x001;
constexpr uint32_t TS_SETUP_READ = 0x002;
constexpr uint32_t TS_LINK_OPEN = 0x004;
constexpr uint32_t TS_LINKAGE_CONNECTED = 0x008;
constexpr uint32_t TS_TARGET_LINKED = 0x010;
constexpr uint32_t TS_PROGRAM_CPU0 = 0x020;
constexpr uint32_t TS_COMMAND_FILE_DONE = 0x040;
constexpr uint32_t TS_HALTED_CPU0 = 0x080;
constexpr uint32_t TS_RUNNING_CPU0 = 0x100;
constexpr uint32_t TS_PROGRAM_CPU1 = 0x200;
constexpr uint32_t TS_HALTED_CPU1 = 0x400;
constexpr uint32_t TS_RUNNING_CPU1 = 0x800;

// Masks used as a whole.
constexpr uint32_t TS_READY = TS_SETUP_READ | TS_LINKAGE_CONNECTED | TS_TARGET_LINKED;  // 0x01A
constexpr uint32_t TS_PROGRAM_BITS = TS_PROGRAM_CPU0 | TS_PROGRAM_CPU1;                 // 0x220
constexpr uint32_t TS_RUNNING_BITS = TS_RUNNING_CPU0 | TS_RUNNING_CPU1;                 // 0x900
// Halted and running of both cores: part of every clear mask below.
constexpr uint32_t TS_CORE_RUN_BITS = TS_HALTED_CPU0 | TS_RUNNING_CPU0 | TS_HALTED_CPU1 | TS_RUNNING_CPU1;
// Start of a stored-setup apply, suspend: 0xD92.
constexpr uint32_t TS_SETUP_CLEAR = TS_CORE_RUN_BITS | TS_TARGET_LINKED | TS_SETUP_READ;
// Start of a target link: 0xD98.
constexpr uint32_t TS_LINK_CLEAR = TS_CORE_RUN_BITS | TS_TARGET_LINKED | TS_LINKAGE_CONNECTED;
// Start of a re-link: 0xD90.
constexpr uint32_t TS_RELINK_CLEAR = TS_CORE_RUN_BITS | TS_TARGET_LINKED;
// 0xDD8.
constexpr uint32_t TS_LINK_LOST_CLEAR =
    TS_CORE_RUN_BITS | TS_COMMAND_FILE_DONE | TS_TARGET_LINKED | TS_LINKAGE_CONNECTED;
// 0xDD0.
constexpr uint32_t TS_TARGET_LOST_CLEAR = TS_CORE_RUN_BITS | TS_COMMAND_FILE_DONE | TS_TARGET_LINKED;
constexpr uint32_t TS_LINKED_AND_HALTED = TS_TARGET_LINKED | TS_HALTED_CPU0 | TS_HALTED_CPU1;  // 0x490

// The cores a command acts on: 1 CPU0, 2 CPU1, 3 both. A core index plus one is its core set.
enum CoreSet : int {
    CORE_SET_NONE = 0,
    CORE_SET_CPU0 = 1,
    CORE_SET_CPU1 = 2,
    CORE_SET_BOTH = 3,
};

// A run command word: operation times 16 plus the core set.
using RunCommandCode = uint32_t;

enum ERunOperation : uint32_t {
    RUN_OP_RUN = 1,
    RUN_OP_RUN_TO = 2,
    RUN_OP_CODE_STEP_IN = 3,
    RUN_OP_CODE_STEP_OVER = 4,
    RUN_OP_LINE_STEP_IN = 5,
    RUN_OP_LINE_STEP_OVER = 6,
    RUN_OP_STEP_OUT = 7,
    RUN_OP_BREAK = 8,
};

constexpr RunCommandCode RUN_CODE_NONE = 0;
constexpr RunCommandCode RUN_CODE_NEW_JOB = 144;  // never posted: a new job was handed over

constexpr RunCommandCode MakeRunCommandCode(uint32_t operation, CoreSet cores)
{
    return operation * 16 + static_cast<uint32_t>(cores);
}
constexpr uint32_t GetRunOperation(RunCommandCode code) { return code / 16; }
constexpr CoreSet GetRunCoreSet(RunCommandCode code) { return static_cast<CoreSet>(code % 16); }
// The string id a command logs (2030..2037), 0 for none.
uint32_t GetRunOperationLogText(uint32_t operation);

// A function without arguments or result that the worker thread runs.
using WorkerJob = void (*)();

// Slots of a run job row.
enum ERunJobSlot : int {
    RUN_JOB_RUN = 0,
    RUN_JOB_RUN_TO = 1,
    RUN_JOB_CODE_STEP_OVER = 2,
    RUN_JOB_LINE_STEP_OVER = 3,
    RUN_JOB_CODE_STEP_IN = 4,
    RUN_JOB_LINE_STEP_IN = 5,
    RUN_JOB_TIMING_TEST = 6,
    RUN_JOB_STEP_OUT = 7,
    RUN_JOB_STEP_OVER = 8,  // the current step-over job
    RUN_JOB_STEP_IN = 9,    // the current step-in job
    RUN_JOB_SLOT_COUNT = 10,
};
constexpr int kRunJobRows = 4;
constexpr int kRunJobRowSlots = 8;

// String ids of the stop-cause log texts, indexed by stop cause 0..9.
constexpr int kStopCauseCount = 10;
uint32_t GetBreakCauseMessage(int cause);
// Entry 8 follows the dual-core mode of the applied setup.
void SetSynchronizedBreakMessage(uint32_t stringId);

// The state word itself: only the execution control changes it.
uint32_t GetTargetState();
void SetTargetStateBits(uint32_t bits);
void ClearTargetStateBits(uint32_t bits);
// Clears one of the setup, link or re-link masks and forgets the free-run core mask with it.
void ClearTargetStateForLink(uint32_t mask);
void ResetTargetState();  // the whole word and the module state back to their start values

// Predicates; each reads the word once.
bool IsTargetControlStarted();
bool IsSetupRead();
bool IsTargetReady();
bool IsCurrentCoreHalted();
bool IsCurrentCoreStopped();
bool IsCurrentCoreStoppedWithProgram();
bool HasCurrentCoreProgram();
bool IsAnyCoreRunning();
bool AreAllCoresStopped();
bool AreAllCoresStoppedWithProgram();
bool CanRunCpu0();
bool CanBreakCpu0();
bool CanRunCpu1();
bool CanBreakCpu1();
bool CanMasterRun();
bool CanMasterBreak();
// The current program's byte order (program slots) is the target's (the CPU definition's).
bool ProgramMatchesTargetEndian();

// Core selection as far as the state goes: copies the core's rule row. The probe side of a core
// switch belongs to the execution control's SelectCore.
void SetCurrentCoreState(int core);
int GetCurrentCore();
int GetPreviousCore();

void SetMasterCoreSet(CoreSet cores);
CoreSet GetMasterCoreSet();

void SetCodeStepMode(bool code);
bool GetCodeStepMode(int core);
void ToggleSoftBreakAction();
bool GetSoftBreakAction();
void SetDownloadFlag(bool download);
bool GetDownloadFlag();
void SetCommandFileBeforeDownload(int context, bool before);
bool GetCommandFileBeforeDownload(int context);

// The key-code record of the last successful target link (16 bytes).
const uint8_t* GetLinkedKeyCode();
void SetLinkedKeyCode(const uint8_t keyCode[16]);

// Puts the jobs of a row into slots 0..7 and re-derives the current step jobs from the step mode
// (SelectRunJobRow of RunJobs chooses the row).
void SetActiveRunJobs(const WorkerJob (&jobs)[kRunJobRowSlots]);
WorkerJob GetActiveRunJob(int slot);

void RecomputeProgramBits();
// Clears the link group for link failures and the target group for target failures.
void ApplyErrorToTargetState(const CError& error);

// Small run bookkeeping shared by the commands and the jobs.
void SetPendingRunText(uint32_t stringId);
uint32_t GetPendingRunText();
void SetTimedRun(bool timed);
bool GetTimedRun();
void SetCoreTimedRun(int core, bool timed);
bool GetCoreTimedRun(int core);
void SetBreakRequested(bool requested);
bool GetBreakRequested();
void SetFreeRunCoreMask(CoreSet cores);
CoreSet GetFreeRunCoreMask();
void SetLastSentFreeRunCoreMask(CoreSet cores);
CoreSet GetLastSentFreeRunCoreMask();
void SetExternalTriggerSetting(uint32_t setting);
uint32_t GetExternalTriggerSetting();
