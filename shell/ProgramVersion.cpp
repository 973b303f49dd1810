#include "shell/ProgramVersion.h"

uint32_t GetProgramVersion()
{
    return (uint32_t{TEVRIN_VERSION_MAJOR & 0xFF} << 24) | (uint32_t{TEVRIN_VERSION_MINOR & 0xFF} << 16) |
        (uint32_t{TEVRIN_VERSION_PATCH & 0xFF} << 8) | uint32_t{TEVRIN_VERSION_TWEAK & 0xFF};
}
