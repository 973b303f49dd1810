// The windows as a window manager stacks, places and focuses them: the real tevrin program on an X
// display with openbox, input through the X test extension (see JourneyFixture.h).

#include "e2e/JourneyFixture.h"

#include "foundation/Numbers.h"
#include "foundation/ToolRunner.h"
#include "shell/core/DockLayoutPlan.h"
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
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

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

// What an in-place edit writes is what the user typed, whatever the clicks before: in Memory 1 as
// bytes a double click, Esc and a double click on the right half of the same byte (the caret then
// lands between its digits), a caret right behind a byte, a value too long for a byte (refused
// with the message, nothing written); in the Registers pane a value typed over R1's text.
TEST_F(WindowsTest, AnInPlaceEditWritesWhatIsTyped)
{
    WriteSetupWithPlacement(nullptr);
    StartLinkedWithTheProgram();
    ASSERT_FALSE(HasFailure());
    const uint32_t address = s_symbols.at("global_counter");
    const std::vector<uint8_t> start = {0x3A, 0x6C, 0x12, 0x34};
    simulator->WithTarget([&](CSimTarget& target) {
        for (uint32_t i = 0; i < start.size(); ++i)
            target.Memory().WriteValue(address + i, 1, start[i]);
    });
    ShowTab("Memory 1");
    ShowMemoryAt("Memory 1", address);
    SDump dump = WaitFor([&](const SDump& d) { return MemoryBytes(d, "Memory 1", address, 4) == start; },
                         5000, "Memory 1 showing the bytes");
    ASSERT_FALSE(HasFailure());
    const SShownWidget* text =
        dump.Find([](const SShownWidget& w) { return w.pane == "Memory 1" && !w.plain.empty(); });
    ASSERT_TRUE(text && text->hundredCharsWidth > 0 && text->lineHeight > 0) << dump.Summary();
    // The screen point of a character of the first line: its left quarter or its right quarter.
    const int y = text->plainY + text->lineHeight / 2;
    const auto charX = [&](int column, bool rightHalf) {
        return text->plainX + (column * 4 + (rightHalf ? 3 : 1)) * text->hundredCharsWidth / 400;
    };
    const auto byteColumn = [](int byte) { return 10 + 3 * byte; };
    const auto editorClosedWith = [&](uint32_t at, uint8_t value) {
        return [&, at, value](const SDump& d) {
            return !d.FindClass("CValueEdit") &&
                MemoryBytes(d, "Memory 1", at, 1) == std::vector<uint8_t>{value};
        };
    };

    // Byte 0 (3A): double click, Esc, double click on the right half of its last digit (the value
    // selected again), 4C typed.
    const auto byteSelected = [&](int byte) {
        return [&, byte](const SDump& d) {
            const SShownWidget* t =
                d.Find([](const SShownWidget& w) { return w.pane == "Memory 1" && !w.plain.empty(); });
            return t && t->selectionStart == byteColumn(byte) && t->selectionEnd == byteColumn(byte) + 2;
        };
    };
    desktop->DoubleClick(charX(byteColumn(0), false), y);
    WaitFor(byteSelected(0), 5000, "byte 0 selected");
    desktop->Key("Escape");
    desktop->DoubleClick(charX(byteColumn(0) + 1, true), y);
    WaitFor(byteSelected(0), 5000, "byte 0 selected again");
    desktop->Type("4C");
    desktop->Key("Return");
    WaitFor(editorClosedWith(address, 0x4C), 5000, "4C shown in byte 0");
    EXPECT_EQ(SimBytes(address, 1), std::vector<uint8_t>{0x4C});

    // Byte 1 (6C): the caret right behind its last digit, 5D typed.
    desktop->Click(charX(byteColumn(1) + 1, true), y);
    desktop->Type("5D");
    desktop->Key("Return");
    WaitFor(editorClosedWith(address + 1, 0x5D), 5000, "5D shown in byte 1");
    EXPECT_EQ(SimBytes(address + 1, 1), std::vector<uint8_t>{0x5D});

    // Byte 2 (12): three digits are refused with the message; the editor keeps them, nothing is
    // written.
    desktop->DoubleClick(charX(byteColumn(2), false), y);
    desktop->Type("34C");
    desktop->Key("Return");
    dump = WaitFor([](const SDump& d) { return d.modal == "QMessageBox"; }, 5000, "the refusal");
    ASSERT_FALSE(HasFailure());
    const SShownWidget* message = dump.FindName("qt_msgbox_label");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text, "Illegal Value Expression");
    desktop->Key("Return");
    dump = WaitFor([](const SDump& d) { return d.modal == "-" && d.focus == "CValueEdit"; }, 5000,
                   "the editor again");
    const SShownWidget* editor = dump.FindClass("CValueEdit");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text, "34C");
    desktop->Key("Escape");
    WaitFor([](const SDump& d) { return !d.FindClass("CValueEdit"); }, 5000, "the editor closed");
    EXPECT_EQ(SimBytes(address + 2, 2), (std::vector<uint8_t>{0x12, 0x34}));

    // R1 in the Registers pane: a click selects the row, a second one edits; 4C typed over the
    // value's text is the value written.
    dump = tevrin.Dump();
    const SShownWidget* registers =
        dump.Find([](const SShownWidget& w) { return w.pane == "Registers" && w.FindRow("R1"); });
    ASSERT_NE(registers, nullptr) << dump.Summary();
    const SShownWidget::SRow r1 = *registers->FindRow("R1");
    desktop->Click(r1.cellX[0], r1.y);
    desktop->Click(r1.cellX[1], r1.y);
    WaitFor([](const SDump& d) { return d.focus == "CValueEdit"; }, 5000, "the value editor of R1");
    desktop->Type("4C");
    desktop->Key("Return");
    WaitFor([](const SDump& d) { return !d.FindClass("CValueEdit"); }, 5000, "the editor closed");
    EXPECT_EQ(Cell(WaitFor([](const SDump& d) { return Cell(d, "Registers", "R1") == "0000004C"; }, 5000,
                           "R1 shown as written"),
                   "Registers", "R1"),
              "0000004C");
    EXPECT_EQ(SimRegisters().bank[0][1], 0x4Cu);
}

// A name typed into Memory 1's Address field behind the address it holds is refused with the
// message, by Enter and by Dump (the full field dropped the name and dumped the address it held):
// the focus back in the field with its text selected, the dump as it was.
TEST_F(WindowsTest, ANameInTheMemoryAddressFieldIsRefused)
{
    WriteSetupWithPlacement(nullptr);
    StartLinkedWithTheProgram();
    ASSERT_FALSE(HasFailure());
    const uint32_t address = s_symbols.at("global_counter");
    const std::string held = FormatAddress(address);
    ShowTab("Memory 1");
    ShowMemoryAt("Memory 1", address);
    const auto shownFrom = [](const SDump& d) {
        const SShownWidget* text =
            d.Find([](const SShownWidget& w) { return w.pane == "Memory 1" && !w.plain.empty(); });
        return text ? text->plain.front().substr(0, 9) : std::string();
    };
    const auto addressField = [](const SDump& d) {
        return d.Find(
            [](const SShownWidget& w) { return w.pane == "Memory 1" && w.className == "QLineEdit"; });
    };
    SDump dump = WaitFor([&](const SDump& d) { return shownFrom(d) == held + ":"; }, 5000,
                         "Memory 1 at global_counter");
    ASSERT_FALSE(HasFailure());

    for (const bool byEnter : {true, false}) {
        SCOPED_TRACE(byEnter ? "Enter" : "Dump");
        dump = tevrin.Dump();
        const SShownWidget* field = addressField(dump);
        const SShownWidget* dumpButton = dump.FindName("memoryDump", "Memory 1");
        ASSERT_TRUE(field && dumpButton) << dump.Summary();
        const int buttonX = dumpButton->CenterX(), buttonY = dumpButton->CenterY();
        desktop->Click(field->CenterX(), field->CenterY());
        desktop->Key("a", {"Control_L"});
        desktop->Type(held);
        desktop->Key("End");
        desktop->Type("main");
        if (byEnter)
            desktop->Key("Return");
        else
            desktop->Click(buttonX, buttonY);
        dump = WaitFor([](const SDump& d) { return d.modal == "QMessageBox"; }, 5000, "the refusal");
        ASSERT_FALSE(HasFailure());
        const SShownWidget* message = dump.FindName("qt_msgbox_label");
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->text, "Illegal Value Expression");
        desktop->Key("Return");
        dump = WaitFor([](const SDump& d) { return d.modal == "-" && d.focus == "QComboBox"; }, 5000,
                       "the focus back in the field");
        ASSERT_FALSE(HasFailure());
        EXPECT_EQ(shownFrom(dump), held + ":") << "the dump as it was";
        ASSERT_NE(addressField(dump), nullptr);
        EXPECT_EQ(addressField(dump)->text, held + "main");
        // The text is selected: what is typed now replaces it.
        desktop->Type("7");
        WaitFor([&](const SDump& d) { return addressField(d) && addressField(d)->text == "7"; }, 5000,
                "the typed digit in place of the text");
        ASSERT_FALSE(HasFailure());
    }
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

// What the windows show of their panes: for each pane, by its window (CPU0's or CPU1's main
// window, or a floating frame of its own), the rectangle of its tab group with the group's tab
// bar, the group's tabs in order and the tab in front.
struct SShownPanePlace {
    std::string window;
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<std::string> tabs;
    std::string front;
};
using ShownPanePlaces = std::map<std::string, SShownPanePlace>;

std::string WindowNameOf(const SDump& dump, int top)
{
    for (const SShownWidget& w : dump.widgets)
        if (w.top == top && w.className == "CMainFrame")
            return w.text.find("[CPU1]") != std::string::npos ? "CPU1" : "CPU0";
    return "floating";
}

ShownPanePlaces ShownPanePlacesOf(const SDump& dump)
{
    ShownPanePlaces places;
    std::vector<const SShownWidget*> tabBars;
    for (const SShownWidget& w : dump.widgets)
        if (w.className == "QTabBar" && w.pane.empty())
            tabBars.push_back(&w);
    for (const SShownWidget& dock : dump.widgets) {
        if (dock.className != "CDockablePaneEx")
            continue;
        SShownPanePlace place;
        place.window = WindowNameOf(dump, dock.top);
        place.x = dock.x, place.y = dock.y, place.width = dock.width, place.height = dock.height;
        place.tabs = {dock.text};
        place.front = dock.text;
        // The tab bar of the pane's group: in the same window, its tab in front is this pane.
        for (const SShownWidget* bar : tabBars) {
            const SShownWidget::SAction* tab = bar->FindAction(dock.text);
            if (bar->top != dock.top || !tab || !tab->checked)
                continue;
            place.tabs.clear();
            for (const SShownWidget::SAction& each : bar->actions)
                place.tabs.push_back(each.text);
            const int right = std::max(dock.x + dock.width, bar->x + bar->width);
            const int bottom = std::max(dock.y + dock.height, bar->y + bar->height);
            place.x = std::min(dock.x, bar->x), place.y = std::min(dock.y, bar->y);
            place.width = right - place.x, place.height = bottom - place.y;
        }
        for (const std::string& tab : place.tabs)
            places[place.window + " " + tab] = place;
    }
    return places;
}

// The differences between two pictures of the panes: groups, tabs and tabs in front exactly,
// rectangles within 2 pixels.
std::vector<std::string> ShownDifferences(const ShownPanePlaces& expected, const ShownPanePlaces& actual)
{
    std::vector<std::string> out;
    const auto describe = [](const SShownPanePlace& p) {
        std::string tabs;
        for (const std::string& tab : p.tabs)
            tabs += (tabs.empty() ? "" : "|") + tab;
        return tabs + " (" + p.front + ") at " + std::to_string(p.x) + "," + std::to_string(p.y) + " " +
            std::to_string(p.width) + "x" + std::to_string(p.height);
    };
    for (const auto& [pane, want] : expected) {
        const auto got = actual.find(pane);
        if (got == actual.end()) {
            out.push_back(pane + ": gone (was " + describe(want) + ")");
            continue;
        }
        const SShownPanePlace& is = got->second;
        if (want.tabs != is.tabs || want.front != is.front || std::abs(want.x - is.x) > 2 ||
            std::abs(want.y - is.y) > 2 || std::abs(want.width - is.width) > 2 ||
            std::abs(want.height - is.height) > 2)
            out.push_back(pane + ": " + describe(want) + " -> " + describe(is));
    }
    for (const auto& [pane, is] : actual)
        if (!expected.count(pane))
            out.push_back(pane + ": new (" + describe(is) + ")");
    return out;
}

// The differences in groups, tabs and tabs in front, and in the order of any two panes' groups
// from left to right and from top to bottom (sizes aside).
std::vector<std::string> ArrangementDifferences(const ShownPanePlaces& expected,
                                                const ShownPanePlaces& actual)
{
    std::vector<std::string> out;
    const auto order = [](int a, int b) { return std::abs(a - b) <= 2 ? 0 : a < b ? -1 : 1; };
    for (const auto& [pane, want] : expected) {
        const auto got = actual.find(pane);
        if (got == actual.end() || got->second.window != want.window || got->second.tabs != want.tabs ||
            got->second.front != want.front) {
            out.push_back(pane + ": not in its group");
            continue;
        }
        for (const auto& [other, otherWant] : expected) {
            const auto otherGot = actual.find(other);
            if (otherGot == actual.end() || otherWant.window != want.window)
                continue;
            if (order(want.x, otherWant.x) != order(got->second.x, otherGot->second.x) ||
                order(want.y, otherWant.y) != order(got->second.y, otherGot->second.y))
                out.push_back(pane + ": on another side of " + other);
        }
    }
    for (const auto& [pane, is] : actual)
        if (!expected.count(pane))
            out.push_back(pane + ": new");
    return out;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// A start of the window's layout to be kept through ten restarts.
struct SRestartCase {
    bool maximised;
    bool floating;  // the Watch pane floats
    bool twoCores;
    bool secondHidden = false;  // CPU1's window was hidden when last closed
};

class LayoutRestartTest : public WindowsTest {
protected:
    void WriteSetup(const SRestartCase& start)
    {
        CProfileStore& profile = GetProfile();
        profile.Clear();
        SWindowPlacement placement;
        placement.showCommand = start.maximised ? 3 : 1;
        placement.left = 40, placement.top = 50, placement.right = 1000, placement.bottom = 800;
        if (start.twoCores) {
            WriteDualCoreProbeSetup(profile, port);
            placement.right = 620;
            SWindowPlacement second = placement;
            second.showCommand = 1;
            second.left = 640, second.right = 1270;
            CLayoutSettings(profile, 1).SaveFramePlacement(second);
            profile.WriteInt("WindowPos1", "Visible", start.secondHidden ? 0 : 1);
        } else {
            WriteBigEndianProbeSetup(profile, port);
        }
        CLayoutSettings(profile, 0).SaveFramePlacement(placement);
        ASSERT_TRUE(SaveSettingsFile(settingsFile));
        profile.Clear();
    }

    static bool WindowsShown(const SDump& d, const SRestartCase& start)
    {
        const ShownPanePlaces places = ShownPanePlacesOf(d);
        const bool cpu0 = places.count("CPU0 Registers") != 0;
        const bool cpu1 = !start.twoCores || start.secondHidden || places.count("CPU1 Registers") != 0;
        const bool watch = !start.floating || places.count("floating Watch") != 0;
        return cpu0 && cpu1 && watch && (!start.maximised || IsMaximised(d));
    }
    static bool IsMaximised(const SDump& d)
    {
        const int top = Cpu0Window(d);
        const SShownWidget* main =
            d.Find([&](const SShownWidget& w) { return w.className == "CMainFrame" && w.top == top; });
        return main && main->width >= 1200 && main->height >= 900;
    }

    // The panes once the windows are shown and two pictures a moment apart agree.
    ShownPanePlaces SettledPlaces(const SRestartCase& start)
    {
        WaitFor([&](const SDump& d) { return WindowsShown(d, start); }, 20000, "the windows shown");
        ShownPanePlaces last;
        for (int round = 0; round < 25; ++round) {
            SleepMs(200);
            ShownPanePlaces now = ShownPanePlacesOf(tevrin.Dump());
            if (round > 0 && ShownDifferences(last, now).empty())
                return now;
            last = std::move(now);
        }
        return last;
    }

    // The stored layout of each core's window.
    std::vector<SDockLayout> StoredLayouts(const SRestartCase& start)
    {
        std::vector<SDockLayout> layouts(start.twoCores ? 2 : 1);
        EXPECT_TRUE(LoadSettingsFile(settingsFile));
        for (size_t cpu = 0; cpu < layouts.size(); ++cpu)
            EXPECT_TRUE(CLayoutSettings(GetProfile(), static_cast<int>(cpu)).LoadDockLayout(&layouts[cpu]))
                << "CPU" << cpu;
        GetProfile().Clear();
        return layouts;
    }

    static int Cpu0Window(const SDump& d)
    {
        const SShownWidget* main = d.Find([](const SShownWidget& w) {
            return w.className == "CMainFrame" && w.text.find("[CPU1]") == std::string::npos;
        });
        return main ? main->top : -1;
    }

    // The Watch tab of CPU0's window brought to the front, then its float button clicked.
    void FloatTheWatchPaneOfCpu0()
    {
        SDump dump = tevrin.Dump();
        const int top = Cpu0Window(dump);
        const SShownWidget* bar = dump.Find([&](const SShownWidget& w) {
            return w.className == "QTabBar" && w.top == top && w.FindAction("Watch");
        });
        ASSERT_NE(bar, nullptr) << dump.Summary();
        const SShownWidget::SAction* tab = bar->FindAction("Watch");
        desktop->Click(tab->x + tab->width / 2, tab->y + tab->height / 2);
        const auto floatButton = [&](const SDump& d) {
            return d.Find([&](const SShownWidget& w) {
                return w.name == "qt_dockwidget_floatbutton" && w.pane == "Watch" && w.top == Cpu0Window(d);
            });
        };
        dump = WaitFor([&](const SDump& d) { return floatButton(d) != nullptr; }, 5000,
                       "the Watch pane in front");
        ASSERT_FALSE(HasFailure());
        desktop->Click(floatButton(dump)->CenterX(), floatButton(dump)->CenterY());
    }

    void ExitByTheMenu()
    {
        ChooseMenu({"File", "Exit"}, [](const SDump& d) {
            return d.Find(
                [&](const SShownWidget& w) { return w.className == "QMenuBar" && w.top == Cpu0Window(d); });
        });
        ASSERT_TRUE(tevrin.WaitExit(15000)) << "the program did not end";
    }

    // The first layout (with the Watch pane floated by its button), then ten times File > Exit and
    // a start: the windows show every pane as at first, and the stored layouts stay as first stored.
    void KeepsTheLayoutThroughTenRestarts(const SRestartCase& start)
    {
        if (start.twoCores) {
            simulator->StopServer();
            std::string error;
            simulator = CProbeSimulator::Create("sh4a-dual", error);
            ASSERT_TRUE(simulator) << error;
            port = simulator->StartServer(0, &error);
            ASSERT_NE(port, 0) << error;
        }
        WriteSetup(start);
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(StartTevrin());
        if (start.floating) {
            WaitFor(
                [&](const SDump& d) {
                    return WindowsShown(
                        d, SRestartCase{start.maximised, false, start.twoCores, start.secondHidden});
                },
                20000, "the windows shown");
            ASSERT_FALSE(HasFailure());
            FloatTheWatchPaneOfCpu0();
        }
        const ShownPanePlaces first = SettledPlaces(start);
        ASSERT_FALSE(HasFailure());
        std::vector<SDockLayout> firstStored;
        for (int restart = 1; restart <= 10; ++restart) {
            SCOPED_TRACE("restart " + std::to_string(restart));
            ExitByTheMenu();
            ASSERT_FALSE(HasFailure());
            const std::vector<SDockLayout> stored = StoredLayouts(start);
            if (restart == 1)
                firstStored = stored;
            for (size_t cpu = 0; cpu < stored.size(); ++cpu)
                EXPECT_EQ(Joined(DockLayoutDifferences(firstStored[cpu], stored[cpu], 2)), "")
                    << "the stored layout of CPU" << cpu;
            ASSERT_TRUE(StartTevrin());
            const ShownPanePlaces shown = SettledPlaces(start);
            EXPECT_EQ(Joined(ShownDifferences(first, shown)), "") << "the panes as the window shows them";
            if (HasFailure())
                return;
        }
    }
};

TEST_F(LayoutRestartTest, OneCoreNormalDocked) { KeepsTheLayoutThroughTenRestarts({false, false, false}); }
TEST_F(LayoutRestartTest, OneCoreMaximisedFloating) { KeepsTheLayoutThroughTenRestarts({true, true, false}); }
TEST_F(LayoutRestartTest, TwoCoresNormalFloating) { KeepsTheLayoutThroughTenRestarts({false, true, true}); }
TEST_F(LayoutRestartTest, TwoCoresMaximisedDocked) { KeepsTheLayoutThroughTenRestarts({true, false, true}); }
TEST_F(LayoutRestartTest, TwoCoresSecondWindowHidden)
{
    KeepsTheLayoutThroughTenRestarts({false, false, true, true});
}

// A settings file whose every pane floats with a frame record the window cannot take (a width
// beyond what the toolkit takes): each pane comes up at its place of the first layout (its group,
// tab and side; the groups' sizes are the pane table's), and File > Exit is reached by the mouse.
TEST_F(LayoutRestartTest, RefusedFloatingRecordsGiveTheFirstPlaces)
{
    const SRestartCase start{false, false, false};
    WriteSetup(start);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(StartTevrin());
    const ShownPanePlaces first = SettledPlaces(start);
    ExitByTheMenu();
    ASSERT_FALSE(HasFailure());

    ASSERT_TRUE(LoadSettingsFile(settingsFile));
    SDockLayout layout;
    ASSERT_TRUE(CLayoutSettings(GetProfile(), 0).LoadDockLayout(&layout));
    layout.floatingFrames.clear();
    for (SPanePlace& place : layout.panes) {
        place = SPanePlace{place.paneId, kDockAreaFloating, 0, 0, 0, 0, 0, 1, 1};
        SFloatingFrameRecord frame;
        frame.paneId = place.paneId;
        frame.left = -2, frame.right = std::numeric_limits<int32_t>::max();
        frame.top = 0, frame.bottom = 400;
        frame.visible = 1;
        layout.floatingFrames.push_back(frame);
    }
    ASSERT_TRUE(CLayoutSettings(GetProfile(), 0).SaveDockLayout(layout));
    ASSERT_TRUE(SaveSettingsFile(settingsFile));
    GetProfile().Clear();

    ASSERT_TRUE(StartTevrin());
    const ShownPanePlaces shown = SettledPlaces(start);
    EXPECT_EQ(Joined(ArrangementDifferences(first, shown)), "");
    ExitByTheMenu();
}

// The settings file a run left, its last 3 bytes cut: the real program keeps it aside, says where
// in the error box, comes up with the defaults (Ether Setup, as the default address has no probe)
// and Cancel ends it. The kept file is the cut one byte for byte, the program wrote a new settings
// file, and the next start shows no error.
TEST_F(WindowsTest, UnreadableSettingsFileIsKeptAside)
{
    SWindowPlacement normal;
    normal.showCommand = 1;
    normal.left = 60;
    normal.top = 50;
    normal.right = 1000;
    normal.bottom = 760;
    WriteSetupWithPlacement(&normal);
    StartAndLink();
    ASSERT_FALSE(HasFailure());
    ChooseMenu({"File", "Exit"});
    ASSERT_TRUE(tevrin.WaitExit(15000)) << "the program did not end";
    const auto bytesOf = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::string cut = bytesOf(settingsFile);
    ASSERT_GT(cut.size(), 3u);
    cut.resize(cut.size() - 3);
    std::ofstream(settingsFile, std::ios::binary | std::ios::trunc) << cut;

    const auto etherSetup = [](const SDump& d) { return d.FindClass("CEtherSetupDlg") != nullptr; };
    const auto cancelEtherSetup = [&] {
        SDump dump = WaitFor(etherSetup, 60000, "Ether Setup");
        const SShownWidget* cancel = dump.Find(
            [](const SShownWidget& w) { return w.className == "QPushButton" && w.text == "Cancel"; });
        ASSERT_NE(cancel, nullptr) << dump.Summary();
        desktop->Click(cancel->CenterX(), cancel->CenterY());
        ASSERT_TRUE(tevrin.WaitExit(15000)) << "the program did not end";
    };
    ASSERT_TRUE(StartTevrin());
    SDump dump = WaitFor([](const SDump& d) { return d.modal == "QMessageBox"; }, 20000, "the error box");
    ASSERT_FALSE(HasFailure());
    const SShownWidget* text = dump.FindName("qt_msgbox_label");
    const SShownWidget* ok =
        dump.Find([](const SShownWidget& w) { return w.className == "QPushButton" && w.text == "OK"; });
    ASSERT_TRUE(text && ok) << dump.Summary();
    const std::string kept = settingsFile + ".unreadable";
    EXPECT_EQ(text->text,
              "File Read Error The settings file was kept as " + kept +
                  "; the program goes on with the default settings.");
    desktop->Click(ok->CenterX(), ok->CenterY());
    cancelEtherSetup();
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(bytesOf(kept), cut);
    EXPECT_NO_THROW({
        const std::string written = bytesOf(settingsFile);
        ParseProfile(reinterpret_cast<const uint8_t*>(written.data()), written.size());
    });

    // The next start: no error box before Ether Setup, the kept file as it was.
    ASSERT_TRUE(StartTevrin());
    dump = WaitFor([&](const SDump& d) { return etherSetup(d) || d.modal == "QMessageBox"; }, 60000,
                   "Ether Setup");
    EXPECT_NE(dump.modal, "QMessageBox") << dump.Summary();
    cancelEtherSetup();
    EXPECT_EQ(bytesOf(kept), cut);
    EXPECT_FALSE(std::filesystem::exists(kept + ".2"));
}

}  // namespace
