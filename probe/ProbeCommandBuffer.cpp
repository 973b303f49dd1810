/*
 * Gathers outgoing probe requests in one heap block and sends them as a batch, and reads
 * fixed-length replies into an area of its own. The Push functions reserve room, growing the block
 * if needed, and advance a shared cursor; FlushCommands hands the bytes up to that cursor to the
 * transport and rewinds. The Receive functions do not flush, so a request still pending must be
 * flushed before its reply is awaited.
 */
#include "probe/ProbeCommandBuffer.h"

#include "foundation/Error.h"
#include "probe/TargetEndian.h"
#include "probe/Transport.h"

#include <cstring>
#include <vector>

SProbeCommandBuffer ProbeCommandBuffer;

namespace {

// Replies are read apart from the requests, so that reading one never overwrites a pending
// request, and works while the link is closed.
std::vector<uint8_t> replyArea(16);

}  // namespace

void GrowCommandBuffer(size_t newSize)
{
    SProbeCommandBuffer& buffer = ProbeCommandBuffer;
    // Taken as an offset before the block may move, since the old pointers are of no use
    // afterwards. newSize must not be smaller than this, or the cursor would land past end.
    const size_t pending = static_cast<size_t>(buffer.cursor - buffer.begin);
    auto* block = static_cast<uint8_t*>(ReallocateOrThrow(buffer.begin, newSize));
    buffer.begin = block;
    buffer.cursor = block + pending;
    buffer.end = block + newSize;
}

void ReserveCommandSpace(size_t n)
{
    SProbeCommandBuffer& buffer = ProbeCommandBuffer;
    // With 510 bytes pending in a 512-byte block, 2 are free, so asking for 4 grows the block to
    // 514.
    if (static_cast<size_t>(buffer.end - buffer.cursor) < n)
        GrowCommandBuffer(static_cast<size_t>(buffer.cursor - buffer.begin) + n);
}

void ReleaseCommandBuffer()
{
    ReleaseMemory(ProbeCommandBuffer.begin);
    ProbeCommandBuffer = {};
}

size_t GetPendingCommandSize()
{
    return static_cast<size_t>(ProbeCommandBuffer.cursor - ProbeCommandBuffer.begin);
}

void DiscardPendingCommands() { ProbeCommandBuffer.cursor = ProbeCommandBuffer.begin; }

void PushByte(uint8_t value)
{
    ReserveCommandSpace(1);
    *ProbeCommandBuffer.cursor++ = value;
}

void PushWord(uint16_t value)
{
    ReserveCommandSpace(2);
    uint8_t*& cursor = ProbeCommandBuffer.cursor;
    *cursor++ = static_cast<uint8_t>(value >> 8);
    *cursor++ = static_cast<uint8_t>(value);
}

void PushLong(uint32_t value)
{
    ReserveCommandSpace(4);
    uint8_t*& cursor = ProbeCommandBuffer.cursor;
    *cursor++ = static_cast<uint8_t>(value >> 24);
    *cursor++ = static_cast<uint8_t>(value >> 16);
    *cursor++ = static_cast<uint8_t>(value >> 8);
    *cursor++ = static_cast<uint8_t>(value);
}

void PushFloat(float value)
{
    uint32_t bits;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    PushLong(bits);
}

void PushQuad(uint64_t value)
{
    // Makes room for both halves at once, so the block grows at most one time. For
    // 0x1122334455667788 a little-endian target gets 55 66 77 88 11 22 33 44.
    ReserveCommandSpace(8);
    const auto high = static_cast<uint32_t>(value >> 32);
    const auto low = static_cast<uint32_t>(value);
    PushLong(TargetBigEndian ? high : low);
    PushLong(TargetBigEndian ? low : high);
}

void PushBytes(const uint8_t* data, size_t count)
{
    // An empty block may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (count == 0)
        return;
    ReserveCommandSpace(count);
    std::memcpy(ProbeCommandBuffer.cursor, data, count);
    ProbeCommandBuffer.cursor += count;
}

void FlushCommands()
{
    SProbeCommandBuffer& buffer = ProbeCommandBuffer;
    if (buffer.cursor == buffer.begin)
        return;
    const auto count = static_cast<uint32_t>(buffer.cursor - buffer.begin);
    const uint32_t written = ProbeTransport.Write(buffer.begin, count);
    buffer.cursor = buffer.begin;
    if (written < count)
        throw CError(ERR_LINK_TRANSMIT);
}

void SendCommandByte(uint8_t value)
{
    // Goes around the buffer, so with requests pending this byte would reach the transport ahead
    // of them.
    if (ProbeTransport.Write(&value, 1) < 1)
        throw CError(ERR_LINK_TRANSMIT);
}

uint32_t LinkWrite(const uint8_t* data, uint32_t count) { return ProbeTransport.Write(data, count); }

uint32_t LinkReadAvailable(uint8_t* buffer, uint32_t maximum)
{
    return ProbeTransport.ReadAvailable(buffer, maximum);
}

bool LinkWaitReadable(uint32_t timeoutMs) { return ProbeTransport.WaitReadable(timeoutMs); }

void LinkReadPending(uint8_t* buffer, uint32_t count, uint32_t timeoutMs)
{
    ProbeTransport.ReadPending(buffer, count, timeoutMs);
}

void LinkReadExact(uint8_t* buffer, uint32_t count, uint32_t timeoutMs)
{
    ProbeTransport.ReadExact(buffer, count, timeoutMs);
}

const uint8_t* ReceiveReply(uint32_t count, uint32_t timeoutMs)
{
    if (count > replyArea.size())
        replyArea.resize(count);
    ProbeTransport.ReadExact(replyArea.data(), count, timeoutMs);
    return replyArea.data();
}

// Gives 0 before the first reply, as the area starts zero-filled. Replies taken with LinkReadExact
// go to the caller's buffer and do not show up here.
uint8_t ReadReplyByte() { return replyArea[0]; }

uint8_t ReceiveByte() { return ReceiveReply(1)[0]; }

uint16_t ReceiveWord()
{
    const uint8_t* reply = ReceiveReply(2);
    return static_cast<uint16_t>(reply[0] << 8 | reply[1]);
}

uint32_t ReceiveLong()
{
    const uint8_t* reply = ReceiveReply(4);
    // Widened before shifting, because a first byte of 0x80 or more shifted by 24 does not fit an
    // int.
    return static_cast<uint32_t>(reply[0]) << 24 | static_cast<uint32_t>(reply[1]) << 16 |
        static_cast<uint32_t>(reply[2]) << 8 | reply[3];
}
