/*
 * Turns the user's run, step, break and reset commands into work for the worker thread, and brings
 * the display up to date when the worker reports a start or a stop. With one core a command sets
 * the running bit and hands over a job; with two it records the text to log, sets the running bits
 * and posts a command code to the dual-core loop. The worker's notices come back as frame messages
 * whose handlers here change the halted and running bits, read trace and timing, and move the
 * source position. Commands and handlers share the target state, the free-run mask and the
 * per-core timed-run flags.
 */
#include "execution/RunCommands.h"

#include "debuginfo/CallStack.h"
#include "execution/BranchTrace.h"
#include "execution/BreakCommands.h"
#include "execution/BreakTable.h"
#include "execution/CoreSwitch.h"
#include "execution/ErrorRecovery.h"
#include "execution/JobFrame.h"
#include "execution/Neighbours.h"
#include "execution/RunControl.h"
#include "execution/SoftBreak.h"
#include "execution/TargetLink.h"
#include "execution/Worker.h"
#include "execution/WorkerLink.h"
#include "foundation/AppMessages.h"
#include "probe/CpuDefinition.h"
#include "probe/ProbeCommandBuffer.h"
#include "probe/TargetRegister.h"
#include "probe/Transport.h"
#include "res/StringTable.h"
#include "shell/core/FrameFacade.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

constexpr uint32_t kMsgRun = 2030;
constexpr uint32_t kMsgRunTo = 2031;
constexpr uint32_t kMsgCodeStepIn = 2032;
constexpr uint32_t kMsgStepOut = 2033;
constexpr uint32_t kMsgCodeStepOver = 2034;
constexpr uint32_t kMsgLineStepIn = 2035;
constexpr uint32_t kMsgLineStepOver = 2037;
constexpr uint32_t kMsgResetTarget = 2050;
constexpr uint32_t kMsgTriggerNumberBreak = 2054;
constexpr uint32_t kMsgNoLinuxApplication = 2055;
constexpr const char* kRunTimeFormat = "Time: %d:%d:%d.%06ld.";
constexpr const char* kNoCallerText = "Step Out: the current function has no caller in the call stack.";
constexpr uint8_t kFreeRunMaskOpcode = 0xEF;

// Indexed by a core set masked with 3: 1 gives CPU0's running bit, 2 CPU1's, 3 both and 0 none.
constexpr uint32_t kRunningBitsOfCoreSet[4] = {0, TS_RUNNING_CPU0, TS_RUNNING_CPU1, TS_RUNNING_BITS};
constexpr uint32_t kHaltedBit[2] = {TS_HALTED_CPU0, TS_HALTED_CPU1};
constexpr uint32_t kRunningBit[2] = {TS_RUNNING_CPU0, TS_RUNNING_CPU1};

// Guards PendingTimingText, which is set from one side by SetPendingTimingText and emptied by
// OnTargetStopped.
std::mutex TimingTextMutex;
std::string PendingTimingText;

// True only when all the given bits are set; the running checks below test the state directly
// instead, where one bit of the mask is enough.
bool Has(uint32_t bits) { return (GetTargetState() & bits) == bits; }
bool IsDualCore() { return DualCoreMode != EDualCoreMode::SingleCore; }

void UpdateSourcePositionIfLoaded(uint32_t pc, bool reset)
{
    if (HasCurrentCoreProgram())
        ProgramSlots().UpdateSourcePosition(pc, reset);
}

std::string RunTimeText()
{
    // ReadRunTime exchanges a request and a reply with the probe, so callers must hold the link.
    RunTime time;
    ReadRunTime(time);
    char text[64];
    // The casts make the arguments match the format's conversions. 3725 seconds and 42
    // microseconds give "Time: 1:2:5.000042."
    std::snprintf(text, sizeof text, kRunTimeFormat, static_cast<int>(time.hours),
                  static_cast<int>(time.minutes), static_cast<int>(time.seconds),
                  static_cast<long>(time.microseconds));
    return text;
}

// When the call chain of the stop shows the current function and no caller, a step out would run
// on until something stops the target: the command ends at once with a message instead.
bool RefuseStepOutOfOutermostFrame()
{
    // Only a chain of exactly one frame refuses the step. Without a program or a chain there is
    // nothing to judge by, and the command goes ahead.
    if (!HasCurrentCoreProgram() || !HasCallChain() || GetCallFrameCount() != 1)
        return false;
    LogLine(kNoCallerText);
    return true;
}

CoreSet CoreSetOf(int core) { return core == 0 ? CORE_SET_CPU0 : CORE_SET_CPU1; }

// Starts a single-core run job: the running bit first, so that the notice finds it set.
void HandOverRunJob(int slot, bool withArgument = false, uint32_t argument = 0)
{
    SetTargetStateBits(TS_RUNNING_CPU0);
    WorkerJob job = GetActiveRunJob(slot);
    // The flag decides, not the value, so a run to address 0 still carries its argument.
    if (withArgument)
        RunWorkerJobWithArgument(job, reinterpret_cast<void*>(static_cast<uintptr_t>(argument)));
    else
        RunWorkerJob(job);
}

// Records everything the notice handlers will look at before the command is posted, since the
// worker may act on it at once. OnCoreRunning and OnAllCpusRunning log the pending text; a
// pendingText of 0 leaves the earlier one in place.
void PostDualCommand(uint32_t pendingText, uint32_t operation, CoreSet cores, uint32_t runningBits)
{
    if (pendingText != 0)
        SetPendingRunText(pendingText);
    SetTargetStateBits(runningBits);
    PostRunCommand(MakeRunCommandCode(operation, cores));
}

// A free run: the core is timed, so that its stop text gets the run time, and joins the free-run
// mask beside a core already in it. The mask reaches the probe later, when the running notice
// calls SendFreeRunMask.
void RunCore(int core)
{
    SetCoreTimedRun(core, true);
    SetFreeRunCoreMask(static_cast<CoreSet>(GetFreeRunCoreMask() | CoreSetOf(core)));
    PostDualCommand(kMsgRun, RUN_OP_RUN, CoreSetOf(core), kRunningBit[core]);
}

void StepOverCore(int core)
{
    // Each core has its own step mode, which picks both the logged text and the operation:
    // instructions in code step mode, source lines otherwise.
    const bool code = GetCodeStepMode(core);
    PostDualCommand(code ? kMsgCodeStepOver : kMsgLineStepOver,
                    code ? RUN_OP_CODE_STEP_OVER : RUN_OP_LINE_STEP_OVER, CoreSetOf(core), kRunningBit[core]);
}

void StepInCore(int core)
{
    const bool code = GetCodeStepMode(core);
    PostDualCommand(code ? kMsgCodeStepIn : kMsgLineStepIn, code ? RUN_OP_CODE_STEP_IN : RUN_OP_LINE_STEP_IN,
                    CoreSetOf(core), kRunningBit[core]);
}

// Only posts the request; the state bits change when the core's stop notice arrives.
void BreakCore(int core) { PostRunCommand(MakeRunCommandCode(RUN_OP_BREAK, CoreSetOf(core))); }

// Brings a core whose stop could not be handled to the stopped state, so that the user interface
// does not stay "running" with no job behind it.
void FailStop(int core, const CError& error)
{
    ClearTargetStateBits(kRunningBit[core]);
    ShowTargetStopped();
    ReportError(error);
}

// The dual-core stop of one core, with the current core switched to it.
std::string StopCoreAndBuildText(int core, bool restoreBanks)
{
    // The trace is stopped and read out first. The caller must have selected the core, because the
    // stop PC and cause used below are those of the current core.
    StopTrace();
    ReadTrace();
    if (restoreBanks)
        RestoreRegisterBankOrder();
    UpdateSourcePositionIfLoaded(GetStopPc(), true);
    std::string text = BuildStopText();
    // The timed flag serves one stop: it is cleared once the time is in the text, so a later step
    // does not show a run time.
    if (GetCoreTimedRun(core)) {
        text += "\n" + RunTimeText();
        SetCoreTimedRun(core, false);
    }
    return text;
}

// Handles the stop of one core while the other may still be running. The core is selected just for
// this work and the user's current core is put back on both the normal and the error path.
bool OnCoreStopped(int core)
{
    CLinkHold hold;
    SetTargetStateBits(kHaltedBit[core]);
    const int current = GetCurrentCore();
    try {
        SelectCore(core);
        const std::string text = StopCoreAndBuildText(core, true);
        ShowTargetStoppedWithLog(text);
        // Cleared only after the stop has been read and shown, so the core counts as running until
        // its display is ready.
        ClearTargetStateBits(kRunningBit[core]);
        // Takes out this core alone: if both were running freely, the other stays in the mask that
        // is sent next.
        SetFreeRunCoreMask(static_cast<CoreSet>(GetFreeRunCoreMask() & ~CoreSetOf(core)));
        SendFreeRunMask();
        SelectCore(current);
        return true;
    } catch (const CError& error) {
        // The selection must be undone here too, or later commands would go to the stopped core
        // instead of the one the user chose.
        SelectCore(current);
        FailStop(core, error);
        return false;
    }
}

// Shows a core's start and starts its trace with that core selected. The running bit is not
// touched, as the command set it before posting.
bool OnCoreRunning(int core, uint32_t haltedBit)
{
    CLinkHold hold;
    ClearTargetStateBits(haltedBit);
    const int current = GetCurrentCore();
    try {
        SelectCore(core);
        ShowTargetRunningWithLog(LoadResourceString(GetPendingRunText()));
        SendFreeRunMask();
        StartTrace();
        SelectCore(current);
    } catch (const CError& error) {
        SelectCore(current);
        ReportError(error);
    }
    // Stays true after a reported error: failing to show the start does not undo the run, whereas
    // a failed stop handler returns false.
    return true;
}

}  // namespace

std::string FormatResource(uint32_t stringId, ...)
{
    const std::string format = LoadResourceString(stringId);
    char text[512];
    va_list arguments;
    va_start(arguments, stringId);
    // The arguments must match the conversions of the resource string, which the compiler cannot
    // check. Longer text is cut to 511 characters and the terminating zero.
    std::vsnprintf(text, sizeof text, format.c_str(), arguments);
    va_end(arguments);
    return text;
}

std::string BuildStopText()
{
    const uint32_t pc = GetStopPc();
    const int cause = GetStopCause();
    // The trigger number has to be asked of the probe, so the link must be held here. It is
    // counted from 0 and shown from 1: a reply of 2 reads as trigger 3. Over the UsbDll transport
    // a trigger break gets the general message for its cause.
    if (GetTransportKind() != ETransportKind::UsbDll && cause == STOP_TRIGGER_BREAK)
        return FormatResource(kMsgTriggerNumberBreak, static_cast<int>(ReadTriggerNumber()) + 1, pc);
    return FormatResource(GetBreakCauseMessage(cause), pc);
}

void SetPendingTimingText(const std::string& text)
{
    // A second text set before the stop is handled replaces the first; they are not queued.
    std::lock_guard lock(TimingTextMutex);
    PendingTimingText = text;
}

// --- Single-core commands ------------------------------------------------------------------------------

void RunTarget()
{
    // Ignored while either running bit is set, so a repeated command cannot hand over a second
    // job.
    if (GetTargetState() & TS_RUNNING_BITS)
        return;
    HandOverRunJob(RUN_JOB_RUN);
}

void BreakTarget()
{
    if (Has(TS_HALTED_CPU0))
        return;
    try {
        // The break flag is set while the guard holds the link, so it is in place before the
        // worker gets the link back.
        CLinkGuard link(ELinkOnError::Release);
        SetBreakRequested(true);
    } catch (const CError& error) {
        ReportError(error);
    }
}

void RunToAddress(uint32_t address)
{
    // The address must reach the loop before the command that uses it is posted. No running check
    // is made on either path, unlike RunTarget: StepToAddressWith has a branch for a run
    // interrupted while armed, which goes on to the new address.
    if (IsDualCore()) {
        const int core = GetCurrentCore();
        SetCoreTimedRun(core, true);
        DualCoreLoop().SetRunToAddress(address);
        SetFreeRunCoreMask(static_cast<CoreSet>(GetFreeRunCoreMask() | CoreSetOf(core)));
        PostDualCommand(kMsgRunTo, RUN_OP_RUN_TO, CoreSetOf(core), kRunningBit[core]);
        return;
    }
    HandOverRunJob(RUN_JOB_RUN_TO, true, address);
}

void StepOver()
{
    if (GetTargetState() & TS_RUNNING_BITS)
        return;
    HandOverRunJob(RUN_JOB_STEP_OVER);
}

void StepIn()
{
    if (GetTargetState() & TS_RUNNING_BITS)
        return;
    HandOverRunJob(RUN_JOB_STEP_IN);
}

// A run to a return address that also checks the stack, so a recursion does not end it too early.
// With callerStack 0x1000, an arrival with R15 at 0x0FE0 is a deeper call and runs on; one at
// 0x1000 ends the run. On two cores it is neither timed nor added to the free-run mask, unlike
// RunToAddress.
void RunUntilReturn(uint32_t address, uint32_t callerStack)
{
    if (IsDualCore()) {
        const int core = GetCurrentCore();
        DualCoreLoop().SetRunToAddress(address);
        SetRunToActivation(callerStack);
        PostDualCommand(kMsgRunTo, RUN_OP_RUN_TO, CoreSetOf(core), kRunningBit[core]);
        return;
    }
    if (GetTargetState() & TS_RUNNING_BITS)
        return;
    // Set only once the command is accepted: a value left by a refused one would be taken by the
    // next run to an address.
    SetRunToActivation(callerStack);
    HandOverRunJob(RUN_JOB_RUN_TO, true, address);
}

void StepOut()
{
    if (IsDualCore()) {
        if (RefuseStepOutOfOutermostFrame())
            return;
        const int core = GetCurrentCore();
        PostDualCommand(kMsgStepOut, RUN_OP_STEP_OUT, CoreSetOf(core), kRunningBit[core]);
        return;
    }
    // The running test comes first, so a running target is ignored silently and the call chain of
    // its previous stop is not consulted.
    if ((GetTargetState() & TS_RUNNING_BITS) || RefuseStepOutOfOutermostFrame())
        return;
    HandOverRunJob(RUN_JOB_STEP_OUT);
}

// --- Dual-core commands ---------------------------------------------------------------------------------

void RunCpu0() { RunCore(0); }
void BreakCpu0() { BreakCore(0); }
void StepOverCpu0() { StepOverCore(0); }
void StepInCpu0() { StepInCore(0); }
void RunCpu1() { RunCore(1); }
void BreakCpu1() { BreakCore(1); }
void StepOverCpu1() { StepOverCore(1); }
void StepInCpu1() { StepInCore(1); }

void MasterRun()
{
    const CoreSet cores = GetMasterCoreSet();
    SetCoreTimedRun(0, true);
    SetCoreTimedRun(1, true);
    // Replaces the mask with the master set, where RunCore adds its core to what is there.
    SetFreeRunCoreMask(cores);
    PostDualCommand(kMsgRun, RUN_OP_RUN, cores, kRunningBitsOfCoreSet[cores & 3]);
}

void MasterBreak() { PostRunCommand(MakeRunCommandCode(RUN_OP_BREAK, GetMasterCoreSet())); }

void MasterStepOver()
{
    const CoreSet cores = GetMasterCoreSet();
    // Code stepping needs both cores in that mode. If only CPU0 is in it, a line step is posted,
    // and JudgeLineStep still ends CPU0's part at its first stop.
    const bool code = GetCodeStepMode(0) && GetCodeStepMode(1);
    PostDualCommand(code ? kMsgCodeStepOver : kMsgLineStepOver,
                    code ? RUN_OP_CODE_STEP_OVER : RUN_OP_LINE_STEP_OVER, cores,
                    kRunningBitsOfCoreSet[cores & 3]);
}

void MasterStepIn()
{
    const CoreSet cores = GetMasterCoreSet();
    const bool code = GetCodeStepMode(0) && GetCodeStepMode(1);
    PostDualCommand(code ? kMsgCodeStepIn : kMsgLineStepIn, code ? RUN_OP_CODE_STEP_IN : RUN_OP_LINE_STEP_IN,
                    cores, kRunningBitsOfCoreSet[cores & 3]);
}

void MasterRunToAddress(uint32_t address)
{
    const CoreSet cores = GetMasterCoreSet();
    // One address serves the whole master set; it is stored before the command is posted.
    DualCoreLoop().SetRunToAddress(address);
    PostDualCommand(kMsgRunTo, RUN_OP_RUN_TO, cores, kRunningBitsOfCoreSet[cores & 3]);
}

void MasterStepOut()
{
    const CoreSet cores = GetMasterCoreSet();
    PostDualCommand(kMsgStepOut, RUN_OP_STEP_OUT, cores, kRunningBitsOfCoreSet[cores & 3]);
}

// --- Reset ----------------------------------------------------------------------------------------------

namespace {

// The target linked again with the trace kept across the reset, and the breaks set again.
void RelinkForReset()
{
    TraceBeforeReset();
    RelinkTarget(GetKeyCode());
    TraceAfterReset();
    ProgramAllBreaks();
}

}  // namespace

void ResetTarget()
{
    // The worker must have left its job before this thread relinks the target.
    ReturnWorkerToIdle();
    try {
        RelinkForReset();
        // Polling resumes only after the relink and the breaks succeeded; an error before this
        // skips the job, the log line and the refresh.
        RunWorkerJob(&IdlePollJob);
        LogLine(LoadResourceString(kMsgResetTarget));
        SendToMainFrame(UWM_TARGET_REFRESH);
    } catch (const CError& error) {
        ReportError(error);
    }
}

void MasterResetTarget()
{
    ReturnWorkerToIdle();
    try {
        RelinkForReset();
        // Cleared before the loop's job starts, so that the loop does not begin with the run state
        // from before the reset.
        DualCoreLoop().ResetRunState();
        RunWorkerJob(&DualCoreRunJob);
        LogLineToAllFrames(LoadResourceString(kMsgResetTarget));
        SendToAllMainFrames(UWM_TARGET_REFRESH);
    } catch (const CError& error) {
        ReportError(error);
    }
}

// --- After writes from the views ------------------------------------------------------------------------

intptr_t NotifyRegisterWritten(bool is64, int index)
{
    // The PC index belongs to the 32-bit registers, so a 64-bit register with the same index is
    // not taken for the PC. For a PC write the stop record is read again first, or the source
    // position would follow the old value.
    const bool pcChanged = !is64 && index == GetPcRegisterIndex();
    try {
        CLinkGuard link(ELinkOnError::Release);
        if (pcChanged)
            RefreshStopPc();
        UpdateSourcePositionIfLoaded(GetStopPc(), pcChanged);
    } catch (const CError& error) {
        ReportError(error);
        return 0;
    }
    // Sent after the guard's scope has closed, because the panes take the link themselves for
    // their refreshes. After an error they are not told, and the result is 0.
    return SendToFramePanes(UWM_REGISTER_CHANGED, is64 ? 1 : 0, index);
}

// Renews the soft-break originals for the written range, then tells the panes. The source position
// is updated without a reset, since the PC has not moved.
intptr_t NotifyMemoryWritten(uint32_t address, uint32_t length)
{
    try {
        CLinkGuard link(ELinkOnError::Release);
        if (IsDualCore())
            RefreshSoftBreakOriginalsDual(address, length);
        else
            RefreshSoftBreakOriginals(address, length);
        UpdateSourcePositionIfLoaded(GetStopPc(), false);
    } catch (const CError& error) {
        ReportError(error);
        return 0;
    }
    if (IsDualCore()) {
        const int current = GetCurrentCore();
        // 1 - current is the other core: 0 gives 1 and 1 gives 0. Its panes are told first, then
        // the current core is selected again, and only that core's answer is returned.
        SelectCore(1 - current);
        SendToFramePanes(UWM_MEMORY_CHANGED, length, static_cast<intptr_t>(address));
        SelectCore(current);
    }
    return SendToFramePanes(UWM_MEMORY_CHANGED, length, static_cast<intptr_t>(address));
}

// --- Frame message bodies -----------------------------------------------------------------------------

void UpdatePositionOnProgramChange(bool reset)
{
    // While the core runs, the stop PC is that of an earlier stop and must not be shown as the
    // position.
    if (!IsCurrentCoreHalted() || !reset)
        return;
    try {
        CLinkGuard link(ELinkOnError::Release);
        UpdateSourcePositionIfLoaded(GetStopPc(), true);
    } catch (const CError& error) {
        ReportError(error);
        return;
    }
}

void RefreshAfterStop()
{
    try {
        // One guard covers all three steps; an error in one skips those after it.
        CLinkGuard link(ELinkOnError::Release);
        UploadRegisterListIfDirty();
        UpdateSourcePositionIfLoaded(GetStopPc(), true);
        NotifyBreakChanged(-1, BREAK_NOTIFY_CHANGED);
    } catch (const CError& error) {
        ReportError(error);
        return;
    }
}

bool OnTargetRunning()
{
    CLinkHold hold;
    // From here BreakTarget has an effect, since it returns early while this bit is set. The
    // running bit was already set when the job was handed over.
    ClearTargetStateBits(TS_HALTED_CPU0);
    LogLine(LoadResourceString(GetPendingRunText()));
    ShowTargetRunning();
    return true;
}

// Logs the stop, brings Linux application control into step, then shows the new position. The
// running bit goes last, so RunTarget and the steps stay refused until all of this is done.
bool OnTargetStopped()
{
    CLinkHold hold;
    SetTargetStateBits(TS_HALTED_CPU0);
    try {
        std::string timing;
        {
            std::lock_guard lock(TimingTextMutex);
            // The swap empties the shared text, so it is logged once, and the lock is free again
            // before the logging.
            timing.swap(PendingTimingText);
        }
        if (!timing.empty())
            LogLine(timing);
        LogLine(BuildStopText());
        if (GetTimedRun())
            LogLine(RunTimeText());
        if (LinuxAwareness().IsLinuxApplicationActive()) {
            const bool inProcess = LinuxAwareness().IsInApplicationProcess();
            const bool changed = LinuxAwareness().SyncApplicationControl();
            // Soft breaks are suspended or resumed only when application control changed. A second
            // stop outside the process therefore logs the message again but leaves the breaks
            // alone.
            if (!inProcess) {
                if (changed) {
                    SuspendSoftBreaks();
                    NotifyBreakChanged(-1, BREAK_NOTIFY_DISABLED);
                }
                LogLine(LoadResourceString(kMsgNoLinuxApplication));
            } else if (changed) {
                ResumeSoftBreaks();
                NotifyBreakChanged(-1, BREAK_NOTIFY_ENABLED);
            }
        }
        RestoreRegisterBankOrder();
        UpdateSourcePositionIfLoaded(GetStopPc(), true);
        ShowTargetStopped();
        ClearTargetStateBits(TS_RUNNING_CPU0);
        return true;
    } catch (const CError& error) {
        FailStop(0, error);
        return false;
    }
}

bool OnCpu0Running() { return OnCoreRunning(0, TS_HALTED_CPU0); }
bool OnCpu1Running() { return OnCoreRunning(1, TS_HALTED_CPU1); }

bool OnAllCpusRunning()
{
    CLinkHold hold;
    ClearTargetStateBits(TS_HALTED_CPU0 | TS_HALTED_CPU1);
    const int current = GetCurrentCore();
    try {
        // The current core comes last, so the loop ends with it selected. If CPU1 is current, the
        // order is CPU0, CPU1.
        for (const int core : {GetPreviousCore(), current}) {
            SelectCore(core);
            ShowTargetRunningWithLog(LoadResourceString(GetPendingRunText()));
            StartTrace();
        }
        // The mask covers both cores, so it is sent once, after both traces have started.
        SendFreeRunMask();
    } catch (const CError& error) {
        SelectCore(current);
        ReportError(error);
    }
    return true;
}

bool OnCpu0Stopped() { return OnCoreStopped(0); }
bool OnCpu1Stopped() { return OnCoreStopped(1); }

// Stops both cores under one link hold, ending on the user's current core. The running bits and
// the free-run mask are cleared together, after both cores have been shown.
bool OnAllCpusStopped()
{
    CLinkHold hold;
    SetTargetStateBits(TS_HALTED_CPU0 | TS_HALTED_CPU1);
    const int current = GetCurrentCore();
    try {
        bool first = true;
        for (const int core : {GetPreviousCore(), current}) {
            SelectCore(core);
            // The register bank order is restored for the first core visited only.
            ShowTargetStoppedWithLog(StopCoreAndBuildText(core, first));
            first = false;
        }
        ClearTargetStateBits(TS_RUNNING_BITS);
        SetFreeRunCoreMask(CORE_SET_NONE);
        SendFreeRunMask();
        return true;
    } catch (const CError& error) {
        // The error may have come while the other core was selected. Both running bits are then
        // cleared, even if one core was already shown as stopped.
        SelectCore(current);
        ClearTargetStateBits(TS_RUNNING_BITS);
        ShowTargetStopped();
        ReportError(error);
        return false;
    }
}

// --- Notice senders (worker thread) ------------------------------------------------------------------------

bool SendCpu0Running() { return SendToMainFrame(UWM_CPU0_RUNNING); }
bool SendCpu1Running() { return SendToMainFrame(UWM_CPU1_RUNNING); }
bool SendCpusRunning() { return SendToMainFrame(UWM_CPUS_RUNNING); }
bool SendCpu0Stopped() { return SendToMainFrame(UWM_CPU0_STOPPED); }
bool SendCpu1Stopped() { return SendToMainFrame(UWM_CPU1_STOPPED); }
bool SendCpusStopped() { return SendToMainFrame(UWM_CPUS_STOPPED); }

// Runs on the worker: the target state takes in the error before it is posted, so the user
// interface finds the matching state when it handles it.
void ReportEngineError(EError code, uint32_t detail)
{
    const CError error(code, detail);
    ApplyErrorToTargetState(error);
    PostError(error);
}

// Asks only whether a statement begins at the address; code step mode plays no part for a single
// core.
bool IsStepEndSingleCore(uint32_t address) { return ProgramSlots().IsStatementAddress(address); }

// Code step mode answers first, so every address ends the step and the program is not searched.
bool IsStepEndCpu0(uint32_t address) { return GetCodeStepMode(0) || IsStepEndSingleCore(address); }
bool IsStepEndCpu1(uint32_t address) { return GetCodeStepMode(1) || IsStepEndSingleCore(address); }

namespace {

// The run-control engine's notices and questions, answered by the run commands: a line step ends
// where the core's program says its line ends (LineStep.h), a step of a dual-core core in code step
// mode at once.
class CExecutionRunNotices : public IRunNotices {
public:
    bool IsStatementAddress(uint32_t address) override { return ProgramSlots().IsStatementAddress(address); }
    bool IsStepEnd(int core, uint32_t address) override
    {
        if (DualCoreMode == EDualCoreMode::SingleCore)
            return IsStepEndSingleCore(address);
        return core == 0 ? IsStepEndCpu0(address) : IsStepEndCpu1(address);
    }
    // Must come before JudgeLineStep for the same core: it notes the PC, stack pointer and line
    // row that later stops are compared with. A start without a line is passed as null.
    void BeginLineStep(int core, uint32_t pc) override
    {
        SLineRow row;
        const bool found = FindRow(core, pc, row);
        m_lineSteps[core & 1].Begin(pc, ReadStackPointer(), found ? &row : nullptr);
    }
    ELineStepVerdict JudgeLineStep(int core, uint32_t pc) override
    {
        // On a dual-core target, code step mode ends the step at the first stop, before a row is
        // looked up.
        if (DualCoreMode != EDualCoreMode::SingleCore && GetCodeStepMode(core))
            return LINE_STEP_ENDS;
        SLineRow row;
        const bool found = FindRow(core, pc, row);
        // The stack pointer is passed as a function, so the register is read only if the judgement
        // calls it.
        return m_lineSteps[core & 1].Judge(pc, found ? &row : nullptr, [] { return ReadStackPointer(); });
    }
    void ReportEngineError(EError code, uint32_t detail) override { ::ReportEngineError(code, detail); }
    bool SendRunning(CoreSet cores) override
    {
        // A set that is not exactly one core goes out as the notice for both.
        switch (cores) {
        case CORE_SET_CPU0: return SendCpu0Running();
        case CORE_SET_CPU1: return SendCpu1Running();
        default: return SendCpusRunning();
        }
    }
    bool SendStopped(int core) override { return core == 0 ? SendCpu0Stopped() : SendCpu1Stopped(); }

private:
    // Each core of a dual-core target steps in its own program; a single core in the current one.
    static bool FindRow(int core, uint32_t pc, SLineRow& row)
    {
        // -1 stands for the current program; core & 1 keeps the slot at 0 or 1.
        return ProgramSlots().FindLineRow(DualCoreMode == EDualCoreMode::SingleCore ? -1 : core & 1, pc, row);
    }

    // One place per core, so line steps on the two cores do not overwrite each other's start.
    CLineStepPlace m_lineSteps[2];
};

}  // namespace

IRunNotices& ExecutionRunNotices()
{
    static CExecutionRunNotices notices;
    return notices;
}

// Queues the opcode and the mask as two bytes and flushes them. The caller must hold the link.
void SendFreeRunMask()
{
    const CoreSet mask = GetFreeRunCoreMask();
    // An unchanged mask costs no exchange with the probe, so handlers can call this after each
    // start or stop.
    if (mask == GetLastSentFreeRunCoreMask())
        return;
    PushByte(kFreeRunMaskOpcode);
    PushByte(static_cast<uint8_t>(mask));
    FlushCommands();
    // Recorded after the flush: if that throws, the mask still counts as unsent and the next call
    // tries again.
    SetLastSentFreeRunCoreMask(mask);
}
