// The transport over the probe maker's USB driver library, loaded at run time.

#include "foundation/Error.h"
#include "foundation/Thread.h"
#include "platform/D2xxLibrary.h"
#include "probe/Transport.h"
#include "probe/TransportInternal.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// The pause between two looks at the receive queue while a caller waits for a reply.
constexpr uint32_t kPollPauseUs = 100;

// The library with the device held through it. At program exit a device still held is closed
// before the library goes.
struct SUsbDllState {
    CD2xxLibrary library;
    FT_HANDLE device = nullptr;

    ~SUsbDllState() { Free(); }

    void CloseDevice()
    {
        if (device) {
            library.Calls().Close(device);
            device = nullptr;
        }
    }

    void Free()
    {
        CloseDevice();
        library.Free();
    }
};

SUsbDllState& State()
{
    static SUsbDllState state;
    return state;
}

constexpr uint32_t kReadTimeoutSettingMs = 0;
constexpr uint32_t kWriteTimeoutSettingMs = 1000;
constexpr uint32_t kTransferSize = 4096;
constexpr uint8_t kLatencyTimerMs = 2;

void OpenUsbDllTransport()
{
    SUsbDllState& state = State();
    if (state.device)
        return;
    switch (state.library.Load(GetUsbDllLibraryName())) {
    case ED2xxLoadResult::Loaded: break;
    case ED2xxLoadResult::LibraryMissing: throw CError(ERR_USB_DRIVER_NOT_FOUND);
    case ED2xxLoadResult::EntryPointMissing: throw CError(ERR_USB_SETUP);
    }
    const SD2xxEntryPoints& ft = state.library.Calls();

    uint32_t count = 0;
    if (ft.ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY) != FT_OK || count == 0)
        throw CError(ERR_USB_DRIVER_NOT_FOUND);

    for (uint32_t index = 0; index < count; ++index) {
        FT_HANDLE handle = nullptr;
        if (ft.Open(static_cast<int>(index), &handle) != FT_OK)
            continue;
        uint32_t type = 0;
        uint32_t id = 0;
        char serialNumber[kD2xxSerialNumberSize] = {};
        char description[kD2xxDescriptionSize] = {};
        if (ft.GetDeviceInfo(handle, &type, &id, serialNumber, description, nullptr) != FT_OK ||
            id != GetProbeUsbId()) {
            ft.Close(handle);
            continue;
        }
        if (state.device) {
            // Two probes: the link would not know which one it talks to.
            ft.Close(handle);
            state.CloseDevice();
            throw CError(ERR_USB_DRIVER_AMBIGUOUS);
        }
        state.device = handle;
    }
    if (!state.device)
        throw CError(ERR_USB_OPEN);

    uint8_t latency = 0;
    const bool configured = ft.ResetDevice(state.device) == FT_OK &&
        ft.SetTimeouts(state.device, kReadTimeoutSettingMs, kWriteTimeoutSettingMs) == FT_OK &&
        ft.SetUsbParameters(state.device, kTransferSize, 0) == FT_OK &&
        ft.Purge(state.device, FT_PURGE_RX | FT_PURGE_TX) == FT_OK &&
        ft.GetLatencyTimer(state.device, &latency) == FT_OK &&
        ft.SetLatencyTimer(state.device, kLatencyTimerMs) == FT_OK;
    if (!configured) {
        // Not kept: a device held half configured would make the next open report success.
        state.CloseDevice();
        throw CError(ERR_USB_SETUP);
    }
}

void CloseUsbDll() { State().CloseDevice(); }

bool IsUsbDllOpen() { return State().device != nullptr; }

uint32_t WriteUsbDll(const uint8_t* data, uint32_t count)
{
    SUsbDllState& state = State();
    if (!state.device)
        return 0;
    uint32_t written = 0;
    if (state.library.Calls().Write(state.device, const_cast<uint8_t*>(data), count, &written) != FT_OK)
        return 0;
    return std::min(written, count);
}

// The bytes in the receive queue; a failed look means the device has gone (unplugged or broken).
uint32_t QueuedBytes(const SUsbDllState& state, bool* gone = nullptr)
{
    uint32_t queued = 0;
    const bool failed = state.library.Calls().GetQueueStatus(state.device, &queued) != FT_OK;
    if (gone)
        *gone = failed;
    return failed ? 0 : queued;
}

uint32_t ReadQueued(const SUsbDllState& state, uint8_t* buffer, uint32_t count)
{
    uint32_t read = 0;
    if (state.library.Calls().Read(state.device, buffer, count, &read) != FT_OK)
        return 0;
    return std::min(read, count);
}

uint32_t ReadUsbDllAvailable(uint8_t* buffer, uint32_t maximum)
{
    SUsbDllState& state = State();
    if (!state.device || maximum == 0)
        return 0;
    bool gone = false;
    const uint32_t queued = QueuedBytes(state, &gone);
    // A device that has gone is reported, so that a wait with no time limit of its own (a run
    // waiting for its stop) ends.
    if (gone)
        throw CError(ERR_USB_RECEIVE);
    if (queued == 0)
        return 0;
    return ReadQueued(state, buffer, std::min(maximum, queued));
}

// The library offers no wait on its receive queue that this side can use: the queue is polled in
// short sleeps.
bool WaitUsbDllReadable(uint32_t timeoutMs)
{
    SUsbDllState& state = State();
    const CStopwatch stopwatch;
    for (;;) {
        bool gone = false;
        // A device that has gone: the following ReadAvailable reports it at once.
        if (state.device && (QueuedBytes(state, &gone) > 0 || gone))
            return true;
        if (stopwatch.GetElapsed() >= timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(kPollPauseUs));
    }
}

void ReadUsbDllExact(uint8_t* buffer, uint32_t count, uint32_t timeoutMs)
{
    SUsbDllState& state = State();
    if (!state.device)
        throw CError(ERR_TARGET_TIMEOUT, 14);
    uint32_t received = 0;
    const auto takeQueued = [&] {
        const uint32_t queued = QueuedBytes(state);
        if (queued > 0)
            received += ReadQueued(state, buffer + received, std::min(count - received, queued));
    };
    takeQueued();
    if (received >= count)
        return;
    CTimeout timeout(timeoutMs);
    while (!timeout.IsExpired()) {
        const uint32_t before = received;
        takeQueued();
        if (received >= count)
            return;
        if (received == before)
            std::this_thread::sleep_for(std::chrono::microseconds(kPollPauseUs));
    }
    throw CError(ERR_TARGET_TIMEOUT, 14);
}

void PurgeUsbDll()
{
    SUsbDllState& state = State();
    if (state.device)
        state.library.Calls().Purge(state.device, FT_PURGE_RX | FT_PURGE_TX);
}

}  // namespace

void SetUsbDllOperations(SProbeTransport& transport)
{
    transport.Open = OpenUsbDllTransport;
    transport.Close = CloseUsbDll;
    transport.IsOpen = IsUsbDllOpen;
    transport.Write = WriteUsbDll;
    transport.ReadAvailable = ReadUsbDllAvailable;
    transport.WaitReadable = WaitUsbDllReadable;
    transport.ReadPending = ReadUsbDllExact;
    transport.ReadExact = ReadUsbDllExact;
    transport.Purge = PurgeUsbDll;
}

void FreeUsbDllLibrary() { State().Free(); }
