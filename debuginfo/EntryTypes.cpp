// Queries of the type entries: C type texts, sizes and value classes, value reports to a mediator
// and the member steps of "." and "->" expressions.

#include "debuginfo/CodeMap.h"
#include "debuginfo/Entries.h"
#include "debuginfo/TypeText.h"
#include "debuginfo/ValueAccess.h"

#include <cstdio>
#include <cstring>

namespace {

// The same operation on a referenced entry; the fallback without one, or in a reference cycle.
template <class F>
auto Forward(CDebugObject* target, F operation, decltype(operation(target)) fallback)
    -> decltype(operation(target))
{
    // The types that only pass a question on, such as const and typedef, have no depth check of
    // their own; this one stops a typedef that leads back to itself.
    CChainDepth depth;
    if (!target || depth.Exceeded())
        return fallback;
    return operation(target);
}

// A qualifier in front of the declarator, then the qualified type's text.
bool ApplyQualifier(STypeText* text, const char* qualifier, CDebugObject* type)
{
    CChainDepth depth;
    if (depth.Exceeded())
        return false;
    // The qualifier is put down before the type is asked, because texts grow outward from the
    // declarator: the type adds its name to what stands there already.
    PutQualifier(text, qualifier);
    if (type)
        return type->BuildTypeText(text);
    // A qualifier without a type means qualified void: "const" becomes "const void".
    ApplyBaseName(text, "void");
    return true;
}

// The declarator of a pointer-like type, then its target's text, or "void" without one.
bool ApplyPointer(STypeText* text, const std::string& marker, CDebugObject* target, bool voidWithoutTarget)
{
    CChainDepth depth;
    if (depth.Exceeded())
        return false;
    // The marker goes in first and the target's name is added in front of it later: "" becomes
    // "*", then "char *".
    PutPointer(text, marker);
    if (target)
        return target->BuildTypeText(text);
    // A pointer without a target is a "void *". References pass false here and keep the bare
    // marker.
    if (voidWithoutTarget)
        text->text = "void " + text->text;
    return true;
}

// Starts from an empty text so that the child's declarator does not mix with the one being built
// around it. A failure is not reported; whatever text was built so far is used.
std::string ChildTypeText(CDebugObject* child)
{
    STypeText text;
    child->BuildTypeText(&text);
    return text.text;
}

std::string IndexName(int32_t index)
{
    // The longest possible result, "[-2147483648]", has 13 characters and a terminator, so 16 are
    // enough.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "[%d]", index);
    return buffer;
}

bool EndsWithScope(const std::string& text)
{
    return text.size() >= 2 && text.compare(text.size() - 2, 2, "::") == 0;
}

// The function holding the low 32 bits of the value, by name; "/unknown/" when none does.
bool DescribeCodeAddress(CDWARFEntry* entry, SDescribeQuery* query)
{
    // The search starts at an ancestor of the type entry because the function may lie in any unit,
    // not just the one that declares the type.
    CDebugObject* root = entry->FindAncestor(0);
    SAddressQuery find;
    // Function addresses are compared as 32-bit values, so the upper half of the query's value is
    // dropped.
    find.address = static_cast<uint32_t>(query->value);
    if (!root || !root->FindFunction(&find) || !find.result) {
        query->text = "/unknown/";
        return true;
    }
    // The cast relies on FindFunction giving function entries, as compile units do. A function
    // without a name gives an empty text, which stays distinct from "/unknown/".
    const char* name = static_cast<CEntrySubProgram*>(find.result)->GetName();
    query->text = name ? name : "";
    return true;
}

// Reports the target of a pointer, reference or pointer to member below its item.
bool ReportPointerLike(CDebugObject* self, SValueContext* context, const char* marker, CDebugObject* target)
{
    CObjectMediator* mediator = context->mediator;
    // The pointer's own value is read at the current location, before anything of the target is
    // looked at.
    const uint32_t value = ReadValue32(context);
    mediator->SetPointerValue(value);
    mediator->Emit();
    bool result = true;
    if (target) {
        // The value read becomes the target's address: a pointer holding 0x2000 gives a target in
        // memory at 0x2000.
        SDwarfLocation location;
        location.SetMemory(value);
        const SExpansionContext expansion(self, location);
        // The mediator decides whether to go into the target. EndChildren() is called only after
        // it has agreed, while Next() follows in both cases, so the item is closed whether or not
        // it was expanded.
        if (mediator->EnterChildren(&expansion)) {
            mediator->SetName(marker);
            mediator->SetLocation(&location);
            mediator->SetType(target);
            // The target works on a context of its own, so the caller's location still describes
            // the pointer afterwards.
            SValueContext child(*context, &location);
            // Pointers can lead through the same types again and again, as in a linked list, so
            // each hop counts against the depth.
            CChainDepth depth;
            result = depth.Exceeded() ? false : target->ReportValue(&child);
            mediator->EndChildren();
        }
    }
    mediator->Next();
    return result;
}

// Does not read the pointer: context->location must already be the location of the target. That is
// the location ReportPointerLike stores in its expansion context, so an item expanded later starts
// there.
bool ReportPointerTarget(SValueContext* context, const char* marker, CDebugObject* target)
{
    if (!target)
        return false;
    context->mediator->SetName(marker);
    context->mediator->SetLocation(context->location);
    context->mediator->SetType(target);
    return target->ReportValue(context);
}

bool ResolveThroughPointer(SValueContext* context, ExpressionScanner* scanner, int wantedOperator,
                           CDebugObject* target)
{
    // A pointer accepts only "->" and a reference only ".", and nothing is read from the target
    // when the operator is the wrong one.
    if (scanner->GetAccessOperator() != wantedOperator)
        return false;
    const uint32_t value = ReadValue32(context);
    if (!target)
        return true;
    SDwarfLocation location;
    location.SetMemory(value);
    // The rest of the expression continues at the pointed-to address on a separate context,
    // leaving the caller's location alone.
    SValueContext next(*context, &location);
    CChainDepth depth;
    return depth.Exceeded() ? false : target->ResolveExpression(&next, scanner);
}

}  // namespace

// Puts the name where C expects it in a text that so far holds only the declarator. Normally that
// is in front: "*" becomes "int *". After a qualifier it is behind the first word.
void ApplyBaseName(STypeText* text, const char* name)
{
    const std::string n = name ? name : "";
    if (text->qualifierFirst) {
        if (text->text.empty()) {
            text->text = n;
        } else {
            // The first blank ends the leading qualifier. "const *" and "char" give "const char
            // *"; a bare "const" has no blank and gets the name at its end, "const int".
            const size_t blank = text->text.find(' ');
            if (blank == std::string::npos)
                text->text += " " + n;
            else
                text->text.insert(blank, " " + n);
        }
        // The qualifier has its name now, so the flag must not affect anything added afterwards.
        text->qualifierFirst = false;
    } else {
        text->text = text->text.empty() ? n : n + " " + text->text;
    }
}

// The flag tells the next step that the text begins with a qualifier still waiting for its type. A
// text that already begins with this qualifier and a blank is left as it is, so the qualifier is
// not doubled there.
void PutQualifier(STypeText* text, const char* qualifier)
{
    text->qualifierFirst = true;
    const std::string spaced = std::string(qualifier) + " ";
    if (text->text.empty())
        text->text = qualifier;
    else if (text->text.compare(0, spaced.size(), spaced) != 0)
        text->text = spaced + text->text;
}

// Clears the flag because a qualifier seen earlier belongs to the pointer itself. For a constant
// pointer to char the text goes from "const" to "* const", and the name then goes in front: "char
// * const".
void PutPointer(STypeText* text, const std::string& marker)
{
    text->qualifierFirst = false;
    text->text = text->text.empty() ? marker : marker + " " + text->text;
}

// Prepares the text for "[n]". A pointer to an array needs brackets: "*" becomes "( * )", later
// "int ( * )[10]". After a qualifier only a blank is added, so "const" becomes "const [3]" and
// ApplyBaseName can still insert "int" at the blank.
void OpenDimensions(STypeText* text)
{
    if (text->qualifierFirst)
        text->text += " ";
    else if (!text->text.empty())
        text->text = "( " + text->text + " )";
}

void PutDimension(STypeText* text, uint32_t count)
{
    // A count of 0 stands for an unknown bound and is written as empty brackets.
    if (count == 0) {
        text->text += "[]";
        return;
    }
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "[%d]", static_cast<int>(count));
    text->text += buffer;
}

// Encloses the declarator and opens the parameter list, to be finished by CloseSubroutine. A
// pointer to a function taking int goes from "*" to "( * ) ( " and, once closed, to "( * ) ( int
// )".
void OpenSubroutine(STypeText* text)
{
    text->qualifierFirst = false;
    text->text = "( " + text->text + " )";
    text->text += " ( ";
}

// The caller must have appended the parameters already. An empty list is written as "void", so it
// reads "( void )".
void CloseSubroutine(STypeText* text, bool anyParameter)
{
    if (!anyParameter)
        text->text += "void";
    text->text += " )";
}

// Any tag that is neither union nor class is treated as a structure.
const char* UnnamedAggregateName(int tag)
{
    return tag == DW_TAG_UnionType ? "/unnamed union/"
        : tag == DW_TAG_ClassType  ? "/unnamed class/"
                                   : "/unnamed struct/";
}

// Null gives an empty text, so callers can pass an optional type directly.
std::string BuildTypeName(CDebugObject* type)
{
    STypeText text;
    if (type)
        type->BuildTypeText(&text);
    return text.text;
}

// ---- Functions and function types ----

bool CEntrySubProgram::BuildTypeText(STypeText* text)
{
    // The text of a function is that of its type, without its name: a function taking int and char
    // * and returning nothing reads "void (int,char *)".
    CChainDepth depth;
    if (depth.Exceeded())
        return false;
    text->qualifierFirst = false;
    // Brackets are needed only when something like a pointer marker was put down before; without
    // them the marker would bind to the return type.
    if (!text->text.empty())
        text->text = "( " + text->text + " )";
    std::string parameters;
    bool any = false;
    for (int32_t k = 0; k < GetChildCount(); ++k) {
        CDebugObject* child = GetChild(k);
        if (child->tag != DW_TAG_FormalParameter)
            continue;
        // GetName() follows the origin, so the "this" of a copied method is recognized and left
        // out as well.
        const char* childName = static_cast<CEntryFormalParameter*>(child)->GetName();
        if (childName && std::strcmp(childName, "this") == 0)
            continue;
        if (any)
            parameters += ",";
        parameters += ChildTypeText(child);
        any = true;
    }
    text->text += any ? "(" + parameters + ")" : std::string("(void)");
    // The return type comes last because its name goes in front of all that is written so far.
    // Without one "void" is added by hand.
    if (CDebugObject* result = GetReturnType())
        return result->BuildTypeText(text);
    text->text = "void " + text->text;
    return true;
}

bool CEntrySubProgram::DescribeValue(SDescribeQuery* query) { return DescribeCodeAddress(this, query); }

bool CEntrySubroutineType::BuildTypeText(STypeText* text)
{
    CChainDepth depth;
    if (depth.Exceeded())
        return false;
    // Opens the list around the declarator collected so far; the parameters are then appended
    // straight to the text, and CloseSubroutine must follow before the return type is added.
    OpenSubroutine(text);
    bool any = false;
    for (int32_t k = 0; k < GetChildCount(); ++k) {
        CDebugObject* child = GetChild(k);
        if (child->tag != DW_TAG_FormalParameter)
            continue;
        if (any)
            text->text += ",";
        // Each parameter is built in a text of its own; handing over `text` would put the
        // parameter's type name in front of the whole declarator.
        text->text += ChildTypeText(child);
        any = true;
    }
    CloseSubroutine(text, any);
    if (type.Get())
        return type.Get()->BuildTypeText(text);
    text->text = "void " + text->text;
    return true;
}

// Function types have no value of their own, so only the item is put out. The address was already
// given by the pointer leading here.
bool CEntrySubroutineType::ReportValue(SValueContext* context)
{
    context->mediator->Emit();
    context->mediator->Next();
    return true;
}

bool CEntrySubroutineType::DescribeValue(SDescribeQuery* query) { return DescribeCodeAddress(this, query); }

// ---- Base types ----

int CEntryBaseType::GetValueClass()
{
    // Encoding 4 is FLOAT in the enumeration inside ReportValue. Floating types get classes apart
    // from integers of the same size, so 4 bytes give 4 here but 2 below.
    if (encoding == 4)
        return byteSize == 4 ? 4 : byteSize == 8 ? 5 : 0;
    // Integer classes depend on the size alone, not on the sign. One byte has no class of its own
    // and gives 0 like an unsupported size.
    switch (byteSize) {
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    default: return 0;
    }
}

bool CEntryBaseType::BuildTypeText(STypeText* text)
{
    ApplyBaseName(text, name);
    return true;
}

bool CEntryBaseType::ReportValue(SValueContext* context)
{
    enum { BOOLEAN = 2, FLOAT = 4, SIGNED = 5, SIGNED_CHAR = 6, UNSIGNED = 7, UNSIGNED_CHAR = 8 };
    CObjectMediator* mediator = context->mediator;
    // The bit fields are filled by EnterMember when the value is a member of an aggregate.
    const uint32_t bitSizeOf = context->location->bitSize;
    const uint32_t bitOffsetOf = context->location->bitOffset;
    // Each size goes through the same cut, so an integer bit field is reduced to its bits in the
    // width and sign of its declared type before it is shown.
    auto cut = [&](uint64_t value, uint32_t width, bool isSigned) {
        return ExtractBitField(value, width, isSigned, bitSizeOf, bitOffsetOf);
    };
    const bool known = encoding == BOOLEAN || encoding == FLOAT || encoding == SIGNED ||
        encoding == SIGNED_CHAR || encoding == UNSIGNED || encoding == UNSIGNED_CHAR;
    switch (byteSize) {
    case 1: {
        // The encoding is checked before the value is read. The exception leaves without Emit()
        // and Next(), and the callers that changed a location restore it on the way out.
        if (!known)
            throw CError(ERR_NOT_SUPPORTED);
        // There is no one-byte floating value to show, so the item goes out without one.
        if (encoding == FLOAT)
            break;
        const bool isSigned = encoding == SIGNED || encoding == SIGNED_CHAR;
        const uint8_t value = static_cast<uint8_t>(cut(ReadValue8(context), 8, isSigned));
        mediator->SetInt8Value(isSigned, value);
        // The numeric value stays set; the text is added to it, with anything but zero counting as
        // true.
        if (encoding == BOOLEAN)
            mediator->SetValueText(value ? "true" : "false");
        break;
    }
    case 2: {
        // Character encodings are accepted for one byte only, so here they are refused like an
        // unknown encoding.
        if (encoding != BOOLEAN && encoding != SIGNED && encoding != UNSIGNED)
            throw CError(ERR_NOT_SUPPORTED);
        const bool isSigned = encoding == SIGNED;
        const uint16_t value = static_cast<uint16_t>(cut(ReadValue16(context), 16, isSigned));
        mediator->SetInt16Value(isSigned, value);
        if (encoding == BOOLEAN)
            mediator->SetValueText(value ? "true" : "false");
        break;
    }
    case 4: {
        if (encoding != BOOLEAN && encoding != FLOAT && encoding != SIGNED && encoding != UNSIGNED)
            throw CError(ERR_NOT_SUPPORTED);
        const bool isSigned = encoding == SIGNED;
        const uint32_t value = static_cast<uint32_t>(cut(ReadValue32(context), 32, isSigned));
        if (encoding == FLOAT) {
            // The raw 32 bits are handed over, not a converted number.
            mediator->SetFloatValue(value);
        } else {
            mediator->SetInt32Value(isSigned, value);
            if (encoding == BOOLEAN)
                mediator->SetValueText(value ? "true" : "false");
        }
        break;
    }
    case 8: {
        // No boolean of 8 bytes is accepted, unlike in the smaller sizes.
        if (encoding != FLOAT && encoding != SIGNED && encoding != UNSIGNED)
            throw CError(ERR_NOT_SUPPORTED);
        const bool isSigned = encoding == SIGNED;
        const uint64_t value = cut(ReadValue64(context), 64, isSigned);
        if (encoding == FLOAT)
            mediator->SetDoubleValue(value);
        else
            mediator->SetInt64Value(isSigned, value);
        break;
    }
    // Any other size is listed without a value rather than refused.
    default: break;
    }
    // The value has to be set before Emit(), which puts out the item as it stands.
    mediator->Emit();
    mediator->Next();
    return true;
}

// ---- Const and volatile ----

uint32_t CEntryConstType::GetSize()
{
    // A qualifier does not change how a value is stored, so this and the queries below pass the
    // question to the qualified type. Only the type text tells the two apart.
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->GetSize(); }, 0);
}
int CEntryConstType::GetValueClass()
{
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->GetValueClass(); }, 0);
}
// ReportDimension uses this to decide whether array elements can be read in one go; passing it on
// gives an array of const int the same treatment as one of int.
uint32_t CEntryConstType::GetScalarSize()
{
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->GetScalarSize(); }, 0);
}
// Asks the qualified type for its own GetType(), so the result is what that type answers, not the
// qualified type itself.
CDebugObject* CEntryConstType::GetType()
{
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->GetType(); }, nullptr);
}
bool CEntryConstType::IsReference()
{
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->IsReference(); }, false);
}
// Needed for const methods, where "this" points to a const class and the member search has to get
// through the qualifier.
bool CEntryConstType::FindMember(SVariableQuery* query)
{
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->FindMember(query); }, false);
}
// The context is passed on unchanged: value and location are those of the qualified type.
bool CEntryConstType::ReportValue(SValueContext* context)
{
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->ReportValue(context); }, false);
}
bool CEntryConstType::ResolveExpression(SValueContext* context, ExpressionScanner* scanner)
{
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->ResolveExpression(context, scanner); }, false);
}
bool CEntryConstType::DescribeValue(SDescribeQuery* query)
{
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->DescribeValue(query); }, false);
}
// ApplyQualifier adds the word and then continues into the type, so nested qualifiers and pointers
// build up in one text.
bool CEntryConstType::BuildTypeText(STypeText* text) { return ApplyQualifier(text, "const", type.Get()); }

// The volatile queries work like the const ones: a pass to the qualified type, with 0 or false
// when there is none.
uint32_t CEntryVolatileType::GetSize()
{
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->GetSize(); }, 0);
}
int CEntryVolatileType::GetValueClass()
{
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->GetValueClass(); }, 0);
}
uint32_t CEntryVolatileType::GetScalarSize()
{
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->GetScalarSize(); }, 0);
}
bool CEntryVolatileType::ReportValue(SValueContext* context)
{
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->ReportValue(context); }, false);
}
// Consumes no token, so an expression runs through the qualifier as if it were not there.
bool CEntryVolatileType::ResolveExpression(SValueContext* context, ExpressionScanner* scanner)
{
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->ResolveExpression(context, scanner); }, false);
}
bool CEntryVolatileType::DescribeValue(SDescribeQuery* query)
{
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->DescribeValue(query); }, false);
}
bool CEntryVolatileType::BuildTypeText(STypeText* text)
{
    return ApplyQualifier(text, "volatile", type.Get());
}

// ---- Typedefs ----

uint32_t CEntryTypeDef::GetSize()
{
    // A typedef is transparent for sizes, values and expressions; only its text stops at the name.
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->GetSize(); }, 0);
}
int CEntryTypeDef::GetValueClass()
{
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->GetValueClass(); }, 0);
}
uint32_t CEntryTypeDef::GetScalarSize()
{
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->GetScalarSize(); }, 0);
}
bool CEntryTypeDef::ReportValue(SValueContext* context)
{
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->ReportValue(context); }, false);
}
// Lets "." and "->" work on a variable declared with a typedef name, since the underlying type
// resolves the step.
bool CEntryTypeDef::ResolveExpression(SValueContext* context, ExpressionScanner* scanner)
{
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->ResolveExpression(context, scanner); }, false);
}
bool CEntryTypeDef::DescribeValue(SDescribeQuery* query)
{
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->DescribeValue(query); }, false);
}

// Writes the typedef's name and not the type behind it, with its scopes in front: in namespace
// "ns" the name "Id" gives "ns::Id". The target is not visited, so a loop of typedefs cannot arise
// here.
bool CEntryTypeDef::BuildTypeText(STypeText* text)
{
    std::string full;
    // The result is ignored: without an enclosing scope `full` is simply the bare name.
    if (parent)
        parent->BuildScopePrefix(full);
    full += name ? name : "";
    ApplyBaseName(text, full.c_str());
    return true;
}

// ---- Pointers and references ----

bool CEntryPointerType::BuildTypeText(STypeText* text) { return ApplyPointer(text, "*", type.Get(), true); }
// Makes the members of a class reachable through a pointer to it; this is how the search through
// "this" gets to its class.
bool CEntryPointerType::FindMember(SVariableQuery* query)
{
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->FindMember(query); }, false);
}
// Reads the pointer and, if the mediator wants it, the target below an item named "*".
bool CEntryPointerType::ReportValue(SValueContext* context)
{
    return ReportPointerLike(this, context, "*", type.Get());
}
// For an item expanded on its own: the context must hold the target's location, not that of the
// pointer.
bool CEntryPointerType::ReportChildren(SValueContext* context)
{
    return ReportPointerTarget(context, "*", type.Get());
}
// Only "->" goes through a pointer; with "." the step is refused.
bool CEntryPointerType::ResolveExpression(SValueContext* context, ExpressionScanner* scanner)
{
    return ResolveThroughPointer(context, scanner, ExpressionScanner::ACCESS_POINTER, type.Get());
}
// The value is handed on as it is, not dereferenced. For a pointer to a function the target
// therefore takes it as a code address and looks up the name.
bool CEntryPointerType::DescribeValue(SDescribeQuery* query)
{
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->DescribeValue(query); }, false);
}

int CEntryReferenceType::GetValueClass()
{
    // The class is that of the referenced type. The fallback is 6, not 0 as for the other types,
    // so a reference without a usable target is still told apart.
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->GetValueClass(); }, 6);
}
bool CEntryReferenceType::BuildTypeText(STypeText* text)
{
    // No "void" is added when the target is missing, since there are no references to void.
    return ApplyPointer(text, "&", type.Get(), false);
}
bool CEntryReferenceType::ReportValue(SValueContext* context)
{
    return ReportPointerLike(this, context, "&", type.Get());
}
bool CEntryReferenceType::ReportChildren(SValueContext* context)
{
    return ReportPointerTarget(context, "&", type.Get());
}
// A reference is followed on ".", because in the source it is used like the object itself; the
// stored address is still read first.
bool CEntryReferenceType::ResolveExpression(SValueContext* context, ExpressionScanner* scanner)
{
    return ResolveThroughPointer(context, scanner, ExpressionScanner::ACCESS_MEMBER, type.Get());
}
bool CEntryReferenceType::DescribeValue(SDescribeQuery* query)
{
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->DescribeValue(query); }, false);
}

// The class goes in front of the marker: a pointer to an int member of class A gives "A:: *" and
// then "int A:: *". The class name is built separately, as it must not take part in the
// declarator.
bool CEntryPointerToMemberType::BuildTypeText(STypeText* text)
{
    std::string containing;
    if (CDebugObject* c = containingType.Get()) {
        containing = BuildTypeName(c) + ":: ";
    }
    return ApplyPointer(text, containing + "*", type.Get(), true);
}
bool CEntryPointerToMemberType::ReportValue(SValueContext* context)
{
    return ReportPointerLike(this, context, "*", type.Get());
}
bool CEntryPointerToMemberType::ReportChildren(SValueContext* context)
{
    return ReportPointerTarget(context, "*", type.Get());
}
bool CEntryPointerToMemberType::ResolveExpression(SValueContext* context, ExpressionScanner* scanner)
{
    return ResolveThroughPointer(context, scanner, ExpressionScanner::ACCESS_POINTER, type.Get());
}

// ---- Enumerations ----

int CEntryEnumerationType::GetValueClass()
{
    // Matches the integer classes of base types, so an enumeration is classed like an integer of
    // its size.
    switch (byteSize) {
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    default: return 0;
    }
}

bool CEntryEnumerationType::BuildTypeText(STypeText* text)
{
    // An unnamed enumeration leaves the text untouched but still succeeds.
    if (name)
        ApplyBaseName(text, name);
    return true;
}

bool CEntryEnumerationType::ReportValue(SValueContext* context)
{
    CObjectMediator* mediator = context->mediator;
    // As for base types, these are set when the enumeration is a bit field in an aggregate.
    const uint32_t bitSizeOf = context->location->bitSize;
    const uint32_t bitOffsetOf = context->location->bitOffset;
    uint64_t value = 0;
    bool named = true;
    // The value is taken as signed in every supported size; the number and, if one fits, the
    // enumerator's name are shown together.
    switch (byteSize) {
    case 1:
        value = ExtractBitField(ReadValue8(context), 8, true, bitSizeOf, bitOffsetOf);
        mediator->SetInt8Value(true, static_cast<uint8_t>(value));
        break;
    case 2:
        value = ExtractBitField(ReadValue16(context), 16, true, bitSizeOf, bitOffsetOf);
        mediator->SetInt16Value(true, static_cast<uint16_t>(value));
        break;
    case 4:
        value = ExtractBitField(ReadValue32(context), 32, true, bitSizeOf, bitOffsetOf);
        mediator->SetInt32Value(true, static_cast<uint32_t>(value));
        break;
    case 8:
        value = ExtractBitField(ReadValue64(context), 64, true, bitSizeOf, bitOffsetOf);
        mediator->SetInt64Value(true, value);
        // Names are looked up only for sizes of up to 4 bytes.
        named = false;
        break;
    default: named = false; break;
    }
    if (named) {
        // Compared in the width of the enumeration, so that the constants of a short
        // enumeration above its signed range still find their names.
        const uint64_t mask = byteSize >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * byteSize)) - 1;
        // An example for the mask: for one byte it is 0xFF. A stored 0xFF taken as -1 and a
        // constant 255 differ only above bit 7, so (constant ^ value) & mask is 0 and the name is
        // found.
        for (int32_t k = 0; k < GetChildCount(); ++k) {
            CDebugObject* child = GetChild(k);
            if (child->tag != DW_TAG_Enumerator)
                continue;
            auto* enumerator = static_cast<CEntryEnumerator*>(child);
            const uint64_t constant = static_cast<uint64_t>(static_cast<int64_t>(enumerator->constValue));
            // The loop does not stop at a hit, so with several enumerators of the same value
            // SetValueText is called for each, the last one in order coming last.
            if (((constant ^ value) & mask) == 0)
                mediator->SetValueText(enumerator->name ? enumerator->name : "");
        }
    }
    mediator->Emit();
    mediator->Next();
    return true;
}

// ---- Arrays ----

uint32_t CEntryArrayType::GetStride(int32_t k)
{
    CChainDepth depth;
    if (depth.Exceeded())
        return 0;
    // Bytes between two neighbours in dimension k: the element size times the counts of the
    // dimensions after it. For int[2][3][4] that is 48 for k = 0, 16 for k = 1 and 4 for k = 2; k
    // = -1 gives the whole array, 96.
    uint32_t stride = type.Get() ? type.Get()->GetSize() : 0;
    for (int32_t d = k + 1; d < GetChildCount(); ++d)
        if (GetChild(d)->tag == DW_TAG_SubRangeType)
            stride *= static_cast<CEntrySubRangeType*>(GetChild(d))->count;
    return stride;
}

uint32_t CEntryArrayType::GetSize()
{
    // Computed on demand: an element type read after the array still gives the right size.
    if (GetChildCount() == 0)
        return type.Get() ? GetStride(-1) : 0;
    return GetStride(-1);
}

int CEntryArrayType::GetValueClass()
{
    CChainDepth depth;
    if (depth.Exceeded())
        return 0;
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->GetValueClass(); }, 0);
}

// One dimension with a bound known only at run time is enough to make all sizes and strides
// unusable, so the reports test this first.
bool CEntryArrayType::HasVariableBound()
{
    for (int32_t d = 0; d < GetChildCount(); ++d)
        if (GetChild(d)->tag == DW_TAG_SubRangeType &&
            static_cast<CEntrySubRangeType*>(GetChild(d))->variableBound)
            return true;
    return false;
}

// The position counts among all children, as the `k` of GetStride and ReportDimension does. -1
// means that the entry is not a child of this array.
int32_t CEntryArrayType::DimensionIndexOf(CDebugObject* subrange)
{
    for (int32_t d = 0; d < GetChildCount(); ++d)
        if (GetChild(d) == subrange)
            return d;
    return -1;
}

// Writes the type that is left after k indexes: for int[2][3], k = 0 gives "int [2][3]" and k = 1
// gives "int [3]".
bool CEntryArrayType::BuildDimensionText(STypeText* text, int32_t k)
{
    CChainDepth depth;
    if (depth.Exceeded())
        return false;
    OpenDimensions(text);
    for (int32_t d = k; d < GetChildCount(); ++d)
        if (GetChild(d)->tag == DW_TAG_SubRangeType)
            PutDimension(text, static_cast<CEntrySubRangeType*>(GetChild(d))->count);
    // The dimensions stand in the text before the element type is asked, so its name and markers
    // land in front of them, as in "char * [3]".
    if (type.Get())
        return type.Get()->BuildTypeText(text);
    return true;
}

bool CEntryArrayType::BuildTypeText(STypeText* text) { return BuildDimensionText(text, 0); }

bool CEntryArrayType::ReportValue(SValueContext* context)
{
    CObjectMediator* mediator = context->mediator;
    // Nothing may be computed from the bounds in this case, so it is settled before GetSize().
    if (HasVariableBound()) {
        // The bounds are only known at run time: the array cannot be shown.
        mediator->SetState(2);
        mediator->Emit();
        mediator->Next();
        return true;
    }
    mediator->SetByteSize(GetSize());
    mediator->Emit();
    const SExpansionContext expansion(this, *context->location);
    if (mediator->EnterChildren(&expansion)) {
        // The result is not used: the array's item is complete even if an element could not be
        // shown.
        ReportChildren(context);
        mediator->EndChildren();
    }
    mediator->Next();
    return true;
}

bool CEntryArrayType::ReportChildren(SValueContext* context)
{
    // Repeated here because an item can be expanded without going through ReportValue first.
    if (HasVariableBound())
        return false;
    return ReportDimension(context, 0);
}

// Shows the elements of dimension k and calls itself for the next one until the last, where the
// element type reports. The context's location must be the start of the part that the earlier
// indexes have selected.
bool CEntryArrayType::ReportDimension(SValueContext* context, int32_t k)
{
    // Callers pass k + 1 without checking; behind the last dimension this ends the recursion with
    // false.
    if (k < 0 || k >= GetChildCount() || GetChild(k)->tag != DW_TAG_SubRangeType)
        return false;
    CChainDepth depth;
    if (depth.Exceeded())
        return false;
    CObjectMediator* mediator = context->mediator;
    auto* dimension = static_cast<CEntrySubRangeType*>(GetChild(k));
    SArrayRange range;
    range.first = 0;
    range.count = static_cast<int>(dimension->count);
    // The mediator may narrow the range to the part it wants to show, so first and count must be
    // read again from `range` afterwards.
    mediator->LimitArrayRange(&range);
    const uint32_t stride = GetStride(k);
    SDwarfLocation location = *context->location;
    // Jumps to the first element shown. In int[2][3] the stride of dimension 0 is 12, so first = 1
    // starts 12 bytes in. `location` is a copy, so the caller's stays at the start.
    location.value += stride * static_cast<uint32_t>(range.first);
    const bool last = k == GetChildCount() - 1;
    bool result = true;
    if (!last) {
        for (int32_t i = range.first; i < range.first + range.count; ++i) {
            // Each row gets its own copy, so nothing done below it can disturb the running
            // location.
            SDwarfLocation element = location;
            const std::string name = IndexName(i);
            mediator->SetName(name.c_str());
            mediator->SetLocation(&element);
            // The type given is the dimension entry, whose text is the array without the indexes
            // used so far.
            mediator->SetType(dimension);
            mediator->SetByteSize(stride);
            mediator->Emit();
            const SExpansionContext expansion(dimension, element);
            bool reported = true;
            if (mediator->EnterChildren(&expansion)) {
                SValueContext child(*context, &element);
                reported = ReportDimension(&child, k + 1);
                mediator->EndChildren();
            }
            mediator->Next();
            // Tested only after EndChildren() and Next(), so a failing row still leaves the
            // mediator's levels balanced.
            if (!reported) {
                result = false;
                break;
            }
            location.value += stride;
        }
        return result;
    }
    CDebugObject* element = type.Get();
    if (!element)
        return false;
    // A size other than 0 means that the elements can be fetched from the target together, which
    // spares a read for each. This is possible only for values in memory and pointless for an
    // empty range.
    const uint32_t scalarSize = element->GetScalarSize();
    if (scalarSize != 0 && location.kind == SDwarfLocation::KIND_MEMORY && range.count > 0)
        FillTargetCache(location.value, scalarSize, static_cast<uint32_t>(range.count));
    // The cache must not outlive this loop, or later reads could get old contents. Reading and
    // reporting may throw, for instance for an unsupported encoding, so it is cleared on that path
    // too before the exception goes on.
    try {
        for (int32_t i = range.first; i < range.first + range.count; ++i) {
            const std::string name = IndexName(i);
            mediator->SetName(name.c_str());
            mediator->SetLocation(&location);
            mediator->SetType(dimension);
            SValueContext child(*context, &location);
            // The element type puts out the item and moves to the next one itself, so unlike the
            // loop above this one calls neither Emit() nor Next().
            if (!element->ReportValue(&child)) {
                result = false;
                break;
            }
            location.value += stride;
        }
    } catch (...) {
        ClearTargetCache();
        throw;
    }
    // Reached after a break as well, and also when nothing was filled.
    ClearTargetCache();
    return result;
}

// A dimension knows nothing about the elements; its queries go to the array above it. Null when
// the parent is not an array.
CEntryArrayType* CEntrySubRangeType::GetArray()
{
    return parent && parent->tag == DW_TAG_ArrayType ? static_cast<CEntryArrayType*>(parent) : nullptr;
}

int CEntrySubRangeType::GetValueClass()
{
    CEntryArrayType* array = GetArray();
    return array ? array->GetValueClass() : 0;
}

// As the type of an item, a dimension stands for what is left after indexing it. For the first
// dimension of int[2][3] the index is 0, so the text starts at dimension 1: "int [3]".
bool CEntrySubRangeType::BuildTypeText(STypeText* text)
{
    CEntryArrayType* array = GetArray();
    if (!array)
        return false;
    return array->BuildDimensionText(text, array->DimensionIndexOf(this) + 1);
}

bool CEntrySubRangeType::ReportValue(SValueContext* context)
{
    CEntryArrayType* array = GetArray();
    if (!array)
        return false;
    const int32_t k = array->DimensionIndexOf(this);
    // After the last index only an element is left, so the element type reports it directly, at
    // the location given.
    if (k == array->GetChildCount() - 1) {
        CDebugObject* element = array->type.Get();
        return element ? element->ReportValue(context) : false;
    }
    CObjectMediator* mediator = context->mediator;
    mediator->SetByteSize(array->GetStride(k));
    mediator->Emit();
    const SExpansionContext expansion(this, *context->location);
    if (mediator->EnterChildren(&expansion)) {
        // Continues with the following dimension from the same location, which is already that of
        // the row chosen.
        array->ReportDimension(context, k + 1);
        mediator->EndChildren();
    }
    mediator->Next();
    return true;
}

// Shows the level below an item of this dimension. For the last dimension the index passed lies
// behind the array's children and the result is false.
bool CEntrySubRangeType::ReportChildren(SValueContext* context)
{
    CEntryArrayType* array = GetArray();
    if (!array)
        return false;
    return array->ReportDimension(context, array->DimensionIndexOf(this) + 1);
}

// ---- Structures, unions and classes ----

const char* CEntryAggregateType::GetName()
{
    // An aggregate that completes an earlier declaration may have its name only there, so the
    // specification is followed when the own name is missing.
    CChainDepth depth;
    if (name)
        return name;
    if (depth.Exceeded())
        return nullptr;
    if (auto* s = static_cast<CEntryAggregateType*>(specification.Get()))
        return s->GetName();
    return nullptr;
}

CDebugObject* CEntryAggregateType::GetMemberHolder()
{
    CDebugObject* holder = this;
    // A loop rather than a recursion, so the steps are counted by hand against the same limit. The
    // first entry with children wins; null means that no member list is known. The cast relies on
    // specifications leading to aggregates.
    for (int steps = 0; holder && steps < CChainDepth::kLimit; ++steps) {
        if (holder->GetChildCount() > 0)
            return holder;
        holder = static_cast<CEntryAggregateType*>(holder)->specification.Get();
    }
    return nullptr;
}

bool CEntryAggregateType::MatchName(SNameQuery* query)
{
    // Declarations and types of size 0 are skipped, so that a search by name ends at a full
    // definition with members to show.
    if (query->tag != tag || declaration || byteSize == 0 || !name)
        return false;
    if (!MatchQualifiedName(query->name, name, this))
        return false;
    query->from = this;
    return true;
}

bool CEntryAggregateType::BuildTypeText(STypeText* text)
{
    const char* own = GetName();
    if (own) {
        ApplyBaseName(text, own);
    } else {
        // A type without a name still needs something at the place of the name, so a fixed text
        // chosen by the tag is used.
        ApplyBaseName(text, UnnamedAggregateName(tag));
    }
    return true;
}

// Gives the scope for methods, members and nested types. An unnamed aggregate returns false
// without adding anything; otherwise the outer scopes come first, as in "ns::A::".
bool CEntryAggregateType::BuildScopePrefix(std::string& prefix)
{
    const char* own = GetName();
    if (!own)
        return false;
    CChainDepth depth;
    if (depth.Exceeded())
        return false;
    if (parent)
        parent->BuildScopePrefix(prefix);
    prefix += own;
    if (!EndsWithScope(prefix))
        prefix += "::";
    return true;
}

// An aggregate has no code range of its own; only what is declared inside it can hold the address.
bool CEntryAggregateType::FindScope(SAddressQuery* query) { return FindScopeInChildren(query); }

// The members may belong to another entry than this one, so the holder is looked up first. The
// search can continue into base classes through their inheritance entries.
bool CEntryAggregateType::FindMember(SVariableQuery* query)
{
    CDebugObject* holder = GetMemberHolder();
    return holder ? static_cast<CDWARFEntry*>(holder)->FindMemberInChildren(query) : false;
}

bool CEntryAggregateType::FindVariable(SVariableQuery* query)
{
    CChainDepth depth;
    if (depth.Exceeded())
        return false;
    // Members are tried before the surroundings of the class, so inside a method a member hides a
    // global variable of the same name.
    if (FindMember(query))
        return true;
    if (!query->found)
        query->found = this;
    return parent ? parent->FindVariable(query) : false;
}

bool CEntryAggregateType::ReportMembers(SValueContext* context, CDebugObject* holder)
{
    CChainDepth depth;
    if (depth.Exceeded())
        return false;
    bool any = false;
    for (int32_t k = 0; k < holder->GetChildCount(); ++k) {
        // A fresh copy for each child, because base classes and members shift the location to
        // their own offset; without it one child's offset could carry over to the next.
        SDwarfLocation copy = *context->location;
        SValueContext member(*context, &copy);
        // Children that have nothing to report, such as members without a location, do not count
        // as failures; the result says whether at least one was shown.
        if (holder->GetChild(k)->ReportAsMember(&member))
            any = true;
    }
    return any;
}

bool CEntryAggregateType::ReportValue(SValueContext* context)
{
    CObjectMediator* mediator = context->mediator;
    mediator->SetByteSize(byteSize);
    mediator->Emit();
    CDebugObject* holder = GetMemberHolder();
    // Without a member list the aggregate is still put out with its size, but the result is false.
    bool result = holder != nullptr;
    if (holder) {
        const SExpansionContext expansion(this, *context->location);
        if (mediator->EnterChildren(&expansion)) {
            result = ReportMembers(context, holder);
            mediator->EndChildren();
        }
    }
    mediator->Next();
    return result;
}

// The items below an aggregate expanded on its own; the aggregate itself is not put out again.
bool CEntryAggregateType::ReportChildren(SValueContext* context)
{
    CDebugObject* holder = GetMemberHolder();
    return holder ? ReportMembers(context, holder) : false;
}

bool CEntryAggregateType::ResolveExpression(SValueContext* context, ExpressionScanner* scanner)
{
    CDebugObject* holder = GetMemberHolder();
    if (!holder)
        return false;
    CChainDepth depth;
    if (depth.Exceeded())
        return false;
    // The flag is cleared so that the test after a failed child tells whether that child has moved
    // the scanner.
    scanner->ClearTokenValid();
    // Own members go before base classes, so that a member of the derived class hides one of the
    // same name in a base.
    for (int pass = 0; pass < 2; ++pass) {
        const int wanted = pass == 0 ? DW_TAG_Member : DW_TAG_Inheritance;
        for (int32_t k = 0; k < holder->GetChildCount(); ++k) {
            CDebugObject* child = holder->GetChild(k);
            if (child->tag != wanted)
                continue;
            SDwarfLocation copy = *context->location;
            SValueContext step(*context, &copy);
            if (child->ResolveExpression(&step, scanner))
                return true;
            // The child recognized its name and moved on but could not finish. The scanner no
            // longer stands at the name, so trying the other children would compare them with the
            // wrong token.
            if (scanner->IsTokenValid())
                return false;
        }
    }
    return false;
}

// ---- Members and base classes ----

int CEntryMember::GetValueClass()
{
    // Value queries of a member are answered by its type alone; its offset and bit position play
    // no part in them.
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->GetValueClass(); }, 0);
}
CDebugObject* CEntryMember::GetType()
{
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->GetType(); }, nullptr);
}
bool CEntryMember::IsReference()
{
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->IsReference(); }, false);
}
bool CEntryMember::DescribeValue(SDescribeQuery* query)
{
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->DescribeValue(query); }, false);
}

bool CEntryMember::BuildTypeText(STypeText* text)
{
    if (type.Get())
        type.Get()->BuildTypeText(text);
    return true;
}

// A member is in the scope of its class, so its own name is not added. Static data members defined
// elsewhere get their class prefix this way.
bool CEntryMember::BuildScopePrefix(std::string& prefix)
{
    return parent ? parent->BuildScopePrefix(prefix) : false;
}

// Union members all start where the union starts, so they may come without a location. In other
// aggregates a missing location means that the member has no place in the object.
bool CEntryMember::IsLocatable()
{
    return (parent && parent->tag == DW_TAG_UnionType) || dataMemberLocation.present;
}

bool CEntryMember::MatchMember(SVariableQuery* query)
{
    if (!name || !IsLocatable())
        return false;
    // Leading blanks in the stored name are skipped, since they would break the comparison with a
    // typed name.
    const char* own = name;
    while (*own == ' ')
        ++own;
    if (!MatchQualifiedName(query->name, own, this))
        return false;
    // The offset in the query is not touched: only the base classes on the way add to it, and the
    // member's own location stays with the entry found.
    query->found = this;
    return true;
}

SDwarfLocation CEntryMember::EnterMember(SValueContext* context)
{
    // The old location is returned because this changes the caller's location in place. Whoever
    // calls it must put the old one back, also when an exception passes.
    const SDwarfLocation saved = *context->location;
    // Set for each member, including ordinary ones, so that the bit position of an enclosing
    // member does not stay in force.
    context->location->bitSize = bitSize;
    context->location->bitOffset = bitOffset;
    // A member of a value in memory or in pieces lies at its offset in the value.
    const int kind = context->location->kind;
    // Only such values can be shifted by an offset: a structure at 0x1000 puts a member of offset
    // 8 at 0x1008. For other kinds, such as a register, the value is not an address and stays; a
    // union member without a location keeps the start of the union.
    if ((kind == SDwarfLocation::KIND_MEMORY || kind == SDwarfLocation::KIND_PIECES) &&
        dataMemberLocation.present)
        context->location->value = EvaluateDataMemberLocation(context->location->value, dataMemberLocation);
    return saved;
}

bool CEntryMember::ReportAsMember(SValueContext* context)
{
    if (!IsLocatable())
        return false;
    CObjectMediator* mediator = context->mediator;
    // The mediator is told about the member before its type is checked; the location follows only
    // after EnterMember has moved it.
    mediator->SetObject(this);
    mediator->SetName(name);
    // Leaves before the location is changed, so there is nothing to restore on this path.
    if (!type.Get())
        return false;
    const SDwarfLocation saved = EnterMember(context);
    mediator->SetLocation(context->location);
    mediator->SetType(type.Get());
    bool result = false;
    // Reading the value may throw. The location is put back on both ways out, because the context
    // belongs to the caller.
    try {
        result = type.Get()->ReportValue(context);
    } catch (...) {
        *context->location = saved;
        throw;
    }
    *context->location = saved;
    return result;
}

bool CEntryMember::ResolveExpression(SValueContext* context, ExpressionScanner* scanner)
{
    // A member without a name, such as an anonymous union, does not use up a token: the same name
    // is looked for among the members of its type.
    if (name) {
        const char* own = name;
        while (*own == ' ')
            ++own;
        if (!MatchQualifiedName(scanner->GetToken(), own, this))
            return false;
        // Moves past the member's name. If nothing follows, or no access operator does, this
        // member is the result and is reported; otherwise its type resolves the next step. For
        // "a.b", "a" goes on into its type and "b" is reported there.
        const bool more = scanner->NextToken();
        if (!more || scanner->GetAccessOperator() == ExpressionScanner::ACCESS_NONE)
            return ReportAsMember(context);
    }
    if (!IsLocatable() || !type.Get())
        return false;
    CChainDepth depth;
    if (depth.Exceeded())
        return false;
    const SDwarfLocation saved = EnterMember(context);
    // The type starts at the member's location, so that each step of "a.b.c" adds its offset to
    // the one before.
    const bool result = type.Get()->ResolveExpression(context, scanner);
    *context->location = saved;
    return result;
}

bool CEntryInheritance::MatchMember(SVariableQuery* query)
{
    CChainDepth depth;
    if (depth.Exceeded() || !type.Get() || !type.Get()->FindMember(query))
        return false;
    // Added on the way back, from the inside out. If the member lies in A, A at offset 4 in B, and
    // B at offset 8 in C, a search in C that starts with 0 gives 4 and then 12.
    query->memberOffset = EvaluateDataMemberLocation(query->memberOffset, dataMemberLocation);
    return true;
}

bool CEntryInheritance::ReportAsMember(SValueContext* context)
{
    CDebugObject* base = type.Get();
    if (!base)
        return false;
    CObjectMediator* mediator = context->mediator;
    const SDwarfLocation saved = *context->location;
    // Moves to the part of the object that holds the base class. In a register the value is not an
    // address, so it must not be shifted.
    if (context->location->kind != SDwarfLocation::KIND_REGISTER)
        context->location->value = EvaluateDataMemberLocation(context->location->value, dataMemberLocation);
    mediator->SetLocation(context->location);
    // The name is kept in a local string because the mediator gets a pointer into it, which has to
    // stay valid while the base reports.
    const std::string baseName = BuildTypeName(base);
    mediator->SetName(baseName.c_str());
    bool result = false;
    // The base shows its members at the shifted location; an exception must not leave the caller's
    // context pointing there.
    try {
        result = base->ReportValue(context);
    } catch (...) {
        *context->location = saved;
        throw;
    }
    *context->location = saved;
    return result;
}

bool CEntryInheritance::ResolveExpression(SValueContext* context, ExpressionScanner* scanner)
{
    CDebugObject* base = type.Get();
    if (!base)
        return false;
    CChainDepth depth;
    if (depth.Exceeded())
        return false;
    // No token is consumed here: the base class looks for the same name among its own members,
    // with the location moved to its part of the object.
    const SDwarfLocation saved = *context->location;
    if (context->location->kind != SDwarfLocation::KIND_REGISTER)
        context->location->value = EvaluateDataMemberLocation(context->location->value, dataMemberLocation);
    const bool result = base->ResolveExpression(context, scanner);
    *context->location = saved;
    return result;
}

// Puts the name directly in front of the text, without a blank. An entry without a name changes
// nothing, and both cases succeed.
bool CEntryAccessDeclaration::BuildTypeText(STypeText* text)
{
    if (name)
        text->text = name + text->text;
    return true;
}
