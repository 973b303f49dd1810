/*
 * Builds the version texts of the about box and the splash window, both by way of
 * FormatVersionWord, which turns a packed word into four numbers.
 */
#include "shell/core/VersionText.h"

namespace {

// Nibbles above 9 are not refused: 0x1F gives 1 x 10 + 15 = 25.
unsigned NibbleNumber(uint32_t version, int shift)
{
    const uint32_t byte = (version >> shift) & 0xFF;
    return (byte >> 4) * 10 + (byte & 0x0F);
}

}  // namespace

std::string FormatVersionWord(uint32_t version)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        text += std::to_string(NibbleNumber(version, shift));
        if (shift > 0)
            text += '.';
    }
    return text;
}

std::string BuildAboutVersionText(uint32_t programVersion, uint32_t probeVersion)
{
    std::string text = "<Version Information>\n";
    text += " PC Application\t:" + FormatVersionWord(programVersion) + "\n";
    if (probeVersion == 0)
        text += " Linkage Monitor\t:None\n";
    else
        text += " Linkage Monitor\t:" + FormatVersionWord(probeVersion) + "\n";
    return text;
}

std::string BuildSplashVersionText(uint32_t programVersion)
{
    return "Tevrin Version " + FormatVersionWord(programVersion);
}
