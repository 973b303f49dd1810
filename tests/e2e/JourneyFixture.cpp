/*
 * Drives the tevrin program from outside: clicks and keys go in through an X desktop, the state of
 * its widgets comes back as dumps, and results are checked against a simulated probe and against
 * gdb. Suite set-up builds a demo program and keeps gdb's answers about it in static members that
 * the suite's tests share; a text in s_skip keeps the tests from running. Per test, SetUp makes a
 * folder and starts the simulator's server, whose port WriteStoredSetup puts into the settings
 * file, so that step comes before StartTevrin. Helpers then take a dump, click at the coordinates
 * it gives, and wait for a later dump to show the effect. The X helpers near the end ask the X
 * server itself, where dumps do not reach.
 */
#include "e2e/JourneyFixture.h"

#include "foundation/ToolRunner.h"
#include "shell/core/ProfileStore.h"
#include "shell/core/SettingsFile.h"
#include "support/CommandOutput.h"
#include "support/DemoProgram.h"
#include "support/LoopbackPort.h"
#include "support/RequiredTool.h"
#include "support/StoredProbeSetup.h"
#include "support/TimeScale.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

std::string JourneyTest::s_folder;
std::string JourneyTest::s_program;
// Keyed by the stop names of AskGdb's script: at, next, step, finish and next2.
std::map<std::string, SGdbStop> JourneyTest::s_gdb;
std::map<std::string, uint32_t> JourneyTest::s_symbols;
// Why the tests cannot run; empty when they can. Its first words matter, since SetUp decides
// between failing and skipping by them.
std::string JourneyTest::s_skip;

namespace {

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// gdb on the program under qemu-sh4eb: the breakpoint at main.c's line 36, next, step, finish,
// next; at each stop its pc, line, frames and the value of total.
std::string AskGdb(const std::string& folder, const std::string& program,
                   std::map<std::string, SGdbStop>& stops, std::map<std::string, uint32_t>& symbols)
{
    // qemu runs in the background with its output dropped, so nothing here tells when its gdb port
    // is open; the sleep before gdb starts gives it the time.
    const uint16_t port = UnusedLoopbackPort();
    std::system(("qemu-sh4eb -g " + std::to_string(port) + " " + program + " >/dev/null 2>&1 &").c_str());
    std::ofstream script(folder + "/gdb.cmd");
    script << "target remote 127.0.0.1:" << port << "\n"
           << "break main.c:" << kLinkChainLine << "\ncontinue\n";
    // The breakpoint's own stop, "at", needs no command, as the script's continue has led there.
    // "next2" is the second next under a name of its own, so that its answers do not land in the
    // entry of the first.
    for (const char* stop : {"at", "next", "step", "finish", "next2"}) {
        const std::string name = stop;
        if (name == "next" || name == "step" || name == "finish")
            script << name << "\n";
        if (name == "next2")
            script << "next\n";
        // The stop and end lines bracket each stop's answers, which lets the parser below tell
        // them from what gdb prints by itself while the program moves. After the step the
        // innermost frame may be a called function, hence main::total there in place of plain
        // total.
        script << "printf \"stop " << name << " %x\\n\", $pc\n"
               << "info line *$pc\n"
               << "bt\n"
               << "printf \"value " << name << " total %d\\n\", "
               << (name == "step" ? "main::total" : "total") << "\n"
               << "printf \"end " << name << "\\n\"\n";
    }
    script << "kill\nquit\n";
    script.close();
    const std::string out =
        CommandOutput("sleep 1; gdb-multiarch -q -batch -nx -x " + folder + "/gdb.cmd " + program);
    // Name of the stop whose answers are being read, empty between an end line and the next stop
    // line.
    std::string current;
    std::istringstream in(out);
    // The frame pattern takes the function name with or without an address before it: "#1
    // 0x0c001234 in main () at main.c:38" and "#0  main () at main.c:36" both give main.
    const std::regex stopLine(R"(^stop (\w+) ([0-9a-f]+))"), frame(R"(^#\d+\s+(?:0x[0-9a-f]+ in )?(\w+) )"),
        lineOf(R"(^Line (\d+) of \"(\S+)\")"), value(R"(^value (\w+) (\w+) (.*)$)");
    // Line and frame answers carry no stop name, so they go to the current stop and are dropped
    // outside one. A value line names its stop itself and needs no current one. Frames are
    // appended in bt's order, innermost first.
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, stopLine)) {
            current = m[1];
            stops[current].pc = static_cast<uint32_t>(std::stoul(m[2].str(), nullptr, 16));
        } else if (!current.empty() && std::regex_search(line, m, lineOf)) {
            stops[current].line = std::stoi(m[1]);
        } else if (!current.empty() && std::regex_search(line, m, frame)) {
            stops[current].frames.push_back(m[1]);
        } else if (std::regex_search(line, m, value)) {
            stops[m[1]].values[m[2]] = m[3];
        } else if (line.rfind("end ", 0) == 0) {
            current.clear();
        }
    }
    // Fewer entries mean that gdb did not get through the script, for example because it could not
    // connect; its whole output then becomes the error text.
    if (stops.size() != 5)
        return "gdb answered: " + out;
    // gdb words the answer in two ways, "at address 0x..." for a function with debug information
    // and "at 0x..." for a symbol without it, so the word "address" is optional in the pattern.
    for (const char* symbol : {"_start", "main", "sum_list", "global_counter", "chain"}) {
        const std::string info = CommandOutput("gdb-multiarch -q -batch -nx -ex 'info address " +
                                               std::string(symbol) + "' " + program);
        std::smatch m;
        if (!std::regex_search(info, m, std::regex(R"(at (?:address )?0x([0-9a-fA-F]+))")))
            return "gdb answered: " + info;
        symbols[symbol] = static_cast<uint32_t>(std::stoul(m[1].str(), nullptr, 16));
    }
    return std::string();
}

}  // namespace

// Returns false with the reason in s_skip when a tool or the display is lacking. The folder is
// made last, so on that path s_folder is still as it was and the suite's tear-down has nothing new
// to remove.
bool JourneyTest::StartSuite(const std::vector<const char*>& tools, const std::string& prefix)
{
    for (const char* tool : tools)
        if (!HaveTool(tool)) {
            s_skip = std::string(tool) + " is not installed";
            return false;
        }
    if (!std::getenv("DISPLAY")) {
        s_skip = "no X display (run under xvfb-run)";
        return false;
    }
    // mkdtemp writes the chosen name over the six X's in place, so the pattern has to be a
    // writable string and not a literal.
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    s_folder = mkdtemp(pattern.data());
    return true;
}

// Each step needs the one before: the build goes into the suite's folder, and gdb is asked about
// the built program. A failure leaves its text in s_skip rather than failing here, and SetUp
// reports it for each test.
void JourneyTest::SetUpTestSuite()
{
    if (!StartSuite({"sh4-linux-gnu-gcc", "sh-elf-ld", "gdb-multiarch", "qemu-sh4eb"}, "tevrin-journeys"))
        return;
    std::string buildError;
    s_program = BuildBigEndianDemo(s_folder, buildError);
    if (s_program.empty()) {
        s_skip = buildError;
        return;
    }
    // The "gdb: " put before the error is what makes SetUp fail the tests on it instead of
    // skipping them.
    const std::string error = AskGdb(s_folder, s_program, s_gdb, s_symbols);
    if (!error.empty())
        s_skip = "gdb: " + error;
}

void JourneyTest::TearDownTestSuite()
{
    // Setting TEVRIN_JOURNEY_KEEP, to any value, leaves the folder with its logs and settings for
    // a look afterwards. Errors in removing it are ignored.
    std::error_code ignored;
    if (!s_folder.empty() && !std::getenv("TEVRIN_JOURNEY_KEEP"))
        fs::remove_all(s_folder, ignored);
}

void JourneyTest::SetUp()
{
    // A reason that starts with "build failed" or "gdb" fails the test, as the set-up itself went
    // wrong; other reasons, such as no display, go to the skip macro. Whoever adds a reason has to
    // choose its first words accordingly.
    if (!s_skip.empty()) {
        if (s_skip.rfind("build failed", 0) == 0 || s_skip.rfind("gdb", 0) == 0)
            FAIL() << s_skip;
        TEVRIN_SKIP_WITHOUT(s_skip);
    }
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // One folder per test, named after it, so that settings, logs and sockets of one test do not
    // meet those of another.
    folder = s_folder + "/" + info->name();
    fs::create_directories(folder);
    // StartTevrin hands this folder over as XDG_RUNTIME_DIR, which by the XDG rules may be open to
    // its owner only.
    fs::permissions(folder, fs::perms::owner_all);
    settingsFile = folder + "/Tevrin.tvi";
    std::string error;
    simulator = CProbeSimulator::Create("sh4-big", error);
    ASSERT_TRUE(simulator) << error;
    // Given port 0, the call returns the port the server really listens on; 0 as the result means
    // that it failed. WriteStoredSetup needs this number.
    port = simulator->StartServer(0, &error);
    ASSERT_NE(port, 0) << error;
    desktop = std::make_unique<CDesktop>();
    ASSERT_TRUE(desktop->IsOpen()) << "no X test extension on the display";
}

void JourneyTest::TearDown()
{
    // The dump and the picture need a living program, so both are taken before the Kill below.
    if (HasFailure() && tevrin.Running()) {
        std::fprintf(stderr, "windows at the failure:\n%s\n", tevrin.Dump().Summary().c_str());
        Picture(std::string("failed-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                ".png");
    }
    // Killed before the logs are read, so that the program adds nothing to them while they are
    // searched.
    tevrin.Kill();
    // In a sanitizer build, a report of the program (or of a companion it started, which writes to
    // the program's output) fails the journey: the program is killed at the end, so its exit
    // status never shows it.
    std::error_code noFolder;
    // With the error code given, a folder that does not exist, as after a SetUp that ended early,
    // yields an empty loop instead of an exception.
    for (const auto& entry : fs::directory_iterator(folder, noFolder)) {
        const std::string name = entry.path().filename().string();
        // Takes tevrin.log and other logs whose names start the same way; grab.log and
        // check_module.log, which the helpers here write, are passed over.
        if (name.rfind("tevrin", 0) != 0 || entry.path().extension() != ".log")
            continue;
        const std::string output = ReadTextFile(entry.path().string());
        for (const char* report : {"WARNING: ThreadSanitizer", "ERROR: AddressSanitizer",
                                   "ERROR: LeakSanitizer", "runtime error:"})
            if (output.find(report) != std::string::npos)
                ADD_FAILURE() << name << " holds a sanitizer report (" << report << ")";
    }
    // Asked again after the search above, since a sanitizer report found there makes a failure too
    // and the program's output is then wanted.
    if (HasFailure() && !folder.empty())
        std::fprintf(stderr, "program output:\n%s\n", ReadTextFile(folder + "/tevrin.log").c_str());
    // Null when SetUp skipped or failed before it made the simulator.
    if (simulator)
        simulator->StopServer();
}

// Fills the test process's own profile only to save it as the file the program will read. It is
// cleared before, so that nothing left over gets into the file, and after, so that the setup does
// not stay behind in the test process. The port must be known, so SetUp has to have run.
void JourneyTest::WriteStoredSetup()
{
    CProfileStore& profile = GetProfile();
    profile.Clear();
    WriteBigEndianProbeSetup(profile, port);
    ASSERT_TRUE(SaveSettingsFile(settingsFile));
    profile.Clear();
}

bool JourneyTest::StartTevrin(const std::vector<std::string>& arguments)
{
    // Both variables are set in the test process itself and stay set after the call. The runtime
    // folder is replaced by the next test's when that one starts the program.
    setenv("TEVRIN_PROGRAM_FOLDER", TEVRIN_BINARY_DIR "/bin", 1);
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    return tevrin.Start(TEVRIN_BINARY_DIR "/bin/tevrin", arguments, folder + "/probe", settingsFile,
                        folder + "/tevrin.log");
}

// On a timeout this adds a failure but does not stop the test, and the dump it returns may not
// meet the condition. Callers therefore still check what they look up in it, or ask HasFailure,
// before they go on.
SDump JourneyTest::WaitFor(const std::function<bool(const SDump&)>& test, int timeoutMs,
                           const std::string& what)
{
    SDump dump;
    if (!tevrin.WaitFor(test, timeoutMs, &dump))
        ADD_FAILURE() << "waiting for " << what << ":\n" << dump.Summary();
    return dump;
}

// The first entry of path is looked for in the menu bar, the others one by one in the menus that
// open, so path must hold at least one entry. findBar picks the bar when it is not the first
// QMenuBar that is meant.
void JourneyTest::ChooseMenu(const std::vector<std::string>& path, const WidgetFinder& findBar)
{
    SDump dump = tevrin.Dump();
    const SShownWidget* bar = findBar ? findBar(dump) : dump.FindClass("QMenuBar");
    ASSERT_NE(bar, nullptr) << dump.Summary();
    const SShownWidget::SAction* top = bar->FindAction(path[0]);
    ASSERT_NE(top, nullptr) << path[0];
    desktop->Click(top->x + top->width / 2, top->y + top->height / 2);
    for (size_t i = 1; i < path.size(); ++i) {
        const std::string& entry = path[i];
        // A menu opens some time after the click, so each level waits for its entry to be shown;
        // the coordinates to click come from that newer dump.
        dump = WaitFor([&](const SDump& d) { return d.MenuEntry(entry) != nullptr; }, 5000,
                       "menu entry " + entry);
        const SShownWidget::SAction* action = dump.MenuEntry(entry);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->enabled) << entry << " is disabled";
        desktop->Click(action->x + action->width / 2, action->y + action->height / 2);
    }
}

void JourneyTest::AnswerFileDialog(const std::string& path)
{
    // The name field clicked until it has the keyboard: a slow program's dialog is placed and
    // focused a while after it shows in the dump, and keys typed before then go elsewhere.
    const auto typing = [](const SDump& d) {
        return d.activeWindow == "QFileDialog" && d.popup == "-" && d.focus == "QLineEdit";
    };
    // Five clicks at most, each followed by up to 2000 ms of waiting: the check after the wait
    // fails when click is 4.
    for (int click = 0;; ++click) {
        SDump dump = WaitFor([](const SDump& d) { return d.FindName("fileNameEdit") != nullptr; }, 10000,
                             "a file dialog");
        const SShownWidget* edit = dump.FindName("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        desktop->Click(edit->CenterX(), edit->CenterY());
        if (tevrin.WaitFor(typing, 2000, &dump))
            break;
        ASSERT_LT(click, 4) << "the file dialog's name field never took the keyboard:\n" << dump.Summary();
    }
    // Typed key by key: the field is watched until it holds the whole path (a slow program may
    // still be taking the keys in, and the dialog's completer may drop one while it pops up), and
    // typed again when it never does.
    const auto typed = [&](const SDump& d) {
        const SShownWidget* edit = d.FindName("fileNameEdit");
        return edit && edit->text == path;
    };
    // Three attempts at most. Ctrl+A selects what the last attempt left in the field, so the path
    // typed next replaces it instead of being added to it.
    for (int attempt = 0;; ++attempt) {
        desktop->Key("a", {"Control_L"});
        desktop->Type(path);
        SDump dump;
        if (tevrin.WaitFor(typed, 5000, &dump))
            break;
        const SShownWidget* edit = dump.FindName("fileNameEdit");
        ASSERT_LT(attempt, 2) << "the file dialog's name field shows \"" << (edit ? edit->text : "(gone)")
                              << "\", not " << path << ":\n"
                              << dump.Summary();
    }
    // Reached only once the field was seen to hold the whole path, so Return cannot accept a
    // half-typed name.
    desktop->Key("Return");
}

// Finds the button by its tool tip in the widgets whose class name contains "ToolBar". A disabled
// button fails the test, because a click on it would do nothing and the error would show up much
// later; use KeyWhenEnabled, or wait with ToolEnabled, when the button may still be about to
// change.
void JourneyTest::ClickToolButton(const std::string& toolTip)
{
    const SDump dump = tevrin.Dump();
    for (const SShownWidget& w : dump.widgets)
        if (w.className.find("ToolBar") != std::string::npos)
            for (const SShownWidget::SAction& action : w.actions)
                if (action.text == toolTip) {
                    ASSERT_TRUE(action.enabled) << toolTip << " is disabled";
                    desktop->Click(action.x + action.width / 2, action.y + action.height / 2);
                    return;
                }
    FAIL() << "no tool button " << toolTip << "\n" << dump.Summary();
}

void JourneyTest::ShowTab(const std::string& title)
{
    const SDump dump = tevrin.Dump();
    for (const SShownWidget& w : dump.widgets)
        if (w.className == "QTabBar")
            if (const SShownWidget::SAction* tab = w.FindAction(title)) {
                // A tab already in front is not clicked: no new drawing may follow, and the wait
                // below would then run out.
                if (tab->checked)
                    return;
                // The pane is in front once its tab is the current one and the pane has been
                // drawn since the click: what the test reads next is then on the screen.
                const int64_t clicked = SteadyNowNs();
                desktop->Click(tab->x + tab->width / 2, tab->y + tab->height / 2);
                WaitFor(
                    [&](const SDump& d) {
                        const auto painted = d.paints.find(title);
                        if (painted == d.paints.end() || painted->second.first < clicked)
                            return false;
                        for (const SShownWidget& bar : d.widgets)
                            if (bar.className == "QTabBar")
                                if (const SShownWidget::SAction* shown = bar.FindAction(title))
                                    return shown->checked;
                        return false;
                    },
                    5000, "the " + title + " pane in front");
                return;
            }
}

void JourneyTest::PickComboEntry(const SShownWidget& combo, const std::string& entry)
{
    desktop->Click(combo.CenterX(), combo.CenterY());
    // The list is a widget of its own that exists in the dump only after the click has opened it,
    // so the row's place has to come from this second dump and not from the one combo was found
    // in.
    const SDump dump = WaitFor(
        [&](const SDump& d) {
            const SShownWidget* list = d.FindClass("QComboBoxListView");
            return list && list->FindRow(entry);
        },
        5000, "the drop-down list with " + entry);
    const SShownWidget* list = dump.FindClass("QComboBoxListView");
    ASSERT_TRUE(list && list->FindRow(entry));
    const SShownWidget::SRow* row = list->FindRow(entry);
    desktop->Click(row->x, row->y);
}

// Replaces the value in the second column of the row called name. Without findView the view is the
// one in the pane that has such a row; a findView given by the caller must return a view holding
// that row. The call ends with Return being pressed, so a caller that needs the new value waits
// for it, as TypeEntryIntoPc does.
void JourneyTest::EditRow(const std::string& pane, const std::string& name, const std::string& value,
                          const WidgetFinder& findView)
{
    SDump dump = tevrin.Dump();
    const SShownWidget* view = findView
        ? findView(dump)
        : dump.Find([&](const SShownWidget& w) { return w.pane == pane && w.FindRow(name); });
    ASSERT_NE(view, nullptr) << pane << " has no row " << name << "\n" << dump.Summary();
    const SShownWidget::SRow* row = view->FindRow(name);
    ASSERT_GE(row->cellX.size(), 2u);
    desktop->Click(row->cellX[0], row->y);
    desktop->Click(row->cellX[1], row->y);
    // Keys typed before the editor has the focus would go to the view, so the wait stands between
    // the clicks and the typing.
    WaitFor([](const SDump& d) { return d.focus == "CValueEdit" || d.focus == "QLineEdit"; }, 5000,
            "the value editor of " + name);
    desktop->Key("a", {"Control_L"});
    desktop->Type(value);
    desktop->Key("Return");
}

// A missing row gives a text such as "(no row PC in Registers)", which matches no expected value
// and explains itself in a failure message. A row with too few columns gives an empty string.
// Neither case fails the test by itself, so it can be used in a WaitFor condition.
std::string JourneyTest::Cell(const SDump& dump, const std::string& pane, const std::string& name,
                              size_t column)
{
    const SShownWidget* view =
        dump.Find([&](const SShownWidget& w) { return w.pane == pane && w.FindRow(name); });
    if (!view)
        return "(no row " + name + " in " + pane + ")";
    const SShownWidget::SRow* row = view->FindRow(name);
    return column < row->cells.size() ? row->cells[column] : std::string();
}

SDump JourneyTest::ScrollCodeTo(int line)
{
    SDump dump;
    // Each round turns the wheel one step and looks again, as how far a step scrolls is not
    // assumed. After 40 rounds, or when there is no code view with lines, the test fails.
    for (int tries = 0; tries < 40; ++tries) {
        dump = tevrin.Dump();
        const SShownWidget* code = dump.FindClass("CSourceView");
        if (!code || code->lines.empty())
            break;
        // Visible with two lines to spare on each side.
        if (code->lines.front().line + 2 <= line && line + 2 <= code->lines.back().line)
            return dump;
        desktop->MoveTo(code->CenterX(), code->CenterY());
        desktop->Click(code->CenterX(), code->CenterY(), code->lines.front().line + 2 > line ? 4 : 5);
    }
    ADD_FAILURE() << "line " << line << " not shown:\n" << dump.Summary();
    return dump;
}

// The line number counts as the code view's dump does, from 0, so it is one less than the number
// in gdb or in an editor. The returned dump was taken before the click and does not show its
// effect.
SDump JourneyTest::ClickSourceLine(int line)
{
    SDump dump = ScrollCodeTo(line);
    const SShownWidget* code = dump.FindClass("CSourceView");
    if (!code)
        return dump;
    for (const SShownWidget::SLine& l : code->lines)
        if (l.line == line)
            desktop->Click(l.x, l.y);
    return dump;
}

// Function names in the order of the list's rows; empty when the list is not in the dump.
std::vector<std::string> JourneyTest::CallStack(const SDump& dump)
{
    std::vector<std::string> functions;
    if (const SShownWidget* list = dump.FindClass("CCallFrameListCtrl"))
        for (const SShownWidget::SRow& row : list->rows)
            if (!row.cells.empty())
                functions.push_back(row.cells[0]);
    return functions;
}

void JourneyTest::ExpectRegistersOfTheCore(const SDump& dump)
{
    const SShRegisters core = SimRegisters();
    std::map<std::string, uint32_t> expected = {{"PC", core.pc},    {"PR", core.pr},   {"SR", core.sr},
                                                {"GBR", core.gbr},  {"VBR", core.vbr}, {"MACH", core.mach},
                                                {"MACL", core.macl}};
    // R0 to R7 come from bank 0, which SimRegisters has filled with the bank in use, and R8 to R15
    // from high: R9 is high[1].
    for (unsigned n = 0; n < 16; ++n)
        expected["R" + std::to_string(n)] = n < 8 ? core.bank[0][n] : core.high[n - 8];
    for (const auto& [name, value] : expected) {
        char text[16];
        // The same eight capital hex digits as the pane shows, since the comparison is between
        // texts: 0xc001000 is expected as "0C001000".
        std::snprintf(text, sizeof text, "%08X", value);
        EXPECT_EQ(Cell(dump, "Registers", name), text) << name;
    }
}

void JourneyTest::DoubleClickWord(int line, const std::string& word)
{
    const SDump dump = ScrollCodeTo(line);
    const SShownWidget* code = dump.FindClass("CSourceView");
    ASSERT_NE(code, nullptr);
    for (const SShownWidget::SLine& l : code->lines)
        if (l.line == line) {
            // The word itself, not a part of a longer name ("chain" in "link_chain").
            const auto isNamePart = [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
            };
            // In "link_chain(chain)" the word "chain" is found at column 5 first, but the '_'
            // before it makes it part of a longer name; the search goes on from column 6 and ends
            // at 11, between the brackets.
            size_t column = l.text.find(word);
            while (column != std::string::npos &&
                   ((column > 0 && isNamePart(l.text[column - 1])) ||
                    (column + word.size() < l.text.size() && isNamePart(l.text[column + word.size()]))))
                column = l.text.find(word, column + 1);
            ASSERT_NE(column, std::string::npos) << word << " is not on line " << line;
            // The middle of the word, counted in characters of equal width: column 11, five
            // letters and a width of 8 give 11 * 8 + 8 * 5 / 2 = 108 to the right of textX.
            const int x = code->textX + static_cast<int>(column) * code->charWidth +
                code->charWidth * static_cast<int>(word.size()) / 2;
            desktop->DoubleClick(x, l.y);
            return;
        }
    FAIL() << "line " << line << " is not shown";
}

void JourneyTest::ShowMemoryAt(const std::string& pane, uint32_t address)
{
    const SDump dump = tevrin.Dump();
    const SShownWidget* addressField =
        dump.Find([&](const SShownWidget& w) { return w.pane == pane && w.className == "QLineEdit"; });
    // The pane has two line edits without a name to tell them by, so the second is known by lying
    // to the right of the address field.
    const SShownWidget* bytes = dump.Find([&](const SShownWidget& w) {
        return w.pane == pane && w.className == "QLineEdit" && addressField && w.x > addressField->x;
    });
    const SShownWidget* dumpButton = dump.FindName("memoryDump", pane);
    ASSERT_TRUE(addressField && bytes && dumpButton) << dump.Summary();
    char text[16];
    std::snprintf(text, sizeof text, "%08X", address);
    const int bytesX = bytes->CenterX(), bytesY = bytes->CenterY(), buttonX = dumpButton->CenterX(),
              buttonY = dumpButton->CenterY();
    // The address and the byte count are both complete before the button is clicked, which is what
    // asks for the dump. Nothing waits for the bytes here; the caller does, with MemoryBytes on
    // later dumps.
    desktop->Click(addressField->CenterX(), addressField->CenterY());
    desktop->Key("a", {"Control_L"});
    desktop->Type(text);
    desktop->Click(bytesX, bytesY);
    desktop->Key("a", {"Control_L"});
    desktop->Type("10");
    desktop->Click(buttonX, buttonY);
}

// Reads the bytes back out of the pane's text, keeping those from address up to address + count.
// Bytes that are not shown are left out, so the result can be shorter than count; compare the size
// as well.
std::vector<uint8_t> JourneyTest::MemoryBytes(const SDump& dump, const std::string& pane, uint32_t address,
                                              size_t count)
{
    std::vector<uint8_t> bytes;
    const SShownWidget* text =
        dump.Find([&](const SShownWidget& w) { return w.pane == pane && !w.plain.empty(); });
    if (!text)
        return bytes;
    for (const std::string& line : text->plain) {
        std::istringstream in(line);
        std::string token;
        // A line counts only when it starts with eight characters and a colon, such as
        // "0C001000:". strtoul stops at the colon, so the token needs no trimming.
        if (!(in >> token) || token.size() != 9 || token.back() != ':')
            continue;
        uint32_t at = static_cast<uint32_t>(std::strtoul(token.c_str(), nullptr, 16));
        // The first token that is not two hex digits ends the line's bytes. at goes up for bytes
        // outside the range too, so in a line from 0C001000 the fifth byte is taken for 0C001004
        // whatever came before it.
        while (in >> token && token.size() == 2 && std::isxdigit(static_cast<unsigned char>(token[0])) &&
               std::isxdigit(static_cast<unsigned char>(token[1]))) {
            if (at >= address && at < address + count)
                bytes.push_back(static_cast<uint8_t>(std::strtoul(token.c_str(), nullptr, 16)));
            ++at;
        }
    }
    return bytes;
}

// The simulator's own bytes, read without going through the program, to hold against what
// MemoryBytes finds on the screen.
std::vector<uint8_t> JourneyTest::SimBytes(uint32_t address, size_t count)
{
    std::vector<uint8_t> bytes;
    simulator->WithTarget([&](CSimTarget& target) {
        for (size_t i = 0; i < count; ++i)
            bytes.push_back(
                static_cast<uint8_t>(target.Memory().ReadValue(address + static_cast<uint32_t>(i), 1)));
    });
    return bytes;
}

// A button that is not in the dump counts as not enabled, so a wait on this also covers a tool bar
// yet to appear.
bool JourneyTest::ToolEnabled(const SDump& dump, const std::string& toolTip)
{
    for (const SShownWidget& w : dump.widgets)
        if (w.className.find("ToolBar") != std::string::npos)
            for (const SShownWidget::SAction& action : w.actions)
                if (action.text == toolTip)
                    return action.enabled;
    return false;
}

// A shortcut pressed while its command is disabled is lost, so the key waits for the tool button
// of the same command.
void JourneyTest::KeyWhenEnabled(const std::string& key, const std::string& toolTip,
                                 const std::vector<std::string>& modifiers)
{
    WaitFor([&](const SDump& d) { return ToolEnabled(d, toolTip); }, 10000, toolTip + " enabled");
    desktop->Key(key, modifiers);
}

void JourneyTest::StartAndLink()
{
    ASSERT_TRUE(StartTevrin());
    WaitForLinks(1, "the link");
}

size_t JourneyTest::LinkCount(const SDump& dump)
{
    size_t count = 0;
    // Counts the successes in the whole log, not the new ones: a test that links a second time
    // waits for 2.
    const std::string log = LogText(dump);
    for (size_t at = log.find("Target Link succeeded."); at != std::string::npos;
         at = log.find("Target Link succeeded.", at + 1))
        ++count;
    return count;
}

void JourneyTest::WaitForLinks(size_t count, const std::string& what)
{
    // The count comes from the text of the log pane, so that pane is brought to the front first.
    ShowTab("Log");
    WaitFor([count](const SDump& d) { return LinkCount(d) >= count; }, 20000, what);
}

void JourneyTest::DownloadProgram()
{
    ChooseMenu({"File", "Download Program..."});
    AnswerFileDialog(s_program);
    WaitFor(
        [](const SDump& d) {
            const SShownWidget* main = d.FindClass("CMainFrame");
            // The title holding the program's path is the sign that the file dialog's answer was
            // taken and the program loaded.
            return main && Contains(main->text, s_program);
        },
        20000, "the program in the window title");
}

void JourneyTest::DownloadSetPcAndOpenMain()
{
    DownloadProgram();
    // An ASSERT in a called helper returns from that helper only, so without this check the steps
    // below would go on with no program loaded.
    ASSERT_FALSE(HasFailure());
    TypeEntryIntoPc();
    OpenMainSource();
}

void JourneyTest::TypeEntryIntoPc()
{
    char entry[16];
    // s_symbols.at throws when there is no _start; AskGdb has stored all its symbols whenever the
    // tests get to run. The text has the form that the pane shows, so it serves for typing and for
    // comparing.
    std::snprintf(entry, sizeof entry, "%08X", s_symbols.at("_start"));
    EditRow("Registers", "PC", entry);
    WaitFor([&](const SDump& d) { return Cell(d, "Registers", "PC") == entry; }, 5000, "PC at the entry");
}

void JourneyTest::OpenMainSource()
{
    SDump dump = tevrin.Dump();
    const SShownWidget* functions = dump.FindClass("CFunctionTreeCtrl");
    ASSERT_TRUE(functions && functions->FindRow("main.c"));
    // main.c is double-clicked only while main is not listed below it, so a file already opened in
    // the tree is left as it is.
    if (!functions->FindRow("main"))
        desktop->DoubleClick(functions->FindRow("main.c")->x, functions->FindRow("main.c")->y);
    dump = WaitFor(
        [](const SDump& d) {
            const SShownWidget* f = d.FindClass("CFunctionTreeCtrl");
            return f && f->FindRow("main");
        },
        5000, "main in the Functions pane");
    // One click on main shows its source (as the README's first session says).
    const SShownWidget::SRow* mainRow = dump.FindClass("CFunctionTreeCtrl")->FindRow("main");
    desktop->Click(mainRow->x, mainRow->y);
    WaitFor(
        [](const SDump& d) {
            const SShownWidget* code = d.FindClass("CSourceView");
            if (!code)
                return false;
            for (const SShownWidget::SLine& line : code->lines)
                if (Contains(line.text, "int main(void)"))
                    return true;
            return false;
        },
        5000, "main in the code view");
}

void JourneyTest::StartAndStopAtTheBreakpoint()
{
    WriteStoredSetup();
    StartAndLink();
    ASSERT_FALSE(HasFailure());
    DownloadSetPcAndOpenMain();
    ASSERT_FALSE(HasFailure());
    RunToTheBreakpoint();
}

// Needs the program loaded, the PC at the entry and main.c in the code view, as
// DownloadSetPcAndOpenMain leaves them.
void JourneyTest::RunToTheBreakpoint()
{
    ClickSourceLine(kLinkChainLine - 1);
    KeyWhenEnabled("F5", "Run");
    // Two waits, as two sides are checked: first that the simulated core stands at the address gdb
    // gave for this breakpoint, then that the program has noticed the stop and drawn its mark.
    WaitForStopAt(s_gdb.at("at").pc, "the breakpoint");
    WaitFor([](const SDump& d) { return d.FindClass("CSourceView")->pcLine == kLinkChainLine - 1; }, 5000,
            "the PC mark on line 36");
}

std::string JourneyTest::LogText(const SDump& dump)
{
    std::string text;
    for (const SShownWidget& w : dump.widgets)
        if (w.pane == "Log" || w.pane.find("Log") != std::string::npos)
            for (const std::string& line : w.plain)
                text += line + "\n";
    return text;
}

// Asks the simulator directly, so it tells nothing about what the program shows by then.
SDump JourneyTest::WaitForStopAt(uint32_t pc, const std::string& what)
{
    SDump dump;
    const auto end = WaitDeadline(15000);
    // Both conditions are needed: just after a run command the core may still stand at its old
    // address, and a stopped core alone would end the wait too early. When the expected address is
    // the one it already stands at, the wait ends at once.
    while (std::chrono::steady_clock::now() < end && (simulator->CoreRunning(0) || SimPc() != pc))
        SleepMs(20);
    EXPECT_FALSE(simulator->CoreRunning(0)) << what;
    EXPECT_EQ(SimPc(), pc) << what;
    return dump;
}

void JourneyTest::Picture(const std::string& name)
{
    // Pictures are taken only when this variable names a folder; otherwise the call costs nothing
    // and cannot fail.
    const char* pictures = std::getenv("TEVRIN_JOURNEY_PICTURES");
    if (!pictures || !*pictures)
        return;
    SleepMs(300);
    const std::string log = folder + "/grab.log";
    EXPECT_EQ(RunTool({TEVRIN_BINARY_DIR "/bin/tevrin-grab-screen", std::string(pictures) + "/" + name}, log),
              0)
        << ReadTextFile(log);
}

uint32_t JourneyTest::SimPc() { return SimRegisters().pc; }

// Copied inside WithTarget, so the caller gets values of one moment that do not change as the core
// runs on.
SShRegisters JourneyTest::SimRegisters()
{
    SShRegisters registers;
    simulator->WithTarget([&](CSimTarget& target) {
        registers = target.Core(0).Regs();
        // R(n) gives the register as the running code sees it. Written over bank[0], it lets
        // callers read R0 to R7 there whichever bank is selected.
        for (unsigned n = 0; n < 8; ++n)
            registers.bank[0][n] = target.Core(0).R(n);  // the bank in use first
    });
    return registers;
}

uint32_t JourneyTest::SimRead32(uint32_t address)
{
    uint32_t value = 0;
    simulator->WithTarget(
        [&](CSimTarget& target) { value = static_cast<uint32_t>(target.Memory().ReadValue(address, 4)); });
    return value;
}

// Widgets of one window have the same top; the one Find gives for that value must be the window
// itself, since its class name is what is compared.
bool JourneyTest::InWindow(const SDump& dump, const SShownWidget& widget, const std::string& windowClass)
{
    const SShownWidget* top = dump.Find([&](const SShownWidget& w) { return w.top == widget.top; });
    return top && top->className == windowClass;
}

// Drops the '&' that Qt uses to mark a shortcut letter, so "&File" becomes "File".
std::string JourneyTest::PlainText(const std::string& text)
{
    std::string plain;
    for (char c : text)
        if (c != '&')
            plain += c;
    return plain;
}

namespace {

// Windows come and go while the tree is walked: an error about a window gone is no failure.
class CIgnoreXErrors {
public:
    // Xlib's default handler ends the process on an error such as BadWindow. The handler belongs
    // to the whole process, not to one display, so the old one is put back by the destructor.
    CIgnoreXErrors() : m_previous(XSetErrorHandler([](Display*, XErrorEvent*) { return 0; })) { }
    ~CIgnoreXErrors() { XSetErrorHandler(m_previous); }

private:
    XErrorHandler m_previous;
};

// Tries _NET_WM_NAME first, the UTF-8 title set by newer toolkits, then the older WM_NAME. Empty
// when neither is there.
std::string XWindowTitle(Display* display, Window window)
{
    for (const char* name : {"_NET_WM_NAME", "WM_NAME"}) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False,
                               AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
            data) {
            // Only 8-bit data is text; for another format the length is 0 and the next name is
            // tried. The 1024 asked for above is in units of four bytes, so up to 4096 bytes of
            // title are compared.
            const std::string title(reinterpret_cast<const char*>(data), format == 8 ? count : 0);
            XFree(data);
            if (!title.empty())
                return title;
        }
    }
    return std::string();
}

struct SPlace {
    int x = 0, y = 0, width = 0, height = 0;
};

// Looks for a viewable window with exactly this title, down to three levels below where depth is
// 0. The root itself, at depth 0, is not compared. The levels are needed because a window manager
// may put the program's window inside a frame of its own.
bool FindShownWindow(Display* display, Window window, const std::string& title, int depth, SPlace* place)
{
    XWindowAttributes attributes;
    if (depth > 0 && XGetWindowAttributes(display, window, &attributes) &&
        attributes.map_state == IsViewable && XWindowTitle(display, window) == title) {
        Window child = 0;
        int x = 0, y = 0;
        // The x and y among the attributes are relative to the parent, which may be such a frame,
        // so the corner is translated into the root's coordinates.
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        *place = {x, y, attributes.width, attributes.height};
        return true;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (depth > 2 || !XQueryTree(display, window, &root, &parent, &children, &count))
        return false;
    bool found = false;
    // Counting down with i-- > 0 visits count - 1 to 0 and does nothing for 0 children, where an
    // unsigned i >= 0 would never end.
    for (unsigned i = count; i-- > 0 && !found;)  // the top of the stack first
        found = FindShownWindow(display, children[i], title, depth + 1, place);
    if (children)
        XFree(children);
    return found;
}

}  // namespace

// place may be null, and it is written only when the window was found. Each call opens a
// connection of its own, so no state is kept between calls.
bool JourneyTest::FindXWindow(const std::string& title, SXWindowPlace* place)
{
    const CIgnoreXErrors ignore;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    SPlace found;
    const bool shown = FindShownWindow(display, DefaultRootWindow(display), title, 0, &found);
    XCloseDisplay(display);
    if (shown && place)
        *place = {found.x, found.y, found.width, found.height};
    return shown;
}

namespace {

// The same walk as FindShownWindow, but it returns the window's id, which XIconifyWindow needs; 0
// when there is none.
Window FindClientWindow(Display* display, Window window, const std::string& title, int depth)
{
    XWindowAttributes attributes;
    if (depth > 0 && XGetWindowAttributes(display, window, &attributes) &&
        attributes.map_state == IsViewable && XWindowTitle(display, window) == title)
        return window;
    Window root = 0, parent = 0, found = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (depth > 2 || !XQueryTree(display, window, &root, &parent, &children, &count))
        return 0;
    for (unsigned i = count; i-- > 0 && !found;)
        found = FindClientWindow(display, children[i], title, depth + 1);
    if (children)
        XFree(children);
    return found;
}

}  // namespace

bool JourneyTest::IconifyXWindow(const std::string& title)
{
    const CIgnoreXErrors ignore;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const Window window = FindClientWindow(display, DefaultRootWindow(display), title, 0);
    // True means that the request was sent to the window manager, not that the window is iconified
    // already; without a window manager nothing acts on it.
    const bool asked = window && XIconifyWindow(display, window, DefaultScreen(display));
    XFlush(display);
    // Closing also waits for the server to handle what was sent, so late errors arrive while they
    // are still ignored: ignore is destroyed after this.
    XCloseDisplay(display);
    return asked;
}

// The index among the root's children, bottom first: of two windows the one with the larger number
// is in front. -1 means no display or no such window. Numbers shift when windows come or go, so
// compare only those taken close together.
int JourneyTest::XStackPosition(const std::string& title)
{
    const CIgnoreXErrors ignore;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return -1;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    int position = -1;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        // The root's children bottom first; a window manager's frame holds the program's window.
        for (unsigned i = count; i-- > 0 && position < 0;) {
            SPlace ignored;
            XWindowAttributes attributes;
            // The title may be on the root's child itself or, under a window manager, on a window
            // inside it. The search starts at depth 1, as the child is one level below the root.
            if (XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable &&
                (XWindowTitle(display, children[i]) == title ||
                 FindShownWindow(display, children[i], title, 1, &ignored)))
                position = static_cast<int>(i);
        }
        if (children)
            XFree(children);
    }
    XCloseDisplay(display);
    return position;
}

bool JourneyTest::WaitForXWindow(const std::string& title, int timeoutMs, SXWindowPlace* place)
{
    const auto end = WaitDeadline(timeoutMs);
    // The look comes before the check of the time, so even a timeout of 0 gives one try.
    do {
        if (FindXWindow(title, place))
            return true;
        SleepMs(50);
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

// program must be the full path without symbolic links, as it is compared with the target of each
// exe link. Entries that have no such link, or one that may not be read, are passed over through
// the error code.
std::vector<int> JourneyTest::ProcessesOf(const std::string& program)
{
    std::vector<int> pids;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::error_code ignored;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", ignored);
        if (ignored || exe != fs::path(program))
            continue;
        // A process that ended and waits to be reaped has no more exe link; one in the zombie
        // state is ended too.
        const std::string stat = ReadTextFile((entry.path() / "stat").string());
        // The name in brackets may itself hold spaces and brackets, so the last ')' marks its end.
        // In "812 (tevrin) Z 1" the state letter stands two characters after it.
        const size_t close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z')
            continue;
        pids.push_back(std::stoi(entry.path().filename().string()));
    }
    return pids;
}

std::string JourneyTest::CheckModuleFile(const std::string& moduleFile, const std::vector<uint32_t>& header,
                                         const std::string& cpuText, const std::string& monitor,
                                         const std::string& sRecords)
{
    // check_golden.py's reader, its fixture files swapped for these: the monitor block image in
    // place of its own, the other paths absolute.
    const std::string script = folder + "/check_module.py", log = folder + "/check_module.log";
    // The unnamed stream is closed at the end of this statement, so the script is complete on disk
    // before python3 reads it.
    std::ofstream(script)
        << "import json, os, sys\n"
           "sys.path.insert(0, '" TEVRIN_FIXTURES "/modulemaker')\n"
           "import check_golden as golden\n"
           "own_read = golden.read\n"
           "golden.read = lambda name: own_read(sys.argv[2] if name == 'monitor.bin' else name)\n"
           "problems = golden.check(sys.argv[1], json.loads(sys.argv[3]), sys.argv[4], [None], "
           "[sys.argv[5]])\n"
           "print('\\n'.join(problems))\n"
           "sys.exit(1 if problems else 0)\n";
    // The header as a JSON list, since the script takes it through json.loads: the values 1 and 2
    // become "[1,2]", and an empty header "[]".
    std::string words = "[";
    for (size_t i = 0; i < header.size(); ++i)
        words += (i ? "," : "") + std::to_string(header[i]);
    words += "]";
    // The order has to match sys.argv in the script: 1 the module file, 2 the monitor image, 3 the
    // header, 4 the CPU text, 5 the S-records. Exit code 0 means no problems and gives an empty
    // result; otherwise the log holds one problem per line, or Python's own error.
    if (RunTool({"python3", script, moduleFile, monitor, words, cpuText, sRecords}, log) != 0)
        return "the module file's reader: " + ReadTextFile(log);
    return std::string();
}
