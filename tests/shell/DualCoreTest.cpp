// The two main windows of a dual-core target, against the two-core simulated board under a real X
// server: CPU1's window made by the setup, each window following its own core through Master
// Control runs and its own break and step (checked against the simulated cores and
// sh-elf-addr2line), the mirrored Master Control toolbar with one floating frame on the screen,
// a session saved with CPU1 current and read again, and the switch back to one core.

#include "SimulatedAppTest.h"

#include "execution/CoreSwitch.h"
#include "execution/ExecutionControl.h"
#include "execution/RunCommands.h"
#include "execution/RunControl.h"
#include "execution/TargetState.h"
#include "execution/Worker.h"
#include "execution/WorkerJobs.h"
#include "foundation/AppMessages.h"
#include "foundation/ToolRunner.h"
#include "probe/CpuDefinition.h"
#include "probe/TargetRegister.h"
#include "probe/Transport.h"
#include "shell/DualCoreFrames.h"
#include "shell/MainWindow.h"
#include "shell/TevrinApp.h"
#include "shell/ToolBars.h"
#include "shell/core/CommandRules.h"
#include "shell/core/DualCoreFrames.h"
#include "shell/core/ExecutionDialogs.h"
#include "shell/core/FrameFacade.h"
#include "shell/core/ProfileStore.h"
#include "shell/core/SettingsFile.h"
#include "shell/core/ShellTestDoubles.h"
#include "sim/ProbeSimulator.h"
#include "sim/SimElf.h"
#include "sim/SimTarget.h"
#include "support/RequiredTool.h"
#include "support/StoredProbeSetup.h"
#include "views/code/CodeViewRules.h"
#include "views/code/SourceView.h"

#include <QDockWidget>
#include <QFileDialog>
#include <QMainWindow>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kEntry0 = kDualCorePrograms[0].address;
constexpr uint32_t kEntry1 = kDualCorePrograms[1].address;

CMainFrame* Frame(int cpu)
{
    return MainFrameExists(cpu) ? dynamic_cast<CMainFrame*>(GetMainFrame(cpu)) : nullptr;
}

// The floating Master Control frames on the screen.
int VisibleMasterFrames()
{
    int visible = 0;
    for (int cpu = 0; cpu < 2; ++cpu)
        if (CMasterToolBar* bar = GetMasterToolBar(cpu);
            bar && bar->FloatingFrame() && bar->FloatingFrame()->isVisible())
            ++visible;
    return visible;
}

class DualCoreTest : public SimulatedAppTest {
protected:
    void SetUp() override
    {
        if (!HaveTool("sh4-linux-gnu-gcc") || !HaveTool("sh-elf-ld") || !HaveTool("sh-elf-addr2line"))
            TEVRIN_SKIP_WITHOUT("sh4-linux-gnu-gcc, sh-elf-ld and sh-elf-addr2line are not installed");
        ASSERT_NO_FATAL_FAILURE(StartBoard("sh4a-dual", "tevrin-dual"));
        ResetDualCoreFrameFlags();
        // Two programs side by side in the shared memory, each with its loop on its own lines.
        for (int core : {0, 1})
            program[core] = BuildProgram(kDualCorePrograms[core].name, kDualCorePrograms[core].address,
                                         kDualCorePrograms[core].text);
        WriteStoredSetup();
    }
    void TearDown() override
    {
        StopBoard();
        ResetDualCoreFrameFlags();
        SetToolBarMirroring(false);
        SetMirroredToolBarCount(0);
    }

    std::string BuildProgram(const std::string& name, uint32_t address, const std::string& text)
    {
        const std::string source = folder + "/" + name + ".c", object = folder + "/" + name + ".o";
        const std::string start = folder + "/crt0.o", script = folder + "/" + name + ".ld";
        const std::string elf = folder + "/" + name + ".elf", log = folder + "/build.log";
        std::ofstream(source) << text;
        std::string layout = ReadTextFile(TEVRIN_FIXTURES "/sh/fixture.ld");
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", address);
        layout.replace(layout.find("0x8C001000"), 10, hex);
        std::ofstream(script) << layout;
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"sh4-linux-gnu-gcc", "-ml", "-O0", "-gdwarf-2", "-ffreestanding",
                                       "-nostdlib", "-c", source, "-o", object},
              {"sh4-linux-gnu-gcc", "-ml", "-c", TEVRIN_FIXTURES "/sh/crt0.S", "-o", start},
              {"sh-elf-ld", "-EL", "--no-warn-rwx-segments", "-T", script, start, object, "-o", elf}})
            EXPECT_EQ(RunTool(command, log), 0) << ReadTextFile(log);
        return elf;
    }

    // The settings file: the two-core CPU on the simulated probe, one program per core.
    void WriteStoredSetup()
    {
        CProfileStore& profile = GetProfile();
        profile.Clear();
        WriteDualCoreProbeSetup(profile, port);
        ASSERT_TRUE(SaveSettingsFile(settingsFile));
    }

    // The source line of an address of a program (sh-elf-addr2line).
    int LineOf(int core, uint32_t address)
    {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", address);
        const std::string out = folder + "/addr2line.out";
        EXPECT_EQ(RunTool({"sh-elf-addr2line", "-e", program[core], hex}, out), 0);
        const std::string text = ReadTextFile(out);
        const size_t colon = text.rfind(':');
        return colon == std::string::npos ? -1 : std::atoi(text.c_str() + colon + 1);
    }

    uint32_t SimulatedPc(int core)
    {
        uint32_t pc = 0;
        simulator->WithTarget([&](CSimTarget& target) { pc = target.Core(core).Regs().pc; });
        return pc;
    }

    // Each core's program read and downloaded from its own window's core, its PC at the entry.
    void DownloadBothPrograms()
    {
        for (int core : {0, 1}) {
            SelectCore(core);
            SetCommandFileBeforeDownload(core, false);
            SetDownloadFlag(true);
            ASSERT_TRUE(ReadProgramJob(program[core].c_str())) << Frame(core)->LogText().toStdString();
            NotifyProgramRead(true);
            CLinkGuard link(ELinkOnError::Release);
            WritePc(core == 0 ? kEntry0 : kEntry1);
            link.Release();
            NotifyRegisterWritten(false, GetPcRegisterIndex());
            RefreshAfterStop();
            SendToMainFrame(UWM_TARGET_REFRESH);
        }
        SelectCore(0);
    }

    static bool Activate(CMainFrame* frame)
    {
        frame->raise();
        frame->activateWindow();
        return QTest::qWaitForWindowActive(frame) &&
            RunEventsUntil([frame] { return GetCurrentCore() == frame->GetCpu(); }, 5000);
    }

    // The program started on the dual-core board: CPU1's window shown beside CPU0's, CPU0's active.
    static void StartWithBothWindows(CTevrinApp& app)
    {
        ASSERT_TRUE(app.InitInstance());
        ASSERT_TRUE(RunEventsUntil([] { return IsTargetReady() && MainFrameExists(1); }, 15000));
        ASSERT_NE(Frame(1), nullptr);
        app.OnCommand(kCommandCpu1Window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame(1)));
        ASSERT_TRUE(Activate(app.MainFrame()));
    }

    // The window's code view marks the line of its core's stop address.
    void ExpectPanesFollowCore(int core)
    {
        CMainFrame* frame = Frame(core);
        ASSERT_NE(frame, nullptr);
        const uint32_t pc = SimulatedPc(core);
        auto* view = frame->findChild<CSourceView*>();
        ASSERT_NE(view, nullptr);
        // The stop address is in main: the view is put into Source mode (it came up in
        // Disassemble mode at the entry, which has no source line) so that its mark is a line.
        ASSERT_EQ(GetCurrentCore(), core);
        if (view->GetShownMode() != kModeSource) {
            ASSERT_TRUE(view->CanSwitchToMode(kModeSource));
            view->SwitchMode(kModeSource);
        }
        ASSERT_EQ(view->GetShownMode(), kModeSource);
        EXPECT_EQ(view->GetPcMarkLine(), LineOf(core, pc) - 1)
            << "core " << core << " pc " << std::hex << pc << " mode " << view->GetShownMode() << "/"
            << view->GetRequestedMode() << " title " << frame->windowTitle().toStdString();
    }

    std::string program[2];
    CScriptedMessageBox boxes;
    CCancellingDialogs dialogs;
};

TEST_F(DualCoreTest, EachWindowFollowsItsCoreThroughMasterControlAndItsOwnCommands)
{
    CTevrinApp app(TEVRIN_BINARY_DIR "/bin/tevrin", {});
    ASSERT_TRUE(app.InitInstance());
    ASSERT_TRUE(RunEventsUntil([] { return IsTargetReady() && MainFrameExists(1); }, 15000));
    CMainFrame* cpu0 = app.MainFrame();
    CMainFrame* cpu1 = Frame(1);
    ASSERT_NE(cpu1, nullptr);
    EXPECT_EQ(app.DualCoreFrames()->Cpu1Frame(), cpu1);
    EXPECT_TRUE(cpu0->TitleBase().endsWith("[CPU0]")) << cpu0->TitleBase().toStdString();
    EXPECT_TRUE(cpu1->TitleBase().endsWith("[CPU1]")) << cpu1->TitleBase().toStdString();
    EXPECT_EQ(cpu0->CommandColumn(), ECommandColumn::Cpu0OfTwo);
    EXPECT_EQ(cpu1->CommandColumn(), ECommandColumn::Cpu1OfTwo);
    // Nothing stored: CPU1's window stays hidden until the CPU1 Window command shows it.
    EXPECT_TRUE(cpu0->isVisible());
    EXPECT_FALSE(cpu1->isVisible());
    EXPECT_TRUE(cpu0->MasterToolBar()->isVisible());
    app.OnCommand(kCommandCpu1Window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(cpu1));
    cpu0->setGeometry(0, 30, 690, 820);
    cpu1->setGeometry(700, 30, 690, 820);
    ASSERT_TRUE(Activate(cpu0));

    DownloadBothPrograms();
    ASSERT_TRUE(AreAllCoresStoppedWithProgram());
    // Each title names its own core's program.
    EXPECT_TRUE(RunEventsUntil(
        [&] {
            return cpu0->windowTitle().endsWith(QString::fromStdString(program[0])) &&
                cpu1->windowTitle().endsWith(QString::fromStdString(program[1]));
        },
        5000))
        << cpu0->windowTitle().toStdString() << " / " << cpu1->windowTitle().toStdString();
    EXPECT_EQ(SimulatedPc(0), kEntry0);
    EXPECT_EQ(SimulatedPc(1), kEntry1);

    // Master Control runs both cores.
    app.OnCommand(kCommandAllCpuControl);
    cpu0->UpdateCommandStates();
    ASSERT_TRUE(cpu0->MenuAction(kCommandMasterRun)->isEnabled());
    cpu0->MasterToolBar()->ButtonAction(kCommandMasterRun)->trigger();
    ASSERT_TRUE(
        RunEventsUntil([] { return (GetTargetState() & TS_RUNNING_BITS) == TS_RUNNING_BITS; }, 10000));

    // CPU1's own Break stops CPU1 alone; its window shows where, CPU0 runs on.
    ASSERT_TRUE(Activate(cpu1));
    cpu1->ExecuteCommand(kCommandBreak);
    ASSERT_TRUE(RunEventsUntil([] { return (GetTargetState() & TS_HALTED_CPU1) != 0; }, 10000));
    RunEventsUntil([] { return false; }, 200);
    EXPECT_NE(GetTargetState() & TS_RUNNING_CPU0, 0u);
    EXPECT_GE(LineOf(1, SimulatedPc(1)), 6);
    ExpectPanesFollowCore(1);

    // CPU1's own Step In moves CPU1 on by a line; CPU0 still runs.
    const uint32_t before = SimulatedPc(1);
    cpu1->ExecuteCommand(kCommandStepIn);
    ASSERT_TRUE(RunEventsUntil(
        [&] { return (GetTargetState() & TS_HALTED_CPU1) && SimulatedPc(1) != before; }, 10000));
    RunEventsUntil([] { return false; }, 200);
    EXPECT_NE(LineOf(1, SimulatedPc(1)), LineOf(1, before));
    ExpectPanesFollowCore(1);
    EXPECT_NE(GetTargetState() & TS_RUNNING_CPU0, 0u);

    // Master Break stops CPU0 too; its window shows its own program's loop.
    ASSERT_TRUE(Activate(cpu0));
    app.OnCommand(kCommandMasterBreak);
    ASSERT_TRUE(RunEventsUntil([] { return AreAllCoresStoppedWithProgram(); }, 10000));
    RunEventsUntil([] { return false; }, 200);
    EXPECT_GE(LineOf(0, SimulatedPc(0)), 4);
    ExpectPanesFollowCore(0);
    SelectCore(1);
    ExpectPanesFollowCore(1);

    // The Master Control toolbar floats in CPU0's window: CPU1's floats with it at the same
    // place, and one floating frame is on the screen, the active window's, across switches.
    CMasterToolBar* master0 = cpu0->MasterToolBar();
    CMasterToolBar* master1 = cpu1->MasterToolBar();
    ASSERT_TRUE(master0->FloatPane(QRect(300, 400, 420, 64), true));
    ASSERT_TRUE(master1->IsFloatingInFrame());
    EXPECT_EQ(master1->FloatingFrame()->geometry(), master0->FloatingFrame()->geometry());
    EXPECT_EQ(VisibleMasterFrames(), 1);
    EXPECT_EQ(master0->CanBeClosed(), false);
    // A move of the floating frame reaches the other one.
    master0->FloatingFrame()->move(320, 420);
    EXPECT_EQ(master1->FloatingFrame()->geometry(), master0->FloatingFrame()->geometry());
    for (CMainFrame* frame : {cpu1, cpu0, cpu1}) {
        ASSERT_TRUE(Activate(frame));
        RunEventsUntil([] { return false; }, 100);
        EXPECT_EQ(VisibleMasterFrames(), 1);
        EXPECT_TRUE(frame->MasterToolBar()->FloatingFrame()->isVisible());
        EXPECT_EQ(frame->MasterToolBar()->FloatingFrame()->geometry().topLeft(), QPoint(320, 420));
    }
    // A picture of both windows side by side, stopped, with the floating Master Control.
    if (const char* picture = std::getenv("TEVRIN_DUALCORE_SCREENSHOT")) {
        RunEventsUntil([] { return false; }, 800);
        EXPECT_EQ(RunTool({TEVRIN_BINARY_DIR "/bin/tevrin-grab-screen", picture}, folder + "/grab.log"), 0)
            << ReadTextFile(folder + "/grab.log");
    }
    // Docking by a double click on the caption docks both.
    master1->DockPane(true);
    EXPECT_FALSE(master0->IsFloatingInFrame());
    EXPECT_FALSE(master1->IsFloatingInFrame());
    EXPECT_TRUE(master0->isVisible());

    // CPU1's close box only hides it.
    cpu1->close();
    EXPECT_FALSE(cpu1->isVisible());
    EXPECT_EQ(Frame(1), cpu1);
    app.OnCommand(kCommandCpu1Window);
    EXPECT_TRUE(cpu1->isVisible());

    // Exit is CPU0's: off in CPU1's window. Hidden again by its close box, CPU1's window is
    // closed with CPU0's and remembered as hidden.
    EXPECT_FALSE(cpu1->CommandUpdate(kCommandExit).enabled);
    EXPECT_TRUE(cpu0->CommandUpdate(kCommandExit).enabled);
    cpu1->close();
    cpu0->close();
    EXPECT_FALSE(MainFrameExists(1));
    EXPECT_EQ(GetProfile().GetInt("WindowPos1", "Visible", 7), 0u);
    EXPECT_EQ(GetCurrentFrameCpu(), 0);
    app.ExitInstance(0);
}

TEST_F(DualCoreTest, SessionWithCpu1CurrentRestoresBothWindowsAndOneCoreRemovesCpu1)
{
    const std::string session = folder + "/dual.tvs";
    CTevrinApp app(TEVRIN_BINARY_DIR "/bin/tevrin", {});
    ASSERT_TRUE(app.InitInstance());
    ASSERT_TRUE(RunEventsUntil([] { return IsTargetReady() && MainFrameExists(1); }, 15000));
    CMainFrame* cpu0 = app.MainFrame();
    CMainFrame* cpu1 = Frame(1);
    ASSERT_NE(cpu1, nullptr);
    app.OnCommand(kCommandCpu1Window);
    cpu0->setGeometry(0, 30, 690, 820);
    cpu1->setGeometry(700, 30, 690, 820);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(cpu1));
    DownloadBothPrograms();

    // Each window's own layout: CPU0 shows Memory 2, CPU1 hides Registers; CPU1 current.
    cpu0->Dock(EPane::Memory2)->show();
    cpu1->Dock(EPane::Registers)->hide();
    ASSERT_TRUE(Activate(cpu1));
    ASSERT_EQ(GetCurrentCore(), 1);
    {
        CFileDialogAnswer answer(session);
        app.OnCommand(kCommandSaveSession);
        EXPECT_TRUE(answer.answered);
    }
    ASSERT_TRUE(RunEventsUntil([&] { return fs::exists(session); }, 10000));
    EXPECT_EQ(GetCurrentCore(), 1);
    {
        std::vector<uint8_t> bytes;
        std::ifstream in(session, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        const SProfileKey key = ParseProfile(bytes.data(), bytes.size());
        const auto text = [&](const char* section, const char* entry) {
            const SProfileKey* sub = key.FindSubKey(section);
            const SProfileValue* value = sub ? sub->FindValue(entry) : nullptr;
            std::string result = value ? std::string(value->data.begin(), value->data.end()) : std::string();
            while (!result.empty() && result.back() == '\0')
                result.pop_back();
            return result;
        };
        // Each core's program under its own names, saved with CPU1 current.
        EXPECT_EQ(text("TargetProgram", "Name"), program[0]);
        EXPECT_EQ(text("TargetProgram", "Name1"), program[1]);
        const SProfileKey* position = key.FindSubKey("WindowPos1");
        ASSERT_NE(position, nullptr);
        ASSERT_NE(position->FindValue("Visible"), nullptr);
    }

    // The layout changed back and the programs dropped; reading the session restores both.
    cpu0->Dock(EPane::Memory2)->hide();
    cpu1->Dock(EPane::Registers)->show();
    cpu1->hide();
    {
        CFileDialogAnswer answer(session);
        app.OnCommand(kCommandReadSession);
        EXPECT_TRUE(answer.answered);
    }
    ASSERT_TRUE(RunEventsUntil(
        [&] { return Frame(1) && Frame(1)->isVisible() && AreAllCoresStoppedWithProgram(); }, 30000))
        << cpu0->LogText().toStdString();
    RunEventsUntil([] { return false; }, 300);
    cpu1 = Frame(1);
    EXPECT_FALSE(cpu0->Dock(EPane::Memory2)->isHidden());
    EXPECT_TRUE(cpu1->Dock(EPane::Registers)->isHidden());
    EXPECT_FALSE(cpu0->Dock(EPane::Registers)->isHidden());
    EXPECT_TRUE(cpu0->windowTitle().endsWith(QString::fromStdString(program[0])))
        << cpu0->windowTitle().toStdString();
    EXPECT_TRUE(cpu1->windowTitle().endsWith(QString::fromStdString(program[1])))
        << cpu1->windowTitle().toStdString();
    EXPECT_EQ(VisibleMasterFrames(), 0);

    // Master Control floating in both windows, one frame on the screen.
    ASSERT_TRUE(cpu0->MasterToolBar()->FloatPane(QRect(300, 400, 420, 64), true));
    EXPECT_EQ(VisibleMasterFrames(), 1);

    // A one-core CPU: CPU1's window goes, CPU0's window keeps its panes, log and layout.
    const QString log = cpu0->LogText();
    GetProfile().WriteString("Setup", "Type", "4ALittle");
    GetProfile().WriteString("Setup", "KeyCode", "0000000000000000");
    app.ProfileSettings().ApplyStoredSetup();
    ASSERT_TRUE(RunEventsUntil([] { return !MainFrameExists(1); }, 10000));
    RunEventsUntil([] { return false; }, 200);
    EXPECT_EQ(app.DualCoreFrames()->Cpu1Frame(), nullptr);
    EXPECT_EQ(GetCurrentFrameCpu(), 0);
    EXPECT_EQ(cpu0->CommandColumn(), ECommandColumn::SingleCore);
    EXPECT_FALSE(cpu0->TitleBase().contains("[CPU0]"));
    EXPECT_TRUE(cpu0->LogText().startsWith(log));
    EXPECT_FALSE(cpu0->Dock(EPane::Memory2)->isHidden());
    EXPECT_FALSE(cpu0->MasterToolBar()->isVisible());
    // No floating Master Control frame in one-core operation, even when asked for.
    EXPECT_EQ(VisibleMasterFrames(), 0);
    cpu0->MasterToolBar()->ShowFloatingFrame(true);
    EXPECT_EQ(VisibleMasterFrames(), 0);
    EXPECT_EQ(GetProfile().GetInt("WindowPos1", "Visible", 7), 1u);
    app.ExitInstance(0);
}

// From CPU0's window of a dual-core CPU, Setup > Program and File > Read Current And Download
// download both cores' programs: their bytes in the target equal the ELF files' segments.
TEST_F(DualCoreTest, CpuZerosWindowDownloadsBothCoresPrograms)
{
    CTevrinApp app(TEVRIN_BINARY_DIR "/bin/tevrin", {});
    ASSERT_NO_FATAL_FAILURE(StartWithBothWindows(app));
    CMainFrame* cpu0 = app.MainFrame();
    DownloadBothPrograms();
    ASSERT_TRUE(AreAllCoresStoppedWithProgram());

    // The programs are linked at their P1 addresses; the board's memory is physical.
    const auto Physical = [](uint32_t address) { return address & 0x1FFFFFFFu; };
    SSimElfImage images[2];
    for (int core : {0, 1}) {
        std::string error;
        ASSERT_TRUE(ReadSimElf(program[core], images[core], error)) << error;
    }
    const auto wipe = [&] {
        simulator->WithTarget([&](CSimTarget& target) {
            for (const SSimElfImage& image : images)
                for (const auto& segment : image.segments) {
                    const std::vector<uint8_t> zeros(segment.bytes.size(), 0);
                    target.Memory().Load(Physical(segment.address), zeros.data(), zeros.size());
                }
        });
    };
    const auto downloaded = [&] {
        bool same = true;
        simulator->WithTarget([&](CSimTarget& target) {
            for (const SSimElfImage& image : images)
                for (const auto& segment : image.segments)
                    same = same &&
                        target.Memory().Dump(Physical(segment.address), segment.bytes.size()) ==
                            segment.bytes;
        });
        return same;
    };
    // The program files as the File menu's download would have remembered them.
    for (int core : {0, 1})
        app.ProfileSettings().LastPaths().targetFile[core] = program[core];
    for (uint32_t command : {kCommandProgram, kCommandReadCurrentAndDownload}) {
        SCOPED_TRACE(command);
        wipe();
        ASSERT_FALSE(downloaded());
        cpu0->UpdateCommandStates();
        ASSERT_TRUE(cpu0->MenuAction(command)->isEnabled());
        cpu0->ExecuteCommand(command);
        ASSERT_TRUE(RunEventsUntil([&] { return AreAllCoresStoppedWithProgram() && downloaded(); }, 15000));
    }

    EXPECT_TRUE(IsTargetReady());
    app.ExitInstance(0);
}

// A command from a window's own menu acts on that window's core even when the other window is
// the active one (a click on a menu bar need not activate its window first): CPU1's Download
// Program goes to CPU1 while CPU0's window is active.
TEST_F(DualCoreTest, MenuOfTheInactiveWindowActsOnItsOwnCore)
{
    CTevrinApp app(TEVRIN_BINARY_DIR "/bin/tevrin", {});
    ASSERT_NO_FATAL_FAILURE(StartWithBothWindows(app));
    CMainFrame* cpu0 = app.MainFrame();
    CMainFrame* cpu1 = Frame(1);
    ASSERT_EQ(GetCurrentCore(), 0);
    SetCommandFileBeforeDownload(1, false);
    {
        CFileDialogAnswer answer(program[1]);
        cpu1->MenuAction(kCommandDownloadProgram)->trigger();
        EXPECT_TRUE(answer.answered);
    }
    EXPECT_TRUE(RunEventsUntil(
        [&] { return cpu1->windowTitle().endsWith(QString::fromStdString(program[1])); }, 10000))
        << cpu1->windowTitle().toStdString();
    EXPECT_FALSE(cpu0->windowTitle().contains(QString::fromStdString(program[1])))
        << cpu0->windowTitle().toStdString();
    EXPECT_EQ(GetCurrentCore(), 1);
    app.ExitInstance(0);
}

// With only CPU0's toolbar registered the mirroring has no partner: the toolbar floats and docks
// alone, and the hand-over finds nothing to move.
// Master Step In, Master Step Over and Master Reset Target from either window's menu: the cores of
// the master control move (one instruction while both windows show Disassemble, to the start of
// gdb's next line in Source mode), the other core stays where it was, each window logs its own
// core's step; Master Reset Target starts both cores from the reset vector.
TEST_F(DualCoreTest, MasterStepsAndResetFromEitherWindowsMenu)
{
    if (!HaveTool("gdb-multiarch") || !HaveTool("sh-elf-nm"))
        TEVRIN_SKIP_WITHOUT("gdb-multiarch and sh-elf-nm are not installed");
    CTevrinApp app(TEVRIN_BINARY_DIR "/bin/tevrin", {});
    ASSERT_TRUE(app.InitInstance());
    ASSERT_TRUE(RunEventsUntil([] { return IsTargetReady() && MainFrameExists(1); }, 15000));
    CMainFrame* cpu[2] = {app.MainFrame(), Frame(1)};
    ASSERT_NE(cpu[1], nullptr);
    app.OnCommand(kCommandCpu1Window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(cpu[1]));
    cpu[0]->setGeometry(0, 30, 690, 820);
    cpu[1]->setGeometry(700, 30, 690, 820);
    ASSERT_TRUE(Activate(cpu[0]));
    DownloadBothPrograms();
    ASSERT_TRUE(AreAllCoresStoppedWithProgram());

    const std::string log = folder + "/oracle.log";
    auto mainOf = [&](int core) {
        EXPECT_EQ(RunTool({"sh-elf-nm", program[core]}, log), 0);
        const std::string text = ReadTextFile(log);
        const size_t at = text.find(" T main\n");
        return at == std::string::npos
            ? 0u
            : static_cast<uint32_t>(std::stoul(text.substr(at - 8, 8), nullptr, 16));
    };
    // gdb's line of an address and the address where that line starts.
    auto gdbLine = [&](int core, uint32_t pc) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "*0x%08X", pc);
        RunTool(
            {"gdb-multiarch", "-q", "-batch", "-nx", "-ex", std::string("info line ") + hex, program[core]},
            log);
        std::smatch m;
        const std::string out = ReadTextFile(log);
        if (!std::regex_search(out, m, std::regex(R"(Line (\d+) of \S+ starts at address 0x([0-9a-fA-F]+))")))
            return std::pair<int, uint32_t>(-1, 0);
        return std::pair<int, uint32_t>(std::stoi(m[1]),
                                        static_cast<uint32_t>(std::stoul(m[2], nullptr, 16)));
    };
    // A master command from the menu of a window, once both cores stopped again, and what each
    // window logged meanwhile.
    qsizetype logBefore[2] = {0, 0};
    auto fromMenu = [&](int window, uint32_t command) {
        ASSERT_TRUE(Activate(cpu[window]));
        cpu[window]->UpdateCommandStates();
        QAction* action = cpu[window]->MenuAction(command);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled()) << action->text().toStdString();
        for (int core : {0, 1})
            logBefore[core] = cpu[core]->LogText().size();
        action->trigger();
        ASSERT_TRUE(RunEventsUntil(
            [] {
                const uint32_t state = GetTargetState();
                return (state & TS_RUNNING_BITS) == 0 && (state & TS_HALTED_CPU0) && (state & TS_HALTED_CPU1);
            },
            10000))
            << "state " << std::hex << GetTargetState();
        RunEventsUntil([] { return false; }, 100);
    };
    auto logOf = [&](int core) { return cpu[core]->LogText().mid(logBefore[core]).trimmed().toStdString(); };

    // Both code views show their core's entry in Disassemble mode: Master Step In from CPU1's
    // window steps both cores one instruction at a time, into main through the jsr.
    ASSERT_TRUE(GetCodeStepMode(0) && GetCodeStepMode(1));
    app.OnCommand(kCommandAllCpuControl);
    const uint32_t entry[2] = {kEntry0, kEntry1};
    const uint32_t main[2] = {mainOf(0), mainOf(1)};
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE("instruction step " + std::to_string(step));
        ASSERT_NO_FATAL_FAILURE(fromMenu(1, kCommandMasterStepIn));
        for (int core : {0, 1}) {
            const uint32_t expected = step < 3 ? entry[core] + 2 * step : main[core];
            char stop[64];
            std::snprintf(stop, sizeof stop, "Code Step In.\nStep Break at %08X.", expected);
            EXPECT_EQ(SimulatedPc(core), expected) << "CPU" << core;
            EXPECT_EQ(logOf(core), stop) << "CPU" << core;
        }
    }

    // Both windows in Source mode: line steps. CPU0 Control, then CPU1 Control, then both, from
    // CPU0's window: exactly the chosen cores stop at the start of another of gdb's lines.
    for (int core : {0, 1}) {
        ASSERT_TRUE(Activate(cpu[core]));
        auto* view = cpu[core]->findChild<CSourceView*>();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->CanSwitchToMode(kModeSource));
        view->SwitchMode(kModeSource);
    }
    ASSERT_FALSE(GetCodeStepMode(0) || GetCodeStepMode(1));
    struct SCase {
        uint32_t control;
        bool moves[2];
        uint32_t command;
    };
    const SCase cases[] = {{kCommandCpu0Control, {true, false}, kCommandMasterStepOver},
                           {kCommandCpu1Control, {false, true}, kCommandMasterStepOver},
                           {kCommandAllCpuControl, {true, true}, kCommandMasterStepIn},
                           {kCommandAllCpuControl, {true, true}, kCommandMasterStepOver}};
    for (const SCase& c : cases) {
        SCOPED_TRACE("control " + std::to_string(c.control) + ", command " + std::to_string(c.command));
        app.OnCommand(c.control);
        const uint32_t before[2] = {SimulatedPc(0), SimulatedPc(1)};
        ASSERT_NO_FATAL_FAILURE(fromMenu(0, c.command));
        for (int core : {0, 1}) {
            const uint32_t pc = SimulatedPc(core);
            if (!c.moves[core]) {
                EXPECT_EQ(pc, before[core]) << "CPU" << core << " moved";
                EXPECT_EQ(logOf(core), "") << "CPU" << core;
                continue;
            }
            const auto [line, start] = gdbLine(core, pc);
            EXPECT_EQ(pc, start) << "CPU" << core << " stopped inside line " << line;
            EXPECT_NE(line, gdbLine(core, before[core]).first) << "CPU" << core << " stayed on its line";
            char stop[64];
            std::snprintf(stop, sizeof stop, "%s\nStep Break at %08X.",
                          c.command == kCommandMasterStepIn ? "Line Step In." : "Line Step Over.", pc);
            EXPECT_EQ(logOf(core), stop) << "CPU" << core;
        }
    }

    // Master Reset Target from CPU1's window: both cores start from the reset vector at address 0
    // (its PC and stack in the boot ROM), and both windows say so.
    const uint32_t vectorPc = entry[0], vectorStack = 0x8C0F0000;
    simulator->WithTarget([&](CSimTarget& target) {
        uint8_t vector[8];
        for (int i = 0; i < 4; ++i) {
            vector[i] = static_cast<uint8_t>(vectorPc >> (8 * i));
            vector[4 + i] = static_cast<uint8_t>(vectorStack >> (8 * i));
        }
        ASSERT_TRUE(target.Memory().Load(0, vector, sizeof vector));
    });
    ASSERT_NO_FATAL_FAILURE(fromMenu(1, kCommandMasterReset));
    EXPECT_TRUE(IsTargetReady());
    for (int core : {0, 1}) {
        EXPECT_EQ(SimulatedPc(core), vectorPc) << "CPU" << core;
        EXPECT_EQ(logOf(core), "Reset Target.") << "CPU" << core;
    }
    EXPECT_TRUE(boxes.shown.empty()) << (boxes.shown.empty() ? "" : boxes.shown[0].text);
    cpu[0]->close();
    app.ExitInstance(0);
}

TEST(MasterControlAlone, FloatsAndDocksWithoutAPartner)
{
    TestApplication();
    SetToolBarMirroring(true);
    SetMirroredToolBarCount(2);
    {
        QMainWindow window;
        auto* bar = new CMasterToolBar(0, &window, nullptr);
        window.addToolBar(Qt::TopToolBarArea, bar);
        window.show();
        ASSERT_EQ(GetMasterToolBar(1), nullptr);
        ASSERT_TRUE(bar->FloatPane(QRect(100, 100, 300, 60), true));
        EXPECT_TRUE(bar->IsFloatingInFrame());
        EXPECT_TRUE(bar->FloatingFrame()->isVisible());
        bar->HandOverFloatingFrame();
        bar->HideOtherFloatingFrames();
        EXPECT_TRUE(bar->FloatingFrame()->isVisible());
        EXPECT_TRUE(bar->DockPane(true));
        EXPECT_FALSE(bar->IsFloatingInFrame());
        EXPECT_EQ(window.toolBarArea(bar), Qt::TopToolBarArea);

        // The user's way: a double click beside the buttons floats the toolbar where it is, a
        // double click on the frame's caption docks it again.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 3, bar->height() / 2));
        ASSERT_TRUE(RunEventsUntil([bar] { return bar->IsFloatingInFrame(); }, 3000));
        QWidget* frame = bar->FloatingFrame();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
        QTest::mouseDClick(frame, Qt::LeftButton, {}, QPoint(10, 8));
        ASSERT_TRUE(RunEventsUntil([bar] { return !bar->IsFloatingInFrame(); }, 3000));
        EXPECT_EQ(window.toolBarArea(bar), Qt::TopToolBarArea);
    }
    EXPECT_EQ(GetMasterToolBar(0), nullptr);
    SetToolBarMirroring(false);
    SetMirroredToolBarCount(0);
}

}  // namespace
