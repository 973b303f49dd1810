/*
 * Checks a sparse image of a 32-bit address space, held as blocks in ascending order with a gap
 * between neighbours. The tests insert ranges, write their bytes through the returned pointer and
 * compare the resulting blocks with expected values. Each pointer is used before the next insert,
 * since that insert may merge blocks. Fixed cases cover merging, alignment, gap filling, byte
 * swapping and the top of the address space, and a random run then compares the image with a
 * simple map of bytes.
 */
#include "foundation/MemoryChunk.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace {

struct SBlockView {
    uint32_t start;
    // One past the last byte. It is 0 for a block that reaches the top of the address space,
    // because the true end needs 33 bits.
    uint32_t end;
    std::vector<uint8_t> bytes;
    bool operator==(const SBlockView&) const = default;
};

std::vector<SBlockView> Blocks(const CMemoryChunk& chunk)
{
    std::vector<SBlockView> blocks;
    // Copies the bytes out, so the views stay valid when the chunk changes later. The length comes
    // from GetSize64, because subtracting a wrapped end from the start would not give a usable
    // pointer range.
    for (const SMemoryBlock* block = chunk.GetFirstBlock(); block; block = chunk.GetNextBlock(block))
        blocks.push_back({block->GetStart(), block->GetEnd(),
                          std::vector<uint8_t>(block->GetData(), block->GetData() + block->GetSize64())});
    return blocks;
}

std::vector<std::pair<uint32_t, uint32_t>> Ranges(const CMemoryChunk& chunk)
{
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    for (const auto& block : Blocks(chunk))
        ranges.emplace_back(block.start, block.end);
    return ranges;
}

void Insert(CMemoryChunk& chunk, uint32_t address, std::vector<uint8_t> bytes)
{
    // InsertRange makes the room and returns the place of the first byte, which may lie in the
    // middle of a merged block. The contents are up to the caller.
    uint8_t* data = chunk.InsertRange(address, static_cast<uint32_t>(bytes.size()));
    ASSERT_NE(data, nullptr);
    std::memcpy(data, bytes.data(), bytes.size());
}

using Ranges_t = std::vector<std::pair<uint32_t, uint32_t>>;

TEST(MemoryChunkTest, TouchingRangesMergeAndDistantOnesStayApart)
{
    CMemoryChunk chunk;
    EXPECT_EQ(chunk.GetFirstBlock(), nullptr);
    Insert(chunk, 0x100, {1, 2, 3, 4});
    // Begins exactly where the first block ends, at 0x104. Touching without overlap is enough to
    // merge.
    Insert(chunk, 0x104, {5, 6, 7, 8});
    EXPECT_EQ(Ranges(chunk), (Ranges_t{{0x100, 0x108}}));
    Insert(chunk, 0x200, {9, 9, 9, 9});
    EXPECT_EQ(Ranges(chunk), (Ranges_t{{0x100, 0x108}, {0x200, 0x204}}));
    EXPECT_EQ(chunk.GetTotalSize(), 12u);
    // A range ending exactly where a block starts merges with it too.
    Insert(chunk, 0x1FE, {0xA, 0xB});
    EXPECT_EQ(Ranges(chunk), (Ranges_t{{0x100, 0x108}, {0x1FE, 0x204}}));
    EXPECT_EQ(Blocks(chunk)[1].bytes, (std::vector<uint8_t>{0xA, 0xB, 9, 9, 9, 9}));
    chunk.Clear();
    EXPECT_EQ(chunk.GetFirstBlock(), nullptr);
}

TEST(MemoryChunkTest, RangeBridgingTwoBlocksKeepsTheirOuterBytes)
{
    CMemoryChunk chunk;
    Insert(chunk, 0x100, {0x10, 0x11, 0x12, 0x13});
    // Leaves a gap of one byte at 0x104 between the two blocks.
    Insert(chunk, 0x105, {0x25, 0x26, 0x27, 0x28, 0x29});
    // Covers 0x102 to 0x105: it replaces the last two bytes of the first block, closes the gap and
    // replaces the first byte of the second. Bytes 0x10 and 0x11 in front and 0x26 to 0x29 behind
    // have to survive the merge.
    Insert(chunk, 0x102, {0xA2, 0xA3, 0xA4, 0xA5});
    const auto blocks = Blocks(chunk);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].start, 0x100u);
    EXPECT_EQ(blocks[0].end, 0x10Au);
    EXPECT_EQ(blocks[0].bytes,
              (std::vector<uint8_t>{0x10, 0x11, 0xA2, 0xA3, 0xA4, 0xA5, 0x26, 0x27, 0x28, 0x29}));
}

TEST(MemoryChunkTest, AlignedInsertFillsTheWideningBytes)
{
    CMemoryChunk chunk;
    // Addresses 0x1001 and 0x1002 are widened to the word from 0x1000 to 0x1003. The returned
    // pointer still belongs to 0x1001 and not to the start of the word.
    uint8_t* data = chunk.InsertAlignedRange(0x1001, 2);
    ASSERT_NE(data, nullptr);
    data[0] = 0x11;
    data[1] = 0x22;
    EXPECT_EQ(Blocks(chunk), (std::vector<SBlockView>{{0x1000, 0x1004, {0xFF, 0x11, 0x22, 0xFF}}}));
    // The widening bytes are 0xFF even where a block already held other bytes.
    Insert(chunk, 0x1004, {1, 2, 3, 4});
    // Widens to 0x1004 up to 0x1007, so the values 1, 2 and 4 give way to 0xFF and the 3 at 0x1006
    // to the new byte.
    data = chunk.InsertAlignedRange(0x1006, 1);
    ASSERT_NE(data, nullptr);
    *data = 0x33;
    EXPECT_EQ(Blocks(chunk)[0].bytes, (std::vector<uint8_t>{0xFF, 0x11, 0x22, 0xFF, 0xFF, 0xFF, 0x33, 0xFF}));
}

TEST(MemoryChunkTest, FillGapsJoinsBlocksWithErasedFlash)
{
    CMemoryChunk chunk;
    // An empty image has no gaps, and this counts as success.
    EXPECT_TRUE(chunk.FillGaps());
    Insert(chunk, 0, {1, 2, 3, 4});
    Insert(chunk, 8, {5, 6, 7, 8});
    Insert(chunk, 20, {9});
    // Fills 4 bytes at 4 to 7 and 8 bytes at 12 to 19. Nothing is added after the last block,
    // which therefore ends at 21.
    EXPECT_TRUE(chunk.FillGaps());
    EXPECT_EQ(Blocks(chunk),
              (std::vector<SBlockView>{{0, 21, {1, 2,    3,    4,    0xFF, 0xFF, 0xFF, 0xFF, 5,    6, 7,
                                                8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 9}}}));
}

TEST(MemoryChunkTest, BlockAtTheTopOfTheAddressSpace)
{
    CMemoryChunk chunk;
    std::vector<uint8_t> bytes(16);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i);
    // Start plus 16 is exactly 2 to the power of 32, the last range that still fits.
    Insert(chunk, 0xFFFFFFF0u, bytes);
    const SMemoryBlock* block = chunk.GetFirstBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->GetEnd(), 0u);
    EXPECT_EQ(block->GetSize(), 16u);
    EXPECT_TRUE(chunk.ContainsRange(0xFFFFFFF0u, 16));
    EXPECT_TRUE(chunk.ContainsRange(0xFFFFFFFFu, 1));
    // The second byte would lie past the top of the address space, so the range is not contained,
    // although its first byte is.
    EXPECT_FALSE(chunk.ContainsRange(0xFFFFFFFFu, 2));
    // A length of 0xF1 just reaches the first byte of the block at 0xFFFFFFF0. One byte less ends
    // right in front of it.
    EXPECT_TRUE(chunk.IntersectsRange(0xFFFFFF00u, 0xF1));
    EXPECT_FALSE(chunk.IntersectsRange(0xFFFFFF00u, 0xF0));
    EXPECT_EQ(*chunk.FindData(0xFFFFFFFEu, 2), 14);
    // A block before it that grows up to it merges; the merged block still ends at the top.
    Insert(chunk, 0xFFFFFFE0u, std::vector<uint8_t>(16, 0xEE));
    EXPECT_EQ(Ranges(chunk), (Ranges_t{{0xFFFFFFE0u, 0}}));
    EXPECT_EQ(chunk.GetTotalSize(), 32u);
    // A range that wraps past the top, and an empty range, are refused and change nothing.
    EXPECT_EQ(chunk.InsertRange(0xFFFFFFF8u, 9), nullptr);
    EXPECT_EQ(chunk.InsertRange(0x100, 0), nullptr);
    EXPECT_EQ(chunk.InsertAlignedRange(0xFFFFFFFEu, 3), nullptr);
    EXPECT_EQ(Ranges(chunk), (Ranges_t{{0xFFFFFFE0u, 0}}));
    // A range that wraps meets blocks at the bottom of the address space too.
    Insert(chunk, 0, {1});
    EXPECT_TRUE(chunk.IntersectsRange(0xFFFFFF00u, 0x101));
}

TEST(MemoryChunkTest, SwapWordBytesLeavesTheTailOfABlock)
{
    CMemoryChunk chunk;
    // Six bytes hold one whole word, which is reversed, and a tail of two bytes, which stays as it
    // is.
    Insert(chunk, 0x10, {1, 2, 3, 4, 5, 6});
    // Starts at an odd address: the words are counted from the start of the block and not from
    // aligned addresses.
    Insert(chunk, 0x21, {1, 2, 3, 4});
    chunk.SwapWordBytes();
    EXPECT_EQ(Blocks(chunk),
              (std::vector<SBlockView>{{0x10, 0x16, {4, 3, 2, 1, 5, 6}}, {0x21, 0x25, {4, 3, 2, 1}}}));
}

TEST(MemoryChunkTest, QueriesFollowTheBlocks)
{
    CMemoryChunk chunk;
    Insert(chunk, 0x100, {1, 2, 3, 4});
    Insert(chunk, 0x200, {5, 6});
    EXPECT_TRUE(chunk.ContainsRange(0x100, 4));
    EXPECT_FALSE(chunk.ContainsRange(0x100, 5));
    EXPECT_FALSE(chunk.ContainsRange(0xFF, 2));
    // In 32 bits the end would wrap round to 0x102 and look as if it lay inside the block, so the
    // check has to cope with the overflow.
    EXPECT_FALSE(chunk.ContainsRange(0x103, 0xFFFFFFFFu));
    EXPECT_TRUE(chunk.IntersectsRange(0xFF, 2));
    // The range ends at 0x200, right in front of the second block. The next check is one byte
    // longer and touches it.
    EXPECT_FALSE(chunk.IntersectsRange(0x104, 0xFC));
    EXPECT_TRUE(chunk.IntersectsRange(0x104, 0xFD));
    EXPECT_EQ(chunk.FindData(0x201, 1)[0], 6);
    EXPECT_EQ(chunk.FindData(0x1FF, 2), nullptr);
}

// The image against a plain map of known bytes, over random inserts near the bottom and the top of
// the address space.
TEST(MemoryChunkTest, MatchesAByteMapOnRandomInserts)
{
    std::mt19937 random(12345);
    for (int round = 0; round < 200; ++round) {
        CMemoryChunk chunk;
        // The keys are 64 bits wide, so the end of a range at the top can be 2 to the power of 32
        // without wrapping to 0.
        std::map<uint64_t, uint8_t> model;
        const uint64_t base = (round % 2) ? 0x1000 : 0xFFFFFF00u;
        for (int step = 0; step < 40; ++step) {
            const uint32_t address = static_cast<uint32_t>(base + random() % 0xF0);
            // The length is capped by the distance to the top, so a plain insert cannot wrap. From
            // 0xFFFFFFEF, for example, at most 17 bytes are left.
            const uint32_t length = 1 + random() % std::min<uint64_t>(48, (uint64_t{1} << 32) - address);
            const bool aligned = random() % 3 == 0;
            uint8_t* data =
                aligned ? chunk.InsertAlignedRange(address, length) : chunk.InsertRange(address, length);
            if (aligned && ((uint64_t{address} + length + 3) & ~uint64_t{3}) > (uint64_t{1} << 32)) {
                ASSERT_EQ(data, nullptr);
                continue;
            }
            ASSERT_NE(data, nullptr);
            if (aligned) {
                // The model gets 0xFF for the whole widened range first and the real bytes
                // afterwards. In the other order the filling would wipe them out.
                for (uint64_t a = address & ~3u; a < ((uint64_t{address} + length + 3) & ~uint64_t{3}); ++a)
                    model[a] = 0xFF;
            }
            for (uint32_t i = 0; i < length; ++i) {
                data[i] = static_cast<uint8_t>(random());
                model[uint64_t{address} + i] = data[i];
            }
        }
        // Expected blocks: the maximal runs of known bytes.
        std::vector<SBlockView> expected;
        for (const auto& [address, value] : model) {
            // The map runs in ascending order, so a new run starts wherever the address differs
            // from the end of the last one. An end of 0 is read as 2 to the power of 32.
            if (expected.empty() ||
                (expected.back().end ? expected.back().end : (uint64_t{1} << 32)) != address)
                expected.push_back({static_cast<uint32_t>(address), static_cast<uint32_t>(address), {}});
            expected.back().bytes.push_back(value);
            // The cast turns an end at the top into 0, the same value that GetEnd gives.
            expected.back().end = static_cast<uint32_t>(address + 1);
        }
        ASSERT_EQ(Blocks(chunk), expected) << "round " << round;
        uint64_t total = 0;
        for (const auto& block : expected)
            total += block.bytes.size();
        EXPECT_EQ(chunk.GetTotalSize(), total);
        for (int query = 0; query < 50; ++query) {
            const uint32_t address = static_cast<uint32_t>(base + random() % 0x100);
            const uint32_t length = 1 + random() % 16;
            bool all = true, any = false;
            for (uint64_t a = address; a < uint64_t{address} + length; ++a) {
                // A query near the top may run past it, so the mask carries on at address 0.
                // Nothing is stored there in those rounds, which makes such bytes unknown.
                const bool known = model.count(a & 0xFFFFFFFFu) != 0;
                all = all && known;
                any = any || known;
            }
            // "All" also needs one block: the model's runs are blocks, so a run break means two.
            bool oneBlock = all;
            // Known bytes in a row belong to one block unless the range passes from the top
            // address to 0, so only that step is looked for.
            for (uint64_t a = address + 1; oneBlock && a < uint64_t{address} + length; ++a)
                oneBlock = (a & 0xFFFFFFFFu) != 0;
            EXPECT_EQ(chunk.ContainsRange(address, length), oneBlock);
            EXPECT_EQ(chunk.IntersectsRange(address, length), any);
            if (oneBlock) {
                EXPECT_EQ(*chunk.FindData(address, length), model[address]);
            }
        }
        // Near the top the joined block could have an end of 0, and the loop below would then
        // compare nothing, so only the low rounds are used.
        if (base == 0x1000) {
            ASSERT_TRUE(chunk.FillGaps());
            const auto joined = Blocks(chunk);
            ASSERT_EQ(joined.size(), 1u);
            for (uint64_t a = joined[0].start; a < joined[0].end; ++a) {
                const auto it = model.find(a);
                // Bytes missing from the model were gaps and have to read as 0xFF. The known ones
                // have to keep their value.
                EXPECT_EQ(joined[0].bytes[a - joined[0].start], it == model.end() ? 0xFF : it->second);
            }
        }
    }
}

}  // namespace
