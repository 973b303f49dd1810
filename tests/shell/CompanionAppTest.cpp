// The companion programs started from the debugger against the simulated probe: a stand-in flash
// writer that reports "Start" makes the debugger let go of the target and close the probe link,
// a lower-case "stop" and a "Start" from another user's connection change nothing, and "End" links
// the target again; the module-file maker is looked for beside the debugger and its reports are
// read without acting on them. The temporary folder's name holds a blank.

#include "SimulatedAppTest.h"

#include "debuginfo/AccessLayer.h"
#include "execution/CommandFile.h"
#include "execution/ExecutionControl.h"
#include "execution/TargetState.h"
#include "foundation/ToolRunner.h"
#include "probe/CpuDefinition.h"
#include "probe/Transport.h"
#include "shell/CompanionLaunch.h"
#include "shell/MainWindow.h"
#include "shell/TevrinApp.h"
#include "shell/companion/Companions.h"
#include "shell/core/ExecutionDialogs.h"
#include "shell/core/FrameFacade.h"
#include "shell/core/ProfileStore.h"
#include "shell/core/SettingsFile.h"
#include "shell/core/ShellTestDoubles.h"
#include "sim/ProbeSimulator.h"
#include "support/StoredProbeSetup.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kCommandFlashWriter = 32785;
constexpr uint32_t kCommandModuleMaker = 32799;

class CNoDialogs : public IExecutionDialogs {
public:
    CNoDialogs() { SetExecutionDialogs(this); }
    ~CNoDialogs() override { SetExecutionDialogs(nullptr); }
    bool RunEtherSetup(uint32_t&, uint32_t&) override { return false; }
    bool RunSystemSetup(const SSystemSetupValues&, SSystemSetupValues&) override { return false; }
    std::unique_ptr<IProgressDialog> CreateProgressDialog() override { return nullptr; }
};

std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

int CountOf(const QString& text, const QString& part) { return static_cast<int>(text.count(part)); }

class CompanionAppTest : public SimulatedAppTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartBoard("sh4-big", "tevrin-companion"));
        temporary = folder + "/temp dir";
        fs::create_directories(temporary);
        record = folder + "/record.txt";
        setenv("TMPDIR", temporary.c_str(), 1);
        setenv("TEVRIN_STANDIN_RECORD", record.c_str(), 1);

        CProfileStore& profile = GetProfile();
        profile.Clear();
        WriteBigEndianProbeSetup(profile, port);
        ASSERT_TRUE(SaveSettingsFile(settingsFile));

        app = std::make_unique<CTevrinApp>(TEVRIN_BINARY_DIR "/bin/tevrin", std::vector<std::string>{});
        ASSERT_TRUE(app->InitInstance());
        ASSERT_TRUE(RunEventsUntil([] { return IsTargetReady(); }, 10000));
    }
    void TearDown() override
    {
        if (app)
            app->ExitInstance(0);
        app.reset();
        UnloadAllPrograms();
        StopBoard();
        for (const char* name : {"TMPDIR", "TEVRIN_STANDIN_RECORD", "TEVRIN_STANDIN_SCRIPT"})
            unsetenv(name);
    }

    void LoadProgram()
    {
        SelectProgramSlot(SLOT_CPU0);
        LoadProgramFile(GetNullProgressMonitor(), TEVRIN_FIXTURES "/sh/be_O0");
        ASSERT_TRUE(IsProgramLoaded());
    }
    // Lets the stand-in take its next "wait" step.
    void Go(int step) { std::ofstream(record + ".go" + std::to_string(step)) << "go"; }
    bool Recorded(const std::string& line)
    {
        const auto lines = Lines(record);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    std::string HandOverFolder() const
    {
        return temporary + "/tevrin-handover-" + std::to_string(getuid()) + "/";
    }

    std::string temporary, record;
    CScriptedMessageBox boxes;
    CNoDialogs dialogs;
    std::unique_ptr<CTevrinApp> app;
};

TEST_F(CompanionAppTest, FlashWriterTakesTheProbeAndGivesItBack)
{
    LoadProgram();
    setenv("TEVRIN_STANDIN_SCRIPT", "Start,wait,stop,maker:Stop,wait,End", 1);
    app->ProfileSettings().LastPaths().flashWriter = TEVRIN_COMPANION_STANDIN;
    app->OnCommand(kCommandFlashWriter);

    // "Start": the target is let go and the probe link closed.
    ASSERT_TRUE(RunEventsUntil([] { return (GetTargetState() & TS_LINK_OPEN) == 0; }, 10000));
    EXPECT_FALSE(IsTargetReady());
    EXPECT_EQ(GetTargetState() & (TS_LINKAGE_CONNECTED | TS_TARGET_LINKED), 0u);
    const std::vector<std::string> expected{
        "-AUTO:TevrinFrameClass", "3", HandOverFolder() + "MVtoFW.mot", "SH4Big", "1", "0"};
    const std::vector<std::string> lines = Lines(record);
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6), expected);
    EXPECT_TRUE(fs::is_regular_file(HandOverFolder() + "MVtoFW.mot"));
    EXPECT_EQ(fs::status(HandOverFolder()).permissions() & fs::perms::all, fs::perms::owner_all);

    // "stop" in lower case is no report; the maker's "Stop" after it shows that it was read.
    Go(1);
    ASSERT_TRUE(RunEventsUntil([] { return GetModuleMakerStatus() == "Stop"; }, 10000));
    EXPECT_TRUE(Recorded("sent stop"));
    EXPECT_EQ(GetTargetState() & TS_LINK_OPEN, 0u);

    // "End": the probe link and the target link again, as at start-up.
    Go(2);
    ASSERT_TRUE(RunEventsUntil([] { return IsTargetReady(); }, 10000));
    const QString log = app->MainFrame()->LogText();
    EXPECT_EQ(CountOf(log, "Target Link succeeded."), 2) << log.toStdString();
    EXPECT_TRUE(boxes.shown.empty());
}

// A hand-over folder that others may enter is not used: "File Write Error", nothing started.
// A flash writer that opens the probe the moment its "Start" report returns finds the probe free,
// even when the debugger was busy for a while when the report came: the report returns only after
// the debugger has let go of the target. Its "End" returns once the target is linked again.
TEST_F(CompanionAppTest, AFlashWriterOpeningTheProbeAtOnceFindsItFree)
{
    LoadProgram();
    setenv("TEVRIN_STANDIN_PROBE_PORT", std::to_string(port).c_str(), 1);
    setenv("TEVRIN_STANDIN_SCRIPT", "request:Start,probe,request:End,request:start", 1);
    app->ProfileSettings().LastPaths().flashWriter = TEVRIN_COMPANION_STANDIN;
    app->OnCommand(kCommandFlashWriter);
    // The debugger does not serve its messages for a while (a long job or a dialog).
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_TRUE(RunEventsUntil([&] { return Recorded("probe answered") || Recorded("probe busy"); }, 15000));
    EXPECT_TRUE(Recorded("answer Start 1"));
    EXPECT_TRUE(Recorded("probe answered"));
    ASSERT_TRUE(RunEventsUntil([&] { return Recorded("answer End 1"); }, 15000));
    EXPECT_TRUE(IsTargetReady());
    // A text that is no report is answered as left alone.
    ASSERT_TRUE(RunEventsUntil([&] { return Recorded("answer start 0"); }, 15000));
    unsetenv("TEVRIN_STANDIN_PROBE_PORT");
}

// The flash writer's line names the command file it hands over by its plain name ("CMD:MVtoFW.tvc")
// and the writer opens it as named: it runs in the hand-over folder, where that file lies.
TEST_F(CompanionAppTest, FlashWriterRunsInTheHandOverFolderWhereItsCommandFileIs)
{
    LoadProgram();
    const std::string commandFile = folder + "/setup.tvc";
    std::ofstream(commandFile) << "; before the download\n";
    SetContextCommandFile(0, commandFile.c_str());
    SetCommandFileBeforeDownload(0, true);
    setenv("TEVRIN_STANDIN_SCRIPT", "cwd,open:MVtoFW.tvc", 1);
    app->ProfileSettings().LastPaths().flashWriter = TEVRIN_COMPANION_STANDIN;
    app->OnCommand(kCommandFlashWriter);
    ASSERT_TRUE(RunEventsUntil(
        [&] { return Recorded("opened MVtoFW.tvc") || Recorded("cannot open MVtoFW.tvc"); }, 10000));
    EXPECT_TRUE(Recorded("CMD:MVtoFW.tvc"));
    EXPECT_TRUE(Recorded("opened MVtoFW.tvc"));
    EXPECT_TRUE(Recorded("cwd " + fs::canonical(HandOverFolder()).string()));
    SetCommandFileBeforeDownload(0, false);
    SetContextCommandFile(0, "");
}

TEST_F(CompanionAppTest, NothingStartsWhenTheHandOverFolderIsOpenToOthers)
{
    LoadProgram();
    fs::create_directories(HandOverFolder());
    fs::permissions(HandOverFolder(),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec);
    app->ProfileSettings().LastPaths().flashWriter = TEVRIN_COMPANION_STANDIN;
    app->OnCommand(kCommandFlashWriter);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "File Write Error");
    RunEventsUntil([] { return false; }, 300);
    EXPECT_FALSE(fs::exists(record));
    EXPECT_FALSE(fs::exists(HandOverFolder() + "MVtoFW.mot"));
    EXPECT_TRUE(IsTargetReady());
}

TEST_F(CompanionAppTest, AStartFromAnotherUserIsIgnored)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "connecting as another user needs root";
    setenv("TEVRIN_STANDIN_SCRIPT", "foreign:Start,maker:End", 1);
    // The debugger's own loop must run while the stand-in waits for its connection to be taken.
    ASSERT_TRUE(StartCompanionProgram({TEVRIN_COMPANION_STANDIN, {"-AUTO:TevrinFrameClass"}, ""}));
    ASSERT_TRUE(RunEventsUntil([] { return GetModuleMakerStatus() == "End"; }, 10000));
    ASSERT_TRUE(Recorded("sent foreign:Start")) << "the stand-in could not connect as another user";
    EXPECT_TRUE(IsTargetReady());
    EXPECT_NE(GetTargetState() & TS_LINK_OPEN, 0u);
}

TEST_F(CompanionAppTest, ModuleMakerIsLookedForBesideTheDebugger)
{
    // No Cardell in the program folder: "File not found", nothing written.
    const std::string programs = folder + "/programs";
    fs::create_directories(programs);
    setenv("TEVRIN_PROGRAM_FOLDER", programs.c_str(), 1);
    app->OnCommand(kCommandModuleMaker);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "File not found");
    EXPECT_EQ(boxes.shown[0].style, MESSAGE_BOX_OK | MESSAGE_BOX_ICON_ERROR);
    EXPECT_FALSE(fs::exists(HandOverFolder() + "MVtoCD.mot"));

    // A Cardell there is started with the line and the files; its reports are read, not acted on.
    fs::create_symlink(TEVRIN_COMPANION_STANDIN, programs + "/Cardell");
    LoadProgram();
    setenv("TEVRIN_STANDIN_SCRIPT", "maker:Start", 1);
    app->OnCommand(kCommandModuleMaker);
    ASSERT_TRUE(RunEventsUntil([] { return GetModuleMakerStatus() == "Start"; }, 10000));
    const std::vector<std::string> expected{"-AUTO:TevrinFrameClass",
                                            "0x00000040",
                                            "0x00000A10",
                                            "0x0000FFFF",
                                            "0x00000000",
                                            "0",
                                            "1",
                                            "0",
                                            "0",
                                            "SH4Big",
                                            "MVtoCD.bin",
                                            "MVtoCD.mot"};
    const std::vector<std::string> lines = Lines(record);
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 12), expected);
    for (const char* name : {"MVtoCD.bin", "MVtoCD.mot"})
        EXPECT_TRUE(fs::is_regular_file(HandOverFolder() + name)) << name;
    EXPECT_TRUE(IsTargetReady());
    EXPECT_EQ(boxes.shown.size(), 1u);
}

// The real Cardell takes the line and the files the debugger handed over: it reports "Start"
// (not "Error"), and when it is ended as the session ends it reports "Stop" and deletes them.
TEST_F(CompanionAppTest, CardellAcceptsTheHandOver)
{
    const std::string cardell = TEVRIN_BINARY_DIR "/bin/Cardell";
    if (!fs::exists(cardell))
        GTEST_SKIP() << "Cardell is not built";
    LoadProgram();
    SCompanionCommand command;
    ASSERT_TRUE(
        PrepareModuleMaker(ReadCompanionSetup(), HandOverFolder(), cardell, LoadedProgramImages(), command));
    // A mark first, so that the next report read is Cardell's.
    ASSERT_TRUE(SendLocalMessage(CTevrinApp::kFrameClass, kLocalMessageModuleMaker, {'-', 0, 0, 0}));
    ASSERT_TRUE(RunEventsUntil([] { return GetModuleMakerStatus() == "-"; }, 5000));
    long long processId = 0;
    ASSERT_TRUE(StartCompanionProgram(command, &processId));
    ASSERT_GT(processId, 0);
    ASSERT_TRUE(RunEventsUntil([] { return GetModuleMakerStatus() != "-"; }, 20000));
    EXPECT_EQ(GetModuleMakerStatus(), "Start");
    kill(static_cast<pid_t>(processId), SIGTERM);
    EXPECT_TRUE(RunEventsUntil([] { return GetModuleMakerStatus() == "Stop"; }, 20000));
    EXPECT_TRUE(RunEventsUntil([&] { return !fs::exists(HandOverFolder() + "MVtoCD.mot"); }, 5000));
    EXPECT_FALSE(fs::exists(HandOverFolder() + "MVtoCD.bin"));
    EXPECT_TRUE(IsTargetReady());
}

}  // namespace
