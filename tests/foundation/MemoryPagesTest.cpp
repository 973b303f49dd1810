// Pages mapped in ahead of use: which pages become resident, that no byte changes, and the heap
// made larger at a program's start.

#include "foundation/MemoryPages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

const size_t kPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));

// Which pages of [begin, begin + pages * kPage) are resident.
std::vector<bool> Resident(const void* begin, size_t pages)
{
    // mincore writes one byte per page, and only the lowest bit has a defined meaning, hence the
    // mask below.
    std::vector<unsigned char> flags(pages);
    // begin has to lie on a page boundary or the call fails. Failure gives an empty vector, which
    // never equals an eight-page expectation and which the heap test rules out with empty().
    if (mincore(const_cast<void*>(begin), pages * kPage, flags.data()) != 0)
        return {};
    std::vector<bool> resident;
    for (unsigned char flag : flags)
        resident.push_back((flag & 1) != 0);
    return resident;
}

// Owns an anonymous mapping of whole pages for the length of a scope. size has to stay declared
// before bytes, since members are initialised in that order and the mmap call reads size. The
// constructor does not report failure, so the tests compare bytes with MAP_FAILED first.
struct SMapping {
    explicit SMapping(size_t pages, int flags = MAP_PRIVATE | MAP_ANONYMOUS)
        : size(pages * kPage),
          bytes(static_cast<unsigned char*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, flags, -1, 0)))
    {
    }
    ~SMapping() { munmap(bytes, size); }
    size_t size;
    unsigned char* bytes;
};

}  // namespace

TEST(MemoryPagesTest, OnlyThePagesOfTheRangeComeInAndNoByteChanges)
{
    struct SCase {
        const char* what;
        size_t offset;  // bytes from the mapping's start
        size_t length;
        std::vector<bool> expected;  // per page of an eight-page mapping
    };
    // In the mid-page case the range starts at 3 * kPage - 1, the last byte of page 2, and ends
    // before 4 * kPage + 1, just after the first byte of page 4, so pages 2, 3 and 4 have to come
    // in.
    const std::vector<SCase> cases = {
        {"whole pages", 2 * kPage, 3 * kPage, {false, false, true, true, true, false, false, false}},
        {"a range inside one page",
         kPage + 100,
         200,
         {false, true, false, false, false, false, false, false}},
        {"starting and ending mid-page",
         3 * kPage - 1,
         kPage + 2,
         {false, false, true, true, true, false, false, false}},
        {"one byte", 7 * kPage + kPage - 1, 1, {false, false, false, false, false, false, false, true}},
        {"nothing", 4 * kPage, 0, {false, false, false, false, false, false, false, false}},
    };
    for (const SCase& test : cases) {
        for (int flags : {MAP_PRIVATE | MAP_ANONYMOUS, MAP_SHARED | MAP_ANONYMOUS}) {
            SMapping mapping(8, flags);
            ASSERT_NE(mapping.bytes, MAP_FAILED);
            // A new mapping has to start with no resident page, or the check after the call would
            // prove nothing.
            ASSERT_EQ(Resident(mapping.bytes, 8), std::vector<bool>(8, false)) << test.what;
            PrefaultPages(mapping.bytes + test.offset, test.length);
            // Residency is taken before the bytes are compared, because reading them would itself
            // bring in all eight pages.
            EXPECT_EQ(Resident(mapping.bytes, 8), test.expected) << test.what;
            for (size_t at = 0; at < mapping.size; ++at)
                ASSERT_EQ(mapping.bytes[at], 0) << test.what << " at " << at;
        }
    }
}

TEST(MemoryPagesTest, WrittenContentsStayAsTheyAre)
{
    SMapping mapping(4);
    ASSERT_NE(mapping.bytes, MAP_FAILED);
    // Writing brings every page in, so the call below meets pages that already hold data.
    for (size_t at = 0; at < mapping.size; ++at)
        mapping.bytes[at] = static_cast<unsigned char>(at * 7 + 3);
    PrefaultPages(mapping.bytes, mapping.size);
    for (size_t at = 0; at < mapping.size; ++at)
        ASSERT_EQ(mapping.bytes[at], static_cast<unsigned char>(at * 7 + 3)) << at;
}

TEST(MemoryPagesTest, TheStartHeapGrowsAndItsPagesComeIn)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator does not use the heap this prepares";
#else
    // In a child process: the allocator's settings change for the rest of the process.
    EXPECT_EXIT(
        {
            const size_t reserved = 2 * 1024 * 1024;
            const auto before = reinterpret_cast<uintptr_t>(sbrk(0));
            ReserveHeapAhead(reserved);
            const auto after = reinterpret_cast<uintptr_t>(sbrk(0));
            if (after < before + reserved)
                std::exit(2);
            // The new pages come in on the helper thread; a block taken from them meanwhile keeps
            // what is written to it.
            auto* block = static_cast<unsigned char*>(malloc(reserved / 2));
            std::memset(block, 0x5A, reserved / 2);
            const uintptr_t first = (before + kPage - 1) & ~(kPage - 1);
            const size_t pages = (after - first) / kPage;
            for (int wait = 0; wait < 500; ++wait) {
                // first is the old break rounded up to a page boundary, as mincore needs: with
                // 4096-byte pages 0x1234 becomes 0x2000. The exit code tells the failures apart: 2
                // for a break that moved too little, 3 for pages still missing at the end, 4 for a
                // changed block.
                const std::vector<bool> resident = Resident(reinterpret_cast<void*>(first), pages);
                if (!resident.empty() &&
                    std::find(resident.begin(), resident.end(), false) == resident.end()) {
                    for (size_t at = 0; at < reserved / 2; ++at)
                        if (block[at] != 0x5A)
                            std::exit(4);
                    std::exit(0);
                }
                // 500 rounds of 2 ms give the helper thread about a second.
                usleep(2000);
            }
            std::exit(3);
        },
        testing::ExitedWithCode(0), "");
#endif
}
