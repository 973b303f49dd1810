#include "debuginfo/StableList.h"

#include <sys/mman.h>

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

size_t RoundUp(size_t value, size_t step) { return (value + step - 1) / step * step; }

}  // namespace

CBlockArena::~CBlockArena()
{
    while (chunks) {
        SChunk* following = chunks->next;
        ::munmap(chunks, chunks->mappedSize);
        chunks = following;
    }
}

void* CBlockArena::NewChunk(size_t size)
{
    const size_t wanted = RoundUp(kHeaderSize + size, kHugePage);
    // Map a huge page more than wanted, then give back what lies before the first huge-page
    // boundary and after the chunk.
    const size_t mapped = wanted + kHugePage;
    void* region = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED)
        throw CError(ERR_MEMORY_EMPTY);
    uint8_t* const start = static_cast<uint8_t*>(region);
    uint8_t* const aligned =
        reinterpret_cast<uint8_t*>(RoundUp(reinterpret_cast<uintptr_t>(start), kHugePage));
    if (aligned > start)
        ::munmap(start, static_cast<size_t>(aligned - start));
    const size_t tail = static_cast<size_t>(start + mapped - (aligned + wanted));
    if (tail > 0)
        ::munmap(aligned + wanted, tail);
    // Only advice: where huge pages are not offered the chunk works with ordinary pages.
    ::madvise(aligned, wanted, MADV_HUGEPAGE);
    SChunk* chunk = reinterpret_cast<SChunk*>(aligned);
    chunk->next = chunks;
    chunk->mappedSize = wanted;
    chunks = chunk;
    return aligned + kHeaderSize;
}
