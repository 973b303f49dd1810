/*
 * Finds a USB device by its ids, claims interface 0 and moves bytes over one bulk IN and one bulk
 * OUT endpoint through libusb. Writes are synchronous. Reads use a single reusable transfer: it
 * fills an internal buffer, its callback raises a flag while events are served, and the bytes then
 * move to a surplus queue from which the caller's buffer is filled. That queue lets a read ask for
 * fewer bytes than a transfer brings and keeps bytes that arrive during a cancel. A read must be
 * started before polling delivers anything.
 */
#include "platform/UsbBulkPipes.h"

#include <libusb.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The size of every IN transfer. Bulk replies end with a short packet; a longer stream fills the
// transfer and continues in the next. Being a multiple of every bulk packet size, it never ends a
// transfer in the middle of a packet, so no byte is ever dropped as an overflow.
constexpr int kTransferSize = 4096;

class CLibUsbBulkPipes final : public IUsbBulkPipes {
public:
    ~CLibUsbBulkPipes() override
    {
        // The order matters: closing ends the outstanding transfer and gives the handle back, and
        // only then may the transfer and finally the context be freed.
        Close();
        if (m_transfer)
            libusb_free_transfer(m_transfer);
        if (m_context)
            libusb_exit(m_context);
    }

    EUsbOpenResult Open(uint16_t vendorId, uint16_t productId) override
    {
        // An open device is kept whatever ids are passed; a caller that wants another one must
        // call Close first.
        if (m_device)
            return EUsbOpenResult::Opened;
        // The context is made on the first Open and survives Close, so later opens reuse it.
        if (!m_context && libusb_init(&m_context) != 0) {
            m_context = nullptr;
            return EUsbOpenResult::NotFound;
        }
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(m_context, &list);
        if (count < 0)
            return EUsbOpenResult::NotFound;
        libusb_device* found = nullptr;
        for (ssize_t i = 0; i < count && !found; ++i) {
            libusb_device_descriptor descriptor{};
            if (libusb_get_device_descriptor(list[i], &descriptor) == 0 && descriptor.idVendor == vendorId &&
                descriptor.idProduct == productId)
                found = list[i];
        }
        EUsbOpenResult result = EUsbOpenResult::NotFound;
        if (found)
            result = OpenDevice(found);
        // The 1 also drops the list's reference to each device, so OpenDevice has to run before
        // this; an opened handle holds its own reference.
        libusb_free_device_list(list, 1);
        return result;
    }

    void Close() override
    {
        if (!m_device)
            return;
        // The transfer uses the handle, so it has to be ended before the interface is released and
        // the handle closed.
        Purge();
        libusb_release_interface(m_device, 0);
        libusb_close(m_device);
        m_device = nullptr;
    }

    bool IsOpen() const override { return m_device != nullptr; }
    bool IsDeviceGone() const override { return m_device && m_gone; }

    size_t Write(const uint8_t* data, size_t count, uint32_t timeoutMs) override
    {
        // libusb takes the length as an int, so a larger count is refused rather than cut by the
        // cast.
        if (!m_device || count > static_cast<size_t>(INT32_MAX))
            return 0;
        int transferred = 0;
        if (libusb_bulk_transfer(m_device, m_outEndpoint, const_cast<uint8_t*>(data), static_cast<int>(count),
                                 &transferred, timeoutMs) == LIBUSB_ERROR_NO_DEVICE)
            m_gone = true;
        // A timeout can come after part of the data was sent, so the transferred count is returned
        // whatever the result code says.
        return static_cast<size_t>(std::max(transferred, 0));
    }

    bool StartRead(uint8_t* buffer, size_t size) override
    {
        // There is only one transfer, so a second read is refused while it is in flight.
        if (!m_device || m_inFlight || size == 0)
            return false;
        m_readBuffer = buffer;
        m_readSize = size;
        m_readFailed = false;
        if (m_surplus.empty())
            return Submit();
        return true;  // delivered from the bytes already here by the next PollRead
    }

    size_t PollRead() override
    {
        if (!m_readBuffer)
            return 0;
        if (m_inFlight) {
            // A zero timeout makes libusb handle what is ready and return, so polling does not
            // block the caller.
            timeval zero{0, 0};
            libusb_handle_events_timeout_completed(m_context, &zero, &m_completed);
            if (!m_completed)
                return 0;
            m_inFlight = false;
            CollectCompletedTransfer();
            if (m_surplus.empty()) {
                // A zero-length packet carries no bytes; a failed transfer ends the read.
                if (!m_readFailed && !Submit())
                    m_readFailed = true;
                // Nothing is delivered in this pass; after a resubmission a later PollRead
                // collects the bytes, while after a failure the read stays at 0 until a new
                // StartRead.
                return 0;
            }
        }
        if (m_surplus.empty())
            return 0;
        // With 100 bytes queued and a read of 64, 64 are delivered and 36 stay. The next read then
        // delivers those 36 at once without submitting a transfer, even if it asked for more.
        const size_t taken = std::min(m_readSize, m_surplus.size());
        std::memcpy(m_readBuffer, m_surplus.data(), taken);
        m_surplus.erase(m_surplus.begin(), m_surplus.begin() + static_cast<ptrdiff_t>(taken));
        // Clearing the buffer marks the read as reported: further polls return 0 until StartRead
        // is called again.
        m_readBuffer = nullptr;
        m_readSize = 0;
        return taken;
    }

    void CancelRead() override
    {
        if (m_inFlight) {
            libusb_cancel_transfer(m_transfer);
            // The transfer owns its buffer until its callback has run; a cancelled transfer
            // completes at once unless the device has gone, so the wait is bounded.
            for (int step = 0; step < 50 && !m_completed; ++step) {
                // 50 steps of at most 100 ms limit the whole wait to about 5 seconds.
                timeval wait{0, 100000};
                libusb_handle_events_timeout_completed(m_context, &wait, &m_completed);
            }
            m_inFlight = false;
            CollectCompletedTransfer();
        }
        m_readBuffer = nullptr;
        m_readSize = 0;
    }

    void Purge() override
    {
        // Cancelling comes first because it may itself add bytes to the surplus, which the clear
        // then discards.
        CancelRead();
        m_surplus.clear();
    }

private:
    EUsbOpenResult OpenDevice(libusb_device* device)
    {
        libusb_device_handle* handle = nullptr;
        if (libusb_open(device, &handle) != 0)
            return EUsbOpenResult::OpenFailed;
        libusb_config_descriptor* config = nullptr;
        // Both endpoints start at -1, so an unreadable configuration or one without interface 0
        // ends in SetupFailed below.
        SUsbBulkEndpoints chosen;
        if (libusb_get_active_config_descriptor(device, &config) == 0) {
            if (config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0) {
                const libusb_interface_descriptor& settings = config->interface[0].altsetting[0];
                std::vector<SUsbEndpoint> endpoints;
                for (int i = 0; i < settings.bNumEndpoints; ++i)
                    endpoints.push_back(
                        {settings.endpoint[i].bEndpointAddress, settings.endpoint[i].bmAttributes});
                chosen = ChooseBulkEndpoints(endpoints.data(), endpoints.size());
            }
            libusb_free_config_descriptor(config);
        }
        // This must precede the claim, which is when libusb detaches a kernel driver. The result
        // is ignored because some platforms do not support it, and the claim then decides.
        libusb_set_auto_detach_kernel_driver(handle, 1);
        if (chosen.in < 0 || chosen.out < 0 || libusb_claim_interface(handle, 0) != 0) {
            libusb_close(handle);
            return EUsbOpenResult::SetupFailed;
        }
        // The transfer is allocated once and reused by later opens; 0 is the number of isochronous
        // packets, which bulk transfers do not have.
        if (!m_transfer)
            m_transfer = libusb_alloc_transfer(0);
        if (!m_transfer) {
            libusb_release_interface(handle, 0);
            libusb_close(handle);
            return EUsbOpenResult::SetupFailed;
        }
        m_device = handle;
        m_inEndpoint = static_cast<uint8_t>(chosen.in);
        m_outEndpoint = static_cast<uint8_t>(chosen.out);
        // Bytes and the gone mark of an earlier connection must not carry over to this one.
        m_surplus.clear();
        m_gone = false;
        return EUsbOpenResult::Opened;
    }

    bool Submit()
    {
        // The flag is cleared before submitting, because the callback sets it through user_data
        // and PollRead would otherwise take an old completion for the new one. The final 0 in the
        // fill call means no timeout.
        m_completed = 0;
        libusb_fill_bulk_transfer(m_transfer, m_device, m_inEndpoint, m_transferBuffer, kTransferSize,
                                  &CLibUsbBulkPipes::TransferDone, &m_completed, 0);
        const int submitted = libusb_submit_transfer(m_transfer);
        if (submitted == LIBUSB_ERROR_NO_DEVICE)
            m_gone = true;
        if (submitted != 0)
            return false;
        m_inFlight = true;
        return true;
    }

    void CollectCompletedTransfer()
    {
        // The length is looked at before the status, since a cancelled or failed transfer can
        // still have brought bytes.
        if (m_transfer->actual_length > 0)
            m_surplus.insert(m_surplus.end(), m_transferBuffer, m_transferBuffer + m_transfer->actual_length);
        if (m_transfer->status != LIBUSB_TRANSFER_COMPLETED &&
            m_transfer->status != LIBUSB_TRANSFER_CANCELLED)
            m_readFailed = true;
        if (m_transfer->status == LIBUSB_TRANSFER_NO_DEVICE)
            m_gone = true;
    }

    // Runs inside libusb's event handling, so it only raises the flag; the bytes are collected
    // afterwards by PollRead or CancelRead.
    static void LIBUSB_CALL TransferDone(libusb_transfer* transfer)
    {
        *static_cast<int*>(transfer->user_data) = 1;
    }

    libusb_context* m_context = nullptr;
    libusb_device_handle* m_device = nullptr;
    uint8_t m_inEndpoint = 0;
    uint8_t m_outEndpoint = 0;
    libusb_transfer* m_transfer = nullptr;
    uint8_t m_transferBuffer[kTransferSize] = {};
    int m_completed = 0;
    bool m_inFlight = false;
    bool m_readFailed = false;
    bool m_gone = false;  // the device went away while open
    uint8_t* m_readBuffer = nullptr;
    size_t m_readSize = 0;
    std::vector<uint8_t> m_surplus;  // bytes received and not yet delivered, in arrival order
};

}  // namespace

SUsbBulkEndpoints ChooseBulkEndpoints(const SUsbEndpoint* endpoints, size_t count)
{
    SUsbBulkEndpoints chosen;
    for (size_t i = 0; i < count; ++i) {
        if ((endpoints[i].attributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK)
            continue;
        // Direction comes from the top address bit and the first match keeps its slot: bulk
        // endpoints 0x81, 0x02, 0x83 give in = 0x81 and out = 0x02.
        int& slot = (endpoints[i].address & LIBUSB_ENDPOINT_IN) ? chosen.in : chosen.out;
        if (slot < 0)
            slot = endpoints[i].address;
    }
    return chosen;
}

std::unique_ptr<IUsbBulkPipes> CreateLibUsbBulkPipes() { return std::make_unique<CLibUsbBulkPipes>(); }
