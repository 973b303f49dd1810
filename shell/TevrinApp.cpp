#include "shell/TevrinApp.h"

#include "debuginfo/ProgramRead.h"
#include "execution/BackEnd.h"
#include "execution/BreakCommands.h"
#include "execution/RunCommands.h"
#include "execution/TargetState.h"
#include "execution/WorkerJobs.h"
#include "foundation/AppMessages.h"
#include "shell/CompanionLaunch.h"
#include "shell/DualCoreFrames.h"
#include "shell/MainWindow.h"
#include "shell/PowerNotices.h"
#include "shell/ProgramVersion.h"
#include "shell/QtMessageBox.h"
#include "shell/SetupCommands.h"
#include "shell/SplashWindow.h"
#include "shell/WindowLayout.h"
#include "shell/companion/Companions.h"
#include "shell/core/CommandRules.h"
#include "shell/core/FrameFacade.h"
#include "shell/core/LayoutSettings.h"
#include "shell/core/MessageBox.h"
#include "shell/core/ProfileStore.h"
#include "shell/core/SettingsFile.h"
#include "views/data/MemoryPanes.h"
#include "views/data/MemorySaveDialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QSocketNotifier>
#include <QUrl>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

constexpr uint32_t kStringReady = 2000;
constexpr uint32_t kStringFileReadError = 2103;
// The product's home page, unless the profile names another ("Help", "HomePage").
constexpr const char* kDefaultHomePage = "https://tevrin.example.org/";

QString FolderOfExistingFile(const std::string& path)
{
    if (!IsRegularFile(path))
        return {};
    return QString::fromStdString(std::filesystem::path(path).parent_path().string());
}

CMainFrame* FrameOfCpu(int cpu) { return dynamic_cast<CMainFrame*>(GetMainFrame(cpu)); }

}  // namespace

CTevrinApp::CTevrinApp(std::string programPath, std::vector<std::string> arguments)
    : m_programPath(std::move(programPath)),
      m_arguments(std::move(arguments)),
      m_profileSettings(GetProfile(), m_setupSettings)
{
}

CTevrinApp::~CTevrinApp()
{
    // Ended without ExitInstance (a start-up left half way): the worker is stopped and joined
    // all the same, so that no job of this object's back end runs on after it.
    if (m_backEndStarted)
        TerminateBackEnd();
}

bool CTevrinApp::ActivateRunningInstance()
{
    std::string error;
    switch (m_instanceServer.Listen(kFrameClass, &error)) {
    case CLocalMessageServer::EListen::AlreadyRunning:
        SendLocalMessage(kFrameClass, kLocalMessageActivate, {});
        return true;
    case CLocalMessageServer::EListen::Failed:
        // Without the socket this copy runs alone and cannot be found by a second one.
        return false;
    case CLocalMessageServer::EListen::Listening:
        m_instanceNotifier =
            new QSocketNotifier(m_instanceServer.GetDescriptor(), QSocketNotifier::Read, this);
        connect(m_instanceNotifier, &QSocketNotifier::activated, this, [this] { OnLocalMessages(); });
        return false;
    }
    return false;
}

void CTevrinApp::OnLocalMessages()
{
    // Each sender hears back once its message has been acted on: a flash writer's "Start" returns
    // after the probe link is closed.
    m_instanceServer.ServePending([this](const SLocalMessage& message) {
        if (message.dataId != kLocalMessageActivate)
            return HandleCompanionReport(message);  // the companion programs' status reports
        BringToFront();
        return kLocalAnswerDone;
    });
}

void CTevrinApp::BringToFront()
{
    ++m_activations;
    if (!m_frame)
        return;
    if (m_frame->isMinimized()) {
        // Back in the state it had before it was minimised (a maximised window stays maximised).
        m_frame->setWindowState(m_frame->windowState() & ~Qt::WindowMinimized);
        m_frame->show();
    } else if (!m_frame->isMaximized() && !m_frame->isVisible())
        m_frame->show();
    // An open dialog comes forward in place of the window it belongs to.
    QWidget* front = QApplication::activeModalWidget();
    if (!front)
        front = m_frame.get();
    front->raise();
    front->activateWindow();
}

bool CTevrinApp::InitInstance()
{
    // 1. One copy per user.
    if (ActivateRunningInstance()) {
        m_otherInstanceRuns = true;
        return false;
    }
    // 3. The back end and its worker.
    if (!InitializeBackEnd())
        return false;
    m_backEndStarted = true;
    // 5. The settings file into the profile; one that cannot be read is kept aside, never
    // written over.
    m_settingsFileWritable = LoadSettingsFileAtStart(GetSettingsFilePath(m_programPath));
    // 7, 8. Last paths with the CPU folder, the two contexts.
    m_profileSettings.LoadLastPaths(GetProgramFolder(m_programPath));
    // The memory-image dialog keeps its last path in the profile's last paths.
    SetMemoryImagePathStore(&m_profileSettings.LastPaths().memorySave);
    m_profileSettings.LoadContextSetting(0);
    m_profileSettings.LoadContextSetting(1);
    // 9, 10. CPU0's main window with the splash window over it.
    m_dualCoreFrames = std::make_unique<CDualCoreFrames>(this);
    m_frame = m_dualCoreFrames->CreateCpu0Frame(1);
    if (!m_frame)
        return false;
    auto* splash = new CSplashWnd(m_frame.get(), GetProgramVersion());
    splash->ShowSplash();
    // The system's suspend and resume reach the target session through CPU0's window.
    m_powerNotices = std::make_unique<CPowerNotices>();
    // 11, 12. The probe link.
    m_profileSettings.LoadEtherSetting();
    if (!ConnectLink())
        return false;
    // 13, 14. The command line.
    m_commandLine = ParseAppCommandLine(m_arguments, IsRegularFile);
    switch (m_commandLine.startMode) {
    case EStartMode::SystemSetup: m_profileSettings.CheckStoredSetup(); return ShowSystemSetup();
    case EStartMode::SessionFile:
        if (!m_commandLine.sessionFile.empty()) {
            m_profileSettings.LastPaths().sessionFile = m_commandLine.sessionFile;
            m_frame->PostCommand(kCommandLoadSession);
            return true;
        }
        return ReadSessionDialog();
    case EStartMode::None: break;
    }
    m_profileSettings.ApplyStoredSetup();
    if (IsSetupRead()) {
        PostToMainFrame(UWM_FINISH_STARTUP);
        return true;
    }
    return ShowSystemSetup() && IsSetupRead();
}

bool CTevrinApp::ShowSystemSetup()
{
    const bool accepted = ApplySystemSetup();
    if (accepted)
        RefreshAfterSetupChange();
    return accepted;
}

void CTevrinApp::ResumeTargetLink()
{
    if (IsSetupRead()) {
        if (ConfirmKeyCodeErase())
            RelinkAfterExternalProgram();
        else
            ApplySystemSetup();
    }
    m_profileSettings.LoadTriggerSetting();
}

void CTevrinApp::ReapplyStoredSetup()
{
    m_profileSettings.ApplyStoredSetup();
    m_profileSettings.LoadContextSetting(0);
    m_profileSettings.LoadContextSetting(1);
    ResumeTargetLink();
}

void CTevrinApp::OnCommand(uint32_t command)
{
    switch (command) {
    case kCommandLoadSession: LoadSession(); return;
    case kCommandReadSession: ReadSessionDialog(); return;
    case kCommandSaveSession: SaveSessionDialog(); return;
    case kCommandLoadMemory: RunLoadMemoryCommand(TopMainWindow()); return;
    case kCommandSaveMemory: RunSaveMemoryCommand(TopMainWindow()); return;
    // ---- companion programs: the flash writer and the module-file maker ----------------------
    case kCommandFlashWriter:
    case kCommandModuleFileMaker: StartCompanionProgram(command); return;
    // --------------------------------------------------------------------------------------------
    case kCommandExit:
        CloseCpu1Frame();
        if (m_frame)
            m_frame->close();
        return;
    case kCommandLinuxKernel: ReadLinuxKernelDialog(); return;
    case kCommandSystemSetup:
        ShowSystemSetup();
        for (int cpu = 0; cpu < 2; ++cpu)
            if (CMainFrame* frame = FrameOfCpu(cpu))
                frame->SetStatusText(kStringReady);
        return;
    case kCommandEtherSetup: RunEtherSetupCommand(TopMainWindow()); return;
    case kCommandTriggerSetup: RunExternalTriggerCommand(TopMainWindow()); return;
    case kCommandMasterReset: MasterResetTarget(); return;
    case kCommandMasterRun: MasterRun(); return;
    case kCommandMasterBreak: MasterBreak(); return;
    case kCommandMasterStepOver: MasterStepOver(); return;
    case kCommandMasterStepIn: MasterStepIn(); return;
    case kCommandCpu0Control:
    case kCommandCpu1Control:
    case kCommandAllCpuControl:
        SetMasterCoreSet(static_cast<CoreSet>(command - kCommandCpu0Control + 1));
        return;
    case kCommandCpu0Window:
        if (CMainFrame* frame = FrameOfCpu(0)) {
            frame->show();
            frame->raise();
            frame->activateWindow();
        }
        return;
    case kCommandCpu1Window: ShowCpu1Window(); return;
    case kCommandSoftBreakAction: ToggleSoftBreakAction(); return;
    case kCommandAbout:
        if (m_frame)
            m_frame->ShowAboutBox();
        return;
    case kCommandHomePage: OpenHomePage(); return;
    default: return;
    }
}

void CTevrinApp::StartCompanionProgram(uint32_t command)
{
    if (command == kCommandFlashWriter)
        StartFlashWriter(m_profileSettings, TopMainWindow());
    else
        StartModuleMaker(GetProgramFolder(m_programPath));
}

void CTevrinApp::ShowCpu1Window()
{
    CMainFrame* cpu1 = FrameOfCpu(1);
    if (!cpu1)
        return;
    if (cpu1->isVisible()) {
        cpu1->raise();
        cpu1->activateWindow();
        return;
    }
    // Shown where it was, directly behind CPU0's window.
    cpu1->setAttribute(Qt::WA_ShowWithoutActivating, true);
    cpu1->show();
    cpu1->setAttribute(Qt::WA_ShowWithoutActivating, false);
    if (CMainFrame* cpu0 = FrameOfCpu(0))
        cpu0->raise();
}

void CTevrinApp::OpenHomePage()
{
    const std::string address = GetProfile().GetString("Help", "HomePage", kDefaultHomePage);
    if (!QDesktopServices::openUrl(QUrl(QString::fromStdString(address))))
        ShowMessageBox("No web browser could be started for " + address + ".",
                       MESSAGE_BOX_OK | MESSAGE_BOX_ICON_INFORMATION);
}

void CTevrinApp::ReadLinuxKernelDialog()
{
    std::string& kernel = m_profileSettings.LastPaths().kernelFile;
    const QString chosen = QFileDialog::getOpenFileName(
        TopMainWindow(), QString(), FolderOfExistingFile(kernel),
        "Linux Kernel (vmlinux);;Program Files (*.out *.abs *.x *.elf);;All Files (*)");
    if (chosen.isEmpty())
        return;
    const std::string path = chosen.toStdString();
    ReadLinuxKernelJob(path.c_str());
    kernel = path;
}

bool CTevrinApp::ReloadWindowPlacement(CMainFrame& frame)
{
    // The stored normal rectangle is in screen coordinates, which the toolkit places top-level
    // windows in: no shift by the work area's corner is needed.
    SWindowPlacement placement;
    const bool stored = CLayoutSettings(GetProfile(), frame.GetCpu()).LoadFramePlacement(&placement);
    if (stored)
        ApplyWindowPlacement(frame, placement);
    else
        frame.show();
    frame.ApplyFloatingPaneVisibility();
    return stored;
}

bool CTevrinApp::ReadSessionDialog()
{
    const QString chosen = QFileDialog::getOpenFileName(
        TopMainWindow(), QString(), FolderOfExistingFile(m_profileSettings.LastPaths().sessionFile),
        "Session Files (*.tvs)");
    if (chosen.isEmpty())
        return false;
    m_profileSettings.LastPaths().sessionFile = chosen.toStdString();
    if (m_frame)
        m_frame->PostCommand(kCommandLoadSession);
    return true;
}

bool CTevrinApp::SaveSessionDialog()
{
    // A new session file may be named: only its folder must exist.
    QFileDialog dialog(TopMainWindow(), QString(),
                       FolderOfExistingFile(m_profileSettings.LastPaths().sessionFile),
                       "Session Files (*.tvs)");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix("tvs");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    m_profileSettings.LastPaths().sessionFile = dialog.selectedFiles().front().toStdString();
    PostToMainFrameOfCpu0(UWM_SESSION_SAVING);
    return true;
}

void CTevrinApp::PostToMainFrameOfCpu0(uint32_t message)
{
    if (IMainFrame* frame = GetMainFrame(0))
        frame->GetMessageQueue()->Post(message, 0, 0);
}

void CTevrinApp::LoadSession()
{
    // 1. The session file replaces the profile; a file that cannot be read ends the load here,
    // with the error shown and the current session left as it is.
    const std::string& session = m_profileSettings.LastPaths().sessionFile;
    if (!IsRegularFile(session) || access(session.c_str(), R_OK) != 0) {
        EndProgramReadAhead();
        ShowResourceMessageBox(kStringFileReadError, MESSAGE_BOX_ICON_ERROR);
        return;
    }
    if (!LoadSettingsFile(session)) {
        EndProgramReadAhead();
        return;
    }
    // 2. Ether, setup and the two contexts.
    m_profileSettings.LoadEtherSetting();
    m_profileSettings.ApplyStoredSetup();
    m_profileSettings.LoadContextSetting(0);
    m_profileSettings.LoadContextSetting(1);
    // 3. The target linked again, then the trigger.
    ResumeTargetLink();
    // 4. Every program dropped; every window told the CPU may have changed.
    DropAllPrograms();
    NotifyCpuChangeAll();
    // 5. CPU0's window reloads programs, breakpoints, panes and layout.
    PostToMainFrameOfCpu0(UWM_SESSION_LOADED);
}

void CTevrinApp::ReloadSessionFile() { LoadSettingsFile(m_profileSettings.LastPaths().sessionFile); }

void CTevrinApp::LoadProgramsFromSession()
{
    m_profileSettings.LoadKernelFromSession();
    m_profileSettings.LoadProgramFromSession();
}

void CTevrinApp::LoadCoreProgramFromSession() { m_profileSettings.LoadProgramFromSession(); }

void CTevrinApp::ReadSessionProgramAhead(const std::vector<std::string>& arguments)
{
    const SAppCommandLine commandLine = ParseAppCommandLine(arguments, IsRegularFile);
    if (commandLine.startMode != EStartMode::SessionFile || commandLine.sessionFile.empty())
        return;
    const std::string program = CAppProfileSettings::SessionProgramPath(commandLine.sessionFile);
    if (!program.empty())
        StartProgramReadAhead(program);
}

void CTevrinApp::EndProgramReadAhead() { DropProgramReadAhead(); }

void CTevrinApp::SaveSetupValues()
{
    m_profileSettings.SaveEtherSetting();
    m_profileSettings.SaveSetup();
    m_profileSettings.SaveTriggerSetting();
    m_profileSettings.SaveContextSetting(0);
    m_profileSettings.SaveContextSetting(1);
}

void CTevrinApp::SaveKernelValue() { m_profileSettings.SaveKernelSetting(); }

void CTevrinApp::SaveCoreProgramValue() { m_profileSettings.SaveProgramSetting(); }

bool CTevrinApp::IsSharedProgramMode() { return m_setupSettings.IsSharedProgramMode(); }

void CTevrinApp::SaveSessionValues()
{
    m_profileSettings.SaveEtherSetting();
    m_profileSettings.SaveSetup();
    m_profileSettings.SaveTriggerSetting();
    m_profileSettings.SaveContextSetting(0);
    m_profileSettings.SaveContextSetting(1);
    m_profileSettings.SaveKernelSetting();
    m_profileSettings.SaveProgramSetting();
}

void CTevrinApp::WriteSessionFile() { SaveSettingsFile(m_profileSettings.LastPaths().sessionFile); }

int CTevrinApp::ExitInstance(int exitCode)
{
    // A program read ahead for a session that never loaded (a second copy reads ahead too, before
    // it finds the first) is dropped while everything its reading uses is still there.
    EndProgramReadAhead();
    // 1. A copy that found another one running saves nothing.
    if (m_otherInstanceRuns)
        return exitCode;
    CloseCpu1Frame();
    m_dualCoreFrames.reset();
    m_frame.reset();
    // 2-5. The settings of this run into the profile.
    if (IsSetupRead()) {
        m_profileSettings.SaveEtherSetting();
        m_profileSettings.SaveSetup();
    }
    m_profileSettings.SaveTriggerSetting();
    m_profileSettings.SaveContextSetting(0);
    m_profileSettings.SaveContextSetting(1);
    m_profileSettings.SaveLastPaths();
    // 6. The target and the back end.
    if (m_backEndStarted && IsTargetControlStarted()) {
        DetachTarget();
        DisconnectLink();
    }
    if (m_backEndStarted)
        TerminateBackEnd();
    m_backEndStarted = false;
    // 8. The whole profile into the settings file.
    const std::string path = GetSettingsFilePath(m_programPath);
    if (!path.empty() && m_settingsFileWritable)
        SaveSettingsFile(path);
    m_instanceServer.Close();
    return exitCode;
}
