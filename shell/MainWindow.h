#pragma once
// The main window of one CPU core: the code view with its title strip in the middle, sixteen
// dockable panes around it, the toolbars, the status bar and the two picker tool windows. The
// back end reaches it through the frame facade only; the window passes the application messages
// on to its panes in fixed orders and puts them into the running and stopped states.
//
// The window registers with the facade when it is constructed, before any pane exists, and
// unregisters when it is destroyed, whatever failed in between.

#include "shell/MainMenu.h"
#include "shell/core/CommandRules.h"
#include "shell/core/DockLayoutPlan.h"
#include "shell/core/FramePanes.h"
#include "shell/core/LayoutSettings.h"
#include "shell/core/MainFrame.h"
#include "shell/core/ProfileSettings.h"
#include "shell/core/ToolBarTable.h"

#include <QMainWindow>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class CLogView;
class QAction;
class CDockablePaneEx;
class CMainFrame;
class CMasterToolBar;
class CMFCToolBarEx;
class CMemoryPaneSlot;
class CGlobalView;
class CPickerFrame;
class CSourceView;
class CSymbolView;
class CWatchView;
class CFunctionView;
class CStatusBarEx;
class QDockWidget;
class QTimer;
class QToolBar;

// What the window asks of the application object (start-up continuation, sessions).
class IFrameApplication {
public:
    virtual ~IFrameApplication() = default;
    // Relink with the stored key code (or System Setup), then the stored trigger.
    virtual void ResumeTargetLink() { }
    // The stored setup and both contexts read again and applied, then ResumeTargetLink.
    virtual void ReapplyStoredSetup() { }
    // The current session file read into the profile again.
    virtual void ReloadSessionFile() { }
    // The session's kernel image and program read again.
    virtual void LoadProgramsFromSession() { }
    // The current core's program named in the session read again (dual-core windows).
    virtual void LoadCoreProgramFromSession() { }
    // The session's load is through with its programs: a program read ahead for it that no load
    // took is dropped.
    virtual void EndProgramReadAhead() { }
    // The application's values written into the profile for a session save.
    virtual void SaveSessionValues() { }
    // For a dual-core session save: the Ether settings, Setup, the trigger and both contexts;
    // the kernel file; the current core's program values.
    virtual void SaveSetupValues() { }
    virtual void SaveKernelValue() { }
    virtual void SaveCoreProgramValue() { }
    // Each core runs its own program ("Single Shared Program" off).
    virtual bool IsSharedProgramMode() { return false; }
    // The profile written to the current session file.
    virtual void WriteSessionFile() { }
    // A posted menu command the application object handles.
    virtual void OnCommand(uint32_t) { }
    // CPU0's window is about to be shown for the first time: its stored placement applied (true
    // when there was one), the window shown, then its floating panes shown as they were saved.
    virtual bool ReloadWindowPlacement(CMainFrame& frame);
    // The last-used paths the window's file dialogs start from and update (program and command
    // file of each CPU).
    virtual SLastPaths& LastPaths() { return m_ownLastPaths; }

private:
    SLastPaths m_ownLastPaths;
};

class CMainFrame : public QMainWindow, public IMainFrame, public ICommandTarget {
    Q_OBJECT
public:
    // A menu command posted to the window (wParam the command id).
    static constexpr uint32_t kWindowCommand = 0x0111;
    explicit CMainFrame(int cpu, IFrameApplication* application = nullptr);
    ~CMainFrame() override;

    // The Symbol and Global windows, the panes told their CPU, the core selected, the window's
    // settings loaded (showValue as the load message's wParam).
    bool PostCreate(int showValue);

    int GetCpu() const { return m_cpu; }
    CFramePanes& Panes() { return m_panes; }
    QDockWidget* Dock(EPane pane) const;
    QToolBar* ToolBar(int index) const;
    CMFCToolBarEx* ToolBarOf(EToolBar toolBar) const { return m_toolBars[static_cast<size_t>(toolBar)]; }
    CMasterToolBar* MasterToolBar() const;
    CStatusBarEx* StatusBar() const { return m_statusBar; }
    QWidget* CodeView() const { return m_codeView; }
    QString LogText() const;
    // The title without the program path.
    QString TitleBase() const { return m_titleBase; }

    // IMainFrame
    std::shared_ptr<CMessageQueue> GetMessageQueue() override { return m_queue; }
    intptr_t SendToPanes(const SMessage& message) override;
    void AppendLogLine(const std::string& text) override;
    void EnterRunningState() override;
    void EnterStoppedState() override;
    intptr_t NotifyBreakChanged(int breakIndex, int change) override;
    void PickSymbol(const SPickReceiver& receiver) override;
    bool LookupSymbolName(uint32_t address, std::string* name) override;
    void PickGlobal(const SPickReceiver& receiver) override;
    bool LookupGlobalVariable(const std::string& name, uint32_t* address) override;
    bool IsWatched(const std::string& name) override;
    void AddWatchName(const std::string& name) override;
    void AddWatchNameIfNew(const std::string& name) override;
    void ShowLinkType(int transportKind) override;
    void ShowCaretPosition(int line, int column) override;
    void UpdateExecutionToolBar() override;
    bool IsDisassemblyMode() override;
    void SelectCallFrame(unsigned level) override;
    void GoToSourcePosition(const SCodePlace& place) override;
    void GoToAddressInFile(int unit, uint32_t address) override;
    void GoToAddress(uint32_t address) override;
    void GoToTraceAddress(uint32_t address, uint32_t mask) override;
    void MarkSourceFileNotFound(const SCodePlace& place, const std::string& path) override;
    void SetDualCoreBehaviour(bool dualCore) override;
    void SetTitleBase(const std::string& title) override;
    bool IsDualCoreBehaviour() const { return m_dualCoreBehaviour; }
    bool IsWindowEnabled() override;
    void EnableWindow(bool enable) override;

    // Status pane 0 shows the string-table text; the status bar, the window and the Execution
    // toolbar are repainted at once.
    void SetStatusText(uint32_t stringId);
    void ShowAboutBox();
    // Posts a menu command to the window, as the program does for commands without a menu.
    void PostCommand(uint32_t command);
    // A menu, toolbar or key command: nothing while its enable test says no; then the window's
    // own commands, the code view's, and the rest to the application object.
    void ExecuteCommand(uint32_t command);
    // A command the user gave in this window (its menu, a toolbar button, a key): with two
    // cores, the window's core is made current first, as its activation does, then the command
    // runs. A click on the menu or toolbar of a window that is not active need not activate it
    // first (no window manager, or one that leaves the activation to the program).
    void ExecuteUserCommand(uint32_t command) override;

    // The enable tests: the window's column, the state they read, one command's answer.
    ECommandColumn CommandColumn() const override;
    SCommandState CommandState() const override;
    SCommandUpdate CommandUpdate(uint32_t command) const;
    // The pane, toolbar or status bar that a toggle command shows or hides is visible.
    bool IsCommandTargetVisible(uint32_t command) const override;
    // Menu items, keys and toolbar buttons follow the enable tests now.
    void UpdateCommandStates();
    // The same once the current message has been handled.
    void UpdateCommandStatesSoon();
    // The menu item (or key action) of a command.
    QAction* MenuAction(uint32_t command) const;
    CMainMenu* MainMenu() const { return m_menu; }
    // The common view font given to the code view and every pane, in the fixed order.
    void ApplyAllViewFont(const SLogFont& font);

    // The window's look in the profile: this core's sections.
    CLayoutSettings& Layout() { return m_layout; }
    // The common view font ("All Views").
    const SLogFont& CommonViewFont() const { return m_commonFont; }
    void SetCommonViewFont(const SLogFont& font) { m_commonFont = font; }
    // The dock layout as it stands: the place of every pane and toolbar and a record per
    // floating frame.
    SDockLayout CaptureDockLayout() const;
    // Rebuilds the panes and toolbars at the places the layout gives (floating frames are placed
    // by LoadWorkspace); false, with nothing changed, unless the layout places every pane and
    // toolbar of the window once and nothing else. Until the window is shown, the layout captured
    // is this one wherever the program left the panes and toolbars as it placed them.
    bool ApplyDockLayout(const SDockLayout& layout);
    // The panes and toolbars where a new window has them.
    void ApplyFirstLayout();
    // Stores the window's placement and dock layout in its workspace section.
    void SaveWorkspace();
    // Replaces the layout by the stored one (or, when the stored one is unusable, by the first
    // layout); floating frames stay hidden until ApplyFloatingPaneVisibility, which runs at once
    // when the window is already shown.
    bool LoadWorkspace();
    // Every floating pane and toolbar shown or hidden as its frame was when the layout was saved.
    void ApplyFloatingPaneVisibility();
    // The right-click menu of the toolbars and pane titles: the panes and the toolbars the window
    // has (Master Control only in dual-core operation).
    QMenu* createPopupMenu() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    // CPU1's window is not shown before it has been placed behind CPU0's.
    void setVisible(bool visible) override;
    void showEvent(QShowEvent* event) override;
    // Between the two steps of a session's load: a key or a mouse button finishes the load first.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The window's message handler.
    virtual intptr_t OnMessage(const SMessage& message);

private:
    void CreateToolBars();
    void CreatePanes();
    void LayOutPanes();
    // The phases of capturing the dock layout: what the window shows of its docked panes and its
    // toolbars, and the records of its floating frames.
    std::vector<SShownPane> ShownPanes() const;
    std::vector<SShownToolBar> ShownToolBars() const;
    std::vector<SFloatingFrameRecord> FloatingFrameRecords() const;
    // The phases of applying one: the toolbars on their lines, the panes docked step by step, the
    // groups given their sizes.
    void PlaceToolBars(const std::vector<SToolBarStep>& steps);
    void DockPanes(const std::vector<SDockingStep>& steps);
    void ResizeGroups(const std::vector<SGroupSize>& sizes);
    CDockablePaneEx* DockOf(uint32_t paneId) const;
    void LoadSettings(uintptr_t wParam, intptr_t lParam);
    void SaveSettings(uintptr_t wParam, intptr_t lParam);
    void OnSessionLoaded();
    // The rest of a session's load once the panes show its program: breakpoints, the panes' own
    // session values, the window's settings.
    void FinishSessionLoad();
    void OnSessionSaving(uintptr_t wParam, intptr_t lParam);
    // The dual-core windows' session steps: CPU0's hands over to CPU1's.
    void OnSessionLoadedCpu0();
    void OnSessionLoadedCpu1();
    void OnSessionSavingCpu0();
    void OnSessionSavingCpu1();
    // Either window of a dual-core target was activated: its core becomes current and the
    // floating Master Control frame moves over to it.
    void OnDualCoreActivated();
    // The window's core made the current core, when it is not.
    void MakeOwnCoreCurrent();
    bool IsDualCoreWindow() const { return m_cpu == 1 || m_dualCoreBehaviour; }
    void ShowEndiannessMismatchIfAny();
    void RunProgramFileDialog(bool download);
    void ReadCurrentAndDownload();
    void ChooseAllViewFont();
    void StepOutOfFunction();
    // Shows a pane, brings it to the front of its tab group and gives it the keyboard focus.
    void ActivatePane(QDockWidget* dock);
    // F6 and Shift+F6: the keyboard focus to the next (previous) of the code view and the panes
    // shown on the screen, in the panes' table order.
    void FocusNextPane(bool forward);
    void UpdateTitle(bool withProgram);
    // The symbol index of the program just read, walked a slice of units at a time while the
    // window is idle (debuginfo/SymbolIndex.h): its progress in the status bar, the panes told
    // (UWM_SYMBOLS_INDEXED) as it grows. A slice waits while a modal dialog runs (the worker may
    // be reading a program) or while another core's program is current.
    void StartSymbolWalk(bool withProgram);
    void StepSymbolWalk();

    int m_cpu;
    IFrameApplication* m_application;
    IFrameApplication m_noApplication;
    std::shared_ptr<CMessageQueue> m_queue;
    CFramePanes m_panes;
    std::array<CDockablePaneEx*, kPaneCount> m_docks{};
    std::array<CMFCToolBarEx*, kToolBarCount> m_toolBars{};
    CStatusBarEx* m_statusBar = nullptr;
    QWidget* m_codeView = nullptr;
    CSourceView* m_sourceView = nullptr;
    CLogView* m_log = nullptr;
    QWidget* m_symbolWindow = nullptr;
    QWidget* m_globalWindow = nullptr;
    // The panes and tool windows the window asks by their own operations.
    CWatchView* m_watch = nullptr;
    CFunctionView* m_functions = nullptr;
    // Memory 2 to 8, whose panes are made when their docks first show.
    std::array<CMemoryPaneSlot*, 7> m_memorySlots{};
    CPickerFrame* m_symbolFrame = nullptr;
    CSymbolView* m_symbolView = nullptr;
    CPickerFrame* m_globalFrame = nullptr;
    CGlobalView* m_globalView = nullptr;
    QString m_titleBase;
    bool m_programShown = false;
    CLayoutSettings m_layout;
    SLogFont m_commonFont;
    bool m_floatingVisibilityPending = false;
    // The layout the window took while hidden, until it is shown (a hidden CPU1 window may never be).
    std::optional<SDockLayout> m_layoutNotYetShown;
    bool m_dualCoreBehaviour = false;
    CMainMenu* m_menu = nullptr;
    QTimer* m_sessionFinish = nullptr;
    QTimer* m_symbolWalk = nullptr;
    const void* m_symbolWalkUnits = nullptr;  // the unit list of the program walked
};
