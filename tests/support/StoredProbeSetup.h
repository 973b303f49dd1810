#pragma once
// Stored setups of the sample CPUs on the simulated probe at 127.0.0.1, as the System Setup
// dialog writes them into the profile; and the two programs of the two-core tests.

#include "shell/core/ProfileStore.h"

#include <cstdint>

// A big-endian sample CPU (4Big unless another is named) on the board's probe.
inline void WriteBigEndianProbeSetup(CProfileStore& profile, uint16_t port, const char* cpu = "4Big")
{
    profile.WriteString("Setup", "EtherAddress", "0100007F");
    profile.WriteInt("Setup", "EtherPort", port);
    profile.WriteString("Setup", "Type", cpu);
    profile.WriteInt("Setup", "Endian", 1);
    profile.WriteString("Setup", "KeyCode", "0000000000000000");
    profile.WriteString("Setup", "KeyCodeHigh", "0000000000000000");
    profile.WriteInt("Setup", "JTAGClock", 0);
    profile.WriteInt("Setup", "SystemClock", 33333333);
}

// The two-core sample CPU (4ADual), one program per core.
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
