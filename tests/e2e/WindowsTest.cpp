// The windows as a window manager stacks, places and focuses them: the real tevrin program on an X
// display with openbox, input through the X test extension (see JourneyFixture.h).

#include "e2e/JourneyFixture.h"

#include "foundation/Numbers.h"
#include "foundation/ToolRunner.h"
#include "shell/core/LayoutSettings.h"
#include "shell/core/ProfileStore.h"
#include "shell/core/SettingsFile.h"
#include "support/RequiredTool.h"
#include "support/StoredProbeSetup.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

class WindowsTest : public JourneyTest {
protected:
    static void SetUpTestSuite()
    {
        JourneyTest::SetUpTestSuite();
        if (!s_skip.empty())
            return;
        if (!HaveTool("openbox")) {
            s_skip = "openbox is not installed";
            return;
        }
        s_windowManager = fork();
        if (s_windowManager == 0) {
            execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        SleepMs(500);  // the manager takes the display before the first window maps
    }
    static void TearDownTestSuite()
    {
        if (s_windowManager > 0) {
            kill(s_windowManager, SIGTERM);
            waitpid(s_windowManager, nullptr, 0);
        }
        JourneyTest::TearDownTestSuite();
    }

    // The stored setup of the big-endian board, with the main window's placement.
    void WriteSetupWithPlacement(const SWindowPlacement* placement)
    {
        CProfileStore& profile = GetProfile();
        profile.Clear();
        WriteBigEndianProbeSetup(profile, port);
        if (placement)
            CLayoutSettings(profile, 0).SaveFramePlacement(*placement);
        ASSERT_TRUE(SaveSettingsFile(settingsFile));
        profile.Clear();
    }

    // Linked, the program downloaded and its symbols read.
    void StartLinkedWithTheProgram()
    {
        StartAndLink();
        ASSERT_FALSE(HasFailure());
        DownloadProgram();
    }

    static const SShownWidget* WindowOf(const SDump& dump, const std::string& className)
    {
        return dump.FindClass(className);
    }

    // The Symbol window when it is shown with the program's rows.
    static const SShownWidget* SymbolList(const SDump& dump)
    {
        return dump.Find([&](const SShownWidget& w) {
            return w.className == "CSymbolView" && InWindow(dump, w, "CPickerFrame") &&
                w.FindRow("global_counter");
        });
    }

    static pid_t s_windowManager;
};

pid_t WindowsTest::s_windowManager = -1;

// The symbol button of the Add Breakpoint, Setup > Memory, Load Memory and Save Memory dialogs,
// with the main window maximised: the Symbol window opens above the dialog, which stays above the
// main window; it takes the double click that picks and Esc that ends it, and the picked address
// lands in the dialog's field.
TEST_F(WindowsTest, SymbolPickerFromAModalDialog)
{
    SWindowPlacement maximised;
    maximised.showCommand = 3;
    maximised.left = 60;
    maximised.top = 50;
    maximised.right = 1060;
    maximised.bottom = 800;
    WriteSetupWithPlacement(&maximised);
    StartLinkedWithTheProgram();
    ASSERT_FALSE(HasFailure());

    const struct {
        std::string dialog;
        std::function<void()> open;
    } dialogs[] = {
        {"CBreakDlg",
         [&] {
             ShowTab("Breakpoints");
             const SDump d = tevrin.Dump();
             const SShownWidget* breaks = d.FindClass("CBreakListCtrl");
             ASSERT_NE(breaks, nullptr) << d.Summary();
             desktop->Click(breaks->CenterX(), breaks->CenterY());
             desktop->Key("Insert");
         }},
        {"CMemoryFillDlg",
         [&] {
             ChooseMenu({"Setup", "Memory..."});
         }},
        {"CMemorySaveDlg",
         [&] {
             ChooseMenu({"File", "Load Memory..."});
         }},
        {"CMemorySaveDlg",
         [&] {
             ChooseMenu({"File", "Save Memory..."});
         }},
    };
    for (const auto& entry : dialogs) {
        // A name of its own: the lambdas below capture it (clang refuses a structured binding).
        const std::string& dialogClass = entry.dialog;
        SCOPED_TRACE(dialogClass);
        entry.open();
        SDump dump = WaitFor([&](const SDump& d) { return d.modal == dialogClass; }, 5000, "the dialog");
        ASSERT_FALSE(HasFailure());
        const std::string mainTitle = dump.FindClass("CMainFrame")->text;
        const std::string dialogTitle = dump.FindClass(dialogClass)->text;
        // The symbol button: a tool button, or a push button with a picture and no text.
        const auto symbolButton = [&](const SDump& d) {
            return d.Find([&](const SShownWidget& w) {
                return (w.className == "QToolButton" || (w.className == "QPushButton" && w.text.empty())) &&
                    InWindow(d, w, dialogClass);
            });
        };
        for (const char* ending : {"double click", "Esc"}) {
            SCOPED_TRACE(ending);
            dump = tevrin.Dump();
            const SShownWidget* button = symbolButton(dump);
            ASSERT_NE(button, nullptr) << dump.Summary();
            desktop->Click(button->CenterX(), button->CenterY());
            dump = WaitFor(
                [](const SDump& d) { return SymbolList(d) != nullptr && d.activeWindow == "CPickerFrame"; },
                5000, "the Symbol window, active");
            ASSERT_FALSE(HasFailure());
            const SShownWidget* frame = WindowOf(dump, "CPickerFrame");
            ASSERT_NE(frame, nullptr);
            EXPECT_FALSE(frame->x == 0 && frame->y == 0) << "placed by its owner, not at the screen's corner";
            int symbolPlace = -1, dialogPlace = -1, mainPlace = -1;
            for (int wait = 0;
                 wait < 60 && !(symbolPlace > dialogPlace && dialogPlace > mainPlace && mainPlace >= 0);
                 ++wait) {
                SleepMs(50);
                symbolPlace = XStackPosition("Symbol");
                dialogPlace = XStackPosition(dialogTitle);
                mainPlace = XStackPosition(mainTitle);
            }
            EXPECT_GT(symbolPlace, dialogPlace) << "the Symbol window above the dialog";
            EXPECT_GT(dialogPlace, mainPlace) << "the dialog above the main window";

            if (std::string(ending) == "Esc") {
                desktop->Key("Escape");
                WaitFor([&](const SDump& d) { return SymbolList(d) == nullptr && d.modal == dialogClass; },
                        5000, "the Symbol window gone, the dialog there");
                break;
            }
            const SShownWidget::SRow* row = SymbolList(dump)->FindRow("global_counter");
            desktop->Click(row->x, row->y);
            desktop->DoubleClick(row->x, row->y);
            const std::string expected = FormatAddress(s_symbols.at("global_counter"));
            WaitFor(
                [&](const SDump& d) {
                    return SymbolList(d) == nullptr && d.Find([&](const SShownWidget& w) {
                        return w.className == "QLineEdit" && w.text.find(expected) != std::string::npos &&
                            InWindow(d, w, dialogClass);
                    });
                },
                5000, "the picked address in the dialog's address field");
            ASSERT_FALSE(HasFailure());
        }
        // The dialog takes input again: Esc ends it.
        desktop->Key("Escape");
        WaitFor([&](const SDump& d) { return d.modal == "-" && !d.FindClass(dialogClass); }, 5000,
                "the dialog ended");
        ASSERT_FALSE(HasFailure());
    }
}

// Esc in an open in-place editor cancels the edit and nothing else: in the Registers pane while
// the core is stopped, in the Peripheral pane while it runs (the run goes on).
TEST_F(WindowsTest, EscCancelsAnInPlaceEdit)
{
    WriteSetupWithPlacement(nullptr);
    StartLinkedWithTheProgram();
    ASSERT_FALSE(HasFailure());
    TypeEntryIntoPc();
    ASSERT_FALSE(HasFailure());
    const std::string pc = Cell(tevrin.Dump(), "Registers", "PC");

    // Opens the editor on a row's value (a click selects, a second one edits), types, and Esc.
    const auto typeAndEscape = [&](const SShownWidget::SRow& row) {
        desktop->Click(row.cellX[0], row.y);
        desktop->Click(row.cellX[1], row.y);
        WaitFor([](const SDump& d) { return d.focus == "CValueEdit"; }, 5000, "the value editor");
        desktop->Key("a", {"Control_L"});
        desktop->Type("1234");
        desktop->Key("Escape");
        WaitFor([](const SDump& d) { return d.focus != "CValueEdit" && !d.FindClass("CValueEdit"); }, 5000,
                "the editor closed by Esc");
    };
    SDump dump = tevrin.Dump();
    const SShownWidget* registers =
        dump.Find([](const SShownWidget& w) { return w.pane == "Registers" && w.FindRow("PC"); });
    ASSERT_NE(registers, nullptr) << dump.Summary();
    typeAndEscape(*registers->FindRow("PC"));
    EXPECT_EQ(Cell(tevrin.Dump(), "Registers", "PC"), pc) << "Esc changed nothing";
    EXPECT_EQ(SimPc(), s_symbols.at("_start"));

    // While the core runs (a loop on itself at the entry): a peripheral register's editor, Esc, and
    // the core still running.
    simulator->WithTarget([](CSimTarget& target) {
        target.Memory().WriteValue(s_symbols.at("_start"), 2, 0xAFFE);      // bra .
        target.Memory().WriteValue(s_symbols.at("_start") + 2, 2, 0x0009);  // nop
    });
    KeyWhenEnabled("F5", "Run");
    const auto end = WaitDeadline(5000);
    while (!simulator->CoreRunning(0) && std::chrono::steady_clock::now() < end)
        SleepMs(20);
    ASSERT_TRUE(simulator->CoreRunning(0));
    ShowTab("Peripheral");
    dump = tevrin.Dump();
    const SShownWidget* peripherals = dump.FindClass("CPeripheralTreeCtrl");
    ASSERT_TRUE(peripherals && !peripherals->rows.empty()) << dump.Summary();
    desktop->Click(peripherals->rows[0].x, peripherals->rows[0].y);
    desktop->Key("Right");
    dump = WaitFor(
        [](const SDump& d) {
            const SShownWidget* p = d.FindClass("CPeripheralTreeCtrl");
            return p && p->rows.size() > 1 && p->rows[1].depth > p->rows[0].depth;
        },
        5000, "a peripheral module opened");
    ASSERT_FALSE(HasFailure());
    typeAndEscape(dump.FindClass("CPeripheralTreeCtrl")->rows[1]);
    SleepMs(300);
    EXPECT_TRUE(simulator->CoreRunning(0)) << "Esc in the editor broke the run";
}

// F6 and Shift+F6 move the keyboard focus through the code view and the panes on the screen; a
// pane shown from the View menu or by its key takes the focus.
TEST_F(WindowsTest, PaneKeysMoveTheFocus)
{
    WriteSetupWithPlacement(nullptr);
    StartAndLink();
    ASSERT_FALSE(HasFailure());

    // Shown by its key (Ctrl+3 hides the Registers pane, the second shows it) and from the menu.
    desktop->Key("3", {"Control_L"});
    WaitFor([](const SDump& d) { return !d.FindClass("CRegisterTreeCtrl"); }, 5000, "Registers hidden");
    desktop->Key("3", {"Control_L"});
    WaitFor([](const SDump& d) { return d.focus == "CRegisterTreeCtrl"; }, 5000, "the focus in Registers");
    ChooseMenu({"View", "Functions View"});
    WaitFor([](const SDump& d) { return !d.FindClass("CFunctionTreeCtrl"); }, 5000, "Functions hidden");
    ChooseMenu({"View", "Functions View"});
    WaitFor([](const SDump& d) { return d.focus == "CFunctionTreeCtrl"; }, 5000, "the focus in Functions");
    ASSERT_FALSE(HasFailure());

    SDump dump = tevrin.Dump();
    const SShownWidget* code = dump.FindClass("CSourceView");
    ASSERT_NE(code, nullptr);
    desktop->Click(code->CenterX(), code->CenterY());
    dump =
        WaitFor([](const SDump& d) { return d.focus == "CSourceView"; }, 5000, "the focus in the code view");
    ASSERT_FALSE(HasFailure());
    std::vector<std::string> visited = {dump.focus};
    for (int press = 0; press < 20; ++press) {
        const std::string before = visited.back();
        desktop->Key("F6");
        dump = WaitFor([&](const SDump& d) { return d.focus != before; }, 3000, "F6 moving the focus");
        ASSERT_FALSE(HasFailure()) << "after " << press << " presses";
        visited.push_back(dump.focus);
        if (dump.focus == "CSourceView")
            break;
    }
    ASSERT_EQ(visited.back(), "CSourceView") << "F6 came back to the code view";
    EXPECT_GE(visited.size(), 4u);
    // Shift+F6 goes back the same way.
    desktop->Key("F6", {"Shift_L"});
    WaitFor([&](const SDump& d) { return d.focus == visited[visited.size() - 2]; }, 3000, "Shift+F6 back");
    desktop->Key("F6", {"Shift_L"});
    WaitFor([&](const SDump& d) { return d.focus == visited[visited.size() - 3]; }, 3000,
            "Shift+F6 back again");
}

// A floating pane and a maximised main window come back after a restart, and again after a
// second one: the pane above its main window, the window maximised.
TEST_F(WindowsTest, FloatingPaneAndMaximisedWindowAfterRestarts)
{
    SWindowPlacement normal;
    normal.showCommand = 1;
    normal.left = 60;
    normal.top = 50;
    normal.right = 1000;
    normal.bottom = 760;
    WriteSetupWithPlacement(&normal);
    const auto mainWindow = [](const SDump& d) { return d.FindClass("CMainFrame"); };
    const auto isMaximised = [&](const SDump& d) {
        const SShownWidget* main = mainWindow(d);
        return main && main->width >= 1200 && main->height >= 900;
    };
    ASSERT_TRUE(StartTevrin());
    SDump dump = WaitFor([&](const SDump& d) { return mainWindow(d) && d.activeWindow == "CMainFrame"; },
                         20000, "the main window");
    ASSERT_FALSE(HasFailure());
    // The user maximises the window with the window manager (a double click on its title bar).
    desktop->DoubleClick(mainWindow(dump)->CenterX(), mainWindow(dump)->y - 10);
    dump = WaitFor(isMaximised, 5000, "the main window maximised");
    ASSERT_FALSE(HasFailure());
    ShowTab("Watch");
    SleepMs(300);
    dump = tevrin.Dump();
    const SShownWidget* floatButton = dump.FindName("qt_dockwidget_floatbutton", "Watch");
    ASSERT_NE(floatButton, nullptr) << dump.Summary();
    desktop->Click(floatButton->CenterX(), floatButton->CenterY());
    const auto watchFloats = [&](const SDump& d) {
        const SShownWidget* watch = d.Find(
            [](const SShownWidget& w) { return w.className == "CDockablePaneEx" && w.text == "Watch"; });
        const SShownWidget* main = mainWindow(d);
        return watch && main && watch->top != main->top;
    };
    WaitFor(watchFloats, 5000, "the Watch pane floating");
    ASSERT_FALSE(HasFailure());

    for (int start = 2; start <= 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        ChooseMenu({"File", "Exit"});
        ASSERT_TRUE(tevrin.WaitExit(15000)) << "the program did not end";
        ASSERT_TRUE(StartTevrin());
        dump = WaitFor([&](const SDump& d) { return isMaximised(d) && watchFloats(d); }, 20000,
                       "the main window maximised, the Watch pane floating");
        ASSERT_TRUE(isMaximised(dump) && watchFloats(dump));
        // Once both are mapped (the window manager stacks the pane within moments), the pane is
        // above; it does not go below afterwards.
        int watchPlace = -1, mainPlace = -1;
        for (int wait = 0; wait < 100 && (watchPlace < 0 || mainPlace < 0 || watchPlace < mainPlace);
             ++wait) {
            SleepMs(50);
            watchPlace = XStackPosition("Watch");
            mainPlace = XStackPosition(mainWindow(dump)->text);
        }
        SleepMs(300);
        watchPlace = XStackPosition("Watch");
        mainPlace = XStackPosition(mainWindow(dump)->text);
        EXPECT_GE(mainPlace, 0);
        EXPECT_GT(watchPlace, mainPlace) << "the floating pane above its main window";
    }

    // Minimised, then a second start: the first window comes back maximised, as it was.
    const std::string title = mainWindow(dump)->text;
    ASSERT_TRUE(IconifyXWindow(title));
    for (int wait = 0; wait < 100 && FindXWindow(title, nullptr); ++wait)
        SleepMs(50);
    ASSERT_FALSE(FindXWindow(title, nullptr)) << "the window minimised";
    CTevrinProcess second;
    ASSERT_TRUE(second.Start(TEVRIN_BINARY_DIR "/bin/tevrin", {}, folder + "/probe2", settingsFile,
                             folder + "/tevrin2.log"));
    EXPECT_TRUE(second.WaitExit(15000)) << "the second copy did not end";
    EXPECT_TRUE(WaitForXWindow(title, 5000)) << "the first window shown again";
    dump = WaitFor([&](const SDump& d) { return isMaximised(d) && d.activeWindow == "CMainFrame"; }, 5000,
                   "the first window back, maximised");
    EXPECT_TRUE(isMaximised(dump)) << mainWindow(dump)->width << "x" << mainWindow(dump)->height;
}

}  // namespace
