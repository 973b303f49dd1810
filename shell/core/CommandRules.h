#pragma once
// The command ids of the main window's menu, accelerators and toolbars, and the test that decides
// whether a command is enabled and checked. The test is a pure function of a snapshot of the
// target-state predicates, the Linux and program settings and a few facts about the window, so
// that the menus and toolbar buttons of a window and its command handler ask the same question.
//
// A main window follows one of three columns: the single-core window, CPU0's window of a
// dual-core target, CPU1's window of a dual-core target.

#include "shell/core/PaneCommands.h"

#include <cstdint>

// File menu.
constexpr uint32_t kCommandDownloadProgram = 32781;
constexpr uint32_t kCommandReadProgram = 32782;
constexpr uint32_t kCommandFlashWriter = 32785;
constexpr uint32_t kCommandModuleFileMaker = 32799;
constexpr uint32_t kCommandLoadMemory = 33046;
constexpr uint32_t kCommandSaveMemory = 33045;
constexpr uint32_t kCommandReadSession = 32783;
constexpr uint32_t kCommandSaveSession = 32784;
constexpr uint32_t kCommandExit = 57665;
// Setup menu.
constexpr uint32_t kCommandCommandFile = 32786;
constexpr uint32_t kCommandProgram = 32787;
constexpr uint32_t kCommandMemoryFill = 32788;
constexpr uint32_t kCommandLinuxKernel = 33152;
constexpr uint32_t kCommandSystemSetup = 32789;
constexpr uint32_t kCommandEtherSetup = 32798;
constexpr uint32_t kCommandTriggerSetup = 32790;
// Execution menu.
constexpr uint32_t kCommandRun = 32791;
constexpr uint32_t kCommandBreak = 32792;
constexpr uint32_t kCommandStepOver = 32793;
constexpr uint32_t kCommandStepIn = 32794;
constexpr uint32_t kCommandStepOut = 32795;
constexpr uint32_t kCommandRunToCaret = 32796;
constexpr uint32_t kCommandReset = 32797;
// View menu: the pane toggles are in shell/core/PaneCommands.h; the bars and the font.
constexpr uint32_t kCommandFileToolBar = 32810;
constexpr uint32_t kCommandExecutionToolBar = 32811;
constexpr uint32_t kCommandViewToolBar = 32812;
constexpr uint32_t kCommandStatusBar = 59393;
constexpr uint32_t kCommandAllViewFont = 32813;
// Help menu.
constexpr uint32_t kCommandAbout = 57664;
constexpr uint32_t kCommandHomePage = 32947;
// Master Control toolbar.
constexpr uint32_t kCommandMasterReset = 33024;
constexpr uint32_t kCommandMasterRun = 33025;
constexpr uint32_t kCommandMasterBreak = 33026;
constexpr uint32_t kCommandMasterStepOver = 33027;
constexpr uint32_t kCommandMasterStepIn = 33028;
constexpr uint32_t kCommandCpu0Control = 33029;
constexpr uint32_t kCommandCpu1Control = 33030;
constexpr uint32_t kCommandAllCpuControl = 33031;
constexpr uint32_t kCommandCpu0Window = 33032;
constexpr uint32_t kCommandCpu1Window = 33033;
// Without a menu item.
constexpr uint32_t kCommandSoftBreakAction = 33034;
constexpr uint32_t kCommandReadCurrentAndDownload = 33047;
constexpr uint32_t kCommandExecuteCommandFile = 33048;
constexpr uint32_t kCommandPreviousCodeMode = 32933;
constexpr uint32_t kCommandNextCodeMode = 32934;
constexpr uint32_t kCommandGoBack = 32935;
constexpr uint32_t kCommandGoForward = 32936;
constexpr uint32_t kCommandGoOldest = 32937;
constexpr uint32_t kCommandGoNewest = 32938;
constexpr uint32_t kCommandPageUpKey = 32939;
constexpr uint32_t kCommandPageDownKey = 32940;
constexpr uint32_t kCommandNew = 57600;
constexpr uint32_t kCommandNextPane = 57680;
constexpr uint32_t kCommandPreviousPane = 57681;
constexpr uint32_t kCommandLoadSession = 32770;

enum class ECommandColumn {
    SingleCore,  // the window of a one-core target
    Cpu0OfTwo,   // CPU0's window of a dual-core target
    Cpu1OfTwo,   // CPU1's window of a dual-core target
};

// What the enable tests read, taken once per update.
struct SCommandState {
    // The target-state predicates.
    bool currentCoreStopped = false;
    bool currentCoreStoppedWithProgram = false;
    bool anyCoreRunning = false;
    bool allCoresStopped = false;
    bool allCoresStoppedWithProgram = false;
    bool targetReady = false;
    bool canRunCpu0 = false;
    bool canBreakCpu0 = false;
    bool canRunCpu1 = false;
    bool canBreakCpu1 = false;
    bool canMasterRun = false;
    bool canMasterBreak = false;
    int masterCoreSet = 3;  // 1 CPU0, 2 CPU1, 3 both
    bool softBreakAction = false;
    // Linux application mode and the programs.
    bool linuxMode = false;
    bool kernelTaskList = false;
    bool canControlApplication = true;
    bool sharedProgram = false;
    // The window.
    bool caretAddress = false;       // the code view's caret line carries a code address
    bool stepOutAllowed = true;      // the call-stack list allows Step Out
    bool commandFileExists = false;  // the window's CPU has a stored command file on disk
    bool cpu0WindowActive = false;
    bool cpu1WindowActive = false;
};

// How a command's check mark is decided.
enum class ECheck {
    None,        // no check mark
    Off,         // a check mark that is not set
    On,          // a check mark that is set
    Visibility,  // the window's pane, toolbar or status bar it toggles: checked while visible
};

struct SCommandUpdate {
    bool known = false;  // a command of the menu, accelerators or toolbars
    bool enabled = false;
    ECheck check = ECheck::None;
};

SCommandUpdate GetCommandUpdate(uint32_t command, ECommandColumn column, const SCommandState& state);

// The pane toggles of the View menu and the View toolbar.
bool IsPaneToggleCommand(uint32_t command);
