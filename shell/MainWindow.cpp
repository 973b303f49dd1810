#include "shell/MainWindow.h"

#include "foundation/AppMessages.h"
#include "probe/Link.h"
#include "res/StringTable.h"
#include "shell/AboutDialog.h"
#include "shell/AppIcon.h"
#include "shell/ProgramVersion.h"
#include "shell/QtMessagePump.h"
#include "shell/core/FrameDisplay.h"
#include "shell/core/FrameFacade.h"

#include <QDockWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>

namespace {

constexpr uint32_t kStringReady = 2000;
constexpr uint32_t kStringRunning = 2004;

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
    return 0;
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
