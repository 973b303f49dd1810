/*
 * Decodes DWARF debug information: attribute values, the abbreviation tables that describe their
 * layout, and lookups from section offsets to debug entries. An attribute reader cuts its own span
 * out of a source reader, and each read advances one shared position, so attributes must be read
 * or skipped in stored order with the form their abbreviation gives. Some forms hold just an
 * offset into a side section, which is checked against that section's size before it is followed.
 * The abbreviation list walks its section twice, first to size one block of entries and then to
 * fill it. The position list finds entries by binary search, narrowed by an optional bucket index.
 */
#include "debuginfo/AttributeReader.h"

#include "debuginfo/LineProgram.h"
#include "debuginfo/LocationExpression.h"

#include <algorithm>
#include <memory>

// The base starts empty and gets its bytes in the body, because Take both yields the pointer and
// moves the source past the span. The unit must not be null. It and the sections are kept as
// pointers, so they have to outlive this reader.
CAttributeReader::CAttributeReader(CMemoryReader& source, uint32_t length, CLineInformationList* lines,
                                   const CSectionData* loc, const CSectionData* ranges,
                                   const CSectionData* str, const CSectionData* macinfo, SUnitHeader* unit)
    : CMemoryReader(source, nullptr, 0),
      lines(lines),
      loc(loc),
      ranges(ranges),
      str(str),
      macinfo(macinfo),
      unit(unit)
{
    data = source.Take(length);
    size = length;
    position = 0;
    SelectAddressReader(unit->addressSize);
}

uint32_t CAttributeReader::UnitOffset() const { return unit->unitOffset; }

// An indirect form names the real form in front of the value; the value is skipped too, so that
// the attributes after it are read in step. Chains of indirect forms are bounded.
uint32_t CAttributeReader::SkipIndirect(int depth)
{
    const uint32_t form = ReadULEB128();
    if (form == DW_FORM_indirect) {
        if (depth >= 8)
            throw CError(ERR_BAD_DATA);
        // Recursing here rather than through SkipAttribute keeps the depth count, which
        // SkipAttribute would restart at 0. Eight nested indirect forms are followed and a ninth
        // throws.
        return SkipIndirect(depth + 1);
    }
    return static_cast<uint32_t>(SkipAttribute(form));
}

// Moves past one value and returns it where it fits a number: blocks give 0, and a string gives
// its pointer. References come back as stored, without the unit offset that ReadReferenceOffset
// adds. An unknown form has to throw, since its length is unknown and the attributes after it
// could not be located.
uint64_t CAttributeReader::SkipAttribute(uint32_t form)
{
    switch (form) {
    case DW_FORM_addr: return ReadAddress();
    case DW_FORM_block2: Take(ReadUInt16()); return 0;
    case DW_FORM_block4: Take(ReadUInt32()); return 0;
    case DW_FORM_data2:
    case DW_FORM_ref2: return ReadUInt16();
    case DW_FORM_data4:
    case DW_FORM_ref4:
    case DW_FORM_strp: return ReadUInt32();
    case DW_FORM_data8:
    // All eight bytes are consumed but the low 32 bits are kept, so 0x0000000500000010 yields
    // 0x10.
    case DW_FORM_ref8: return ReadUInt64() & 0xFFFFFFFFu;
    case DW_FORM_string: return reinterpret_cast<uintptr_t>(ReadString());
    case DW_FORM_block: Take(ReadULEB128()); return 0;
    case DW_FORM_block1: Take(ReadByte()); return 0;
    case DW_FORM_data1:
    case DW_FORM_flag:
    case DW_FORM_ref1: return ReadByte();
    // The cast stops sign extension into the 64-bit result: -1 comes back as 0xFFFFFFFF.
    case DW_FORM_sdata: return static_cast<uint32_t>(ReadSLEB128());
    case DW_FORM_udata:
    case DW_FORM_ref_udata: return ReadULEB128();
    case DW_FORM_ref_addr: return ReadUInt32();
    case DW_FORM_indirect: return SkipIndirect(0);
    // This form stores no bytes, its presence being the value, so nothing is read and the nonzero
    // form number serves as true.
    case DW_FORM_flag_present: return DW_FORM_flag_present;
    default: throw CError(ERR_BAD_DATA);
    }
}

// The form is checked before the read, so a refused form leaves the position where it was.
uint32_t CAttributeReader::ReadAddressForm(uint32_t form)
{
    if (form != DW_FORM_addr)
        throw CError(ERR_NOT_SUPPORTED);
    return ReadAddress();
}

uint8_t CAttributeReader::ReadData1Form(uint32_t form)
{
    if (form != DW_FORM_data1)
        throw CError(ERR_NOT_SUPPORTED);
    return ReadByte();
}

uint8_t CAttributeReader::ReadFlagForm(uint32_t form)
{
    if (form != DW_FORM_flag)
        throw CError(ERR_NOT_SUPPORTED);
    return ReadByte();
}

// The narrow casts restore the sign of fixed-size data: a data1 byte of 0xFF gives -1, where
// ReadUnsignedForm gives 255.
int32_t CAttributeReader::ReadSignedForm(uint32_t form)
{
    switch (form) {
    case DW_FORM_data2: return static_cast<int16_t>(ReadUInt16());
    case DW_FORM_data4: return static_cast<int32_t>(ReadUInt32());
    case DW_FORM_data1: return static_cast<int8_t>(ReadByte());
    case DW_FORM_sdata: return ReadSLEB128();
    default: throw CError(ERR_NOT_SUPPORTED);
    }
}

uint32_t CAttributeReader::ReadUnsignedForm(uint32_t form)
{
    switch (form) {
    case DW_FORM_data2: return ReadUInt16();
    case DW_FORM_data4: return ReadUInt32();
    case DW_FORM_data1: return ReadByte();
    case DW_FORM_udata: return ReadULEB128();
    case DW_FORM_ref4: return UnitOffset() + ReadUInt32();
    default: throw CError(ERR_NOT_SUPPORTED);
    }
}

uint32_t CAttributeReader::ReadBlockLength(uint32_t form)
{
    switch (form) {
    case DW_FORM_block2: return ReadUInt16();
    case DW_FORM_block4: return ReadUInt32();
    case DW_FORM_block1: return ReadByte();
    default: throw CError(ERR_NOT_SUPPORTED);
    }
}

// The ref1, ref2 and ref4 forms count from the start of the unit, so the unit offset turns them
// into section offsets: 0x1C in a unit at 0x200 gives 0x21C. A ref_addr value is already
// section-wide and is returned as read.
uint32_t CAttributeReader::ReadReferenceOffset(uint32_t form)
{
    switch (form) {
    case DW_FORM_ref_addr: return ReadAddress();
    case DW_FORM_ref1: return UnitOffset() + ReadByte();
    case DW_FORM_ref2: return UnitOffset() + ReadUInt16();
    case DW_FORM_ref4: return UnitOffset() + ReadUInt32();
    default: throw CError(ERR_NOT_SUPPORTED);
    }
}

// Does not return null: a missing line list and an offset without a program both throw.
CStatementProgram* CAttributeReader::FindStatementProgram(uint32_t form)
{
    const uint32_t offset = ReadUnsignedForm(form);
    CStatementProgram* program = lines ? lines->FindProgram(offset) : nullptr;
    if (!program)
        throw CError(ERR_BAD_DATA);
    return program;
}

const char* CAttributeReader::ReadStringForm(uint32_t form)
{
    if (form == DW_FORM_string)
        return ReadString();
    if (form != DW_FORM_strp)
        throw CError(ERR_NOT_SUPPORTED);
    const uint32_t offset = ReadUInt32();
    // An offset equal to the section size is refused as well, because no byte is left there for
    // even an empty string.
    if (!str || offset >= str->GetSize())
        throw CError(ERR_BAD_DATA);
    // The string must end inside the section.
    CMemoryReader strings(*this, str->GetData(), str->GetSize());
    strings.SetPosition(offset);
    return strings.ReadString();
}

// Hands out the stored bytes of a value undecoded, still in the byte order of the file. The
// pointer leads into the data being read, so that data must outlive the result.
void CAttributeReader::ReadRawForm(uint32_t form, SRawAttribute& out)
{
    out.form = form;
    const uint32_t start = position;
    switch (form) {
    case DW_FORM_addr:
        out.data = GetPointer();
        ReadAddress();
        out.length = position - start;
        return;
    case DW_FORM_block2:
    case DW_FORM_block4:
    case DW_FORM_block1:
        out.length = ReadBlockLength(form);
        out.data = Take(out.length);
        return;
    case DW_FORM_data2: out.data = Take(2), out.length = 2; return;
    case DW_FORM_data4: out.data = Take(4), out.length = 4; return;
    case DW_FORM_data8: out.data = Take(8), out.length = 8; return;
    case DW_FORM_data1: out.data = Take(1), out.length = 1; return;
    case DW_FORM_string:
        out.data = reinterpret_cast<const uint8_t*>(ReadString());
        out.length = position - start;
        return;
    case DW_FORM_sdata:
        // The length of a LEB128 number shows only once it has been decoded, so the pointer is
        // taken first and the decoded value dropped. For udata, 300 is stored as AC 02 and gives
        // length 2.
        out.data = GetPointer();
        ReadSLEB128_64();
        out.length = position - start;
        return;
    case DW_FORM_udata:
        out.data = GetPointer();
        ReadULEB128_64();
        out.length = position - start;
        return;
    case DW_FORM_strp: out.data = reinterpret_cast<const uint8_t*>(ReadStringForm(form)); return;
    case 0x00: throw CError(ERR_BAD_DATA);
    default: throw CError(ERR_NOT_SUPPORTED);
    }
}

SEvaluationContext CAttributeReader::GetEvaluationContext() const
{
    SEvaluationContext context;
    context.decoders = GetDecoders();
    context.addressSize = unit->addressSize;
    context.producerClass = unit->producerClass;
    return context;
}

int CAttributeReader::ReadLocationExpression(uint32_t form, SLocationAttribute& out)
{
    out.length = ReadBlockLength(form);
    out.data = Take(out.length);
    out.isList = false;
    // The checker receives the attribute, so length, data and the list flag have to be set before
    // it is built.
    CLocationChecker checker(GetEvaluationContext(), out);
    checker.RunExpression();
    return checker.GetKind();
}

int CAttributeReader::ReadLocationExpressionFromZero(uint32_t form, SLocationAttribute& out)
{
    out.length = ReadBlockLength(form);
    out.data = Take(out.length);
    out.isList = false;
    CLocationChecker checker(GetEvaluationContext(), out);
    checker.RunExpressionFromZero();
    return checker.GetKind();
}

// A data4 form is taken as an offset into the location section, where a list starts; other forms
// are handled as a block holding a single expression.
int CAttributeReader::ReadLocationOrList(uint32_t form, SLocationAttribute& out)
{
    if (form != DW_FORM_data4)
        return ReadLocationExpression(form, out);
    const uint32_t offset = ReadUInt32();
    if (!loc || loc->IsEmpty() || offset > loc->GetSize())
        throw CError(ERR_BAD_DATA);
    // The offset tells where the list starts but not where it ends, so the slice runs to the end
    // of the section: offset 0x40 in 0x100 bytes gives length 0xC0.
    out.length = loc->GetSize() - offset;
    out.data = loc->GetData() + offset;
    out.isList = true;
    CLocationListChecker checker(GetEvaluationContext(), out);
    checker.Run();
    return checker.GetKind();
}

void CAttributeReader::ReadRangesForm(uint32_t form, CAddressRangeList& list)
{
    const uint32_t offset = ReadUnsignedForm(form);
    if (!ranges || ranges->IsEmpty() || offset > ranges->GetSize())
        throw CError(ERR_BAD_DATA);
    // A second reader walks the section, so the position in the attribute data moves past the
    // offset alone and the next attribute stays in step.
    CMemoryReader pairs(*this, ranges->GetData(), ranges->GetSize());
    pairs.SetPosition(offset);
    for (;;) {
        const uint32_t begin = pairs.ReadAddress();
        const uint32_t end = pairs.ReadAddress();
        // Both values must be 0 to end the list; a range that merely begins at 0 is still
        // inserted. Pairs are passed on as stored, with no base address added.
        if (begin == 0 && end == 0)
            break;
        list.Insert(begin, end);
    }
}

void CAttributeReader::ReadSectionSlice(uint32_t form, SSectionSlice& out)
{
    const uint32_t offset = ReadUnsignedForm(form);
    if (!macinfo || macinfo->IsEmpty() || offset > macinfo->GetSize())
        throw CError(ERR_BAD_DATA);
    out.length = macinfo->GetSize() - offset;
    out.data = macinfo->GetData() + offset;
}

const CAbbreviationEntry* CAbbreviationEntryList::FindAbbreviation(uint32_t code) const
{
    // Producers number their abbreviations 1, 2, 3 ... in order, so the entry usually sits at
    // the index of its code.
    if (code < static_cast<uint32_t>(GetCount()) && (*this)[static_cast<int32_t>(code)].code == code)
        return GetAt(static_cast<int32_t>(code));
    for (const CAbbreviationEntry& entry : *this)
        if (entry.code == code)
            return &entry;
    return nullptr;
}

CAbbreviationList::CAbbreviationList(CELFFileReader& reader, const CSectionHeaderList& sections)
    : TCStableList<CAbbreviationEntryList, 32>(&blockArena)
{
    section.Load(reader, sections.FindSection(SHT_PROGBITS_TYPE, ".debug_abbrev"));
    // The section must be filled before this call, and its bytes must stay in place afterwards,
    // because the entries point into them.
    ReadTables(*reader.GetDecoders());
}

CAbbreviationList::CAbbreviationList(const SByteOrderDecoders& decoders, const uint8_t* bytes, uint32_t size)
    : TCStableList<CAbbreviationEntryList, 32>(&blockArena)
{
    section.Assign(bytes, size);
    ReadTables(decoders);
}

namespace {

// Reads the (name, form) pairs of one abbreviation up to the pair that ends them: the pair whose
// name is 0, or a first pair of form 0. Returns whether a form may refer into another unit.
bool SkipAttributePairs(CMemoryReader& reader)
{
    bool refersToOtherUnits = false;
    for (bool firstPair = true;; firstPair = false) {
        const uint32_t name = reader.ReadULEB128();
        const uint32_t form = reader.ReadULEB128();
        if (name == 0 || (firstPair && form == 0))
            return refersToOtherUnits;
        // An indirect form names its real form in the attribute data, which is not visible here,
        // so it has to count as a possible reference to another unit.
        refersToOtherUnits |= form == DW_FORM_ref_addr || form == DW_FORM_indirect;
    }
}

}  // namespace

// Both passes must consume the bytes in the same way. If the second met more entries than the
// first counted, it would write beyond the block.
void CAbbreviationList::ReadTables(const SByteOrderDecoders& decoders)
{
    // The entries of every table are counted first, so that they fill one block.
    CMemoryReader reader(decoders, section.GetData(), section.GetSize());
    size_t total = 0;
    while (!reader.AtEnd()) {
        // Each table takes one element more than it has codes, even when it is empty: tables of 2
        // and 3 codes make a total of 7.
        ++total;  // element 0
        for (uint32_t code = reader.ReadULEB128(); code != 0; code = reader.ReadULEB128(), ++total) {
            reader.ReadULEB128();
            reader.ReadByte();
            SkipAttributePairs(reader);
        }
    }
    if (total == 0)
        return;
    auto* const entries =
        static_cast<CAbbreviationEntry*>(blockArena.Allocate(sizeof(CAbbreviationEntry) * total));
    // The arena hands out raw memory, so the elements are constructed before the second pass
    // assigns to their fields.
    std::uninitialized_value_construct_n(entries, total);
    CAbbreviationEntry* next = entries;
    reader.SetPosition(0);
    while (!reader.AtEnd()) {
        // Taken before the first code is read, as this is the offset under which the table is
        // later looked up.
        const uint32_t offset = reader.GetPosition();
        CAbbreviationEntry* const first = next++;
        bool refersToOtherUnits = false;
        for (uint32_t code = reader.ReadULEB128(); code != 0; code = reader.ReadULEB128()) {
            CAbbreviationEntry& entry = *next++;
            entry.code = code;
            entry.tag = reader.ReadULEB128();
            entry.hasChildren = reader.ReadByte() != 0;
            const uint32_t start = reader.GetPosition();
            entry.attributePairs = reader.GetData() + start;
            // The call also advances the reader, so it has to run for each entry. A
            // short-circuiting || would stop calling it once the flag was set and leave the reader
            // in the middle of the pairs.
            refersToOtherUnits |= SkipAttributePairs(reader);
            // The length includes the pair that ends the list.
            entry.attributePairsLength = reader.GetPosition() - start;
        }
        // The count includes element 0, which FindAbbreviation relies on when it uses a code as an
        // index.
        Add(offset, first, static_cast<int32_t>(next - first), refersToOtherUnits);
    }
}

const CAbbreviationEntryList* CAbbreviationList::FindAbbreviationTable(uint32_t offset) const
{
    // Tables are read in section order, so their offsets ascend.
    const int32_t index = FindIndexByOffset(*this, offset);
    return index < 0 ? nullptr : &(*this)[index];
}

// Reserves room for one entry per eight bytes of debug information, rounded up to a multiple of
// 32768: 300000 bytes give 37500 entries and a capacity of 65536. Below eight bytes nothing is
// reserved.
CDWARFEntryPosList::CDWARFEntryPosList(uint32_t infoSize)
{
    const uint32_t wanted = infoSize / 8;
    if (wanted > 0) {
        const uint64_t rounded = (uint64_t{wanted} + 32767) / 32768 * 32768;
        SetCapacity(static_cast<int32_t>(std::min<uint64_t>(rounded, 0x7FFF8000)));
    }
}

CDebugObject* CDWARFEntryPosList::FindEntryByOffset(uint32_t offset) const
{
    // The fallback is asked only for offsets outside the span from the first unit to the last. A
    // gap between two units is still searched here and gives null, and so does a list without
    // units, even if a fallback is set.
    if (fallback && units.GetCount() > 0 &&
        (offset < units[0].start || offset >= units[units.GetCount() - 1].end))
        return fallback->FindEntryByOffset(offset);
    return FindOwnEntryByOffset(offset);
}

// Stores for each bucket the index of the first entry at or above its starting offset. One forward
// pass is enough because entry offsets must ascend through the whole list. With K for
// kBucketBytes, entries at 0, K-1 and K+5 give 0, 2, 3.
void CDWARFEntryPosList::BuildBuckets(uint32_t entryBytes)
{
    // One extra element covers the partly filled last bucket and another closes it, since a lookup
    // reads both a bucket and its successor.
    const size_t count = entryBytes / kBucketBytes + 2;
    buckets.assign(count, 0);
    int32_t next = 0;
    for (size_t b = 0; b < count; ++b) {
        while (next < GetCount() && (*this)[next].offset < b * kBucketBytes)
            ++next;
        buckets[b] = static_cast<uint32_t>(next);
    }
}

CDebugObject* CDWARFEntryPosList::FindOwnEntryByOffset(uint32_t offset) const
{
    // The first unit whose end lies above the offset; unit ends ascend.
    int32_t low = 0;
    int32_t high = units.GetCount();
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        // The end is exclusive, so an offset equal to it belongs to a later unit.
        if (units[middle].end <= offset)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == units.GetCount())
        return nullptr;
    const CUnitPosition& unit = units[low];
    if (offset < unit.start)
        return nullptr;
    // Entries store their offset relative to their unit: offset 0x42B in a unit starting at 0x400
    // is searched as 0x2B.
    const uint32_t key = offset - unit.start;
    // Unit counts are running totals, so the previous one is the first index of this unit: totals
    // of 10 and 25 give the second unit entries 10 to 24.
    int32_t first = low == 0 ? 0 : static_cast<int32_t>(units[low - 1].count);
    int32_t last = static_cast<int32_t>(unit.count);  // exclusive
    const size_t bucket = key / kBucketBytes;
    // The bucket bounds replace the unit's own, so the buckets must have been built from the same
    // entries. Without buckets, or with a key past them, the unit's range is searched.
    if (bucket + 1 < buckets.size()) {
        first = static_cast<int32_t>(buckets[bucket]);
        last = static_cast<int32_t>(buckets[bucket + 1]);
    }
    while (first < last) {
        const int32_t middle = first + (last - first) / 2;
        const uint32_t here = (*this)[middle].offset;
        if (here == key)
            return (*this)[middle].entry;
        if (here < key)
            first = middle + 1;
        else
            last = middle;
    }
    // Only an exact start of an entry matches; an offset inside an entry gives null.
    return nullptr;
}
