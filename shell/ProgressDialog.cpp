/*
 * Shows a modal dialog whose changes arrive as messages on its own queue, attached to the Qt
 * message pump. Run stores the job and enters exec; the first show event starts the job, and its
 * text, range, position and end then come in through OnMessage. Cancel and Esc only set the
 * monitor's flag, so it is the close message that ends exec.
 */
#include "shell/ProgressDialog.h"

#include "foundation/AppMessages.h"
#include "shell/QtMessagePump.h"
#include "shell/core/FrameFacade.h"
#include "shell/core/MessageBox.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The bar's own messages, posted to the dialog alone (beside the three progress messages).
constexpr uint32_t UWM_PROGRESS_RANGE = WM_APP_BASE + 0x30;
constexpr uint32_t UWM_PROGRESS_POSITION = WM_APP_BASE + 0x31;

constexpr uint32_t kStringCancelled = 2014;

}  // namespace

void CProgressMonitor::ShowRange(uint32_t total) { m_dialogQueue->Post(UWM_PROGRESS_RANGE, total, 0); }

void CProgressMonitor::ShowPosition(uint32_t position)
{
    m_dialogQueue->Post(UWM_PROGRESS_POSITION, position, 0);
}

CProgressDlg::CProgressDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_queue(std::make_shared<CMessageQueue>()),
      m_monitor(m_queue)
{
    setWindowTitle("Progress");
    setModal(true);
    m_text = new QLabel(this);
    m_text->setObjectName("progressText");
    m_bar = new QProgressBar(this);
    m_bar->setObjectName("progressBar");
    m_bar->setTextVisible(false);
    // A range of 0 to 0 would turn the bar into Qt's busy indicator.
    m_bar->setRange(0, 1);
    m_bar->setValue(0);
    m_cancel = new QPushButton("Cancel", this);
    m_cancel->setObjectName("cancelButton");
    // Buttons in a QDialog are auto-default, so Enter would otherwise press Cancel.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_monitor.Cancel(); });

    auto* row = new QHBoxLayout;
    row->addWidget(m_bar, 1);
    row->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addLayout(row);
    // 287 x 47 dialog units of the original layout.
    setFixedSize(QSize(430, 88));

    m_queue->SetHandler([this](const SMessage& message) { return OnMessage(message); });
    CQtMessagePump::Instance().Attach(m_queue);
}

// The queue is shared and its handler captures this, so it is closed before the widgets it writes
// to are destroyed.
CProgressDlg::~CProgressDlg() { m_queue->Close(); }

void CProgressDlg::Run(const std::function<void()>& startJob)
{
    m_startJob = startJob;
    exec();
}

void CProgressDlg::SetText(const std::string& text)
{
    m_queue->Send(SMessage{UWM_PROGRESS_TEXT, 0, 0, text});
}

void CProgressDlg::PostCancelled() { m_queue->Post(UWM_PROGRESS_CANCELLED); }

void CProgressDlg::PostClose() { m_queue->Post(UWM_PROGRESS_CLOSE); }

QString CProgressDlg::Text() const { return m_text->text(); }

int CProgressDlg::BarValue() const { return m_bar->value(); }

int CProgressDlg::BarMaximum() const { return m_bar->maximum(); }

void CProgressDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A later show event must not start the job a second time, and a dialog shown without Run has
    // none to start.
    if (m_jobStarted || !m_startJob)
        return;
    m_jobStarted = true;
    // Handed over from the event loop, once the dialog is on the screen.
    QTimer::singleShot(0, this, [this] { m_startJob(); });
}

// Closing the window is refused and, unlike Esc, requests no cancel.
void CProgressDlg::closeEvent(QCloseEvent* event) { event->ignore(); }

void CProgressDlg::reject() { m_monitor.Cancel(); }

intptr_t CProgressDlg::OnMessage(const SMessage& message)
{
    switch (message.message) {
    case UWM_PROGRESS_TEXT:
        m_text->setText(QString::fromUtf8(message.text));
        m_text->repaint();
        LogLine(message.text);
        return 1;
    case UWM_PROGRESS_RANGE:
        // QProgressBar counts in int: a range above INT_MAX is halved, its positions with it.
        m_barShift = message.wParam > 0x7FFFFFFFu ? 1 : 0;
        // At least 1, so a total of 0 does not bring up the busy indicator. A total of 0x80000000
        // sets the shift to 1 and the maximum to 0x40000000.
        m_bar->setRange(0, std::max(1, static_cast<int>(message.wParam >> m_barShift)));
        m_bar->setValue(0);
        return 0;
    case UWM_PROGRESS_POSITION:
        // Uses the shift of the last range, so the range has to come first. The cap matters
        // because QProgressBar ignores a value above its maximum and would stay short of the end.
        m_bar->setValue(
            std::min(m_bar->maximum(), static_cast<int>((message.wParam & 0xFFFFFFFFu) >> m_barShift)));
        return 0;
    case UWM_PROGRESS_CANCELLED:
        ShowResourceMessageBox(kStringCancelled, MESSAGE_BOX_ICON_INFORMATION);
        return 0;
    // Calls done because reject is overridden here to request a cancel and would leave the dialog
    // open.
    case UWM_PROGRESS_CLOSE: done(QDialog::Rejected); return 0;
    default: return 0;
    }
}
