// The commands the main window handles itself: the program-file dialogs, Read Current And
// Download, Program, the command file, Memory Fill, the execution commands, the pane and toolbar
// toggles and All View Font, with the column and state of their enable tests. The rest goes to the
// code view and then to the application object.

#include "shell/MainWindow.h"

#include "debuginfo/AccessLayer.h"
#include "execution/CommandFile.h"
#include "execution/ExecutionControl.h"
#include "execution/LinuxApplication.h"
#include "execution/RunCommands.h"
#include "execution/TargetState.h"
#include "execution/WorkerJobs.h"
#include "shell/CommandState.h"
#include "shell/SetupCommands.h"
#include "shell/StatusBar.h"
#include "shell/ToolBars.h"
#include "shell/controls/ListCtrlCommon.h"
#include "shell/controls/LogView.h"
#include "shell/controls/PaneFont.h"
#include "shell/core/FrameFacade.h"
#include "views/breaks/BreakView.h"
#include "views/code/SourceView.h"
#include "views/data/MemoryPanes.h"
#include "views/data/MemoryView.h"
#include "views/lists/FunctionView.h"
#include "views/lists/SymbolWindows.h"
#include "views/regs/PeripheralView.h"
#include "views/regs/RegisterView.h"
#include "views/stack/CallFrameView.h"
#include "views/stack/TraceView.h"
#include "views/watch/WatchView.h"

#include <QApplication>
#include <QDockWidget>
#include <QFileDialog>
#include <QMenu>

#include <filesystem>

namespace {

// True for a regular file, or a link to one. An empty path, a directory or a path that can't be
// examined gives false.
bool FileExists(const std::string& path)
{
    // The overload taking an error code reports a failed query through its result instead of
    // throwing, so an unreadable or vanished path counts as no file.
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// The start folder for a file dialog: "/work/app/prog.elf" gives "/work/app". When the file itself
// is gone the result is empty even if its folder still exists, and the dialog then picks its own
// start folder.
QString FolderOf(const std::string& path)
{
    if (!FileExists(path))
        return {};
    return QString::fromStdString(std::filesystem::path(path).parent_path().string());
}

}  // namespace

// CPU1's window is tested first because it counts as one of two whatever its own
// m_dualCoreBehaviour says; only CPU0's window switches columns with that flag.
ECommandColumn CMainFrame::CommandColumn() const
{
    if (m_cpu == 1)
        return ECommandColumn::Cpu1OfTwo;
    return m_dualCoreBehaviour ? ECommandColumn::Cpu0OfTwo : ECommandColumn::SingleCore;
}

QMenu* CMainFrame::createPopupMenu()
{
    // Qt returns null when the window has no toolbars or dock widgets, hence the test below. The
    // caller owns the menu, but the toggle action belongs to its toolbar, so it is taken out of
    // the menu and not deleted.
    QMenu* menu = QMainWindow::createPopupMenu();
    if (menu && CommandColumn() == ECommandColumn::SingleCore)
        menu->removeAction(MasterToolBar()->toggleViewAction());
    return menu;
}

// Gathers a fresh snapshot on each call, including a file system query for the command file, so an
// answer is only as current as the call that asked for it.
SCommandState CMainFrame::CommandState() const
{
    SCommandState state;
    ReadTargetCommandState(&state);
    ReadProgramCommandState(&state);
    state.caretAddress = m_sourceView->HasCaretAddress();
    state.stepOutAllowed = true;
    state.commandFileExists = FileExists(GetContextCommandFile(m_cpu));
    // Both windows are looked up, not just this one, since the enable tests get the active state
    // of each. A CPU without a window counts as not active.
    for (int cpu = 0; cpu < 2; ++cpu) {
        auto* frame = dynamic_cast<CMainFrame*>(GetMainFrame(cpu));
        const bool active = frame && frame->isActiveWindow();
        (cpu == 0 ? state.cpu0WindowActive : state.cpu1WindowActive) = active;
    }
    return state;
}

SCommandUpdate CMainFrame::CommandUpdate(uint32_t command) const
{
    return GetCommandUpdate(command, CommandColumn(), CommandState());
}

bool CMainFrame::IsCommandTargetVisible(uint32_t command) const
{
    // The tests ask isHidden rather than isVisible: a pane behind another tab, or a bar in a
    // window not yet shown, counts as shown because nobody hid it. ExecuteCommand toggles by the
    // same test, so the two agree.
    if (command == kCommandStatusBar)
        return !m_statusBar->isHidden();
    // A toggle command of 0 marks a toolbar without one. Without the first test, command 0 would
    // match such a row.
    for (const SToolBarRow& row : ToolBarTable())
        if (row.toggleCommand != 0 && row.toggleCommand == command)
            return !ToolBarOf(row.toolBar)->isHidden();
    for (const SPaneRow& row : PaneTable())
        if (row.commandId == command)
            return Dock(row.pane) && !Dock(row.pane)->isHidden();
    return false;
}

void CMainFrame::UpdateCommandStates()
{
    if (m_menu)
        m_menu->UpdateCommandStates();
}

QAction* CMainFrame::MenuAction(uint32_t command) const { return m_menu ? m_menu->Action(command) : nullptr; }

void CMainFrame::ExecuteUserCommand(uint32_t command)
{
    // This has to come before ExecuteCommand, which reads the enable state and calls jobs that
    // take no CPU number, such as ReadProgramJob. While the other window does not exist, the
    // current core is left alone.
    if (IsDualCoreWindow() && MainFrameExists(1 - m_cpu))
        MakeOwnCoreCurrent();
    ExecuteCommand(command);
}

// The command goes to the first taker: toolbar toggles, pane toggles, the window's own cases, the
// code view, then the application object. A case that returns ends the search even when it did
// nothing; only the default case passes the command on.
void CMainFrame::ExecuteCommand(uint32_t command)
{
    // A command acts only while its enable test allows it, whatever sent it.
    const SCommandUpdate update = CommandUpdate(command);
    // A command the enable tests don't know is let through, so that the code view or the
    // application object can still handle it.
    if (update.known && !update.enabled)
        return;
    // Toolbar toggle: hidden when shown, shown (without activation) when hidden.
    for (const SToolBarRow& row : ToolBarTable()) {
        if (row.toggleCommand != 0 && row.toggleCommand == command) {
            CMFCToolBarEx* bar = ToolBarOf(row.toolBar);
            bar->setVisible(bar->isHidden());
            return;
        }
    }
    // Pane toggle: hidden when shown, shown and brought forward when hidden.
    for (const SPaneRow& row : PaneTable()) {
        if (row.commandId == command) {
            QDockWidget* dock = Dock(row.pane);
            if (!dock)
                return;
            if (!dock->isHidden())
                dock->hide();
            else
                ActivatePane(dock);
            return;
        }
    }
    // True in CPU1's window at all times, and in CPU0's while dual-core behaviour is on. The
    // execution cases below then call the function for this window's CPU instead of the
    // single-core one.
    const bool dual = CommandColumn() != ECommandColumn::SingleCore;
    switch (command) {
    case kCommandStatusBar: m_statusBar->setVisible(m_statusBar->isHidden()); return;
    case kCommandAllViewFont: ChooseAllViewFont(); return;
    case kCommandDownloadProgram: RunProgramFileDialog(true); return;
    case kCommandReadProgram: RunProgramFileDialog(false); return;
    case kCommandReadCurrentAndDownload: ReadCurrentAndDownload(); return;
    // Only CPU0's window of a pair starts the job for both programs; CPU1's window and a
    // single-core window start the job for one.
    case kCommandProgram:
        if (CommandColumn() == ECommandColumn::Cpu0OfTwo)
            DownloadProgramsJob();
        else
            DownloadProgramJob();
        return;
    case kCommandCommandFile:
        RunCommandFileCommand(m_cpu, m_application->LastPaths().contextFile[m_cpu], this);
        return;
    case kCommandExecuteCommandFile: ExecuteCommandFileJob(); return;
    case kCommandMemoryFill: RunMemoryFillCommand(this); return;
    case kCommandRun:
        if (!dual) {
            // The plain run is the fallback, used only when RunToApplicationMain returns false.
            // The dual-core branch does not try it.
            if (!RunToApplicationMain())
                RunTarget();
        } else {
            m_cpu == 0 ? RunCpu0() : RunCpu1();
        }
        return;
    case kCommandBreak:
        if (!dual)
            BreakTarget();
        else
            m_cpu == 0 ? BreakCpu0() : BreakCpu1();
        return;
    case kCommandStepOver:
        if (!dual)
            StepOver();
        else
            m_cpu == 0 ? StepOverCpu0() : StepOverCpu1();
        return;
    case kCommandStepIn:
        if (!dual)
            StepIn();
        else
            m_cpu == 0 ? StepInCpu0() : StepInCpu1();
        return;
    case kCommandStepOut: StepOutOfFunction(); return;
    case kCommandRunToCaret:
        if (m_sourceView->HasCaretAddress())
            m_sourceView->RunToCaret();
        return;
    case kCommandReset:
        // In a dual-core window the command ends here without a reset and is not offered to the
        // code view or the application object.
        if (!dual)
            ResetTarget();
        return;
    case kCommandNextPane: FocusNextPane(true); return;
    case kCommandPreviousPane: FocusNextPane(false); return;
    // Swallowed here, so these never reach the code view's ExecuteCommand or the application
    // object.
    case kCommandPageUpKey:
    case kCommandPageDownKey:
    case kCommandNew: return;
    default: break;
    }
    // The code view's own commands (modes, history), then the application object.
    if (m_sourceView->ExecuteCommand(command))
        return;
    m_application->OnCommand(command);
}

// Falls through to the execution control also when the dock exists but holds no widget, or one of
// another type, because the cast then gives null.
void CMainFrame::StepOutOfFunction()
{
    // The Call Stack pane decides between running back to its caller row and the execution
    // control's own Step Out; without that pane, the execution control's.
    if (QDockWidget* dock = Dock(EPane::CallStack))
        if (auto* stack = qobject_cast<CCallFrameView*>(dock->widget())) {
            stack->StepOut();
            return;
        }
    StepOut();
}

void CMainFrame::ActivatePane(QDockWidget* dock)
{
    // Shown before its widget is read, because some memory panes are made only when their dock
    // first shows. Raising then brings the dock in front of the others in its tab group.
    dock->show();
    dock->raise();
    QWidget* pane = dock->widget();
    if (!pane)
        return;
    // For a floating pane this is the floating frame, otherwise the main window. Keyboard focus
    // takes effect only in an active window.
    dock->window()->activateWindow();
    // The pane's own widget (a list, a tree) takes the focus where the pane names none.
    QWidget* target = pane->focusProxy() ? pane->focusProxy() : pane;
    // Only the next widget in the focus chain is tried, and only if it lies inside the pane;
    // otherwise the focus could land in a neighbouring pane.
    if (target->focusPolicy() == Qt::NoFocus)
        if (QWidget* child = target->nextInFocusChain(); child && pane->isAncestorOf(child))
            target = child;
    target->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::FocusNextPane(bool forward)
{
    // The code view is always in the list, so the count is at least 1 and the remainders below
    // never divide by zero.
    std::vector<QWidget*> order = {m_codeView};
    // A pane behind another tab is visible to Qt but has an empty visible region, so the second
    // test leaves it out.
    for (const SPaneRow& row : PaneTable())
        if (QDockWidget* dock = Dock(row.pane); dock && dock->isVisible() && !dock->visibleRegion().isEmpty())
            order.push_back(dock);
    const QWidget* focus = QApplication::focusWidget();
    // One past the end means that the focus is in none of the listed widgets.
    size_t current = order.size();
    for (size_t i = 0; i < order.size(); ++i)
        if (focus && (focus == order[i] || order[i]->isAncestorOf(focus)))
            current = i;
    const size_t count = order.size();
    // With four entries, forward from 3 gives 4 % 4 = 0 and back from 0 gives (0 + 4 - 1) % 4 = 3.
    // Adding the count first keeps the unsigned value from going below zero. With no current
    // entry, forward starts at the code view and back at the last pane.
    const size_t next = current == count ? (forward ? 0 : count - 1)
        : forward                        ? (current + 1) % count
                                         : (current + count - 1) % count;
    if (auto* dock = qobject_cast<QDockWidget*>(order[next]))
        ActivatePane(dock);
    else {
        // The focus may come from a floating pane, which is a window of its own, so the main
        // window has to be activated as well.
        activateWindow();
        order[next]->setFocus(Qt::OtherFocusReason);
    }
}

void CMainFrame::RunProgramFileDialog(bool download)
{
    // A reference into the application's stored paths: the assignment after the read is what makes
    // the next dialog start in the new folder. A cancelled dialog leaves the path, the download
    // flag and the loaded program untouched.
    std::string& programPath = m_application->LastPaths().targetFile[m_cpu];
    const QString programs = "Program Files (*.out *.abs *.x *.elf)";
    const QString all = "All Files (*)";
    // Only the preselected filter depends on Linux mode; both filters are offered either way.
    QString selected = IsLinuxModeEnabled() ? all : programs;
    const QString chosen = QFileDialog::getOpenFileName(this, QString(), FolderOf(programPath),
                                                        programs + ";;" + all, &selected);
    if (chosen.isEmpty())
        return;
    // The flag is set and the old program dropped before the read job starts. The panes are told
    // only after the job returns, under a wait cursor.
    SetDownloadFlag(download);
    DropCurrentCoreProgram();
    const std::string path = chosen.toStdString();
    ReadProgramJob(path.c_str());
    programPath = path;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    NotifyProgramRead(download);
    QApplication::restoreOverrideCursor();
}

// Reads the last-used program again without a dialog. A single-core window or CPU1's reads its own
// path; CPU0's window of a pair reads up to two programs, skipping a file that no longer exists.
// The notification at the end is sent in each case, even when both files were skipped.
void CMainFrame::ReadCurrentAndDownload()
{
    if (CommandColumn() != ECommandColumn::Cpu0OfTwo) {
        const std::string path = m_application->LastPaths().targetFile[m_cpu];
        DropCurrentCoreProgram();
        ReadProgramJob(path.c_str());
    } else {
        const SLastPaths& paths = m_application->LastPaths();
        if (FileExists(paths.targetFile[0])) {
            SetDownloadFlag(true);
            DropCurrentCoreProgram();
            ReadProgramJob(paths.targetFile[0].c_str());
        }
        if (!IsSharedProgramMode() && FileExists(paths.targetFile[1])) {
            // Dropping and reading work on the current core, so core 1 is selected around them.
            // Core 0 must be selected again before the notification below, which then finds the
            // same core current as when only the first program was read.
            SelectCore(1);
            SetDownloadFlag(true);
            DropCurrentCoreProgram();
            ReadProgramJob(paths.targetFile[1].c_str());
            SelectCore(0);
        }
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    NotifyProgramRead(true);
    QApplication::restoreOverrideCursor();
}

void CMainFrame::ChooseAllViewFont()
{
    const std::optional<QFont> chosen =
        ChoosePaneFont(this, FontFromLogFont(m_commonFont), EFontChoice::FixedPitchOnly);
    // No value means that the choice was cancelled; the common font and all views stay as they
    // are.
    if (!chosen)
        return;
    m_commonFont = LogFontFromFont(*chosen);
    ApplyAllViewFont(m_commonFont);
}

namespace {

// A pane's own font operation, by the pane's type.
void ApplyPaneFont(QWidget* pane, const SLogFont& font)
{
    // A dock may hold no widget. A pane of a type not listed below is passed over and keeps its
    // font.
    if (!pane)
        return;
    if (auto* registers = qobject_cast<CRegisterView*>(pane))
        registers->SetViewFont(font);
    else if (auto* functions = qobject_cast<CFunctionView*>(pane))
        functions->SetViewFont(font);
    else if (auto* log = qobject_cast<CLogView*>(pane))
        log->SetViewFont(font);
    else if (auto* memory = qobject_cast<CMemoryView*>(pane))
        memory->SetViewFont(font);
    else if (auto* peripherals = qobject_cast<CPeripheralView*>(pane))
        peripherals->SetViewFont(font);
    else if (auto* breaks = qobject_cast<CBreakView*>(pane))
        breaks->SetViewFont(font);
    else if (auto* stack = qobject_cast<CCallFrameView*>(pane))
        stack->SetViewFont(font);
    else if (auto* trace = qobject_cast<CTraceView*>(pane))
        trace->SetViewFont(font);
    else if (auto* watch = qobject_cast<CWatchView*>(pane))
        watch->SetViewFont(font);
}

}  // namespace

// Sets the fonts only; m_commonFont is left to the caller. The memory panes not yet made are made
// first, because the loop over the docks can give the font only to panes that exist.
void CMainFrame::ApplyAllViewFont(const SLogFont& font)
{
    // Every memory pane takes the font and keeps it as its own, shown or not.
    for (CMemoryPaneSlot* slot : m_memorySlots)
        if (slot)
            slot->Make();
    m_sourceView->SetLogFont(font);
    for (const SPaneRow& row : PaneTable())
        if (QDockWidget* dock = Dock(row.pane))
            ApplyPaneFont(dock->widget(), font);
    // The two picker lists sit in tool windows, not in docks, so the loop above misses them.
    // Either may still be null if its window has not been created. The casts give both the common
    // base type that the list needs.
    for (CPickerListView* list :
         {static_cast<CPickerListView*>(m_globalView), static_cast<CPickerListView*>(m_symbolView)})
        if (list)
            list->SetLogFont(font);
}
