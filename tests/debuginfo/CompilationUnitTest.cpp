/*
 * Checks the DWARF reader against binutils and against itself. The text that objdump and readelf
 * print for a fixture program is parsed into expected entries and address ranges and compared unit
 * by unit with the loaded lists, and units read on first query are compared with units read at
 * load. Further tests build a position index and section ranges by hand, and patch single bytes of
 * a real program to see which error code the load returns.
 */
#include "ProgramFixture.h"
#include "support/RequiredTool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

// Turns a tag name printed by objdump into the number the reader's entry carries. An empty name
// stands for the null entry that closes a list of children and gives 0. A name outside the table
// gives 0x44, the tag of the entries the reader puts into a unit's unsupported list, so a tag the
// reader newly supports needs a row here.
int TagNumber(const std::string& name)
{
    static const std::map<std::string, int> kTags = {
        {"DW_TAG_array_type", 0x01},
        {"DW_TAG_class_type", 0x02},
        {"DW_TAG_enumeration_type", 0x04},
        {"DW_TAG_formal_parameter", 0x05},
        {"DW_TAG_imported_declaration", 0x08},
        {"DW_TAG_label", 0x0A},
        {"DW_TAG_lexical_block", 0x0B},
        {"DW_TAG_member", 0x0D},
        {"DW_TAG_pointer_type", 0x0F},
        {"DW_TAG_reference_type", 0x10},
        {"DW_TAG_compile_unit", 0x11},
        {"DW_TAG_structure_type", 0x13},
        {"DW_TAG_subroutine_type", 0x15},
        {"DW_TAG_typedef", 0x16},
        {"DW_TAG_union_type", 0x17},
        {"DW_TAG_unspecified_parameters", 0x18},
        {"DW_TAG_inheritance", 0x1C},
        {"DW_TAG_inlined_subroutine", 0x1D},
        {"DW_TAG_ptr_to_member_type", 0x1F},
        {"DW_TAG_subrange_type", 0x21},
        {"DW_TAG_access_declaration", 0x23},
        {"DW_TAG_base_type", 0x24},
        {"DW_TAG_const_type", 0x26},
        {"DW_TAG_constant", 0x27},
        {"DW_TAG_enumerator", 0x28},
        {"DW_TAG_subprogram", 0x2E},
        {"DW_TAG_template_type_param", 0x2F},
        {"DW_TAG_template_value_param", 0x30},
        {"DW_TAG_variable", 0x34},
        {"DW_TAG_volatile_type", 0x35},
        {"DW_TAG_namespace", 0x39},
        {"DW_TAG_imported_module", 0x3A},
    };
    if (name.empty())
        return 0;
    auto found = kTags.find(name);
    return found == kTags.end() ? 0x44 : found->second;
}

// Counts the parents strictly between an entry and the root, which matches objdump's nesting
// level: a compile-unit entry directly under the root has depth 0, its children depth 1. The walk
// also ends at a missing parent.
int DepthOf(CDebugObject* entry, CDebugObject* root)
{
    int depth = 0;
    for (CDebugObject* up = entry->GetParent(); up && up != root; up = up->GetParent())
        ++depth;
    return depth;
}

class DwarfOracle : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        if (!fixture::HaveTool("sh4-linux-gnu-objdump") || !fixture::HaveTool("sh4-linux-gnu-readelf"))
            TEVRIN_SKIP_WITHOUT("binutils for sh4-linux-gnu are not installed");
        // Without a mode argument the units are read during the load; the test of units read on
        // first query uses this program as its reference.
        program.Load(fixture::ProgramPath(GetParam()));
    }

    fixture::SLoadedProgram program;
};

TEST_P(DwarfOracle, EveryEntryEqualsObjdump)
{
    std::string output;
    ASSERT_TRUE(fixture::RunCommand("sh4-linux-gnu-objdump --dwarf=info " + fixture::ProgramPath(GetParam()),
                                    output));
    // Matches lines such as " <1><2d>: Abbrev Number: 2 (DW_TAG_base_type)". Group 1 is the depth
    // in decimal and group 4 the tag name; the name is optional because a null entry is printed
    // without one.
    const std::regex die(R"(^\s*<(\d+)><([0-9a-f]+)>: Abbrev Number: (\d+)(?: \((\w+)\))?)");
    // A unit at offset zero may be printed as a plain 0 without the 0x prefix.
    const std::regex unitHeader(R"(Compilation Unit @ offset (0x[0-9a-f]+|0):)");
    std::vector<std::vector<std::pair<int, int>>> expected;  // per unit: (tag, depth)
    std::vector<uint32_t> unitOffsets;
    for (const std::string& line : fixture::Lines(output)) {
        std::smatch match;
        if (std::regex_search(line, match, unitHeader)) {
            expected.emplace_back();
            // The header line comes before the unit's entries, so the entry lines that follow go
            // to the list just opened. The check for an empty list below keeps back() from being
            // called before the first header.
            unitOffsets.push_back(static_cast<uint32_t>(std::strtoul(match[1].str().c_str(), nullptr, 16)));
        } else if (std::regex_search(line, match, die) && !expected.empty()) {
            expected.back().emplace_back(TagNumber(match[4].str()), std::stoi(match[1].str()));
        }
    }
    CCompilationUnitList& units = *program.units;
    // The counts are asserted, not just expected, here and for the entries below, because the
    // loops index the expected vectors with the reader's own counters.
    ASSERT_EQ(static_cast<size_t>(units.GetCount()), expected.size());
    std::map<int, int> counts;
    for (int32_t u = 0; u < units.GetCount(); ++u) {
        CCompilationUnit& unit = units[u];
        EXPECT_EQ(unit.unitOffset, unitOffsets[u]);
        EXPECT_EQ(unit.version, 2);
        EXPECT_EQ(unit.addressSize, 4);
        EXPECT_EQ(unit.producerClass, PRODUCER_GNU);
        EXPECT_EQ(UnitOfCompileUnitEntry(GetCompileUnitEntry(unit)), &unit);
        EXPECT_EQ(UnitIndexOf(GetCompileUnitEntry(unit)), u);
        ASSERT_EQ(static_cast<size_t>(unit.entries.GetCount()), expected[u].size()) << "unit " << u;
        for (int32_t i = 0; i < unit.entries.GetCount(); ++i) {
            CDebugObject* entry = unit.entries[i];
            EXPECT_EQ(entry->GetTag(), expected[u][i].first) << "unit " << u << " entry " << i;
            // For null entries the tag is the whole comparison; their depth is left out.
            if (entry->GetTag() != 0) {
                EXPECT_EQ(DepthOf(entry, &units.GetRoot()), expected[u][i].second)
                    << "unit " << u << " entry " << i;
            }
            ++counts[entry->GetTag()];
        }
        EXPECT_EQ(unit.entries[0], GetCompileUnitEntry(unit));
        EXPECT_NE(unit.compileUnit.statementProgram, nullptr);
        // Units after the first must be util.c, so a fixture with a third source file would need a
        // change here.
        EXPECT_STREQ(unit.compileUnit.name, u == 0 ? "main.c" : "util.c");
    }
    // Per-tag lists hold exactly the entries of their tag.
    int subprograms = 0, variables = 0, unsupported = 0;
    for (int32_t u = 0; u < units.GetCount(); ++u) {
        subprograms += units[u].subPrograms.GetCount();
        variables += units[u].variables.GetCount();
        unsupported += units[u].unsupported.GetCount();
    }
    // Looking up a tag that did not occur yields 0, so a program without unsupported entries must
    // have empty unsupported lists.
    EXPECT_EQ(subprograms, counts[0x2E]);
    EXPECT_EQ(variables, counts[0x34]);
    EXPECT_EQ(unsupported, counts[0x44]);
    // Keeps the comparisons above from passing on empty lists alone.
    EXPECT_GT(subprograms, 5);
    // The root holds the compile units, and each unit's children are its top-level entries.
    EXPECT_EQ(units.GetRoot().GetChildCount(), units.GetCount());
}

// One line per entry of a unit: tag, depth, children, name, public name, and where its type and
// its parent are (unit and entry index), for comparing two loads of one program.
std::vector<std::string> DescribeUnit(CCompilationUnitList& units, int32_t u)
{
    // Entry addresses differ between two loads, so an entry is named by its place: "1:4" is the
    // fifth entry of the second unit. The table is filled before the descriptions are made, from
    // units already read.
    std::map<CDebugObject*, std::string> where;
    for (int32_t v = 0; v < units.GetCount(); ++v)
        if (units[v].IsParsed())
            for (int32_t i = 0; i < units[v].entries.GetCount(); ++i)
                where[units[v].entries[i]] = std::to_string(v) + ":" + std::to_string(i);
    where[&units.GetRoot()] = "root";
    // Gives "-" for no entry and "elsewhere" for one that is not in the table.
    auto place = [&](CDebugObject* entry) -> std::string {
        if (!entry)
            return "-";
        auto found = where.find(entry);
        return found == where.end() ? "elsewhere" : found->second;
    };
    std::vector<std::string> lines;
    CCompilationUnit& unit = units[u];
    for (int32_t i = 0; i < unit.entries.GetCount(); ++i) {
        CDebugObject* entry = unit.entries[i];
        // A null entry is not asked for its name, type or parent, but still gets a line, so that
        // line i describes entry i.
        const char* name = entry->GetTag() ? GetEntryName(entry) : nullptr;
        std::string line = std::to_string(entry->GetTag()) + " d" +
            std::to_string(DepthOf(entry, &units.GetRoot())) + " c" + std::to_string(entry->GetChildCount()) +
            " " + (name ? name : "-");
        // The tag decides the class of the entry, so it has to be checked before the cast.
        if (entry->GetTag() == DW_TAG_SubProgram) {
            const char* publicName = static_cast<CEntrySubProgram*>(entry)->GetPublicName();
            line += std::string(" p:") + (publicName ? publicName : "-");
        }
        if (entry->GetTag() != 0)
            line += " t:" + place(entry->GetType()) + " up:" + place(entry->GetParent());
        lines.push_back(line);
    }
    return lines;
}

TEST_P(DwarfOracle, UnitsReadOnFirstQueryEqualUnitsReadAtLoad)
{
    // A second, independent load of the same program; nothing is shared with the one from SetUp
    // but the file.
    fixture::SLoadedProgram onDemand;
    onDemand.Load(fixture::ProgramPath(GetParam()), UNITS_ON_FIRST_QUERY);
    CCompilationUnitList& eager = *program.units;
    CCompilationUnitList& lazy = *onDemand.units;
    ASSERT_EQ(lazy.GetCount(), eager.GetCount());
    ASSERT_GT(lazy.GetCount(), 0);
    // The load reads the compile-unit entries only.
    for (int32_t u = 0; u < lazy.GetCount(); ++u) {
        EXPECT_TRUE(lazy[u].IsDeferred());
        EXPECT_FALSE(lazy[u].IsParsed());
        EXPECT_STREQ(lazy[u].compileUnit.name, eager[u].compileUnit.name);
        EXPECT_EQ(lazy[u].compileUnit.statementProgram != nullptr,
                  eager[u].compileUnit.statementProgram != nullptr);
        EXPECT_EQ(lazy[u].producerClass, eager[u].producerClass);
        EXPECT_EQ(lazy[u].codeRanges.GetCount(), eager[u].codeRanges.GetCount());
    }
    EXPECT_EQ(lazy.GetRoot().GetChildCount(), lazy.GetCount());

    // A unit given back after a listing's visit is read again alike; read the units from the
    // last to the first, so that references into units not read yet read those.
    std::vector<std::vector<std::string>> first(lazy.GetCount());
    for (int32_t u = lazy.GetCount() - 1; u >= 0; --u) {
        {
            // The inner block ends the visit before the unit is asked for again. Without it, the
            // second description would look at the entries still held by the visit and prove
            // nothing about reading them again.
            CUnitVisit visit(lazy, u);
            first[u] = DescribeUnit(lazy, u);
        }
        // DescribeUnit puts only parsed units into its table, so the unit must be read before the
        // call.
        ASSERT_TRUE(lazy[u].EnsureParsed());
        EXPECT_EQ(DescribeUnit(lazy, u), first[u]) << "unit " << u << " read again";
    }
    // This comparison waits until the loop above has gone through the whole list, so that
    // references between units find their place in both loads.
    for (int32_t u = 0; u < lazy.GetCount(); ++u)
        EXPECT_EQ(DescribeUnit(lazy, u), DescribeUnit(eager, u)) << "unit " << u;
    // Giving a unit back and reading it again must not leave a second compile-unit entry under the
    // root.
    EXPECT_EQ(lazy.GetRoot().GetChildCount(), eager.GetRoot().GetChildCount());

    // Names through the root: every function finds the same entry (by its place) both ways.
    for (int32_t u = 0; u < eager.GetCount(); ++u)
        for (int32_t i = 0; i < eager[u].subPrograms.GetCount(); ++i) {
            const char* name = eager[u].subPrograms[i].GetName();
            if (!name)
                continue;
            // Tag and name go in and the entry found comes back in "from", which is looked at only
            // after a hit. The two queries are separate objects so that one result cannot stand in
            // for the other.
            SNameQuery eagerQuery, lazyQuery;
            eagerQuery.tag = lazyQuery.tag = DW_TAG_SubProgram;
            eagerQuery.name = lazyQuery.name = name;
            const bool eagerFound = eager.GetRoot().FindByName(&eagerQuery);
            EXPECT_EQ(lazy.GetRoot().FindByName(&lazyQuery), eagerFound) << name;
            if (eagerFound) {
                EXPECT_EQ(lazyQuery.from->GetTag(), eagerQuery.from->GetTag()) << name;
            }
        }
}

TEST_P(DwarfOracle, AddressRangesEqualReadelf)
{
    std::string output;
    ASSERT_TRUE(fixture::RunCommand(
        "sh4-linux-gnu-readelf -W --debug-dump=aranges " + fixture::ProgramPath(GetParam()), output));
    std::map<uint32_t, CAddressRangeList> expected;
    uint32_t unitOffset = 0;
    for (const std::string& line : fixture::Lines(output)) {
        const std::vector<std::string> words = fixture::Words(line);
        // The offset line names the unit for the rows that follow it. A row is two words, the
        // first of eight hex digits: "8c001000 00000120" becomes the range from 0x8c001000 up to,
        // not including, 0x8c001120. The heading "Address Length" is passed over, as its first
        // word has seven letters.
        if (line.find("Offset into .debug_info:") != std::string::npos)
            unitOffset = static_cast<uint32_t>(std::strtoul(words.back().c_str(), nullptr, 16));
        else if (words.size() == 2 && words[0].size() == 8 &&
                 words[0].find_first_not_of("0123456789abcdef") == std::string::npos) {
            const uint32_t address = static_cast<uint32_t>(std::strtoul(words[0].c_str(), nullptr, 16));
            const uint32_t length = static_cast<uint32_t>(std::strtoul(words[1].c_str(), nullptr, 16));
            // A pair of zeros ends a unit's table and is no range.
            if (address || length)
                expected[unitOffset].Insert(address, address + length);
        }
    }
    CCompilationUnitList& units = *program.units;
    const CSectionHeader& text = program.sections->FindSection(SHT_PROGBITS_TYPE, ".text");
    for (int32_t u = 0; u < units.GetCount(); ++u) {
        CCompilationUnit& unit = units[u];
        CAddressRangeList& ranges = expected[unit.unitOffset];
        ASSERT_EQ(unit.rangeList.GetCount(), ranges.GetCount()) << "unit " << u;
        // The lookup by offset creates an empty list for a unit readelf did not name, and two
        // empty lists would compare equal; this stops that from passing.
        ASSERT_GT(ranges.GetCount(), 0);
        for (int32_t r = 0; r < ranges.GetCount(); ++r) {
            EXPECT_EQ(unit.rangeList[r].begin, ranges[r].begin);
            EXPECT_EQ(unit.rangeList[r].end, ranges[r].end);
        }
        // All code lies in .text, so the code ranges are the address ranges.
        ASSERT_EQ(unit.codeRanges.GetCount(), ranges.GetCount());
        for (int32_t r = 0; r < ranges.GetCount(); ++r) {
            // Code ranges hold a start and a length where address ranges hold a begin and an
            // exclusive end, hence the subtraction.
            EXPECT_EQ(unit.codeRanges[r].start, ranges[r].begin);
            EXPECT_EQ(unit.codeRanges[r].length, ranges[r].end - ranges[r].begin);
            EXPECT_GE(ranges[r].begin, text.address);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DwarfOracle, ::testing::ValuesIn(fixture::ProgramNames()));

TEST(PositionIndex, FindEntryByOffsetReachesFirstAndLast)
{
    CDWARFEntryPosList positions(0);
    CEntryUnsupported a(false), b(false), c(false), d(false);
    CDebugObject* entries[] = {&a, &b, &c, &d};
    // Unit 0: entries at 0x0B..; unit 1 starts at 0x40 + 11.
    positions.Add(0, 0x11, 0);
    // Offsets are relative to the unit's first entry: 5 after 0x0B is 0x10, and 9 after it is
    // 0x14.
    positions.Add(5, 0x24, 0);
    positions.Add(9, 0x34, 0);
    // A unit's row follows its positions: the offset of its first entry, the offset where the unit
    // ends, and the number of positions added so far, 3 here and 4 after the second unit.
    positions.units.Add(0x0B, 0x40, 3);
    positions.Add(0, 0x11, 0);
    positions.units.Add(0x4B, 0x60, 4);
    for (int i = 0; i < 4; ++i)
        positions[i].entry = entries[i];
    EXPECT_EQ(positions.FindEntryByOffset(0x0B), &a);
    EXPECT_EQ(positions.FindEntryByOffset(0x10), &b);
    EXPECT_EQ(positions.FindEntryByOffset(0x14), &c);
    EXPECT_EQ(positions.FindEntryByOffset(0x4B), &d);
    // Only the exact start of an entry matches; 0x0C lies one byte into the first one. The last
    // check asks for the end of the last unit, which is already outside it.
    EXPECT_EQ(positions.FindEntryByOffset(0x0C), nullptr);
    EXPECT_EQ(positions.FindEntryByOffset(0x05), nullptr) << "inside a unit header";
    EXPECT_EQ(positions.FindEntryByOffset(0x60), nullptr);
}

TEST(CodeRanges, ClippedToExecutableSections)
{
    // A unit range [0x1000, 0x2000) with executable sections [0x0, 0x1800) and [0x1C00, 0x3000).
    fixture::SLoadedProgram program;
    program.Load(fixture::ProgramPath("le_O0"));
    CCompilationUnit& unit = (*program.units)[0];
    // The ranges from the load are replaced by made-up ones, and the second unit is emptied, so
    // that the result depends on the numbers below and not on the fixture's layout.
    unit.rangeList.Clear();
    unit.rangeList.Insert(0x1000, 0x2000);
    // An empty range must not produce a code range.
    unit.rangeList.Insert(0x5000, 0x5000);
    unit.codeRanges.Clear();
    (*program.units)[1].rangeList.Clear();
    (*program.units)[1].codeRanges.Clear();
    CAddressRangeList sections;
    // Naming the base class picks its Add, whatever the list itself declares under that name.
    sections.TCArrayList<SAddressRange, 1>::Add(SAddressRange{0x0, 0x1800});
    sections.TCArrayList<SAddressRange, 1>::Add(SAddressRange{0x1C00, 0x3000});
    program.units->BuildCodeRanges(sections);
    // The unit's range is cut at the gap between the sections: 0x1000 to 0x1800 gives length
    // 0x800, and 0x1C00 to 0x2000 gives 0x400.
    ASSERT_EQ(unit.codeRanges.GetCount(), 2);
    EXPECT_EQ(unit.codeRanges[0].start, 0x1000u);
    EXPECT_EQ(unit.codeRanges[0].length, 0x800u);
    EXPECT_EQ(unit.codeRanges[1].start, 0x1C00u);
    EXPECT_EQ(unit.codeRanges[1].length, 0x400u);
}

// Defects patched into a real program: the whole load fails with the right code.
class DwarfDefects : public ::testing::Test {
protected:
    // Loads the intact program once to learn where its sections and their names lie in the file,
    // so that tests can address a byte by section name and offset instead of by fixed file
    // positions.
    void SetUp() override
    {
        bytes = fixture::ReadFileBytes(fixture::ProgramPath("le_O0_strict"));
        fixture::SLoadedProgram program;
        program.Load(fixture::ProgramPath("le_O0_strict"));
        for (const CSectionHeader& section : *program.sections)
            offsets[section.name] = section.offset;
        nameTable = program.sections->GetNameTable().GetData() - 0;
        for (const CSectionHeader& section : *program.sections)
            nameOffsets[section.name] = section.nameOffset;
        namesAt = (*program.sections)[program.header->sectionNameIndex].offset;
    }

    std::vector<uint8_t> bytes;
    // Both are keyed by section name: the first holds where the section's data starts in the file,
    // the second where its name starts within the name table. Adding namesAt to the second gives
    // the name's place in the file.
    std::map<std::string, uint32_t> offsets, nameOffsets;
    const uint8_t* nameTable = nullptr;
    uint32_t namesAt = 0;
};

TEST_F(DwarfDefects, LoadFailures)
{
    // The unpatched bytes must load, or the failures below would say nothing about the patches.
    EXPECT_EQ(fixture::LoadCode(bytes), 0);
    struct Row {
        const char* what;
        std::string section;
        // Counted from the start of the section's data, not of the file.
        uint32_t at;
        uint8_t value;
        int code;
    };
    // In .debug_info the version is at byte 4, the abbreviation table's offset at 6, the address
    // size at 10 and the first entry's code at 11; .debug_aranges has its version, unit offset and
    // address size at the same places. One byte is enough to change a wider field because the
    // program is little-endian and the patch hits the low byte.
    const Row rows[] = {
        {"unit version 3", ".debug_info", 4, 3, ERR_NOT_SUPPORTED},
        {"unit length below 8", ".debug_info", 0, 7, ERR_BAD_DATA},
        {"address size 3", ".debug_info", 10, 3, ERR_BAD_DATA},
        {"unknown abbreviation table", ".debug_info", 6, 0x77, ERR_BAD_DATA},
        {"unknown abbreviation code", ".debug_info", 11, 0x7F, ERR_BAD_DATA},
        {"tag 0x06", ".debug_abbrev", 1, 0x06, ERR_BAD_DATA},
        {"a unit without compile-unit entry", ".debug_abbrev", 1, 0x3B, ERR_BAD_DATA},
        {"pubnames version 3", ".debug_pubnames", 4, 3, ERR_NOT_SUPPORTED},
        {"public name of no entry", ".debug_pubnames", 14, 0xFF, ERR_BAD_DATA},
        {"aranges version 3", ".debug_aranges", 4, 3, ERR_NOT_SUPPORTED},
        {"aranges address size 0", ".debug_aranges", 10, 0, ERR_BAD_DATA},
        {"aranges of no unit", ".debug_aranges", 6, 0x55, ERR_BAD_DATA},
    };
    for (const Row& row : rows) {
        // A fresh copy for each row, so that one defect does not hide behind an earlier one.
        std::vector<uint8_t> patched = bytes;
        // Indexing the map with a missing name would yield offset 0, and the patch would land in
        // the ELF header instead of the section.
        ASSERT_TRUE(offsets.count(row.section)) << row.section;
        patched[offsets[row.section] + row.at] = row.value;
        EXPECT_EQ(fixture::LoadCode(patched), row.code) << row.what;
    }
    // Without .debug_aranges the load fails; without .debug_pubnames it loads; location lists
    // that name a missing .debug_loc fail it.
    for (const auto& [name, code] : std::map<std::string, int>{
             {".debug_aranges", ERR_BAD_DATA}, {".debug_pubnames", 0}, {".debug_loc", ERR_BAD_DATA}}) {
        std::vector<uint8_t> renamed = bytes;
        // Overwrites the letter after the dot, so ".debug_loc" reads ".Xebug_loc". A search by
        // name no longer finds the section, though its data and header are still in place.
        renamed[namesAt + nameOffsets[name] + 1] = 'X';
        EXPECT_EQ(fixture::LoadCode(renamed), code) << name;
    }
    // Read on first query, as the program loader reads a large program, a unit's entries are not
    // read at load: a public name of no entry and a location list without its section load, and
    // the unit meets the fault when it is first asked.
    std::vector<uint8_t> patched = bytes;
    // The same patch as in the row for a public name of no entry, which failed with ERR_BAD_DATA
    // when the units were read at load.
    patched[offsets[".debug_pubnames"] + 14] = 0xFF;
    EXPECT_EQ(fixture::LoadCode(patched, UNITS_ON_FIRST_QUERY), 0);
    std::vector<uint8_t> renamed = bytes;
    renamed[namesAt + nameOffsets[".debug_loc"] + 1] = 'X';
    EXPECT_EQ(fixture::LoadCode(renamed, UNITS_ON_FIRST_QUERY), 0);
    fixture::SLoadedProgram lazy;
    lazy.Load(fixture::ReaderOver(renamed), UNITS_ON_FIRST_QUERY);
    bool failed = false;
    // Once one unit has failed, the short circuit leaves the rest unread; the test asks only that
    // some unit meets the fault, not which one.
    for (int32_t u = 0; u < lazy.units->GetCount(); ++u)
        failed = failed || !(*lazy.units)[u].EnsureParsed();
    EXPECT_TRUE(failed);
}

}  // namespace
