/*
 * Builds and runs the main window of one core, CPU0 or CPU1, around a code view, docked panes,
 * toolbars and two symbol pickers. The constructor registers the window and creates its parts;
 * PostCreate then has to run before a symbol is picked or looked up, because it makes the pickers
 * and asks for the first load of settings. Most later work arrives on m_queue, where OnMessage
 * passes it to the panes, the status bar or the application interface. Session loading and saving
 * take one of three paths: a single window, CPU0 or CPU1. The two windows share one current core,
 * so code that depends on it selects the core first.
 */
#include "shell/MainWindow.h"
#include "shell/controls/ScreenPlace.h"

#include "debuginfo/AccessLayer.h"
#include "debuginfo/SymbolIndex.h"
#include "execution/BreakCommands.h"
#include "execution/CoreSwitch.h"
#include "execution/ErrorRecovery.h"
#include "execution/ExecutionControl.h"
#include "execution/RunCommands.h"
#include "execution/TargetState.h"
#include "execution/Worker.h"
#include "foundation/AppMessages.h"
#include "foundation/Error.h"
#include "probe/Link.h"
#include "res/StringTable.h"
#include "shell/AboutDialog.h"
#include "shell/AddressDialog.h"
#include "shell/AppIcon.h"
#include "shell/ProgramVersion.h"
#include "shell/QtMessagePump.h"
#include "shell/StatusBar.h"
#include "shell/SymbolPicker.h"
#include "shell/ToolBars.h"
#include "shell/WindowLayout.h"
#include "shell/controls/LogView.h"
#include "shell/core/DualCoreFrames.h"
#include "shell/core/FrameDisplay.h"
#include "shell/core/FrameFacade.h"
#include "shell/core/MessageBox.h"
#include "shell/core/ProfileStore.h"
#include "views/breaks/BreakDialogs.h"
#include "views/breaks/BreakView.h"
#include "views/breaks/core/SessionBreaks.h"
#include "views/code/SourceBar.h"
#include "views/code/SourceView.h"
#include "views/data/MemoryPanes.h"
#include "views/lists/FunctionView.h"
#include "views/lists/SymbolWindows.h"
#include "views/regs/PeripheralView.h"
#include "views/regs/RegisterView.h"
#include "views/stack/CallFrameView.h"
#include "views/stack/TraceView.h"
#include "views/watch/WatchView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QLabel>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// StepSymbolWalk also compares the status bar's text with this string to see whether the bar is
// free for its progress.
constexpr uint32_t kStringReady = 2000;
constexpr uint32_t kStringRunning = 2004;
constexpr uint32_t kStringCheckLinkage = 2002;
constexpr uint32_t kStringEndianMismatch = 2013;
constexpr uint32_t kStringTitle = 128;
constexpr uint32_t kStringSymbol = 152;
constexpr uint32_t kStringGlobal = 153;

constexpr int kExecutionToolBar = static_cast<int>(EToolBar::Execution);

QString ResourceText(uint32_t id) { return QString::fromUtf8(LoadResourceString(id)); }

// The switch has no default, so the compiler can warn about a side left out. The last return
// serves a value outside the enum.
Qt::DockWidgetArea AreaOf(EDockSide side)
{
    switch (side) {
    case EDockSide::Left: return Qt::LeftDockWidgetArea;
    case EDockSide::Right: return Qt::RightDockWidgetArea;
    case EDockSide::Top: return Qt::TopDockWidgetArea;
    case EDockSide::Bottom: return Qt::BottomDockWidgetArea;
    }
    return Qt::BottomDockWidgetArea;
}

}  // namespace

// A null application is replaced by the m_noApplication member, so calls through m_application
// need no null test. The menu is built last because it takes in the actions of the toolbars
// created before it.
CMainFrame::CMainFrame(int cpu, IFrameApplication* application)
    : m_cpu(cpu),
      m_application(application ? application : &m_noApplication),
      m_queue(std::make_shared<CMessageQueue>()),
      m_layout(GetProfile(), cpu)
{
    // Registered before anything that can fail, so a failure never leaves a half-known window.
    m_queue->SetHandler([this](const SMessage& message) { return OnMessage(message); });
    RegisterMainFrame(cpu, this);
    SetMainFrameWindowCreated(cpu, true);
    CQtMessagePump::Instance().Attach(m_queue);

    setObjectName(cpu == 0 ? "TevrinFrameClass" : "TevrinFrameClass1");
    setWindowIcon(ApplicationIcon());
    m_titleBase = ResourceText(kStringTitle);
    setWindowTitle(m_titleBase);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks |
                   QMainWindow::AllowNestedDocks);
    resize(1100, 760);

    // The code view with its source bar fills the middle.
    const SCodeArea code = CreateCodeArea(this);
    code.view->SetAddressDialog(&RunAddressDialog);
    code.view->setObjectName("codeView");
    m_codeView = code.view;
    m_sourceView = code.view;
    setCentralWidget(code.widget);
    m_panes.SetCodeView(code.view);
    connect(code.bar, &CSourceBar::FocusFrameRequested, this, [this] { activateWindow(); });
    // The code view learns its core here, before the other panes exist. PostCreate broadcasts the
    // same message once they are all in place.
    code.view->OnPaneMessage(SMessage{UWM_SET_CPU, static_cast<uintptr_t>(m_cpu), 0, {}});

    CreateToolBars();
    m_statusBar = new CStatusBarEx(this);
    setStatusBar(m_statusBar);

    CreatePanes();
    LayOutPanes();
    // The menus and keys, and the toolbar buttons following the same enable tests.
    m_menu = new CMainMenu(*this, *this);
    for (CMFCToolBarEx* bar : m_toolBars)
        m_menu->AddCommandActions(bar->actions());
}

CMainFrame::~CMainFrame()
{
    // The queue is shared and its handler captures this window, so it is closed before anything
    // else is taken down.
    m_queue->Close();
    // A closed CPU1 window gave up its slot when it closed; a newer one may hold it now.
    if (GetMainFrame(m_cpu) == this) {
        SetMainFrameWindowCreated(m_cpu, false);
        UnregisterMainFrame(m_cpu);
    }
}

namespace {

// The pane's widget put into its dock; the pane itself as the window's relays see it.
template <class TPane> IFramePane* SetPaneWidget(QDockWidget* dock, TPane* pane)
{
    dock->setWidget(pane);
    return pane;
}

}  // namespace

// Makes one dock for each row of the pane table and fills it according to row.pane. That value is
// also the key under which m_panes finds the handler and m_docks the dock, so LayOutPanes can run
// only after this.
void CMainFrame::CreatePanes()
{
    // Set by the Memory1 case and read by the cases for Memory 2 to 8, so the table has to list
    // Memory1 before them. Otherwise their slots would get an invalid, empty size.
    QSize memoryMinimum;
    for (const SPaneRow& row : PaneTable()) {
        const QString caption = ResourceText(row.captionId);
        auto* dock = new CDockablePaneEx(caption, row.commandId, this);
        dock->setWindowIcon(ApplicationIcon());
        // One case per pane (the compiler names a pane left without one).
        IFramePane* handler = nullptr;
        switch (row.pane) {
        case EPane::Log:
            m_log = new CLogView(dock);
            dock->setWidget(m_log);
            handler = m_log;
            break;
        case EPane::Registers: handler = SetPaneWidget(dock, new CRegisterView(dock)); break;
        case EPane::Memory1: {
            CMemoryView* pane = CreateMemoryPane(0, dock);
            handler = SetPaneWidget(dock, pane);
            memoryMinimum = pane->minimumSizeHint();
            break;
        }
        case EPane::Memory2:
        case EPane::Memory3:
        case EPane::Memory4:
        case EPane::Memory5:
        case EPane::Memory6:
        case EPane::Memory7:
        case EPane::Memory8: {
            // Memory 2 to 8 come up floating and hidden: each pane is made when its dock shows.
            const int index = static_cast<int>(row.pane) - static_cast<int>(EPane::Memory1);
            // Memory1 has no slot, so the array starts with Memory2. Memory3, for example, has
            // index 2 and is kept in m_memorySlots[1]. This relies on the eight enum values
            // following one another.
            CMemoryPaneSlot*& slot = m_memorySlots[static_cast<size_t>(index - 1)];
            slot = new CMemoryPaneSlot(index, dock, memoryMinimum);
            handler = slot;
            break;
        }
        case EPane::Peripheral: handler = SetPaneWidget(dock, new CPeripheralView(dock)); break;
        case EPane::Breakpoints: handler = SetPaneWidget(dock, new CBreakView(dock)); break;
        case EPane::CallStack: handler = SetPaneWidget(dock, new CCallFrameView(dock)); break;
        case EPane::BranchTrace: handler = SetPaneWidget(dock, new CTraceView(dock)); break;
        case EPane::Watch:
            m_watch = new CWatchView(dock);
            handler = SetPaneWidget(dock, m_watch);
            break;
        case EPane::Functions:
            m_functions = new CFunctionView(dock);
            handler = SetPaneWidget(dock, m_functions);
            break;
        }
        m_panes.SetPane(row.pane, handler);
        m_docks[static_cast<int>(row.pane)] = dock;
    }
}

void CMainFrame::LayOutPanes()
{
    // Edges first, then Watch beside Breakpoints, then the tabs in their groups (each added tab
    // is shown and brought to the front), then the floating memory panes.
    for (const SPaneRow& row : PaneTable())
        if (row.place == EFirstPlace::DockedAtEdge)
            addDockWidget(AreaOf(row.side), Dock(row.pane));
    addDockWidget(Qt::BottomDockWidgetArea, Dock(EPane::Watch));
    splitDockWidget(Dock(EPane::Watch), Dock(EPane::Breakpoints), Qt::Horizontal);
    for (EPane pane : {EPane::CallStack, EPane::Log, EPane::Memory1, EPane::BranchTrace, EPane::Peripheral}) {
        // The dock named by row.besides has to be in the layout before another can be tabbed onto
        // it, so the order of the list above matters. The tab raised last in a group is the one in
        // front.
        const SPaneRow& row = PaneRow(pane);
        tabifyDockWidget(Dock(row.besides), Dock(pane));
        Dock(pane)->show();
        Dock(pane)->raise();
    }
    for (const SPaneRow& row : PaneTable()) {
        if (row.place != EFirstPlace::FloatingHidden)
            continue;
        QDockWidget* dock = Dock(row.pane);
        // Hidden before it enters the layout, so that it takes no room at the bottom edge. It is
        // then floated, given its rectangle and hidden again, so the window starts without it
        // whatever the steps between did to its visibility.
        dock->hide();
        addDockWidget(Qt::BottomDockWidgetArea, dock);
        dock->setFloating(true);
        dock->setGeometry(kFloatingLeft, kFloatingTop, kFloatingRight - kFloatingLeft,
                          kFloatingBottom - kFloatingTop);
        dock->hide();
    }
    // The numbers are sizes along the given direction: widths for Functions and Registers here,
    // heights for Watch and Breakpoints in the next call.
    resizeDocks({Dock(EPane::Functions), Dock(EPane::Registers)}, {200, 200}, Qt::Horizontal);
    resizeDocks({Dock(EPane::Watch), Dock(EPane::Breakpoints)}, {200, 200}, Qt::Vertical);
}

// Second half of the construction. PickSymbol, PickGlobal and the two lookups use the views made
// here without a null test, so they must not be called earlier.
bool CMainFrame::PostCreate(int showValue)
{
    // The picker tool windows, hidden until a pick; the Symbol list copies the Global list.
    auto* globalView = new CGlobalView;
    auto* global = new CPickerFrame(kStringGlobal, globalView, this);
    global->setObjectName(QStringLiteral("GlobalWindow"));
    auto* symbolView = new CSymbolView(globalView);
    auto* symbol = new CPickerFrame(kStringSymbol, symbolView, this);
    symbol->setObjectName(QStringLiteral("SymbolWindow"));
    // Each picker frame is kept in two members, and its view in a third. The picking functions
    // below open the frame and ask the view for its rows.
    m_symbolWindow = symbol;
    m_globalWindow = global;
    m_symbolFrame = symbol;
    m_symbolView = symbolView;
    m_globalFrame = global;
    m_globalView = globalView;
    m_panes.SetSymbolWindow(symbol, symbolView);
    m_panes.SetGlobalWindow(global, globalView);

    m_panes.Broadcast(SMessage{UWM_SET_CPU, static_cast<uintptr_t>(m_cpu), 0, {}});
    // The core is selected before the settings are requested, so that they load with this window's
    // core as the current one.
    SelectCore(m_cpu);
    // Comes back through OnMessage to LoadSettings, with the show value as the wParam that is
    // passed on to the panes.
    m_queue->Send(UWM_LOAD_SETTINGS, static_cast<uintptr_t>(showValue), 0);
    return true;
}

// The handler of this window's queue. Only UWM_TARGET_RUNNING and UWM_TARGET_STOPPED return a
// result, 1 or 0 for what their handlers report; the rest, unknown messages included, return 0.
intptr_t CMainFrame::OnMessage(const SMessage& message)
{
    switch (message.message) {
    case kWindowCommand: ExecuteCommand(static_cast<uint32_t>(message.wParam)); return 0;
    case UWM_LOAD_SETTINGS: LoadSettings(message.wParam, message.lParam); return 0;
    case UWM_SAVE_SETTINGS: SaveSettings(message.wParam, message.lParam); return 0;
    case UWM_REAPPLY_SETUP:
        m_application->ReapplyStoredSetup();
        RefreshAfterSetupChange();
        return 0;
    case UWM_FINISH_STARTUP:
        m_application->ResumeTargetLink();
        RefreshAfterSetupChange();
        return 0;
    case UWM_SESSION_LOADED:
        // CPU1 is tested first, so m_dualCoreBehaviour only decides between CPU0's two paths. The
        // saving case below uses the same order.
        if (m_cpu == 1)
            OnSessionLoadedCpu1();
        else if (m_dualCoreBehaviour)
            OnSessionLoadedCpu0();
        else
            OnSessionLoaded();
        return 0;
    case UWM_SESSION_SAVING:
        if (m_cpu == 1)
            OnSessionSavingCpu1();
        else if (m_dualCoreBehaviour)
            OnSessionSavingCpu0();
        else
            OnSessionSaving(message.wParam, message.lParam);
        return 0;
    case UWM_MESSAGE_BOX: HandleFrameDisplayMessage(message); return 0;
    case UWM_SHOW_ERROR:
        HandleFrameDisplayMessage(message);
        SetStatusText(kStringReady);
        return 0;
    case UWM_SETUP_AGAIN: RedoSystemSetup(); return 0;
    case UWM_LINK_ERROR:
        ShowResourceMessageBox(kStringCheckLinkage, MESSAGE_BOX_ICON_INFORMATION);
        RedoSystemSetupAfterLinkError();
        return 0;
    case UWM_SPECIAL_KEY_RELINK: RelinkWithSpecialKeyCode(); return 0;
    case UWM_SETUP_CHANGED:
        // The panes and the status text are brought up to date first, because the mismatch message
        // may put up a box that waits for the user.
        SendToPanes(message);
        SetStatusText(kStringReady);
        ShowEndiannessMismatchIfAny();
        return 0;
    case UWM_TARGET_REFRESH:
        // The window's own position is refreshed before the panes hear of the change.
        RefreshAfterStop();
        SendToPanes(message);
        SetStatusText(kStringReady);
        return 0;
    // A nonzero wParam means that a program is present. Ready is set before the symbol walk
    // starts, because the walk writes its progress only over that text or over its own.
    case UWM_PROGRAM_LOADED:
        UpdatePositionOnProgramChange(message.wParam != 0);
        UpdateTitle(message.wParam != 0);
        SendToPanes(message);
        SetStatusText(kStringReady);
        StartSymbolWalk(message.wParam != 0);
        if (message.wParam != 0)
            ShowEndiannessMismatchIfAny();
        return 0;
    case UWM_TARGET_RUNNING: return OnTargetRunning() ? 1 : 0;
    case UWM_TARGET_STOPPED: return OnTargetStopped() ? 1 : 0;
    case UWM_CPU0_RUNNING: OnCpu0Running(); return 0;
    case UWM_CPU1_RUNNING: OnCpu1Running(); return 0;
    case UWM_CPUS_RUNNING: OnAllCpusRunning(); return 0;
    case UWM_CPU0_STOPPED: OnCpu0Stopped(); return 0;
    case UWM_CPU1_STOPPED: OnCpu1Stopped(); return 0;
    case UWM_CPUS_STOPPED: OnAllCpusStopped(); return 0;
    default: return 0;
    }
}

// Runs at creation and again after each session load. The panes read their settings before the
// workspace is loaded.
void CMainFrame::LoadSettings(uintptr_t wParam, intptr_t lParam)
{
    // The stock font is set before the stored one is read, so a font from an earlier session does
    // not carry over.
    m_commonFont = StockFixedLogFont();
    m_layout.LoadWindowFont(kAllViewsFontEntry, &m_commonFont);
    m_panes.Broadcast(SMessage{UWM_LOAD_SETTINGS, wParam, lParam, {}});
    LoadWorkspace();
    // Only a window that is not yet on screen takes its stored placement, so loading a session
    // does not move a visible CPU0 window.
    if (m_cpu == 0 && !isVisible())
        m_application->ReloadWindowPlacement(*this);
    if (m_cpu == 1) {
        // CPU1's window takes its stored rectangle; whether it shows is decided when it is
        // placed behind CPU0's.
        SWindowPlacement placement;
        // Without a stored placement, or when StoredRect finds no usable rectangle in it, the
        // window keeps its present geometry.
        if (m_layout.LoadFramePlacement(&placement)) {
            if (const std::optional<QRect> place = StoredRect(placement))
                setGeometry(PlacedOnScreens(*place));
        }
    }
}

void CMainFrame::SaveSettings(uintptr_t wParam, intptr_t lParam)
{
    SaveWorkspace();
    m_panes.Broadcast(SMessage{UWM_SAVE_SETTINGS, wParam, lParam, {}});
    m_layout.SaveWindowFont(kAllViewsFontEntry, m_commonFont);
}

// The single-window load, done in two parts. This part rereads the session file, loads the
// programs if the core is stopped and refreshes the window; FinishSessionLoad brings in
// breakpoints, pane values and settings one turn of the event loop later.
void CMainFrame::OnSessionLoaded()
{
    m_application->ReloadSessionFile();
    if (IsCurrentCoreStopped())
        m_application->LoadProgramsFromSession();
    m_application->EndProgramReadAhead();
    // Stays in force after this function returns and is taken back at the end of
    // FinishSessionLoad.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RefreshAfterSessionLoad();
    // The panes showing the program are drawn before the rest comes in: a large program's panes
    // take a while to fill, and the event loop serves its timers and paints once in between (a
    // timer of its own: a zero single shot would come as a posted event before any timer).
    // A key or a mouse button in that turn finishes the load first, so that it acts on the session.
    if (!m_sessionFinish) {
        m_sessionFinish = new QTimer(this);
        m_sessionFinish->setSingleShot(true);
        connect(m_sessionFinish, &QTimer::timeout, this, [this] { FinishSessionLoad(); });
    }
    m_sessionFinish->start(0);
    // A filter on the application sees an event before the widget it is meant for, which is what
    // lets eventFilter finish the load ahead of a key or a click.
    qApp->installEventFilter(this);
}

// Acts only while the finish timer is pending. FinishSessionLoad stops that timer first, so input
// events that arrive while it runs do not start it again. The event itself is passed on and
// reaches its widget with the session complete.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Only the events of windows and widgets are read: other threads post to other objects.
    if ((watched->isWidgetType() || watched->isWindowType()) && m_sessionFinish &&
        m_sessionFinish->isActive()) {
        switch (event->type()) {
        case QEvent::KeyPress:
        // Qt sends this ahead of matching a shortcut, so a command started by a key also finds the
        // session loaded.
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel: FinishSessionLoad(); break;
        default: break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Called by the timer or, earlier, by eventFilter. Stopping the timer and removing the filter come
// first, so the second half runs once for each load.
void CMainFrame::FinishSessionLoad()
{
    m_sessionFinish->stop();
    qApp->removeEventFilter(this);
    LoadBreakpointsFromSession();
    SendToPanes(SMessage{UWM_SESSION_LOADED, 0, 0, {}});
    // Painting is held back while fonts, panes and workspace change, so the window is drawn once
    // with the final result.
    setUpdatesEnabled(false);
    LoadSettings(1, 0);
    setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
    // StepSymbolWalk returns without starting its timer again when it finds a load pending. If
    // units are still waiting, the walk is resumed here, unless its timer is already running.
    if (m_symbolWalkUnits && m_symbolWalk && !m_symbolWalk->isActive())
        m_symbolWalk->start(0);
}

// The single-window save. Settings, application values, pane values and breakpoints are gathered
// first and the file is written last, so that it holds all of them.
void CMainFrame::OnSessionSaving(uintptr_t wParam, intptr_t lParam)
{
    SaveSettings(0, 0);
    m_application->SaveSessionValues();
    SendToPanes(SMessage{UWM_SESSION_SAVING, wParam, lParam, {}});
    SaveBreakpointsToSession();
    m_application->WriteSessionFile();
}

// CPU0's share of a dual-core load, which then hands over to CPU1. Unlike OnSessionLoaded it does
// everything in one go, without the timer and the event filter, so its wait cursor is set and
// restored within this function.
void CMainFrame::OnSessionLoadedCpu0()
{
    if (GetCurrentCore() != 0)
        SelectCore(0);
    LoadBreakpointsFromSession();
    if (IsCurrentCoreStopped())
        m_application->LoadCoreProgramFromSession();
    m_application->EndProgramReadAhead();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RefreshAfterSessionLoad();
    SendToPanes(SMessage{UWM_SESSION_LOADED, 0, 0, {}});
    SetMirroredToolBarCount(0);
    setUpdatesEnabled(false);
    LoadSettings(1, 0);
    setUpdatesEnabled(true);
    // Core 1 is selected before the message goes out, so that CPU1's share of the load begins with
    // its own core current.
    SelectCore(1);
    SendToMainFrame(UWM_SESSION_LOADED, 0, 0);
    QApplication::restoreOverrideCursor();
}

// CPU1's share of the load. It loads a program only if the core is stopped and the two cores do
// not share one program.
void CMainFrame::OnSessionLoadedCpu1()
{
    if (IsCurrentCoreStopped() && !m_application->IsSharedProgramMode()) {
        m_application->LoadCoreProgramFromSession();
        // Loading the program may leave another core selected, so core 1 is made current again
        // before the panes are refreshed.
        if (GetCurrentCore() != 1)
            SelectCore(1);
    }
    m_application->EndProgramReadAhead();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RefreshAfterSessionLoad();
    SendToPanes(SMessage{UWM_SESSION_LOADED, 0, 0, {}});
    // Cleared before the settings load, so the window counts as not yet placed when
    // ShowCpu1FrameAfterSessionLoad runs.
    DualCoreFrameFlags().cpu1Placed = false;
    setUpdatesEnabled(false);
    LoadSettings(1, 0);
    ShowCpu1FrameAfterSessionLoad();
    setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
}

// Saves the common setup, then CPU0's values with core 0 current, then has CPU1 save its own with
// core 1 current. The session file is written once, at the end, when both shares have been
// gathered.
void CMainFrame::OnSessionSavingCpu0()
{
    m_application->SaveSetupValues();
    const int remembered = GetCurrentCore();
    if (remembered != 0)
        SelectCore(0);
    m_application->SaveKernelValue();
    m_application->SaveCoreProgramValue();
    SaveBreakpointsToSession();
    SendToPanes(SMessage{UWM_SESSION_SAVING, 0, 0, {}});
    SaveSettings(0, 0);
    SelectCore(1);
    SendToMainFrame(UWM_SESSION_SAVING, 0, 0);
    // Gives back the core that was current at the start. If that was 0, the switch to core 1 above
    // makes this test true and core 0 is selected again; if it was 1 and still is, nothing is
    // done.
    if (remembered != GetCurrentCore())
        SelectCore(remembered);
    m_application->WriteSessionFile();
}

// CPU1's share of the save. It does not write the session file, which OnSessionSavingCpu0 does
// afterwards. Whether the window is visible is stored in the profile as well.
void CMainFrame::OnSessionSavingCpu1()
{
    m_application->SaveCoreProgramValue();
    SendToPanes(SMessage{UWM_SESSION_SAVING, 0, 0, {}});
    SaveSettings(0, 0);
    SaveCpu1Visible(GetProfile(), isVisible());
}

// Called by changeEvent when this window becomes the active one of two. The cores are numbered 0
// and 1, so 1 - m_cpu is the other window. Its toolbar may be absent and is tested for null.
void CMainFrame::OnDualCoreActivated()
{
    NoteMainFrameActivated(m_cpu);
    MakeOwnCoreCurrent();
    // The floating Master Control frame of the window left behind moves over to this one.
    if (CMasterToolBar* other = GetMasterToolBar(1 - m_cpu))
        other->HandOverFloatingFrame();
    MasterToolBar()->HideOtherFloatingFrames();
    UpdateCommandStatesSoon();
}

void CMainFrame::MakeOwnCoreCurrent()
{
    // Leaves before the guard is taken, so the worker is parked only when a switch is needed.
    if (GetCurrentCore() == m_cpu)
        return;
    // The worker may be sending a running or stopped report of the cores this very moment:
    // it is parked with its reports served, so the core switch does not wait on it.
    CLinkGuard link(ELinkOnError::Release);
    SelectCore(m_cpu);
}

void CMainFrame::ShowEndiannessMismatchIfAny()
{
    if (IsCurrentCoreStoppedWithProgram() && !ProgramMatchesTargetEndian())
        ShowResourceMessageBox(kStringEndianMismatch, MESSAGE_BOX_ICON_INFORMATION);
}

// Shows the title base alone, or the base, a dash and the program's file name. A null or empty
// name counts as no program. The flag is remembered so that SetTitleBase can rebuild the title
// later.
void CMainFrame::UpdateTitle(bool withProgram)
{
    m_programShown = withProgram;
    const char* program = withProgram ? GetProgramFileName() : nullptr;
    if (program && *program)
        setWindowTitle(m_titleBase + " - " + QString::fromUtf8(program));
    else
        setWindowTitle(m_titleBase);
}

intptr_t CMainFrame::SendToPanes(const SMessage& message) { return m_panes.SendToPanes(message); }

void CMainFrame::AppendLogLine(const std::string& text) { m_log->AppendLine(text); }

QString CMainFrame::LogText() const { return m_log->Text(); }

void CMainFrame::EnterRunningState()
{
    SetStatusText(kStringRunning);
    m_panes.EnterRunningState();
    UpdateCommandStatesSoon();
}

void CMainFrame::EnterStoppedState()
{
    SetStatusText(kStringReady);
    // Each failed pane is reported once per distinct error; the others have refreshed all the same.
    std::vector<CError> reported;
    for (const CError& failure : m_panes.EnterStoppedState()) {
        // Two failures count as the same when both code and detail agree. Three panes failing
        // alike give one report; the same code with two different details gives two.
        const bool seen = std::any_of(reported.begin(), reported.end(), [&](const CError& error) {
            return error.GetCode() == failure.GetCode() && error.GetDetail() == failure.GetDetail();
        });
        if (!seen) {
            reported.push_back(failure);
            ReportError(failure);
        }
    }
    UpdateCommandStatesSoon();
}

void CMainFrame::UpdateCommandStatesSoon()
{
    // The execution control changes the state word after the window took the new state: the
    // commands follow once the handler has returned.
    QTimer::singleShot(0, this, [this] { UpdateCommandStates(); });
}

intptr_t CMainFrame::NotifyBreakChanged(int breakIndex, int change)
{
    m_panes.NotifyBreakChanged(breakIndex, change);
    return 0;
}

// Opens the Symbol list for one pick. The receiver is copied into the callback with only a weak
// reference to its queue, so if the queue is gone by the time the user picks, the pick is dropped.
// Otherwise the tag, the address and the name are posted to it.
void CMainFrame::PickSymbol(const SPickReceiver& receiver)
{
    m_symbolView->EnsureRows();
    m_symbolView->SetPickTarget([receiver](const SSymbolItem& row) {
        if (auto queue = receiver.queue.lock())
            queue->Post(
                SMessage{UWM_SYMBOL_PICKED, receiver.tag, static_cast<intptr_t>(row.address), row.name});
    });
    m_symbolFrame->OpenForPick(this);
}

// Writes to name only when the address has a symbol, so on false the caller's string is unchanged.
// A null name turns the call into a plain test. EnsureRows comes first because the search runs
// over the view's rows.
bool CMainFrame::LookupSymbolName(uint32_t address, std::string* name)
{
    std::string found;
    m_symbolView->EnsureRows();
    if (!m_symbolView->FindNameByAddress(found, address))
        return false;
    if (name)
        *name = found;
    return true;
}

// Works like PickSymbol, with the Global list. The same message is posted, so the receiver tells
// its picks apart by the tag.
void CMainFrame::PickGlobal(const SPickReceiver& receiver)
{
    m_globalView->EnsureRows();
    m_globalView->SetPickTarget([receiver](const SGlobalItem& row) {
        if (auto queue = receiver.queue.lock())
            queue->Post(
                SMessage{UWM_SYMBOL_PICKED, receiver.tag, static_cast<intptr_t>(row.address), row.name});
    });
    m_globalFrame->OpenForPick(this);
}

// Leaves address untouched when the name is not found; a null address only asks whether the
// variable exists.
bool CMainFrame::LookupGlobalVariable(const std::string& name, uint32_t* address)
{
    m_globalView->EnsureRows();
    const SGlobalItem* row = m_globalView->FindGlobal(name);
    if (!row)
        return false;
    if (address)
        *address = row->address;
    return true;
}

bool CMainFrame::IsWatched(const std::string& name) { return m_watch && m_watch->HasWatch(name); }

void CMainFrame::AddWatchName(const std::string& name)
{
    if (m_watch)
        m_watch->AddWatch(name);
}

void CMainFrame::AddWatchNameIfNew(const std::string& name)
{
    if (m_watch)
        m_watch->AddWatchIfNew(name);
}

// The code view moves to the chosen frame before the panes are told, so they hear of the change
// when it is already in effect there.
void CMainFrame::SelectCallFrame(unsigned level)
{
    m_sourceView->ShowCallFrame(static_cast<int>(level));
    m_panes.NotifyCallFrameChanged();
}

void CMainFrame::GoToSourcePosition(const SCodePlace& place)
{
    m_sourceView->ShowSourcePosition(SSourcePosition{place.unit, place.file, place.line, place.address});
}

void CMainFrame::GoToAddressInFile(int unit, uint32_t address)
{
    m_sourceView->ShowAddressInFile(unit, address);
}

void CMainFrame::GoToAddress(uint32_t address) { m_sourceView->ShowAddress(address); }

void CMainFrame::GoToTraceAddress(uint32_t address, uint32_t mask)
{
    m_sourceView->ShowTraceAddress(address, mask);
}

void CMainFrame::MarkSourceFileNotFound(const SCodePlace& place, const std::string& path)
{
    if (m_functions)
        m_functions->Tree()->MarkSourceFileMissing(place, path.c_str());
}

void CMainFrame::ShowLinkType(int transportKind) { m_statusBar->ShowLinkName(transportKind); }

void CMainFrame::ShowCaretPosition(int line, int column) { m_statusBar->ShowCaretPosition(line, column); }

// repaint draws before it returns, whereas update would wait for the event loop.
void CMainFrame::UpdateExecutionToolBar() { m_toolBars[kExecutionToolBar]->repaint(); }

bool CMainFrame::IsDisassemblyMode() { return m_sourceView->IsDisassemblyMode(); }

void CMainFrame::SetDualCoreBehaviour(bool dualCore) { m_dualCoreBehaviour = dualCore; }

void CMainFrame::SetTitleBase(const std::string& title)
{
    m_titleBase = QString::fromUtf8(title);
    UpdateTitle(m_programShown);
}

bool CMainFrame::IsWindowEnabled() { return isEnabled(); }

void CMainFrame::EnableWindow(bool enable) { setEnabled(enable); }

void CMainFrame::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        EnableOtherFrame(m_cpu, isEnabled());
    // Qt sends this change both when a window gains and when it loses activation, hence the
    // isActiveWindow test. A minimised window, or one without a partner, takes no part in the
    // handover.
    if (event->type() == QEvent::ActivationChange && IsDualCoreWindow() && isActiveWindow() &&
        !isMinimized() && MainFrameExists(1 - m_cpu))
        OnDualCoreActivated();
    // A minimised window leaves the floating Master Control to the other window's frame.
    if (event->type() == QEvent::WindowStateChange && IsDualCoreWindow() && isMinimized() &&
        MainFrameExists(1 - m_cpu))
        MasterToolBar()->HandOverFloatingFrame();
}

// QWidget's show and hide both come through here, so this one place can refuse to show CPU1's
// window. A refusal leaves it hidden without an error. Hiding, and CPU0's window, pass straight
// through.
void CMainFrame::setVisible(bool visible)
{
    if (m_cpu == 1 && visible && !isVisible()) {
        if (!MayShowCpu1Frame())
            return;
        SetMirroredToolBarCount(2);
    }
    QMainWindow::setVisible(visible);
}

namespace {

// The time one slice of the symbol walk may take: well inside one turn of the event loop.
constexpr auto kSymbolWalkSlice = std::chrono::milliseconds(8);
// Also the mark by which StepSymbolWalk recognises its own text in the status bar.
const char kSymbolWalkText[] = "Reading symbols";

}  // namespace

// Starts, restarts or cancels the background indexing of the program's symbols. The timer is a
// single shot that each step starts again, so slices cannot pile up behind a busy event loop.
// Without a program, or with the index already there, the timer is stopped.
void CMainFrame::StartSymbolWalk(bool withProgram)
{
    if (!m_symbolWalk) {
        m_symbolWalk = new QTimer(this);
        m_symbolWalk->setSingleShot(true);
        connect(m_symbolWalk, &QTimer::timeout, this, [this] { StepSymbolWalk(); });
    }
    m_symbolWalkUnits = withProgram ? GetCurrentUnitList() : nullptr;
    if (m_symbolWalkUnits && !HasProgramSymbolIndex())
        m_symbolWalk->start(0);
    else
        m_symbolWalk->stop();
}

// Does one slice of the walk and arms the timer for the next. m_symbolWalkUnits is the unit list
// the walk was started for; null means that there is nothing left to do.
void CMainFrame::StepSymbolWalk()
{
    if (!m_symbolWalkUnits)
        return;
    // While a modal dialog is open or another unit list is current, the walk does no work and
    // looks again 50 ms later.
    if (QApplication::activeModalWidget() || GetCurrentUnitList() != m_symbolWalkUnits) {
        m_symbolWalk->start(50);
        return;
    }
    // A session's load finishes first (FinishSessionLoad starts the walk again).
    if (m_sessionFinish && m_sessionFinish->isActive())
        return;
    // Starts as true so that an exception, which skips the assignment below, ends the walk: the
    // progress text is cleared and the timer is not started again.
    bool complete = true;
    try {
        complete = AdvanceProgramSymbolIndex(kSymbolWalkSlice);
    } catch (const CError&) {
        // The walk stops; the lists meet the fault again when they ask for the whole index.
    }
    int32_t indexed = 0, total = 0;
    GetProgramSymbolIndexProgress(indexed, total);
    const QString shown = m_statusBar->MessageText();
    // Progress is written only over Ready or over an earlier progress text, so a message such as
    // the running state stays. With 120 of 300 units done, the bar reads "Reading symbols: 120 of
    // 300 units".
    const bool ours = shown.startsWith(QLatin1String(kSymbolWalkText));
    if (!complete && (ours || shown == ResourceText(kStringReady)))
        m_statusBar->ShowText(
            QStringLiteral("%1: %2 of %3 units").arg(QLatin1String(kSymbolWalkText)).arg(indexed).arg(total));
    else if (complete && ours)
        m_statusBar->ShowMessage(kStringReady);
    // Sent after each slice, with wParam 0 while the walk goes on and 1 when it ends, so the panes
    // can follow the partial index.
    SendToPanes(SMessage{UWM_SYMBOLS_INDEXED, complete ? 1u : 0u, 0, {}});
    if (complete)
        m_symbolWalkUnits = nullptr;
    else
        m_symbolWalk->start(0);
}

void CMainFrame::SetStatusText(uint32_t stringId)
{
    // Visible before the user-interface thread goes into a wait for the worker. A repaint at once
    // draws everything marked in its window and waits for the display: the message, the status
    // bar and the Execution toolbar are marked first and drawn in one such pass (a floating
    // toolbar, a window of its own, in its own).
    m_statusBar->PutMessage(stringId);
    QWidget* toolBar = m_toolBars[kExecutionToolBar];
    toolBar->update();
    m_statusBar->repaint();
    // A docked toolbar shares the status bar's window and was drawn by the repaint above; only a
    // floating one needs its own.
    if (toolBar->window() != m_statusBar->window())
        toolBar->repaint();
}

// CPU1's window either hides or really closes, and the program goes on in both cases. Closing
// CPU0's window closes CPU1's first and then ends the program.
void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (m_cpu == 1) {
        if (Cpu1CloseAction() == ECpu1Close::Hide) {
            // The user's close box: the window and its floating Master Control frame hide.
            event->ignore();
            hide();
            MasterToolBar()->ShowFloatingFrame(false);
            return;
        }
        SetMirroredToolBarCount(0);
        // Settings are saved while the window is still registered; the lines below take it out of
        // the registries.
        m_queue->Send(UWM_SAVE_SETTINGS, 0, 0);
        event->accept();
        // The window is gone for the facade and the toolbar registry from here on.
        MasterToolBar()->Unregister();
        SetMainFrameWindowCreated(m_cpu, false);
        UnregisterMainFrame(m_cpu);
        // The cast gives null when no CPU0 window is registered. Otherwise its Master Control bar
        // is hidden, now that there is no second window.
        if (CMainFrame* cpu0 = dynamic_cast<CMainFrame*>(GetMainFrame(0)))
            cpu0->MasterToolBar()->hide();
        return;
    }
    if (m_cpu == 0) {
        CloseCpu1Frame();
        // Selected again after CPU1's window has been closed, so that the settings below are saved
        // with core 0 current.
        SelectCore(0);
    }
    m_queue->Send(UWM_SAVE_SETTINGS, 0, 0);
    QMainWindow::closeEvent(event);
    // The base class may leave the event ignored, and then the window stays and the program does
    // not quit.
    if (event->isAccepted() && m_cpu == 0) {
        // CPU0's window goes in its single-core behaviour.
        m_dualCoreBehaviour = false;
        QCoreApplication::quit();
    }
}

// Puts the command on the window's own queue. It comes back through OnMessage as kWindowCommand
// and runs in ExecuteCommand.
void CMainFrame::PostCommand(uint32_t command) { m_queue->Post(kWindowCommand, command, 0); }

// exec keeps the dialog modal until it is closed; meanwhile StepSymbolWalk sees a modal widget and
// holds its work back.
void CMainFrame::ShowAboutBox()
{
    CAboutDlg about(this, GetProgramVersion(), GetProbeFirmwareVersion());
    about.exec();
}
