// The application object's start-up and shut-down against the simulated probe on an ephemeral
// port, each with a settings file and a socket folder of the test's own: the stored setup applied
// and linked, "/S" cancelled, a session named on the command line, "/F" alone, a second copy.

#include "SimulatedAppTest.h"

#include "execution/ExecutionControl.h"
#include "execution/TargetState.h"
#include "execution/Worker.h"
#include "execution/WorkerJobs.h"
#include "foundation/Thread.h"
#include "foundation/ToolRunner.h"
#include "probe/CpuDefinition.h"
#include "probe/Transport.h"
#include "shell/MainWindow.h"
#include "shell/PowerNotices.h"
#include "shell/ProgressDialog.h"
#include "shell/QtExecutionDialogs.h"
#include "shell/TevrinApp.h"
#include "shell/core/ExecutionDialogs.h"
#include "shell/core/FrameFacade.h"
#include "shell/core/ProfileStore.h"
#include "shell/core/SettingsFile.h"
#include "shell/core/ShellTestDoubles.h"
#include "sim/ProbeSimulator.h"
#include "support/RequiredTool.h"
#include "support/StoredProbeSetup.h"

#include <QFileDialog>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// What exists before start-up's first step: with no settings file the probe is looked for at
// 192.168.1.200, port 50000.
// First in this program: no test before it has set an address.
TEST(StartUpGlobals, ProbeAddressBeforeAnySettings)
{
    const SEtherAddress* address = GetEtherAddress();
    EXPECT_EQ(address->address, htonl(0xC0A801C8u));
    EXPECT_EQ(address->port, 50000u);
}

class TevrinAppTest : public SimulatedAppTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartBoard("sh4-big", "tevrin-app")); }
    void TearDown() override { StopBoard(); }

    // The profile a settings file holds.
    SProfileKey ReadProfileFile(const std::string& path)
    {
        std::vector<uint8_t> bytes;
        {
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        return ParseProfile(bytes.data(), bytes.size());
    }

    static std::vector<uint8_t> ReadFileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    static void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    CScriptedMessageBox boxes;
    CCancellingDialogs dialogs;
};

TEST_F(TevrinAppTest, WithoutASwitchTheStoredSetupIsAppliedAndLinked)
{
    WriteBigEndianSetupFile(settingsFile);
    // A socket left behind by a copy that crashed does not stop the start.
    {
        CLocalMessageServer crashed;
        ASSERT_EQ(crashed.Listen(CTevrinApp::kFrameClass), CLocalMessageServer::EListen::Listening);
        const std::string socketPath = GetWindowClassSocketPath(CTevrinApp::kFrameClass);
        const std::string kept = socketPath + ".kept";
        fs::create_hard_link(socketPath, kept);
        crashed.Close();
        fs::rename(kept, socketPath);
    }
    CTevrinApp app(TEVRIN_BINARY_DIR "/bin/tevrin", {});
    EXPECT_TRUE(app.InitInstance());
    EXPECT_TRUE(RunEventsUntil([] { return IsTargetReady(); }, 10000));
    EXPECT_EQ(dialogs.systemSetupShown, 0);
    EXPECT_NE(app.MainFrame()->LogText().indexOf("Target Link succeeded."), -1)
        << app.MainFrame()->LogText().toStdString();
    app.ExitInstance(0);
    const SProfileKey saved = ReadProfileFile(settingsFile);
    ASSERT_NE(saved.FindSubKey("Setup"), nullptr);
}

// An application object that ends without ExitInstance (a start-up left half way) stops and
// joins its worker all the same: nothing of its back end runs on after it.
TEST_F(TevrinAppTest, EndingWithoutTheExitStillStopsTheWorker)
{
    WriteBigEndianSetupFile(settingsFile);
    {
        CTevrinApp app(TEVRIN_BINARY_DIR "/bin/tevrin", {});
        ASSERT_TRUE(app.InitInstance());
        ASSERT_TRUE(RunEventsUntil([] { return IsTargetReady(); }, 10000));
        ASSERT_TRUE(IsWorkerStarted());
    }
    EXPECT_FALSE(IsWorkerStarted());
}

// A suspend detaches the target and closes the probe link; the resume links it again through
// the window's "setup again", which runs System Setup.
TEST_F(TevrinAppTest, SuspendClosesTheLinkAndResumeRunsSetupAgain)
{
    WriteBigEndianSetupFile(settingsFile);
    CTevrinApp app(TEVRIN_BINARY_DIR "/bin/tevrin", {});
    ASSERT_TRUE(app.InitInstance());
    ASSERT_TRUE(RunEventsUntil([] { return IsTargetReady(); }, 10000));
    ASSERT_NE(app.PowerNotices(), nullptr);
    app.PowerNotices()->OnPrepareForSleep(true);
    EXPECT_FALSE(IsTargetReady());
    EXPECT_EQ(GetTargetState() & (TS_LINK_OPEN | TS_LINKAGE_CONNECTED), 0u);
    // The resume runs System Setup again (cancelled here).
    app.PowerNotices()->OnPrepareForSleep(false);
    EXPECT_TRUE(RunEventsUntil([&] { return dialogs.systemSetupShown == 1; }, 10000));
    app.ExitInstance(0);
}

// A download that takes over a second (the simulated probe holds back each block's answer): the
// progress dialog shows its text and steps while the window still repaints, Cancel ends the job
// with the cancel box, and the dialog stays until the job closes it.
TEST_F(TevrinAppTest, SlowDownloadShowsProgressAndEndsOnCancel)
{
    if (!HaveTool("sh4-linux-gnu-gcc") || !HaveTool("sh-elf-ld"))
        TEVRIN_SKIP_WITHOUT("sh4-linux-gnu-gcc and sh-elf-ld are not installed");
    // A program with 64 KiB of initialised data: seventeen download blocks.
    const std::string source = folder + "/table.c", object = folder + "/table.o", start = folder + "/crt0.o";
    const std::string program = folder + "/table.elf", log = folder + "/build.log";
    std::ofstream(source) << "const unsigned char table[65536] = {1, 2, 3};\n"
                             "int main(void) { return table[0]; }\n";
    const std::string fixtures = TEVRIN_FIXTURES "/sh/";
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"sh4-linux-gnu-gcc", "-mb", "-gdwarf-2", "-ffreestanding", "-nostdlib",
                                   "-c", source, "-o", object},
          {"sh4-linux-gnu-gcc", "-mb", "-c", fixtures + "crt0.S", "-o", start},
          {"sh-elf-ld", "-EB", "--no-warn-rwx-segments", "-T", fixtures + "fixture.ld", start, object, "-o",
           program}})
        ASSERT_EQ(RunTool(command, log), 0) << ReadTextFile(log);

    WriteBigEndianSetupFile(settingsFile);
    CTevrinApp app(TEVRIN_BINARY_DIR "/bin/tevrin", {});
    ASSERT_TRUE(app.InitInstance());
    ASSERT_TRUE(RunEventsUntil([] { return IsTargetReady(); }, 10000));
    CQtExecutionDialogs qtDialogs;
    SetExecutionDialogs(&qtDialogs);
    // A slow link: every download block takes 80 ms on its way to the probe (the download sends
    // its blocks without waiting for answers, so only the sending side can be slowed). The worker
    // polls the probe between jobs, so it is parked while the link's write is swapped.
    static decltype(ProbeTransport.Write) fastWrite;
    CLinkGuard link(ELinkOnError::Release);
    ASSERT_TRUE(link.ParkedWorker());
    fastWrite = ProbeTransport.Write;
    ProbeTransport.Write = [](const uint8_t* data, uint32_t count) -> uint32_t {
        if (count >= 1024)
            SleepMilliseconds(80);
        return fastWrite(data, count);
    };
    link.Release();

    // The window's paints while the job runs.
    struct CPaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } paintCounter;
    CMainFrame* frame = app.MainFrame();
    frame->show();
    frame->installEventFilter(&paintCounter);

    QString shownText;
    int barMaximum = 0, barValueAtCancel = 0, paintsBefore = -1;
    bool openAfterCancel = false, closedAfterJob = false;
    QPointer<CProgressDlg> shown;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<CProgressDlg*>(QApplication::activeModalWidget());
        if (!dialog || shown)
            return;
        if (paintsBefore < 0) {
            paintsBefore = paintCounter.paints;
            frame->update();
        }
        // The download's own text and steps: the program's reading shows a text and steps of its
        // own before it.
        if (dialog->Text() != "Downloading." || dialog->BarValue() < 2 ||
            dialog->BarValue() >= dialog->BarMaximum() || paintCounter.paints == paintsBefore)
            return;
        shown = dialog;
        shownText = dialog->Text();
        barMaximum = dialog->BarMaximum();
        barValueAtCancel = dialog->BarValue();
        QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
        openAfterCancel = dialog->isVisible();
    });
    watcher.start(10);
    // The download alone: no command file runs before it.
    SetCommandFileBeforeDownload(GetCurrentCore(), false);
    SetDownloadFlag(true);
    const bool read = ReadProgramJob(program.c_str());
    {
        CLinkGuard again(ELinkOnError::Release);
        ProbeTransport.Write = fastWrite;
    }
    closedAfterJob = !shown || !shown->isVisible();
    watcher.stop();
    frame->removeEventFilter(&paintCounter);

    EXPECT_FALSE(read);
    EXPECT_EQ(shownText, "Downloading.");
    EXPECT_GT(barMaximum, 0);
    EXPECT_GE(barValueAtCancel, 2);
    EXPECT_LT(barValueAtCancel, barMaximum);
    EXPECT_GT(paintCounter.paints, paintsBefore);
    EXPECT_TRUE(openAfterCancel);
    EXPECT_TRUE(closedAfterJob);
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back().text, "Processing was canceled");
    SetExecutionDialogs(&dialogs);
    app.ExitInstance(0);
}

TEST_F(TevrinAppTest, SetupSwitchCancelledEndsAndStillWritesTheSettingsFile)
{
    WriteBigEndianSetupFile(settingsFile);
    ASSERT_EQ(ReadProfileFile(settingsFile).FindSubKey("LastPath"), nullptr);
    CTevrinApp app(TEVRIN_BINARY_DIR "/bin/tevrin", {"-s"});
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(dialogs.systemSetupShown, 1);
    EXPECT_FALSE(IsTargetReady());
    app.ExitInstance(0);
    // Written again at exit: the last paths are in it now, the stored setup is kept.
    const SProfileKey saved = ReadProfileFile(settingsFile);
    EXPECT_NE(saved.FindSubKey("LastPath"), nullptr);
    ASSERT_NE(saved.FindSubKey("Setup"), nullptr);
    EXPECT_NE(saved.FindSubKey("Setup")->FindValue("Type"), nullptr);
}

// A settings file that cannot be read is never written over. Start-up keeps it aside under a name
// that says so (numbered when that name is taken, no file replaced), names it in the error box and
// goes on with the defaults: the probe is not found at the default address and Ether Setup is
// cancelled, which ends the program. The exit writes a new settings file, which the next start
// reads without an error, and every kept file is still there byte for byte.
TEST_F(TevrinAppTest, AnUnreadableSettingsFileIsKeptAsideAndNeverWrittenOver)
{
    // A working settings file as a run leaves it: probe address, CPU, key code, program,
    // breakpoints, watches and the window's layout.
    WriteBigEndianSetupFile(settingsFile);
    {
        CProfileStore& profile = GetProfile();
        ASSERT_TRUE(LoadSettingsFile(settingsFile));
        profile.WriteString("LastPath", "TargetFile", TEVRIN_FIXTURES "/sh/be_O0");
        profile.WriteString("TargetProgram", "Name", TEVRIN_FIXTURES "/sh/be_O0");
        profile.WriteString("BreakInfo", "Break0", "main.c,36,1");
        profile.WriteString("WatchItem0", "Watch0", "global_counter");
        ASSERT_TRUE(SaveSettingsFile(settingsFile));
        CTevrinApp app(TEVRIN_BINARY_DIR "/bin/tevrin", {});
        ASSERT_TRUE(app.InitInstance());
        ASSERT_TRUE(RunEventsUntil([] { return IsTargetReady(); }, 10000));
        app.ExitInstance(0);
    }
    const std::vector<uint8_t> working = ReadFileBytes(settingsFile);
    ASSERT_NE(ReadProfileFile(settingsFile).FindSubKey("Setup"), nullptr);
    ASSERT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;

    std::vector<uint8_t> hugeValue{0, 5, 'S', 'e', 't', 'u', 'p', 2, 3, 'B', 'i', 'g', 3};
    WriteVarLength(&hugeValue, 1u << 20);
    hugeValue.resize(hugeValue.size() + (1u << 20), 0x5A);
    hugeValue.insert(hugeValue.end(), {1, 3});
    std::vector<uint8_t> deepKeys;
    for (int depth = 0; depth < 600; ++depth)
        deepKeys.insert(deepKeys.end(), {0, 1, 'k'});
    deepKeys.insert(deepKeys.end(), 600, 1);
    deepKeys.push_back(3);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* kept;
    } cases[] = {
        {"its last 3 bytes cut", std::vector<uint8_t>(working.begin(), working.end() - 3), ".unreadable"},
        {"a value of 1 MiB", hugeValue, ".unreadable.2"},
        {"600 nested keys", deepKeys, ".unreadable.3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(settingsFile, c.bytes);
        boxes.shown.clear();
        CTevrinApp app(TEVRIN_BINARY_DIR "/bin/tevrin", {});
        EXPECT_FALSE(app.InitInstance());
        app.ExitInstance(0);
        const std::string kept = settingsFile + c.kept;
        EXPECT_EQ(ReadFileBytes(kept), c.bytes);
        ASSERT_FALSE(boxes.shown.empty());
        EXPECT_EQ(boxes.shown.front().text,
                  "File Read Error\nThe settings file was kept as " + kept +
                      "; the program goes on with the default settings.");
        EXPECT_EQ(boxes.shown.front().style, MESSAGE_BOX_OK | MESSAGE_BOX_ICON_ERROR);
        EXPECT_NO_THROW(ReadProfileFile(settingsFile));
    }

    boxes.shown.clear();
    {
        CTevrinApp app(TEVRIN_BINARY_DIR "/bin/tevrin", {});
        EXPECT_FALSE(app.InitInstance());
        app.ExitInstance(0);
    }
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
    for (const auto& c : cases)
        EXPECT_EQ(ReadFileBytes(settingsFile + c.kept), c.bytes) << c.what;
    EXPECT_FALSE(fs::exists(settingsFile + ".unreadable.4"));
}

// Something at the settings file's path that cannot be opened is not written over either: a
// file without read permission is kept aside as a file that cannot be read; a named pipe, which
// cannot be moved aside as a settings file, is left where it is and the exit writes nothing.
TEST_F(TevrinAppTest, ASettingsFileThatCannotBeOpenedIsNotWrittenOver)
{
    ASSERT_EQ(::mkfifo(settingsFile.c_str(), 0600), 0);
    {
        CTevrinApp app(TEVRIN_BINARY_DIR "/bin/tevrin", {});
        EXPECT_FALSE(app.InitInstance());
        app.ExitInstance(0);
    }
    EXPECT_TRUE(fs::is_fifo(settingsFile));
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.front().text,
              "File Read Error\nThe settings file " + settingsFile +
                  " is left as it was; the settings of this run will not be saved.");
    fs::remove(settingsFile);

    if (::geteuid() == 0)
        return;  // the owner's missing read permission does not hold the superuser back
    const std::vector<uint8_t> locked{3};
    WriteFileBytes(settingsFile, locked);
    ASSERT_EQ(::chmod(settingsFile.c_str(), 0), 0);
    boxes.shown.clear();
    {
        CTevrinApp app(TEVRIN_BINARY_DIR "/bin/tevrin", {});
        EXPECT_FALSE(app.InitInstance());
        app.ExitInstance(0);
    }
    ::chmod((settingsFile + ".unreadable").c_str(), 0600);
    EXPECT_EQ(ReadFileBytes(settingsFile + ".unreadable"), locked);
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.front().text,
              "File Read Error\nThe settings file was kept as " + settingsFile +
                  ".unreadable; the program goes on with the default settings.");
}

TEST_F(TevrinAppTest, SessionFileOnTheCommandLineIsLoaded)
{
    const std::string session = folder + "/work.tvs";
    WriteBigEndianSetupFile(session);
    WriteBigEndianSetupFile(settingsFile);
    CTevrinApp app(TEVRIN_BINARY_DIR "/bin/tevrin", {"/F", session});
    EXPECT_TRUE(app.InitInstance());
    EXPECT_EQ(app.ProfileSettings().LastPaths().sessionFile, session);
    EXPECT_TRUE(RunEventsUntil([] { return IsTargetReady(); }, 10000));
    EXPECT_EQ(dialogs.systemSetupShown, 0);
    app.ExitInstance(0);
}

TEST_F(TevrinAppTest, SessionSwitchWithoutAFileOpensReadSession)
{
    WriteBigEndianSetupFile(settingsFile);
    QString shownDialog;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            shownDialog = dialog->metaObject()->className();
            dialog->reject();
        }
    });
    closer.start(10);
    CTevrinApp app(TEVRIN_BINARY_DIR "/bin/tevrin", {"/F", folder + "/missing.tvs"});
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(shownDialog, "QFileDialog");
    app.ExitInstance(0);
}

TEST_F(TevrinAppTest, ASecondCopyBringsTheFirstForwardAndWritesNothing)
{
    WriteBigEndianSetupFile(settingsFile);
    CTevrinApp app(TEVRIN_BINARY_DIR "/bin/tevrin", {});
    EXPECT_TRUE(app.InitInstance());
    RunEventsUntil([] { return IsTargetReady(); }, 10000);

    const std::string secondSettings = folder + "/Second.tvi";
    setenv("TEVRIN_SETTINGS_FILE", secondSettings.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int status = RunTool({TEVRIN_BINARY_DIR "/bin/tevrin"}, folder + "/second.log");
    setenv("TEVRIN_SETTINGS_FILE", settingsFile.c_str(), 1);
    EXPECT_EQ(status, 0) << ReadTextFile(folder + "/second.log");
    EXPECT_FALSE(fs::exists(secondSettings));
    EXPECT_TRUE(RunEventsUntil([&] { return app.GetActivationCount() == 1; }, 5000));
    app.ExitInstance(0);
}

}  // namespace
