/*
 * Checks the low layers of the DWARF reader against small hand-written byte arrays, from single
 * numbers and strings up to attribute forms, abbreviation tables, bit fields and variable pieces.
 * The reader tests wrap their bytes with Over, while the attribute tests go through FormContext,
 * which builds one minimal compilation unit so that references, strings and ranges have something
 * to resolve against. Expected failures mostly pass through ExpectBadData, and many tests then
 * check the reader's position, since how much a failed read consumes is part of the behaviour
 * being fixed here.
 */
#include "debuginfo/MemoryReader.h"
#include "debuginfo/AttributeReader.h"
#include "debuginfo/CompilationUnit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Only the vector's pointer and length are passed on, so callers keep the vector in a variable
// that outlives the reader.
CMemoryReader Over(const Bytes& bytes, bool bigEndian = false)
{
    return CMemoryReader(bigEndian ? BigEndianDecoders() : LittleEndianDecoders(), bytes.data(),
                         static_cast<uint32_t>(bytes.size()));
}

// Passes only if the action throws a CError with ERR_BAD_DATA. No exception and another code are
// both reported as failures, and an exception of another type leaves the helper and fails the
// test. Cases that expect ERR_NOT_SUPPORTED therefore need their own try block.
void ExpectBadData(auto&& action)
{
    try {
        action();
        ADD_FAILURE() << "no error";
    } catch (const CError& error) {
        EXPECT_EQ(error.GetCode(), ERR_BAD_DATA);
    }
}

TEST(MemoryReader, Leb128Table)
{
    struct Row {
        Bytes bytes;
        bool isSigned;
        // Being 64 bits wide, one column holds both the signed -1 and the unsigned 0xFFFFFFFF
        // (4294967295) without the two comparing equal.
        int64_t expected32;
    };
    // Each byte gives seven bits, lowest group first, and a set top bit means that more follow. E5
    // 8E 26 is 0x65 + (0x0E << 7) + (0x26 << 14) = 101 + 1792 + 622592 = 624485. In signed numbers
    // bit 6 of the last byte is the sign, so 3F stays 63 while 40 becomes 64 - 128 = -64.
    const Row rows[] = {
        {{0xE5, 0x8E, 0x26}, false, 624485},
        {{0x7F}, true, -1},
        {{0x80, 0x7F}, true, -128},
        {{0x80, 0x80, 0x80, 0x80, 0x78}, true, static_cast<int32_t>(0x80000000u)},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, false, 0xFFFFFFFFu},
        // Groups beyond 32 bits are consumed and dropped.
        {{0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, false, 1},
        {{0x02}, true, 2},
        {{0x3F}, true, 63},
        {{0x40}, true, -64},
    };
    for (const Row& row : rows) {
        CMemoryReader reader = Over(row.bytes);
        const int64_t value =
            row.isSigned ? reader.ReadSLEB128() : static_cast<int64_t>(reader.ReadULEB128());
        EXPECT_EQ(value, row.expected32);
        EXPECT_EQ(reader.GetPosition(), row.bytes.size()) << "every byte is consumed";
    }
    const Bytes minus = {0x80, 0x7F};
    CMemoryReader wide = Over(minus);
    EXPECT_EQ(wide.ReadSLEB128_64(), -128);
    // Nine continuation bytes supply 63 zero bits, so the single bit of the tenth byte lands in
    // bit 63. A 32-bit accumulator would lose it.
    const Bytes big = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01};
    CMemoryReader wideUnsigned = Over(big);
    EXPECT_EQ(wideUnsigned.ReadULEB128_64(), uint64_t{1} << 63);

    // A number that runs into the end of the window keeps the bytes it consumed.
    const Bytes open = {0x80, 0x80};
    CMemoryReader cut = Over(open);
    ExpectBadData([&] { cut.ReadULEB128(); });
    EXPECT_EQ(cut.GetPosition(), 2u);
}

TEST(MemoryReader, FixedReadsAtTheEndOfTheWindow)
{
    const Bytes bytes = {0x12, 0x34, 0x56, 0x78, 0x9A};
    CMemoryReader little = Over(bytes);
    // From position 1 the four bytes 34 56 78 9A end exactly at the window's end, which must still
    // be a valid read.
    little.SetPosition(1);
    EXPECT_EQ(little.ReadUInt32(), 0x9A785634u);
    EXPECT_EQ(little.GetPosition(), little.GetSize());
    CMemoryReader big = Over(bytes, true);
    EXPECT_EQ(big.ReadUInt32(), 0x12345678u);
    // Three bytes remain here, too few for 32 bits. Because the failed read leaves the position at
    // 2, the 16-bit read after it still gets 56 78, and then the one byte left is too short for 64
    // bits.
    big.SetPosition(2);
    ExpectBadData([&] { big.ReadUInt32(); });
    EXPECT_EQ(big.GetPosition(), 2u) << "a failed fixed-size read consumes nothing";
    EXPECT_EQ(big.ReadUInt16(), 0x5678u);
    ExpectBadData([&] { big.ReadUInt64(); });

    // A request for zero bytes still needs the position to lie inside the window: it succeeds at 4
    // of 5 bytes and fails at 5. HasBytes(0) follows the same rule.
    CMemoryReader take = Over(bytes);
    take.SetPosition(4);
    EXPECT_NE(take.Take(0), nullptr) << "Take(0) one byte before the end";
    take.SetPosition(5);
    ExpectBadData([&] { take.Take(0); });
    EXPECT_FALSE(take.HasBytes(0));
}

TEST(MemoryReader, StringsAndAddresses)
{
    const Bytes bytes = {'a', 'b', 0, 'c', 'd'};
    CMemoryReader reader = Over(bytes);
    EXPECT_STREQ(reader.ReadString(), "ab");
    // The first read went past the NUL to position 3. This one scans 'c' and 'd' without finding a
    // NUL, and unlike a failed fixed-size read it does not restore the position.
    ExpectBadData([&] { reader.ReadString(); });
    EXPECT_EQ(reader.GetPosition(), 5u) << "a string without NUL leaves the position at the end";

    const Bytes address = {0x01, 0x02, 0x03, 0x04};
    CMemoryReader addresses = Over(address, true);
    // No address size is selected at first, so it reads as 0 until SelectAddressReader is called.
    EXPECT_EQ(addresses.GetAddressSize(), 0u);
    for (uint32_t size : {1u, 2u, 4u}) {
        // Each address read moves the position, so every size starts again from the first byte. In
        // big-endian order the sizes 1, 2 and 4 take a growing prefix of the same bytes.
        addresses.SetPosition(0);
        addresses.SelectAddressReader(size);
        EXPECT_EQ(addresses.GetAddressSize(), size);
        EXPECT_EQ(addresses.ReadAddress(), size == 1 ? 0x01u : size == 2 ? 0x0102u : 0x01020304u);
    }
    for (uint32_t size : {0u, 3u, 8u})
        ExpectBadData([&] { addresses.SelectAddressReader(size); });
}

// One unit holding only its compile-unit entry at .debug_info offset 0x40 with 4-byte addresses, for the form
// readers.
struct FormContext {
    // The padding puts the unit at a nonzero offset, so that a unit-relative reference and a
    // section offset give different results.
    Bytes info = Bytes(0x40, 0);
    Bytes abbrev = {1, 0x11, 0, 0, 0, 0};  // code 1: a compile unit without attributes
    // Nothing is assigned to loc, and the location list case in RawFormsRangesAndLocations depends
    // on that.
    CSectionData loc, ranges, str, macinfo;
    std::unique_ptr<CLineInformationList> lines;
    std::unique_ptr<CAbbreviationList> abbreviations;
    std::unique_ptr<CDWARFEntryPosList> positions;
    // Declared last and so destroyed first, before the lists and sections whose addresses or
    // references its constructor received.
    std::unique_ptr<CCompilationUnit> unit;

    FormContext()
    {
        // Unit length 8, version 2, abbreviation offset 0, address size 4, then abbreviation code
        // 1 for the only entry. The length counts what follows its own four bytes: 2 + 4 + 1 + 1 =
        // 8.
        const Bytes header = {8, 0, 0, 0, 2, 0, 0, 0, 0, 0, 4, 1};
        info.insert(info.end(), header.begin(), header.end());
        const uint8_t strings[] = "first\0second";
        str.Assign(strings, sizeof strings);  // the NUL of "second" ends the section
        // Two address pairs, 0x10 to 0x20 and 0x30 to 0x40, closed by a pair of zeros: 24 bytes in
        // all.
        const uint8_t rangeBytes[] = {0x10, 0, 0, 0, 0x20, 0, 0, 0, 0x30, 0, 0, 0,
                                      0x40, 0, 0, 0, 0,    0, 0, 0, 0,    0, 0, 0};
        ranges.Assign(rangeBytes, sizeof rangeBytes);
        lines = std::make_unique<CLineInformationList>(LittleEndianDecoders(), nullptr);
        abbreviations = std::make_unique<CAbbreviationList>(LittleEndianDecoders(), abbrev.data(),
                                                            static_cast<uint32_t>(abbrev.size()));
        positions = std::make_unique<CDWARFEntryPosList>(static_cast<uint32_t>(info.size()));
        CMemoryReader reader(LittleEndianDecoders(), info.data(), static_cast<uint32_t>(info.size()));
        // The reader must stand on the unit header before the constructor receives it, since the
        // bytes before 0x40 are only padding.
        reader.SetPosition(0x40);
        unit = std::make_unique<CCompilationUnit>(0, *positions, *lines, *abbreviations, reader, &loc,
                                                  &ranges, &str, &macinfo);
        // Location attributes are checked with the expression machine of the unit's producer.
        unit->producerClass = PRODUCER_GNU;
    }

    // Every call gives a new reader at position 0, so a test can read the same bytes under several
    // forms.
    CAttributeReader Reader(const Bytes& bytes)
    {
        CMemoryReader source(LittleEndianDecoders(), bytes.data(), static_cast<uint32_t>(bytes.size()));
        return CAttributeReader(source, static_cast<uint32_t>(bytes.size()), lines.get(), &loc, &ranges, &str,
                                &macinfo, unit.get());
    }
};

TEST(AttributeReader, ConstantAndReferenceForms)
{
    FormContext context;
    // Fixed-size data forms carry no sign of their own; the method called decides. FE FF is
    // 0xFFFE, which is 65534 unsigned and -2 sign-extended from 16 bits.
    const Bytes data2 = {0xFE, 0xFF};
    EXPECT_EQ(context.Reader(data2).ReadSignedForm(DW_FORM_data2), -2);
    EXPECT_EQ(context.Reader(data2).ReadUnsignedForm(DW_FORM_data2), 65534u);
    const Bytes data1 = {0x80};
    EXPECT_EQ(context.Reader(data1).ReadSignedForm(DW_FORM_data1), -128);
    EXPECT_EQ(context.Reader(data1).ReadUnsignedForm(DW_FORM_data1), 128u);
    // The unit starts at 0x40, so ref4 and ref1 give 0x40 + 0x10 = 0x50, while ref_addr is already
    // a section offset and stays 0x10.
    const Bytes ref = {0x10, 0, 0, 0};
    EXPECT_EQ(context.Reader(ref).ReadReferenceOffset(DW_FORM_ref4), 0x50u) << "relative to the unit";
    EXPECT_EQ(context.Reader(ref).ReadUnsignedForm(DW_FORM_ref4), 0x50u);
    EXPECT_EQ(context.Reader(ref).ReadReferenceOffset(DW_FORM_ref_addr), 0x10u);
    EXPECT_EQ(context.Reader(ref).ReadReferenceOffset(DW_FORM_ref1), 0x50u);

    try {
        context.Reader(data2).ReadSignedForm(DW_FORM_udata);
        ADD_FAILURE();
    } catch (const CError& error) {
        EXPECT_EQ(error.GetCode(), ERR_NOT_SUPPORTED);
    }
}

TEST(AttributeReader, StringForms)
{
    FormContext context;
    const Bytes strp = {6, 0, 0, 0};
    EXPECT_STREQ(context.Reader(strp).ReadStringForm(DW_FORM_strp), "second");
    // The section is 13 bytes long, "first" and "second" with their NULs (6 + 7), so 13 is the
    // first offset outside it.
    const Bytes atEnd = {13, 0, 0, 0};
    ExpectBadData([&] { context.Reader(atEnd).ReadStringForm(DW_FORM_strp); });
    // The last string of a section without its NUL must not be read past the section.
    const uint8_t open[] = {'a', 'b'};
    // Readers are given the address of str, so replacing its contents is enough to change what
    // they see. This has to follow the checks that need "second".
    context.str.Assign(open, 2);
    const Bytes zero = {0, 0, 0, 0};
    ExpectBadData([&] { context.Reader(zero).ReadStringForm(DW_FORM_strp); });
    const Bytes inline_ = {'x', 0};
    EXPECT_STREQ(context.Reader(inline_).ReadStringForm(DW_FORM_string), "x");
}

TEST(AttributeReader, SkipEveryForm)
{
    FormContext context;
    struct Row {
        uint32_t form;
        Bytes bytes;
        uint32_t consumed;  // 0xFF: CError 9
    };
    // The blocks count their length field too: block2 takes 2 + 2 bytes and block4 takes 4 + 1.
    // The failing block row has the two-byte length 85 00, which is 5, with only one byte after
    // it. Spare trailing bytes, such as the 9 after the indirect data2, show that skipping stops
    // in time.
    const Row rows[] = {
        {DW_FORM_addr, {1, 2, 3, 4}, 4},
        {DW_FORM_block2, {2, 0, 9, 9}, 4},
        {DW_FORM_block4, {1, 0, 0, 0, 9}, 5},
        {DW_FORM_data2, {1, 2}, 2},
        {DW_FORM_data4, {1, 2, 3, 4}, 4},
        {DW_FORM_data8, {1, 2, 3, 4, 5, 6, 7, 8}, 8},
        {DW_FORM_string, {'a', 'b', 0}, 3},
        {DW_FORM_block, {0x85, 0x00, 0}, 0xFF},
        {DW_FORM_block, {2, 7, 7}, 3},
        {DW_FORM_block1, {3, 1, 2, 3}, 4},
        {DW_FORM_data1, {1}, 1},
        {DW_FORM_flag, {1}, 1},
        {DW_FORM_sdata, {0x80, 0x01}, 2},
        {DW_FORM_strp, {1, 0, 0, 0}, 4},
        {DW_FORM_udata, {0x80, 0x80, 0x01}, 3},
        {DW_FORM_ref_addr, {1, 0, 0, 0}, 4},
        {DW_FORM_ref1, {1}, 1},
        {DW_FORM_ref2, {1, 0}, 2},
        {DW_FORM_ref4, {1, 0, 0, 0}, 4},
        {DW_FORM_ref8, {1, 0, 0, 0, 0, 0, 0, 0}, 8},
        {DW_FORM_ref_udata, {0x05}, 1},
        // An indirect form is followed by the value of the form it names.
        {DW_FORM_indirect, {DW_FORM_data2, 1, 2, 9}, 3},
        {DW_FORM_flag_present, {9}, 0},
        {0x00, {9}, 0xFF},
        {0x02, {9}, 0xFF},
        {0x17, {9}, 0xFF},
        {0x18, {9}, 0xFF},
        {0x1A, {9}, 0xFF},
        {DW_FORM_block1, {5, 1}, 0xFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.form);
        CAttributeReader reader = context.Reader(row.bytes);
        if (row.consumed == 0xFF) {
            ExpectBadData([&] { reader.SkipAttribute(row.form); });
        } else {
            reader.SkipAttribute(row.form);
            EXPECT_EQ(reader.GetPosition(), row.consumed);
        }
    }
    const Bytes none = {9};
    EXPECT_EQ(context.Reader(none).SkipAttribute(DW_FORM_flag_present), DW_FORM_flag_present);
}

TEST(AttributeReader, RawFormsRangesAndLocations)
{
    FormContext context;
    SRawAttribute raw;
    // A raw read returns the encoded bytes, not the number. The length is 2 because 7F has no
    // continuation bit, so the 9 is left out. For a block, the length byte is not part of the
    // data.
    const Bytes sdata = {0x80, 0x7F, 9};
    context.Reader(sdata).ReadRawForm(DW_FORM_sdata, raw);
    EXPECT_EQ(raw.length, 2u);
    EXPECT_EQ(raw.data[0], 0x80);
    const Bytes block = {2, 0xAA, 0xBB};
    context.Reader(block).ReadRawForm(DW_FORM_block1, raw);
    EXPECT_EQ(raw.length, 2u);
    EXPECT_EQ(raw.data[1], 0xBB);
    try {
        // The form is refused with ERR_NOT_SUPPORTED, although three bytes would also be too few
        // for a ref4.
        context.Reader(block).ReadRawForm(DW_FORM_ref4, raw);
        ADD_FAILURE();
    } catch (const CError& error) {
        EXPECT_EQ(error.GetCode(), ERR_NOT_SUPPORTED);
    }

    CAddressRangeList list;
    const Bytes offset = {0, 0, 0, 0};
    context.Reader(offset).ReadRangesForm(DW_FORM_data4, list);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list[0].begin, 0x10u);
    EXPECT_EQ(list[1].end, 0x40u);
    // One past the 24 bytes of the range section.
    const Bytes past = {25, 0, 0, 0};
    ExpectBadData([&] { context.Reader(past).ReadRangesForm(DW_FORM_data4, list); });

    // A block form holds the expression itself, whereas data4 is an offset to a location list,
    // which cannot be read here.
    SLocationAttribute location;
    const Bytes expression = {2, 0x91, 0x08};
    context.Reader(expression).ReadLocationOrList(DW_FORM_block1, location);
    EXPECT_FALSE(location.isList);
    EXPECT_EQ(location.length, 2u);
    ExpectBadData(
        [&] { context.Reader(offset).ReadLocationOrList(DW_FORM_data4, location); });  // no .debug_loc
}

TEST(Abbreviations, TablesCodesAndSpecifications)
{
    // Table at 0: code 3 (variable, no children, name/string, type/ref4). Table at 9: code 1
    // (compile unit, children, no attributes). Then one padding byte: an empty table.
    const Bytes bytes = {3, 0x34, 0, 0x03, 0x08, 0x49, 0x13, 0, 0, 0, 1, 0x11, 1, 0, 0, 0, 0};
    CAbbreviationList list(LittleEndianDecoders(), bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_EQ(list.GetCount(), 3);
    // The first entry fills bytes 0 to 8 and the zero at 9 ends its table, so the second table is
    // found at 10 and the empty one at 16. Offset 5 lies inside a table and finds nothing.
    const CAbbreviationEntryList* first = list.FindAbbreviationTable(0);
    ASSERT_NE(first, nullptr);
    const CAbbreviationEntry* variable = first->FindAbbreviation(3);
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(variable->tag, 0x34u);
    EXPECT_FALSE(variable->hasChildren);
    // The closing pair of zeros is counted: two pairs plus the terminator make 6 bytes, and an
    // entry without attributes still has 2.
    EXPECT_EQ(variable->attributePairsLength, 6u);
    EXPECT_EQ(first->FindAbbreviation(1), nullptr);
    EXPECT_EQ(first->FindAbbreviation(0)->tag, 0u) << "code 0 finds the all-zero element";
    const CAbbreviationEntryList* second = list.FindAbbreviationTable(10);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->FindAbbreviation(1)->hasChildren);
    EXPECT_EQ(second->FindAbbreviation(1)->attributePairsLength, 2u);
    EXPECT_NE(list.FindAbbreviationTable(16), nullptr);
    EXPECT_EQ(list.FindAbbreviationTable(5), nullptr);

    // The data ends after an attribute name without its form, so the constructor itself must
    // throw.
    const Bytes cut = {1, 0x11, 1, 0x03};
    ExpectBadData([&] { CAbbreviationList broken(LittleEndianDecoders(), cut.data(), 4); });
}

// A table tells whether its entries may refer into other units (a name looked for by the bytes of a
// unit may come from there): any pair with the form ref_addr, or with a form each entry gives.
TEST(Abbreviations, TablesThatReferToOtherUnits)
{
    // Pairs are attribute then form, so only a 0x10 (ref_addr) or 0x16 (indirect) in second place
    // counts. The last case has it in the second entry, after one without attributes, so looking
    // at the first entry alone would miss it.
    const struct {
        const char* table;
        Bytes bytes;
        bool refers;
    } cases[] = {
        {"names and unit references", {1, 0x34, 0, 0x03, 0x0E, 0x49, 0x13, 0x47, 0x11, 0, 0, 0}, false},
        {"a type by ref_addr", {1, 0x34, 0, 0x03, 0x08, 0x49, 0x10, 0, 0, 0}, true},
        {"an origin by indirect form", {1, 0x34, 0, 0x31, 0x16, 0, 0, 2, 0x11, 1, 0, 0, 0}, true},
        {"ref_addr in the second entry", {1, 0x11, 1, 0, 0, 2, 0x34, 0, 0x47, 0x10, 0, 0, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        CAbbreviationList list(LittleEndianDecoders(), c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        ASSERT_NE(list.FindAbbreviationTable(0), nullptr);
        EXPECT_EQ(list.FindAbbreviationTable(0)->RefersToOtherUnits(), c.refers);
    }
}

TEST(DebugObject, BitFieldsAndPieces)
{
    // The arguments are value, storage width, signedness, field size and offset from the most
    // significant bit. The shift is width - offset - size: 32 - 8 - 4 = 20 brings the F down. A
    // signed field is extended to the storage width only, which is why the one-bit field in 8 bits
    // gives 0xFF. Size 0 means no bit field, and the value comes back whole.
    EXPECT_EQ(ExtractBitField(0x00F00000, 32, false, 4, 8), 0xFu);
    EXPECT_EQ(ExtractBitField(0x00F00000, 32, true, 4, 8), 0xFFFFFFFFu);
    EXPECT_EQ(ExtractBitField(0x1234, 16, false, 0, 3), 0x1234u);
    EXPECT_EQ(ExtractBitField(0x80, 8, true, 1, 0), 0xFFu);
    EXPECT_EQ(ExtractBitField(0x80, 8, false, 1, 0), 1u);
    EXPECT_EQ(ExtractBitField(~uint64_t{0}, 64, false, 64, 0), ~uint64_t{0});
    EXPECT_EQ(ExtractBitField(0xAB, 8, false, 6, 4), 0xABu) << "a field past the width is left alone";

    // Misaligned is final, and adding a piece does not change it. A register followed by memory
    // keeps the memory address in second, and an empty location as a piece makes the whole
    // variable unavailable.
    VariableLocation misaligned;
    misaligned.SetMisaligned();
    VariableLocation reg;
    reg.SetRegister(4);
    misaligned.AddPiece(reg);
    EXPECT_EQ(misaligned.kind, VariableLocation::KIND_MISALIGNED);
    VariableLocation memory;
    memory.SetMemory(0x100);
    VariableLocation first = reg;
    first.AddPiece(memory);
    EXPECT_EQ(first.kind, VariableLocation::KIND_REGISTER_THEN_MEMORY);
    EXPECT_EQ(first.second, 0x100u);
    VariableLocation pair = memory;
    pair.AddPiece(VariableLocation{});
    EXPECT_EQ(pair.kind, VariableLocation::KIND_UNAVAILABLE);
}

}  // namespace
