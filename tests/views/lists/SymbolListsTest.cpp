// The function tree, the global list and the symbol list of the fixture programs against
// sh4-linux-gnu-nm, and the lists' sorting, de-duplication and look-ups.

#include "debuginfo/ProgramFixture.h"
#include "support/KernelImage.h"
#include "support/RequiredTool.h"

#include "views/lists/core/SymbolLists.h"

#include "debuginfo/AccessLayer.h"
#include "debuginfo/SymbolIndex.h"
#include "execution/BreakTable.h"
#include "foundation/Progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <tuple>

namespace {

// Checks the models behind the function tree, the global list and the symbol list on real programs
// and on hand-made rows. Symbols read from nm are reduced to name, address and size and compared
// as sets with what the models give. The models draw on a symbol index that belongs to the loaded
// program, so tests load a program first, then rebuild the globals, and after them the symbols,
// which are built from the globals. The later tests drop that index or advance it in slices to
// show that the rows do not depend on how the walk was made.
struct SNmSymbol {
    std::string name;
    uint32_t address = 0;
    uint32_t size = 0;
    // Orders by all three fields, so equal names at different addresses, such as statics of two
    // units, stay separate in a set.
    bool operator<(const SNmSymbol& o) const
    {
        return std::tie(name, address, size) < std::tie(o.name, o.address, o.size);
    }
    bool operator==(const SNmSymbol& o) const = default;
};

// The sized symbols of nm whose type letter is among the given ones; function-local statics
// ("calls.0") are not file-scope variables and are left out.
std::set<SNmSymbol> NmSymbols(const std::string& path, const std::string& types)
{
    std::string output;
    // A failed command is reported but does not stop here; the set is then built from whatever
    // output there is.
    EXPECT_TRUE(fixture::RunCommand("sh4-linux-gnu-nm -S '" + path + "'", output));
    std::set<SNmSymbol> symbols;
    for (const std::string& line : fixture::Lines(output)) {
        const std::vector<std::string> words = fixture::Words(line);
        // With -S a sized symbol has four words, address, size, type letter and name, as in
        // "8c001114 00000020 T main". A symbol without a size has fewer and is dropped.
        if (words.size() != 4 || types.find(words[2]) == std::string::npos ||
            words[3].find('.') != std::string::npos)
            continue;
        symbols.insert({words[3], static_cast<uint32_t>(std::stoul(words[0], nullptr, 16)),
                        static_cast<uint32_t>(std::stoul(words[1], nullptr, 16))});
    }
    return symbols;
}

std::string Lower(std::string text)
{
    // The cast matters for bytes from 0x80 up, as in UTF-8 names: a negative char passed to
    // tolower is undefined behaviour.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

class SymbolListsTest : public ::testing::Test {
protected:
    // Selects the core again for each test, since a test may leave another one selected.
    void SetUp() override
    {
        SelectProgramSlot(SLOT_CPU0);
        UnloadAllPrograms();
    }
    void TearDown() override { UnloadAllPrograms(); }
    static void Load(const std::string& name)
    {
        UnloadAllPrograms();
        LoadProgramFile(GetNullProgressMonitor(), fixture::ProgramPath(name).c_str());
    }
};

TEST_F(SymbolListsTest, ListsOfEveryFixtureEqualNm)
{
    if (!fixture::HaveTool("sh4-linux-gnu-nm"))
        TEVRIN_SKIP_WITHOUT("sh4-linux-gnu-nm missing");
    for (const std::string& program : fixture::ProgramNames()) {
        SCOPED_TRACE(program);
        Load(program);
        const std::string path = fixture::ProgramPath(program);

        // Functions: every C function once, under units sorted by label with case ignored.
        CFunctionTreeModel tree;
        tree.Rebuild(true);
        std::set<SNmSymbol> functions;
        for (const SFunctionUnit& unit : tree.Units())
            for (const SFunctionEntry& function : unit.functions) {
                EXPECT_EQ(function.AddressText().size(), 8u);
                const int image = CFunctionTreeModel::FunctionImage(function);
                EXPECT_EQ(image, function.scopeKind == 3 ? IMAGE_STATIC : IMAGE_EXTERNAL);
                // The size is left at 0 here and cleared in the nm symbols below, so functions are
                // compared by name and address alone.
                functions.insert({function.name, function.address, 0});
            }
        std::set<SNmSymbol> expectedFunctions;
        for (SNmSymbol symbol : NmSymbols(path, "tT")) {
            symbol.size = 0;
            expectedFunctions.insert(symbol);
        }
        // Set equality fails both for a function the tree lacks and for one nm does not know.
        EXPECT_EQ(functions, expectedFunctions);
        // Units with equal labels may stand in either order, because the comparison is strictly
        // less.
        EXPECT_TRUE(std::is_sorted(tree.Units().begin(), tree.Units().end(),
                                   [](const SFunctionUnit& a, const SFunctionUnit& b) {
                                       return Lower(a.Label()) < Lower(b.Label());
                                   }));

        // Globals: names, addresses and sizes, one row each, by address.
        CGlobalListModel globals;
        globals.Rebuild(true);
        std::set<SNmSymbol> variables;
        for (const SGlobalItem& row : globals.Rows()) {
            // The insertion fails for a row whose name, address and size were all seen before,
            // which is how a repeated row is caught.
            EXPECT_TRUE(variables.insert({row.name, row.address, row.size}).second) << row.name;
            EXPECT_EQ(row.AddressText(), FormatAddress(row.address));
        }
        // The letters select uninitialized, initialized and read-only data, lower case for local
        // symbols and upper case for global ones.
        EXPECT_EQ(variables, NmSymbols(path, "bBdDrR"));
        EXPECT_TRUE(
            std::is_sorted(globals.Rows().begin(), globals.Rows().end(),
                           [](const SGlobalItem& a, const SGlobalItem& b) { return a.address < b.address; }));

        // Symbols: the fixtures have no labels, so the globals again, with their value classes.
        CSymbolListModel symbols;
        symbols.Rebuild(true, globals);
        // Fatal on a mismatch, because the loop indexes both lists with the same i.
        ASSERT_EQ(symbols.Rows().size(), globals.Rows().size());
        for (size_t i = 0; i < symbols.Rows().size(); ++i) {
            const SSymbolItem& row = symbols.Rows()[i];
            EXPECT_EQ(row.name, globals.Rows()[i].name);
            EXPECT_EQ(row.address, globals.Rows()[i].address);
            EXPECT_EQ(row.typeText, globals.Rows()[i].typeText);
            EXPECT_EQ(row.valueClass, globals.Rows()[i].valueClass);
            std::string name;
            EXPECT_TRUE(symbols.FindNameByAddress(name, row.address));
            EXPECT_EQ(name, row.name);
        }
    }
}

// The lists are filled from one walk over the debug information, kept with each program: each list
// must follow the program of the current core, after a new load and after a change of core.
TEST_F(SymbolListsTest, IndexFollowsTheCurrentProgram)
{
    // Builds a new model on each call, so the result reflects the current program and not rows
    // kept from an earlier call.
    const auto globalNames = [] {
        CGlobalListModel globals;
        globals.Rebuild(true);
        std::vector<std::string> names;
        for (const SGlobalItem& row : globals.Rows())
            names.push_back(row.name + "@" + row.AddressText() + ":" + row.typeText);
        return names;
    };
    const auto functionCount = [] {
        CFunctionTreeModel tree;
        tree.Rebuild(true);
        size_t n = 0;
        for (const SFunctionUnit& unit : tree.Units())
            n += unit.functions.size();
        return n;
    };
    // Drops the index and asks for the rows again, which forces a new walk; equal results show
    // that the kept index had not gone stale.
    const auto walkedAgain = [&] {
        DropProgramSymbolIndex();
        EXPECT_FALSE(HasProgramSymbolIndex());
        return globalNames();
    };

    Load("values_le");
    // Loading alone builds no index; the first Rebuild does, as the check after it shows.
    EXPECT_FALSE(HasProgramSymbolIndex()) << "a small program is walked on the first request";
    const std::vector<std::string> values = globalNames();
    EXPECT_TRUE(HasProgramSymbolIndex());
    const size_t valueFunctions = functionCount();
    EXPECT_EQ(walkedAgain(), values);

    Load("le_O0");
    const std::vector<std::string> program = globalNames();
    EXPECT_NE(program, values) << "a new load is walked again";
    EXPECT_EQ(walkedAgain(), program);

    // The same program loaded again gives the same rows.
    Load("le_O0");
    EXPECT_EQ(globalNames(), program);

    // Another core with its own program, then back.
    SelectProgramSlot(SLOT_CPU1);
    // Loads directly instead of through Load, which would unload the program of the first core
    // that is needed again below.
    LoadProgramFile(GetNullProgressMonitor(), fixture::ProgramPath("values_le").c_str());
    EXPECT_EQ(globalNames(), values);
    EXPECT_EQ(functionCount(), valueFunctions);
    // No reload here: the first core's rows must come back from the program it still holds.
    SelectProgramSlot(SLOT_CPU0);
    EXPECT_EQ(globalNames(), program);

    // Without a program on the core the lists stay empty.
    UnloadAllPrograms();
    EXPECT_TRUE(globalNames().empty());
    EXPECT_EQ(functionCount(), 0u);
}

TEST_F(SymbolListsTest, ValueClassesTypesAndLookups)
{
    Load("values_le");
    CGlobalListModel globals;
    globals.Rebuild(true);
    CSymbolListModel symbols;
    symbols.Rebuild(true, globals);
    const auto symbol = [&](const std::string& name) {
        const auto& rows = symbols.Rows();
        const auto found =
            std::find_if(rows.begin(), rows.end(), [&](const SSymbolItem& row) { return row.name == name; });
        // An unknown name gives value class -1, so a missing variable fails the comparisons below
        // without dereferencing end().
        return found == rows.end() ? SSymbolItem{0, "", -1, ""} : *found;
    };
    EXPECT_EQ(symbol("pi").valueClass, 5) << "double";
    EXPECT_EQ(symbol("ratio").valueClass, 4) << "float";
    EXPECT_EQ(symbol("big").valueClass, 3);
    EXPECT_EQ(symbol("counter").valueClass, 2);
    EXPECT_EQ(symbol("rec_pointer").valueClass, 6);

    const SGlobalItem* counter = globals.FindGlobal("counter");
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->address, symbol("counter").address);
    EXPECT_EQ(globals.FindGlobal("no_such_variable"), nullptr);
    // An empty name is a miss like an unknown one, and both give a null pointer.
    EXPECT_EQ(globals.FindGlobal(""), nullptr);

    // Without a program every list is empty and finds nothing.
    UnloadAllPrograms();
    CFunctionTreeModel tree;
    tree.Rebuild(true);
    // Both lists still hold rows of values_le, so this also checks that a rebuild clears old rows
    // even when the flag is true but no program is loaded.
    globals.Rebuild(true);
    symbols.Rebuild(true, globals);
    EXPECT_TRUE(tree.Units().empty());
    EXPECT_TRUE(globals.Rows().empty());
    EXPECT_TRUE(symbols.Rows().empty());
    // A failed look-up must leave the caller's string untouched.
    std::string name = "kept";
    EXPECT_FALSE(symbols.FindNameByAddress(name, 0));
    EXPECT_EQ(name, "kept");
    Load("values_le");
    // The reverse case: a program is loaded, but the flag is false, and the flag wins.
    globals.Rebuild(false);
    EXPECT_TRUE(globals.Rows().empty()) << "no program on this core";
}

TEST_F(SymbolListsTest, SortingIsStableAndByColumn)
{
    // Rows of equal keys keep their relative order; the type column sorts nothing.
    const std::vector<SSymbolItem> rows = {
        {0x8C000010, "beta", 0, "int"},   {0x8C000004, "alpha", 0, "char"},
        {0x8C000010, "Alpha", 2, "int"},  {0x8C000004, "\xC3\xA9t\xC3\xA9", 0, ""},
        {0xFFFFFFF0, "zeta", 6, "int *"}, {0x00000000, "beta", 1, ""},
    };
    CSymbolListModel symbols;
    symbols.SetRows(rows);
    // A refused column returns false and leaves the order alone, so the first row is still the
    // first one given.
    EXPECT_FALSE(symbols.SortByColumn(2));
    EXPECT_EQ(symbols.Rows()[0].name, "beta");

    const auto names = [&] {
        std::vector<std::string> out;
        for (const SSymbolItem& row : symbols.Rows())
            out.push_back(row.name + "@" + row.AddressText());
        return out;
    };
    // Addresses compare as unsigned, which puts FFFFFFF0 last. At 8C000010 "beta" stays before
    // "Alpha" as in the input, so the name does not break ties.
    ASSERT_TRUE(symbols.SortByColumn(1));
    EXPECT_EQ(names(),
              (std::vector<std::string>{"beta@00000000", "alpha@8C000004", "\xC3\xA9t\xC3\xA9@8C000004",
                                        "beta@8C000010", "Alpha@8C000010", "zeta@FFFFFFF0"}));
    std::string name;
    ASSERT_TRUE(symbols.FindNameByAddress(name, 0x8C000010));
    EXPECT_EQ(name, "beta");

    // Starts from the address order, hence beta@00000000 before beta@8C000010, the reverse of the
    // input. "Alpha" moves ahead of "alpha", so names differing in case are not equal keys, and
    // the UTF-8 name with lead byte C3 sorts after "zeta".
    ASSERT_TRUE(symbols.SortByColumn(0));
    EXPECT_EQ(names(),
              (std::vector<std::string>{"Alpha@8C000010", "alpha@8C000004", "beta@00000000", "beta@8C000010",
                                        "zeta@FFFFFFF0", "\xC3\xA9t\xC3\xA9@8C000004"}));
    ASSERT_TRUE(symbols.FindNameByAddress(name, 0x8C000010));
    EXPECT_EQ(name, "Alpha") << "the first row with the address in the new order";
    ASSERT_TRUE(symbols.FindNameByAddress(name, 0x8C000004));
    EXPECT_EQ(name, "alpha");
    // This address lies between two rows; the look-up needs an exact match and does not fall back
    // to the nearest symbol.
    EXPECT_FALSE(symbols.FindNameByAddress(name, 0x8C000008));

    // Sorting twice by the same key changes nothing (equal keys compare equal).
    const std::vector<std::string> once = names();
    symbols.SortByColumn(0);
    EXPECT_EQ(names(), once);

    // The global list follows the same rules; its rows are filled in directly, without a program.
    CGlobalListModel globals;
    for (const SSymbolItem& row : rows)
        globals.Rows().push_back({row.address, row.name, row.typeText});
    EXPECT_FALSE(globals.SortByColumn(2));
    EXPECT_EQ(globals.Rows()[0].name, "beta");
    globals.SortByColumn(0);
    EXPECT_EQ(globals.Rows()[0].name, "Alpha");
    EXPECT_EQ(globals.Rows().back().name, "\xC3\xA9t\xC3\xA9");
}

TEST_F(SymbolListsTest, DuplicatesKeepTheEntryWithASize)
{
    Load("le_O0");
    CGlobalListModel program;
    program.Rebuild(true);
    const SGlobalItem* counter = program.FindGlobal("global_counter");
    ASSERT_NE(counter, nullptr);
    ASSERT_EQ(counter->size, 4u);
    // A copy, from which the rows below are made: the declaration shares its address and name, the
    // overlay only its address.
    const SGlobalItem sized = *counter;
    SGlobalItem declaration = sized;  // the same variable as another unit declares it
    declaration.size = 0;
    declaration.typeText = "declared";
    const SGlobalItem overlay{sized.address, "overlay", ""};

    // Runs both orders, because the row of size 4 must win over the one of size 0 whether it comes
    // first or second.
    for (const bool sizedFirst : {true, false}) {
        SCOPED_TRACE(sizedFirst);
        CGlobalListModel globals;
        if (sizedFirst)
            globals.Rows() = {sized, declaration, overlay};
        else
            globals.Rows() = {declaration, sized, overlay};
        globals.RemoveDuplicates();
        ASSERT_EQ(globals.Rows().size(), 2u) << "a variable at the same address with another name stays";
        EXPECT_EQ(globals.Rows()[0].size, 4u);
        // The type text shows that the sized row survived as a whole, not merely its size.
        EXPECT_EQ(globals.Rows()[0].typeText, sized.typeText);
        EXPECT_EQ(globals.Rows()[1].name, "overlay");
    }
    // Names differing only in case are different variables.
    CGlobalListModel globals;
    // The two "a" rows are equal in address and name but separated by "A", so nothing is removed.
    // Equal rows must be adjacent before RemoveDuplicates can merge them.
    globals.Rows() = {{4, "a", ""}, {4, "A", ""}, {4, "a", "x"}};
    globals.RemoveDuplicates();
    EXPECT_EQ(globals.Rows().size(), 3u) << "only neighbours are compared";
    globals.Rows() = {{4, "a", ""}, {4, "a", "x"}, {4, "a", "y"}};
    globals.RemoveDuplicates();
    ASSERT_EQ(globals.Rows().size(), 1u);
    EXPECT_EQ(globals.Rows()[0].typeText, "y") << "without sizes the last one stays";
}

TEST_F(SymbolListsTest, FunctionUnitsOverlaysAndIncludes)
{
    Load("le_O0");
    CFunctionTreeModel tree;
    tree.Rebuild(true);
    ASSERT_FALSE(tree.Units().empty());
    // Points into the tree's own units, so the tree must not be rebuilt while it is in use. The
    // marking further down is seen through it.
    const SFunctionUnit* mainUnit = nullptr;
    for (const SFunctionUnit& unit : tree.Units())
        for (const SFunctionEntry& function : unit.functions)
            if (function.name == "main")
                mainUnit = &unit;
    ASSERT_NE(mainUnit, nullptr);
    EXPECT_EQ(mainUnit->Label(), "main.c");
    // The search result is dereferenced without an end check, since this unit was picked for
    // containing "main".
    const uint32_t mainAddress =
        std::find_if(mainUnit->functions.begin(), mainUnit->functions.end(), [](auto& f) {
            return f.name == "main";
        })->address;

    EXPECT_EQ(CFunctionTreeModel::BreakOverlay(mainAddress), OVERLAY_NONE) << "no breakpoint table entry";

    // Includes: never the main file, never an empty path, only the first 100 entries.
    const int unit = mainUnit->unitIndex;
    for (const auto& [index, name] : CFunctionTreeModel::IncludeFiles(unit)) {
        EXPECT_NE(index, GetUnitMainFileIndex(unit));
        // The limit applies to the file's index in the unit, not to the number of names returned.
        EXPECT_LT(index, 100);
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(name.find('/'), std::string::npos);
    }
    // Unit indexes out of range, below and above, give an empty list.
    EXPECT_TRUE(CFunctionTreeModel::IncludeFiles(-1).empty());
    EXPECT_TRUE(CFunctionTreeModel::IncludeFiles(10000).empty());

    // A missing main file marks its unit only when no path was found.
    tree.MarkSourceFileMissing(unit, GetUnitMainFileIndex(unit), "/somewhere/main.c");
    EXPECT_EQ(CFunctionTreeModel::UnitImage(*mainUnit), IMAGE_UNIT);
    // An empty path means that the file was not found, so the image changes; the call before it
    // had a path and left the unit unmarked.
    tree.MarkSourceFileMissing(unit, GetUnitMainFileIndex(unit), "");
    EXPECT_EQ(CFunctionTreeModel::UnitImage(*mainUnit), IMAGE_UNIT_MISSING);

    SFunctionUnit windows;
    windows.path = "C:\\work\\src\\Main.C";
    EXPECT_EQ(windows.Label(), "Main.C");
    // A drive letter without a backslash also ends the directory part, and the label keeps the
    // case of the file name.
    windows.path = "d:file.c";
    EXPECT_EQ(windows.Label(), "file.c");
}

}  // namespace

// The load of a large program reads none of its units for the lists: the index is walked a slice
// of units at a time afterwards, the function tree growing with it into the tree a whole walk
// fills, and the lists filled from it equal the lists of a walk made on request.
TEST_F(SymbolListsTest, KernelImageIndexWalkedInSlicesAfterLoad)
{
    const std::string kernel = UnpackedKernelImagePath();
    if (kernel.empty())
        TEVRIN_SKIP_WITHOUT("the packed kernel image is missing");
    UnloadAllPrograms();
    LoadProgramFile(GetNullProgressMonitor(), kernel.c_str());
    EXPECT_FALSE(HasProgramSymbolIndex());
    // No unit has been parsed yet, so the load itself did not read ahead for the lists.
    EXPECT_EQ(GetCurrentUnitList()->GetParseCount(), 0u);

    // Flattens units and functions into one sequence, so a comparison covers order and nesting as
    // well as content.
    const auto treeRows = [](const std::vector<SFunctionUnit>& units) {
        std::vector<std::string> rows;
        for (const SFunctionUnit& unit : units) {
            rows.push_back(unit.path);
            for (const SFunctionEntry& function : unit.functions)
                rows.push_back(function.name + "@" + function.AddressText() + "/" +
                               std::to_string(function.scopeKind) + function.displayName);
        }
        return rows;
    };
    // The tree grown slice by slice, followed insertion by insertion as a view would.
    CFunctionTreeModel grown;
    std::vector<std::string> followed;
    // The position is valid at the moment of the insertion, so the calls must be replayed in
    // order: a later unit can push earlier ones down.
    const auto follow = [&](size_t position, const SFunctionUnit& unit) {
        followed.insert(followed.begin() + static_cast<std::ptrdiff_t>(position), unit.path);
    };
    grown.Start(true, follow);
    int slices = 0;
    int32_t indexed = 0, total = 0;
    // Returns true once the walk is complete. The body therefore runs only after unfinished
    // slices, each of which must have made progress.
    while (!AdvanceProgramSymbolIndex(std::chrono::milliseconds(5))) {
        ++slices;
        int32_t now = 0;
        GetProgramSymbolIndexProgress(now, total);
        EXPECT_GT(now, indexed);
        indexed = now;
        EXPECT_FALSE(HasProgramSymbolIndex());
        grown.Grow(follow);
    }
    // The last slice ends the loop before its body runs, so its units are still to be added here.
    grown.Grow(follow);
    EXPECT_GT(slices, 3);
    GetProgramSymbolIndexProgress(indexed, total);
    EXPECT_EQ(indexed, total);
    ASSERT_TRUE(HasProgramSymbolIndex());
    std::vector<std::string> paths;
    for (const SFunctionUnit& unit : grown.Units())
        paths.push_back(unit.path);
    // The replayed insertions give the model's final order, so a view that follows them needs no
    // reload.
    EXPECT_EQ(followed, paths);

    const auto fill = [&] {
        CGlobalListModel globals;
        globals.Rebuild(true);
        CSymbolListModel symbols;
        symbols.Rebuild(true, globals);
        CFunctionTreeModel tree;
        tree.Rebuild(true);
        std::vector<std::string> rows;
        for (const SSymbolItem& row : symbols.Rows())
            rows.push_back(row.name + "@" + row.AddressText() + ":" + row.typeText + "/" +
                           std::to_string(row.valueClass));
        // The tree rows go last, so that they can be compared on their own from the end of the
        // result.
        for (const std::string& row : treeRows(tree.Units()))
            rows.push_back(row);
        return rows;
    };
    const std::vector<std::string> walked = fill();
    EXPECT_GT(walked.size(), 30000u);
    const std::vector<std::string> tree = treeRows(grown.Units());
    // Compares the grown tree with the last tree.size() rows of the full result, which must be at
    // least that long.
    EXPECT_TRUE(
        std::equal(tree.begin(), tree.end(), walked.end() - static_cast<std::ptrdiff_t>(tree.size())));
    // Without the sliced index, fill has to walk the whole program on request, and every row must
    // come out the same.
    DropProgramSymbolIndex();
    EXPECT_EQ(fill(), walked);
}
