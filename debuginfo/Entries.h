#pragma once
// The entry classes of the debug-object model: one class per DWARF tag that the debugger knows, in
// front of each its parsing base (CEntryBase<X>) that reads the DIE's attributes. The compilation
// units keep the entries of each class in a list of their own.
//
// A parsing base keeps the attributes its class needs and consumes every other value with
// SkipAttribute, which keeps the entry reader in step. References to other entries are read as
// .debug_info offsets and become entry pointers when the tree is linked.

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

// A reference to another entry: the .debug_info offset as read, the entry once linked (null when
// no entry starts there, or when it lacks the tag the reference requires).
// Eight bytes, as every entry carries several: until it is resolved, a reference that was read
// holds its offset shifted up by one with the low bit set (no entry lies at an odd address);
// resolving replaces that with the entry. Get gives null until then.
struct SEntryReference {
    void Read(CAttributeReader& reader, uint32_t form);
    // requiredTag < 0 accepts any entry. A reference that was never read, or is resolved
    // already, stays as it is.
    void Resolve(const CDWARFEntryPosList& positions, int requiredTag = -1);
    CDebugObject* Get() const { return IsPending() ? nullptr : entry; }

    union {
        CDebugObject* entry = nullptr;
        uint64_t pending;
    };

private:
    bool IsPending() const { return (pending & 1) != 0; }
};

// A location attribute kept for evaluation, with whether the entry has one.
struct SKeptLocation : SLocationAttribute {
    bool present = false;
};

// Bounds the searches that follow specification, abstract-origin and type references, so that a
// reference cycle in corrupt data ends the search instead of the stack: by nesting depth, and by
// the steps of one outermost search (an entry whose origin and specification both lead back
// would otherwise branch twice at every level).
class CChainDepth {
public:
    static constexpr int kLimit = 256;
    static constexpr int kStepLimit = 4096;
    CChainDepth()
    {
        if (depth++ == 0)
            steps = 0;
        ++steps;
    }
    ~CChainDepth() { --depth; }
    CChainDepth(const CChainDepth&) = delete;
    CChainDepth& operator=(const CChainDepth&) = delete;
    bool Exceeded() const { return depth > kLimit || steps > kStepLimit; }

private:
    static inline constinit thread_local int depth = 0;
    static inline constinit thread_local int steps = 0;
};

// The parsing base every entry class starts from: attributes it does not keep are skipped.
class CEntryParsingBase : public CDWARFEntry {
public:
    CEntryParsingBase(int tag, bool hasChildren) : CDWARFEntry(tag, hasChildren) { }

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

    bool FindByName(SNameQuery* query) override;
    bool FindFunction(SAddressQuery* query) override;
};

// Every DIE whose tag has no class; its objects carry tag 0x44 whatever the DIE's tag was.
class CEntryUnsupported : public CEntryParsingBase {
public:
    explicit CEntryUnsupported(bool hasChildren) : CEntryParsingBase(DW_TAG_Unsupported, hasChildren) { }
};

// ---- Scopes, functions and variables ----

class CEntryBaseCompileUnit : public CDWARFEntry {
public:
    explicit CEntryBaseCompileUnit(bool hasChildren) : CDWARFEntry(DW_TAG_CompileUnit, hasChildren) { }

    void SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader);
    uint32_t Link(CDebugObject* parent, CDWARFEntryPosList& positions, uint32_t index) override;
    // A unit without a statement program cannot map its code to lines: CError 9.
    void Resolve(CCompilationUnit& unit) override;

    SEntryReference sibling;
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
    bool MatchName(SNameQuery* query) override;
    bool FindScope(SAddressQuery* query) override;
    bool FindFunction(SAddressQuery* query) override;
    bool FindVariable(SVariableQuery* query) override;
};

class CEntryBaseSubProgram : public CEntryParsingBase {
public:
    explicit CEntryBaseSubProgram(bool hasChildren) : CEntryParsingBase(DW_TAG_SubProgram, hasChildren) { }

    void SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader);
    uint32_t Link(CDebugObject* parent, CDWARFEntryPosList& positions, uint32_t index) override;
    void Resolve(CCompilationUnit& unit) override;
    void SetPublicName(const char* text) override { publicName = text; }

    SEntryReference sibling;
    const char* name = nullptr;
    uint32_t lowAddress = 0;
    uint32_t highAddress = 0;
    SEntryReference containingType;
    uint8_t inlineKind = 0;
    uint8_t prototyped = 0;
    SKeptLocation returnAddress;
    SEntryReference abstractOrigin;  // a function
    uint8_t accessibility = 0;
    uint8_t artificial = 0;
    uint32_t declFile = 0;
    uint32_t declLine = 0;
    uint8_t declaration = 0;
    uint8_t external = 0;
    SKeptLocation frameBase;
    SEntryReference specification;  // a function
    SEntryReference type;
    uint8_t virtuality = 0;
    SKeptLocation vtableElementLocation;
    const char* linkageName = nullptr;
    int32_t parameterCount = 0;
    const char* publicName = nullptr;
};

class CEntrySubProgram : public CEntryBaseSubProgram {
public:
    using CEntryBaseSubProgram::CEntryBaseSubProgram;

    uint32_t GetLowAddress() override { return lowAddress; }
    uint32_t GetSize() override { return highAddress - lowAddress; }
    bool MatchName(SNameQuery* query) override;
    bool BuildTypeText(STypeText* text) override;
    bool BuildScopePrefix(std::string& prefix) override;
    bool FindScope(SAddressQuery* query) override;
    bool FindVariable(SVariableQuery* query) override;
    bool ReportValue(SValueContext* context) override;
    bool DescribeValue(SDescribeQuery* query) override;

    // The name: its own, else along its specification chain, else along its abstract origin.
    const char* GetName();
    // The public name found the same way.
    const char* GetPublicName();
    // The return type: its own, else that of its specification or abstract origin.
    CDebugObject* GetReturnType();
    // The parameter named "this"; null when none.
    CDebugObject* FindThisParameter();
};

class CEntryBaseFormalParameter : public CEntryParsingBase {
public:
    explicit CEntryBaseFormalParameter(bool hasChildren)
        : CEntryParsingBase(DW_TAG_FormalParameter, hasChildren)
    {
    }

    void SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader);
    uint32_t Link(CDebugObject* parent, CDWARFEntryPosList& positions, uint32_t index) override;

    SEntryReference sibling;
    SKeptLocation location;
    const char* name = nullptr;
    SEntryReference abstractOrigin;  // a parameter
    uint8_t artificial = 0;
    uint32_t declFile = 0;
    uint32_t declLine = 0;
    SEntryReference type;
    SRawAttribute constValue;  // a parameter the compiler knows to be constant
};

class CEntryFormalParameter : public CEntryBaseFormalParameter {
public:
    using CEntryBaseFormalParameter::CEntryBaseFormalParameter;

    uint32_t GetSize() override;
    int GetValueClass() override;
    CDebugObject* GetType() override { return GetDerivedType(); }
    bool IsReference() override;
    bool BuildTypeText(STypeText* text) override;
    bool MatchVariable(SVariableQuery* query) override;
    bool ResolveExpression(SValueContext* context, ExpressionScanner* scanner) override;
    bool DescribeValue(SDescribeQuery* query) override;

    // Name and type: its own, else those of its abstract origin (repeatedly).
    const char* GetName();
    CDebugObject* GetDerivedType();
};

class CEntryBaseUnspecifiedParameters : public CEntryParsingBase {
public:
    explicit CEntryBaseUnspecifiedParameters(bool hasChildren)
        : CEntryParsingBase(DW_TAG_UnspecifiedParameters, hasChildren)
    {
    }
};
class CEntryUnspecifiedParameters : public CEntryBaseUnspecifiedParameters {
public:
    using CEntryBaseUnspecifiedParameters::CEntryBaseUnspecifiedParameters;
};

class CEntryBaseTemplateTypeParameter : public CEntryParsingBase {
public:
    explicit CEntryBaseTemplateTypeParameter(bool hasChildren)
        : CEntryParsingBase(DW_TAG_TemplateTypeParameter, hasChildren)
    {
    }

    void SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader);
    uint32_t Link(CDebugObject* parent, CDWARFEntryPosList& positions, uint32_t index) override;

    const char* name = nullptr;
    SEntryReference type;
};
class CEntryTemplateTypeParameter : public CEntryBaseTemplateTypeParameter {
public:
    using CEntryBaseTemplateTypeParameter::CEntryBaseTemplateTypeParameter;

    uint32_t GetSize() override;
    bool BuildTypeText(STypeText* text) override;
    bool ReportValue(SValueContext*) override { return true; }
};

class CEntryBaseTemplateValueParameter : public CEntryParsingBase {
public:
    explicit CEntryBaseTemplateValueParameter(bool hasChildren)
        : CEntryParsingBase(DW_TAG_TemplateValueParameter, hasChildren)
    {
    }

    void SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader);
    uint32_t Link(CDebugObject* parent, CDWARFEntryPosList& positions, uint32_t index) override;

    uint32_t constValue = 0;
    const char* name = nullptr;
    SEntryReference type;
};
class CEntryTemplateValueParameter : public CEntryBaseTemplateValueParameter {
public:
    using CEntryBaseTemplateValueParameter::CEntryBaseTemplateValueParameter;

    uint32_t GetSize() override;
    CDebugObject* GetType() override;
    bool IsReference() override;
    bool ReportValue(SValueContext*) override { return true; }
    bool DescribeValue(SDescribeQuery* query) override;
};

class CEntryBaseLexicalBlock : public CEntryParsingBase {
public:
    explicit CEntryBaseLexicalBlock(bool hasChildren)
        : CEntryParsingBase(DW_TAG_LexicalBlock, hasChildren) { }

    void SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader);
    uint32_t Link(CDebugObject* parent, CDWARFEntryPosList& positions, uint32_t index) override;
    void Resolve(CCompilationUnit& unit) override;

    SEntryReference sibling;
    uint32_t lowAddress = 0;
    uint32_t highAddress = 0;
    CAddressRangeList ranges;
};
class CEntryLexicalBlock : public CEntryBaseLexicalBlock {
public:
    using CEntryBaseLexicalBlock::CEntryBaseLexicalBlock;

    uint32_t GetLowAddress() override { return lowAddress; }
    uint32_t GetSize() override { return highAddress - lowAddress; }
    bool FindScope(SAddressQuery* query) override;
    bool FindVariable(SVariableQuery* query) override;
};

class CEntryBaseInlinedSubroutine : public CEntryParsingBase {
public:
    explicit CEntryBaseInlinedSubroutine(bool hasChildren)
        : CEntryParsingBase(DW_TAG_InlinedSubroutine, hasChildren)
    {
    }

    void SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader);
    uint32_t Link(CDebugObject* parent, CDWARFEntryPosList& positions, uint32_t index) override;

    SEntryReference sibling;
    uint32_t lowAddress = 0;
    uint32_t highAddress = 0;
    uint32_t entryAddress = 0;
    SEntryReference abstractOrigin;  // a function
    CAddressRangeList ranges;
    uint32_t callFile = 0;
    uint32_t callLine = 0;
};
class CEntryInlinedSubroutine : public CEntryBaseInlinedSubroutine {
public:
    using CEntryBaseInlinedSubroutine::CEntryBaseInlinedSubroutine;

    uint32_t GetLowAddress() override { return lowAddress; }
    uint32_t GetSize() override { return highAddress - lowAddress; }
    bool BuildTypeText(STypeText* text) override;
    bool FindScope(SAddressQuery* query) override;
    bool FindVariable(SVariableQuery* query) override;
};

// The attributes of imported declarations and imported modules.
class CEntryBaseImport : public CEntryParsingBase {
public:
    using CEntryParsingBase::CEntryParsingBase;

    void SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader);
    uint32_t Link(CDebugObject* parent, CDWARFEntryPosList& positions, uint32_t index) override;

    SEntryReference import;
    uint32_t declFile = 0;
    uint32_t declLine = 0;
};

class CEntryBaseImportedDeclaration : public CEntryBaseImport {
public:
    explicit CEntryBaseImportedDeclaration(bool hasChildren)
        : CEntryBaseImport(DW_TAG_ImportedDeclaration, hasChildren)
    {
    }
};
class CEntryImportedDeclaration : public CEntryBaseImportedDeclaration {
public:
    using CEntryBaseImportedDeclaration::CEntryBaseImportedDeclaration;
};

class CEntryBaseImportedModule : public CEntryBaseImport {
public:
    explicit CEntryBaseImportedModule(bool hasChildren) : CEntryBaseImport(DW_TAG_ImportedModule, hasChildren)
    {
    }
};
class CEntryImportedModule : public CEntryBaseImportedModule {
public:
    using CEntryBaseImportedModule::CEntryBaseImportedModule;
};

class CEntryBaseNamespace : public CEntryParsingBase {
public:
    explicit CEntryBaseNamespace(bool hasChildren) : CEntryParsingBase(DW_TAG_Namespace, hasChildren) { }

    void SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader);
    uint32_t Link(CDebugObject* parent, CDWARFEntryPosList& positions, uint32_t index) override;

    SEntryReference sibling;
    const char* name = nullptr;
    uint32_t declFile = 0;
    uint32_t declLine = 0;
};
class CEntryNamespace : public CEntryBaseNamespace {
public:
    using CEntryBaseNamespace::CEntryBaseNamespace;

    bool BuildScopePrefix(std::string& prefix) override;
};

class CEntryBaseLabel : public CEntryParsingBase {
public:
    explicit CEntryBaseLabel(bool hasChildren) : CEntryParsingBase(DW_TAG_Label, hasChildren) { }

    void SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader);
    uint32_t Link(CDebugObject* parent, CDWARFEntryPosList& positions, uint32_t index) override;
    void SetPublicName(const char* text) override { publicName = text; }

    SKeptLocation location;
    const char* name = nullptr;
    uint32_t lowAddress = 0;
    bool hasLowAddress = false;
    SEntryReference abstractOrigin;  // a label
    uint32_t declFile = 0;
    uint32_t declLine = 0;
    uint8_t external = 0;
    const char* publicName = nullptr;
};
class CEntryLabel : public CEntryBaseLabel {
public:
    using CEntryBaseLabel::CEntryBaseLabel;

    uint32_t GetLowAddress() override { return lowAddress; }
};

class CEntryBaseConstant : public CEntryParsingBase {
public:
    explicit CEntryBaseConstant(bool hasChildren) : CEntryParsingBase(DW_TAG_Constant, hasChildren) { }

    void SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader);

    SRawAttribute constValue;
};
class CEntryConstant : public CEntryBaseConstant {
public:
    using CEntryBaseConstant::CEntryBaseConstant;
};

class CEntryBaseVariable : public CEntryParsingBase {
public:
    explicit CEntryBaseVariable(bool hasChildren) : CEntryParsingBase(DW_TAG_Variable, hasChildren) { }

    void SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader);
    uint32_t Link(CDebugObject* parent, CDWARFEntryPosList& positions, uint32_t index) override;
    void SetPublicName(const char* text) override { publicName = text; }

    SKeptLocation location;
    const char* name = nullptr;
    SRawAttribute constValue;
    SEntryReference abstractOrigin;  // a variable
    uint8_t accessibility = 0;
    uint8_t artificial = 0;
    uint32_t declFile = 0;
    uint32_t declLine = 0;
    bool hasDeclFile = false;
    bool hasDeclLine = false;
    uint8_t declaration = 0;
    uint8_t external = 0;
    SEntryReference specification;      // a variable
    SEntryReference memberDeclaration;  // the member a static data member's definition defines
    SEntryReference type;
    const char* linkageName = nullptr;
    const char* publicName = nullptr;
};
class CEntryVariable : public CEntryBaseVariable {
public:
    using CEntryBaseVariable::CEntryBaseVariable;

    uint32_t GetSize() override;
    int GetValueClass() override;
    CDebugObject* GetType() override { return GetDerivedType(); }
    bool IsReference() override;
    bool MatchName(SNameQuery* query) override;
    bool BuildTypeText(STypeText* text) override;
    bool BuildScopePrefix(std::string& prefix) override;
    bool MatchVariable(SVariableQuery* query) override;
    bool ResolveExpression(SValueContext* context, ExpressionScanner* scanner) override;
    bool DescribeValue(SDescribeQuery* query) override;

    // Name and type: its own, else through its abstract origin, then its specification, else
    // those of its member declaration.
    const char* GetName();
    CDebugObject* GetDerivedType();
    // The first entry along the variable, its abstract origin and its specification that has
    // both a declaration file and line; null when none.
    CDebugObject* GetDeclarationEntry();
    // Whether the declaration lies on or before the line (in another file it always passes).
    bool IsDeclaredBefore(int file, int line);
};

// ---- Types ----

class CEntryBaseBaseType : public CEntryParsingBase {
public:
    explicit CEntryBaseBaseType(bool hasChildren) : CEntryParsingBase(DW_TAG_BaseType, hasChildren) { }

    void SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader);

    const char* name = nullptr;
    uint32_t byteSize = 0;
    uint8_t bitOffset = 0;
    uint8_t bitSize = 0;
    uint8_t encoding = 0;
};
class CEntryBaseType : public CEntryBaseBaseType {
public:
    using CEntryBaseBaseType::CEntryBaseBaseType;

    uint32_t GetSize() override { return byteSize; }
    int GetValueClass() override;
    uint32_t GetScalarSize() override { return byteSize; }
    bool BuildTypeText(STypeText* text) override;
    bool ReportValue(SValueContext* context) override;
};

// Const and volatile types.
class CEntryBaseQualifiedType : public CEntryParsingBase {
public:
    using CEntryParsingBase::CEntryParsingBase;

    void SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader);
    uint32_t Link(CDebugObject* parent, CDWARFEntryPosList& positions, uint32_t index) override;

    const char* name = nullptr;
    SEntryReference type;
};

class CEntryBaseConstType : public CEntryBaseQualifiedType {
public:
    explicit CEntryBaseConstType(bool hasChildren)
        : CEntryBaseQualifiedType(DW_TAG_ConstType, hasChildren) { }
};
class CEntryConstType : public CEntryBaseConstType {
public:
    using CEntryBaseConstType::CEntryBaseConstType;

    uint32_t GetSize() override;
    int GetValueClass() override;
    uint32_t GetScalarSize() override;
    CDebugObject* GetType() override;
    bool IsReference() override;
    bool BuildTypeText(STypeText* text) override;
    bool FindMember(SVariableQuery* query) override;
    bool ReportValue(SValueContext* context) override;
    bool ResolveExpression(SValueContext* context, ExpressionScanner* scanner) override;
    bool DescribeValue(SDescribeQuery* query) override;
};

class CEntryBaseVolatileType : public CEntryBaseQualifiedType {
public:
    explicit CEntryBaseVolatileType(bool hasChildren)
        : CEntryBaseQualifiedType(DW_TAG_VolatileType, hasChildren)
    {
    }
};
class CEntryVolatileType : public CEntryBaseVolatileType {
public:
    using CEntryBaseVolatileType::CEntryBaseVolatileType;

    uint32_t GetSize() override;
    int GetValueClass() override;
    uint32_t GetScalarSize() override;
    bool BuildTypeText(STypeText* text) override;
    bool ReportValue(SValueContext* context) override;
    bool ResolveExpression(SValueContext* context, ExpressionScanner* scanner) override;
    bool DescribeValue(SDescribeQuery* query) override;
};

class CEntryBasePointerType : public CEntryParsingBase {
public:
    explicit CEntryBasePointerType(bool hasChildren) : CEntryParsingBase(DW_TAG_PointerType, hasChildren) { }

    void SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader);
    uint32_t Link(CDebugObject* parent, CDWARFEntryPosList& positions, uint32_t index) override;
    void Resolve(CCompilationUnit& unit) override;

    const char* name = nullptr;
    uint32_t byteSize = 0;
    SEntryReference type;  // the pointee
};
class CEntryPointerType : public CEntryBasePointerType {
public:
    using CEntryBasePointerType::CEntryBasePointerType;

    uint32_t GetSize() override { return byteSize; }
    int GetValueClass() override { return 6; }
    uint32_t GetScalarSize() override { return byteSize; }
    CDebugObject* GetType() override { return type.Get(); }
    bool BuildTypeText(STypeText* text) override;
    bool FindMember(SVariableQuery* query) override;
    bool ReportValue(SValueContext* context) override;
    bool ReportChildren(SValueContext* context) override;
    bool ResolveExpression(SValueContext* context, ExpressionScanner* scanner) override;
    bool DescribeValue(SDescribeQuery* query) override;
};

class CEntryBaseReferenceType : public CEntryParsingBase {
public:
    explicit CEntryBaseReferenceType(bool hasChildren) : CEntryParsingBase(DW_TAG_ReferenceType, hasChildren)
    {
    }

    void SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader);
    uint32_t Link(CDebugObject* parent, CDWARFEntryPosList& positions, uint32_t index) override;

    uint32_t byteSize = 0;
    SEntryReference type;
};
class CEntryReferenceType : public CEntryBaseReferenceType {
public:
    using CEntryBaseReferenceType::CEntryBaseReferenceType;

    uint32_t GetSize() override { return byteSize; }
    int GetValueClass() override;
    uint32_t GetScalarSize() override { return byteSize; }
    CDebugObject* GetType() override { return type.Get(); }
    bool IsReference() override { return true; }
    bool BuildTypeText(STypeText* text) override;
    bool ReportValue(SValueContext* context) override;
    bool ReportChildren(SValueContext* context) override;
    bool ResolveExpression(SValueContext* context, ExpressionScanner* scanner) override;
    bool DescribeValue(SDescribeQuery* query) override;
};

class CEntryBasePointerToMemberType : public CEntryParsingBase {
public:
    explicit CEntryBasePointerToMemberType(bool hasChildren)
        : CEntryParsingBase(DW_TAG_PointerToMemberType, hasChildren)
    {
    }

    void SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader);
    uint32_t Link(CDebugObject* parent, CDWARFEntryPosList& positions, uint32_t index) override;
    void Resolve(CCompilationUnit& unit) override;

    uint32_t byteSize = 0;
    SEntryReference containingType;
    SEntryReference type;
    SKeptLocation useLocation;
};
class CEntryPointerToMemberType : public CEntryBasePointerToMemberType {
public:
    using CEntryBasePointerToMemberType::CEntryBasePointerToMemberType;

    uint32_t GetSize() override { return byteSize; }
    int GetValueClass() override { return 6; }
    uint32_t GetScalarSize() override { return byteSize; }
    bool BuildTypeText(STypeText* text) override;
    bool ReportValue(SValueContext* context) override;
    bool ReportChildren(SValueContext* context) override;
    bool ResolveExpression(SValueContext* context, ExpressionScanner* scanner) override;
};

class CEntryBaseTypeDef : public CEntryParsingBase {
public:
    explicit CEntryBaseTypeDef(bool hasChildren) : CEntryParsingBase(DW_TAG_TypeDef, hasChildren) { }

    void SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader);
    uint32_t Link(CDebugObject* parent, CDWARFEntryPosList& positions, uint32_t index) override;

    const char* name = nullptr;
    uint8_t accessibility = 0;
    uint32_t declFile = 0;
    uint32_t declLine = 0;
    SEntryReference type;
};
class CEntryTypeDef : public CEntryBaseTypeDef {
public:
    using CEntryBaseTypeDef::CEntryBaseTypeDef;

    uint32_t GetSize() override;
    int GetValueClass() override;
    uint32_t GetScalarSize() override;
    bool BuildTypeText(STypeText* text) override;
    bool ReportValue(SValueContext* context) override;
    bool ResolveExpression(SValueContext* context, ExpressionScanner* scanner) override;
    bool DescribeValue(SDescribeQuery* query) override;
};

class CEntryBaseEnumerationType : public CEntryParsingBase {
public:
    explicit CEntryBaseEnumerationType(bool hasChildren)
        : CEntryParsingBase(DW_TAG_EnumerationType, hasChildren)
    {
    }

    void SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader);
    uint32_t Link(CDebugObject* parent, CDWARFEntryPosList& positions, uint32_t index) override;

    SEntryReference sibling;
    const char* name = nullptr;
    uint8_t byteSize = 0;
    uint8_t accessibility = 0;
    uint32_t declFile = 0;
    uint32_t declLine = 0;
};
class CEntryEnumerationType : public CEntryBaseEnumerationType {
public:
    using CEntryBaseEnumerationType::CEntryBaseEnumerationType;

    uint32_t GetSize() override { return byteSize; }
    int GetValueClass() override;
    uint32_t GetScalarSize() override { return byteSize; }
    bool BuildTypeText(STypeText* text) override;
    bool ReportValue(SValueContext* context) override;
};

class CEntryBaseEnumerator : public CEntryParsingBase {
public:
    explicit CEntryBaseEnumerator(bool hasChildren) : CEntryParsingBase(DW_TAG_Enumerator, hasChildren) { }

    void SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader);

    const char* name = nullptr;
    int32_t constValue = 0;
    uint32_t declFile = 0;
    uint32_t declLine = 0;
};
class CEntryEnumerator : public CEntryBaseEnumerator {
public:
    using CEntryBaseEnumerator::CEntryBaseEnumerator;
};

class CEntryBaseArrayType : public CEntryParsingBase {
public:
    explicit CEntryBaseArrayType(bool hasChildren) : CEntryParsingBase(DW_TAG_ArrayType, hasChildren) { }

    void SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader);
    uint32_t Link(CDebugObject* parent, CDWARFEntryPosList& positions, uint32_t index) override;
    // Every child must be a subrange (CError 9 otherwise); counts the dimensions.
    void Resolve(CCompilationUnit& unit) override;

    SEntryReference sibling;
    SEntryReference type;  // the element type
    int32_t dimensionCount = 0;
};
class CEntryArrayType : public CEntryBaseArrayType {
public:
    using CEntryBaseArrayType::CEntryBaseArrayType;

    // The element size times every dimension's count.
    uint32_t GetSize() override;
    int GetValueClass() override;
    bool BuildTypeText(STypeText* text) override;
    bool ReportValue(SValueContext* context) override;
    bool ReportChildren(SValueContext* context) override;

    // Dimension text from dimension k on, then the element type's text.
    bool BuildDimensionText(STypeText* text, int32_t k);
    // The element size times the counts of the dimensions after k.
    uint32_t GetStride(int32_t k);
    // Reports the elements of dimension k at the context's location.
    bool ReportDimension(SValueContext* context, int32_t k);
    // Index of a subrange child; -1 when it is none of this array's.
    int32_t DimensionIndexOf(CDebugObject* subrange);
    // True when a dimension's bound is not a constant (a variable-length array).
    bool HasVariableBound();
};

class CEntryBaseSubRangeType : public CEntryParsingBase {
public:
    explicit CEntryBaseSubRangeType(bool hasChildren)
        : CEntryParsingBase(DW_TAG_SubRangeType, hasChildren) { }

    void SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader);
    uint32_t Link(CDebugObject* parent, CDWARFEntryPosList& positions, uint32_t index) override;

    SEntryReference type;
    uint32_t count = 0;
    uint32_t upperBound = 0xFFFFFFFFu;
    // The bound is computed at run time (an expression or a reference): the count is unknown.
    bool variableBound = false;
};
class CEntrySubRangeType : public CEntryBaseSubRangeType {
public:
    using CEntryBaseSubRangeType::CEntryBaseSubRangeType;

    int GetValueClass() override;
    bool BuildTypeText(STypeText* text) override;
    bool ReportValue(SValueContext* context) override;
    bool ReportChildren(SValueContext* context) override;

    // The array this subrange is a dimension of, null when its parent is no array.
    CEntryArrayType* GetArray();
};

class CEntryBaseSubroutineType : public CEntryParsingBase {
public:
    explicit CEntryBaseSubroutineType(bool hasChildren)
        : CEntryParsingBase(DW_TAG_SubroutineType, hasChildren)
    {
    }

    void SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader);
    uint32_t Link(CDebugObject* parent, CDWARFEntryPosList& positions, uint32_t index) override;

    SEntryReference sibling;
    uint8_t prototyped = 0;
    SEntryReference type;  // the return type
};
class CEntrySubroutineType : public CEntryBaseSubroutineType {
public:
    using CEntryBaseSubroutineType::CEntryBaseSubroutineType;

    bool BuildTypeText(STypeText* text) override;
    bool ReportValue(SValueContext* context) override;
    bool DescribeValue(SDescribeQuery* query) override;
};

// Structures, unions and classes.
class CEntryBaseAggregateType : public CEntryParsingBase {
public:
    using CEntryParsingBase::CEntryParsingBase;

    void SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader);
    uint32_t Link(CDebugObject* parent, CDWARFEntryPosList& positions, uint32_t index) override;

    SEntryReference sibling;
    const char* name = nullptr;
    uint32_t byteSize = 0;
    SEntryReference containingType;
    SEntryReference abstractOrigin;  // structures only
    uint8_t accessibility = 0;
    uint32_t declFile = 0;
    uint32_t declLine = 0;
    uint8_t declaration = 0;
    SEntryReference specification;  // an aggregate of the same tag
};

class CEntryAggregateType : public CEntryBaseAggregateType {
public:
    using CEntryBaseAggregateType::CEntryBaseAggregateType;

    uint32_t GetSize() override { return byteSize; }
    bool MatchName(SNameQuery* query) override;
    bool BuildTypeText(STypeText* text) override;
    bool BuildScopePrefix(std::string& prefix) override;
    bool FindScope(SAddressQuery* query) override;
    bool FindVariable(SVariableQuery* query) override;
    bool FindMember(SVariableQuery* query) override;
    bool ReportValue(SValueContext* context) override;
    bool ReportChildren(SValueContext* context) override;
    bool ResolveExpression(SValueContext* context, ExpressionScanner* scanner) override;

    // The name: its own, else along its specification chain.
    const char* GetName();
    // The entry whose children describe the members: this one, or the first along the
    // specification chain that has children; null when none has.
    CDebugObject* GetMemberHolder();

private:
    bool ReportMembers(SValueContext* context, CDebugObject* holder);
};

class CEntryBaseStructureType : public CEntryAggregateType {
public:
    explicit CEntryBaseStructureType(bool hasChildren)
        : CEntryAggregateType(DW_TAG_StructureType, hasChildren)
    {
    }
};
class CEntryStructureType : public CEntryBaseStructureType {
public:
    using CEntryBaseStructureType::CEntryBaseStructureType;
};

class CEntryBaseUnionType : public CEntryAggregateType {
public:
    explicit CEntryBaseUnionType(bool hasChildren) : CEntryAggregateType(DW_TAG_UnionType, hasChildren) { }
};
class CEntryUnionType : public CEntryBaseUnionType {
public:
    using CEntryBaseUnionType::CEntryBaseUnionType;
};

class CEntryBaseClassType : public CEntryAggregateType {
public:
    explicit CEntryBaseClassType(bool hasChildren) : CEntryAggregateType(DW_TAG_ClassType, hasChildren) { }
};
class CEntryClassType : public CEntryBaseClassType {
public:
    using CEntryBaseClassType::CEntryBaseClassType;
};

class CEntryBaseInheritance : public CEntryParsingBase {
public:
    explicit CEntryBaseInheritance(bool hasChildren) : CEntryParsingBase(DW_TAG_Inheritance, hasChildren) { }

    void SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader);
    uint32_t Link(CDebugObject* parent, CDWARFEntryPosList& positions, uint32_t index) override;

    uint8_t accessibility = 0;
    SKeptLocation dataMemberLocation;
    uint8_t virtuality = 0;
    SEntryReference type;  // the base class
};
class CEntryInheritance : public CEntryBaseInheritance {
public:
    using CEntryBaseInheritance::CEntryBaseInheritance;

    bool MatchMember(SVariableQuery* query) override;
    bool ReportAsMember(SValueContext* context) override;
    bool ResolveExpression(SValueContext* context, ExpressionScanner* scanner) override;
};

class CEntryBaseAccessDeclaration : public CEntryParsingBase {
public:
    explicit CEntryBaseAccessDeclaration(bool hasChildren)
        : CEntryParsingBase(DW_TAG_AccessDeclaration, hasChildren)
    {
    }

    void SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader);

    const char* name = nullptr;
    uint8_t accessibility = 0;
};
class CEntryAccessDeclaration : public CEntryBaseAccessDeclaration {
public:
    using CEntryBaseAccessDeclaration::CEntryBaseAccessDeclaration;

    bool BuildTypeText(STypeText* text) override;
};

class CEntryBaseMember : public CEntryParsingBase {
public:
    explicit CEntryBaseMember(bool hasChildren) : CEntryParsingBase(DW_TAG_Member, hasChildren) { }

    void SetAttribute(uint32_t attribute, uint32_t form, CAttributeReader& reader);
    uint32_t Link(CDebugObject* parent, CDWARFEntryPosList& positions, uint32_t index) override;

    const char* name = nullptr;
    uint32_t byteSize = 0;
    uint8_t bitOffset = 0;
    uint8_t bitSize = 0;
    uint8_t accessibility = 0;
    uint8_t artificial = 0;
    SKeptLocation dataMemberLocation;
    uint32_t declFile = 0;
    uint32_t declLine = 0;
    uint8_t declaration = 0;
    uint8_t external = 0;
    SEntryReference type;
};
class CEntryMember : public CEntryBaseMember {
public:
    using CEntryBaseMember::CEntryBaseMember;

    uint32_t GetSize() override { return byteSize; }
    int GetValueClass() override;
    CDebugObject* GetType() override;
    bool IsReference() override;
    bool BuildTypeText(STypeText* text) override;
    bool BuildScopePrefix(std::string& prefix) override;
    bool MatchMember(SVariableQuery* query) override;
    bool ReportAsMember(SValueContext* context) override;
    bool ResolveExpression(SValueContext* context, ExpressionScanner* scanner) override;
    bool DescribeValue(SDescribeQuery* query) override;

    // Whether the member can be located in its object: a union member, or one with a
    // DW_AT_data_member_location.
    bool IsLocatable();

private:
    // Moves the context's location to this member; returns the saved location.
    SDwarfLocation EnterMember(SValueContext* context);
};

// ---- Helpers over entries ----

// Whether the wanted text W names the entry with name N, compared from the right on "::"
// boundaries; the entry's scope prefix completes a W longer than N.
bool MatchQualifiedName(const char* wanted, const char* name, CDebugObject* entry);

// The name of an entry as the views show it (derived through references where the entry's kind
// has such rules); null when it has none.
const char* GetEntryName(CDebugObject* entry);

// The C text of a type entry, built from an empty declarator.
std::string BuildTypeName(CDebugObject* type);
