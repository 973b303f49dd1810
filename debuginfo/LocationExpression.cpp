/*
 * Runs DWARF location expressions on a small stack machine, and uses it to check locations, to
 * pick the location-list entry for a program counter and to work out addresses that depend on no
 * register or memory. ExecuteOne reads one opcode and Execute carries it out: it changes the
 * stack, asks the reporter for registers, frame base and memory, and tells the On... hooks what
 * kind of result came out. The run loops turn a CError into OnError, while SelectLocationListEntry
 * lets it reach its caller. The producer class must be known before a list is read, since it sets
 * the width of each entry's length field.
 */
#include "debuginfo/LocationExpression.h"

// Rejects unknown producer classes at once, so later code can treat "not Hitachi" as GNU. The
// reporter pointer is only stored here; CLocationChecker relies on that, because it passes itself
// before it is fully constructed.
CDWARFProcessor::CDWARFProcessor(CLocationReporter* reporter, const SEvaluationContext& context,
                                 const SLocationAttribute& value)
    : CMemoryReader(context.decoders, value.data, value.length),
      reporter(reporter),
      producerClass(context.producerClass),
      isList(value.isList)
{
    if (producerClass != PRODUCER_GNU && producerClass != PRODUCER_HITACHI)
        throw CError(ERR_BAD_DATA);
    SelectAddressReader(context.addressSize);
}

// The stack grows downwards from kStackCells to 0, so top is the index of the newest cell. A push
// onto a full stack is dropped and leaves the existing cells as they are.
void CDWARFProcessor::Push(uint32_t value)
{
    if (top > 0)
        stack[--top] = value;
}

// An empty stack gives 0 and top stays put, so an expression that pops too much cannot move the
// index out of the array.
uint32_t CDWARFProcessor::Pop()
{
    if (top >= kStackCells)
        return 0;
    return stack[top++];
}

uint32_t CDWARFProcessor::Peek(uint32_t depth) const
{
    // kStackCells - top is the number of cells in use. With two in use, depths 0 and 1 are read
    // and depth 2 gives 0.
    if (depth >= kStackCells - top)
        return 0;
    return stack[top + depth];
}

uint32_t CDWARFProcessor::ReadListEntryLength()
{
    return producerClass == PRODUCER_HITACHI ? ReadByte() : ReadUInt16();
}

// Continues from the current position and stack, without resetting either. An error goes to
// OnError and ends this expression only, which lets the list checker go on with the next entry.
void CDWARFProcessor::RunExpression()
{
    try {
        while (position < size)
            ExecuteOne();
    } catch (const CError&) {
        OnError();
    }
}

// The explicit 0 stands for the object's address, so a member location such as plus_uconst 8
// yields the plain offset 8.
void CDWARFProcessor::RunExpressionFromZero()
{
    Push(0);
    RunExpression();
}

// Starts afresh on each call, so one processor can evaluate the same expression for several
// objects. Both a read error and an unsupported operation give 0 instead of a half-computed
// address.
uint32_t CDWARFProcessor::EvaluateWithObject(uint32_t objectAddress)
{
    ResetStack();
    position = 0;
    Push(objectAddress);
    try {
        while (position < size)
            ExecuteOne();
    } catch (const CError&) {
        OnError();
        return 0;
    }
    return unsupported ? 0 : GetTop();
}

void CDWARFProcessor::ExecuteOne()
{
    // Backward jumps can make an expression endless: a skip of -3 lands on its own opcode again.
    // The limit turns such a loop into an error.
    if (++operations > kMaxOperations)
        throw CError(ERR_BAD_DATA);
    Execute(ReadByte());
}

// Moving the position to the end stops the run loops after this operation; the flag lets callers
// reject whatever is left on the stack.
void CDWARFProcessor::Unsupported()
{
    unsupported = true;
    position = size;
    OnError();
}

// Opcodes that carry a number in themselves come first, then the single operations, then the
// binary ones that share their two pops. Results are pushed before the hook is called; OnConstant
// is given only size and signedness, so the value itself has to be on the stack by then.
void CDWARFProcessor::Execute(uint8_t op)
{
    if (op >= 0x30 && op <= 0x4f) {  // lit0..lit31
        Push(op - 0x30u);
        return;
    }
    if (op >= 0x50 && op <= 0x6f) {  // reg0..reg31
        Push(op - 0x50u);
        OnRegister(op - 0x50u);
        return;
    }
    if (op >= 0x70 && op <= 0x8f) {  // breg0..breg31
        const int32_t offset = ReadSLEB128();
        // Unsigned addition wraps, so negative offsets work: register 0x1000 with offset -4 gives
        // 0xFFC.
        const uint32_t result = reporter->GetRegister(op - 0x70u) + static_cast<uint32_t>(offset);
        Push(result);
        OnAddress(result);
        return;
    }
    switch (op) {
    case 0x03: {  // addr
        const uint32_t address = ReadAddress();
        Push(address);
        OnAddress(address);
        return;
    }
    case 0x06: {  // deref
        const uint32_t result = reporter->ReadMemory(Pop());
        Push(result);
        OnAddress(result);
        return;
    }
    case 0x08:
        Push(ReadByte());
        OnConstant(1, false);
        return;
    case 0x09:
        // The casts extend the sign to the full cell: byte 0xFF becomes 0xFFFFFFFF, not
        // 0x000000FF.
        Push(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(ReadByte()))));
        OnConstant(1, true);
        return;
    case 0x0a:
        Push(ReadUInt16());
        OnConstant(2, false);
        return;
    case 0x0b:
        Push(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(ReadUInt16()))));
        OnConstant(2, true);
        return;
    case 0x0c:
    case 0x0d:
        // Signed and unsigned fill the cell with the same bits; only the report to the hook
        // differs.
        Push(ReadUInt32());
        OnConstant(4, op == 0x0d);
        return;
    case 0x0e:
    case 0x0f: {
        const uint64_t value = ReadUInt64();
        // A cell holds 32 bits, so the value takes two: the low half is pushed first and the high
        // half ends on top.
        Push(static_cast<uint32_t>(value));
        Push(static_cast<uint32_t>(value >> 32));
        OnConstant(8, op == 0x0f);
        return;
    }
    case 0x10:
        Push(ReadULEB128());
        OnConstant(4, false);
        return;
    case 0x11:
        Push(static_cast<uint32_t>(ReadSLEB128()));
        OnConstant(4, true);
        return;
    case 0x12:  // dup
        Push(Peek(0));
        return;
    case 0x13:  // drop
        Pop();
        return;
    case 0x14:  // over
        Push(Peek(1));
        return;
    case 0x15:  // pick
        Push(Peek(ReadByte()));
        return;
    case 0x16: {  // swap
        const uint32_t a = Pop();
        const uint32_t b = Pop();
        Push(a);
        Push(b);
        return;
    }
    case 0x17: {  // rot: a b c (top first) becomes b c a
        const uint32_t a = Pop();
        const uint32_t b = Pop();
        const uint32_t c = Pop();
        Push(a);
        Push(c);
        Push(b);
        return;
    }
    case 0x18: {  // xderef
        // The address is on top and the address space below it.
        const uint32_t a = Pop();
        const uint32_t b = Pop();
        const uint32_t result = reporter->ReadSpaceMemory(a, b);
        Push(result);
        OnAddress(result);
        return;
    }
    case 0x19: {  // abs
        const int32_t a = static_cast<int32_t>(Pop());
        // Negating as unsigned avoids signed overflow: 0x80000000 stays 0x80000000.
        Push(a < 0 ? 0u - static_cast<uint32_t>(a) : static_cast<uint32_t>(a));
        return;
    }
    case 0x1f:  // neg
        Push(0u - Pop());
        return;
    case 0x20:  // not
        Push(~Pop());
        return;
    case 0x23: {  // plus_uconst
        const uint32_t a = Pop();
        const uint32_t result = a + ReadULEB128();
        Push(result);
        OnValue(result);
        return;
    }
    case 0x28: {  // bra
        // The operand is read before the stack test, so that a branch not taken still continues at
        // the next opcode.
        const int16_t offset = static_cast<int16_t>(ReadUInt16());
        if (IsStackEmpty())
            return;
        if (Pop() != 0)
            position += static_cast<uint32_t>(static_cast<int32_t>(offset));
        return;
    }
    case 0x2f: {  // skip
        // The offset counts from the byte after the operand, which is where the position stands
        // once it has been read.
        const int16_t offset = static_cast<int16_t>(ReadUInt16());
        position += static_cast<uint32_t>(static_cast<int32_t>(offset));
        return;
    }
    case 0x90: {  // regx
        const uint32_t r = ReadULEB128();
        Push(r);
        OnRegister(r);
        return;
    }
    case 0x91: {  // fbreg
        const int32_t offset = ReadSLEB128();
        const uint32_t result = reporter->GetFrameBase() + static_cast<uint32_t>(offset);
        Push(result);
        OnAddress(result);
        return;
    }
    case 0x92: {  // bregx
        const uint32_t r = ReadULEB128();
        const int32_t offset = ReadSLEB128();
        const uint32_t result = reporter->GetRegister(r) + static_cast<uint32_t>(offset);
        Push(result);
        OnAddress(result);
        return;
    }
    case 0x93:  // piece
        OnPiece(ReadULEB128());
        return;
    case 0x94:    // deref_size
    case 0x95: {  // xderef_size
        const uint32_t a = Pop();
        const uint32_t space = op == 0x95 ? Pop() : 0;
        const uint32_t n = ReadByte();
        uint32_t result =
            op == 0x95 ? reporter->ReadSpaceMemorySized(a, space, n) : reporter->ReadMemorySized(a, n);
        // Keeps the low n bytes: n = 1 masks with 0xFF, n = 2 with 0xFFFF. From 4 on the mask is
        // left out, since a shift by 32 or more is undefined in C++.
        if (n < 4)
            result &= (1u << (8 * n)) - 1;
        Push(result);
        OnAddress(result);
        return;
    }
    case 0x96:  // nop
        return;
    default: break;
    }
    if (op >= 0x1a && op <= 0x2e) {  // binary operations
        // The top cell is the right operand: after pushing 7 and then 2, minus gives 5. Division,
        // the right shift 0x26 and the comparisons are signed, while the remainder and the shift
        // 0x25 are unsigned.
        const uint32_t a = Pop();
        const uint32_t b = Pop();
        const int32_t sa = static_cast<int32_t>(a);
        const int32_t sb = static_cast<int32_t>(b);
        uint32_t result = 0;
        switch (op) {
        case 0x1a: result = b & a; break;
        case 0x1b:
            // Both cases that would trap or be undefined in C++, a zero divisor and INT32_MIN /
            // -1, give the dividend.
            if (a == 0)
                result = b;
            else if (sb == INT32_MIN && sa == -1)
                result = b;  // the quotient does not fit: wraps to the dividend
            else
                result = static_cast<uint32_t>(sb / sa);
            break;
        case 0x1c: result = b - a; break;
        case 0x1d: result = a == 0 ? b : b % a; break;
        case 0x1e: result = b * a; break;
        case 0x21: result = b | a; break;
        case 0x22: result = b + a; break;
        // Masking the count keeps the C++ shift defined for any cell value.
        case 0x24: result = b << (a & 31); break;
        case 0x25: result = b >> (a & 31); break;
        case 0x26: result = static_cast<uint32_t>(sb >> (a & 31)); break;
        case 0x27: result = b ^ a; break;
        case 0x29: result = sb == sa; break;
        case 0x2a: result = sb >= sa; break;
        case 0x2b: result = sb > sa; break;
        case 0x2c: result = sb <= sa; break;
        case 0x2d: result = sb < sa; break;
        case 0x2e: result = sb != sa; break;
        default: break;
        }
        Push(result);
        return;
    }
    // Everything else: operations of later DWARF versions (push_object_address, calls,
    // form_tls_address, call_frame_cfa, bit_piece, implicit_value, stack_value), vendor
    // extensions such as GNU entry values, and codes that are no operation at all. Evaluating
    // around them would present a wrong location as a valid one. A value computed on the stack
    // is taken by the processors that can show it.
    if (op == 0x9f && OnStackValue())
        return;
    if (op == 0x9e) {  // implicit_value
        const uint32_t length = ReadULEB128();
        // When the hook declines the block, control falls through to Unsupported, as it does for a
        // declined stack value.
        if (OnImplicitValue(Take(length), length))
            return;
    }
    Unsupported();
}

CLocationChecker::CLocationChecker(const SEvaluationContext& context, const SLocationAttribute& value)
    : CDWARFProcessor(this, context, value)
{
}

// Points the processor's window at each entry's expression in turn and runs it there. The list has
// its own reader, so neither the window changes nor an expression that stops early disturb the
// place in the list.
void CLocationListChecker::Run()
{
    if (!isList) {
        RunExpression();
        return;
    }
    const uint8_t* listData = data;
    const uint32_t listSize = size;
    CMemoryReader list(*this, listData, listSize);
    try {
        while (list.HasBytes(1)) {
            const uint32_t begin = list.ReadAddress();
            const uint32_t end = list.ReadAddress();
            if (begin == 0 && end == 0)
                break;
            const uint32_t length = producerClass == PRODUCER_HITACHI ? list.ReadByte() : list.ReadUInt16();
            if (length == 0)
                break;
            const uint8_t* bytes = list.Take(length);
            SetWindow(bytes, length);
            RunExpression();
        }
    } catch (const CError&) {
        OnError();
    }
    // Restored after an error as well, so the processor is left with its whole list, read to the
    // end, and not with the last entry's window.
    SetWindow(listData, listSize);
    position = listSize;
}

// Gives the first entry whose range holds pcOffset; a plain expression is passed through for every
// pcOffset. When nothing matches, the result is false and expression is left untouched.
bool SelectLocationListEntry(const SEvaluationContext& context, const SLocationAttribute& list,
                             uint32_t pcOffset, SLocationAttribute& expression)
{
    if (!list.isList) {
        expression = list;
        return true;
    }
    if (context.producerClass != PRODUCER_GNU && context.producerClass != PRODUCER_HITACHI)
        throw CError(ERR_BAD_DATA);
    CMemoryReader reader(context.decoders, list.data, list.length);
    reader.SelectAddressReader(context.addressSize);
    while (reader.HasBytes(1)) {
        const uint32_t begin = reader.ReadAddress();
        const uint32_t end = reader.ReadAddress();
        if (begin == 0 && end == 0)
            break;
        const uint32_t length =
            context.producerClass == PRODUCER_HITACHI ? reader.ReadByte() : reader.ReadUInt16();
        // Taken before the range test, because the reader must pass the expression to reach the
        // next entry.
        const uint8_t* bytes = reader.Take(length);
        // One unsigned comparison tests begin <= pcOffset < end. For 0x10 to 0x20, offset 0x10
        // gives 0 < 0x10 and matches, 0x20 gives 0x10 and does not, and 0x0C wraps to 0xFFFFFFFC
        // and does not. An empty range matches nothing.
        if (pcOffset - begin < end - begin) {
            expression.data = bytes;
            expression.length = length;
            expression.isList = false;
            return true;
        }
    }
    return false;
}

namespace {

// A checker that notices when the expression asks about a frame, a register or memory: such a
// location has no static address.
class CStaticAddressChecker : public CLocationChecker {
public:
    using CLocationChecker::CLocationChecker;

    uint32_t GetFrameBase() override { return Dynamic(); }
    uint32_t GetRegister(uint32_t) override { return Dynamic(); }
    uint32_t ReadSpaceMemory(uint32_t, uint32_t) override { return Dynamic(); }
    uint32_t ReadMemory(uint32_t) override { return Dynamic(); }
    uint32_t ReadSpaceMemorySized(uint32_t, uint32_t, uint32_t) override { return Dynamic(); }
    uint32_t ReadMemorySized(uint32_t, uint32_t) override { return Dynamic(); }

    bool dynamic = false;

private:
    // The 0 lets the expression run on, so fbreg 8 would report address 8 as if it were static;
    // the flag, once set, stays set and tells the two apart.
    uint32_t Dynamic()
    {
        dynamic = true;
        return 0;
    }
};

}  // namespace

bool EvaluateStaticAddress(const SEvaluationContext& context, const SLocationAttribute& location,
                           uint32_t& address)
{
    // The length test also protects the read of the first byte below.
    if (location.isList || location.length == 0)
        return false;
    CStaticAddressChecker checker(context, location);
    checker.RunExpression();
    if (checker.dynamic || checker.MetUnsupported())
        return false;
    // An addr followed by plus_uconst reports its sum through OnValue, yet is still a static
    // address: 0x8C010000 plus 8 gives 0x8C010008. A value that does not start from addr is
    // refused, since it may be a mere number.
    const bool fromAddress = location.data[0] == 0x03;
    if (checker.GetKind() != CLocationChecker::KIND_ADDRESS &&
        !(fromAddress && checker.GetKind() == CLocationChecker::KIND_VALUE))
        return false;
    address = checker.GetValue();
    return true;
}

// Starts with the object's address on the stack, so plus_uconst 8 on object 0x8C001000 gives
// 0x8C001008. A location list gives 0, as there is no program counter here to choose an entry by.
uint32_t EvaluateMemberLocationStatic(const SEvaluationContext& context, uint32_t objectAddress,
                                      const SLocationAttribute& expression)
{
    if (expression.isList)
        return 0;
    CLocationChecker checker(context, expression);
    return checker.EvaluateWithObject(objectAddress);
}
