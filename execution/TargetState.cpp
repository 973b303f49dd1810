/*
 * Keeps the debugger's connection and run state in one process-wide record, reached through
 * State(), and answers yes-or-no questions by masking a single state word. The core last given to
 * SetCurrentCoreState picks the mask row for the current-core tests, while the master core set
 * picks the run and break tests. Setup changes install a row of run jobs, from which the current
 * step jobs are derived by step mode. Link and target failures come back through
 * ApplyErrorToTargetState, which drops the bits they invalidate. Most fields are separate atomics:
 * one access is indivisible, a sequence of them is not.
 */
#include "execution/TargetState.h"

#include "execution/Neighbours.h"
#include "probe/TargetEndian.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Per core: halted mask (all bits set), stopped mask and value, stopped-with-program mask and
// value, program bit.
struct CoreStateRule {
    uint32_t haltedMask;
    uint32_t stoppedMask;
    // Bits that are in the mask but not in the value must be clear: 0x19A against 0x09A demands
    // that the running bit 0x100 is off.
    uint32_t stoppedValue;
    uint32_t withProgramMask;
    uint32_t withProgramValue;
    uint32_t programBit;
};

// Indexed by core. Every mask contains TS_READY (0x01A), so an unlinked target fails all three
// tests. The with-program pair leaves out the halted bit: for CPU0, 0x13A against 0x03A asks for
// ready, program loaded and not running.
constexpr CoreStateRule kCoreStateRules[2] = {
    {0x09A, 0x19A, 0x09A, 0x13A, 0x03A, 0x020},
    {0x41A, 0xC1A, 0x41A, 0xA1A, 0x21A, 0x200},
};

// Indexed by ERunOperation, whose order differs from that of the string ids: step out (7) logs
// 2033, code step over (4) logs 2034. Break (8) logs nothing.
constexpr uint32_t kRunOperationLogText[] = {0, 2030, 2031, 2032, 2034, 2035, 2037, 2033, 0};

// Entry 8 is a placeholder that keeps the indexes aligned; GetBreakCauseMessage takes that cause
// from breakCauseMessage8 instead.
constexpr uint32_t kDefaultBreakCauseMessages[kStopCauseCount] = {
    2048, 2040, 2041, 2042, 2043, 2044, 2045, 2046, 2048, 2048,
};

// The special key code: both 64-bit halves 0x00000000FFFFFFFF, in the record's byte layout (high
// half, then low half, each most significant byte first).
constexpr uint8_t kInitialLinkedKeyCode[16] = {
    0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
};

// Words shared by the user-interface thread and the worker are atomics; each predicate loads the
// state word once.
struct SExecutionState {
    std::atomic<uint32_t> targetState{0};
    std::atomic<int> currentCore{1};
    std::atomic<int> previousCore{0};
    std::atomic<bool> ruleSelected{false};
    std::atomic<bool> codeStepMode[2]{true, true};
    std::atomic<int> masterCoreSet{CORE_SET_BOTH};
    std::atomic<WorkerJob> activeRunJobs[RUN_JOB_SLOT_COUNT]{};
    std::atomic<uint32_t> pendingRunText{0};
    std::atomic<bool> timedRun{false};
    std::atomic<bool> coreTimedRun[2]{false, false};
    std::atomic<bool> breakRequested{false};
    std::atomic<int> freeRunCoreMask{0};
    std::atomic<int> lastSentFreeRunCoreMask{0};
    std::atomic<bool> downloadFlag[2]{false, false};
    std::atomic<bool> commandFileBeforeDownload[2]{true, true};
    std::atomic<bool> softBreakAction{false};
    std::atomic<uint32_t> externalTriggerSetting{0};
    std::atomic<uint32_t> breakCauseMessage8{2048};
    std::mutex keyCodeMutex;
    uint8_t linkedKeyCode[16]{};
};

SExecutionState& State()
{
    static SExecutionState state;
    static std::once_flag initialised;
    // Copies directly because SetLinkedKeyCode calls State() itself and would re-enter this
    // call_once before it has finished.
    std::call_once(initialised, [] { std::memcpy(state.linkedKeyCode, kInitialLinkedKeyCode, 16); });
    return state;
}

const CoreStateRule& CurrentRule()
{
    // With zero masks the halted, stopped and stopped-with-program tests all hold, whatever the
    // state word contains, while HasCurrentCoreProgram is false.
    static constexpr CoreStateRule kNoRule{};
    // Before the first core selection the copied row is all zeros.
    return State().ruleSelected ? kCoreStateRules[State().currentCore & 1] : kNoRule;
}

bool Masked(uint32_t mask, uint32_t value) { return (GetTargetState() & mask) == value; }

// Copies the code or line variant into the two current-step slots, which no job row fills. It must
// run after a change of either input, the step mode or the row, because GetActiveRunJob returns
// the copy as it stands.
void DeriveStepJobs()
{
    SExecutionState& state = State();
    const bool code = state.codeStepMode[state.currentCore & 1];
    state.activeRunJobs[RUN_JOB_STEP_OVER] =
        state.activeRunJobs[code ? RUN_JOB_CODE_STEP_OVER : RUN_JOB_LINE_STEP_OVER].load();
    state.activeRunJobs[RUN_JOB_STEP_IN] =
        state.activeRunJobs[code ? RUN_JOB_CODE_STEP_IN : RUN_JOB_LINE_STEP_IN].load();
}

}  // namespace

uint32_t GetRunOperationLogText(uint32_t operation)
{
    return operation < std::size(kRunOperationLogText) ? kRunOperationLogText[operation] : 0;
}

uint32_t GetBreakCauseMessage(int cause)
{
    if (cause < 0 || cause >= kStopCauseCount)
        return 2048;
    return cause == 8 ? State().breakCauseMessage8.load() : kDefaultBreakCauseMessages[cause];
}

void SetSynchronizedBreakMessage(uint32_t stringId) { State().breakCauseMessage8 = stringId; }

uint32_t GetTargetState() { return State().targetState.load(); }

void SetTargetStateBits(uint32_t bits) { State().targetState.fetch_or(bits); }

void ClearTargetStateBits(uint32_t bits) { State().targetState.fetch_and(~bits); }

// A free-run mask belongs to the link it was sent over, so both the wanted and the last sent mask
// go back to none together with the state bits.
void ClearTargetStateForLink(uint32_t mask)
{
    ClearTargetStateBits(mask);
    State().freeRunCoreMask = 0;
    State().lastSentFreeRunCoreMask = 0;
}

void ResetTargetState()
{
    SExecutionState& state = State();
    state.targetState = 0;
    state.currentCore = 1;
    state.previousCore = 0;
    state.ruleSelected = false;
    state.codeStepMode[0] = state.codeStepMode[1] = true;
    state.masterCoreSet = CORE_SET_BOTH;
    // Covers all ten slots, including the two derived step jobs, so GetActiveRunJob returns null
    // until a new row is installed.
    for (auto& job : state.activeRunJobs)
        job = nullptr;
    state.pendingRunText = 0;
    state.timedRun = false;
    state.coreTimedRun[0] = state.coreTimedRun[1] = false;
    state.breakRequested = false;
    state.freeRunCoreMask = 0;
    state.lastSentFreeRunCoreMask = 0;
    state.downloadFlag[0] = state.downloadFlag[1] = false;
    state.commandFileBeforeDownload[0] = state.commandFileBeforeDownload[1] = true;
    state.softBreakAction = false;
    state.externalTriggerSetting = 0;
    state.breakCauseMessage8 = 2048;
    SetLinkedKeyCode(kInitialLinkedKeyCode);
}

bool IsTargetControlStarted() { return GetTargetState() & TS_CONTROL_STARTED; }
bool IsSetupRead() { return GetTargetState() & TS_SETUP_READ; }
bool IsTargetReady() { return Masked(TS_READY, TS_READY); }

bool IsCurrentCoreHalted()
{
    const uint32_t mask = CurrentRule().haltedMask;
    return Masked(mask, mask);
}

bool IsCurrentCoreStopped()
{
    // The row is fetched once, so mask and value belong to the same core even if the selection
    // changes in between.
    const CoreStateRule& rule = CurrentRule();
    return Masked(rule.stoppedMask, rule.stoppedValue);
}

bool IsCurrentCoreStoppedWithProgram()
{
    const CoreStateRule& rule = CurrentRule();
    return Masked(rule.withProgramMask, rule.withProgramValue);
}

bool HasCurrentCoreProgram() { return GetTargetState() & CurrentRule().programBit; }
bool IsAnyCoreRunning() { return GetTargetState() & TS_RUNNING_BITS; }
// Tests the halted bit of CPU0 only; CPU1 counts as stopped as long as its running bit is clear.
bool AreAllCoresStopped() { return Masked(0x99A, 0x09A); }
bool AreAllCoresStoppedWithProgram() { return Masked(0x93A, 0x03A); }
// Run and break share a mask and differ in the running bit. With the word at 0x09A, masking by
// 0x11A gives 0x01A, so CPU0 can run; at 0x11A it can break. When the target is not ready, both
// are false.
bool CanRunCpu0() { return Masked(0x11A, 0x01A); }
bool CanBreakCpu0() { return Masked(0x11A, 0x11A); }
bool CanRunCpu1() { return Masked(0x81A, 0x01A); }
bool CanBreakCpu1() { return Masked(0x81A, 0x81A); }

namespace {

bool Never() { return false; }
bool CanRunEither() { return CanRunCpu0() || CanRunCpu1(); }
bool CanBreakEither() { return CanBreakCpu0() || CanBreakCpu1(); }

using Predicate = bool (*)();
// Per master core set: the run test and the break test.
constexpr Predicate kMasterPredicates[4][2] = {
    {Never, Never},
    {CanRunCpu0, CanBreakCpu0},
    {CanRunCpu1, CanBreakCpu1},
    {CanRunEither, CanBreakEither},
};

}  // namespace

bool CanMasterRun() { return kMasterPredicates[State().masterCoreSet & 3][0](); }
bool CanMasterBreak() { return kMasterPredicates[State().masterCoreSet & 3][1](); }

// With no program loaded there is nothing to contradict the target, so the answer is true.
bool ProgramMatchesTargetEndian()
{
    IProgramSlots& programs = ProgramSlots();
    if (!programs.IsProgramLoaded())
        return true;
    return programs.IsProgramBigEndian() == TargetBigEndian;
}

void SetCurrentCoreState(int core)
{
    SExecutionState& state = State();
    // Must precede the store of the new core, or the old index would be lost. Selecting the same
    // core twice makes previous and current equal.
    state.previousCore = state.currentCore.load();
    state.currentCore = core & 1;
    state.ruleSelected = true;
}

int GetCurrentCore() { return State().currentCore; }
int GetPreviousCore() { return State().previousCore; }

void SetMasterCoreSet(CoreSet cores) { State().masterCoreSet = cores & 3; }
CoreSet GetMasterCoreSet() { return static_cast<CoreSet>(State().masterCoreSet.load()); }

void SetCodeStepMode(bool code)
{
    State().codeStepMode[State().currentCore & 1] = code;
    DeriveStepJobs();
}

bool GetCodeStepMode(int core) { return State().codeStepMode[core & 1]; }
void ToggleSoftBreakAction() { State().softBreakAction = !State().softBreakAction; }
bool GetSoftBreakAction() { return State().softBreakAction; }
void SetDownloadFlag(bool download) { State().downloadFlag[State().currentCore & 1] = download; }
bool GetDownloadFlag() { return State().downloadFlag[State().currentCore & 1]; }
void SetCommandFileBeforeDownload(int context, bool before)
{
    State().commandFileBeforeDownload[context & 1] = before;
}
bool GetCommandFileBeforeDownload(int context) { return State().commandFileBeforeDownload[context & 1]; }

const uint8_t* GetLinkedKeyCode() { return State().linkedKeyCode; }

void SetLinkedKeyCode(const uint8_t keyCode[16])
{
    std::lock_guard lock(State().keyCodeMutex);
    std::memcpy(State().linkedKeyCode, keyCode, 16);
}

// The row supplies slots 0 to 7 only; slots 8 and 9 are derived from it afterwards.
void SetActiveRunJobs(const WorkerJob (&jobs)[kRunJobRowSlots])
{
    SExecutionState& state = State();
    for (int slot = 0; slot < kRunJobRowSlots; ++slot)
        state.activeRunJobs[slot] = jobs[slot];
    // The current step jobs follow the new row at once: otherwise a step after a setup change
    // would still run the previous variant's job.
    DeriveStepJobs();
}

// Null means an invalid slot or no job installed. Test for it before handing the result to the
// worker, where a null job stands for a park request.
WorkerJob GetActiveRunJob(int slot)
{
    return (slot >= 0 && slot < RUN_JOB_SLOT_COUNT) ? State().activeRunJobs[slot].load() : nullptr;
}

void RecomputeProgramBits()
{
    IProgramSlots& programs = ProgramSlots();
    uint32_t bits = 0;
    if (programs.IsSlotProgramLoaded(0))
        bits |= TS_PROGRAM_CPU0;
    if (programs.IsSlotProgramLoaded(1))
        bits |= TS_PROGRAM_CPU1;
    // Setting only adds bits, so the old pair is cleared first; otherwise an emptied slot would
    // keep its program bit.
    ClearTargetStateBits(TS_PROGRAM_BITS);
    SetTargetStateBits(bits);
}

// Both groups clear the target-linked bit, so IsTargetReady fails afterwards; only a link failure
// also clears TS_LINKAGE_CONNECTED. From 0x0BA a link failure leaves 0x022 and a target failure
// 0x02A: setup and program bits survive both. Other error codes leave the word alone.
void ApplyErrorToTargetState(const CError& error)
{
    switch (error.GetCode()) {
    case ERR_LINK_TRANSMIT:
    case ERR_USB_RECEIVE:
    case ERR_ETHER_RECEIVE:  // a lost TCP link is as lost as a lost USB link
    case ERR_LINK_TIMEOUT: ClearTargetStateBits(TS_LINK_LOST_CLEAR); break;
    case ERR_TARGET_RESET_ASK:
    case ERR_TARGET_RESET:
    case ERR_TARGET_TIMEOUT:
    case ERR_TARGET_ERROR:
    case ERR_LINK_ERROR: ClearTargetStateBits(TS_TARGET_LOST_CLEAR); break;
    default: break;
    }
}

void SetPendingRunText(uint32_t stringId) { State().pendingRunText = stringId; }
uint32_t GetPendingRunText() { return State().pendingRunText; }
void SetTimedRun(bool timed) { State().timedRun = timed; }
bool GetTimedRun() { return State().timedRun; }
void SetCoreTimedRun(int core, bool timed) { State().coreTimedRun[core & 1] = timed; }
bool GetCoreTimedRun(int core) { return State().coreTimedRun[core & 1]; }
void SetBreakRequested(bool requested) { State().breakRequested = requested; }
// CheckParkRequest in the worker returns this flag after a park that brought no new job.
bool GetBreakRequested() { return State().breakRequested; }
void SetFreeRunCoreMask(CoreSet cores) { State().freeRunCoreMask = cores; }
CoreSet GetFreeRunCoreMask() { return static_cast<CoreSet>(State().freeRunCoreMask.load()); }
void SetLastSentFreeRunCoreMask(CoreSet cores) { State().lastSentFreeRunCoreMask = cores; }
CoreSet GetLastSentFreeRunCoreMask() { return static_cast<CoreSet>(State().lastSentFreeRunCoreMask.load()); }
void SetExternalTriggerSetting(uint32_t setting) { State().externalTriggerSetting = setting; }
uint32_t GetExternalTriggerSetting() { return State().externalTriggerSetting; }
