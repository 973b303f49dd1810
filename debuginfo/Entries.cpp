#include "debuginfo/Entries.h"

#include "debuginfo/CompilationUnit.h"

namespace {

enum : uint32_t {
    DW_AT_sibling = 0x01,
    DW_AT_name = 0x03,
    DW_AT_stmt_list = 0x10,
    DW_AT_low_pc = 0x11,
    DW_AT_high_pc = 0x12,
    DW_AT_language = 0x13,
    DW_AT_comp_dir = 0x1B,
    DW_AT_producer = 0x25,
    DW_AT_macro_info = 0x43,
    DW_AT_entry_pc = 0x52,
    DW_AT_ranges = 0x55,
};

}  // namespace

void CEntryBaseCompileUnit::SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader)
{
    switch (attribute) {
    case DW_AT_sibling:
        sibling = reader.ReadReferenceOffset(form);
        break;
    case DW_AT_name:
        name = reader.ReadStringForm(form);
        break;
    case DW_AT_stmt_list:
        statementProgram = reader.FindStatementProgram(form);
        break;
    case DW_AT_low_pc:
        lowAddress = reader.ReadAddressForm(form);
        break;
    case DW_AT_high_pc:
        highAddress = reader.ReadAddressForm(form);
        break;
    case DW_AT_language:
        language = reader.ReadUnsignedForm(form);
        break;
    case DW_AT_comp_dir:
        compilationDirectory = reader.ReadStringForm(form);
        break;
    case DW_AT_producer:
        producer = reader.ReadStringForm(form);
        reader.GetUnit()->producerClass = ClassifyProducer(producer);
        break;
    case DW_AT_macro_info:
        reader.ReadSectionSlice(form, macroInfo);
        break;
    case DW_AT_entry_pc:
        entryAddress = reader.ReadAddressForm(form);
        break;
    case DW_AT_ranges:
        reader.ReadRangesForm(form, ranges);
        break;
    default:
        reader.SkipAttribute(form);
        break;
    }
}

void CEntryBaseCompileUnit::Resolve(CCompilationUnit&)
{
    if (!statementProgram)
        throw CError(ERR_BAD_DATA);
}
