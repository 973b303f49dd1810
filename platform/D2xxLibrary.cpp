/*
 * Loads the USB driver library at run time and fills a table of function pointers from its
 * exports. Loading is all or nothing: one missing name frees the library and leaves the table
 * null. The pointers are usable only between a successful Load and Free.
 */
#include "platform/D2xxLibrary.h"

// Load assigns by index: names 0 to 12 go to typed slots, 13 to 21 to Unused. Reordering them here
// alone would bind wrong functions.
const char* const kD2xxEntryPointNames[kD2xxEntryPointCount] = {
    "FT_ListDevices",
    "FT_Open",
    "FT_Close",
    "FT_GetDeviceInfo",
    "FT_ResetDevice",
    "FT_SetTimeouts",
    "FT_SetUSBParameters",
    "FT_GetLatencyTimer",
    "FT_SetLatencyTimer",
    "FT_Purge",
    "FT_Write",
    "FT_GetQueueStatus",
    "FT_Read",
    "FT_ReadEE",
    "FT_WriteEE",
    "FT_EraseEE",
    "FT_EE_Read",
    "FT_EE_Program",
    "FT_EE_ProgramEx",
    "FT_EE_UASize",
    "FT_EE_UAWrite",
    "FT_EE_UARead",
};

namespace {

template <typename Proc> void Assign(Proc& slot, void* address) { slot = reinterpret_cast<Proc>(address); }

}  // namespace

ED2xxLoadResult CD2xxLibrary::Load(const std::string& name)
{
    // The name is not compared, so changing libraries takes a Free first.
    if (m_library.IsLoaded())
        return ED2xxLoadResult::Loaded;
    m_missing = nullptr;
    if (!m_library.Load(name))
        return ED2xxLoadResult::LibraryMissing;

    void* addresses[kD2xxEntryPointCount];
    for (int i = 0; i < kD2xxEntryPointCount; ++i) {
        // Addresses gather in a local array, so the table is filled only once all have resolved.
        addresses[i] = m_library.Resolve(kD2xxEntryPointNames[i]);
        if (!addresses[i]) {
            m_missing = kD2xxEntryPointNames[i];
            m_library.Free();
            m_calls = {};
            return ED2xxLoadResult::EntryPointMissing;
        }
    }
    Assign(m_calls.ListDevices, addresses[0]);
    Assign(m_calls.Open, addresses[1]);
    Assign(m_calls.Close, addresses[2]);
    Assign(m_calls.GetDeviceInfo, addresses[3]);
    Assign(m_calls.ResetDevice, addresses[4]);
    Assign(m_calls.SetTimeouts, addresses[5]);
    Assign(m_calls.SetUsbParameters, addresses[6]);
    Assign(m_calls.GetLatencyTimer, addresses[7]);
    Assign(m_calls.SetLatencyTimer, addresses[8]);
    Assign(m_calls.Purge, addresses[9]);
    Assign(m_calls.Write, addresses[10]);
    Assign(m_calls.GetQueueStatus, addresses[11]);
    Assign(m_calls.Read, addresses[12]);
    for (int i = 0; i < 9; ++i)
        m_calls.Unused[i] = addresses[13 + i];
    return ED2xxLoadResult::Loaded;
}

void CD2xxLibrary::Free()
{
    m_library.Free();
    // The old pointers would lead into unloaded code.
    m_calls = {};
}
