#include "shell/MainWindow.h"

#include "execution/ExecutionControl.h"
#include "execution/RunCommands.h"
#include "foundation/AppMessages.h"
#include "probe/Link.h"
#include "res/StringTable.h"
#include "shell/AboutDialog.h"
#include "shell/AppIcon.h"
#include "shell/ProgramVersion.h"
#include "shell/QtMessagePump.h"
#include "shell/core/FrameDisplay.h"
#include "shell/core/FrameFacade.h"
#include "shell/core/MessageBox.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDockWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>

namespace {

constexpr uint32_t kStringReady = 2000;
constexpr uint32_t kStringRunning = 2004;
constexpr uint32_t kStringCheckLinkage = 2002;
// A menu command posted to the window (wParam the command id).
constexpr uint32_t kWindowCommand = 0x0111;

QString ResourceText(uint32_t id)
{
    return QString::fromUtf8(LoadResourceString(id));
}

}  // namespace

CMainFrame::CMainFrame(int cpu) : m_cpu(cpu), m_queue(std::make_shared<CMessageQueue>())
{
    setObjectName(cpu == 0 ? "TevrinFrameClass" : "TevrinFrameClass1");
    setWindowIcon(ApplicationIcon());
    m_titleBase = ResourceText(128);
    setWindowTitle(m_titleBase);
    resize(900, 640);

    m_log = new QPlainTextEdit(this);
    m_log->setReadOnly(true);
    m_log->setObjectName("log");
    auto* logPane = new QDockWidget("Log", this);
    logPane->setObjectName("Log");
    logPane->setWidget(m_log);
    addDockWidget(Qt::BottomDockWidgetArea, logPane);

    QMenu* help = menuBar()->addMenu("&Help");
    help->addAction("&About Tevrin...", this, [this] { ShowAboutBox(); });

    SetStatusText(ResourceText(kStringReady));

    m_queue->SetHandler([this](const SMessage& message) { return OnMessage(message); });
    RegisterMainFrame(cpu, this);
    CQtMessagePump::Instance().Attach(m_queue);
    SetMainFrameWindowCreated(cpu, true);
}

CMainFrame::~CMainFrame()
{
    SetMainFrameWindowCreated(m_cpu, false);
    m_queue->Close();
    UnregisterMainFrame(m_cpu);
}

intptr_t CMainFrame::OnMessage(const SMessage& message)
{
    if (HandleFrameDisplayMessage(message)) {
        if (message.message == UWM_SHOW_ERROR) {
            SetStatusText(ResourceText(kStringReady));
            repaint();
        }
        return 0;
    }
    switch (message.message) {
    case kWindowCommand:
        emit CommandPosted(static_cast<uint32_t>(message.wParam));
        return 0;
    case UWM_TARGET_RUNNING:
        return OnTargetRunning() ? 1 : 0;
    case UWM_TARGET_STOPPED:
        return OnTargetStopped() ? 1 : 0;
    case UWM_CPU0_RUNNING:
        OnCpu0Running();
        return 0;
    case UWM_TARGET_REFRESH:
        RefreshAfterStop();
        SendToPanes(message);
        SetStatusText(ResourceText(kStringReady));
        return 0;
    case UWM_PROGRAM_LOADED:
        UpdatePositionOnProgramChange(true);
        SendToPanes(message);
        SetStatusText(ResourceText(kStringReady));
        return 0;
    case UWM_SETUP_CHANGED:
        SendToPanes(message);
        SetStatusText(ResourceText(kStringReady));
        return 0;
    case UWM_SETUP_AGAIN:
        RedoSystemSetup();
        return 0;
    case UWM_LINK_ERROR:
        ShowResourceMessageBox(kStringCheckLinkage, MESSAGE_BOX_ICON_INFORMATION);
        RedoSystemSetupAfterLinkError();
        return 0;
    case UWM_SPECIAL_KEY_RELINK:
        RelinkWithSpecialKeyCode();
        return 0;
    case UWM_FINISH_STARTUP:
        emit FinishStartup();
        return 0;
    case UWM_SESSION_LOADED:
        emit SessionLoaded();
        return 0;
    default:
        return 0;
    }
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted() && m_cpu == 0)
        QCoreApplication::quit();
}

void CMainFrame::PostCommand(uint32_t command)
{
    m_queue->Post(kWindowCommand, command, 0);
}

intptr_t CMainFrame::SendToPanes(const SMessage&)
{
    return 0;
}

void CMainFrame::AppendLogLine(const std::string& text)
{
    m_log->appendPlainText(QString::fromUtf8(text));
}

QString CMainFrame::LogText() const
{
    return m_log->toPlainText();
}

void CMainFrame::EnterRunningState()
{
    SetStatusText(ResourceText(kStringRunning));
    statusBar()->repaint();
}

void CMainFrame::EnterStoppedState()
{
    SetStatusText(ResourceText(kStringReady));
}

intptr_t CMainFrame::NotifyBreakChanged(int, int)
{
    return 0;
}

void CMainFrame::ShowLinkType(int) {}

void CMainFrame::ShowCaretPosition(int, int) {}

void CMainFrame::UpdateExecutionToolBar() {}

bool CMainFrame::IsDisassemblyMode()
{
    return false;
}

void CMainFrame::SetDualCoreBehaviour(bool) {}

void CMainFrame::SetTitleBase(const std::string& title)
{
    m_titleBase = QString::fromUtf8(title);
    setWindowTitle(m_titleBase);
}

bool CMainFrame::IsWindowEnabled()
{
    return isEnabled();
}

void CMainFrame::EnableWindow(bool enable)
{
    setEnabled(enable);
}

void CMainFrame::SetStatusText(const QString& text)
{
    statusBar()->showMessage(text);
}

void CMainFrame::ShowAboutBox()
{
    CAboutDlg about(this, GetProgramVersion(), GetProbeFirmwareVersion());
    about.exec();
}
