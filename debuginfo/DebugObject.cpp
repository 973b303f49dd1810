/*
 * Builds the entry tree of a unit from its flat position index and holds the searches and value
 * helpers that entries share. Link consumes an entry and its subtree recursively, using the parent
 * field first as a "has children" mark and then as the real link. The searches rely on that
 * finished tree: names are looked up outward through parents, scopes and members downward through
 * children.
 */
#include "debuginfo/DebugObject.h"

#include "debuginfo/AttributeReader.h"

CDWARFEntryBase::CDWARFEntryBase(int tag, bool hasChildren)
    : parent(hasChildren ? CEntryNull::Get() : nullptr),
      tag(tag)
{
}

uint32_t CDWARFEntryBase::Link(CDebugObject* newParent, CDWARFEntryPosList& positions, uint32_t index)
{
    uint32_t next = index + 1;
    if (!parent) {
        parent = newParent;
        return next;
    }
    // A nesting deeper than any real program, or a child list still open at the end of the
    // unit, means corrupt data; both are refused before they can exhaust the stack or run into
    // the next unit.
    if (!positions.EnterLinkLevel()) {
        positions.LeaveLinkLevel();
        throw CError(ERR_BAD_DATA);
    }
    // parent keeps its mark until the child list closes. With positions A (has children), B
    // (leaf), null, C, linking A at 0 appends B, gets 2 back, meets the null there and returns 3,
    // the position of C.
    CDebugObject* self = static_cast<CDebugObject*>(this);
    for (;;) {
        if (next >= positions.GetLinkLimit()) {
            positions.LeaveLinkLevel();
            throw CError(ERR_BAD_DATA);
        }
        CDebugObject* child = positions[static_cast<int32_t>(next)].entry;
        if (child->tag == 0)
            break;
        children.Append(child);
        next = child->Link(self, positions, next);
    }
    positions.LeaveLinkLevel();
    parent = newParent;
    return next + 1;
}

void CDWARFEntryBase::Resolve(CCompilationUnit&) { }

void CDWARFEntryBase::SetPublicName(const char*) { }

bool CDebugObject::FindByName(SNameQuery* query)
{
    // Only siblings in front of the one the search came from are tried, nearest first: coming from
    // c in a, b, c, d tries b, then a. When from is not a child here, none is tried and the search
    // moves to the parent.
    const int32_t n = GetChildCount();
    int32_t candidates = 0;
    for (int32_t k = n - 1; k >= 0; --k) {
        if (GetChild(k) == query->from) {
            candidates = k;
            break;
        }
    }
    query->from = nullptr;
    for (int32_t k = candidates - 1; k >= 0; --k)
        if (GetChild(k)->MatchName(query))
            return true;
    query->from = this;
    return parent ? parent->FindByName(query) : false;
}

bool CDWARFEntry::FindScopeInChildren(SAddressQuery* query)
{
    for (int32_t k = 0; k < GetChildCount(); ++k)
        if (GetChild(k)->FindScope(query))
            return true;
    return false;
}

bool CDWARFEntry::FindMemberInChildren(SVariableQuery* query)
{
    for (int32_t k = GetChildCount() - 1; k >= 0; --k)
        if (GetChild(k)->MatchMember(query))
            return true;
    return false;
}

CDebugObject* CDWARFEntry::FindAncestor(int wantedTag)
{
    for (CDebugObject* entry = this; entry; entry = entry->parent)
        if (entry->tag == wantedTag)
            return entry;
    return nullptr;
}

CEntryNull* CEntryNull::Get()
{
    static CEntryNull instance;
    return &instance;
}

void VariableLocation::AddPiece(const VariableLocation& other)
{
    int combined = KIND_UNAVAILABLE;
    if (kind == KIND_MISALIGNED)
        combined = KIND_MISALIGNED;
    else if (kind == KIND_REGISTER && other.kind == KIND_REGISTER)
        combined = KIND_REGISTER_PAIR;
    else if (kind == KIND_REGISTER && other.kind == KIND_MEMORY)
        combined = KIND_REGISTER_THEN_MEMORY;
    else if (kind == KIND_MEMORY && other.kind == KIND_REGISTER)
        combined = KIND_MEMORY_THEN_REGISTER;
    else if (kind == KIND_MEMORY && other.kind == KIND_MEMORY)
        combined = KIND_MEMORY_PAIR;
    kind = combined;
    // Relies on the four two-part kinds being numbered consecutively; first already holds this
    // half's place.
    if (combined >= KIND_REGISTER_PAIR && combined <= KIND_MEMORY_THEN_REGISTER)
        second = other.first;
}

uint64_t ExtractBitField(uint64_t value, uint32_t width, bool isSigned, uint32_t bitSize, uint32_t bitOffset)
{
    // The size test comes before width - bitSize so that the subtraction cannot wrap.
    if (bitSize == 0 || width > 64 || bitSize > width || bitOffset > width - bitSize)
        return value;
    const uint64_t widthMask = width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
    // Width 32, size 3, offset 4 shifts by 25: 0x0A000000 gives 5, or 0xFFFFFFFD (-3) when signed.
    const uint64_t shifted = (value & widthMask) >> (width - bitOffset - bitSize);
    // Shifting a 64-bit value by 64 is undefined, hence the separate full mask.
    const uint64_t mask = bitSize == 64 ? ~uint64_t{0} : (uint64_t{1} << bitSize) - 1;
    if (isSigned && ((shifted >> (bitSize - 1)) & 1))
        return (shifted | ~mask) & widthMask;
    return shifted & mask;
}
