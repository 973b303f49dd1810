#pragma once
// The byte stream to the probe. Three transports offer the same small set of operations: the
// probe's USB bulk pipes (libusb), the probe maker's USB driver library (loaded at run time) and
// TCP. One of them is installed into ProbeTransport; everything above calls only that table.
// At start-up Open is AutoOpenTransport, which tries the three in the order of TransportOrder.
//
// The transports keep no locks: one thread drives the link at a time.

#include "platform/UsbBulkPipes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

enum class ETransportKind : uint32_t {
    UsbDll = 0,  // the maker's USB driver library
    WinUsb = 1,  // the probe's own USB bulk pipes
    Ether = 2,   // TCP
};

struct SProbeTransport {
    // Opens the device or connection; throws CError on failure.
    void (*Open)();
    // Releases it; safe when nothing is open.
    void (*Close)();
    bool (*IsOpen)();
    // The bytes written; fewer than count means failure (the caller raises code 15).
    uint32_t (*Write)(const uint8_t* data, uint32_t count);
    // Takes the bytes that have arrived, at most maximum, without waiting; 0 when nothing has
    // arrived yet. The TCP transport raises its receive error (18) once nothing can arrive any more
    // (the peer closed the connection, the connection broke, the link is closed), after the bytes
    // that arrived before.
    uint32_t (*ReadAvailable)(uint8_t* buffer, uint32_t maximum);
    // Waits at most timeoutMs until ReadAvailable has at least one byte to take, or (TCP) a lost
    // link to report; takes nothing. False on time-out. A transport that cannot tell a lost link
    // waits out the whole time then, so that a caller polling in a loop never spins.
    bool (*WaitReadable)(uint32_t timeoutMs);
    // Takes count bytes that have already arrived, right after ReadAvailable reported the first
    // byte of a reply; transports without a staging buffer read as ReadExact.
    void (*ReadPending)(uint8_t* buffer, uint32_t count, uint32_t timeoutMs);
    // Returns when exactly count bytes are read; throws CError on time-out.
    void (*ReadExact)(uint8_t* buffer, uint32_t count, uint32_t timeoutMs);
    // Discards what is queued in both directions.
    void (*Purge)();
    ETransportKind kind;
};

// The installed transport.
extern SProbeTransport ProbeTransport;

ETransportKind GetTransportKind();

// The installers AutoOpenTransport tries in turn: the USB bulk pipes, the maker's library, TCP.
struct STransportOrder {
    void (*install[3])();
};
extern STransportOrder TransportOrder;

// Each frees the library of the other USB transport (both for TCP), then installs its operations.
void InstallWinUsbTransport();
void InstallUsbDllTransport();
void InstallEtherTransport();

// The initial Open: installs and opens the transports of TransportOrder in turn; the first that
// opens stays installed with its own Open. When all fail, Open is AutoOpenTransport again and the
// CError of the last attempt is thrown.
void AutoOpenTransport();

// Puts the start-up state back: Open = AutoOpenTransport, Close does nothing, nothing is open.
void ResetProbeTransport();

// At program exit: closes whatever device or connection is held and frees both USB libraries.
void ReleaseProbeTransports();

// The probe's network address: IPv4 in network byte order (as inet_addr gives it) and the TCP
// port, of which the low 16 bits are used.
struct SEtherAddress {
    uint32_t address;
    uint32_t port;
};
constexpr uint32_t kDefaultEtherPort = 50000;
// 192.168.1.200: the probe's address until the settings file or the Ether Setup dialog gives another.
constexpr uint32_t kDefaultEtherAddressHostOrder = 0xC0A801C8u;

void SetEtherAddress(const SEtherAddress& address);
void SetEtherAddress(uint32_t address, uint32_t port);
const SEtherAddress* GetEtherAddress();

// The probe's USB identity: vendor id in the high half, product id in the low half, as the
// maker's library reports it; the bulk-pipe transport looks for the same ids.
constexpr uint32_t kDefaultProbeUsbId = 0x12090001u;
void SetProbeUsbId(uint32_t vendorAndProductId);
uint32_t GetProbeUsbId();

// The file name of the maker's USB driver library (a plain name is searched along the dynamic
// loader's path, a name with '/' is a path).
extern const char* const kDefaultUsbDllLibraryName;
void SetUsbDllLibraryName(const std::string& name);
const std::string& GetUsbDllLibraryName();

// Test seam: how the bulk-pipe transport makes its USB device object (null restores libusb).
using UsbBulkPipesFactory = std::function<std::unique_ptr<IUsbBulkPipes>()>;
void SetUsbBulkPipesFactory(UsbBulkPipesFactory factory);
