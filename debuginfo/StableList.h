#pragma once
// A growable list whose elements never move: storage grows by whole blocks of elements, so a
// pointer to an element stays valid while later elements are appended. The debug entries, units,
// abbreviation tables and line programs live in such lists, because other objects point at them
// while the program is still being read.
//
// The blocks of the entry lists come from a block arena: a large program has tens of thousands of
// such lists and hundreds of thousands of blocks, and carving them from a few large chunks costs
// far less than one heap allocation each.

#include "foundation/Error.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

// Memory handed out in pieces from large chunks and given back all at once when the arena goes.
// The objects placed in it are destroyed by their owners before that. The chunks are mapped on
// huge-page boundaries and offered to the system as huge pages: the entries of a large program
// fill hundreds of megabytes, and faulting them in page by page is a large part of its load.
class CBlockArena {
public:
    CBlockArena() = default;
    CBlockArena(const CBlockArena&) = delete;
    CBlockArena& operator=(const CBlockArena&) = delete;
    ~CBlockArena();

    // size bytes aligned for any object; throws code 1 when memory runs out.
    void* Allocate(size_t size)
    {
        size = (size + kAlignment - 1) & ~(kAlignment - 1);
        if (size > available) {
            // A piece too large for a quarter chunk gets a chunk of its own, and the current
            // chunk stays open for the next small pieces.
            if (size > kChunkSize / 4)
                return NewChunk(size);
            next = static_cast<uint8_t*>(NewChunk(kChunkSize - kHeaderSize));
            available = kChunkSize - kHeaderSize;
        }
        void* piece = next;
        next += size;
        available -= size;
        return piece;
    }

private:
    static constexpr size_t kAlignment = alignof(std::max_align_t);
    static constexpr size_t kChunkSize = size_t{4} << 20;
    struct alignas(std::max_align_t) SChunk {
        SChunk* next;
        size_t mappedSize;
    };
    static constexpr size_t kHeaderSize = sizeof(SChunk);

    // A new chunk with room for size bytes after its header; returns that room.
    void* NewChunk(size_t size);

    SChunk* chunks = nullptr;
    uint8_t* next = nullptr;
    size_t available = 0;
};

// The block arena of an object whose parts live in it, as a base that comes before the object's
// other bases so that it is built before them and released after them.
struct SBlockArenaHolder {
    CBlockArena blockArena;
};

// A fixed array of elements held by a block arena: sized once when the data is read, never grown
// or freed on its own (the arena's owner gives the memory back, the elements need no destructor).
template <class T> class TCArenaArray {
    static_assert(std::is_trivially_destructible_v<T>, "arena elements are not destroyed");

public:
    TCArenaArray() = default;
    // The elements at items, already in the arena.
    TCArenaArray(const T* items, int32_t count) : items(items), count(count) { }
    // A copy of count elements from elsewhere into the arena.
    TCArenaArray(CBlockArena& arena, const T* source, int32_t count) : count(count)
    {
        if (count > 0) {
            T* copy = static_cast<T*>(arena.Allocate(sizeof(T) * static_cast<size_t>(count)));
            std::uninitialized_copy_n(source, count, copy);
            items = copy;
        }
    }

    int32_t GetCount() const { return count; }
    const T* GetAt(int32_t i) const { return items + i; }
    const T& operator[](int32_t i) const { return items[i]; }
    const T* begin() const { return items; }
    const T* end() const { return items + count; }

private:
    const T* items = nullptr;
    int32_t count = 0;
};

template <class T, int N> class TCStableList {
    static_assert(N > 0, "growth step");
    // Small steps are rounded up to a block of 16 so that a list of single entries does not cost
    // one allocation per element.
    static constexpr int32_t kBlock = N < 16 ? 16 : N;

public:
    using ValueType = T;

    TCStableList() = default;
    // The element blocks come from the arena, which must outlive the list.
    explicit TCStableList(CBlockArena* arena) : arena(arena) { }
    TCStableList(const TCStableList&) = delete;
    TCStableList& operator=(const TCStableList&) = delete;
    ~TCStableList()
    {
        Clear();
        if (!arena)
            for (int32_t i = 0; i < blockCount; ++i)
                ReleaseMemory(blocks[i]);
        ReleaseMemory(blocks);
    }

    int32_t GetCount() const { return count; }
    T& operator[](int32_t i) { return blocks[i / kBlock][i % kBlock]; }
    const T& operator[](int32_t i) const { return blocks[i / kBlock][i % kBlock]; }
    T* GetAt(int32_t i) { return &(*this)[i]; }

    // Constructs a new last element in place.
    template <class... Args> T* Add(Args&&... args)
    {
        if (count == blockCount * kBlock)
            AddBlock();
        T* slot = blocks[count / kBlock] + count % kBlock;
        ::new (static_cast<void*>(slot)) T(std::forward<Args>(args)...);
        ++count;
        return slot;
    }

    // Destroys the elements and gives the blocks back (heap blocks only; arena blocks go with
    // the arena).
    void Reset()
    {
        Clear();
        if (!arena)
            for (int32_t i = 0; i < blockCount; ++i)
                ReleaseMemory(blocks[i]);
        ReleaseMemory(blocks);
        blocks = nullptr;
        blockCount = 0;
        blockCapacity = 0;
    }

    // Exchanges the elements, their blocks and the arena with another list; no element moves, so
    // pointers to them stay valid.
    void Swap(TCStableList& other)
    {
        std::swap(arena, other.arena);
        std::swap(blocks, other.blocks);
        std::swap(blockCount, other.blockCount);
        std::swap(blockCapacity, other.blockCapacity);
        std::swap(count, other.count);
    }

    // Destroys the elements from the last to the first; the blocks stay for reuse.
    void Clear()
    {
        while (count > 0) {
            --count;
            (*this)[count].~T();
        }
    }

private:
    void AddBlock()
    {
        if (blockCount == blockCapacity) {
            const int32_t capacity = blockCapacity == 0 ? 4 : blockCapacity * 2;
            blocks = static_cast<T**>(ReallocateOrThrow(blocks, sizeof(T*) * static_cast<size_t>(capacity)));
            blockCapacity = capacity;
        }
        const size_t bytes = sizeof(T) * kBlock;
        blocks[blockCount] = static_cast<T*>(arena ? arena->Allocate(bytes) : AllocateOrThrow(bytes));
        ++blockCount;
    }

    CBlockArena* arena = nullptr;
    T** blocks = nullptr;
    int32_t blockCount = 0;
    int32_t blockCapacity = 0;
    int32_t count = 0;
};

// The index of the element whose GetOffset() equals the offset in a list whose offsets ascend
// (tables read in section order); -1 when there is none.
template <class T, int N> int32_t FindIndexByOffset(const TCStableList<T, N>& list, uint32_t offset)
{
    int32_t low = 0;
    int32_t high = list.GetCount();
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (list[middle].GetOffset() < offset)
            low = middle + 1;
        else
            high = middle;
    }
    return low < list.GetCount() && list[low].GetOffset() == offset ? low : -1;
}
