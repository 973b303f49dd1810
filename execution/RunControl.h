#pragma once
// The run-control engine: the layer between the execution control and the probe that starts,
// stops and steps the target's cores and records why and where each core stopped.
//
// Single-core operation: one synchronous step-mode driver per user command. Each driver first
// executes one instruction with all breakpoints out (the step off), so that a breakpoint at the
// current PC does not fire again, then arms the breakpoints (used hardware channels enabled, soft
// breaks planted), runs with the probe's go or step command, waits for the stop report while
// serving the user interface's link requests, and disarms. The worker jobs call the drivers.
//
// Dual-core operation (the dual-core command loop) shares the stop records, the neighbours and
// the link-time exchanges of this module.
//
// Module state, no locks: only the thread that holds the probe link calls in (the worker while a
// job runs, or the user-interface thread after parking it).

#include "execution/LineStep.h"
#include "execution/TargetState.h"
#include "foundation/Error.h"

#include <cstdint>

// Why a core stopped. Execution control turns it into the log texts of the break-cause table.
enum StopCause : int32_t {
    STOP_NONE = 0,
    STOP_STEP = 1,
    STOP_USER_BREAK = 2,  // stopped on request
    STOP_SOFT_BREAK = 3,
    STOP_HARD_BREAK = 4,
    STOP_TRIGGER_BREAK = 5,
    STOP_EXTERNAL_SOFT_BREAK = 6,
    STOP_EXTERNAL_HARD_BREAK = 7,
    STOP_SYNCHRONISED_BREAK = 8,  // a dual-core core stopped because the other core stopped
    STOP_CAUSE_9 = 9,             // no meaning of its own; logged like 0
};

struct CoreStopRecord {
    int32_t cause = STOP_NONE;
    uint32_t pc = 0;
    // Single core: the instruction word at the stop PC when the step command reports it; dual
    // core: the high 16 bits of the probe's stop-information word.
    uint16_t word = 0;
};

struct RunTime {
    uint32_t hours = 0;
    uint32_t minutes = 0;
    uint32_t seconds = 0;
    uint32_t microseconds = 0;
};

// --- What the engine uses of its neighbours ---------------------------------------------------------
//
// The break modules (hardware break channels with the step channels, and the soft breaks) as the
// engine arms, disarms and asks them; by default there are none. Cores are 0 or 1; the channel
// sets of IsBreakChannelAtPc, SuspendChannels and ResumeChannels are 0 CPU0, 1 CPU1, 2 both/all.
class IRunBreaks {
public:
    virtual ~IRunBreaks() = default;
    virtual void InitStepChannels() { }
    virtual void SetStepChannelAddress(uint32_t address, int core);
    virtual void DisableStepChannel(int core);
    virtual void SetStepChannelAnyAddress(int core);
    virtual void DisarmStepChannel(int core);
    virtual void EnableUsedBreakChannels() { }
    virtual void DisableUsedBreakChannels() { }
    virtual void ReapplyChangedBreakChannels() { }
    // The channel that breaks at the address (its number plus one), 0 for none.
    virtual uint32_t IsBreakChannelAtPc(int channels, uint32_t address);
    virtual void SuspendChannels(int channels);
    virtual void ResumeChannels(int channels);
    virtual void PlantSoftBreaks() { }
    virtual void RemoveSoftBreaks() { }
    virtual void ApplyPendingSoftBreakChange() { }
    virtual void InitSoftBreakState() { }
    // The word is the planted break instruction.
    virtual bool IsSoftBreakInstruction(uint16_t word);
    virtual uint32_t SoftBreakPcAdjustment() { return 0; }
    // Soft breaks at an address: the one's complement of the table slot, 0 for none.
    virtual uint32_t LookUpSoftBreakAtPc(uint32_t address);
    virtual uint32_t TakeSoftBreakAtPc(uint32_t address);
    virtual void TakeSoftBreak(uint32_t complementedSlot);
    virtual void ReplantSoftBreak(uint32_t complementedSlot);
};

// What the engine tells and asks the execution control. The defaults: every address ends a line
// step, the step end is the statement test, an error is applied to the target state and posted,
// and the running and stopped notices go to the main window.
class IRunNotices {
public:
    virtual ~IRunNotices() = default;
    virtual bool IsStatementAddress(uint32_t address);
    virtual bool IsStepEnd(int core, uint32_t address);
    // A line step of the core begins at pc; then each of its stops is judged (LineStep.h). The
    // defaults: a stop ends the step where IsStepEnd says so.
    virtual void BeginLineStep(int core, uint32_t pc);
    virtual ELineStepVerdict JudgeLineStep(int core, uint32_t pc);
    virtual void ReportEngineError(EError code, uint32_t detail);
    virtual bool SendRunning(CoreSet cores);  // CPU0, CPU1 or both started
    virtual bool SendStopped(int core);
};

// Null puts the default back. The engine reaches the Linux application awareness through its
// neighbour (Neighbours.h).
void SetRunBreaks(IRunBreaks* breaks);
IRunBreaks& RunBreaks();
void SetRunNotices(IRunNotices* notices);
IRunNotices& RunNotices();

// --- Activations -------------------------------------------------------------------------------------
//
// Every stop at a return address (step over a call, line steps across calls, step out, run until
// return, single and dual core) ends only in the activation that made the call: a stop there with
// a lower stack pointer is in a deeper activation of a recursion, and the run goes on.

// The next run to an address (run until return) ends at that address only in the activation whose
// stack pointer, once back there, is callerStack; 0: the first arrival ends the run. The run (or
// the dual-core run to) takes it, so each value serves one run.
void SetRunToActivation(uint32_t callerStack);
uint32_t TakeRunToActivation();
// R15 of the core the probe addresses, through the register model (0 when the model has none).
uint32_t ReadStackPointer();

// --- Link time, reset, end ---------------------------------------------------------------------------

void InitRunControl();
// Reads the PC into the current core's record (after a register write); returns it.
uint32_t RefreshStopPc();
// 0xC4 0x00 and the dual-core mode (16 bits).
void SendDualCoreMode();
// 0xC4 0x01 RUN_WAIT, then the 0xC6 and 0xC7 byte strings of the ASE_BREAK row; flushed.
void SendRunParameters();
// Sets PC (and R15) after a target reset as CPU_BOOT says.
void ApplyResetStart();
// The status exchange when the target is detached: 0xFE and one status byte.
bool EndRunControl();
// As EndRunControl, but a completion byte 0xFF is only appended to the command buffer.
void EndRunControlQueued();
// 0xE2 and the four trigger bytes (single core: a trigger without core bits breaks CPU0).
void SendExternalTriggerSetting(const uint8_t setting[4]);
// The probe's force-stop byte 0xA8, at once.
void SendForceStop();
// The zero-based number of the external trigger that broke.
uint16_t ReadTriggerNumber();
void ReadRunTime(RunTime& time);

// --- Stop records -------------------------------------------------------------------------------------

uint32_t GetStopPc();
int32_t GetStopCause();
// Makes the core's record current; the previous current core becomes the other core.
CoreStopRecord& SelectRunControlCore(int core);
int GetRunControlCore();
CoreStopRecord& GetCoreStopRecord(int core);
bool IsRunControlArmed();

// The probe's stop-reason byte (0-12) as a stop cause; -1 for a status byte (13 and above).
int32_t StopCauseFromReason(uint8_t reason);

// --- Probe run and step commands (single core) -------------------------------------------------------

// How the stop report of a command ends: the reason byte and the 4-byte PC, then nothing, or the
// 2-byte instruction word at the stop PC, or that word read from target memory.
enum EStopReport : uint8_t {
    STOP_REPORT_PLAIN,
    STOP_REPORT_WITH_WORD,
    STOP_REPORT_MEMORY_WORD,
};
struct SRunCommand {
    uint8_t opcode;
    EStopReport report;
};

// Stop report handlers: the cause from the reason byte, then the rest of the report.
void SetStopCauseFromReport(uint8_t reason);
void SetStopCauseWithWord(uint8_t reason);
void SetStopCauseReadWord(uint8_t reason);
// Polls the transport for one byte for up to 100 ms; a lost link raises the transport's receive error.
bool WaitStopReportByte(uint8_t& byte);
// Step channel to any address, the command, a first wait of 100 ms (a later report is noticed to
// the user interface as a time-out and waited for), then WaitForStop.
void StepFromStop(SRunCommand command);
void GoAndWait(SRunCommand command);
// One more step inside a stepping loop; true when the loop must end (the cause is not a step).
bool StepAndWait(SRunCommand command);
// Waits for the stop report of the command already sent, serving link requests meanwhile. It has
// no time limit; a link that goes away meanwhile ends it with the transport's receive error.
void WaitForStop(SRunCommand command);

// Next PC of the instruction at CPU0's stop: from the reported word, or read from memory.
uint32_t DecodeNextPcFromStop();
uint32_t DecodeNextPcAtStop();

// --- Single-core step-mode drivers -------------------------------------------------------------------
// Rows 0-2 of ASE_RUN; the Alt forms serve row 3.

void RunFromStop();
void StepToAddress(uint32_t address);
void StepInstruction();
void StepOverInstruction();
void StepIntoLine();
void StepIntoLineByWord();
void StepOverLine();
void StepOutOfFunction();
void StepOutOfFunctionLinux();
void StepInstructions(uint32_t count);

void RunFromStopAlt();
void StepToAddressAlt(uint32_t address);
void StepInstructionAlt();
void StepOverInstructionAlt();
void StepIntoLineAlt();
void StepOverLineAlt();
void StepOutOfFunctionAlt();
void StepInstructionsAlt(uint32_t count);

// Everything back to the start-up state (records, armed flag, current core). For tests.
void ResetRunControlState();
