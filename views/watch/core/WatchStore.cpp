/*
 * Parses edited text and writes the result to a register, to memory, or to a value split over two
 * places. StoreWatchValue picks a function from a table by kind and size code and runs it inside
 * the link bracket. The integer functions pass their parsed value to StoreNarrow (up to 32 bits)
 * or StoreWide (64 bits), which range-test a bit field and merge it into the container read from
 * the target; floating values skip that step and go out as raw bits. Text that is refused returns
 * false, while a target error or an unwritable location travels as CError. Change notices go out
 * only after a completed store, once the link is released.
 */
#include "views/watch/core/WatchStore.h"

#include "execution/RunCommands.h"
#include "execution/Worker.h"
#include "foundation/Numbers.h"
#include "probe/TargetMemory.h"
#include "probe/TargetRegister.h"
#include "views/watch/core/ValueParsers.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// Forwards to the probe's memory and register functions and owns the link guard between
// AcquireLink and ReleaseLink or LinkFailed. The :: prefix is needed where a member has the same
// name as the free function; without it the member would call itself.
class CProbeWatchTarget : public IWatchTarget {
public:
    // A failed store leaves the worker parked, as the pane's other commands do.
    void AcquireLink() override { m_link.emplace(ELinkOnError::StayParked); }
    void ReleaseLink() override { m_link.reset(); }
    void LinkFailed() override
    {
        // The guard must be told of the failure before the reset destroys it. With no guard held
        // this does nothing.
        if (m_link)
            m_link->Failed();
        m_link.reset();
    }
    uint8_t ReadMemoryByte(uint32_t address) override { return ::ReadMemoryByte(address); }
    uint16_t ReadMemoryWord(uint32_t address) override { return ::ReadMemoryWord(address); }
    uint32_t ReadMemoryLong(uint32_t address) override { return ::ReadMemoryLong(address); }
    uint64_t ReadMemoryQuad(uint32_t address) override { return ::ReadMemoryQuad(address); }
    void WriteMemoryByte(uint32_t address, uint8_t value) override
    {
        WriteMemoryByteAndFlush(address, value);
    }
    void WriteMemoryWord(uint32_t address, uint16_t value) override
    {
        WriteMemoryWordAndFlush(address, value);
    }
    void WriteMemoryLong(uint32_t address, uint32_t value) override
    {
        WriteMemoryLongAndFlush(address, value);
    }
    void WriteMemoryFloat(uint32_t address, uint32_t bits) override
    {
        WriteMemoryFloatAndFlush(address, bits);
    }
    void WriteMemoryDouble(uint32_t address, uint64_t bits) override
    {
        double value;
        // Copies the bit pattern; a cast would convert the integer to a floating value of that
        // magnitude instead.
        std::memcpy(&value, &bits, sizeof value);
        WriteMemoryDoubleAndFlush(address, value);
    }
    void WriteMemoryQuad(uint32_t address, uint64_t value) override
    {
        WriteMemoryQuadAndFlush(address, value);
    }
    uint32_t ReadRegister(uint32_t index) override { return ::ReadRegister(index); }
    void WriteRegister(uint32_t index, uint32_t value) override { ::WriteRegister(index, value); }
    uint64_t ReadRegister64(uint32_t index) override { return ::ReadRegister64(index); }
    void WriteRegister64(uint32_t index, uint32_t low, uint32_t high) override
    {
        ::WriteRegister64(index, low, high);
    }
    void NotifyRegisterWritten(bool is64, int index) override { ::NotifyRegisterWritten(is64, index); }
    void NotifyMemoryWritten(uint32_t address, uint32_t length) override
    {
        ::NotifyMemoryWritten(address, length);
    }

private:
    std::optional<CLinkGuard> m_link;
};

// Throwing keeps this case apart from a false return: StoreWatchValue reports it as Failed, not as
// Refused text.
[[noreturn]] void NothingToStore() { throw CError(ERR_NOT_SUPPORTED); }

// A mask of the lowest count bits: 5 gives 0x1F, 0 gives 0. Counts of 64 and more are handled
// apart because shifting a 64-bit value by 64 is undefined.
uint64_t LowBits(uint32_t count) { return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1; }

// The field merged into its container; false when the field does not fit its storage unit.
bool MergeField(uint64_t& merged, uint64_t value, uint64_t container, uint32_t width,
                const SWatchLocation& where, uint64_t fieldMask)
{
    if (uint32_t{where.bitOffset} + where.bitSize > width)
        return false;
    // bitOffset counts from the most significant end of the container. With width 16, offset 3 and
    // size 5 the shift is 8 and the mask 0x1F00; storing 0x0A into 0xFFFF gives 0xEAFF.
    const uint32_t shift = width - where.bitOffset - where.bitSize;
    const uint64_t mask = shift >= 64 ? 0 : fieldMask << shift;
    const uint64_t shifted = shift >= 64 ? 0 : value << shift;
    // Masking the shifted value stops the sign bits of a negative number from spilling into
    // neighbouring fields; the final mask drops whatever lies above the container.
    merged = ((shifted & mask) | (container & ~mask)) & LowBits(width);
    return true;
}

uint64_t ReadContainer(IWatchTarget& target, const SWatchLocation& where, uint32_t width)
{
    // A register is read whole whatever the width; MergeField later cuts the result to the width.
    if (where.type == SWatchLocation::TYPE_REGISTER)
        return target.ReadRegister(where.first);
    if (where.type != SWatchLocation::TYPE_MEMORY)
        return 0;
    switch (width) {
    case 8: return target.ReadMemoryByte(where.first);
    case 16: return target.ReadMemoryWord(where.first);
    default: return target.ReadMemoryLong(where.first);
    }
}

// Stores of 8, 16 and 32 bits. The parsed value comes as 64 bits (sign-extended for the signed
// kinds).
bool StoreNarrow(IWatchTarget& target, const SWatchLocation& where, int64_t parsed, bool isSigned,
                 uint32_t width)
{
    // The value for a plain variable: -1 at width 8 becomes 0xFF. For a bit field the merge below
    // replaces it.
    uint64_t value = static_cast<uint64_t>(parsed) & LowBits(width);
    if (where.bitSize != 0) {
        const uint32_t s = where.bitSize;
        if (isSigned) {
            // Two's complement range of the field: size 5 gives a maximum of 15, so -16 to 15 is
            // accepted.
            const int64_t maximum = s >= 64 ? INT64_MAX : static_cast<int64_t>((uint64_t{1} << (s - 1)) - 1);
            if (parsed < -maximum - 1 || parsed > maximum)
                return false;
        } else if (static_cast<uint64_t>(parsed) > (s >= width ? LowBits(width) : LowBits(s))) {
            // An unsigned field of 3 bits takes 0 to 7, so 8 is refused here, before the target is
            // touched.
            return false;
        }
        // Tested before the read, because ReadContainer answers 0 for other location types and
        // that is not a real container to merge into.
        if (where.type != SWatchLocation::TYPE_REGISTER && where.type != SWatchLocation::TYPE_MEMORY)
            NothingToStore();
        // Read, merge and write back: the neighbouring fields in the same container must keep
        // their bits.
        const uint64_t container = ReadContainer(target, where, width);
        if (!MergeField(value, static_cast<uint64_t>(parsed), container, width, where,
                        LowBits(std::min(s, width))))
            NothingToStore();
    }
    if (where.type == SWatchLocation::TYPE_REGISTER) {
        uint32_t widened = static_cast<uint32_t>(value);
        // A register is written as 32 bits, so a signed narrow value has its top bit extended: -2
        // at width 8 is 0xFE and goes out as 0xFFFFFFFE. Unsigned values keep zeros above. Memory
        // needs no such step, as its writes have the exact width.
        if (isSigned && width < 32 && (value >> (width - 1)) & 1)
            widened |= ~static_cast<uint32_t>(LowBits(width));
        target.WriteRegister(where.first, widened);
    } else if (where.type == SWatchLocation::TYPE_MEMORY) {
        switch (width) {
        case 8: target.WriteMemoryByte(where.first, static_cast<uint8_t>(value)); break;
        case 16: target.WriteMemoryWord(where.first, static_cast<uint16_t>(value)); break;
        default: target.WriteMemoryLong(where.first, static_cast<uint32_t>(value)); break;
        }
    } else {
        NothingToStore();
    }
    return true;
}

// The 64-bit counterpart of StoreNarrow, which also accepts locations split over two places. A
// signed value arrives as its two's complement bits.
bool StoreWide(IWatchTarget& target, const SWatchLocation& where, uint64_t value, bool isSigned)
{
    if (where.bitSize != 0) {
        const uint32_t s = where.bitSize;
        uint64_t fieldMask;
        if (isSigned) {
            fieldMask = SignedBitFieldMask64(s, value);
            // A zero mask is taken as a value that does not fit the signed field.
            if (fieldMask == 0)
                return false;
        } else {
            fieldMask = LowBits(s);
            if (value > fieldMask)
                return false;
        }
        // A location with no place to read gives 0 here, but the write below then raises CError,
        // so that 0 is not stored anywhere.
        const uint64_t container = where.type == SWatchLocation::TYPE_MEMORY
            ? target.ReadMemoryQuad(where.first)
            : ReadWatchLocation64(target, where);
        if (!MergeField(value, value, container, 64, where, fieldMask))
            NothingToStore();
    }
    if (where.type == SWatchLocation::TYPE_MEMORY)
        target.WriteMemoryQuad(where.first, value);
    else
        WriteWatchLocation64(target, where, static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32));
    return true;
}

}  // namespace

// One shared instance, and so one link guard: brackets must not be nested, since a second
// AcquireLink replaces the guard of the first.
IWatchTarget& ProbeWatchTarget()
{
    static CProbeWatchTarget target;
    return target;
}

uint64_t ReadWatchLocation64(IWatchTarget& target, const SWatchLocation& where)
{
    switch (where.type) {
    case SWatchLocation::TYPE_REGISTER: return target.ReadRegister64(where.first);
    case SWatchLocation::TYPE_MEMORY: return target.ReadMemoryQuad(where.first);
    case SWatchLocation::TYPE_REGISTER_PAIR:
        // The high half is widened before the shift, as shifting a 32-bit value by 32 is
        // undefined. Halves 1 and 2 give 0x0000000100000002. C++ does not fix which of the two
        // reads runs first.
        return uint64_t{target.ReadRegister(where.first)} << 32 | target.ReadRegister(where.second);
    case SWatchLocation::TYPE_MEMORY_PAIR:
        return uint64_t{target.ReadMemoryLong(where.first)} << 32 | target.ReadMemoryLong(where.second);
    case SWatchLocation::TYPE_REGISTER_THEN_MEMORY:
        return uint64_t{target.ReadRegister(where.first)} << 32 | target.ReadMemoryLong(where.second);
    case SWatchLocation::TYPE_MEMORY_THEN_REGISTER:
        return uint64_t{target.ReadMemoryLong(where.first)} << 32 | target.ReadRegister(where.second);
    default: return 0;
    }
}

void WriteWatchLocation64(IWatchTarget& target, const SWatchLocation& where, uint32_t low, uint32_t high)
{
    switch (where.type) {
    case SWatchLocation::TYPE_REGISTER: target.WriteRegister64(where.first, low, high); break;
    case SWatchLocation::TYPE_MEMORY: target.WriteMemoryQuad(where.first, uint64_t{high} << 32 | low); break;
    case SWatchLocation::TYPE_REGISTER_PAIR:
        // The halves go out as two separate 32-bit writes, high half first, in this and the other
        // split cases.
        target.WriteRegister(where.first, high);
        target.WriteRegister(where.second, low);
        break;
    case SWatchLocation::TYPE_MEMORY_PAIR:
        target.WriteMemoryLong(where.first, high);
        target.WriteMemoryLong(where.second, low);
        break;
    case SWatchLocation::TYPE_REGISTER_THEN_MEMORY:
        target.WriteRegister(where.first, high);
        target.WriteMemoryLong(where.second, low);
        break;
    case SWatchLocation::TYPE_MEMORY_THEN_REGISTER:
        target.WriteMemoryLong(where.first, high);
        target.WriteRegister(where.second, low);
        break;
    // Unlike the read, which answers 0, a write with no destination must raise, or the caller
    // would report a store that never took place.
    default: NothingToStore();
    }
}

bool StoreInt8Text(IWatchTarget& target, const SWatchLocation& where, const char* text)
{
    int8_t v;
    // The && keeps v from being used unless the parse succeeded, and text that does not parse
    // causes no target access. The same holds for the other integer functions. Here v widens with
    // its sign, which the range test in StoreNarrow relies on.
    return ParseSignedValue8(v, text) && StoreNarrow(target, where, v, true, 8);
}

bool StoreInt16Text(IWatchTarget& target, const SWatchLocation& where, const char* text)
{
    int16_t v;
    return ParseSignedValue16(v, text) && StoreNarrow(target, where, v, true, 16);
}

bool StoreInt32Text(IWatchTarget& target, const SWatchLocation& where, const char* text)
{
    int32_t v;
    return ParseSignedValue32(v, text) && StoreNarrow(target, where, v, true, 32);
}

bool StoreUInt8Text(IWatchTarget& target, const SWatchLocation& where, const char* text)
{
    uint8_t v;
    // Widening an unsigned value adds zeros, so 200 stays 200 and the unsigned range test sees the
    // number as typed.
    return ParseUnsignedValue8(v, text) && StoreNarrow(target, where, v, false, 8);
}

bool StoreUInt16Text(IWatchTarget& target, const SWatchLocation& where, const char* text)
{
    uint16_t v;
    return ParseUnsignedValue16(v, text) && StoreNarrow(target, where, v, false, 16);
}

bool StoreUInt32Text(IWatchTarget& target, const SWatchLocation& where, const char* text)
{
    uint32_t v;
    return ParseValue32(&v, text) && StoreNarrow(target, where, v, false, 32);
}

bool StoreInt64Text(IWatchTarget& target, const SWatchLocation& where, const char* text)
{
    int64_t v;
    // The cast keeps the bits: -1 becomes all ones, and the true flag makes StoreWide test it as
    // signed.
    return ParseSignedValue64(v, text) && StoreWide(target, where, static_cast<uint64_t>(v), true);
}

bool StoreUInt64Text(IWatchTarget& target, const SWatchLocation& where, const char* text)
{
    uint64_t v;
    return ParseValue64(&v, text) && StoreWide(target, where, v, false);
}

bool StoreFloatText(IWatchTarget& target, const SWatchLocation& where, const char* text)
{
    float v;
    if (!ParseFloatValue(v, text))
        return false;
    uint32_t bits;
    // Registers and memory take the raw encoding: 1.0 is sent as 0x3F800000, not as the integer 1.
    std::memcpy(&bits, &v, sizeof bits);
    if (where.type == SWatchLocation::TYPE_MEMORY)
        target.WriteMemoryFloat(where.first, bits);
    else if (where.type == SWatchLocation::TYPE_REGISTER)
        target.WriteRegister(where.first, bits);
    else
        NothingToStore();
    return true;
}

bool StoreDoubleText(IWatchTarget& target, const SWatchLocation& where, const char* text)
{
    double v;
    if (!ParseDoubleValue(&v, text))
        return false;
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // Memory takes the double in one write; other locations get it in halves, so 1.0 goes out as
    // high 0x3FF00000 and low 0.
    if (where.type == SWatchLocation::TYPE_MEMORY)
        target.WriteMemoryDouble(where.first, bits);
    else
        WriteWatchLocation64(target, where, static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
    return true;
}

WatchStoreFunction FindWatchStoreFunction(uint8_t kind, uint8_t sizeCode)
{
    // Rows are the kind and columns the size code, for 8, 16, 32 and 64 bits. A null entry marks a
    // combination that cannot be stored; a new kind or size needs both the table and the bounds
    // test below changed.
    static const WatchStoreFunction table[5][4] = {
        {nullptr, nullptr, nullptr, nullptr},
        {nullptr, nullptr, StoreUInt32Text, nullptr},
        {StoreInt8Text, StoreInt16Text, StoreInt32Text, StoreInt64Text},
        {StoreUInt8Text, StoreUInt16Text, StoreUInt32Text, StoreUInt64Text},
        {nullptr, nullptr, StoreFloatText, StoreDoubleText},
    };
    if (kind > 4 || sizeCode > 3)
        return nullptr;
    return table[kind][sizeCode];
}

EWatchStore StoreWatchValue(IWatchTarget& target, const DebugValue& value, const SWatchLocation& where,
                            const char* text, CError& error)
{
    const WatchStoreFunction store = FindWatchStoreFunction(value.GetKind(), value.GetSizeCode());
    // Decided before the link is acquired, so a value that cannot be stored leaves the link
    // untouched.
    if (!store || value.GetState() != DebugValue::STATE_VALID) {
        error = CError(ERR_NOT_SUPPORTED);
        return EWatchStore::Failed;
    }
    bool stored = false;
    // Outside the try block, so LinkFailed runs only for a bracket that was opened.
    target.AcquireLink();
    try {
        // Null text is passed on as an empty string, so the parsers are not handed a null pointer.
        stored = store(target, where, text ? text : "");
    } catch (const CError& caught) {
        error = caught;
        target.LinkFailed();
        return EWatchStore::Failed;
    }
    target.ReleaseLink();
    // Refused text is not a link error: the bracket has already closed normally, and no notice is
    // sent because nothing was written.
    if (!stored)
        return EWatchStore::Refused;
    const uint32_t byteSize = value.GetByteSize();
    switch (where.type) {
    case SWatchLocation::TYPE_REGISTER:
    case SWatchLocation::TYPE_REGISTER_PAIR:
        target.NotifyRegisterWritten(byteSize == 8, static_cast<int>(where.first));
        break;
    case SWatchLocation::TYPE_MEMORY: target.NotifyMemoryWritten(where.first, byteSize); break;
    case SWatchLocation::TYPE_MEMORY_PAIR:
        // One notice starts at the lower address, whichever half is there: halves at 0x1004 and
        // 0x1000 give 0x1000 with length 8, which spans both when they are adjacent.
        target.NotifyMemoryWritten(std::min(where.first, where.second), byteSize);
        break;
    case SWatchLocation::TYPE_REGISTER_THEN_MEMORY:
        // A value split between a register and memory needs one notice for each place, each
        // covering a 32-bit half.
        target.NotifyRegisterWritten(false, static_cast<int>(where.first));
        target.NotifyMemoryWritten(where.second, 4);
        break;
    case SWatchLocation::TYPE_MEMORY_THEN_REGISTER:
        target.NotifyMemoryWritten(where.first, 4);
        target.NotifyRegisterWritten(false, static_cast<int>(where.second));
        break;
    default: break;
    }
    return EWatchStore::Stored;
}
