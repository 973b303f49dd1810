/*
 * Moves blocks of target memory over the probe link and performs single writes that return the
 * value read back. The public block calls choose an SBlockUnit, by unit size or directly for
 * floats and doubles, and hand it to ReadUnitBlock or WriteUnitBlock. Those send one request for
 * the whole block, or, when hooked, let ForEachPagePart cut it so that each part can be refused
 * separately. Requests are queued with the Push functions and need FlushCommands before any reply
 * is read or any raw data is written. The verified writes share WriteVerify, and 64-bit values go
 * through it as two longs.
 */
#include "probe/MemoryPages.h"

#include "foundation/Error.h"
#include "probe/Opcodes.h"
#include "probe/ProbeCommandBuffer.h"
#include "probe/TargetEndian.h"
#include "probe/TargetMemory.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// One kind of block unit: its size, the request opcodes, how many wire units one unit is (a quad
// travels as two longs), and its marker.
struct SBlockUnit {
    // Bytes one unit takes in the caller's buffer; the page split and the reply length are both
    // worked out from it.
    uint32_t size;
    uint8_t readOpcode;
    uint8_t writeOpcode;
    uint32_t wireUnitsPerUnit;
    // Takes a count of units, not of wire units, so a quad marker covers 8 bytes for each one
    // counted.
    void (*fillUnreadable)(void* buffer, uint32_t count);
};

const SBlockUnit ByteUnit = {1, PROBE_BLOCK_READ_BYTES, PROBE_BLOCK_WRITE_BYTES, 1, FillUnreadableBytes};
const SBlockUnit WordUnit = {2, PROBE_BLOCK_READ_WORDS, PROBE_BLOCK_WRITE_WORDS, 1, FillUnreadableWords};
const SBlockUnit LongUnit = {4, PROBE_BLOCK_READ_LONGS, PROBE_BLOCK_WRITE_LONGS, 1, FillUnreadableLongs};
// Shares the long opcodes, since the probe moves the same 32 bits; only the marker for a refused
// page differs.
const SBlockUnit FloatUnit = {4, PROBE_BLOCK_READ_LONGS, PROBE_BLOCK_WRITE_LONGS, 1, FillUnreadableFloats};
const SBlockUnit QuadUnit = {8, PROBE_BLOCK_READ_LONGS, PROBE_BLOCK_WRITE_LONGS, 2, FillUnreadableQuads};
const SBlockUnit DoubleUnit = {8, PROBE_BLOCK_READ_LONGS, PROBE_BLOCK_WRITE_LONGS, 2, FillUnreadableDoubles};

void PushBlockRequest(uint8_t opcode, uint32_t address, uint32_t wireCount)
{
    // Queues the request without sending it. The count is in units of the opcode, not in bytes,
    // and callers have already doubled it for quads.
    PushByte(opcode);
    PushLong(address);
    PushLong(wireCount);
}

uint32_t ByteCount(const SBlockUnit& unit, uint32_t count)
{
    // Multiplied in 64 bits so that an oversized block is noticed instead of wrapping: 0x20000000
    // quads make 0x100000000 bytes and throw, while 0x1FFFFFFF quads make 0xFFFFFFF8 and pass. A
    // count that passes can also be doubled to wire longs without overflow.
    const uint64_t bytes = uint64_t(count) * unit.size;
    if (bytes > UINT32_MAX)
        throw CError(ERR_NOT_SUPPORTED);  // no single transfer of the link can carry it
    return static_cast<uint32_t>(bytes);
}

// The parts of a hooked block access: the units up to the next page boundary when the block starts
// inside a page and reaches past its end, then whole pages of units, then the rest. Each part is
// given as (address, first unit, count of units).
template <class PartAction>
void ForEachPagePart(uint32_t address, uint32_t count, uint32_t unitSize, PartAction action)
{
    // 4096 bytes hold 4096 bytes, 2048 words, 1024 longs or 512 quads.
    const uint32_t pageUnits = kMemoryPageSize / unitSize;
    uint32_t done = 0;
    const uint32_t offsetInPage = address % kMemoryPageSize;
    // Ten longs at 0x1FF8 have 8 bytes left in the page and need 40, so 2 units go first and the
    // other 8 follow from 0x2000. A block that ends exactly on the boundary is not cut and falls
    // through to the last step as one part.
    if (offsetInPage != 0 && uint64_t(count) * unitSize > kMemoryPageSize - offsetInPage) {
        const uint32_t firstUnits = (kMemoryPageSize - offsetInPage) / unitSize;
        // Zero when less than one unit is left in the page, as for a quad at 0x1FFC. A unit is
        // never split, and action is not called with an empty part.
        if (firstUnits != 0) {
            action(address, done, firstUnits);
            done += firstUnits;
        }
    }
    // The subtraction cannot wrap: the first part is taken only when the block is longer than it,
    // so done never exceeds count.
    while (count - done >= pageUnits) {
        action(address + done * unitSize, done, pageUnits);
        done += pageUnits;
    }
    // With a count of zero no step calls action, so an empty hooked block sends nothing at all.
    if (count != done)
        action(address + done * unitSize, done, count - done);
}

// The block unit of an interface unit size.
const SBlockUnit& UnitOfSize(uint32_t unitSize)
{
    // Size 4 gives the long unit and size 8 the quad unit, so float and double markers cannot be
    // chosen this way. An unknown size throws before anything is queued.
    switch (unitSize) {
    case 1: return ByteUnit;
    case 2: return WordUnit;
    case 4: return LongUnit;
    case 8: return QuadUnit;
    default: throw CError(ERR_NOT_SUPPORTED);
    }
}

// Without the hook the block is one request; with it, page parts asked of the hook one by one.
void ReadUnitBlock(const SBlockUnit& unit, void* buffer, uint32_t address, uint32_t count, uint32_t timeoutMs,
                   bool hooked)
{
    auto* bytes = static_cast<uint8_t*>(buffer);
    if (!hooked) {
        // Checked before the first push, so a block that is too large leaves no half-built request
        // in the command buffer.
        const uint32_t byteCount = ByteCount(unit, count);
        PushTimedGroupOpen(timeoutMs);
        // The probe counts longs while the host counts bytes: 3 quads are requested as 6 longs and
        // answered with 24 bytes.
        PushBlockRequest(unit.readOpcode, address, count * unit.wireUnitsPerUnit);
        PushByte(PROBE_CLOSE_GROUP);
        FlushCommands();
        LinkReadExact(bytes, byteCount, timeoutMs);
        return;
    }
    // Called for its check alone. The whole block is tested before the first part is handled, so
    // no part is transferred when the total is too large, and the byte products below fit in 32
    // bits.
    ByteCount(unit, count);
    ForEachPagePart(address, count, unit.size, [&](uint32_t partAddress, uint32_t first, uint32_t units) {
        uint8_t* partBytes = bytes + size_t(first) * unit.size;
        // Asked once per part with the part's first address; a refusal marks all units of the part
        // and the loop goes on with the next one.
        if (IsAccessRefused(partAddress)) {
            unit.fillUnreadable(partBytes, units);
            return;
        }
        PushByte(PROBE_OPEN_GROUP);
        PushBlockRequest(unit.readOpcode, partAddress, units * unit.wireUnitsPerUnit);
        PushByte(PROBE_CLOSE_GROUP);
        // The request has to leave the command buffer before the read, or the host would wait for
        // a reply to something never sent.
        FlushCommands();
        LinkReadExact(partBytes, units * unit.size, timeoutMs);
    });
}

// The request in a timed group, then the data in a write of its own, then the closing byte alone.
void SendBlockWrite(const SBlockUnit& unit, const uint8_t* data, uint32_t address, uint32_t count,
                    uint32_t timeoutMs)
{
    const uint32_t byteCount = ByteCount(unit, count);
    PushTimedGroupOpen(timeoutMs);
    PushBlockRequest(unit.writeOpcode, address, count * unit.wireUnitsPerUnit);
    // The data bypasses the command buffer, so the request is flushed first; otherwise the data
    // would reach the probe ahead of its opcode and address.
    FlushCommands();
    // An empty block skips the data write but still sends the request and the closing byte. After
    // this throw the closing byte has not been sent; ResyncProbe sends that byte as its first
    // request.
    if (byteCount != 0 && LinkWrite(data, byteCount) < byteCount)
        throw CError(ERR_LINK_TRANSMIT);
    SendCommandByte(PROBE_CLOSE_GROUP);
}

void WriteUnitBlock(const SBlockUnit& unit, const void* buffer, uint32_t address, uint32_t count,
                    uint32_t timeoutMs, bool hooked)
{
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    if (!hooked) {
        SendBlockWrite(unit, bytes, address, count, timeoutMs);
        return;
    }
    // Tests the total before the first part, so an oversized block throws with nothing written to
    // the target.
    ByteCount(unit, count);
    ForEachPagePart(address, count, unit.size, [&](uint32_t partAddress, uint32_t first, uint32_t units) {
        if (IsAccessRefused(partAddress))
            return;  // a page the target cannot take now: its data is skipped
        // Page split and refusal use the caller's address; only the request carries the translated
        // one. The data offset comes from first, so skipped parts do not shift the data of later
        // ones.
        SendBlockWrite(unit, bytes + size_t(first) * unit.size, TranslateHookedAddress(partAddress), units,
                       timeoutMs);
        // Called once for each part that was sent; a refused part has returned earlier and does
        // not reach it.
        EndHookedAccess();
    });
}

void StoreBigEndian32(uint8_t* bytes, uint32_t value)
{
    // Shifts make the result independent of the host's byte order: 0x4F800000 is stored as 4F 80
    // 00 00.
    bytes[0] = static_cast<uint8_t>(value >> 24);
    bytes[1] = static_cast<uint8_t>(value >> 16);
    bytes[2] = static_cast<uint8_t>(value >> 8);
    bytes[3] = static_cast<uint8_t>(value);
}

// Sends one verified write with the hooks applied and returns the value read back.
template <class Value, class PushValue, class Receive>
Value WriteVerify(uint8_t opcode, uint32_t address, Value refused, PushValue pushValue, Receive receive)
{
    // Read once, so that the translation before the write and the end hook after it are either
    // both done or both left out.
    const bool hooked = MemoryAccessHooksInstalled();
    if (hooked) {
        if (IsAccessRefused(address))
            return refused;
        address = TranslateHookedAddress(address);
    }
    PushByte(opcode);
    PushLong(address);
    // The callback must push exactly the width the opcode expects, because the request carries no
    // length by which the probe could notice a mismatch.
    pushValue();
    FlushCommands();
    // The reply is taken before EndHookedAccess, so the access is complete when the hook hears of
    // its end.
    const Value readBack = receive();
    if (hooked)
        EndHookedAccess();
    return readBack;
}

void ReverseUnits(void* buffer, uint32_t count, uint32_t unitSize)
{
    auto* bytes = static_cast<uint8_t*>(buffer);
    // Each unit is turned round in place and keeps its position: with size 4, 01 02 03 04 05 06 07
    // 08 becomes 04 03 02 01 08 07 06 05.
    for (uint32_t i = 0; i < count; ++i)
        std::reverse(bytes + size_t(i) * unitSize, bytes + size_t(i + 1) * unitSize);
}

}  // namespace

// --- Block reads and writes --------------------------------------------------------------------------------

void CDirectTargetMemory::ReadBlock(void* buffer, uint32_t address, uint32_t count, uint32_t unitSize,
                                    uint32_t timeoutMs)
{
    ReadUnitBlock(UnitOfSize(unitSize), buffer, address, count, timeoutMs, false);
}

void CDirectTargetMemory::WriteBlock(const void* buffer, uint32_t address, uint32_t count, uint32_t unitSize,
                                     uint32_t timeoutMs)
{
    WriteUnitBlock(UnitOfSize(unitSize), buffer, address, count, timeoutMs, false);
}

void CHookedTargetMemory::ReadBlock(void* buffer, uint32_t address, uint32_t count, uint32_t unitSize,
                                    uint32_t timeoutMs)
{
    // With no hook set, this takes the same single-request path as CDirectTargetMemory.
    ReadUnitBlock(UnitOfSize(unitSize), buffer, address, count, timeoutMs, GetHook() != nullptr);
}

void CHookedTargetMemory::WriteBlock(const void* buffer, uint32_t address, uint32_t count, uint32_t unitSize,
                                     uint32_t timeoutMs)
{
    WriteUnitBlock(UnitOfSize(unitSize), buffer, address, count, timeoutMs, GetHook() != nullptr);
}

void ReadMemoryBytes(void* buffer, uint32_t address, uint32_t count, uint32_t timeoutMs)
{
    HookedTargetMemory().ReadBlock(buffer, address, count, 1, timeoutMs);
}

void ReadMemoryWords(void* buffer, uint32_t address, uint32_t count, uint32_t timeoutMs)
{
    HookedTargetMemory().ReadBlock(buffer, address, count, 2, timeoutMs);
}

void ReadMemoryLongs(void* buffer, uint32_t address, uint32_t count, uint32_t timeoutMs)
{
    HookedTargetMemory().ReadBlock(buffer, address, count, 4, timeoutMs);
}

// The float and double forms differ from the long and quad forms only in the marker of a refused
// page, which the interface's blocks do not know.
void ReadMemoryFloats(void* buffer, uint32_t address, uint32_t count, uint32_t timeoutMs)
{
    // Going through ReadBlock with size 4 would mark refused pages with all ones, which is not a
    // number when read as a float.
    ReadUnitBlock(FloatUnit, buffer, address, count, timeoutMs, MemoryAccessHooksInstalled());
}

void ReadMemoryQuads(void* buffer, uint32_t address, uint32_t count, uint32_t timeoutMs)
{
    HookedTargetMemory().ReadBlock(buffer, address, count, 8, timeoutMs);
}

void ReadMemoryDoubles(void* buffer, uint32_t address, uint32_t count, uint32_t timeoutMs)
{
    ReadUnitBlock(DoubleUnit, buffer, address, count, timeoutMs, MemoryAccessHooksInstalled());
}

void WriteMemoryBytes(const void* buffer, uint32_t address, uint32_t count, uint32_t timeoutMs)
{
    HookedTargetMemory().WriteBlock(buffer, address, count, 1, timeoutMs);
}

void WriteMemoryWords(const void* buffer, uint32_t address, uint32_t count, uint32_t timeoutMs)
{
    HookedTargetMemory().WriteBlock(buffer, address, count, 2, timeoutMs);
}

void WriteMemoryLongs(const void* buffer, uint32_t address, uint32_t count, uint32_t timeoutMs)
{
    HookedTargetMemory().WriteBlock(buffer, address, count, 4, timeoutMs);
}

void WriteMemoryQuads(const void* buffer, uint32_t address, uint32_t count, uint32_t timeoutMs)
{
    HookedTargetMemory().WriteBlock(buffer, address, count, 8, timeoutMs);
}

// --- Request builders
// ----------------------------------------------------------------------------------------

void PushReadBytesRequest(uint32_t address, uint32_t count)
{
    // The builders only queue the request. Opening and closing the group, flushing and reading the
    // reply are left to the caller.
    PushBlockRequest(PROBE_BLOCK_READ_BYTES, address, count);
}
void PushReadWordsRequest(uint32_t address, uint32_t count)
{
    PushBlockRequest(PROBE_BLOCK_READ_WORDS, address, count);
}
void PushReadLongsRequest(uint32_t address, uint32_t count)
{
    PushBlockRequest(PROBE_BLOCK_READ_LONGS, address, count);
}
void PushReadQuadsRequest(uint32_t address, uint32_t count)
{
    // 3 quads are requested as 6 longs. The doubling is 32-bit and unchecked here, so count has to
    // stay below 0x80000000.
    PushBlockRequest(PROBE_BLOCK_READ_LONGS, address, 2 * count);
}
void PushWriteBytesRequest(uint32_t address, uint32_t count)
{
    PushBlockRequest(PROBE_BLOCK_WRITE_BYTES, address, count);
}
void PushWriteWordsRequest(uint32_t address, uint32_t count)
{
    PushBlockRequest(PROBE_BLOCK_WRITE_WORDS, address, count);
}
void PushWriteLongsRequest(uint32_t address, uint32_t count)
{
    PushBlockRequest(PROBE_BLOCK_WRITE_LONGS, address, count);
}
void PushWriteQuadsRequest(uint32_t address, uint32_t count)
{
    // Doubled as in PushReadQuadsRequest; the caller then has to supply 8 data bytes for each quad
    // counted.
    PushBlockRequest(PROBE_BLOCK_WRITE_LONGS, address, 2 * count);
}

// --- Markers
// ------------------------------------------------------------------------------------------------

void FillUnreadableBytes(void* buffer, uint32_t count) { std::memset(buffer, 0xFF, count); }

// All bytes of this marker are equal, so neither byte order nor word order matters. The count is
// widened before it is multiplied.
void FillUnreadableWords(void* buffer, uint32_t count) { std::memset(buffer, 0xFF, size_t(count) * 2); }

void FillUnreadableLongs(void* buffer, uint32_t count) { std::memset(buffer, 0xFF, size_t(count) * 4); }

void FillUnreadableQuads(void* buffer, uint32_t count) { std::memset(buffer, 0xFF, size_t(count) * 8); }

void FillUnreadableFloats(void* buffer, uint32_t count)
{
    // These bytes differ from one another, so each marker is stored in wire order, 4F 80 00 00,
    // whatever the host.
    auto* bytes = static_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < count; ++i)
        StoreBigEndian32(bytes + size_t(i) * 4, kUnreadableFloatBits);
}

void FillUnreadableDoubles(void* buffer, uint32_t count)
{
    // The half that lies at the lower address comes first, as the target sends it.
    const auto high = static_cast<uint32_t>(kUnreadableDoubleBits >> 32);
    const auto low = static_cast<uint32_t>(kUnreadableDoubleBits);
    // A big-endian target gives 43 F0 00 00 00 00 00 00, a little-endian one 00 00 00 00 43 F0 00
    // 00. Each half is still stored most significant byte first.
    const uint32_t first = TargetBigEndian ? high : low;
    const uint32_t second = TargetBigEndian ? low : high;
    auto* bytes = static_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < count; ++i) {
        StoreBigEndian32(bytes + size_t(i) * 8, first);
        StoreBigEndian32(bytes + size_t(i) * 8 + 4, second);
    }
}

// --- Verified writes
// ------------------------------------------------------------------------------------------

uint8_t WriteVerifyByte(uint32_t address, uint8_t value)
{
    return WriteVerify<uint8_t>(
        PROBE_VERIFY_BYTE, address, 0xFF, [value] { PushByte(value); }, ReceiveByte);
}

uint16_t WriteVerifyWord(uint32_t address, uint16_t value)
{
    return WriteVerify<uint16_t>(
        PROBE_VERIFY_WORD, address, 0xFFFF, [value] { PushWord(value); }, ReceiveWord);
}

uint32_t WriteVerifyLong(uint32_t address, uint32_t value)
{
    return WriteVerify<uint32_t>(
        PROBE_VERIFY_LONG, address, 0xFFFFFFFF, [value] { PushLong(value); }, ReceiveLong);
}

float WriteVerifyFloat(uint32_t address, float value)
{
    // The same bits as the block marker, so a refused edit and a refused read show the same
    // number.
    return WriteVerify<float>(
        PROBE_VERIFY_LONG, address, std::bit_cast<float>(kUnreadableFloatBits), [value] { PushFloat(value); },
        ReceiveFloat);
}

uint64_t WriteVerifyQuad(uint32_t address, uint64_t value)
{
    // Asked before splitting, so a refusal at the first address sends neither half.
    // WriteVerifyLong asks again for each half with its own address.
    if (IsAccessRefused(address))
        return ~uint64_t(0);
    const auto high = static_cast<uint32_t>(value >> 32);
    const auto low = static_cast<uint32_t>(value);
    // For 0x1122334455667788 a big-endian target gets 0x11223344 at address and 0x55667788 at
    // address + 4; a little-endian one gets them the other way round.
    const uint32_t first = WriteVerifyLong(address, TargetBigEndian ? high : low);
    const uint32_t second = WriteVerifyLong(address + 4, TargetBigEndian ? low : high);
    return CombineWireLongs(first, second);
}

uint64_t WriteVerifyQuad(uint32_t address, uint32_t low, uint32_t high)
{
    // Widened before the shift, because shifting a 32-bit value by 32 is undefined.
    return WriteVerifyQuad(address, uint64_t(high) << 32 | low);
}

double WriteVerifyDouble(uint32_t address, double value)
{
    // Asked here as well, because the all-ones refusal value of WriteVerifyQuad would be a NaN
    // when read as a double.
    if (IsAccessRefused(address))
        return std::bit_cast<double>(kUnreadableDoubleBits);
    return std::bit_cast<double>(WriteVerifyQuad(address, std::bit_cast<uint64_t>(value)));
}

void WriteVerifyWordInto(uint16_t& readBack, uint32_t address, uint16_t value)
{
    readBack = WriteVerifyWord(address, value);
}

void WriteVerifyLongInto(uint32_t& readBack, uint32_t address, uint32_t value)
{
    // Assigned only after the exchange has succeeded, so an error leaves the caller's earlier
    // value in readBack.
    readBack = WriteVerifyLong(address, value);
}

// --- Byte order of load and save
// ------------------------------------------------------------------------------

void SwapWordsForTarget(bool dataLittleEndian, void* buffer, uint32_t count)
{
    // One flag says little and the other big, so they are equal exactly when the byte orders
    // differ: little-endian data for a big-endian target, or big-endian data for a little-endian
    // one.
    if (dataLittleEndian == TargetBigEndian)
        ReverseUnits(buffer, count, 2);
}

void SwapLongsForTarget(bool dataLittleEndian, void* buffer, uint32_t count)
{
    if (dataLittleEndian == TargetBigEndian)
        ReverseUnits(buffer, count, 4);
}

void SwapQuadsForTarget(bool dataLittleEndian, void* buffer, uint32_t count)
{
    auto* bytes = static_cast<uint8_t*>(buffer);
    if (TargetBigEndian) {
        // Reversing all 8 bytes turns 88 77 66 55 44 33 22 11 into 11 22 33 44 55 66 77 88, which
        // puts the high half first as well.
        if (dataLittleEndian)
            ReverseUnits(buffer, count, 8);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* unit = bytes + size_t(i) * 8;
        if (dataLittleEndian) {
            std::swap_ranges(unit, unit + 4, unit + 4);
        } else {
            std::reverse(unit, unit + 4);
            std::reverse(unit + 4, unit + 8);
        }
    }
}
