#include "execution/RunControl.h"

#include "execution/Neighbours.h"
#include "execution/NextPc.h"
#include "execution/Worker.h"
#include "foundation/AppMessages.h"
#include "foundation/Thread.h"
#include "probe/CpuDefinition.h"
#include "probe/Link.h"
#include "probe/Opcodes.h"
#include "probe/ProbeCommandBuffer.h"
#include "probe/TargetMemory.h"
#include "probe/TargetRegister.h"
#include "probe/Transport.h"
#include "shell/core/FrameFacade.h"

#include <atomic>
#include <utility>

namespace {

// Request bytes of the run control.
enum ERunControlOpcode : uint8_t {
    PROBE_RUN_PARAMETER = 0xC4,  // 0x00 dual-core mode, 0x01 RUN_WAIT; 16 bits follow
    PROBE_TRIGGER_NUMBER = 0xC5,
    PROBE_BREAK_PARAMETERS_1 = 0xC6,
    PROBE_BREAK_PARAMETERS_2 = 0xC7,
    PROBE_RUN_TIMER = 0xC9,
    PROBE_RUN_TIMER_DUAL = 0x53,
    PROBE_EXTERNAL_TRIGGER = 0xE2,
    PROBE_FORCE_STOP = 0xA8,
};

constexpr uint32_t kFirstReportWaitMs = 100;
constexpr uint32_t kBootModeRegister = 0xFFFE1810;
constexpr uint32_t kP2ResetVector = 0xA0000000;

struct SRunControlState {
    CoreStopRecord records[2];
    int currentCore = 0;
    int otherCore = 1;
    bool armed = false;
    uint32_t runToCallerStack = 0;  // the next run to an address ends in this activation (0: any)
};

SRunControlState State;
IRunBreaks NoRunBreaks;
IRunNotices DefaultRunNotices;
std::atomic<IRunBreaks*> Breaks{&NoRunBreaks};
std::atomic<IRunNotices*> Notices{&DefaultRunNotices};

void StepChannelAnyAddress() { RunBreaks().SetStepChannelAnyAddress(0); }
void StepChannelAddress(uint32_t address) { RunBreaks().SetStepChannelAddress(address, 0); }
void DisarmStepChannel() { RunBreaks().DisarmStepChannel(0); }
void DisableStepChannel() { RunBreaks().DisableStepChannel(0); }

void ReportEngineError(EError code, uint32_t detail) { RunNotices().ReportEngineError(code, detail); }

void PrepareLinuxRun() { LinuxAwareness().PrepareLinuxRun(); }

CoreStopRecord& Cpu0() { return State.records[0]; }

// --- Tables ---------------------------------------------------------------------------------------

// The probe's stop-reason byte to the stop cause.
constexpr int32_t StopReasonTable[13] = {
    STOP_SOFT_BREAK,    STOP_SOFT_BREAK,    STOP_SOFT_BREAK, STOP_SOFT_BREAK, STOP_HARD_BREAK,
    STOP_STEP,          STOP_HARD_BREAK,    STOP_STEP,       STOP_USER_BREAK, STOP_USER_BREAK,
    STOP_TRIGGER_BREAK, STOP_TRIGGER_BREAK, STOP_HARD_BREAK,
};

// The break parameter strings sent at link time, by ASE_BREAK.
struct SBreakParameters {
    uint8_t firstLength;
    uint8_t first[2];
    uint8_t secondLength;
    uint8_t second[1];
};
constexpr SBreakParameters kBreakParameters[6] = {
    {1, {0x0D}, 1, {0x0C}}, {2, {0x01, 0x0C}, 1, {0x00}}, {2, {0x06, 0x0C}, 1, {0x00}},
    {1, {0x0C}, 1, {0x06}}, {1, {0x0C}, 1, {0x06}},       {2, {0x06, 0x0C}, 1, {0x00}},
};

// The command bytes of a run variant row: go, step-go, step-go with word.
struct SRunCommandSet {
    SRunCommand go;
    SRunCommand step;
    SRunCommand stepWithWord;
};
constexpr SRunCommandSet kRows012 = {
    {0xA4, STOP_REPORT_PLAIN}, {0xA5, STOP_REPORT_PLAIN}, {0xA6, STOP_REPORT_WITH_WORD}};
constexpr SRunCommandSet kRow3 = {
    {0xA0, STOP_REPORT_PLAIN}, {0xA1, STOP_REPORT_PLAIN}, {0xA2, STOP_REPORT_WITH_WORD}};
// Linux application step-out: plain step-go, the word read from memory at each stop.
constexpr SRunCommand kStepMemoryWord = {0xA5, STOP_REPORT_MEMORY_WORD};

// --- Stop reports ---------------------------------------------------------------------------------

uint32_t ReadPendingLong()
{
    uint8_t bytes[4];
    LinkReadPending(bytes, 4, kReplyTimeoutMs);
    return LoadBigEndian32(bytes);
}

uint16_t ReadPendingWord()
{
    uint8_t bytes[2];
    LinkReadPending(bytes, 2, kReplyTimeoutMs);
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

void HandleStopReport(uint8_t reason, EStopReport report)
{
    switch (report) {
    case STOP_REPORT_PLAIN: SetStopCauseFromReport(reason); break;
    case STOP_REPORT_WITH_WORD: SetStopCauseWithWord(reason); break;
    case STOP_REPORT_MEMORY_WORD: SetStopCauseReadWord(reason); break;
    }
}

// A reason byte is the stop report; a status byte raises its error, or (0x80/0x81, the probe only
// saying it is there) leaves the wait going: the target has not stopped, so nothing is recorded.
bool TakeReportByte(uint8_t byte, EStopReport report)
{
    if (StopCauseFromReason(byte) >= 0) {
        HandleStopReport(byte, report);
        return true;
    }
    CheckProbeStatus(byte);
    return false;
}

void SendRunCommand(SRunCommand command)
{
    PrepareLinuxRun();
    PushByte(command.opcode);
    FlushCommands();
}

// The wait of WaitForStop and StepAndWait. A link request stops the target (0xA8), parks the
// worker while the user interface uses the link, and resumes the command afterwards with the
// breakpoint changes made meanwhile. Only a stop that the force stop itself caused (user break) is
// resumed: a target that had stopped on its own keeps that stop.
void WaitForStopReport(SRunCommand command)
{
    for (;;) {
        uint8_t byte = 0;
        if (LinkReadAvailable(&byte, 1) == 1) {
            if (TakeReportByte(byte, command.report))
                return;
            continue;
        }
        if (!PollRequest()) {
            LinkWaitReadable(kLinkWaitSliceMs);
            continue;
        }
        SendCommandByte(PROBE_FORCE_STOP);
        if (!WaitStopReportByte(byte) || StopCauseFromReason(byte) < 0)
            ParkOrFail();
        HandleStopReport(byte, command.report);
        if (CheckParkRequest()) {
            Cpu0().cause = STOP_USER_BREAK;
            return;
        }
        if (Cpu0().cause != STOP_USER_BREAK)
            return;
        RunBreaks().ReapplyChangedBreakChannels();
        RunBreaks().ApplyPendingSoftBreakChange();
        SendRunCommand(command);
    }
}

// --- Driver frame -----------------------------------------------------------------------------------

void Arm()
{
    RunBreaks().EnableUsedBreakChannels();
    RunBreaks().PlantSoftBreaks();
    State.armed = true;
}

void Disarm()
{
    RunBreaks().DisableUsedBreakChannels();
    RunBreaks().RemoveSoftBreaks();
    State.armed = false;
}

bool StoppedByStep() { return Cpu0().cause == STOP_STEP; }

// The end of every driver: what is pending goes out, and a soft-break stop shows the break address.
void FinishDriver(bool correctSoftBreak = true)
{
    FlushCommands();
    if (correctSoftBreak && Cpu0().cause == STOP_SOFT_BREAK) {
        const uint32_t adjustment = RunBreaks().SoftBreakPcAdjustment();
        Cpu0().pc -= adjustment;
        WritePc(Cpu0().pc);
    }
}

// --- Returns to the calling activation ----------------------------------------------------------------
//
// A call is entered with its caller's stack pointer (the call and its delay slot done), and the
// caller has it back when the call returns there. A recursion reaches the same return address
// first in deeper activations, whose stack pointer is lower: a stop at the return address ends
// only in the activation that made the call, else the run goes on.

// Calls: BSR, BSRF Rn, JSR @Rn, JSR/N @Rn, JSR/N @@(disp8,TBR).
bool IsCallInstruction(uint16_t word)
{
    return (word & 0xF000) == 0xB000 || (word & 0xF0FF) == 0x0003 || (word & 0xF0FF) == 0x400B ||
        (word & 0xF0FF) == 0x404B || (word & 0xFF00) == 0x8300;
}

// Whether a stop at a return address is in a deeper activation than the one whose stack pointer
// is callerStack (0: any activation ends the run).
bool IsDeeperActivation(uint32_t address, uint32_t callerStack)
{
    return callerStack != 0 && Cpu0().pc == address && Cpu0().cause == STOP_STEP &&
        ReadStackPointer() < callerStack;
}

// Runs with the command to the return address in the activation whose stack pointer is
// callerStack: a stop there in a deeper activation is stepped off and run on. The step channel is
// programmed here (disarm it first where the driver's frame has not). True when the run ended
// otherwise than by a step stop.
bool RunToActivation(uint32_t address, uint32_t callerStack, SRunCommand run, SRunCommand step)
{
    StepChannelAddress(address);
    for (;;) {
        SendRunCommand(run);
        WaitForStopReport(run);
        if (!IsDeeperActivation(address, callerStack))
            return Cpu0().cause != STOP_STEP;
        StepChannelAnyAddress();
        if (StepAndWait(step))
            return true;
        DisarmStepChannel();
        StepChannelAddress(address);
    }
}

// Runs back to the return address of the call just entered (the PC is at the callee's start).
bool RunToReturnAddress(uint32_t address, SRunCommand command)
{
    return RunToActivation(address, ReadStackPointer(), command, command);
}

// One instruction of a stepping loop with the step channel at its decoded next PC; a call is
// stepped into first and run back from, so that the stop ends in this activation. True when the
// loop must end (a stop that is not a step).
bool StepOverInstructionAt(uint32_t next, SRunCommand command)
{
    if (!IsCallInstruction(GetNextPcRecord().opcode)) {
        StepChannelAddress(next);
        return StepAndWait(command);
    }
    StepChannelAnyAddress();
    const bool ended = StepAndWait(command);
    DisarmStepChannel();
    if (ended || Cpu0().pc == next)
        return ended;
    return RunToReturnAddress(next, command);
}

// --- Line steps ---------------------------------------------------------------------------------------
//
// A line step of CPU0 ends where the execution control's judge says (LineStep.h). A stop without
// a line ends it when the step cannot have entered a function without lines (step over runs calls
// through), or once a return was executed (step in: back in a caller without lines); a step in
// that entered a function without lines goes through it.

class CLineStepOfCpu0 {
public:
    explicit CLineStepOfCpu0(bool noLinesEnds) : m_noLinesEnds(noLinesEnds)
    {
        RunNotices().BeginLineStep(0, Cpu0().pc);
    }
    // The instruction about to run is this word.
    void BeforeInstruction(uint16_t word) { m_returned = m_returned || IsReturnWord(word); }
    void BeforeInstructionAtPc() { BeforeInstruction(ReadMemoryWord(Cpu0().pc & ~1u)); }
    bool EndsAt(uint32_t pc) const
    {
        switch (RunNotices().JudgeLineStep(0, pc)) {
        case LINE_STEP_ENDS: return true;
        case LINE_STEP_NO_LINES: return m_noLinesEnds || m_returned;
        default: return false;
        }
    }

private:
    bool m_noLinesEnds;
    bool m_returned = false;
};

void RunFromStopWith(const SRunCommandSet& commands)
{
    StepFromStop(commands.step);
    if (StoppedByStep()) {
        Arm();
        DisarmStepChannel();
        DisableStepChannel();
        GoAndWait(commands.go);
        Disarm();
    }
    FinishDriver();
}

void StepToAddressWith(const SRunCommandSet& commands, uint32_t address)
{
    const uint32_t callerStack = TakeRunToActivation();
    if (State.armed) {
        // A run that a new job interrupted while armed: continue it without a step off.
        if (Cpu0().pc != address) {
            DisarmStepChannel();
            RunToActivation(address, callerStack, commands.go, commands.step);
        }
        Disarm();
        FinishDriver();
        return;
    }
    StepFromStop(commands.step);
    if (StoppedByStep() && Cpu0().pc != address) {
        Arm();
        DisarmStepChannel();
        RunToActivation(address, callerStack, commands.go, commands.step);
        Disarm();
    }
    FinishDriver();
}

void StepInstructionWith(const SRunCommandSet& commands)
{
    StepFromStop(commands.step);
    FinishDriver();
}

void StepOverInstructionWith(const SRunCommandSet& commands)
{
    const uint32_t next = DecodeNextPcAtStop();
    StepFromStop(commands.step);
    if (StoppedByStep() && Cpu0().pc != next) {
        Arm();
        DisarmStepChannel();
        RunToReturnAddress(next, commands.step);
        Disarm();
    }
    FinishDriver();
}

void StepIntoLineWith(const SRunCommandSet& commands)
{
    CLineStepOfCpu0 line(false);
    line.BeforeInstructionAtPc();
    StepFromStop(commands.step);
    if (StoppedByStep() && !line.EndsAt(Cpu0().pc)) {
        Arm();
        for (;;) {
            line.BeforeInstructionAtPc();
            if (StepAndWait(commands.step) || line.EndsAt(Cpu0().pc))
                break;
        }
        Disarm();
    }
    FinishDriver();
}

void StepInstructionsWith(const SRunCommandSet& commands, uint32_t count)
{
    StepFromStop(commands.step);
    if (StoppedByStep() && count != 1) {
        Arm();
        for (uint32_t steps = 1; steps < count; ++steps)
            if (StepAndWait(commands.step))
                break;
        Disarm();
    }
    FinishDriver();
}

// Step out, rows 0-2: the return flag of the first instruction is not consulted.
void StepOutOfFunctionWith(SRunCommand step, uint32_t (*decodeAtStop)())
{
    uint32_t next = DecodeNextPcAtStop();
    StepFromStop(step);
    if (!StoppedByStep()) {
        FinishDriver();
        return;
    }
    Arm();
    DisarmStepChannel();
    bool ended = false;
    if (Cpu0().pc != next)
        ended = RunToReturnAddress(next, step);
    while (!ended) {
        next = decodeAtStop();
        ended = StepOverInstructionAt(next, step) || GetNextPcReturnFlag();
    }
    Disarm();
    FinishDriver();
}

// The stepping loop of row 3, with the step channel at any address: each instruction is decoded,
// then stepped; a stop away from the decoded next PC entered a call, which is run back from. The
// loop ends at a stop that is not a step, or where `ended` says after the instruction.
template <class Ended> void StepAnyAddressUntil(SRunCommand step, uint32_t (*decodeAtStop)(), Ended ended)
{
    for (;;) {
        const uint32_t next = decodeAtStop();
        if (StepAndWait(step))
            return;
        if (Cpu0().pc != next) {
            DisarmStepChannel();
            if (RunToReturnAddress(next, step) || ended())
                return;
            StepChannelAnyAddress();
        } else if (ended()) {
            return;
        }
    }
}

}  // namespace

// --- Neighbours -------------------------------------------------------------------------------------

void IRunBreaks::SetStepChannelAddress(uint32_t, int) { }
void IRunBreaks::DisableStepChannel(int) { }
void IRunBreaks::SetStepChannelAnyAddress(int) { }
void IRunBreaks::DisarmStepChannel(int) { }
uint32_t IRunBreaks::IsBreakChannelAtPc(int, uint32_t) { return 0; }
void IRunBreaks::SuspendChannels(int) { }
void IRunBreaks::ResumeChannels(int) { }
bool IRunBreaks::IsSoftBreakInstruction(uint16_t) { return false; }
uint32_t IRunBreaks::LookUpSoftBreakAtPc(uint32_t) { return 0; }
uint32_t IRunBreaks::TakeSoftBreakAtPc(uint32_t) { return 0; }
void IRunBreaks::TakeSoftBreak(uint32_t) { }
void IRunBreaks::ReplantSoftBreak(uint32_t) { }

bool IRunNotices::IsStatementAddress(uint32_t) { return true; }
bool IRunNotices::IsStepEnd(int, uint32_t address) { return IsStatementAddress(address); }
void IRunNotices::BeginLineStep(int, uint32_t) { }
ELineStepVerdict IRunNotices::JudgeLineStep(int core, uint32_t pc)
{
    return IsStepEnd(core, pc) ? LINE_STEP_ENDS : LINE_STEP_GOES_ON;
}
void IRunNotices::ReportEngineError(EError code, uint32_t detail)
{
    const CError error(code, detail);
    ApplyErrorToTargetState(error);
    PostError(error);
}
bool IRunNotices::SendRunning(CoreSet cores)
{
    const uint32_t message = cores == CORE_SET_CPU0 ? UWM_CPU0_RUNNING
        : cores == CORE_SET_CPU1                    ? UWM_CPU1_RUNNING
                                                    : UWM_CPUS_RUNNING;
    return SendToMainFrame(message);
}
bool IRunNotices::SendStopped(int core)
{
    return SendToMainFrame(core == 0 ? UWM_CPU0_STOPPED : UWM_CPU1_STOPPED);
}

void SetRunBreaks(IRunBreaks* breaks) { Breaks = breaks ? breaks : &NoRunBreaks; }
IRunBreaks& RunBreaks() { return *Breaks.load(); }
void SetRunNotices(IRunNotices* notices) { Notices = notices ? notices : &DefaultRunNotices; }
IRunNotices& RunNotices() { return *Notices.load(); }

// --- Activations ------------------------------------------------------------------------------------

void SetRunToActivation(uint32_t callerStack) { State.runToCallerStack = callerStack; }
uint32_t TakeRunToActivation() { return std::exchange(State.runToCallerStack, 0); }

uint32_t ReadStackPointer()
{
    const int32_t index = FindRegister("R15", 3);
    return index < 0 ? 0 : ReadRegister(static_cast<uint32_t>(index));
}

// --- Link time, reset, end ---------------------------------------------------------------------------

void SendRunParameters()
{
    PushByte(PROBE_RUN_PARAMETER);
    PushByte(0x01);
    PushWord(GetRunWait());
    const uint32_t row = GetBreakVariant();
    const SBreakParameters& parameters = kBreakParameters[row < 6 ? row : 0];
    PushByte(PROBE_BREAK_PARAMETERS_1);
    PushByte(parameters.firstLength);
    PushBytes(parameters.first, parameters.firstLength);
    PushByte(PROBE_BREAK_PARAMETERS_2);
    PushByte(parameters.secondLength);
    PushBytes(parameters.second, parameters.secondLength);
    FlushCommands();
}

void InitRunControl()
{
    SetStopReportReceiver(&SetStopCauseFromReport);
    SendRunParameters();
    RunBreaks().InitStepChannels();
    RunBreaks().InitSoftBreakState();
    State.armed = false;
    if (DualCoreMode == EDualCoreMode::SingleCore) {
        Cpu0().pc = ReadPc();
        return;
    }
    SendCommandByte(static_cast<uint8_t>(PROBE_SELECT_CORE + State.otherCore));
    State.records[State.otherCore].pc = ReadPc();
    SendCommandByte(static_cast<uint8_t>(PROBE_SELECT_CORE + State.currentCore));
    State.records[State.currentCore].pc = ReadPc();
}

uint32_t RefreshStopPc()
{
    CoreStopRecord& record = State.records[State.currentCore];
    record.pc = ReadPc();
    return record.pc;
}

void SendDualCoreMode()
{
    PushByte(PROBE_RUN_PARAMETER);
    PushByte(0x00);
    PushWord(static_cast<uint16_t>(DualCoreMode));
    FlushCommands();
}

namespace {

void SetPcAndStack(uint32_t vectorAddress)
{
    const uint32_t pc = ReadMemoryLong(vectorAddress);
    const uint32_t stack = ReadMemoryLong(vectorAddress + 4);
    WriteBankedGeneralRegister(15, stack);
    WritePc(pc);
}

}  // namespace

void ApplyResetStart()
{
    switch (GetCpuBootVariant()) {
    case 0:
        if (DualCoreMode == EDualCoreMode::SingleCore) {
            SetPcAndStack(0);
            return;
        }
        SendCommandByte(static_cast<uint8_t>(PROBE_SELECT_CORE + State.otherCore));
        SetPcAndStack(0);
        SendCommandByte(static_cast<uint8_t>(PROBE_SELECT_CORE + State.currentCore));
        SetPcAndStack(0);
        return;
    case 1:
        if (DualCoreMode == EDualCoreMode::SingleCore)
            WritePc(kP2ResetVector);
        return;
    case 2:
        if (DualCoreMode == EDualCoreMode::SingleCore)
            SetPcAndStack((ReadMemoryLong(kBootModeRegister) & 3) != 0 ? kP2ResetVector : 0);
        return;
    default: return;
    }
}

namespace {

// 0xFE and its status byte; on 0x80 the step channel and the used channels are disabled, 0x81 is
// left to the caller.
uint8_t ExchangeEndStatus()
{
    PushByte(PROBE_STATUS);
    FlushCommands();
    const uint8_t status = ReceiveByte();
    if (status == PROBE_STATUS_READY) {
        RunBreaks().DisableStepChannel(0);
        RunBreaks().DisableUsedBreakChannels();
        FlushCommands();
    }
    return status;
}

}  // namespace

bool EndRunControl()
{
    const uint8_t status = ExchangeEndStatus();
    if (status == PROBE_STATUS_READY)
        return true;
    if (status == PROBE_STATUS_AWAITS_COMPLETION) {
        const uint8_t completion = PROBE_COMPLETION;
        return LinkWrite(&completion, 1) == 1;
    }
    return false;
}

void EndRunControlQueued()
{
    if (ExchangeEndStatus() == PROBE_STATUS_AWAITS_COMPLETION)
        PushByte(PROBE_COMPLETION);
}

void SendExternalTriggerSetting(const uint8_t setting[4])
{
    PushByte(PROBE_EXTERNAL_TRIGGER);
    for (int i = 0; i < 4; ++i) {
        uint8_t trigger = setting[i];
        if (DualCoreMode == EDualCoreMode::SingleCore && (trigger & 0x03) != 0 && (trigger & 0x0C) == 0)
            trigger |= 0x04;  // a single core: the trigger breaks CPU0
        PushByte(trigger);
    }
    FlushCommands();
}

void SendForceStop() { SendCommandByte(PROBE_FORCE_STOP); }

uint16_t ReadTriggerNumber()
{
    PushByte(PROBE_TRIGGER_NUMBER);
    PushByte(0x00);
    FlushCommands();
    return ReceiveWord();
}

void ReadRunTime(RunTime& time)
{
    uint64_t ticks = 0;
    auto load48 = [](const uint8_t* bytes) {
        uint64_t value = 0;
        for (int i = 0; i < 6; ++i)
            value = value << 8 | bytes[i];
        return value;
    };
    if (DualCoreMode == EDualCoreMode::SingleCore) {
        PushByte(PROBE_RUN_TIMER);
        FlushCommands();
        ticks = load48(ReceiveReply(6));
    } else {
        PushByte(PROBE_RUN_TIMER_DUAL);
        FlushCommands();
        const uint8_t* reply = ReceiveReply(12);
        ticks = load48(reply + 6) - load48(reply);
    }
    const uint64_t rate = GetTransportKind() == ETransportKind::UsbDll ? 5000000 : 1000000;
    const uint64_t seconds = ticks / rate;
    const uint64_t fraction = ticks % rate;
    time.microseconds = static_cast<uint32_t>(rate == 5000000 ? fraction / 5 : fraction);
    time.hours = static_cast<uint32_t>(seconds / 3600);
    time.minutes = static_cast<uint32_t>((seconds / 60) % 60);
    time.seconds = static_cast<uint32_t>(seconds % 60);
}

// --- Stop records -------------------------------------------------------------------------------------

uint32_t GetStopPc() { return State.records[State.currentCore].pc; }
int32_t GetStopCause() { return State.records[State.currentCore].cause; }

CoreStopRecord& SelectRunControlCore(int core)
{
    core = core == 1 ? 1 : 0;
    if (core != State.currentCore) {
        State.otherCore = State.currentCore;
        State.currentCore = core;
    }
    return State.records[core];
}

int GetRunControlCore() { return State.currentCore; }
CoreStopRecord& GetCoreStopRecord(int core) { return State.records[core == 1 ? 1 : 0]; }
bool IsRunControlArmed() { return State.armed; }

int32_t StopCauseFromReason(uint8_t reason) { return reason < 13 ? StopReasonTable[reason] : -1; }

void ResetRunControlState() { State = SRunControlState(); }

// --- Probe run and step commands -----------------------------------------------------------------------

void SetStopCauseFromReport(uint8_t reason)
{
    Cpu0().cause = StopCauseFromReason(reason);
    Cpu0().pc = ReadPendingLong();
    LinuxAwareness().TrackApplicationAfterStop();
}

void SetStopCauseWithWord(uint8_t reason)
{
    Cpu0().cause = StopCauseFromReason(reason);
    Cpu0().pc = ReadPendingLong();
    Cpu0().word = ReadPendingWord();
}

void SetStopCauseReadWord(uint8_t reason)
{
    SetStopCauseFromReport(reason);
    Cpu0().word = ReadMemoryWord(Cpu0().pc);
}

bool WaitStopReportByte(uint8_t& byte)
{
    const CTimeout timeout(kFirstReportWaitMs);
    for (;;) {
        if (LinkReadAvailable(&byte, 1) == 1)
            return true;
        if (timeout.IsExpired())
            return false;
        LinkWaitReadable(kLinkWaitSliceMs);
    }
}

void StepFromStop(SRunCommand command)
{
    StepChannelAnyAddress();
    SendRunCommand(command);
    uint8_t byte = 0;
    if (WaitStopReportByte(byte)) {
        if (TakeReportByte(byte, command.report))
            return;
    } else {
        ReportEngineError(ERR_TARGET_TIMEOUT_NOTICE, 0);
    }
    WaitForStopReport(command);
}

void GoAndWait(SRunCommand command)
{
    SendRunCommand(command);
    WaitForStopReport(command);
}

bool StepAndWait(SRunCommand command)
{
    SendRunCommand(command);
    WaitForStopReport(command);
    return Cpu0().cause != STOP_STEP;
}

void WaitForStop(SRunCommand command) { WaitForStopReport(command); }

uint32_t DecodeNextPcFromStop() { return DecodeNextPcAt(Cpu0().pc, Cpu0().word); }
uint32_t DecodeNextPcAtStop() { return DecodeNextPcAt(Cpu0().pc, ReadMemoryWord(Cpu0().pc & ~1u)); }

// --- Drivers, rows 0-2 ----------------------------------------------------------------------------------

void RunFromStop() { RunFromStopWith(kRows012); }
void StepToAddress(uint32_t address) { StepToAddressWith(kRows012, address); }
void StepInstruction() { StepInstructionWith(kRows012); }
void StepOverInstruction() { StepOverInstructionWith(kRows012); }
void StepIntoLine() { StepIntoLineWith(kRows012); }
void StepInstructions(uint32_t count) { StepInstructionsWith(kRows012, count); }

void StepIntoLineByWord()
{
    const SRunCommand step = kRows012.stepWithWord;
    bool atBreak = false;
    CLineStepOfCpu0 line(false);
    line.BeforeInstructionAtPc();
    StepFromStop(step);
    if (StoppedByStep() && !line.EndsAt(Cpu0().pc)) {
        Arm();
        for (;;) {
            if (RunBreaks().IsSoftBreakInstruction(Cpu0().word)) {
                // The next instruction is a planted break: stop in front of it.
                Cpu0().cause = STOP_SOFT_BREAK;
                atBreak = true;
                break;
            }
            line.BeforeInstruction(Cpu0().word);
            if (StepAndWait(step) || line.EndsAt(Cpu0().pc))
                break;
        }
        Disarm();
    }
    FinishDriver(!atBreak);
}

void StepOverLine()
{
    const CLineStepOfCpu0 line(true);
    uint32_t next = DecodeNextPcAtStop();
    StepFromStop(kRows012.step);
    if (!StoppedByStep()) {
        FinishDriver();
        return;
    }
    Arm();
    DisarmStepChannel();
    bool ended = false;
    if (Cpu0().pc != next)
        ended = RunToReturnAddress(next, kRows012.step);
    while (!ended && !line.EndsAt(Cpu0().pc)) {
        next = DecodeNextPcAtStop();
        ended = StepOverInstructionAt(next, kRows012.step);
    }
    Disarm();
    FinishDriver();
}

void StepOutOfFunction() { StepOutOfFunctionWith(kRows012.stepWithWord, &DecodeNextPcFromStop); }

void StepOutOfFunctionLinux()
{
    // The word at each stop comes from memory, through the Linux address hooks.
    StepOutOfFunctionWith(kStepMemoryWord, &DecodeNextPcFromStop);
}

// --- Drivers, row 3 -------------------------------------------------------------------------------------

void RunFromStopAlt() { RunFromStopWith(kRow3); }
void StepToAddressAlt(uint32_t address) { StepToAddressWith(kRow3, address); }
void StepInstructionAlt() { StepInstructionWith(kRow3); }
void StepOverInstructionAlt() { StepOverInstructionWith(kRow3); }
void StepIntoLineAlt() { StepIntoLineWith(kRow3); }
void StepInstructionsAlt(uint32_t count) { StepInstructionsWith(kRow3, count); }

void StepOverLineAlt()
{
    const SRunCommand step = kRow3.step;
    const CLineStepOfCpu0 line(true);
    const uint32_t next = DecodeNextPcAtStop();
    StepFromStop(step);
    if (!StoppedByStep()) {
        FinishDriver();
        return;
    }
    if (Cpu0().pc == next) {
        if (line.EndsAt(Cpu0().pc)) {
            FinishDriver();
            return;
        }
        Arm();
    } else {
        Arm();
        DisarmStepChannel();
        if (RunToReturnAddress(next, step) || line.EndsAt(Cpu0().pc)) {
            Disarm();
            FinishDriver();
            return;
        }
        StepChannelAnyAddress();
    }
    StepAnyAddressUntil(step, &DecodeNextPcAtStop, [&line] { return line.EndsAt(Cpu0().pc); });
    Disarm();
    FinishDriver();
}

void StepOutOfFunctionAlt()
{
    const SRunCommand step = kRow3.stepWithWord;
    ClearNextPcReturnFlag();
    const uint32_t next = DecodeNextPcAtStop();
    const bool firstIsReturn = GetNextPcReturnFlag();
    StepFromStop(step);
    if (!StoppedByStep() || (Cpu0().pc == next && firstIsReturn)) {
        FinishDriver();
        return;
    }
    Arm();
    if (Cpu0().pc != next) {
        DisarmStepChannel();
        if (RunToReturnAddress(next, step) || firstIsReturn) {
            Disarm();
            FinishDriver();
            return;
        }
        StepChannelAnyAddress();
    }
    // The step reply carries the next word: no read of the target per instruction.
    StepAnyAddressUntil(step, &DecodeNextPcFromStop, [] { return GetNextPcReturnFlag(); });
    Disarm();
    FinishDriver();
}
