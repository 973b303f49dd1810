/*
 * Keeps the table of operations through which the program reaches the probe, and switches it
 * between two USB transports and TCP. The table starts with stubs that act as a closed link,
 * except for Open, which tries the installers in order and leaves the first transport that opens
 * in place. The address, USB id and library name are kept apart from the table, so switching
 * transports does not change them.
 */
#include "probe/Transport.h"

#include "foundation/Error.h"
#include "foundation/Thread.h"
#include "probe/TransportInternal.h"

#include <arpa/inet.h>

namespace {

void CloseNothing() { }
bool NothingOpen() { return false; }
uint32_t WriteNothing(const uint8_t*, uint32_t) { return 0; }
uint32_t ReadNothingAvailable(uint8_t*, uint32_t) { return 0; }
// Nothing arrives on a link that was never opened: the wait takes its whole time.
bool WaitNothingReadable(uint32_t timeoutMs)
{
    SleepMilliseconds(timeoutMs);
    return false;
}
// Reading from a link that was never opened is a link out of step.
void ReadFromNothing(uint8_t*, uint32_t, uint32_t) { throw CError(ERR_LINK_ERROR); }
void PurgeNothing() { }

constexpr SProbeTransport kStartUpTransport = {
    AutoOpenTransport,   CloseNothing,    NothingOpen,     WriteNothing, ReadNothingAvailable,
    WaitNothingReadable, ReadFromNothing, ReadFromNothing, PurgeNothing, ETransportKind::WinUsb,
};

SEtherAddress etherAddress = {htonl(kDefaultEtherAddressHostOrder), kDefaultEtherPort};
uint32_t probeUsbId = kDefaultProbeUsbId;

// A function-local static is built on first use, so the name is ready even for a call made during
// static initialization.
std::string& UsbDllLibraryName()
{
    static std::string name = kDefaultUsbDllLibraryName;
    return name;
}

}  // namespace

SProbeTransport ProbeTransport = kStartUpTransport;

STransportOrder TransportOrder = {{InstallWinUsbTransport, InstallUsbDllTransport, InstallEtherTransport}};

const char* const kDefaultUsbDllLibraryName = "kw_mvsh_2XX.so";

ETransportKind GetTransportKind() { return ProbeTransport.kind; }

void InstallWinUsbTransport()
{
    FreeUsbDllLibrary();
    SetWinUsbOperations(ProbeTransport);
    ProbeTransport.kind = ETransportKind::WinUsb;
}

void InstallUsbDllTransport()
{
    FreeWinUsbLibrary();
    SetUsbDllOperations(ProbeTransport);
    ProbeTransport.kind = ETransportKind::UsbDll;
}

void InstallEtherTransport()
{
    FreeWinUsbLibrary();
    FreeUsbDllLibrary();
    SetEtherOperations(ProbeTransport);
    ProbeTransport.kind = ETransportKind::Ether;
}

// Each installer overwrites ProbeTransport.Open, so the call in the loop reaches that transport's
// own Open and does not recurse. Only CError moves on to the next transport; any other exception
// leaves at once with the current one installed.
void AutoOpenTransport()
{
    CError lastError(ERR_ETHER_OPEN);
    for (auto install : TransportOrder.install) {
        install();
        try {
            ProbeTransport.Open();
            return;
        } catch (const CError& error) {
            lastError = error;
        }
    }
    // The last transport's other operations stay installed; the next open starts the order again.
    ProbeTransport.Open = AutoOpenTransport;
    throw lastError;
}

// Releasing comes before the table is replaced. TransportOrder, the address, the USB id and the
// library name keep their values.
void ResetProbeTransport()
{
    ReleaseProbeTransports();
    ProbeTransport = kStartUpTransport;
}

void ReleaseProbeTransports()
{
    FreeWinUsbLibrary();
    FreeUsbDllLibrary();
    CloseEtherConnection();
}

void SetEtherAddress(const SEtherAddress& address) { etherAddress = address; }

void SetEtherAddress(uint32_t address, uint32_t port) { etherAddress = {address, port}; }

// The pointer refers to the live setting, so a later SetEtherAddress shows through it.
const SEtherAddress* GetEtherAddress() { return &etherAddress; }

void SetProbeUsbId(uint32_t vendorAndProductId) { probeUsbId = vendorAndProductId; }

uint32_t GetProbeUsbId() { return probeUsbId; }

void SetUsbDllLibraryName(const std::string& name) { UsbDllLibraryName() = name; }

const std::string& GetUsbDllLibraryName() { return UsbDllLibraryName(); }
