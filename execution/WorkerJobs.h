#pragma once
// The jobs of the worker thread besides the run, step and idle jobs: the jobs that run under the progress
// dialog (command file, download of one or both programs, program and Linux kernel read, memory fill, load
// and save) and the user-interface-side starters of those jobs.
//
// Every job reads its parameters through GetWorkerJobArgument, reports a failure (inside the job
// frame of JobFrame.h) by applying it to the target state and posting it, and ends in
// WorkerIdleLoop. Code -1 (cancel, or a new job) is never shown.
//
// Memory load and save file: raw target memory, no header and no trailer, a whole number of
// elements. Without Swap the file's bytes are the target memory's bytes in address order; with
// Swap the bytes of every element (2, 4 or 8 bytes) are reversed.

#include "shell/core/ExecutionDialogs.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CMessageQueue;

// --- Progress job starters (user-interface thread) -----------------------------------------------------

bool ExecuteCommandFileJob();
bool DownloadProgramJob();
bool DownloadProgramsJob();
bool ReadProgramJob(const char* path);
bool ReadLinuxKernelJob(const char* path);
void FillMemoryJob(uint32_t start, uint32_t end, uint32_t chunk, uint32_t value, uint32_t value2,
                   int elementSize);
void LoadMemoryJob(uint32_t start, int elementSize, const char* path, bool swap);
void SaveMemoryJob(uint32_t start, uint32_t end, int elementSize, const char* path, bool swap);

// The range the last fill, load or save job reached (start and recorded end, the address of the
// last element written), and whether it ended done; for the views and tests.
struct SMemoryJobResult {
    bool done = false;
    uint32_t start = 0;
    uint32_t end = 0;
};
SMemoryJobResult GetLastMemoryJobResult();

// --- Job steps (worker thread) ---------------------------------------------------------------------------

void RunContextCommandFile(IProgressDialog* dialog);
void DownloadStep(IProgressDialog* dialog);
void DownloadBothStep(IProgressDialog* dialog);
void ReadProgramStep(IProgressDialog* dialog, const char* path);

// --- The progress dialog used when the shell installed none -----------------------------------------------
//
// Shows nothing: its texts go to the Log of the current main window, its Run serves the worker's
// messages until the job closes it. Cancel can be asked from any thread, or scripted to come at a
// given progress position.
class CBasicProgressDialog : public IProgressDialog, private IProgressMonitor {
public:
    CBasicProgressDialog();
    ~CBasicProgressDialog() override;

    void Run(const std::function<void()>& startJob) override;
    IProgressMonitor* GetMonitor() override { return this; }
    void SetText(const std::string& text) override;
    void PostCancelled() override;
    void PostClose() override;

    void RequestCancel() { m_cancelled = true; }
    // Cancel once the progress position reaches this value (0: never).
    void CancelAtPosition(uint32_t position) { m_cancelAt = position; }
    std::vector<std::string> Texts() const;
    bool WasCancelled() const { return m_cancelShown; }

private:
    void Begin(uint32_t total) override;
    void SetPosition(uint32_t position) override;
    void SetStep(uint32_t step) override;
    void SetOffsetPosition(uint32_t offset) override;
    void Step() override;
    bool IsCancelled() override;
    void Show(uint32_t position);

    std::shared_ptr<CMessageQueue> m_queue;
    std::atomic<bool> m_cancelled{false};
    std::atomic<uint32_t> m_cancelAt{0};
    std::atomic<uint32_t> m_base{0};
    std::atomic<uint32_t> m_step{1};
    bool m_closed = false;
    bool m_cancelShown = false;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

// A dialog from the installed dialogs, or a CBasicProgressDialog.
std::unique_ptr<IProgressDialog> CreateJobProgressDialog();

// --- Memory file byte order ------------------------------------------------------------------------------

// Brings count elements of the given size between the file's byte order and the probe's block
// transfer order (in place; the same operation both ways).
void SwapMemoryFileElements(uint8_t* buffer, uint32_t count, int elementSize, bool swap);
