#pragma once
// A growable list whose elements never move: storage grows by whole blocks of elements, so a
// pointer to an element stays valid while later elements are appended. The debug entries, units,
// abbreviation tables and line programs live in such lists, because other objects point at them
// while the program is still being read.

#include "foundation/Error.h"

#include <cstdint>
#include <new>
#include <utility>

template <class T, int N>
class TCStableList {
    static_assert(N > 0, "growth step");
    // Small steps are rounded up to a block of 16 so that a list of single entries does not cost
    // one allocation per element.
    static constexpr int32_t kBlock = N < 16 ? 16 : N;

public:
    using ValueType = T;

    TCStableList() = default;
    TCStableList(const TCStableList&) = delete;
    TCStableList& operator=(const TCStableList&) = delete;
    ~TCStableList()
    {
        Clear();
        for (int32_t i = 0; i < blockCount; ++i)
            ReleaseMemory(blocks[i]);
        ReleaseMemory(blocks);
    }

    int32_t GetCount() const { return count; }
    T& operator[](int32_t i) { return blocks[i / kBlock][i % kBlock]; }
    const T& operator[](int32_t i) const { return blocks[i / kBlock][i % kBlock]; }
    T* GetAt(int32_t i) { return &(*this)[i]; }

    // Constructs a new last element in place.
    template <class... Args>
    T* Add(Args&&... args)
    {
        if (count == blockCount * kBlock)
            AddBlock();
        T* slot = blocks[count / kBlock] + count % kBlock;
        ::new (static_cast<void*>(slot)) T(std::forward<Args>(args)...);
        ++count;
        return slot;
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
        blocks[blockCount] = static_cast<T*>(AllocateOrThrow(sizeof(T) * kBlock));
        ++blockCount;
    }

    T** blocks = nullptr;
    int32_t blockCount = 0;
    int32_t blockCapacity = 0;
    int32_t count = 0;
};
