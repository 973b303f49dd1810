// The transport over the probe's own USB bulk pipes. ReadAvailable, which must not wait, keeps one
// read outstanding into a 4096-byte staging buffer and hands its bytes out as they are asked for.

#include "foundation/Error.h"
#include "foundation/Thread.h"
#include "probe/Transport.h"
#include "probe/TransportInternal.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr uint32_t kStagingSize = 4096;
constexpr uint32_t kWriteTimeoutMs = 3000;
// The pause between two looks at a pipe while a caller waits for a reply.
constexpr uint32_t kPollPauseUs = 100;

struct SStaging {
    uint8_t buffer[kStagingSize];
    bool pending = false;  // a staging read is outstanding (or its bytes are not all taken)
    uint32_t staged = 0;   // bytes in the buffer not yet taken
    uint32_t offset = 0;   // where the next byte is taken
};

struct SWinUsbState {
    UsbBulkPipesFactory factory;
    std::unique_ptr<IUsbBulkPipes> pipes;
    SStaging staging;
};

SWinUsbState& State()
{
    static SWinUsbState state;
    return state;
}

void ClearStaging(SStaging& staging)
{
    staging.pending = false;
    staging.staged = 0;
    staging.offset = 0;
}

void TakeStaged(SStaging& staging, uint8_t* buffer, uint32_t count)
{
    std::memcpy(buffer, staging.buffer + staging.offset, count);
    staging.offset += count;
    staging.staged -= count;
    if (staging.staged == 0)
        staging.pending = false;
}

void OpenWinUsbTransport()
{
    SWinUsbState& state = State();
    if (state.pipes && state.pipes->IsOpen())
        return;
    if (!state.pipes)
        state.pipes = state.factory ? state.factory() : CreateLibUsbBulkPipes();
    const uint32_t id = GetProbeUsbId();
    switch (state.pipes->Open(static_cast<uint16_t>(id >> 16), static_cast<uint16_t>(id))) {
    case EUsbOpenResult::Opened: break;
    case EUsbOpenResult::NotFound: throw CError(ERR_USB_DRIVER_NOT_FOUND);
    case EUsbOpenResult::OpenFailed: throw CError(ERR_USB_OPEN);
    case EUsbOpenResult::SetupFailed: throw CError(ERR_USB_SETUP);
    }
    ClearStaging(state.staging);
}

void CloseWinUsb()
{
    SWinUsbState& state = State();
    if (state.pipes)
        state.pipes->Close();
    ClearStaging(state.staging);
}

bool IsWinUsbOpen()
{
    const SWinUsbState& state = State();
    return state.pipes && state.pipes->IsOpen();
}

uint32_t WriteWinUsb(const uint8_t* data, uint32_t count)
{
    SWinUsbState& state = State();
    if (!IsWinUsbOpen())
        return 0;
    return static_cast<uint32_t>(state.pipes->Write(data, count, kWriteTimeoutMs));
}

// Keeps the staging read going and returns the bytes staged and not yet taken.
uint32_t StageArrivedBytes()
{
    SWinUsbState& state = State();
    SStaging& staging = state.staging;
    if (!IsWinUsbOpen())
        return 0;
    if (!staging.pending) {
        staging.staged = 0;
        if (!state.pipes->StartRead(staging.buffer, kStagingSize))
            return 0;
        staging.offset = 0;
        staging.pending = true;
        staging.staged = static_cast<uint32_t>(state.pipes->PollRead());
    } else if (staging.offset == 0 && staging.staged == 0) {
        staging.staged = static_cast<uint32_t>(state.pipes->PollRead());
    }
    return staging.staged;
}

// Whether the open device has gone: nothing will ever arrive again.
bool IsWinUsbGone()
{
    const SWinUsbState& state = State();
    return IsWinUsbOpen() && state.pipes->IsDeviceGone();
}

uint32_t ReadWinUsbAvailable(uint8_t* buffer, uint32_t maximum)
{
    SStaging& staging = State().staging;
    if (StageArrivedBytes() == 0) {
        // A device that has gone is reported (after what it delivered), so that a wait with no
        // time limit of its own (a run waiting for its stop) ends.
        if (IsWinUsbGone())
            throw CError(ERR_USB_RECEIVE);
        return 0;
    }
    const uint32_t taken = staging.staged >= maximum ? maximum : staging.staged;
    TakeStaged(staging, buffer, taken);
    return taken;
}

// The bulk pipes offer no blocking wait: the staging read is polled in short sleeps.
bool WaitWinUsbReadable(uint32_t timeoutMs)
{
    const CStopwatch stopwatch;
    for (;;) {
        // A device that has gone: the following ReadAvailable reports it at once.
        if (StageArrivedBytes() > 0 || IsWinUsbGone())
            return true;
        if (stopwatch.GetElapsed() >= timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(kPollPauseUs));
    }
}

void ReadWinUsbPending(uint8_t* buffer, uint32_t count, uint32_t)
{
    SStaging& staging = State().staging;
    if (staging.staged < count)
        throw CError(ERR_USB_RECEIVE);
    TakeStaged(staging, buffer, count);
}

void ReadWinUsbExact(uint8_t* buffer, uint32_t count, uint32_t timeoutMs)
{
    SWinUsbState& state = State();
    SStaging& staging = state.staging;
    if (!IsWinUsbOpen())
        throw CError(ERR_USB_RECEIVE);

    // Bytes a status poll staged come first: they arrived before anything read from now on.
    uint32_t received = 0;
    if (staging.pending && staging.offset == 0 && staging.staged == 0)
        staging.staged = static_cast<uint32_t>(state.pipes->PollRead());
    if (staging.staged > 0) {
        received = staging.staged < count ? staging.staged : count;
        TakeStaged(staging, buffer, received);
        if (received == count)
            return;
    }
    // A staging read still outstanding would swallow the reply; end it (what it has caught
    // stays first in line for the next read).
    if (staging.pending) {
        state.pipes->CancelRead();
        ClearStaging(staging);
    }

    if (!state.pipes->StartRead(buffer + received, count - received))
        throw CError(ERR_USB_RECEIVE);
    CTimeout timeout(timeoutMs);
    while (!timeout.IsExpired()) {
        const uint32_t arrived = static_cast<uint32_t>(state.pipes->PollRead());
        if (arrived == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(kPollPauseUs));
            continue;
        }
        received += arrived;
        if (received >= count)
            return;
        if (!state.pipes->StartRead(buffer + received, count - received))
            throw CError(ERR_USB_RECEIVE);
    }
    // No read may stay outstanding into the caller's buffer once the caller has gone.
    state.pipes->CancelRead();
    throw CError(ERR_TARGET_TIMEOUT, 17);
}

void PurgeWinUsb()
{
    SWinUsbState& state = State();
    if (state.pipes)
        state.pipes->Purge();
    // The aborted staging read will never complete: the next ReadAvailable starts a new one.
    ClearStaging(state.staging);
}

}  // namespace

void SetWinUsbOperations(SProbeTransport& transport)
{
    transport.Open = OpenWinUsbTransport;
    transport.Close = CloseWinUsb;
    transport.IsOpen = IsWinUsbOpen;
    transport.Write = WriteWinUsb;
    transport.ReadAvailable = ReadWinUsbAvailable;
    transport.WaitReadable = WaitWinUsbReadable;
    transport.ReadPending = ReadWinUsbPending;
    transport.ReadExact = ReadWinUsbExact;
    transport.Purge = PurgeWinUsb;
}

void FreeWinUsbLibrary()
{
    SWinUsbState& state = State();
    ClearStaging(state.staging);
    state.pipes.reset();
}

void SetUsbBulkPipesFactory(UsbBulkPipesFactory factory)
{
    SWinUsbState& state = State();
    state.pipes.reset();
    ClearStaging(state.staging);
    state.factory = std::move(factory);
}
