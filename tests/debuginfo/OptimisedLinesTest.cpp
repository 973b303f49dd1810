// Lines and line addresses of optimised programs (tests/fixtures/optimised: a filter loop, a matrix
// routine and a static helper inlined in two places, at -O2 and -Os, in both byte orders) against
// gdb-multiarch: the line of every row address (gdb's "info line *ADDR"), as the access layer and
// the code map give it, and the places of every line (gdb's "break FILE:LINE" locations, the first
// of them its "info line FILE:LINE").

#include "ProgramFixture.h"
#include "support/RequiredTool.h"

#include "debuginfo/AccessLayer.h"
#include "debuginfo/CodeMap.h"
#include "debuginfo/LineProgram.h"
#include "foundation/Path.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

const char* const kSources[] = {"main.c", "filter.c", "matrix.c", "inline.c"};

std::string OptimisedPath(const std::string& name)
{
    return std::string(TEVRIN_FIXTURES) + "/optimised/" + name;
}

int CountSourceLines(const std::string& name)
{
    std::ifstream in(OptimisedPath(name));
    int lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    return lines;
}

// The address of every row of every unit of the loaded program, without the sequences' ends.
std::set<uint32_t> RowAddresses()
{
    std::set<uint32_t> addresses;
    CCompilationUnitList& units = *GetCurrentUnitList();
    for (int32_t u = 0; u < units.GetCount(); ++u) {
        CCompilationUnit& unit = units[u];
        CMemoryReader decoders(units.GetDecoders(), nullptr, 0);
        CLineStateMachine machine(decoders, unit.addressSize, *unit.compileUnit.statementProgram);
        while (!machine.AtEnd())
            while (machine.Step())
                addresses.insert(machine.address);
    }
    return addresses;
}

// What gdb answers about a program.
struct SGdbAnswers {
    // "file:line@start" of each address ("-" without a line).
    std::map<uint32_t, std::string> lineOf;
    // The break locations of each "file:line" gdb names, and the address "info line" gives it.
    std::map<std::string, std::set<uint32_t>> places;
    std::map<std::string, uint32_t> lineAddress;
};

SGdbAnswers AskGdb(const std::string& program, const std::set<uint32_t>& addresses)
{
    std::ostringstream commands;
    commands << std::hex;
    for (uint32_t address : addresses)
        commands << " -ex 'echo @addr " << address << "\\n' -ex 'info line *0x" << address << "'";
    for (const char* source : kSources)
        for (int line = 1; line <= CountSourceLines(source); ++line) {
            commands << " -ex 'echo @line " << source << ":" << std::dec << line << std::hex << "\\n'";
            commands << " -ex 'info line " << source << ":" << std::dec << line << std::hex << "'";
            commands << " -ex 'break " << source << ":" << std::dec << line << std::hex << "'";
        }
    commands << " -ex 'echo @breaks\\n' -ex 'info breakpoints'";
    std::string output;
    fixture::RunCommand("gdb-multiarch -q -batch -nx" + commands.str() + " '" + program + "'", output);

    SGdbAnswers answers;
    const std::regex lineText("Line ([0-9]+) of \"([^\"]+)\"\\s+(?:starts at|is at) address (0x[0-9a-f]+)");
    const std::regex location("^[0-9.]+\\s.*(0x[0-9a-f]+) in \\S+ at (\\S+):([0-9]+)");
    std::string section, key;
    std::istringstream in(output);
    for (std::string text; std::getline(in, text);) {
        std::smatch match;
        if (text.rfind("@addr ", 0) == 0) {
            section = "addr";
            key = text.substr(6);
            answers.lineOf[static_cast<uint32_t>(std::stoul(key, nullptr, 16))] = "-";
        } else if (text.rfind("@line ", 0) == 0) {
            section = "line";
            key = text.substr(6);
        } else if (text == "@breaks") {
            section = "breaks";
        } else if (section == "addr" && std::regex_search(text, match, lineText)) {
            answers.lineOf[static_cast<uint32_t>(std::stoul(key, nullptr, 16))] =
                match[2].str() + ":" + match[1].str() + "@" + match[3].str();
        } else if (section == "line" && std::regex_search(text, match, lineText) &&
                   match[2].str() + ":" + match[1].str() == key) {
            answers.lineAddress[key] = static_cast<uint32_t>(std::stoul(match[3].str(), nullptr, 16));
        } else if (section == "breaks" && std::regex_search(text, match, location)) {
            answers.places[match[2].str() + ":" + match[3].str()].insert(
                static_cast<uint32_t>(std::stoul(match[1].str(), nullptr, 16)));
        }
    }
    return answers;
}

std::string Hex(uint32_t value)
{
    std::ostringstream text;
    text << "0x" << std::hex << value;
    return text.str();
}

// The line-table file number of a source file in a unit; 0 when the unit does not name it.
int FileNumberOf(int unit, const std::string& name)
{
    const CStatementProgram& program = *(*GetCurrentUnitList())[unit].compileUnit.statementProgram;
    for (int32_t i = 1; i < program.GetFileNames().GetCount(); ++i)
        if (program.GetFileNames()[i].name && FindFileName(program.GetFileNames()[i].name) == name)
            return i;
    return 0;
}

// The unit whose name is the source file.
int UnitOf(const std::string& name)
{
    CCompilationUnitList& units = *GetCurrentUnitList();
    for (int32_t u = 0; u < units.GetCount(); ++u)
        if (units[u].compileUnit.name && FindFileName(units[u].compileUnit.name) == name)
            return u;
    return -1;
}

class OptimisedLines : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        if (!fixture::HaveTool("gdb-multiarch"))
            TEVRIN_SKIP_WITHOUT("gdb-multiarch missing");
        SetSharedProgramMode(false);
        SelectProgramSlot(SLOT_CPU0);
        LoadProgramFile(GetNullProgressMonitor(), OptimisedPath(GetParam()).c_str());
        answers = AskGdb(OptimisedPath(GetParam()), RowAddresses());
        ASSERT_FALSE(answers.lineOf.empty());
        ASSERT_FALSE(answers.places.empty());
    }
    void TearDown() override { UnloadAllPrograms(); }

    SGdbAnswers answers;
};

// At every row address the access layer's line and row start are gdb's, and in the code map of
// the line's file the code at the address belongs to that line.
TEST_P(OptimisedLines, LineOfEveryRowAddressEqualsGdb)
{
    std::map<std::pair<int, int>, CMixedCodeMap> maps;
    for (const auto& [address, theirs] : answers.lineOf) {
        SCOPED_TRACE(Hex(address));
        SSourcePosition position;
        position.address = address;
        std::string ours = "-";
        if (FindSourcePosition(position)) {
            const CFileName* file = GetSourceFile(position);
            ASSERT_NE(file, nullptr);
            ours = std::string(FindFileName(file->path.c_str())) + ":" + std::to_string(position.line) + "@" +
                Hex(position.address);
        }
        EXPECT_EQ(ours, theirs);
        if (ours == "-")
            continue;
        CMixedCodeMap& map = maps[{position.unit, position.file}];
        if (map.GetCount() == 0) {
            map.SetUnitIndex(position.unit);
            map.SetFileNumber(position.file);
            FillSourceCodeMap(map);
        }
        int covering = -1;
        for (int32_t i = 0; i < map.GetCount(); ++i)
            if (address - map[i].address < map[i].length)
                covering = static_cast<int>(map[i].line);
        EXPECT_EQ(covering, position.line);
    }
}

// Every line gdb breaks on has gdb's break locations as its places, the first of them where gdb's
// "info line" puts the line, and an entry of the code map there; a line gdb does not break on has
// no place.
TEST_P(OptimisedLines, PlacesOfEveryLineEqualGdb)
{
    int multiple = 0;
    for (const char* source : kSources) {
        const int unit = UnitOf(source);
        ASSERT_GE(unit, 0) << source;
        const int file = FileNumberOf(unit, source);
        ASSERT_GT(file, 0) << source;
        CMixedCodeMap map;
        map.SetUnitIndex(unit);
        map.SetFileNumber(file);
        FillSourceCodeMap(map);
        for (int line = 1; line <= CountSourceLines(source); ++line) {
            const std::string key = std::string(source) + ":" + std::to_string(line);
            SCOPED_TRACE(key);
            SSourcePosition position;
            position.unit = unit;
            position.file = file;
            position.line = line;
            CCodeAddressList list;
            const bool found = FindLinePlaces(position, list);
            std::set<uint32_t> ours;
            for (uint32_t address : list)
                ours.insert(address);
            const auto theirs = answers.places.find(key);
            if (theirs == answers.places.end()) {
                EXPECT_FALSE(found);
                EXPECT_TRUE(ours.empty());
                continue;
            }
            EXPECT_EQ(ours, theirs->second);
            multiple += ours.size() > 1;
            ASSERT_TRUE(answers.lineAddress.count(key));
            ASSERT_GT(list.GetCount(), 0);
            EXPECT_EQ(list[0], answers.lineAddress[key]);
            bool mapped = false;
            for (const SMixedCodeRange& range : map)
                mapped = mapped || (range.line == static_cast<uint32_t>(line) && range.address == list[0]);
            EXPECT_TRUE(mapped);
        }
    }
    if (GetParam().find("O2") != std::string::npos) {
        EXPECT_GT(multiple, 0) << "the inlined helper's lines have a place in each copy";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, OptimisedLines, ::testing::Values("le_O2", "le_Os", "be_O2", "be_Os"));

}  // namespace
