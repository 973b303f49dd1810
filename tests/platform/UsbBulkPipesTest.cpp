/*
 * Checks how a bulk pipe pair is picked from a list of endpoints, and how the libusb pipes behave
 * when no device was opened. The choice is a plain function over an array, so it is tested without
 * hardware.
 */
#include "platform/UsbBulkPipes.h"

#include <gtest/gtest.h>

namespace {

constexpr uint8_t kBulk = 2;
constexpr uint8_t kInterrupt = 3;
constexpr uint8_t kIsochronous = 1;

TEST(UsbBulkPipes, TheFirstBulkInAndTheFirstBulkOutAreChosen)
{
    struct Case {
        const char* what;
        std::vector<SUsbEndpoint> endpoints;
        int in;
        int out;
    };
    // Bit 7 of an address marks an IN endpoint. In "others skipped" 0x83 and 0x04 have the wrong
    // transfer type, so 0x85 and 0x06 are taken; -1 stands for a direction without a bulk
    // endpoint.
    const Case cases[] = {
        {"plain pair", {{0x81, kBulk}, {0x02, kBulk}}, 0x81, 0x02},
        {"out first", {{0x01, kBulk}, {0x82, kBulk}}, 0x82, 0x01},
        {"others skipped",
         {{0x83, kInterrupt}, {0x04, kIsochronous}, {0x85, kBulk}, {0x06, kBulk}},
         0x85,
         0x06},
        {"first of each kept", {{0x81, kBulk}, {0x83, kBulk}, {0x02, kBulk}, {0x04, kBulk}}, 0x81, 0x02},
        {"no bulk out", {{0x81, kBulk}, {0x02, kInterrupt}}, 0x81, -1},
        {"no endpoints", {}, -1, -1},
    };
    for (const Case& c : cases) {
        const SUsbBulkEndpoints chosen = ChooseBulkEndpoints(c.endpoints.data(), c.endpoints.size());
        EXPECT_EQ(chosen.in, c.in) << c.what;
        EXPECT_EQ(chosen.out, c.out) << c.what;
    }
}

TEST(UsbBulkPipes, AMissingDeviceIsNotFoundAndNothingIsOpen)
{
    auto pipes = CreateLibUsbBulkPipes();
    EXPECT_EQ(pipes->Open(0xFFFF, 0xFFFE), EUsbOpenResult::NotFound);
    EXPECT_FALSE(pipes->IsOpen());
    uint8_t buffer[4];
    EXPECT_FALSE(pipes->StartRead(buffer, 4));
    EXPECT_EQ(pipes->PollRead(), 0u);
    EXPECT_EQ(pipes->Write(buffer, 4, 10), 0u);
    pipes->Purge();
    pipes->Close();
}

}  // namespace
