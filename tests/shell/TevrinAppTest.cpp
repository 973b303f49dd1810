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
