/*
 * Decides for each menu or toolbar command whether it is enabled and which check mark it carries,
 * from a snapshot of the debugger's state and the column asked for. GetCommandUpdate is one switch
 * over the command ids: ByColumn picks between three tests, and Enabled is used directly where the
 * column makes no difference. Pane toggles are found through the pane table once no case has
 * matched. Nothing is changed or remembered here, so the answer is only as current as the state
 * passed in.
 */
#include "shell/core/CommandRules.h"

#include "shell/core/FramePanes.h"

namespace {

using C = ECommandColumn;

SCommandUpdate Enabled(bool enabled, ECheck check = ECheck::None)
{
    // The first field is true for a disabled command too, which keeps it apart from the
    // default-constructed answer given for an unknown id.
    return SCommandUpdate{true, enabled, check};
}

ECheck CheckedWhen(bool on) { return on ? ECheck::On : ECheck::Off; }

// A test per column: single-core, CPU0 of two, CPU1 of two.
SCommandUpdate ByColumn(C column, bool single, bool cpu0, bool cpu1)
{
    // The caller has already worked out all three tests; this only selects one, and the result
    // never carries a check mark.
    switch (column) {
    case C::SingleCore: return Enabled(single);
    case C::Cpu0OfTwo: return Enabled(cpu0);
    case C::Cpu1OfTwo: return Enabled(cpu1);
    }
    // Reached only by a column value outside the three enumerators, which is treated as
    // single-core.
    return Enabled(single);
}

}  // namespace

bool IsPaneToggleCommand(uint32_t command) { return PaneRowOfCommand(command) != nullptr; }

SCommandUpdate GetCommandUpdate(uint32_t command, ECommandColumn column, const SCommandState& s)
{
    const bool linuxOn = s.linuxMode;
    // Speaks for the current core alone; rules that need every core stopped use allCoresStopped
    // instead.
    const bool stopped = s.currentCoreStopped;
    switch (command) {
    // ---- File ----------------------------------------------------------------------------------
    case kCommandDownloadProgram:
        // Linux mode blocks only the single-core column. With all cores stopped and a shared
        // program, CPU0 may download and CPU1 may not.
        return ByColumn(column, stopped && !linuxOn, s.allCoresStopped,
                        s.allCoresStopped && !s.sharedProgram);
    case kCommandReadProgram:
        // Unlike the download, reading is also allowed in Linux mode on a single core, provided
        // kernelTaskList is set.
        return ByColumn(column, stopped && (!linuxOn || s.kernelTaskList), s.allCoresStopped,
                        s.allCoresStopped && !s.sharedProgram);
    case kCommandFlashWriter:
    case kCommandModuleFileMaker: {
        // Here Linux mode blocks the CPU0 column as well, since both columns share the test.
        const bool test = s.allCoresStoppedWithProgram && !linuxOn;
        return ByColumn(column, test, test, false);
    }
    case kCommandLoadMemory:
    case kCommandSaveMemory:
    case kCommandSaveSession: return ByColumn(column, stopped, stopped, false);
    // Asks that no core be running, while saving a session asks that the current core be stopped.
    case kCommandReadSession: return ByColumn(column, !s.anyCoreRunning, !s.anyCoreRunning, false);
    case kCommandExit: return ByColumn(column, true, true, false);
    // ---- Setup ---------------------------------------------------------------------------------
    case kCommandCommandFile: return Enabled(stopped);
    case kCommandProgram:
        return ByColumn(column, s.currentCoreStoppedWithProgram && !linuxOn, s.allCoresStoppedWithProgram,
                        false);
    case kCommandMemoryFill:
        return ByColumn(column, stopped && !linuxOn, s.allCoresStopped, s.allCoresStopped);
    case kCommandLinuxKernel: return Enabled(linuxOn && stopped);
    case kCommandSystemSetup: return ByColumn(column, !s.anyCoreRunning, !s.anyCoreRunning, false);
    case kCommandEtherSetup: return ByColumn(column, true, true, false);
    case kCommandTriggerSetup: return ByColumn(column, stopped, s.allCoresStopped, false);
    // ---- Execution -----------------------------------------------------------------------------
    case kCommandRun: return ByColumn(column, stopped, s.canRunCpu0, s.canRunCpu1);
    // The single-core column needs a running core, the reverse of Run and the steps, which need a
    // stopped one.
    case kCommandBreak:
        return ByColumn(column, s.anyCoreRunning && s.canControlApplication, s.canBreakCpu0, s.canBreakCpu1);
    case kCommandStepOver:
    case kCommandStepIn:
        // Stepping on a single core also needs canControlApplication, which Run does not test.
        return ByColumn(column, stopped && s.canControlApplication, s.canRunCpu0, s.canRunCpu1);
    case kCommandStepOut:
        // The step conditions of each column, with stepOutAllowed added to all three.
        return ByColumn(column, stopped && s.stepOutAllowed && s.canControlApplication,
                        s.canRunCpu0 && s.stepOutAllowed, s.canRunCpu1 && s.stepOutAllowed);
    case kCommandRunToCaret:
        // Both CPU columns share one test. With targetReady and caretAddress true but
        // canControlApplication false, they are enabled and the single-core column is not.
        return ByColumn(column, s.targetReady && s.caretAddress && s.canControlApplication,
                        s.targetReady && s.caretAddress, s.targetReady && s.caretAddress);
    // Offered only in the single-core column; on two cores kCommandMasterReset covers the same
    // targetReady test.
    case kCommandReset: return ByColumn(column, s.targetReady, false, false);
    // ---- View ----------------------------------------------------------------------------------
    case kCommandFileToolBar:
    case kCommandExecutionToolBar:
    case kCommandViewToolBar:
    // ECheck::Visibility stands in for On or Off, because this function has no test of whether a
    // bar is shown.
    case kCommandStatusBar: return Enabled(true, ECheck::Visibility);
    case kCommandAllViewFont: return Enabled(true);
    // ---- Help ----------------------------------------------------------------------------------
    case kCommandAbout:
    case kCommandHomePage: return Enabled(true);
    // ---- Master Control ------------------------------------------------------------------------
    // The reset, run, break and steps of both cores act only on a CPU with two cores.
    case kCommandMasterReset: return ByColumn(column, false, s.targetReady, s.targetReady);
    case kCommandMasterRun:
    case kCommandMasterStepOver:
    case kCommandMasterStepIn: return ByColumn(column, false, s.canMasterRun, s.canMasterRun);
    case kCommandMasterBreak: return ByColumn(column, false, s.canMasterBreak, s.canMasterBreak);
    // The set is compared for equality, not bit by bit: a value of 3 checks only the all-CPU item
    // and leaves the CPU0 and CPU1 items unchecked.
    case kCommandCpu0Control: return Enabled(true, CheckedWhen(s.masterCoreSet == 1));
    case kCommandCpu1Control: return Enabled(true, CheckedWhen(s.masterCoreSet == 2));
    case kCommandAllCpuControl: return Enabled(true, CheckedWhen(s.masterCoreSet == 3));
    // The two window items are tested separately, so their check marks do not exclude each other
    // here.
    case kCommandCpu0Window: return Enabled(true, CheckedWhen(s.cpu0WindowActive));
    case kCommandCpu1Window: return Enabled(true, CheckedWhen(s.cpu1WindowActive));
    // ---- Without a menu item -------------------------------------------------------------------
    case kCommandSoftBreakAction: return Enabled(s.allCoresStopped, CheckedWhen(s.softBreakAction));
    case kCommandReadCurrentAndDownload:
        return ByColumn(column, s.allCoresStoppedWithProgram, s.allCoresStoppedWithProgram, false);
    // Needs the command file to exist as well, whereas kCommandCommandFile needs only the stopped
    // core.
    case kCommandExecuteCommandFile: return Enabled(stopped && s.commandFileExists);
    case kCommandPreviousCodeMode:
    case kCommandNextCodeMode:
    case kCommandGoBack:
    case kCommandGoForward:
    case kCommandGoOldest:
    case kCommandGoNewest:
    case kCommandPageUpKey:
    case kCommandPageDownKey:
    case kCommandNew:
    case kCommandNextPane:
    case kCommandPreviousPane:
    // These stay enabled in every state and column, so this table does not tell whether there is
    // anywhere to go back or forward to.
    case kCommandLoadSession: return Enabled(true);
    default:
        // Looked up only after every case has failed, so a case label added for a pane's command
        // would take precedence over this rule.
        if (IsPaneToggleCommand(command))
            return Enabled(true, ECheck::Visibility);
        return SCommandUpdate{};
    }
}
