#pragma once
// The two-core sample CPU (4ADual) on the simulated probe at 127.0.0.1: its stored setup, one
// program per core, as the System Setup dialog writes it into the profile, and the two programs.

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

// One program per core, side by side in the shared memory, each looping on its own lines.
struct SDualCoreProgram {
    const char* name;
    uint32_t address;
    const char* text;
};

constexpr SDualCoreProgram kDualCorePrograms[2] = {
    {"core0", 0x8C001000,
     "volatile int counter0;\n"
     "int main(void)\n"
     "{\n"
     "    for (;;) {\n"
     "        counter0++;\n"
     "        counter0 += 2;\n"
     "    }\n"
     "}\n"},
    {"core1", 0x8C101000,
     "volatile int counter1;\n"
     "\n"
     "\n"
     "int main(void)\n"
     "{\n"
     "    for (;;) {\n"
     "        counter1 += 3;\n"
     "        counter1 ^= 5;\n"
     "        counter1--;\n"
     "    }\n"
     "}\n"},
};
