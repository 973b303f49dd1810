#pragma once
// The probe maker's USB driver library, loaded at run time. It offers a D2XX-style C interface:
// every call returns a status word, 0 on success; the word-sized arguments are 32 bits wide.

#include "platform/SharedLibrary.h"

#include <cstddef>
#include <cstdint>
#include <string>

using FT_STATUS = uint32_t;
using FT_HANDLE = void*;

constexpr FT_STATUS FT_OK = 0;
// FT_ListDevices flag: report only the number of attached devices.
constexpr uint32_t FT_LIST_NUMBER_ONLY = 0x80000000u;
// FT_Purge mask bits.
constexpr uint32_t FT_PURGE_RX = 1;
constexpr uint32_t FT_PURGE_TX = 2;

extern "C" {
using FtListDevicesProc = FT_STATUS (*)(void* argument1, void* argument2, uint32_t flags);
using FtOpenProc = FT_STATUS (*)(int deviceIndex, FT_HANDLE* handle);
using FtCloseProc = FT_STATUS (*)(FT_HANDLE handle);
using FtGetDeviceInfoProc = FT_STATUS (*)(FT_HANDLE handle, uint32_t* deviceType, uint32_t* deviceId,
                                          char* serialNumber, char* description, void* reserved);
using FtResetDeviceProc = FT_STATUS (*)(FT_HANDLE handle);
using FtSetTimeoutsProc = FT_STATUS (*)(FT_HANDLE handle, uint32_t readTimeoutMs, uint32_t writeTimeoutMs);
using FtSetUsbParametersProc = FT_STATUS (*)(FT_HANDLE handle, uint32_t inTransferSize,
                                             uint32_t outTransferSize);
using FtGetLatencyTimerProc = FT_STATUS (*)(FT_HANDLE handle, uint8_t* latencyMs);
using FtSetLatencyTimerProc = FT_STATUS (*)(FT_HANDLE handle, uint8_t latencyMs);
using FtPurgeProc = FT_STATUS (*)(FT_HANDLE handle, uint32_t mask);
using FtWriteProc = FT_STATUS (*)(FT_HANDLE handle, void* data, uint32_t count, uint32_t* written);
using FtGetQueueStatusProc = FT_STATUS (*)(FT_HANDLE handle, uint32_t* queued);
using FtReadProc = FT_STATUS (*)(FT_HANDLE handle, void* buffer, uint32_t count, uint32_t* read);
}

// Sizes of the buffers FT_GetDeviceInfo fills.
constexpr size_t kD2xxSerialNumberSize = 16;
constexpr size_t kD2xxDescriptionSize = 64;

// Every entry point the link requires, in the order they are resolved. The last nine (the EEPROM
// calls) are never called, but a library without them is not accepted as the maker's.
constexpr int kD2xxEntryPointCount = 22;
extern const char* const kD2xxEntryPointNames[kD2xxEntryPointCount];

struct SD2xxEntryPoints {
    FtListDevicesProc ListDevices = nullptr;
    FtOpenProc Open = nullptr;
    FtCloseProc Close = nullptr;
    FtGetDeviceInfoProc GetDeviceInfo = nullptr;
    FtResetDeviceProc ResetDevice = nullptr;
    FtSetTimeoutsProc SetTimeouts = nullptr;
    FtSetUsbParametersProc SetUsbParameters = nullptr;
    FtGetLatencyTimerProc GetLatencyTimer = nullptr;
    FtSetLatencyTimerProc SetLatencyTimer = nullptr;
    FtPurgeProc Purge = nullptr;
    FtWriteProc Write = nullptr;
    FtGetQueueStatusProc GetQueueStatus = nullptr;
    FtReadProc Read = nullptr;
    // FT_ReadEE .. FT_EE_UARead: resolved, not called.
    void* Unused[9] = {};
};

enum class ED2xxLoadResult {
    Loaded,
    LibraryMissing,     // the file does not load
    EntryPointMissing,  // it loads but lacks one of the entry points
};

// The loaded library with its entry points.
class CD2xxLibrary {
public:
    // Loads the library once and resolves every entry point; nothing when it is loaded already.
    // When an entry point is missing the library is freed again.
    ED2xxLoadResult Load(const std::string& name);
    void Free();
    bool IsLoaded() const { return m_library.IsLoaded(); }
    const SD2xxEntryPoints& Calls() const { return m_calls; }
    // The name of the first entry point that did not resolve on the last Load.
    const char* GetMissingEntryPoint() const { return m_missing; }

private:
    CSharedLibrary m_library;
    SD2xxEntryPoints m_calls;
    const char* m_missing = nullptr;
};
