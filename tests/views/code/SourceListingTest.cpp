// The source, mixed and disassembly listings and their maps, built by the real disassembler from
// small images of known code.

#include "views/code/SourceListing.h"

#include "disasm/Disassembler.h"
#include "foundation/MemoryChunk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint16_t NOP = 0x0009;
constexpr uint16_t RTS = 0x000B;
constexpr uint16_t MOV_1_R0 = 0xE001;
// MOVI20 #H'01234,R1 of the SH-2A: a 4-byte instruction.
constexpr uint16_t MOVI20_HIGH = 0x0100;
constexpr uint16_t MOVI20_LOW = 0x1234;

// Binary mode keeps the bytes exact, since the tests depend on CR LF pairs and on whether the last
// line has an end. The unnamed stream is destroyed at the end of its statement, so the file is
// closed before its path is returned. Writing the same name again replaces the file.
std::string WriteTemp(const std::string& name, const std::string& bytes)
{
    const fs::path dir = fs::path(TEVRIN_BINARY_DIR) / "source-listing-test";
    fs::create_directories(dir);
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

// A test first loads code, then adds rows or ranges to the listing's code map, then builds a
// listing and compares its text with its maps. The build rewrites the map entries, so the rows put
// in are not the rows read back.
class SourceListingTest : public ::testing::Test {
protected:
    void SetUp() override { listing.SetDisassembler(&disassembler); }

    // Code at an address, big-endian, for an SH-4 (or, with sh2a, an SH-2A with FPU).
    void LoadCode(uint32_t address, const std::vector<uint16_t>& words, bool sh2a = false)
    {
        // The size is in bytes, two for each word, and the words go in high byte first: 0xE001
        // becomes E0 01.
        uint8_t* data = image.InsertRange(address, static_cast<uint32_t>(words.size() * 2));
        for (size_t i = 0; i < words.size(); ++i) {
            data[2 * i] = static_cast<uint8_t>(words[i] >> 8);
            data[2 * i + 1] = static_cast<uint8_t>(words[i]);
        }
        SDisasmCpu cpu;
        cpu.core = sh2a ? 0 : 2;
        cpu.coreEx = sh2a ? 1 : 0;
        cpu.fpu = true;
        // The CPU and the image are set and the core selected before the decode table and the
        // fetch order are prepared, so a test that changes the CPU has to run this whole sequence
        // again.
        disassembler.SetDisasmCpu(cpu);
        disassembler.SetCoreCodeImage(0, &image);
        disassembler.SelectDisasmCore(0);
        disassembler.BuildDecodeTable();
        disassembler.SelectFetchByteOrder();
    }

    // Takes a source line counted from 1. After a build the entry's line counts from 0 and, in a
    // mixed listing, is the listing line where the code starts.
    void AddRow(uint32_t line, uint32_t address, uint32_t length)
    {
        listing.GetCodeMap().Insert(SMixedCodeRange{line, 0, address, length});
    }

    std::vector<std::string> Text()
    {
        std::vector<std::string> lines;
        for (uint32_t i = 0; i < listing.GetLineCount(); ++i)
            lines.emplace_back(listing.GetLine(i));
        return lines;
    }

    // Each pair is a running total: {2, 5} says that the first 2 source lines take up the first 5
    // listing lines, disassembly included.
    std::vector<std::pair<int, int>> Points()
    {
        std::vector<std::pair<int, int>> points;
        for (const SMixedSourcePoint& point : listing.GetSourceMap())
            points.emplace_back(point.sourceLines, point.listingLines);
        return points;
    }

    // The address and first mnemonic of a disassembly line.
    static std::string Brief(const std::string& line)
    {
        // A blank or short line gives an empty mnemonic instead of an out-of-range substr. A
        // mnemonic without operands may run to the end of the line: find then returns npos and the
        // whole rest is kept.
        std::string mnemonic =
            line.size() > DISASM_MNEMONIC_COLUMN ? line.substr(DISASM_MNEMONIC_COLUMN) : "";
        mnemonic = mnemonic.substr(0, mnemonic.find(' '));
        return line.substr(0, 8) + " " + mnemonic;
    }

    DisasmState disassembler;
    CMemoryChunk image;
    SourceListing listing;
};

using Strings = std::vector<std::string>;
using PointList = std::vector<std::pair<int, int>>;

TEST_F(SourceListingTest, MixedListingOfOneRange)
{
    LoadCode(0x1000, {MOV_1_R0, NOP, RTS});
    AddRow(2, 0x1000, 6);
    ASSERT_TRUE(listing.BuildMixedListing(WriteTemp("three.c", "one\ntwo\nthree").c_str()));
    const Strings text = Text();
    ASSERT_EQ(text.size(), 6u);
    EXPECT_EQ(text[0], "one");
    EXPECT_EQ(text[1], "two");
    EXPECT_EQ(Brief(text[2]), "00001000 MOV");
    EXPECT_EQ(Brief(text[3]), "00001002 NOP");
    EXPECT_EQ(Brief(text[4]), "00001004 RTS");
    EXPECT_EQ(text[5], "three");
    EXPECT_EQ(Points(), (PointList{{0, 0}, {2, 5}, {3, 6}}));
    const CMixedCodeMap& map = listing.GetCodeMap();
    ASSERT_EQ(map.GetCount(), 2);
    EXPECT_EQ(map[0].line, 2u);
    EXPECT_EQ(map[0].endLine, 5u);
    EXPECT_EQ(map[0].length, 6u);
    EXPECT_EQ(map[1].line, 6u);  // the end entry
    EXPECT_EQ(map[1].endLine, 6u);
    EXPECT_EQ(listing.GetSourceLines(), 3u);
    EXPECT_EQ(listing.GetSourcePartLines(), 6u);

    EXPECT_EQ(listing.SourceToListing(0), 0u);
    EXPECT_EQ(listing.SourceToListing(1), 1u);
    EXPECT_EQ(listing.SourceToListing(2), 5u);
    EXPECT_EQ(listing.ListingToSource(1), 1u);
    EXPECT_EQ(listing.ListingToSource(3), 1u);
    EXPECT_EQ(listing.ListingToSource(5), 2u);

    // A source line without code reports the next code below it; disassembly lines their own.
    SLineInfo info = listing.GetLineInfo(0);
    EXPECT_TRUE(info.hasAddress);
    EXPECT_EQ(info.address, 0x1000u);
    EXPECT_FALSE(info.isDisassemblyLine);
    EXPECT_TRUE(info.inSourcePart);
    info = listing.GetLineInfo(3);
    EXPECT_TRUE(info.isDisassemblyLine);
    EXPECT_EQ(info.address, 0x1002u);
    EXPECT_EQ(info.sourceLine, 1);
    info = listing.GetLineInfo(5);
    // No code follows the last source line, so there is no address to report.
    EXPECT_FALSE(info.hasAddress);
    EXPECT_FALSE(info.afterRange);

    EXPECT_TRUE(listing.LineInRange(2));
    EXPECT_TRUE(listing.LineInRange(4));
    EXPECT_FALSE(listing.LineInRange(5));
    EXPECT_FALSE(listing.LineInRange(1));
    uint32_t address = 0;
    EXPECT_TRUE(listing.AddressOfListingLine(4, &address));
    EXPECT_EQ(address, 0x1004u);
    EXPECT_FALSE(listing.AddressOfListingLine(5, &address));
    uint32_t lineAddress = 1;
    EXPECT_EQ(listing.ExactLineOfAddress(0x1004, &lineAddress), 4u);
    EXPECT_EQ(lineAddress, 0x1004u);
    EXPECT_EQ(listing.ExactLineOfAddress(0x1006, &lineAddress), 0u);
    EXPECT_EQ(lineAddress, 0u);
    // Any address in the range, even the odd second byte of an instruction, gives the first line
    // of the range and not the line of the instruction.
    EXPECT_EQ(listing.RangeLineOfAddress(0x1005), 2u);
    EXPECT_EQ(listing.RangeLineOfAddress(0x0FFF), 0u);
    EXPECT_TRUE(listing.FindAddressAtOrAfter(1, &address));
    EXPECT_EQ(address, 0x1000u);
    EXPECT_FALSE(listing.FindAddressAtOrAfter(3, &address));
    EXPECT_EQ(listing.GetFirstRange().address, 0x1000u);
    EXPECT_EQ(listing.GetFirstRange().length, 6u);
}

TEST_F(SourceListingTest, SecondRangeOfALineAfterABlankLine)
{
    LoadCode(0x1000, {NOP, NOP, NOP, NOP, MOV_1_R0, RTS});
    AddRow(2, 0x1000, 4);
    AddRow(2, 0x1008, 2);
    AddRow(3, 0x100A, 2);
    ASSERT_TRUE(listing.BuildMixedListing(WriteTemp("two-ranges.c", "one\ntwo\nthree\n").c_str()));
    const Strings text = Text();
    ASSERT_EQ(text.size(), 9u);
    EXPECT_EQ(Brief(text[2]), "00001000 NOP");
    EXPECT_EQ(Brief(text[3]), "00001002 NOP");
    EXPECT_EQ(text[4], "");
    EXPECT_EQ(Brief(text[5]), "00001008 MOV");
    EXPECT_EQ(text[6], "three");
    EXPECT_EQ(Brief(text[7]), "0000100A RTS");
    // A file ending with a line end has one more, empty source line in the mixed listing too.
    EXPECT_EQ(text[8], "");
    EXPECT_EQ(listing.GetSourceLines(), 4u);
    EXPECT_EQ(Points(), (PointList{{0, 0}, {2, 6}, {3, 8}, {4, 9}}));

    const SLineInfo blank = listing.GetLineInfo(4);
    EXPECT_TRUE(blank.afterRange);
    EXPECT_TRUE(blank.hasAddress);
    EXPECT_FALSE(blank.isDisassemblyLine);
    EXPECT_EQ(blank.address, 0x1008u);
    EXPECT_EQ(blank.sourceLine, 1);
    EXPECT_EQ(listing.ListingToSource(8), 3u);
    EXPECT_EQ(listing.SourceToListing(3), 8u);
    EXPECT_TRUE(listing.LineStartsRange(5));
    EXPECT_FALSE(listing.LineStartsRange(4));
    EXPECT_EQ(listing.RangeLineOfAddress(0x1009), 5u);
}

TEST_F(SourceListingTest, RowsBeyondTheFileAndAnUnreadableFile)
{
    LoadCode(0x2000, {NOP, RTS, NOP});
    AddRow(1, 0x2000, 2);
    AddRow(7, 0x2002, 4);
    ASSERT_TRUE(listing.BuildMixedListing(WriteTemp("short.c", "only").c_str()));
    Strings text = Text();
    ASSERT_EQ(text.size(), 4u);
    EXPECT_EQ(text[0], "only");
    EXPECT_EQ(Brief(text[1]), "00002000 NOP");
    EXPECT_EQ(Brief(text[2]), "00002002 RTS");
    EXPECT_EQ(Brief(text[3]), "00002004 NOP");
    EXPECT_EQ(listing.GetSourcePartLines(), 2u);
    EXPECT_FALSE(listing.GetLineInfo(2).inSourcePart);

    // The code map is refilled by the owner before each mixed build.
    listing.GetCodeMap().Clear();
    AddRow(1, 0x2000, 2);
    AddRow(2, 0x2002, 2);
    // A file that can't be read does not fail the build: the code is listed without source text,
    // with a blank line between the two ranges. There are no source lines, so the map goes from
    // {0, 0} straight to {0, 3}.
    ASSERT_TRUE(listing.BuildMixedListing("/nonexistent/gone.c"));
    text = Text();
    ASSERT_EQ(text.size(), 3u);
    EXPECT_EQ(Brief(text[0]), "00002000 NOP");
    EXPECT_EQ(text[1], "");
    EXPECT_EQ(Brief(text[2]), "00002002 RTS");
    EXPECT_EQ(listing.GetSourceLines(), 0u);
    EXPECT_EQ(Points(), (PointList{{0, 0}, {0, 3}}));
}

TEST_F(SourceListingTest, SourceListingUsesZeroBasedLines)
{
    LoadCode(0x3000, {NOP, NOP});
    AddRow(0, 0x2FF0, 2);  // a row of line 0 belongs to no source line
    AddRow(2, 0x3000, 2);
    AddRow(2, 0x3010, 2);
    AddRow(3, 0x3002, 2);
    ASSERT_TRUE(listing.LoadSource(WriteTemp("source.c", "a\r\nb\r\nc\r\n").c_str()));
    EXPECT_EQ(Text(), (Strings{"a", "b", "c", ""}));
    const CMixedCodeMap& map = listing.GetCodeMap();
    ASSERT_EQ(map.GetCount(), 4);
    EXPECT_EQ(map[0].line, 1u);
    EXPECT_EQ(map[2].line, 2u);
    EXPECT_EQ(map[3].line, 4u);
    EXPECT_EQ(map[3].endLine, 4u);
    EXPECT_EQ(map[3].length, 0u);
    EXPECT_TRUE(listing.LineStartsRange(1));
    EXPECT_FALSE(listing.LineStartsRange(0));
    uint32_t address = 0;
    ASSERT_TRUE(listing.AddressOfSourceLine(1, &address));
    EXPECT_EQ(address, 0x3000u);
    EXPECT_FALSE(listing.AddressOfSourceLine(3, &address));
    EXPECT_EQ(listing.GetSourceLines(), 4u);
    EXPECT_EQ(listing.GetSourcePartLines(), 4u);
    // Source and listing lines are the same here, so no points are needed.
    EXPECT_TRUE(listing.GetSourceMap().GetCount() == 0);
}

// Five words make only four instructions, so line numbers can't be had by halving the offset. An
// address within an instruction has to lead to the line where that instruction starts.
TEST_F(SourceListingTest, ExactLineInsideAFourByteInstruction)
{
    LoadCode(0x4000, {NOP, MOVI20_HIGH, MOVI20_LOW, NOP, RTS}, true);
    AddRow(1, 0x4000, 10);
    ASSERT_TRUE(listing.BuildMixedListing(WriteTemp("movi20.c", "x\n").c_str()));
    const Strings text = Text();
    ASSERT_EQ(text.size(), 6u);
    EXPECT_EQ(Brief(text[2]), "00004002 MOVI20");
    EXPECT_EQ(Brief(text[3]), "00004006 NOP");
    uint32_t lineAddress = 0;
    // 0x4004 is the second word of the MOVI20 at 0x4002, so the result is that line and its
    // address, not the address asked for.
    EXPECT_EQ(listing.ExactLineOfAddress(0x4004, &lineAddress), 2u);
    EXPECT_EQ(lineAddress, 0x4002u);
    EXPECT_EQ(listing.ExactLineOfAddress(0x4009, &lineAddress), 4u);
    EXPECT_EQ(lineAddress, 0x4008u);
    EXPECT_EQ(listing.ExactLineOfAddress(0x4000, &lineAddress), 1u);
}

TEST_F(SourceListingTest, DisassemblyRestartsAtStatementAddresses)
{
    LoadCode(0x5000, {MOVI20_HIGH, MOVI20_LOW, NOP, NOP, RTS, NOP}, true);
    listing.GetCodeMap().Insert(SMixedCodeRange{0, 0, 0x5000, 8});
    listing.GetCodeMap().Insert(SMixedCodeRange{0, 0, 0x5008, 4});
    CCodeAddressList& statements = listing.GetStatementAddresses();
    statements.Insert(0x5000);
    // A statement address cuts the decoding short: the first word alone is no whole instruction
    // and is shown as data, and a new line starts at 0x5002.
    statements.Insert(0x5002);  // the second half of the MOVI20
    statements.Insert(0x500A);
    ASSERT_TRUE(listing.BuildDisassemblyListing());
    Strings text = Text();
    ASSERT_EQ(text.size(), 7u);
    EXPECT_EQ(Brief(text[0]), "00005000 .DATA.W");
    EXPECT_EQ(text[1].substr(0, 8), "00005002");
    EXPECT_EQ(Brief(text[2]), "00005004 NOP");
    EXPECT_EQ(Brief(text[3]), "00005006 NOP");
    EXPECT_EQ(text[4], "");
    EXPECT_EQ(Brief(text[5]), "00005008 RTS");
    EXPECT_EQ(Brief(text[6]), "0000500A NOP");
    const CMixedCodeMap& map = listing.GetCodeMap();
    ASSERT_EQ(map.GetCount(), 3);
    EXPECT_EQ(map[0].line, 0u);
    EXPECT_EQ(map[0].endLine, 4u);
    EXPECT_EQ(map[1].line, 5u);
    EXPECT_EQ(map[1].endLine, 7u);
    EXPECT_EQ(map[2].line, 7u);
    EXPECT_EQ(listing.GetSourceLines(), 0u);
    EXPECT_EQ(listing.GetSourcePartLines(), 0u);
    const SLineInfo separator = listing.GetLineInfo(4);
    EXPECT_TRUE(separator.afterRange);
    EXPECT_EQ(separator.address, 0x5008u);

    // Without the statement address in the middle, the MOVI20 decodes whole.
    statements.Clear();
    ASSERT_TRUE(listing.BuildDisassemblyListing());
    text = Text();
    EXPECT_EQ(Brief(text[0]), "00005000 MOVI20");
    // Rebuilding leaves exactly one end entry.
    ASSERT_TRUE(listing.BuildDisassemblyListing());
    EXPECT_EQ(listing.GetCodeMap().GetCount(), 3);
    EXPECT_EQ(listing.GetCodeMap()[2].line, listing.GetLineCount());
}

// A range without readable code gets no line and no separator.
TEST_F(SourceListingTest, RangeOutsideTheImage)
{
    LoadCode(0x6000, {NOP, RTS});
    listing.GetCodeMap().Insert(SMixedCodeRange{0, 0, 0x6000, 2});
    // Inserted second but read back third below: with equal line numbers the map orders its ranges
    // by address. The unreadable range therefore comes last, and no blank line may trail behind
    // the code.
    listing.GetCodeMap().Insert(SMixedCodeRange{0, 0, 0x7000, 8});
    listing.GetCodeMap().Insert(SMixedCodeRange{0, 0, 0x6002, 2});
    ASSERT_TRUE(listing.BuildDisassemblyListing());
    const Strings text = Text();
    ASSERT_EQ(text.size(), 3u);
    EXPECT_EQ(Brief(text[0]), "00006000 NOP");
    EXPECT_EQ(text[1], "");
    EXPECT_EQ(Brief(text[2]), "00006002 RTS");
    const CMixedCodeMap& map = listing.GetCodeMap();
    EXPECT_EQ(map[2].address, 0x7000u);
    EXPECT_EQ(map[2].line, 3u);
    EXPECT_EQ(map[2].endLine, 3u);
    EXPECT_EQ(map[2].length, 0u);
}

// A whole unit's disassembly grows the block in steps, with every line still where the maps say.
TEST_F(SourceListingTest, LargeListingGrowsTheBlock)
{
    std::vector<uint16_t> words(0x6000, NOP);
    for (size_t i = 0; i < words.size(); i += 5)
        words[i] = MOV_1_R0;
    LoadCode(0x8C000000, words);
    // 64 ranges of 0x300 bytes cover the 0x6000 words exactly, with 63 separators between them.
    for (uint32_t i = 0; i < 64; ++i)
        listing.GetCodeMap().Insert(SMixedCodeRange{0, 0, 0x8C000000 + i * 0x300, 0x300});
    ASSERT_TRUE(listing.BuildDisassemblyListing());
    EXPECT_EQ(listing.GetLineCount(), 0x6000u + 63u);
    // The text has to be longer than eight growth steps, or the test would no longer show repeated
    // growth.
    EXPECT_GT(listing.GetTextEnd(), SourceListing::kGrowthStep * 8);
    for (uint32_t address = 0x8C000000; address < 0x8C00C000; address += 0x2AA) {
        uint32_t lineAddress = 0;
        const uint32_t line = listing.ExactLineOfAddress(address, &lineAddress);
        EXPECT_EQ(lineAddress, address & ~1u);
        EXPECT_EQ(SourceListing::ParseLineAddress(listing.GetLine(line)), address & ~1u);
        // One line for each two-byte instruction before the address, plus one separator for each
        // full range before it. At offset 0x554 that is 682 + 1 = 683.
        EXPECT_EQ(line, (address - 0x8C000000) / 2 + (address - 0x8C000000) / 0x300);
    }
}

TEST_F(SourceListingTest, ResetLeavesOnlyTheEndEntry)
{
    EXPECT_EQ(listing.GetCodeMap().GetCount(), 0);
    LoadCode(0x1000, {NOP});
    AddRow(1, 0x1000, 2);
    ASSERT_TRUE(listing.BuildMixedListing(WriteTemp("reset.c", "a\n").c_str()));
    listing.GetStatementAddresses().Insert(0x1000);
    // The unit index and the statement address are set to something other than their reset state,
    // so that the checks below can tell whether Reset cleared them.
    listing.GetCodeMap().SetUnitIndex(3);
    listing.Reset();
    EXPECT_EQ(listing.GetLineCount(), 0u);
    EXPECT_EQ(listing.GetSourceLines(), 0u);
    ASSERT_EQ(listing.GetCodeMap().GetCount(), 1);
    EXPECT_EQ(listing.GetCodeMap()[0].line, 0u);
    EXPECT_EQ(listing.GetCodeMap()[0].address, 0u);
    EXPECT_EQ(listing.GetCodeMap().GetUnitIndex(), 0);
    EXPECT_EQ(listing.GetStatementAddresses().GetCount(), 0);
    EXPECT_EQ(listing.GetFirstRange().length, 0u);
    // The address result is optional, so null must be accepted, here on a listing without lines.
    EXPECT_EQ(listing.ExactLineOfAddress(0x1000, nullptr), 0u);

    // Ranges inserted after a reset, without clearing, lose the old end entry at the build.
    listing.GetCodeMap().Insert(SMixedCodeRange{0, 0, 0x1000, 2});
    ASSERT_TRUE(listing.BuildDisassemblyListing());
    EXPECT_EQ(listing.GetLineCount(), 1u);
    ASSERT_EQ(listing.GetCodeMap().GetCount(), 2);
    // The end entry left by the reset has address 0 and would sort before this range, so finding
    // 0x1000 first shows that the build removed it.
    EXPECT_EQ(listing.GetCodeMap()[0].address, 0x1000u);
    EXPECT_EQ(listing.GetCodeMap()[1].line, 1u);
}

// Parsing takes hex digits from the start and stops at the first other character, so the opcode
// after the space is not read. Fewer than eight digits are accepted, and text that starts with no
// hex digit gives 0, the same as a real address 0.
TEST(SourceListingParse, LineAddress)
{
    EXPECT_EQ(SourceListing::ParseLineAddress("8C001000 0009"), 0x8C001000u);
    EXPECT_EQ(SourceListing::ParseLineAddress("0000ABCD"), 0xABCDu);
    EXPECT_EQ(SourceListing::ParseLineAddress("12"), 0x12u);
    EXPECT_EQ(SourceListing::ParseLineAddress("int x;"), 0u);
}

}  // namespace
