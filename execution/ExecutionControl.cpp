#include "execution/ExecutionControl.h"

#include "debuginfo/AccessLayer.h"
#include "disasm/Disassembler.h"
#include "foundation/AppMessages.h"
#include "foundation/ProgramChunk.h"
#include "foundation/Thread.h"
#include "probe/HudiLink.h"
#include "probe/Link.h"
#include "probe/TargetEndian.h"
#include "probe/TargetRegister.h"
#include "probe/Transport.h"
#include "res/StringTable.h"
#include "shell/core/ExecutionDialogs.h"
#include "shell/core/FrameFacade.h"
#include "execution/BranchTrace.h"
#include "execution/BreakCommands.h"
#include "execution/BreakTable.h"
#include "execution/CommandFile.h"
#include "execution/DualCoreControl.h"
#include "execution/HardBreak.h"
#include "execution/NextPc.h"
#include "execution/RunCommands.h"
#include "execution/RunControl.h"
#include "execution/SoftBreak.h"
#include "execution/Worker.h"
#include "execution/WorkerJobs.h"

#include <strings.h>

#include <atomic>

namespace {

constexpr uint32_t kResyncFailedPoint = 208;
constexpr uint32_t kMsgSetupRead = 2021;
constexpr uint32_t kMsgLinkageConnected = 2020;
constexpr uint32_t kMsgTargetLinked = 2022;
constexpr uint32_t kMsgSpecialKeyCode = 2051;
constexpr uint32_t kMsgEraseWarning = 2141;
constexpr uint32_t kMsgTrySpecialKeyCode = 2114;
constexpr uint64_t kErasingKeyCodeLow = 0x00000000FFFFFFFFull;

SExecutionNeighbours Neighbours;
std::atomic<bool> SystemSetupOpen{false};

template <class F, class... A>
void Call(F* f, A... arguments)
{
    if (f)
        f(arguments...);
}

bool Has(uint32_t bits) { return (GetTargetState() & bits) == bits; }

bool IsDualCore() { return DualCoreMode != 0; }

bool TargetIsBigEndian() { return TargetBigEndian; }

void InstallStateQueries()
{
    STargetStateQueries queries;
    queries.isSlotProgramLoaded = Neighbours.isSlotProgramLoaded;
    queries.isLinuxModeEnabled = Neighbours.isLinuxModeEnabled;
    queries.isCurrentProgramLoaded = Neighbours.isProgramLoaded;
    queries.isTargetBigEndian = &TargetIsBigEndian;
    SetTargetStateQueries(queries);
}

// The run-control engine reaches the execution control through its neighbours.
bool SendRunningNotice(CoreSet cores)
{
    switch (cores) {
    case CORE_SET_CPU0: return SendCpu0Running();
    case CORE_SET_CPU1: return SendCpu1Running();
    default: return SendCpusRunning();
    }
}
bool SendStoppedNotice(int core) { return core == 0 ? SendCpu0Stopped() : SendCpu1Stopped(); }
bool IsStepEnd(int core, uint32_t address)
{
    if (!IsDualCore())
        return IsStepEndSingleCore(address);
    return core == 0 ? IsStepEndCpu0(address) : IsStepEndCpu1(address);
}

void InstallRunControlWiring()
{
    InstallRunControlNeighbours();
    SRunControlNeighbours n = GetRunControlNeighbours();
    n.isStatementAddress = Neighbours.isStatementAddress;
    n.isStepEnd = &IsStepEnd;
    n.reportEngineError = &ReportEngineError;
    n.sendRunning = &SendRunningNotice;
    n.sendStopped = &SendStoppedNotice;
    n.prepareLinuxRun = Neighbours.prepareLinuxRun;
    n.trackApplicationAfterStop = Neighbours.trackApplicationAfterStop;
    SetRunControlNeighbours(n);
    SetTraceLastPollReplyQuery(Neighbours.getLastPollReply);
}

void SendKeptExternalTrigger()
{
    uint8_t setting[4];
    GetExternalTrigger(setting);
    SendExternalTriggerSetting(setting);
}

SSystemSetupValues CurrentSetupValues()
{
    SSystemSetupValues values;
    values.cpuName = GetCpuFileName();
    values.bigEndian = TargetBigEndian;
    values.keyCodeHigh = GetKeyCode().high;
    values.keyCodeLow = GetKeyCode().low;
    values.jtagClockIndex = GetJtagClockIndex();
    values.systemClock = GetSystemClock();
    values.sharedProgram = Neighbours.isSharedProgramMode && Neighbours.isSharedProgramMode();
    values.linuxMode = Neighbours.isLinuxModeEnabled && Neighbours.isLinuxModeEnabled();
    return values;
}

void ApplySetupValues(const char* cpuName, bool bigEndian, const SKeyCode& keyCode, uint32_t jtagClockIndex,
                      uint32_t systemClock)
{
    SetTargetEndian(bigEndian);
    SetKeyCode(keyCode);
    SetJtagClockIndex(jtagClockIndex);
    SetSystemClock(systemClock);
    (void)cpuName;
}

// The steps after the monitor started, shared by the first link and the re-link.
void FinishTargetLink(const SKeyCode& keyCode)
{
    uint8_t record[16];
    KeyCodeToRecord(keyCode, record);
    SetLinkedKeyCode(record);
    SendDualCoreMode();
    ApplyResetStart();
    InitRunControl();
    Call(Neighbours.initApplicationTracking);
    SetTargetStateBits(TS_LINKED_AND_HALTED);
}

bool HasProgram(int core) { return Has(core == 0 ? TS_PROGRAM_CPU0 : TS_PROGRAM_CPU1); }

}  // namespace

void SetExecutionNeighbours(const SExecutionNeighbours& neighbours)
{
    Neighbours = neighbours;
    InstallStateQueries();
    if (IsTargetControlStarted())
        InstallRunControlWiring();
}

const SExecutionNeighbours& GetExecutionNeighbours() { return Neighbours; }

SExecutionNeighbours GetSystemExecutionNeighbours()
{
    SExecutionNeighbours n = Neighbours;
    n.loadProgramFile = &::LoadProgramFile;
    n.unloadCurrentProgram = &::UnloadCurrentProgram;
    n.unloadAllPrograms = &::UnloadAllPrograms;
    n.readProgramImageWithProgress = [](CMemoryChunk* image, IProgressMonitor* monitor) {
        ::ReadProgramImageWithProgress(*image, monitor);
    };
    n.getProgramAddressRange = [](SCodeRange* range) {
        ::GetProgramAddressRange(*range);
        return ::IsProgramLoaded();
    };
    n.isProgramLoaded = &::IsProgramLoaded;
    n.isSlotProgramLoaded = &::IsSlotProgramLoaded;
    n.getSlotProgramFileName = &::GetSlotProgramFileName;
    n.getKernelFileName = &::GetKernelFileName;
    n.isSharedProgramMode = &::IsSharedProgramMode;
    n.setSharedProgramMode = &::SetSharedProgramMode;
    n.sharedProgramModeChanged = &::SharedProgramModeChanged;
    n.selectProgramSlot = &::SelectProgramSlot;
    n.enterKernelSlot = &::EnterKernelSlot;
    n.leaveKernelSlot = [] { ::LeaveKernelSlot(); };
    n.updateSourcePosition = &::UpdateSourcePosition;
    n.isStatementAddress = &::IsStatementAddress;
    n.selectTargetByteOrder = &::SelectTargetByteOrder;
    n.runStateMachine = &::RunStateMachine;
    n.resetDualCoreRunState = &::ResetDualCoreRunState;
    n.setDualRunToAddress = &::SetDualRunToAddress;
    n.getLastPollReply = &::GetLastPollReply;
    return n;
}

void KeyCodeToRecord(const SKeyCode& keyCode, uint8_t record[16])
{
    for (int i = 0; i < 8; ++i) {
        record[i] = static_cast<uint8_t>(keyCode.high >> (56 - 8 * i));
        record[8 + i] = static_cast<uint8_t>(keyCode.low >> (56 - 8 * i));
    }
}

SKeyCode KeyCodeFromRecord(const uint8_t record[16])
{
    SKeyCode keyCode;
    for (int i = 0; i < 8; ++i) {
        keyCode.high = (keyCode.high << 8) | record[i];
        keyCode.low = (keyCode.low << 8) | record[8 + i];
    }
    return keyCode;
}

// --- Start and end ------------------------------------------------------------------------------------

bool InitializeTargetControl()
{
    ResetTargetState();
    uint8_t record[16];
    KeyCodeToRecord(kSpecialKeyCode, record);
    SetLinkedKeyCode(record);
    SetExternalTriggerSetting(0);
    SetDownloadFlag(false);
    SetCommandFileBeforeDownload(0, true);
    SetCommandFileBeforeDownload(1, true);
    SetMasterCoreSet(CORE_SET_BOTH);
    InstallStateQueries();
    SelectRunJobRow(0);
    SetBreakRequested(false);
    // The CPU definition reader hands the break and trace keywords to their readers.
    InstallBreakpointCpuKeywords();
    InstallTraceCpuKeyword();
    InstallRunControlWiring();
    InstallDualCoreWorkerHooks();
    SetSelectCoreHandler(&SelectCore);
    if (!StartWorker()) {
        ShowLastSystemError();
        return false;
    }
    SetTargetStateBits(TS_CONTROL_STARTED);
    return true;
}

void TerminateTargetControl()
{
    StopWorker();
    SetSelectCoreHandler(nullptr);
    ClearTargetStateBits(0xFFFFFFFF);
}

// --- Probe link ---------------------------------------------------------------------------------------

void OpenLink()
{
    if (Has(TS_LINK_OPEN))
        return;
    OpenProbeLink(SAseBootOptions::UsesResetNotice());
    SetTargetStateBits(TS_LINK_OPEN);
    if (!ResyncProbe())
        throw CError(ERR_TARGET_ERROR, kResyncFailedPoint);
    ReadProbeName();
}

bool ConnectLink()
{
    for (;;) {
        try {
            OpenLink();
            return true;
        } catch (const CError& error) {
            if (error.GetCode() != ERR_ETHER_OPEN) {
                ReportError(error);
                return false;
            }
        }
        CloseProbeLink();
        ClearTargetStateBits(TS_LINK_OPEN | TS_LINKAGE_CONNECTED);
        const SEtherAddress* stored = GetEtherAddress();
        uint32_t address = stored->address;
        uint32_t port = stored->port;
        IExecutionDialogs* dialogs = GetExecutionDialogs();
        if (!dialogs || !dialogs->RunEtherSetup(address, port))
            return false;
        SetEtherAddress(address, port);
    }
}

void DisconnectLink()
{
    if (Has(TS_LINK_OPEN)) {
        CloseProbeLink();
        ClearTargetStateBits(TS_LINK_OPEN | TS_LINKAGE_CONNECTED);
    } else {
        ClearTargetStateBits(TS_LINKAGE_CONNECTED);
    }
}

bool IsCpuUnsupportedByProbe(const char* cpuName)
{
    return GetTransportKind() == ETransportKind::UsbDll && cpuName && strcasecmp(cpuName, "7786") == 0;
}

// --- Setup ----------------------------------------------------------------------------------------------

bool CheckStoredSystemSetup(const char* cpuName, bool bigEndian, const SKeyCode& keyCode, uint32_t jtagClockIndex,
                            uint32_t systemClock)
{
    try {
        ReadCpuDefinitionFull(cpuName);
        ApplySetupValues(cpuName, bigEndian, keyCode, jtagClockIndex, systemClock);
        return true;
    } catch (const CError& error) {
        ReportError(error);
        return false;
    }
}

bool ApplyStoredSystemSetup(const char* cpuName, bool bigEndian, const SKeyCode& keyCode, uint32_t jtagClockIndex,
                            uint32_t systemClock)
{
    ClearTargetStateForLink(TS_SETUP_CLEAR);
    try {
        LoadCpuDefinition(cpuName);
        ApplySetupValues(cpuName, bigEndian, keyCode, jtagClockIndex, systemClock);
        SetMultiCoreFrames(IsDualCore());
        ApplyRunControlSetup();
        SelectRunJobRow(static_cast<int>(GetRunVariant()));
        SetTargetStateBits(TS_SETUP_READ);
        LogMessage(kMsgSetupRead);
        return true;
    } catch (const CError& error) {
        ReportError(error);
        return false;
    }
}

void ApplyRunControlSetup()
{
    MarkRegisterListDirty();
    BuildNextPcTable();
    Call(Neighbours.selectTargetByteOrder);
    SetSynchronizedBreakMessage(DualCoreMode == 2 ? 2047 : 2046);
}

bool ConfirmKeyCodeErase()
{
    if (Has(TS_SETUP_READ) && SAseBootOptions::HasKeyCode() && !SAseBootOptions::HasDoubleKeyCode() &&
        GetKeyCode().low == kErasingKeyCodeLow)
        return AskYesNo(kMsgEraseWarning);
    return true;
}

bool IsSystemSetupOpen() { return SystemSetupOpen; }

bool ApplySystemSetup()
{
    if (SystemSetupOpen)
        return false;
    AcquireLink();
    const SSystemSetupValues opening = CurrentSetupValues();
    SSystemSetupValues chosen = opening;
    SystemSetupOpen = true;
    IExecutionDialogs* dialogs = GetExecutionDialogs();
    const bool confirmed = dialogs && dialogs->RunSystemSetup(opening, chosen);
    SystemSetupOpen = false;

    if (!confirmed) {
        // The dialog's quick reads leave no trace: the values in use come back.
        if (Has(TS_SETUP_READ) && !opening.cpuName.empty()) {
            try {
                PeekCpuDefinitionNoCheck(opening.cpuName.c_str());
                ApplySetupValues(opening.cpuName.c_str(), opening.bigEndian, {opening.keyCodeHigh, opening.keyCodeLow},
                                 opening.jtagClockIndex, opening.systemClock);
            } catch (const CError& error) {
                ReportError(error);
            }
        }
        CheckLinkageAfterError();
        ReleaseLink();
        return false;
    }

    bool result = false;
    try {
        if (Has(TS_LINKAGE_CONNECTED)) {
            ResyncProbe();
            if (Has(TS_TARGET_LINKED))
                EndRunControlQueued();
            ProbeResetTarget();
            CloseTargetLink();
        }
        ClearTargetStateBits(TS_TARGET_LINKED);
        if (Has(TS_LINK_OPEN)) {
            CloseProbeLink();
            ClearTargetStateBits(TS_LINK_OPEN);
        }
        ClearTargetStateBits(TS_SETUP_READ | TS_LINKAGE_CONNECTED);
        if (!chosen.cpuName.empty()) {
            LoadCpuDefinition(chosen.cpuName.c_str());
            ApplySetupValues(chosen.cpuName.c_str(), chosen.bigEndian, {chosen.keyCodeHigh, chosen.keyCodeLow},
                             chosen.jtagClockIndex, chosen.systemClock);
            Call(Neighbours.setSharedProgramMode, chosen.sharedProgram);
            Call(Neighbours.setLinuxMode, chosen.linuxMode);
            RecomputeProgramBits();
        }
        OpenLink();
        if (IsCpuUnsupportedByProbe(GetCpuDisplayName()))
            throw CError(ERR_CPU_NOT_SUPPORTED);
        if (chosen.cpuName.empty())
            throw CError(ERR_INITIAL_FILE_READ);
        result = true;
        SetMultiCoreFrames(IsDualCore());
        ApplyRunControlSetup();
        SelectRunJobRow(static_cast<int>(GetRunVariant()));
        SetTargetStateBits(TS_SETUP_READ);
        LinkTargetWithKeyCodeRetry(GetKeyCode());
        RestartIdleJob();
    } catch (const CError& error) {
        CheckLinkageAfterError();
        if (Has(TS_LINKAGE_CONNECTED))
            RestartIdleJob();
        else
            ReturnWorkerToIdleNoServe();
        if (error.GetCode() != ERR_CANCELLED)
            ReportError(error);
    } catch (...) {
        ReturnWorkerToIdleNoServe();
    }
    return result;
}

void RedoSystemSetup()
{
    if (ApplySystemSetup())
        RefreshAfterSetupChange();
}

void RedoSystemSetupAfterLinkError()
{
    ReturnWorkerToIdle();
    RedoSystemSetup();
}

void PostSetupAgain() { PostToMainFrame(UWM_SETUP_AGAIN); }

void SuspendTargetSession()
{
    ClearTargetStateForLink(TS_SETUP_CLEAR);
    DetachTarget();
    DisconnectLink();
}

// --- Target link ----------------------------------------------------------------------------------------

void LinkTarget(const SKeyCode& keyCode)
{
    ClearTargetStateForLink(TS_LINK_CLEAR);
    OpenLink();
    if (IsCpuUnsupportedByProbe(GetCpuDisplayName()))
        throw CError(ERR_CPU_NOT_SUPPORTED);
    IdentifyProbe();
    SendKeptExternalTrigger();
    SetTargetStateBits(TS_LINKAGE_CONNECTED);
    LogMessage(kMsgLinkageConnected);
    ShowLinkType(static_cast<int>(GetTransportKind()));
    if (!Has(TS_SETUP_READ))
        return;
    InitializeHudiLink();
    CProgramChunk image;
    LoadMonitorProgram(image);
    StartMonitor(image, keyCode);
    FinishTargetLink(keyCode);
    LogMessage(kMsgTargetLinked);
}

void LinkTargetWithKeyCodeRetry(const SKeyCode& keyCode)
{
    try {
        LinkTarget(keyCode);
    } catch (const CError& error) {
        if (error.GetCode() != ERR_KEY_CODE_ERASED)
            throw;
        // The flash was erased by the mismatch: only the special key code can link now.
        if (!AskYesNo(kMsgTrySpecialKeyCode))
            throw CError(ERR_CANCELLED);
        LinkTarget(kSpecialKeyCode);
    }
}

void RelinkTarget(const SKeyCode& keyCode)
{
    ClearTargetStateForLink(TS_RELINK_CLEAR);
    if (!EndRunControl())
        return;
    ProbeResetTarget();
    const CStopwatch sinceReset;
    CProgramChunk image;
    LoadMonitorProgram(image);
    SendLinkStartSequence();
    const uint32_t wait = RelinkWaitTime(sinceReset.GetElapsed(), GetResetPollTime());
    if (wait != 0)
        SleepMilliseconds(wait);
    StartMonitor(image, keyCode);
    FinishTargetLink(keyCode);
}

void UnlinkTarget()
{
    if (Has(TS_LINKAGE_CONNECTED)) {
        ResyncProbe();
        if (Has(TS_TARGET_LINKED))
            EndRunControlQueued();
        ProbeResetTarget();
        CloseTargetLink();
    }
    ClearTargetStateBits(TS_TARGET_LINKED);
}

void DetachTarget()
{
    ReturnWorkerToIdle();
    try {
        UnlinkTarget();
    } catch (const CError& error) {
        ReportError(error);
    }
}

void RelinkAfterExternalProgram()
{
    AcquireLink();
    try {
        LinkTargetWithKeyCodeRetry(GetKeyCode());
        RestartIdleJob();
    } catch (const CError& error) {
        try {
            UnlinkTarget();
        } catch (const CError&) {
            // The link is gone already; the first error is the one to show.
        }
        ReturnWorkerToIdleNoServe();
        if (error.GetCode() != ERR_CANCELLED)
            ReportError(error);
    }
}

void RelinkWithSpecialKeyCode()
{
    ReturnWorkerToIdle();
    try {
        LinkTarget(kSpecialKeyCode);
        ProgramAllBreaks();
        // The idle job follows the core count, as after every other link.
        RestartIdleJob();
        LogLine(LoadResourceString(kMsgSpecialKeyCode));
        SendToMainFrame(UWM_TARGET_REFRESH);
    } catch (const CError& error) {
        try {
            UnlinkTarget();
        } catch (const CError&) {
        }
        ReportError(error);
    }
}

void RestartIdleJob()
{
    ReleaseLink();
    if (!IsDualCore()) {
        RunWorkerJob(&IdlePollJob);
        return;
    }
    Call(Neighbours.resetDualCoreRunState);
    RunWorkerJob(&DualCoreRunJob);
}

void RestartIdleJobKeepingRunState()
{
    ReleaseLink();
    RunWorkerJob(IsDualCore() ? &DualCoreRunJob : &IdlePollJob);
}

void CheckLinkageAfterError()
{
    if (!Has(TS_LINKAGE_CONNECTED))
        return;
    bool answered = false;
    try {
        answered = ResyncProbe();
    } catch (const CError&) {
        answered = false;
    }
    if (!answered)
        ClearTargetStateBits(TS_LINKAGE_CONNECTED);
}

void SetExternalTrigger(const uint8_t setting[4])
{
    if (!Has(TS_SETUP_READ | TS_LINKAGE_CONNECTED))
        return;
    AcquireLink();
    try {
        SendExternalTriggerSetting(setting);
    } catch (const CError& error) {
        ReleaseLink();
        ReportError(error);
        return;
    }
    ReleaseLink();
    SetExternalTriggerSetting(uint32_t(setting[0]) | uint32_t(setting[1]) << 8 | uint32_t(setting[2]) << 16 |
                              uint32_t(setting[3]) << 24);
}

void GetExternalTrigger(uint8_t setting[4])
{
    const uint32_t kept = GetExternalTriggerSetting();
    for (int i = 0; i < 4; ++i)
        setting[i] = static_cast<uint8_t>(kept >> (8 * i));
}

// --- Core switch ---------------------------------------------------------------------------------------

namespace {

void SelectCoreModules(int core)
{
    SelectDisasmCore(core);
    SelectRunControlCore(core);
    SetBreakStatusCore(core);
    SelectSoftBreakCore(core);
    SelectTraceCore(core);
    Call(Neighbours.selectProgramSlot, core);
    SetCurrentMainFrame(core);
}

}  // namespace

void SelectCore(int core)
{
    core &= 1;
    if (core == GetCurrentCore())
        return;
    SetCurrentCoreState(core);
    if (IsDualCore() && Has(TS_LINKAGE_CONNECTED | TS_TARGET_LINKED)) {
        try {
            SuspendWorkerForCoreSwitch();
            SelectProbeCore(static_cast<uint32_t>(core));
            ResumeWorkerAfterCoreSwitch();
        } catch (const CError& error) {
            ResumeWorkerAfterCoreSwitch();
            ReportError(error);
        }
    }
    SelectCoreModules(core);
}

void SelectCoreQuiet(int core)
{
    core &= 1;
    SetCurrentCoreState(core);
    SelectProbeCore(static_cast<uint32_t>(core));
    SelectCoreModules(core);
}

// --- Program and setup notifications -------------------------------------------------------------------

void NotifyCpuChangeAll()
{
    if (!Has(TS_SETUP_READ))
        return;
    const bool changed = IsCpuDefinitionChanged();
    if (changed)
        ClearBreakTable();
    SendToAllMainFrames(UWM_SETUP_CHANGED, changed ? 1 : 0);
}

void RefreshAfterSetupChange()
{
    if (!Has(TS_SETUP_READ))
        return;
    const bool linuxChanged = Neighbours.takeLinuxModeChanged && Neighbours.takeLinuxModeChanged();
    const bool cpuChanged = IsCpuDefinitionChanged();
    if (cpuChanged) {
        ClearBreakTable();
    } else {
        AcquireLink();
        try {
            ProgramAllBreaks();
        } catch (const CError& error) {
            ReleaseLink();
            ReportError(error);
            return;
        }
        ReleaseLink();
    }
    if (!IsDualCore()) {
        if (cpuChanged || linuxChanged)
            DropAllPrograms();
        Call(Neighbours.setSharedProgramMode, false);
        SendToMainFrame(UWM_SETUP_CHANGED, cpuChanged ? 1 : 0);
    } else {
        const bool sharedChanged = Neighbours.sharedProgramModeChanged && Neighbours.sharedProgramModeChanged();
        const int current = GetCurrentCore();
        const int cores[2] = {GetPreviousCore(), current};
        for (int i = 0; i < 2; ++i) {
            SelectCore(cores[i]);
            if (cpuChanged)
                DropCurrentCoreProgram();
            else if (sharedChanged)
                SendToMainFrame(UWM_PROGRAM_LOADED, HasProgram(cores[i]) ? 1 : 0);
            SendToMainFrame(UWM_SETUP_CHANGED, cpuChanged ? 1 : 0);
            if (i == 0 && Has(TS_TARGET_LINKED))
                SendToMainFrame(UWM_TARGET_REFRESH);
        }
    }
    if (Has(TS_TARGET_LINKED))
        SendToMainFrame(UWM_TARGET_REFRESH);
}

void DropCurrentCoreProgram()
{
    SendToMainFrame(UWM_PROGRAM_LOADED, 0);
    Call(Neighbours.unloadCurrentProgram);
    RecomputeProgramBits();
}

void DropAllPrograms()
{
    SendToAllMainFrames(UWM_PROGRAM_LOADED, 0);
    Call(Neighbours.unloadAllPrograms);
    Call(Neighbours.lookUpKernelSymbols, 0);
    RecomputeProgramBits();
}

namespace {

bool ProgramBreaksWithLink()
{
    AcquireLink();
    try {
        ProgramAllBreaks();
    } catch (const CError& error) {
        ReleaseLink();
        ReportError(error);
        return false;
    }
    ReleaseLink();
    return true;
}

}  // namespace

void RefreshAfterSessionLoad()
{
    if (GetDownloadFlag())
        ProgramBreaksWithLink();
    if (HasCurrentCoreProgram())
        SendToMainFrame(UWM_PROGRAM_LOADED, 1);
    if (Has(TS_TARGET_LINKED))
        SendToMainFrame(UWM_TARGET_REFRESH);
}

void NotifyProgramRead(bool refresh)
{
    const int current = GetCurrentCore();
    if (!IsDualCore()) {
        if (GetDownloadFlag())
            ProgramBreaksWithLink();
        if (Has(TS_PROGRAM_CPU0))
            SendToMainFrame(UWM_PROGRAM_LOADED, 1);
    } else {
        const int other = 1 - current;
        const bool currentDownloads = GetDownloadFlag();
        SelectCore(other);
        if (currentDownloads || GetDownloadFlag())
            ProgramBreaksWithLink();
        if (HasProgram(other))
            SendToMainFrame(UWM_PROGRAM_LOADED, 1);
        if (refresh && Has(TS_TARGET_LINKED))
            SendToMainFrame(UWM_TARGET_REFRESH);
        SelectCore(current);
        if (HasProgram(current))
            SendToMainFrame(UWM_PROGRAM_LOADED, 1);
    }
    if (refresh && Has(TS_TARGET_LINKED))
        SendToMainFrame(UWM_TARGET_REFRESH);
}

// --- Errors -----------------------------------------------------------------------------------------------

void ReportError(const CError& error)
{
    if (error.GetCode() == ERR_CANCELLED)
        return;
    ApplyErrorToTargetState(error);
    ShowErrorNow(error);
}

// --- Profile values ---------------------------------------------------------------------------------------

void CExecutionSetupSettings::GetEtherAddress(uint32_t* address, uint32_t* port)
{
    const SEtherAddress* stored = ::GetEtherAddress();
    *address = stored->address;
    *port = stored->port;
}
void CExecutionSetupSettings::SetEtherAddress(uint32_t address, uint32_t port) { ::SetEtherAddress(address, port); }
void CExecutionSetupSettings::SetCpuDirectory(const std::string& folder) { ::SetCpuDirectory(folder); }
std::string CExecutionSetupSettings::GetCpuFileName() { return ::GetCpuFileName(); }
bool CExecutionSetupSettings::IsTargetBigEndian() { return TargetBigEndian; }
void CExecutionSetupSettings::GetSetupKeyCode(uint64_t* high, uint64_t* low)
{
    *high = GetKeyCode().high;
    *low = GetKeyCode().low;
}
uint32_t CExecutionSetupSettings::GetJtagClockIndex() { return ::GetJtagClockIndex(); }
uint32_t CExecutionSetupSettings::GetSystemClock() { return ::GetSystemClock(); }
bool CExecutionSetupSettings::IsSharedProgramMode()
{
    return Neighbours.isSharedProgramMode && Neighbours.isSharedProgramMode();
}
void CExecutionSetupSettings::SetSharedProgramMode(bool shared) { Call(Neighbours.setSharedProgramMode, shared); }
bool CExecutionSetupSettings::IsLinuxModeEnabled()
{
    return Neighbours.isLinuxModeEnabled && Neighbours.isLinuxModeEnabled();
}
void CExecutionSetupSettings::SetLinuxMode(bool enabled) { Call(Neighbours.setLinuxMode, enabled); }
void CExecutionSetupSettings::CheckStoredSystemSetup(const SStoredSetup& setup)
{
    ::CheckStoredSystemSetup(setup.cpuName.c_str(), setup.bigEndian, {setup.keyCodeHigh, setup.keyCodeLow},
                             setup.jtagClockIndex, setup.systemClock);
}
void CExecutionSetupSettings::ApplyStoredSystemSetup(const SStoredSetup& setup)
{
    ::ApplyStoredSystemSetup(setup.cpuName.c_str(), setup.bigEndian, {setup.keyCodeHigh, setup.keyCodeLow},
                             setup.jtagClockIndex, setup.systemClock);
}
std::string CExecutionSetupSettings::GetContextCommandFile(int core) { return ::GetContextCommandFile(core); }
void CExecutionSetupSettings::SetContextCommandFile(int core, const std::string& path)
{
    ::SetContextCommandFile(core, path.c_str());
}
bool CExecutionSetupSettings::GetCommandFileBeforeDownload(int core) { return ::GetCommandFileBeforeDownload(core); }
void CExecutionSetupSettings::SetCommandFileBeforeDownload(int core, bool before)
{
    ::SetCommandFileBeforeDownload(core, before);
}
TriggerSetting CExecutionSetupSettings::GetExternalTrigger()
{
    TriggerSetting setting{};
    ::GetExternalTrigger(setting.data());
    return setting;
}
void CExecutionSetupSettings::SetExternalTrigger(const TriggerSetting& setting)
{
    // At start-up the setting is only kept; it reaches the probe with the next link.
    if (Has(TS_SETUP_READ | TS_LINKAGE_CONNECTED)) {
        ::SetExternalTrigger(setting.data());
        return;
    }
    SetExternalTriggerSetting(uint32_t(setting[0]) | uint32_t(setting[1]) << 8 | uint32_t(setting[2]) << 16 |
                              uint32_t(setting[3]) << 24);
}
int CExecutionSetupSettings::GetCurrentCore() { return ::GetCurrentCore(); }
bool CExecutionSetupSettings::GetDownloadFlag() { return ::GetDownloadFlag(); }
void CExecutionSetupSettings::SetDownloadFlag(bool download) { ::SetDownloadFlag(download); }
bool CExecutionSetupSettings::ReadProgramJob(const std::string& path) { return ::ReadProgramJob(path.c_str()); }
std::string CExecutionSetupSettings::GetCoreProgramFileName(int core)
{
    const char* name = Neighbours.getSlotProgramFileName ? Neighbours.getSlotProgramFileName(core) : nullptr;
    return name ? name : "";
}
void CExecutionSetupSettings::ReadLinuxKernelJob(const std::string& path) { ::ReadLinuxKernelJob(path.c_str()); }
std::string CExecutionSetupSettings::GetKernelFileName()
{
    const char* name = Neighbours.getKernelFileName ? Neighbours.getKernelFileName() : nullptr;
    return name ? name : "";
}
