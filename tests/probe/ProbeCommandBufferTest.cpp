/*
 * Checks the buffer that collects request bytes until they are flushed, and the helpers that read
 * replies, against a fake transport. Pushes append at the cursor, growing the block when needed,
 * and a flush sends everything from begin to cursor in one write and moves the cursor back. The
 * buffer and the target byte order are global, so the fixture allocates the one before each test
 * and puts back both afterwards. The link itself is not opened here.
 */
#include "FakeTransport.h"

#include "probe/ProbeCommandBuffer.h"
#include "probe/TargetEndian.h"

#include <gtest/gtest.h>

namespace {

using Bytes = CFakeTransport::Bytes;

class CommandBufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake.Install();
        GrowCommandBuffer(kMinimumCommandSpace);
    }
    void TearDown() override
    {
        ReleaseCommandBuffer();
        TargetBigEndian = true;
    }

    // The unsent bytes, read straight from the buffer so that looking at them does not flush them.
    Bytes Pending() const { return Bytes(ProbeCommandBuffer.begin, ProbeCommandBuffer.cursor); }

    CFakeTransport fake;
};

TEST_F(CommandBufferTest, FlushWithNothingPendingWritesNothing)
{
    FlushCommands();
    EXPECT_TRUE(fake.writes.empty());
}

TEST_F(CommandBufferTest, PushesAppendBigEndianFieldsAndFlushSendsThemInOneWrite)
{
    PushByte(0x65);
    PushWord(0x1234);
    PushLong(0x8C001000);
    PushFloat(1.0f);
    // The temporary vector is gone after this statement, so the bytes must be copied during the
    // call.
    PushBytes(Bytes{0xAA, 0xBB}.data(), 2);
    const Bytes expected = {0x65, 0x12, 0x34, 0x8C, 0x00, 0x10, 0x00, 0x3F, 0x80, 0x00, 0x00, 0xAA, 0xBB};
    EXPECT_EQ(Pending(), expected);
    EXPECT_TRUE(fake.writes.empty()) << "pushes send nothing";

    FlushCommands();
    ASSERT_EQ(fake.writes.size(), 1u);
    EXPECT_EQ(fake.writes[0], expected);
    EXPECT_EQ(ProbeCommandBuffer.cursor, ProbeCommandBuffer.begin);
}

TEST_F(CommandBufferTest, QuadHalvesFollowTheTargetWordOrder)
{
    struct Case {
        bool bigEndian;
        Bytes wire;
    };
    // Only the order of the two 32-bit halves changes: a little-endian target gets the low half
    // first, but each half still goes out most significant byte first.
    const Case cases[] = {
        {true, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
        {false, {0x55, 0x66, 0x77, 0x88, 0x11, 0x22, 0x33, 0x44}},
    };
    for (const Case& c : cases) {
        DiscardPendingCommands();
        TargetBigEndian = c.bigEndian;
        PushQuad(0x1122334455667788ull);
        EXPECT_EQ(Pending(), c.wire) << "big endian " << c.bigEndian;
    }
}

TEST_F(CommandBufferTest, PushPastTheEndGrowsToExactlyTheNewEndKeepingPendingBytes)
{
    // The block from SetUp has to go first, since growing never makes it smaller.
    ReleaseCommandBuffer();
    GrowCommandBuffer(8);
    for (uint8_t b = 1; b <= 5; ++b)
        PushByte(b);
    PushLong(0xA1B2C3D4);  // 3 bytes left, 4 needed
    EXPECT_EQ(ProbeCommandBuffer.end - ProbeCommandBuffer.begin, 9);
    EXPECT_EQ(ProbeCommandBuffer.cursor, ProbeCommandBuffer.end);
    EXPECT_EQ(Pending(), (Bytes{1, 2, 3, 4, 5, 0xA1, 0xB2, 0xC3, 0xD4}));

    // Never shrinks: a flush keeps the block.
    FlushCommands();
    EXPECT_EQ(ProbeCommandBuffer.end - ProbeCommandBuffer.begin, 9);
}

TEST_F(CommandBufferTest, ShortWriteRaises15AndDropsTheStaleBatch)
{
    PushByte(0x62);
    PushLong(0x1000);
    // The batch is 5 bytes long, so a limit of 3 cuts it in the middle of the long.
    fake.acceptLimit = 3;
    try {
        FlushCommands();
        FAIL() << "no error";
    } catch (const CError& error) {
        EXPECT_EQ(error.GetCode(), ERR_LINK_TRANSMIT);
    }
    // The part that reached the probe is not sent again by the next owner's flush.
    fake.acceptLimit = UINT32_MAX;
    FlushCommands();
    EXPECT_EQ(fake.writes.size(), 1u);
    EXPECT_EQ(GetPendingCommandSize(), 0u);
}

TEST_F(CommandBufferTest, SendCommandByteSendsAloneAndLeavesPendingRequestsAlone)
{
    PushByte(0x64);
    SendCommandByte(0xFE);
    ASSERT_EQ(fake.writes.size(), 1u);
    EXPECT_EQ(fake.writes[0], Bytes{0xFE});
    EXPECT_EQ(Pending(), Bytes{0x64});

    // Accepting no byte at all counts as a failed send too.
    fake.acceptLimit = 0;
    EXPECT_THROW(SendCommandByte(0xC0), CError);

    // With the link closed there is no buffer at all; the write still fails cleanly.
    ReleaseCommandBuffer();
    try {
        SendCommandByte(0xC0);
        FAIL();
    } catch (const CError& error) {
        EXPECT_EQ(error.GetCode(), ERR_LINK_TRANSMIT);
    }
}

TEST_F(CommandBufferTest, ReceiveHelpersDecodeBigEndian)
{
    fake.Reply({0x9A, 0x12, 0x34, 0xDE, 0xAD, 0xBE, 0xEF});
    EXPECT_EQ(ReceiveByte(), 0x9A);
    // Returns the byte received last without taking another: the word read next still starts at
    // 0x12.
    EXPECT_EQ(ReadReplyByte(), 0x9A);
    EXPECT_EQ(ReceiveWord(), 0x1234);
    EXPECT_EQ(ReceiveLong(), 0xDEADBEEFu);
    try {
        // The seven queued bytes are used up by 1 + 2 + 4, so this read finds nothing.
        ReceiveLong();
        FAIL();
    } catch (const CError& error) {
        EXPECT_EQ(error.GetCode(), ERR_ETHER_RECEIVE);
    }
}

}  // namespace
