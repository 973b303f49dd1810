#pragma once
// The entry classes of the debug-object model: one class per DWARF tag that the debugger knows, in
// front of each its parsing base (CEntryBase<X>) that reads the DIE's attributes. The compilation
// units keep the entries of each class in a list of their own.
//
// The parsing bases below keep no attributes yet except for the compile unit: they consume each
// attribute value with SkipAttribute, which keeps the entry reader in step. The scope, function,
// variable and type classes add their attributes and query operations on these bases.

#include "debuginfo/AttributeReader.h"
#include "debuginfo/DebugObject.h"
#include "debuginfo/Producer.h"

#include <cstdint>

class CStatementProgram;

// DWARF tags with a class of their own.
enum EDwarfTag : uint32_t {
    DW_TAG_ArrayType = 0x01,
    DW_TAG_ClassType = 0x02,
    DW_TAG_EnumerationType = 0x04,
    DW_TAG_FormalParameter = 0x05,
    DW_TAG_ImportedDeclaration = 0x08,
    DW_TAG_Label = 0x0A,
    DW_TAG_LexicalBlock = 0x0B,
    DW_TAG_Member = 0x0D,
    DW_TAG_PointerType = 0x0F,
    DW_TAG_ReferenceType = 0x10,
    DW_TAG_CompileUnit = 0x11,
    DW_TAG_StructureType = 0x13,
    DW_TAG_SubroutineType = 0x15,
    DW_TAG_TypeDef = 0x16,
    DW_TAG_UnionType = 0x17,
    DW_TAG_UnspecifiedParameters = 0x18,
    DW_TAG_Inheritance = 0x1C,
    DW_TAG_InlinedSubroutine = 0x1D,
    DW_TAG_PointerToMemberType = 0x1F,
    DW_TAG_SubRangeType = 0x21,
    DW_TAG_AccessDeclaration = 0x23,
    DW_TAG_BaseType = 0x24,
    DW_TAG_ConstType = 0x26,
    DW_TAG_Constant = 0x27,
    DW_TAG_Enumerator = 0x28,
    DW_TAG_SubProgram = 0x2E,
    DW_TAG_TemplateTypeParameter = 0x2F,
    DW_TAG_TemplateValueParameter = 0x30,
    DW_TAG_Variable = 0x34,
    DW_TAG_VolatileType = 0x35,
    DW_TAG_Namespace = 0x39,
    DW_TAG_ImportedModule = 0x3A,
    DW_TAG_Unsupported = 0x44,
};

// The parsing base every entry class starts from: attributes it does not keep are skipped.
class CEntryParsingBase : public CDWARFEntry {
public:
    CEntryParsingBase(int tag, bool hasChildren) : CDWARFEntry(tag, hasChildren) {}

    void SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader)
    {
        (void)attribute;
        reader.SkipAttribute(form);
    }
};

// The root of all entry trees: its children are the top-level entries of every unit.
class CEntryRoot : public CDWARFEntry {
public:
    CEntryRoot() : CDWARFEntry(0, true) { parent = nullptr; }
};

// Every DIE whose tag has no class; its objects carry tag 0x44 whatever the DIE's tag was.
class CEntryUnsupported : public CEntryParsingBase {
public:
    explicit CEntryUnsupported(bool hasChildren) : CEntryParsingBase(DW_TAG_Unsupported, hasChildren) {}
};

class CEntryBaseCompileUnit : public CDWARFEntry {
public:
    explicit CEntryBaseCompileUnit(bool hasChildren) : CDWARFEntry(DW_TAG_CompileUnit, hasChildren) {}

    void SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader);
    // A unit without a statement program cannot map its code to lines: CError 9.
    void Resolve(CCompilationUnit& unit) override;

    uint32_t sibling = 0;
    const char* name = nullptr;
    CStatementProgram* statementProgram = nullptr;
    uint32_t lowAddress = 0;
    uint32_t highAddress = 0;
    uint32_t language = 0;
    const char* compilationDirectory = nullptr;
    const char* producer = nullptr;
    SSectionSlice macroInfo;
    uint32_t entryAddress = 0;
    CAddressRangeList ranges;
    // The unit that embeds this entry.
    CCompilationUnit* unit = nullptr;
};

class CEntryCompileUnit : public CEntryBaseCompileUnit {
public:
    using CEntryBaseCompileUnit::CEntryBaseCompileUnit;

    uint32_t GetLowAddress() override { return lowAddress; }
    uint32_t GetSize() override { return highAddress - lowAddress; }
};

class CEntryBaseSubProgram : public CEntryParsingBase {
public:
    explicit CEntryBaseSubProgram(bool hasChildren) : CEntryParsingBase(DW_TAG_SubProgram, hasChildren) {}
};
class CEntrySubProgram : public CEntryBaseSubProgram {
public:
    using CEntryBaseSubProgram::CEntryBaseSubProgram;
};

class CEntryBaseFormalParameter : public CEntryParsingBase {
public:
    explicit CEntryBaseFormalParameter(bool hasChildren) : CEntryParsingBase(DW_TAG_FormalParameter, hasChildren) {}
};
class CEntryFormalParameter : public CEntryBaseFormalParameter {
public:
    using CEntryBaseFormalParameter::CEntryBaseFormalParameter;
};

class CEntryBaseUnspecifiedParameters : public CEntryParsingBase {
public:
    explicit CEntryBaseUnspecifiedParameters(bool hasChildren) : CEntryParsingBase(DW_TAG_UnspecifiedParameters, hasChildren) {}
};
class CEntryUnspecifiedParameters : public CEntryBaseUnspecifiedParameters {
public:
    using CEntryBaseUnspecifiedParameters::CEntryBaseUnspecifiedParameters;
};

class CEntryBaseTemplateTypeParameter : public CEntryParsingBase {
public:
    explicit CEntryBaseTemplateTypeParameter(bool hasChildren) : CEntryParsingBase(DW_TAG_TemplateTypeParameter, hasChildren) {}
};
class CEntryTemplateTypeParameter : public CEntryBaseTemplateTypeParameter {
public:
    using CEntryBaseTemplateTypeParameter::CEntryBaseTemplateTypeParameter;
};

class CEntryBaseTemplateValueParameter : public CEntryParsingBase {
public:
    explicit CEntryBaseTemplateValueParameter(bool hasChildren) : CEntryParsingBase(DW_TAG_TemplateValueParameter, hasChildren) {}
};
class CEntryTemplateValueParameter : public CEntryBaseTemplateValueParameter {
public:
    using CEntryBaseTemplateValueParameter::CEntryBaseTemplateValueParameter;
};

class CEntryBaseLexicalBlock : public CEntryParsingBase {
public:
    explicit CEntryBaseLexicalBlock(bool hasChildren) : CEntryParsingBase(DW_TAG_LexicalBlock, hasChildren) {}
};
class CEntryLexicalBlock : public CEntryBaseLexicalBlock {
public:
    using CEntryBaseLexicalBlock::CEntryBaseLexicalBlock;
};

class CEntryBaseImportedDeclaration : public CEntryParsingBase {
public:
    explicit CEntryBaseImportedDeclaration(bool hasChildren) : CEntryParsingBase(DW_TAG_ImportedDeclaration, hasChildren) {}
};
class CEntryImportedDeclaration : public CEntryBaseImportedDeclaration {
public:
    using CEntryBaseImportedDeclaration::CEntryBaseImportedDeclaration;
};

class CEntryBaseLabel : public CEntryParsingBase {
public:
    explicit CEntryBaseLabel(bool hasChildren) : CEntryParsingBase(DW_TAG_Label, hasChildren) {}
};
class CEntryLabel : public CEntryBaseLabel {
public:
    using CEntryBaseLabel::CEntryBaseLabel;
};

class CEntryBaseConstant : public CEntryParsingBase {
public:
    explicit CEntryBaseConstant(bool hasChildren) : CEntryParsingBase(DW_TAG_Constant, hasChildren) {}
};
class CEntryConstant : public CEntryBaseConstant {
public:
    using CEntryBaseConstant::CEntryBaseConstant;
};

class CEntryBaseVariable : public CEntryParsingBase {
public:
    explicit CEntryBaseVariable(bool hasChildren) : CEntryParsingBase(DW_TAG_Variable, hasChildren) {}
};
class CEntryVariable : public CEntryBaseVariable {
public:
    using CEntryBaseVariable::CEntryBaseVariable;
};

class CEntryBaseBaseType : public CEntryParsingBase {
public:
    explicit CEntryBaseBaseType(bool hasChildren) : CEntryParsingBase(DW_TAG_BaseType, hasChildren) {}
};
class CEntryBaseType : public CEntryBaseBaseType {
public:
    using CEntryBaseBaseType::CEntryBaseBaseType;
};

class CEntryBaseConstType : public CEntryParsingBase {
public:
    explicit CEntryBaseConstType(bool hasChildren) : CEntryParsingBase(DW_TAG_ConstType, hasChildren) {}
};
class CEntryConstType : public CEntryBaseConstType {
public:
    using CEntryBaseConstType::CEntryBaseConstType;
};

class CEntryBasePointerType : public CEntryParsingBase {
public:
    explicit CEntryBasePointerType(bool hasChildren) : CEntryParsingBase(DW_TAG_PointerType, hasChildren) {}
};
class CEntryPointerType : public CEntryBasePointerType {
public:
    using CEntryBasePointerType::CEntryBasePointerType;
};

class CEntryBaseReferenceType : public CEntryParsingBase {
public:
    explicit CEntryBaseReferenceType(bool hasChildren) : CEntryParsingBase(DW_TAG_ReferenceType, hasChildren) {}
};
class CEntryReferenceType : public CEntryBaseReferenceType {
public:
    using CEntryBaseReferenceType::CEntryBaseReferenceType;
};

class CEntryBaseVolatileType : public CEntryParsingBase {
public:
    explicit CEntryBaseVolatileType(bool hasChildren) : CEntryParsingBase(DW_TAG_VolatileType, hasChildren) {}
};
class CEntryVolatileType : public CEntryBaseVolatileType {
public:
    using CEntryBaseVolatileType::CEntryBaseVolatileType;
};

class CEntryBaseTypeDef : public CEntryParsingBase {
public:
    explicit CEntryBaseTypeDef(bool hasChildren) : CEntryParsingBase(DW_TAG_TypeDef, hasChildren) {}
};
class CEntryTypeDef : public CEntryBaseTypeDef {
public:
    using CEntryBaseTypeDef::CEntryBaseTypeDef;
};

class CEntryBaseEnumerationType : public CEntryParsingBase {
public:
    explicit CEntryBaseEnumerationType(bool hasChildren) : CEntryParsingBase(DW_TAG_EnumerationType, hasChildren) {}
};
class CEntryEnumerationType : public CEntryBaseEnumerationType {
public:
    using CEntryBaseEnumerationType::CEntryBaseEnumerationType;
};

class CEntryBaseEnumerator : public CEntryParsingBase {
public:
    explicit CEntryBaseEnumerator(bool hasChildren) : CEntryParsingBase(DW_TAG_Enumerator, hasChildren) {}
};
class CEntryEnumerator : public CEntryBaseEnumerator {
public:
    using CEntryBaseEnumerator::CEntryBaseEnumerator;
};

class CEntryBaseArrayType : public CEntryParsingBase {
public:
    explicit CEntryBaseArrayType(bool hasChildren) : CEntryParsingBase(DW_TAG_ArrayType, hasChildren) {}
};
class CEntryArrayType : public CEntryBaseArrayType {
public:
    using CEntryBaseArrayType::CEntryBaseArrayType;
};

class CEntryBaseSubRangeType : public CEntryParsingBase {
public:
    explicit CEntryBaseSubRangeType(bool hasChildren) : CEntryParsingBase(DW_TAG_SubRangeType, hasChildren) {}
};
class CEntrySubRangeType : public CEntryBaseSubRangeType {
public:
    using CEntryBaseSubRangeType::CEntryBaseSubRangeType;
};

class CEntryBaseSubroutineType : public CEntryParsingBase {
public:
    explicit CEntryBaseSubroutineType(bool hasChildren) : CEntryParsingBase(DW_TAG_SubroutineType, hasChildren) {}
};
class CEntrySubroutineType : public CEntryBaseSubroutineType {
public:
    using CEntryBaseSubroutineType::CEntryBaseSubroutineType;
};

class CEntryBaseInlinedSubroutine : public CEntryParsingBase {
public:
    explicit CEntryBaseInlinedSubroutine(bool hasChildren) : CEntryParsingBase(DW_TAG_InlinedSubroutine, hasChildren) {}
};
class CEntryInlinedSubroutine : public CEntryBaseInlinedSubroutine {
public:
    using CEntryBaseInlinedSubroutine::CEntryBaseInlinedSubroutine;
};

class CEntryBaseStructureType : public CEntryParsingBase {
public:
    explicit CEntryBaseStructureType(bool hasChildren) : CEntryParsingBase(DW_TAG_StructureType, hasChildren) {}
};
class CEntryStructureType : public CEntryBaseStructureType {
public:
    using CEntryBaseStructureType::CEntryBaseStructureType;
};

class CEntryBaseUnionType : public CEntryParsingBase {
public:
    explicit CEntryBaseUnionType(bool hasChildren) : CEntryParsingBase(DW_TAG_UnionType, hasChildren) {}
};
class CEntryUnionType : public CEntryBaseUnionType {
public:
    using CEntryBaseUnionType::CEntryBaseUnionType;
};

class CEntryBaseClassType : public CEntryParsingBase {
public:
    explicit CEntryBaseClassType(bool hasChildren) : CEntryParsingBase(DW_TAG_ClassType, hasChildren) {}
};
class CEntryClassType : public CEntryBaseClassType {
public:
    using CEntryBaseClassType::CEntryBaseClassType;
};

class CEntryBaseInheritance : public CEntryParsingBase {
public:
    explicit CEntryBaseInheritance(bool hasChildren) : CEntryParsingBase(DW_TAG_Inheritance, hasChildren) {}
};
class CEntryInheritance : public CEntryBaseInheritance {
public:
    using CEntryBaseInheritance::CEntryBaseInheritance;
};

class CEntryBaseAccessDeclaration : public CEntryParsingBase {
public:
    explicit CEntryBaseAccessDeclaration(bool hasChildren) : CEntryParsingBase(DW_TAG_AccessDeclaration, hasChildren) {}
};
class CEntryAccessDeclaration : public CEntryBaseAccessDeclaration {
public:
    using CEntryBaseAccessDeclaration::CEntryBaseAccessDeclaration;
};

class CEntryBaseMember : public CEntryParsingBase {
public:
    explicit CEntryBaseMember(bool hasChildren) : CEntryParsingBase(DW_TAG_Member, hasChildren) {}
};
class CEntryMember : public CEntryBaseMember {
public:
    using CEntryBaseMember::CEntryBaseMember;
};

class CEntryBasePointerToMemberType : public CEntryParsingBase {
public:
    explicit CEntryBasePointerToMemberType(bool hasChildren) : CEntryParsingBase(DW_TAG_PointerToMemberType, hasChildren) {}
};
class CEntryPointerToMemberType : public CEntryBasePointerToMemberType {
public:
    using CEntryBasePointerToMemberType::CEntryBasePointerToMemberType;
};

class CEntryBaseNamespace : public CEntryParsingBase {
public:
    explicit CEntryBaseNamespace(bool hasChildren) : CEntryParsingBase(DW_TAG_Namespace, hasChildren) {}
};
class CEntryNamespace : public CEntryBaseNamespace {
public:
    using CEntryBaseNamespace::CEntryBaseNamespace;
};

class CEntryBaseImportedModule : public CEntryParsingBase {
public:
    explicit CEntryBaseImportedModule(bool hasChildren) : CEntryParsingBase(DW_TAG_ImportedModule, hasChildren) {}
};
class CEntryImportedModule : public CEntryBaseImportedModule {
public:
    using CEntryBaseImportedModule::CEntryBaseImportedModule;
};
