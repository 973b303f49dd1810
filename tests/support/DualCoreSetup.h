#pragma once
// The stored setup of the two-core sample CPU (4ADual) on the simulated probe at 127.0.0.1, one
// program per core, as the System Setup dialog writes it into the profile.

#include "shell/core/ProfileStore.h"

#include <cstdint>

inline void WriteDualCoreProbeSetup(CProfileStore& profile, uint16_t port)
{
    profile.WriteString("Setup", "EtherAddress", "0100007F");
    profile.WriteInt("Setup", "EtherPort", port);
    profile.WriteString("Setup", "Type", "4ADual");
    profile.WriteInt("Setup", "Endian", 0);
    profile.WriteString("Setup", "KeyCode", "000000005EC0DE01");
    profile.WriteString("Setup", "KeyCodeHigh", "0000000000000000");
    profile.WriteInt("Setup", "JTAGClock", 0);
    profile.WriteInt("Setup", "SystemClock", 100000000);
    profile.WriteInt("Setup", "SingleProgram", 0);
}
