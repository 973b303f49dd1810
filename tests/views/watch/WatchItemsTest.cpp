// The watch rows of the fixture programs' globals, little- and big-endian, as the engine reports
// them into the watch mediator over a target made of the programs' own data: every scalar row of
// a fully opened structure, union, array, pointer, bit field and enumeration shows the value gdb
// prints for the same expression; Location and Type follow the rows' rules; the changed mark,
// the base, the 1024-element window and the rows of a variable that cannot be read.

#include "PlainWatchTree.h"
#include "debuginfo/ProgramFixture.h"
#include "support/FixtureProgram.h"
#include "support/PlainTarget.h"
#include "support/RequiredTool.h"

#include "debuginfo/AccessLayer.h"
#include "debuginfo/CallStack.h"
#include "sim/SimElf.h"
#include "views/watch/core/WatchList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <regex>

namespace {

std::map<std::string, uint32_t>& Symbols()
{
    static std::map<std::string, uint32_t> symbols;
    return symbols;
}

bool LookupGlobal(const std::string& name, uint32_t* address)
{
    const auto found = Symbols().find(name);
    if (found == Symbols().end())
        return false;
    *address = found->second;
    return true;
}

std::string Hex8(uint64_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

class WatchItemsTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        path = std::string(TEVRIN_FIXTURES) + "/sh/" + GetParam();
        SSimElfImage elf;
        std::string error;
        ASSERT_TRUE(ReadSimElf(path, elf, error)) << error;
        Symbols() = elf.symbols;
        memory = std::make_unique<CPlainTargetMemory>(elf.bigEndian);
        SetCallStackTarget(memory.get(), &registers);
        InstallTargetValueAccess();
        LoadFixtureProgram(path, *memory);
    }
    void TearDown() override
    {
        tree.Clear();
        UnloadAllPrograms();
        SetCallStackTarget(nullptr, nullptr);
    }

    HWatchItem Add(const char* name) { return EvaluateWatch(tree, nullptr, name, false, &LookupGlobal); }

    // Opens the row and every row below it, to the depth.
    void ExpandAll(HWatchItem item, int depth)
    {
        if (depth == 0 || !tree.HasButton(item))
            return;
        tree.Expand(item);
        for (HWatchItem child : tree.Children(item))
            ExpandAll(child, depth - 1);
    }

    // Every row with a readable scalar value, with its C expression.
    void CollectScalars(HWatchItem item, const std::string& expression,
                        std::vector<std::pair<std::string, _CWatchItem*>>& out)
    {
        _CWatchItem* row = tree.GetItemData(item);
        if (row->IsEditable())
            out.emplace_back(expression, row);
        for (HWatchItem child : tree.Children(item))
            CollectScalars(child, ChildExpression(expression, tree.GetItemData(child)->name), out);
    }

    // gdb's answer for each print command, read from the program file alone.
    std::vector<std::string> GdbPrint(const std::vector<std::string>& commands)
    {
        std::string line = "gdb-multiarch -batch -nx";
        for (const std::string& command : commands)
            line += " -ex '" + command + "'";
        std::string out;
        fixture::RunCommand(line + " " + path, out);
        std::vector<std::string> answers(commands.size());
        const std::regex answer(R"(^\$(\d+) = (.*)$)");
        for (const std::string& text : fixture::Lines(out)) {
            std::smatch match;
            if (std::regex_match(text, match, answer)) {
                const size_t n = std::stoul(match[1].str());
                if (n >= 1 && n <= answers.size())
                    answers[n - 1] = match[2].str();
            }
        }
        return answers;
    }

    std::string path;
    std::unique_ptr<CPlainTargetMemory> memory;
    CPlainTargetRegisters registers;
    CPlainWatchTree tree;
};

TEST_P(WatchItemsTest, EveryScalarRowOfOpenedAggregatesEqualsGdb)
{
    if (!fixture::HaveTool("gdb-multiarch"))
        TEVRIN_SKIP_WITHOUT("gdb-multiarch is not installed");
    const char* roots[] = {"rec",        "rec_pointer", "ov_global",   "packed",    "grid",
                           "shorts",     "letters",     "counter",     "mask",      "big",
                           "ubig",       "ratio",       "pi",          "yes",       "negative",
                           "level_high", "level_low",   "level_other", "small_two", "cv"};
    std::vector<std::pair<std::string, _CWatchItem*>> scalars;
    for (const char* name : roots) {
        HWatchItem item = Add(name);
        ASSERT_NE(item, nullptr);
        ExpandAll(item, 4);
        CollectScalars(item, name, scalars);
    }
    ASSERT_GT(scalars.size(), 60u);

    std::vector<std::string> commands;
    for (const auto& [expression, row] : scalars) {
        switch (row->value.GetKind()) {
        case DebugValue::KIND_FLOAT: commands.push_back("print " + expression); break;
        case DebugValue::KIND_POINTER: commands.push_back("print/x " + expression); break;
        case DebugValue::KIND_UNSIGNED: commands.push_back("print/u " + expression); break;
        default: commands.push_back("print/d " + expression); break;
        }
    }
    const std::vector<std::string> answers = GdbPrint(commands);
    for (size_t i = 0; i < scalars.size(); ++i) {
        const auto& [expression, row] = scalars[i];
        SCOPED_TRACE(expression + " = " + row->valueText);
        const std::string& gdb = answers[i];
        ASSERT_FALSE(gdb.empty()) << commands[i];
        const uint64_t bits = row->value.GetValue();
        switch (row->value.GetKind()) {
        case DebugValue::KIND_FLOAT: {
            // Compared in the value's own precision: gdb prints the shortest text that reads
            // back to the same value, the row eight or sixteen digits.
            if (row->value.GetSizeCode() == 2) {
                float shown;
                const uint32_t b = static_cast<uint32_t>(bits);
                std::memcpy(&shown, &b, sizeof shown);
                EXPECT_FLOAT_EQ(shown, std::strtof(gdb.c_str(), nullptr));
                EXPECT_FLOAT_EQ(std::strtof(row->valueText.c_str(), nullptr), shown);
            } else {
                double shown;
                std::memcpy(&shown, &bits, sizeof shown);
                EXPECT_DOUBLE_EQ(shown, std::strtod(gdb.c_str(), nullptr));
                EXPECT_DOUBLE_EQ(std::strtod(row->valueText.c_str(), nullptr), shown);
            }
            break;
        }
        case DebugValue::KIND_POINTER:
            EXPECT_EQ(bits, std::stoull(gdb.substr(gdb.find("0x")), nullptr, 16));
            EXPECT_EQ(row->valueText, Hex8(bits));
            break;
        case DebugValue::KIND_UNSIGNED:
            EXPECT_EQ(std::to_string(bits), gdb);
            EXPECT_EQ(row->valueText.substr(0, row->valueText.find(' ')), gdb);
            break;
        default: {
            const uint32_t width = row->value.GetBitSize();
            const int64_t value = width == 64 ? static_cast<int64_t>(bits)
                                              : static_cast<int64_t>(bits << (64 - width)) >> (64 - width);
            EXPECT_EQ(std::to_string(value), gdb);
            EXPECT_EQ(row->valueText.substr(0, row->valueText.find(' ')), gdb);
            break;
        }
        }
    }
}

TEST_P(WatchItemsTest, RowsOfAStructureWithBitFieldsUnionsArraysPointersAndEnumerations)
{
    const bool big = std::string(GetParam()).find("_be") != std::string::npos;
    HWatchItem rec = Add("rec");
    _CWatchItem& top = *tree.GetItemData(rec);
    EXPECT_EQ(top.name, "rec");
    EXPECT_EQ(top.locationText, Hex8(Symbols()["rec"]));
    EXPECT_EQ(top.typeText, "record");
    EXPECT_TRUE(std::regex_match(top.valueText, std::regex(R"(\{\.\.\.\d+ bytes\})"))) << top.valueText;
    EXPECT_FALSE(top.IsEditable());
    // Closed: a button, no children, until the user opens it.
    EXPECT_TRUE(tree.HasButton(rec));
    EXPECT_EQ(tree.ChildCount(rec), 0);

    tree.Expand(rec);
    std::vector<std::string> names;
    for (HWatchItem child : tree.Children(rec))
        names.push_back(tree.GetItemData(child)->name);
    EXPECT_EQ(
        names,
        (std::vector<std::string>{"c", "sc", "uc", "sh", "ush", "i", "ui", "ll", "ull", "f", "d", "flag",
                                  "lv", "bits", "nested", "ov", "text", "pointer", "callback"}));
    EXPECT_EQ(tree.Row({"rec", "c"}).valueText, "120 'x'");
    EXPECT_EQ(tree.Row({"rec", "c"}).typeText, "char");
    EXPECT_EQ(tree.Row({"rec", "flag"}).valueText, "1 'true'");
    EXPECT_EQ(tree.Row({"rec", "lv"}).valueText, "0 'MID'");
    EXPECT_EQ(tree.Row({"rec", "f"}).valueText, "-2.5000000");
    EXPECT_EQ(tree.Row({"rec", "pointer"}).valueText, Hex8(Symbols()["counter"]));
    EXPECT_EQ(tree.Row({"rec", "pointer"}).typeText, "int *");

    // A bit field: its storage unit's address, width and offset; its own width in Type.
    tree.Expand(tree.Find({"rec", "bits"}));
    struct {
        const char* name;
        const char* type;
        int offsetBig, offsetLittle;
        const char* value;
    } const fields[] = {{"a", "unsigned int :3", 0, 29, "7"},
                        {"b", "int :5", 3, 24, "-16"},
                        {"c", "unsigned int :12", 8, 12, "4095"},
                        {"d", "int :12", 20, 0, "-2048"}};
    for (const auto& field : fields) {
        SCOPED_TRACE(field.name);
        const _CWatchItem& row = tree.Row({"rec", "bits", field.name});
        const std::string expectedLocation = tree.Row({"rec", "bits"}).locationText + ":32-" +
            std::to_string(big ? field.offsetBig : field.offsetLittle);
        EXPECT_EQ(row.locationText, expectedLocation);
        EXPECT_EQ(row.typeText, field.type);
        EXPECT_EQ(row.valueText, field.value);
        EXPECT_EQ(row.location.type, SWatchLocation::TYPE_MEMORY);
        EXPECT_NE(row.location.bitSize, 0);
    }

    // A union: every member at the union's own address.
    tree.Expand(tree.Find({"rec", "ov"}));
    for (const char* member : {"word", "halves", "bytes"})
        EXPECT_EQ(tree.Row({"rec", "ov", member}).locationText, tree.Row({"rec", "ov"}).locationText)
            << member;
    EXPECT_EQ(tree.Row({"rec", "ov", "word"}).valueText, "16909060");
    EXPECT_EQ(tree.Row({"rec", "ov", "halves"}).typeText, "short unsigned int [2]");

    // An array of structures, and a pointer's target under "*".
    HWatchItem nested = tree.Find({"rec", "nested"});
    tree.Expand(nested);
    EXPECT_EQ(tree.ChildCount(nested), 2);
    EXPECT_EQ(tree.Row({"rec", "nested", "[1]"}).typeText, "inner");
    tree.Expand(tree.Find({"rec", "pointer"}));
    const _CWatchItem& pointee = tree.Row({"rec", "pointer", "*"});
    EXPECT_EQ(pointee.valueText, "-42");
    EXPECT_EQ(pointee.locationText, Hex8(Symbols()["counter"]));
    EXPECT_EQ(pointee.typeText, "int");

    // Enumerations: the enumerator after the number, none for a value without one.
    EXPECT_EQ(tree.GetItemData(Add("level_high"))->valueText, "7 'HIGH'");
    EXPECT_EQ(tree.GetItemData(Add("level_low"))->valueText, "-2 'LOW'");
    EXPECT_EQ(tree.GetItemData(Add("level_other"))->valueText, "5");
    EXPECT_EQ(tree.GetItemData(Add("negative"))->valueText, "-100 '.'");

    // A name that is nowhere still makes a row.
    const _CWatchItem& missing = *tree.GetItemData(Add("no_such_variable"));
    EXPECT_EQ(missing.name, "no_such_variable");
    EXPECT_EQ(missing.valueText, "Not found in scope");
    EXPECT_EQ(missing.locationText, "");
    EXPECT_EQ(missing.typeText, "");
    EXPECT_FALSE(missing.IsEditable());
}

TEST_P(WatchItemsTest, ChangedMarksBaseAndRebuiltRows)
{
    HWatchItem counter = Add("counter");
    HWatchItem rec = Add("rec");
    tree.Expand(rec);
    ReevaluateWatches(tree, tree.GetFirstChild(nullptr), &LookupGlobal);
    EXPECT_FALSE(tree.GetItemData(counter)->IsChanged());

    // A new value is marked; the next evaluation with the same value is not.
    memory->Write(Symbols()["counter"], 4, 7);
    ReevaluateWatches(tree, tree.GetFirstChild(nullptr), &LookupGlobal);
    EXPECT_TRUE(tree.GetItemData(counter)->IsChanged());
    EXPECT_EQ(tree.GetItemData(counter)->valueText, "7");
    memory->Write(Symbols()["rec"], 1, 'A');
    ReevaluateWatches(tree, tree.GetFirstChild(nullptr), &LookupGlobal);
    EXPECT_FALSE(tree.GetItemData(counter)->IsChanged());
    EXPECT_TRUE(tree.Row({"rec", "c"}).IsChanged());
    EXPECT_EQ(tree.Row({"rec", "c"}).valueText, "65 'A'");

    // Hex on the structure: every member, also members opened later; edit texts have no
    // annotation.
    SetWatchBase(tree, rec, true);
    EXPECT_EQ(tree.Row({"rec", "c"}).valueText, "0x41 'A'");
    EXPECT_EQ(tree.Row({"rec", "c"}).GetEditText(), "0x41");
    EXPECT_EQ(tree.Row({"rec", "sh"}).valueText, "0xFED4");
    tree.Expand(tree.Find({"rec", "bits"}));
    EXPECT_EQ(tree.Row({"rec", "bits", "a"}).valueText, "0x00000007");
    SetWatchBase(tree, tree.Find({"rec", "sh"}), false);
    ReevaluateWatches(tree, tree.GetFirstChild(nullptr), &LookupGlobal);
    EXPECT_EQ(tree.Row({"rec", "sh"}).valueText, "-300");
    EXPECT_EQ(tree.Row({"rec", "ush"}).valueText, "0xEA60");

    // The name resolves to another entry: the row loses its children, keeps its name and is
    // reported again as an aggregate (the button comes back).
    tree.GetItemData(rec)->entry = nullptr;
    ReevaluateWatches(tree, tree.GetFirstChild(nullptr), &LookupGlobal);
    EXPECT_EQ(tree.ChildCount(rec), 0);
    EXPECT_TRUE(tree.HasButton(rec));
    EXPECT_EQ(tree.GetItemData(rec)->name, "rec");
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, WatchItemsTest, ::testing::Values("values_le", "values_be"));

// --- The mediator alone ----------------------------------------------------------------------------

// An array row below which the engine is about to report `count` elements.
struct SArrayCase {
    uint32_t answer;
    int count;
    int first, shown;
};

TEST(WatchMediator, LargeArraysShowAWindowOf1024FromTheChosenIndex)
{
    const SArrayCase cases[] = {
        {4000, 5000, 4000, 1000}, {6000, 5000, 4999, 1},    {0, 5000, 0, 1024},
        {5000, 5000, 4999, 1},    {3976, 5000, 3976, 1024},
    };
    for (const SArrayCase& c : cases) {
        SCOPED_TRACE(c.answer);
        CPlainWatchTree tree;
        SWatchRecord record;
        record.name = "big";
        record.value.SetAggregate(20000);
        HWatchItem array = tree.InsertItem(nullptr, CreateWatchItem(record));
        tree.answer = c.answer;
        _CWatchMediator mediator(tree, array, nullptr, false);
        SArrayRange range{0, c.count};
        mediator.LimitArrayRange(&range);
        EXPECT_EQ(range.first, c.first);
        EXPECT_EQ(range.count, c.shown);
        EXPECT_EQ(tree.asked, 1);
        // Asked once: a re-evaluation keeps the window.
        _CWatchMediator again(tree, array, nullptr, false);
        SArrayRange second{0, c.count};
        again.LimitArrayRange(&second);
        EXPECT_EQ(second.first, c.first);
        EXPECT_EQ(tree.asked, 1);
        // Closed, the row asks again.
        tree.Collapse(array);
        _CWatchMediator reopened(tree, array, nullptr, false);
        SArrayRange third{0, c.count};
        reopened.LimitArrayRange(&third);
        EXPECT_EQ(tree.asked, 2);
    }
    // Small arrays and top-level reports are never limited.
    CPlainWatchTree tree;
    HWatchItem row = tree.InsertItem(nullptr, std::make_unique<_CWatchItem>());
    _CWatchMediator mediator(tree, row, nullptr, false);
    SArrayRange small{0, 1024};
    mediator.LimitArrayRange(&small);
    _CWatchMediator topLevel(tree, nullptr, nullptr, false);
    SArrayRange large{0, 5000};
    topLevel.LimitArrayRange(&large);
    EXPECT_EQ(small.count, 1024);
    EXPECT_EQ(large.count, 5000);
    EXPECT_EQ(tree.asked, 0);
}

TEST(WatchMediator, AnUnreadableRowKeepsItsChildrenShowingItsState)
{
    CPlainWatchTree tree;
    CDebugObject* entry = reinterpret_cast<CDebugObject*>(0x1000);
    _CWatchMediator first(tree, nullptr, nullptr, false);
    first.SetRecordName("s");
    first.SetObject(entry);
    first.SetByteSize(8);
    first.Emit();
    HWatchItem top = tree.GetFirstChild(nullptr);
    tree.Expand(top);  // no context: nothing is reported
    SWatchRecord member;
    member.name = "m";
    member.value.SetInt32(true, 5);
    member.location.SetMemory(0x100);
    tree.InsertItem(top, CreateWatchItem(member));
    ASSERT_EQ(tree.Row({"s", "m"}).locationText, "0x00000100");

    // Same entry, not available: the children stay and show the state.
    _CWatchMediator update(tree, nullptr, top, false);
    update.SetObject(entry);
    update.SetState(DebugValue::STATE_NOT_AVAILABLE);
    update.Emit();
    EXPECT_EQ(tree.ChildCount(top), 1);
    EXPECT_EQ(tree.Row({"s"}).valueText, "Not Available");
    EXPECT_EQ(tree.Row({"s", "m"}).valueText, "Not Available");
    EXPECT_EQ(tree.Row({"s", "m"}).locationText, "");
    EXPECT_FALSE(tree.Row({"s"}).IsChanged());

    // An unnamed member is "/unnamed/"; a top-level row keeps the name it was added with.
    _CWatchMediator names(tree, top, tree.GetFirstChild(top), false);
    names.SetName(nullptr);
    names.Emit();
    EXPECT_EQ(tree.Row({"s", "m"}).name, "m");
    _CWatchMediator fresh(tree, top, nullptr, false);
    fresh.SetName(nullptr);
    fresh.Emit();
    EXPECT_NE(tree.Find({"s", "/unnamed/"}), nullptr);

    // A register-held value that is unavailable shows "Value Undefined".
    _CWatchMediator undefined(tree, nullptr, nullptr, false);
    undefined.SetRecordName("r");
    VariableLocation nowhere;
    undefined.SetRegisterLocation(&nowhere, false);
    undefined.SetInt32Value(true, 1);
    undefined.Emit();
    EXPECT_EQ(tree.Row({"r"}).valueText, "Value Undefined");
}

}  // namespace
