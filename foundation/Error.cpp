/*
 * Maps error codes to the way they are shown, and wraps the C heap so that exhaustion surfaces as
 * a thrown CError. FindErrorEntry uses the code as the index into ErrorTable, while the throwing
 * allocators add a null check to malloc and to ReallocateMemory. CHeapBuffer builds on them to own
 * a single block.
 */
#include "foundation/Error.h"

#include "foundation/AppMessages.h"

#include <cstdlib>

namespace {
constexpr uint32_t kNoExtra = 0;
using D = EErrorDisplay;
}  // namespace

// A row's position must equal its code, because FindErrorEntry indexes without comparing the code
// field. Code 10 keeps an Unassigned row so that 11 and later stay aligned.
const SErrorEntry ErrorTable[kErrorTableSize] = {
    {0, D::ShowErrorBox, 2001, kNoExtra},
    {1, D::ShowErrorBox, 2101, kNoExtra},
    {2, D::ShowErrorBox, 2102, kNoExtra},
    {3, D::ShowErrorBox, 2103, kNoExtra},
    {4, D::ShowErrorBox, 2103, kNoExtra},
    {5, D::ShowErrorBox, 2103, kNoExtra},
    {6, D::ShowErrorBox, 2103, kNoExtra},
    {7, D::ShowErrorBox, 2104, kNoExtra},
    {8, D::ShowErrorBox, 2105, kNoExtra},
    {9, D::ShowErrorBox, 2105, kNoExtra},
    {10, D::Unassigned, 0, kNoExtra},
    {11, D::ShowErrorBox, 2106, kNoExtra},
    {12, D::ShowErrorBox, 2107, kNoExtra},
    {13, D::ShowErrorBox, 2108, kNoExtra},
    {14, D::ShowErrorBox, 2108, kNoExtra},
    {15, D::ShowErrorBoxAndPost, 2109, UWM_LINK_ERROR},
    {16, D::ShowErrorBoxAndPost, 2110, UWM_LINK_ERROR},
    {17, D::ShowErrorBoxAndPost, 2131, UWM_LINK_ERROR},
    {18, D::ShowErrorBoxAndPost, 2132, UWM_LINK_ERROR},
    {19, D::ShowErrorBoxFormatted, 2113, kNoExtra},
    {20, D::AskErrorAndPost, 2140, UWM_SETUP_AGAIN},
    {21, D::ShowErrorBoxAndPost, 2111, UWM_SETUP_AGAIN},
    {22, D::ShowErrorBoxFormattedAndPost, 2113, UWM_LINK_ERROR},
    {23, D::ShowErrorBoxAndPost, 2145, UWM_SETUP_AGAIN},
    {24, D::AskErrorAndPost, 2114, UWM_SPECIAL_KEY_RELINK},
    {25, D::ShowErrorBoxAndPost, 2115, UWM_SETUP_AGAIN},
    {26, D::ShowErrorBox, 2116, kNoExtra},
    {27, D::ShowErrorBoxFormattedAndPost, 2112, UWM_LINK_ERROR},
    {28, D::ShowErrorBox, 2117, kNoExtra},
    {29, D::ShowErrorBoxAndPost, 2119, UWM_LINK_ERROR},
    {30, D::ShowErrorBoxAndPost, 2118, UWM_LINK_ERROR},
    {31, D::ShowErrorBox, 2120, kNoExtra},
    {32, D::ShowErrorBox, 2121, kNoExtra},
    {33, D::ShowErrorBox, 2122, kNoExtra},
    {34, D::ShowErrorBox, 2123, kNoExtra},
    {35, D::ShowErrorBoxAndLog, 2025, 2025},
    {36, D::ShowErrorBoxFormattedAndLog, 2026, 2026},
    {37, D::ShowErrorBoxFormattedAndLog, 2052, 2052},
    {38, D::ShowErrorBoxAndPost, 2142, UWM_LINK_ERROR},
    {39, D::ShowErrorBox, 2124, kNoExtra},
};

const std::string& CError::GetText() const
{
    // One shared empty string lets the function return a reference even when no text was given.
    static const std::string empty;
    return m_text ? *m_text : empty;
}

const SErrorEntry* FindErrorEntry(int code)
{
    // The range test comes first and guards the index: -1 and 40 return null without touching the
    // table, 10 returns null through its Unassigned row, and 39 gives the last row.
    if (code < 0 || code >= kErrorTableSize || ErrorTable[code].display == EErrorDisplay::Unassigned)
        return nullptr;
    return &ErrorTable[code];
}

void* AllocateOrThrow(size_t size)
{
    // malloc(0) may legally return null; ask for one byte so that success is never mistaken for failure.
    void* block = std::malloc(size ? size : 1);
    if (!block)
        throw CError(ERR_MEMORY_EMPTY);
    return block;
}

void* ReallocateOrThrow(void* pointer, size_t size)
{
    void* block = ReallocateMemory(pointer, size);
    // On null the old block is still allocated and stays the caller's to release.
    if (!block)
        throw CError(ERR_MEMORY_EMPTY);
    return block;
}

void ReleaseMemory(void* pointer) { std::free(pointer); }

void* ReallocateMemory(void* pointer, size_t size)
{
    // glibc's realloc(p, 0) frees p and returns null: a zero size would free the block behind the
    // caller's back while reporting failure. Keep a one-byte block instead.
    return std::realloc(pointer, size ? size : 1);
}

uint8_t* CHeapBuffer::Allocate(size_t size)
{
    // Free also nulls data, so if the allocation throws, the destructor later frees null, which
    // does nothing, instead of the old block again.
    Free();
    data = static_cast<uint8_t*>(AllocateOrThrow(size));
    return data;
}

void CHeapBuffer::Free()
{
    ReleaseMemory(data);
    data = nullptr;
}
