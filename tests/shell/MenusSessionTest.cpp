// The main window's menus and keys end to end against the simulated probe: a program built for
// the big-endian board is opened and downloaded through File > Download Program, run to a line
// with Run to Cursor, stepped over, into a function and out of it again with the window's keys,
// and the target reset; the stops are those gdb-multiarch reaches on the same program under
// qemu-sh4eb. Then a session is saved through File > Save Session, the application is started
// again and File > Read Session brings back the program, the setup and the layout.
//
// With TEVRIN_MENUS_SCREENSHOT set (under xvfb-run), the window with its Execution menu open is
// saved there as a picture.

#include "SimulatedAppTest.h"

#include "UrlCatcher.h"
#include "debuginfo/AccessLayer.h"
#include "execution/CommandFile.h"
#include "execution/ExecutionControl.h"
#include "execution/RunCommands.h"
#include "execution/RunControl.h"
#include "execution/TargetState.h"
#include "execution/Worker.h"
#include "foundation/ToolRunner.h"
#include "probe/CpuDefinition.h"
#include "probe/TargetRegister.h"
#include "probe/Transport.h"
#include "shell/MainMenu.h"
#include "shell/MainWindow.h"
#include "shell/TevrinApp.h"
#include "shell/core/CommandRules.h"
#include "shell/core/ExecutionDialogs.h"
#include "shell/core/FrameFacade.h"
#include "shell/core/ProfileStore.h"
#include "shell/core/SettingsFile.h"
#include "shell/core/ShellTestDoubles.h"
#include "sim/ProbeSimulator.h"
#include "support/CommandOutput.h"
#include "support/DemoProgram.h"
#include "support/LoopbackPort.h"
#include "support/RequiredTool.h"
#include "support/StoredProbeSetup.h"
#include "views/code/SourceView.h"

#include <QDesktopServices>
#include <QDockWidget>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>

namespace {

namespace fs = std::filesystem;

// Lines of tests/fixtures/sh/main.c and util.c.
constexpr int kLinkChainLine = 36;  // "    link_chain();"
constexpr int kSumListLine = 37;    // "    total += sum_list(chain);"
// _start, where the linker script puts the program's text.
constexpr uint32_t kEntry = 0x0C001000;

// gdb's stops on the program under qemu-sh4eb: at the line's breakpoint, after next, after step
// and after finish; each as "name pc".
std::map<std::string, uint32_t> GdbStops(const std::string& program)
{
    const uint16_t port = UnusedLoopbackPort();
    std::system(("qemu-sh4eb -g " + std::to_string(port) + " " + program + " >/dev/null 2>&1 &").c_str());
    const std::string print = "printf \\\"%s %x\\\\n\\\", ";
    std::string line =
        "sleep 1; gdb-multiarch -q -batch -nx -ex 'target remote 127.0.0.1:" + std::to_string(port) +
        "' -ex 'break main.c:" + std::to_string(kLinkChainLine) + "' -ex continue";
    for (const char* step : {"at", "next", "step", "finish"}) {
        if (std::string(step) != "at")
            line += std::string(" -ex ") + step;
        line += std::string(" -ex 'printf \"stop ") + step + " %x\\n\", $pc'";
    }
    line += " " + program;
    const std::string out = CommandOutput(line);
    std::map<std::string, uint32_t> stops;
    const std::regex stop(R"(stop (\w+) ([0-9a-f]+))");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), stop); it != std::sregex_iterator(); ++it)
        stops[(*it)[1].str()] = static_cast<uint32_t>(std::stoul((*it)[2].str(), nullptr, 16));
    if (stops.size() != 4)
        ADD_FAILURE() << out;
    return stops;
}

// The function gdb finds an address in.
std::string GdbFunctionOf(const std::string& program, uint32_t address)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", address);
    const std::string out =
        CommandOutput("gdb-multiarch -q -batch -nx -ex 'info symbol " + std::string(hex) + "' " + program);
    std::smatch match;
    if (!std::regex_search(out, match, std::regex(R"(^(\w+) )")))
        return out;
    return match[1].str();
}

// The entry address of a function, as gdb reads it.
uint32_t GdbFunctionAddress(const std::string& program, const std::string& function)
{
    const std::string out =
        CommandOutput("gdb-multiarch -q -batch -nx -ex 'info address " + function + "' " + program);
    std::smatch match;
    if (!std::regex_search(out, match, std::regex(R"(at address 0x([0-9a-fA-F]+))"))) {
        ADD_FAILURE() << out;
        return 0;
    }
    return static_cast<uint32_t>(std::stoul(match[1].str(), nullptr, 16));
}

class MenusSessionTest : public SimulatedAppTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartBoard("sh4-big", "tevrin-menus")); }
    void TearDown() override { StopBoard(); }

    // The demo program, built for the big-endian board.
    std::string BuildProgram()
    {
        std::string error;
        const std::string program = BuildBigEndianDemo(folder, error);
        EXPECT_FALSE(program.empty()) << error;
        return program;
    }

    // Runs a command through the window's menu item or key, then waits for the stop.
    static bool WaitForStopAfter(uint32_t pcBefore)
    {
        return RunEventsUntil([pcBefore] { return IsCurrentCoreStopped() && GetStopPc() != pcBefore; },
                              15000);
    }

    // A key pressed in the window (which a dialog that closed may have left inactive).
    static void Key(CMainFrame* frame, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        QTest::keyClick(frame, key, modifiers);
    }

    CScriptedMessageBox boxes;
    CCancellingDialogs dialogs;
};

TEST_F(MenusSessionTest, DebugAProgramFromTheMenusThenSaveAndReadTheSession)
{
    for (const char* tool : {"sh4-linux-gnu-gcc", "sh-elf-ld", "gdb-multiarch", "qemu-sh4eb"})
        if (!HaveTool(tool))
            TEVRIN_SKIP_WITHOUT(std::string(tool) + " is not installed");
    const std::string program = BuildProgram();
    ASSERT_TRUE(fs::exists(program));
    const std::map<std::string, uint32_t> gdb = GdbStops(program);
    ASSERT_EQ(gdb.size(), 4u);

    WriteBigEndianSetupFile(settingsFile);
    const std::string session = folder + "/work.tvs";
    {
        CTevrinApp app(TEVRIN_BINARY_DIR "/bin/tevrin", {});
        ASSERT_TRUE(app.InitInstance());
        ASSERT_TRUE(RunEventsUntil([] { return IsTargetReady(); }, 10000));
        CMainFrame* frame = app.MainFrame();
        frame->show();
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        frame->UpdateCommandStates();

        // Before a program: Download Program is on, the execution commands that need one off.
        EXPECT_TRUE(frame->MenuAction(kCommandDownloadProgram)->isEnabled());
        EXPECT_FALSE(frame->MenuAction(kCommandProgram)->isEnabled());

        // File > Download Program.
        {
            CFileDialogAnswer answer(program);
            frame->MenuAction(kCommandDownloadProgram)->trigger();
            EXPECT_TRUE(answer.answered);
        }
        ASSERT_TRUE(RunEventsUntil([] { return IsCurrentCoreStoppedWithProgram(); }, 15000));
        EXPECT_EQ(std::string(GetProgramFileName()), program);
        EXPECT_EQ(app.ProfileSettings().LastPaths().targetFile[0], program);
        EXPECT_TRUE(frame->windowTitle().endsWith(QString::fromStdString(" - " + program)));
        frame->UpdateCommandStates();
        EXPECT_TRUE(frame->MenuAction(kCommandProgram)->isEnabled());

        // The download leaves the PC alone: it is set to the program's entry, as in the Registers
        // pane. Then Run to Cursor at main.c's line 36, from the Execution menu.
        CLinkGuard link(ELinkOnError::Release);
        WritePc(kEntry);
        link.Release();
        NotifyRegisterWritten(false, GetPcRegisterIndex());
        auto* view = frame->findChild<CSourceView*>();
        ASSERT_NE(view, nullptr);
        view->ShowAddress(GdbLineAddress(program, "main.c:" + std::to_string(kLinkChainLine)));
        ASSERT_EQ(view->GetShownMode(), kModeSource);
        view->SetCaretLineAndScroll(kLinkChainLine - 1);
        ASSERT_TRUE(view->HasCaretAddress());
        frame->UpdateCommandStates();
        ASSERT_TRUE(frame->MenuAction(kCommandRunToCaret)->isEnabled());
        uint32_t pc = GetStopPc();
        frame->MenuAction(kCommandRunToCaret)->trigger();
        ASSERT_TRUE(WaitForStopAfter(pc)) << frame->LogText().toStdString();
        EXPECT_EQ(GetStopPc(), gdb.at("at"));
        EXPECT_EQ(view->GetPcMarkLine(), kLinkChainLine - 1);

        // F9 steps over the call to the next line, where gdb's next stops.
        pc = GetStopPc();
        Key(frame, Qt::Key_F9);
        ASSERT_TRUE(WaitForStopAfter(pc));
        EXPECT_EQ(GetStopPc(), gdb.at("next"));
        EXPECT_EQ(view->GetPcMarkLine(), kSumListLine - 1);

        // F10 steps into the called function, the one gdb's step enters; a line step stops at
        // the function's first statement address, its entry (gdb's step goes on past the
        // prologue).
        pc = GetStopPc();
        Key(frame, Qt::Key_F10);
        ASSERT_TRUE(WaitForStopAfter(pc));
        const std::string function = GdbFunctionOf(program, gdb.at("step"));
        EXPECT_EQ(function, "sum_list");
        EXPECT_EQ(GetStopPc(), GdbFunctionAddress(program, function));

        // Shift+F10 returns to the caller, right after the call, where gdb's finish stops.
        pc = GetStopPc();
        Key(frame, Qt::Key_F10, Qt::ShiftModifier);
        ASSERT_TRUE(WaitForStopAfter(pc)) << frame->LogText().toStdString();
        EXPECT_EQ(GetStopPc(), gdb.at("finish"));

        // A picture of the window stopped in main with the Execution menu open.
        if (const char* picture = std::getenv("TEVRIN_MENUS_SCREENSHOT")) {
            frame->move(0, 0);
            frame->resize(1100, 760);
            frame->raise();
            frame->activateWindow();
            QMenu* execution = frame->MainMenu()->Menu(2);
            frame->menuBar()->setActiveAction(execution->menuAction());
            execution->setActiveAction(frame->MenuAction(kCommandStepOver));
            RunEventsUntil([] { return false; }, 800);
            EXPECT_EQ(RunTool({TEVRIN_BINARY_DIR "/bin/tevrin-grab-screen", picture}, folder + "/grab.log"),
                      0)
                << ReadTextFile(folder + "/grab.log");
            execution->hide();
        }
        // Ctrl+F1 resets the target: linked again, stopped, the program kept.
        frame->UpdateCommandStates();
        pc = GetStopPc();
        Key(frame, Qt::Key_F1, Qt::ControlModifier);
        ASSERT_TRUE(RunEventsUntil([&] { return frame->LogText().contains("Reset Target."); }, 15000))
            << frame->LogText().toStdString();
        EXPECT_TRUE(IsCurrentCoreStoppedWithProgram());

        // The layout to keep: Registers hidden with Ctrl+3, Memory 2 shown from the menu.
        Key(frame, Qt::Key_3, Qt::ControlModifier);
        EXPECT_TRUE(frame->Dock(EPane::Registers)->isHidden());
        frame->MenuAction(32815)->trigger();
        EXPECT_FALSE(frame->Dock(EPane::Memory2)->isHidden());
        frame->UpdateCommandStates();
        EXPECT_FALSE(frame->MenuAction(32804)->isChecked());
        EXPECT_TRUE(frame->MenuAction(32815)->isChecked());

        // File > Save Session.
        {
            CFileDialogAnswer answer(session);
            frame->MenuAction(kCommandSaveSession)->trigger();
            EXPECT_TRUE(answer.answered);
        }
        ASSERT_TRUE(RunEventsUntil([&] { return fs::exists(session); }, 10000));
        EXPECT_EQ(app.ProfileSettings().LastPaths().sessionFile, session);
        app.ExitInstance(0);
    }
    ResetFrameFacade();

    // A new start: no program; the layout changed back.
    {
        CTevrinApp app(TEVRIN_BINARY_DIR "/bin/tevrin", {});
        ASSERT_TRUE(app.InitInstance());
        ASSERT_TRUE(RunEventsUntil([] { return IsTargetReady(); }, 10000));
        CMainFrame* frame = app.MainFrame();
        frame->show();
        EXPECT_FALSE(IsCurrentCoreStoppedWithProgram());
        frame->Dock(EPane::Registers)->show();
        frame->Dock(EPane::Memory2)->hide();

        // File > Read Session.
        {
            CFileDialogAnswer answer(session);
            frame->MenuAction(kCommandReadSession)->trigger();
            EXPECT_TRUE(answer.answered);
        }
        ASSERT_TRUE(RunEventsUntil([] { return IsCurrentCoreStoppedWithProgram(); }, 20000));
        EXPECT_EQ(std::string(GetProgramFileName()), program);
        EXPECT_TRUE(IsTargetReady());
        EXPECT_EQ(std::string(GetCpuFileName()), "4Big");
        EXPECT_TRUE(RunEventsUntil([&] { return frame->Dock(EPane::Registers)->isHidden(); }, 5000));
        EXPECT_FALSE(frame->Dock(EPane::Memory2)->isHidden());
        EXPECT_EQ(dialogs.systemSetupShown, 0);

        app.ExitInstance(0);
    }
}

// A session file that cannot be read ends the load at once: the error is shown and the program
// and setup in use stay.
TEST_F(MenusSessionTest, AnUnreadableSessionFileChangesNothing)
{
    WriteBigEndianSetupFile(settingsFile);
    CTevrinApp app(TEVRIN_BINARY_DIR "/bin/tevrin", {});
    ASSERT_TRUE(app.InitInstance());
    ASSERT_TRUE(RunEventsUntil([] { return IsTargetReady(); }, 10000));
    GetProfile().WriteString("Setup", "Marker", "kept");
    const std::string broken = folder + "/broken.tvs";
    std::ofstream(broken) << std::string("\x02\x04", 2);  // a value record cut short
    // Files that are no session at all: random bytes and a two-line text.
    const std::string noise = folder + "/noise.tvs", text = folder + "/text.tvs";
    {
        std::ofstream out(noise, std::ios::binary);
        uint32_t state = 4000;
        for (int i = 0; i < 4000; ++i) {
            state = state * 1103515245u + 12345u;
            out.put(static_cast<char>(state >> 16));
        }
    }
    std::ofstream(text) << "first line\nsecond line\n";
    for (const std::string& path : {folder + "/missing.tvs", broken, noise, text}) {
        boxes.shown.clear();
        app.ProfileSettings().LastPaths().sessionFile = path;
        app.LoadSession();
        ASSERT_EQ(boxes.shown.size(), 1u) << path;
        EXPECT_EQ(boxes.shown[0].text, "File Read Error");
        EXPECT_EQ(GetProfile().GetString("Setup", "Marker"), "kept");
        EXPECT_TRUE(IsTargetReady());
    }
    app.ExitInstance(0);
}

// The Help menu's home page goes to the desktop's URL opener, the address a setting; the master
// control's core choice and the soft-break action switch with their check marks.
TEST_F(MenusSessionTest, HomePageAndMasterControlCommands)
{
    WriteBigEndianSetupFile(settingsFile);
    CTevrinApp app(TEVRIN_BINARY_DIR "/bin/tevrin", {});
    ASSERT_TRUE(app.InitInstance());
    CUrlCatcher catcher;
    QDesktopServices::setUrlHandler("https", &catcher, "Open");
    app.MainFrame()->MenuAction(kCommandHomePage)->trigger();
    EXPECT_EQ(catcher.opened, QUrl("https://tevrin.example.org/"));
    GetProfile().WriteString("Help", "HomePage", "https://example.net/tevrin/");
    app.MainFrame()->MenuAction(kCommandHomePage)->trigger();
    EXPECT_EQ(catcher.opened, QUrl("https://example.net/tevrin/"));
    QDesktopServices::unsetUrlHandler("https");
    // No browser on the machine: a message box says so, with the address.
    {
        const QByteArray path = qgetenv("PATH"), browser = qgetenv("BROWSER"),
                         desktop = qgetenv("DEFAULT_BROWSER");
        qputenv("PATH", QByteArray(TEVRIN_BINARY_DIR "/no-programs-here"));
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");
        boxes.shown.clear();
        app.MainFrame()->MenuAction(kCommandHomePage)->trigger();
        qputenv("PATH", path);
        if (!browser.isNull())
            qputenv("BROWSER", browser);
        if (!desktop.isNull())
            qputenv("DEFAULT_BROWSER", desktop);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_NE(boxes.shown[0].text.find("https://example.net/tevrin/"), std::string::npos)
            << boxes.shown[0].text;
    }

    // The master core set and the soft-break action, with their check marks.
    app.OnCommand(kCommandCpu1Control);
    EXPECT_EQ(GetMasterCoreSet(), CORE_SET_CPU1);
    app.MainFrame()->UpdateCommandStates();
    EXPECT_TRUE(app.MainFrame()->MenuAction(kCommandCpu1Control)->isChecked());
    EXPECT_FALSE(app.MainFrame()->MenuAction(kCommandAllCpuControl)->isChecked());
    app.OnCommand(kCommandAllCpuControl);
    EXPECT_EQ(GetMasterCoreSet(), CORE_SET_BOTH);
    const bool action = GetSoftBreakAction();
    app.OnCommand(kCommandSoftBreakAction);
    EXPECT_NE(GetSoftBreakAction(), action);
    app.OnCommand(kCommandSoftBreakAction);
    app.ExitInstance(0);
}

// Ctrl+8 and Ctrl+9 toggle Branch Trace and Peripheral, and each menu label names the key that
// does it; a toggle's check mark follows the pane.
TEST(MainMenuKeys, PaneKeysAndTheirLabels)
{
    TestApplication();
    ResetFrameFacade();
    ResetTargetState();
    {
        CMainFrame frame(0);
        // The core the window's PostCreate selects; no target linked.
        SetCurrentCoreState(0);
        frame.show();
        frame.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
        EXPECT_EQ(frame.MenuAction(32808)->text(), "Branch &Trace View\tCtrl+8");
        EXPECT_EQ(frame.MenuAction(33037)->text(), "&Peripheral View\tCtrl+9");
        for (const auto& [key, pane] :
             {std::pair{Qt::Key_8, EPane::BranchTrace}, std::pair{Qt::Key_9, EPane::Peripheral}}) {
            const bool hidden = frame.Dock(pane)->isHidden();
            QTest::keyClick(&frame, key, Qt::ControlModifier);
            EXPECT_NE(frame.Dock(pane)->isHidden(), hidden);
            frame.UpdateCommandStates();
            EXPECT_EQ(frame.MenuAction(PaneRow(pane).commandId)->isChecked(), !frame.Dock(pane)->isHidden());
        }
        // Without a target every execution command but the toggles is off, and its key does
        // nothing: F5 leaves the state word as it was.
        frame.UpdateCommandStates();
        EXPECT_FALSE(frame.MenuAction(kCommandRun)->isEnabled());
        EXPECT_TRUE(frame.MenuAction(kCommandEtherSetup)->isEnabled());
        const uint32_t before = GetTargetState();
        QTest::keyClick(&frame, Qt::Key_F5);
        EXPECT_EQ(GetTargetState(), before);
        EXPECT_FALSE(IsAnyCoreRunning());
    }
    ResetTargetState();
    ResetFrameFacade();
}

}  // namespace

namespace {

// The View menu as users and stored toolbars know it: each pane's toggle with its command id,
// its text and the Ctrl digit that toggles it (0: none).
struct SViewItem {
    EPane pane;
    uint32_t command;
    const char* text;
    int key;
};

constexpr SViewItem kMemoryMenu[] = {
    {EPane::Memory1, 32814, "Memory &1", 1}, {EPane::Memory2, 32815, "Memory &2", 0},
    {EPane::Memory3, 32816, "Memory &3", 0}, {EPane::Memory4, 32817, "Memory &4", 0},
    {EPane::Memory5, 32818, "Memory &5", 0}, {EPane::Memory6, 32819, "Memory &6", 0},
    {EPane::Memory7, 32820, "Memory &7", 0}, {EPane::Memory8, 32821, "Memory &8", 0},
};
constexpr SViewItem kViewMenu[] = {
    {EPane::Breakpoints, 32802, "&Breakpoints View\tCtrl+2", 2},
    {EPane::Registers, 32804, "&Registers View\tCtrl+3", 3},
    {EPane::Watch, 32803, "&Watch View\tCtrl+4", 4},
    {EPane::Functions, 32806, "&Functions View\tCtrl+5", 5},
    {EPane::CallStack, 32807, "&Call Stack View\tCtrl+6", 6},
    {EPane::Log, 32809, "&Log View\tCtrl+7", 7},
    {EPane::BranchTrace, 32808, "Branch &Trace View\tCtrl+8", 8},
    {EPane::Peripheral, 33037, "&Peripheral View\tCtrl+9", 9},
};

QMenu* SubMenu(const QList<QAction*>& actions, const QString& title)
{
    for (QAction* action : actions)
        if (action->text() == title)
            return action->menu();
    return nullptr;
}

}  // namespace

// Every pane of the pane table has its toggle in the View menu (or its Memory submenu) with the
// id, text and key it always had; the toggle and its key show and hide the pane, and the check
// mark follows.
TEST(MainMenuKeys, EveryPaneOfTheTableHasItsViewToggle)
{
    TestApplication();
    ResetFrameFacade();
    ResetTargetState();
    {
        CMainFrame frame(0);
        SetCurrentCoreState(0);
        frame.show();
        frame.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
        QMenu* view = SubMenu(frame.menuBar()->actions(), "&View");
        ASSERT_NE(view, nullptr);
        QMenu* memory = SubMenu(view->actions(), "&Memory View\tCtrl+1");
        ASSERT_NE(memory, nullptr);

        // The menus list exactly these items, in this order.
        const QList<QAction*> viewItems = view->actions();
        ASSERT_GE(viewItems.size(), 1 + std::ssize(kViewMenu));
        EXPECT_EQ(viewItems[0]->menu(), memory);
        for (size_t index = 0; index < std::size(kViewMenu); ++index) {
            EXPECT_EQ(viewItems[static_cast<qsizetype>(index) + 1]->data().toUInt(),
                      kViewMenu[index].command);
            EXPECT_EQ(viewItems[static_cast<qsizetype>(index) + 1]->text(), kViewMenu[index].text);
        }
        EXPECT_TRUE(viewItems[std::ssize(kViewMenu) + 1]->isSeparator());
        const QList<QAction*> memoryItems = memory->actions();
        ASSERT_EQ(memoryItems.size(), std::ssize(kMemoryMenu));
        for (size_t index = 0; index < std::size(kMemoryMenu); ++index) {
            EXPECT_EQ(memoryItems[static_cast<qsizetype>(index)]->data().toUInt(),
                      kMemoryMenu[index].command);
            EXPECT_EQ(memoryItems[static_cast<qsizetype>(index)]->text(), kMemoryMenu[index].text);
        }

        // Each pane of the table is one of them, under its own command id.
        std::vector<SViewItem> items(std::begin(kViewMenu), std::end(kViewMenu));
        items.insert(items.end(), std::begin(kMemoryMenu), std::end(kMemoryMenu));
        ASSERT_EQ(items.size(), PaneTable().size());
        for (const SPaneRow& row : PaneTable()) {
            SCOPED_TRACE(row.commandId);
            const auto item = std::find_if(items.begin(), items.end(),
                                           [&](const SViewItem& each) { return each.pane == row.pane; });
            ASSERT_NE(item, items.end());
            EXPECT_EQ(row.commandId, item->command);
            EXPECT_TRUE(IsPaneToggleCommand(row.commandId));

            // The toggle, then its key, show or hide the pane; the check mark follows.
            QDockWidget* dock = frame.Dock(row.pane);
            bool hidden = dock->isHidden();
            frame.MenuAction(row.commandId)->trigger();
            EXPECT_NE(dock->isHidden(), hidden);
            frame.UpdateCommandStates();
            EXPECT_EQ(frame.MenuAction(row.commandId)->isChecked(), !dock->isHidden());
            if (item->key != 0) {
                hidden = dock->isHidden();
                frame.activateWindow();
                QTest::keyClick(&frame, static_cast<Qt::Key>(Qt::Key_0 + item->key), Qt::ControlModifier);
                EXPECT_NE(dock->isHidden(), hidden);
            }
        }
    }
    ResetTargetState();
    ResetFrameFacade();
}
