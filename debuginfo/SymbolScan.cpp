/*
 * Reads the functions, fixed-address variables and labels of a C unit straight from its DWARF
 * bytes, without building its entries. ScanUnitSymbols checks that the unit qualifies, then runs
 * Walk, which passes once over the entries and notes candidates and top-level offsets, and Report,
 * which resolves their names, types and addresses by jumping back to referenced entries through
 * TopLevel. Report must follow a finished Walk, since references are looked up in the offsets Walk
 * gathered. Where the scan meets something it does not handle, Leave throws, the output is emptied
 * and the caller gets false, the sign to use the entries instead. Layouts and list storage pass
 * from unit to unit in CSymbolScanCache.
 */
#include "debuginfo/SymbolScan.h"

#include "debuginfo/CompilationUnit.h"
#include "debuginfo/Entries.h"
#include "debuginfo/LocationExpression.h"
#include "debuginfo/TypeText.h"
#include "foundation/Error.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

// The 32-bit DWARF unit header: 4 bytes of length, 2 of version, 4 of abbreviation offset and 1 of
// address size.
constexpr uint32_t kUnitHeaderSize = 11;
// References followed in one chain (a specification of an origin of ...) before the unit is left to
// its entries, which bound cycles their own way.
constexpr int kChainLimit = 64;

// DWARF attribute codes that ReadAttributes looks at; the value of any other attribute is passed
// over by its form.
enum : uint32_t {
    AT_sibling = 0x01,
    AT_location = 0x02,
    AT_name = 0x03,
    AT_byte_size = 0x0B,
    AT_low_pc = 0x11,
    AT_high_pc = 0x12,
    AT_containing_type = 0x1D,
    AT_upper_bound = 0x2F,
    AT_abstract_origin = 0x31,
    AT_count = 0x37,
    AT_declaration = 0x3C,
    AT_encoding = 0x3E,
    AT_external = 0x3F,
    AT_specification = 0x47,
    AT_type = 0x49,
};

// The languages whose units the scan reads: C89, C, C99, C11.
bool IsC(uint32_t language)
{
    return language == 0x01 || language == 0x02 || language == 0x0C || language == 0x1D;
}

// Thrown where the scan leaves the unit to its entries.
struct SLeaveToEntries { };

// An exception lets a name or type lookup be abandoned from any depth of recursion without each
// level passing on a failure. ScanUnitSymbols is where it is caught, so it must not be called
// outside a scan.
[[noreturn]] void Leave() { throw SLeaveToEntries{}; }

// An abbreviation's (attribute, form) pairs and, when every form has a fixed size, the bytes of
// its attributes (with addressForms address-sized values on top).
struct SLayout {
    const CAbbreviationEntry* abbreviation = nullptr;  // null until the layout is made
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    // One form of varying length makes this false, and the attributes are then skipped one by one.
    bool fixed = true;
    uint32_t fixedBytes = 0;
    // Counted apart from fixedBytes because the address size belongs to the unit, while a layout
    // may serve several units that share a table.
    uint32_t addressForms = 0;
};

// The size of a form's value when it has a fixed one; -1 when it has not, -2 for an address.
int FormSize(uint32_t form)
{
    switch (form) {
    case DW_FORM_addr: return -2;
    case DW_FORM_data1:
    case DW_FORM_flag:
    case DW_FORM_ref1: return 1;
    case DW_FORM_data2:
    case DW_FORM_ref2: return 2;
    case DW_FORM_data4:
    case DW_FORM_ref4:
    case DW_FORM_strp:
    case DW_FORM_ref_addr: return 4;
    case DW_FORM_data8:
    case DW_FORM_ref8: return 8;
    // Takes no bytes: the presence of the attribute is the value.
    case DW_FORM_flag_present: return 0;
    default: return -1;
    }
}

uint8_t ReadFlag(CAttributeReader& reader, uint32_t form)
{
    // flag_present must not reach the reader as a flag byte, since there is none to read and the
    // next attribute would be misread.
    return form == DW_FORM_flag_present ? 1 : reader.ReadFlagForm(form);
}

uint32_t ReadConstant(CAttributeReader& reader, uint32_t form)
{
    // A negative value wraps: -1 becomes 0xFFFFFFFF, and as an upper bound it then gives a count
    // of 0.
    return form == DW_FORM_sdata ? static_cast<uint32_t>(reader.ReadSignedForm(form))
                                 : reader.ReadUnsignedForm(form);
}

bool IsConstantForm(uint32_t form)
{
    // Forms outside this list, data8 among them, are treated by the bound reading as a bound not
    // known in advance.
    return form == DW_FORM_data1 || form == DW_FORM_data2 || form == DW_FORM_data4 || form == DW_FORM_udata ||
        form == DW_FORM_sdata;
}

// What the lists need of one entry; 0 for a reference that is not given.
struct SDie {
    uint32_t offset = 0;  // in the unit's window
    uint32_t tag = 0;
    bool hasChildren = false;
    const char* name = nullptr;
    // Equal low and high addresses, both 0 when neither is given, mean an entry without code of
    // its own.
    uint32_t lowAddress = 0;
    uint32_t highAddress = 0;
    bool hasLowAddress = false;
    bool external = false;
    bool declaration = false;
    bool containingType = false;
    // This and the next three are .debug_info offsets, while offset above counts from the window's
    // start; m_base is the difference between them.
    uint32_t type = 0;
    uint32_t specification = 0;
    uint32_t origin = 0;
    uint32_t sibling = 0;
    uint32_t byteSize = 0;
    uint8_t encoding = 0;
    SKeptLocation location;
    // Array types: the count of each dimension. Function types: each parameter's type and origin.
    std::vector<uint32_t> counts;
    std::vector<std::pair<uint32_t, uint32_t>> parameters;
};

bool IsTypeWithMembers(uint32_t tag)
{
    return tag == DW_TAG_StructureType || tag == DW_TAG_UnionType || tag == DW_TAG_EnumerationType ||
        tag == DW_TAG_ArrayType || tag == DW_TAG_SubroutineType;
}

}  // namespace

// What outlives a single scan. The table is recognised by its address, and the layouts are valid
// for that table only.
struct CSymbolScanCache::SKept {
    // The layouts of the last unit's abbreviation table, by the abbreviation's index in it (units
    // that share a table follow one another; most units have one of their own).
    const CAbbreviationEntryList* table = nullptr;
    std::vector<SLayout> layouts;
    // The lists of one unit's scan, kept with their room for the next.
    std::vector<uint32_t> topLevel;
    // Emptied at the start of each scan, so that only their capacity carries over.
    std::vector<SDie> functions, variables, labels;
};

CSymbolScanCache::CSymbolScanCache() : kept(std::make_unique<SKept>()) { }
// Defined here because the unique_ptr needs the complete SKept to delete it.
CSymbolScanCache::~CSymbolScanCache() = default;

namespace {

// One scan of one unit: construct it, call Walk once, then Report once. It works directly in the
// vectors of the cache, so two scans must not use the same cache at the same time.
class CUnitScan {
public:
    CUnitScan(CCompilationUnitList& units, CCompilationUnit& unit, CAttributeReader& reader,
              const CAbbreviationEntryList& table, CSymbolScanCache& cache)
        : m_units(units),
          m_unit(unit),
          m_reader(reader),
          m_table(table),
          m_layouts(cache.kept->layouts),
          m_base(unit.unitOffset + kUnitHeaderSize),
          m_topLevel(cache.kept->topLevel),
          m_functions(cache.kept->functions),
          m_variables(cache.kept->variables),
          m_labels(cache.kept->labels)
    {
        m_topLevel.clear();
        m_functions.clear();
        m_variables.clear();
        m_labels.clear();
        // Sized once per table: the layouts handed out stay where they are.
        if (cache.kept->table != &table) {
            // Clearing before resizing gives every slot a null abbreviation, so no layout of the
            // previous table can be taken for one of this table. The size then stays fixed for the
            // scan, as ReadAbbreviation hands out references into the vector.
            m_layouts.clear();
            m_layouts.resize(static_cast<size_t>(table.GetCount()));
            cache.kept->table = &table;
        }
        m_context.decoders = units.GetDecoders();
        m_context.addressSize = unit.addressSize;
        m_context.producerClass = unit.producerClass;
    }

    void Walk();
    void Report(SUnitSymbols& out);

private:
    // What the children of an open entry are read for. LEVEL_SKIP is the one that changes the
    // handling, as nothing below it is collected; the top level is recognised by the height of the
    // stack.
    enum ELevel : uint8_t { LEVEL_UNIT, LEVEL_BODY, LEVEL_SKIP };

    // The next entry's abbreviation and its layout.
    const SLayout& ReadAbbreviation();
    void SkipAttributes(const SLayout& layout);
    void ReadAttributes(const SLayout& layout, SDie& die);
    void ReadChildren(SDie& die);
    void SkipSubtree();
    // The entry at a .debug_info offset among the unit's top-level entries.
    const SDie* TopLevel(uint32_t reference);
    const SDie* TopLevelOfTag(uint32_t reference, uint32_t tag);
    // Whether an entry of the unit starts at a .debug_info offset (at any depth).
    bool IsEntry(uint32_t reference);

    const char* FunctionName(const SDie& die, int depth);
    const char* FunctionPublicName(const SDie& die, int depth);
    bool IsExternalFunction(const SDie* die, int depth);
    // A variable's own answer (`own`: its name, its type) or, without one, that of its abstract
    // origin, then that of the variable its specification declares.
    template <class TOwn> auto FromVariable(const SDie& die, int depth, TOwn own) -> decltype(own(die));
    const char* VariableName(const SDie& die, int depth);
    const SDie* VariableType(const SDie& die, int depth);
    bool TypeText(const SDie* type, STypeText* text, int depth);
    uint32_t TypeSize(const SDie* type, int depth);
    int TypeClass(const SDie* type, int depth);
    const char* AggregateName(const SDie& die, int depth);

    CCompilationUnitList& m_units;
    CCompilationUnit& m_unit;
    CAttributeReader& m_reader;
    const CAbbreviationEntryList& m_table;
    std::vector<SLayout>& m_layouts;
    const uint32_t m_base;  // .debug_info offset of the window's first byte
    SEvaluationContext m_context;

    std::vector<uint32_t>& m_topLevel;  // window offsets of the top-level entries, ascending
    // The unit's public names by .debug_info offset (in reading order where one has several).
    std::vector<std::pair<uint32_t, const char*>> m_publicNames;
    // Entries already read by TopLevel, by window offset. The map leaves its elements in place
    // when it grows, so the pointers handed out stay valid while further entries are read.
    std::unordered_map<uint32_t, SDie> m_read;
    std::vector<SDie>& m_functions;
    std::vector<SDie>& m_variables;
    std::vector<SDie>& m_labels;
};

const SLayout& CUnitScan::ReadAbbreviation()
{
    // Found as the abbreviation list finds it: at the index of its code, else the first with it.
    const uint32_t code = m_reader.ReadULEB128();
    const auto count = static_cast<uint32_t>(m_table.GetCount());
    uint32_t index = code;
    // In a table with codes 0, 1 and 5, code 1 is found at index 1 directly, while 5 is beyond the
    // three slots and the search finds it at index 2. A code the table lacks gives no way to know
    // the entry's length, so the scan ends.
    if (code >= count || m_table[static_cast<int32_t>(code)].code != code) {
        index = 0;
        while (index < count && m_table[static_cast<int32_t>(index)].code != code)
            ++index;
        if (index == count)
            Leave();
    }
    SLayout& layout = m_layouts[index];
    // Made by an earlier entry with the same abbreviation, perhaps in another unit that shares the
    // table.
    if (layout.abbreviation)
        return layout;
    const CAbbreviationEntry* abbreviation = m_table.GetAt(static_cast<int32_t>(index));
    CMemoryReader pairs(m_reader, abbreviation->attributePairs, abbreviation->attributePairsLength);
    while (!pairs.AtEnd()) {
        const uint32_t attribute = pairs.ReadULEB128();
        const uint32_t form = pairs.ReadULEB128();
        // A zero in either half ends the list, as the closing 0, 0 pair of a DWARF abbreviation
        // does.
        if (attribute == 0 || form == 0)
            break;
        layout.pairs.emplace_back(attribute, form);
        const int size = FormSize(form);
        if (size == -1)
            layout.fixed = false;
        else if (size == -2)
            ++layout.addressForms;
        else
            layout.fixedBytes += static_cast<uint32_t>(size);
    }
    // The mark that the layout is ready for reuse, so it is set after the pairs and sizes are in.
    layout.abbreviation = abbreviation;
    return layout;
}

void CUnitScan::SkipAttributes(const SLayout& layout)
{
    if (layout.fixed) {
        // Skips the whole entry in one step. Forms strp, data1, data1, ref4 and two addresses give
        // 4 + 1 + 1 + 4 = 10 fixed bytes and 2 address forms, so 10 + 2 * 4 = 18 bytes with 4-byte
        // addresses. An entry without attribute bytes takes nothing.
        if (const uint32_t bytes = layout.fixedBytes + layout.addressForms * m_unit.addressSize)
            m_reader.Take(bytes);
        return;
    }
    for (const auto& [attribute, form] : layout.pairs)
        m_reader.SkipAttribute(form);
}

// Fills die from the attributes at the reader; die.tag must be set before, since it decides which
// are read. In the switch, continue means that the value has been consumed and break sends it to
// SkipAttribute at the bottom. Each value must be consumed exactly once, or the next attribute
// would start at the wrong byte.
void CUnitScan::ReadAttributes(const SLayout& layout, SDie& die)
{
    const uint32_t tag = die.tag;
    for (const auto& [attribute, form] : layout.pairs) {
        switch (attribute) {
        case AT_name:
            // The names of these entries are never used, so their strings are not read.
            if (tag == DW_TAG_ArrayType || tag == DW_TAG_SubroutineType || tag == DW_TAG_SubRangeType ||
                tag == DW_TAG_FormalParameter)
                break;
            die.name = m_reader.ReadStringForm(form);
            continue;
        case AT_low_pc:
            if (tag != DW_TAG_SubProgram && tag != DW_TAG_Label)
                break;
            die.lowAddress = m_reader.ReadAddressForm(form);
            die.hasLowAddress = true;
            continue;
        case AT_high_pc:
            if (tag != DW_TAG_SubProgram)
                break;
            die.highAddress = m_reader.ReadAddressForm(form);
            continue;
        case AT_external:
            if (tag != DW_TAG_SubProgram)
                break;
            die.external = ReadFlag(m_reader, form);
            continue;
        case AT_declaration:
            if (tag != DW_TAG_StructureType && tag != DW_TAG_UnionType)
                break;
            die.declaration = ReadFlag(m_reader, form);
            continue;
        case AT_containing_type:
            if (tag != DW_TAG_SubProgram)
                break;
            // Only the presence counts: Walk and IsExternalFunction give up the unit when a
            // function has a containing type.
            die.containingType = true;
            m_reader.SkipAttribute(form);
            continue;
        case AT_location:
            // A variable may have a location list; a label is read as a single expression.
            if (tag == DW_TAG_Variable) {
                m_reader.ReadLocationOrList(form, die.location);
                die.location.present = true;
                continue;
            }
            if (tag == DW_TAG_Label) {
                m_reader.ReadLocationExpression(form, die.location);
                die.location.present = true;
                continue;
            }
            break;
        case AT_type:
            if (tag == DW_TAG_Label || tag == DW_TAG_EnumerationType || tag == DW_TAG_BaseType)
                break;
            die.type = m_reader.ReadReferenceOffset(form);
            continue;
        case AT_specification:
            if (tag != DW_TAG_SubProgram && tag != DW_TAG_Variable && tag != DW_TAG_StructureType &&
                tag != DW_TAG_UnionType)
                break;
            die.specification = m_reader.ReadReferenceOffset(form);
            continue;
        case AT_abstract_origin:
            if (tag != DW_TAG_SubProgram && tag != DW_TAG_Variable && tag != DW_TAG_FormalParameter)
                break;
            die.origin = m_reader.ReadReferenceOffset(form);
            continue;
        // Read for every tag, because Walk uses it to jump over the children of types.
        case AT_sibling: die.sibling = m_reader.ReadReferenceOffset(form); continue;
        case AT_byte_size:
            if (tag == DW_TAG_EnumerationType) {
                die.byteSize = m_reader.ReadData1Form(form);
                continue;
            }
            if (tag == DW_TAG_BaseType || tag == DW_TAG_PointerType || tag == DW_TAG_StructureType ||
                tag == DW_TAG_UnionType) {
                die.byteSize = m_reader.ReadUnsignedForm(form);
                continue;
            }
            break;
        case AT_encoding:
            if (tag != DW_TAG_BaseType)
                break;
            die.encoding = m_reader.ReadData1Form(form);
            continue;
        case AT_upper_bound:
        case AT_count:
            if (tag != DW_TAG_SubRangeType)
                break;
            // As the subrange entries read their bound: counts[0] the count, counts[1] whether the
            // bound is only known at run time.
            if (die.counts.empty())
                die.counts.assign(2, 0);
            if (!IsConstantForm(form)) {
                m_reader.SkipAttribute(form);
                // A bound that is not a constant counts as 0, and the mark in counts[1] keeps a
                // later upper bound from replacing it.
                die.counts[0] = 0;
                die.counts[1] = 1;
            } else if (attribute == AT_count) {
                // An explicit count replaces whatever an upper bound gave before it.
                die.counts[0] = ReadConstant(m_reader, form);
            } else {
                const uint32_t upper = ReadConstant(m_reader, form);
                // An upper bound is the last index, so 9 means 10 elements. It is used only while
                // there is neither a count nor the run-time mark, which lets a count win in either
                // order of the two attributes.
                if (die.counts[0] == 0 && !die.counts[1])
                    die.counts[0] = upper + 1;
            }
            continue;
        default: break;
        }
        m_reader.SkipAttribute(form);
    }
}

// Expects the reader just behind the attributes of an entry with children and leaves it just
// behind the null entry that closes them. Depth counts the open child lists, starting with that
// entry's own.
void CUnitScan::SkipSubtree()
{
    int depth = 1;
    while (depth > 0) {
        if (m_reader.AtEnd())
            Leave();
        const SLayout& layout = ReadAbbreviation();
        const CAbbreviationEntry* abbreviation = layout.abbreviation;
        SkipAttributes(layout);
        if (abbreviation->tag == 0)
            --depth;
        else if (abbreviation->hasChildren)
            ++depth;
    }
}

// The dimensions of an array type and the parameters of a function type, as their entries read
// them; the children of other types are passed over.
void CUnitScan::ReadChildren(SDie& die)
{
    std::vector<uint32_t> counts;
    while (true) {
        if (m_reader.AtEnd())
            Leave();
        const uint32_t offset = m_reader.GetPosition();
        const SLayout& layout = ReadAbbreviation();
        const CAbbreviationEntry* abbreviation = layout.abbreviation;
        if (abbreviation->tag == 0) {
            SkipAttributes(layout);
            break;
        }
        SDie child;
        child.offset = offset;
        child.tag = abbreviation->tag;
        if (die.tag == DW_TAG_ArrayType) {
            // An array's children are its dimensions (else the entries refuse the unit).
            if (child.tag != DW_TAG_SubRangeType)
                Leave();
            ReadAttributes(layout, child);
            // For int m[3][4] the subranges have upper bounds 2 and 3, which gives counts of 3 and
            // 4 in that order. A dimension without a bound is kept as 0 so that the number of
            // dimensions stays right.
            counts.push_back(child.counts.empty() ? 0 : child.counts[0]);
        } else if (die.tag == DW_TAG_SubroutineType && child.tag == DW_TAG_FormalParameter) {
            ReadAttributes(layout, child);
            // Both references are kept, because TypeText must tell a parameter without a type from
            // one that takes it from an origin.
            die.parameters.emplace_back(child.type, child.origin);
        } else {
            SkipAttributes(layout);
        }
        // Children of a child have to be passed over, or their closing null entry would be taken
        // for the end of this list.
        if (abbreviation->hasChildren)
            SkipSubtree();
    }
    die.counts = std::move(counts);
}

// Reads a referenced entry on first use and returns the stored one afterwards. The result is never
// null: a reference before the unit, beyond it, or to a nested entry gives the unit up.
const SDie* CUnitScan::TopLevel(uint32_t reference)
{
    if (reference < m_base)
        Leave();
    const uint32_t offset = reference - m_base;
    // Needs the ascending offsets of a finished Walk. Checking here also keeps a bad reference
    // from making the reader start in the middle of an entry.
    if (!std::binary_search(m_topLevel.begin(), m_topLevel.end(), offset))
        Leave();
    auto found = m_read.find(offset);
    if (found != m_read.end())
        return &found->second;
    // All lookups share one reader, so its position is put back after the jump.
    const uint32_t resume = m_reader.GetPosition();
    m_reader.SetPosition(offset);
    const SLayout& layout = ReadAbbreviation();
    SDie die;
    die.offset = offset;
    die.tag = layout.abbreviation->tag;
    die.hasChildren = layout.abbreviation->hasChildren;
    ReadAttributes(layout, die);
    // Only these two types need their children, for the dimensions and the parameters.
    if (die.hasChildren && (die.tag == DW_TAG_ArrayType || die.tag == DW_TAG_SubroutineType))
        ReadChildren(die);
    m_reader.SetPosition(resume);
    return &m_read.emplace(offset, std::move(die)).first->second;
}

// Entries have no index by depth, so the one top-level entry that could contain the offset is read
// through from its start. With top-level entries at 0, 40 and 90 and a wanted offset of 52,
// reading starts at 40 and stops as soon as the position reaches or passes 52; passing it means
// that 52 lies inside an entry, and the answer is false.
bool CUnitScan::IsEntry(uint32_t reference)
{
    if (reference < m_base)
        return false;
    const uint32_t offset = reference - m_base;
    // From the top-level entry in front of the offset through the entries below it.
    auto after = std::upper_bound(m_topLevel.begin(), m_topLevel.end(), offset);
    if (after == m_topLevel.begin())
        return false;
    const uint32_t resume = m_reader.GetPosition();
    m_reader.SetPosition(*(after - 1));
    int depth = 0;
    bool found = false;
    while (!m_reader.AtEnd() && m_reader.GetPosition() <= offset) {
        if (m_reader.GetPosition() == offset) {
            found = true;
            break;
        }
        const SLayout& layout = ReadAbbreviation();
        SkipAttributes(layout);
        if (layout.abbreviation->tag == 0) {
            // Depth 0 again means that the subtree of the top-level entry is closed, and whatever
            // follows belongs to the next one.
            if (--depth <= 0)
                break;
        } else if (layout.abbreviation->hasChildren) {
            ++depth;
        } else if (depth == 0) {
            // A top-level entry without children has nothing below it to look through.
            break;
        }
    }
    m_reader.SetPosition(resume);
    return found;
}

// Null when the reference is absent (0) or leads to another kind of entry; the callers then go on
// as if it had not been given. A reference that TopLevel cannot follow still gives the unit up.
const SDie* CUnitScan::TopLevelOfTag(uint32_t reference, uint32_t tag)
{
    if (!reference)
        return nullptr;
    const SDie* die = TopLevel(reference);
    return die->tag == tag ? die : nullptr;
}

// Passes over the unit once, with a stack that holds one level per open child list. It collects
// candidates without resolving them, because a reference may point forward to an entry whose
// offset is not yet noted.
void CUnitScan::Walk()
{
    std::vector<uint8_t> levels;
    // Without children the stack starts empty, and only null entries may follow.
    if (m_unit.compileUnitHasChildren)
        levels.push_back(LEVEL_UNIT);
    while (!m_reader.AtEnd()) {
        const uint32_t offset = m_reader.GetPosition();
        const SLayout& layout = ReadAbbreviation();
        const CAbbreviationEntry* abbreviation = layout.abbreviation;
        const uint32_t tag = abbreviation->tag;
        if (tag == 0) {
            SkipAttributes(layout);
            // A null entry with nothing open is padding at the end of the unit and is accepted.
            if (!levels.empty())
                levels.pop_back();
            continue;
        }
        // An entry after the compile-unit entry's children: the entries hang it under the root.
        if (levels.empty())
            Leave();
        const uint8_t level = levels.back();
        const bool top = levels.size() == 1;
        // Noted for every tag, types included, before any of the branches below can skip the
        // entry. The reader only moves forward here, which keeps the list ascending for the binary
        // searches.
        if (top)
            m_topLevel.push_back(offset);
        if (level == LEVEL_SKIP) {
            SkipAttributes(layout);
            if (abbreviation->hasChildren)
                levels.push_back(LEVEL_SKIP);
            continue;
        }
        uint8_t below = LEVEL_BODY;
        // Labels and functions are looked for inside bodies too, but variables only at the top
        // level, so those declared inside a function are not collected.
        if (tag == DW_TAG_SubProgram || (tag == DW_TAG_Variable && top) || tag == DW_TAG_Label) {
            SDie die;
            die.offset = offset;
            die.tag = tag;
            die.hasChildren = abbreviation->hasChildren;
            ReadAttributes(layout, die);
            if (tag == DW_TAG_SubProgram) {
                // Declarations and abstract instances have no address range of their own and are
                // not listed. TopLevel can still read them when a listed function refers to them.
                if (die.lowAddress != die.highAddress) {
                    // A function inside another: its scope prefix is the entries' to tell.
                    if (!top || die.containingType)
                        Leave();
                    m_functions.push_back(std::move(die));
                }
            } else if (tag == DW_TAG_Variable) {
                m_variables.push_back(std::move(die));
            } else {
                m_labels.push_back(std::move(die));
            }
        } else if (IsTypeWithMembers(tag)) {
            // Members, enumerators, dimensions and parameters hold nothing the lists show.
            below = LEVEL_SKIP;
            if (abbreviation->hasChildren) {
                SDie die;
                die.tag = tag;
                ReadAttributes(layout, die);
                // Jumps over all children at once when the sibling lies ahead and within the
                // window; a backward one could loop forever. With m_base 111, an entry at 40 and
                // sibling 191, the check 191 > 151 holds and the reader moves to 191 - 111 = 80.
                // No level is pushed, since the closing null entry is jumped over as well.
                // Otherwise the children are read under LEVEL_SKIP.
                if (die.sibling > m_base + offset && die.sibling - m_base <= m_reader.GetSize()) {
                    m_reader.SetPosition(die.sibling - m_base);
                    continue;
                }
            } else {
                SkipAttributes(layout);
            }
        } else {
            SkipAttributes(layout);
        }
        if (abbreviation->hasChildren)
            levels.push_back(below);
    }
    // A child list that is not closed: the entries refuse the unit.
    if (!levels.empty())
        Leave();
}

// The entry's own name, else the first found along its specification, else along its origin. The
// chain limit is tested after the own name, so it only stops chains that are still without one; a
// cycle ends there.
const char* CUnitScan::FunctionName(const SDie& die, int depth)
{
    if (die.name)
        return die.name;
    if (depth > kChainLimit)
        Leave();
    if (const SDie* specification = TopLevelOfTag(die.specification, DW_TAG_SubProgram))
        if (const char* found = FunctionName(*specification, depth + 1))
            return found;
    if (const SDie* origin = TopLevelOfTag(die.origin, DW_TAG_SubProgram))
        return FunctionName(*origin, depth + 1);
    return nullptr;
}

const char* CUnitScan::FunctionPublicName(const SDie& die, int depth)
{
    // The last public name of the entry, as each one read replaces the one before.
    const uint32_t offset = die.offset + m_base;
    // upper_bound lands behind the last pair with this offset, so the pair in front of it is the
    // last one read. With offsets 100, 200, 200, 300 and 200 wanted, it lands on 300 and the
    // second 200 is used.
    auto after = std::upper_bound(m_publicNames.begin(), m_publicNames.end(), offset,
                                  [](uint32_t wanted, const auto& name) { return wanted < name.first; });
    if (after != m_publicNames.begin() && (after - 1)->first == offset)
        return (after - 1)->second;
    if (depth > kChainLimit)
        Leave();
    if (const SDie* specification = TopLevelOfTag(die.specification, DW_TAG_SubProgram))
        if (const char* found = FunctionPublicName(*specification, depth + 1))
            return found;
    if (const SDie* origin = TopLevelOfTag(die.origin, DW_TAG_SubProgram))
        return FunctionPublicName(*origin, depth + 1);
    return nullptr;
}

// True when the entry or one reached through its specifications or origins is marked external. A
// definition often carries no mark itself and relies on the declaration it refers to.
bool CUnitScan::IsExternalFunction(const SDie* die, int depth)
{
    if (!die || die->tag != DW_TAG_SubProgram)
        return false;
    if (die->external)
        return true;
    if (depth > kChainLimit)
        Leave();
    if (die->containingType)
        Leave();
    return IsExternalFunction(TopLevelOfTag(die->specification, DW_TAG_SubProgram), depth + 1) ||
        IsExternalFunction(TopLevelOfTag(die->origin, DW_TAG_SubProgram), depth + 1);
}

// own must return a pointer, with null meaning no answer here. Unlike the function lookups, this
// tries the origin before the specification.
template <class TOwn> auto CUnitScan::FromVariable(const SDie& die, int depth, TOwn own) -> decltype(own(die))
{
    if (auto found = own(die))
        return found;
    if (depth > kChainLimit)
        Leave();
    if (const SDie* origin = TopLevelOfTag(die.origin, DW_TAG_Variable))
        if (auto found = FromVariable(*origin, depth + 1, own))
            return found;
    if (die.specification) {
        // The definition of a static data member: the entries name it after the member.
        const SDie* specification = TopLevel(die.specification);
        if (specification->tag == DW_TAG_Member)
            Leave();
        if (specification->tag == DW_TAG_Variable)
            return FromVariable(*specification, depth + 1, own);
    }
    return nullptr;
}

const char* CUnitScan::VariableName(const SDie& die, int depth)
{
    return FromVariable(die, depth, [](const SDie& entry) { return entry.name; });
}

const SDie* CUnitScan::VariableType(const SDie& die, int depth)
{
    // A type reference of 0 counts as no answer, so the search goes on to the origin and the
    // specification.
    return FromVariable(die, depth,
                        [this](const SDie& entry) { return entry.type ? TopLevel(entry.type) : nullptr; });
}

const char* CUnitScan::AggregateName(const SDie& die, int depth)
{
    if (die.name)
        return die.name;
    if (depth > kChainLimit)
        Leave();
    // The specification must have the same tag: a structure does not take its name from a union.
    if (const SDie* specification = TopLevelOfTag(die.specification, die.tag))
        return AggregateName(*specification, depth + 1);
    return nullptr;
}

// The text of a type as its entry builds it (BuildTypeText).
bool CUnitScan::TypeText(const SDie* type, STypeText* text, int depth)
{
    if (depth > kChainLimit)
        Leave();
    auto target = [&](uint32_t reference) { return reference ? TopLevel(reference) : nullptr; };
    switch (type->tag) {
    case DW_TAG_BaseType: ApplyBaseName(text, type->name); return true;
    case DW_TAG_ConstType:
    case DW_TAG_VolatileType:
        PutQualifier(text, type->tag == DW_TAG_ConstType ? "const" : "volatile");
        if (const SDie* qualified = target(type->type))
            return TypeText(qualified, text, depth + 1);
        // DWARF leaves out the type for void, so a qualifier without a target is a qualified void;
        // pointers and function results below follow the same rule.
        ApplyBaseName(text, "void");
        return true;
    case DW_TAG_TypeDef:
        // At the top level, so without a scope prefix.
        ApplyBaseName(text, type->name ? type->name : "");
        return true;
    case DW_TAG_PointerType:
        PutPointer(text, "*");
        if (const SDie* pointee = target(type->type))
            return TypeText(pointee, text, depth + 1);
        text->text = "void " + text->text;
        return true;
    case DW_TAG_ArrayType:
        OpenDimensions(text);
        for (uint32_t count : type->counts)
            PutDimension(text, count);
        if (const SDie* element = target(type->type))
            return TypeText(element, text, depth + 1);
        // Without an element type the dimensions alone remain.
        return true;
    case DW_TAG_StructureType:
    case DW_TAG_UnionType: {
        const char* name = AggregateName(*type, depth + 1);
        ApplyBaseName(text, name ? name : UnnamedAggregateName(static_cast<int>(type->tag)));
        return true;
    }
    case DW_TAG_EnumerationType:
        if (type->name)
            ApplyBaseName(text, type->name);
        return true;
    case DW_TAG_SubroutineType: {
        OpenSubroutine(text);
        bool any = false;
        for (const auto& [parameterType, parameterOrigin] : type->parameters) {
            // A parameter that takes its type from an origin: the entries follow it.
            if (!parameterType && parameterOrigin)
                Leave();
            if (any)
                text->text += ",";
            // Each parameter is built in a text of its own, so its stars and dimensions cannot mix
            // with those of the function type around it.
            STypeText parameter;
            if (parameterType)
                TypeText(TopLevel(parameterType), &parameter, depth + 1);
            text->text += parameter.text;
            any = true;
        }
        CloseSubroutine(text, any);
        if (const SDie* result = target(type->type))
            return TypeText(result, text, depth + 1);
        text->text = "void " + text->text;
        return true;
    }
    default: Leave();
    }
}

uint32_t CUnitScan::TypeSize(const SDie* type, int depth)
{
    if (depth > kChainLimit)
        Leave();
    switch (type->tag) {
    case DW_TAG_BaseType:
    case DW_TAG_StructureType:
    case DW_TAG_UnionType:
    case DW_TAG_EnumerationType: return type->byteSize;
    // A pointer entry may omit its size; the unit's address size then stands in.
    case DW_TAG_PointerType: return type->byteSize ? type->byteSize : m_unit.addressSize;
    case DW_TAG_ConstType:
    case DW_TAG_VolatileType:
    case DW_TAG_TypeDef: return type->type ? TypeSize(TopLevel(type->type), depth + 1) : 0;
    case DW_TAG_ArrayType: {
        uint32_t size = type->type ? TypeSize(TopLevel(type->type), depth + 1) : 0;
        // A 4-byte element with counts 3 and 4 gives 4 * 3 * 4 = 48. One unknown dimension, kept
        // as 0, makes the whole size 0.
        for (uint32_t count : type->counts)
            size *= count;
        return size;
    }
    case DW_TAG_SubroutineType: return 0;
    default: Leave();
    }
}

int CUnitScan::TypeClass(const SDie* type, int depth)
{
    if (depth > kChainLimit)
        Leave();
    switch (type->tag) {
    case DW_TAG_BaseType:
        // Encoding 4 is the DWARF code for floating point: 4 bytes give class 4, 8 bytes give
        // class 5, and other sizes, such as a 16-byte long double, give 0.
        if (type->encoding == 4)
            return type->byteSize == 4 ? 4 : type->byteSize == 8 ? 5 : 0;
        [[fallthrough]];
    case DW_TAG_EnumerationType:
        // Other base types and enumerations are classed by size alone: 2, 4 and 8 bytes give 1, 2
        // and 3, and a one-byte type gives 0.
        switch (type->byteSize) {
        case 2: return 1;
        case 4: return 2;
        case 8: return 3;
        default: return 0;
        }
    case DW_TAG_PointerType: return 6;
    case DW_TAG_ConstType:
    case DW_TAG_VolatileType:
    case DW_TAG_TypeDef:
    // An array has the class of its element, so an array of 4-byte integers is 2 like a single
    // one; a missing target gives 0.
    case DW_TAG_ArrayType: return type->type ? TypeClass(TopLevel(type->type), depth + 1) : 0;
    case DW_TAG_StructureType:
    case DW_TAG_UnionType:
    case DW_TAG_SubroutineType: return 0;
    default: Leave();
    }
}

// Turns the candidates of Walk into list items in the order of the debug information. The public
// names come first, because they can still give the unit up and the display names need them
// sorted.
void CUnitScan::Report(SUnitSymbols& out)
{
    // The entries refuse a unit whose public names point at no entry.
    for (int32_t i = m_unit.firstPublicName; i < m_unit.firstPublicName + m_unit.publicNameCount; ++i) {
        const CCompilationUnitList::SPublicName& publicName = m_units.GetPublicName(i);
        if (!IsEntry(publicName.offset))
            Leave();
        m_publicNames.emplace_back(publicName.offset, publicName.name);
    }
    // Must be stable: FunctionPublicName takes the last of several names at one offset, and that
    // has to be the last one read.
    std::stable_sort(m_publicNames.begin(), m_publicNames.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    for (const SDie& die : m_functions) {
        SIndexedFunction function;
        const char* name = FunctionName(die, 0);
        function.name = name ? name : "[Unknown]";
        function.address = die.lowAddress;
        function.scopeKind = IsExternalFunction(&die, 0) ? 2 : 3;
        // The display name: the public name where it differs (a function at the top level of a C
        // unit has no scope prefix).
        if (const char* publicName = FunctionPublicName(die, 0))
            if ((!name || std::strcmp(name, publicName) != 0) && function.name != publicName)
                function.displayName = publicName;
        out.functions.push_back(std::move(function));
    }

    // Many variables share a type, so its text, size and class are worked out once per scan.
    std::unordered_map<uint32_t, SScannedVariable> typeOf;  // by type offset: text, size and class
    for (const SDie& die : m_variables) {
        // A variable without a location is a declaration and has no storage to list.
        if (!die.location.present)
            continue;
        CLocationListChecker checker(m_context, die.location);
        checker.Run();
        // Only a location that comes to a fixed address makes a global variable for the list.
        if (checker.GetKind() != CLocationChecker::KIND_ADDRESS)
            continue;
        SScannedVariable variable;
        const char* name = VariableName(die, 0);
        if (const SDie* type = VariableType(die, 0)) {
            auto found = typeOf.find(type->offset);
            if (found == typeOf.end()) {
                SScannedVariable typed;
                STypeText text;
                typed.typed = TypeText(type, &text, 0);
                typed.item.typeText = std::move(text.text);
                typed.item.size = TypeSize(type, 0);
                typed.item.valueClass = TypeClass(type, 0);
                found = typeOf.emplace(type->offset, std::move(typed)).first;
            }
            // Copies the type's result first and fills in the variable's own fields afterwards;
            // the other way round the copy would overwrite them.
            variable = found->second;
        }
        // An unnamed variable is passed on as well, because its type text still carries over to
        // later items in CSymbolCollector::TakeScanned.
        variable.named = name != nullptr;
        variable.item.name = name ? name : "";
        variable.item.address = checker.GetValue();
        variable.item.hasEntry = true;
        out.variables.push_back(std::move(variable));
    }

    for (const SDie& die : m_labels) {
        if (!die.name)
            continue;
        uint32_t address = die.lowAddress;
        // A low address is taken as it is, even when it is 0, which is why its presence has a flag
        // of its own. Without one, the location expression has to come to an address.
        if (!die.hasLowAddress) {
            if (!die.location.present)
                continue;
            CLocationChecker checker(m_context, die.location);
            checker.RunExpression();
            if (checker.GetKind() != CLocationChecker::KIND_ADDRESS)
                continue;
            address = checker.GetValue();
        }
        // hasEntry, size and valueClass keep their defaults, as labels are reported without an
        // entry.
        SIndexedSymbol label;
        label.address = address;
        label.name = die.name;
        out.labels.push_back(std::move(label));
    }
}

}  // namespace

// Returns true with the unit's symbols in out, or false with out empty, which tells the caller to
// go through the entries. The unit's own state is not changed here.
bool ScanUnitSymbols(CCompilationUnitList& units, int32_t unitIndex, SUnitSymbols& out,
                     CSymbolScanCache& cache)
{
    out = SUnitSymbols();
    if (unitIndex < 0 || unitIndex >= units.GetCount())
        return false;
    CCompilationUnit& unit = units[unitIndex];
    if (!unit.IsDeferred() || unit.state != CCompilationUnit::STATE_DEFERRED)
        return false;
    // A unit without children passes in any language, as it has no entries that would need
    // language rules.
    if (unit.compileUnitHasChildren && !IsC(unit.compileUnit.language))
        return false;
    const CAbbreviationEntryList* table =
        units.GetAbbreviations().FindAbbreviationTable(unit.abbreviationOffset);
    if (!table)
        return false;
    try {
        const CSectionData& info = units.GetInfoSection();
        CMemoryReader bytes(units.GetDecoders(), info.GetData(), info.GetSize());
        bytes.SetPosition(unit.unitOffset + kUnitHeaderSize);
        // The length field does not count its own 4 bytes, so 11 - 4 = 7 header bytes lie inside
        // unitLength: a length of 107 leaves a window of 100 bytes of entries.
        CAttributeReader reader(bytes, unit.unitLength - 7, &units.GetLineInformation(),
                                units.GetLocSection(), units.GetRangesSection(), units.GetStrSection(),
                                units.GetMacinfoSection(), &unit);
        // Starts where the children of the compile-unit entry begin, as Walk expects; the
        // compile-unit entry itself is not read again.
        reader.SetPosition(unit.resumePosition);
        CUnitScan scan(units, unit, reader, *table, cache);
        scan.Walk();
        scan.Report(out);
    } catch (const SLeaveToEntries&) {
        // Report may already have added items when it gives up. They must go, or the entry reports
        // would list them a second time.
        out = SUnitSymbols();
        // Data that cannot be read is no error to the caller here: the unit falls to the entries,
        // which judge it themselves.
        return false;
    } catch (const CError&) {
        out = SUnitSymbols();
        return false;
    }
    return true;
}
