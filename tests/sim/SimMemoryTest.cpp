// Memory requests: single units, bit commands, verified writes, exchanges and blocks, on a
// big-endian and a little-endian board. Values travel big-endian and live in target byte order.

#include "SimTestSupport.h"

namespace {

struct SEndianCase {
    const char* board;
    uint32_t ram;
    bool big;
};

class SimMemoryByteOrder : public testing::TestWithParam<SEndianCase> { };

Bytes InTargetOrder(bool big, Bytes bigEndianBytes)
{
    if (!big)
        std::reverse(bigEndianBytes.begin(), bigEndianBytes.end());
    return bigEndianBytes;
}

}  // namespace

TEST_P(SimMemoryByteOrder, SingleUnitsRoundTrip)
{
    const SEndianCase c = GetParam();
    CPipeProbe probe(c.board);
    probe.Send(CRequest()
                   .B(0x62)
                   .L(c.ram)
                   .L(0x11223344)
                   .B(0x63)
                   .L(c.ram + 4)
                   .W(0x5566)
                   .B(0x64)
                   .L(c.ram + 6)
                   .B(0x77));
    EXPECT_EQ(probe.MemoryBytes(c.ram, 4), InTargetOrder(c.big, {0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(probe.MemoryBytes(c.ram + 4, 2), InTargetOrder(c.big, {0x55, 0x66}));
    EXPECT_EQ(probe.MemoryBytes(c.ram + 6, 1), (Bytes{0x77}));
    EXPECT_EQ(probe.Exchange(CRequest().B(0x65).L(c.ram), 4), (Bytes{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(probe.Exchange(CRequest().B(0x66).L(c.ram + 4), 2), (Bytes{0x55, 0x66}));
    EXPECT_EQ(probe.Exchange(CRequest().B(0x67).L(c.ram + 6), 1), (Bytes{0x77}));

    const auto log = probe.Log();
    EXPECT_EQ(log[0].name, "write long");
    EXPECT_EQ(log[0].Field("address"), c.ram);
    EXPECT_EQ(log[0].Field("value"), 0x11223344u);
    EXPECT_EQ(log[2].Field("value"), 0x77u);
}

TEST_P(SimMemoryByteOrder, QuadWrittenAsTwoLongsInTargetWordOrder)
{
    // The host sends a 64-bit value as two longs, the high half first on a big-endian target and
    // the low half first on a little-endian one; either way the target holds the 64-bit value.
    const SEndianCase c = GetParam();
    CPipeProbe probe(c.board);
    CRequest request;
    request.B(0xCB).B(0x80).L(c.ram).L(2);
    if (c.big)
        request.L(0x11223344).L(0x55667788);
    else
        request.L(0x55667788).L(0x11223344);
    request.B(0xCC);
    probe.Send(request);
    EXPECT_EQ(probe.MemoryBytes(c.ram, 8),
              InTargetOrder(c.big, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
    const Bytes back = probe.Exchange(CRequest().B(0xCB).B(0x83).L(c.ram).L(2).B(0xCC), 8);
    EXPECT_EQ(back,
              request.bytes().size() > 0 ? Bytes(request.bytes().begin() + 10, request.bytes().begin() + 18)
                                         : Bytes());
}

TEST_P(SimMemoryByteOrder, BlockWritesAndReadsOfEveryWidth)
{
    const SEndianCase c = GetParam();
    CPipeProbe probe(c.board);
    // The data of a block write may arrive in a transport write of its own.
    probe.Send(CRequest().B(0xCA).W(1000).B(0x81).L(c.ram + 0x10).L(3));
    probe.Send({0x00, 0x01, 0x02, 0x03, 0x04, 0x05});
    probe.Send({0xCC});
    EXPECT_EQ(probe.MemoryValue(c.ram + 0x12, 2), 0x0203u);
    EXPECT_EQ(probe.MemoryBytes(c.ram + 0x10, 2), InTargetOrder(c.big, {0x00, 0x01}));
    probe.Send(CRequest().B(0x82).L(c.ram + 0x20).L(3).B(9).B(8).B(7));
    EXPECT_EQ(probe.MemoryBytes(c.ram + 0x20, 3), (Bytes{9, 8, 7}));

    EXPECT_EQ(probe.Exchange(CRequest().B(0x84).L(c.ram + 0x10).L(3), 6), (Bytes{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(probe.Exchange(CRequest().B(0x85).L(c.ram + 0x20).L(3), 3), (Bytes{9, 8, 7}));
    // Bytes read as they lie in memory, longs as values.
    probe.Send(CRequest().B(0x62).L(c.ram + 0x30).L(0xA1B2C3D4));
    EXPECT_EQ(probe.Exchange(CRequest().B(0x85).L(c.ram + 0x30).L(4), 4),
              InTargetOrder(c.big, {0xA1, 0xB2, 0xC3, 0xD4}));
    EXPECT_EQ(probe.Exchange(CRequest().B(0x83).L(c.ram + 0x30).L(1), 4), (Bytes{0xA1, 0xB2, 0xC3, 0xD4}));

    const auto log = probe.Log();
    EXPECT_EQ(log[1].name, "block write words");
    EXPECT_EQ(log[1].Field("count"), 3u);
    EXPECT_EQ(log[1].data, (Bytes{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(log[0].Field("timeout"), 1000u);
}

TEST_P(SimMemoryByteOrder, BitCommandsVerifiedWritesAndExchanges)
{
    const SEndianCase c = GetParam();
    CPipeProbe probe(c.board);
    const uint32_t a = c.ram + 0x100;
    probe.Send(CRequest().B(0x62).L(a).L(0xFFFFFFFF).B(0x7C).L(a).L(0xDFFFDFFF).L(0x20000000));
    EXPECT_EQ(probe.MemoryValue(a, 4), 0xFFFFDFFFu);
    probe.Send(CRequest().B(0x73).L(a).L(0x0000FFFF).B(0x70).L(a).L(0x00010000));
    EXPECT_EQ(probe.MemoryValue(a, 4), 0x0001DFFFu);
    probe.Send(CRequest().B(0x74).L(a + 4).W(0x0000).B(0x71).L(a + 4).W(0x8001).B(0x74).L(a + 4).W(0x00FF));
    EXPECT_EQ(probe.MemoryValue(a + 4, 2), 0x0001u);

    EXPECT_EQ(probe.Exchange(CRequest().B(0x76).L(a).L(0x12345678), 4), (Bytes{0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(probe.Exchange(CRequest().B(0x77).L(a).W(0xABCD), 2), (Bytes{0xAB, 0xCD}));
    EXPECT_EQ(probe.Exchange(CRequest().B(0x78).L(a).B(0xEE), 1), (Bytes{0xEE}));
    // Exchanges answer the old value (the instruction a software break replaces).
    const uint32_t before = probe.MemoryValue(a, 4);
    EXPECT_EQ(BigEndian32(probe.Exchange(CRequest().B(0x79).L(a).L(0x003B003B), 4)), before);
    EXPECT_EQ(probe.MemoryValue(a, 4), 0x003B003Bu);
    EXPECT_EQ(probe.Exchange(CRequest().B(0x7A).L(a + 8).W(0x003B), 2), (Bytes{0x00, 0x00}));
    EXPECT_EQ(probe.MemoryValue(a + 8, 2), 0x003Bu);
}

// Blocks are served a stretch of memory at a time: across the end of RAM, from ROM into the gap,
// across the edge of an address window and in the control area they must give what the same
// elements give one request at a time (reads), and leave memory as single writes leave it.
TEST_P(SimMemoryByteOrder, BlocksAcrossEdgesMatchSingleUnits)
{
    const SEndianCase c = GetParam();
    CPipeProbe blocks(c.board);
    CPipeProbe singles(c.board);
    const uint32_t ramEnd = c.ram + (c.big ? 0x01000000 : 0x04000000);
    const uint32_t romEnd = c.big ? 0x00200000 : 0x00400000;
    const uint32_t starts[] = {ramEnd - 10, romEnd - 6, c.ram | 0xA0000000,
                               0x9FFFFFF8,  0xFF0000F8, 0xDFFFFFFA};
    uint8_t seed = 1;
    for (const unsigned unit : {1u, 2u, 4u}) {
        for (const uint32_t start : starts) {
            SCOPED_TRACE(testing::Message() << "unit " << unit << " at " << std::hex << start);
            constexpr uint32_t kCount = 8;
            Bytes data(kCount * unit);
            for (uint8_t& byte : data)
                byte = seed++;
            const uint8_t writeOp = unit == 4 ? 0x80 : unit == 2 ? 0x81 : 0x82;
            const uint8_t singleOp = unit == 4 ? 0x62 : unit == 2 ? 0x63 : 0x64;
            const uint8_t readOp = unit == 4 ? 0x83 : unit == 2 ? 0x84 : 0x85;
            const uint8_t singleReadOp = unit == 4 ? 0x65 : unit == 2 ? 0x66 : 0x67;

            blocks.Send(CRequest().B(writeOp).L(start).L(kCount).Raw(data));
            for (uint32_t i = 0; i < kCount; ++i)
                singles.Send(CRequest()
                                 .B(singleOp)
                                 .L(start + i * unit)
                                 .Raw(Bytes(data.begin() + i * unit, data.begin() + (i + 1) * unit)));
            EXPECT_EQ(blocks.MemoryBytes(start, data.size()), singles.MemoryBytes(start, data.size()));

            Bytes expected;
            for (uint32_t i = 0; i < kCount; ++i) {
                const Bytes one = singles.Exchange(CRequest().B(singleReadOp).L(start + i * unit), unit);
                expected.insert(expected.end(), one.begin(), one.end());
            }
            EXPECT_EQ(blocks.Exchange(CRequest().B(readOp).L(start).L(kCount), data.size()), expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothByteOrders, SimMemoryByteOrder,
                         testing::Values(SEndianCase{"sh4-big", 0x0C000000, true},
                                         SEndianCase{"sh4a-little", 0x08000000, false}),
                         [](const auto& info) { return std::string(info.param.big ? "Big" : "Little"); });

TEST(SimMemory, RomIgnoresWritesAndUnmappedReadsAsOnes)
{
    CPipeProbe probe("sh4-big");
    probe.Send(CRequest().B(0x62).L(0x00000000).L(0x12345678));
    EXPECT_EQ(probe.MemoryValue(0, 4), 0xFFFFFFFFu);
    EXPECT_EQ(probe.Exchange(CRequest().B(0x65).L(0x10000000), 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(probe.Log().back().note, "unmapped");
    // The cached and uncached windows show the same memory.
    probe.Send(CRequest().B(0x62).L(0xAC000000).L(0x0BADCAFE));
    EXPECT_EQ(BigEndian32(probe.Exchange(CRequest().B(0x65).L(0x8C000000), 4)), 0x0BADCAFEu);
}

// Replies and bulk data stay in the request log only up to a total size: large block reads do not
// make the simulator grow without bound, and the latest requests are the ones kept.
TEST(SimMemory, RequestLogIsBoundedByItsBytes)
{
    CPipeProbe probe("sh4a-little");
    constexpr uint32_t kBlock = 1u << 20;
    for (int i = 0; i < 80; ++i)
        ASSERT_EQ(probe.Exchange(CRequest().B(0x85).L(0x08000000).L(kBlock), kBlock).size(), kBlock);
    const auto log = probe.Log();
    size_t bytes = 0;
    for (const SSimRequest& request : log)
        bytes += request.bytes.size() + request.data.size() + request.reply.size();
    EXPECT_LE(bytes, size_t(64) << 20);
    EXPECT_LT(log.size(), 80u);
    EXPECT_EQ(log.back().sequence, 80u);
    EXPECT_EQ(log.back().reply.size(), kBlock);
}

TEST(SimMemory, DownloadBlocksAnswerStatusBeforeTheirData)
{
    // The download sends a block request with a status query, waits for the status, then sends
    // the data; it ends with 0xCC 0xFE.
    CPipeProbe probe("sh4a-little");
    EXPECT_EQ(probe.Exchange(CRequest().B(0xCB).B(0xFE).B(0x80).L(0x08001000).L(2), 1), (Bytes{0x80}));
    probe.Send({0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55});
    EXPECT_EQ(probe.Exchange({0xCC, 0xFE}, 1), (Bytes{0x80}));
    // The host reversed the words of the little-endian image, so memory holds the image bytes.
    EXPECT_EQ(probe.MemoryBytes(0x08001000, 8), (Bytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
}
