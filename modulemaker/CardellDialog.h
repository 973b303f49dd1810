#pragma once
// Cardell's dialog: the module file's path with a browse button, the progress bar, and the start
// and quit buttons. It draws CModuleMakerDialogModel and forwards the user's actions to it. The
// worker's reports are copies of the numbers, kept under the dialog's report lock; one queued
// wake-up brings the dialog's thread to take them, in the order they came.

#include "modulemaker/ModuleMaker.h"

#include <QDialog>

#include <functional>
#include <mutex>
#include <vector>

class QLineEdit;
class QProgressBar;
class QPushButton;

class CMVK_DebugFileMakeDlg : public QDialog, public IModuleMakeReport {
    Q_OBJECT
public:
    explicit CMVK_DebugFileMakeDlg(const SModuleSettings& settings, QWidget* parent = nullptr);
    ~CMVK_DebugFileMakeDlg() override;

    // Shows a message box: warning or information, always titled "Create Module". Tests replace it.
    using MessageBoxFunction = std::function<void(QWidget* parent, bool warning, const QString& text)>;
    void SetMessageBox(MessageBoxFunction show) { m_showMessage = std::move(show); }

    // Called on the worker thread: post to the dialog's thread.
    void OnMakeProgress(int percent) override;
    void OnMakeDone(bool success, int failureCode) override;

    const CModuleMakerDialogModel& GetModel() const { return m_model; }

    // Quit: waits for a running worker, deletes the hand-over files and ends the dialog.
    void reject() override;

private:
    // Takes the reports kept so far and shows them (the dialog's thread, queued by the wake-up).
    Q_INVOKABLE void ApplyReports();
    void KeepReport(bool done, int percent, bool success, int failureCode);
    void OnBrowse();
    void OnStart();
    void ApplyProgress(int percent);
    void ApplyDone(bool success, int failureCode);
    void SetIdleControls(bool idle);
    void RefreshPathField();

    // A worker report: progress, or the completion with its outcome.
    struct SReport {
        bool done = false;
        int percent = 0;
        bool success = false;
        int failureCode = 0;
    };
    // Declared before the model, whose worker reports until the model ends it.
    std::mutex m_reportLock;
    std::vector<SReport> m_reports;  // under m_reportLock
    bool m_wakeQueued = false;       // under m_reportLock
    CModuleMakerDialogModel m_model;
    QLineEdit* m_pathField = nullptr;
    QPushButton* m_browseButton = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_quitButton = nullptr;
    MessageBoxFunction m_showMessage;
    bool m_ended = false;
};
