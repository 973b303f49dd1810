/*
 * Reads a 32-bit ELF executable step by step: the file header first, because it sets the byte
 * order the later decoding uses, then section headers, program headers and symbols, and from the
 * symbols an index sorted by name hash. Section bytes come from a shared read-only mapping or,
 * without one, from a heap copy read through the stream; CSectionData hides which. Offsets and
 * sizes taken from the file are checked against its size before the bytes are used, and bad input
 * ends in a CError. Section and symbol names are pointers into string tables held by their lists,
 * so they must not outlive those lists.
 */
#include "debuginfo/ElfReader.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t kElfMagic = 0x7F454C46;
constexpr uint32_t kElfHeaderSize = 52;
constexpr uint32_t kProgramHeaderSize = 32;
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kSymbolSize = 16;

// One section of another type makes the CSectionHeaderList constructor refuse the whole file.
bool IsAcceptedSectionType(uint32_t type) { return type < 12 || type == 0x6FFFFFFE || type == 0x6FFFFFFF; }

}  // namespace

std::shared_ptr<const CFileMapping> CFileMapping::Map(const char* path, uint32_t expectedSize)
{
    // mmap rejects a length of zero.
    if (expectedSize == 0)
        return nullptr;
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    struct stat status { };
    // Starting from MAP_FAILED lets a failed fstat, a size mismatch and a failed mmap share one
    // exit below.
    void* base = MAP_FAILED;
    // The mapping covers the file as the stream measured it; a file that changed size between
    // the two opens is read through the stream instead.
    if (::fstat(descriptor, &status) == 0 && static_cast<uint64_t>(status.st_size) == expectedSize)
        base = ::mmap(nullptr, expectedSize, PROT_READ, MAP_PRIVATE, descriptor, 0);
    ::close(descriptor);
    // The descriptor is already closed on both paths; a mapping stays valid without it.
    if (base == MAP_FAILED)
        return nullptr;
    // The debug sections are read in scattered pieces (a unit header here, a unit's entries
    // there): pages are brought in as they are touched, without reading ahead around them.
    ::madvise(base, expectedSize, MADV_RANDOM);
    return std::make_shared<const CFileMapping>(static_cast<const uint8_t*>(base), expectedSize);
}

// Runs when the last holder lets go, be it the reader or a section loaded from it.
CFileMapping::~CFileMapping() { ::munmap(const_cast<uint8_t*>(base), size); }

CELFFileReader::CELFFileReader(IProgressMonitor* monitor, const char* path) : CFileReadStream(monitor, path)
{
    // Must come before Map, which compares this size with that of the file it opens itself.
    fileSize = GetSize();
    mapping = CFileMapping::Map(path, fileSize);
}

CELFFileReader::CELFFileReader(IProgressMonitor* monitor, FILE* stream) : CFileReadStream(monitor, stream)
{
    fileSize = GetSize();
}

void CELFFileReader::CheckFileRange(uint32_t offset, uint32_t length) const
{
    // Subtracting avoids a wrapping sum: offset 0xFFFFFFF0 plus length 0x20 would come out as 0x10
    // and pass. An empty range exactly at the end of the file is accepted.
    if (offset > fileSize || length > fileSize - offset)
        throw CError(ERR_BAD_DATA);
}

// The fields are read one after another from the stream, so the order of these statements is the
// file's layout and cannot be changed.
CELFHeader::CELFHeader(CELFFileReader& reader)
{
    uint8_t bytes[4];
    reader.ReadExact(bytes, 4);
    // The magic is a byte sequence, so it is decoded the same way for either byte order, which is
    // not known yet.
    if (DecodeBigEndian32(bytes) != kElfMagic)
        throw CError(ERR_NOT_SUPPORTED);
    if (reader.ReadByte() != 1)
        throw CError(ERR_NOT_SUPPORTED);
    // A data byte of 2 marks a big-endian file. This has to happen before the first read16 or
    // read32, which decode through the reader.
    reader.SetByteOrder(reader.ReadByte() == 2);
    identVersion = reader.ReadByte();
    // Completes the 16 identification bytes: 4 + 1 + 1 + 1 + 9.
    uint8_t padding[9];
    reader.ReadExact(padding, sizeof padding);

    auto read16 = [&reader] {
        uint8_t field[2];
        reader.ReadExact(field, 2);
        return reader.Decode16(field);
    };
    auto read32 = [&reader] {
        uint8_t field[4];
        reader.ReadExact(field, 4);
        return reader.Decode32(field);
    };

    if (read16() != 2)  // ET_EXEC
        throw CError(ERR_NOT_SUPPORTED);
    machine = read16();
    version = read32();
    entry = read32();
    programHeaderOffset = read32();
    sectionHeaderOffset = read32();
    flags = read32();
    if (read16() != kElfHeaderSize)
        throw CError(ERR_NOT_SUPPORTED);
    if (read16() != kProgramHeaderSize)
        throw CError(ERR_NOT_SUPPORTED);
    programHeaderCount = read16();
    if (read16() != kSectionHeaderSize)
        throw CError(ERR_NOT_SUPPORTED);
    sectionHeaderCount = read16();
    sectionNameIndex = read16();
    // Also refuses a file with no section headers, so the section list can index its name table
    // without a check of its own.
    if (sectionNameIndex >= sectionHeaderCount)
        throw CError(ERR_BAD_DATA);
}

void CSectionData::Load(CELFFileReader& reader, const CSectionHeader& header)
{
    // Clearing first means a range error below leaves an empty section, not the old bytes.
    Clear();
    reader.CheckFileRange(header.offset, header.size);
    if (header.size == 0)
        return;
    if (reader.GetMapping()) {
        // Sharing ownership keeps the bytes reachable after the reader is gone.
        mapping = reader.GetMapping();
        data = mapping->GetData() + header.offset;
    } else {
        reader.Seek(header.offset);
        reader.ReadInto(buffer, header.size);
        data = buffer.data;
    }
    size = header.size;
}

void CSectionData::Assign(const uint8_t* bytes, uint32_t length)
{
    // Frees the old buffer before the copy, so bytes must not point into this section's own data.
    Clear();
    if (length == 0)
        return;
    buffer.Allocate(length);
    std::memcpy(buffer.data, bytes, length);
    data = buffer.data;
    size = length;
}

void CSectionData::Clear()
{
    buffer.Free();
    mapping.reset();
    data = nullptr;
    size = 0;
}

void CSectionData::GiveBackPages(uint32_t offset, uint32_t length) const
{
    if (!mapping || offset >= size)
        return;
    // Clamped by subtraction, so a huge length cannot wrap.
    length = std::min(length, size - offset);
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<uintptr_t>(data + offset);
    // Rounds inward, so pages shared with neighbouring bytes stay. With 4096-byte pages, begin
    // 0x1100 and length 0x3000 give first 0x2000 and end 0x4000: two pages. The masks need a page
    // size that is a power of two.
    const uintptr_t first = (begin + page - 1) & ~(page - 1);
    const uintptr_t end = (begin + length) & ~(page - 1);
    // A range that covers no whole page can put end below first, and the difference would wrap.
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

// For an empty table every offset fails the first test, so the look at the last byte never runs
// with size zero. An offset into the middle of a name is fine and yields its tail. The result
// points into the table and lives only as long as its bytes.
const char* StringTableEntry(const CSectionData& table, uint32_t offset)
{
    // A table whose last byte is not NUL would let the last name run past the table.
    if (offset >= table.GetSize() || table.GetData()[table.GetSize() - 1] != 0)
        throw CError(ERR_BAD_DATA);
    return reinterpret_cast<const char*>(table.GetData() + offset);
}

CSectionHeaderList::CSectionHeaderList(CELFFileReader& reader, const CELFHeader& header)
{
    const uint32_t count = header.sectionHeaderCount;
    // The count is at most 65535, so the product stays far below 32 bits.
    reader.CheckFileRange(header.sectionHeaderOffset, count * kSectionHeaderSize);
    if (count > 0)
        SetCapacity(static_cast<int32_t>(count));
    reader.Seek(header.sectionHeaderOffset);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t bytes[kSectionHeaderSize];
        reader.ReadExact(bytes, sizeof bytes);
        CSectionHeader* section = Add();
        // Listed in file order, because the loop takes field i from byte 4 * i: size is field 5,
        // at byte 20.
        uint32_t* fields[] = {&section->nameOffset, &section->type,   &section->flags,
                              &section->address,    &section->offset, &section->size,
                              &section->link,       &section->info,   &section->addressAlignment,
                              &section->entrySize};
        for (uint32_t field = 0; field < 10; ++field)
            *fields[field] = reader.Decode32(bytes + 4 * field);
        if (!IsAcceptedSectionType(section->type))
            throw CError(ERR_NOT_SUPPORTED);
    }
    // The name table is itself one of the sections just read, so naming needs a second pass after
    // all headers are in.
    names.Load(reader, (*this)[header.sectionNameIndex]);
    for (CSectionHeader& section : *this)
        section.name = StringTableEntry(names, section.nameOffset);
}

const CSectionHeader* CSectionHeaderList::FindSectionOrNull(uint32_t type, const char* name) const
{
    for (const CSectionHeader& section : *this)
        if (section.type == type && (!name || std::strcmp(section.name, name) == 0))
            return &section;
    return nullptr;
}

const CSectionHeader& CSectionHeaderList::FindSection(uint32_t type, const char* name) const
{
    const CSectionHeader* section = FindSectionOrNull(type, name);
    if (!section)
        throw CError(ERR_BAD_DATA);
    return *section;
}

void CSectionHeaderList::CollectExecutableRanges(CAddressRangeList& ranges) const
{
    for (const CSectionHeader& section : *this) {
        if (!(section.flags & SHF_EXECINSTR_FLAG))
            continue;
        const uint32_t start = section.address;
        const uint32_t end = section.address + section.size;
        int32_t position = ranges.GetCount();
        // An address plus size that wraps past 32 bits gives an end below start; such a range
        // skips the search and goes last.
        if (end >= start) {
            for (int32_t i = 0; i < ranges.GetCount(); ++i) {
                // With {0x100, 0x200} and {0x400, 0x500} in the list, {0x200, 0x300} goes before
                // the second, at position 1.
                if (ranges[i].begin >= end) {
                    position = i;
                    break;
                }
            }
        }
        // The qualified name calls the base list's InsertAt, whatever CAddressRangeList declares
        // under that name.
        SAddressRange* slot = ranges.TCArrayList<SAddressRange, 1>::InsertAt(position);
        slot->begin = start;
        slot->end = end;
    }
}

CProgramHeaderList::CProgramHeaderList(CELFFileReader& reader, const CELFHeader& header)
{
    const uint32_t count = header.programHeaderCount;
    reader.CheckFileRange(header.programHeaderOffset, count * kProgramHeaderSize);
    if (count > 0)
        SetCapacity(static_cast<int32_t>(count));
    reader.Seek(header.programHeaderOffset);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t bytes[kProgramHeaderSize];
        reader.ReadExact(bytes, sizeof bytes);
        CProgramHeader* segment = Add();
        // In ELF32 order, where the flags follow the memory size, at byte 24.
        uint32_t* fields[] = {
            &segment->type,     &segment->offset,     &segment->virtualAddress, &segment->physicalAddress,
            &segment->fileSize, &segment->memorySize, &segment->flags,          &segment->alignment};
        for (uint32_t field = 0; field < 8; ++field)
            *fields[field] = reader.Decode32(bytes + 4 * field);
        // The file-backed bytes of a segment lie inside the file; a size that claims more is
        // refused here, before an image reserves room for it.
        reader.CheckFileRange(segment->offset, segment->fileSize);
    }
}

CELFSymbolList::CELFSymbolList(CELFFileReader& reader, const CSectionHeaderList& sections)
{
    const CSectionHeader& table = sections.FindSection(SHT_SYMTAB_TYPE, nullptr);
    // The link field of a symbol table is the section index of its string table; it comes from the
    // file and is checked before it is used as an index.
    if (table.link >= static_cast<uint32_t>(sections.GetCount()))
        throw CError(ERR_BAD_DATA);
    strings.Load(reader, sections[static_cast<int32_t>(table.link)]);
    // An entry is 16 bytes in ELF32; a table that claims smaller entries cannot be read, and
    // larger ones are stepped over by their size so that the symbols stay in step.
    if (table.entrySize < kSymbolSize || table.size % table.entrySize != 0)
        throw CError(ERR_BAD_DATA);
    // The entry size is at least 16 here, so the division cannot be by zero. A table of 96 bytes
    // with 24-byte entries holds 4 symbols.
    const uint32_t count = table.size / table.entrySize;
    // Needed only during the loop: the numbers are copied out, and the names point into strings,
    // which the list keeps.
    CSectionData bytes(reader, table);
    if (count > 0)
        SetCapacity(static_cast<int32_t>(count));
    const uint8_t* entry = bytes.GetData();
    for (uint32_t i = 0; i < count; ++i, entry += table.entrySize) {
        CELFSymbol* symbol = Add();
        symbol->name = StringTableEntry(strings, reader.Decode32(entry));
        symbol->value = reader.Decode32(entry + 4);
        symbol->size = reader.Decode32(entry + 8);
        // The two halves of one byte: 0x12 is type 2, a function, with binding 1, global.
        symbol->type = entry[12] & 0x0F;
        symbol->binding = entry[12] >> 4;
        symbol->sectionIndex = reader.Decode16(entry + 14);
    }
}

namespace {

// FNV-1a, wrapping at 32 bits. The cast to an unsigned byte gives characters above 0x7F the same
// hash whether char is signed or not. Building and lookup must use the same function.
uint32_t SymbolNameHash(const char* name)
{
    uint32_t hash = 2166136261u;
    for (; *name; ++name)
        hash = (hash ^ static_cast<uint8_t>(*name)) * 16777619u;
    return hash;
}

constexpr uint8_t kObjectSymbol = 1;
constexpr uint8_t kFunctionSymbol = 2;
constexpr uint8_t kSectionSymbol = 3;
constexpr uint8_t kFileSymbol = 4;
constexpr uint8_t kGlobalBinding = 1;
constexpr uint8_t kWeakBinding = 2;

// Packs the preference into one number, lower being better: type in bit 30, binding in bits 28 and
// 29, table position below. A global function at position 5 ranks 0x00000005 and beats a weak one
// at position 3, 0x10000003.
uint32_t SymbolRank(const CELFSymbol& symbol, uint32_t index)
{
    const uint32_t typeRank = symbol.type == kFunctionSymbol || symbol.type == kObjectSymbol ? 0 : 1;
    const uint32_t bindingRank = symbol.binding == kGlobalBinding ? 0
        : symbol.binding == kWeakBinding                          ? 1
                                                                  : 2;
    return (typeRank << 30) | (bindingRank << 28) | (index & 0x0FFFFFFF);
}

}  // namespace

CELFSymbolNames::CELFSymbolNames(CELFFileReader& reader, const CSectionHeaderList& sections,
                                 const CELFSymbolList& symbols)
{
    const CSectionHeader& table = sections.FindSection(SHT_SYMTAB_TYPE, nullptr);
    if (table.link >= static_cast<uint32_t>(sections.GetCount()))
        throw CError(ERR_BAD_DATA);
    // Loaded again instead of borrowed, because the symbol list and its string table may be
    // released while this index lives on.
    strings.Load(reader, sections[static_cast<int32_t>(table.link)]);
    const uint8_t* const listNames = symbols.GetStringTable().GetData();
    entries.reserve(static_cast<size_t>(symbols.GetCount()));
    uint32_t index = 0;
    for (const CELFSymbol& symbol : symbols) {
        // Counted before the filter, so the rank reflects the position in the full table.
        ++index;
        if (!symbol.name || !*symbol.name || symbol.sectionIndex == 0 || symbol.type == kSectionSymbol ||
            symbol.type == kFileSymbol)
            continue;
        // An offset stays usable in this object's own table, which is loaded from the same
        // section; the pointer would end with the list.
        const auto offset = static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(symbol.name) - listNames);
        entries.push_back({SymbolNameHash(symbol.name),
                           SymbolRank(symbol, index),
                           offset,
                           {symbol.value, symbol.size, symbol.type, symbol.binding}});
    }
    // The rank carries the table position, so symbols of equal type and binding keep table order
    // although std::sort is not stable.
    std::sort(entries.begin(), entries.end(), [](const SEntry& a, const SEntry& b) {
        return a.hash != b.hash ? a.hash < b.hash : a.rank < b.rank;
    });
}

const SELFNamedSymbol* CELFSymbolNames::Find(const char* name) const
{
    if (!name || !*name)
        return nullptr;
    const uint32_t hash = SymbolNameHash(name);
    // Lands on the lowest rank of this hash, so the first name that matches below is the preferred
    // symbol. The returned pointer refers into entries and is valid as long as this object.
    auto entry = std::lower_bound(entries.begin(), entries.end(), hash,
                                  [](const SEntry& e, uint32_t h) { return e.hash < h; });
    // A hash shared by two names is told apart by the names.
    for (; entry != entries.end() && entry->hash == hash; ++entry)
        if (std::strcmp(reinterpret_cast<const char*>(strings.GetData()) + entry->nameOffset, name) == 0)
            return &entry->symbol;
    return nullptr;
}
