#pragma once
// The "Progress" dialog of a worker job: a text line, a progress bar and Cancel. The dialog hands
// its job to the worker once it is shown, shows the texts and the progress the job reports,
// passes a cancel request on, and closes only when the job tells it to.
//
// The job runs on the worker thread and reaches the dialog through its message queue only: texts
// are sent (the worker waits until the text is shown), progress and the end are posted, each a
// copy. The cancel flag is the one value both threads touch.

#include "shell/core/ExecutionDialogs.h"
#include "shell/core/MessageQueue.h"
#include "shell/core/ProgressSteps.h"

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

class CProgressDlg;

// The bar as the job sees it: the redraw arithmetic of CProgressSteps, drawing by posts to the
// dialog.
class CProgressMonitor : public CProgressSteps {
public:
    explicit CProgressMonitor(std::shared_ptr<CMessageQueue> dialogQueue)
        : m_dialogQueue(std::move(dialogQueue))
    {
    }

    bool IsCancelled() override { return m_cancelled.load(); }
    void Cancel() { m_cancelled = true; }

protected:
    void ShowRange(uint32_t total) override;
    void ShowPosition(uint32_t position) override;

private:
    std::shared_ptr<CMessageQueue> m_dialogQueue;
    std::atomic<bool> m_cancelled{false};
};

class CProgressDlg : public QDialog, public IProgressDialog {
    Q_OBJECT
public:
    explicit CProgressDlg(QWidget* parent);
    ~CProgressDlg() override;

    void Run(const std::function<void()>& startJob) override;
    IProgressMonitor* GetMonitor() override { return &m_monitor; }
    void SetText(const std::string& text) override;
    void PostCancelled() override;
    void PostClose() override;

    // What the dialog shows (tests and screenshots).
    QString Text() const;
    int BarValue() const;
    int BarMaximum() const;
    QPushButton* CancelButton() const { return m_cancel; }
    bool IsCancelRequested() { return m_monitor.IsCancelled(); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Esc: the same as Cancel; the dialog stays open until the job closes it.
    void reject() override;

private:
    intptr_t OnMessage(const SMessage& message);

    std::shared_ptr<CMessageQueue> m_queue;
    CProgressMonitor m_monitor;
    std::function<void()> m_startJob;
    bool m_jobStarted = false;
    int m_barShift = 0;
    QLabel* m_text = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
};
