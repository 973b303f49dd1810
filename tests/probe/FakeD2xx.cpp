// A stand-in for the probe maker's USB driver library, built as a shared library for the tests:
// it exports the FT_* entry points and answers from a script the test sets up. Built a second time
// without its last entry point to stand for an incomplete library.

#include "FakeD2xx.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <vector>

// Unmangled names let a loader look the calls up by name at run time, and default visibility keeps
// them exported even when the library is built with hidden symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using FtStatus = uint32_t;
// Zero is needed here: entry points that test the result of Enter() as a condition go on only when
// it is zero.
constexpr FtStatus kOk = 0;
constexpr FtStatus kIoError = 4;
constexpr FtStatus kInvalidHandle = 1;

struct SDevice {
    uint32_t id;
    bool open = false;
};

// One object holds the whole script, so a reset is a single assignment that cannot miss a field.
struct SState {
    std::vector<SDevice> devices;
    std::set<std::string> failing;
    std::string log;
    std::deque<uint8_t> received;
    std::vector<uint8_t> written;
    void (*responder)(const uint8_t*, uint32_t) = nullptr;
};

SState& State()
{
    static SState state;
    return state;
}

// A handle is the device's index plus one.
SDevice* DeviceOf(void* handle)
{
    // The first device's handle is 1 and gives devices[0]; 0 is a null handle. Once the device is
    // closed, or a reset has emptied the list, the same handle gives null.
    const auto index = reinterpret_cast<uintptr_t>(handle);
    SState& state = State();
    if (index == 0 || index > state.devices.size() || !state.devices[index - 1].open)
        return nullptr;
    // This points into the vector, so it holds only until a device is added or the state is reset.
    return &state.devices[index - 1];
}

// Logs the call first and looks for a scripted failure afterwards, so a call that fails still
// shows in the log. The failure lasts until the next reset.
FtStatus Enter(const char* name, const std::string& arguments = "")
{
    SState& state = State();
    state.log += name;
    state.log += arguments;
    state.log += '\n';
    return state.failing.count(name) ? kIoError : kOk;
}

std::string Arguments(std::initializer_list<uint32_t> values)
{
    std::string text = "(";
    for (uint32_t value : values) {
        // A length above 1 means a value already follows the bracket: {300, 200} gives "(300,200)"
        // and {7} gives "(7)".
        if (text.size() > 1)
            text += ',';
        text += std::to_string(value);
    }
    return text + ')';
}

}  // namespace

FAKE_EXPORT void FakeD2xxReset() { State() = SState(); }

FAKE_EXPORT void FakeD2xxAddDevice(uint32_t id) { State().devices.push_back({id}); }

FAKE_EXPORT void FakeD2xxFailCall(const char* name) { State().failing.insert(name); }

// The text belongs to the state: a later logged call or a reset can move or free it, so a caller
// that wants to keep it must copy it.
FAKE_EXPORT const char* FakeD2xxCallLog() { return State().log.c_str(); }

FAKE_EXPORT uint32_t FakeD2xxOpenHandles()
{
    const auto& devices = State().devices;
    return static_cast<uint32_t>(
        std::count_if(devices.begin(), devices.end(), [](const SDevice& d) { return d.open; }));
}

FAKE_EXPORT void FakeD2xxQueueReceived(const uint8_t* data, uint32_t count)
{
    State().received.insert(State().received.end(), data, data + count);
}

FAKE_EXPORT void FakeD2xxSetResponder(void (*responder)(const uint8_t*, uint32_t))
{
    State().responder = responder;
}

// The return value is the full count, so a result above maximum shows that the copy was cut: with
// 10 bytes written and a maximum of 4, it copies 4 and returns 10. Bytes add up until a reset;
// FT_Purge leaves them alone.
FAKE_EXPORT uint32_t FakeD2xxWritten(uint8_t* buffer, uint32_t maximum)
{
    const auto& written = State().written;
    std::memcpy(buffer, written.data(), std::min<size_t>(maximum, written.size()));
    return static_cast<uint32_t>(written.size());
}

FAKE_EXPORT FtStatus FT_ListDevices(void* argument1, void* argument2, uint32_t flags)
{
    // Pointers are logged as 0 or 1 for null or not, which keeps the log the same from run to run.
    if (const FtStatus status = Enter("FT_ListDevices", Arguments({argument2 != nullptr, flags})))
        return status;
    *static_cast<uint32_t*>(argument1) = static_cast<uint32_t>(State().devices.size());
    return kOk;
}

FAKE_EXPORT FtStatus FT_Open(int index, void** handle)
{
    if (const FtStatus status = Enter("FT_Open", Arguments({static_cast<uint32_t>(index)})))
        return status;
    auto& devices = State().devices;
    // A device that is already open is refused like an index that does not exist, so a leaked
    // handle shows up as a failed second open.
    if (index < 0 || static_cast<size_t>(index) >= devices.size() || devices[index].open)
        return kIoError;
    devices[index].open = true;
    *handle = reinterpret_cast<void*>(static_cast<uintptr_t>(index) + 1);
    return kOk;
}

FAKE_EXPORT FtStatus FT_Close(void* handle)
{
    SDevice* device = DeviceOf(handle);
    // The result of Enter() is not used: whether the close succeeds depends on the handle alone.
    // The first device is logged as "(1)".
    Enter("FT_Close", Arguments({static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle))}));
    if (!device)
        return kInvalidHandle;
    device->open = false;
    return kOk;
}

FAKE_EXPORT FtStatus FT_GetDeviceInfo(void* handle, uint32_t* type, uint32_t* id, char* serialNumber,
                                      char* description, void* reserved)
{
    if (const FtStatus status = Enter("FT_GetDeviceInfo", Arguments({reserved != nullptr})))
        return status;
    SDevice* device = DeviceOf(handle);
    if (!device)
        return kInvalidHandle;
    *type = 5;
    *id = device->id;
    // The full sizes the caller promises: 16 and 64 bytes.
    std::memset(serialNumber, 'S', 15);
    serialNumber[15] = 0;
    std::memset(description, 'D', 63);
    description[63] = 0;
    return kOk;
}

FAKE_EXPORT FtStatus FT_ResetDevice(void*) { return Enter("FT_ResetDevice"); }

FAKE_EXPORT FtStatus FT_SetTimeouts(void*, uint32_t readMs, uint32_t writeMs)
{
    return Enter("FT_SetTimeouts", Arguments({readMs, writeMs}));
}

FAKE_EXPORT FtStatus FT_SetUSBParameters(void*, uint32_t inSize, uint32_t outSize)
{
    return Enter("FT_SetUSBParameters", Arguments({inSize, outSize}));
}

FAKE_EXPORT FtStatus FT_GetLatencyTimer(void*, uint8_t* latency)
{
    *latency = 16;
    // The latency is stored before this, so the caller gets a value even when the call is scripted
    // to fail.
    return Enter("FT_GetLatencyTimer");
}

FAKE_EXPORT FtStatus FT_SetLatencyTimer(void*, uint8_t latency)
{
    return Enter("FT_SetLatencyTimer", Arguments({latency}));
}

FAKE_EXPORT FtStatus FT_Purge(void*, uint32_t mask)
{
    if (const FtStatus status = Enter("FT_Purge", Arguments({mask})))
        return status;
    // Only bit 0 has an effect: masks 1 and 3 drop the waiting bytes, mask 2 keeps them.
    if (mask & 1)
        State().received.clear();
    return kOk;
}

// Does not pass through Enter(), so writes are neither logged nor failed by FakeD2xxFailCall. A
// valid handle takes the whole count.
FAKE_EXPORT FtStatus FT_Write(void* handle, void* data, uint32_t count, uint32_t* written)
{
    *written = 0;
    if (!DeviceOf(handle))
        return kInvalidHandle;
    SState& state = State();
    const auto* bytes = static_cast<const uint8_t*>(data);
    state.written.insert(state.written.end(), bytes, bytes + count);
    *written = count;
    // Runs inside the write, so a reply that the responder queues is ready to read when FT_Write
    // returns.
    if (state.responder)
        state.responder(bytes, count);
    return kOk;
}

FAKE_EXPORT FtStatus FT_GetQueueStatus(void* handle, uint32_t* queued)
{
    if (!DeviceOf(handle))
        return kInvalidHandle;
    // Not logged: the transport polls it; failing, it stands for an unplugged device.
    if (State().failing.count("FT_GetQueueStatus"))
        return kIoError;
    *queued = static_cast<uint32_t>(State().received.size());
    return kOk;
}

FAKE_EXPORT FtStatus FT_Read(void* handle, void* buffer, uint32_t count, uint32_t* read)
{
    *read = 0;
    if (!DeviceOf(handle))
        return kInvalidHandle;
    auto& received = State().received;
    auto* bytes = static_cast<uint8_t*>(buffer);
    // Never waits: with 3 bytes queued and a count of 5, it delivers 3, sets *read to 3 and still
    // reports success.
    while (*read < count && !received.empty()) {
        bytes[(*read)++] = received.front();
        received.pop_front();
    }
    return kOk;
}

// The EEPROM calls: present, never called by the link.
FAKE_EXPORT FtStatus FT_ReadEE() { return Enter("FT_ReadEE"); }
FAKE_EXPORT FtStatus FT_WriteEE() { return Enter("FT_WriteEE"); }
FAKE_EXPORT FtStatus FT_EraseEE() { return Enter("FT_EraseEE"); }
FAKE_EXPORT FtStatus FT_EE_Read() { return Enter("FT_EE_Read"); }
FAKE_EXPORT FtStatus FT_EE_Program() { return Enter("FT_EE_Program"); }
FAKE_EXPORT FtStatus FT_EE_ProgramEx() { return Enter("FT_EE_ProgramEx"); }
FAKE_EXPORT FtStatus FT_EE_UASize() { return Enter("FT_EE_UASize"); }
FAKE_EXPORT FtStatus FT_EE_UAWrite() { return Enter("FT_EE_UAWrite"); }
#ifndef FAKE_D2XX_INCOMPLETE
FAKE_EXPORT FtStatus FT_EE_UARead() { return Enter("FT_EE_UARead"); }
#endif
