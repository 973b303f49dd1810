#include "foundation/MemoryPages.h"

#include <cstdint>
#include <malloc.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TEVRIN_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TEVRIN_SANITIZER_ALLOCATOR 1
#endif
#endif

namespace {

// The allocator's own limits: the largest block its adaptive limit would take from the heap, and
// the free space at the heap's top above which it gives memory back by default.
constexpr int kLargestHeapBlock = 32 * 1024 * 1024;
constexpr int kDefaultTrimThreshold = 128 * 1024;
// While the new pages are mapped in, the heap must not shrink under the thread reading them.
constexpr int kNeverTrim = 1 << 30;

}  // namespace

void PrefaultPages(const void* begin, size_t length)
{
    if (!begin || length == 0)
        return;
    static const uintptr_t pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = reinterpret_cast<uintptr_t>(begin) & ~(pageSize - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(begin) + length;
    // The system makes the pages present and writable without writing them. A kernel without that
    // advice refuses it; the reads below then still map the pages of a shared buffer in.
    ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
    // The first access from user space completes each page's mapping (the part a virtual machine
    // defers); a read is enough and changes nothing.
    const auto* bytes = static_cast<const volatile unsigned char*>(begin);
    static_cast<void>(bytes[0]);
    for (size_t offset = first + pageSize - reinterpret_cast<uintptr_t>(begin); offset < length;
         offset += pageSize)
        static_cast<void>(bytes[offset]);
}

void ReserveHeapAhead(size_t bytes)
{
#ifdef TEVRIN_SANITIZER_ALLOCATOR
    static_cast<void>(bytes);
#else
    if (bytes == 0 || bytes >= static_cast<size_t>(kLargestHeapBlock))
        return;
    mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
    mallopt(M_TRIM_THRESHOLD, kNeverTrim);
    mallopt(M_TOP_PAD, static_cast<int>(bytes));
    // The block grows the heap by itself and the pad; freed, it joins the free top.
    void* block = malloc(bytes);
    if (!block) {
        mallopt(M_TRIM_THRESHOLD, kDefaultTrimThreshold);
        return;
    }
    const auto begin = reinterpret_cast<uintptr_t>(block);
    free(block);
    const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
    // A heap that could not grow in place gave the block elsewhere: nothing to map in.
    if (end <= begin || end - begin > 4 * bytes) {
        mallopt(M_TRIM_THRESHOLD, kDefaultTrimThreshold);
        return;
    }
    std::thread([begin, end] {
        PrefaultPages(reinterpret_cast<const void*>(begin), end - begin);
        mallopt(M_TRIM_THRESHOLD, kDefaultTrimThreshold);
    }).detach();
#endif
}
