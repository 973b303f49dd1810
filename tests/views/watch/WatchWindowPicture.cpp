// The debugger's window with the Watch pane open on a structure, as a picture: the application
// starts linked to the simulated probe, reads the watch fixture program, stops in stop_here and
// watches a structure (opened, with its bit fields), a pointer, a double and the local that hides
// a global. With TEVRIN_SCREENSHOT set (run under xvfb-run), the screen is taken there with
// tevrin-grab-screen; otherwise the window is drawn into the build folder.

#include "WatchFixture.h"
#include "shell/QtTestSupport.h"
#include "shell/core/ShellTestDoubles.h"
#include "support/RequiredTool.h"
#include "support/StoredProbeSetup.h"

#include "execution/BreakCommands.h"
#include "execution/ExecutionControl.h"
#include "execution/RunCommands.h"
#include "execution/TargetState.h"
#include "execution/Worker.h"
#include "execution/WorkerJobs.h"
#include "probe/CpuDefinition.h"
#include "probe/TargetRegister.h"
#include "probe/Transport.h"
#include "shell/MainWindow.h"
#include "shell/TevrinApp.h"
#include "shell/core/ExecutionDialogs.h"
#include "shell/core/FrameFacade.h"
#include "shell/core/ProfileStore.h"
#include "shell/core/SettingsFile.h"
#include "sim/ProbeSimulator.h"
#include "sim/SimElf.h"
#include "views/watch/WatchView.h"

#include <QDockWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <regex>

namespace {

// Passing means the session ran to the stop without a message box and a picture was saved; nothing
// compares the picture's contents.
TEST(WatchWindowPicture, TheWindowWithAStructureOpenInTheWatchPane)
{
    if (!HaveTool("sh4-linux-gnu-gcc") || !HaveTool("sh-elf-ld") || !HaveTool("gdb-multiarch"))
        TEVRIN_SKIP_WITHOUT("sh4-linux-gnu-gcc, sh-elf-ld or gdb-multiarch is not installed");
    TestApplication();
    const SBoard board{"4Big", "sh4-big", true, 0x8C001000};
    std::string log;
    const std::string program = BuildFixture(board, "picture", log);
    ASSERT_FALSE(program.empty()) << log;
    SSimElfImage elf;
    ASSERT_TRUE(ReadSimElf(program, elf, log)) << log;
    const uint32_t stop = GdbLineAddress(program, "watch_fixture.c:59");
    ASSERT_NE(stop, 0u);

    const std::string folder = std::string(TEVRIN_BINARY_DIR) + "/watch-fixture/picture";
    const std::string settings = folder + "/Tevrin.tvi";
    // The variables are set before the application object exists, so its start finds this test's
    // settings file and folders. They are unset at the end so that later tests in the process do
    // not inherit them.
    setenv("TEVRIN_SETTINGS_FILE", settings.c_str(), 1);
    setenv("TEVRIN_PROGRAM_FOLDER", (std::string(TEVRIN_BINARY_DIR) + "/bin").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    std::string error;
    std::unique_ptr<CProbeSimulator> simulator = CProbeSimulator::Create(board.board, error);
    ASSERT_TRUE(simulator) << error;
    // The server has to run before the settings are written, because the port it returns goes into
    // the probe setup.
    const uint16_t port = simulator->StartServer(0, &error);
    ASSERT_NE(port, 0) << error;
    ResetFrameFacade();
    ResetProbeTransport();
    ResetCpuSettings();
    // Lives longer than the application, so a message box raised at any point of the session can
    // be checked for below.
    CScriptedMessageBox boxes;
    CProfileStore& profile = GetProfile();
    profile.Clear();
    WriteBigEndianProbeSetup(profile, port, board.cpu);
    ASSERT_TRUE(SaveSettingsFile(settings));

    {
        CTevrinApp app(TEVRIN_BINARY_DIR "/bin/tevrin", {});
        ASSERT_TRUE(app.InitInstance());
        ASSERT_TRUE(RunEventsUntil([] { return IsTargetReady(); }, 10000));
        CMainFrame* frame = app.MainFrame();
        frame->resize(1100, 760);
        SetDownloadFlag(true);
        ASSERT_TRUE(ReadProgramJob(program.c_str()));
        NotifyProgramRead(true);
        ToggleBreakAtAddress(stop);
        // The guard covers just the PC write and is released by hand, since otherwise it would
        // last through the run to the end of the block.
        CLinkGuard link(ELinkOnError::Release);
        WritePc(elf.entry);
        link.Release();
        NotifyRegisterWritten(false, GetPcRegisterIndex());
        RunTarget();
        // Both conditions are needed: straight after the run command no core may be running yet,
        // and the address tells the breakpoint from that earlier standstill.
        ASSERT_TRUE(RunEventsUntil([&] { return !IsAnyCoreRunning() && GetStopPc() == stop; }, 10000));
        // A condition that is never true just runs events for the whole time, so the panes can
        // catch up with the stop.
        RunEventsUntil([] { return false; }, 300);

        CWatchView* watch = frame->findChild<CWatchView*>();
        ASSERT_NE(watch, nullptr);
        // At the stop, count is the local, 5 * 3 = 15, and not the global's 7.
        for (const char* name : {"g_shape", "g_pointer", "g_double", "count", "g_colour"})
            watch->AddWatch(name);
        CWatchTreeCtrl& tree = *watch->Tree();
        CTreeListItem* shape = tree.FindWatch("g_shape");
        tree.Expand(shape);
        // The member is found by name, so its place in the structure may change. Opened, it shows
        // the fixture's 0, 3, 17 and 63; 3 and 63 are the largest values their signed widths of 3
        // and 7 bits can hold.
        for (int i = 0; i < shape->ChildCount(); ++i)
            if (CWatchTreeCtrl::RowData(shape->Child(i))->name == "flags")
                tree.Expand(shape->Child(i));
        tree.SelectItem(shape);
        tree.scrollToTop();
        frame->Dock(EPane::Watch)->raise();
        frame->resizeDocks({frame->Dock(EPane::Watch)}, {330}, Qt::Vertical);
        frame->resizeDocks({frame->Dock(EPane::Watch)}, {700}, Qt::Horizontal);
        // Gives the new dock sizes and opened rows time to be laid out and painted before the
        // picture is taken.
        RunEventsUntil([] { return false; }, 500);
        EXPECT_TRUE(boxes.shown.empty());

        if (const char* path = std::getenv("TEVRIN_SCREENSHOT")) {
            const std::string grab = std::string(TEVRIN_BINARY_DIR) + "/bin/tevrin-grab-screen " + path;
            EXPECT_EQ(std::system(grab.c_str()), 0);
        } else {
            EXPECT_TRUE(frame->grab().save(QString::fromStdString(folder + "/tevrin-watch.png")));
        }
        // The application ends and is destroyed while the simulator still serves, so its shutdown
        // does not meet a dead connection.
        app.ExitInstance(0);
    }
    simulator->StopServer();
    ResetFrameFacade();
    ResetProbeTransport();
    ResetCpuSettings();
    GetProfile().Clear();
    unsetenv("TEVRIN_SETTINGS_FILE");
    unsetenv("TEVRIN_PROGRAM_FOLDER");
    unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
