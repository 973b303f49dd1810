#pragma once
// The main window of one CPU core: the code view with its title strip in the middle, sixteen
// dockable panes around it, the toolbars, the status bar and the two picker tool windows. The
// back end reaches it through the frame facade only; the window passes the application messages
// on to its panes in fixed orders and puts them into the running and stopped states.
//
// The window registers with the facade when it is constructed, before any pane exists, and
// unregisters when it is destroyed, whatever failed in between.

#include "shell/core/FramePanes.h"
#include "shell/core/MainFrame.h"

#include <QMainWindow>

#include <array>
#include <memory>

class CLogView;
class CStatusBarEx;
class QDockWidget;
class QToolBar;

// What the window asks of the application object (start-up continuation, sessions).
class IFrameApplication {
public:
    virtual ~IFrameApplication() = default;
    // Relink with the stored key code (or System Setup), then the stored trigger.
    virtual void ResumeTargetLink() {}
    // The stored setup and both contexts read again and applied, then ResumeTargetLink.
    virtual void ReapplyStoredSetup() {}
    // The current session file read into the profile again.
    virtual void ReloadSessionFile() {}
    // The session's kernel image and program read again.
    virtual void LoadProgramsFromSession() {}
    // The application's values written into the profile for a session save.
    virtual void SaveSessionValues() {}
    // The profile written to the current session file.
    virtual void WriteSessionFile() {}
    // A posted menu command the application object handles.
    virtual void OnCommand(uint32_t) {}
};

class CMainFrame : public QMainWindow, public IMainFrame {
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
    QDockWidget* Dock(EPane pane) const { return m_docks[static_cast<int>(pane)]; }
    QToolBar* ToolBar(int index) const { return m_toolBars[static_cast<size_t>(index)]; }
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
    void ShowLinkType(int transportKind) override;
    void ShowCaretPosition(int line, int column) override;
    void UpdateExecutionToolBar() override;
    bool IsDisassemblyMode() override;
    void SetDualCoreBehaviour(bool dualCore) override;
    void SetTitleBase(const std::string& title) override;
    bool IsWindowEnabled() override;
    void EnableWindow(bool enable) override;

    // Status pane 0 shows the string-table text; the status bar, the window and the Execution
    // toolbar are repainted at once.
    void SetStatusText(uint32_t stringId);
    void ShowAboutBox();
    // Posts a menu command to the window, as the program does for commands without a menu.
    void PostCommand(uint32_t command);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The window's message handler.
    virtual intptr_t OnMessage(const SMessage& message);

private:
    void CreatePanes();
    void LayOutPanes();
    void LoadSettings(uintptr_t wParam, intptr_t lParam);
    void SaveSettings(uintptr_t wParam, intptr_t lParam);
    void OnSessionLoaded();
    void OnSessionSaving(uintptr_t wParam, intptr_t lParam);
    void ShowEndiannessMismatchIfAny();
    void UpdateTitle(bool withProgram);

    int m_cpu;
    IFrameApplication* m_application;
    IFrameApplication m_noApplication;
    std::shared_ptr<CMessageQueue> m_queue;
    CFramePanes m_panes;
    std::array<QDockWidget*, kPaneCount> m_docks{};
    std::array<QToolBar*, 4> m_toolBars{};
    std::vector<std::unique_ptr<IFramePane>> m_ownedHandlers;
    CStatusBarEx* m_statusBar = nullptr;
    QWidget* m_codeView = nullptr;
    CLogView* m_log = nullptr;
    QWidget* m_symbolWindow = nullptr;
    QWidget* m_globalWindow = nullptr;
    QString m_titleBase;
    bool m_programShown = false;
};
