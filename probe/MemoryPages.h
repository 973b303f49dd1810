#pragma once
// Block reads and writes of target memory (bytes, 16-bit words, 32-bit longs, 64-bit quads, and
// the float and double forms of the memory displays), the markers that stand for memory that may
// not be read, the writes that return the value read back (in-place edits of memory and watch
// displays), and the byte-order helpers of the memory load and save jobs.
//
// Buffers hold the units as they travel on the wire: every 16- or 32-bit unit most significant
// byte first, a 64-bit unit as two such longs in address order (so the high half comes first on a
// big-endian target and second on a little-endian one). Readers of the buffer decode it that way.
//
// Except for the float and double reads, each is a thin wrapper over the block routine of the
// hooked target memory (TargetMemory.h), whose unit sizes they name.
//
// Without hooks a block goes as one request and one reply (reads), or one request, one data write
// and one closing byte (writes). With the memory access hooks installed the block is cut at 4 KiB
// page boundaries and each part is asked of the filter on its own: a refused part is filled with
// the unit's marker on reads and skipped on writes, and never fails the block.
//
// The caller owns the probe link. Every short transport write raises CError 15; a reply that does
// not come in time fails as the transport's read defines.

#include <cstdint>

constexpr uint32_t kMemoryPageSize = 4096;

// --- Block reads: (buffer, address, count of units, time-out in ms) ----------------------------------
// The reply bytes are stored as they arrive. The time-out goes to the probe (0xCA group) and to
// the host's read.

void ReadMemoryBytes(void* buffer, uint32_t address, uint32_t count, uint32_t timeoutMs);
void ReadMemoryWords(void* buffer, uint32_t address, uint32_t count, uint32_t timeoutMs);
void ReadMemoryLongs(void* buffer, uint32_t address, uint32_t count, uint32_t timeoutMs);
void ReadMemoryFloats(void* buffer, uint32_t address, uint32_t count, uint32_t timeoutMs);
void ReadMemoryQuads(void* buffer, uint32_t address, uint32_t count, uint32_t timeoutMs);
void ReadMemoryDoubles(void* buffer, uint32_t address, uint32_t count, uint32_t timeoutMs);

// --- Block writes: (buffer, address, count of units, time-out in ms) ---------------------------------
// The data bytes are sent from the caller's buffer as they stand, in a transport write of their
// own.

void WriteMemoryBytes(const void* buffer, uint32_t address, uint32_t count, uint32_t timeoutMs);
void WriteMemoryWords(const void* buffer, uint32_t address, uint32_t count, uint32_t timeoutMs);
void WriteMemoryLongs(const void* buffer, uint32_t address, uint32_t count, uint32_t timeoutMs);
void WriteMemoryQuads(const void* buffer, uint32_t address, uint32_t count, uint32_t timeoutMs);

// --- Request builders: the opcode, the address and the count (quads as twice as many longs) ------------

void PushReadBytesRequest(uint32_t address, uint32_t count);
void PushReadWordsRequest(uint32_t address, uint32_t count);
void PushReadLongsRequest(uint32_t address, uint32_t count);
void PushReadQuadsRequest(uint32_t address, uint32_t count);
void PushWriteBytesRequest(uint32_t address, uint32_t count);
void PushWriteWordsRequest(uint32_t address, uint32_t count);
void PushWriteLongsRequest(uint32_t address, uint32_t count);
void PushWriteQuadsRequest(uint32_t address, uint32_t count);

// --- Markers of unreadable memory: (buffer, count of units) -------------------------------------------
// Stored in the buffer's wire form, so that a reader that decodes the buffer like target data sees
// the marker's value: 0xFF, 0xFFFF, 0xFFFFFFFF, all 64 bits set, the float 4294967296.0
// (0x4F800000) and the double 2 to the power 64 (0x43F0000000000000, its halves in the target's
// word order).

constexpr uint32_t kUnreadableFloatBits = 0x4F800000;
constexpr uint64_t kUnreadableDoubleBits = 0x43F0000000000000;

void FillUnreadableBytes(void* buffer, uint32_t count);
void FillUnreadableWords(void* buffer, uint32_t count);
void FillUnreadableLongs(void* buffer, uint32_t count);
void FillUnreadableQuads(void* buffer, uint32_t count);
void FillUnreadableFloats(void* buffer, uint32_t count);
void FillUnreadableDoubles(void* buffer, uint32_t count);

// --- Verified writes: (address, value) -> the value read back from the target -----------------------
// The reply is read within 1000 ms. With hooks installed the filter is asked first (refused:
// nothing is sent and the refusal value is returned: all ones, 4294967296.0 or 2 to the power 64),
// the address translated and the end hook called after the reply.

uint8_t WriteVerifyByte(uint32_t address, uint8_t value);
uint16_t WriteVerifyWord(uint32_t address, uint16_t value);
uint32_t WriteVerifyLong(uint32_t address, uint32_t value);
float WriteVerifyFloat(uint32_t address, float value);
// Two WriteVerifyLong in the target's word order (the half that lies at the address first); each
// applies the hooks itself, so each address is translated once.
double WriteVerifyDouble(uint32_t address, double value);
uint64_t WriteVerifyQuad(uint32_t address, uint64_t value);
// The form the user interface calls: the quad by its halves.
uint64_t WriteVerifyQuad(uint32_t address, uint32_t low, uint32_t high);
// As WriteVerifyWord and WriteVerifyLong, storing the value read back (or the refusal value) into
// readBack.
void WriteVerifyWordInto(uint16_t& readBack, uint32_t address, uint16_t value);
void WriteVerifyLongInto(uint32_t& readBack, uint32_t address, uint32_t value);

// --- Byte order of the memory load and save jobs: (data is little-endian, buffer, count of units) -------
// In place. Words and longs are reversed when the data's byte order differs from the target's.
// Quads: on a big-endian target little-endian data is reversed whole and big-endian data left
// alone; on a little-endian target little-endian data has its two 32-bit halves exchanged and
// big-endian data the bytes of each half reversed.

void SwapWordsForTarget(bool dataLittleEndian, void* buffer, uint32_t count);
void SwapLongsForTarget(bool dataLittleEndian, void* buffer, uint32_t count);
void SwapQuadsForTarget(bool dataLittleEndian, void* buffer, uint32_t count);
