#pragma once
// The module-file maker program without its window: the worker holder, the dialog's state and
// decisions, the status reports to the debugger, the single-instance lock and the program's course
// from command line to exit. The Qt dialog draws this state and forwards the user's actions.
//
// Threads: the dialog's user-interface thread and at most one worker per run. The worker reads the
// settings (fixed before the dialog opened) and its own copy of the output path, and reports only
// through IModuleMakeReport, which the dialog implements by keeping copies of the numbers under its
// lock and waking its own thread to take them.

#include "modulemaker/AutoCommandLine.h"
#include "modulemaker/ModuleFile.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

// The status texts the maker reports to the debugger's window class.
extern const char* const kStatusStart;
extern const char* const kStatusEnd;
extern const char* const kStatusStop;
extern const char* const kStatusError;

// The report's bytes: the text in UTF-16 (little-endian) with its terminating null.
std::vector<uint8_t> EncodeStatusReport(const std::string& text);
// Sends the report under data id 6124 to the window class; nothing happens when no window of the
// class listens.
void ReportStatusToHost(const std::string& windowClass, const std::string& text);

// Clears the read-only state of the monitor image and deletes it, then command file 1 and 2 when
// present, program image 1, and program image 2 when present. Failures are ignored.
void DeleteTempInputs(const SModuleSettings& settings);

// The warning text the dialog shows for a failure code.
const char* FailureMessage(int failureCode);

// The worker holder: one worker thread at a time, with its stop request and its copy of the output
// path.
class CMVK_DebugFileMakeThread {
public:
    CMVK_DebugFileMakeThread() = default;
    // Waits for a running worker (after raising its stop request).
    virtual ~CMVK_DebugFileMakeThread();
    CMVK_DebugFileMakeThread(const CMVK_DebugFileMakeThread&) = delete;
    CMVK_DebugFileMakeThread& operator=(const CMVK_DebugFileMakeThread&) = delete;

    // Copies the path, clears the stop request and starts the worker, which posts progress 0 and
    // writes the file. False when the thread cannot be created.
    bool StartModuleWorker(const SModuleSettings& settings, const std::string& outputPath,
                           IModuleMakeReport& report);
    // Raises the stop request and waits for the worker without a time limit; harmless without one.
    void StopModuleWorker();
    // Waits for a worker that has finished on its own (after its completion report).
    void JoinFinishedWorker();
    bool IsRunning() const { return m_thread.joinable(); }

private:
    std::thread m_thread;
    std::atomic<bool> m_stopRequest{false};
    std::string m_outputPath;
};

// What the dialog shows after a run's completion report.
struct SMakeDoneOutcome {
    bool success = false;
    const char* message = "";  // "Completed" or the failure's warning
    bool endDialog = false;    // the dialog ends with OK
};

// The dialog's state and decisions, apart from its widgets.
class CModuleMakerDialogModel {
public:
    explicit CModuleMakerDialogModel(SModuleSettings settings) : m_settings(std::move(settings)) { }

    const SModuleSettings& GetSettings() const { return m_settings; }
    const std::string& GetOutputPath() const { return m_outputPath; }
    void SetOutputPath(const std::string& path) { m_outputPath = path; }
    bool IsBusy() const { return m_busy; }

    enum class EStart { Started, StartFailed, Stopped };
    // The start button. When busy: stops the worker (its completion report still comes). When idle:
    // takes the path from the path field and starts a worker reporting to report.
    EStart OnStartPressed(const std::string& pathField, IModuleMakeReport& report);
    // The worker's completion report: on success the hand-over files are deleted and the dialog
    // ends; in every case the dialog is idle again.
    SMakeDoneOutcome OnMakeDone(bool success, int failureCode);
    // Quit (the QUIT button, Escape, the close box): waits for a running worker, then deletes the
    // hand-over files.
    void OnQuit();

private:
    SModuleSettings m_settings;
    std::string m_outputPath;
    bool m_busy = false;
    CMVK_DebugFileMakeThread m_worker;
};

// Holds the program's single-instance lock (named after the program) for the life of the object.
class CSingleInstanceLock {
public:
    explicit CSingleInstanceLock(const std::string& programName);
    ~CSingleInstanceLock();
    CSingleInstanceLock(const CSingleInstanceLock&) = delete;
    CSingleInstanceLock& operator=(const CSingleInstanceLock&) = delete;
    // False when another copy holds the lock.
    bool IsOwned() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The application object: reads the command line, reports, runs the dialog and reports its end.
class CMVK_DebugFileMakeApp {
public:
    // Runs the dialog modally over the parsed settings; true when it ended with OK.
    using DialogRunner = std::function<bool(const SModuleSettings&)>;

    // The whole program: single instance, command line, "Start", the dialog, "End" or "Stop"; or
    // "Error" for an unusable command line. Returns the exit code.
    int Run(const std::string& programName, const std::string& commandLine, const DialogRunner& runDialog);

    const std::string& GetStatusWindowClass() const { return m_statusWindowClass; }

private:
    std::string m_statusWindowClass = kDefaultStatusWindowClass;
    std::vector<std::string> m_tokens;
};
