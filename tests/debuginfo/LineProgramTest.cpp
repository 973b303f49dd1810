/*
 * Checks the line program reader in two ways. The first tests assemble small DWARF 2 statement
 * programs byte by byte, load them as a section and compare the rows, searches, code maps and load
 * errors with values worked out by hand. The parameterized tests load the fixture programs instead
 * and compare their rows with readelf and the line of each .text address with gdb. Both run a line
 * state machine, whose Step gives one row at a time and returns false at the end of a sequence.
 */
#include "ProgramFixture.h"
#include "support/CommandOutput.h"
#include "support/RequiredTool.h"

#include "debuginfo/CodeMap.h"
#include "debuginfo/LineProgram.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A little-endian statement program: header fields, one file "a.c", then the byte program.
struct ProgramBuilder {
    // The defaults form a header that loads; a test changes one property to see its effect.
    uint8_t minimumLength = 1;
    int8_t lineBase = -5;
    uint8_t lineRange = 14;
    uint8_t opcodeBase = 10;
    // One operand count for each standard opcode from 1 to opcodeBase - 1, so base 10 needs nine.
    // A test that changes opcodeBase must resize this list too, or the bytes after it are read at
    // the wrong place.
    Bytes lengths = {0, 1, 1, 1, 1, 0, 0, 0, 1};
    // This and directoryIndex are ULEB128 numbers written as a single byte, so values must stay
    // below 0x80.
    uint8_t modificationTime = 0;
    uint8_t directoryIndex = 0;

    // Works from the inside out, because each length counts only what follows it: the header
    // length covers the bytes up to the program, the unit length everything after its own four
    // bytes.
    Bytes Build(const Bytes& program) const
    {
        Bytes header = {minimumLength, 1, static_cast<uint8_t>(lineBase), lineRange, opcodeBase};
        header.insert(header.end(), lengths.begin(), lengths.end());
        header.push_back(0);  // no include directories
        for (char c : std::string("a.c"))
            header.push_back(static_cast<uint8_t>(c));
        // The first zero ends the name; after the directory, time and a file length of 0, the last
        // zero ends the file table.
        header.insert(header.end(), {0, directoryIndex, modificationTime, 0, 0});
        Bytes unit = {2, 0};
        Put32(unit, static_cast<uint32_t>(header.size()));
        unit.insert(unit.end(), header.begin(), header.end());
        unit.insert(unit.end(), program.begin(), program.end());
        Bytes section;
        Put32(section, static_cast<uint32_t>(unit.size()));
        section.insert(section.end(), unit.begin(), unit.end());
        return section;
    }

    static void Put32(Bytes& bytes, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
};

// An extended opcode: 0 introduces it, 5 counts the bytes that follow (the sub-opcode 2 and four
// address bytes), and the address is little-endian.
Bytes SetAddress(uint32_t address)
{
    return {0,
            5,
            2,
            static_cast<uint8_t>(address),
            static_cast<uint8_t>(address >> 8),
            static_cast<uint8_t>(address >> 16),
            static_cast<uint8_t>(address >> 24)};
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

const Bytes kEndSequence = {0, 1, 1};

struct Program {
    // Declared before lines, which is given its address: members are destroyed in reverse order,
    // so the section outlives the list.
    CSectionData section;
    std::unique_ptr<CLineInformationList> lines;

    explicit Program(const Bytes& bytes)
    {
        section.Assign(bytes.data(), static_cast<uint32_t>(bytes.size()));
        lines = std::make_unique<CLineInformationList>(LittleEndianDecoders(), &section);
    }

    // Gives a new machine at the start of the section's first statement program, with 4-byte
    // addresses.
    CLineStateMachine Machine()
    {
        CMemoryReader decoders(LittleEndianDecoders(), nullptr, 0);
        return CLineStateMachine(decoders, 4, (*lines)[0]);
    }
};

// Returns 0 when the section loads and the code of the CError otherwise; an exception of another
// type fails the test.
int LoadCode(const ProgramBuilder& builder, const Bytes& program)
{
    try {
        Program loaded(builder.Build(program));
        return 0;
    } catch (const CError& error) {
        return error.GetCode();
    }
}

TEST(LineProgram, SpecialOpcodeArithmetic)
{
    ProgramBuilder builder;
    builder.minimumLength = 2;
    // 0x4B is 75; less the opcode base 10 that leaves 65, which is 4 * 14 + 9. The address
    // advances by 4 * 2 = 8 to 0x1008, and the line by -5 + 9 = 4, from 1 to 5.
    Program program(builder.Build(Join({SetAddress(0x1000), {0x4B}, kEndSequence})));
    CLineStateMachine machine = program.Machine();
    ASSERT_TRUE(machine.Step());
    EXPECT_EQ(machine.line, 5u);
    EXPECT_EQ(machine.address, 0x1008u);
    EXPECT_FALSE(machine.Step());
}

TEST(LineProgram, HeaderChecks)
{
    ProgramBuilder good;
    EXPECT_EQ(LoadCode(good, kEndSequence), 0);
    ProgramBuilder base9 = good;
    base9.opcodeBase = 9;
    // Drops the count of opcode 9 as well, so the header stays consistent and only the smaller
    // base can be the reason for the error.
    base9.lengths.pop_back();
    EXPECT_EQ(LoadCode(base9, kEndSequence), ERR_BAD_DATA);
    ProgramBuilder lengths = good;
    // Index 1 is opcode 2, the address advance, which takes one operand; a standard opcode with
    // another count is refused.
    lengths.lengths[1] = 2;
    EXPECT_EQ(LoadCode(lengths, kEndSequence), ERR_BAD_DATA);
    ProgramBuilder time = good;
    time.modificationTime = 5;
    EXPECT_EQ(LoadCode(time, kEndSequence), ERR_NOT_SUPPORTED);
    ProgramBuilder range = good;
    range.lineRange = 0;
    EXPECT_EQ(LoadCode(range, kEndSequence), ERR_BAD_DATA);
    ProgramBuilder directory = good;
    // The header lists no include directories, so index 1 points past the table.
    directory.directoryIndex = 1;
    EXPECT_EQ(LoadCode(directory, kEndSequence), ERR_BAD_DATA);

    Bytes cut = good.Build(kEndSequence);
    // The unit is 32 bytes long here, so raising the low byte to 33 needs no carry into the next
    // one.
    cut[0] += 1;  // the unit claims one byte more than the section holds
    Program* none = nullptr;
    try {
        none = new Program(cut);
        ADD_FAILURE();
    } catch (const CError& error) {
        EXPECT_EQ(error.GetCode(), ERR_BAD_DATA);
    }
    // When the constructor throws, new releases the storage and none stays null, so this frees
    // something only if the load succeeded after all.
    delete none;
}

TEST(LineProgram, LaterStandardOpcodesSkipTheirOperands)
{
    ProgramBuilder builder;
    builder.opcodeBase = 13;
    // Twelve counts for base 13: opcodes 10 and 11 take no operand, opcode 12 takes one. Were 0x7F
    // run as an opcode, 127 - 13 = 114 = 8 * 14 + 2 would put a row at 0x108, and the address
    // check below would fail.
    builder.lengths = {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1};
    // Opcode 12 carries one ULEB128 operand (0x7F here, which read as an opcode would be a
    // special opcode and produce a row).
    Program program(builder.Build(Join({SetAddress(0x100), {12, 0x7F}, {1}, kEndSequence})));
    CLineStateMachine machine = program.Machine();
    ASSERT_TRUE(machine.Step());
    EXPECT_EQ(machine.address, 0x100u);
    EXPECT_EQ(machine.line, 1u);
    EXPECT_FALSE(machine.Step());
}

TEST(LineProgram, SearchesAndMaps)
{
    ProgramBuilder builder;
    // Sequence 1: 0x100 line 10, 0x104 line 11, 0x104 line 12, end 0x108.
    // Sequence 2: 0x200 line 11, end 0x210.
    const Bytes program = Join({SetAddress(0x100),
                                {3, 9, 1},
                                {2, 4, 3, 1, 1},
                                {3, 1, 1},
                                {2, 4},
                                kEndSequence,
                                SetAddress(0x200),
                                {3, 10, 1},
                                {2, 0x10},
                                kEndSequence});
    Program loaded(builder.Build(program));
    CLineStateMachine machine = loaded.Machine();

    ASSERT_TRUE(machine.FindLineForAddress(0x106, 0x100));
    EXPECT_EQ(machine.line, 12u);
    EXPECT_EQ(machine.address, 0x104u);
    // The row that covers 0x102 starts at 0x100, below the 0x101 given as the lower bound, so
    // there is no answer.
    EXPECT_FALSE(machine.FindLineForAddress(0x102, 0x101));
    // An earlier address than the first search found: a search does not depend on where the
    // previous one left the machine.
    ASSERT_TRUE(machine.FindLineForAddress(0x100, 0x100));
    EXPECT_EQ(machine.line, 10u);

    ASSERT_TRUE(machine.FindAddressForLine(1, 11));
    EXPECT_EQ(machine.address, 0x104u) << "the first row in program order";
    // The program has no rows for file 2, so a matching line number alone is not enough.
    EXPECT_FALSE(machine.FindAddressForLine(2, 11));
    EXPECT_TRUE(machine.FindAddress(0x200));
    EXPECT_FALSE(machine.FindAddress(0x108)) << "the end of a sequence is not a row";

    // The map is ordered by line and then by address, unlike the rows. A range runs to the next
    // row's address, so of the two rows at 0x104 the earlier gets length 0 and the later reaches
    // the sequence end at 0x108.
    CMixedCodeMap map;
    map.SetFileNumber(1);
    machine.FillCodeMap(map);
    // (10, 0x100, 4); (11, 0x104, 0), a statement whose code belongs to line 12; (11, 0x200, 0x10);
    // (12, 0x104, 4).
    ASSERT_EQ(map.GetCount(), 4);
    EXPECT_EQ(map[0].line, 10u);
    EXPECT_EQ(map[0].length, 4u);
    EXPECT_EQ(map[1].line, 11u);
    EXPECT_EQ(map[1].address, 0x104u);
    EXPECT_EQ(map[1].length, 0u);
    EXPECT_EQ(map[2].line, 11u);
    EXPECT_EQ(map[2].address, 0x200u);
    EXPECT_EQ(map[2].length, 0x10u);
    EXPECT_EQ(map[3].line, 12u);
    EXPECT_EQ(map[3].length, 4u);
    // Filling the same map for a file without rows must also remove the four ranges it held.
    map.SetFileNumber(2);
    machine.FillCodeMap(map);
    EXPECT_EQ(map.GetCount(), 0);

    // Here the order is that of the program: 0x104 appears twice, once for each row, and the
    // sequence ends 0x108 and 0x210 are absent.
    CCodeAddressList addresses;
    machine.CollectStatementAddresses(addresses);
    ASSERT_EQ(addresses.GetCount(), 4);
    EXPECT_EQ(addresses[1], 0x104u);
    EXPECT_EQ(addresses[2], 0x104u);
    EXPECT_EQ(addresses[3], 0x200u);
}

// Rows that are not statements, as GCC writes them after the statement rows at an address: the
// line of an address is its last statement row, or its last row where none is a statement; the code
// map gives the code to that row and an empty range to the other statement rows there; a line's
// statement addresses leave out rows that are not statements and rows a sequence ends on.
TEST(LineProgram, StatementRowsGoBeforeTheRowsAfterThem)
{
    ProgramBuilder builder;
    // 0x100: 10 and 11 (not a statement); 0x104: 12 (not a statement); 0x106: 13 and 14;
    // 0x10A: 15, where the sequence ends.
    const Bytes program = Join({SetAddress(0x100),
                                {3, 9, 1},
                                {6, 3, 1, 1},
                                {2, 4, 3, 1, 1},
                                {6, 2, 2, 3, 1, 1},
                                {3, 1, 1},
                                {2, 4, 3, 1, 1},
                                kEndSequence});
    Program loaded(builder.Build(program));
    CLineStateMachine machine = loaded.Machine();

    struct SCase {
        uint32_t address;
        uint32_t line;
        uint32_t start;
    };
    for (const SCase& c : {SCase{0x100, 10, 0x100}, SCase{0x102, 10, 0x100}, SCase{0x104, 12, 0x104},
                           SCase{0x106, 14, 0x106}, SCase{0x108, 14, 0x106}}) {
        SCOPED_TRACE(c.address);
        ASSERT_TRUE(machine.FindLineForAddress(c.address, 0x100));
        EXPECT_EQ(machine.line, c.line);
        EXPECT_EQ(machine.address, c.start);
    }

    CMixedCodeMap map;
    map.SetFileNumber(1);
    machine.FillCodeMap(map);
    std::vector<std::string> ranges;
    for (const SMixedCodeRange& range : map)
        ranges.push_back(std::to_string(range.line) + "@" + std::to_string(range.address - 0x100) + "+" +
                         std::to_string(range.length));
    EXPECT_EQ(ranges, (std::vector<std::string>{"10@0+4", "12@4+2", "13@6+0", "14@6+4"}));

    // Reused for each line without clearing, so the empty expectations also check that a call
    // replaces the earlier contents.
    std::vector<uint32_t> addresses;
    for (const auto& [line, expected] : std::vector<std::pair<uint32_t, std::vector<uint32_t>>>{
             {10, {0x100}}, {11, {}}, {12, {}}, {13, {0x106}}, {14, {0x106}}, {15, {}}}) {
        machine.CollectLineStatements(1, line, addresses);
        EXPECT_EQ(addresses, expected) << line;
    }
}

// The rows of every fixture against the decoded line table and gdb.
class LineOracle : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        if (!fixture::HaveTool("sh4-linux-gnu-readelf"))
            TEVRIN_SKIP_WITHOUT("binutils for sh4-linux-gnu are not installed");
        program.Load(fixture::ProgramPath(GetParam()));
    }

    // Each call gives a machine at the start of the unit's program, so callers can step through it
    // or search without affecting one another.
    CLineStateMachine MachineOf(CCompilationUnit& unit)
    {
        CMemoryReader decoders(program.units->GetDecoders(), nullptr, 0);
        return CLineStateMachine(decoders, unit.addressSize, *unit.compileUnit.statementProgram);
    }

    fixture::SLoadedProgram program;
};

TEST_P(LineOracle, RowsEqualDecodedLine)
{
    std::string output;
    ASSERT_TRUE(fixture::RunCommand(
        "sh4-linux-gnu-readelf -W --debug-dump=decodedline " + fixture::ProgramPath(GetParam()), output));
    std::vector<std::string> expected;
    for (const std::string& line : fixture::Lines(output)) {
        const std::vector<std::string> words = fixture::Words(line);
        // Keeps only table rows, which have a hexadecimal address as their third word; headings
        // and file names drop out. Addresses become decimal to match the strings built below.
        if (words.size() >= 3 && words[2].rfind("0x", 0) == 0)
            expected.push_back(words[0] + " " + words[1] + " " +
                               std::to_string(std::strtoul(words[2].c_str(), nullptr, 16)));
    }
    std::vector<std::string> actual;
    CCompilationUnitList& units = *program.units;
    for (int32_t u = 0; u < units.GetCount(); ++u) {
        CCompilationUnit& unit = units[u];
        const CStatementProgram& statements = *unit.compileUnit.statementProgram;
        CLineStateMachine machine = MachineOf(unit);
        while (!machine.AtEnd()) {
            bool row;
            // The row is recorded before the loop tests it, because readelf also prints the end of
            // a sequence, with "-" in place of the line.
            do {
                row = machine.Step();
                // File numbers index the name list directly, without subtracting one; a number
                // past its end gives "?" rather than an invalid access.
                const char* name = machine.file < static_cast<uint32_t>(statements.GetFileNames().GetCount())
                    ? statements.GetFileNames()[static_cast<int32_t>(machine.file)].name
                    : "?";
                actual.push_back(std::string(name) + " " + (row ? std::to_string(machine.line) : "-") + " " +
                                 std::to_string(machine.address));
            } while (row);
        }
    }
    EXPECT_EQ(actual, expected);
    // Guards against a pass in which both lists are empty or nearly so.
    EXPECT_GT(actual.size(), 40u);
}

// The line of every instruction address of .text, against gdb's "info line *ADDR": among rows at
// one address gdb takes the last statement row, where addr2line takes the last row.
TEST_P(LineOracle, AddressToLineEqualsGdb)
{
    if (!fixture::HaveTool("gdb-multiarch"))
        TEVRIN_SKIP_WITHOUT("gdb-multiarch missing");
    const CSectionHeader& text = program.sections->FindSection(SHT_PROGBITS_TYPE, ".text");
    std::vector<uint32_t> addresses;
    // SH-4 instructions are two bytes long, hence the step.
    for (uint32_t address = text.address; address < text.address + text.size; address += 2)
        addresses.push_back(address);
    const std::map<uint32_t, std::string> answers = GdbLinesOf(fixture::ProgramPath(GetParam()), addresses);
    // One answer for each address, so the lookup with at below finds its key.
    ASSERT_EQ(answers.size(), addresses.size());

    CCompilationUnitList& units = *program.units;
    for (uint32_t address : addresses) {
        // Stays like this when no range holds the address or the search in it finds no row, and is
        // then compared with gdb's answer as it is.
        std::string ours = "??:?";
        for (int32_t u = 0; u < units.GetCount(); ++u) {
            CCompilationUnit& unit = units[u];
            for (const SAddressRange& range : unit.rangeList) {
                if (address < range.begin || address >= range.end)
                    continue;
                // The loops do not stop at a hit, so if several ranges hold the address, the last
                // one with a line decides.
                CLineStateMachine machine = MachineOf(unit);
                if (machine.FindLineForAddress(address, range.begin))
                    ours = std::string(unit.compileUnit.statementProgram
                                           ->GetFileNames()[static_cast<int32_t>(machine.file)]
                                           .name) +
                        ":" + std::to_string(machine.line);
            }
        }
        EXPECT_EQ(ours, answers.at(address)) << std::hex << address;
    }
}

// Runs both comparisons once for each fixture program, with the program's name as the parameter.
INSTANTIATE_TEST_SUITE_P(Fixtures, LineOracle, ::testing::ValuesIn(fixture::ProgramNames()));

}  // namespace
