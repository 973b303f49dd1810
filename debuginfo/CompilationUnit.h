#pragma once
// The compilation units of one loaded program: the DIEs of each unit as entry objects in one list
// per tag, all linked into one tree under a root, public names attached to their entries, and each
// unit's address ranges.
//
// A program of any size has only its index tables read at load: each unit's header and
// compile-unit entry, the address ranges and the public names. The rest of a unit's entries is read
// on its first query (EnsureParsed), and a reference into a unit not read yet reads that unit.
// Queries that walk every unit ask for each unit through EnsureParsed; the listings may give a unit
// back after they have reported it (CUnitVisit).

#include "debuginfo/AttributeReader.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/Entries.h"
#include "debuginfo/LineProgram.h"
#include "debuginfo/StableList.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A range of code: [start, start + length).
struct SCodeRange {
    uint32_t start;
    uint32_t length;
};

class CDWARFEntryList : public TCArrayList<CDebugObject*, 0> { };

// What the bytes of a unit hold when one of its entries is named so: the name as an inline string,
// or the .debug_str offset of a string that reads so, written as the file writes offsets (see
// CCompilationUnitList::MayNameEntry).
struct SNameBytes {
    bool known = false;        // false: the name is not looked for by its bytes (any unit may hold it)
    std::string inlineString;  // the name with its terminating NUL
    std::vector<std::array<uint8_t, 4>> stringOffsets;
};
class CCompilationUnitList;
struct SProgramSymbolIndex;

// When the units of a program are read.
enum EUnitReading {
    UNITS_AT_LOAD,         // every unit at load: a corrupt unit fails the load
    UNITS_ON_FIRST_QUERY,  // each unit on its first query
    UNITS_BY_SIZE,         // the default, as UNITS_ON_FIRST_QUERY at every size (no program is read whole
                           // at a memory cost above what its queries need)
};

class CCompilationUnit : public SUnitHeader {
public:
    template <class T, int N> using TCEntryList = TCStableList<T, N>;
    class CRangeList : public CAddressRangeList { };
    class CCodeRangeList : public TCArrayList<SCodeRange, 2> { };

    // Reads one unit header and its entries from the .debug_info reader, which moves past the
    // unit.
    CCompilationUnit(int32_t index, CDWARFEntryPosList& positions, CLineInformationList& lines,
                     const CAbbreviationList& abbreviations, CMemoryReader& info, const CSectionData* loc,
                     const CSectionData* ranges, const CSectionData* str, const CSectionData* macinfo,
                     CBlockArena* arena = nullptr);
    // Reads one unit header and its compile-unit entry only; the reader moves past the unit. The
    // other entries are read by EnsureParsed.
    // head reads the unit from its first byte on, over the unit or its first bytes at least;
    // headBytes are those bytes when they are a copy (kept: strings point into them).
    CCompilationUnit(int32_t index, CCompilationUnitList& owner, const CAbbreviationList& abbreviations,
                     uint32_t offset, CMemoryReader& head, std::unique_ptr<uint8_t[]> headBytes);
    CCompilationUnit(const CCompilationUnit&) = delete;
    CCompilationUnit& operator=(const CCompilationUnit&) = delete;

    enum EState : uint8_t { STATE_PARSED, STATE_DEFERRED, STATE_PARSING, STATE_FAILED };

    // Reads the unit's entries when they were left for the first query. False when they cannot
    // be read (corrupt data): the unit then has no entries below its compile-unit entry.
    bool EnsureParsed()
    {
        if (state == STATE_DEFERRED)
            Parse();
        return state != STATE_FAILED;
    }
    bool IsParsed() const { return state == STATE_PARSED || state == STATE_PARSING; }
    bool IsDeferred() const { return owner != nullptr; }
    // Gives back the entries of a unit read on demand; the next query reads them again. Only for
    // a unit whose entries nothing outside it points at (see CUnitVisit).
    void Release();
    // The entry at a .debug_info offset inside this unit read on demand; null when none.
    CDebugObject* FindOwnEntry(uint32_t offset) const;

    // The entry of a tag's list at an index (the get operation of the entry handler table).
    CDebugObject* GetEntry(int32_t tag, int32_t index);
    // Number of entries of a tag (0x44 counts every unsupported DIE); 0 for the null tag.
    int32_t CountEntries(int32_t tag) const;

    int32_t unitIndex = 0;
    CEntryCompileUnit compileUnit{false};
    bool compileUnitRead = false;

    // Where the entry lists take their blocks from (null: the heap). Declared before the lists,
    // which are built with it.
    CBlockArena* arena = nullptr;

    TCEntryList<CEntrySubProgram, 32> subPrograms{arena};
    TCEntryList<CEntryFormalParameter, 32> formalParameters{arena};
    TCEntryList<CEntryUnspecifiedParameters, 1> unspecifiedParameters{arena};
    TCEntryList<CEntryTemplateTypeParameter, 8> templateTypeParameters{arena};
    TCEntryList<CEntryTemplateValueParameter, 8> templateValueParameters{arena};
    TCEntryList<CEntryLexicalBlock, 32> lexicalBlocks{arena};
    TCEntryList<CEntryImportedDeclaration, 4> importedDeclarations{arena};
    TCEntryList<CEntryLabel, 4> labels{arena};
    TCEntryList<CEntryConstant, 8> constants{arena};
    TCEntryList<CEntryVariable, 8> variables{arena};
    TCEntryList<CEntryBaseType, 4> baseTypes{arena};
    TCEntryList<CEntryConstType, 32> constTypes{arena};
    TCEntryList<CEntryPointerType, 32> pointerTypes{arena};
    TCEntryList<CEntryReferenceType, 32> referenceTypes{arena};
    TCEntryList<CEntryVolatileType, 4> volatileTypes{arena};
    TCEntryList<CEntryTypeDef, 8> typeDefs{arena};
    TCEntryList<CEntryEnumerationType, 8> enumerationTypes{arena};
    TCEntryList<CEntryEnumerator, 32> enumerators{arena};
    TCEntryList<CEntryArrayType, 32> arrayTypes{arena};
    TCEntryList<CEntrySubRangeType, 32> subRangeTypes{arena};
    TCEntryList<CEntrySubroutineType, 4> subroutineTypes{arena};
    TCEntryList<CEntryInlinedSubroutine, 4> inlinedSubroutines{arena};
    TCEntryList<CEntryStructureType, 16> structureTypes{arena};
    TCEntryList<CEntryUnionType, 16> unionTypes{arena};
    TCEntryList<CEntryClassType, 16> classTypes{arena};
    TCEntryList<CEntryInheritance, 4> inheritances{arena};
    TCEntryList<CEntryAccessDeclaration, 4> accessDeclarations{arena};
    TCEntryList<CEntryMember, 32> members{arena};
    TCEntryList<CEntryPointerToMemberType, 8> pointerToMemberTypes{arena};
    TCEntryList<CEntryNamespace, 1> namespaces{arena};
    TCEntryList<CEntryImportedModule, 1> importedModules{arena};
    TCEntryList<CEntryUnsupported, 1> unsupported{arena};

    CDWARFEntryList entries;
    CRangeList rangeList;
    CCodeRangeList codeRanges;

    // Reading on demand: the list that reads the unit (null when it was read at load), the
    // state, the position after the compile-unit entry in the unit's entry bytes, whether that
    // entry has children, the unit's public names in the list's table, and the positions of the
    // unit's entries once read.
    CCompilationUnitList* owner = nullptr;
    EState state = STATE_PARSED;
    bool compileUnitHasChildren = false;
    uint32_t resumePosition = 0;
    int32_t firstPublicName = 0;
    int32_t publicNameCount = 0;
    std::unique_ptr<CDWARFEntryPosList> ownPositions;
    std::unique_ptr<uint8_t[]> headBytes;

    // Units being read inside one another's reading (a reference across units).
    static constexpr int32_t kMaxNestedParses = 64;
    static thread_local int32_t nestedParses;

private:
    void BuildEntryTree(CDWARFEntryPosList& positions, const CAbbreviationList& abbreviations,
                        CAttributeReader& reader);
    void Parse();
    void ParseEntries();
    void ResetEntries();
};

// The arena of the units and of the entry lists of units read at load, a base that comes before
// the unit list so that it is built before the units and released after them, also when the
// loading constructor throws.
struct SEntryArenaHolder {
    CBlockArena entryArena;
};

class CCompilationUnitList final : private SEntryArenaHolder,
                                   public TCStableList<CCompilationUnit, 8>,
                                   public IEntryOffsetLookup {
public:
    // Builds the whole model from the program file. Every failure throws CError.
    CCompilationUnitList(CELFFileReader& reader, const CSectionHeaderList& sections,
                         const CAbbreviationList& abbreviations, EUnitReading reading = UNITS_BY_SIZE);
    // The same with the program's abbreviation tables handed over: units read on demand keep them,
    // so that they are not read a second time.
    CCompilationUnitList(CELFFileReader& reader, const CSectionHeaderList& sections,
                         std::unique_ptr<CAbbreviationList> abbreviations,
                         EUnitReading reading = UNITS_BY_SIZE);
    ~CCompilationUnitList();

    // The unit at an index with its entries read (see CCompilationUnit::EnsureParsed).
    CCompilationUnit& ParsedUnit(int32_t index)
    {
        CCompilationUnit& unit = (*this)[index];
        unit.EnsureParsed();
        return unit;
    }
    // The entry at a .debug_info offset, reading its unit when needed; null when none.
    CDebugObject* FindEntryByOffset(uint32_t offset) override;
    // The index of the unit whose bytes hold a .debug_info offset; -1 when none.
    int32_t FindUnitOfOffset(uint32_t offset) const;
    // The units that may define a name, in unit order (each once): those whose public names
    // include it and those whose code holds a function symbol or an untyped one (a label of
    // assembly code) of that name (see IndexSymbols).
    void FindUnitsOfName(const char* name, TCArrayList<int32_t, 4>& out) const;
    // Keeps, for every function symbol and every untyped one of the symbol table, which unit's
    // address ranges hold its address, so that a name finds its unit without reading the units in
    // front of it (a program without public names, such as a kernel image). Only for units read on
    // demand.
    void IndexSymbols(const CELFSymbolList& symbols);
    // False when no unit beyond those FindUnitsOfName names can define the name with code or a
    // static address: the symbol table (indexed by IndexSymbols) names no symbol so apart from
    // function symbols inside units' code (whose units FindUnitsOfName names) and untyped ones
    // (labels of assembly code, symbols a linker script sets), and no public name is it. True when that
    // cannot be told (units read at load, or C++ names in the symbol table, which it holds mangled).
    bool MayDefineName(const char* name) const;
    // The bytes that name an entry so (the name's .debug_str offsets found by one search of the
    // section). Not known for an empty name or one that too many strings of the section end with.
    void FindNameBytes(const char* name, SNameBytes& out) const;
    // False when no entry of the unit can be named so: the unit's bytes hold neither the inline
    // string nor an offset of the name, and none of its entries refers into another unit (whose
    // entries might lend it the name). Reads the unit's bytes, not its entries; true when the bytes
    // are not known.
    bool MayNameEntry(int32_t unitIndex, const SNameBytes& name) const;
    // Counts the units read on demand so far; a listing keeps a unit it read when others were
    // read meanwhile (their entries may point into it).
    uint32_t GetParseCount() const { return parseCount; }

    // Fills every unit's code ranges: its address ranges clipped to the executable sections.
    void BuildCodeRanges(const CAddressRangeList& programRanges);

    const SByteOrderDecoders& GetDecoders() const { return decoders; }
    CLineInformationList& GetLineInformation() { return *lines; }
    CEntryRoot& GetRoot() { return root; }
    const CSectionData& GetInfoSection() const { return info; }
    const CSectionData* GetLocSection() const { return &loc; }
    const CSectionData* GetRangesSection() const { return &ranges; }
    const CSectionData* GetStrSection() const { return &str; }
    const CSectionData* GetMacinfoSection() const { return &macinfo; }
    const CAbbreviationList& GetAbbreviations() const { return *abbreviations; }

    struct SPublicName {
        uint32_t offset;  // .debug_info offset of the entry
        const char* name;
    };
    const SPublicName& GetPublicName(int32_t i) const { return publicNames[i]; }

private:
    friend class CCompilationUnit;
    void Read(CELFFileReader& reader, const CSectionHeaderList& sections, EUnitReading reading);
    void ReadUnitsOnDemand(CELFFileReader& file, const CSectionHeader& header,
                           const CAbbreviationList& abbreviations);
    void ReadPublicNameTable();
    void ReadUnits(const CAbbreviationList& abbreviations);
    void ReadPublicNames(const CDWARFEntryPosList& positions);
    void ReadAddressRanges(const CSectionData& aranges);

    SByteOrderDecoders decoders;
    CSectionData info;
    CSectionData line;
    CSectionData loc;
    CSectionData ranges;
    CSectionData str;
    CSectionData pubnames;
    CSectionData macinfo;
    std::unique_ptr<CLineInformationList> lines;
    CEntryRoot root;
    const CAbbreviationList* abbreviations = nullptr;
    std::unique_ptr<CAbbreviationList> ownAbbreviations;
    TCArrayList<SPublicName, 1024> publicNames;
    struct SNamedUnit {
        uint32_t hash;  // of the symbol's name
        int32_t unit;
        bool operator<(const SNamedUnit& other) const
        {
            return hash != other.hash ? hash < other.hash : unit < other.unit;
        }
    };
    std::vector<SNamedUnit> symbolUnits;  // sorted
    std::vector<uint32_t> symbolNames;    // the hashes of every symbol's name, sorted
    bool symbolNamesPlain = false;        // every name in the symbol table is a source name
    uint32_t parseCount = 0;

public:
    // The symbol lists' index of the program (SymbolIndex.h), kept with the program once built.
    std::shared_ptr<SProgramSymbolIndex> symbolIndex;
    // The program file's symbols by name, kept from the load (null for a list built apart from the
    // program loader).
    std::unique_ptr<const CELFSymbolNames> elfSymbols;
};

// One unit visited by a walk over every unit that reports items (the symbol listings): its
// entries are read for the visit and given back afterwards when the visit was the one that read
// them, so that listing a large program holds one unit at a time. A unit stays when other units
// were read during its visit (their entries may point into it). Entry pointers handed out during
// such a visit are valid until the visit ends.
class CUnitVisit {
public:
    CUnitVisit(CCompilationUnitList& units, int32_t index);
    ~CUnitVisit();
    CUnitVisit(const CUnitVisit&) = delete;
    CUnitVisit& operator=(const CUnitVisit&) = delete;
    // The unit stays read after the visit (an answer points into it).
    void Keep() { readHere = false; }
    CCompilationUnit& unit;

private:
    CCompilationUnitList& units;
    bool readHere = false;
    uint32_t countAfterRead = 0;
    int32_t rootChildren = 0;
};

// The .debug_info bytes of units that nothing points into any more (units walked past or read and
// given back), handed back to the system a run of neighbouring units at a time: each give-back
// flushes the address cache.
class CUnitPagesRun {
public:
    // Adds a unit's bytes; a unit that does not follow the run gives the run back first.
    void Add(const CCompilationUnitList& units, int32_t unitIndex);
    uint32_t GetLength() const { return to - from; }
    void GiveBack(const CCompilationUnitList& units);

private:
    uint32_t from = 0;
    uint32_t to = 0;
};

CEntryCompileUnit* GetCompileUnitEntry(CCompilationUnit& unit);
CCompilationUnit* UnitOfCompileUnitEntry(CEntryCompileUnit* entry);
int32_t UnitIndexOf(CEntryCompileUnit* entry);
