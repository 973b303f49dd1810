#pragma once
// The version texts of the about box and the splash window. A version word holds four bytes,
// most significant first (major, minor, build, revision); each byte is shown as the decimal
// number high nibble x 10 + low nibble, so 0x12 shows as 12 and 0x0C as 12 too.

#include <cstdint>
#include <string>

// "a.b.c.d" of the four bytes.
std::string FormatVersionWord(uint32_t version);
// The about box: the program's version and the probe monitor's, "None" when no probe answered
// (version 0).
std::string BuildAboutVersionText(uint32_t programVersion, uint32_t probeVersion);
// The splash window: "Tevrin Version a.b.c.d".
std::string BuildSplashVersionText(uint32_t programVersion);
