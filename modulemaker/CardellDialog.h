#pragma once
// Cardell's dialog: the module file's path with a browse button, the progress bar, and the start
// and quit buttons. It draws CModuleMakerDialogModel and forwards the user's actions to it; the
// worker's reports reach it as queued calls carrying copies of the numbers.

#include "modulemaker/ModuleMaker.h"

#include <QDialog>

#include <functional>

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
    void OnBrowse();
    void OnStart();
    void ApplyProgress(int percent);
    void ApplyDone(bool success, int failureCode);
    void SetIdleControls(bool idle);
    void RefreshPathField();

    CModuleMakerDialogModel m_model;
    QLineEdit* m_pathField = nullptr;
    QPushButton* m_browseButton = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_quitButton = nullptr;
    MessageBoxFunction m_showMessage;
    bool m_ended = false;
};
