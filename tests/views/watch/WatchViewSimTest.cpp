// The Watch pane against the simulated probe, for a little- and a big-endian board: a program
// built by the test stops at a breakpoint; every watched value equals what gdb-multiarch prints
// at the same stop (gdb attached to the simulator through a small remote stub), and every edit
// made through the in-place editor writes the very bytes gdb's "set var" writes, for every base
// type and for bit fields. Also: the look-up order of a name hidden by a local, editing refused
// while the target runs, the names in the session's profile, and rows that survive three program
// reloads with structures and pointers open (run in the sanitizer build to check the rows keep
// no debug data of an unloaded program). With TEVRIN_WATCH_SCREENSHOT set, the pane with a
// structure open is saved there as a picture.

#include "WatchFixture.h"
#include "execution/ExecutionTestSupport.h"
#include "shell/QtTestSupport.h"
#include "support/GdbRemoteStub.h"
#include "support/PaintCounter.h"
#include "support/RequiredTool.h"

#include "debuginfo/AccessLayer.h"
#include "debuginfo/CallStack.h"
#include "debuginfo/ProgramFixture.h"
#include "debuginfo/VariableMediator.h"
#include "execution/BackEnd.h"
#include "execution/BreakCommands.h"
#include "execution/TargetState.h"
#include "probe/TargetRegister.h"
#include "shell/controls/PaneFont.h"
#include "shell/controls/ValueEdit.h"
#include "shell/core/ProfileStore.h"
#include "views/lists/core/SymbolLists.h"
#include "views/watch/WatchView.h"
#include "views/watch/core/WatchList.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

using namespace execution_test;

namespace {

// A main window whose only pane is the watch pane; the window relays what the real one relays.
class CWatchFrame : public COnePaneFrame<CWatchView> {
public:
    explicit CWatchFrame(int cpu) : COnePaneFrame(cpu)
    {
        GetMessageQueue()->SetHandler([this](const SMessage& message) -> intptr_t {
            const intptr_t result = Handle(message);
            if (message.message == UWM_PROGRAM_LOADED && answersFromGlobalList)
                globals.Rebuild(message.wParam != 0);
            if (message.message == UWM_PROGRAM_LOADED || message.message == UWM_TARGET_REFRESH ||
                message.message == UWM_SETUP_CHANGED)
                SendToPanes(message);
            return result;
        });
    }
    // As the main window answers from its global-variables list (when the test asks for it).
    bool LookupGlobalVariable(const std::string& name, uint32_t* address) override
    {
        if (!answersFromGlobalList)
            return false;
        const SGlobalItem* row = globals.FindGlobal(name);
        if (!row)
            return false;
        *address = row->address;
        return true;
    }
    CGlobalListModel globals;
    bool answersFromGlobalList = false;
};

class WatchViewSim : public CExecutionTest,
                     private SApplicationFirst,
                     public ::testing::WithParamInterface<SBoard> {
protected:
    void SetUp() override
    {
        CExecutionTest::SetUp();
        frame.reset();
        auto watchFrame = std::make_unique<CWatchFrame>(0);
        m_frame = watchFrame.get();
        frame = std::move(watchFrame);
    }

    void TearDown() override
    {
        m_frame->view = nullptr;
        m_view.reset();
        if (IsTargetControlStarted())
            TerminateBackEnd();
        UnloadAllPrograms();
        CExecutionTest::TearDown();
    }

    // The program built, the target linked, the program loaded and stopped at the line of
    // stop_here that returns; false (after a skip) when the tools are missing.
    bool BringUp(const char* test = "sim", const std::vector<std::string>& extraSources = {})
    {
        if (!HaveTool("sh4-linux-gnu-gcc") || !HaveTool("sh-elf-ld") || !HaveTool("gdb-multiarch")) {
            [] { TEVRIN_SKIP_WITHOUT("sh4-linux-gnu-gcc, sh-elf-ld or gdb-multiarch is not installed"); }();
            return false;
        }
        std::string log;
        m_program = BuildFixture(GetParam(), test, log, extraSources);
        EXPECT_FALSE(m_program.empty()) << log;
        if (m_program.empty())
            return false;
        std::string error;
        EXPECT_TRUE(ReadSimElf(m_program, m_elf, error)) << error;

        StartBackEndLinked(GetParam().board, GetParam().cpu);
        if (HasFatalFailure())
            return false;
        EXPECT_EQ(simulator->Board().bigEndian, GetParam().bigEndian);
        EXPECT_TRUE(IsTargetReady());

        m_view = std::make_unique<CWatchView>();
        m_view->resize(620, 420);
        m_view->OnPaneMessage(SMessage{UWM_LOAD_SETTINGS, 0, 0, {}});
        m_view->show();
        m_view->Tree()->firstIndexPrompt = [this] { return m_firstIndex; };
        m_frame->view = m_view.get();

        SetDownloadFlag(true);
        EXPECT_TRUE(ReadProgramJob(m_program.c_str()));
        NotifyProgramRead(false);
        m_stopLine = GdbLineAddress(m_program, "watch_fixture.c:59");  // "return later;"
        EXPECT_NE(m_stopLine, 0u);
        ToggleBreakAtAddress(m_stopLine);
        RunFromEntry();
        return !::testing::Test::HasFailure();
    }

    void RunFromEntry()
    {
        WritePcAsAPane(m_elf.entry);
        const int before = m_frame->stops;
        RunTarget();
        ASSERT_TRUE(ServeUntil(*frame, [&] { return !IsAnyCoreRunning() && m_frame->stops > before; }));
        ASSERT_EQ(GetStopPc(), m_stopLine);
    }

    std::string Gdb(const std::string& commands) { return RunGdbBatch(m_program, commands); }

    // gdb attached to this stop runs the commands; the answers of its prints in order, and the
    // bytes its writes would have stored.
    std::vector<std::string> GdbAtStop(const std::vector<std::string>& commands,
                                       std::map<uint32_t, uint8_t>* written = nullptr)
    {
        std::string line;
        std::string out;
        {
            CGdbRemoteStub stub(*simulator, GetParam().bigEndian);
            line = "-ex 'target remote 127.0.0.1:" + std::to_string(stub.Port()) + "'";
            for (const std::string& command : commands)
                line += " -ex '" + command + "'";
            out = Gdb(line);
            if (written)
                *written = stub.Written();
        }
        std::vector<std::string> answers;
        const std::regex answer(R"(^\$\d+ = (.*)$)");
        for (const std::string& text : fixture::Lines(out)) {
            std::smatch match;
            if (std::regex_match(text, match, answer))
                answers.push_back(match[1].str());
        }
        EXPECT_FALSE(answers.empty()) << out;
        return answers;
    }
    CWatchTreeCtrl& Tree() { return *m_view->Tree(); }
    // Opens the pane's menu on the row (none: on no row) as a right click does; the entries with
    // their enable states, and the one named `choose` triggered while the menu is open.
    std::map<std::string, bool> Menu(CTreeListItem* item, const std::string& choose = {})
    {
        if (item)
            Tree().SelectItem(item);
        else
            Tree().clearSelection();
        const QPoint at =
            item ? Tree().CellRect(item, 0).center() : QPoint(10, Tree().viewport()->height() - 5);
        const std::map<std::string, bool> entries = ContextMenuEntries(Tree().viewport(), at, choose);
        EXPECT_FALSE(entries.empty()) << "no menu";
        return entries;
    }
    CTreeListItem* Item(const std::vector<std::string>& path)
    {
        CTreeListItem* item = Tree().FindWatch(path[0]);
        for (size_t i = 1; item && i < path.size(); ++i) {
            CTreeListItem* next = nullptr;
            for (int k = 0; k < item->ChildCount(); ++k)
                if (CWatchTreeCtrl::RowData(item->Child(k))->name == path[i])
                    next = item->Child(k);
            item = next;
        }
        return item;
    }
    _CWatchItem& Row(const std::vector<std::string>& path)
    {
        CTreeListItem* item = Item(path);
        if (!item)
            throw std::runtime_error("no row " + path.back());
        return *CWatchTreeCtrl::RowData(item);
    }

    // Edits the row's value in place, as the user does: select, open the editor, type, Enter.
    bool EditInPlace(CTreeListItem* item, const std::string& text)
    {
        Tree().SelectItem(item);
        if (!Tree().BeginValueEdit(item))
            return false;
        CValueEdit* editor = Tree().ValueEditor();
        editor->setText(QString::fromStdString(text));
        QTest::keyClick(editor, Qt::Key_Return);
        return true;
    }

    std::vector<uint8_t> TargetBytes(uint32_t address, uint32_t size)
    {
        std::vector<uint8_t> bytes(size);
        simulator->WithTarget([&](CSimTarget& target) {
            for (uint32_t i = 0; i < size; ++i)
                target.Memory().ReadByte(address + i, bytes[i]);
        });
        return bytes;
    }

    CWatchFrame* m_frame = nullptr;
    std::unique_ptr<CWatchView> m_view;
    std::string m_program;
    SSimElfImage m_elf;
    uint32_t m_stopLine = 0;
    uint32_t m_firstIndex = 0;
};

// The number before an annotation, or the whole text.
std::string Number(const std::string& text) { return text.substr(0, text.find(' ')); }

struct SEdit {
    std::vector<std::string> path;  // the row
    const char* expression;         // the same for gdb
    const char* print;              // gdb's print format
    const char* typed;              // what the user types
    const char* gdbValue;           // what "set var" is given
};

const SEdit kEdits[] = {
    {{"g_char"}, "g_char", "print/d", "66", "66"},
    {{"g_schar"}, "g_schar", "print/d", "-128", "-128"},
    {{"g_uchar"}, "g_uchar", "print/u", "0xFF", "255"},
    {{"g_short"}, "g_short", "print/d", "-32768", "-32768"},
    {{"g_ushort"}, "g_ushort", "print/u", "65535", "65535"},
    {{"g_int"}, "g_int", "print/d", "2147483647", "2147483647"},
    {{"g_uint"}, "g_uint", "print/u", "0x89ABCDEF", "0x89ABCDEF"},
    {{"g_long"}, "g_long", "print/d", " -1", "-1"},
    {{"g_ulong"}, "g_ulong", "print/u", "4000000000", "4000000000"},
    {{"g_llong"}, "g_llong", "print/d", "-9000000000000000000", "-9000000000000000000LL"},
    {{"g_ullong"}, "g_ullong", "print/u", "18446744073709551615", "18446744073709551615ULL"},
    {{"g_float"}, "g_float", "print", "1.5e3", "1500"},
    {{"g_double"}, "g_double", "print", "-0.125", "-0.125"},
    {{"g_bool"}, "g_bool", "print/d", "0", "0"},
    {{"g_colour"}, "g_colour", "print/d", "40", "BLUE"},
    {{"g_flags", "ready"}, "g_flags.ready", "print/u", "0", "0"},
    {{"g_flags", "level"}, "g_flags.level", "print/d", "-4", "-4"},
    {{"g_flags", "count"}, "g_flags.count", "print/u", "4095", "4095"},
    {{"g_flags", "delta"}, "g_flags.delta", "print/d", "-64", "-64"},
    {{"g_shape", "corner", "[1]", "y"}, "g_shape.corner[1].y", "print/d", "-3", "-3"},
    {{"g_shape", "flags", "level"}, "g_shape.flags.level", "print/d", "1", "1"},
};

void ExpectSameValue(const _CWatchItem& row, const std::string& gdb)
{
    SCOPED_TRACE(row.name + " = " + row.valueText + ", gdb: " + gdb);
    if (row.value.GetKind() == DebugValue::KIND_FLOAT) {
        const uint64_t bits = row.value.GetValue();
        if (row.value.GetSizeCode() == 2) {
            float shown;
            const uint32_t b = static_cast<uint32_t>(bits);
            std::memcpy(&shown, &b, sizeof shown);
            EXPECT_FLOAT_EQ(shown, std::strtof(gdb.c_str(), nullptr));
        } else {
            double shown;
            std::memcpy(&shown, &bits, sizeof shown);
            EXPECT_DOUBLE_EQ(shown, std::strtod(gdb.c_str(), nullptr));
        }
    } else if (row.value.GetKind() == DebugValue::KIND_POINTER) {
        EXPECT_EQ(row.value.GetValue(), std::stoull(gdb.substr(gdb.find("0x")), nullptr, 16));
    } else {
        EXPECT_EQ(Number(row.valueText), gdb);
    }
}

TEST_P(WatchViewSim, ValuesEqualGdbPrintAndEditsEqualGdbSetVar)
{
    if (!BringUp())
        return;
    for (const char* name : {"g_char",   "g_schar",   "g_uchar", "g_short",  "g_ushort", "g_int",    "g_uint",
                             "g_long",   "g_ulong",   "g_llong", "g_ullong", "g_float",  "g_double", "g_bool",
                             "g_colour", "g_pointer", "g_flags", "g_shape",  "count",    "depth"})
        m_view->AddWatch(name);
    ASSERT_EQ(Tree().TopLevelCount(), 20);
    for (const std::vector<std::string>& path : {std::vector<std::string>{"g_flags"},
                                                 {"g_shape"},
                                                 {"g_shape", "corner"},
                                                 {"g_shape", "corner", "[1]"},
                                                 {"g_shape", "flags"},
                                                 {"g_pointer"}})
        Tree().Expand(Item(path));
    ASSERT_NE(Item({"g_shape", "flags", "level"}), nullptr);
    EXPECT_EQ(Row({"g_pointer", "*"}).valueText, "-123456");
    EXPECT_EQ(Row({"g_colour"}).valueText, "2 'GREEN'");
    EXPECT_EQ(Row({"g_flags", "count"}).typeText, "unsigned int :12");

    // Before: every value as gdb prints it; the local "count" hides the global one.
    std::vector<std::string> commands;
    for (const SEdit& edit : kEdits)
        commands.push_back(std::string(edit.print) + " " + edit.expression);
    commands.push_back("print/x g_pointer");
    commands.push_back("print/d count");
    commands.push_back("print/d depth");
    // gdb's own copy of the edits, then its prints of the new values.
    for (const SEdit& edit : kEdits)
        commands.push_back(std::string("set var ") + edit.expression + " = " + edit.gdbValue);
    for (const SEdit& edit : kEdits)
        commands.push_back(std::string(edit.print) + " " + edit.expression);
    std::map<uint32_t, uint8_t> gdbWrites;
    const std::vector<std::string> answers = GdbAtStop(commands, &gdbWrites);
    const size_t n = std::size(kEdits);
    ASSERT_EQ(answers.size(), 2 * n + 3);
    for (size_t i = 0; i < n; ++i)
        ExpectSameValue(Row(kEdits[i].path), answers[i]);
    ExpectSameValue(Row({"g_pointer"}), answers[n]);
    EXPECT_EQ(Row({"count"}).valueText, answers[n + 1]);
    EXPECT_EQ(Row({"count"}).valueText, "15");
    EXPECT_EQ(Row({"depth"}).valueText, answers[n + 2]);
    ASSERT_FALSE(gdbWrites.empty());

    // The edits through the in-place editor write what gdb wrote.
    const uint32_t low = gdbWrites.begin()->first, high = gdbWrites.rbegin()->first + 1;
    std::vector<uint8_t> expected = TargetBytes(low, high - low);
    for (const auto& [address, byte] : gdbWrites)
        expected[address - low] = byte;
    for (const SEdit& edit : kEdits) {
        SCOPED_TRACE(edit.expression);
        ASSERT_TRUE(EditInPlace(Item(edit.path), edit.typed));
        EXPECT_FALSE(Tree().ValueEditor()->isVisible());
    }
    EXPECT_EQ(TargetBytes(low, high - low), expected);
    EXPECT_TRUE(messageBox.shown.empty());
    for (size_t i = 0; i < n; ++i)
        ExpectSameValue(Row(kEdits[i].path), answers[n + 3 + i]);
    // Each store re-read every watch: the last value written is the one marked changed.
    EXPECT_TRUE(Row(kEdits[n - 1].path).IsChanged());
    EXPECT_FALSE(Row(kEdits[0].path).IsChanged());

    // A refused text keeps the value; the box says why.
    const std::vector<uint8_t> before = TargetBytes(low, high - low);
    ASSERT_TRUE(EditInPlace(Item({"g_flags", "level"}), "4"));
    ASSERT_TRUE(EditInPlace(Item({"g_schar"}), "12abc"));
    EXPECT_EQ(TargetBytes(low, high - low), before);
    EXPECT_EQ(messageBox.shown.size(), 2u);

    // An outer frame: "count" is the global now, "depth" is nowhere.
    SetSelectedCallFrame(1);
    Tree().OnCallFrameChanged();
    EXPECT_EQ(Row({"count"}).valueText, "7");
    EXPECT_EQ(Row({"depth"}).valueText, "Not found in scope");
    EXPECT_EQ(Row({"depth"}).locationText, "");
    SetSelectedCallFrame(0);
    Tree().OnCallFrameChanged();
    EXPECT_EQ(Row({"count"}).valueText, "15");

    // The names go with the session: "0", "1", ... of this core's section, read back in order.
    m_view->OnPaneMessage(SMessage{UWM_SESSION_SAVING, 0, 0, {}});
    EXPECT_EQ(GetProfile().GetString("WatchItem0", "0"), "g_char");
    EXPECT_EQ(GetProfile().GetString("WatchItem0", "19"), "depth");
    EXPECT_FALSE(GetProfile().HasValue("WatchItem0", "20"));
    GetProfile().WriteString("WatchItem0", "2", "");
    m_view->OnPaneMessage(SMessage{UWM_SESSION_LOADED, 0, 0, {}});
    EXPECT_EQ(Tree().WatchNames(), (std::vector<std::string>{"g_char", "g_schar"}));
    GetProfile().DeleteSection("WatchItem0");

    // While the target runs nothing can be edited; the values stay on screen.
    RunTarget();
    ASSERT_TRUE(ServeUntil(*frame, [] { return IsAnyCoreRunning(); }));
    EXPECT_FALSE(Tree().BeginValueEdit(Tree().FindWatch("g_char")));
    EXPECT_EQ(Row({"g_char"}).valueText, "66 'B'");
    const int stops = m_frame->stops;
    BreakTarget();
    ASSERT_TRUE(ServeUntil(*frame, [&] { return !IsAnyCoreRunning() && m_frame->stops > stops; }));
    EXPECT_TRUE(frame->errors.empty()) << ::testing::PrintToString(frame->errors);
}

// A static member of a class in a namespace, defined in another unit (a C++ unit written in
// assembler): picked from the global-variables list, typed by its qualified name, and looked up
// by the code view's tooltip order, it shows what gdb prints for it at the same stop.
TEST_P(WatchViewSim, AScopeQualifiedGlobalOfAnotherUnitEqualsGdb)
{
    m_frame->answersFromGlobalList = true;
    if (!BringUp("scoped", {"scoped_global.S"}))
        return;
    const std::string name = "geometry::Counter::instances";
    const std::vector<std::string> gdb =
        GdbAtStop({"set language c++", "print " + name, "print/x (unsigned)&" + name});
    ASSERT_EQ(gdb.size(), 2u);
    EXPECT_EQ(gdb[0], "1234567");
    uint32_t listed = 0;
    ASSERT_TRUE(LookupGlobalVariable(name, &listed));
    EXPECT_EQ(FormatAddress(listed), FormatAddress(std::stoul(gdb[1], nullptr, 16)));

    Tree().OnGlobalPicked(name);
    ASSERT_EQ(Tree().TopLevelCount(), 1);
    EXPECT_EQ(Row({name}).valueText, gdb[0]);
    Tree().OnGlobalPicked(name);  // already watched
    EXPECT_EQ(Tree().TopLevelCount(), 1);
    m_view->AddWatch(name);
    ASSERT_EQ(Tree().TopLevelCount(), 2);
    EXPECT_EQ(CWatchTreeCtrl::RowData(Tree().TopLevelItem(1))->valueText, gdb[0]);

    CVariableMediator tip;
    tip.SetExpression(name);
    CLinkGuard link(ELinkOnError::Release);
    ASSERT_TRUE(link.ParkedWorker());
    const bool found = EvaluateVariable(tip, name.c_str(), &LookupGlobalVariable);
    link.Release();
    ASSERT_TRUE(found);
    EXPECT_EQ(tip.FormatTip(false), name + " = " + gdb[0]);
}

// The pane's menu, keys and clicks at a stop: Hex and Decimal show what gdb prints in either base,
// a name already watched is refused with its box, a click on a selected row's value opens the
// editor, Delete and "Delete All" remove rows.
TEST_P(WatchViewSim, MenuKeysAndClicksAtAStop)
{
    if (!BringUp())
        return;
    for (const char* name : {"g_int", "g_ushort", "g_shape"})
        m_view->AddWatch(name);
    ASSERT_EQ(Tree().TopLevelCount(), 3);
    const std::vector<std::string> gdb = GdbAtStop({"print/x g_int", "print/d g_int", "print/x g_ushort"});
    ASSERT_EQ(gdb.size(), 3u);
    const auto lower = [](std::string text) {
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };

    auto entries = Menu(Item({"g_int"}), "Hex");
    for (const char* name : {"Decimal", "Hex", "Modify", "Delete", "Delete All", "Global..."})
        EXPECT_TRUE(entries.at(name)) << name;
    EXPECT_EQ(lower(Number(Row({"g_int"}).valueText)), gdb[0]);
    Menu(Item({"g_ushort"}), "Hex");
    EXPECT_EQ(lower(Number(Row({"g_ushort"}).valueText)), gdb[2]);
    Menu(Item({"g_int"}), "Decimal");
    EXPECT_EQ(Number(Row({"g_int"}).valueText), gdb[1]);
    // A structure's row cannot be modified.
    EXPECT_FALSE(Menu(Item({"g_shape"})).at("Modify"));

    // The same name again: "Watch already exist", nothing added.
    m_view->AddWatchIfNew("g_int");
    ASSERT_EQ(messageBox.shown.size(), 1u);
    EXPECT_EQ(messageBox.shown[0].text, "Watch already exist");
    EXPECT_EQ(Tree().TopLevelCount(), 3);

    // A click on the value of the selected row edits it in place.
    Tree().SelectItem(Item({"g_int"}));
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, Tree().CellRect(Item({"g_int"}), 1).center());
    ASSERT_NE(Tree().ValueEditor(), nullptr);
    EXPECT_TRUE(Tree().ValueEditor()->isVisible());
    Tree().EndItemEdit();

    // Delete removes the selected row, "Delete All" the rest.
    Tree().SelectItem(Item({"g_ushort"}));
    QTest::keyClick(&Tree(), Qt::Key_Delete);
    EXPECT_EQ(Tree().FindWatch("g_ushort"), nullptr);
    EXPECT_EQ(Tree().TopLevelCount(), 2);
    Menu(Item({"g_int"}), "Delete All");
    EXPECT_EQ(Tree().TopLevelCount(), 0);
    entries = Menu(nullptr);
    EXPECT_FALSE(entries.at("Delete"));
    EXPECT_FALSE(entries.at("Delete All"));
}

TEST_P(WatchViewSim, EveryStopShowsTheTargetsNewValues)
{
    if (!BringUp())
        return;
    m_view->AddWatch("g_int");
    m_view->AddWatch("g_shape");
    Tree().Expand(Item({"g_shape"}));
    ASSERT_EQ(Row({"g_int"}).valueText, "-123456");
    const uint32_t address = static_cast<uint32_t>(std::stoul(Row({"g_int"}).locationText, nullptr, 16));
    QApplication::processEvents();
    CPaintCounter painted({Tree().viewport()});

    // The target's memory changes while it runs; the stop shows the new value, marked as changed,
    // and repaints the rows.
    simulator->WithTarget([&](CSimTarget& target) { target.Memory().WriteValue(address, 4, 4242); });
    RunFromEntry();
    EXPECT_EQ(Row({"g_int"}).valueText, "4242");
    EXPECT_TRUE(Row({"g_int"}).IsChanged());
    EXPECT_FALSE(Row({"g_shape"}).IsChanged());
    QApplication::processEvents();
    EXPECT_GE(painted.count, 1);

    // A stop that changes nothing keeps the values and clears the marks.
    RunFromEntry();
    EXPECT_EQ(Row({"g_int"}).valueText, "4242");
    EXPECT_FALSE(Row({"g_int"}).IsChanged());
    EXPECT_TRUE(frame->errors.empty()) << ::testing::PrintToString(frame->errors);
}

TEST_P(WatchViewSim, RowsSurviveThreeProgramReloadsWithAggregatesOpen)
{
    if (!BringUp())
        return;
    m_firstIndex = 4000;
    for (const char* name : {"g_shape", "g_big", "g_pointer", "count"})
        m_view->AddWatch(name);
    for (int reload = 0; reload < 3; ++reload) {
        SCOPED_TRACE(reload);
        for (const std::vector<std::string>& path : {std::vector<std::string>{"g_shape"},
                                                     {"g_shape", "next"},
                                                     {"g_shape", "next", "*"},
                                                     {"g_big"},
                                                     {"g_pointer"}})
            Tree().Expand(Item(path));
        ASSERT_NE(Item({"g_shape", "next", "*", "area"}), nullptr);
        EXPECT_EQ(Row({"g_shape", "next", "*", "area"}).valueText, "12.50000000000000");
        CTreeListItem* big = Item({"g_big"});
        ASSERT_EQ(big->ChildCount(), 1000);
        EXPECT_EQ(CWatchTreeCtrl::RowData(big->Child(0))->name, "[4000]");
        EXPECT_EQ(Row({"count"}).valueText, "15");

        // The program is dropped and read again: every row is made again from its name.
        DropCurrentCoreProgram();
        EXPECT_EQ(Tree().TopLevelCount(), 4);
        EXPECT_EQ(Row({"g_shape"}).valueText, "Not found in scope");
        EXPECT_EQ(Item({"g_shape"})->ChildCount(), 0);
        ASSERT_TRUE(ReadProgramJob(m_program.c_str()));
        NotifyProgramRead(true);
        RunFromEntry();
        EXPECT_EQ(Tree().WatchNames(), (std::vector<std::string>{"g_shape", "g_big", "g_pointer", "count"}));
        EXPECT_EQ(Row({"g_pointer"}).valueText.substr(0, 2), "0x");
    }
    EXPECT_TRUE(frame->errors.empty()) << ::testing::PrintToString(frame->errors);

    // The pane with a structure open, as the user sees it.
    if (const char* path = std::getenv("TEVRIN_WATCH_SCREENSHOT")) {
        Tree().Expand(Item({"g_shape"}));
        Tree().Expand(Item({"g_shape", "flags"}));
        Tree().SelectItem(Item({"g_shape", "flags", "level"}));
        QApplication::processEvents();
        EXPECT_TRUE(m_view->grab().save(QString::fromLocal8Bit(path)));
    }
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, WatchViewSim,
                         ::testing::Values(SBoard{"4ALittle", "sh4a-little", false, 0x88001000},
                                           SBoard{"4Big", "sh4-big", true, 0x8C001000}),
                         [](const auto& info) {
                             return std::string(info.param.bigEndian ? "Big" : "Little");
                         });

}  // namespace
