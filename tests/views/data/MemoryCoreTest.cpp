// The memory views without a display: the dump texts of every display type in both byte orders
// against texts written by Python's struct and printf (golden/make_golden.py), the fixed-point
// texts and parsers, the value under a character and the editor's opening, changed values after
// a refresh, the bar's lists and session value, and the checks of the fill and load/save dialogs.

#include "views/data/core/MemoryBarModel.h"
#include "views/data/core/MemoryDialogRules.h"
#include "views/data/core/MemoryDump.h"

#include "foundation/Error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

// The path ends in a slash because file names are appended to it directly. The folder check at the
// end of the file also compares against it, slash included.
const std::string kGolden = TEVRIN_SOURCE_DIR "/tests/views/data/golden/";
// A multiple of 16, so each display type accepts it as aligned, and value n of a Byte dump lies at
// this address plus n.
constexpr uint32_t kImageAddress = 0x0C000100;

// Opens in binary mode so that line ends and bytes such as 0x1A arrive unaltered. A file that
// cannot be opened gives an empty string and no error, so a caller that depends on the content
// must check its size.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Target memory from a byte image, delivered as the probe does: each unit of the element kind
// (longs for the 64-bit types) read in the target's byte order and sent most significant first.
class CImageReader : public IMemoryDumpReader {
public:
    // The image is moved into the reader, and base is the address of its first byte. The flag
    // bigEndian gives the order in which the target holds its units; it does not change the order
    // on the wire.
    CImageReader(std::vector<uint8_t> image, uint32_t base, bool bigEndian)
        : memory(std::move(image)),
          base(base),
          bigEndian(bigEndian)
    {
    }
    void Read(MemoryDisplayType type, void* wire, uint32_t address, uint32_t count) override
    {
        // A failure is armed for one read. The flag is cleared before the throw, so the next read
        // works again, and the wire buffer is still untouched when the error leaves.
        if (failNext) {
            failNext = false;
            throw CError(ERR_ETHER_RECEIVE);
        }
        ++reads;
        const uint32_t size = MemoryTypeInfo(type).elementSize;
        // A 64-bit value travels as two longs in the order of their addresses. In little-endian
        // order the bytes 01 02 03 04 05 06 07 08 are therefore sent as 04 03 02 01 08 07 06 05,
        // not fully reversed; the dump has to put the two halves together.
        const uint32_t unit = size == 8 ? 4 : size;
        auto* out = static_cast<uint8_t*>(wire);
        // The count is in elements, so count * size is the length in bytes, and i is the byte
        // offset of a unit. Three words give i = 0, 2 and 4.
        for (uint32_t i = 0; i < count * size; i += unit)
            for (uint32_t k = 0; k < unit; ++k) {
                // In little-endian order the bytes are taken from the end of the unit backwards:
                // with i = 4 and a unit of 4, k = 0 reads byte 7 and k = 3 reads byte 4.
                const uint32_t from = bigEndian ? i + k : i + unit - 1 - k;
                // The subtraction is unsigned, so an address below base becomes a huge offset and
                // fails the same size check as one behind the image. One comparison covers both
                // ends.
                const uint32_t offset = address - base + from;
                out[i + k] = offset < memory.size() ? memory[offset] : 0xFF;
            }
    }
    // Public, so that a test can change target bytes between a dump and its refresh.
    std::vector<uint8_t> memory;
    uint32_t base;
    bool bigEndian;
    bool failNext = false;
    // Counts the reads that deliver data; one that fails through failNext leaves before the
    // increment.
    int reads = 0;
};

// Reads the file anew on each call, so each reader owns its own copy and changes made by one test
// cannot reach another.
std::vector<uint8_t> Image()
{
    const std::string bytes = ReadFile(kGolden + "image.bin");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Indexed by the number of the display type, so the names must stand in the order of the
// enumeration. Too many names do not compile, while too few would leave null pointers at the end.
const char* const kTypeFiles[kMemoryDisplayTypeCount] = {"byte",  "word",   "long",    "longlong",
                                                         "float", "double", "fixed16", "fixed32"};

// The same bytes are dumped in both orders, with reader and dump told the same one. The golden
// names are put together from type and order, for instance "word-be.txt".
TEST(MemoryDumpText, MatchesTheOracleForEveryTypeInBothByteOrders)
{
    // Stops at once if the image is missing, since ReadFile would only return nothing. The size
    // matters as well: 0x44 bytes of a 64-bit type round up to nine values, which take exactly
    // 0x48 bytes.
    ASSERT_EQ(Image().size(), 0x48u);
    for (int type = 0; type < kMemoryDisplayTypeCount; ++type)
        for (bool big : {false, true}) {
            CImageReader reader(Image(), kImageAddress, big);
            CMemoryDump dump;
            dump.Dump(reader, kImageAddress, 0x44, static_cast<MemoryDisplayType>(type), big);
            const std::string expected = ReadFile(kGolden + kTypeFiles[type] + (big ? "-be.txt" : "-le.txt"));
            // The comparison is of the whole text and does not end the loop, so one run names each
            // combination of type and order that differs.
            EXPECT_EQ(dump.Text(), expected) << kTypeFiles[type] << (big ? " big" : " little");
        }
}

TEST(MemoryDumpText, LineShapesAndCounts)
{
    // All bytes are 0x41, the letter A, so the expected digits do not depend on the byte order and
    // the character column is easy to find.
    CImageReader reader(std::vector<uint8_t>(0x200, 0x41), 0x1000, true);
    CMemoryDump dump;
    // Before the first dump: one Byte line of the address with its padding.
    EXPECT_EQ(dump.Text(), "00000000:" + std::string(16 * 3 + 2, ' ') + "\n");

    // A byte count that is no multiple of the element size is rounded up: 0xFF bytes are 127.5
    // words, so 128 are read, and at eight words a line they fill 16 lines.
    dump.Dump(reader, 0x1000, 0xFF, MemoryDisplayType::Word, true);
    EXPECT_EQ(dump.Values().size(), 128u);
    EXPECT_EQ(dump.LineCount(), 16);
    // Three bytes still show one whole long. A line without a character column ends right behind
    // its last value, with no padding.
    dump.Dump(reader, 0x1000, 3, MemoryDisplayType::Long, true);
    EXPECT_EQ(dump.Text(), "00001000: 41414141\n");
    // An empty range keeps one line with the address and its colon, without the padding of the
    // Byte line shown before the first dump.
    dump.Dump(reader, 0x1000, 0, MemoryDisplayType::Long, true);
    EXPECT_EQ(dump.Text(), "00001000:\n");

    // 0x14 bytes make one full line and one of four values. The twelve missing values are replaced
    // by 12 * 3 = 36 blanks, so the characters begin in the same column as on a full line: 10 + 47
    // + 2 = 59.
    dump.Dump(reader, 0x1000, 0x14, MemoryDisplayType::Byte, true);
    std::string line2 = dump.Text().substr(dump.Text().find('\n') + 1);
    EXPECT_EQ(line2, "00001010: 41 41 41 41" + std::string(36, ' ') + "  AAAA\n");
    EXPECT_EQ(line2.find("AAAA"), size_t(kByteCharColumn));
    EXPECT_EQ(dump.Text().find('\n'), size_t(kByteCharColumn + 16));  // 16 values, two blanks, 16 characters
}

// Two limits apply: at most 0x10000 bytes, and no byte beyond 0xFFFFFFFF. From 0xFFFFFF00 just
// 0x100 bytes are left. The range 0xFFFFF000 + 0x1000 ends exactly at the top, where a 32-bit sum
// wraps to 0, and must stay whole.
TEST(MemoryDumpText, ByteCountsAreClampedAtTheLimitAndTheTopOfTheAddressSpace)
{
    EXPECT_EQ(ClampDumpByteCount(0x1000, 0x20000), 0x10000u);
    EXPECT_EQ(ClampDumpByteCount(0xFFFFFF00, 0x10000), 0x100u);
    EXPECT_EQ(ClampDumpByteCount(0xFFFFF000, 0x1000), 0x1000u);
    EXPECT_EQ(ClampDumpByteCount(0, 0), 0u);
}

// The 64-bit types need no more than the alignment of a long, which agrees with their being read
// as pairs of longs.
TEST(MemoryDumpText, AddressAlignmentByType)
{
    EXPECT_TRUE(IsDumpAddressAligned(MemoryDisplayType::Byte, 0x1001));
    EXPECT_FALSE(IsDumpAddressAligned(MemoryDisplayType::Word, 0x1001));
    EXPECT_FALSE(IsDumpAddressAligned(MemoryDisplayType::Fixed16, 0x1001));
    for (MemoryDisplayType type :
         {MemoryDisplayType::Long, MemoryDisplayType::Float, MemoryDisplayType::Fixed32,
          MemoryDisplayType::Longlong, MemoryDisplayType::Double}) {
        EXPECT_FALSE(IsDumpAddressAligned(type, 0x1002));
        EXPECT_TRUE(IsDumpAddressAligned(type, 0x1004));  // 4, not 8, for the 64-bit types
    }
}

TEST(MemoryValueText, FixedPointTexts)
{
    // The value is the signed number divided by 32768: 0x1234 is 4660 / 32768 = 0.14221. The
    // largest one, 0x7FFF, is shown as +1.00000 although plain rounding would give +0.99997, so
    // that 1 and -1 both appear as texts.
    const std::pair<uint16_t, const char*> q15[] = {
        {0x0000, "+0.00000"}, {0x0001, "+0.00003"}, {0x4000, "+0.50000"},
        {0x1234, "+0.14221"}, {0x7FFE, "+0.99994"}, {0x7FFF, "+1.00000"},
        {0x8000, "-1.00000"}, {0x8001, "-0.99997"}, {0xFFFF, "-0.00003"}};
    for (auto [value, text] : q15)
        EXPECT_EQ(FormatFixed16(value), text) << value;
    // The same rule with a divisor of 2^31 and ten decimals. Here too 0x7FFFFFFF is shown as one,
    // while its neighbour 0x7FFFFFFE is 0.9999999991.
    const std::pair<uint32_t, const char*> q31[] = {
        {0x00000000, "+0.0000000000"}, {0x00000001, "+0.0000000005"}, {0x20000000, "+0.2500000000"},
        {0x7FFFFFFE, "+0.9999999991"}, {0x7FFFFFFF, "+1.0000000000"}, {0x80000000, "-1.0000000000"},
        {0x80000001, "-0.9999999995"}, {0xFFFFFFFF, "-0.0000000005"}};
    for (auto [value, text] : q31)
        EXPECT_EQ(FormatFixed32(value), text) << value;
}

TEST(MemoryValueText, RefusedPageMarkers)
{
    // The integer and fixed-point patterns have all bits set. The floating ones hold that largest
    // unsigned integer converted to a number: 0x4F800000 is 2^32 and 0x43F0000000000000 is 2^64.
    const std::pair<MemoryDisplayType, uint64_t> markers[] = {
        {MemoryDisplayType::Byte, 0xFF},        {MemoryDisplayType::Word, 0xFFFF},
        {MemoryDisplayType::Long, 0xFFFFFFFF},  {MemoryDisplayType::Longlong, ~0ull},
        {MemoryDisplayType::Float, 0x4F800000}, {MemoryDisplayType::Double, 0x43F0000000000000},
        {MemoryDisplayType::Fixed16, 0xFFFF},   {MemoryDisplayType::Fixed32, 0xFFFFFFFF}};
    const char* texts[] = {"FF",
                           "FFFF",
                           "FFFFFFFF",
                           "FFFFFFFFFFFFFFFF",
                           " 4.2949673e+09  ",
                           " 1.844674407370955e+19 ",
                           "-0.00003",
                           "-0.0000000005"};
    for (size_t i = 0; i < std::size(markers); ++i) {
        const std::string text = FormatMemoryValue(markers[i].first, markers[i].second);
        EXPECT_EQ(text, texts[i]);
        // Each text must fill its cell exactly, blanks included, because the positions of the
        // values on a line are computed from this width and not searched for in the text.
        EXPECT_EQ(int(text.size()), MemoryTypeInfo(markers[i].first).charsPerValue);
    }
}

TEST(MemoryValueParsers, HexFixedAndFloatTexts)
{
    uint8_t b = 0;
    // A value of -1 marks a text that must be refused. "1F0" needs nine bits, and "0x" has no
    // digit behind the prefix. Reading ends at a comma, so "0X7,9" gives 7, and a lone comma
    // counts as 0 while an empty text does not.
    const std::pair<const char*, int> hex8[] = {{"0x1F", 0x1F}, {"1F0", -1}, {"  7", 7}, {"0X7,9", 7},
                                                {",", 0},       {"", -1},    {"0x", -1}, {"G", -1}};
    for (auto [text, value] : hex8) {
        // Set before each parse, so a result left over from the case before cannot pass for a new
        // one.
        b = 0xEE;
        EXPECT_EQ(ParseHexValue8(b, text), value >= 0) << text;
        if (value >= 0) {
            EXPECT_EQ(b, value) << text;
        }
    }
    uint16_t w = 0;
    EXPECT_TRUE(ParseHexValue16(w, "BEEF"));
    EXPECT_EQ(w, 0xBEEF);
    EXPECT_FALSE(ParseHexValue16(w, "1BEEF"));

    // 9999 marks a refusal and is not the result of a text here. Texts beginning with 1, even
    // "1.5" and "10", end at the largest value, and "-1" at the smallest; "2" is refused. An empty
    // text, a lone sign or a lone point is zero.
    const std::pair<const char*, int> q15[] = {
        {"0.5", 0x4000},  {"-0.5", -0x4000}, {".25", 0x2000},        {"1", 0x7FFF},  {"-1", -0x8000},
        {"+0.5", 0x4000}, {"1.5", 0x7FFF},   {"10", 0x7FFF},         {"", 0},        {"-", 0},
        {"0.", 0},        {".", 0},          {"0.99999999", 0x7FFF}, {"0.5x", 9999}, {"2", 9999}};
    for (auto [text, value] : q15) {
        // Starts away from zero, so the texts that mean zero prove that the parser really stores
        // it.
        int16_t v = 123;
        EXPECT_EQ(ParseFixed16(v, text), value != 9999) << text;
        if (value != 9999) {
            EXPECT_EQ(v, value) << text;
        }
    }
    int32_t q = 0;
    // 0.9999999999 * 2^31 is about 2147483647.8. Rounding it up would give 2^31, which as a signed
    // number is negative, so the result has to stay at 0x7FFFFFFF.
    EXPECT_TRUE(ParseFixed32(q, "0.9999999999"));
    EXPECT_EQ(q, 0x7FFFFFFF);
    EXPECT_TRUE(ParseFixed32(q, "0.99999999999"));
    EXPECT_EQ(q, 0x7FFFFFFF);
    EXPECT_TRUE(ParseFixed32(q, "-0.25"));
    EXPECT_EQ(q, -0x20000000);

    uint64_t bits = 0;
    EXPECT_TRUE(ParseMemoryValue(MemoryDisplayType::Float, "-1.5e3", &bits));
    EXPECT_EQ(bits, 0xC4BB8000u);
    // The blanks are those the dump puts around the value in its cell. Since Enter opens the
    // editor with the full cell text, the parser must take that text back unchanged.
    EXPECT_TRUE(ParseMemoryValue(MemoryDisplayType::Float, " 1.0000000      ", &bits));
    EXPECT_EQ(bits, 0x3F800000u);
    EXPECT_FALSE(ParseMemoryValue(MemoryDisplayType::Double, "x", &bits));
    EXPECT_TRUE(ParseMemoryValue(MemoryDisplayType::Longlong, "123456789ABCDEF0", &bits));
    EXPECT_EQ(bits, 0x123456789ABCDEF0u);
}

// Neither comparison alone would do. A NaN is unequal to itself as a number, so equal bits must
// count; 0.0 and -0.0 have different bits, so equal numbers must count too. Integer types have
// just the one meaning.
TEST(MemoryValueParsers, VerifyComparesFloatsAsNumbersOrBits)
{
    EXPECT_TRUE(MemoryValuesEqual(MemoryDisplayType::Float, 0x7FC00001, 0x7FC00001));  // the same NaN
    EXPECT_TRUE(MemoryValuesEqual(MemoryDisplayType::Float, 0x00000000, 0x80000000));  // 0.0 == -0.0
    EXPECT_FALSE(MemoryValuesEqual(MemoryDisplayType::Float, 0x3F800000, 0x3F800001));
    EXPECT_TRUE(MemoryValuesEqual(MemoryDisplayType::Double, 0x7FF8000000000001, 0x7FF8000000000001));
    EXPECT_FALSE(MemoryValuesEqual(MemoryDisplayType::Long, 1, 2));
}

TEST(MemoryDumpEditing, ValueUnderACharacter)
{
    CImageReader reader(Image(), kImageAddress, true);
    CMemoryDump dump;
    // Without a dump there is no range, so a position inside the padded first line finds no value.
    EXPECT_FALSE(dump.HitTestValue(12));  // nothing before the first dump
    dump.Dump(reader, kImageAddress, 0x14, MemoryDisplayType::Byte, true);
    // Positions are counted through the whole text, line ends included. On a Byte line value n
    // starts at 10 + 3 * n, so line + 14 is the second digit of value 1, whose address is 0x10 + 1
    // behind the start.
    const int line = dump.LineStart(1);
    EXPECT_FALSE(dump.HitTestValue(5));                    // the address
    EXPECT_FALSE(dump.HitTestValue(9));                    // the blank before value 0
    EXPECT_FALSE(dump.HitTestValue(kByteCharColumn + 2));  // the character column
    auto hit = dump.HitTestValue(line + 14);               // line 1, value 1, second digit
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->column, 1);
    EXPECT_EQ(hit->valueStart, line + 13);
    EXPECT_EQ(hit->valueEnd, line + 15);
    EXPECT_EQ(hit->address, kImageAddress + 0x11);
    EXPECT_FALSE(dump.HitTestValue(line + 10 + 4 * 3));  // value 4 of the short line lies beyond the range

    dump.Dump(reader, kImageAddress, 0x40, MemoryDisplayType::Long, true);
    hit = dump.HitTestValue(dump.LineStart(2) + 10 + 2 * 9 + 7);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->address, kImageAddress + 0x28);
}

// Whatever the clicks left in the dump (the caret before, inside or behind a value, a part of it
// or all of it selected), a typed key opens the editor with that key alone and Enter with the whole
// value selected: what the user types replaces the value and is never mixed with its old digits.
TEST(MemoryDumpEditing, TheEditorsOpeningText)
{
    enum ECaret { Before, Inside, Behind };
    // For a typed key the selection is empty and starts at 1, which puts the caret behind that
    // key. For Enter it starts at 0 and covers the cell, padding included, as the 16 characters of
    // the Float case show.
    const struct {
        MemoryDisplayType type;
        ECaret caret;
        char key;
        const char* text;  // nullptr: the editor does not open
        int selStart, selLength;
    } cases[] = {
        // Byte 0x3F at 0x0C000110 (line 1, value 0).
        {MemoryDisplayType::Byte, Inside, '4', "4", 1, 0},  // between its digits
        {MemoryDisplayType::Byte, Behind, '4', "4", 1, 0},  // behind its last digit
        {MemoryDisplayType::Byte, Before, 'a', "a", 1, 0},
        {MemoryDisplayType::Byte, Inside, '\r', "3F", 0, 2},
        {MemoryDisplayType::Byte, Behind, '\r', "3F", 0, 2},
        {MemoryDisplayType::Byte, Inside, 'g', nullptr, 0, 0},  // refused by the type's filter
        {MemoryDisplayType::Word, Inside, 'C', "C", 1, 0},
        {MemoryDisplayType::Long, Inside, '1', "1", 1, 0},
        {MemoryDisplayType::Longlong, Behind, 'F', "F", 1, 0},
        {MemoryDisplayType::Float, Inside, 'e', nullptr, 0, 0},
        {MemoryDisplayType::Float, Inside, '-', "-", 1, 0},
        {MemoryDisplayType::Float, Before, '\r', " 1.0000000      ", 0, 16},
        {MemoryDisplayType::Double, Inside, '2', "2", 1, 0},
        {MemoryDisplayType::Fixed16, Behind, '.', ".", 1, 0},
        {MemoryDisplayType::Fixed32, Inside, '0', "0", 1, 0},
    };
    CImageReader reader(Image(), kImageAddress, true);
    for (const auto& c : cases) {
        CMemoryDump dump;
        dump.Dump(reader, kImageAddress, 0x40, c.type, true);
        const int value = dump.LineStart(1) + kFirstValueColumn;
        // For a Byte cell at column 10 the three carets are 10, 11 and 12. The last already stands
        // on the blank behind the value and must still open the editor on it.
        const int charPos = c.caret == Before ? value
            : c.caret == Inside               ? value + dump.Info().charsPerValue / 2
                                              : value + dump.Info().charsPerValue;
        // Names the case in a failure message. The key is written as its code, since a carriage
        // return would break up the line.
        const std::string row = std::string(kTypeFiles[int(c.type)]) + " caret " + std::to_string(c.caret) +
            " key " + std::to_string(int(c.key));
        const std::optional<SEditStart> start = dump.BeginEditForKey(charPos, c.key);
        if (!c.text) {
            EXPECT_FALSE(start) << row;
            continue;
        }
        // Must end the test when the editor did not open, because the lines below use the content
        // of the optional.
        ASSERT_TRUE(start) << row;
        EXPECT_EQ(start->text, c.text) << row;
        EXPECT_EQ(start->selStart, c.selStart) << row;
        EXPECT_EQ(start->selLength, c.selLength) << row;
        EXPECT_EQ(start->hit.address, kImageAddress + 0x10) << row;
    }
}

// A value that does not fit the cell is refused (the pane then says "Illegal Value Expression"),
// never cut to the cell's width.
TEST(MemoryValueParsers, AValueThatDoesNotFitItsCellIsRefused)
{
    // The limits are those of the cell's type: 17 hex digits are too many for 64 bits, and 1e39 is
    // beyond a float but not a double. A text that overflows is refused, whereas "inf" asks for
    // infinity and is taken.
    const struct {
        MemoryDisplayType type;
        const char* text;
        bool taken;
        uint64_t bits;
    } cases[] = {
        {MemoryDisplayType::Byte, "4C", true, 0x4C},
        {MemoryDisplayType::Byte, "34C", false, 0},
        {MemoryDisplayType::Byte, "3A4", false, 0},
        {MemoryDisplayType::Word, "FFFF", true, 0xFFFF},
        {MemoryDisplayType::Word, "1FFFF", false, 0},
        {MemoryDisplayType::Long, "123456789", false, 0},
        {MemoryDisplayType::Longlong, "1123456789ABCDEF0", false, 0},
        {MemoryDisplayType::Float, "3.4e38", true, 0x7F7FC99E},
        {MemoryDisplayType::Float, "1e39", false, 0},
        {MemoryDisplayType::Float, "-1e39", false, 0},
        {MemoryDisplayType::Float, "inf", true, 0x7F800000},
        {MemoryDisplayType::Double, "1e39", true, 0x48078287F49C4A1D},
        {MemoryDisplayType::Double, "1e309", false, 0},
    };
    for (const auto& c : cases) {
        uint64_t bits = 0;
        EXPECT_EQ(ParseMemoryValue(c.type, c.text, &bits), c.taken) << c.text;
        // The result is compared just for accepted texts; what a refused one leaves in it is not
        // part of the rule.
        if (c.taken) {
            EXPECT_EQ(bits, c.bits) << c.text;
        }
    }
}

TEST(MemoryDumpEditing, AWrittenValueIsRedrawnAndMarked)
{
    CImageReader reader(Image(), kImageAddress, true);
    CMemoryDump dump;
    dump.Dump(reader, kImageAddress, 0x20, MemoryDisplayType::Byte, true);
    auto hit = dump.HitTestValue(dump.LineStart(1) + 10);
    ASSERT_TRUE(hit);
    // Starts as true, so the false expected below must have been stored by the call.
    bool changed = true;
    auto spans = dump.StoreWrittenValue(*hit, 0x3F, &changed);  // the value it held
    EXPECT_FALSE(changed);
    EXPECT_TRUE(dump.ChangedSpansOfLine(1).empty());
    // A Byte value appears twice on its line, so the call returns two pieces to redraw: the digits
    // and the character. The dump's own text has to change with them.
    spans = dump.StoreWrittenValue(*hit, 0x41, &changed);
    EXPECT_TRUE(changed);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].text, "41");
    EXPECT_EQ(spans[1].text, "A");
    EXPECT_EQ(dump.Text().substr(size_t(dump.LineStart(1)), 12), "0C000110: 41");
    EXPECT_EQ(dump.Text()[size_t(dump.LineStart(1) + kByteCharColumn)], 'A');
    // Each pair is a start column and a length, counted from the start of the line and not of the
    // text.
    const std::vector<std::pair<int, int>> marks = {{10, 2}, {kByteCharColumn, 1}};
    EXPECT_EQ(dump.ChangedSpansOfLine(1), marks);
    EXPECT_EQ(dump.CaretAfter(*hit), dump.LineStart(1) + 13);
    auto last = dump.HitTestValue(dump.LineStart(1) + 10 + 15 * 3);
    ASSERT_TRUE(last);
    EXPECT_EQ(dump.CaretAfter(*last), dump.LineStart(2) + 10);
}

TEST(MemoryDumpEditing, WordMovesStopAtBlanksOnly)
{
    // The first line takes positions 0 to 14 and its line end is 15; the second starts at 16 and
    // the text ends at 28. The colon does not stop a move, so an address and its colon are passed
    // as one word.
    const std::string text = "0C000100: 54 65\n0C000110: 3F";
    EXPECT_EQ(MemoryWordMove(text, 0, EMemoryWordMove::Right), 10);   // over "0C000100:" and the blank
    EXPECT_EQ(MemoryWordMove(text, 11, EMemoryWordMove::Right), 13);  // from inside "54"
    EXPECT_EQ(MemoryWordMove(text, 15, EMemoryWordMove::Right), 16);  // over the line end
    EXPECT_EQ(MemoryWordMove(text, 16, EMemoryWordMove::Left), 13);
    EXPECT_EQ(MemoryWordMove(text, 12, EMemoryWordMove::Left), 10);
    EXPECT_EQ(MemoryWordMove(text, 5, EMemoryWordMove::Left), 0);
    EXPECT_EQ(MemoryWordMove(text, 27, EMemoryWordMove::Right), 28);  // not beyond the end
}

TEST(MemoryDumpRefresh, OnlyValuesWhoseBitsChangedAreMarked)
{
    CImageReader reader(std::vector<uint8_t>(0x20, 0), 0x2000, true);
    CMemoryDump dump;
    dump.Dump(reader, 0x2000, 0x20, MemoryDisplayType::Float, true);
    // Byte 4 is the sign byte of value 1 in big-endian order. The two zeros are equal as numbers,
    // so this value is marked only because a refresh compares bits, unlike the check after a
    // write.
    reader.memory[4] = 0x80;  // 0.0 -> -0.0
    reader.memory[0x13] = 1;  // the float at 0x2010
    dump.Refresh(reader, true);
    EXPECT_FALSE(dump.IsChanged(0));
    EXPECT_TRUE(dump.IsChanged(1));
    EXPECT_FALSE(dump.IsChanged(2));
    EXPECT_TRUE(dump.IsChanged(4));
    // A Float cell is 16 characters and one blank, so value 1 starts at 10 + 17 = 27. The mark
    // covers the whole cell, and there is no second one because this type has no character column.
    const std::vector<std::pair<int, int>> line0 = {{10 + 17, 16}};
    EXPECT_EQ(dump.ChangedSpansOfLine(0), line0);

    // A failed re-read keeps the values and the text.
    const std::string before = dump.Text();
    reader.failNext = true;
    EXPECT_THROW(dump.Refresh(reader, true), CError);
    EXPECT_EQ(dump.Text(), before);
    // The parentheses keep the comma expression a single macro argument. The failing dump asks for
    // another address and type, and the old ones must survive: the new settings may be taken over
    // only once the read has succeeded.
    EXPECT_THROW((reader.failNext = true, dump.Dump(reader, 0x2004, 8, MemoryDisplayType::Long, true)),
                 CError);
    EXPECT_EQ(dump.Address(), 0x2000u);
    EXPECT_EQ(dump.Type(), MemoryDisplayType::Float);
}

// A refresh tells whether the dump shows anything else: the text, or the marks, which a value
// that changed at the last refresh and not at this one loses.
TEST(MemoryDumpRefresh, TellsWhetherTheTextOrTheMarksChanged)
{
    CImageReader reader(std::vector<uint8_t>(0x20, 0), 0x2000, true);
    CMemoryDump dump;
    dump.Dump(reader, 0x2000, 0x20, MemoryDisplayType::Byte, true);
    EXPECT_FALSE(dump.Refresh(reader, true));  // the same bytes, nothing marked before or now
    reader.memory[3] = 0x41;
    EXPECT_TRUE(dump.Refresh(reader, true));  // a new value, marked
    EXPECT_TRUE(dump.IsChanged(3));
    const std::string text = dump.Text();
    EXPECT_TRUE(dump.Refresh(reader, true));  // the same text, the mark gone
    EXPECT_EQ(dump.Text(), text);
    EXPECT_FALSE(dump.IsChanged(3));
    EXPECT_FALSE(dump.Refresh(reader, true));
    // The failed refresh must not take over the new byte. If it did, the next one would find no
    // difference and the change would never be shown.
    reader.memory[3] = 0x42;
    reader.failNext = true;
    EXPECT_THROW(dump.Refresh(reader, true), CError);
    EXPECT_EQ(dump.Text(), text);
    EXPECT_TRUE(dump.Refresh(reader, true));
    EXPECT_NE(dump.Text(), text);
}

TEST(MemoryBar, HistoriesAndSessionValues)
{
    std::vector<std::string> items = {"0C000000", "100"};
    // Looks for the first item that begins with the text, ignoring case. AddHistoryItem follows
    // the same rule and returns the index of the item found or added, which is why "10" yields
    // "100" and is not stored.
    EXPECT_EQ(FindItemWithPrefix(items, "0c00"), 0);
    EXPECT_EQ(AddHistoryItem(items, "0c000000"), 0);  // case-insensitive: not added again
    EXPECT_EQ(AddHistoryItem(items, "10"), 1);        // "100" begins with it
    EXPECT_EQ(AddHistoryItem(items, "0D000000"), 2);
    EXPECT_EQ(items.size(), 3u);
    EXPECT_EQ(SelectOrAppendItem(items, "0c000000"), 3);  // exact, byte-wise
    // Compares the items as numbers, so the spelling of an address does not matter; -1 means that
    // none has the value.
    EXPECT_EQ(FindItemWithHexValue(items, 0x0D000000), 2);
    EXPECT_EQ(FindItemWithHexValue(items, 0x0E000000), -1);

    SMemoryBarParam param = ParseMemoryBarParam("0C000000,100,2");
    EXPECT_EQ(param.address, "0C000000");
    EXPECT_EQ(param.byteCount, "100");
    EXPECT_EQ(param.type, 2);
    // The last field is read as the type, so a lone "2" sets nothing else. In "0C000000,100" the
    // 100 stands in that place and is no valid type number, which leaves the address alone.
    param = ParseMemoryBarParam("2");
    EXPECT_FALSE(param.address);
    EXPECT_FALSE(param.byteCount);
    EXPECT_EQ(param.type, 2);
    param = ParseMemoryBarParam("0C000000,100");
    EXPECT_EQ(param.address, "0C000000");
    EXPECT_FALSE(param.byteCount);
    EXPECT_FALSE(param.type);
    // Type numbers run from 0 to 7, so 9 leaves the type unset and does not fall back to another
    // one.
    param = ParseMemoryBarParam("A,B,9");
    EXPECT_FALSE(param.type);
    param = ParseMemoryBarParam("");
    EXPECT_FALSE(param.address || param.byteCount || param.type);
    EXPECT_EQ(BuildMemoryBarParam("0C000000", "100", 2), "0C000000,100,2");

    // A 64-bit integer symbol is shown as longs, while a double gets its own 64-bit type. A symbol
    // without a value class is shown as bytes.
    EXPECT_EQ(TypeForValueClass(ESymbolValueClass::Int64), MemoryDisplayType::Long);
    EXPECT_EQ(TypeForValueClass(ESymbolValueClass::None), MemoryDisplayType::Byte);
    EXPECT_EQ(TypeForValueClass(ESymbolValueClass::Double), MemoryDisplayType::Double);
    EXPECT_EQ(MemoryParamSection(1), "MemoryParam1");
}

TEST(MemoryFillChecks, FirstFaultyFieldAndMessage)
{
    struct SCase {
        // The fields are fill or set, start, end, value, whether the value is hexadecimal, and the
        // type number from 0 for Byte to 3 for Longlong.
        SMemoryFillRequest request;
        uint32_t message;  // 0: accepted
        EMemoryField field;
    };
    // The end is the address of the last unit, so longs from 1000 end at 100C and not at 100F;
    // equal ends mean one unit. A Longlong range may start at 1004, since 4 bytes of alignment are
    // enough. "100" is too large for a byte in hexadecimal, as "256" is in decimal. A value of
    // blanks is taken in decimal but refused in hexadecimal.
    const SCase cases[] = {
        {{true, "1000", "100F", "1", true, 2}, kIllegalAddressMessage, EMemoryField::End},
        {{true, "1000", "100C", "1", true, 2}, 0, EMemoryField::None},
        {{true, "1004", "1014", "1", true, 3}, 0, EMemoryField::None},
        {{true, "1002", "1012", "1", true, 3}, kIllegalAddressMessage, EMemoryField::Start},
        {{true, "1001", "1011", "1", true, 1}, kIllegalAddressMessage, EMemoryField::Start},
        {{true, "", "1011", "1", true, 0}, kIllegalExpressionMessage, EMemoryField::Start},
        {{true, "1000", "zz", "1", true, 0}, kIllegalExpressionMessage, EMemoryField::End},
        {{true, "2000", "1FFF", "1", true, 0}, kIllegalAddressMessage, EMemoryField::End},
        {{true, "1000", "1000", "256", false, 0}, kIllegalValueMessage, EMemoryField::Value},
        {{true, "1000", "1000", "100", true, 0}, kIllegalValueMessage, EMemoryField::Value},
        {{true, "1000", "1000", "255", false, 0}, 0, EMemoryField::None},
        {{true, "1000", "1000", "   ", false, 0}, 0, EMemoryField::None},
        {{true, "1000", "1000", "   ", true, 0}, kIllegalExpressionMessage, EMemoryField::Value},
        {{true, "1000", "1000", "", false, 0}, kIllegalExpressionMessage, EMemoryField::Value},
        {{true, "1000", "1000", "1.5", false, 0}, 0, EMemoryField::None},
        {{true, "1000", "1000", "FFFFFFFFFFFFFFFF", true, 3}, 0, EMemoryField::None},
        {{true, "1000", "1000", "100000000", true, 2}, kIllegalValueMessage, EMemoryField::Value},
        {{false, "1000", "garbage", "1", true, 0}, 0, EMemoryField::None},  // Set ignores the end
        {{true, "0", "FFFFFFFF", "1", true, 0}, 0, EMemoryField::None},
    };
    for (const SCase& c : cases) {
        // The check reports one fault with the field it belongs to, so each case also fixes which
        // field is named.
        const SMemoryCheck check = CheckMemoryFillRequest(c.request);
        EXPECT_EQ(check.ok, c.message == 0)
            << c.request.startText << " " << c.request.endText << " " << c.request.valueText;
        EXPECT_EQ(check.messageId, c.message) << c.request.startText << " " << c.request.valueText;
        EXPECT_EQ(check.field, c.field) << c.request.startText << " " << c.request.valueText;
    }
    // An accepted request returns its addresses rewritten as eight upper-case digits.
    SMemoryCheck check = CheckMemoryFillRequest({true, "1000", "100C", "1", true, 2});
    EXPECT_EQ(check.startText, "00001000");
    EXPECT_EQ(check.endText, "0000100C");
    // A decimal value loses its fraction: "1.5" is accepted and fills with 1.
    check = CheckMemoryFillRequest({true, "1000", "1000", "1.5", false, 0});
    EXPECT_EQ(check.value, 1u);
}

TEST(MemorySaveChecks, AddressesByMode)
{
    // Loading needs just a start address, so the empty end is no fault. The alignment still
    // follows the type: 1001 is refused for words and taken for bytes.
    EXPECT_EQ(CheckMemorySaveRequest({EMemoryFileMode::Load, "1001", "", 1}).messageId,
              kIllegalAddressMessage);
    EXPECT_TRUE(CheckMemorySaveRequest({EMemoryFileMode::Load, "1001", "", 0}).ok);
    SMemoryCheck check = CheckMemorySaveRequest({EMemoryFileMode::Save, "2000", "1FFF", 0});
    EXPECT_EQ(check.messageId, kIllegalAddressMessage);
    EXPECT_EQ(check.field, EMemoryField::End);
    // Start and end may be equal, which saves a single unit.
    EXPECT_TRUE(CheckMemorySaveRequest({EMemoryFileMode::Save, "2000", "2000", 3}).ok);
    EXPECT_EQ(CheckMemorySaveRequest({EMemoryFileMode::Save, "2000", "", 0}).messageId,
              kIllegalExpressionMessage);
    // Both addresses are faulty here, and the start is the one reported because it is checked
    // first.
    EXPECT_EQ(CheckMemorySaveRequest({EMemoryFileMode::Save, "x", "", 0}).field, EMemoryField::Start);

    // A folder that does not exist is still offered for saving, but for loading it gives an empty
    // text. A folder that does exist comes back with its final slash.
    EXPECT_EQ(InitialSaveFolder("/no/such/folder/image.bin"), "/no/such/folder/");
    EXPECT_EQ(InitialLoadFolder("/no/such/folder/image.bin"), "");
    EXPECT_EQ(InitialLoadFolder(kGolden + "image.bin"), kGolden);
}

}  // namespace
