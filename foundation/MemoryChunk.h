#pragma once
// A sparse image of the 32-bit address space: the bytes of a program file, a monitor image, a cache
// of target memory or the code a disassembly shows. Known bytes live in blocks packed back to back
// in one growable buffer, in ascending address order; blocks that touch or overlap are merged, so
// the image is always a minimal set of disjoint blocks. Bytes outside every block are unknown.

#include <cstddef>
#include <cstdint>
#include <cstring>

// One block inside a chunk's buffer: an 8-byte record {start, end} followed directly by the
// end - start data bytes (modulo 2^32; an end of 0 is the top of the address space, 2^32). The
// record is not aligned, so it is only read through these accessors.
class SMemoryBlock {
public:
    uint32_t GetStart() const { return Field(0); }
    uint32_t GetEnd() const { return Field(4); }
    uint32_t GetSize() const { return GetEnd() - GetStart(); }
    // The size as a true count: 2^32 - start for a block that runs to the top of the address space.
    uint64_t GetSize64() const;
    uint8_t* GetData() { return reinterpret_cast<uint8_t*>(this) + kRecordSize; }
    const uint8_t* GetData() const { return reinterpret_cast<const uint8_t*>(this) + kRecordSize; }
    // The record after this block's data; compare with the chunk's end before using it.
    SMemoryBlock* GetNext() { return reinterpret_cast<SMemoryBlock*>(GetData() + GetSize64()); }
    const SMemoryBlock* GetNext() const
    {
        return reinterpret_cast<const SMemoryBlock*>(GetData() + GetSize64());
    }

    static constexpr size_t kRecordSize = 8;

private:
    uint32_t Field(size_t offset) const
    {
        uint32_t value;
        std::memcpy(&value, reinterpret_cast<const uint8_t*>(this) + offset, sizeof value);
        return value;
    }
};

class CMemoryChunk {
public:
    CMemoryChunk() = default;
    virtual ~CMemoryChunk();
    CMemoryChunk(const CMemoryChunk&) = delete;
    CMemoryChunk& operator=(const CMemoryChunk&) = delete;

    // Removes all blocks; the buffer is kept for reuse.
    void Clear() { used = 0; }
    bool IsEmpty() const { return used == 0; }

    // True for a range the image can hold: at least one byte and not past the top of the address
    // space (address + length may equal 2^32).
    static bool IsValidRange(uint32_t address, uint64_t length);

    // Makes [address, address + length) part of exactly one block, merging every block the range
    // overlaps or touches, and returns where the caller must write the length bytes for address.
    // Bytes of merged blocks outside the range keep their values; every byte inside it is the
    // caller's to write. Null, with the image unchanged, when the buffer cannot grow or the range is
    // not valid (IsValidRange).
    uint8_t* InsertRange(uint32_t address, uint32_t length);
    // InsertRange of the range widened to whole 4-byte words; the widening bytes before and after
    // the range are set to 0xFF (also where a block already held bytes there). Returns the pointer
    // for address.
    uint8_t* InsertAlignedRange(uint32_t address, uint32_t length);
    // Joins all blocks into one from the first start to the last end, every gap filled with 0xFF,
    // the value of erased flash. False, with the image unchanged, when the buffer cannot grow.
    bool FillGaps();

    // The sum of the data bytes of all blocks.
    uint64_t GetTotalSize() const;
    // One block holds the whole range.
    bool ContainsRange(uint32_t address, uint32_t length) const;
    // Some block holds at least one byte of the range.
    bool IntersectsRange(uint32_t address, uint32_t length) const;
    // The bytes of the range when one block holds all of it, else null.
    uint8_t* FindData(uint32_t address, uint32_t length);
    const uint8_t* FindData(uint32_t address, uint32_t length) const;

    SMemoryBlock* GetFirstBlock() { return used ? reinterpret_cast<SMemoryBlock*>(buffer) : nullptr; }
    const SMemoryBlock* GetFirstBlock() const
    {
        return used ? reinterpret_cast<const SMemoryBlock*>(buffer) : nullptr;
    }
    SMemoryBlock* GetNextBlock(SMemoryBlock* block);
    const SMemoryBlock* GetNextBlock(const SMemoryBlock* block) const;

    // Reverses the four bytes of every whole 32-bit word of every block, counting words from the
    // block's first byte; the last 1 to 3 bytes of a block stay as they are. Turns a big-endian
    // image into a little-endian target's byte order and back.
    void SwapWordBytes();

private:
    // Makes room for used + extra bytes, growing by the shortfall rounded up to 256 bytes.
    bool Reserve(uint64_t extra);
    const SMemoryBlock* FindBlock(uint32_t address, uint32_t length) const;

    uint8_t* buffer = nullptr;
    size_t used = 0;      // bytes of block records and data
    size_t capacity = 0;  // bytes of the buffer
};
