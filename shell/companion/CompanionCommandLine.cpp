/*
 * Turns the two line structures into argument lists for the companion programs. Each list starts
 * with fields in a fixed order that are always present, followed by optional ones marked by a
 * prefix such as CMD: or KF:. Leaving out or moving a fixed field would shift the meaning of those
 * after it.
 */
#include "shell/companion/CompanionCommandLine.h"

#include <cinttypes>
#include <cstdio>

namespace {

// Zero-padded upper-case digits: 31 becomes 0x0000001F, which with its end mark takes 11 of the 16
// characters.
std::string Hex32(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08" PRIX32, value);
    return text;
}

std::string Hex64(uint64_t value)
{
    char text[20];
    std::snprintf(text, sizeof text, "%016" PRIX64, value);
    return text;
}

// Each half is padded to 16 digits, so the low half always starts at digit 17, even when the high
// half is 0.
std::string KeyCodeText(const SCompanionKeyCode& keyCode) { return Hex64(keyCode.high) + Hex64(keyCode.low); }

// The module-file maker reads a token with blanks only between double quotes.
std::string QuotedWhenBlank(const std::string& field)
{
    return field.find_first_of(" \t") == std::string::npos ? field : "\"" + field + "\"";
}

}  // namespace

// Fields are joined as they are, so one that holds a blank can no longer be told apart in the
// text; the argument list keeps it whole.
std::string SCompanionCommand::Text() const
{
    std::string text;
    for (const std::string& argument : arguments) {
        if (!text.empty())
            text += ' ';
        text += argument;
    }
    return text;
}

std::vector<std::string> BuildFlashWriterArguments(const SFlashWriterLine& line)
{
    std::vector<std::string> fields{
        "-AUTO:" + line.windowClass, std::to_string(line.linkKind), line.imagePath,
        "SH" + line.cpuName,         line.bigEndian ? "1" : "0",    std::to_string(line.jtagClockIndex),
    };
    // The two key codes appear together or not at all.
    if (line.withKeyCodes) {
        fields.push_back("KEY1:" + KeyCodeText(line.linkedKeyCode));
        fields.push_back("KEY2:" + KeyCodeText(line.setupKeyCode));
    }
    if (!line.commandFileName.empty())
        fields.push_back("CMD:" + line.commandFileName);
    // A flag decides rather than the value, so a clock of 0 can still be written.
    if (line.withSystemClock)
        fields.push_back("SYSCLOCK:" + std::to_string(line.systemClock));
    return fields;
}

std::vector<std::string> BuildModuleMakerArguments(const SModuleMakerLine& line)
{
    // Twelve fixed fields. The quotes go round the whole CPU field, prefix included: the name "X
    // Y" becomes "SHX Y" with its quotes.
    std::vector<std::string> fields{
        "-AUTO:" + line.windowClass, Hex32(line.bootOptions),
        Hex32(line.cpuIdentity[0]),  Hex32(line.cpuIdentity[1]),
        Hex32(line.cpuIdentity[2]),  std::to_string(line.breakKind),
        line.bigEndian ? "1" : "0",  std::to_string(line.jtagClockIndex),
        line.twoCores ? "1" : "0",   QuotedWhenBlank("SH" + line.cpuName),
        line.monitorImageName,       line.programImageName,
    };
    if (line.withClocks) {
        fields.push_back("SC:" + std::to_string(line.systemClock));
        fields.push_back("PM:" + std::to_string(line.pllMultiplier));
    }
    if (!line.keyCodeFileName.empty())
        fields.push_back("KF:" + line.keyCodeFileName);
    if (!line.commandFile1Name.empty())
        fields.push_back("CF1:" + line.commandFile1Name);
    if (!line.commandFile2Name.empty())
        fields.push_back("CF2:" + line.commandFile2Name);
    if (!line.programImage2Name.empty())
        fields.push_back("MF2:" + line.programImage2Name);
    return fields;
}
