// The TCP transport and the automatic transport choice against scripted peers on ephemeral ports.

#include "ScriptedPeer.h"

#include "foundation/Error.h"
#include "probe/Link.h"
#include "probe/ProbeCommandBuffer.h"
#include "probe/Transport.h"
#include "support/ErrorCode.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using Bytes = std::vector<uint8_t>;

std::atomic<int> usbOpens{0};

// The bulk-pipe transport on a machine without the probe.
class CNoUsbDevice final : public IUsbBulkPipes {
public:
    EUsbOpenResult Open(uint16_t, uint16_t) override
    {
        ++usbOpens;
        return EUsbOpenResult::NotFound;
    }
    void Close() override { }
    bool IsOpen() const override { return false; }
    size_t Write(const uint8_t*, size_t, uint32_t) override { return 0; }
    bool StartRead(uint8_t*, size_t) override { return false; }
    size_t PollRead() override { return 0; }
    void CancelRead() override { }
    void Purge() override { }
};

class EtherTransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProbeTransport();
        usbOpens = 0;
        SetUsbBulkPipesFactory([] { return std::make_unique<CNoUsbDevice>(); });
        SetUsbDllLibraryName(TEVRIN_BINARY_DIR "/no-such-library.so");
    }
    void TearDown() override
    {
        CloseProbeLink();
        ResetProbeTransport();
        SetUsbBulkPipesFactory(nullptr);
        SetUsbDllLibraryName(kDefaultUsbDllLibraryName);
        SetEtherAddress(htonl(kDefaultEtherAddressHostOrder), kDefaultEtherPort);
    }

    static void UsePort(uint16_t port) { SetEtherAddress(htonl(INADDR_LOOPBACK), port); }
};

TEST_F(EtherTransportTest, AutoOpenFallsThroughToTcpAndStaysThere)
{
    CScriptedPeer peer([](int connection) {
        if (CScriptedPeer::Receive(connection, 1) == Bytes{0xC0})
            CScriptedPeer::Send(connection, {'L', 'K', 0x20, 0x01});
    });
    UsePort(peer.Port());
    OpenProbeLink(false);
    EXPECT_EQ(GetTransportKind(), ETransportKind::Ether);
    EXPECT_EQ(usbOpens, 1);
    EXPECT_NE(ProbeTransport.Open, &AutoOpenTransport) << "the open transport stays installed";
    IdentifyProbe();
    EXPECT_EQ(GetProbeFirmwareVersion(), 0x02000001u);
}

TEST_F(EtherTransportTest, WhenAllThreeFailTheTcpErrorIsShownAndTheNextOpenStartsAgain)
{
    UsePort(UnusedLoopbackPort());
    EXPECT_EQ(CodeOf([] { OpenProbeLink(false); }), ERR_ETHER_OPEN);
    EXPECT_EQ(ProbeTransport.Open, &AutoOpenTransport);
    EXPECT_EQ(GetTransportKind(), ETransportKind::Ether) << "the last transport's operations stay";
    EXPECT_FALSE(ProbeTransport.IsOpen());
    EXPECT_EQ(usbOpens, 1);

    EXPECT_EQ(CodeOf([] { OpenProbeLink(false); }), ERR_ETHER_OPEN);
    EXPECT_EQ(usbOpens, 2) << "the USB transport is tried first again";

    // And with the probe there now, the same order ends on TCP.
    CScriptedPeer peer([](int) {});
    UsePort(peer.Port());
    EXPECT_EQ(CodeOf([] { OpenProbeLink(false); }), ERR_COMPLETED);
    EXPECT_EQ(usbOpens, 3);
    EXPECT_EQ(GetTransportKind(), ETransportKind::Ether);
}

TEST_F(EtherTransportTest, APeerThatClosesMidReplyGives18)
{
    CScriptedPeer peer([](int connection) {
        CScriptedPeer::Receive(connection, 1);
        CScriptedPeer::Send(connection, {'L', 'K'});
    });
    UsePort(peer.Port());
    OpenProbeLink(false);
    EXPECT_EQ(CodeOf(IdentifyProbe), ERR_ETHER_RECEIVE);
    // Further reads and polls on the dead connection fail cleanly too.
    uint8_t byte = 0;
    EXPECT_EQ(CodeOf([&] { ProbeTransport.ReadAvailable(&byte, 1); }), ERR_ETHER_RECEIVE);
    EXPECT_EQ(CodeOf([] { ReceiveByte(); }), ERR_ETHER_RECEIVE);
}

TEST_F(EtherTransportTest, APartialSendIsCompletedFromWhereItStopped)
{
    // More than the socket buffers hold, so the first sends take only part; the peer starts
    // reading late and checks that every byte arrives once and in order.
    constexpr size_t kSize = 8 << 20;
    std::atomic<bool> intact{false};
    CScriptedPeer peer([&](int connection) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const Bytes received = CScriptedPeer::Receive(connection, kSize);
        bool same = received.size() == kSize;
        for (size_t i = 0; same && i < kSize; ++i)
            same = received[i] == static_cast<uint8_t>(i * 7 + (i >> 12));
        intact = same;
    });
    UsePort(peer.Port());
    OpenProbeLink(false);
    Bytes data(kSize);
    for (size_t i = 0; i < kSize; ++i)
        data[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
    EXPECT_EQ(LinkWrite(data.data(), static_cast<uint32_t>(kSize)), kSize);
    CloseProbeLink();
    peer.Wait();
    EXPECT_TRUE(intact);
}

TEST_F(EtherTransportTest, WritingToAClosedPeerFailsWithoutKillingTheProcess)
{
    CScriptedPeer peer([](int) {});
    UsePort(peer.Port());
    OpenProbeLink(false);
    peer.Wait();
    // The first request may still be taken by the kernel; the reset that answers it makes the
    // following ones fail as short writes (code 15), never as SIGPIPE.
    EError code = ERR_COMPLETED;
    for (int attempt = 0; attempt < 20 && code == ERR_COMPLETED; ++attempt) {
        code = CodeOf([] {
            PushLong(0x12345678);
            FlushCommands();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(code, ERR_LINK_TRANSMIT);
}

TEST_F(EtherTransportTest, ReadAvailableDoesNotWait)
{
    std::atomic<bool> go{false};
    CScriptedPeer peer([&](int connection) {
        while (!go)
            std::this_thread::yield();
        CScriptedPeer::Send(connection, {0x80, 0x81});
        CScriptedPeer::Receive(connection, 1);
    });
    UsePort(peer.Port());
    OpenProbeLink(false);
    uint8_t bytes[4] = {};
    EXPECT_EQ(ProbeTransport.ReadAvailable(bytes, 4), 0u);
    go = true;
    uint32_t got = 0;
    while (got < 2)
        got += ProbeTransport.ReadAvailable(bytes + got, 4 - got);
    EXPECT_EQ(Bytes(bytes, bytes + 2), (Bytes{0x80, 0x81}));
    SendCommandByte(0xFF);
}

// A wait for the probe sleeps on the socket: it ends with the reply (which the following reads take
// whole, the reason byte and then the rest), and after its time when nothing comes.
TEST_F(EtherTransportTest, WaitReadableEndsWithTheReplyOrAfterItsTime)
{
    std::atomic<bool> go{false};
    std::atomic<bool> done{false};
    CScriptedPeer peer([&](int connection) {
        CScriptedPeer::Receive(connection, 1);
        while (!go)
            std::this_thread::yield();
        CScriptedPeer::Send(connection, {0x05, 0x0C, 0x00, 0x10, 0x02});
        while (!done)
            std::this_thread::yield();
    });
    UsePort(peer.Port());
    OpenProbeLink(false);
    EXPECT_FALSE(ProbeTransport.WaitReadable(20)) << "nothing sent yet";
    SendCommandByte(0xA5);
    go = true;
    ASSERT_TRUE(ProbeTransport.WaitReadable(5000));
    uint8_t reason = 0;
    EXPECT_EQ(ProbeTransport.ReadAvailable(&reason, 1), 1u);
    EXPECT_EQ(reason, 0x05);
    EXPECT_EQ(ReceiveLong(), 0x0C001002u);
    EXPECT_FALSE(ProbeTransport.WaitReadable(0)) << "the reply is used up";
    done = true;
}

// A probe that goes away is reported, not waited for: what it sent before comes first, then the
// wait ends at once and the read raises the receive error, so that a wait without a time limit of
// its own (a run waiting for its stop) ends too. The status try stays quiet and says no at once.
TEST_F(EtherTransportTest, ALostPeerIsReportedAfterWhatItSent)
{
    CScriptedPeer peer([&](int connection) {
        CScriptedPeer::Receive(connection, 1);
        CScriptedPeer::Send(connection, {0x05, 0x0C});
    });
    UsePort(peer.Port());
    OpenProbeLink(false);
    SendCommandByte(0xA5);
    peer.Wait();

    uint8_t bytes[4] = {};
    uint32_t got = 0;
    while (got < 2 && ProbeTransport.WaitReadable(1000))
        got += ProbeTransport.ReadAvailable(bytes + got, 4 - got);
    EXPECT_EQ(Bytes(bytes, bytes + got), (Bytes{0x05, 0x0C}));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(ProbeTransport.WaitReadable(5000)) << "the end of the link is there to take";
    uint8_t byte = 0;
    EXPECT_EQ(CodeOf([&] { ProbeTransport.ReadAvailable(&byte, 1); }), ERR_ETHER_RECEIVE);
    EXPECT_EQ(CodeOf([&] { ProbeTransport.ReadAvailable(&byte, 1); }), ERR_ETHER_RECEIVE) << "and stays so";
    uint8_t status = 0;
    EXPECT_FALSE(TryProbeStatus(status));
    EXPECT_FALSE(ResyncProbe());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));

    // A closed link reports the same at once.
    CloseProbeLink();
    EXPECT_TRUE(ProbeTransport.WaitReadable(5000));
    EXPECT_EQ(CodeOf([&] { ProbeTransport.ReadAvailable(&byte, 1); }), ERR_ETHER_RECEIVE);
}

}  // namespace
