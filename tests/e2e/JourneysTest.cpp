// A user's journeys through the real tevrin program (see JourneyFixture.h).

#include "e2e/JourneyFixture.h"

#include "foundation/ToolRunner.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifndef TEVRIN_COMPANION_STANDIN
#define TEVRIN_COMPANION_STANDIN ""
#endif

namespace {

namespace fs = std::filesystem;

using std::chrono::steady_clock;

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// 1. First start without settings: Ether Setup, System Setup, the SH-4 sample CPU, the link; a program
// downloaded from the File menu; a breakpoint by a click on a source line; Run; what the panes
// show at the stop against gdb and the simulated target; step over, step in, an edited variable
// in the watch pane seen in a memory pane, and Return.
TEST_F(JourneyTest, FirstStartToABreakpoint)
{
    // No settings file at all: the probe is not at the default address, so the link fails and
    // Ether Setup asks for it; the user types the simulated probe's address and port.
    ASSERT_FALSE(fs::exists(settingsFile));
    ASSERT_TRUE(StartTevrin());
    SDump dump = WaitFor([](const SDump& d) { return d.FindClass("CEtherSetupDlg") != nullptr; }, 20000,
                         "the Ether Setup dialog");
    ASSERT_FALSE(HasFailure());
    EXPECT_FALSE(dump.FindClass("CSystemSetupDlg")) << "System Setup came before the link";
    Picture("j1-ether.png");
    {
        std::vector<const SShownWidget*> edits;
        for (const SShownWidget& w : dump.widgets)
            if (w.className == "QLineEdit" && InWindow(dump, w, "CEtherSetupDlg"))
                edits.push_back(&w);
        ASSERT_EQ(edits.size(), 2u) << dump.Summary();
        std::sort(edits.begin(), edits.end(),
                  [](const SShownWidget* a, const SShownWidget* b) { return a->y < b->y; });
        const std::string portText = std::to_string(port);
        for (const auto& [edit, text] :
             {std::pair{edits[0], std::string("127.0.0.1")}, std::pair{edits[1], portText}}) {
            desktop->Click(edit->CenterX(), edit->CenterY());
            desktop->Key("a", {"Control_L"});
            desktop->Type(text);
        }
        dump = WaitFor(
            [&](const SDump& d) {
                std::vector<std::pair<int, std::string>> shown;
                for (const SShownWidget& w : d.widgets)
                    if (w.className == "QLineEdit" && InWindow(d, w, "CEtherSetupDlg"))
                        shown.emplace_back(w.y, w.text);
                std::sort(shown.begin(), shown.end());
                return shown.size() == 2 && shown[0].second == "127.0.0.1" && shown[1].second == portText;
            },
            5000, "the probe's address and port typed");
        const SShownWidget* etherOk = dump.Find([&](const SShownWidget& w) {
            return w.className == "QPushButton" && w.text == "OK" && InWindow(dump, w, "CEtherSetupDlg");
        });
        ASSERT_NE(etherOk, nullptr) << dump.Summary();
        desktop->Click(etherOk->CenterX(), etherOk->CenterY());
    }
    // Linked to the probe, the program has no stored setup: System Setup follows.
    dump = WaitFor(
        [](const SDump& d) {
            return d.FindClass("CSystemSetupDlg") != nullptr && !d.FindClass("CEtherSetupDlg");
        },
        20000, "the System Setup dialog");
    const SShownWidget* cpu = dump.Find([](const SShownWidget& w) {
        return w.className == "QComboBox" &&
            std::find(w.items.begin(), w.items.end(), "4Big") != w.items.end();
    });
    ASSERT_NE(cpu, nullptr) << dump.Summary();
    PickComboEntry(*cpu, "4Big");
    dump = WaitFor(
        [](const SDump& d) {
            return d.Find(
                [](const SShownWidget& w) { return w.className == "QComboBox" && w.text == "4Big"; });
        },
        5000, "4Big picked");
    Picture("j1-setup.png");
    const SShownWidget* ok =
        dump.Find([](const SShownWidget& w) { return w.className == "QPushButton" && w.text == "OK"; });
    ASSERT_NE(ok, nullptr);
    desktop->Click(ok->CenterX(), ok->CenterY());
    WaitForLinks(1, "the link");

    // File > Download Program..., the program's path typed into the file dialog.
    ChooseMenu({"File", "Download Program..."});
    AnswerFileDialog(s_program);
    dump = WaitFor(
        [](const SDump& d) {
            const SShownWidget* main = d.FindClass("CMainFrame");
            return main && Contains(main->text, s_program);
        },
        20000, "the program in the window title");
    Picture("j1-loaded.png");

    // The download leaves the PC alone: the user types the program's entry into the Registers
    // pane's PC row.
    TypeEntryIntoPc();
    EXPECT_EQ(SimPc(), s_symbols.at("_start"));

    OpenMainSource();
    ASSERT_FALSE(HasFailure());
    dump = ClickSourceLine(kLinkChainLine - 1);
    ASSERT_FALSE(HasFailure());
    // The Breakpoints pane lists it at gdb's address of the line.
    ShowTab("Breakpoints");
    dump = WaitFor(
        [](const SDump& d) {
            const SShownWidget* breaks = d.FindClass("CBreakListCtrl");
            return breaks && !breaks->rows.empty();
        },
        5000, "the breakpoint in the Breakpoints pane");
    {
        char address[16];
        std::snprintf(address, sizeof address, "%08X", s_gdb.at("at").pc);
        EXPECT_EQ(dump.FindClass("CBreakListCtrl")->rows[0].cells[0], address)
            << "the breakpoint is not where gdb stops";
    }
    Picture("j1-break.png");

    // Run (F5) stops at the breakpoint where gdb stopped.
    KeyWhenEnabled("F5", "Run");
    WaitForStopAt(s_gdb.at("at").pc, "the breakpoint");
    ShowTab("Call Stack");
    dump = WaitFor(
        [](const SDump& d) {
            const SShownWidget* code = d.FindClass("CSourceView");
            return code && code->pcLine == kLinkChainLine - 1;
        },
        5000, "the PC mark on line 36");
    // The call stack is gdb's backtrace.
    EXPECT_EQ(CallStack(dump), s_gdb.at("at").frames);
    // The registers are the core's own.
    ExpectRegistersOfTheCore(dump);

    // total watched by a double-click on it in line 37; its value is gdb's.
    DoubleClickWord(kSumListLine - 1, "total");
    ShowTab("Watch");
    dump =
        WaitFor([](const SDump& d) { return Cell(d, "Watch", "total").find("no row") == std::string::npos; },
                5000, "total in the Watch pane");
    EXPECT_EQ(Cell(dump, "Watch", "total"), s_gdb.at("at").values.at("total"));

    // Memory 1 at global_counter, typed into its address field; it shows the target's bytes.
    ShowTab("Memory 1");
    ShowMemoryAt("Memory 1", s_symbols.at("global_counter"));
    const uint32_t counter = s_symbols.at("global_counter");
    dump = WaitFor(
        [&](const SDump& d) { return MemoryBytes(d, "Memory 1", counter, 4) == SimBytes(counter, 4); }, 5000,
        "Memory 1 showing global_counter's bytes");
    Picture("j1-stop.png");

    // F9 steps over link_chain to line 37, where gdb's next stops.
    KeyWhenEnabled("F9", "Step Over");
    WaitForStopAt(s_gdb.at("next").pc, "step over");
    dump = WaitFor([](const SDump& d) { return d.FindClass("CSourceView")->pcLine == kSumListLine - 1; },
                   5000, "the PC mark on line 37");
    EXPECT_EQ(Cell(dump, "Watch", "total"), s_gdb.at("next").values.at("total"));

    // F10 steps into sum_list: the PC at its entry; the call stack is gdb's after its step.
    KeyWhenEnabled("F10", "Step In");
    WaitForStopAt(s_symbols.at("sum_list"), "step in");
    ShowTab("Call Stack");
    dump = WaitFor([](const SDump& d) { return CallStack(d) == s_gdb.at("step").frames; }, 5000,
                   "sum_list over main in the Call Stack");
    ExpectRegistersOfTheCore(dump);

    // Return from the Call Stack pane's menu on main's row: back in main right after the call,
    // where gdb's finish stops.
    {
        const SShownWidget* list = dump.FindClass("CCallFrameListCtrl");
        ASSERT_TRUE(list && list->FindRow("main"));
        desktop->Click(list->FindRow("main")->x, list->FindRow("main")->y);
        desktop->Click(list->FindRow("main")->x, list->FindRow("main")->y, 3);
        dump = WaitFor([](const SDump& d) { return d.MenuEntry("Return") != nullptr; }, 5000,
                       "the Call Stack menu");
        const SShownWidget::SAction* item = dump.MenuEntry("Return");
        ASSERT_TRUE(item && item->enabled);
        desktop->Click(item->x + item->width / 2, item->y + item->height / 2);
    }
    WaitForStopAt(s_gdb.at("finish").pc, "Return");
    dump = WaitFor([](const SDump& d) { return CallStack(d) == s_gdb.at("finish").frames; }, 5000,
                   "main alone in the Call Stack");

    // The tool bar's Step Over, pressed until the PC mark leaves line 37 (a line step stops at
    // each statement address of the line's code, gdb's next at the next line only): the stop is
    // gdb's, and total holds sum_list's answer, as gdb prints it.
    for (int press = 0; press < 4; ++press) {
        WaitFor([](const SDump& d) { return ToolEnabled(d, "Step Over"); }, 5000, "Step Over enabled");
        const uint32_t before = SimPc();
        ClickToolButton("Step Over");
        for (int i = 0; i < 250 && (SimPc() == before || simulator->CoreRunning(0)); ++i)
            SleepMs(20);
        dump =
            WaitFor([&](const SDump& d) { return CallStack(d).size() == 1 && ToolEnabled(d, "Step Over"); },
                    5000, "the stop");
        if (dump.FindClass("CSourceView")->pcLine != kSumListLine - 1)
            break;
    }
    WaitForStopAt(s_gdb.at("next2").pc, "step over the rest of line 37");
    ShowTab("Watch");
    dump = WaitFor(
        [](const SDump& d) { return Cell(d, "Watch", "total") == s_gdb.at("next2").values.at("total"); },
        5000, "total after sum_list");
    EXPECT_EQ(dump.FindClass("CSourceView")->pcLine, s_gdb.at("next2").line - 1);

    // global_counter watched from line 4 and edited in the Watch pane: the target's memory and
    // Memory 1 show the new value.
    DoubleClickWord(3, "global_counter");
    WaitFor(
        [](const SDump& d) { return Cell(d, "Watch", "global_counter").find("no row") == std::string::npos; },
        5000, "global_counter in the Watch pane");
    EditRow("Watch", "global_counter", "4660");
    const uint32_t counterAddress = s_symbols.at("global_counter");
    const auto end = WaitDeadline(5000);
    while (SimBytes(counterAddress, 4) != std::vector<uint8_t>{0x00, 0x00, 0x12, 0x34} &&
           std::chrono::steady_clock::now() < end)
        SleepMs(20);
    EXPECT_EQ(SimBytes(counterAddress, 4), (std::vector<uint8_t>{0x00, 0x00, 0x12, 0x34}));
    dump = WaitFor(
        [&](const SDump& d) {
            return MemoryBytes(d, "Memory 1", counterAddress, 4) == SimBytes(counterAddress, 4) &&
                Cell(d, "Watch", "global_counter") == "4660";
        },
        5000, "the new value in the Watch pane and Memory 1");
    Picture("j1-edited.png");
    // The picture of the window stopped in main: Call Stack floated out of its tab group beside
    // Watch.
    if (std::getenv("TEVRIN_JOURNEY_PICTURES")) {
        ShowTab("Call Stack");
        SleepMs(200);
        dump = tevrin.Dump();
        if (const SShownWidget* button = dump.FindName("qt_dockwidget_floatbutton", "Call Stack")) {
            desktop->Click(button->CenterX(), button->CenterY());
            SleepMs(300);
        }
        // Dragged by its title below the main window.
        dump = tevrin.Dump();
        if (const SShownWidget* stack = dump.FindName("Call Stack")) {
            desktop->MoveTo(stack->x + 60, stack->y + 8);
            desktop->Press(1);
            for (int step = 1; step <= 10; ++step)
                desktop->MoveTo(stack->x + 60 + (10 - stack->x) * step / 10,
                                stack->y + 8 + (790 - stack->y) * step / 10);
            desktop->Release(1);
            SleepMs(300);
        }
        ShowTab("Watch");
        ScrollCodeTo(s_gdb.at("next2").line - 1);
        Picture("tevrin-breakpoint-stop.png");
    }
}

// 2. A session saved from the File menu, the program quit, started again with "/F session": the
// program, the breakpoint, the watches, the pane layout and the fonts come back.
TEST_F(JourneyTest, SessionComesBack)
{
    StartAndStopAtTheBreakpoint();
    ASSERT_FALSE(HasFailure());
    DoubleClickWord(kSumListLine - 1, "total");
    SleepMs(500);
    DoubleClickWord(15, "global_counter");
    ShowTab("Watch");
    SDump dump = WaitFor(
        [](const SDump& d) {
            const SShownWidget* watch = d.FindClass("CWatchTreeCtrl");
            return watch && watch->FindRow("total") && watch->FindRow("global_counter");
        },
        5000, "two watches");
    // The layout to keep: Registers hidden with Ctrl+3, Memory 2 shown from the View menu.
    desktop->Key("3", {"Control_L"});
    ChooseMenu({"View", "Memory View", "Memory 2"});
    dump = WaitFor([](const SDump& d) { return !d.FindName("Registers"); }, 5000, "Registers hidden");
    ShowTab("Memory 2");
    ShowTab("Watch");
    dump = WaitFor([](const SDump& d) { return d.FindName("Memory 2") && d.FindClass("CWatchTreeCtrl"); },
                   5000, "Memory 2 and Watch shown");
    ShowTab("Breakpoints");
    dump = WaitFor(
        [](const SDump& d) {
            return d.FindClass("CBreakListCtrl") && !d.FindClass("CBreakListCtrl")->rows.empty();
        },
        5000, "the breakpoint");
    const std::vector<std::vector<std::string>> breakpoints = [&] {
        std::vector<std::vector<std::string>> rows;
        for (const auto& row : dump.FindClass("CBreakListCtrl")->rows)
            rows.push_back(row.cells);
        return rows;
    }();
    ShowTab("Watch");
    dump = WaitFor([](const SDump& d) { return d.FindClass("CWatchTreeCtrl") != nullptr; }, 5000, "Watch");
    // The fonts changed from the View menu: All View Font..., another size picked from the font
    // dialog's size list, OK.
    const std::string defaultCodeFont = dump.FindClass("CSourceView")->viewFont;
    const std::string defaultWatchFont = dump.FindClass("CWatchTreeCtrl")->font;
    ChooseMenu({"View", "All View Font..."});
    dump = WaitFor([](const SDump& d) { return d.modal == "QFontDialog"; }, 10000, "the font dialog");
    ASSERT_FALSE(HasFailure());
    std::string pickedSize;
    {
        const auto isNumber = [](const std::string& text) {
            return !text.empty() &&
                std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        // The size list: the font dialog's list whose rows are numbers.
        const SShownWidget* sizes = dump.Find([&](const SShownWidget& w) {
            return InWindow(dump, w, "QFontDialog") && w.className.find("ListView") != std::string::npos &&
                !w.rows.empty() &&
                std::all_of(w.rows.begin(), w.rows.end(), [&](const SShownWidget::SRow& r) {
                       return !r.cells.empty() && isNumber(r.cells[0]);
                   });
        });
        ASSERT_NE(sizes, nullptr) << dump.Summary();
        const std::string defaultSize = defaultCodeFont.substr(defaultCodeFont.rfind(' ') + 1);
        const SShownWidget::SRow* pick = nullptr;
        for (const SShownWidget::SRow& row : sizes->rows)
            if (row.y > sizes->y + 4 && row.y < sizes->y + sizes->height - 4 && row.cells[0] != defaultSize)
                pick = &row;  // the last one shown: as far from the default as the list shows
        ASSERT_NE(pick, nullptr) << dump.Summary();
        pickedSize = pick->cells[0];
        desktop->Click(pick->x, pick->y);
        dump = WaitFor(
            [&](const SDump& d) {
                return d.Find([&](const SShownWidget& w) {
                    return InWindow(d, w, "QFontDialog") && w.className == "QLineEdit" &&
                        w.text == pickedSize;
                });
            },
            5000, "size " + pickedSize + " picked");
        const SShownWidget* fontOk = dump.Find([&](const SShownWidget& w) {
            return InWindow(dump, w, "QFontDialog") && w.className == "QPushButton" &&
                PlainText(w.text) == "OK";
        });
        ASSERT_NE(fontOk, nullptr) << dump.Summary();
        Picture("j2-font.png");
        desktop->Click(fontOk->CenterX(), fontOk->CenterY());
    }
    const auto hasSize = [&](const std::string& font) {
        return font.size() > pickedSize.size() && font.substr(font.rfind(' ') + 1) == pickedSize;
    };
    dump = WaitFor(
        [&](const SDump& d) {
            return d.modal != "QFontDialog" && d.FindClass("CSourceView") && d.FindClass("CWatchTreeCtrl") &&
                hasSize(d.FindClass("CSourceView")->viewFont) && hasSize(d.FindClass("CWatchTreeCtrl")->font);
        },
        5000, "the code view and the Watch pane in the new font");
    ASSERT_FALSE(HasFailure()) << "size " << pickedSize << ": code view "
                               << dump.FindClass("CSourceView")->viewFont << ", Watch "
                               << dump.FindClass("CWatchTreeCtrl")->font;
    const std::string codeFont = dump.FindClass("CSourceView")->viewFont,
                      watchFont = dump.FindClass("CWatchTreeCtrl")->font;
    EXPECT_NE(codeFont, defaultCodeFont);
    EXPECT_NE(watchFont, defaultWatchFont);
    const std::string session = folder + "/work.tvs";
    ChooseMenu({"File", "Save Session..."});
    AnswerFileDialog(session);
    for (int i = 0; i < 250 && !fs::exists(session); ++i)
        SleepMs(20);
    ASSERT_TRUE(fs::exists(session));
    Picture("j2-saved.png");

    // File > Exit ends the program.
    ChooseMenu({"File", "Exit"});
    ASSERT_TRUE(tevrin.WaitExit(15000)) << "the program did not end";

    // Started again with "/F" and the session: linked, the program read, the stop's place shown.
    ASSERT_TRUE(StartTevrin({"/F", session}));
    dump = WaitFor(
        [&](const SDump& d) {
            const SShownWidget* main = d.FindClass("CMainFrame");
            return main && Contains(main->text, s_program) && !d.FindName("Registers") &&
                d.FindName("Memory 2");
        },
        30000, "the session's program and layout");
    Picture("j2-restored.png");
    ShowTab("Breakpoints");
    dump = WaitFor(
        [&](const SDump& d) {
            const SShownWidget* list = d.FindClass("CBreakListCtrl");
            if (!list || list->rows.size() != breakpoints.size())
                return false;
            for (size_t i = 0; i < breakpoints.size(); ++i)
                if (list->rows[i].cells != breakpoints[i])
                    return false;
            return true;
        },
        10000, "the same breakpoints");
    ShowTab("Watch");
    dump = WaitFor(
        [](const SDump& d) {
            const SShownWidget* watch = d.FindClass("CWatchTreeCtrl");
            return watch && watch->FindRow("total") && watch->FindRow("global_counter");
        },
        10000, "the same watches");
    // The fonts chosen before the save, not the defaults.
    EXPECT_EQ(dump.FindClass("CSourceView")->viewFont, codeFont);
    EXPECT_EQ(dump.FindClass("CWatchTreeCtrl")->font, watchFont);
}

// 5. The simulated probe drops the link while the program runs: the error is shown, the window
// leaves the running state, and linking again brings the session back with nothing lost.
TEST_F(JourneyTest, LinkLostDuringARun)
{
    StartAndStopAtTheBreakpoint();
    ASSERT_FALSE(HasFailure());
    DoubleClickWord(15, "global_counter");
    // The breakpoint cleared by a second click; Run: the program runs on to its end loop.
    ClickSourceLine(kLinkChainLine - 1);
    SleepMs(500);
    // The probe holds back its answer to the go request: the program runs from the window's view.
    ASSERT_TRUE(simulator->InjectFault("A4 delay 20000"));
    KeyWhenEnabled("F5", "Run");
    WaitFor([](const SDump& d) { return ToolEnabled(d, "Break") && !ToolEnabled(d, "Run"); }, 5000,
            "the running state");
    // The probe goes away while the window waits for the run's end: the loss is noticed by
    // itself, the error first, then the advice to check the linkage.
    simulator->StopServer();
    const auto lost = steady_clock::now();
    std::string shown;
    for (int box = 0; box < 2; ++box) {
        SDump dump;
        if (!tevrin.WaitFor([](const SDump& d) { return d.modal == "QMessageBox"; }, box == 0 ? 5000 : 3000,
                            &dump))
            break;
        if (box == 0) {
            EXPECT_LT(steady_clock::now() - lost, std::chrono::seconds(3)) << "the loss noticed at once";
            Picture("j5-error.png");
        }
        const SShownWidget* text = dump.FindName("qt_msgbox_label");
        const SShownWidget* ok =
            dump.Find([](const SShownWidget& w) { return w.className == "QPushButton" && w.text == "OK"; });
        ASSERT_TRUE(text && ok);
        shown += text->text + "\n";
        desktop->Click(ok->CenterX(), ok->CenterY());
        SleepMs(300);
    }
    EXPECT_EQ(shown, "Ether Receive Error\nPlease Check Linkage or Target\n");
    // The window out of the running state, and System Setup offered for the link.
    SDump dump = WaitFor(
        [](const SDump& d) {
            const SShownWidget* status = d.FindName("statusMessage");
            return status && status->text != "Running" && !ToolEnabled(d, "Break") && !ToolEnabled(d, "Run");
        },
        10000, "the window out of the running state");
    dump = WaitFor([](const SDump& d) { return d.FindClass("CSystemSetupDlg") != nullptr; }, 10000,
                   "System Setup");

    // The probe is back: System Setup's OK with the settings in use links the target again.
    std::string error;
    ASSERT_EQ(simulator->StartServer(port, &error), port) << error;
    const SShownWidget* ok =
        dump.Find([](const SShownWidget& w) { return w.className == "QPushButton" && w.text == "OK"; });
    ASSERT_NE(ok, nullptr);
    desktop->Click(ok->CenterX(), ok->CenterY());
    WaitForLinks(2, "the link again");
    Picture("j5-relinked.png");

    // Nothing lost: the program, its watch and its debug information; the same stop as gdb's
    // from the program's entry.
    dump = tevrin.Dump();
    EXPECT_TRUE(Contains(dump.FindClass("CMainFrame")->text, s_program));
    char entry[16];
    std::snprintf(entry, sizeof entry, "%08X", s_symbols.at("_start"));
    EditRow("Registers", "PC", entry);
    dump =
        WaitFor([&](const SDump& d) { return Cell(d, "Registers", "PC") == entry; }, 5000, "PC at the entry");
    const SShownWidget* functions = dump.FindClass("CFunctionTreeCtrl");
    ASSERT_TRUE(functions && functions->FindRow("main"));
    desktop->DoubleClick(functions->FindRow("main")->x, functions->FindRow("main")->y);
    WaitFor(
        [](const SDump& d) {
            const SShownWidget* code = d.FindClass("CSourceView");
            return code &&
                std::any_of(code->lines.begin(), code->lines.end(),
                            [](const SShownWidget::SLine& l) { return Contains(l.text, "int main(void)"); });
        },
        5000, "main in the code view");
    ClickSourceLine(kLinkChainLine - 1);
    KeyWhenEnabled("F5", "Run");
    WaitForStopAt(s_gdb.at("at").pc, "the breakpoint after the link came back");
    ShowTab("Watch");
    const std::vector<uint8_t> counter = SimBytes(s_symbols.at("global_counter"), 4);
    const uint32_t value =
        static_cast<uint32_t>(counter[0]) << 24 | counter[1] << 16 | counter[2] << 8 | counter[3];
    WaitFor([&](const SDump& d) { return Cell(d, "Watch", "global_counter") == std::to_string(value); }, 5000,
            "global_counter's watch with the target's value");
}

// 4. The companion programs from the File menu: Cardell gets the loaded program as a module
// file's input (the hand-over files, held against objcopy's S-records of the same program), and
// the user builds the module file in its window while the debugger receives its "Start" and "End"
// and acts on neither; a stand-in flash writer reports "Start" (the debugger lets go of the probe)
// and "End" (it links the target again).
TEST_F(JourneyTest, CompanionPrograms)
{
    if (std::string(TEVRIN_COMPANION_STANDIN).empty() || !fs::exists(TEVRIN_BINARY_DIR "/bin/Cardell"))
        GTEST_SKIP() << "the stand-in flash writer or Cardell is not built";
    const std::string temporary = folder + "/temp";
    fs::create_directories(temporary);
    const std::string record = folder + "/record.txt";
    setenv("TMPDIR", temporary.c_str(), 1);
    setenv("TEVRIN_STANDIN_RECORD", record.c_str(), 1);
    setenv("TEVRIN_STANDIN_SCRIPT", "Start,wait,End", 1);
    StartAndStopAtTheBreakpoint();
    ASSERT_FALSE(HasFailure());
    const std::string handOver = temporary + "/tevrin-handover-" + std::to_string(getuid()) + "/";

    // File > CARDELL...: the module file maker started with the program's S-records.
    ChooseMenu({"File", "CARDELL..."});
    for (int i = 0; i < 250 && !fs::exists(handOver + "MVtoCD.mot"); ++i)
        SleepMs(20);
    ASSERT_TRUE(fs::exists(handOver + "MVtoCD.mot"));
    SleepMs(500);
    const std::string reference = folder + "/reference.mot", log = folder + "/srec.log";
    ASSERT_EQ(RunTool({"sh-elf-objcopy", "-O", "srec", s_program, reference}, log), 0) << ReadTextFile(log);
    // The same bytes at the same addresses, whatever the record layout.
    const std::string handedBinary = folder + "/handed.bin", referenceBinary = folder + "/reference.bin";
    ASSERT_EQ(RunTool({"srec_cat", handOver + "MVtoCD.mot", "-o", handedBinary, "-binary"}, log), 0)
        << ReadTextFile(log);
    ASSERT_EQ(RunTool({"srec_cat", reference, "-o", referenceBinary, "-binary"}, log), 0)
        << ReadTextFile(log);
    EXPECT_EQ(ReadTextFile(handedBinary), ReadTextFile(referenceBinary));
    // Cardell's own window is up; the debugger got its "Start" and stays as it was: linked, stopped
    // at the breakpoint.
    const std::string cardell = TEVRIN_BINARY_DIR "/bin/Cardell";
    SXWindowPlace window;
    ASSERT_TRUE(WaitForXWindow("Cardell", 15000, &window)) << "no Cardell window";
    const std::vector<int> cardells = ProcessesOf(cardell);
    ASSERT_EQ(cardells.size(), 1u);
    const std::string cardellLine = ReadTextFile("/proc/" + std::to_string(cardells[0]) + "/cmdline");
    ShowTab("Log");
    SDump dump =
        WaitFor([](const SDump& d) { return d.moduleMakerReports == 1 && d.moduleMakerStatus == "Start"; },
                10000, "Cardell's \"Start\" in the debugger");
    const size_t linksBefore = LinkCount(dump);
    const std::string statusBefore =
        dump.FindName("statusMessage") ? dump.FindName("statusMessage")->text : std::string();
    Picture("j4-cardell.png");

    // The user names the module file in Cardell's path field (it has the focus when the window
    // opens; a click on the window gives it the keyboard) and presses START with Return.
    const std::string moduleFile = folder + "/journey.mvd";
    desktop->Click(window.x + 12, window.y + 8);
    desktop->Key("a", {"Control_L"});
    desktop->Type(moduleFile);
    desktop->Key("Return");
    // "Completed" in a box titled "Create Module"; its OK (Return) ends Cardell with "End".
    SXWindowPlace box;
    ASSERT_TRUE(WaitForXWindow("Create Module", 20000, &box)) << "no \"Create Module\" box";
    Picture("j4-cardell-done.png");
    desktop->Click(box.x + 8, box.y + 8);
    desktop->Key("Return");
    for (int i = 0; i < 250 && !ProcessesOf(cardell).empty(); ++i)
        SleepMs(20);
    EXPECT_TRUE(ProcessesOf(cardell).empty()) << "Cardell did not end";
    dump = WaitFor([](const SDump& d) { return d.moduleMakerReports == 2 && d.moduleMakerStatus == "End"; },
                   10000, "Cardell's \"End\" in the debugger");
    // Nothing acted on: no new link, the same state, the core still stopped at the breakpoint.
    EXPECT_EQ(LinkCount(dump), linksBefore);
    EXPECT_EQ(dump.FindName("statusMessage") ? dump.FindName("statusMessage")->text : std::string(),
              statusBefore);
    EXPECT_TRUE(ToolEnabled(dump, "Run") && ToolEnabled(dump, "Step Over"));
    EXPECT_FALSE(simulator->CoreRunning(0));
    EXPECT_EQ(SimPc(), s_gdb.at("at").pc);
    // Its inputs deleted after the success.
    EXPECT_FALSE(fs::exists(handOver + "MVtoCD.mot"));
    EXPECT_FALSE(fs::exists(handOver + "MVtoCD.bin"));

    // The module file, read by the golden files' reader: the header from the CPU definition and
    // the setup (big endian, JTAG clock 0; the clocks and the key code as the command line handed
    // them over), the big-endian monitor of the CPU folder, and the program's bytes as srec_cat
    // reads objcopy's S-records of it.
    ASSERT_TRUE(fs::exists(moduleFile));
    std::map<std::string, std::vector<uint32_t>> definition;
    {
        std::istringstream in(ReadTextFile(TEVRIN_BINARY_DIR "/bin/CPU/4Big.cpu"));
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line.substr(0, line.find('/')));
            std::string key, word;
            words >> key;
            while ((key == "ASE_BOOT" || key == "CPU_ID" || key == "ASE_BREAK") && words >> word)
                definition[key].push_back(static_cast<uint32_t>(std::stoul(word, nullptr, 16)));
        }
    }
    ASSERT_EQ(definition["CPU_ID"].size(), 3u);
    ASSERT_EQ(definition["ASE_BOOT"].size(), 1u);
    ASSERT_EQ(definition["ASE_BREAK"].size(), 1u);
    uint32_t systemClock = 0, pllMultiplier = 0, keyCodeHigh = 0, keyCodeLow = 0, keyCodeGiven = 0;
    {
        std::istringstream tokens(cardellLine);
        for (std::string token; std::getline(tokens, token, '\0');) {
            if (token.rfind("SC:", 0) == 0)
                systemClock = static_cast<uint32_t>(std::stoul(token.substr(3)));
            else if (token.rfind("PM:", 0) == 0)
                pllMultiplier = static_cast<uint32_t>(std::stoul(token.substr(3)));
            else if (token.rfind("KF:", 0) == 0)
                keyCodeGiven = 1;  // the key code itself is in the hand-over folder, never on the line
            EXPECT_EQ(token.rfind("KC:", 0), std::string::npos) << token;
        }
    }
    const std::string cpuText = "SH4Big";
    const std::vector<uint32_t> header = {definition["ASE_BOOT"][0],
                                          definition["CPU_ID"][0],
                                          definition["CPU_ID"][1],
                                          definition["CPU_ID"][2],
                                          definition["ASE_BREAK"][0],
                                          1,
                                          0,
                                          systemClock,
                                          pllMultiplier,
                                          keyCodeGiven,
                                          keyCodeHigh,
                                          keyCodeLow,
                                          0,
                                          0,
                                          0,
                                          0,
                                          static_cast<uint32_t>(cpuText.size())};
    EXPECT_EQ(
        CheckModuleFile(moduleFile, header, cpuText, TEVRIN_BINARY_DIR "/bin/CPU/mon4Big_B.mon", reference),
        "");

    // File > FLASH WRITER...: no flash writer known yet, the file dialog asks for it.
    ChooseMenu({"File", "FLASH WRITER..."});
    AnswerFileDialog(TEVRIN_COMPANION_STANDIN);
    // "Start": the debugger lets go of the probe.
    dump = WaitFor([](const SDump& d) { return !ToolEnabled(d, "Run") && !ToolEnabled(d, "Step Over"); },
                   15000, "the target let go");
    for (int i = 0; i < 250 && ReadTextFile(record).find("sent Start") == std::string::npos; ++i)
        SleepMs(20);
    EXPECT_NE(ReadTextFile(record).find("sent Start"), std::string::npos) << ReadTextFile(record);
    EXPECT_TRUE(fs::is_regular_file(handOver + "MVtoFW.mot"));
    // "End": linked again.
    std::ofstream(record + ".go1") << "go";
    WaitForLinks(2, "the link again after the flash writer");
    dump = WaitFor([](const SDump& d) { return ToolEnabled(d, "Run"); }, 10000, "Run enabled again");
    EXPECT_TRUE(Contains(dump.FindClass("CMainFrame")->text, s_program));
    for (const char* name : {"TMPDIR", "TEVRIN_STANDIN_RECORD", "TEVRIN_STANDIN_SCRIPT"})
        unsetenv(name);
}

}  // namespace
