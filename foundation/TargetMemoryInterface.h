#pragma once
// Target memory as the layers above the probe see it: one small interface that reads and writes
// one value of 1, 2, 4 or 8 bytes and blocks of such units. Every 8/16/32/64-bit shorthand is
// derived here, once, from the value routines, so an implementation writes four routines and a
// flush.
//
// The probe layer implements it over the probe link (directly, and through the memory access
// hooks of Linux application debugging); the debug information reads the target only through it,
// and tests put a plain memory image behind it.
//
// The caller owns whatever the implementation talks to (for the probe: the probe link). Failures
// are CError.

#include <cstdint>

class ITargetMemory {
public:
    virtual ~ITargetMemory() = default;

    // The value of size bytes (1, 2, 4 or 8) at the address, as the target's byte order gives it
    // (an 8-byte value combined from its two longs in the target's word order). Any other size
    // fails with CError 8.
    virtual uint64_t Read(uint32_t address, uint32_t size) = 0;
    // Writes the low size bytes of value. A write may wait in a batch until the next read or Flush.
    virtual void Write(uint32_t address, uint32_t size, uint64_t value) = 0;
    // count units of unitSize bytes (1, 2, 4 or 8) into buffer, each unit of 2 or 4 bytes most
    // significant byte first, a unit of 8 bytes as two such longs in address order; time-out in ms.
    virtual void ReadBlock(void* buffer, uint32_t address, uint32_t count, uint32_t unitSize,
                           uint32_t timeoutMs) = 0;
    // Writes count units from buffer, laid out as ReadBlock gives them.
    virtual void WriteBlock(const void* buffer, uint32_t address, uint32_t count, uint32_t unitSize,
                            uint32_t timeoutMs) = 0;
    // Sends what writes left waiting.
    virtual void Flush() = 0;
    // The target's byte order: how the values above lie in memory.
    virtual bool IsBigEndian() const = 0;

    uint8_t ReadByte(uint32_t address) { return static_cast<uint8_t>(Read(address, 1)); }
    uint16_t ReadWord(uint32_t address) { return static_cast<uint16_t>(Read(address, 2)); }
    uint32_t ReadLong(uint32_t address) { return static_cast<uint32_t>(Read(address, 4)); }
    uint64_t ReadQuad(uint32_t address) { return Read(address, 8); }
    void WriteByte(uint32_t address, uint8_t value) { Write(address, 1, value); }
    void WriteWord(uint32_t address, uint16_t value) { Write(address, 2, value); }
    void WriteLong(uint32_t address, uint32_t value) { Write(address, 4, value); }
    void WriteQuad(uint32_t address, uint64_t value) { Write(address, 8, value); }
};
