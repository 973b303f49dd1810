// The kernel image of the shared data folder in the kernel slot: the line of start_kernel and the
// variables of schedule, against gdb; in a program slot, as the window reads it: functions' lines
// and addresses and globals' types and addresses, against gdb.

#include "ProgramFixture.h"
#include "support/RequiredTool.h"

#include "debuginfo/AccessLayer.h"
#include "debuginfo/Entries.h"
#include "debuginfo/LineProgram.h"
#include "debuginfo/SymbolIndex.h"
#include "foundation/Path.h"
#include "support/KernelImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>

namespace {

std::string KernelPath() { return UnpackedKernelImagePath(); }

void CollectVariables(CDebugObject* scope, std::set<std::string>& names)
{
    for (int32_t i = 0; i < scope->GetChildCount(); ++i) {
        CDebugObject* child = scope->GetChild(i);
        if (child->tag == DW_TAG_FormalParameter || child->tag == DW_TAG_Variable) {
            if (const char* name = GetEntryName(child))
                names.insert(name);
        }
    }
}

TEST(KernelAccess, StartKernelLineAndScheduleVariablesEqualGdb)
{
    const std::string path = KernelPath();
    if (path.empty())
        TEVRIN_SKIP_WITHOUT("the kernel image of ../shared/data is not available");
    if (!fixture::HaveTool("gdb-multiarch"))
        TEVRIN_SKIP_WITHOUT("gdb-multiarch missing");
    std::string gdb;
    ASSERT_TRUE(fixture::RunCommand(
        "gdb-multiarch -q -batch -nx -ex 'info line start_kernel' -ex 'info scope schedule' '" + path + "'",
        gdb));

    EnterKernelSlot();
    LoadProgramFile(GetNullProgressMonitor(), path.c_str());
    EXPECT_STREQ(GetKernelFileName(), path.c_str());

    std::smatch line;
    ASSERT_TRUE(std::regex_search(
        gdb, line, std::regex("Line ([0-9]+) of \"([^\"]+)\"\\s+starts at address (0x[0-9a-f]+)")));
    CEntrySubProgram* startKernel = FindFunctionByName(nullptr, "start_kernel");
    ASSERT_NE(startKernel, nullptr);
    EXPECT_EQ(startKernel->lowAddress, std::stoul(line[3].str(), nullptr, 16));
    SSourcePosition position;
    position.address = startKernel->lowAddress;
    ASSERT_TRUE(FindSourcePosition(position));
    // Three rows start at this address: 918, 919 (a statement row) and 918 again (not a statement
    // row; readelf --debug-dump=decodedline shows them). The statement row gives the line.
    const int gdbLine = std::stoi(line[1].str());
    EXPECT_EQ(gdbLine, 919);
    EXPECT_EQ(position.line, gdbLine);
    EXPECT_EQ(position.address, startKernel->lowAddress);
    const CFileName* file = GetSourceFile(position);
    ASSERT_NE(file, nullptr);
    EXPECT_NE(file->path.find(line[2].str()), std::string::npos) << file->path;

    CEntrySubProgram* schedule = FindFunctionByName(nullptr, "schedule");
    ASSERT_NE(schedule, nullptr);
    std::set<std::string> ours, theirs;
    CollectVariables(schedule, ours);
    const std::regex symbol("Symbol ([A-Za-z_0-9]+) is");
    for (std::sregex_iterator it(gdb.begin(), gdb.end(), symbol), end; it != end; ++it)
        theirs.insert((*it)[1].str());
    EXPECT_FALSE(theirs.empty());
    EXPECT_EQ(ours, theirs);
    for (const std::string& name : ours) {
        SVariableQuery query;
        query.name = name.c_str();
        ASSERT_TRUE(schedule->FindVariable(&query)) << name;
        EXPECT_EQ(query.found->parent, schedule);
    }
    UnloadAllPrograms();
    LeaveKernelSlot();
}

int32_t UnitsRead(CCompilationUnitList& units)
{
    int32_t read = 0;
    for (int32_t u = 0; u < units.GetCount(); ++u)
        read += units[u].IsParsed();
    return read;
}

struct SItemCounter : CObjectMediator {
    void SetName(const char* name) override { named += name && *name; }
    void Emit() override { ++items; }
    long items = 0;
    long named = 0;
};

// The kernel's units are read on their first query: a load reads none, the two answers read the
// units of their functions, and neither a listing of every function and global nor a name that
// no unit defines keeps the units it read.
TEST(KernelAccess, UnitsAreReadOnQueryAndListingsGiveThemBack)
{
    const std::string path = KernelPath();
    if (path.empty())
        TEVRIN_SKIP_WITHOUT("the kernel image of ../shared/data is not available");
    EnterKernelSlot();
    LoadProgramFile(GetNullProgressMonitor(), path.c_str());
    CCompilationUnitList& units = *GetSlotUnitList(SLOT_KERNEL);
    EXPECT_EQ(UnitsRead(units), 0);

    CEntrySubProgram* startKernel = FindFunctionByName(nullptr, "start_kernel");
    CEntrySubProgram* schedule = FindFunctionByName(nullptr, "schedule");
    ASSERT_NE(startKernel, nullptr);
    ASSERT_NE(schedule, nullptr);
    EXPECT_LE(UnitsRead(units), 2);
    EXPECT_GT(schedule->GetChildCount(), 0);

    SItemCounter functions, globals;
    ReportFunctions(&functions);
    ReportGlobalVariables(&globals);
    EXPECT_GT(functions.items, 10000);
    EXPECT_GT(globals.items, 10000);
    EXPECT_EQ(globals.named, globals.items);
    EXPECT_EQ(FindFunctionByName(nullptr, "no_such_function_anywhere"), nullptr);
    EXPECT_LE(UnitsRead(units), 2);
    // What was answered before stays answered.
    EXPECT_EQ(FindFunctionByName(nullptr, "schedule"), schedule);
    EXPECT_EQ(GetEntryName(schedule), std::string("schedule"));
    UnloadAllPrograms();
    LeaveKernelSlot();
}

// Names only the symbol table holds (an alias the linker made, routines of assembly code) are
// answered from it at gdb's address, reading no unit beyond the one their address lies in; names
// the debug information holds keep its answer; a name nothing holds is refused and reads no unit.
TEST(KernelAccess, NamesOnlyTheSymbolTableHoldsAreAnsweredFromIt)
{
    const std::string path = KernelPath();
    if (path.empty())
        TEVRIN_SKIP_WITHOUT("the kernel image of ../shared/data is not available");
    if (!fixture::HaveTool("gdb-multiarch"))
        TEVRIN_SKIP_WITHOUT("gdb-multiarch missing");
    struct SName {
        const char* name;
        bool debugEntry;  // answered from the debug information
    };
    const SName names[] = {
        {"sys_getresuid16", false},  // an alias of __se_sys_getresuid16
        {"memcpy", false},           // assembly code with a line table
        {"ret_from_fork", false},    // a label of assembly code
        {"start_kernel", true},     {"init_task", true},
    };
    std::string command = "gdb-multiarch -q -batch -nx";
    for (const SName& name : names)
        command += std::string(" -ex 'info address ") + name.name + "'";
    std::string gdb;
    ASSERT_TRUE(fixture::RunCommand(command + " '" + path + "'", gdb));
    std::map<std::string, uint32_t> gdbAddress;
    const std::regex answer("Symbol \"([^\"]+)\" is [^\n]*?(0x[0-9a-f]+)");
    for (auto it = std::sregex_iterator(gdb.begin(), gdb.end(), answer); it != std::sregex_iterator(); ++it)
        gdbAddress[(*it)[1].str()] = static_cast<uint32_t>(std::stoul((*it)[2].str(), nullptr, 16));

    EnterKernelSlot();
    LoadProgramFile(GetNullProgressMonitor(), path.c_str());
    CCompilationUnitList& units = *GetSlotUnitList(SLOT_KERNEL);
    for (const SName& name : names) {
        ASSERT_EQ(gdbAddress.count(name.name), 1u) << name.name << "\n" << gdb;
        const uint32_t before = units.GetParseCount();
        SNamedAddress named;
        ASSERT_TRUE(FindAddressOfName(name.name, named)) << name.name;
        EXPECT_EQ(named.address, gdbAddress[name.name]) << name.name;
        EXPECT_EQ(named.entry != nullptr, name.debugEntry) << name.name;
        if (!name.debugEntry) {
            EXPECT_LE(units.GetParseCount() - before, 1u) << name.name;
            EXPECT_EQ(FindFunctionByName(nullptr, name.name), nullptr) << name.name;
            EXPECT_LE(units.GetParseCount() - before, 1u) << name.name;
        }
    }
    uint32_t typed = 0;
    EXPECT_TRUE(FindAddressOfTypedName(" sys_getresuid16 ", typed));
    EXPECT_EQ(typed, gdbAddress["sys_getresuid16"]);

    const uint32_t before = units.GetParseCount();
    SNamedAddress named;
    EXPECT_FALSE(FindAddressOfName("no_such_name_anywhere", named));
    EXPECT_FALSE(FindAddressOfTypedName("no_such_name_anywhere", typed));
    EXPECT_EQ(FindProgramSymbol("no_such_name_anywhere"), nullptr);
    EXPECT_EQ(units.GetParseCount(), before);
    UnloadAllPrograms();
    LeaveKernelSlot();
}

// The defined symbols of a type letter set, with a size, whose names the symbol table holds once, at
// an address no other symbol has (an alias is answered by gdb under its target's name), sorted.
std::vector<std::pair<std::string, uint32_t>> UniqueSymbols(const std::string& nm, const std::string& letters)
{
    std::map<std::string, std::pair<int, uint32_t>> seen;
    std::map<uint32_t, int> atAddress;
    std::istringstream in(nm);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string value, size, type, name;
        if (!(fields >> value >> size >> type >> name)) {
            // No size: a label of assembly code, left out.
            std::istringstream unsized(line);
            if (unsized >> value >> type >> name)
                seen[name].first = 100;
            continue;
        }
        auto& entry = seen[name];
        ++entry.first;
        ++atAddress[static_cast<uint32_t>(std::stoul(value, nullptr, 16))];
        if (const size_t dot = name.find('.'); dot != std::string::npos && dot > 0) {
            // A copy the compiler made ("name.part.0"): gdb answers for both, the name is left out.
            seen[name.substr(0, dot)].first = 100;
            entry.first = 100;
        } else if (letters.find(type) != std::string::npos)
            entry.second = static_cast<uint32_t>(std::stoul(value, nullptr, 16));
        else
            entry.first = 100;  // also a symbol of another kind: left out
    }
    std::vector<std::pair<std::string, uint32_t>> out;
    for (const auto& [name, entry] : seen)
        if (entry.first == 1 && atAddress[entry.second] == 1)
            out.emplace_back(name, entry.second);
    return out;
}

// Picks count of the items, the same ones at every run.
template <class T> std::vector<T> Pick(std::vector<T> items, size_t count)
{
    std::mt19937 random(53);
    std::shuffle(items.begin(), items.end(), random);
    items.resize(std::min(count, items.size()));
    return items;
}

// gdb's answers in one batch run on the program: each question is asked after an "@key" mark, and
// the groups of the last line after the mark that the pattern matches are the key's answer.
std::map<std::string, std::vector<std::string>>
GdbAnswersByKey(const std::string& path, const std::vector<std::pair<std::string, std::string>>& questions,
                const std::regex& pattern)
{
    std::string commands;
    for (const auto& [key, question] : questions)
        commands += " -ex 'echo @" + key + "\\n' -ex '" + question + "'";
    std::string gdb;
    EXPECT_TRUE(fixture::RunCommand("gdb-multiarch -q -batch -nx" + commands + " '" + path + "' 2>&1", gdb));
    std::map<std::string, std::vector<std::string>> answers;
    std::istringstream in(gdb);
    std::string current;
    for (std::string line; std::getline(in, line);) {
        std::smatch match;
        if (line.rfind('@', 0) == 0)
            current = line.substr(1);
        else if (std::regex_search(line, match, pattern))
            answers[current] = std::vector<std::string>(match.begin() + 1, match.end());
    }
    return answers;
}

struct SLocationOf : CObjectMediator {
    void SetLocation(const SDwarfLocation* location) override { address = location ? location->value : 0; }
    uint32_t address = 0;
};

// The kernel image read into CPU0's program slot, as the window reads a program: fifty functions
// (global ones the symbol table names once) have gdb's address, the kernel slot's line and their
// place in the symbol index; twenty globals have gdb's type and address.
TEST(KernelAccess, ProgramSlotFunctionsAndGlobalsEqualGdb)
{
    const std::string path = KernelPath();
    if (path.empty())
        TEVRIN_SKIP_WITHOUT("the kernel image of ../shared/data is not available");
    if (!fixture::HaveTool("gdb-multiarch") || !fixture::HaveTool("sh4-linux-gnu-nm"))
        TEVRIN_SKIP_WITHOUT("gdb-multiarch or sh4-linux-gnu-nm missing");
    std::string nm;
    ASSERT_TRUE(fixture::RunCommand("sh4-linux-gnu-nm -S --defined-only '" + path + "'", nm));
    const auto functions = Pick(UniqueSymbols(nm, "T"), 50);
    const auto globals = Pick(UniqueSymbols(nm, "DB"), 20);
    ASSERT_EQ(functions.size(), 50u);
    ASSERT_EQ(globals.size(), 20u);
    std::string commands;
    for (const auto& [name, address] : functions)
        commands += " -ex 'echo @" + name + "\\n' -ex 'info line " + name + "'";
    for (const auto& [name, address] : globals)
        commands += " -ex 'echo @" + name + "\\n' -ex 'whatis " + name + "' -ex 'info address " + name + "'";
    std::string gdb;
    ASSERT_TRUE(fixture::RunCommand("gdb-multiarch -q -batch -nx" + commands + " '" + path + "' 2>&1", gdb));
    std::map<std::string, std::string> answers;  // gdb's output for each name
    {
        std::istringstream in(gdb);
        std::string current;
        for (std::string line; std::getline(in, line);)
            if (line.rfind('@', 0) == 0)
                current = line.substr(1);
            else
                answers[current] += line + "\n";
    }

    ASSERT_EQ(GetCurrentProgramSlot(), SLOT_CPU0);
    LoadProgramFile(GetNullProgressMonitor(), path.c_str());
    // The load reads no unit, and neither does a name that no unit defines (the symbol table does
    // not know it); the symbol index is walked after the load, not in it.
    CCompilationUnitList& units = *GetSlotUnitList(SLOT_CPU0);
    EXPECT_EQ(units.GetParseCount(), 0u);
    EXPECT_FALSE(HasProgramSymbolIndex());
    EXPECT_EQ(FindGlobalVariable(nullptr, "no_such_global_anywhere"), nullptr);
    EXPECT_EQ(FindFunctionByName(nullptr, "no_such_function_anywhere"), nullptr);
    EXPECT_EQ(units.GetParseCount(), 0u);
    const std::regex lineOf("Line ([0-9]+) of \"([^\"]+)\"\\s+starts at address (0x[0-9a-f]+)");
    // The lines are those the kernel slot gives: the program slot reads the same units the same way.
    std::vector<std::string> lines;
    int unfound = 0;
    for (const auto& [name, address] : functions) {
        SCOPED_TRACE(name);
        CEntrySubProgram* function = FindFunctionByName(nullptr, name.c_str());
        std::smatch line;
        const std::string& answer = answers[name];
        if (!std::regex_search(answer, line, lineOf)) {
            // Code without a line (assembly): neither side has the function.
            EXPECT_EQ(function, nullptr) << answer;
            lines.push_back("-");
            continue;
        }
        if (!function) {
            // gdb finds a few more (through the symbol table): the kernel slot must agree below.
            ++unfound;
            lines.push_back("-");
            continue;
        }
        EXPECT_EQ(function->lowAddress, address);
        EXPECT_EQ(function->lowAddress, std::stoul(line[3].str(), nullptr, 16));
        SSourcePosition position;
        position.address = function->lowAddress;
        ASSERT_TRUE(FindSourcePosition(position));
        const CFileName* file = GetSourceFile(position);
        ASSERT_NE(file, nullptr);
        lines.push_back(file->path + ":" + std::to_string(position.line));
    }
    EXPECT_LE(unfound, 5);
    const std::regex typeOf("type = ([^\n]+)");
    const std::regex addressOf("static storage at address (0x[0-9a-f]+)");
    for (const auto& [name, address] : globals) {
        SCOPED_TRACE(name);
        const std::string& answer = answers[name];
        std::smatch type, at;
        SLocationOf location;
        CDebugObject* variable = FindGlobalVariable(&location, name.c_str());
        if (!std::regex_search(answer, type, typeOf) || !std::regex_search(answer, at, addressOf)) {
            // A symbol without debug information (a linker or assembly one).
            EXPECT_EQ(variable, nullptr) << answer;
            continue;
        }
        ASSERT_NE(variable, nullptr) << answer;
        EXPECT_EQ(location.address, address);
        EXPECT_EQ(location.address, std::stoul(at[1].str(), nullptr, 16));
        std::string text;
        GetTypeText(text, GetEntryType(variable));
        // gdb spells the keyword of a structure, union or enumeration type, and shows the type of
        // the declaration a header makes (an array without its bound).
        const std::string theirs =
            std::regex_replace(type[1].str(), std::regex("\\b(struct|union|enum) "), "");
        EXPECT_EQ(std::regex_replace(text, std::regex("\\[[0-9]+\\]"), "[]"),
                  std::regex_replace(theirs, std::regex("\\[[0-9]+\\]"), "[]"));
    }

    // The symbol index (the Functions pane's units) lists each function at its address.
    const SProgramSymbolIndex& index = GetProgramSymbolIndex();
    std::map<std::string, uint32_t> listed;
    for (const SIndexedUnit& unit : index.units)
        for (const SIndexedFunction& function : unit.functions)
            listed.emplace(function.name, function.address);
    for (const auto& [name, address] : functions)
        if (FindFunctionByName(nullptr, name.c_str())) {
            ASSERT_TRUE(listed.count(name)) << name;
            EXPECT_EQ(listed[name], address) << name;
        }
    UnloadAllPrograms();

    EnterKernelSlot();
    LoadProgramFile(GetNullProgressMonitor(), path.c_str());
    for (size_t i = 0; i < functions.size(); ++i) {
        SCOPED_TRACE(functions[i].first);
        CEntrySubProgram* function = FindFunctionByName(nullptr, functions[i].first.c_str());
        if (!function) {
            EXPECT_EQ(lines[i], "-");
            continue;
        }
        SSourcePosition position;
        position.address = function->lowAddress;
        ASSERT_TRUE(FindSourcePosition(position));
        const CFileName* file = GetSourceFile(position);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->path + ":" + std::to_string(position.line), lines[i]);
    }
    UnloadAllPrograms();
    LeaveKernelSlot();
}

// Two hundred function entries of the kernel image (functions of the symbol table, the same ones at
// every run): the line at each entry is gdb's "info line *ADDR", and so is where that line starts.
TEST(KernelAccess, LineAtFunctionEntriesEqualsGdb)
{
    const std::string path = KernelPath();
    if (path.empty())
        TEVRIN_SKIP_WITHOUT("the kernel image of ../shared/data is not available");
    if (!fixture::HaveTool("gdb-multiarch") || !fixture::HaveTool("sh4-linux-gnu-nm"))
        TEVRIN_SKIP_WITHOUT("gdb-multiarch or sh4-linux-gnu-nm missing");
    std::string nm;
    ASSERT_TRUE(fixture::RunCommand("sh4-linux-gnu-nm -S --defined-only '" + path + "'", nm));
    const auto functions = Pick(UniqueSymbols(nm, "Tt"), 200);
    ASSERT_EQ(functions.size(), 200u);
    std::vector<std::pair<std::string, std::string>> questions;
    for (const auto& [name, address] : functions) {
        std::ostringstream question;
        question << "info line *0x" << std::hex << address;
        questions.emplace_back(name, question.str());
    }
    std::map<std::string, std::string> answers;
    for (const auto& [name, groups] : GdbAnswersByKey(
             path, questions, std::regex("Line ([0-9]+) of \"([^\"]+)\"\\s+starts at address (0x[0-9a-f]+)")))
        answers[name] = FindFileName(groups[1].c_str()) + (":" + groups[0]) + "@" + groups[2];

    EnterKernelSlot();
    LoadProgramFile(GetNullProgressMonitor(), path.c_str());
    int compared = 0;
    for (const auto& [name, address] : functions) {
        SCOPED_TRACE(name);
        SSourcePosition position;
        position.address = address;
        std::string ours = "-";
        if (FindSourcePosition(position)) {
            const CFileName* file = GetSourceFile(position);
            ASSERT_NE(file, nullptr);
            std::ostringstream text;
            text << FindFileName(file->path.c_str()) << ":" << position.line << "@0x" << std::hex
                 << position.address;
            ours = text.str();
        }
        const auto theirs = answers.find(name);
        EXPECT_EQ(ours, theirs == answers.end() ? "-" : theirs->second);
        compared += ours != "-";
    }
    EXPECT_GT(compared, 150);
    UnloadAllPrograms();
    LeaveKernelSlot();
}

// The lines of the kernel's C files from the line at each of two hundred function entries on (five
// lines each): where a line has a statement row, its first place is where gdb's "info line
// FILE:LINE" puts it, also where that row shares its address with the next line's ("is at address
// ... but contains no code"), and the code map of its file has the line there.
TEST(KernelAccess, AddressOfLinesNearFunctionEntriesEqualsGdb)
{
    const std::string path = KernelPath();
    if (path.empty())
        TEVRIN_SKIP_WITHOUT("the kernel image of ../shared/data is not available");
    if (!fixture::HaveTool("gdb-multiarch") || !fixture::HaveTool("sh4-linux-gnu-nm"))
        TEVRIN_SKIP_WITHOUT("gdb-multiarch or sh4-linux-gnu-nm missing");
    std::string nm;
    ASSERT_TRUE(fixture::RunCommand("sh4-linux-gnu-nm -S --defined-only '" + path + "'", nm));
    const auto functions = Pick(UniqueSymbols(nm, "Tt"), 200);

    EnterKernelSlot();
    LoadProgramFile(GetNullProgressMonitor(), path.c_str());
    struct SLine {
        std::string key;  // "file:line" as gdb is asked
        SSourcePosition position;
    };
    std::vector<SLine> lines;
    for (const auto& [name, address] : functions) {
        SSourcePosition position;
        position.address = address;
        if (!FindSourcePosition(position))
            continue;
        const CStatementProgram* program =
            (*GetCurrentUnitList())[position.unit].compileUnit.statementProgram;
        const CProgramFileName& file = program->GetFileNames()[position.file];
        const std::string fileName = std::string(file.directory ? file.directory : "") +
            (file.directory ? "/" : "") + (file.name ? file.name : "");
        if (fileName.size() < 2 || fileName.compare(fileName.size() - 2, 2, ".c") != 0)
            continue;  // a header's line: gdb would answer for every unit that includes it
        for (int line = position.line; line < position.line + 5; ++line) {
            SSourcePosition at = position;
            at.line = line;
            lines.push_back({fileName + ":" + std::to_string(line), at});
        }
    }
    ASSERT_GT(lines.size(), 500u);
    std::vector<std::pair<std::string, std::string>> questions;
    for (const SLine& line : lines)
        questions.emplace_back(line.key, "info line " + line.key);
    std::map<std::string, std::pair<std::string, uint32_t>> answers;  // how and where gdb puts the line
    for (const auto& [key, groups] :
         GdbAnswersByKey(path, questions,
                         std::regex("Line [0-9]+ of \"[^\"]+\"\\s+(starts at|is at) address 0x([0-9a-f]+)")))
        answers[key] = {groups[0], static_cast<uint32_t>(std::stoul(groups[1], nullptr, 16))};
    int compared = 0;
    for (const SLine& line : lines) {
        SCOPED_TRACE(line.key);
        CCodeAddressList places;
        const bool found = FindLinePlaces(line.position, places);
        const auto theirs = answers.find(line.key);
        if (!found) {
            // No statement row: gdb names the next line's address, saying the line has no code.
            EXPECT_TRUE(theirs == answers.end() || theirs->second.first == "is at");
            continue;
        }
        ASSERT_NE(theirs, answers.end());
        EXPECT_EQ(places[0], theirs->second.second);
        // The code map of the line's file has the line at that address: the click finds it.
        CMixedCodeMap map;
        map.SetUnitIndex(line.position.unit);
        map.SetFileNumber(line.position.file);
        FillSourceCodeMap(map);
        EXPECT_TRUE(std::any_of(map.begin(), map.end(), [&](const SMixedCodeRange& range) {
            return range.line == static_cast<uint32_t>(line.position.line) && range.address == places[0];
        }));
        ++compared;
    }
    EXPECT_GT(compared, 300);
    UnloadAllPrograms();
    LeaveKernelSlot();
}

}  // namespace
