#pragma once
// The reader of ELF32 executable program files in either byte order: the file header, the section
// header table with its names, the program header table, the symbol table, and the bytes of single
// sections for the debug-information readers. Well-formed files outside what the debugger accepts
// throw CError 8; inconsistent or truncated ones throw CError 9.

#include "foundation/Containers.h"
#include "foundation/Error.h"
#include "foundation/FileStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The whole program file mapped read-only into memory. Sections loaded from a reader with a
// mapping point into it instead of holding copies; each keeps the mapping alive. A program file
// that is rewritten in place (not replaced) while it is loaded changes under the mapping, so
// tools that rebuild a loaded program should write a new file, as linkers do.
class CFileMapping {
public:
    // The mapping of the file at the path, or null when it cannot be mapped (the caller then
    // copies what it needs).
    static std::shared_ptr<const CFileMapping> Map(const char* path, uint32_t expectedSize);
    CFileMapping(const uint8_t* base, size_t size) : base(base), size(size) { }
    ~CFileMapping();
    CFileMapping(const CFileMapping&) = delete;
    CFileMapping& operator=(const CFileMapping&) = delete;

    const uint8_t* GetData() const { return base; }
    size_t GetSize() const { return size; }

private:
    const uint8_t* base;
    size_t size;
};

// The program file opened for reading; reading the header switches its decoders to the file's
// byte order, so every later field and every section reader follows the file.
class CELFFileReader : public CFileReadStream {
public:
    CELFFileReader(IProgressMonitor* monitor, const char* path);
    // The same over a C stream the caller opened (owned from now on).
    CELFFileReader(IProgressMonitor* monitor, FILE* stream);
    ~CELFFileReader() override = default;

    // The size of the file, taken once when it is opened; every offset and size read from the
    // file is checked against it before anything is allocated or read.
    uint32_t GetFileSize() const { return fileSize; }
    // Throws CError 9 unless [offset, offset + length) lies inside the file.
    void CheckFileRange(uint32_t offset, uint32_t length) const;

    // The file mapped into memory; null for a reader over a stream, whose sections are copied.
    const std::shared_ptr<const CFileMapping>& GetMapping() const { return mapping; }

private:
    uint32_t fileSize = 0;
    std::shared_ptr<const CFileMapping> mapping;
};

// The validated file header.
struct CELFHeader {
    // Reads and checks the header from the start of the file and sets the reader's byte order.
    explicit CELFHeader(CELFFileReader& reader);

    uint8_t identVersion = 0;
    uint32_t machine = 0;
    uint32_t version = 0;
    uint32_t entry = 0;
    uint32_t programHeaderOffset = 0;
    uint32_t sectionHeaderOffset = 0;
    uint32_t flags = 0;
    uint16_t programHeaderCount = 0;
    uint16_t sectionHeaderCount = 0;
    uint16_t sectionNameIndex = 0;
};

// The header constructor under the name the loader uses.
inline CELFHeader ReadElfHeader(CELFFileReader& reader) { return CELFHeader(reader); }

constexpr uint32_t SHT_NULL_TYPE = 0;
constexpr uint32_t SHT_PROGBITS_TYPE = 1;
constexpr uint32_t SHT_SYMTAB_TYPE = 2;
constexpr uint32_t SHF_EXECINSTR_FLAG = 4;

// One section header. The name is kept both as the offset the file gives and, once the table is
// read, as a pointer to the NUL-terminated name inside the list's copy of the name table.
struct CSectionHeader {
    uint32_t nameOffset = 0;
    uint32_t type = 0;
    uint32_t flags = 0;
    uint32_t address = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t link = 0;
    uint32_t info = 0;
    uint32_t addressAlignment = 0;
    uint32_t entrySize = 0;
    const char* name = nullptr;
};

// The bytes of one section: a view into the mapped program file, or an owned copy when the file is
// not mapped; empty is {null, 0}.
class CSectionData {
public:
    CSectionData() = default;
    // Loads the whole section from the file.
    CSectionData(CELFFileReader& reader, const CSectionHeader& header) { Load(reader, header); }
    // The same for an optional section: empty when the header is null.
    CSectionData(CELFFileReader& reader, const CSectionHeader* header)
    {
        if (header)
            Load(reader, *header);
    }
    CSectionData(const CSectionData&) = delete;
    CSectionData& operator=(const CSectionData&) = delete;

    void Load(CELFFileReader& reader, const CSectionHeader& header);
    // Takes a copy of bytes held elsewhere (tests and synthetic sections).
    void Assign(const uint8_t* bytes, uint32_t length);
    void Clear();

    const uint8_t* GetData() const { return data; }
    uint32_t GetSize() const { return size; }
    bool IsEmpty() const { return size == 0; }
    // A section read through the file's mapping: the whole pages of [offset, offset + length) are
    // given back to the system (a later read brings them in from the file again), so that a walk
    // over the section does not keep it resident. Nothing for a section held in memory.
    void GiveBackPages(uint32_t offset, uint32_t length) const;

private:
    CHeapBuffer buffer;
    std::shared_ptr<const CFileMapping> mapping;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};

class CSectionHeaderList : public TCArrayClassList<CSectionHeader, 64> {
public:
    // Reads the section header table and the section-name table, then names every section.
    CSectionHeaderList(CELFFileReader& reader, const CELFHeader& header);

    // The first section in table order of this type and, when name is not null, of exactly this
    // name. FindSection throws CError 9 when there is none; FindSectionOrNull returns null.
    const CSectionHeader& FindSection(uint32_t type, const char* name) const;
    const CSectionHeader* FindSectionOrNull(uint32_t type, const char* name) const;

    // Adds {address, address + size} of every executable section to the (emptied) list, ordered
    // by start, never merged or split.
    void CollectExecutableRanges(CAddressRangeList& ranges) const;

    const CSectionData& GetNameTable() const { return names; }

private:
    CSectionData names;
};

class CProgramHeader {
public:
    virtual ~CProgramHeader() = default;

    bool IsLoadable() const { return type == 1; }
    uint32_t GetFileOffset() const { return offset; }
    // The physical address when it is set, else the virtual address.
    uint32_t GetLoadAddress() const { return physicalAddress != 0 ? physicalAddress : virtualAddress; }
    uint32_t GetFileSize() const { return fileSize; }

    uint32_t type = 0;
    uint32_t offset = 0;
    uint32_t virtualAddress = 0;
    uint32_t physicalAddress = 0;
    uint32_t fileSize = 0;
    uint32_t memorySize = 0;
    uint32_t flags = 0;
    uint32_t alignment = 0;
};

class CProgramHeaderList : public TCArrayClassList<CProgramHeader, 16> {
public:
    // Reads the program header table; CError 9 when a segment's file bytes pass the end of the
    // file.
    CProgramHeaderList(CELFFileReader& reader, const CELFHeader& header);
};

struct CELFSymbol {
    const char* name = nullptr;
    uint32_t value = 0;
    uint32_t size = 0;
    uint8_t type = 0;     // low 4 bits of st_info
    uint8_t binding = 0;  // high 4 bits of st_info
    uint32_t sectionIndex = 0;
};

class CELFSymbolList : public TCArrayClassList<CELFSymbol, 1024> {
public:
    // Reads the symbol table (type SHT_SYMTAB) and its string table; CError 9 without one.
    CELFSymbolList(CELFFileReader& reader, const CSectionHeaderList& sections);

    const CSectionData& GetStringTable() const { return strings; }

private:
    CSectionData strings;
};

// One symbol of the symbol table as the names index keeps it.
struct SELFNamedSymbol {
    uint32_t value = 0;
    uint32_t size = 0;
    uint8_t type = 0;
    uint8_t binding = 0;
};

// The defined symbols of a program's symbol table by name, kept after the load (the symbol list is
// released at its end): what the debugger answers for a name no compilation unit holds, such as an
// alias the linker made or a routine written in assembler. Built once from the symbol list; section
// and file symbols, undefined ones and those without a name are left out. The names stay in the
// symbol table's string table, a view into the mapped program file where the file is mapped.
class CELFSymbolNames {
public:
    // The list's symbols, their names read from the symbol table's string table in the file.
    CELFSymbolNames(CELFFileReader& reader, const CSectionHeaderList& sections,
                    const CELFSymbolList& symbols);

    // The symbol of exactly this name, null when none: among several, a function or object before
    // an untyped symbol, then a global before a weak before a local one, then the first in the table.
    const SELFNamedSymbol* Find(const char* name) const;
    size_t GetCount() const { return entries.size(); }

private:
    struct SEntry {
        uint32_t hash;
        uint32_t rank;        // the order among symbols of one name (lower first)
        uint32_t nameOffset;  // into the string table
        SELFNamedSymbol symbol;
    };
    std::vector<SEntry> entries;  // by hash, then rank
    CSectionData strings;
};

// The name at an offset of a string table, checked to lie inside the table and to end inside it.
// CError 9 otherwise.
const char* StringTableEntry(const CSectionData& table, uint32_t offset);
