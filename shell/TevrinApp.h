#pragma once
// The debugger's application object: one copy of the program per user, the back end brought up,
// the settings file read into the profile, CPU0's main window with the splash window over it,
// the probe link opened, the command line acted on; at exit everything written back into the
// settings file. Start-up and shut-down run on the user-interface thread in a fixed order.

#include "execution/ExecutionControl.h"
#include "platform/LocalMessages.h"
#include "shell/MainWindow.h"
#include "shell/core/AppCommandLine.h"
#include "shell/core/ProfileSettings.h"

#include <QObject>

#include <memory>
#include <string>
#include <vector>

class CDualCoreFrames;
class CPowerNotices;
class QSocketNotifier;

class CTevrinApp : public QObject, public IFrameApplication {
    Q_OBJECT
public:
    // The window class of the main windows: the single-instance socket and the companion
    // programs' reports use it.
    static constexpr const char* kFrameClass = "TevrinFrameClass";

    CTevrinApp(std::string programPath, std::vector<std::string> arguments);
    ~CTevrinApp() override;

    // The start-up steps; false ends the program (ExitInstance still runs).
    bool InitInstance();
    // The shut-down steps; returns the exit code.
    int ExitInstance(int exitCode);

    // True when another copy runs; it was asked to come to the front.
    bool ActivateRunningInstance();
    // The continuation of start-up and of a session load: relink with the stored key code (or
    // System Setup when the key-code question is answered No), then the stored trigger.
    void ResumeTargetLink() override;
    void ReapplyStoredSetup() override;
    void ReloadSessionFile() override;
    void LoadProgramsFromSession() override;
    void SaveSessionValues() override;
    void LoadCoreProgramFromSession() override;
    void EndProgramReadAhead() override;
    // Starts reading ahead the program of a session file the command line names (see
    // debuginfo/ProgramRead.h), before anything else: the session's load at step 14 takes it.
    static void ReadSessionProgramAhead(const std::vector<std::string>& arguments);
    void SaveSetupValues() override;
    void SaveKernelValue() override;
    void SaveCoreProgramValue() override;
    bool IsSharedProgramMode() override;
    void WriteSessionFile() override;
    void OnCommand(uint32_t command) override;
    // CPU0's window shown for the first time: at its stored placement when there is one, then
    // its floating panes as they were saved.
    bool ReloadWindowPlacement(CMainFrame& frame) override;
    SLastPaths& LastPaths() override { return m_profileSettings.LastPaths(); }
    // The session commands: the open dialog posts the load to CPU0's window, the save dialog
    // posts "session saving" to it; LoadSession replaces the profile by the session file and
    // applies it.
    bool ReadSessionDialog();
    bool SaveSessionDialog();
    void LoadSession();
    // System Setup from the menu or at start-up; true on OK.
    bool ShowSystemSetup();

    CMainFrame* MainFrame() const { return m_frame.get(); }
    CDualCoreFrames* DualCoreFrames() const { return m_dualCoreFrames.get(); }
    CPowerNotices* PowerNotices() const { return m_powerNotices.get(); }
    CAppProfileSettings& ProfileSettings() { return m_profileSettings; }
    const SAppCommandLine& CommandLine() const { return m_commandLine; }
    // How often a second copy asked this one to come forward.
    int GetActivationCount() const { return m_activations; }

private:
    void BringToFront();
    // The flash writer (32785) or the module-file maker (32799).
    void StartCompanionProgram(uint32_t command);
    void ShowCpu1Window();
    void OpenHomePage();
    void ReadLinuxKernelDialog();
    void PostToMainFrameOfCpu0(uint32_t message);
    void OnLocalMessages();

    std::string m_programPath;
    std::vector<std::string> m_arguments;
    SAppCommandLine m_commandLine;
    CLocalMessageServer m_instanceServer;
    QSocketNotifier* m_instanceNotifier = nullptr;
    bool m_otherInstanceRuns = false;
    bool m_backEndStarted = false;
    // False when the settings file found at start could not be read nor moved aside: the exit
    // then leaves it as it is.
    bool m_settingsFileWritable = true;
    int m_activations = 0;
    CExecutionSetupSettings m_setupSettings;
    CAppProfileSettings m_profileSettings;
    std::unique_ptr<CDualCoreFrames> m_dualCoreFrames;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<CPowerNotices> m_powerNotices;
};
