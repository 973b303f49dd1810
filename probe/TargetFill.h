#pragma once
// Work done on the target side rather than by the host: setting and clearing bits of memory-mapped
// registers (break-channel, cache and bus control registers) with one probe command instead of a
// read and a write, and filling a range of target memory by uploading a small SuperH routine that
// the debug monitor runs.
//
// The bit commands only append their request, as the single writes do, and honour the memory
// access hooks the same way (with hooks: filter, flush, translate, the request sent at once, end).
// A fill is sent at once and does not go through the hooks: the start address reaches the target
// as it is. No reply is awaited; the caller waits for the monitor with WaitProbeStatus.

#include <cstdint>

// --- Bit commands ---------------------------------------------------------------------------------
// Callers that clear bits pass the complement of the bits as the mask.

// long = long OR value
void OrMemoryLong(uint32_t address, uint32_t value);
// long = long AND mask
void AndMemoryLong(uint32_t address, uint32_t mask);
// long = (long AND andMask) OR orValue
void AndOrMemoryLong(uint32_t address, uint32_t andMask, uint32_t orValue);
// word = word OR value
void OrMemoryWord(uint32_t address, uint16_t value);
// word = word AND mask
void AndMemoryWord(uint32_t address, uint16_t mask);

// OrMemoryLong, then FlushCommands (CError 15 on a short write). The cache flush before a command
// file or a download, the monitor start and the software breaks use it.
void OrMemoryLongAndFlush(uint32_t address, uint32_t value);

// --- Fill ---------------------------------------------------------------------------------------------
// Fills count elements from the start address with the value. A count of 0 sends nothing: the
// routine stores before it compares with the last address, so it would sweep the whole address
// space. CError 15 on a short write.

// The 64-bit pattern given by its halves.
void FillMemoryQuads(uint32_t start, uint32_t count, uint32_t low, uint32_t high);
void FillMemoryLongs(uint32_t start, uint32_t count, uint32_t value);
void FillMemoryWords(uint32_t start, uint32_t count, uint16_t value);
void FillMemoryBytes(uint32_t start, uint32_t count, uint8_t value);

// The built-in fill routine of one element size (8, 4, 2 or 1 bytes): SuperH instruction words in
// which the two words at addressWord receive the start address and the patternWords words from
// patternWord on receive the pattern (in the 1-byte routine the low byte of word patternWord). The
// templates are never changed; every fill patches its own copy.
struct SMemoryFillRoutine {
    uint32_t elementSize;
    const uint16_t* words;
    uint32_t wordCount;
    uint32_t addressWord;
    uint32_t patternWord;
    uint32_t patternWords;
};
extern const SMemoryFillRoutine MemoryFillRoutine[4];  // 8, 4, 2, 1 bytes
