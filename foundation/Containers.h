#pragma once
// The container templates every list of the system derives from: growable arrays over the C heap
// with a fixed growth step, an ordered array, an ordered array of merged address ranges and a
// doubly linked list whose entries are named by their pool index.
//
// Storage comes from AllocateOrThrow/ReallocateOrThrow, so running out of memory throws code 1 and
// leaves the list as it was. Trivially copyable elements are moved bitwise; any other element type
// is relocated by move construction, so that elements holding pointers into themselves survive.

#include "foundation/Error.h"

#include <concepts>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace containers_detail {

// Resizes a C-heap array of `count` live elements to `capacity` elements. Throws before touching
// the old block, so a failure leaves it intact.
template <class T> T* Relocate(T* items, int32_t count, int32_t capacity)
{
    const size_t bytes = sizeof(T) * static_cast<size_t>(capacity);
    if constexpr (std::is_trivially_copyable_v<T>) {
        return static_cast<T*>(ReallocateOrThrow(items, bytes));
    } else {
        T* moved = static_cast<T*>(AllocateOrThrow(bytes));
        for (int32_t i = 0; i < count; ++i) {
            ::new (static_cast<void*>(moved + i)) T(std::move(items[i]));
            items[i].~T();
        }
        ReleaseMemory(items);
        return moved;
    }
}

// Moves elements [from, count) one place up into raw storage at count; slot `from` is left raw.
template <class T> void OpenSlot(T* items, int32_t count, int32_t from)
{
    if constexpr (std::is_trivially_copyable_v<T>) {
        std::memmove(static_cast<void*>(items + from + 1), items + from,
                     sizeof(T) * static_cast<size_t>(count - from));
    } else {
        for (int32_t i = count; i > from; --i) {
            ::new (static_cast<void*>(items + i)) T(std::move(items[i - 1]));
            items[i - 1].~T();
        }
    }
}

// Removes `n` elements at `from`, moving the rest down; the `n` slots at the end become raw.
template <class T> void CloseSlots(T* items, int32_t count, int32_t from, int32_t n)
{
    if constexpr (std::is_trivially_copyable_v<T>) {
        std::memmove(static_cast<void*>(items + from), items + from + n,
                     sizeof(T) * static_cast<size_t>(count - from - n));
    } else {
        for (int32_t i = from; i < from + n; ++i)
            items[i].~T();
        for (int32_t i = from + n; i < count; ++i) {
            ::new (static_cast<void*>(items + i - n)) T(std::move(items[i]));
            items[i].~T();
        }
    }
}

}  // namespace containers_detail

template <class T> class TCArrayHolder {
public:
    TCArrayHolder() = default;
    TCArrayHolder(const TCArrayHolder&) = delete;
    TCArrayHolder& operator=(const TCArrayHolder&) = delete;
    virtual ~TCArrayHolder()
    {
        ReleaseMemory(items);
        items = nullptr;
    }

    T* items = nullptr;
};

// A growable array; a full list grows to count + N elements. With N = 0 it never grows by itself:
// its owner sets the capacity before adding.
template <class T, int N> class TCArrayList : public TCArrayHolder<T> {
    static_assert(N >= 0, "growth step");

public:
    int32_t GetCount() const { return count; }
    int32_t GetCapacity() const { return capacity; }
    T* GetAt(int32_t i) { return this->items + i; }
    const T* GetAt(int32_t i) const { return this->items + i; }
    T& operator[](int32_t i) { return this->items[i]; }
    const T& operator[](int32_t i) const { return this->items[i]; }
    T* begin() { return this->items; }
    T* end() { return this->items + count; }
    const T* begin() const { return this->items; }
    const T* end() const { return this->items + count; }

    // Resizes the array to exactly n elements; the count is unchanged (callers keep n >= count).
    void SetCapacity(int32_t n)
    {
        this->items = containers_detail::Relocate(this->items, count, n);
        capacity = n;
    }

    // The free slot at count, growing first when the list is full; the count is not changed.
    T* NewItem()
    {
        GrowIfFull();
        return this->items + count;
    }

    T* Add(const T& value)
    {
        T* slot = NewItem();
        ::new (static_cast<void*>(slot)) T(value);
        ++count;
        return slot;
    }

    // A free slot at position: the elements from there on move one place up and the count grows.
    // The caller writes the element.
    T* InsertAt(int32_t position)
    {
        GrowIfFull();
        containers_detail::OpenSlot(this->items, count, position);
        ++count;
        return this->items + position;
    }

    // Removes n elements at position; the following ones move down in order.
    void RemoveAt(int32_t position, int32_t n = 1)
    {
        containers_detail::CloseSlots(this->items, count, position, n);
        count -= n;
    }

    // Count 0, storage kept.
    void Clear() { count = 0; }

    // Exchanges the elements and storage with another list of the same kind; no element moves.
    void Swap(TCArrayList& other)
    {
        std::swap(this->items, other.items);
        std::swap(capacity, other.capacity);
        std::swap(count, other.count);
    }

protected:
    void GrowIfFull()
    {
        if (count < capacity)
            return;
        if constexpr (N > 0)
            SetCapacity(count + N);
        else
            throw CError(ERR_BAD_DATA);  // a list without growth step holds what its owner sized
    }

    int32_t capacity = 0;
    int32_t count = 0;
};

// A growable array of elements with constructors and destructors, built in place and destroyed
// by the list, the last first.
template <class T, int N> class TCArrayClassList : public TCArrayList<T, N> {
public:
    ~TCArrayClassList() override { Clear(); }

    template <class... Args> T* Add(Args&&... args)
    {
        T* slot = this->NewItem();
        ::new (static_cast<void*>(slot)) T(std::forward<Args>(args)...);
        ++this->count;
        return slot;
    }

    template <class... Args> T* InsertAt(int32_t position, Args&&... args)
    {
        T* slot = TCArrayList<T, N>::InsertAt(position);
        ::new (static_cast<void*>(slot)) T(std::forward<Args>(args)...);
        return slot;
    }

    void Clear()
    {
        while (this->count > 0) {
            --this->count;
            this->items[this->count].~T();
        }
    }
};

// The key an ordered list sorts by: the value itself for numbers, the first field (begin, start or
// address) for records. Records with another first field specialise this template.
template <class T> struct TCOrderedKey {
    static auto Get(const T& value)
    {
        if constexpr (std::is_arithmetic_v<T>)
            return value;
        else if constexpr (requires { value.begin; })
            return value.begin;
        else if constexpr (requires { value.start; })
            return value.start;
        else
            return value.address;
    }
};

template <class T, int N> class TCOrderedList : public TCArrayList<T, N> {
public:
    using Key = decltype(TCOrderedKey<T>::Get(std::declval<const T&>()));

    static Key KeyOf(const T& value) { return TCOrderedKey<T>::Get(value); }

    // Stores the element after the last one whose key is not greater: equal keys keep their order.
    T* Insert(const T& value)
    {
        const int32_t position = UpperPosition(KeyOf(value));
        T* slot = TCArrayList<T, N>::InsertAt(position);
        ::new (static_cast<void*>(slot)) T(value);
        return slot;
    }

    // Returns the element with an equal key when there is one, inserting nothing.
    T* InsertUnique(const T& value)
    {
        const Key key = KeyOf(value);
        const int32_t position = UpperPosition(key);
        if (position > 0 && KeyOf(this->items[position - 1]) == key)
            return this->items + position - 1;
        T* slot = TCArrayList<T, N>::InsertAt(position);
        ::new (static_cast<void*>(slot)) T(value);
        return slot;
    }

    // The first element whose key is not below key, or null.
    T* FindFirstNotBelow(Key key)
    {
        for (int32_t i = 0; i < this->count; ++i)
            if (!(KeyOf(this->items[i]) < key))
                return this->items + i;
        return nullptr;
    }

    // The index of the first element whose key is not below key (the count when none is).
    int32_t IndexNotBelow(Key key) const
    {
        int32_t low = 0;
        int32_t high = this->count;
        while (low < high) {
            const int32_t middle = low + (high - low) / 2;
            if (KeyOf(this->items[middle]) < key)
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }

private:
    // Index after the last element whose key is not greater than key.
    int32_t UpperPosition(Key key) const
    {
        int32_t position = this->count;
        while (position > 0 && key < KeyOf(this->items[position - 1]))
            --position;
        return position;
    }
};

// The plain address range of the range lists: [begin, end), an end of 0 meaning the top of the
// address space.
struct SAddressRange {
    uint32_t begin;
    uint32_t end;
};

// Disjoint ranges in ascending order; touching or overlapping ranges merge on insert.
template <class T, int N> class TCAddressRangeList : public TCOrderedList<T, N> {
public:
    // Inserts [begin, end). Returns the new slot, already holding {begin, end}, when the range
    // joins no other range; null when it was merged into the list. An end below begin (0 in
    // particular) runs to the top of the address space.
    T* Insert(uint32_t begin, uint32_t end)
    {
        const uint64_t newEnd = EffectiveEnd(begin, end);
        for (int32_t i = 0; i < this->count; ++i) {
            T& range = this->items[i];
            if (range.begin > newEnd) {
                T* slot = TCArrayList<T, N>::InsertAt(i);
                slot->begin = begin;
                slot->end = end;
                return slot;
            }
            const uint64_t rangeEnd = EffectiveEnd(range.begin, range.end);
            if (range.begin > begin || rangeEnd >= begin) {
                if (range.begin > begin)
                    range.begin = begin;
                if (rangeEnd < newEnd)
                    Extend(i, newEnd);
                return nullptr;
            }
        }
        T* slot = TCArrayList<T, N>::InsertAt(this->count);
        slot->begin = begin;
        slot->end = end;
        return slot;
    }

    // True when the address lies in one of the ranges.
    bool Contains(uint32_t address) const
    {
        for (int32_t i = 0; i < this->count; ++i) {
            const T& range = this->items[i];
            if (address >= range.begin && address < EffectiveEnd(range.begin, range.end))
                return true;
        }
        return false;
    }

    static uint64_t EffectiveEnd(uint32_t begin, uint32_t end)
    {
        return (end == 0 || end < begin) ? (uint64_t{1} << 32) : end;
    }

private:
    // Grows range i to newEnd, absorbing every following range that begins at or before the end.
    void Extend(int32_t i, uint64_t newEnd)
    {
        int32_t absorbed = 0;
        while (i + 1 + absorbed < this->count) {
            const T& next = this->items[i + 1 + absorbed];
            if (next.begin > newEnd)
                break;
            ++absorbed;
            const uint64_t nextEnd = EffectiveEnd(next.begin, next.end);
            if (nextEnd > newEnd) {
                newEnd = nextEnd;
                break;
            }
        }
        if (absorbed > 0)
            this->RemoveAt(i + 1, absorbed);
        this->items[i].end = static_cast<uint32_t>(newEnd);  // 2^32 wraps to 0, the top
    }
};

using CAddressRangeList = TCAddressRangeList<SAddressRange, 1>;

// A doubly linked list whose nodes live in a pool that grows 16 nodes at a time. An entry is named
// by its pool index, which stays valid while it is linked, also across pool growth. Links are pool
// indexes, so growing the pool never has to rewrite them.
template <class T, int N> class TCLinkList {
public:
    static constexpr int32_t kNone = -1;

    TCLinkList() = default;
    TCLinkList(const TCLinkList&) = delete;
    TCLinkList& operator=(const TCLinkList&) = delete;
    virtual ~TCLinkList()
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (int32_t i = 0; i < capacity; ++i)
                pool[i].value.~T();
        ReleaseMemory(pool);
    }

    int32_t GetCount() const { return count; }
    int32_t GetCapacity() const { return capacity; }
    T& GetAt(int32_t index) { return pool[index].value; }
    const T& GetAt(int32_t index) const { return pool[index].value; }

    int32_t Append(const T& value)
    {
        if (freeHead == kNone)
            GrowPool();
        const int32_t index = freeHead;
        Node& node = pool[index];
        freeHead = node.next;
        node.value = value;
        node.prev = tailPrev;
        node.next = kTail;
        SetNext(tailPrev, index);
        tailPrev = index;
        ++count;
        return index;
    }

    // Unlinks the entry; a running iteration moves on to its successor.
    void Remove(int32_t index)
    {
        Node& node = pool[index];
        if (cursor == index)
            cursor = node.next;
        SetNext(node.prev, node.next);
        SetPrev(node.next, node.prev);
        node.prev = kNone;
        node.next = freeHead;
        freeHead = index;
        --count;
    }

    // Starts an iteration: the first entry's index, or -1 when the list is empty.
    int32_t First()
    {
        cursor = headNext;
        return Next();
    }

    // The entry at the cursor, moving the cursor on; -1 at the end.
    int32_t Next()
    {
        if (cursor == kTail)
            return kNone;
        const int32_t index = cursor;
        cursor = pool[index].next;
        return index;
    }

    // Every pool node goes back to the free list in pool order; the pool is kept.
    void Clear()
    {
        for (int32_t i = 0; i < capacity; ++i) {
            pool[i].prev = kNone;
            pool[i].next = (i + 1 < capacity) ? i + 1 : kNone;
        }
        freeHead = capacity > 0 ? 0 : kNone;
        count = 0;
        headNext = kTail;
        tailPrev = kHead;
        cursor = kTail;
    }

private:
    static constexpr int32_t kHead = -2;
    static constexpr int32_t kTail = -3;
    static constexpr int32_t kPoolStep = 16;

    struct Node {
        int32_t prev;
        int32_t next;
        T value;
    };

    void SetNext(int32_t at, int32_t next)
    {
        if (at == kHead)
            headNext = next;
        else
            pool[at].next = next;
    }

    void SetPrev(int32_t at, int32_t prev)
    {
        if (at == kTail)
            tailPrev = prev;
        else
            pool[at].prev = prev;
    }

    void GrowPool()
    {
        const int32_t grown = capacity + kPoolStep;
        pool = containers_detail::Relocate(pool, capacity, grown);
        for (int32_t i = capacity; i < grown; ++i) {
            ::new (static_cast<void*>(pool + i)) Node{kNone, (i + 1 < grown) ? i + 1 : kNone, T{}};
        }
        freeHead = capacity;
        capacity = grown;
    }

    Node* pool = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
    int32_t freeHead = kNone;
    int32_t headNext = kTail;
    int32_t tailPrev = kHead;
    int32_t cursor = kTail;
};
