#pragma once
// The main window of one CPU core as the facade sees it: its message queue joined to the Qt loop,
// the display requests the back end posts (errors, message boxes), the status line and the Log.
// The panes, toolbars and menus grow on it.

#include "shell/core/MainFrame.h"

#include <QMainWindow>

#include <memory>

class QPlainTextEdit;

class CMainFrame : public QMainWindow, public IMainFrame {
    Q_OBJECT
public:
    explicit CMainFrame(int cpu);
    ~CMainFrame() override;

    int GetCpu() const { return m_cpu; }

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

    // The status line's message text.
    void SetStatusText(const QString& text);
    QString LogText() const;

    void ShowAboutBox();
    // Posts a menu command to the window, as the program does for commands without a menu.
    void PostCommand(uint32_t command);

signals:
    // Start-up goes on after the window's first messages (UWM_FINISH_STARTUP).
    void FinishStartup();
    // A session was read into the profile (UWM_SESSION_LOADED).
    void SessionLoaded();
    // A posted command the application object handles.
    void CommandPosted(uint32_t command);

protected:
    // CPU0's window ends the program when it closes.
    void closeEvent(QCloseEvent* event) override;
    // The window's message handler.
    virtual intptr_t OnMessage(const SMessage& message);

private:
    int m_cpu;
    std::shared_ptr<CMessageQueue> m_queue;
    QPlainTextEdit* m_log = nullptr;
    QString m_titleBase;
};
