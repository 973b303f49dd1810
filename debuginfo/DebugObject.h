#pragma once
// The interface every debug-information entry of a loaded program answers (CDebugObject), the
// visitor through which entries describe themselves to a view (CObjectMediator), and the small
// records that cross both: locations, expansion contexts and query records.

#include "foundation/Containers.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDebugObject;
class CDWARFEntryPosList;
class CCompilationUnit;
class ExpressionScanner;

// One piece of a value the compiler keeps in several places (DW_OP_piece), in the order of the
// value's bytes in target memory.
struct SLocationPiece {
    enum : uint8_t {
        KIND_EMPTY = 0,     // the piece lives nowhere: its bytes are not available
        KIND_REGISTER = 1,  // a register of the frame (location numbering); a piece narrower than
                            // the register is its low-order bytes
        KIND_MEMORY = 2,    // target memory at an address
        KIND_BYTES = 3,     // bytes the expression gives (a computed or implicit value): read only
    };
    static constexpr uint32_t kMaxBytes = 8;

    uint8_t kind = KIND_EMPTY;
    uint32_t size = 0;              // bytes
    uint32_t place = 0;             // register number or address, by kind
    uint8_t bytes[kMaxBytes] = {};  // KIND_BYTES: the piece's bytes in the target's byte order
};
using SLocationPieces = std::vector<SLocationPiece>;

// Where a value lives.
struct SDwarfLocation {
    // KIND_PIECES: a value kept in several pieces; value is the offset of the item's bytes in the
    // whole value (a member's or element's offset), the pieces are shared by the value's items.
    enum { KIND_NONE = 0, KIND_VALUE = 1, KIND_REGISTER = 2, KIND_MEMORY = 3, KIND_PIECES = 4 };

    void Clear() { *this = SDwarfLocation{}; }
    void SetRegister(uint32_t n) { kind = KIND_REGISTER, value = n, bitSize = 0, bitOffset = 0; }
    void SetMemory(uint32_t address) { kind = KIND_MEMORY, value = address, bitSize = 0, bitOffset = 0; }
    // A value that lives nowhere (DW_AT_const_value, or computed by DW_OP_stack_value): the
    // readers give the value itself; size is its width in bytes (4 for a computed value, which
    // has no high half).
    void SetConstant(uint64_t constant, uint8_t size = 8)
    {
        kind = KIND_VALUE, value = static_cast<uint32_t>(constant), bitSize = 0, bitOffset = 0;
        high = static_cast<uint32_t>(constant >> 32), valueSize = size;
    }
    void SetPieces(SLocationPieces list)
    {
        kind = KIND_PIECES, value = 0, bitSize = 0, bitOffset = 0;
        pieces = std::make_shared<const SLocationPieces>(std::move(list));
    }

    int kind = KIND_NONE;
    uint32_t value = 0;
    uint8_t bitSize = 0;    // 0 when the value is not a bit field
    uint8_t bitOffset = 0;  // counted from the most significant bit of the storage unit
    uint32_t high = 0;      // KIND_VALUE: the constant's high 32 bits
    uint8_t valueSize = 0;  // KIND_VALUE: the bytes the value has
    std::shared_ptr<const SLocationPieces> pieces;  // KIND_PIECES
};

// Where a register-held value of the selected frame really is.
struct VariableLocation {
    enum {
        KIND_UNAVAILABLE = 0,
        KIND_REGISTER = 1,
        KIND_MEMORY = 2,
        KIND_REGISTER_PAIR = 3,
        KIND_MEMORY_PAIR = 4,
        KIND_REGISTER_THEN_MEMORY = 5,
        KIND_MEMORY_THEN_REGISTER = 6,
        KIND_MISALIGNED = 7,
    };

    void Clear() { kind = KIND_UNAVAILABLE, first = 0, second = 0; }
    void SetRegister(uint32_t r) { kind = KIND_REGISTER, first = r; }
    void SetMemory(uint32_t a) { kind = KIND_MEMORY, first = a; }
    void SetMisaligned() { kind = KIND_MISALIGNED; }
    void Reset() { kind = KIND_UNAVAILABLE; }
    // Combines this location of the first half of a register pair with that of its second half.
    void AddPiece(const VariableLocation& second);

    int kind = KIND_UNAVAILABLE;
    uint32_t first = 0;
    uint32_t second = 0;
};

struct SExpansionContext {
    SExpansionContext() = default;
    SExpansionContext(CDebugObject* type, const SDwarfLocation& location) : type(type), location(location) { }
    void Clear() { type = nullptr, location.Clear(); }

    CDebugObject* type = nullptr;
    SDwarfLocation location;
};

struct SNameQuery {
    int tag = 0;
    const char* name = nullptr;
    CDebugObject* from = nullptr;  // where the search came from; the found entry on success
};

struct SAddressQuery {
    uint32_t address = 0;
    CDebugObject* result = nullptr;
};

struct SVariableQuery {
    int file = 0;
    int line = 0;
    const char* name = nullptr;
    bool declaredBefore = false;
    CDebugObject* found = nullptr;
    uint32_t memberOffset = 0;
};

class CObjectMediator;

struct SValueContext {
    SValueContext(CObjectMediator* mediator, SDwarfLocation* location)
        : mediator(mediator),
          location(location)
    {
    }
    SValueContext(const SValueContext& other, SDwarfLocation* location)
        : mediator(other.mediator),
          location(location)
    {
    }

    CObjectMediator* mediator;
    SDwarfLocation* location;
};

struct SDescribeQuery {
    uint64_t value = 0;
    std::string text;
};

struct SArrayRange {
    int first = 0;
    int count = 0;
};

struct STypeText {
    std::string text;
    bool qualifierFirst = false;
};

// The children of an entry: pointers to entries owned by the per-tag lists of their unit. Grows
// geometrically (2, 4, 8, ...), because the root collects every top-level entry of a large
// program. Only the pointer and the count are stored: every entry of a loaded program carries one
// of these, and the capacity always follows from the count.
class CChildEntries {
public:
    CChildEntries() = default;
    CChildEntries(const CChildEntries&) = delete;
    CChildEntries& operator=(const CChildEntries&) = delete;
    ~CChildEntries() { ReleaseMemory(items); }

    int32_t GetCount() const { return count; }
    int32_t GetCapacity() const { return CapacityFor(count); }
    CDebugObject*& operator[](int32_t i) { return items[i]; }
    CDebugObject* const& operator[](int32_t i) const { return items[i]; }
    CDebugObject** begin() { return items; }
    CDebugObject** end() { return items + count; }
    CDebugObject* const* begin() const { return items; }
    CDebugObject* const* end() const { return items + count; }

    // Gives the list's memory back; the list is empty afterwards.
    void Reset()
    {
        ReleaseMemory(items);
        items = nullptr;
        count = 0;
    }

    void Append(CDebugObject* child)
    {
        if (IsFull(count)) {
            const int32_t grown = count < 2 ? 2 : count * 2;
            items = static_cast<CDebugObject**>(
                ReallocateOrThrow(items, sizeof(CDebugObject*) * static_cast<size_t>(grown)));
        }
        items[count++] = child;
    }

private:
    // Whether a list of n children has used up its capacity: at 0, 2, 4, 8, ...
    static bool IsFull(int32_t n)
    {
        return n == 0 || (n >= 2 && std::has_single_bit(static_cast<uint32_t>(n)));
    }
    // The capacity a list of n children reached by appending.
    static int32_t CapacityFor(int32_t n)
    {
        return n == 0 ? 0 : n <= 2 ? 2 : static_cast<int32_t>(std::bit_ceil(static_cast<uint32_t>(n)));
    }

    CDebugObject** items = nullptr;
    int32_t count = 0;
};

class CDWARFEntryBase {
public:
    // The parent marks, until the entry is linked, whether the DIE has children: the shared null
    // entry when it has, null when it has not.
    CDWARFEntryBase(int tag, bool hasChildren);
    virtual ~CDWARFEntryBase() = default;
    CDWARFEntryBase(const CDWARFEntryBase&) = delete;
    CDWARFEntryBase& operator=(const CDWARFEntryBase&) = delete;

    // 0: consumes this entry and its subtree from the position index and sets the parent;
    // returns the index of the next position to visit.
    virtual uint32_t Link(CDebugObject* parent, CDWARFEntryPosList& positions, uint32_t index);
    // 1: finishes the entry once all trees are linked.
    virtual void Resolve(CCompilationUnit& unit);
    // 2: keeps the name from the public-name table.
    virtual void SetPublicName(const char* name);

    int GetTag() const { return tag; }
    CDebugObject* GetParent() const { return parent; }
    int32_t GetChildCount() const { return children.GetCount(); }
    CDebugObject* GetChild(int32_t i) const { return children[i]; }

    CDebugObject* parent;
    // The tag shares the eight bytes of the child count.
    [[no_unique_address]] CChildEntries children;
    int tag;
};

class CDebugObject : public CDWARFEntryBase {
public:
    CDebugObject(int tag, bool hasChildren) : CDWARFEntryBase(tag, hasChildren) { }

    virtual uint32_t GetLowAddress() { return 0; }                                        // 3
    virtual uint32_t GetSize() { return 0; }                                              // 4
    virtual int GetValueClass() { return 0; }                                             // 5
    virtual uint32_t GetScalarSize() { return 0; }                                        // 6
    virtual CDebugObject* GetType() { return nullptr; }                                   // 7
    virtual bool IsReference() { return false; }                                          // 8
    virtual bool FindByName(SNameQuery* query);                                           // 9
    virtual bool MatchName(SNameQuery*) { return false; }                                 // 10
    virtual bool BuildTypeText(STypeText*) { return false; }                              // 11
    virtual bool BuildScopePrefix(std::string&) { return false; }                         // 12
    virtual bool FindScope(SAddressQuery*) { return false; }                              // 13
    virtual bool FindFunction(SAddressQuery*) { return false; }                           // 14
    virtual bool FindVariable(SVariableQuery*) { return false; }                          // 15
    virtual bool MatchVariable(SVariableQuery*) { return false; }                         // 16
    virtual bool FindMember(SVariableQuery*) { return false; }                            // 17
    virtual bool MatchMember(SVariableQuery*) { return false; }                           // 18
    virtual bool ReportValue(SValueContext*) { return false; }                            // 19
    virtual bool ReportAsMember(SValueContext*) { return false; }                         // 20
    virtual bool ReportChildren(SValueContext*) { return false; }                         // 21
    virtual bool ResolveExpression(SValueContext*, ExpressionScanner*) { return false; }  // 22
    virtual bool DescribeValue(SDescribeQuery*) { return false; }                         // 23
};

// The base of every entry class, with the helpers several of them share.
class CDWARFEntry : public CDebugObject {
public:
    CDWARFEntry(int tag, bool hasChildren) : CDebugObject(tag, hasChildren) { }

    // FindScope of each child from the first to the last until one succeeds.
    bool FindScopeInChildren(SAddressQuery* query);
    // MatchMember of each child from the last to the first until one succeeds.
    bool FindMemberInChildren(SVariableQuery* query);
    // This entry when its tag matches, else the nearest ancestor with that tag; null when none.
    CDebugObject* FindAncestor(int wantedTag);
};

// The one entry that ends every child list and stands in every position of a null DIE.
class CEntryNull : public CDWARFEntry {
public:
    static CEntryNull* Get();

private:
    CEntryNull() : CDWARFEntry(0, false) { }
};

// The visitor through which entries report items to a view. Every operation does nothing by
// default; EnterChildren returns false.
class CObjectMediator {
public:
    virtual ~CObjectMediator() = default;

    virtual void SetScopeKind(int) { }                                      // 0
    virtual void SetLocation(const SDwarfLocation*) { }                     // 1
    virtual void SetRegisterLocation(const VariableLocation*, bool) { }     // 2
    virtual void SetObject(CDebugObject*) { }                               // 3
    virtual void SetType(CDebugObject*) { }                                 // 4
    virtual void SetName(const char*) { }                                   // 5
    virtual void SetTypeName(const char*) { }                               // 6
    virtual void SetPointerValue(uint32_t) { }                              // 7
    virtual void SetInt8Value(bool, uint8_t) { }                            // 8
    virtual void SetInt16Value(bool, uint16_t) { }                          // 9
    virtual void SetInt32Value(bool, uint32_t) { }                          // 10
    virtual void SetInt64Value(bool, uint64_t) { }                          // 11
    virtual void SetFloatValue(uint32_t) { }                                // 12
    virtual void SetDoubleValue(uint64_t) { }                               // 13
    virtual void SetValueText(const char*) { }                              // 14
    virtual void SetByteSize(uint32_t) { }                                  // 15
    virtual void SetUnitIndex(int) { }                                      // 16
    virtual void ReservedSetter(int) { }                                    // 17
    virtual void Emit() { }                                                 // 18
    virtual void Next() { }                                                 // 19
    virtual void BeginChildren() { }                                        // 20
    virtual bool EnterChildren(const SExpansionContext*) { return false; }  // 21
    virtual void EndChildren() { }                                          // 22
    virtual void LimitArrayRange(SArrayRange*) { }                          // 23
    virtual void SetState(int) { }                                          // 24
};

// The bit field of bitSize bits at bitOffset (counted from the most significant bit) of a value of
// width bits, zero- or sign-extended to the width. A bit size of 0, or a field that does not fit
// the width, returns the value unchanged.
uint64_t ExtractBitField(uint64_t value, uint32_t width, bool isSigned, uint32_t bitSize, uint32_t bitOffset);
