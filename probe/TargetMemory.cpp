#include "probe/TargetMemory.h"

#include "foundation/Error.h"
#include "probe/Link.h"
#include "probe/Opcodes.h"
#include "probe/TargetEndian.h"

#include <bit>
#include <cstring>

namespace {

SMemoryAccessHooks Hooks;
StopReportReceiver stopReportReceiver = nullptr;

constexpr uint64_t kAllOnes64 = ~uint64_t(0);

// Sends what is pending together with one read request and takes its reply value.
template <class Receive>
auto ReadAfterRequest(uint8_t opcode, uint32_t address, Receive receive)
{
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
    PushLong(2);
    PushQuad(value);
    PushByte(PROBE_CLOSE_GROUP);
}

void WriteQuadThroughHooks(uint32_t address, uint64_t value)
{
    SendWriteRequest(address, [value](uint32_t at) { AppendQuadWrite(at, value); });
}

}  // namespace

// --- Hooks ------------------------------------------------------------------------------------------

void SetMemoryAccessHooks(bool (*filter)(uint32_t), uint32_t (*translate)(uint32_t), void (*end)())
{
    Hooks.AccessFilter = filter;
    Hooks.TranslateAddress = translate;
    Hooks.EndTranslatedAccess = end;
}

const SMemoryAccessHooks& GetMemoryAccessHooks()
{
    return Hooks;
}

bool IsAccessRefused(uint32_t address)
{
    return Hooks.AccessFilter && !Hooks.AccessFilter(address);
}

uint32_t TranslateHookedAddress(uint32_t address)
{
    return Hooks.TranslateAddress ? Hooks.TranslateAddress(address) : address;
}

void EndHookedAccess()
{
    if (Hooks.EndTranslatedAccess)
        Hooks.EndTranslatedAccess();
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
    return TargetBigEndian ? uint64_t(first) << 32 | second : uint64_t(second) << 32 | first;
}

float ReceiveFloat()
{
    return std::bit_cast<float>(ReceiveLong());
}

uint64_t ReceiveQuad()
{
    const uint8_t* reply = ReceiveReply(8);
    return CombineWireLongs(LoadBigEndian32(reply), LoadBigEndian32(reply + 4));
}

uint32_t ReceivePendingLong()
{
    uint8_t reply[4];
    LinkReadPending(reply, 4, kReplyTimeoutMs);
    return LoadBigEndian32(reply);
}

bool PollReplyByte(uint8_t& value)
{
    return LinkReadAvailable(&value, 1) == 1;
}

void SetStopReportReceiver(StopReportReceiver receiver)
{
    stopReportReceiver = receiver;
}

void ReceiveStopReport(uint8_t reason)
{
    if (stopReportReceiver)
        stopReportReceiver(reason);
}

// --- Reads ----------------------------------------------------------------------------------------------

uint8_t ReadMemoryByteDirect(uint32_t address)
{
    return ReadAfterRequest(PROBE_READ_BYTE, address, ReceiveByte);
}

uint16_t ReadMemoryWordDirect(uint32_t address)
{
    return ReadAfterRequest(PROBE_READ_WORD, address, ReceiveWord);
}

uint32_t ReadMemoryLongDirect(uint32_t address)
{
    return ReadAfterRequest(PROBE_READ_LONG, address, ReceiveLong);
}

uint8_t ReadMemoryByte(uint32_t address)
{
    return IsAccessRefused(address) ? 0xFF : ReadMemoryByteDirect(address);
}

uint16_t ReadMemoryWord(uint32_t address)
{
    return IsAccessRefused(address) ? 0xFFFF : ReadMemoryWordDirect(address);
}

uint32_t ReadMemoryLong(uint32_t address)
{
    return IsAccessRefused(address) ? 0xFFFFFFFF : ReadMemoryLongDirect(address);
}

uint64_t ReadMemoryQuad(uint32_t address)
{
    if (IsAccessRefused(address))
        return kAllOnes64;
    PushByte(PROBE_OPEN_GROUP);
    PushByte(PROBE_BLOCK_READ_LONGS);
    PushLong(address);
    PushLong(2);
    PushByte(PROBE_CLOSE_GROUP);
    FlushCommands();
    return ReceiveQuad();
}

void PushTimedGroupOpen(uint32_t timeoutMs)
{
    PushByte(PROBE_OPEN_GROUP_TIMEOUT);
    PushWord(timeoutMs > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(timeoutMs));
}

void ReadMemoryBytesDirect(uint8_t* buffer, uint32_t address, uint32_t count, uint32_t timeoutMs)
{
    PushTimedGroupOpen(timeoutMs);
    PushByte(PROBE_BLOCK_READ_BYTES);
    PushLong(address);
    PushLong(count);
    PushByte(PROBE_CLOSE_GROUP);
    FlushCommands();
    LinkReadExact(buffer, count, timeoutMs);
}

// --- Writes -------------------------------------------------------------------------------------------------

void WriteMemoryByteDirect(uint32_t address, uint8_t value)
{
    PushByte(PROBE_WRITE_BYTE);
    PushLong(address);
    PushByte(value);
}

void WriteMemoryWordDirect(uint32_t address, uint16_t value)
{
    PushByte(PROBE_WRITE_WORD);
    PushLong(address);
    PushWord(value);
}

void WriteMemoryLongDirect(uint32_t address, uint32_t value)
{
    PushByte(PROBE_WRITE_LONG);
    PushLong(address);
    PushLong(value);
}

void WriteMemoryByte(uint32_t address, uint8_t value)
{
    SendWriteRequest(address, [value](uint32_t at) { WriteMemoryByteDirect(at, value); });
}

void WriteMemoryWord(uint32_t address, uint16_t value)
{
    SendWriteRequest(address, [value](uint32_t at) { WriteMemoryWordDirect(at, value); });
}

void WriteMemoryLong(uint32_t address, uint32_t value)
{
    SendWriteRequest(address, [value](uint32_t at) { WriteMemoryLongDirect(at, value); });
}

void WriteMemoryFloat(uint32_t address, float value)
{
    WriteMemoryLong(address, std::bit_cast<uint32_t>(value));
}

void WriteMemoryDouble(uint32_t address, double value)
{
    WriteQuadThroughHooks(address, std::bit_cast<uint64_t>(value));
}

void WriteMemoryQuad(uint32_t address, uint64_t value)
{
    WriteQuadThroughHooks(address, value);
}

void WriteMemoryByteAndFlush(uint32_t address, uint8_t value)
{
    WriteMemoryByte(address, value);
    FlushCommands();
}

void WriteMemoryWordAndFlush(uint32_t address, uint16_t value)
{
    WriteMemoryWord(address, value);
    FlushCommands();
}

void WriteMemoryLongAndFlush(uint32_t address, uint32_t value)
{
    WriteMemoryLong(address, value);
    FlushCommands();
}

void WriteMemoryFloatAndFlush(uint32_t address, float value)
{
    WriteMemoryFloat(address, value);
    FlushCommands();
}

void WriteMemoryFloatAndFlush(uint32_t address, uint32_t floatBits)
{
    WriteMemoryLongAndFlush(address, floatBits);
}

void WriteMemoryDoubleAndFlush(uint32_t address, double value)
{
    WriteMemoryDouble(address, value);
    FlushCommands();
}

void WriteMemoryQuadAndFlush(uint32_t address, uint64_t value)
{
    WriteMemoryQuad(address, value);
    FlushCommands();
}

void WriteMemoryQuadAndFlush(uint32_t address, uint32_t low, uint32_t high)
{
    WriteMemoryQuadAndFlush(address, uint64_t(high) << 32 | low);
}
