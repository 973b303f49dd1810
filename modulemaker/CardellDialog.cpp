/*
 * Shows the module-file run to the user and carries it between two threads. Start, browse and quit
 * actions go to the model, which is also handed the dialog itself as the receiver of the run's
 * reports. Those arrive on the worker thread, so they are only stored under a lock there, and
 * widgets are touched later, when the queued ApplyReports runs on the dialog's thread. The model
 * holds the output path, and the path field is refreshed from it.
 */
#include "modulemaker/CardellDialog.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

namespace {

const char* const kMessageTitle = "Create Module";

void ShowMessageBox(QWidget* parent, bool warning, const QString& text)
{
    if (warning)
        QMessageBox::warning(parent, kMessageTitle, text);
    else
        QMessageBox::information(parent, kMessageTitle, text);
}

}  // namespace

CMVK_DebugFileMakeDlg::CMVK_DebugFileMakeDlg(const SModuleSettings& settings, QWidget* parent)
    : QDialog(parent),
      m_model(settings),
      m_showMessage(ShowMessageBox)
{
    setWindowTitle("Cardell");
    // Replaces the whole flag set, so the window gets a title, system menu and close button but no
    // minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    m_pathField = new QLineEdit(this);
    m_pathField->setObjectName("path");
    m_browseButton = new QPushButton("...", this);
    m_browseButton->setObjectName("browse");
    // Push buttons in a dialog are auto-default unless told otherwise; switching that off here and
    // on Quit keeps Enter on the start button.
    m_browseButton->setAutoDefault(false);
    // Room for four dots around a three-dot label, plus 16 pixels: with 4-pixel dots, 16 + 16 =
    // 32.
    m_browseButton->setFixedWidth(m_browseButton->fontMetrics().horizontalAdvance("....") + 16);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName("progress");
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_startButton = new QPushButton("START", this);
    m_startButton->setObjectName("start");
    m_startButton->setDefault(true);
    m_quitButton = new QPushButton("QUIT", this);
    m_quitButton->setObjectName("quit");
    m_quitButton->setAutoDefault(false);

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel("ModuleFile", this), 0, 0, 1, 2);
    layout->addWidget(m_pathField, 1, 0);
    layout->addWidget(m_browseButton, 1, 1);
    layout->addWidget(new QLabel("Create ModuleFile", this), 2, 0, 1, 2);
    layout->addWidget(m_progress, 3, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_startButton);
    buttons->addWidget(m_quitButton);
    layout->addLayout(buttons, 4, 0, 1, 2);
    setMinimumWidth(360);

    connect(m_browseButton, &QPushButton::clicked, this, &CMVK_DebugFileMakeDlg::OnBrowse);
    connect(m_startButton, &QPushButton::clicked, this, &CMVK_DebugFileMakeDlg::OnStart);
    connect(m_quitButton, &QPushButton::clicked, this, &CMVK_DebugFileMakeDlg::reject);
}

CMVK_DebugFileMakeDlg::~CMVK_DebugFileMakeDlg() = default;

void CMVK_DebugFileMakeDlg::OnMakeProgress(int percent) { KeepReport(false, percent, false, 0); }

void CMVK_DebugFileMakeDlg::OnMakeDone(bool success, int failureCode)
{
    KeepReport(true, 0, success, failureCode);
}

// Only the report that finds no wake-up pending queues one. If 10, 11 and 12 percent arrive before
// the dialog's thread runs, the first queues the call, the others are just appended, and one
// ApplyReports shows all three.
void CMVK_DebugFileMakeDlg::KeepReport(bool done, int percent, bool success, int failureCode)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> hold(m_reportLock);
        m_reports.push_back(SReport{done, percent, success, failureCode});
        wake = !m_wakeQueued;
        m_wakeQueued = true;
    }
    // The wake-up carries nothing: the reports stay under the lock until the dialog's thread
    // takes them.
    if (wake)
        QMetaObject::invokeMethod(this, "ApplyReports", Qt::QueuedConnection);
}

void CMVK_DebugFileMakeDlg::ApplyReports()
{
    std::vector<SReport> reports;
    {
        std::lock_guard<std::mutex> hold(m_reportLock);
        reports.swap(m_reports);
        // Cleared under the same lock as the swap: a report stored afterwards sees false and
        // queues its own wake-up. Cleared outside it, a report could be left waiting with no call
        // to fetch it.
        m_wakeQueued = false;
    }
    // A completion shows a message box whose loop may bring the next wake-up; each takes what
    // was there when it ran.
    for (const SReport& report : reports) {
        if (report.done)
            ApplyDone(report.success, report.failureCode);
        else
            ApplyProgress(report.percent);
    }
}

void CMVK_DebugFileMakeDlg::OnBrowse()
{
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension gets this one, so "board" becomes "board.mvd".
    dialog.setDefaultSuffix("mvd");
    dialog.setNameFilters({"MVD Files (*.mvd)", "All Files (*.*)"});
    dialog.selectFile(m_pathField->text());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    m_model.SetOutputPath(dialog.selectedFiles().first().toStdString());
    RefreshPathField();
    m_pathField->setCursorPosition(static_cast<int>(m_pathField->text().size()));
}

// One button both starts and cancels; the model's answer tells which happened. After a cancel the
// controls stay locked until the completion report reaches ApplyDone.
void CMVK_DebugFileMakeDlg::OnStart()
{
    switch (m_model.OnStartPressed(m_pathField->text().toStdString(), *this)) {
    case CModuleMakerDialogModel::EStart::Started: SetIdleControls(false); break;
    case CModuleMakerDialogModel::EStart::StartFailed:
        m_showMessage(this, true, "Abort Error");
        SetIdleControls(true);
        break;
    case CModuleMakerDialogModel::EStart::Stopped: break;  // the worker's completion report follows
    }
}

void CMVK_DebugFileMakeDlg::ApplyProgress(int percent)
{
    m_progress->setValue(percent);
    RefreshPathField();
}

void CMVK_DebugFileMakeDlg::ApplyDone(bool success, int failureCode)
{
    if (m_ended)
        return;  // Quit waited for this run and deleted the hand-over files; nothing is left to show
    const SMakeDoneOutcome outcome = m_model.OnMakeDone(success, failureCode);
    if (outcome.success) {
        // The last progress value can be below 100, because the program image posts only when a
        // block opens: one opened at byte 3000 of 4000 gives 50 + 37 = 87.
        m_progress->setValue(100);
        RefreshPathField();
    }
    m_showMessage(this, !outcome.success, outcome.message);
    SetIdleControls(true);
    if (outcome.endDialog)
        accept();
}

void CMVK_DebugFileMakeDlg::reject()
{
    // Set before the model waits for the worker, so a completion still queued by then is dropped
    // by ApplyDone instead of opening a message box.
    m_ended = true;
    m_model.OnQuit();
    QDialog::reject();
}

void CMVK_DebugFileMakeDlg::SetIdleControls(bool idle)
{
    m_pathField->setEnabled(idle);
    m_browseButton->setEnabled(idle);
    m_startButton->setText(idle ? "Create" : "Cancel");
}

void CMVK_DebugFileMakeDlg::RefreshPathField()
{
    const QString path = QString::fromStdString(m_model.GetOutputPath());
    // Setting the text moves the cursor and clears selection and undo history, so an unchanged
    // path is left alone; this runs on every progress report.
    if (m_pathField->text() != path)
        m_pathField->setText(path);
}
