// Program download against a scripted probe: how image blocks are packed into block writes (gaps,
// alignment, buffer boundaries, word order), the writer size, progress, cancel and the probe's
// status answers.

#include "FakeTransport.h"
#include "LinkStartupTestSupport.h"

#include "probe/Download.h"
#include "probe/Link.h"
#include "probe/ProbeCommandBuffer.h"
#include "probe/TargetEndian.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

namespace {

// One block write as it reached the probe.
struct SSentBlock {
    uint32_t address;
    Bytes data;
    // Lets EXPECT_EQ compare whole lists of blocks, address and data together.
    bool operator==(const SSentBlock&) const = default;
};

// googletest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the namespace of SSentBlock. It prints at most 16 data bytes, which keeps a 64 KB block
// readable, and then the full size in decimal.
std::ostream& operator<<(std::ostream& out, const SSentBlock& block)
{
    out << std::hex << block.address << ":";
    // The cast to int matters: a uint8_t would be printed as a character.
    for (size_t i = 0; i < block.data.size() && i < 16; ++i)
        out << " " << int(block.data[i]);
    return out << (block.data.size() > 16 ? " ..." : "") << " (" << std::dec << block.data.size()
               << " bytes)";
}

uint32_t LoadBe32(const uint8_t* p)
{
    // Each byte is widened before its shift, because a promoted int shifted by 24 would reach the
    // sign bit for values from 0x80. The caller must supply four readable bytes.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Counts calls and cancels once cancelAfterSteps block steps or cancelAfterOffsets buffer sends
// have been reported.
class CRecordingMonitor : public IProgressMonitor {
public:
    void Begin(uint32_t total) override { begun = total; }
    void SetPosition(uint32_t) override { }
    void SetStep(uint32_t step) override { steps.push_back(step); }
    void SetOffsetPosition(uint32_t offset) override { offsets.push_back(offset); }
    void Step() override { ++stepped; }
    bool IsCancelled() override
    {
        // Both limits start at SIZE_MAX, which the counts never reach, so a test that sets neither
        // runs to the end.
        return stepped >= cancelAfterSteps || offsets.size() >= cancelAfterOffsets;
    }

    uint32_t begun = 0;
    std::vector<uint32_t> steps;
    std::vector<uint32_t> offsets;
    size_t stepped = 0;
    size_t cancelAfterSteps = SIZE_MAX;
    size_t cancelAfterOffsets = SIZE_MAX;
};

// Opens the link over the fake transport and plays the probe's side: the respond hook answers
// block and end requests, and Sent() later decodes the recorded writes. Settings are reset for
// each test, so no cache flush precedes the blocks unless a test loads a CPU definition.
class DownloadWireTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake.Install();
        fake.open = false;
        OpenProbeLink(false);
        CCpuFolder::Reset();
        TargetBigEndian = true;
        // Set after the link is open, so it sees download traffic only. It reads the status
        // members at each write, which lets a test change them between downloads. Data writes get
        // no answer; being whole longs, they can't be mistaken for the 11-byte block request or
        // the 2-byte end request.
        fake.respond = [this](const Bytes& write) {
            if (write.size() == 11 && write[0] == 0xCB && write[1] == 0xFE && write[2] == 0x80)
                fake.Reply({blockStatus});
            else if (write == Bytes{0xCC, 0xFE})
                fake.Reply({endStatus});
        };
    }
    void TearDown() override
    {
        // The byte order is a global, so a little-endian test would otherwise leak into the next
        // one.
        TargetBigEndian = true;
        CloseProbeLink();
    }

    void Add(uint32_t address, const Bytes& data)
    {
        // InsertRange hands back the storage for the new range, and the bytes are copied straight
        // into it.
        std::memcpy(image.InsertRange(address, uint32_t(data.size())), data.data(), data.size());
    }

    // The block writes sent (request, then its data), and whether the end request followed.
    std::vector<SSentBlock> Sent(bool* ended = nullptr) const
    {
        std::vector<SSentBlock> blocks;
        for (size_t i = 0; i < fake.writes.size(); ++i) {
            const Bytes& write = fake.writes[i];
            if (write.size() == 11 && write[0] == 0xCB && write[1] == 0xFE && write[2] == 0x80) {
                // Request layout: three command bytes, the address at offset 3 and the count of
                // longs at offset 7, both big-endian whatever the target's byte order.
                SSentBlock block{LoadBe32(&write[3]), {}};
                const uint32_t longs = LoadBe32(&write[7]);
                // A refused request may be the last write; its block then stays in the list with
                // empty data. Otherwise the next write is taken as the data and skipped by the
                // loop.
                if (i + 1 < fake.writes.size()) {
                    block.data = fake.writes[++i];
                    EXPECT_EQ(block.data.size(), size_t(longs) * 4)
                        << "count of the block at " << std::hex << block.address;
                }
                blocks.push_back(block);
            }
        }
        if (ended)
            *ended = !fake.writes.empty() && fake.writes.back() == Bytes{0xCC, 0xFE};
        return blocks;
    }

    // Values wrap after 0xFF, so with first 0x40 the byte at index 0xC0 is 0 again.
    static Bytes Counting(size_t count, uint8_t first = 0)
    {
        Bytes bytes(count);
        std::iota(bytes.begin(), bytes.end(), first);
        return bytes;
    }

    CFakeTransport fake;
    CMemoryChunk image;
    CRecordingMonitor monitor;
    // Answer to a block request, given before its data is sent; 0x80 lets the data follow.
    uint8_t blockStatus = 0x80;
    uint8_t endStatus = 0x80;
};

TEST_F(DownloadWireTest, BlocksArePackedIntoAlignedBufferWrites)
{
    const Bytes a = {0xA0, 0xA1, 0xA2, 0xA3}, b = {0xB0, 0xB1, 0xB2, 0xB3};
    const Bytes ten = Counting(10, 0x10);
    const Bytes ff4(4, 0xFF);
    const Bytes full = Counting(4096, 0x40);
    const struct {
        // Buffers are 4096 bytes counted from the first block's address rounded down to a long,
        // not from 4 KB boundaries: a block at 0x1FFE goes out as one write from 0x1FFC to 0x2003.
        // Holes are filled with 0xFF. If the next block starts in the following buffer, the
        // current one is padded to its full size; if it starts further on, the current one is sent
        // short.
        const char* name;
        std::vector<std::pair<uint32_t, Bytes>> blocks;
        std::vector<SSentBlock> sent;
    } cases[] = {
        {"unaligned start", {{0x1002, ten}}, {{0x1000, Join({{0xFF, 0xFF}, ten})}}},
        {"gap inside the buffer", {{0x1000, a}, {0x1008, b}}, {{0x1000, Join({a, ff4, b})}}},
        {"unaligned end", {{0x1000, {1, 2, 3, 4, 5}}}, {{0x1000, {1, 2, 3, 4, 5, 0xFF, 0xFF, 0xFF}}}},
        {"past the next buffer", {{0x1000, a}, {0x5000, b}}, {{0x1000, a}, {0x5000, b}}},
        {"in the next buffer",
         {{0x1000, a}, {0x2000, b}},
         {{0x1000, Join({a, Bytes(4092, 0xFF)})}, {0x2000, b}}},
        {"in the next buffer, unaligned",
         {{0x1000, a}, {0x2006, b}},
         {{0x1000, Join({a, Bytes(4092, 0xFF)})}, {0x2000, Join({Bytes(6, 0xFF), b, {0xFF, 0xFF}})}}},
        // A block that fills the buffer exactly, then one a buffer further on: the second goes to
        // its own address, not to where the sent buffer would have continued.
        {"after an exactly full buffer",
         {{0x1000, full}, {0x3004, b}},
         {{0x1000, full}, {0x3000, Join({ff4, b})}}},
        {"after an exactly full buffer, at the boundary",
         {{0x1000, full}, {0x3000, b}},
         {{0x1000, full}, {0x3000, b}}},
        {"after an exactly full buffer, at the end of the next",
         {{0x1000, full}, {0x3FFC, b}},
         {{0x1000, full}, {0x3000, Join({Bytes(0xFFC, 0xFF), b})}}},
        {"unaligned start near a boundary", {{0x1FFE, a}}, {{0x1FFC, Join({{0xFF, 0xFF}, a, {0xFF, 0xFF}})}}},
        {"across a buffer boundary",
         {{0x1000, a}, {0x1FFE, b}},
         {{0x1000, Join({a, Bytes(0xFFA, 0xFF), {0xB0, 0xB1}})}, {0x2000, {0xB2, 0xB3, 0xFF, 0xFF}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        image.Clear();
        for (const auto& [address, data] : c.blocks)
            Add(address, data);
        fake.writes.clear();
        // Calls the 4 KB writer directly, so the buffer size does not depend on the image size.
        EXPECT_TRUE(DownloadImage4K(&monitor, image));
        bool ended = false;
        EXPECT_EQ(Sent(&ended), c.sent);
        EXPECT_TRUE(ended);
    }
}

TEST_F(DownloadWireTest, LittleEndianTargetsGetTheWordsReversed)
{
    TargetBigEndian = false;
    Add(0x1000, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
    Add(0x1008, {0x77, 0x88, 0x99, 0xAA});
    EXPECT_TRUE(DownloadImage4K(&monitor, image));
    // The padding is put in before the words are reversed: 55 66 FF FF becomes FF FF 66 55.
    EXPECT_EQ(Sent(),
              (std::vector<SSentBlock>{
                  {0x1000, {0x44, 0x33, 0x22, 0x11, 0xFF, 0xFF, 0x66, 0x55, 0xAA, 0x99, 0x88, 0x77}}}));

    // Full buffers too.
    image.Clear();
    fake.writes.clear();
    const Bytes data = Counting(4100);
    Add(0x2000, data);
    EXPECT_TRUE(DownloadImage4K(&monitor, image));
    const std::vector<SSentBlock> sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    // The index mirrors each byte within its long: i = 5 expects data[4 + 3 - 1], which is
    // data[6].
    for (size_t i = 0; i < 4096; ++i)
        ASSERT_EQ(sent[0].data[i], data[(i & ~size_t(3)) + 3 - (i & 3)]) << i;
    EXPECT_EQ(sent[1], (SSentBlock{0x3000, {data[4099], data[4098], data[4097], data[4096]}}));
}

TEST_F(DownloadWireTest, TheBufferSizeFollowsTheImageSize)
{
    // The two sizes sit on either side of the switch. 0xFFFFF bytes make 256 writes of 4096, the
    // last padded by one byte; 0x100000 bytes make 16 writes of 65536, the last at 0x0C0F0000.
    for (uint32_t size : {0xFFFFFu, 0x100000u}) {
        SCOPED_TRACE(size);
        image.Clear();
        fake.writes.clear();
        Add(0x0C000000, Bytes(size, 0x5A));
        EXPECT_TRUE(DownloadImage(&monitor, image));
        const std::vector<SSentBlock> sent = Sent();
        const size_t buffer = size > 0xFFFFF ? 65536 : 4096;
        ASSERT_EQ(sent.size(), (size + buffer - 1) / buffer);
        EXPECT_EQ(sent.front().data.size(), buffer);
        EXPECT_EQ(sent.back().address, 0x0C000000 + (sent.size() - 1) * buffer);
    }
}

TEST_F(DownloadWireTest, TheCachesAreFlushedFirstWhenTheCpuHasCacheControl)
{
    CCpuFolder folder;
    folder.Write("linkup.cpu", CompleteCpuDefinition());  // CACHE 0xFF00001C 0xA0000000 8 0x800
    LoadCpuDefinition("linkup");
    Add(0x1000, {1, 2, 3, 4});
    EXPECT_TRUE(DownloadImage(&monitor, image));
    ASSERT_FALSE(fake.writes.empty());
    // The flush is one 9-byte write: 0x70, the register address from the CACHE line, then 0x808,
    // which combines that line's 8 and 0x800. Sent() passes over it because of its length.
    EXPECT_EQ(fake.writes.front(), Join({{0x70}, Be32(0xFF00001C), Be32(0x808)}));
    EXPECT_EQ(Sent().size(), 1u);

    CCpuFolder::Reset();  // no cache control: nothing before the first block
    fake.writes.clear();
    EXPECT_TRUE(DownloadImage(&monitor, image));
    EXPECT_EQ(fake.writes.front()[0], 0xCB);
}

TEST_F(DownloadWireTest, ProgressCountsBlocksAndBuffers)
{
    Add(0x1000, Counting(5000));
    Add(0x4000, Counting(8));
    EXPECT_TRUE(DownloadImage4K(&monitor, image));
    EXPECT_EQ(monitor.begun, 5008u);
    EXPECT_EQ(monitor.steps, (std::vector<uint32_t>{5000, 8}));
    EXPECT_EQ(monitor.stepped, 2u);
    // The first buffer fills inside the 5000-byte block and reports 4095, the offset of its last
    // byte. The remaining 904 bytes and the 8 of the second block go out in short buffers, which
    // report no offset.
    EXPECT_EQ(monitor.offsets, (std::vector<uint32_t>{4095}));
}

TEST_F(DownloadWireTest, CancelStopsBetweenBuffers)
{
    Add(0x1000, Counting(3 * 4096));
    monitor.cancelAfterOffsets = 1;  // after the first buffer was sent
    EXPECT_EQ(ErrorOf([&] { DownloadImage4K(&monitor, image); }).GetCode(), ERR_CANCELLED);
    // Starts as the opposite of the expected value, so the check proves that Sent() set it.
    bool ended = true;
    EXPECT_EQ(Sent(&ended).size(), 1u);
    EXPECT_FALSE(ended);

    // Cancelled before the second block: nothing of it is sent, and no end request.
    image.Clear();
    fake.writes.clear();
    // A fresh monitor is needed, since the offset recorded above would cancel this download at
    // once.
    monitor = CRecordingMonitor();
    monitor.cancelAfterSteps = 1;
    Add(0x1000, {1, 2, 3, 4});
    Add(0x9000, {5, 6, 7, 8});
    EXPECT_EQ(ErrorOf([&] { DownloadImage4K(&monitor, image); }).GetCode(), ERR_CANCELLED);
    // Even the first block is missing: its four bytes did not fill a buffer, so they had not been
    // sent when the cancel came.
    EXPECT_TRUE(fake.writes.empty());
}

TEST_F(DownloadWireTest, ErrorsEndTheDownload)
{
    // An empty image.
    EXPECT_EQ(ErrorOf([&] { DownloadImage(&monitor, image); }).GetCode(), ERR_NO_IMAGE);
    EXPECT_TRUE(fake.writes.empty());

    Add(0x1000, {1, 2, 3, 4});
    const struct {
        uint8_t blockStatus, endStatus;
        uint32_t acceptLimit;
        EError code;
        // Blocks whose data went out, not requests: a status of 0x82 or 0x83 stops the download
        // after the request, which counts as 0, while a bad end status comes after the data and
        // counts as 1.
        size_t blocks;
    } cases[] = {
        {0x81, 0x80, UINT32_MAX, ERR_COMPLETED, 1},  // ready, awaiting completion: passes
        {0x82, 0x80, UINT32_MAX, ERR_TARGET_TIMEOUT, 0}, {0x83, 0x80, UINT32_MAX, ERR_TARGET_RESET, 0},
        {0x80, 0x81, UINT32_MAX, ERR_LINK_ERROR, 1},     {0x80, 0x80, 3, ERR_LINK_TRANSMIT, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.blockStatus));
        fake.writes.clear();
        // A download that failed may leave an answer unread, which the next case would take for
        // its own.
        fake.incoming.clear();
        blockStatus = c.blockStatus;
        endStatus = c.endStatus;
        fake.acceptLimit = c.acceptLimit;
        EXPECT_EQ(ErrorOf([&] { DownloadImage4K(&monitor, image); }).GetCode(), c.code);
        size_t withData = 0;
        for (const SSentBlock& block : Sent())
            withData += block.data.empty() ? 0 : 1;
        EXPECT_EQ(withData, c.blocks);
    }

    // The data of a block not taken whole.
    fake.writes.clear();
    fake.incoming.clear();
    blockStatus = 0x80;
    // The 11-byte request still fits this limit. The 16 bytes added next extend the data to 20
    // bytes, from 0x1000 to 0x1013, so the failure falls on the data; the 4 bytes alone would have
    // fitted.
    fake.acceptLimit = 11;
    Add(0x1004, Counting(16));
    EXPECT_EQ(ErrorOf([&] { DownloadImage4K(&monitor, image); }).GetCode(), ERR_LINK_TRANSMIT);
}

}  // namespace
