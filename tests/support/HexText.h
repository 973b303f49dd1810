#pragma once
// Eight upper-case hexadecimal digits, as the panes and the logs show addresses and registers.

#include <cstdint>
#include <cstdio>
#include <string>

inline std::string Hex8(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}
