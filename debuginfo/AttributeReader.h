#pragma once
// The DWARF 2 attribute-form readers over the entry bytes of one compilation unit, the
// abbreviation tables, and the index that turns a .debug_info offset into an entry object.

#include "debuginfo/ElfReader.h"
#include "debuginfo/MemoryReader.h"
#include "debuginfo/Producer.h"
#include "debuginfo/StableList.h"

#include <cstdint>
#include <vector>

class CCompilationUnit;
class CCompilationUnitList;
class CDebugObject;
class CLineInformationList;
class CStatementProgram;
class IEntryOffsetLookup;
struct SEvaluationContext;
struct SLocationAttribute;

// DWARF 2 form codes.
enum EDwarfForm : uint32_t {
    DW_FORM_addr = 0x01,
    DW_FORM_block2 = 0x03,
    DW_FORM_block4 = 0x04,
    DW_FORM_data2 = 0x05,
    DW_FORM_data4 = 0x06,
    DW_FORM_data8 = 0x07,
    DW_FORM_string = 0x08,
    DW_FORM_block = 0x09,
    DW_FORM_block1 = 0x0A,
    DW_FORM_data1 = 0x0B,
    DW_FORM_flag = 0x0C,
    DW_FORM_sdata = 0x0D,
    DW_FORM_strp = 0x0E,
    DW_FORM_udata = 0x0F,
    DW_FORM_ref_addr = 0x10,
    DW_FORM_ref1 = 0x11,
    DW_FORM_ref2 = 0x12,
    DW_FORM_ref4 = 0x13,
    DW_FORM_ref8 = 0x14,
    DW_FORM_ref_udata = 0x15,
    DW_FORM_indirect = 0x16,
    DW_FORM_flag_present = 0x19,
};

// The undecoded bytes of a constant value.
struct SRawAttribute {
    uint32_t form = 0;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
};

// A slice of a section: from an offset to the section's end.
struct SSectionSlice {
    uint32_t length = 0;
    const uint8_t* data = nullptr;
};

// The header of a compilation unit as the reader and the entries see it: where the unit starts, its
// length, version and abbreviation table, its address size, and the class of its producer (set
// when its compile-unit entry names the producer).
struct SUnitHeader {
    uint32_t unitOffset = 0;
    uint32_t unitLength = 0;
    uint16_t version = 0;
    uint32_t abbreviationOffset = 0;
    uint8_t addressSize = 0;
    ProducerClass producerClass = PRODUCER_OTHER;
};

class CAttributeReader : public CMemoryReader {
public:
    // Takes the next length bytes of source as its window (source moves past them) and installs
    // the address reader of the unit's address size (CError 9 for a size other than 1, 2 or 4).
    CAttributeReader(CMemoryReader& source, uint32_t length, CLineInformationList* lines,
                     const CSectionData* loc, const CSectionData* ranges, const CSectionData* str,
                     const CSectionData* macinfo, SUnitHeader* unit);

    SUnitHeader* GetUnit() const { return unit; }
    CLineInformationList* GetLineInformation() const { return lines; }

    // Moves past one value of any form and returns its scalar value where there is one.
    uint64_t SkipAttribute(uint32_t form);
    uint32_t ReadAddressForm(uint32_t form);
    uint8_t ReadData1Form(uint32_t form);
    uint8_t ReadFlagForm(uint32_t form);
    int32_t ReadSignedForm(uint32_t form);
    uint32_t ReadUnsignedForm(uint32_t form);
    uint32_t ReadBlockLength(uint32_t form);
    // A .debug_info offset.
    uint32_t ReadReferenceOffset(uint32_t form);
    CStatementProgram* FindStatementProgram(uint32_t form);
    const char* ReadStringForm(uint32_t form);
    void ReadRawForm(uint32_t form, SRawAttribute& out);
    // The byte order, address size and producer class of the unit being read.
    SEvaluationContext GetEvaluationContext() const;
    // A single location expression in a block form, checked without a target; returns the kind
    // of location it describes (CLocationChecker). A unit whose producer's expressions cannot be
    // evaluated fails with CError 9.
    int ReadLocationExpression(uint32_t form, SLocationAttribute& out);
    int ReadLocationExpressionFromZero(uint32_t form, SLocationAttribute& out);
    // A .debug_loc list for data4, else a single expression.
    int ReadLocationOrList(uint32_t form, SLocationAttribute& out);
    // Reads the .debug_ranges list the value names into the range list.
    void ReadRangesForm(uint32_t form, CAddressRangeList& ranges);
    void ReadSectionSlice(uint32_t form, SSectionSlice& out);

private:
    uint32_t UnitOffset() const;
    uint32_t SkipIndirect(int depth);

    CLineInformationList* lines;
    const CSectionData* loc;
    const CSectionData* ranges;
    const CSectionData* str;
    const CSectionData* macinfo;
    SUnitHeader* unit;
};

// Where an offset outside the units of a position index is looked up: the program's unit list,
// which reads the unit of the offset on demand.
class IEntryOffsetLookup {
public:
    virtual CDebugObject* FindEntryByOffset(uint32_t offset) = 0;

protected:
    ~IEntryOffsetLookup() = default;
};

struct CAbbreviationEntry {
    uint32_t code = 0;
    uint32_t tag = 0;
    bool hasChildren = false;
    const uint8_t* attributePairs = nullptr;  // the (name, form) pairs in .debug_abbrev
    uint32_t attributePairsLength = 0;        // bytes of the pairs, terminating pair included
};

// One abbreviation table: its entries in the order of the section after an all-zero element 0,
// held in the arena of the table list.
class CAbbreviationEntryList : public TCArenaArray<CAbbreviationEntry> {
public:
    CAbbreviationEntryList(uint32_t offset, const CAbbreviationEntry* entries, int32_t count,
                           bool refersToOtherUnits)
        : TCArenaArray<CAbbreviationEntry>(entries, count),
          offset(offset),
          refersToOtherUnits(refersToOtherUnits)
    {
    }

    // The first entry with this code, null when none; code 0 finds the all-zero element 0.
    const CAbbreviationEntry* FindAbbreviation(uint32_t code) const;
    uint32_t GetOffset() const { return offset; }
    // Whether an entry of the table may refer into another unit (a DW_FORM_ref_addr attribute, or
    // one whose form each entry gives).
    bool RefersToOtherUnits() const { return refersToOtherUnits; }

private:
    uint32_t offset;
    bool refersToOtherUnits;
};

// Every abbreviation table of a program. The entries of all tables lie in one block of the list's
// arena: a large program has a thousand tables of a hundred entries, which would otherwise be as
// many heap blocks.
class CAbbreviationList : private SBlockArenaHolder, public TCStableList<CAbbreviationEntryList, 32> {
public:
    // Loads .debug_abbrev (CError 9 without it) and reads every table in it.
    CAbbreviationList(CELFFileReader& reader, const CSectionHeaderList& sections);
    // Reads the tables of section bytes already in memory (copied).
    CAbbreviationList(const SByteOrderDecoders& decoders, const uint8_t* bytes, uint32_t size);

    // The table at this .debug_abbrev offset, null when none.
    const CAbbreviationEntryList* FindAbbreviationTable(uint32_t offset) const;

private:
    void ReadTables(const SByteOrderDecoders& decoders);

    CSectionData section;
};

// One entry of the position index: where a DIE is and which object it became. The index in the
// per-tag list is only needed until the entries are bound, so the entry pointer takes its place
// (the index holds one position per DIE of the whole program, so every byte counts).
struct CDWARFEntryPosition {
    uint32_t offset;  // relative to the start of its unit's entries
    int32_t tag;
    union {
        int32_t index;        // before binding: in its unit's per-tag list; -1 for a null DIE
        CDebugObject* entry;  // after binding
    };
};

class CDWARFEntryPosList : public TCArrayList<CDWARFEntryPosition, 32768> {
public:
    struct CUnitPosition {
        uint32_t start;  // .debug_info offset of the unit's first entry
        uint32_t end;    // .debug_info offset after the unit
        uint32_t count;  // positions recorded up to the end of this unit
    };
    class CUnitPositionList : public TCArrayList<CUnitPosition, 256> {
    public:
        void Add(uint32_t start, uint32_t end, uint32_t count)
        {
            TCArrayList<CUnitPosition, 256>::Add(CUnitPosition{start, end, count});
        }
    };

    // Room for one position per 8 bytes of .debug_info, in whole steps.
    explicit CDWARFEntryPosList(uint32_t infoSize);

    void Add(uint32_t offset, int32_t tag, int32_t index)
    {
        TCArrayList<CDWARFEntryPosition, 32768>::Add(CDWARFEntryPosition{offset, tag, {index}});
    }

    void BindEntries(CCompilationUnitList& units);
    void LinkEntries(CDebugObject* root);
    void ResolveEntries(CCompilationUnitList& units);
    // The same three steps for the positions of one unit read on demand, whose compile-unit
    // entry (the first position) hangs under the root already.
    void BindUnitEntries(CCompilationUnit& unit);
    void LinkUnitEntries(CDebugObject* root);
    void ResolveUnitEntries(CCompilationUnit& unit);
    // The entry at a .debug_info offset, null when no DIE starts there. An offset outside the
    // units of this index goes to the fallback list when there is one (reading its unit).
    CDebugObject* FindEntryByOffset(uint32_t offset) const;
    // The entry at an offset of this index's units only.
    CDebugObject* FindOwnEntryByOffset(uint32_t offset) const;

    IEntryOffsetLookup* fallback = nullptr;

    // For the positions of one unit while it is read: where the positions of each 16 bytes of
    // its entry bytes begin, so that the many references of a unit being linked skip most of the
    // search. Dropped (an empty table) once the unit is read.
    void BuildBuckets(uint32_t entryBytes);
    void DropBuckets() { buckets = std::vector<uint32_t>(); }

    // The end of the positions of the unit being linked: a child list must be closed before it.
    uint32_t GetLinkLimit() const { return linkLimit; }
    // Nesting depth of the link walk, bounded so that corrupt data cannot exhaust the stack.
    bool EnterLinkLevel() { return ++linkDepth <= kMaxLinkDepth; }
    void LeaveLinkLevel() { --linkDepth; }

    CUnitPositionList units;

private:
    static constexpr int32_t kMaxLinkDepth = 4096;
    static constexpr uint32_t kBucketBytes = 16;
    std::vector<uint32_t> buckets;
    uint32_t linkLimit = 0;
    int32_t linkDepth = 0;
};
