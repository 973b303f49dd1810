/*
 * Drives the connection from start-up to shutdown: it starts the worker, opens the probe link,
 * applies a CPU definition with its setup values, links the target and tells the frames what
 * changed. Progress is kept in the shared target state bits, which the functions test through Has
 * before they touch the probe or send a refresh. Work on the link happens while the worker is
 * parked or back in its idle loop, and a CLinkHandOver or a restart of the idle job ends it.
 * Failures arrive as CError, are caught here and go to ReportError, so callers see a bool or
 * nothing. CExecutionSetupSettings offers the same functions to the profile code.
 */
#include "execution/ExecutionControl.h"

#include "execution/BreakCommands.h"
#include "execution/BreakTable.h"
#include "execution/CommandFile.h"
#include "execution/JobFrame.h"
#include "execution/LinkHandOver.h"
#include "execution/Neighbours.h"
#include "execution/NextPc.h"
#include "execution/RunControl.h"
#include "execution/RunJobs.h"
#include "execution/Worker.h"
#include "execution/WorkerJobs.h"
#include "foundation/AppMessages.h"
#include "probe/HudiLink.h"
#include "probe/Link.h"
#include "probe/TargetEndian.h"
#include "probe/TargetRegister.h"
#include "probe/Transport.h"
#include "res/StringTable.h"
#include "shell/core/ExecutionDialogs.h"
#include "shell/core/FrameFacade.h"

#include <atomic>

namespace {

constexpr uint32_t kMsgSetupRead = 2021;
constexpr uint32_t kMsgSpecialKeyCode = 2051;
constexpr uint32_t kMsgEraseWarning = 2141;
// Compared with the low half of the key code alone; ConfirmKeyCodeErase does not look at the high
// half.
constexpr uint64_t kErasingKeyCodeLow = 0x00000000FFFFFFFFull;

// True just while the System Setup dialog runs, not while its values are applied afterwards.
// Atomic, so a read through IsSystemSetupOpen from another thread is well defined.
std::atomic<bool> SystemSetupOpen{false};

// All the given bits must be set, not just one: asked for TS_SETUP_READ | TS_LINKAGE_CONNECTED
// with only the first present, it answers false.
bool Has(uint32_t bits) { return (GetTargetState() & bits) == bits; }

bool IsDualCore() { return DualCoreMode != EDualCoreMode::SingleCore; }

// Takes a snapshot by value, so ApplySystemSetup can still put back the old settings after the
// dialog has changed the live ones.
SSystemSetupValues CurrentSetupValues()
{
    SSystemSetupValues values;
    values.cpuName = GetCpuFileName();
    values.bigEndian = TargetBigEndian;
    values.keyCodeHigh = GetKeyCode().high;
    values.keyCodeLow = GetKeyCode().low;
    values.jtagClockIndex = GetJtagClockIndex();
    values.systemClock = GetSystemClock();
    values.sharedProgram = ProgramSlots().IsSharedProgramMode();
    values.linuxMode = LinuxAwareness().IsLinuxModeEnabled();
    return values;
}

// Sets the values that accompany a CPU definition but does not load the definition; each caller
// reads or loads it first. Shared-program and Linux mode are not covered either, so
// ApplySystemSetup sets those itself.
void ApplySetupValues(const char* cpuName, bool bigEndian, const SKeyCode& keyCode, uint32_t jtagClockIndex,
                      uint32_t systemClock)
{
    SetTargetEndian(bigEndian);
    SetKeyCode(keyCode);
    SetJtagClockIndex(jtagClockIndex);
    SetSystemClock(systemClock);
    (void)cpuName;
}

bool HasProgram(int core) { return Has(core == 0 ? TS_PROGRAM_CPU0 : TS_PROGRAM_CPU1); }

}  // namespace

// --- Start and end ------------------------------------------------------------------------------------

bool InitializeTargetControl()
{
    // Everything the worker or a first command may read gets its start value before StartWorker,
    // so no job runs on leftovers of an earlier session.
    ResetTargetState();
    // Sixteen bytes hold the two 64-bit halves of a key code.
    uint8_t record[16];
    KeyCodeToRecord(kSpecialKeyCode, record);
    SetLinkedKeyCode(record);
    SetExternalTriggerSetting(0);
    SetDownloadFlag(false);
    SetCommandFileBeforeDownload(0, true);
    SetCommandFileBeforeDownload(1, true);
    SetMasterCoreSet(CORE_SET_BOTH);
    SelectRunJobRow(0);
    SetBreakRequested(false);
    // The system's error text is fetched straight after the failure, before another call can
    // replace it. TS_CONTROL_STARTED stays clear in that case.
    if (!StartWorker()) {
        ShowLastSystemError();
        return false;
    }
    SetTargetStateBits(TS_CONTROL_STARTED);
    return true;
}

// The worker is stopped before the bits are cleared; in the other order a job still running could
// set some of them again.
void TerminateTargetControl()
{
    StopWorker();
    ClearTargetStateBits(0xFFFFFFFF);
}

// --- Probe link ---------------------------------------------------------------------------------------

bool ConnectLink()
{
    // Each pass either returns or stores an address the user has just entered and tries again, so
    // the loop goes on until a probe answers, the dialog is refused or a link that is not Ether
    // fails.
    for (;;) {
        try {
            OpenLink();
            // Over Ether, what answers at the address must be a probe: anything else (a web
            // server, garbage) is found here, where its address can still be mended.
            if (GetTransportKind() == ETransportKind::Ether)
                IdentifyProbe();
            return true;
        } catch (const CError& error) {
            // Whatever answers at the stored address (no probe, something else, nothing
            // sensible), the Ether setup is offered, so the window can always mend its own
            // address; a link over USB has no address to mend.
            if (error.GetCode() != ERR_ETHER_OPEN) {
                // ERR_ETHER_OPEN skips this block: it is not reported, and the Ether setup alone
                // answers it. Other errors are shown first, and without Ether they end the
                // attempt.
                const bool overEther = GetTransportKind() == ETransportKind::Ether;
                ReportError(error);
                if (!overEther)
                    return false;
                // The Ether setup below is this error's way out: the link error's own follow-up
                // (the advice to check the linkage, then System Setup) would open over it and link
                // again to the very address being mended.
                WithdrawPostedMessage(UWM_LINK_ERROR);
            }
        }
        // OpenLink may have succeeded and only IdentifyProbe failed, so the link is closed and its
        // bits cleared before another address is tried.
        CloseProbeLink();
        ClearTargetStateBits(TS_LINK_OPEN | TS_LINKAGE_CONNECTED);
        const SEtherAddress* stored = GetEtherAddress();
        // Copies, so the dialog edits them without touching the stored address; they are stored
        // only once it is confirmed.
        uint32_t address = stored->address;
        uint32_t port = stored->port;
        IExecutionDialogs* dialogs = GetExecutionDialogs();
        if (!dialogs || !dialogs->RunEtherSetup(address, port))
            return false;
        SetEtherAddress(address, port);
    }
}

// TS_LINKAGE_CONNECTED is cleared on both paths, but the probe link is closed only when the state
// says it is open, so a repeated call does no harm.
void DisconnectLink()
{
    if (Has(TS_LINK_OPEN)) {
        CloseProbeLink();
        ClearTargetStateBits(TS_LINK_OPEN | TS_LINKAGE_CONNECTED);
    } else {
        ClearTargetStateBits(TS_LINKAGE_CONNECTED);
    }
}

// --- Setup ----------------------------------------------------------------------------------------------

bool CheckStoredSystemSetup(const char* cpuName, bool bigEndian, const SKeyCode& keyCode,
                            uint32_t jtagClockIndex, uint32_t systemClock)
{
    try {
        // A read rather than a load: the run-control tables, the job row and TS_SETUP_READ are
        // left alone, unlike in ApplyStoredSystemSetup. If the read throws, none of the values is
        // applied.
        ReadCpuDefinitionFull(cpuName);
        ApplySetupValues(cpuName, bigEndian, keyCode, jtagClockIndex, systemClock);
        return true;
    } catch (const CError& error) {
        ReportError(error);
        return false;
    }
}

bool ApplyStoredSystemSetup(const char* cpuName, bool bigEndian, const SKeyCode& keyCode,
                            uint32_t jtagClockIndex, uint32_t systemClock)
{
    // Cleared before the load, so a definition that fails halfway is not taken for the setup in
    // use.
    ClearTargetStateForLink(TS_SETUP_CLEAR);
    try {
        LoadCpuDefinition(cpuName);
        ApplySetupValues(cpuName, bigEndian, keyCode, jtagClockIndex, systemClock);
        // The core count comes from the definition just loaded, so the frames and the job row can
        // follow only after LoadCpuDefinition.
        SetMultiCoreFrames(IsDualCore());
        ApplyRunControlSetup();
        SelectRunJobRow(static_cast<int>(GetRunVariant()));
        // Set last: the other functions take this bit as proof that the definition, its values and
        // the tables derived from them belong together.
        SetTargetStateBits(TS_SETUP_READ);
        LogMessage(kMsgSetupRead);
        return true;
    } catch (const CError& error) {
        ReportError(error);
        return false;
    }
}

// Rebuilds what depends on the CPU definition and the byte order. Call it after LoadCpuDefinition
// and ApplySetupValues and before TS_SETUP_READ is set; otherwise the next-PC table and the
// program byte order still follow the earlier CPU.
void ApplyRunControlSetup()
{
    MarkRegisterListDirty();
    BuildNextPcTable();
    ProgramSlots().SelectTargetByteOrder();
    SetSynchronizedBreakMessage(DualCoreMode == EDualCoreMode::SplitChannels ? 2047 : 2046);
}

bool ConfirmKeyCodeErase()
{
    // The question is asked only if all four conditions hold; in every other case the answer is
    // yes without a dialog.
    if (Has(TS_SETUP_READ) && SAseBootOptions::HasKeyCode() && !SAseBootOptions::HasDoubleKeyCode() &&
        GetKeyCode().low == kErasingKeyCodeLow)
        return AskYesNo(kMsgEraseWarning);
    return true;
}

bool IsSystemSetupOpen() { return SystemSetupOpen; }

bool ApplySystemSetup()
{
    // A second request while the dialog is open is turned away before CLinkHandOver is built, so
    // it does not disturb the worker or the link held by the first.
    if (SystemSetupOpen)
        return false;
    CLinkHandOver handOver;
    const SSystemSetupValues opening = CurrentSetupValues();
    // Starts as a copy, so whatever the dialog leaves untouched keeps its present value.
    SSystemSetupValues chosen = opening;
    SystemSetupOpen = true;
    IExecutionDialogs* dialogs = GetExecutionDialogs();
    // Without a dialog provider this counts as cancelled.
    const bool confirmed = dialogs && dialogs->RunSystemSetup(opening, chosen);
    SystemSetupOpen = false;

    if (!confirmed) {
        // The dialog's quick reads leave no trace: the values in use come back.
        if (Has(TS_SETUP_READ) && !opening.cpuName.empty()) {
            try {
                // The definition is read back before its values are applied, the same order as in
                // the other setup paths. A failure is shown but does not stop the hand-over below.
                PeekCpuDefinitionNoCheck(opening.cpuName.c_str());
                ApplySetupValues(opening.cpuName.c_str(), opening.bigEndian,
                                 {opening.keyCodeHigh, opening.keyCodeLow}, opening.jtagClockIndex,
                                 opening.systemClock);
            } catch (const CError& error) {
                ReportError(error);
            }
        }
        // Marks the connection lost if the probe no longer answers, so that GiveBack hands over a
        // state that matches the probe.
        CheckLinkageAfterError();
        handOver.GiveBack();
        return false;
    }

    bool result = false;
    try {
        // The old link is closed below whatever it answers. A probe that went away while the state
        // still says connected (a target error, then the link lost) cannot be reset or unlinked:
        // its failure must not keep the new link from opening.
        try {
            UnlinkTarget();
        } catch (const CError&) {
            // The failed unlink may have left this bit set, and the link that it describes is
            // about to be closed.
            ClearTargetStateBits(TS_TARGET_LINKED);
        }
        if (Has(TS_LINK_OPEN)) {
            CloseProbeLink();
            ClearTargetStateBits(TS_LINK_OPEN);
        }
        // Both bits stay clear until the steps below have earned them again. If a step throws
        // before TS_SETUP_READ is set, the setup counts as not read.
        ClearTargetStateBits(TS_SETUP_READ | TS_LINKAGE_CONNECTED);
        if (!chosen.cpuName.empty()) {
            LoadCpuDefinition(chosen.cpuName.c_str());
            ApplySetupValues(chosen.cpuName.c_str(), chosen.bigEndian,
                             {chosen.keyCodeHigh, chosen.keyCodeLow}, chosen.jtagClockIndex,
                             chosen.systemClock);
            ProgramSlots().SetSharedProgramMode(chosen.sharedProgram);
            LinuxAwareness().SetLinuxMode(chosen.linuxMode);
            // The program bits are worked out again after the shared-program mode is set, since
            // that mode may differ from the one they were computed for.
            RecomputeProgramBits();
        }
        // The link is opened even with no CPU chosen, so the probe is connected when
        // ERR_INITIAL_FILE_READ is reported, and the user can choose a CPU next.
        OpenLink();
        if (IsCpuUnsupportedByProbe(GetCpuDisplayName()))
            throw CError(ERR_CPU_NOT_SUPPORTED);
        if (chosen.cpuName.empty())
            throw CError(ERR_INITIAL_FILE_READ);
        // From here on the setup counts as changed, even if linking the target fails below. The
        // function then still returns true, and RedoSystemSetup refreshes the windows for the new
        // CPU.
        result = true;
        SetMultiCoreFrames(IsDualCore());
        ApplyRunControlSetup();
        SelectRunJobRow(static_cast<int>(GetRunVariant()));
        // Set before the target is linked, because the setup is valid whether or not the target
        // answers.
        SetTargetStateBits(TS_SETUP_READ);
        LinkTargetWithKeyCodeRetry(GetKeyCode());
        handOver.ToIdleJob();
    } catch (const CError& error) {
        // Runs before the choice below, which depends on the bit it may clear: the idle job needs
        // a probe that answers, otherwise the worker goes to its plain idle loop. The error is
        // shown only after the hand-over.
        CheckLinkageAfterError();
        if (Has(TS_LINKAGE_CONNECTED))
            handOver.ToIdleJob();
        else
            handOver.ToIdleLoop();
        if (error.GetCode() != ERR_CANCELLED)
            ReportError(error);
    } catch (...) {
        // The exception can be examined only inside its handler, so it is turned into a CError
        // first and shown once the worker has been handed over.
        const CError error = ErrorOfCurrentException();
        handOver.ToIdleLoop();
        ReportError(error);
    }
    return result;
}

void RedoSystemSetup()
{
    if (ApplySystemSetup())
        RefreshAfterSetupChange();
}

// After a link error the worker may still be inside a job, so it is brought back to its idle loop
// before the dialog takes over the link.
void RedoSystemSetupAfterLinkError()
{
    ReturnWorkerToIdle();
    RedoSystemSetup();
}

// Posted instead of called, so the present handler can finish before System Setup opens.
void PostSetupAgain() { PostToMainFrame(UWM_SETUP_AGAIN); }

// The order matters: DetachTarget still needs the probe link to unlink the target, so
// DisconnectLink comes last.
void SuspendTargetSession()
{
    ClearTargetStateForLink(TS_SETUP_CLEAR);
    DetachTarget();
    DisconnectLink();
}

// --- Target link ----------------------------------------------------------------------------------------

void DetachTarget()
{
    ReturnWorkerToIdle();
    try {
        UnlinkTarget();
    } catch (const CError& error) {
        // Reported but not passed on, so SuspendTargetSession goes on to close the link even if
        // the unlink failed.
        ReportError(error);
    }
}

void RelinkAfterExternalProgram()
{
    CLinkHandOver handOver;
    try {
        LinkTargetWithKeyCodeRetry(GetKeyCode());
        handOver.ToIdleJob();
    } catch (const CError& error) {
        try {
            UnlinkTarget();
        } catch (const CError&) {
            // The link is gone already; the first error is the one to show.
        }
        // The worker gets its idle loop, not the idle job, since there is no linked target to
        // poll. This comes before the error is shown.
        handOver.ToIdleLoop();
        if (error.GetCode() != ERR_CANCELLED)
            ReportError(error);
    }
}

void RelinkWithSpecialKeyCode()
{
    ReturnWorkerToIdle();
    try {
        // Uses the fixed key code and leaves the one from the setup as it is; there is no retry
        // with another key here.
        LinkTarget(kSpecialKeyCode);
        // Breaks are programmed before the idle job starts, while the worker is still idle.
        ProgramAllBreaks();
        // The idle job follows the core count, as after every other link.
        RestartIdleJob();
        LogLine(LoadResourceString(kMsgSpecialKeyCode));
        SendToMainFrame(UWM_TARGET_REFRESH);
    } catch (const CError& error) {
        try {
            // A failure here is dropped, so that the error that stopped the relink is the one
            // shown.
            UnlinkTarget();
        } catch (const CError&) {
        }
        ReportError(error);
    }
}

void SetExternalTrigger(const uint8_t setting[4])
{
    if (!Has(TS_SETUP_READ | TS_LINKAGE_CONNECTED))
        return;
    try {
        // The guard's scope ends with the try block, so the link is free again before an error is
        // shown or the setting is stored.
        CLinkGuard link(ELinkOnError::Release);
        SendExternalTriggerSetting(setting);
    } catch (const CError& error) {
        ReportError(error);
        return;
    }
    // Stored only after the probe took it, so a failed send keeps the old value. The first byte is
    // the lowest: {1, 2, 3, 4} becomes 0x04030201.
    SetExternalTriggerSetting(uint32_t(setting[0]) | uint32_t(setting[1]) << 8 | uint32_t(setting[2]) << 16 |
                              uint32_t(setting[3]) << 24);
}

// --- Program and setup notifications -------------------------------------------------------------------

void NotifyCpuChangeAll()
{
    if (!Has(TS_SETUP_READ))
        return;
    // Read once, so the break table and the message agree on the answer.
    const bool changed = IsCpuDefinitionChanged();
    if (changed)
        ClearBreakTable();
    SendToAllMainFrames(UWM_SETUP_CHANGED, changed ? 1 : 0);
}

namespace {

// Shows its own error, so callers need the result only to decide whether to go on;
// RefreshAfterSetupChange stops on false, the others ignore it.
bool ProgramBreaksWithLink()
{
    try {
        CLinkGuard link(ELinkOnError::Release);
        ProgramAllBreaks();
    } catch (const CError& error) {
        ReportError(error);
        return false;
    }
    return true;
}

}  // namespace

void RefreshAfterSetupChange()
{
    if (!Has(TS_SETUP_READ))
        return;
    const bool linuxChanged = LinuxAwareness().TakeLinuxModeChanged();
    const bool cpuChanged = IsCpuDefinitionChanged();
    // With a new CPU the table is emptied and nothing is programmed. With the same CPU the breaks
    // are written again, and a failure ends the refresh before any frame is told.
    if (cpuChanged)
        ClearBreakTable();
    else if (!ProgramBreaksWithLink())
        return;
    if (!IsDualCore()) {
        if (cpuChanged || linuxChanged)
            DropAllPrograms();
        // Shared-program mode needs two cores, so it is switched off here whatever the dialog
        // chose.
        ProgramSlots().SetSharedProgramMode(false);
        SendToMainFrame(UWM_SETUP_CHANGED, cpuChanged ? 1 : 0);
    } else {
        const bool sharedChanged = ProgramSlots().SharedProgramModeChanged();
        const int current = GetCurrentCore();
        // The previous core comes first and the current one last, so the loop ends with the user's
        // core selected again. Both are read before SelectCore changes them.
        const int cores[2] = {GetPreviousCore(), current};
        for (int i = 0; i < 2; ++i) {
            SelectCore(cores[i]);
            if (cpuChanged)
                DropCurrentCoreProgram();
            else if (sharedChanged)
                SendToMainFrame(UWM_PROGRAM_LOADED, HasProgram(cores[i]) ? 1 : 0);
            SendToMainFrame(UWM_SETUP_CHANGED, cpuChanged ? 1 : 0);
            // Only the first core is refreshed here; the second gets its refresh from the lines
            // after the loop, which serve the single-core case too.
            if (i == 0 && Has(TS_TARGET_LINKED))
                SendToMainFrame(UWM_TARGET_REFRESH);
        }
    }
    if (Has(TS_TARGET_LINKED))
        SendToMainFrame(UWM_TARGET_REFRESH);
}

// The frame is told while the program is still in its slot, and the program bits are recomputed
// last, from what remains after the unload.
void DropCurrentCoreProgram()
{
    SendToMainFrame(UWM_PROGRAM_LOADED, 0);
    ProgramSlots().UnloadCurrentProgram();
    RecomputeProgramBits();
}

void DropAllPrograms()
{
    SendToAllMainFrames(UWM_PROGRAM_LOADED, 0);
    ProgramSlots().UnloadAllPrograms();
    LinuxAwareness().LookUpKernelSymbols(false);
    RecomputeProgramBits();
}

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
    // Remembered because the dual-core path selects the other core for a while and must come back.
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
        // The flag is read once before and once after the core switch, and either reading is
        // enough. The breaks are programmed once for both cores.
        if (currentDownloads || GetDownloadFlag())
            ProgramBreaksWithLink();
        if (HasProgram(other))
            SendToMainFrame(UWM_PROGRAM_LOADED, 1);
        if (refresh && Has(TS_TARGET_LINKED))
            SendToMainFrame(UWM_TARGET_REFRESH);
        // Back to the user's core before its own messages go out; the final refresh below is then
        // sent for this core.
        SelectCore(current);
        if (HasProgram(current))
            SendToMainFrame(UWM_PROGRAM_LOADED, 1);
    }
    if (refresh && Has(TS_TARGET_LINKED))
        SendToMainFrame(UWM_TARGET_REFRESH);
}

// --- Profile values ---------------------------------------------------------------------------------------

void CExecutionSetupSettings::GetEtherAddress(uint32_t* address, uint32_t* port)
{
    // The leading :: matters in these members: without it the name finds the member itself, which
    // would call itself or fail to compile.
    const SEtherAddress* stored = ::GetEtherAddress();
    *address = stored->address;
    *port = stored->port;
}
void CExecutionSetupSettings::SetEtherAddress(uint32_t address, uint32_t port)
{
    ::SetEtherAddress(address, port);
}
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
bool CExecutionSetupSettings::IsSharedProgramMode() { return ProgramSlots().IsSharedProgramMode(); }
void CExecutionSetupSettings::SetSharedProgramMode(bool shared)
{
    ProgramSlots().SetSharedProgramMode(shared);
}
bool CExecutionSetupSettings::IsLinuxModeEnabled() { return LinuxAwareness().IsLinuxModeEnabled(); }
void CExecutionSetupSettings::SetLinuxMode(bool enabled) { LinuxAwareness().SetLinuxMode(enabled); }
// The result is dropped because the global function has already shown any error.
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
bool CExecutionSetupSettings::GetCommandFileBeforeDownload(int core)
{
    return ::GetCommandFileBeforeDownload(core);
}
void CExecutionSetupSettings::SetCommandFileBeforeDownload(int core, bool before)
{
    ::SetCommandFileBeforeDownload(core, before);
}
TriggerSetting CExecutionSetupSettings::GetExternalTrigger()
{
    // Zeroed first, then filled in place by the global function.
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
    // Packed like in the global SetExternalTrigger, first byte lowest: {0x10, 0, 0, 1} is kept as
    // 0x01000010.
    SetExternalTriggerSetting(uint32_t(setting[0]) | uint32_t(setting[1]) << 8 | uint32_t(setting[2]) << 16 |
                              uint32_t(setting[3]) << 24);
}
int CExecutionSetupSettings::GetCurrentCore() { return ::GetCurrentCore(); }
bool CExecutionSetupSettings::GetDownloadFlag() { return ::GetDownloadFlag(); }
void CExecutionSetupSettings::SetDownloadFlag(bool download) { ::SetDownloadFlag(download); }
bool CExecutionSetupSettings::ReadProgramJob(const std::string& path)
{
    return ::ReadProgramJob(path.c_str());
}
std::string CExecutionSetupSettings::GetCoreProgramFileName(int core)
{
    return ProgramSlots().GetSlotProgramFileName(core);
}
void CExecutionSetupSettings::ReadLinuxKernelJob(const std::string& path)
{
    ::ReadLinuxKernelJob(path.c_str());
}
std::string CExecutionSetupSettings::GetKernelFileName() { return ProgramSlots().GetKernelFileName(); }
