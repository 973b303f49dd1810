#pragma once
// The probe's USB bulk pipes: the device found by its vendor and product id, interface 0, its
// first bulk IN and first bulk OUT endpoint. Reads are asynchronous, like overlapped pipe reads:
// StartRead issues one, PollRead serves the USB events without waiting and tells how many bytes
// the read delivered. The interface is abstract so that the staging logic above it can be tested
// without a device.

#include <cstddef>
#include <cstdint>
#include <memory>

enum class EUsbOpenResult {
    Opened,
    NotFound,     // no USB access at all, or no device with that id
    OpenFailed,   // the device is there but cannot be opened (permissions, busy)
    SetupFailed,  // interface 0 cannot be claimed or lacks a bulk IN or OUT endpoint
};

class IUsbBulkPipes {
public:
    virtual ~IUsbBulkPipes() = default;

    virtual EUsbOpenResult Open(uint16_t vendorId, uint16_t productId) = 0;
    // Cancels what is outstanding and releases the device; safe when nothing is open.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Sends the bytes to the OUT endpoint, waiting at most the time; the bytes accepted.
    virtual size_t Write(const uint8_t* data, size_t count, uint32_t timeoutMs) = 0;
    // Issues a read of at most size bytes into buffer. The bytes are copied into the buffer only
    // by the PollRead that reports them, so the buffer need not outlive a cancelled read. False
    // when the read cannot be issued.
    virtual bool StartRead(uint8_t* buffer, size_t size) = 0;
    // Serves the USB events without waiting: the bytes the read delivered, 0 while it is
    // outstanding (and after it failed). A read reports its bytes once.
    virtual size_t PollRead() = 0;
    // Ends the outstanding read, if any. Bytes that arrive with it are not lost: the next read
    // delivers them first.
    virtual void CancelRead() = 0;
    // Ends the outstanding read and discards whatever arrived and was not yet delivered.
    virtual void Purge() = 0;
    // Whether the open device has gone (unplugged): no read will ever deliver again.
    virtual bool IsDeviceGone() const { return false; }
};

// One endpoint of interface 0 as its descriptor gives it.
struct SUsbEndpoint {
    uint8_t address;     // bit 7 set: IN
    uint8_t attributes;  // bits 1-0: transfer type, 2 = bulk
};
struct SUsbBulkEndpoints {
    int in = -1;  // endpoint address, -1 when there is none
    int out = -1;
};
// Of the bulk endpoints in descriptor order, the first IN one and the first OUT one.
SUsbBulkEndpoints ChooseBulkEndpoints(const SUsbEndpoint* endpoints, size_t count);

// The libusb-1.0 implementation.
std::unique_ptr<IUsbBulkPipes> CreateLibUsbBulkPipes();
