#pragma once
// The probe command buffer. Requests are appended here and sent with one transport write, so that
// a whole sequence (a group of memory writes, a register list) costs one USB or TCP transfer.
//
// How the layers above use it:
//  - Push* append one field (every multi-byte field most significant byte first) and send
//    nothing; whoever owns the link flushes what it appended with FlushCommands.
//  - A request that expects a reply is flushed before its reply is read; several replies may then
//    be read one after another with the Receive* helpers or LinkReadExact.
//  - SendCommandByte sends a lone one-byte request at once, when nothing is pending.
//  - Block data that travels in its own transport write goes through LinkWrite after a flush.
// Every short write raises CError 15 (ERR_LINK_TRANSMIT).

#include <cstddef>
#include <cstdint>

struct SProbeCommandBuffer {
    uint8_t* begin = nullptr;   // start of the C-heap block; null while the link is closed
    uint8_t* end = nullptr;     // one past the last byte of the block
    uint8_t* cursor = nullptr;  // where the next byte is appended; begin when nothing is pending
};

extern SProbeCommandBuffer ProbeCommandBuffer;

// The room the buffer has after the link opens.
constexpr size_t kMinimumCommandSpace = 512;

// Resizes the block to exactly newSize bytes (CError 1 when memory runs out); the pending bytes
// and the cursor's offset from begin are kept.
void GrowCommandBuffer(size_t newSize);
// Makes sure n bytes fit behind the cursor, growing the block to exactly cursor + n if not.
void ReserveCommandSpace(size_t n);
// Frees the block; begin, end and cursor become null.
void ReleaseCommandBuffer();
// The number of bytes appended and not yet sent.
size_t GetPendingCommandSize();
// Drops what is pending without sending it.
void DiscardPendingCommands();

void PushByte(uint8_t value);
void PushWord(uint16_t value);
void PushLong(uint32_t value);
// The 32 bits of the float, as PushLong.
void PushFloat(float value);
// Two PushLong in the target's word order (TargetBigEndian): high half first on a big-endian
// target, low half first on a little-endian one.
void PushQuad(uint64_t value);
// Appends raw bytes as they stand.
void PushBytes(const uint8_t* data, size_t count);

// Sends what is pending with one transport write; nothing when nothing is pending. After a short
// write the pending bytes are dropped (part of them may have reached the probe, so resending the
// whole batch could run requests twice) and CError 15 is raised.
void FlushCommands();
// Writes the single byte at once; CError 15 when it is not written. Pending bytes are not touched.
void SendCommandByte(uint8_t value);

// The transport's operations (each forwards to the installed transport and returns its result).
uint32_t LinkWrite(const uint8_t* data, uint32_t count);
uint32_t LinkReadAvailable(uint8_t* buffer, uint32_t maximum);
// Waits at most timeoutMs until a reply byte can be taken, without taking it; a wait for the probe
// sleeps here instead of polling LinkReadAvailable in a loop.
bool LinkWaitReadable(uint32_t timeoutMs);
void LinkReadPending(uint8_t* buffer, uint32_t count, uint32_t timeoutMs);
void LinkReadExact(uint8_t* buffer, uint32_t count, uint32_t timeoutMs);
inline void LinkReceiveExact(uint8_t* buffer, uint32_t count, uint32_t timeoutMs)
{
    LinkReadExact(buffer, count, timeoutMs);
}

// The slice of a wait that also watches for something else between slices (a request of the user
// interface while the target runs): short enough for a prompt break, long enough not to spin.
constexpr uint32_t kLinkWaitSliceMs = 1;

// Replies of single reads: read into the reply area with the link's standard time-out.
constexpr uint32_t kReplyTimeoutMs = 1000;
// Reads count bytes into the reply area and returns it (valid until the next reply is read).
const uint8_t* ReceiveReply(uint32_t count, uint32_t timeoutMs = kReplyTimeoutMs);
// The first byte of the last reply.
uint8_t ReadReplyByte();
uint8_t ReceiveByte();
uint16_t ReceiveWord();
uint32_t ReceiveLong();
