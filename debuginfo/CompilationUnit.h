#pragma once
// The compilation units of one loaded program: the DIEs of each unit as entry objects in one list
// per tag, all linked into one tree under a root, public names attached to their entries, and each
// unit's address ranges. Built once per program load, read-only afterwards.

#include "debuginfo/AttributeReader.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/Entries.h"
#include "debuginfo/LineProgram.h"
#include "debuginfo/StableList.h"

#include <cstdint>
#include <memory>

// A range of code: [start, start + length).
struct SCodeRange {
    uint32_t start;
    uint32_t length;
};

class CDWARFEntryList : public TCArrayList<CDebugObject*, 0> {};

class CCompilationUnit {
public:
    template <class T, int N>
    using TCEntryList = TCStableList<T, N>;
    class CRangeList : public CAddressRangeList {};
    class CCodeRangeList : public TCArrayList<SCodeRange, 2> {};

    // Reads one unit header and its entries from the .debug_info reader, which moves past the
    // unit.
    CCompilationUnit(int32_t index, CDWARFEntryPosList& positions, CLineInformationList& lines,
                     const CAbbreviationList& abbreviations, CMemoryReader& info,
                     const CSectionData* loc, const CSectionData* ranges, const CSectionData* str,
                     const CSectionData* macinfo, CBlockArena* arena = nullptr);
    CCompilationUnit(const CCompilationUnit&) = delete;
    CCompilationUnit& operator=(const CCompilationUnit&) = delete;

    // The entry of a tag's list at an index (the get operation of the entry handler table).
    CDebugObject* GetEntry(int32_t tag, int32_t index);
    // Number of entries of a tag (0x44 counts every unsupported DIE); 0 for the null tag.
    int32_t CountEntries(int32_t tag) const;

    uint32_t unitOffset = 0;
    uint32_t unitLength = 0;
    uint16_t version = 0;
    uint32_t abbreviationOffset = 0;
    uint8_t addressSize = 0;
    ProducerClass producerClass = PRODUCER_OTHER;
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

private:
    void BuildEntryTree(CDWARFEntryPosList& positions, const CAbbreviationList& abbreviations,
                        CAttributeReader& reader);
};

// The arena of the entry lists, a base that comes before the unit list so that it is built before
// the units and released after them, also when the loading constructor throws.
struct SEntryArenaHolder {
    CBlockArena entryArena;
};

class CCompilationUnitList : private SEntryArenaHolder, public TCStableList<CCompilationUnit, 8> {
public:
    // Builds the whole model from the program file. Every failure throws CError.
    CCompilationUnitList(CELFFileReader& reader, const CSectionHeaderList& sections,
                         const CAbbreviationList& abbreviations);
    ~CCompilationUnitList();

    // Fills every unit's code ranges: its address ranges clipped to the executable sections.
    void BuildCodeRanges(const CAddressRangeList& programRanges);

    const SByteOrderDecoders& GetDecoders() const { return decoders; }
    CLineInformationList& GetLineInformation() { return *lines; }
    CEntryRoot& GetRoot() { return root; }
    const CSectionData& GetInfoSection() const { return info; }

private:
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
};

CEntryCompileUnit* GetCompileUnitEntry(CCompilationUnit& unit);
CCompilationUnit* UnitOfCompileUnitEntry(CEntryCompileUnit* entry);
int32_t UnitIndexOf(CEntryCompileUnit* entry);
