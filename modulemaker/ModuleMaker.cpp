/*
 * Takes the module-file maker from its command line to its exit code, without the window. Run
 * holds the instance lock, parses the command line, and places the dialog between a start report
 * and an end report. Inside the dialog, the model starts one worker thread at a time, which writes
 * the file. The two threads share the stop flag and the output path. Each completion report has to
 * reach OnMakeDone, which joins the worker and clears the busy flag.
 */
#include "modulemaker/ModuleMaker.h"

#include "platform/ForcedDelete.h"
#include "platform/LocalMessages.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

const char* const kStatusStart = "Start";
const char* const kStatusEnd = "End";
const char* const kStatusStop = "Stop";
const char* const kStatusError = "Error";

std::vector<uint8_t> EncodeStatusReport(const std::string& text)
{
    std::vector<uint8_t> bytes;
    bytes.reserve((text.size() + 1) * 2);
    for (char c : text) {
        // A zero high byte gives correct UTF-16 for ASCII text only, which the four status texts
        // are. "End" becomes 45 00 6E 00 64 00 and then 00 00, the (3 + 1) * 2 = 8 bytes reserved.
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(0);
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

void ReportStatusToHost(const std::string& windowClass, const std::string& text)
{
    // A missing receiver only means that nobody hears the report.
    SendLocalMessage(windowClass, kLocalMessageModuleMaker, EncodeStatusReport(text));
}

void DeleteTempInputs(const SModuleSettings& settings)
{
    DeleteByForce(settings.monitorImagePath);
    if (settings.commandFile1Present)
        DeleteByForce(settings.commandFile1Path);
    if (settings.commandFile2Present)
        DeleteByForce(settings.commandFile2Path);
    DeleteByForce(settings.programImage1Path);
    if (settings.programImage2Present)
        DeleteByForce(settings.programImage2Path);
}

const char* FailureMessage(int failureCode)
{
    switch (failureCode) {
    case kModuleMakeMonitorImage: return "ASEFile OpenError";
    case kModuleMakeCommandFile: return "MVCFile OpenError";
    case kModuleMakeProgramImage: return "MotFile OpenError";
    default: return "Abort Error";
    }
}

// Destroying a std::thread that is still joinable ends the program, so the worker is joined first.
CMVK_DebugFileMakeThread::~CMVK_DebugFileMakeThread() { StopModuleWorker(); }

bool CMVK_DebugFileMakeThread::StartModuleWorker(const SModuleSettings& settings,
                                                 const std::string& outputPath, IModuleMakeReport& report)
{
    // A worker that has returned stays joinable until it is joined, so it blocks a new start too.
    if (m_thread.joinable())
        return false;
    m_outputPath = outputPath;
    // An earlier stop leaves the flag true; the new worker would see that if it were cleared after
    // the start.
    m_stopRequest = false;
    try {
        // Settings and report are captured by reference and must outlive the worker.
        m_thread = std::thread([this, &settings, &report] {
            report.OnMakeProgress(0);
            MakeModuleFile(settings, m_outputPath, report, &m_stopRequest);
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CMVK_DebugFileMakeThread::StopModuleWorker()
{
    if (!m_thread.joinable())
        return;
    // The flag must go up before the join, which blocks the calling thread until the worker
    // returns. A report callback that waited for this thread would deadlock here.
    m_stopRequest = true;
    m_thread.join();
}

void CMVK_DebugFileMakeThread::JoinFinishedWorker()
{
    if (m_thread.joinable())
        m_thread.join();
}

CModuleMakerDialogModel::EStart CModuleMakerDialogModel::OnStartPressed(const std::string& pathField,
                                                                        IModuleMakeReport& report)
{
    if (m_busy) {
        // The busy flag stays set until OnMakeDone runs. Another press before that finds no worker
        // to join and returns Stopped again.
        m_worker.StopModuleWorker();
        return EStart::Stopped;
    }
    m_outputPath = pathField;
    m_busy = true;
    if (!m_worker.StartModuleWorker(m_settings, m_outputPath, report)) {
        m_busy = false;
        return EStart::StartFailed;
    }
    return EStart::Started;
}

SMakeDoneOutcome CModuleMakerDialogModel::OnMakeDone(bool success, int failureCode)
{
    // The worker posted this as its last act; it ends at once.
    m_worker.JoinFinishedWorker();
    SMakeDoneOutcome outcome;
    outcome.success = success;
    // Inputs are deleted only on success; after a failure they stay, because the next start reads
    // the same settings.
    if (success) {
        outcome.message = "Completed";
        outcome.endDialog = true;
        DeleteTempInputs(m_settings);
    } else {
        outcome.message = FailureMessage(failureCode);
    }
    m_busy = false;
    return outcome;
}

void CModuleMakerDialogModel::OnQuit()
{
    // The worker may still be using the files, so it has to end before they are deleted.
    m_worker.StopModuleWorker();
    DeleteTempInputs(m_settings);
}

CSingleInstanceLock::CSingleInstanceLock(const std::string& programName)
{
    const std::string folder = GetUserSocketFolder();
    if (folder.empty())
        return;
    const std::string path = folder + "/" + programName + ".lock";
    // O_CLOEXEC keeps the descriptor out of programs started with exec, which could otherwise hold
    // the lock beyond this one's exit.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    // LOCK_NB makes a second copy fail at once instead of waiting. The kernel drops the lock when
    // the process ends, even by a crash, so a leftover lock file alone blocks nobody.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return;
    }
    m_fd = fd;
}

CSingleInstanceLock::~CSingleInstanceLock()
{
    // Closing releases the lock. The file stays: were it removed, one copy could lock the old file
    // and another a new one of the same name.
    if (m_fd >= 0)
        close(m_fd);
}

int CMVK_DebugFileMakeApp::Run(const std::string& programName, const std::string& commandLine,
                               const DialogRunner& runDialog)
{
    // The named object keeps the lock until Run returns, past the final report.
    const CSingleInstanceLock instance(programName);
    if (!instance.IsOwned())
        return 0;  // another copy runs: leave it alone, report nothing

    m_tokens = CutCommandLine(commandLine).tokens;
    const SAutoCommandLine parsed = ParseAutoCommandLine(commandLine, GetUserHandOverFolder());
    // The key code is in the settings now; its file does not stay behind.
    if (!parsed.keyCodeFilePath.empty())
        DeleteByForce(parsed.keyCodeFilePath);
    // Stored before the result is judged, so that the error report also goes to the parsed class.
    m_statusWindowClass = parsed.statusWindowClass;
    if (parsed.result == EAutoCommandLine::Empty)
        return 0;
    if (parsed.result == EAutoCommandLine::Error) {
        ReportStatusToHost(m_statusWindowClass, kStatusError);
        return 0;
    }
    ReportStatusToHost(m_statusWindowClass, kStatusStart);
    const bool ok = runDialog(parsed.settings);
    ReportStatusToHost(m_statusWindowClass, ok ? kStatusEnd : kStatusStop);
    return 0;
}
