#include "debuginfo/CompilationUnit.h"

#include "foundation/ByteOrder.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kUnitHeaderSize = 11;
constexpr int32_t kLastHandlerRow = 0x44;

// What the entry reader hands to the add operation of a row.
struct SEntryContext {
    CCompilationUnit* unit;
    CAttributeReader* reader;
    const CAbbreviationEntry* abbreviation;
    uint32_t offset;
    CDWARFEntryPosList* positions;
};

using AddHandler = void (*)(SEntryContext&);
using GetHandler = CDebugObject* (*)(CCompilationUnit&, int32_t);

struct SEntryHandler {
    AddHandler add;
    GetHandler get;
};

// Passes every (attribute, form) pair of the DIE's abbreviation to the entry, which consumes
// exactly the attribute's value from the unit reader.
template <class T> void ReadEntryAttributes(T& entry, SEntryContext& context)
{
    const CAbbreviationEntry& abbreviation = *context.abbreviation;
    CMemoryReader pairs(*context.reader, abbreviation.attributePairs, abbreviation.attributePairsLength);
    while (!pairs.AtEnd()) {
        const uint32_t attribute = pairs.ReadULEB128();
        const uint32_t form = pairs.ReadULEB128();
        if (attribute == 0 || form == 0)
            break;
        entry.SetAttribute(attribute, form, *context.reader);
    }
}

template <auto List> void AddListEntry(SEntryContext& context)
{
    auto& list = context.unit->*List;
    const int32_t index = list.GetCount();
    auto* entry = list.Add(context.abbreviation->hasChildren);
    ReadEntryAttributes(*entry, context);
    context.positions->Add(context.offset, entry->tag, index);
}

template <auto List> CDebugObject* GetListEntry(CCompilationUnit& unit, int32_t index)
{
    auto& list = unit.*List;
    if (index < 0 || index >= list.GetCount())
        throw CError(ERR_BAD_DATA);
    return list.GetAt(index);
}

void AddNullEntry(SEntryContext& context)
{
    // An abbreviation with tag 0 but a non-zero code may still list attributes: their values are
    // consumed so that the next DIE is read in step.
    CEntryParsingBase skipper(0, false);
    ReadEntryAttributes(skipper, context);
    context.positions->Add(context.offset, 0, -1);
}

CDebugObject* GetNullEntry(CCompilationUnit&, int32_t) { return CEntryNull::Get(); }

void AddCompileUnitEntry(SEntryContext& context)
{
    // A second compile-unit DIE in one unit replaces the first.
    CEntryCompileUnit* entry = &context.unit->compileUnit;
    entry->~CEntryCompileUnit();
    ::new (static_cast<void*>(entry)) CEntryCompileUnit(context.abbreviation->hasChildren);
    entry->unit = context.unit;
    context.unit->compileUnitRead = true;
    ReadEntryAttributes(*entry, context);
    context.positions->Add(context.offset, entry->tag, 0);
}

CDebugObject* GetCompileUnitEntry(CCompilationUnit& unit, int32_t index)
{
    if (index != 0)
        throw CError(ERR_BAD_DATA);
    return &unit.compileUnit;
}

void AddInvalidEntry(SEntryContext&) { throw CError(ERR_BAD_DATA); }

CDebugObject* GetInvalidEntry(CCompilationUnit&, int32_t) { throw CError(ERR_BAD_DATA); }

template <auto List> constexpr SEntryHandler ListRow() { return {&AddListEntry<List>, &GetListEntry<List>}; }

using U = CCompilationUnit;

constexpr SEntryHandler kUnsupportedRow = ListRow<&U::unsupported>();
constexpr SEntryHandler kInvalidRow = {&AddInvalidEntry, &GetInvalidEntry};

// One row per tag 0x00 to 0x44; a tag above 0x44 uses the last row.
constexpr SEntryHandler EntryHandlerTable[kLastHandlerRow + 1] = {
    /* 0x00 */ {&AddNullEntry, &GetNullEntry},
    /* 0x01 */ ListRow<&U::arrayTypes>(),
    /* 0x02 */ ListRow<&U::classTypes>(),
    /* 0x03 */ kUnsupportedRow,
    /* 0x04 */ ListRow<&U::enumerationTypes>(),
    /* 0x05 */ ListRow<&U::formalParameters>(),
    /* 0x06 */ kInvalidRow,
    /* 0x07 */ kInvalidRow,
    /* 0x08 */ ListRow<&U::importedDeclarations>(),
    /* 0x09 */ kInvalidRow,
    /* 0x0A */ ListRow<&U::labels>(),
    /* 0x0B */ ListRow<&U::lexicalBlocks>(),
    /* 0x0C */ kInvalidRow,
    /* 0x0D */ ListRow<&U::members>(),
    /* 0x0E */ kInvalidRow,
    /* 0x0F */ ListRow<&U::pointerTypes>(),
    /* 0x10 */ ListRow<&U::referenceTypes>(),
    /* 0x11 */ {&AddCompileUnitEntry, &GetCompileUnitEntry},
    /* 0x12 */ kUnsupportedRow,
    /* 0x13 */ ListRow<&U::structureTypes>(),
    /* 0x14 */ kInvalidRow,
    /* 0x15 */ ListRow<&U::subroutineTypes>(),
    /* 0x16 */ ListRow<&U::typeDefs>(),
    /* 0x17 */ ListRow<&U::unionTypes>(),
    /* 0x18 */ ListRow<&U::unspecifiedParameters>(),
    /* 0x19 */ kUnsupportedRow,
    /* 0x1A */ kUnsupportedRow,
    /* 0x1B */ kUnsupportedRow,
    /* 0x1C */ ListRow<&U::inheritances>(),
    /* 0x1D */ ListRow<&U::inlinedSubroutines>(),
    /* 0x1E */ kUnsupportedRow,
    /* 0x1F */ ListRow<&U::pointerToMemberTypes>(),
    /* 0x20 */ kUnsupportedRow,
    /* 0x21 */ ListRow<&U::subRangeTypes>(),
    /* 0x22 */ kUnsupportedRow,
    /* 0x23 */ ListRow<&U::accessDeclarations>(),
    /* 0x24 */ ListRow<&U::baseTypes>(),
    /* 0x25 */ kUnsupportedRow,
    /* 0x26 */ ListRow<&U::constTypes>(),
    /* 0x27 */ ListRow<&U::constants>(),
    /* 0x28 */ ListRow<&U::enumerators>(),
    /* 0x29 */ kUnsupportedRow,
    /* 0x2A */ kUnsupportedRow,
    /* 0x2B */ kUnsupportedRow,
    /* 0x2C */ kUnsupportedRow,
    /* 0x2D */ kUnsupportedRow,
    /* 0x2E */ ListRow<&U::subPrograms>(),
    /* 0x2F */ ListRow<&U::templateTypeParameters>(),
    /* 0x30 */ ListRow<&U::templateValueParameters>(),
    /* 0x31 */ kUnsupportedRow,
    /* 0x32 */ kUnsupportedRow,
    /* 0x33 */ kUnsupportedRow,
    /* 0x34 */ ListRow<&U::variables>(),
    /* 0x35 */ ListRow<&U::volatileTypes>(),
    /* 0x36 */ kUnsupportedRow,
    /* 0x37 */ kUnsupportedRow,
    /* 0x38 */ kUnsupportedRow,
    /* 0x39 */ ListRow<&U::namespaces>(),
    /* 0x3A */ ListRow<&U::importedModules>(),
    /* 0x3B */ kUnsupportedRow,
    /* 0x3C */ kUnsupportedRow,
    /* 0x3D */ kUnsupportedRow,
    /* 0x3E */ kUnsupportedRow,
    /* 0x3F */ kUnsupportedRow,
    /* 0x40 */ kUnsupportedRow,
    /* 0x41 */ kUnsupportedRow,
    /* 0x42 */ kUnsupportedRow,
    /* 0x43 */ kUnsupportedRow,
    /* 0x44 */ kUnsupportedRow,
};

const SEntryHandler& HandlerOf(uint32_t tag)
{
    return EntryHandlerTable[std::min<uint32_t>(tag, kLastHandlerRow)];
}

}  // namespace

CCompilationUnit::CCompilationUnit(int32_t index, CDWARFEntryPosList& positions, CLineInformationList& lines,
                                   const CAbbreviationList& abbreviations, CMemoryReader& info,
                                   const CSectionData* loc, const CSectionData* ranges,
                                   const CSectionData* str, const CSectionData* macinfo, CBlockArena* arena)
    : unitIndex(index),
      arena(arena)
{
    compileUnit.unit = this;
    unitOffset = info.GetPosition();
    unitLength = info.ReadUInt32();
    version = info.ReadUInt16();
    abbreviationOffset = info.ReadUInt32();
    addressSize = info.ReadByte();
    if (unitLength < 8)
        throw CError(ERR_BAD_DATA);
    if (version != 2)
        throw CError(ERR_NOT_SUPPORTED);
    CAttributeReader reader(info, unitLength - 7, &lines, loc, ranges, str, macinfo, this);
    BuildEntryTree(positions, abbreviations, reader);
    // Every query of the unit starts from its compile-unit entry (its line program, address
    // size and producer); a unit without one is refused like any other inconsistent unit.
    if (!compileUnitRead)
        throw CError(ERR_BAD_DATA);
    positions.units.Add(unitOffset + kUnitHeaderSize, info.GetPosition(),
                        static_cast<uint32_t>(positions.GetCount()));
}

void CCompilationUnit::BuildEntryTree(CDWARFEntryPosList& positions, const CAbbreviationList& abbreviations,
                                      CAttributeReader& reader)
{
    const CAbbreviationEntryList* table = abbreviations.FindAbbreviationTable(abbreviationOffset);
    if (!table)
        throw CError(ERR_BAD_DATA);
    SEntryContext context{this, &reader, nullptr, 0, &positions};
    while (!reader.AtEnd()) {
        context.offset = reader.GetPosition();
        context.abbreviation = table->FindAbbreviation(reader.ReadULEB128());
        if (!context.abbreviation)
            throw CError(ERR_BAD_DATA);
        HandlerOf(context.abbreviation->tag).add(context);
    }
}

CCompilationUnit::CCompilationUnit(int32_t index, CCompilationUnitList& list,
                                   const CAbbreviationList& abbreviations, uint32_t offset,
                                   CMemoryReader& head, std::unique_ptr<uint8_t[]> headBytes)
    : unitIndex(index),
      owner(&list),
      state(STATE_DEFERRED)
{
    compileUnit.unit = this;
    unitOffset = offset;
    unitLength = head.ReadUInt32();
    version = head.ReadUInt16();
    abbreviationOffset = head.ReadUInt32();
    addressSize = head.ReadByte();
    if (unitLength < 8 || uint64_t{offset} + 4 + unitLength > list.info.GetSize())
        throw CError(ERR_BAD_DATA);
    if (version != 2)
        throw CError(ERR_NOT_SUPPORTED);
    CAttributeReader reader(head, std::min(unitLength - 7, head.GetRemaining()), list.lines.get(), &list.loc,
                            &list.ranges, &list.str, &list.macinfo, this);
    const CAbbreviationEntryList* table = abbreviations.FindAbbreviationTable(abbreviationOffset);
    if (!table)
        throw CError(ERR_BAD_DATA);
    // The first entry must be the compile-unit entry: every query of the unit starts from it.
    const CAbbreviationEntry* abbreviation = table->FindAbbreviation(reader.ReadULEB128());
    if (!abbreviation || abbreviation->tag != DW_TAG_CompileUnit)
        throw CError(ERR_BAD_DATA);
    compileUnitHasChildren = abbreviation->hasChildren;
    compileUnitRead = true;
    SEntryContext context{this, &reader, abbreviation, 0, nullptr};
    ReadEntryAttributes(compileUnit, context);
    resumePosition = reader.GetPosition();
    compileUnit.Resolve(*this);
    // Strings of the entry may point into these bytes.
    this->headBytes = std::move(headBytes);
}

thread_local int32_t CCompilationUnit::nestedParses = 0;

void CCompilationUnit::Parse()
{
    state = STATE_PARSING;
    ++owner->parseCount;
    ++nestedParses;
    try {
        ParseEntries();
        state = STATE_PARSED;
    } catch (const CError&) {
        // A unit that cannot be read answers no query below its compile-unit entry, as if it
        // had none; the other units stay usable. Its entries stay until the program goes, as
        // units read meanwhile may point at them.
        compileUnit.children.Reset();
        compileUnit.parent = &owner->root;
        state = STATE_FAILED;
    }
    --nestedParses;
}

void CCompilationUnit::ParseEntries()
{
    const CSectionData& info = owner->info;
    CMemoryReader bytes(owner->decoders, info.GetData(), info.GetSize());
    bytes.SetPosition(unitOffset + kUnitHeaderSize);
    CAttributeReader reader(bytes, unitLength - 7, owner->lines.get(), &owner->loc, &owner->ranges,
                            &owner->str, &owner->macinfo, this);
    reader.SetPosition(resumePosition);
    ownPositions = std::make_unique<CDWARFEntryPosList>(unitLength);
    CDWARFEntryPosList& positions = *ownPositions;
    positions.fallback = owner;
    positions.Add(0, DW_TAG_CompileUnit, 0);
    BuildEntryTree(positions, *owner->abbreviations, reader);
    positions.units.Add(unitOffset + kUnitHeaderSize, unitOffset + 4 + unitLength,
                        static_cast<uint32_t>(positions.GetCount()));
    positions.BuildBuckets(unitLength - 7);
    positions.BindUnitEntries(*this);
    // The compile-unit entry is linked again with its children.
    compileUnit.parent = compileUnitHasChildren ? CEntryNull::Get() : nullptr;
    positions.LinkUnitEntries(&owner->root);
    positions.ResolveUnitEntries(*this);
    for (int32_t i = firstPublicName; i < firstPublicName + publicNameCount; ++i) {
        const CCompilationUnitList::SPublicName& publicName = owner->publicNames[i];
        CDebugObject* entry = positions.FindOwnEntryByOffset(publicName.offset);
        if (!entry)
            throw CError(ERR_BAD_DATA);
        entry->SetPublicName(publicName.name);
    }
    positions.DropBuckets();
}

void CCompilationUnit::ResetEntries()
{
    compileUnit.children.Reset();
    compileUnit.parent = &owner->root;
    ownPositions.reset();
    entries.~CDWARFEntryList();
    ::new (static_cast<void*>(&entries)) CDWARFEntryList();
    subPrograms.Reset();
    formalParameters.Reset();
    unspecifiedParameters.Reset();
    templateTypeParameters.Reset();
    templateValueParameters.Reset();
    lexicalBlocks.Reset();
    importedDeclarations.Reset();
    labels.Reset();
    constants.Reset();
    variables.Reset();
    baseTypes.Reset();
    constTypes.Reset();
    pointerTypes.Reset();
    referenceTypes.Reset();
    volatileTypes.Reset();
    typeDefs.Reset();
    enumerationTypes.Reset();
    enumerators.Reset();
    arrayTypes.Reset();
    subRangeTypes.Reset();
    subroutineTypes.Reset();
    inlinedSubroutines.Reset();
    structureTypes.Reset();
    unionTypes.Reset();
    classTypes.Reset();
    inheritances.Reset();
    accessDeclarations.Reset();
    members.Reset();
    pointerToMemberTypes.Reset();
    namespaces.Reset();
    importedModules.Reset();
    unsupported.Reset();
}

void CCompilationUnit::Release()
{
    if (!owner || state != STATE_PARSED)
        return;
    ResetEntries();
    state = STATE_DEFERRED;
}

CDebugObject* CCompilationUnit::FindOwnEntry(uint32_t offset) const
{
    if (offset == unitOffset + kUnitHeaderSize)
        return const_cast<CEntryCompileUnit*>(&compileUnit);
    return ownPositions ? ownPositions->FindOwnEntryByOffset(offset) : nullptr;
}

CDebugObject* CCompilationUnit::GetEntry(int32_t tag, int32_t index)
{
    return HandlerOf(static_cast<uint32_t>(tag)).get(*this, index);
}

int32_t CCompilationUnit::CountEntries(int32_t tag) const
{
    int32_t n = 0;
    for (int32_t i = 0; i < entries.GetCount(); ++i)
        if (entries[i]->tag == tag && tag != 0)
            ++n;
    return n;
}

CEntryCompileUnit* GetCompileUnitEntry(CCompilationUnit& unit) { return &unit.compileUnit; }

CCompilationUnit* UnitOfCompileUnitEntry(CEntryCompileUnit* entry) { return entry->unit; }

int32_t UnitIndexOf(CEntryCompileUnit* entry) { return entry->unit->unitIndex; }

void CDWARFEntryPosList::BindEntries(CCompilationUnitList& unitList)
{
    uint32_t first = 0;
    for (int32_t u = 0; u < unitList.GetCount(); ++u) {
        CCompilationUnit& unit = unitList[u];
        const uint32_t last = units[u].count;
        unit.entries.SetCapacity(static_cast<int32_t>(last - first));
        for (uint32_t i = first; i < last; ++i) {
            CDWARFEntryPosition& position = (*this)[static_cast<int32_t>(i)];
            CDebugObject* entry = unit.GetEntry(position.tag, position.index);
            position.entry = entry;
            unit.entries.Add(entry);
        }
        first = last;
    }
}

void CDWARFEntryPosList::LinkEntries(CDebugObject* root)
{
    uint32_t first = 0;
    for (int32_t u = 0; u < units.GetCount(); ++u) {
        linkLimit = units[u].count;
        uint32_t next = first;
        while (next < linkLimit) {
            CDebugObject* entry = (*this)[static_cast<int32_t>(next)].entry;
            // Null DIEs between top-level entries (padding at the end of a unit) close nothing;
            // they are passed over rather than hung under the root.
            if (entry->tag == 0) {
                ++next;
                continue;
            }
            root->children.Append(entry);
            next = entry->Link(root, *this, next);
        }
        first = linkLimit;
    }
}

void CDWARFEntryPosList::BindUnitEntries(CCompilationUnit& unit)
{
    unit.entries.SetCapacity(GetCount());
    for (int32_t i = 0; i < GetCount(); ++i) {
        CDWARFEntryPosition& position = (*this)[i];
        CDebugObject* entry = unit.GetEntry(position.tag, position.index);
        position.entry = entry;
        unit.entries.Add(entry);
    }
}

void CDWARFEntryPosList::LinkUnitEntries(CDebugObject* root)
{
    linkLimit = static_cast<uint32_t>(GetCount());
    // The compile-unit entry is among the root's children already.
    uint32_t next = (*this)[0].entry->Link(root, *this, 0);
    while (next < linkLimit) {
        CDebugObject* entry = (*this)[static_cast<int32_t>(next)].entry;
        if (entry->tag == 0) {
            ++next;
            continue;
        }
        root->children.Append(entry);
        next = entry->Link(root, *this, next);
    }
}

void CDWARFEntryPosList::ResolveUnitEntries(CCompilationUnit& unit)
{
    for (int32_t i = 0; i < GetCount(); ++i)
        (*this)[i].entry->Resolve(unit);
}

void CDWARFEntryPosList::ResolveEntries(CCompilationUnitList& unitList)
{
    uint32_t first = 0;
    for (int32_t u = 0; u < unitList.GetCount(); ++u) {
        CCompilationUnit& unit = unitList[u];
        for (uint32_t i = first; i < units[u].count; ++i)
            (*this)[static_cast<int32_t>(i)].entry->Resolve(unit);
        first = units[u].count;
    }
}

CCompilationUnitList::CCompilationUnitList(CELFFileReader& reader, const CSectionHeaderList& sections,
                                           const CAbbreviationList& abbreviations, EUnitReading reading)
    : TCStableList<CCompilationUnit, 8>(&entryArena),
      decoders(*reader.GetDecoders()),
      abbreviations(&abbreviations)
{
    Read(reader, sections, reading);
}

CCompilationUnitList::CCompilationUnitList(CELFFileReader& reader, const CSectionHeaderList& sections,
                                           std::unique_ptr<CAbbreviationList> abbreviations,
                                           EUnitReading reading)
    : TCStableList<CCompilationUnit, 8>(&entryArena),
      decoders(*reader.GetDecoders()),
      abbreviations(abbreviations.get()),
      ownAbbreviations(std::move(abbreviations))
{
    Read(reader, sections, reading);
}

void CCompilationUnitList::Read(CELFFileReader& reader, const CSectionHeaderList& sections,
                                EUnitReading reading)
{
    info.Load(reader, sections.FindSection(SHT_PROGBITS_TYPE, ".debug_info"));
    line.Load(reader, sections.FindSection(SHT_PROGBITS_TYPE, ".debug_line"));
    auto loadOptional = [&](CSectionData& data, const char* name) {
        if (const CSectionHeader* header = sections.FindSectionOrNull(SHT_PROGBITS_TYPE, name))
            data.Load(reader, *header);
    };
    loadOptional(loc, ".debug_loc");
    loadOptional(ranges, ".debug_ranges");
    loadOptional(str, ".debug_str");
    loadOptional(pubnames, ".debug_pubnames");
    loadOptional(macinfo, ".debug_macinfo");

    lines = std::make_unique<CLineInformationList>(decoders, &line);
    if (reading != UNITS_AT_LOAD) {
        // The units read later need the abbreviation tables after the caller's are gone.
        if (!ownAbbreviations) {
            ownAbbreviations = std::make_unique<CAbbreviationList>(reader, sections);
            abbreviations = ownAbbreviations.get();
        }
        ReadUnitsOnDemand(reader, sections.FindSection(SHT_PROGBITS_TYPE, ".debug_info"), *ownAbbreviations);
    } else
        ReadUnits(*abbreviations);

    CSectionData aranges(reader, sections.FindSection(SHT_PROGBITS_TYPE, ".debug_aranges"));
    ReadAddressRanges(aranges);
}

CCompilationUnitList::~CCompilationUnitList()
{
    // Units go before the sections their entries point into.
    Clear();
}

void CCompilationUnitList::ReadUnits(const CAbbreviationList& abbreviations)
{
    CDWARFEntryPosList positions(info.GetSize());
    CMemoryReader reader(decoders, info.GetData(), info.GetSize());
    while (!reader.AtEnd())
        Add(GetCount(), positions, *lines, abbreviations, reader, &loc, &ranges, &str, &macinfo, &entryArena);
    positions.BindEntries(*this);
    positions.LinkEntries(&root);
    positions.ResolveEntries(*this);
    ReadPublicNames(positions);
}

void CCompilationUnitList::ReadUnitsOnDemand(CELFFileReader& file, const CSectionHeader& header,
                                             const CAbbreviationList& abbreviations)
{
    // The units are read from the file in their first bytes only (the header and the compile-unit
    // entry): touching them through the mapping would bring in whole pages around each of
    // hundreds of scattered units. A compile-unit entry longer than that is read from the mapping.
    constexpr uint32_t kHeadSize = 512;
    uint32_t offset = 0;
    while (offset < info.GetSize()) {
        const uint32_t headSize = std::min(kHeadSize, info.GetSize() - offset);
        auto head = std::make_unique<uint8_t[]>(headSize);
        CCompilationUnit* unit = nullptr;
        if (file.GetMapping()) {
            file.ReadAt(head.get(), uint64_t{header.offset} + offset, headSize);
            try {
                CMemoryReader bytes(decoders, head.get(), headSize);
                unit = Add(GetCount(), *this, abbreviations, offset, bytes, std::move(head));
            } catch (const CError& error) {
                if (error.GetCode() != ERR_BAD_DATA || headSize == info.GetSize() - offset)
                    throw;
            }
        }
        if (!unit) {
            CMemoryReader bytes(decoders, info.GetData() + offset, info.GetSize() - offset);
            unit = Add(GetCount(), *this, abbreviations, offset, bytes, nullptr);
        }
        offset += 4 + unit->unitLength;
        root.children.Append(&unit->compileUnit);
        unit->compileUnit.parent = &root;
    }
    ReadPublicNameTable();
}

void CCompilationUnitList::ReadPublicNameTable()
{
    if (pubnames.IsEmpty())
        return;
    CMemoryReader reader(decoders, pubnames.GetData(), pubnames.GetSize());
    while (!reader.AtEnd()) {
        const uint32_t length = reader.ReadUInt32();
        const uint16_t setVersion = reader.ReadUInt16();
        if (setVersion != 2)
            throw CError(ERR_NOT_SUPPORTED);
        const uint32_t unitOffset = reader.ReadUInt32();
        reader.ReadUInt32();  // unit size
        if (length < 10)
            throw CError(ERR_BAD_DATA);
        const int32_t u = FindUnitOfOffset(unitOffset);
        if (u < 0 || (*this)[u].unitOffset != unitOffset)
            throw CError(ERR_BAD_DATA);
        CCompilationUnit& unit = (*this)[u];
        CMemoryReader set(reader, reader.Take(length - 10), length - 10);
        // The names of a unit are kept together; a unit with two sets keeps the later one's.
        unit.firstPublicName = publicNames.GetCount();
        for (;;) {
            const uint32_t dieOffset = set.ReadUInt32();
            if (dieOffset == 0)
                break;
            publicNames.Add(SPublicName{unitOffset + dieOffset, set.ReadString()});
        }
        unit.publicNameCount = publicNames.GetCount() - unit.firstPublicName;
    }
}

int32_t CCompilationUnitList::FindUnitOfOffset(uint32_t offset) const
{
    int32_t low = 0;
    int32_t high = GetCount();
    // The first unit that ends above the offset; units lie in ascending order.
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        const CCompilationUnit& unit = (*this)[middle];
        if (uint64_t{unit.unitOffset} + 4 + unit.unitLength <= offset)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == GetCount() || offset < (*this)[low].unitOffset)
        return -1;
    return low;
}

CDebugObject* CCompilationUnitList::FindEntryByOffset(uint32_t offset)
{
    const int32_t u = FindUnitOfOffset(offset);
    if (u < 0)
        return nullptr;
    CCompilationUnit& unit = (*this)[u];
    if (!unit.IsDeferred())
        return nullptr;
    // References that lead from unit to unit are followed to a bounded depth, so that corrupt
    // data cannot exhaust the stack; past it a reference stays unresolved.
    if (unit.state == CCompilationUnit::STATE_DEFERRED &&
        CCompilationUnit::nestedParses >= CCompilationUnit::kMaxNestedParses)
        return nullptr;
    unit.EnsureParsed();
    return unit.FindOwnEntry(offset);
}

namespace {

uint32_t NameHash(const char* name, const char* end = nullptr)
{
    uint32_t hash = 2166136261u;
    for (; *name && name != end; ++name)
        hash = (hash ^ static_cast<uint8_t>(*name)) * 16777619u;
    return hash;
}

}  // namespace

void CCompilationUnitList::FindUnitsOfName(const char* name, TCArrayList<int32_t, 4>& out) const
{
    const uint32_t hash = NameHash(name);
    auto symbol = std::lower_bound(symbolUnits.begin(), symbolUnits.end(), SNamedUnit{hash, 0});
    for (int32_t u = 0; u < GetCount(); ++u) {
        const CCompilationUnit& unit = (*this)[u];
        bool named = false;
        // A hash shared by two names only adds a unit to ask.
        while (symbol != symbolUnits.end() && symbol->hash == hash && symbol->unit < u)
            ++symbol;
        if (symbol != symbolUnits.end() && symbol->hash == hash && symbol->unit == u)
            named = true;
        for (int32_t i = unit.firstPublicName; !named && i < unit.firstPublicName + unit.publicNameCount; ++i)
            named = std::strcmp(publicNames[i].name, name) == 0;
        if (named)
            out.Add(u);
    }
}

bool CCompilationUnitList::MayDefineName(const char* name) const
{
    if (!symbolNamesPlain || !name || std::strstr(name, "::"))
        return true;
    if (std::binary_search(symbolNames.begin(), symbolNames.end(), NameHash(name)))
        return true;
    for (int32_t i = 0; i < publicNames.GetCount(); ++i)
        if (std::strcmp(publicNames[i].name, name) == 0)
            return true;
    return false;
}

void CCompilationUnitList::FindNameBytes(const char* name, SNameBytes& out) const
{
    // A name that many strings end with (a short one) would cost more searches than reading the
    // units spares.
    constexpr size_t kMaxStringOffsets = 8;
    out = SNameBytes{};
    if (!name || !*name)
        return;
    out.inlineString.assign(name, std::strlen(name) + 1);
    // Strings that end with the name read so from where the name begins: the section's strings
    // share their tails.
    const uint8_t* const data = str.GetData();
    const size_t size = str.GetSize();
    const bool bigEndian = decoders.decode32 == BigEndianDecoders().decode32;
    for (size_t position = 0; position < size;) {
        const void* hit =
            memmem(data + position, size - position, out.inlineString.data(), out.inlineString.size());
        if (!hit)
            break;
        if (out.stringOffsets.size() == kMaxStringOffsets)
            return;
        const auto offset = static_cast<uint32_t>(static_cast<const uint8_t*>(hit) - data);
        std::array<uint8_t, 4> bytes;
        for (int i = 0; i < 4; ++i)
            bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(offset >> (8 * (bigEndian ? 3 - i : i)));
        out.stringOffsets.push_back(bytes);
        position = offset + 1;
    }
    out.known = true;
}

bool CCompilationUnitList::MayNameEntry(int32_t unitIndex, const SNameBytes& name) const
{
    if (!name.known)
        return true;
    const CCompilationUnit& unit = (*this)[unitIndex];
    const CAbbreviationEntryList* table = abbreviations->FindAbbreviationTable(unit.abbreviationOffset);
    if (!table || table->RefersToOtherUnits())
        return true;
    if (unit.unitOffset >= info.GetSize())
        return true;
    const uint8_t* const bytes = info.GetData() + unit.unitOffset;
    const size_t length = std::min<uint64_t>(uint64_t{4} + unit.unitLength, info.GetSize() - unit.unitOffset);
    if (memmem(bytes, length, name.inlineString.data(), name.inlineString.size()))
        return true;
    for (const std::array<uint8_t, 4>& offset : name.stringOffsets)
        if (memmem(bytes, length, offset.data(), offset.size()))
            return true;
    return false;
}

void CCompilationUnitList::IndexSymbols(const CELFSymbolList& symbols)
{
    if (GetCount() == 0 || !(*this)[0].IsDeferred())
        return;
    struct SUnitRange {
        uint32_t begin;
        uint32_t end;
        int32_t unit;
    };
    std::vector<SUnitRange> ranges;
    for (int32_t u = 0; u < GetCount(); ++u)
        for (const SAddressRange& range : (*this)[u].rangeList)
            if (range.end > range.begin)
                ranges.push_back({range.begin, range.end, u});
    std::sort(ranges.begin(), ranges.end(),
              [](const SUnitRange& a, const SUnitRange& b) { return a.begin < b.begin; });
    constexpr uint8_t kUntypedSymbol = 0;
    constexpr uint8_t kFunctionSymbol = 2;
    symbolUnits.clear();
    symbolNames.clear();
    symbolNamesPlain = true;
    for (const CELFSymbol& symbol : symbols) {
        if (!symbol.name || !*symbol.name)
            continue;
        if (symbol.name[0] == '_' && symbol.name[1] == 'Z')
            symbolNamesPlain = false;
        // A function's copies the compiler made ("name.isra.0", "name.part.1") carry its name
        // before the first dot.
        const char* dot = std::strchr(symbol.name + 1, '.');
        // The last range that starts at or below the address; ranges of units do not overlap
        // in practice, and an overlap only leaves a unit out of the first askers.
        auto after =
            std::upper_bound(ranges.begin(), ranges.end(), symbol.value,
                             [](uint32_t address, const SUnitRange& range) { return address < range.begin; });
        const bool untyped = symbol.type == kUntypedSymbol;
        const bool inUnit = (symbol.type == kFunctionSymbol || untyped) && after != ranges.begin() &&
            symbol.value < (after - 1)->end;
        // A function symbol (or a label of assembly code) inside a unit's code names the unit to
        // ask: a function of that name with code can only be there, and a variable with a static
        // address has an object symbol of its own. An untyped symbol elsewhere (a label of
        // assembly code without debug information, a symbol the linker script sets) names no
        // entry with code or a static address. Every other symbol may name an entry of any unit,
        // so its name leaves the units to be asked one by one.
        if (inUnit) {
            symbolUnits.push_back({NameHash(symbol.name), (after - 1)->unit});
            if (dot)
                symbolUnits.push_back({NameHash(symbol.name, dot), (after - 1)->unit});
        } else if (!untyped) {
            symbolNames.push_back(NameHash(symbol.name));
            if (dot)
                symbolNames.push_back(NameHash(symbol.name, dot));
        }
    }
    std::sort(symbolUnits.begin(), symbolUnits.end());
    std::sort(symbolNames.begin(), symbolNames.end());
    symbolNames.erase(std::unique(symbolNames.begin(), symbolNames.end()), symbolNames.end());
    symbolUnits.erase(std::unique(symbolUnits.begin(), symbolUnits.end(),
                                  [](const SNamedUnit& a, const SNamedUnit& b) {
                                      return a.hash == b.hash && a.unit == b.unit;
                                  }),
                      symbolUnits.end());
}

CUnitVisit::CUnitVisit(CCompilationUnitList& units, int32_t index) : unit(units[index]), units(units)
{
    if (unit.IsDeferred() && !unit.IsParsed()) {
        rootChildren = units.GetRoot().GetChildCount();
        const uint32_t before = units.GetParseCount();
        unit.EnsureParsed();
        readHere = unit.state == CCompilationUnit::STATE_PARSED;
        countAfterRead = before + 1;
        // Units read while this one was read may point into it: it stays.
        if (units.GetParseCount() != countAfterRead)
            readHere = false;
    }
}

CUnitVisit::~CUnitVisit()
{
    // Given back only when no other unit was read since and no top-level entry of the unit
    // joined the root's children.
    if (readHere && units.GetParseCount() == countAfterRead &&
        units.GetRoot().GetChildCount() == rootChildren) {
        unit.Release();
        // Nothing points into the unit's bytes any more: a walk over every unit keeps none resident.
        units.GetInfoSection().GiveBackPages(unit.unitOffset, 4 + unit.unitLength);
    }
}

void CUnitPagesRun::Add(const CCompilationUnitList& units, int32_t unitIndex)
{
    const CCompilationUnit& unit = units[unitIndex];
    if (unit.unitOffset != to) {
        GiveBack(units);
        from = unit.unitOffset;
    }
    to = unit.unitOffset + 4 + unit.unitLength;
}

void CUnitPagesRun::GiveBack(const CCompilationUnitList& units)
{
    if (to > from)
        units.GetInfoSection().GiveBackPages(from, to - from);
    from = to;
}

void CCompilationUnitList::ReadPublicNames(const CDWARFEntryPosList& positions)
{
    if (pubnames.IsEmpty())
        return;
    CMemoryReader reader(decoders, pubnames.GetData(), pubnames.GetSize());
    while (!reader.AtEnd()) {
        const uint32_t length = reader.ReadUInt32();
        const uint16_t setVersion = reader.ReadUInt16();
        if (setVersion != 2)
            throw CError(ERR_NOT_SUPPORTED);
        const uint32_t unitOffset = reader.ReadUInt32();
        reader.ReadUInt32();  // unit size
        if (length < 10)
            throw CError(ERR_BAD_DATA);
        CMemoryReader set(reader, reader.Take(length - 10), length - 10);
        for (;;) {
            const uint32_t dieOffset = set.ReadUInt32();
            if (dieOffset == 0)
                break;
            CDebugObject* entry = positions.FindEntryByOffset(unitOffset + dieOffset);
            if (!entry)
                throw CError(ERR_BAD_DATA);
            entry->SetPublicName(set.ReadString());
        }
    }
}

void CCompilationUnitList::ReadAddressRanges(const CSectionData& aranges)
{
    if (aranges.IsEmpty())
        return;
    CMemoryReader reader(decoders, aranges.GetData(), aranges.GetSize());
    while (!reader.AtEnd()) {
        const uint32_t length = reader.ReadUInt32();
        const uint16_t setVersion = reader.ReadUInt16();
        if (setVersion != 2)
            throw CError(ERR_NOT_SUPPORTED);
        const uint32_t infoOffset = reader.ReadUInt32();
        const uint32_t addressSize = reader.ReadByte();
        reader.ReadByte();  // segment size
        if (addressSize != 1 && addressSize != 2 && addressSize != 4)
            throw CError(ERR_BAD_DATA);
        if (length < 8)
            throw CError(ERR_BAD_DATA);
        const uint32_t padding = (length - 8) % (2 * addressSize);
        reader.Take(padding);
        CCompilationUnit* unit = nullptr;
        for (int32_t i = 0; i < GetCount() && !unit; ++i)
            if ((*this)[i].unitOffset == infoOffset)
                unit = GetAt(i);
        if (!unit)
            throw CError(ERR_BAD_DATA);
        const uint32_t tupleBytes = length - 8 - padding;
        if (tupleBytes == 0)
            continue;
        CMemoryReader tuples(reader, reader.Take(tupleBytes), tupleBytes);
        tuples.SelectAddressReader(addressSize);
        for (;;) {
            const uint32_t address = tuples.ReadAddress();
            const uint32_t rangeLength = tuples.ReadAddress();
            if (address == 0 && rangeLength == 0)
                break;
            unit->rangeList.Insert(address, address + rangeLength);
        }
    }
}

void CCompilationUnitList::BuildCodeRanges(const CAddressRangeList& programRanges)
{
    for (int32_t u = 0; u < GetCount(); ++u) {
        CCompilationUnit& unit = (*this)[u];
        for (const SAddressRange& range : unit.rangeList) {
            if (range.begin == range.end)
                continue;
            for (const SAddressRange& program : programRanges) {
                const uint32_t start = std::max(range.begin, program.begin);
                const bool unitOpen = range.end == 0;
                const bool programOpen = program.end < program.begin;
                uint32_t end;
                if (unitOpen && programOpen)
                    end = 0;
                else if (unitOpen)
                    end = program.end;
                else if (programOpen)
                    end = range.end;
                else
                    end = std::min(range.end, program.end);
                if (end != 0 && end <= start)
                    continue;
                unit.codeRanges.Add(SCodeRange{start, end - start});
            }
        }
    }
}
