/*
 * Keeps blocks of 32-bit address space in one heap buffer, each a record of start and end followed
 * directly by its data. InsertRange keeps the blocks in ascending order and merges those that
 * overlap or touch, and the searches and FillGaps build on that. It returns room that the caller
 * has to fill. Inserting or filling gaps can move the buffer, so block and data pointers obtained
 * earlier must not be used afterwards.
 */
#include "foundation/MemoryChunk.h"

#include "foundation/Error.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

constexpr uint64_t kAddressSpace = uint64_t{1} << 32;
constexpr size_t kGrowthStep = 256;

// Ends are exclusive, and 2^32 does not fit the 32-bit field, so it is stored as 0. Blocks are
// never empty, which leaves 0 with no other meaning.
uint64_t EndOf(uint32_t end) { return end == 0 ? kAddressSpace : end; }

void WriteRecord(uint8_t* at, uint32_t start, uint64_t end)
{
    const uint32_t fields[2] = {start, static_cast<uint32_t>(end)};
    // Copied bytewise because a record that follows data of odd length is not aligned.
    std::memcpy(at, fields, sizeof fields);
}

}  // namespace

uint64_t SMemoryBlock::GetSize64() const { return EndOf(GetEnd()) - GetStart(); }

CMemoryChunk::~CMemoryChunk() { std::free(buffer); }

bool CMemoryChunk::IsValidRange(uint32_t address, uint64_t length)
{
    // Written as a difference so that a huge length cannot overflow a sum. At 0xFFFFFFF0 a length
    // of 0x10 is accepted and 0x11 is not.
    return length != 0 && length <= kAddressSpace - address;
}

bool CMemoryChunk::Reserve(uint64_t extra)
{
    if (used + extra <= capacity)
        return true;
    const uint64_t shortfall = used + extra - capacity;
    // Capacity grows in whole steps: with 256 bytes, 200 used and 100 more wanted, the shortfall
    // of 44 adds 256. If realloc fails, the old buffer and capacity stay valid.
    const uint64_t grown = capacity + (shortfall + kGrowthStep - 1) / kGrowthStep * kGrowthStep;
    if (grown > SIZE_MAX)
        return false;
    void* moved = std::realloc(buffer, static_cast<size_t>(grown));
    if (!moved)
        return false;
    buffer = static_cast<uint8_t*>(moved);
    capacity = static_cast<size_t>(grown);
    return true;
}

// Take blocks 0x100 to 0x110 and 0x120 to 0x130, and insert 0x1C bytes at 0x108. The first loop
// finds the first block, with prefix 8; the second absorbs both and keeps a suffix of 12, since
// the range ends at 0x124. One block 0x100 to 0x130 remains, and the result points 8 bytes into
// its data.
uint8_t* CMemoryChunk::InsertRange(uint32_t address, uint32_t length)
{
    if (!IsValidRange(address, length))
        return nullptr;
    const uint64_t rangeEnd = uint64_t{address} + length;

    // The block the range extends (one that holds the address or ends exactly at it), or the place
    // of a new block: before the first block with a higher start.
    size_t regionStart = used;
    uint32_t newStart = address;
    size_t prefix = 0;  // data bytes of the extended block before the address
    size_t offset = 0;
    while (offset < used) {
        const auto* block = reinterpret_cast<const SMemoryBlock*>(buffer + offset);
        if (block->GetStart() <= address && address <= EndOf(block->GetEnd())) {
            newStart = block->GetStart();
            prefix = address - block->GetStart();
            regionStart = offset;
            break;
        }
        if (block->GetStart() > address) {
            regionStart = offset;
            break;
        }
        offset += SMemoryBlock::kRecordSize + block->GetSize64();
    }

    // The blocks the range reaches: absorbed whole, except that the bytes of the last one beyond the
    // range are kept behind it. A block starting exactly at the range's end is merged too.
    size_t regionEnd = regionStart;
    uint64_t newEnd = rangeEnd;
    size_t suffix = 0;
    while (regionEnd < used) {
        const auto* block = reinterpret_cast<const SMemoryBlock*>(buffer + regionEnd);
        if (block->GetStart() > rangeEnd)
            break;
        const uint64_t blockEnd = EndOf(block->GetEnd());
        regionEnd += SMemoryBlock::kRecordSize + block->GetSize64();
        // With blocks ascending and separate, only the last one reached can extend beyond the
        // range, so one suffix is enough.
        if (blockEnd > rangeEnd) {
            newEnd = blockEnd;
            suffix = static_cast<size_t>(blockEnd - rangeEnd);
        }
    }

    // Replace the region by one record, the kept prefix, room for the range and the kept suffix.
    const uint64_t newRegion = SMemoryBlock::kRecordSize + prefix + uint64_t{length} + suffix;
    const size_t oldRegion = regionEnd - regionStart;
    // Reserved before anything is changed, so a failure leaves the blocks as they were. Positions
    // are held as offsets because the buffer may move here.
    if (newRegion > oldRegion && !Reserve(newRegion - oldRegion))
        return nullptr;
    const size_t tail = used - (regionEnd - suffix);
    // The suffix lies at the end of the old region, so one move carries it together with all later
    // blocks. It must come before WriteRecord, which for a new block writes over the record of the
    // next one.
    std::memmove(buffer + regionStart + newRegion - suffix, buffer + regionEnd - suffix, tail);
    used = used - oldRegion + static_cast<size_t>(newRegion);
    WriteRecord(buffer + regionStart, newStart, newEnd);
    return buffer + regionStart + SMemoryBlock::kRecordSize + prefix;
}

uint8_t* CMemoryChunk::InsertAlignedRange(uint32_t address, uint32_t length)
{
    if (!IsValidRange(address, length))
        return nullptr;
    const uint32_t alignedStart = address & ~3u;
    // For address 0x1001 and length 6 the aligned range is 0x1000 to 0x1008, with one padding byte
    // at each end.
    const uint64_t alignedEnd = (uint64_t{address} + length + 3) & ~uint64_t{3};
    const uint32_t head = address - alignedStart;
    const uint64_t alignedLength = alignedEnd - alignedStart;
    // Address 1 with length 0xFFFFFFFF is valid but rounds out to 2^32 bytes, more than the 32-bit
    // length of InsertRange can carry.
    if (alignedLength > UINT32_MAX)
        return nullptr;
    uint8_t* data = InsertRange(alignedStart, static_cast<uint32_t>(alignedLength));
    if (!data)
        return nullptr;
    std::memset(data, 0xFF, head);
    const uint64_t trail = alignedEnd - (uint64_t{address} + length);
    std::memset(data + head + length, 0xFF, static_cast<size_t>(trail));
    return data + head;
}

bool CMemoryChunk::FillGaps()
{
    const SMemoryBlock* first = GetFirstBlock();
    if (!first || !GetNextBlock(first))
        return true;
    const SMemoryBlock* last = first;
    while (const SMemoryBlock* next = GetNextBlock(last))
        last = next;
    const uint32_t start = first->GetStart();
    const uint64_t end = EndOf(last->GetEnd());
    const uint64_t size = SMemoryBlock::kRecordSize + (end - start);
    if (size > SIZE_MAX)
        return false;
    const size_t grown = static_cast<size_t>((size + kGrowthStep - 1) / kGrowthStep * kGrowthStep);
    // Built in a separate buffer, so the old blocks can be read until all are copied and survive a
    // failed allocation.
    auto* joined = static_cast<uint8_t*>(std::malloc(std::max(grown, capacity)));
    if (!joined)
        return false;
    WriteRecord(joined, start, end);
    uint8_t* data = joined + SMemoryBlock::kRecordSize;
    uint64_t filled = start;
    for (const SMemoryBlock* block = first; block; block = GetNextBlock(block)) {
        // Fills from the end of the previous block to the start of this one; for the first block
        // the length is 0. The subtraction relies on ascending order.
        std::memset(data + (filled - start), 0xFF, static_cast<size_t>(block->GetStart() - filled));
        std::memcpy(data + (block->GetStart() - start), block->GetData(),
                    static_cast<size_t>(block->GetSize64()));
        filled = EndOf(block->GetEnd());
    }
    std::free(buffer);
    buffer = joined;
    capacity = std::max(grown, capacity);
    used = static_cast<size_t>(size);
    return true;
}

uint64_t CMemoryChunk::GetTotalSize() const
{
    uint64_t total = 0;
    for (const SMemoryBlock* block = GetFirstBlock(); block; block = GetNextBlock(block))
        total += block->GetSize64();
    return total;
}

const SMemoryBlock* CMemoryChunk::FindBlock(uint32_t address, uint32_t length) const
{
    for (const SMemoryBlock* block = GetFirstBlock(); block; block = GetNextBlock(block)) {
        // An address below the block wraps to an offset beyond its size, so one comparison rejects
        // both sides: for a block at 0x1000, address 0xFF0 gives 0xFFFFFFF0.
        const uint32_t offset = address - block->GetStart();
        const uint64_t size = block->GetSize64();
        if (offset < size && length <= size - offset)
            return block;
    }
    return nullptr;
}

bool CMemoryChunk::ContainsRange(uint32_t address, uint32_t length) const
{
    return FindBlock(address, length) != nullptr;
}

bool CMemoryChunk::IntersectsRange(uint32_t address, uint32_t length) const
{
    if (length == 0)
        return false;
    // A range that runs past the top of the address space continues at address 0.
    const uint64_t rangeEnd = uint64_t{address} + length;
    for (const SMemoryBlock* block = GetFirstBlock(); block; block = GetNextBlock(block)) {
        const uint64_t blockStart = block->GetStart();
        const uint64_t blockEnd = EndOf(block->GetEnd());
        if (blockStart < rangeEnd && address < blockEnd)
            return true;
        // The wrapped part begins at 0, so the block's start alone decides. For 0xFFFFFFF0 and
        // length 0x20 it covers 0 to 0x10.
        if (rangeEnd > kAddressSpace && blockStart < rangeEnd - kAddressSpace)
            return true;
    }
    return false;
}

uint8_t* CMemoryChunk::FindData(uint32_t address, uint32_t length)
{
    // The cast to const selects the other overload; without it this method would call itself.
    return const_cast<uint8_t*>(static_cast<const CMemoryChunk*>(this)->FindData(address, length));
}

const uint8_t* CMemoryChunk::FindData(uint32_t address, uint32_t length) const
{
    const SMemoryBlock* block = FindBlock(address, length);
    return block ? block->GetData() + (address - block->GetStart()) : nullptr;
}

SMemoryBlock* CMemoryChunk::GetNextBlock(SMemoryBlock* block)
{
    return const_cast<SMemoryBlock*>(static_cast<const CMemoryChunk*>(this)->GetNextBlock(block));
}

const SMemoryBlock* CMemoryChunk::GetNextBlock(const SMemoryBlock* block) const
{
    const auto* next = block->GetNext();
    // No record marks the end of the list; used does, since the capacity beyond it holds no
    // blocks.
    return reinterpret_cast<const uint8_t*>(next) < buffer + used ? next : nullptr;
}

void CMemoryChunk::SwapWordBytes()
{
    for (SMemoryBlock* block = GetFirstBlock(); block; block = GetNextBlock(block)) {
        uint8_t* data = block->GetData();
        // Words are counted from the block's start, not by address, and one to three bytes left at
        // the end stay as they are. A second call restores the data.
        const uint64_t words = block->GetSize64() / 4;
        for (uint64_t i = 0; i < words; ++i, data += 4) {
            std::swap(data[0], data[3]);
            std::swap(data[1], data[2]);
        }
    }
}
