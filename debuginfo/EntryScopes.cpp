// Queries of the scope, function and variable entries: names, scopes and functions by address,
// variables by name at a source line.

#include "debuginfo/CodeMap.h"
#include "debuginfo/CompilationUnit.h"
#include "debuginfo/Entries.h"

#include <cstring>

namespace {

// The same operation on a referenced entry; the fallback without one, or in a reference cycle.
template <class F>
auto Forward(CDebugObject* target, F operation, decltype(operation(target)) fallback)
    -> decltype(operation(target))
{
    // The guard lives until the return, so the nested operation runs while this level is still
    // counted; that is what lets a chain of entries referring back to each other end in the
    // fallback.
    CChainDepth depth;
    if (!target || depth.Exceeded())
        return fallback;
    return operation(target);
}

// The same operation on the entry's type (its own or its origin's); the fallback without one, or
// where a type that leads back to the entry ends the chain.
template <class Entry, class F>
auto ForwardToType(Entry* entry, F operation, decltype(operation(entry)) fallback)
    -> decltype(operation(entry))
{
    // GetDerivedType() is called only after the depth test, because it may itself walk a chain of
    // origins. A missing type and an exhausted depth both end in the same fallback.
    CChainDepth depth;
    CDebugObject* type = depth.Exceeded() ? nullptr : entry->GetDerivedType();
    return type ? operation(type) : fallback;
}

// The size test has to come first: for a text shorter than two characters, size() - 2 would wrap
// around and compare() would throw. "A::" gives true, ":" and "" give false.
bool EndsWithScope(const std::string& text)
{
    return text.size() >= 2 && text.compare(text.size() - 2, 2, "::") == 0;
}

// Whether `tail` equals the end of `text` (of textLength) and either is all of it or follows a
// "::".
bool MatchesTailOnScope(const char* text, size_t textLength, const char* tail, size_t tailLength)
{
    // Keeps textLength - tailLength from wrapping below zero in the pointer arithmetic and index
    // tests that follow.
    if (tailLength > textLength)
        return false;
    if (std::memcmp(text + textLength - tailLength, tail, tailLength) != 0)
        return false;
    if (tailLength == textLength)
        return true;
    // The end matches, so only the boundary is left to check. With text "ns::Foo" (7) and tail
    // "Foo" (3) the difference is 4, and text[3] and text[2] are both ':', so it matches. With
    // "MyFoo" the difference is 2 and text[1] is 'y', so it does not.
    return textLength - tailLength >= 2 && text[textLength - tailLength - 1] == ':' &&
        text[textLength - tailLength - 2] == ':';
}

}  // namespace

// Accepts a partly qualified name on either side. When `wanted` is no longer than `name`, it must
// be a scope-aligned tail of it, so "f" finds "A::f". When it is longer, it must end in "::" plus
// the name, and its leading part is compared with the scopes that the entry reports through
// BuildScopePrefix. A null `wanted` or `name` never matches; a null entry counts as having no
// scope.
bool MatchQualifiedName(const char* wanted, const char* name, CDebugObject* entry)
{
    if (!wanted || !name)
        return false;
    const size_t w = std::strlen(wanted);
    const size_t n = std::strlen(name);
    if (w <= n)
        return MatchesTailOnScope(name, n, wanted, w);
    // The wanted text is qualified beyond the name: the rest must match the entry's scopes.
    if (std::memcmp(wanted + w - n, name, n) != 0)
        return false;
    // The rest in front of the name must end in "::". The length test protects the two index
    // accesses: "xf" against "f" leaves one character and is refused.
    if (w - n < 2 || wanted[w - n - 1] != ':' || wanted[w - n - 2] != ':')
        return false;
    // Length of the qualifier without its closing "::". For "A::B::f" against "f" this is 7 - 1 -
    // 2 = 4, the text "A::B". For "::f" it is 0, which further down matches only an empty scope,
    // so a leading "::" asks for an entry without enclosing scopes.
    const size_t h = w - n - 2;
    std::string prefix;
    // The assignment also discards whatever a failed BuildScopePrefix may have appended already.
    // The "::" is cut to an empty text by the next step.
    if (!entry || !entry->BuildScopePrefix(prefix))
        prefix = "::";
    // The prefix carries a closing "::" that the wanted qualifier no longer has, so it is cut
    // before the two are compared. "X::A::B::" becomes "X::A::B", of which "A::B" is a valid tail.
    if (EndsWithScope(prefix))
        prefix.resize(prefix.size() - 2);
    return MatchesTailOnScope(prefix.c_str(), prefix.size(), wanted, h);
}

const char* GetEntryName(CDebugObject* entry)
{
    if (!entry)
        return nullptr;
    // The tag decides which class the entry is cast to, so tag and class must agree. Functions,
    // parameters, variables and aggregates go through GetName(), which can borrow the name from a
    // referenced entry; the other kinds give just their own field, which may be null. A tag
    // without a case gives null.
    switch (entry->tag) {
    case DW_TAG_SubProgram: return static_cast<CEntrySubProgram*>(entry)->GetName();
    case DW_TAG_FormalParameter: return static_cast<CEntryFormalParameter*>(entry)->GetName();
    case DW_TAG_Variable: return static_cast<CEntryVariable*>(entry)->GetName();
    case DW_TAG_StructureType:
    case DW_TAG_UnionType:
    case DW_TAG_ClassType: return static_cast<CEntryAggregateType*>(entry)->GetName();
    case DW_TAG_CompileUnit: return static_cast<CEntryCompileUnit*>(entry)->name;
    case DW_TAG_TemplateTypeParameter: return static_cast<CEntryTemplateTypeParameter*>(entry)->name;
    case DW_TAG_TemplateValueParameter: return static_cast<CEntryTemplateValueParameter*>(entry)->name;
    case DW_TAG_Namespace: return static_cast<CEntryNamespace*>(entry)->name;
    case DW_TAG_Label: return static_cast<CEntryLabel*>(entry)->name;
    case DW_TAG_BaseType: return static_cast<CEntryBaseType*>(entry)->name;
    case DW_TAG_ConstType:
    case DW_TAG_VolatileType: return static_cast<CEntryBaseQualifiedType*>(entry)->name;
    case DW_TAG_PointerType: return static_cast<CEntryPointerType*>(entry)->name;
    case DW_TAG_TypeDef: return static_cast<CEntryTypeDef*>(entry)->name;
    case DW_TAG_EnumerationType: return static_cast<CEntryEnumerationType*>(entry)->name;
    case DW_TAG_Enumerator: return static_cast<CEntryEnumerator*>(entry)->name;
    case DW_TAG_Member: return static_cast<CEntryMember*>(entry)->name;
    case DW_TAG_AccessDeclaration: return static_cast<CEntryAccessDeclaration*>(entry)->name;
    default: return nullptr;
    }
}

// ---- Root ----

bool CEntryRoot::FindByName(SNameQuery* query)
{
    // `from` names the child the search comes from, which is skipped below. The field is also the
    // output: an entry that matches stores itself there, so the old value is copied before any
    // child is asked.
    CDebugObject* from = query->from;
    // Units read on demand: those whose public names hold the name are asked first, so that a
    // public name does not read every unit.
    if (GetChildCount() > 0 && query->name && GetChild(0)->tag == DW_TAG_CompileUnit) {
        // The first unit is used only to reach the owner that holds the index of public names.
        CCompilationUnit* first = static_cast<CEntryCompileUnit*>(GetChild(0))->unit;
        if (first && first->owner) {
            TCArrayList<int32_t, 4> candidates;
            first->owner->FindUnitsOfName(query->name, candidates);
            for (int32_t u : candidates) {
                CDebugObject* child = &(*first->owner)[u].compileUnit;
                // A candidate reads its unit inside MatchName. A hit returns at once; a miss costs
                // nothing but time, since the full pass below asks the unit again.
                if (child != from && child->MatchName(query))
                    return true;
            }
        }
    }
    // The full pass covers names that the public index does not lead to. It asks each child except
    // `from`, including candidates that have already said no.
    for (int32_t k = 0; k < GetChildCount(); ++k) {
        CDebugObject* child = GetChild(k);
        if (child->tag == DW_TAG_CompileUnit) {
            // A unit read on demand only to be asked is given back unless it answered.
            CCompilationUnit* unit = static_cast<CEntryCompileUnit*>(child)->unit;
            if (unit && unit->owner) {
                CUnitVisit visit(*unit->owner, unit->unitIndex);
                if (child != from && child->MatchName(query)) {
                    // The match has just stored an entry of this unit in query->from, so the unit
                    // must stay read after `visit` goes out of scope.
                    visit.Keep();
                    return true;
                }
                // The unit has been asked through the visit; without this step the test below
                // would ask it a second time, outside the visit.
                continue;
            }
        }
        if (child != from && child->MatchName(query))
            return true;
    }
    // After a failed search `from` holds the root. After a successful one it holds the entry
    // found, so this line must not be reached on a hit.
    query->from = this;
    return false;
}

// Stops at the first child that answers. Compile units test their address ranges before they read
// anything, so asking them one after another does not read units that do not hold the address.
bool CEntryRoot::FindFunction(SAddressQuery* query)
{
    for (int32_t k = 0; k < GetChildCount(); ++k)
        if (GetChild(k)->FindFunction(query))
            return true;
    return false;
}

// ---- Compile unit ----

bool CEntryCompileUnit::MatchName(SNameQuery* query)
{
    // The children of a unit read on demand exist only once it is parsed, so this comes before the
    // loop. A unit that cannot be read counts as not matching, and an entry without a unit is
    // searched as it stands.
    if (unit && !unit->EnsureParsed())
        return false;
    for (int32_t k = 0; k < GetChildCount(); ++k)
        if (GetChild(k)->MatchName(query))
            return true;
    return false;
}

// Unlike FindFunction, this does not consult rangeList first: the unit is read whatever the
// address, and the children decide.
bool CEntryCompileUnit::FindScope(SAddressQuery* query)
{
    if (unit && !unit->EnsureParsed())
        return false;
    return FindScopeInChildren(query);
}

bool CEntryCompileUnit::FindFunction(SAddressQuery* query)
{
    // The order matters for cost: the range list is asked before EnsureParsed(), so an address
    // outside the unit does not cause it to be read.
    if (!unit || !unit->rangeList.Contains(query->address) || !unit->EnsureParsed())
        return false;
    // Reading order, not the tree: the first function of the unit whose code holds the address.
    for (int32_t i = 0; i < unit->subPrograms.GetCount(); ++i) {
        CEntrySubProgram& function = unit->subPrograms[i];
        // One unsigned comparison covers both bounds. With code from 0x1000 up to 0x1040, address
        // 0x103F gives 0x3F < 0x40 and is inside, 0x1040 gives 0x40 and is outside, and 0xFFF
        // wraps to a huge value and is outside. A function with equal bounds holds no address.
        if (query->address - function.lowAddress < function.highAddress - function.lowAddress) {
            query->result = &function;
            return true;
        }
    }
    return false;
}

// The last step of a variable search that has climbed out of the functions and blocks. Children
// are asked from last to first, so of two matching entries the later one wins.
bool CEntryCompileUnit::FindVariable(SVariableQuery* query)
{
    if (unit && !unit->EnsureParsed())
        return false;
    for (int32_t k = GetChildCount() - 1; k >= 0; --k)
        if (GetChild(k)->MatchVariable(query))
            return true;
    return false;
}

// ---- Functions ----

const char* CEntrySubProgram::GetName()
{
    // The entry's own name comes first, then the declaration it specifies, then its abstract
    // origin. The declaration is left for the origin when it yields no name, so an entry with both
    // references can still be named. The casts rely on both references leading to function
    // entries.
    CChainDepth depth;
    if (name)
        return name;
    if (depth.Exceeded())
        return nullptr;
    if (auto* s = static_cast<CEntrySubProgram*>(specification.Get()))
        if (const char* found = s->GetName())
            return found;
    if (auto* o = static_cast<CEntrySubProgram*>(abstractOrigin.Get()))
        return o->GetName();
    return nullptr;
}

// Walks the same chain as GetName(), in the same order, but for publicName; the two may be found
// on different entries of the chain.
const char* CEntrySubProgram::GetPublicName()
{
    CChainDepth depth;
    if (publicName)
        return publicName;
    if (depth.Exceeded())
        return nullptr;
    if (auto* s = static_cast<CEntrySubProgram*>(specification.Get()))
        if (const char* found = s->GetPublicName())
            return found;
    if (auto* o = static_cast<CEntrySubProgram*>(abstractOrigin.Get()))
        return o->GetPublicName();
    return nullptr;
}

// Null means that no entry of the chain has a return type; BuildTypeText writes "void" in that
// case.
CDebugObject* CEntrySubProgram::GetReturnType()
{
    CChainDepth depth;
    if (type.Get())
        return type.Get();
    if (depth.Exceeded())
        return nullptr;
    if (auto* s = static_cast<CEntrySubProgram*>(specification.Get()))
        if (CDebugObject* found = s->GetReturnType())
            return found;
    if (auto* o = static_cast<CEntrySubProgram*>(abstractOrigin.Get()))
        return o->GetReturnType();
    return nullptr;
}

// Looks at direct children only. The name is taken through GetName(), so a concrete copy that is
// named only by its abstract origin is recognized too. The result is the parameter entry, not the
// type it points to.
CDebugObject* CEntrySubProgram::FindThisParameter()
{
    for (int32_t k = 0; k < GetChildCount(); ++k) {
        CDebugObject* child = GetChild(k);
        if (child->tag != DW_TAG_FormalParameter)
            continue;
        const char* childName = static_cast<CEntryFormalParameter*>(child)->GetName();
        if (childName && std::strcmp(childName, "this") == 0)
            return child;
    }
    return nullptr;
}

bool CEntrySubProgram::MatchName(SNameQuery* query)
{
    // Only an external definition with a name of its own can answer. The field is tested rather
    // than GetName(), so the name borrowed from a declaration does not count here.
    if (query->tag != tag || declaration || !external || !name)
        return false;
    if (!MatchQualifiedName(query->name, name, this))
        return false;
    query->from = this;
    return true;
}

// The first source that yields a prefix ends the search. The parent comes first; a method defined
// outside its class, whose parent yields none, gets the class through containingType or through
// the declaration it specifies.
bool CEntrySubProgram::BuildScopePrefix(std::string& prefix)
{
    CChainDepth depth;
    if (depth.Exceeded())
        return false;
    if (parent && parent->BuildScopePrefix(prefix))
        return true;
    if (CDebugObject* c = containingType.Get(); c && c->BuildScopePrefix(prefix))
        return true;
    if (CDebugObject* s = specification.Get(); s && s->BuildScopePrefix(prefix))
        return true;
    if (CDebugObject* o = abstractOrigin.Get(); o && o->BuildScopePrefix(prefix))
        return true;
    return false;
}

bool CEntrySubProgram::FindScope(SAddressQuery* query)
{
    CChainDepth depth;
    if (depth.Exceeded())
        return false;
    // Children first, so that the innermost block or inlined call holding the address is reported
    // rather than the function around it.
    if (FindScopeInChildren(query))
        return true;
    // Wraps for addresses below lowAddress, so one unsigned test checks both ends. A declaration
    // with equal bounds fails it and goes on to its references.
    if (query->address - lowAddress < highAddress - lowAddress) {
        query->result = this;
        return true;
    }
    if (CDebugObject* s = specification.Get(); s && s->FindScope(query))
        return true;
    if (CDebugObject* o = abstractOrigin.Get(); o && o->FindScope(query))
        return true;
    return false;
}

// One step of a search that climbs outward. Until something matches, query->found holds the scope
// the search came from; on success it holds the entry found. The order is own variables, the
// declaration with its surroundings (for a method, its class), the origin, and then the parent.
bool CEntrySubProgram::FindVariable(SVariableQuery* query)
{
    CChainDepth depth;
    if (depth.Exceeded())
        return false;
    // The function's own variables are candidates only when the search comes from inside it.
    bool searchChildren = true;
    // Climbs from the starting scope to the nearest function. A block of this function leads back
    // here, so the children are searched. A method of a class local to this function stops at the
    // method itself, so this function's variables stay hidden from it. With no starting scope the
    // search begins here.
    if (query->found) {
        CDebugObject* scope = query->found;
        while (scope && scope != this && scope->tag != DW_TAG_SubProgram)
            scope = scope->parent;
        searchChildren = scope == this;
    }
    // Last to first, so that a later declaration hides an earlier one of the same name.
    if (searchChildren)
        for (int32_t k = GetChildCount() - 1; k >= 0; --k)
            if (GetChild(k)->MatchVariable(query))
                return true;
    if (CDebugObject* s = specification.Get(); s && s->FindVariable(query))
        return true;
    if (CDebugObject* o = abstractOrigin.Get(); o && o->FindVariable(query))
        return true;
    // Set only when empty: a scope further in that has already been recorded must survive, because
    // the functions further out judge by it.
    if (!query->found)
        query->found = this;
    return parent ? parent->FindVariable(query) : false;
}

// A function has no value to read, so the item goes out with what the mediator already holds, and
// Next() moves on to the following item.
bool CEntrySubProgram::ReportValue(SValueContext* context)
{
    context->mediator->Emit();
    context->mediator->Next();
    return true;
}

// ---- Parameters ----

const char* CEntryFormalParameter::GetName()
{
    // A parameter has only one entry to borrow from, its abstract origin, so a concrete copy in an
    // inlined call takes the name of the parameter it copies.
    CChainDepth depth;
    if (name)
        return name;
    if (depth.Exceeded())
        return nullptr;
    if (auto* o = static_cast<CEntryFormalParameter*>(abstractOrigin.Get()))
        return o->GetName();
    return nullptr;
}

// Gives the parameter's own type, or the first one found along the chain of origins. ForwardToType
// relies on it, so value queries also work on copies without a type.
CDebugObject* CEntryFormalParameter::GetDerivedType()
{
    CChainDepth depth;
    if (type.Get())
        return type.Get();
    if (depth.Exceeded())
        return nullptr;
    if (auto* o = static_cast<CEntryFormalParameter*>(abstractOrigin.Get()))
        return o->GetDerivedType();
    return nullptr;
}

uint32_t CEntryFormalParameter::GetSize()
{
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->GetSize(); }, 0);
}

int CEntryFormalParameter::GetValueClass()
{
    return ForwardToType(
        this, [&](CDebugObject* t) { return t->GetValueClass(); }, 0);
}

bool CEntryFormalParameter::IsReference()
{
    return ForwardToType(
        this, [&](CDebugObject* t) { return t->IsReference(); }, false);
}

bool CEntryFormalParameter::DescribeValue(SDescribeQuery* query)
{
    return ForwardToType(
        this, [&](CDebugObject* t) { return t->DescribeValue(query); }, false);
}

// The parameter adds nothing of its own: the text is that of its type. ChildTypeText uses this to
// build the parameter lists of functions.
bool CEntryFormalParameter::BuildTypeText(STypeText* text)
{
    CChainDepth depth;
    if (depth.Exceeded())
        return false;
    if (type.Get())
        return type.Get()->BuildTypeText(text);
    if (abstractOrigin.Get())
        return abstractOrigin.Get()->BuildTypeText(text);
    return false;
}

// Unlike a variable, a parameter is tested neither for a location nor for its declaration line. A
// name that fails here can still be found as a member of the class behind "this"; query->found is
// then the member, not the parameter.
bool CEntryFormalParameter::MatchVariable(SVariableQuery* query)
{
    const char* own = GetName();
    if (!own)
        return false;
    if (MatchQualifiedName(query->name, own, this)) {
        query->found = this;
        return true;
    }
    // Inside a method the members of its class are visible through "this".
    if (std::strcmp(own, "this") == 0)
        if (CDebugObject* t = GetDerivedType())
            return t->FindMember(query);
    return false;
}

bool CEntryFormalParameter::ResolveExpression(SValueContext* context, ExpressionScanner* scanner)
{
    const char* own = GetName();
    if (!own || !MatchQualifiedName(scanner->GetToken(), own, this))
        return false;
    // The token is consumed only after the name has matched, so that a refusal leaves the scanner
    // in place for the next candidate. The location in the context is not touched here and must
    // already be the parameter's.
    scanner->NextToken();
    return ForwardToType(
        this, [&](CDebugObject* t) { return t->ResolveExpression(context, scanner); }, false);
}

// ---- Template parameters ----

uint32_t CEntryTemplateTypeParameter::GetSize()
{
    // The size is that of the type bound to the parameter, and 0 when none is.
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->GetSize(); }, 0);
}

bool CEntryTemplateTypeParameter::BuildTypeText(STypeText* text)
{
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->BuildTypeText(text); }, false);
}

uint32_t CEntryTemplateValueParameter::GetSize()
{
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->GetSize(); }, 0);
}

CDebugObject* CEntryTemplateValueParameter::GetType() { return type.Get(); }

bool CEntryTemplateValueParameter::IsReference()
{
    return Forward(
        type.Get(), [&](CDebugObject* t) { return t->IsReference(); }, false);
}

bool CEntryTemplateValueParameter::DescribeValue(SDescribeQuery* query)
{
    if (!type.Get())
        return false;
    // The constant has to be in the query before the type is asked, because types describe
    // query->value. A constant whose type leads to a function type is thereby turned into a
    // function name.
    query->value = constValue;
    return type.Get()->DescribeValue(query);
}

// ---- Blocks ----

bool CEntryLexicalBlock::FindScope(SAddressQuery* query)
{
    // Nested blocks are asked first, so the innermost scope wins.
    if (FindScopeInChildren(query))
        return true;
    // A block may be one stretch of code or a list of ranges. With equal bounds the first test
    // fails and the list alone decides.
    if (query->address - lowAddress < highAddress - lowAddress || ranges.Contains(query->address)) {
        query->result = this;
        return true;
    }
    return false;
}

bool CEntryLexicalBlock::FindVariable(SVariableQuery* query)
{
    CChainDepth depth;
    if (depth.Exceeded())
        return false;
    // The block's latest declarations come first, so they hide earlier ones, and the whole block
    // comes before anything outside it.
    for (int32_t k = GetChildCount() - 1; k >= 0; --k)
        if (GetChild(k)->MatchVariable(query))
            return true;
    // Recording the innermost block is what lets the enclosing function recognize that the search
    // comes from inside it and offer its own variables.
    if (!query->found)
        query->found = this;
    return parent ? parent->FindVariable(query) : false;
}

bool CEntryInlinedSubroutine::BuildTypeText(STypeText* text)
{
    CChainDepth depth;
    if (depth.Exceeded())
        return false;
    // Without an origin the text stays as it is and the call still succeeds.
    return abstractOrigin.Get() ? abstractOrigin.Get()->BuildTypeText(text) : true;
}

bool CEntryInlinedSubroutine::FindScope(SAddressQuery* query)
{
    CChainDepth depth;
    if (depth.Exceeded())
        return false;
    if (FindScopeInChildren(query))
        return true;
    if (query->address - lowAddress < highAddress - lowAddress) {
        query->result = this;
        return true;
    }
    // Falls back to the copied function, which may have code of its own at the address apart from
    // this call.
    return abstractOrigin.Get() ? abstractOrigin.Get()->FindScope(query) : false;
}

namespace {

// The entry a parameter or variable of an inlined call takes its name and declaration from.
CDebugObject* OriginOf(CDebugObject* entry)
{
    // Tags other than parameter and variable give null. That cannot be mistaken for a match, as
    // query->found is set whenever the result is compared.
    if (entry->tag == DW_TAG_FormalParameter)
        return static_cast<CEntryFormalParameter*>(entry)->abstractOrigin.Get();
    if (entry->tag == DW_TAG_Variable)
        return static_cast<CEntryVariable*>(entry)->abstractOrigin.Get();
    return nullptr;
}

}  // namespace

// The call's own parameters and variables are the concrete copies of its function's: they carry
// the locations, and their names come from the entries they copy.
bool CEntryInlinedSubroutine::FindVariable(SVariableQuery* query)
{
    CChainDepth depth;
    if (depth.Exceeded())
        return false;
    // The function's own rule; an entry of the function the call copies is read through its copy.
    if (abstractOrigin.Get() && abstractOrigin.Get()->FindVariable(query)) {
        // The search in the function gives its abstract entry, which is exchanged for the child of
        // this call that copies it, because the copy has the location. A result without a copy
        // here, such as a class member or a global variable, stays as found.
        for (int32_t k = GetChildCount() - 1; k >= 0; --k)
            if (OriginOf(GetChild(k)) == query->found) {
                query->found = GetChild(k);
                break;
            }
        return true;
    }
    // The rule does not search the function's names from code inside the call: its copies do.
    for (int32_t k = GetChildCount() - 1; k >= 0; --k)
        if (GetChild(k)->MatchVariable(query))
            return true;
    // Then the names of the code the call is inlined in.
    query->found = this;
    // `found` has just been overwritten, not merely filled when empty: the search through the
    // origin may have left a scope of the copied function in it. Climbing from this call instead
    // leads to the function around it, which then offers its own variables.
    return parent ? parent->FindVariable(query) : false;
}

bool CEntryNamespace::BuildScopePrefix(std::string& prefix)
{
    // A namespace without a name contributes no prefix and says so, which lets the caller try
    // another source.
    if (!name)
        return false;
    CChainDepth depth;
    if (depth.Exceeded())
        return false;
    // The outer scopes are written first, and their result is ignored because having none is
    // normal. "A::" from the parent and "B" from here give "A::B::".
    if (parent)
        parent->BuildScopePrefix(prefix);
    prefix += name;
    // A name that already ends in "::" does not get a second one.
    if (!EndsWithScope(prefix))
        prefix += "::";
    return true;
}

// ---- Variables ----

const char* CEntryVariable::GetName()
{
    // Tries the variable's own name, then origin, specification and finally the member
    // declaration. That last one is a class member entry, so its name field is read directly and
    // no further chain is followed.
    CChainDepth depth;
    if (name)
        return name;
    if (depth.Exceeded())
        return nullptr;
    if (auto* o = static_cast<CEntryVariable*>(abstractOrigin.Get()))
        if (const char* found = o->GetName())
            return found;
    if (auto* s = static_cast<CEntryVariable*>(specification.Get()))
        if (const char* found = s->GetName())
            return found;
    if (auto* m = static_cast<CEntryMember*>(memberDeclaration.Get()))
        return m->name;
    return nullptr;
}

// Same order as GetName(); for a static data member the type can come from its declaration inside
// the class.
CDebugObject* CEntryVariable::GetDerivedType()
{
    CChainDepth depth;
    if (type.Get())
        return type.Get();
    if (depth.Exceeded())
        return nullptr;
    if (auto* o = static_cast<CEntryVariable*>(abstractOrigin.Get()))
        if (CDebugObject* found = o->GetDerivedType())
            return found;
    if (auto* s = static_cast<CEntryVariable*>(specification.Get()))
        if (CDebugObject* found = s->GetDerivedType())
            return found;
    if (auto* m = static_cast<CEntryMember*>(memberDeclaration.Get()))
        return m->type.Get();
    return nullptr;
}

// Returns the first entry in the chain that has both a file and a line. One with only half of the
// position is passed over, since neither is useful alone.
CDebugObject* CEntryVariable::GetDeclarationEntry()
{
    CChainDepth depth;
    if (hasDeclFile && hasDeclLine)
        return this;
    if (depth.Exceeded())
        return nullptr;
    if (auto* o = static_cast<CEntryVariable*>(abstractOrigin.Get()))
        if (CDebugObject* found = o->GetDeclarationEntry())
            return found;
    if (auto* s = static_cast<CEntryVariable*>(specification.Get()))
        return s->GetDeclarationEntry();
    return nullptr;
}

bool CEntryVariable::IsDeclaredBefore(int file, int line)
{
    CChainDepth depth;
    if (hasDeclFile)
        return static_cast<int>(declFile) != file || line >= static_cast<int>(declLine);
    // An endless chain must not hide the variable, so the answer leans to visible.
    if (depth.Exceeded())
        return true;
    auto* o = static_cast<CEntryVariable*>(abstractOrigin.Get());
    auto* s = static_cast<CEntryVariable*>(specification.Get());
    // Both references have to agree; a missing one does not object.
    return (!o || o->IsDeclaredBefore(file, line)) && (!s || s->IsDeclaredBefore(file, line));
}

uint32_t CEntryVariable::GetSize()
{
    return ForwardToType(
        this, [&](CDebugObject* t) { return t->GetSize(); }, 0);
}

int CEntryVariable::GetValueClass()
{
    return ForwardToType(
        this, [&](CDebugObject* t) { return t->GetValueClass(); }, 0);
}

bool CEntryVariable::IsReference()
{
    return ForwardToType(
        this, [&](CDebugObject* t) { return t->IsReference(); }, false);
}

bool CEntryVariable::DescribeValue(SDescribeQuery* query)
{
    return ForwardToType(
        this, [&](CDebugObject* t) { return t->DescribeValue(query); }, false);
}

// For lookups by name across units: only external definitions with a name of their own answer, and
// the match leaves itself in query->from.
bool CEntryVariable::MatchName(SNameQuery* query)
{
    if (query->tag != tag || declaration || !external || !name)
        return false;
    if (!MatchQualifiedName(query->name, name, this))
        return false;
    query->from = this;
    return true;
}

// The first reference present decides, own type before origin before specification, even if it
// then fails to give a text.
bool CEntryVariable::BuildTypeText(STypeText* text)
{
    CChainDepth depth;
    if (depth.Exceeded())
        return false;
    if (type.Get())
        return type.Get()->BuildTypeText(text);
    if (abstractOrigin.Get())
        return abstractOrigin.Get()->BuildTypeText(text);
    if (specification.Get())
        return specification.Get()->BuildTypeText(text);
    return false;
}

bool CEntryVariable::BuildScopePrefix(std::string& prefix)
{
    CChainDepth depth;
    if (depth.Exceeded())
        return false;
    // The member declaration goes before the parent: a static data member defined outside its
    // class has the class as its scope, not the place of the definition.
    if (CDebugObject* m = memberDeclaration.Get(); m && m->BuildScopePrefix(prefix))
        return true;
    if (parent && parent->BuildScopePrefix(prefix))
        return true;
    if (CDebugObject* s = specification.Get(); s && s->BuildScopePrefix(prefix))
        return true;
    return false;
}

bool CEntryVariable::MatchVariable(SVariableQuery* query)
{
    // A variable without a location has no value to show, so it is passed over and the search can
    // go on to an outer variable of the same name.
    if (!location.present)
        return false;
    // The line test applies only when the query asks for it. It keeps a variable declared further
    // down in the block from hiding an outer one at a line where it does not exist yet.
    if (query->declaredBefore && !IsDeclaredBefore(query->file, query->line))
        return false;
    const char* own = GetName();
    if (!own || !MatchQualifiedName(query->name, own, this))
        return false;
    query->found = this;
    return true;
}

bool CEntryVariable::ResolveExpression(SValueContext* context, ExpressionScanner* scanner)
{
    const char* own = GetName();
    if (!own || !MatchQualifiedName(scanner->GetToken(), own, this))
        return false;
    // Moves past the variable's name so that its type sees the access operator or the end of the
    // expression. On a mismatch the scanner has not moved.
    scanner->NextToken();
    return ForwardToType(
        this, [&](CDebugObject* t) { return t->ResolveExpression(context, scanner); }, false);
}
