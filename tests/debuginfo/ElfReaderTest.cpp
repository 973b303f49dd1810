/*
 * Checks the ELF reading classes in two ways: against the text that readelf prints for each
 * fixture program, and against copies of a real program with chosen bytes patched. In the readelf
 * tests the fixture loads one program, and each test splits readelf's rows into words and compares
 * them with the parsed header, sections, segments or symbols. The patching tests keep the file as
 * plain bytes, change a field and build the header, section list and symbol list in that order,
 * looking at the error code that results. The last test edits loaded section headers in memory to
 * see which executable ranges come out.
 */
#include "ProgramFixture.h"
#include "support/RequiredTool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

using fixture::Lines;
using fixture::Words;

// strtoul accepts an optional 0x and stops at the first character that is not a hex digit, so
// "0x1c," and "00001c" both give 28. Empty or non-numeric text gives 0 instead of an error.
uint32_t Hex(const std::string& text)
{
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
}

const char* kReadelf = "sh4-linux-gnu-readelf";

class ElfOracle : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        if (!fixture::HaveTool(kReadelf))
            TEVRIN_SKIP_WITHOUT(kReadelf << " is not installed");
        program.Load(fixture::ProgramPath(GetParam()));
    }

    // -W keeps each table row on one line, which the word positions in the tests depend on. A
    // failed run is recorded as a failure but does not stop the test: the output, possibly empty,
    // still goes back to the caller.
    std::string Readelf(const std::string& options)
    {
        std::string output;
        EXPECT_TRUE(fixture::RunCommand(
            std::string(kReadelf) + " -W " + options + " " + fixture::ProgramPath(GetParam()), output));
        return output;
    }

    fixture::SLoadedProgram program;
};

TEST_P(ElfOracle, HeaderEqualsReadelf)
{
    // The key is the label without its leading blanks and the value is the first word after the
    // colon, so "  Start of program headers:  52 (bytes into file)" is stored as "52".
    std::map<std::string, std::string> fields;
    for (const std::string& line : Lines(Readelf("-h"))) {
        const size_t colon = line.find(':');
        const std::vector<std::string> value =
            colon == std::string::npos ? std::vector<std::string>{} : Words(line.substr(colon + 1));
        // Lines without a colon, or with nothing after it, are dropped. A line with only blanks
        // before its colon is filed under the empty key.
        if (!value.empty())
            fields[Words(line.substr(0, colon)).empty()
                       ? ""
                       : line.substr(line.find_first_not_of(' '), colon - line.find_first_not_of(' '))] =
                value[0];
    }
    const CELFHeader& header = *program.header;
    EXPECT_EQ(header.entry, Hex(fields["Entry point address"]));
    // A label that readelf did not print yields an empty string here. std::stoul throws on that
    // and so fails the test, while Hex would quietly return 0.
    EXPECT_EQ(header.programHeaderOffset, std::stoul(fields["Start of program headers"]));
    EXPECT_EQ(header.sectionHeaderOffset, std::stoul(fields["Start of section headers"]));
    EXPECT_EQ(header.flags, Hex(fields["Flags"]));
    EXPECT_EQ(header.programHeaderCount, std::stoul(fields["Number of program headers"]));
    EXPECT_EQ(header.sectionHeaderCount, std::stoul(fields["Number of section headers"]));
    EXPECT_EQ(header.sectionNameIndex, std::stoul(fields["Section header string table index"]));
    // readelf prints this label twice, first for the identification bytes and then for the header
    // word. The later line overwrites the earlier one in the map, so it is the header word that is
    // compared.
    EXPECT_EQ(header.version, Hex(fields["Version"]));
    EXPECT_EQ(header.machine, 42u) << "Renesas / SuperH SH";
    EXPECT_EQ(fields["Type"], "EXEC");
}

TEST_P(ElfOracle, SectionsEqualReadelf)
{
    int compared = 0;
    for (const std::string& line : Lines(Readelf("-S"))) {
        const size_t open = line.find('[');
        const size_t close = line.find(']');
        // The title row holds "[Nr]", which has both brackets too; std::stoi would throw on it.
        if (open == std::string::npos || close == std::string::npos || line.find("Nr]") != std::string::npos)
            continue;
        const int index = std::stoi(line.substr(open + 1, close - open - 1));
        std::vector<std::string> words = Words(line.substr(close + 1));
        // The placeholder keeps the columns in step: without it the type would sit at words[0] and
        // each later column one place too early.
        if (index == 0)
            words.insert(words.begin(), "");  // the null section has no name
        // Name, type, address, offset, size, entry size, link, info and alignment make nine words,
        // and the flags, when present, a tenth. Stopping here keeps the fixed positions below
        // inside the vector.
        ASSERT_GE(words.size(), 9u) << line;
        const CSectionHeader& section = (*program.sections)[index];
        EXPECT_STREQ(section.name, words[0].c_str());
        EXPECT_EQ(section.address, Hex(words[2])) << line;
        EXPECT_EQ(section.offset, Hex(words[3])) << line;
        EXPECT_EQ(section.size, Hex(words[4])) << line;
        EXPECT_EQ(section.entrySize, Hex(words[5])) << line;
        // The flag letters are optional; the last three columns are link, info and alignment.
        const size_t n = words.size();
        EXPECT_EQ(section.link, std::stoul(words[n - 3])) << line;
        EXPECT_EQ(section.info, std::stoul(words[n - 2])) << line;
        EXPECT_EQ(section.addressAlignment, std::stoul(words[n - 1])) << line;
        // words[6] is the flags column only in a row of ten words; in a row of nine it is already
        // the link number, hence the test on n.
        EXPECT_EQ((section.flags & SHF_EXECINSTR_FLAG) != 0,
                  n == 10 && words[6].find('X') != std::string::npos)
            << line;
        ++compared;
    }
    // Row by row comparison can't notice a section that readelf's rows never mentioned, so the
    // totals are compared as well.
    EXPECT_EQ(compared, program.sections->GetCount());
    // This requires each fixture program to have its entry point at the very first byte of .text.
    EXPECT_EQ(program.sections->FindSection(SHT_PROGBITS_TYPE, ".text").address, program.header->entry);
}

TEST_P(ElfOracle, SegmentsEqualReadelf)
{
    int compared = 0;
    for (const std::string& line : Lines(Readelf("-l"))) {
        const std::vector<std::string> words = Words(line);
        // Only program header rows have a 0x number as their second word. The column titles, the
        // "Entry point" line and the section to segment mapping fail this test.
        if (words.size() < 7 || words[1].rfind("0x", 0) != 0)
            continue;
        // These rows carry no index of their own, so the count of rows seen so far serves as one;
        // it relies on readelf listing the segments in table order.
        const CProgramHeader& segment = (*program.segments)[compared];
        EXPECT_EQ(segment.IsLoadable(), words[0] == "LOAD");
        EXPECT_EQ(segment.offset, Hex(words[1]));
        EXPECT_EQ(segment.virtualAddress, Hex(words[2]));
        EXPECT_EQ(segment.physicalAddress, Hex(words[3]));
        EXPECT_EQ(segment.fileSize, Hex(words[4]));
        EXPECT_EQ(segment.memorySize, Hex(words[5]));
        // The flags column can split into several words, as "R E" does, so the alignment is
        // counted from the end of the row.
        EXPECT_EQ(segment.alignment, Hex(words.back()));
        ++compared;
    }
    EXPECT_EQ(compared, program.segments->GetCount());
}

TEST_P(ElfOracle, SymbolsEqualReadelf)
{
    // Both arrays are indexed by the numbers stored in the symbol, so their order must stay that
    // of the ELF type and binding constants. The ASSERT_LT lines below keep those numbers within
    // the arrays.
    static const char* const kTypes[] = {"NOTYPE", "OBJECT", "FUNC", "SECTION", "FILE"};
    static const char* const kBindings[] = {"LOCAL", "GLOBAL", "WEAK"};
    int compared = 0;
    for (const std::string& line : Lines(Readelf("-s"))) {
        const std::vector<std::string> words = Words(line);
        // A symbol row starts with its number and a colon, as in "12:", and so does the title row
        // with "Num:". Seven words are enough because an unnamed symbol has no eighth.
        if (words.size() < 7 || words[0].back() != ':' || words[0] == "Num:")
            continue;
        const int index = std::stoi(words[0]);
        const CELFSymbol& symbol = (*program.symbols)[index];
        // The value column is hexadecimal but the size column is decimal, hence the two
        // conversions.
        EXPECT_EQ(symbol.value, Hex(words[1])) << line;
        EXPECT_EQ(symbol.size, std::stoul(words[2])) << line;
        ASSERT_LT(symbol.type, 5);
        EXPECT_EQ(words[3], kTypes[symbol.type]) << line;
        ASSERT_LT(symbol.binding, 3);
        EXPECT_EQ(words[4], kBindings[symbol.binding]) << line;
        const std::string ndx = words[6];
        // readelf shows these two reserved section indexes as words instead of numbers. Any other
        // word that is not a number makes std::stoul throw.
        const uint32_t expectedIndex = ndx == "UND" ? 0u
            : ndx == "ABS"                          ? 0xFFF1u
                                                    : static_cast<uint32_t>(std::stoul(ndx));
        EXPECT_EQ(symbol.sectionIndex, expectedIndex) << line;
        // Section symbols are shown with the name of their section.
        const char* name = symbol.type == 3
            ? (*program.sections)[static_cast<int32_t>(symbol.sectionIndex)].name
            : symbol.name;
        EXPECT_STREQ(name, words.size() > 7 ? words[7].c_str() : "") << line;
        ++compared;
    }
    EXPECT_EQ(compared, program.symbols->GetCount());
    // Two empty tables would agree as well, so a minimum number of symbols is demanded.
    EXPECT_GT(compared, 20);
}

// Every defined function and object symbol whose name the table holds once is found by name with
// readelf's value, size and type; section and file symbols and undefined ones are not kept.
TEST_P(ElfOracle, SymbolNamesFindReadelfsSymbols)
{
    // The lookup is built from the same section and symbol lists that the other tests compare, so
    // a failure here alone points at the name search.
    const CELFSymbolNames names(*program.reader, *program.sections, *program.symbols);
    std::map<std::string, int> count;
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : Lines(Readelf("-s"))) {
        std::vector<std::string> words = Words(line);
        if (words.size() < 8 || words[0].back() != ':' || words[0] == "Num:")
            continue;
        // All names are counted before any is looked up, because a name may turn up again further
        // down the table.
        ++count[words[7]];
        rows.push_back(std::move(words));
    }
    int found = 0;
    for (const std::vector<std::string>& words : rows) {
        const std::string& name = words[7];
        const SELFNamedSymbol* symbol = names.Find(name.c_str());
        if (words[3] == "SECTION" || words[3] == "FILE" || words[6] == "UND") {
            // When the name occurs more than once, another symbol that is kept may rightly be
            // found under it, so a null result is demanded only for a name that occurs once.
            if (count[name] == 1) {
                EXPECT_EQ(symbol, nullptr) << name;
            }
            continue;
        }
        // Repeated names and symbols of other types such as NOTYPE must be found too; only their
        // values go unchecked, since nothing here fixes which of several equal names Find returns.
        ASSERT_NE(symbol, nullptr) << name;
        if (count[name] > 1 || (words[3] != "FUNC" && words[3] != "OBJECT"))
            continue;
        EXPECT_EQ(symbol->value, Hex(words[1])) << name;
        EXPECT_EQ(symbol->size, std::stoul(words[2])) << name;
        // 2 and 1 are the ELF type numbers of functions and objects, the same as their positions
        // in kTypes above.
        EXPECT_EQ(symbol->type, words[3] == "FUNC" ? 2 : 1) << name;
        ++found;
    }
    EXPECT_GT(found, 10);
    EXPECT_EQ(names.Find("no_such_symbol"), nullptr);
    EXPECT_EQ(names.Find(""), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ElfOracle, ::testing::ValuesIn(fixture::ProgramNames()));

// Header and table defects, made by patching a real program.
class ElfDefects : public ::testing::Test {
protected:
    // The size checks guarantee that the fixed header offsets patched below lie inside both
    // buffers. A fatal failure here keeps the test body from running.
    void SetUp() override
    {
        little = fixture::ReadFileBytes(fixture::ProgramPath("le_O0"));
        big = fixture::ReadFileBytes(fixture::ProgramPath("be_O0"));
        ASSERT_GT(little.size(), 1000u);
        ASSERT_GT(big.size(), 1000u);
    }

    // The flag only swaps the two target positions: 0x1234 becomes 34 12 in little-endian order
    // and 12 34 in big-endian order.
    static void Put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value, bool bigEndian)
    {
        bytes[at + (bigEndian ? 1 : 0)] = value & 0xFF;
        bytes[at + (bigEndian ? 0 : 1)] = value >> 8;
    }

    // Reads little-endian order only, so it suits copies of little and not of big. The cast on the
    // top byte is needed because shifting a promoted int by 24 could run into its sign bit.
    static uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at)
    {
        return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
            static_cast<uint32_t>(bytes[at + 3]) << 24;
    }

    // Writes the lowest byte first, the counterpart of Get32, and so must not be used on the
    // big-endian image either.
    static void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }

    // Offset of a little-endian section header's field.
    size_t SectionField(int index, int field) const
    {
        // The word at offset 32 of the ELF header is the file offset of the section table. Each
        // entry has ten 4-byte fields, 40 bytes in all, so field 5 (the size) of section 2 lies at
        // table + 80 + 20. The tests also use fields 0 name, 1 type, 4 offset, 6 link and 9 entry
        // size.
        return Get32(little, 32) + 40 * static_cast<size_t>(index) + 4 * static_cast<size_t>(field);
    }

    // Each constructor takes the result of the ones before it, so the code returned is that of the
    // first stage to refuse the file, or 0 when all three accept it. An exception other than
    // CError passes through and fails the test.
    int HeaderCode(std::vector<uint8_t> bytes)
    {
        try {
            auto reader = fixture::ReaderOver(bytes);
            CELFHeader header(*reader);
            CSectionHeaderList sections(*reader, header);
            CELFSymbolList symbols(*reader, sections);
            return 0;
        } catch (const CError& error) {
            return error.GetCode();
        }
    }

    std::vector<uint8_t> little, big;
};

TEST_F(ElfDefects, HeaderChecks)
{
    // Each row replaces one byte at a fixed offset of the ELF header; code 0 means that the
    // patched file must still load.
    struct Row {
        const char* what;
        size_t at;
        uint8_t value;
        int code;
    };
    const Row rows[] = {
        {"magic", 1, 'e', ERR_NOT_SUPPORTED},
        {"64-bit class", 4, 2, ERR_NOT_SUPPORTED},
        {"data encoding 0 reads little-endian", 5, 0, 0},
        {"data encoding 3 reads little-endian", 5, 3, 0},
        {"relocatable", 16, 1, ERR_NOT_SUPPORTED},
        {"shared object", 16, 3, ERR_NOT_SUPPORTED},
        {"header size", 40, 53, ERR_NOT_SUPPORTED},
        {"program header size", 42, 33, ERR_NOT_SUPPORTED},
        {"section header size", 46, 41, ERR_NOT_SUPPORTED},
    };
    for (const Row& row : rows) {
        // A fresh copy for each row keeps the defects from adding up, so every code belongs to one
        // change.
        std::vector<uint8_t> bytes = little;
        bytes[row.at] = row.value;
        EXPECT_EQ(HeaderCode(bytes), row.code) << row.what;
    }
    std::vector<uint8_t> index = little;
    // Offset 48 holds the section count and offset 50 the name table index. Valid indexes end at
    // count - 1, which makes the count itself the first bad one.
    Put16(index, 50, index[48] | index[49] << 8, false);  // name table index = section count
    EXPECT_EQ(HeaderCode(index), ERR_BAD_DATA);
    // Thirty bytes end in the middle of the 52-byte ELF header.
    std::vector<uint8_t> cut(little.begin(), little.begin() + 30);
    EXPECT_EQ(HeaderCode(cut), ERR_BAD_DATA);
}

TEST_F(ElfDefects, BothByteOrdersGiveTheSameHeaderValues)
{
    // No byte order is passed in, so it has to come from the bytes themselves. A file read in the
    // wrong order would give a byte-swapped entry that differs from the other one.
    auto littleReader = fixture::ReaderOver(little);
    auto bigReader = fixture::ReaderOver(big);
    CELFHeader a(*littleReader), b(*bigReader);
    EXPECT_EQ(a.machine, b.machine);
    EXPECT_EQ(a.entry, b.entry);
    EXPECT_EQ(a.programHeaderOffset, b.programHeaderOffset);
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(a.identVersion, b.identVersion);
}

TEST_F(ElfDefects, SectionTypesAndNames)
{
    // Index 1 is the first header after the null section, and so the first with a name and type
    // worth patching.
    const int text = 1;
    struct Row {
        uint32_t type;
        int code;
    };
    // Accepted and refused types lie close together: 11 passes and 14 does not, 0x6FFFFFFE passes
    // and 0x6FFFFFF6 does not.
    for (const Row row : {Row{0x6FFFFFFF, 0}, Row{0x6FFFFFFE, 0}, Row{11, 0}, Row{14, ERR_NOT_SUPPORTED},
                          Row{0x70000000, ERR_NOT_SUPPORTED}, Row{0x6FFFFFF6, ERR_NOT_SUPPORTED}}) {
        std::vector<uint8_t> bytes = little;
        Put32(bytes, SectionField(text, 1), row.type);
        EXPECT_EQ(HeaderCode(bytes), row.code) << std::hex << row.type;
    }
    std::vector<uint8_t> name = little;
    const int names = little[50] | little[51] << 8;
    // The last usable name offset is the table size minus 1, so the size itself is the first
    // offset that points outside.
    Put32(name, SectionField(text, 0), Get32(little, SectionField(names, 5)));  // offset = table size
    EXPECT_EQ(HeaderCode(name), ERR_BAD_DATA);
    std::vector<uint8_t> open = little;
    // File offset plus size minus 1 is the table's last byte, the one that terminates its last
    // name.
    open[Get32(little, SectionField(names, 4)) + Get32(little, SectionField(names, 5)) - 1] = 'x';
    EXPECT_EQ(HeaderCode(open), ERR_BAD_DATA) << "a name table without its final NUL";
    std::vector<uint8_t> huge = little;
    // A 32-bit sum of offset and size would wrap with this value: 0x1000 + 0xFFFFFFF0 gives 0xFF0,
    // which looks like a place inside the file.
    Put32(huge, SectionField(names, 5), 0xFFFFFFF0);
    EXPECT_EQ(HeaderCode(huge), ERR_BAD_DATA) << "a size past the file is refused before allocating";
}

TEST_F(ElfDefects, SymbolTableChecks)
{
    fixture::SLoadedProgram program;
    program.Load(fixture::ProgramPath("le_O0"));
    // -1 stays when no section has the type, and the assertion below then stops the test before it
    // can serve as an index.
    int symtab = -1;
    for (int i = 0; i < program.sections->GetCount(); ++i)
        if ((*program.sections)[i].type == SHT_SYMTAB_TYPE)
            symtab = i;
    ASSERT_GE(symtab, 0);

    std::vector<uint8_t> bytes = little;
    // At 16 bytes an entry, 160 bytes hold exactly the ten symbols expected below.
    Put32(bytes, SectionField(symtab, 5), 160);
    {
        auto reader = fixture::ReaderOver(bytes);
        CELFHeader header(*reader);
        CSectionHeaderList sections(*reader, header);
        CELFSymbolList symbols(*reader, sections);
        EXPECT_EQ(symbols.GetCount(), 10);
    }
    // The size of 160 set above is still in place: six entries of 24 bytes take 144, and the 16
    // left over are no whole entry.
    Put32(bytes, SectionField(symtab, 9), 24);
    EXPECT_EQ(HeaderCode(bytes), ERR_BAD_DATA) << "160 bytes of 24-byte entries";
    Put32(bytes, SectionField(symtab, 9), 0);
    EXPECT_EQ(HeaderCode(bytes), ERR_BAD_DATA) << "entry size 0";
    bytes = little;
    // The link is the index of the string table's section, so the section count is again the first
    // value out of range.
    Put32(bytes, SectionField(symtab, 6), program.sections->GetCount());
    EXPECT_EQ(HeaderCode(bytes), ERR_BAD_DATA) << "string table link";
    bytes = little;
    // Type 3 is a string table, so the list no longer offers a section of the symbol table type.
    Put32(bytes, SectionField(symtab, 1), 3);
    EXPECT_EQ(HeaderCode(bytes), ERR_BAD_DATA) << "no symbol table";
}

TEST(ElfSections, FindSectionAndExecutableRanges)
{
    fixture::SLoadedProgram program;
    program.Load(fixture::ProgramPath("be_O2"));
    const CSectionHeaderList& sections = *program.sections;
    EXPECT_EQ(sections.FindSection(SHT_PROGBITS_TYPE, ".debug_abbrev").type, SHT_PROGBITS_TYPE);
    EXPECT_EQ(sections.FindSectionOrNull(8, ".debug_abbrev"), nullptr) << "NOBITS of that name";
    EXPECT_EQ(sections.FindSectionOrNull(SHT_PROGBITS_TYPE, ".bss"), nullptr);
    // 8 is the NOBITS type. A null name matches on the type alone.
    EXPECT_STREQ(sections.FindSection(8, nullptr).name, ".bss");
    try {
        sections.FindSection(SHT_PROGBITS_TYPE, ".debug_nothing");
        // Reached only when the search returned instead of throwing.
        ADD_FAILURE();
    } catch (const CError& error) {
        EXPECT_EQ(error.GetCode(), ERR_BAD_DATA);
    }
    ASSERT_EQ(program.executable.GetCount(), 1);
    // This reference and sections both look into the list that is edited below, so the checks that
    // use them have to come before the edits.
    const CSectionHeader& text = sections.FindSection(SHT_PROGBITS_TYPE, ".text");
    EXPECT_EQ(program.executable[0].begin, text.address);
    EXPECT_EQ(program.executable[0].end, text.address + text.size);

    // Out-of-order, touching, empty and wrapping sections keep their own ranges.
    CSectionHeaderList& editable = *program.sections;
    // Each pair is an address and a size. They overwrite the first five headers, whatever those
    // described before.
    std::vector<std::pair<uint32_t, uint32_t>> layout = {
        {0x1000, 0x100}, {0x0800, 0x100}, {0x0900, 0x100}, {0x0900, 0}, {0xFFFFFF00, 0x200}};
    int patched = 0;
    for (int i = 0; i < editable.GetCount() && patched < static_cast<int>(layout.size()); ++i) {
        editable[i].flags = SHF_EXECINSTR_FLAG;
        editable[i].address = layout[patched].first;
        editable[i].size = layout[patched].second;
        ++patched;
    }
    // Without this, an executable section further down the table could add a range of its own.
    for (int i = patched; i < editable.GetCount(); ++i)
        editable[i].flags = 0;
    CAddressRangeList ranges;
    editable.CollectExecutableRanges(ranges);
    // The ranges come back ordered by their begin, with the empty one before the other that begins
    // at 0x0900, and touching ranges are not merged. An end is begin plus size in 32 bits, so
    // 0xFFFFFF00 + 0x200 gives 0x100, which is below its begin.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {0x0800, 0x0900}, {0x0900, 0x0900}, {0x0900, 0x0A00}, {0x1000, 0x1100}, {0xFFFFFF00, 0x100}};
    ASSERT_EQ(ranges.GetCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ranges[i].begin, expected[i].first) << i;
        EXPECT_EQ(ranges[i].end, expected[i].second) << i;
    }
}

}  // namespace
