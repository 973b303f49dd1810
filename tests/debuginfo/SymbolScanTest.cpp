// The symbol lists' index read by the scan of each unit's bytes against the same index reported from
// the units' entries: every function, global variable and label, field by field, on the fixture
// programs, on programs built here for the cases the scan must read as the entries do (or leave to
// them), and on the kernel image; and the kernel image's index against its symbol table.

#include "ProgramFixture.h"
#include "support/KernelImage.h"
#include "support/RequiredTool.h"

#include "debuginfo/AccessLayer.h"
#include "debuginfo/CompilationUnit.h"
#include "debuginfo/SymbolIndex.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// One line per item of the index, in its order.
std::vector<std::string> Lines(const SProgramSymbolIndex& index)
{
    std::vector<std::string> lines;
    for (const SIndexedUnit& unit : index.units) {
        lines.push_back("unit " + std::to_string(unit.unitIndex) + " " + unit.path + " " +
                        (unit.functionsRead ? "read" : "unread"));
        for (const SIndexedFunction& function : unit.functions)
            lines.push_back("  function " + function.name + " @" + std::to_string(function.address) +
                            " scope " + std::to_string(function.scopeKind) + " display '" +
                            function.displayName + "'");
    }
    auto symbols = [&](const char* kind, const std::vector<SIndexedSymbol>& items) {
        for (const SIndexedSymbol& item : items)
            lines.push_back(std::string(kind) + " " + item.name + " @" + std::to_string(item.address) +
                            " type '" + item.typeText + "' entry " + std::to_string(item.hasEntry) +
                            " size " + std::to_string(item.size) + " class " +
                            std::to_string(item.valueClass));
    };
    symbols("global", index.variables);
    symbols("label", index.labels);
    return lines;
}

// The current program's index as the units' entries report it: each unit is read before the walk
// reaches it (the scan leaves a read unit to its entries) and given back after.
SProgramSymbolIndex IndexFromEntries()
{
    DropProgramSymbolIndex();
    CCompilationUnitList& units = *GetCurrentUnitList();
    int32_t indexed = 0, total = 0;
    for (GetProgramSymbolIndexProgress(indexed, total); indexed < total;
         GetProgramSymbolIndexProgress(indexed, total)) {
        CCompilationUnit& unit = units[indexed];
        const bool wasRead = unit.IsParsed();
        const uint32_t before = units.GetParseCount();
        units.ParsedUnit(indexed);
        AdvanceProgramSymbolIndex(std::chrono::microseconds(0));
        if (!wasRead && units.GetParseCount() == before + 1)
            unit.Release();
    }
    return GetProgramSymbolIndex();
}

// Loads the program into CPU0's slot, indexes it by the scan, then from the entries, and compares
// the two; returns the units whose entries the scan's walk read (those it left to them).
uint32_t ExpectScanEqualsEntries(const std::string& path)
{
    SCOPED_TRACE(path);
    UnloadAllPrograms();
    LoadProgramFile(GetNullProgressMonitor(), path.c_str());
    CCompilationUnitList& units = *GetCurrentUnitList();
    const uint32_t before = units.GetParseCount();
    const std::vector<std::string> scanned = Lines(GetProgramSymbolIndex());
    const uint32_t left = units.GetParseCount() - before;
    const std::vector<std::string> reported = Lines(IndexFromEntries());
    EXPECT_EQ(scanned.size(), reported.size());
    for (size_t i = 0; i < std::min(scanned.size(), reported.size()); ++i)
        if (scanned[i] != reported[i]) {
            ADD_FAILURE() << "item " << i << ":\n  scanned:  " << scanned[i]
                          << "\n  reported: " << reported[i];
            break;
        }
    UnloadAllPrograms();
    return left;
}

class SymbolScanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetSharedProgramMode(false);
        SelectProgramSlot(SLOT_CPU0);
        UnloadAllPrograms();
    }
    void TearDown() override { UnloadAllPrograms(); }
};

TEST_F(SymbolScanTest, FixtureProgramsGiveTheEntriesLists)
{
    for (const std::string& name : fixture::ProgramNames())
        EXPECT_EQ(ExpectScanEqualsEntries(fixture::ProgramPath(name)), 0u) << name;
    for (const char* name : {"sh/values_le", "sh/values_be", "callstack/stack_O0", "callstack/stack_O2",
                             "float/float_le_O2", "float/float_be_O0"})
        EXPECT_EQ(ExpectScanEqualsEntries(std::string(TEVRIN_FIXTURES) + "/" + name), 0u) << name;
    // A C++ program is left to the entries (scope prefixes, members, references).
    EXPECT_GT(ExpectScanEqualsEntries(std::string(TEVRIN_FIXTURES) + "/cxx/shapes_O0"), 0u);
}

// The types a global can have in C, declarations completed later, an inline function's copies,
// labels in blocks, at -O0 and -O2 (with and without public names); a unit with a function inside
// a function is left to the entries, the others are scanned.
TEST_F(SymbolScanTest, BuiltProgramsGiveTheEntriesLists)
{
    if (!fixture::HaveTool("sh4-linux-gnu-gcc"))
        TEVRIN_SKIP_WITHOUT("sh4-linux-gnu-gcc is not installed");
    const fs::path dir = fs::path(TEVRIN_BINARY_DIR) / "symbol-scan-test";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "kinds.c") << R"(
typedef struct point { int x, y; } point_t;
struct opaque;
enum colour { RED, GREEN = 300 };
typedef int (*handler_t)(int, char);
extern int declared_later[];
int declared_later[4] = {1, 2, 3, 4};
extern const char *const names[2];
const char *const names[2] = {"a", "b"};
volatile unsigned long long ticks;
const volatile short cv_short = 3;
point_t origin;
struct { int a; union { char c; float f; } u; } anonymous_pair;
union { int i; float f; } anonymous_union;
enum { ALPHA, BETA } anonymous_enum;
enum colour colour_value = GREEN;
enum small { TINY } __attribute__((packed)) small_enum;
struct opaque *opaque_pointer;
handler_t handlers[3];
int (*(*table_pointer)[2])(void);
char matrix[2][3][4];
double real_value = 1.5;
float single_value;
_Bool flag_value;
long double long_double_value;
void (*callback)(void);
char *(*string_maker)(const char *, ...);
static int static_counter;
static const int squares[] = {0, 1, 4, 9};
int *const constant_pointer = &static_counter;
struct point points[2];
point_t *point_pointers[2];
struct bits { unsigned a : 3, b : 5; } bit_fields;
char empty_tail[0];
const void *untyped;
static inline int helper(int v) { return v * 3 + static_counter; }
int (*helper_pointer)(int) = helper;
static int __attribute__((noinline)) count_down(int n)
{
    int total = 0;
again:
    total += n;
    if (--n > 0)
        goto again;
    {
        int i = 0;
    inner:
        i++;
        if (i < n)
            goto inner;
        total += i;
    }
    return total;
}
int use_all(int n)
{
    static int calls;
    calls++;
    return count_down(n) + helper(n) + squares[n & 3] + calls;
}
)";
    std::ofstream(dir / "nested.c") << R"(
int nested_total;
int outer_with_nested(int v)
{
    int __attribute__((noinline)) twice(int w) { return w * 2 + nested_total; }
    return twice(v) + 1;
}
)";
    std::ofstream(dir / "start.c") << R"(
int use_all(int n);
int outer_with_nested(int v);
void _start(void) { use_all(3); outer_with_nested(2); }
)";
    for (const std::string options : {"-O0", "-O2", "-O2 -gpubnames", "-O1"}) {
        SCOPED_TRACE(options);
        const std::string program = (dir / "program").string();
        std::string output;
        ASSERT_TRUE(fixture::RunCommand(
            "cd '" + dir.string() + "' && sh4-linux-gnu-gcc -gdwarf-2 " + options +
                " -ffreestanding -fno-builtin -fno-asynchronous-unwind-tables -nostdlib -static"
                " -Wl,--build-id=none -Wl,--no-warn-rwx-segments -Wl,-T,'" +
                std::string(TEVRIN_FIXTURES) + "/sh/fixture.ld' -o program kinds.c nested.c start.c -lgcc",
            output))
            << output;
        // Only the unit with the nested function is read through its entries.
        EXPECT_EQ(ExpectScanEqualsEntries(program), 1u);
    }
}

// The kernel image: the same lists as its entries give, with no unit's entries read, and every
// function and global of the lists in its symbol table at that address (under the name or a
// copy's "name.suffix"), except a variable of a section the link left out (at 0) and a weak
// function another definition replaced (its code is there without a symbol); nearly every global
// function of the symbol table is in the lists.
TEST_F(SymbolScanTest, KernelImageGivesTheEntriesListsAndItsSymbolTable)
{
    const std::string path = UnpackedKernelImagePath();
    if (path.empty())
        TEVRIN_SKIP_WITHOUT("the kernel image of ../shared/data is not available");
    if (!fixture::HaveTool("sh4-linux-gnu-nm"))
        TEVRIN_SKIP_WITHOUT("sh4-linux-gnu-nm missing");
    EXPECT_EQ(ExpectScanEqualsEntries(path), 0u);

    std::string nm;
    ASSERT_TRUE(fixture::RunCommand("sh4-linux-gnu-nm --defined-only '" + path + "'", nm));
    std::map<uint32_t, std::set<std::string>> byAddress;
    std::set<std::string> globalFunctions;
    std::istringstream in(nm);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string value, type, name;
        if (!(fields >> value >> type >> name))
            continue;
        byAddress[static_cast<uint32_t>(std::stoul(value, nullptr, 16))].insert(name);
        if (type == "T")
            globalFunctions.insert(name);
    }
    std::set<std::string> named;
    for (const auto& [address, names] : byAddress)
        named.insert(names.begin(), names.end());
    auto inSymbolTable = [&](const std::string& name, uint32_t address) {
        if (address == 0)
            return true;
        auto found = byAddress.find(address);
        if (found == byAddress.end())
            return named.count(name) > 0;
        for (const std::string& symbol : found->second)
            if (symbol == name || symbol.rfind(name + ".", 0) == 0)
                return true;
        return false;
    };

    LoadProgramFile(GetNullProgressMonitor(), path.c_str());
    const SProgramSymbolIndex& index = GetProgramSymbolIndex();
    std::set<std::string> listed;
    size_t functions = 0;
    for (const SIndexedUnit& unit : index.units)
        for (const SIndexedFunction& function : unit.functions) {
            ++functions;
            listed.insert(function.name);
            EXPECT_TRUE(inSymbolTable(function.name, function.address))
                << function.name << " @" << function.address;
        }
    for (const SIndexedSymbol& variable : index.variables)
        EXPECT_TRUE(inSymbolTable(variable.name, variable.address))
            << variable.name << " @" << variable.address;
    size_t missing = 0;
    for (const std::string& name : globalFunctions)
        missing += listed.count(name) == 0;
    EXPECT_GT(functions, 17000u);
    EXPECT_GT(index.variables.size(), 12000u);
    // Those missing are assembly code and the linker's: about one in twenty of the global functions.
    EXPECT_LT(missing * 100, globalFunctions.size() * 8) << missing << " of " << globalFunctions.size();
}

}  // namespace
