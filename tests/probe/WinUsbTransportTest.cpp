// The bulk-pipe transport above a scripted USB device: the staging logic of the non-waiting read,
// the exact reads and the open errors.

#include "foundation/Error.h"
#include "probe/Transport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A device whose IN endpoint delivers one scripted transfer per read.
struct SScriptedPipes {
    // What the next Open reports; only Opened also sets the open flag.
    EUsbOpenResult openResult = EUsbOpenResult::Opened;
    bool open = false;
    // Counts attempts, failed ones included.
    int opens = 0;
    std::deque<Bytes> transfers;  // what each successive read receives
    int readsStarted = 0;
    int cancels = 0;
    int purges = 0;
    // Non-null while a read is outstanding. It points into the caller's memory, which must stay
    // valid until the read completes, is cancelled or is purged.
    uint8_t* readBuffer = nullptr;
    size_t readSize = 0;
    std::vector<Bytes> writes;
    // The most bytes a Write admits to having taken; by default there is no limit.
    size_t writeLimit = SIZE_MAX;
    bool gone = false;  // unplugged: reads can no longer be issued
};

// The transport gets its pipes from a factory, so the tests have no direct hold on them and share
// this script instead. It is set only between SetUp and TearDown.
SScriptedPipes* script = nullptr;

// Holds no state of its own: everything is kept in the script, where a test can change it or
// inspect it while the transport holds the pipes.
class CScriptedPipes final : public IUsbBulkPipes {
public:
    EUsbOpenResult Open(uint16_t, uint16_t) override
    {
        ++script->opens;
        script->open = script->openResult == EUsbOpenResult::Opened;
        return script->openResult;
    }
    void Close() override { script->open = false; }
    bool IsOpen() const override { return script->open; }
    // Records the whole request even when writeLimit makes it report fewer bytes.
    size_t Write(const uint8_t* data, size_t count, uint32_t) override
    {
        script->writes.emplace_back(data, data + count);
        return std::min(count, script->writeLimit);
    }
    bool StartRead(uint8_t* buffer, size_t size) override
    {
        if (script->readBuffer || script->gone)
            return false;  // one read at a time; none on a device that has gone
        ++script->readsStarted;
        script->readBuffer = buffer;
        script->readSize = size;
        return true;
    }
    // Completes the outstanding read with the front transfer, or returns 0 and leaves the read
    // outstanding when nothing has arrived. A transfer larger than the read is split: {0x00, 0x99}
    // into a one-byte read delivers 0x00 and keeps 0x99 for the next one. It does not look at the
    // gone flag, so a read issued before the unplugging can still complete.
    size_t PollRead() override
    {
        if (!script->readBuffer || script->transfers.empty())
            return 0;
        Bytes& next = script->transfers.front();
        const size_t count = std::min(next.size(), script->readSize);
        std::memcpy(script->readBuffer, next.data(), count);
        next.erase(next.begin(), next.begin() + static_cast<ptrdiff_t>(count));
        if (next.empty())
            script->transfers.pop_front();
        script->readBuffer = nullptr;
        return count;
    }
    // Unlike Purge, this leaves the scripted transfers in place; only the read itself is given up.
    void CancelRead() override
    {
        ++script->cancels;
        script->readBuffer = nullptr;
    }
    void Purge() override
    {
        ++script->purges;
        script->readBuffer = nullptr;
        script->transfers.clear();
    }
    bool IsDeviceGone() const override { return script->gone; }
};

class WinUsbTransportTest : public ::testing::Test {
protected:
    // The script is set before anything can use the pipes, as all their methods go through it.
    void SetUp() override
    {
        script = &pipes;
        SetUsbBulkPipesFactory([] { return std::make_unique<CScriptedPipes>(); });
        InstallWinUsbTransport();
    }
    // The script pointer is cleared last, so that pipes closed by the reset still find it.
    void TearDown() override
    {
        ResetProbeTransport();
        SetUsbBulkPipesFactory(nullptr);
        script = nullptr;
    }

    SScriptedPipes pipes;
};

EError OpenError()
{
    try {
        ProbeTransport.Open();
    } catch (const CError& error) {
        return error.GetCode();
    }
    return ERR_COMPLETED;
}

// Opened has to be the last row: the transport then stays open, which the second half needs to
// show that another Open does not reach the device.
TEST_F(WinUsbTransportTest, OpenResultsGiveTheLinkErrors)
{
    const std::pair<EUsbOpenResult, EError> cases[] = {
        {EUsbOpenResult::NotFound, ERR_USB_DRIVER_NOT_FOUND},
        {EUsbOpenResult::OpenFailed, ERR_USB_OPEN},
        {EUsbOpenResult::SetupFailed, ERR_USB_SETUP},
        {EUsbOpenResult::Opened, ERR_COMPLETED},
    };
    for (const auto& [result, code] : cases) {
        pipes.openResult = result;
        EXPECT_EQ(OpenError(), code);
        EXPECT_EQ(ProbeTransport.IsOpen(), code == ERR_COMPLETED);
    }
    EXPECT_EQ(ProbeTransport.kind, ETransportKind::WinUsb);
    // Open again while open does nothing.
    const int opens = pipes.opens;
    EXPECT_EQ(OpenError(), ERR_COMPLETED);
    EXPECT_EQ(pipes.opens, opens);
}

// Staging lets a caller fetch single bytes while the device delivers whole transfers. The first
// call starts a read, the second polls the same one, and the three bytes that complete it are then
// handed out one by one without a new read.
TEST_F(WinUsbTransportTest, ReadAvailableHandsOutOneTransferBeforeStartingTheNext)
{
    ASSERT_EQ(OpenError(), ERR_COMPLETED);
    uint8_t byte = 0;
    EXPECT_EQ(ProbeTransport.ReadAvailable(&byte, 1), 0u) << "nothing has arrived";
    EXPECT_EQ(pipes.readsStarted, 1);
    EXPECT_EQ(ProbeTransport.ReadAvailable(&byte, 1), 0u);
    EXPECT_EQ(pipes.readsStarted, 1) << "the outstanding read is polled, not reissued";

    pipes.transfers.push_back({0x0A, 0x0B, 0x0C});
    for (uint8_t expected : {0x0A, 0x0B, 0x0C}) {
        EXPECT_EQ(ProbeTransport.ReadAvailable(&byte, 1), 1u);
        EXPECT_EQ(byte, expected);
        EXPECT_EQ(pipes.readsStarted, 1);
    }
    EXPECT_EQ(ProbeTransport.ReadAvailable(&byte, 1), 0u);
    EXPECT_EQ(pipes.readsStarted, 2) << "the fourth call starts a new transfer";

    // A larger maximum takes what is staged.
    pipes.transfers.push_back({1, 2, 3});
    uint8_t buffer[8] = {};
    // The read started by the previous call picks up this transfer; a maximum of 8 returns the 3
    // bytes there are and does not wait for more.
    EXPECT_EQ(ProbeTransport.ReadAvailable(buffer, 8), 3u);
    EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{1, 2, 3}));
}

TEST_F(WinUsbTransportTest, ReadPendingTakesStagedBytesOr16)
{
    ASSERT_EQ(OpenError(), ERR_COMPLETED);
    pipes.transfers.push_back({0x80, 0x11, 0x22, 0x33, 0x44});
    uint8_t status = 0;
    // Takes 0x80 and leaves the other four bytes of the transfer staged.
    ASSERT_EQ(ProbeTransport.ReadAvailable(&status, 1), 1u);
    uint8_t rest[4] = {};
    ProbeTransport.ReadPending(rest, 2, 1000);
    EXPECT_EQ(Bytes(rest, rest + 2), (Bytes{0x11, 0x22}));
    try {
        // Two of the staged bytes, 0x33 and 0x44, remain and no further transfer is scripted, so a
        // request for four must fail.
        ProbeTransport.ReadPending(rest, 4, 1000);
        FAIL();
    } catch (const CError& error) {
        EXPECT_EQ(error.GetCode(), ERR_USB_RECEIVE);
    }
}

TEST_F(WinUsbTransportTest, ReadExactCollectsPartialTransfersAndTakesStagedBytesFirst)
{
    ASSERT_EQ(OpenError(), ERR_COMPLETED);
    // Four bytes are wanted and come as 2 + 1 + 1. The exact read may ask only for what is
    // missing, so 0x99 stays with the device and is dropped by the next assignment; had it been
    // staged, it would be taken for the status byte below.
    pipes.transfers = {{'L', 'K'}, {0x20}, {0x00, 0x99}};
    uint8_t reply[4] = {};
    ProbeTransport.ReadExact(reply, 4, 1000);
    EXPECT_EQ(Bytes(reply, reply + 4), (Bytes{'L', 'K', 0x20, 0x00}));

    // A status poll staged more than the status byte: the rest is the start of the next reply.
    pipes.transfers = {{0x80, 0xAB}, {0xCD}};
    uint8_t status = 0;
    ASSERT_EQ(ProbeTransport.ReadAvailable(&status, 1), 1u);
    uint8_t word[2] = {};
    // 0xAB comes from the staged rest and 0xCD from a new transfer.
    ProbeTransport.ReadExact(word, 2, 1000);
    EXPECT_EQ(Bytes(word, word + 2), (Bytes{0xAB, 0xCD}));
}

TEST_F(WinUsbTransportTest, AStagingReadLeftOutstandingDoesNotSwallowTheNextReply)
{
    ASSERT_EQ(OpenError(), ERR_COMPLETED);
    uint8_t status = 0;
    EXPECT_EQ(ProbeTransport.ReadAvailable(&status, 1), 0u);  // a status poll that got nothing
    pipes.transfers = {{0x12, 0x34}};
    uint8_t word[2] = {};
    // The poll left a read outstanding, and the device accepts only one at a time. The reply
    // therefore arrives in the staging buffer, and the exact read has to wait for that read and
    // take its bytes instead of starting its own.
    ProbeTransport.ReadExact(word, 2, 1000);
    EXPECT_EQ(Bytes(word, word + 2), (Bytes{0x12, 0x34}));
}

TEST_F(WinUsbTransportTest, ReadExactTimeOutIs22Detail17AndCancelsTheRead)
{
    ASSERT_EQ(OpenError(), ERR_COMPLETED);
    uint8_t reply[4];
    try {
        ProbeTransport.ReadExact(reply, 4, 20);
        FAIL();
    } catch (const CError& error) {
        EXPECT_EQ(error.GetCode(), ERR_TARGET_TIMEOUT);
        EXPECT_EQ(error.GetDetail(), 17u);
    }
    // The cancel matters because the reply buffer belongs to the caller: a read still outstanding
    // after the exception could write into memory that is no longer in use.
    EXPECT_EQ(pipes.cancels, 1);
    EXPECT_EQ(pipes.readBuffer, nullptr);
}

TEST_F(WinUsbTransportTest, PurgeEndsTheStagingReadSoTheNextPollStartsAfresh)
{
    ASSERT_EQ(OpenError(), ERR_COMPLETED);
    uint8_t status = 0;
    EXPECT_EQ(ProbeTransport.ReadAvailable(&status, 1), 0u);
    // The purge ends the read on the device side, and the transport has to forget it as well. If
    // it went on polling the ended read, the 0x80 scripted afterwards would never be delivered.
    ProbeTransport.Purge();
    EXPECT_EQ(pipes.purges, 1);
    pipes.transfers = {{0x80}};
    EXPECT_EQ(ProbeTransport.ReadAvailable(&status, 1), 1u);
    EXPECT_EQ(status, 0x80);
    // The second start proves that a new read was issued after the purge.
    EXPECT_EQ(pipes.readsStarted, 2);
}

TEST_F(WinUsbTransportTest, WriteReturnsWhatTheDeviceTook)
{
    ASSERT_EQ(OpenError(), ERR_COMPLETED);
    const uint8_t data[] = {0xCB, 0x65, 0xCC};
    EXPECT_EQ(ProbeTransport.Write(data, 3), 3u);
    pipes.writeLimit = 1;
    // A short write is reported through the count and not by an exception, so the caller has to
    // compare it with what it asked for.
    EXPECT_EQ(ProbeTransport.Write(data, 3), 1u);
    ProbeTransport.Close();
    // Writing on a closed transport takes nothing and does not throw.
    EXPECT_EQ(ProbeTransport.Write(data, 3), 0u);
}

// Runs without the fixture, so no scripted factory is in place.
TEST(WinUsbTransportOnThisMachine, AMissingProbeIsNotFoundWithoutWaiting)
{
    // The real libusb path, looking for ids no device has.
    SetProbeUsbId(0xFFFFFFFEu);
    InstallWinUsbTransport();
    try {
        ProbeTransport.Open();
        FAIL() << "a device with these ids was found";
    } catch (const CError& error) {
        EXPECT_EQ(error.GetCode(), ERR_USB_DRIVER_NOT_FOUND);
    }
    EXPECT_FALSE(ProbeTransport.IsOpen());
    // Both the transport and the id are global and have no TearDown here to restore them.
    ResetProbeTransport();
    SetProbeUsbId(kDefaultProbeUsbId);
}

// The wait looks into the staging read without taking anything: the bytes it staged are the ones
// the non-waiting read hands out next, and with nothing arriving it returns false after its time.
TEST_F(WinUsbTransportTest, WaitReadableStagesWithoutTaking)
{
    ProbeTransport.Open();
    // The wait starts a staging read and leaves it outstanding when the time is up, so bytes that
    // come later are not lost.
    EXPECT_FALSE(ProbeTransport.WaitReadable(5));
    EXPECT_EQ(pipes.readsStarted, 1) << "one staging read stays outstanding";
    pipes.transfers.push_back({0x05, 0x8C, 0x00});
    ASSERT_TRUE(ProbeTransport.WaitReadable(1000));
    // With a time of 0, only bytes already staged can make this true.
    EXPECT_TRUE(ProbeTransport.WaitReadable(0)) << "still there: nothing was taken";
    uint8_t bytes[3] = {};
    EXPECT_EQ(ProbeTransport.ReadAvailable(bytes, 1), 1u);
    EXPECT_EQ(bytes[0], 0x05);
    ProbeTransport.ReadPending(bytes + 1, 2, 1000);
    EXPECT_EQ(Bytes(bytes, bytes + 3), (Bytes{0x05, 0x8C, 0x00}));
    // All three bytes came through the read that the first, unsuccessful wait had started.
    EXPECT_EQ(pipes.readsStarted, 1);
    EXPECT_FALSE(ProbeTransport.WaitReadable(5));
}

// An unplugged device is a lost link once what it delivered has been taken: the wait ends at
// once and the non-waiting read reports it, so that a run waiting for its stop ends.
TEST_F(WinUsbTransportTest, AnUnpluggedDeviceIsALostLinkAfterWhatItDelivered)
{
    ProbeTransport.Open();
    pipes.transfers.push_back({0x81, 0x02});
    // Moves the two bytes into the staging buffer before the device disappears, so they no longer
    // depend on it.
    EXPECT_TRUE(ProbeTransport.WaitReadable(1000));
    pipes.gone = true;
    uint8_t bytes[2] = {};
    EXPECT_EQ(ProbeTransport.ReadAvailable(bytes, 2), 2u) << "what arrived before comes first";
    EXPECT_EQ(Bytes(bytes, bytes + 2), (Bytes{0x81, 0x02}));
    // With the stage empty and no new read possible, waiting longer could not help. True sends the
    // caller to ReadAvailable, which throws the error.
    EXPECT_TRUE(ProbeTransport.WaitReadable(60000)) << "the wait ends at once";
    try {
        ProbeTransport.ReadAvailable(bytes, 1);
        FAIL() << "an unplugged device read as nothing yet";
    } catch (const CError& error) {
        EXPECT_EQ(error.GetCode(), ERR_USB_RECEIVE);
    }
}

}  // namespace
