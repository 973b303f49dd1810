/*
 * Fills debug-entry objects from DWARF attributes and ties them to one another. A SetAttribute
 * call takes one attribute code with its form and stores the value in a field, or passes it to
 * SkipAttribute so that the reader stays in step with the data. References to other entries are
 * kept as offsets at that point, since the target may come later in the section. Link first runs
 * the base class Link and then turns those offsets into entry pointers through the position list.
 * Resolve checks or derives what needs the children or the unit's own data, so it belongs after
 * the other two steps.
 */
#include "debuginfo/Entries.h"

#include "debuginfo/CompilationUnit.h"

namespace {

// The values are fixed by the DWARF format and are compared with codes taken from the debug data,
// so they must not be renumbered. The order of the lines has no meaning.
enum : uint32_t {
    DW_AT_sibling = 0x01,
    DW_AT_location = 0x02,
    DW_AT_name = 0x03,
    DW_AT_byte_size = 0x0B,
    DW_AT_bit_offset = 0x0C,
    DW_AT_bit_size = 0x0D,
    DW_AT_stmt_list = 0x10,
    DW_AT_low_pc = 0x11,
    DW_AT_high_pc = 0x12,
    DW_AT_language = 0x13,
    DW_AT_comp_dir = 0x1B,
    DW_AT_const_value = 0x1C,
    DW_AT_containing_type = 0x1D,
    DW_AT_inline = 0x20,
    DW_AT_producer = 0x25,
    DW_AT_prototyped = 0x27,
    DW_AT_return_addr = 0x2A,
    DW_AT_upper_bound = 0x2F,
    DW_AT_abstract_origin = 0x31,
    DW_AT_accessibility = 0x32,
    DW_AT_artificial = 0x34,
    DW_AT_count = 0x37,
    DW_AT_data_member_location = 0x38,
    DW_AT_decl_file = 0x3A,
    DW_AT_decl_line = 0x3B,
    DW_AT_declaration = 0x3C,
    DW_AT_encoding = 0x3E,
    DW_AT_external = 0x3F,
    DW_AT_frame_base = 0x40,
    DW_AT_macro_info = 0x43,
    DW_AT_specification = 0x47,
    DW_AT_import = 0x18,
    DW_AT_type = 0x49,
    DW_AT_use_location = 0x4A,
    DW_AT_virtuality = 0x4C,
    DW_AT_vtable_elem_location = 0x4D,
    DW_AT_entry_pc = 0x52,
    DW_AT_ranges = 0x55,
    DW_AT_call_file = 0x58,
    DW_AT_call_line = 0x59,
    DW_AT_linkage_name = 0x6E,
    // A vendor code for the mangled name, in use before DWARF gave it the standard code 0x6E.
    // Functions and variables accept both and store them in the same field, so if an entry carries
    // both, the one read last stays.
    DW_AT_MIPS_linkage_name = 0x2007,
};

// A flag: DW_FORM_flag, or the value-less flag_present that some producers write for true.
uint8_t ReadFlag(CAttributeReader& reader, uint32_t form)
{
    // This form takes up no bytes in the entry, so the reader must not be touched. Reading a byte
    // here would shift the attributes that follow.
    if (form == DW_FORM_flag_present)
        return 1;
    return reader.ReadFlagForm(form);
}

// For attributes that may hold either a single expression or a reference to a location list, as
// with a variable that moves between registers and the stack.
void ReadLocation(CAttributeReader& reader, uint32_t form, SKeptLocation& out)
{
    reader.ReadLocationOrList(form, out);
    // Set once the read has returned. It tells an attribute that is there but has an empty
    // expression, which DWARF uses for a value that was optimized away, from an attribute that was
    // not given.
    out.present = true;
}

// The variant for attributes that hold one expression and no list; labels use it.
void ReadExpression(CAttributeReader& reader, uint32_t form, SKeptLocation& out)
{
    reader.ReadLocationExpression(form, out);
    out.present = true;
}

// Used where the expression describes a place relative to something else, such as a member inside
// its object or a slot in a virtual table, and not the address of a variable.
void ReadExpressionFromZero(CAttributeReader& reader, uint32_t form, SKeptLocation& out)
{
    reader.ReadLocationExpressionFromZero(form, out);
    out.present = true;
}

// Tells a bound written as a plain number from one given as a block or a reference. ReadConstant
// relies on this test having passed.
bool IsConstantForm(uint32_t form)
{
    return form == DW_FORM_data1 || form == DW_FORM_data2 || form == DW_FORM_data4 || form == DW_FORM_udata ||
        form == DW_FORM_sdata;
}

uint32_t ReadConstant(CAttributeReader& reader, uint32_t form)
{
    // The signed form needs its own reader call, and the cast keeps the bit pattern: a stored -1
    // comes back as 0xFFFFFFFF.
    return form == DW_FORM_sdata ? static_cast<uint32_t>(reader.ReadSignedForm(form))
                                 : reader.ReadUnsignedForm(form);
}

// The bit offset of a bit field: a byte, or a signed number for the fields that compilers place
// across the end of their storage unit (kept in 8 bits; such a field is not cut out).
uint8_t ReadBitOffset(CAttributeReader& reader, uint32_t form)
{
    // The cast wraps negative numbers: -3 is kept as 253, so a field that crosses its storage unit
    // shows up as a large offset.
    if (form == DW_FORM_sdata)
        return static_cast<uint8_t>(reader.ReadSignedForm(form));
    return reader.ReadData1Form(form);
}

// A signed constant; an 8-byte one keeps its low 32 bits.
int32_t ReadSignedConstant(CAttributeReader& reader, uint32_t form)
{
    // Eight bytes have to be consumed even though half of them are dropped. 0xFFFFFFFFFFFFFFFF
    // becomes -1, while 0x100000005 becomes 5.
    if (form == DW_FORM_data8)
        return static_cast<int32_t>(reader.ReadUInt64());
    return reader.ReadSignedForm(form);
}

}  // namespace

// Keeps the target's offset until Link can look it up. Nothing is searched here, so a reference to
// an entry further on in the section is as good as one to an earlier entry.
void SEntryReference::Read(CAttributeReader& reader, uint32_t form)
{
    // The low bit marks the value as an unresolved offset and keeps it nonzero even for offset 0,
    // which is stored as 1. Offset 0x2C becomes 0x59. Widening to 64 bits before the shift saves
    // the top bit of a 32-bit offset: 0x80000000 becomes 0x100000001.
    pending = uint64_t{reader.ReadReferenceOffset(form)} << 1 | 1;
}

// Turns a pending offset into an entry pointer. With a requiredTag of zero or more, a target with
// another tag is dropped and the pointer becomes null; a negative value accepts whatever entry is
// found. Users of the reference must therefore expect null even if the attribute was present.
void SEntryReference::Resolve(const CDWARFEntryPosList& positions, int requiredTag)
{
    // Attributes that were not given leave nothing to look up, which is why the Link methods can
    // call this on their references without testing first.
    if (!IsPending())
        return;
    // The shift removes the mark bit again, so 0x59 gives back offset 0x2C.
    entry = positions.FindEntryByOffset(static_cast<uint32_t>(pending >> 1));
    if (entry && requiredTag >= 0 && entry->tag != requiredTag)
        entry = nullptr;
}

// ---- Compile unit ----

void CEntryBaseCompileUnit::SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader)
{
    switch (attribute) {
    case DW_AT_sibling: sibling.Read(reader, form); break;
    case DW_AT_name: name = reader.ReadStringForm(form); break;
    case DW_AT_stmt_list: statementProgram = reader.FindStatementProgram(form); break;
    case DW_AT_low_pc: lowAddress = reader.ReadAddressForm(form); break;
    case DW_AT_high_pc: highAddress = reader.ReadAddressForm(form); break;
    case DW_AT_language: language = reader.ReadUnsignedForm(form); break;
    case DW_AT_comp_dir: compilationDirectory = reader.ReadStringForm(form); break;
    // The producer string is classified at once and the result is put on the unit, where it can be
    // used for entries read after this one. Attributes that came before it in this same entry were
    // read without that knowledge.
    case DW_AT_producer:
        producer = reader.ReadStringForm(form);
        reader.GetUnit()->producerClass = ClassifyProducer(producer);
        break;
    case DW_AT_macro_info: reader.ReadSectionSlice(form, macroInfo); break;
    case DW_AT_entry_pc: entryAddress = reader.ReadAddressForm(form); break;
    case DW_AT_ranges: reader.ReadRangesForm(form, ranges); break;
    default: reader.SkipAttribute(form); break;
    }
}

// The index from the base Link is handed back as it is; resolving references has no effect on how
// the caller moves on through the entries. The other Link methods follow the same pattern.
uint32_t CEntryBaseCompileUnit::Link(CDebugObject* newParent, CDWARFEntryPosList& positions, uint32_t index)
{
    const uint32_t next = CDWARFEntry::Link(newParent, positions, index);
    sibling.Resolve(positions);
    return next;
}

// A unit must have a line number program. The pointer is null if the attribute was absent or if
// FindStatementProgram returned null, and both cases are reported as bad data.
void CEntryBaseCompileUnit::Resolve(CCompilationUnit&)
{
    if (!statementProgram)
        throw CError(ERR_BAD_DATA);
}

// ---- Functions ----

void CEntryBaseSubProgram::SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader)
{
    switch (attribute) {
    case DW_AT_sibling: sibling.Read(reader, form); break;
    case DW_AT_name: name = reader.ReadStringForm(form); break;
    case DW_AT_low_pc: lowAddress = reader.ReadAddressForm(form); break;
    case DW_AT_high_pc: highAddress = reader.ReadAddressForm(form); break;
    case DW_AT_containing_type: containingType.Read(reader, form); break;
    case DW_AT_inline: inlineKind = reader.ReadData1Form(form); break;
    case DW_AT_prototyped: prototyped = ReadFlag(reader, form); break;
    case DW_AT_return_addr: ReadLocation(reader, form, returnAddress); break;
    case DW_AT_abstract_origin: abstractOrigin.Read(reader, form); break;
    case DW_AT_accessibility: accessibility = reader.ReadData1Form(form); break;
    case DW_AT_artificial: artificial = ReadFlag(reader, form); break;
    case DW_AT_decl_file: declFile = reader.ReadUnsignedForm(form); break;
    case DW_AT_decl_line: declLine = reader.ReadUnsignedForm(form); break;
    case DW_AT_declaration: declaration = ReadFlag(reader, form); break;
    case DW_AT_external: external = ReadFlag(reader, form); break;
    case DW_AT_frame_base: ReadLocation(reader, form, frameBase); break;
    case DW_AT_specification: specification.Read(reader, form); break;
    case DW_AT_type: type.Read(reader, form); break;
    case DW_AT_virtuality: virtuality = reader.ReadData1Form(form); break;
    case DW_AT_vtable_elem_location: ReadExpressionFromZero(reader, form, vtableElementLocation); break;
    // Both codes lead to the same field, so later code need not know which one the producer wrote.
    case DW_AT_linkage_name:
    case DW_AT_MIPS_linkage_name: linkageName = reader.ReadStringForm(form); break;
    default: reader.SkipAttribute(form); break;
    }
}

uint32_t CEntryBaseSubProgram::Link(CDebugObject* newParent, CDWARFEntryPosList& positions, uint32_t index)
{
    const uint32_t next = CDWARFEntry::Link(newParent, positions, index);
    sibling.Resolve(positions);
    containingType.Resolve(positions);
    // An origin or specification is kept just when it names another function: the abstract
    // instance of an inlined function, or the declaration that this entry defines. With another
    // tag it becomes null, so code that follows a non-null pointer can treat the target as a
    // function.
    abstractOrigin.Resolve(positions, DW_TAG_SubProgram);
    specification.Resolve(positions, DW_TAG_SubProgram);
    // No tag is asked for, because a return type can be a base type, pointer, typedef, structure
    // and so on. DWARF leaves the attribute out for a function that returns nothing.
    type.Resolve(positions);
    return next;
}

// Counts the direct children that are formal parameters. Variables, blocks and other children are
// passed over, as is the separate entry DWARF uses for an ellipsis, so f(int, char*, ...) gives 2.
// The children must be in place before this runs.
void CEntryBaseSubProgram::Resolve(CCompilationUnit&)
{
    // Starting from zero makes a repeated call give the same count instead of adding to the old
    // one.
    parameterCount = 0;
    for (int32_t k = 0; k < GetChildCount(); ++k)
        if (GetChild(k)->tag == DW_TAG_FormalParameter)
            ++parameterCount;
}

void CEntryBaseFormalParameter::SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader)
{
    switch (attribute) {
    case DW_AT_sibling: sibling.Read(reader, form); break;
    case DW_AT_location: ReadLocation(reader, form, location); break;
    case DW_AT_name: name = reader.ReadStringForm(form); break;
    case DW_AT_abstract_origin: abstractOrigin.Read(reader, form); break;
    case DW_AT_artificial: artificial = ReadFlag(reader, form); break;
    case DW_AT_decl_file: declFile = reader.ReadUnsignedForm(form); break;
    case DW_AT_decl_line: declLine = reader.ReadUnsignedForm(form); break;
    case DW_AT_type: type.Read(reader, form); break;
    // The value can come as a number, a string or a block, depending on the parameter's type, so
    // it is kept in raw form and not converted here.
    case DW_AT_const_value: reader.ReadRawForm(form, constValue); break;
    default: reader.SkipAttribute(form); break;
    }
}

uint32_t CEntryBaseFormalParameter::Link(CDebugObject* newParent, CDWARFEntryPosList& positions,
                                         uint32_t index)
{
    const uint32_t next = CDWARFEntry::Link(newParent, positions, index);
    sibling.Resolve(positions);
    // A parameter of an inlined or cloned function points to the matching parameter of the
    // abstract function. A target of another kind is dropped.
    abstractOrigin.Resolve(positions, DW_TAG_FormalParameter);
    type.Resolve(positions);
    return next;
}

void CEntryBaseTemplateTypeParameter::SetAttribute(uint32_t attribute, uint32_t form,
                                                   CAttributeReader& reader)
{
    switch (attribute) {
    case DW_AT_name: name = reader.ReadStringForm(form); break;
    case DW_AT_type: type.Read(reader, form); break;
    default: reader.SkipAttribute(form); break;
    }
}

uint32_t CEntryBaseTemplateTypeParameter::Link(CDebugObject* newParent, CDWARFEntryPosList& positions,
                                               uint32_t index)
{
    const uint32_t next = CDWARFEntry::Link(newParent, positions, index);
    type.Resolve(positions);
    return next;
}

// Unlike the constant of a variable or formal parameter, the value is read straight into a number
// through the unsigned reader.
void CEntryBaseTemplateValueParameter::SetAttribute(uint32_t attribute, uint32_t form,
                                                    CAttributeReader& reader)
{
    switch (attribute) {
    case DW_AT_const_value: constValue = reader.ReadUnsignedForm(form); break;
    case DW_AT_name: name = reader.ReadStringForm(form); break;
    case DW_AT_type: type.Read(reader, form); break;
    default: reader.SkipAttribute(form); break;
    }
}

uint32_t CEntryBaseTemplateValueParameter::Link(CDebugObject* newParent, CDWARFEntryPosList& positions,
                                                uint32_t index)
{
    const uint32_t next = CDWARFEntry::Link(newParent, positions, index);
    type.Resolve(positions);
    return next;
}

// ---- Blocks and inlined code ----

void CEntryBaseLexicalBlock::SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader)
{
    switch (attribute) {
    case DW_AT_sibling: sibling.Read(reader, form); break;
    case DW_AT_low_pc: lowAddress = reader.ReadAddressForm(form); break;
    case DW_AT_high_pc: highAddress = reader.ReadAddressForm(form); break;
    case DW_AT_ranges: reader.ReadRangesForm(form, ranges); break;
    default: reader.SkipAttribute(form); break;
    }
}

uint32_t CEntryBaseLexicalBlock::Link(CDebugObject* newParent, CDWARFEntryPosList& positions, uint32_t index)
{
    const uint32_t next = CDWARFEntry::Link(newParent, positions, index);
    sibling.Resolve(positions);
    return next;
}

// Puts the block's addresses into the form that lookups need. The unit's own entry must have been
// read first, since its low address is the base for the ranges.
void CEntryBaseLexicalBlock::Resolve(CCompilationUnit& unit)
{
    // Guarantees low <= high afterwards: a pair read as 0x120 and 0x100 is stored as 0x100 and
    // 0x120. The range list below is not reordered.
    if (highAddress < lowAddress)
        std::swap(lowAddress, highAddress);
    // Range lists hold offsets from the unit's base address.
    const uint32_t base = unit.compileUnit.lowAddress;
    // The ranges are changed in place, so this must run once per block; a second pass would add
    // the base again. With a base of 0x8000, the range 0x10 to 0x24 becomes 0x8010 to 0x8024. An
    // empty list needs no special case.
    for (SAddressRange& range : ranges) {
        range.begin += base;
        range.end += base;
    }
}

void CEntryBaseInlinedSubroutine::SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader)
{
    switch (attribute) {
    case DW_AT_sibling: sibling.Read(reader, form); break;
    case DW_AT_low_pc: lowAddress = reader.ReadAddressForm(form); break;
    case DW_AT_high_pc: highAddress = reader.ReadAddressForm(form); break;
    case DW_AT_entry_pc: entryAddress = reader.ReadAddressForm(form); break;
    case DW_AT_abstract_origin: abstractOrigin.Read(reader, form); break;
    case DW_AT_ranges: reader.ReadRangesForm(form, ranges); break;
    case DW_AT_call_file: callFile = reader.ReadUnsignedForm(form); break;
    case DW_AT_call_line: callLine = reader.ReadUnsignedForm(form); break;
    default: reader.SkipAttribute(form); break;
    }
}

uint32_t CEntryBaseInlinedSubroutine::Link(CDebugObject* newParent, CDWARFEntryPosList& positions,
                                           uint32_t index)
{
    const uint32_t next = CDWARFEntry::Link(newParent, positions, index);
    sibling.Resolve(positions);
    // The origin is the function whose body was inlined here, so a target with another tag is of
    // no use and becomes null. The call file and line describe the place of the call, not the
    // function's own declaration.
    abstractOrigin.Resolve(positions, DW_TAG_SubProgram);
    return next;
}

void CEntryBaseImport::SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader)
{
    switch (attribute) {
    case DW_AT_import: import.Read(reader, form); break;
    case DW_AT_decl_file: declFile = reader.ReadUnsignedForm(form); break;
    case DW_AT_decl_line: declLine = reader.ReadUnsignedForm(form); break;
    default: reader.SkipAttribute(form); break;
    }
}

// The imported entry may be a namespace, a type, a function or a variable, so its tag is not
// restricted.
uint32_t CEntryBaseImport::Link(CDebugObject* newParent, CDWARFEntryPosList& positions, uint32_t index)
{
    const uint32_t next = CDWARFEntry::Link(newParent, positions, index);
    import.Resolve(positions);
    return next;
}

void CEntryBaseNamespace::SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader)
{
    switch (attribute) {
    case DW_AT_sibling: sibling.Read(reader, form); break;
    case DW_AT_name: name = reader.ReadStringForm(form); break;
    case DW_AT_decl_file: declFile = reader.ReadUnsignedForm(form); break;
    case DW_AT_decl_line: declLine = reader.ReadUnsignedForm(form); break;
    default: reader.SkipAttribute(form); break;
    }
}

uint32_t CEntryBaseNamespace::Link(CDebugObject* newParent, CDWARFEntryPosList& positions, uint32_t index)
{
    const uint32_t next = CDWARFEntry::Link(newParent, positions, index);
    sibling.Resolve(positions);
    return next;
}

void CEntryBaseLabel::SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader)
{
    switch (attribute) {
    case DW_AT_location: ReadExpression(reader, form, location); break;
    case DW_AT_name: name = reader.ReadStringForm(form); break;
    case DW_AT_low_pc:
        lowAddress = reader.ReadAddressForm(form);
        // Tells a label at address 0 from one without an address, such as a label in the abstract
        // copy of an inlined function.
        hasLowAddress = true;
        break;
    case DW_AT_abstract_origin: abstractOrigin.Read(reader, form); break;
    case DW_AT_decl_file: declFile = reader.ReadUnsignedForm(form); break;
    case DW_AT_decl_line: declLine = reader.ReadUnsignedForm(form); break;
    case DW_AT_external: external = ReadFlag(reader, form); break;
    default: reader.SkipAttribute(form); break;
    }
}

uint32_t CEntryBaseLabel::Link(CDebugObject* newParent, CDWARFEntryPosList& positions, uint32_t index)
{
    const uint32_t next = CDWARFEntry::Link(newParent, positions, index);
    abstractOrigin.Resolve(positions, DW_TAG_Label);
    return next;
}

// Just the value is kept; other attributes, a name or a type included, are skipped.
void CEntryBaseConstant::SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader)
{
    if (attribute == DW_AT_const_value)
        reader.ReadRawForm(form, constValue);
    else
        reader.SkipAttribute(form);
}

void CEntryBaseVariable::SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader)
{
    switch (attribute) {
    case DW_AT_location: ReadLocation(reader, form, location); break;
    case DW_AT_name: name = reader.ReadStringForm(form); break;
    case DW_AT_const_value: reader.ReadRawForm(form, constValue); break;
    case DW_AT_abstract_origin: abstractOrigin.Read(reader, form); break;
    case DW_AT_accessibility: accessibility = reader.ReadData1Form(form); break;
    case DW_AT_artificial: artificial = ReadFlag(reader, form); break;
    case DW_AT_decl_file:
        declFile = reader.ReadUnsignedForm(form);
        // The file and line have flags of their own, so that a stored 0 can be told from an
        // attribute that was left out. An entry that refers to a declaration may omit them.
        hasDeclFile = true;
        break;
    case DW_AT_decl_line:
        declLine = reader.ReadUnsignedForm(form);
        hasDeclLine = true;
        break;
    case DW_AT_declaration: declaration = ReadFlag(reader, form); break;
    case DW_AT_external: external = ReadFlag(reader, form); break;
    case DW_AT_specification: specification.Read(reader, form); break;
    case DW_AT_type: type.Read(reader, form); break;
    case DW_AT_linkage_name:
    case DW_AT_MIPS_linkage_name: linkageName = reader.ReadStringForm(form); break;
    default: reader.SkipAttribute(form); break;
    }
}

// Sorts the specification by the kind of its target. Afterwards specification points to a variable
// or is null, and a target that is a class member is found in memberDeclaration instead.
uint32_t CEntryBaseVariable::Link(CDebugObject* newParent, CDWARFEntryPosList& positions, uint32_t index)
{
    const uint32_t next = CDWARFEntry::Link(newParent, positions, index);
    abstractOrigin.Resolve(positions, DW_TAG_Variable);
    // The definition of a static data member names the member it defines.
    specification.Resolve(positions);
    // The lookup above asks for no tag because two kinds are valid here. For "int S::count = 0;"
    // the definition can refer to the member entry inside S; asking for a variable in Resolve
    // would have lost it.
    if (specification.entry && specification.entry->tag == DW_TAG_Member) {
        // The copy has to come before the pointer is cleared, or the link to the member would be
        // gone.
        memberDeclaration = specification;
        specification.entry = nullptr;
    } else if (specification.entry && specification.entry->tag != DW_TAG_Variable) {
        // A target that is neither a member nor a variable is discarded, just as a tag mismatch is
        // in SEntryReference::Resolve.
        specification.entry = nullptr;
    }
    type.Resolve(positions);
    return next;
}

// ---- Types ----

void CEntryBaseBaseType::SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader)
{
    switch (attribute) {
    case DW_AT_name: name = reader.ReadStringForm(form); break;
    case DW_AT_byte_size: byteSize = reader.ReadUnsignedForm(form); break;
    case DW_AT_bit_offset: bitOffset = ReadBitOffset(reader, form); break;
    case DW_AT_bit_size: bitSize = reader.ReadData1Form(form); break;
    case DW_AT_encoding: encoding = reader.ReadData1Form(form); break;
    default: reader.SkipAttribute(form); break;
    }
}

// DWARF leaves out the type attribute when the qualified type is void, as in "const void", so type
// may remain unset without the data being wrong.
void CEntryBaseQualifiedType::SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader)
{
    switch (attribute) {
    case DW_AT_name: name = reader.ReadStringForm(form); break;
    case DW_AT_type: type.Read(reader, form); break;
    default: reader.SkipAttribute(form); break;
    }
}

uint32_t CEntryBaseQualifiedType::Link(CDebugObject* newParent, CDWARFEntryPosList& positions, uint32_t index)
{
    const uint32_t next = CDWARFEntry::Link(newParent, positions, index);
    type.Resolve(positions);
    return next;
}

void CEntryBasePointerType::SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader)
{
    switch (attribute) {
    case DW_AT_name: name = reader.ReadStringForm(form); break;
    case DW_AT_byte_size: byteSize = reader.ReadUnsignedForm(form); break;
    case DW_AT_type: type.Read(reader, form); break;
    default: reader.SkipAttribute(form); break;
    }
}

uint32_t CEntryBasePointerType::Link(CDebugObject* newParent, CDWARFEntryPosList& positions, uint32_t index)
{
    const uint32_t next = CDWARFEntry::Link(newParent, positions, index);
    type.Resolve(positions);
    return next;
}

// Producers may leave out the size of a pointer. Zero counts as not given and is replaced by the
// unit's address size, so addressSize must be known by now; a size that was given is kept.
void CEntryBasePointerType::Resolve(CCompilationUnit& unit)
{
    if (byteSize == 0)
        byteSize = unit.addressSize;
}

void CEntryBaseReferenceType::SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader)
{
    switch (attribute) {
    case DW_AT_byte_size: byteSize = reader.ReadUnsignedForm(form); break;
    case DW_AT_type: type.Read(reader, form); break;
    default: reader.SkipAttribute(form); break;
    }
}

uint32_t CEntryBaseReferenceType::Link(CDebugObject* newParent, CDWARFEntryPosList& positions, uint32_t index)
{
    const uint32_t next = CDWARFEntry::Link(newParent, positions, index);
    type.Resolve(positions);
    return next;
}

void CEntryBasePointerToMemberType::SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader)
{
    switch (attribute) {
    case DW_AT_byte_size: byteSize = reader.ReadUnsignedForm(form); break;
    case DW_AT_containing_type: containingType.Read(reader, form); break;
    case DW_AT_type: type.Read(reader, form); break;
    case DW_AT_use_location: ReadExpressionFromZero(reader, form, useLocation); break;
    default: reader.SkipAttribute(form); break;
    }
}

uint32_t CEntryBasePointerToMemberType::Link(CDebugObject* newParent, CDWARFEntryPosList& positions,
                                             uint32_t index)
{
    const uint32_t next = CDWARFEntry::Link(newParent, positions, index);
    // For "int S::*" the containing type is S and the type is int. Neither lookup restricts the
    // tag.
    containingType.Resolve(positions);
    type.Resolve(positions);
    return next;
}

// Applies the same rule as for plain pointers: a size of 0 becomes the address size, and an
// explicit size is left alone.
void CEntryBasePointerToMemberType::Resolve(CCompilationUnit& unit)
{
    if (byteSize == 0)
        byteSize = unit.addressSize;
}

void CEntryBaseTypeDef::SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader)
{
    switch (attribute) {
    case DW_AT_name: name = reader.ReadStringForm(form); break;
    case DW_AT_accessibility: accessibility = reader.ReadData1Form(form); break;
    case DW_AT_decl_file: declFile = reader.ReadUnsignedForm(form); break;
    case DW_AT_decl_line: declLine = reader.ReadUnsignedForm(form); break;
    case DW_AT_type: type.Read(reader, form); break;
    default: reader.SkipAttribute(form); break;
    }
}

uint32_t CEntryBaseTypeDef::Link(CDebugObject* newParent, CDWARFEntryPosList& positions, uint32_t index)
{
    const uint32_t next = CDWARFEntry::Link(newParent, positions, index);
    type.Resolve(positions);
    return next;
}

void CEntryBaseEnumerationType::SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader)
{
    switch (attribute) {
    case DW_AT_sibling: sibling.Read(reader, form); break;
    case DW_AT_name: name = reader.ReadStringForm(form); break;
    case DW_AT_byte_size: byteSize = reader.ReadData1Form(form); break;
    case DW_AT_accessibility: accessibility = reader.ReadData1Form(form); break;
    case DW_AT_decl_file: declFile = reader.ReadUnsignedForm(form); break;
    case DW_AT_decl_line: declLine = reader.ReadUnsignedForm(form); break;
    default: reader.SkipAttribute(form); break;
    }
}

uint32_t CEntryBaseEnumerationType::Link(CDebugObject* newParent, CDWARFEntryPosList& positions,
                                         uint32_t index)
{
    const uint32_t next = CDWARFEntry::Link(newParent, positions, index);
    sibling.Resolve(positions);
    return next;
}

void CEntryBaseEnumerator::SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader)
{
    switch (attribute) {
    case DW_AT_name: name = reader.ReadStringForm(form); break;
    // Enumerators can be negative, so the value goes through the signed reader, which also accepts
    // the 8-byte form and keeps its low 32 bits.
    case DW_AT_const_value: constValue = ReadSignedConstant(reader, form); break;
    case DW_AT_decl_file: declFile = reader.ReadUnsignedForm(form); break;
    case DW_AT_decl_line: declLine = reader.ReadUnsignedForm(form); break;
    default: reader.SkipAttribute(form); break;
    }
}

void CEntryBaseArrayType::SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader)
{
    switch (attribute) {
    case DW_AT_sibling: sibling.Read(reader, form); break;
    case DW_AT_type: type.Read(reader, form); break;
    default: reader.SkipAttribute(form); break;
    }
}

uint32_t CEntryBaseArrayType::Link(CDebugObject* newParent, CDWARFEntryPosList& positions, uint32_t index)
{
    const uint32_t next = CDWARFEntry::Link(newParent, positions, index);
    sibling.Resolve(positions);
    type.Resolve(positions);
    return next;
}

// The dimensions of an array are its children, one subrange for each: "int a[3][4]" has two, so
// dimensionCount is 2. A child with another tag is reported as bad data, and an array without
// children ends up with 0 dimensions.
void CEntryBaseArrayType::Resolve(CCompilationUnit&)
{
    dimensionCount = 0;
    for (int32_t k = 0; k < GetChildCount(); ++k) {
        if (GetChild(k)->tag != DW_TAG_SubRangeType)
            throw CError(ERR_BAD_DATA);
        ++dimensionCount;
    }
}

// Works out the element count from either attribute, in whatever order the producer wrote them. A
// count of 0 also stands for "not known yet", which the upper bound case relies on.
void CEntryBaseSubRangeType::SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader)
{
    switch (attribute) {
    case DW_AT_type: type.Read(reader, form); break;
    case DW_AT_upper_bound:
    case DW_AT_count:
        // A bound computed at run time (an expression block, or a reference to the variable
        // that holds it) leaves the count unknown.
        if (!IsConstantForm(form)) {
            // The value must still be consumed. The flag is needed besides the zero count, as it
            // stops a constant upper bound that comes later from filling the count in.
            reader.SkipAttribute(form);
            variableBound = true;
            count = 0;
            break;
        }
        // An explicit count overwrites one derived from an upper bound, and the test below keeps a
        // nonzero count from being replaced when the bound comes second.
        if (attribute == DW_AT_count) {
            count = ReadConstant(reader, form);
        } else {
            upperBound = ReadConstant(reader, form);
            // Bounds are inclusive and the lower bound is taken as 0, so an upper bound of 9 gives
            // 10 elements.
            if (count == 0 && !variableBound)
                count = upperBound + 1;
        }
        break;
    default: reader.SkipAttribute(form); break;
    }
}

uint32_t CEntryBaseSubRangeType::Link(CDebugObject* newParent, CDWARFEntryPosList& positions, uint32_t index)
{
    const uint32_t next = CDWARFEntry::Link(newParent, positions, index);
    type.Resolve(positions);
    return next;
}

void CEntryBaseSubroutineType::SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader)
{
    switch (attribute) {
    case DW_AT_sibling: sibling.Read(reader, form); break;
    case DW_AT_prototyped: prototyped = ReadFlag(reader, form); break;
    case DW_AT_type: type.Read(reader, form); break;
    default: reader.SkipAttribute(form); break;
    }
}

uint32_t CEntryBaseSubroutineType::Link(CDebugObject* newParent, CDWARFEntryPosList& positions,
                                        uint32_t index)
{
    const uint32_t next = CDWARFEntry::Link(newParent, positions, index);
    sibling.Resolve(positions);
    type.Resolve(positions);
    return next;
}

void CEntryBaseAggregateType::SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader)
{
    switch (attribute) {
    case DW_AT_sibling: sibling.Read(reader, form); break;
    case DW_AT_name: name = reader.ReadStringForm(form); break;
    case DW_AT_byte_size: byteSize = reader.ReadUnsignedForm(form); break;
    case DW_AT_containing_type: containingType.Read(reader, form); break;
    case DW_AT_abstract_origin:
        // The same class handles more than one kind of aggregate, so tag must be set before
        // attributes are read. For the other kinds the origin is skipped, and the reference has
        // nothing for Link to resolve.
        if (tag == DW_TAG_StructureType)
            abstractOrigin.Read(reader, form);
        else
            reader.SkipAttribute(form);
        break;
    case DW_AT_accessibility: accessibility = reader.ReadData1Form(form); break;
    case DW_AT_decl_file: declFile = reader.ReadUnsignedForm(form); break;
    case DW_AT_decl_line: declLine = reader.ReadUnsignedForm(form); break;
    case DW_AT_declaration: declaration = ReadFlag(reader, form); break;
    case DW_AT_specification: specification.Read(reader, form); break;
    default: reader.SkipAttribute(form); break;
    }
}

uint32_t CEntryBaseAggregateType::Link(CDebugObject* newParent, CDWARFEntryPosList& positions, uint32_t index)
{
    const uint32_t next = CDWARFEntry::Link(newParent, positions, index);
    sibling.Resolve(positions);
    containingType.Resolve(positions);
    abstractOrigin.Resolve(positions, DW_TAG_StructureType);
    // The declaration must be of the same kind as this entry: a structure completes a structure
    // declaration. Otherwise the pointer becomes null.
    specification.Resolve(positions, tag);
    return next;
}

// An inheritance entry stands for one base class: type names the base, and the location says where
// that part lies within the derived object.
void CEntryBaseInheritance::SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader)
{
    switch (attribute) {
    case DW_AT_accessibility: accessibility = reader.ReadData1Form(form); break;
    case DW_AT_data_member_location: ReadExpressionFromZero(reader, form, dataMemberLocation); break;
    case DW_AT_virtuality: virtuality = reader.ReadData1Form(form); break;
    case DW_AT_type: type.Read(reader, form); break;
    default: reader.SkipAttribute(form); break;
    }
}

uint32_t CEntryBaseInheritance::Link(CDebugObject* newParent, CDWARFEntryPosList& positions, uint32_t index)
{
    const uint32_t next = CDWARFEntry::Link(newParent, positions, index);
    type.Resolve(positions);
    return next;
}

void CEntryBaseAccessDeclaration::SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader)
{
    switch (attribute) {
    case DW_AT_name: name = reader.ReadStringForm(form); break;
    case DW_AT_accessibility: accessibility = reader.ReadData1Form(form); break;
    default: reader.SkipAttribute(form); break;
    }
}

void CEntryBaseMember::SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader)
{
    switch (attribute) {
    case DW_AT_name: name = reader.ReadStringForm(form); break;
    case DW_AT_byte_size: byteSize = reader.ReadUnsignedForm(form); break;
    // For a bit field, byteSize is the size of the storage unit and the bit offset and size place
    // the field within it. The offset may have wrapped from a negative number, as described at
    // ReadBitOffset.
    case DW_AT_bit_offset: bitOffset = ReadBitOffset(reader, form); break;
    case DW_AT_bit_size: bitSize = reader.ReadData1Form(form); break;
    case DW_AT_accessibility: accessibility = reader.ReadData1Form(form); break;
    case DW_AT_artificial: artificial = ReadFlag(reader, form); break;
    case DW_AT_data_member_location: ReadExpressionFromZero(reader, form, dataMemberLocation); break;
    case DW_AT_decl_file: declFile = reader.ReadUnsignedForm(form); break;
    case DW_AT_decl_line: declLine = reader.ReadUnsignedForm(form); break;
    case DW_AT_declaration: declaration = ReadFlag(reader, form); break;
    case DW_AT_external: external = ReadFlag(reader, form); break;
    case DW_AT_type: type.Read(reader, form); break;
    default: reader.SkipAttribute(form); break;
    }
}

uint32_t CEntryBaseMember::Link(CDebugObject* newParent, CDWARFEntryPosList& positions, uint32_t index)
{
    const uint32_t next = CDWARFEntry::Link(newParent, positions, index);
    type.Resolve(positions);
    return next;
}
