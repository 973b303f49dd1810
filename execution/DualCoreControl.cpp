#include "execution/DualCoreControl.h"

#include "execution/NextPc.h"
#include "execution/RunControl.h"
#include "execution/Worker.h"
#include "foundation/AppMessages.h"
#include "foundation/Error.h"
#include "foundation/Thread.h"
#include "probe/HudiLink.h"
#include "probe/Link.h"
#include "probe/ProbeCommandBuffer.h"
#include "probe/TargetMemory.h"
#include "shell/core/FrameFacade.h"

#include <atomic>
#include <optional>

namespace {

// Request bytes of dual-core operation.
enum EDualCoreOpcode : uint8_t {
    PROBE_RUN_CPU0 = 0x57,   // + 1 CPU1, + 2 both
    PROBE_STOP_CPU0 = 0x5A,  // + 1 CPU1, + 2 both
    PROBE_POLL_CPU0 = 0x5D,  // + 1 CPU1, + 2 both
};

constexpr uint32_t kPauseWaitMs = 100;
// Error details of a pause that got no stop: CPU0, CPU1, both.
constexpr uint32_t kPauseTimeoutDetail[3] = {10, 11, 12};

using CoreFunction = void (*)(int core);

// A stop hook: the function and the core it works for. Hooks that need both records sit in the
// CPU1 hook, which runs last in a pass.
struct SHook {
    CoreFunction function = nullptr;
    int core = 0;
};

// The four roles of an operation, the same for both cores.
struct SCoreOpSlots {
    bool (*mayStartDirectly)(int core);
    CoreFunction prepareFirstStep;  // before the first single step
    CoreFunction continuation;      // the first step stopped with a step
    CoreFunction directStart;
};

struct SDualCoreRunState {
    bool loopRunning = false;
    CoreFunction continuation[2] = {nullptr, nullptr};
    CoreFunction firstStep[2] = {nullptr, nullptr};
    uint32_t softBreakAtPc[2] = {0, 0};  // taken (or looked-up) soft break, 0 none
    int savedEvent = 0;
    SHook savedHook;
    const SCoreOpSlots* slots = nullptr;                       // the operation being dispatched
    const SCoreOpSlots* restartSlots[2] = {nullptr, nullptr};  // of a core stopped to restart it
    int commandCoreSet = 0;
    std::atomic<int> pauseMode{1};  // also set by the user-interface thread before it parks the worker
    int resumeSet = 0;
    int busy = 0;     // core set of cores executing a command
    int running = 0;  // core set of cores the probe runs
    int pendingEvents = 0;
    int event[2] = {0, 0};  // 4: CPU0 must be started, 8: CPU1
    SHook hook[2];
    uint8_t lastPollReply = 0;
    int probeCore = 0;
    bool stepChannelAnyAddress[2] = {true, true};
    uint32_t runToAddress = 0;
    uint32_t stepTarget[2] = {0, 0};
    // A run back to a return address: the address, the caller's stack pointer there (0: any
    // activation) and what follows once the core is back in that activation.
    uint32_t returnAddress[2] = {0, 0};
    uint32_t callerStack[2] = {0, 0};
    CoreFunction afterReturn[2] = {nullptr, nullptr};
    bool stepOutReturn[2] = {false, false};
    bool lineStepReturned[2] = {false, false};  // a line step in has run a return instruction
    // A pause that failed while the user interface took the link; raised once the link is back.
    std::optional<CError> deferredError;
};

// The dual-core run machine: which cores run and why, the operation being dispatched, the steps
// still to come per core. Worker thread, but pauseMode.
SDualCoreRunState g_runState;

int CoreBit(int core) { return 1 << core; }
int EventBit(int core) { return 4 << core; }
CoreStopRecord& Record(int core) { return GetCoreStopRecord(core); }

void SendByte(uint8_t value)
{
    PushByte(value);
    FlushCommands();
}

template <class F, class... A> void Call(F* f, A... arguments)
{
    if (f)
        f(arguments...);
}

// --- Neighbours -------------------------------------------------------------------------------------

// index 0 CPU0, 1 CPU1, 2 both.
void SuspendChannels(int index) { RunBreaks().SuspendChannels(index); }
void ResumeChannels(int index) { RunBreaks().ResumeChannels(index); }
uint32_t BreakChannelAtPc(int index, uint32_t address)
{
    return RunBreaks().IsBreakChannelAtPc(index, address);
}

uint32_t TakeSoftBreakAt(uint32_t address) { return RunBreaks().TakeSoftBreakAtPc(address); }
uint32_t LookUpSoftBreakAt(uint32_t address) { return RunBreaks().LookUpSoftBreakAtPc(address); }
void TakeSoftBreakSlot(uint32_t slot)
{
    if (slot)
        RunBreaks().TakeSoftBreak(slot);
}
void ReplantSoftBreakSlot(uint32_t slot)
{
    if (slot)
        RunBreaks().ReplantSoftBreak(slot);
}
bool IsBreakInstruction(uint16_t word) { return RunBreaks().IsSoftBreakInstruction(word); }

// A line step of the core: begun at its PC, then judged at each stop (LineStep.h). A stop
// without a line ends a step over (it runs calls through), and a step in once it has returned.
// The judge reads the core's stack pointer: the probe addresses that core meanwhile.
void BeginLineStep(int core)
{
    SwitchProbeCore(core);
    RunNotices().BeginLineStep(core, Record(core).pc);
    RestoreProbeCore();
}
bool LineStepEnds(int core, bool noLinesEnds)
{
    SwitchProbeCore(core);
    const ELineStepVerdict verdict = RunNotices().JudgeLineStep(core, Record(core).pc);
    RestoreProbeCore();
    switch (verdict) {
    case LINE_STEP_ENDS: return true;
    case LINE_STEP_NO_LINES: return noLinesEnds || g_runState.lineStepReturned[core];
    default: return false;
    }
}

bool SendRunning(int cores) { return RunNotices().SendRunning(static_cast<CoreSet>(cores)); }

bool SendStopped(int core) { return RunNotices().SendStopped(core); }

// --- Step channel state -------------------------------------------------------------------------------
// The engine remembers whether each core's step channel is in its any-address state, so that it
// is reprogrammed only when that changes.

void EnsureStepChannelAnyAddress(int core)
{
    if (g_runState.stepChannelAnyAddress[core])
        return;
    RunBreaks().SetStepChannelAnyAddress(core);
    FlushCommands();
    g_runState.stepChannelAnyAddress[core] = true;
}

void DisarmStepChannelIfAnyAddress(int core)
{
    if (!g_runState.stepChannelAnyAddress[core])
        return;
    RunBreaks().DisarmStepChannel(core);
    FlushCommands();
    g_runState.stepChannelAnyAddress[core] = false;
}

void RunStepChannelTo(int core, uint32_t address)
{
    if (g_runState.stepChannelAnyAddress[core]) {
        RunBreaks().DisarmStepChannel(core);
        g_runState.stepChannelAnyAddress[core] = false;
    }
    RunBreaks().SetStepChannelAddress(address, core);
    FlushCommands();
}

// --- Polls --------------------------------------------------------------------------------------------

void ReadStop(int core)
{
    const uint32_t information = ReceiveLong();
    const uint32_t pc = ReceiveLong();
    CoreStopRecord& record = Record(core);
    record.cause = static_cast<int32_t>((information >> 8) & 0xFF);
    record.word = static_cast<uint16_t>(information >> 16);
    record.pc = pc;
    g_runState.running &= ~CoreBit(core);
}

// 0x5D, 0x5E or 0x5F for the core set; the reply names the cores with a stop to collect.
void Poll(int cores)
{
    SendByte(static_cast<uint8_t>(PROBE_POLL_CPU0 + cores - 1));
    const uint8_t reply = ReceiveByte();
    g_runState.lastPollReply = reply;
    if (reply == 0)
        return;
    if (reply > 3 || (reply & ~cores) != 0) {
        CheckProbeStatus(reply);
        return;
    }
    if (reply & 1)
        ReadStop(0);
    if (reply & 2)
        ReadStop(1);
}

void PollRunning()
{
    if (g_runState.running != 0)
        Poll(g_runState.running);
}

// --- Transitions: start the cores whose events are pending ---------------------------------------------

void Transition(int index)
{
    switch (index) {
    case 4:
        SendByte(PROBE_RUN_CPU0);
        g_runState.running = CORE_SET_CPU0;
        break;
    case 6:
    case 14:
        SendByte(PROBE_RUN_CPU0);
        g_runState.running = CORE_SET_BOTH;
        break;
    case 8:
        SendByte(PROBE_RUN_CPU0 + 1);
        g_runState.running = CORE_SET_CPU1;
        break;
    case 9:
    case 13:
        SendByte(PROBE_RUN_CPU0 + 1);
        g_runState.running = CORE_SET_BOTH;
        break;
    case 12:
        SendByte(PROBE_RUN_CPU0 + 2);
        g_runState.running = CORE_SET_BOTH;
        break;
    default:  // nothing to start, or the cores already run
        break;
    }
}

// --- Pause and resume for the link -------------------------------------------------------------------

bool Resumable(int core)
{
    const int32_t cause = Record(core).cause;
    const int32_t other = Record(1 - core).cause;
    return cause == STOP_USER_BREAK ||
        (cause == STOP_SYNCHRONISED_BREAK && (other == STOP_USER_BREAK || other == STOP_SYNCHRONISED_BREAK));
}

// Stops the cores and waits up to 100 ms for their stops. A core stopped by this request goes
// into the resume set; one that had stopped on its own keeps its stop for its hook.
void PauseCores(int cores)
{
    g_runState.resumeSet = 0;
    SendByte(static_cast<uint8_t>(PROBE_STOP_CPU0 + cores - 1));
    const CTimeout timeout(kPauseWaitMs);
    auto stopped = [cores] {
        return ((cores & 1) == 0 || Record(0).cause != STOP_NONE) &&
            ((cores & 2) == 0 || Record(1).cause != STOP_NONE);
    };
    for (;;) {
        Poll(cores);
        if (stopped())
            break;
        if (timeout.IsExpired())
            throw CError(ERR_TARGET_TIMEOUT, kPauseTimeoutDetail[cores - 1]);
    }
    if (cores == CORE_SET_BOTH) {
        const bool resumable[2] = {Resumable(0), Resumable(1)};
        for (int core = 0; core < 2; ++core) {
            if (resumable[core]) {
                Record(core).cause = STOP_NONE;
                g_runState.resumeSet |= CoreBit(core);
            }
        }
        return;
    }
    const int core = cores == CORE_SET_CPU0 ? 0 : 1;
    if (Record(core).cause == STOP_USER_BREAK) {
        Record(core).cause = STOP_NONE;
        g_runState.resumeSet = cores;
    }
}

// The pause table: which running cores a link request stops, by pause mode and current core.
void PauseForLink(int running)
{
    if (g_runState.pauseMode == 0 || running == 0) {
        g_runState.resumeSet = 0;
        return;
    }
    if (running == CORE_SET_BOTH || g_runState.pauseMode == 2 || CoreBit(GetRunControlCore()) == running)
        PauseCores(running);
    else
        g_runState.resumeSet = 0;
}

// Called by the worker just before it parks: an error must not keep it from parking (the user
// interface waits for that), so it is raised when the loop goes on.
void PauseForLinkDeferred(int running)
{
    try {
        PauseForLink(running);
    } catch (const CError& error) {
        g_runState.resumeSet = 0;
        g_runState.deferredError = error;
    }
}

void Resume(int cores)
{
    switch (cores) {
    case CORE_SET_CPU0:
    case CORE_SET_CPU1:
        ResumeChannels(cores - 1);
        SendByte(static_cast<uint8_t>(PROBE_RUN_CPU0 + cores - 1));
        g_runState.running |= cores;
        break;
    case CORE_SET_BOTH:
        ResumeChannels(2);
        SendByte(PROBE_RUN_CPU0 + 2);
        g_runState.running = CORE_SET_BOTH;
        break;
    default: break;
    }
}

// --- Finishing a command -------------------------------------------------------------------------------

void ReportStopped(int core)
{
    SelectProbeCore(static_cast<uint32_t>(core));
    SendStopped(core);
    SelectProbeCore(static_cast<uint32_t>(GetRunControlCore()));
}

// The end of a core's command: the step channel back in its any-address state, the core's
// hardware channels suspended (so that a break at the stop PC does not fire again at the next
// start), the stop reported. The core is no longer busy once its stop is reported: whoever acts
// on the notice finds it free.
void FinishCommand(int core)
{
    EnsureStepChannelAnyAddress(core);
    SuspendChannels(core);
    FlushCommands();
    g_runState.busy &= ~CoreBit(core);
    ReportStopped(core);
    g_runState.event[core] = 0;
    Record(core).cause = STOP_NONE;
    g_runState.hook[core] = SHook();
}

void Continue(int core)
{
    if (Record(core).cause == STOP_STEP && g_runState.continuation[core])
        g_runState.continuation[core](core);
    else
        FinishCommand(core);
}

void SetEventAndHook(int core, CoreFunction hook)
{
    g_runState.event[core] = EventBit(core);
    g_runState.hook[core] = {hook, core};
}

// --- Hooks ------------------------------------------------------------------------------------------------

void WhenStoppedFinish(int core)
{
    g_runState.event[core] = 0;
    if (Record(core).cause != STOP_NONE)
        FinishCommand(core);
}

void AfterFirstStep(int core)
{
    g_runState.event[core] = 0;
    if (Record(core).cause == STOP_NONE)
        return;
    ResumeChannels(core);
    FlushCommands();
    Continue(core);
}

// The first step of a core started at a soft break (the other core held meanwhile).
void FinishSoftBreakStep(int core)
{
    g_runState.event[core] = 0;
    if (Record(core).cause == STOP_NONE)
        return;
    ReplantSoftBreakSlot(g_runState.softBreakAtPc[core]);
    g_runState.softBreakAtPc[core] = 0;
    const int other = 1 - core;
    g_runState.hook[core] = SHook();
    g_runState.hook[other] = g_runState.savedHook;
    g_runState.event[other] = g_runState.savedEvent;
    ResumeChannels(core);
    FlushCommands();
    Continue(core);
}

void AfterFirstStepBoth(int)
{
    g_runState.event[0] = g_runState.event[1] = 0;
    if (Record(0).cause == STOP_NONE || Record(1).cause == STOP_NONE)
        return;
    ReplantSoftBreakSlot(g_runState.softBreakAtPc[0]);
    ReplantSoftBreakSlot(g_runState.softBreakAtPc[1]);
    g_runState.softBreakAtPc[0] = g_runState.softBreakAtPc[1] = 0;
    ResumeChannels(2);
    FlushCommands();
    g_runState.hook[0] = g_runState.hook[1] = SHook();
    Continue(0);
    Continue(1);
}

// A core asked to start while it ran: stopped first, then started with the operation's direct
// start; a core that had stopped on its own reports that stop instead.
void StartAfterStop(int core)
{
    CoreStopRecord& record = Record(core);
    if (record.cause == STOP_NONE)
        return;
    const SCoreOpSlots* slots = g_runState.restartSlots[core];
    if (record.cause != STOP_USER_BREAK || !slots) {
        FinishCommand(core);
        return;
    }
    EnsureStepChannelAnyAddress(core);
    record.cause = STOP_NONE;
    SendRunning(CoreBit(core));
    ResumeChannels(core);
    FlushCommands();
    slots->directStart(core);
}

// A core whose command was broken between two steps: reported as stopped on request.
void AbortCore(int core)
{
    Record(core).cause = STOP_USER_BREAK;
    FinishCommand(core);
}

// The soft-break step of a core requested while the other core ran: waits for the other core's
// stop, then takes the break and makes the first step.
void FinishSoftBreakStepResumeOther(int core);

void StepAfterOtherStopped(int core)
{
    g_runState.event[core] = 0;
    if (Record(1 - core).cause == STOP_NONE)
        return;
    TakeSoftBreakSlot(g_runState.softBreakAtPc[core]);
    FlushCommands();
    Call(g_runState.firstStep[core], core);
    g_runState.event[core] = EventBit(core);
    g_runState.hook[1] = {&FinishSoftBreakStepResumeOther, core};
}

void FinishSoftBreakStepResumeOther(int core)
{
    g_runState.event[core] = 0;
    if (Record(core).cause == STOP_NONE)
        return;
    ReplantSoftBreakSlot(g_runState.softBreakAtPc[core]);
    g_runState.softBreakAtPc[core] = 0;
    ResumeChannels(core);
    FlushCommands();
    const int other = 1 - core;
    g_runState.hook[0] = g_runState.hook[1] = SHook();
    Continue(core);
    g_runState.hook[other] = g_runState.savedHook;
    CoreStopRecord& stopped = Record(other);
    if (stopped.cause == STOP_USER_BREAK) {
        // Stopped for this step: runs on with its own command.
        stopped.cause = STOP_NONE;
        g_runState.event[other] = EventBit(other);
    } else {
        FinishCommand(other);
    }
}

// --- Returns to the calling activation -----------------------------------------------------------------
// A stop at a return address ends only in the activation that made the call: a recursion reaches
// the address first in deeper activations, whose stack pointer is lower than the caller's. There
// the core steps off the address and runs on to it.

void ReturnHook(int core);

uint32_t CoreStackPointer(int core)
{
    SwitchProbeCore(core);
    const uint32_t stack = ReadStackPointer();
    RestoreProbeCore();
    return stack;
}

void ReturnStepHook(int core)
{
    g_runState.event[core] = 0;
    CoreStopRecord& record = Record(core);
    if (record.cause == STOP_NONE)
        return;
    if (record.cause != STOP_STEP) {
        FinishCommand(core);
        return;
    }
    RunStepChannelTo(core, g_runState.returnAddress[core]);
    record.cause = STOP_NONE;
    SetEventAndHook(core, &ReturnHook);
}

void ReturnHook(int core)
{
    g_runState.event[core] = 0;
    CoreStopRecord& record = Record(core);
    if (record.cause == STOP_NONE)
        return;
    if (g_runState.callerStack[core] != 0 && record.cause == STOP_STEP &&
        record.pc == g_runState.returnAddress[core] &&
        CoreStackPointer(core) < g_runState.callerStack[core]) {
        EnsureStepChannelAnyAddress(core);
        record.cause = STOP_NONE;
        SetEventAndHook(core, &ReturnStepHook);
        return;
    }
    g_runState.afterReturn[core](core);
}

// Runs the core to the address in the activation whose stack pointer is callerStack, then calls then.
void RunToCallerActivation(int core, uint32_t address, uint32_t callerStack, CoreFunction then)
{
    g_runState.returnAddress[core] = address;
    g_runState.callerStack[core] = callerStack;
    g_runState.afterReturn[core] = then;
    RunStepChannelTo(core, address);
    Record(core).cause = STOP_NONE;
    SetEventAndHook(core, &ReturnHook);
}

// The core has just entered a call: back to its return address in this activation.
void RunBackFromCall(int core, uint32_t address, CoreFunction then)
{
    RunToCallerActivation(core, address, CoreStackPointer(core), then);
}

// --- Operation slots --------------------------------------------------------------------------------------

bool Always(int) { return true; }
bool Never(int) { return false; }
bool RunToDiffers(int core) { return g_runState.runToAddress != Record(core).pc; }

void RunOn(int core)
{
    DisarmStepChannelIfAnyAddress(core);
    Record(core).cause = STOP_NONE;
    SetEventAndHook(core, &WhenStoppedFinish);
}

void RunDirect(int core)
{
    DisarmStepChannelIfAnyAddress(core);
    SetEventAndHook(core, &WhenStoppedFinish);
}

void RunToContinue(int core)
{
    RunToCallerActivation(core, g_runState.runToAddress, TakeRunToActivation(), &FinishCommand);
}

void FinishSlot(int core) { FinishCommand(core); }
void SingleStepDirect(int core) { SetEventAndHook(core, &WhenStoppedFinish); }

// The next PC of the instruction at the core's PC, read with that core's registers.
void DecodeNextPc(int core)
{
    const uint32_t pc = Record(core).pc;
    SwitchProbeCore(core);
    g_runState.stepTarget[core] = DecodeNextPcAt(pc, ReadMemoryWord(pc & ~1u));
    RestoreProbeCore();
}

void DecodeNextPcAndReturn(int core)
{
    DecodeNextPc(core);  // clears the return flag before the decode
    g_runState.stepOutReturn[core] = GetNextPcReturnFlag();
}

void StepOverHook(int core);

void StepOver(int core)
{
    CoreStopRecord& record = Record(core);
    if (record.pc == g_runState.stepTarget[core]) {
        FinishCommand(core);
        return;
    }
    RunBackFromCall(core, g_runState.stepTarget[core], &FinishCommand);
}

void StepOverHook(int core)
{
    g_runState.event[core] = 0;
    CoreStopRecord& record = Record(core);
    if (record.cause == STOP_NONE)
        return;
    if (record.cause == STOP_STEP && record.pc != g_runState.stepTarget[core]) {
        RunBackFromCall(core, g_runState.stepTarget[core], &FinishCommand);
        return;
    }
    FinishCommand(core);
}

void DecodeThenStepOverHook(int core)
{
    DecodeNextPc(core);
    SetEventAndHook(core, &StepOverHook);
}

void LineStepHook(int core);

// One more single step until the PC is the end of a step; a planted break at the PC is run into
// freely (the core then stops at it).
void LineStep(int core)
{
    CoreStopRecord& record = Record(core);
    if (record.cause != STOP_STEP || LineStepEnds(core, false)) {
        FinishCommand(core);
        return;
    }
    if (IsBreakInstruction(record.word))
        DisarmStepChannelIfAnyAddress(core);
    g_runState.lineStepReturned[core] = g_runState.lineStepReturned[core] || IsReturnWord(record.word);
    record.cause = STOP_NONE;
    SetEventAndHook(core, &LineStepHook);
}

void LineStepHook(int core)
{
    g_runState.event[core] = 0;
    if (Record(core).cause != STOP_NONE)
        LineStep(core);
}

// The start of a line step in: where it begins, and whether its first instruction returns.
void BeginLineStepIn(int core)
{
    BeginLineStep(core);
    SwitchProbeCore(core);
    g_runState.lineStepReturned[core] = IsReturnWord(ReadMemoryWord(Record(core).pc & ~1u));
    RestoreProbeCore();
}

void LineStepDirect(int core)
{
    BeginLineStepIn(core);
    SetEventAndHook(core, &LineStepHook);
}

void LineStepOverHook(int core);
void StepOutHook(int core);
void LineStepOver(int core);
void StepOut(int core);

// Line step over and step out: single steps, and a call (a step that ends away from the decoded
// next PC) run on to its return address. Line step over ends at the end of a step, step out after
// a return instruction.
void StepOverCalls(int core, bool stepOut)
{
    CoreStopRecord& record = Record(core);
    if (record.cause != STOP_STEP) {
        FinishCommand(core);
        return;
    }
    if (record.pc == g_runState.stepTarget[core]) {
        if (stepOut ? g_runState.stepOutReturn[core] : LineStepEnds(core, true)) {
            FinishCommand(core);
            return;
        }
        if (IsBreakInstruction(record.word)) {
            DisarmStepChannelIfAnyAddress(core);
        } else {
            SwitchProbeCore(core);
            if (stepOut) {
                g_runState.stepTarget[core] = DecodeNextPcAt(record.pc, record.word);
                g_runState.stepOutReturn[core] = GetNextPcReturnFlag();
            } else {
                g_runState.stepTarget[core] = DecodeNextPcKeepFlag(record.pc, record.word);
            }
            RestoreProbeCore();
            EnsureStepChannelAnyAddress(core);
        }
    } else {
        RunBackFromCall(core, g_runState.stepTarget[core], stepOut ? &StepOut : &LineStepOver);
        return;
    }
    record.cause = STOP_NONE;
    SetEventAndHook(core, stepOut ? &StepOutHook : &LineStepOverHook);
}

void LineStepOver(int core) { StepOverCalls(core, false); }
void StepOut(int core) { StepOverCalls(core, true); }

void LineStepOverHook(int core)
{
    g_runState.event[core] = 0;
    if (Record(core).cause != STOP_NONE)
        StepOverCalls(core, false);
}

void StepOutHook(int core)
{
    g_runState.event[core] = 0;
    if (Record(core).cause != STOP_NONE)
        StepOverCalls(core, true);
}

void DecodeAndBeginLineStepOver(int core)
{
    BeginLineStep(core);
    DecodeNextPc(core);
}

void DecodeThenLineStepOverHook(int core)
{
    DecodeAndBeginLineStepOver(core);
    SetEventAndHook(core, &LineStepOverHook);
}

void DecodeThenStepOutHook(int core)
{
    DecodeNextPcAndReturn(core);
    SetEventAndHook(core, &StepOutHook);
}

// Index = run command operation.
constexpr SCoreOpSlots kOperationSlots[8] = {
    {&Always, nullptr, nullptr, nullptr},
    {&Always, nullptr, &RunOn, &RunDirect},                                             // run
    {&RunToDiffers, nullptr, &RunToContinue, &RunToContinue},                           // run to
    {&Never, nullptr, &FinishSlot, &SingleStepDirect},                                  // code step in
    {&Never, &DecodeNextPc, &StepOver, &DecodeThenStepOverHook},                        // code step over
    {&Never, &BeginLineStepIn, &LineStep, &LineStepDirect},                             // line step in
    {&Never, &DecodeAndBeginLineStepOver, &LineStepOver, &DecodeThenLineStepOverHook},  // line step over
    {&Never, &DecodeNextPcAndReturn, &StepOut, &DecodeThenStepOutHook},                 // step out
};

// --- Starting cores
// -----------------------------------------------------------------------------------------

void PrepareFirstStep(int core)
{
    FlushCommands();
    Call(g_runState.slots->prepareFirstStep, core);
    g_runState.continuation[core] = g_runState.slots->continuation;
}

void StartDirectly(int core)
{
    ResumeChannels(core);
    FlushCommands();
    g_runState.slots->directStart(core);
}

void StartCore(int core)
{
    const uint32_t pc = Record(core).pc;
    SendRunning(CoreBit(core));
    g_runState.busy |= CoreBit(core);
    const uint32_t softBreak = TakeSoftBreakAt(pc);
    g_runState.softBreakAtPc[core] = softBreak;
    if (softBreak) {
        // The first step executes the original instruction; the other core's start waits for it.
        PrepareFirstStep(core);
        const int other = 1 - core;
        g_runState.savedEvent = g_runState.event[other];
        g_runState.savedHook = g_runState.hook[other];
        g_runState.event[other] = 0;
        g_runState.hook[0] = SHook();
        g_runState.hook[1] = {&FinishSoftBreakStep, core};
        g_runState.event[core] = EventBit(core);
        return;
    }
    if (BreakChannelAtPc(core, pc) == 0 && g_runState.slots->mayStartDirectly(core)) {
        StartDirectly(core);
        return;
    }
    PrepareFirstStep(core);
    SetEventAndHook(core, &AfterFirstStep);
}

void StartBoth()
{
    SendRunning(CORE_SET_BOTH);
    g_runState.busy = CORE_SET_BOTH;
    const uint32_t pc0 = Record(0).pc;
    const uint32_t pc1 = Record(1).pc;
    bool channel = false;
    if (pc0 == pc1) {
        g_runState.softBreakAtPc[0] = TakeSoftBreakAt(pc0);  // taken once for both
        g_runState.softBreakAtPc[1] = 0;
        channel = BreakChannelAtPc(2, pc0) != 0;
    } else {
        g_runState.softBreakAtPc[0] = TakeSoftBreakAt(pc0);
        g_runState.softBreakAtPc[1] = TakeSoftBreakAt(pc1);
        channel = BreakChannelAtPc(0, pc0) != 0 || BreakChannelAtPc(1, pc1) != 0;
    }
    if (!g_runState.softBreakAtPc[0] && !g_runState.softBreakAtPc[1] && !channel &&
        g_runState.slots->mayStartDirectly(0) && g_runState.slots->mayStartDirectly(1)) {
        ResumeChannels(2);
        FlushCommands();
        g_runState.slots->directStart(0);
        g_runState.slots->directStart(1);
        return;
    }
    FlushCommands();
    Call(g_runState.slots->prepareFirstStep, 0);
    Call(g_runState.slots->prepareFirstStep, 1);
    g_runState.continuation[0] = g_runState.continuation[1] = g_runState.slots->continuation;
    g_runState.event[0] = EventBit(0);
    g_runState.event[1] = EventBit(1);
    g_runState.hook[0] = SHook();
    g_runState.hook[1] = {&AfterFirstStepBoth, 0};
}

// A core requested while the other core runs. With a soft break at its PC the running core is
// stopped for the step that takes the break out.
void StartWhileOtherRuns(int core)
{
    const int other = 1 - core;
    const uint32_t pc = Record(core).pc;
    SendRunning(CoreBit(core));
    g_runState.busy |= CoreBit(core);
    const uint32_t softBreak = LookUpSoftBreakAt(pc);
    g_runState.softBreakAtPc[core] = softBreak;
    if (!softBreak) {
        if (BreakChannelAtPc(core, pc) == 0 && g_runState.slots->mayStartDirectly(core)) {
            StartDirectly(core);
            return;
        }
        PrepareFirstStep(core);
        SetEventAndHook(core, &AfterFirstStep);
        return;
    }
    SendByte(static_cast<uint8_t>(PROBE_STOP_CPU0 + other));
    g_runState.firstStep[core] = g_runState.slots->prepareFirstStep;
    g_runState.continuation[core] = g_runState.slots->continuation;
    g_runState.savedHook = g_runState.hook[other];
    g_runState.hook[0] = SHook();
    g_runState.hook[1] = {&StepAfterOtherStopped, core};
}

void StopToRestart(int cores)
{
    SendByte(static_cast<uint8_t>(PROBE_STOP_CPU0 + cores - 1));
    g_runState.busy |= cores;
    for (int core = 0; core < 2; ++core) {
        if (cores & CoreBit(core)) {
            g_runState.restartSlots[core] = g_runState.slots;
            g_runState.hook[core] = {&StartAfterStop, core};
        }
    }
}

void StartCores(int index)
{
    switch (index) {
    case 1: StartCore(0); break;
    case 2: StartCore(1); break;
    case 3: StartBoth(); break;
    case 5:
    case 13: StopToRestart(CORE_SET_CPU0); break;
    case 10:
    case 14: StopToRestart(CORE_SET_CPU1); break;
    case 15: StopToRestart(CORE_SET_BOTH); break;
    case 6: StartWhileOtherRuns(1); break;
    case 9: StartWhileOtherRuns(0); break;
    default:  // nothing requested, or only cores the table leaves alone
        break;
    }
}

// --- Break -------------------------------------------------------------------------------------------------

void Abort(int core)
{
    g_runState.event[core] = 0;
    g_runState.hook[core] = {&AbortCore, core};
}

void StopAndFinish(int core)
{
    SendByte(static_cast<uint8_t>(PROBE_STOP_CPU0 + core));
    g_runState.hook[core] = {&WhenStoppedFinish, core};
}

void BreakCores(int cores)
{
    const int index = ((cores & g_runState.busy) << 2) | (cores & g_runState.running);
    switch (index) {
    case 4: Abort(0); break;
    case 5: StopAndFinish(0); break;
    case 8: Abort(1); break;
    case 10: StopAndFinish(1); break;
    case 12:
        Abort(0);
        Abort(1);
        break;
    case 13:
        StopAndFinish(0);
        Abort(1);
        break;
    case 14:
        Abort(0);
        StopAndFinish(1);
        break;
    case 15:
        SendByte(PROBE_STOP_CPU0 + 2);
        g_runState.hook[0] = {&WhenStoppedFinish, 0};
        g_runState.hook[1] = {&WhenStoppedFinish, 1};
        break;
    default:  // nothing busy among the cores
        break;
    }
}

// --- The loop
// ------------------------------------------------------------------------------------------------

void Dispatch(RunCommandCode code)
{
    const uint32_t operation = GetRunOperation(code);
    const int cores = static_cast<int>(code & 3);
    g_runState.commandCoreSet = cores;
    if (operation == 9) {
        g_runState.loopRunning = false;
        return;
    }
    if (operation == RUN_OP_BREAK) {
        BreakCores(cores);
        return;
    }
    if (operation == 0 || operation > RUN_OP_STEP_OUT)
        return;
    g_runState.slots = &kOperationSlots[operation];
    const int index = operation == RUN_OP_RUN_TO ? cores | (g_runState.running << 2)
                                                 : (cores & ~g_runState.busy) | (g_runState.running << 2);
    StartCores(index);
}

void CallHook(int slot)
{
    const SHook hook = g_runState.hook[slot];
    if (hook.function)
        hook.function(hook.core);
}

RunCommandCode CheckForCommand()
{
    if (g_runState.busy == 0 && g_runState.running == 0)
        return WaitRunCommandAfterStatus();
    // A running core always keeps the mailbox read, so that a new job can end the loop.
    return WaitRunCommandRoundRobin(static_cast<EPauseVariant>(g_runState.running));
}

void RaiseDeferredError()
{
    if (!g_runState.deferredError)
        return;
    const CError error = *g_runState.deferredError;
    g_runState.deferredError.reset();
    throw error;
}

struct SSlowPollingOnExit {
    ~SSlowPollingOnExit()
    {
        g_runState.loopRunning = false;
        SetSlowPolling();
    }
};

}  // namespace

// --- Interface
// -----------------------------------------------------------------------------------------------

void ResetDualCoreRunState()
{
    Record(0).cause = STOP_NONE;
    Record(1).cause = STOP_NONE;
    g_runState.busy = g_runState.running = g_runState.pendingEvents = 0;
    g_runState.event[0] = g_runState.event[1] = 0;
    g_runState.hook[0] = g_runState.hook[1] = SHook();
    g_runState.savedHook = SHook();
    g_runState.savedEvent = 0;
    g_runState.softBreakAtPc[0] = g_runState.softBreakAtPc[1] = 0;
    g_runState.stepChannelAnyAddress[0] = g_runState.stepChannelAnyAddress[1] = true;
    g_runState.pauseMode = 1;
    g_runState.resumeSet = 0;
    g_runState.lastPollReply = 0;
    g_runState.deferredError.reset();
}

void RunStateMachine()
{
    const SSlowPollingOnExit slowPollingOnExit;
    SetFastPolling();
    ResumeAfterLink();
    g_runState.pendingEvents = g_runState.event[0] | g_runState.event[1];
    g_runState.loopRunning = true;
    while (g_runState.loopRunning) {
        const int index = g_runState.running | g_runState.pendingEvents;
        g_runState.pendingEvents = 0;
        Transition(index);
        PollRunning();
        CallHook(0);
        CallHook(1);
        const RunCommandCode code = CheckForCommand();
        RaiseDeferredError();
        if (code != RUN_CODE_NONE)
            Dispatch(code);
        g_runState.pendingEvents |= g_runState.event[0] | g_runState.event[1];
    }
    // Leaving for another job: running cores are paused as for a link request, so that the next
    // start of the loop restarts them.
    PauseForLink(g_runState.running);
}

void SetPauseMode(int mode) { g_runState.pauseMode = mode < 0 ? 0 : mode > 2 ? 2 : mode; }
int GetPauseMode() { return g_runState.pauseMode; }
void ClearResumeSet() { g_runState.resumeSet = 0; }
void PauseForLinkCpu0() { PauseForLinkDeferred(g_runState.running & CORE_SET_CPU0); }
void PauseForLinkCpu1() { PauseForLinkDeferred(g_runState.running & CORE_SET_CPU1); }
void PauseForLinkBoth() { PauseForLinkDeferred(g_runState.running); }

void ResumeAfterLink()
{
    const int cores = g_runState.resumeSet;
    g_runState.resumeSet = 0;
    if (!g_runState.deferredError)
        Resume(cores);
}

void SetDualRunToAddress(uint32_t address) { g_runState.runToAddress = address; }
uint8_t GetLastPollReply() { return g_runState.lastPollReply; }

void SwitchProbeCore(int core)
{
    g_runState.probeCore = core;
    if (core != GetRunControlCore())
        SelectProbeCore(static_cast<uint32_t>(core));
}

void RestoreProbeCore()
{
    const int current = GetRunControlCore();
    if (g_runState.probeCore != current)
        SelectProbeCore(static_cast<uint32_t>(current));
    g_runState.probeCore = current;
}

namespace {

class CDualCoreRunLoop : public IDualCoreLoop {
public:
    bool RunStateMachine() override
    {
        ::RunStateMachine();
        return true;
    }
    void ResetRunState() override { ResetDualCoreRunState(); }
    void SetRunToAddress(uint32_t address) override { SetDualRunToAddress(address); }
    uint8_t GetLastPollReply() override { return ::GetLastPollReply(); }
};

class CDualCoreWorkerPause : public IWorkerRunPause {
public:
    void SetPauseMode(int mode) override { ::SetPauseMode(mode); }
    void Pause(EPauseVariant variant) override
    {
        switch (variant) {
        case PAUSE_CLEAR_RESUME: ClearResumeSet(); break;
        case PAUSE_FOR_LINK_CPU0: PauseForLinkCpu0(); break;
        case PAUSE_FOR_LINK_CPU1: PauseForLinkCpu1(); break;
        case PAUSE_FOR_LINK_BOTH: PauseForLinkBoth(); break;
        }
    }
    void ResumeAfterLink() override { ::ResumeAfterLink(); }
    void QueryProbeStatus() override { ::QueryProbeStatus(); }
};

}  // namespace

IDualCoreLoop& DualCoreRunLoop()
{
    static CDualCoreRunLoop loop;
    return loop;
}

IWorkerRunPause& DualCoreWorkerPause()
{
    static CDualCoreWorkerPause pause;
    return pause;
}

CoreSet GetDualBusySet() { return static_cast<CoreSet>(g_runState.busy); }
CoreSet GetDualRunningSet() { return static_cast<CoreSet>(g_runState.running); }
CoreSet GetResumeSet() { return static_cast<CoreSet>(g_runState.resumeSet); }
bool IsDualLoopRunning() { return g_runState.loopRunning; }
