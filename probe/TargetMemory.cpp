/*
 * Reads and writes single values in target memory over the probe link, either directly or through
 * an installed access hook. The direct class turns an access into an opcode, an address and any
 * data in the command buffer; the hooked class asks the hook first and then hands the work to the
 * direct one. Reads flush and wait for their reply, while writes stay pending until a flush unless
 * a hook is installed. The named functions at the end pass their calls to one of two shared
 * instances.
 */
#include "probe/TargetMemory.h"

#include "foundation/Error.h"
#include "probe/Link.h"
#include "probe/Opcodes.h"
#include "probe/TargetEndian.h"

#include <bit>
#include <cstring>

namespace {

CDirectTargetMemory directMemory;
CHookedTargetMemory hookedMemory;
StopReportReceiver stopReportReceiver = nullptr;

constexpr uint64_t kAllOnes64 = ~uint64_t(0);

// Sends what is pending together with one read request and takes its reply value.
template <class Receive> auto ReadAfterRequest(uint8_t opcode, uint32_t address, Receive receive)
{
    // The request joins whatever is pending, so earlier writes go out ahead of this read, and the
    // wait for the reply starts only after the flush.
    PushByte(opcode);
    PushLong(address);
    FlushCommands();
    return receive();
}

// Appends 0xCB, a block write of the two longs of value in target word order, 0xCC.
void AppendQuadWrite(uint32_t address, uint64_t value)
{
    PushByte(PROBE_OPEN_GROUP);
    PushByte(PROBE_BLOCK_WRITE_LONGS);
    PushLong(address);
    // Counted in longs, not bytes: these 2 make up the 8 bytes that follow.
    PushLong(2);
    PushQuad(value);
    PushByte(PROBE_CLOSE_GROUP);
}

// A single value is 1, 2, 4 or 8 bytes; anything else fails before the hook is asked or a byte is
// sent.
void CheckValueSize(uint32_t size)
{
    if (size != 1 && size != 2 && size != 4 && size != 8)
        throw CError(ERR_NOT_SUPPORTED);
}

// The value that a refused read of size bytes gives: all ones.
uint64_t AllOnes(uint32_t size) { return size == 8 ? kAllOnes64 : (uint64_t(1) << (8 * size)) - 1; }

}  // namespace

// --- Hooks ------------------------------------------------------------------------------------------

CDirectTargetMemory& DirectTargetMemory() { return directMemory; }

CHookedTargetMemory& HookedTargetMemory() { return hookedMemory; }

// The pointer is only stored: the caller keeps ownership and must remove the hook before
// destroying it.
void SetMemoryAccessHook(IMemoryAccessHook* hook) { hookedMemory.SetHook(hook); }

bool IsAccessRefused(uint32_t address)
{
    IMemoryAccessHook* hook = hookedMemory.GetHook();
    return hook && !hook->AccessAllowed(address);
}

uint32_t TranslateHookedAddress(uint32_t address)
{
    IMemoryAccessHook* hook = hookedMemory.GetHook();
    return hook ? hook->TranslateAddress(address) : address;
}

void EndHookedAccess()
{
    // Looks the hook up afresh, so it must not be exchanged between the translation and this call;
    // another hook would be told to undo a change it did not make.
    if (IMemoryAccessHook* hook = hookedMemory.GetHook())
        hook->EndTranslatedAccess();
}

// --- Reply helpers -----------------------------------------------------------------------------------

uint32_t LoadBigEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

uint64_t LoadBigEndian64(const uint8_t* bytes)
{
    return uint64_t(LoadBigEndian32(bytes)) << 32 | LoadBigEndian32(bytes + 4);
}

uint64_t CombineWireLongs(uint32_t first, uint32_t second)
{
    // Undoes the order chosen by PushQuad: first 0x55667788 and second 0x11223344 give
    // 0x1122334455667788 on a little-endian target.
    return TargetBigEndian ? uint64_t(first) << 32 | second : uint64_t(second) << 32 | first;
}

float ReceiveFloat() { return std::bit_cast<float>(ReceiveLong()); }

uint64_t ReceiveQuad()
{
    const uint8_t* reply = ReceiveReply(8);
    return CombineWireLongs(LoadBigEndian32(reply), LoadBigEndian32(reply + 4));
}

uint32_t ReceivePendingLong()
{
    // A local buffer leaves the reply area as it was, so ReadReplyByte still gives the first byte
    // of the reply before this one.
    uint8_t reply[4];
    LinkReadPending(reply, 4, kReplyTimeoutMs);
    return LoadBigEndian32(reply);
}

bool PollReplyByte(uint8_t& value) { return LinkReadAvailable(&value, 1) == 1; }

void SetStopReportReceiver(StopReportReceiver receiver) { stopReportReceiver = receiver; }

void ReceiveStopReport(uint8_t reason)
{
    if (stopReportReceiver)
        stopReportReceiver(reason);
}

// --- Single values through the probe link ----------------------------------------------------------------

uint64_t CDirectTargetMemory::Read(uint32_t address, uint32_t size)
{
    CheckValueSize(size);
    switch (size) {
    case 1: return ReadAfterRequest(PROBE_READ_BYTE, address, ReceiveByte);
    case 2: return ReadAfterRequest(PROBE_READ_WORD, address, ReceiveWord);
    case 4: return ReadAfterRequest(PROBE_READ_LONG, address, ReceiveLong);
    case 8:
        PushByte(PROBE_OPEN_GROUP);
        PushByte(PROBE_BLOCK_READ_LONGS);
        PushLong(address);
        PushLong(2);
        PushByte(PROBE_CLOSE_GROUP);
        FlushCommands();
        return ReceiveQuad();
    default: throw CError(ERR_NOT_SUPPORTED);
    }
}

void CDirectTargetMemory::Write(uint32_t address, uint32_t size, uint64_t value)
{
    CheckValueSize(size);
    switch (size) {
    case 1:
        PushByte(PROBE_WRITE_BYTE);
        PushLong(address);
        // Bits above the size are dropped: 0x1234 written as a byte sends 34.
        PushByte(static_cast<uint8_t>(value));
        return;
    case 2:
        PushByte(PROBE_WRITE_WORD);
        PushLong(address);
        PushWord(static_cast<uint16_t>(value));
        return;
    case 4:
        PushByte(PROBE_WRITE_LONG);
        PushLong(address);
        PushLong(static_cast<uint32_t>(value));
        return;
    case 8: AppendQuadWrite(address, value); return;
    default: throw CError(ERR_NOT_SUPPORTED);
    }
}

void CDirectTargetMemory::Flush() { FlushCommands(); }

bool CDirectTargetMemory::IsBigEndian() const { return TargetBigEndian; }

uint64_t CHookedTargetMemory::Read(uint32_t address, uint32_t size)
{
    CheckValueSize(size);
    // The qualified call reaches the direct read instead of calling this override again. Only the
    // start address is put to the hook; a refused word gives 0xFFFF, a refused long 0xFFFFFFFF.
    return IsAccessRefused(address) ? AllOnes(size) : CDirectTargetMemory::Read(address, size);
}

void CHookedTargetMemory::Write(uint32_t address, uint32_t size, uint64_t value)
{
    // Must come before SendWriteRequest, which may ask the hook and flush pending requests before
    // the direct write gets to reject the size.
    CheckValueSize(size);
    // The lambda runs before SendWriteRequest returns, so it may capture by reference.
    SendWriteRequest(address, [&](uint32_t at) { CDirectTargetMemory::Write(at, size, value); });
}

void PushTimedGroupOpen(uint32_t timeoutMs)
{
    PushByte(PROBE_OPEN_GROUP_TIMEOUT);
    // 70000 ms goes out as 65535, where a bare cast would send 4464. The caller still has to
    // append the group's requests and PROBE_CLOSE_GROUP.
    PushWord(timeoutMs > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(timeoutMs));
}

// --- The names the debugger calls ------------------------------------------------------------------------

uint8_t ReadMemoryByte(uint32_t address) { return hookedMemory.ReadByte(address); }

uint16_t ReadMemoryWord(uint32_t address) { return hookedMemory.ReadWord(address); }

uint32_t ReadMemoryLong(uint32_t address) { return hookedMemory.ReadLong(address); }

uint64_t ReadMemoryQuad(uint32_t address) { return hookedMemory.ReadQuad(address); }

uint8_t ReadMemoryByteDirect(uint32_t address) { return directMemory.ReadByte(address); }

uint16_t ReadMemoryWordDirect(uint32_t address) { return directMemory.ReadWord(address); }

uint32_t ReadMemoryLongDirect(uint32_t address) { return directMemory.ReadLong(address); }

void ReadMemoryBytesDirect(uint8_t* buffer, uint32_t address, uint32_t count, uint32_t timeoutMs)
{
    directMemory.ReadBlock(buffer, address, count, 1, timeoutMs);
}

void WriteMemoryByteDirect(uint32_t address, uint8_t value) { directMemory.WriteByte(address, value); }

void WriteMemoryWordDirect(uint32_t address, uint16_t value) { directMemory.WriteWord(address, value); }

void WriteMemoryLongDirect(uint32_t address, uint32_t value) { directMemory.WriteLong(address, value); }

void WriteMemoryByte(uint32_t address, uint8_t value) { hookedMemory.WriteByte(address, value); }

void WriteMemoryWord(uint32_t address, uint16_t value) { hookedMemory.WriteWord(address, value); }

void WriteMemoryLong(uint32_t address, uint32_t value) { hookedMemory.WriteLong(address, value); }

void WriteMemoryFloat(uint32_t address, float value)
{
    hookedMemory.WriteLong(address, std::bit_cast<uint32_t>(value));
}

void WriteMemoryDouble(uint32_t address, double value)
{
    // 1.0 has the bits 0x3FF0000000000000, so a big-endian target gets the long 0x3FF00000 first
    // and a little-endian one the zero long.
    hookedMemory.WriteQuad(address, std::bit_cast<uint64_t>(value));
}

void WriteMemoryQuad(uint32_t address, uint64_t value) { hookedMemory.WriteQuad(address, value); }

void WriteMemoryByteAndFlush(uint32_t address, uint8_t value)
{
    WriteMemoryByte(address, value);
    // With a hook the write has already gone out and this finds nothing to send, but after a
    // refused write it still sends earlier pending requests.
    hookedMemory.Flush();
}

void WriteMemoryWordAndFlush(uint32_t address, uint16_t value)
{
    WriteMemoryWord(address, value);
    hookedMemory.Flush();
}

void WriteMemoryLongAndFlush(uint32_t address, uint32_t value)
{
    WriteMemoryLong(address, value);
    hookedMemory.Flush();
}

void WriteMemoryFloatAndFlush(uint32_t address, float value)
{
    WriteMemoryFloat(address, value);
    hookedMemory.Flush();
}

void WriteMemoryFloatAndFlush(uint32_t address, uint32_t floatBits)
{
    // An argument of type uint32_t picks this overload and is taken as raw bits: 0x3F800000 stores
    // the float 1.0.
    WriteMemoryLongAndFlush(address, floatBits);
}

void WriteMemoryDoubleAndFlush(uint32_t address, double value)
{
    WriteMemoryDouble(address, value);
    hookedMemory.Flush();
}

void WriteMemoryQuadAndFlush(uint32_t address, uint64_t value)
{
    WriteMemoryQuad(address, value);
    hookedMemory.Flush();
}

void WriteMemoryQuadAndFlush(uint32_t address, uint32_t low, uint32_t high)
{
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined.
    WriteMemoryQuadAndFlush(address, uint64_t(high) << 32 | low);
}
