// The transport over the maker's USB driver library, against a scripted library of the tests'
// own that the transport loads at run time like the real one.

#include "FakeD2xx.h"

#include "foundation/Error.h"
#include "probe/Link.h"
#include "probe/Transport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
// Differs from the 0x0403 ids that stand in for other devices below, so a match can only come from
// the id set with SetProbeUsbId.
constexpr uint32_t kProbeId = 0x0A5B0C0Du;

class UsbDllTransportTest : public ::testing::Test {
protected:
    // The fake library and the probe settings are global, so each test starts by clearing the fake
    // and naming its own id and library before the transport is installed.
    void SetUp() override
    {
        FakeD2xxReset();
        SetProbeUsbId(kProbeId);
        SetUsbDllLibraryName(FAKE_D2XX_PATH);
        InstallUsbDllTransport();
    }
    // The transport goes first, while the library name and id it was used with are still in force;
    // then the defaults come back for the tests that follow in the same process.
    void TearDown() override
    {
        ResetProbeTransport();
        SetUsbDllLibraryName(kDefaultUsbDllLibraryName);
        SetProbeUsbId(kDefaultProbeUsbId);
        FakeD2xxReset();
    }

    // Turns the outcome of an open into a plain code so that tests can compare it; ERR_COMPLETED
    // means nothing was thrown. Only CError is caught, so an exception of another type still fails
    // the test.
    static EError Open()
    {
        try {
            ProbeTransport.Open();
        } catch (const CError& error) {
            return error.GetCode();
        }
        return ERR_COMPLETED;
    }

    static std::string Log() { return FakeD2xxCallLog(); }
};

// Pins the exact order of the library calls. Device 0 has to be opened to learn its id, does not
// match and is closed again before device 1 is tried; the setup calls then run on the handle that
// stays open.
TEST_F(UsbDllTransportTest, OpensTheMatchingDeviceAndConfiguresIt)
{
    FakeD2xxAddDevice(0x04030001);
    FakeD2xxAddDevice(kProbeId);
    ASSERT_EQ(Open(), ERR_COMPLETED);
    EXPECT_TRUE(ProbeTransport.IsOpen());
    // One handle, not two: the device that did not match was given back during the search.
    EXPECT_EQ(FakeD2xxOpenHandles(), 1u);
    EXPECT_EQ(Log(),
              "FT_ListDevices(0,2147483648)\n"
              "FT_Open(0)\n"
              "FT_GetDeviceInfo(0)\n"
              "FT_Close(1)\n"
              "FT_Open(1)\n"
              "FT_GetDeviceInfo(0)\n"
              "FT_ResetDevice\n"
              "FT_SetTimeouts(0,1000)\n"
              "FT_SetUSBParameters(4096,0)\n"
              "FT_Purge(3)\n"
              "FT_GetLatencyTimer\n"
              "FT_SetLatencyTimer(2)\n");

    // Open while a device is held does nothing; Close releases it and is safe twice.
    EXPECT_EQ(Open(), ERR_COMPLETED);
    ProbeTransport.Close();
    ProbeTransport.Close();
    EXPECT_FALSE(ProbeTransport.IsOpen());
    EXPECT_EQ(FakeD2xxOpenHandles(), 0u);
}

TEST_F(UsbDllTransportTest, DeviceListOutcomes)
{
    struct Case {
        const char* what;
        // In list order: the position of an id is the index the transport passes to FT_Open.
        std::vector<uint32_t> ids;
        // The library call made to fail, or null when they all succeed.
        const char* failing;
        EError code;
    };
    // An empty or failed list counts as a missing driver, while listed devices of which none can
    // be opened, identified or matched give ERR_USB_OPEN. In the last row the match at index 0
    // must not end the search, since only the second match at index 2 makes the choice ambiguous.
    const Case cases[] = {
        {"no device", {}, nullptr, ERR_USB_DRIVER_NOT_FOUND},
        {"list fails", {kProbeId}, "FT_ListDevices", ERR_USB_DRIVER_NOT_FOUND},
        {"no matching id", {0x04030001, 0x04030002}, nullptr, ERR_USB_OPEN},
        {"device info fails", {kProbeId}, "FT_GetDeviceInfo", ERR_USB_OPEN},
        {"opens fail", {kProbeId}, "FT_Open", ERR_USB_OPEN},
        {"two probes", {kProbeId, 0x04030001, kProbeId}, nullptr, ERR_USB_DRIVER_AMBIGUOUS},
    };
    for (const Case& c : cases) {
        // Clears the devices and the injected failure of the previous row; a failing
        // FT_ListDevices left over would turn the next row's ERR_USB_OPEN into
        // ERR_USB_DRIVER_NOT_FOUND.
        FakeD2xxReset();
        for (uint32_t id : c.ids)
            FakeD2xxAddDevice(id);
        if (c.failing)
            FakeD2xxFailCall(c.failing);
        EXPECT_EQ(Open(), c.code) << c.what;
        EXPECT_FALSE(ProbeTransport.IsOpen()) << c.what;
        EXPECT_EQ(FakeD2xxOpenHandles(), 0u) << c.what << ": no device may stay held";
    }
}

// These six calls come after the matching device has been opened, so a failure in one of them has
// a handle to give back. Each is made to fail in turn, which also proves that the transport looks
// at the result of every one.
TEST_F(UsbDllTransportTest, AFailedConfigurationCallIs14AndHoldsNothing)
{
    for (const char* call : {"FT_ResetDevice", "FT_SetTimeouts", "FT_SetUSBParameters", "FT_Purge",
                             "FT_GetLatencyTimer", "FT_SetLatencyTimer"}) {
        FakeD2xxReset();
        FakeD2xxAddDevice(kProbeId);
        FakeD2xxFailCall(call);
        EXPECT_EQ(Open(), ERR_USB_SETUP) << call;
        EXPECT_FALSE(ProbeTransport.IsOpen()) << call;
        EXPECT_EQ(FakeD2xxOpenHandles(), 0u) << call;
    }
}

// The library name is changed after SetUp installed the transport, so this also shows that the
// name is read when opening. The second open must not remember the first failure: a file that
// cannot be loaded and one that loads without all the needed functions give different codes.
TEST_F(UsbDllTransportTest, LibraryMissingOrIncomplete)
{
    SetUsbDllLibraryName(TEVRIN_BINARY_DIR "/no-such-library.so");
    EXPECT_EQ(Open(), ERR_USB_DRIVER_NOT_FOUND);
    SetUsbDllLibraryName(FAKE_D2XX_INCOMPLETE_PATH);
    EXPECT_EQ(Open(), ERR_USB_SETUP);
    EXPECT_EQ(Log(), "") << "an incomplete library is not called";
}

TEST_F(UsbDllTransportTest, ReadsWritesAndPurge)
{
    FakeD2xxAddDevice(kProbeId);
    ASSERT_EQ(Open(), ERR_COMPLETED);

    uint8_t buffer[8] = {};
    EXPECT_EQ(ProbeTransport.ReadAvailable(buffer, 8), 0u);
    const uint8_t arrived[] = {1, 2, 3, 4, 5};
    // Five bytes arrive; the next call may take only two, so three must stay queued for the exact
    // read to complete the sequence.
    FakeD2xxQueueReceived(arrived, 5);
    EXPECT_EQ(ProbeTransport.ReadAvailable(buffer, 2), 2u);
    ProbeTransport.ReadExact(buffer + 2, 3, 1000);
    EXPECT_EQ(Bytes(buffer, buffer + 5), Bytes(arrived, arrived + 5));

    try {
        // The queue is empty by now, so the exact read runs out its 20 ms. Detail 14 belongs to
        // this transport; the bulk-pipe one reports the same code with 17.
        ProbeTransport.ReadExact(buffer, 1, 20);
        FAIL();
    } catch (const CError& error) {
        EXPECT_EQ(error.GetCode(), ERR_TARGET_TIMEOUT);
        EXPECT_EQ(error.GetDetail(), 14u);
    }

    const uint8_t request[] = {0xCB, 0x65, 0x8C, 0, 0x10, 0, 0xCC};
    EXPECT_EQ(ProbeTransport.Write(request, 7), 7u);
    uint8_t written[16] = {};
    ASSERT_EQ(FakeD2xxWritten(written, 16), 7u);
    EXPECT_EQ(Bytes(written, written + 7), Bytes(request, request + 7));

    FakeD2xxQueueReceived(arrived, 5);
    ProbeTransport.Purge();
    EXPECT_EQ(ProbeTransport.ReadAvailable(buffer, 8), 0u);
    // The searched text is 12 characters long, so starting 12 before the end lets it match only as
    // the last entry. Searching the whole log would prove nothing, because opening already logs
    // the same purge.
    EXPECT_NE(Log().find("FT_Purge(3)\n", Log().size() - 12), std::string::npos);
}

// An unplugged device (its queue can no longer be looked at) is a lost link at once, for a caller
// that waits without a time of its own; a device with nothing yet is not.
TEST_F(UsbDllTransportTest, AnUnpluggedDeviceIsALostLink)
{
    FakeD2xxAddDevice(kProbeId);
    ASSERT_EQ(Open(), ERR_COMPLETED);
    uint8_t buffer[4] = {};
    EXPECT_EQ(ProbeTransport.ReadAvailable(buffer, 4), 0u);
    EXPECT_FALSE(ProbeTransport.WaitReadable(5));

    // From here on the queue status fails, which is how a removed device shows itself through this
    // library.
    FakeD2xxFailCall("FT_GetQueueStatus");
    // True here means that a read will not have to wait, not that bytes are there: the caller goes
    // on to ReadAvailable, which throws the error.
    EXPECT_TRUE(ProbeTransport.WaitReadable(60000)) << "the wait ends at once";
    try {
        ProbeTransport.ReadAvailable(buffer, 4);
        FAIL() << "an unplugged device read as nothing yet";
    } catch (const CError& error) {
        EXPECT_EQ(error.GetCode(), ERR_USB_RECEIVE);
    }
}

TEST_F(UsbDllTransportTest, AutoOpenEndsWithKind0WhenOnlyTheLibraryHasAProbe)
{
    FakeD2xxAddDevice(kProbeId);
    // Queues the answer to the single byte 0xC0 from within the responder; other requests get no
    // reply.
    FakeD2xxSetResponder([](const uint8_t* data, uint32_t count) {
        if (count == 1 && data[0] == 0xC0) {
            const uint8_t reply[] = {'L', 'K', 0x21, 0x03};
            FakeD2xxQueueReceived(reply, 4);
        }
    });
    // Drops the transport the fixture installed, so that OpenProbeLink has to choose one itself.
    ResetProbeTransport();
    // Pipes that find no device make the bulk attempt fail whatever is plugged into the machine,
    // which leaves the driver library as the one way to a probe.
    SetUsbBulkPipesFactory([]() -> std::unique_ptr<IUsbBulkPipes> {
        struct CNoDevice final : IUsbBulkPipes {
            EUsbOpenResult Open(uint16_t, uint16_t) override { return EUsbOpenResult::NotFound; }
            void Close() override { }
            bool IsOpen() const override { return false; }
            size_t Write(const uint8_t*, size_t, uint32_t) override { return 0; }
            bool StartRead(uint8_t*, size_t) override { return false; }
            size_t PollRead() override { return 0; }
            void CancelRead() override { }
            void Purge() override { }
        };
        return std::make_unique<CNoDevice>();
    });
    OpenProbeLink(false);
    EXPECT_EQ(GetTransportKind(), ETransportKind::UsbDll);
    IdentifyProbe();
    // From the reply bytes 0x21 0x03, the digits 2 and 1 land in the two upper bytes and 0x03 in
    // the lowest.
    EXPECT_EQ(GetProbeFirmwareVersion(), 0x02010003u);
    CloseProbeLink();
    EXPECT_EQ(FakeD2xxOpenHandles(), 0u);
    // TearDown does not touch the factory, so it is put back here; otherwise later tests would get
    // the pipes without a device.
    SetUsbBulkPipesFactory(nullptr);
}

}  // namespace
