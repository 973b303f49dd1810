/*
 * Turns the joined program arguments into the settings for a module file. CutCommandLine splits
 * the text into tokens; ParseAutoCommandLine then takes the first twelve by position and searches
 * the others by key, converts numbers with ConvertUnsigned and puts the hand-over folder before
 * file names. The result is Empty when there is nothing to read and otherwise stays Error until
 * the last check has passed. Settings may be partly filled on Error, so callers must look at the
 * result first.
 */
#include "modulemaker/AutoCommandLine.h"

#include "foundation/Numbers.h"
#include "foundation/PlainFile.h"

#include <cstdio>

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be local to this file.
const char* const kDefaultStatusWindowClass = "TevrinFrameClass";

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trim(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// A file name the hand-over folder can hold: no folder part, nothing that climbs out of it.
bool IsPlainFileName(const std::string& name)
{
    // Both kinds of slash are refused, and so is an empty name, which makes a key with nothing
    // after it an error.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

// The rest of the first token after index 11 that contains the key, or null.
const std::string* FindOptional(const std::vector<std::string>& tokens, const char* key, std::string& value)
{
    // Indexes 0 to 11 are the fixed fields, so text in them is never taken for an option. When
    // nothing matches, value keeps its old content.
    for (size_t i = 12; i < tokens.size(); ++i) {
        const size_t at = tokens[i].find(key);
        if (at != std::string::npos) {
            value = tokens[i].substr(at + std::char_traits<char>::length(key));
            return &tokens[i];
        }
    }
    return nullptr;
}

// The key-code file: a regular file of at most a line, read whole; its first token is the key code.
bool ReadKeyCodeFile(const std::string& path, std::string* text)
{
    std::FILE* file = OpenRegularFileForReading(path.c_str());
    if (!file)
        return false;
    char buffer[64];
    const size_t count = std::fread(buffer, 1, sizeof buffer, file);
    // End of file is noticed only when the read comes up short, so a file of 63 bytes passes and
    // one that fills the 64-byte buffer is refused.
    const bool whole = !std::ferror(file) && std::feof(file);
    std::fclose(file);
    if (!whole)
        return false;
    *text = Trim(std::string(buffer, count));
    // A file holding nothing but blanks counts as unreadable.
    return !text->empty();
}

}  // namespace

SCommandLineTokens CutCommandLine(const std::string& commandLine)
{
    SCommandLineTokens result;
    const std::string line = Trim(commandLine);
    size_t position = 0;
    while (position < line.size()) {
        while (position < line.size() && IsBlank(line[position]))
            ++position;
        std::string token;
        // A quote counts only at the start of a token, so an option with blanks must be quoted
        // whole: "CF1:a b" is one token, while CF1:"a b" is cut at the blank.
        if (position < line.size() && line[position] == '"') {
            const size_t close = line.find('"', position + 1);
            if (close == std::string::npos) {
                result.unterminatedQuote = true;
                break;
            }
            token = line.substr(position + 1, close - position - 1);
            // When the closing quote ends the line, this lies one past the end, and the loop
            // condition stops there.
            position = close + 2;  // past the closing quote and the character after it
        } else {
            const size_t begin = position;
            while (position < line.size() && !IsBlank(line[position]))
                ++position;
            token = line.substr(begin, position - begin);
        }
        token = Trim(token);
        // An empty pair of quotes therefore ends the cutting, and what follows it is dropped.
        if (token.empty())
            break;
        result.tokens.push_back(std::move(token));
    }
    return result;
}

std::string JoinArguments(int argc, const char* const* argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        // Arguments are copied without adding quotes, so one that contains a blank is later cut in
        // two unless its own text carries the quotes.
        line += argv[i];
    }
    return line;
}

uint32_t ConvertUnsigned(const std::string& text, int base)
{
    size_t at = 0;
    if (base == 16 && text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        at = 2;
    uint64_t value = 0;
    for (; at < text.size(); ++at) {
        const int digit =
            base == 16 ? HexDigitValue(text[at]) : (text[at] >= '0' && text[at] <= '9' ? text[at] - '0' : -1);
        if (digit < 0)
            break;
        // The value is at most 0xFFFFFFFF before this step, so the 64-bit product cannot overflow.
        // In base 16, "100000000" reaches 0x100000000 and returns 0xFFFFFFFF; in base 10, "12ab"
        // stops at 12.
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        if (value > 0xFFFFFFFFull)
            return 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(value);
}

SAutoCommandLine ParseAutoCommandLine(const std::string& commandLine, const std::string& handOverFolder)
{
    SAutoCommandLine parsed;
    const SCommandLineTokens cut = CutCommandLine(commandLine);
    const std::vector<std::string>& tokens = cut.tokens;
    // An unclosed quote right at the start also leaves no tokens, but it counts as an error and
    // not as an empty line.
    if (tokens.empty() && !cut.unterminatedQuote)
        return parsed;
    // Set ahead of the checks, so each early return below reports an error.
    parsed.result = EAutoCommandLine::Error;
    if (tokens.empty() || tokens[0].find("-AUTO:") == std::string::npos)
        return parsed;
    // Taken before the remaining checks, so that a later error is reported to the window class
    // named on the line.
    parsed.statusWindowClass = tokens[0].substr(tokens[0].find(':') + 1);
    if (cut.unterminatedQuote || tokens.size() < 12 || handOverFolder.empty())
        return parsed;

    SModuleSettings& settings = parsed.settings;
    // Number fields do not reject bad text: one without digits becomes 0.
    settings.bootOptions = ConvertUnsigned(tokens[1], 16);
    for (int i = 0; i < 3; ++i)
        settings.cpuId[i] = ConvertUnsigned(tokens[2 + i], 16);
    settings.breakKind = ConvertUnsigned(tokens[5], 10);
    settings.byteOrder = ConvertUnsigned(tokens[6], 10);
    settings.jtagClock = ConvertUnsigned(tokens[7], 10);
    // Any value other than 1 means 0.
    settings.twoCores = ConvertUnsigned(tokens[8], 10) == 1 ? 1 : 0;
    settings.cpuText = tokens[9];
    if (!IsPlainFileName(tokens[10]) || !IsPlainFileName(tokens[11]))
        return parsed;
    settings.monitorImagePath = handOverFolder + tokens[10];
    settings.programImage1Path = handOverFolder + tokens[11];

    std::string value;
    if (FindOptional(tokens, "SC:", value))
        settings.systemClock = ConvertUnsigned(value, 10);
    if (FindOptional(tokens, "PM:", value))
        settings.pllMultiplier = ConvertUnsigned(value, 10);
    // The key code comes in a file of the hand-over folder (KF:), or on a line written by hand (KC:).
    std::string keyCodeText;
    bool keyCodeGiven = false;
    // KF: wins over KC:. A bad name or an unreadable file fails the line and does not fall back to
    // KC:.
    if (FindOptional(tokens, "KF:", value)) {
        if (!IsPlainFileName(value))
            return parsed;
        // Stored before the read, so the caller has the path even when reading fails.
        parsed.keyCodeFilePath = handOverFolder + value;
        if (!ReadKeyCodeFile(parsed.keyCodeFilePath, &keyCodeText))
            return parsed;
        keyCodeGiven = true;
    } else if (FindOptional(tokens, "KC:", value)) {
        keyCodeText = value;
        keyCodeGiven = true;
    }
    if (keyCodeGiven) {
        // The first eight characters form the high half and the next eight the low half:
        // "0123456789ABCDEF" gives 0x01234567 and 0x89ABCDEF, joined to 0x0123456789ABCDEF.
        // Characters after the sixteenth are ignored.
        const uint32_t high = ConvertUnsigned(keyCodeText.substr(0, 8), 16);
        const uint32_t low = keyCodeText.size() > 8 ? ConvertUnsigned(keyCodeText.substr(8, 8), 16) : 0;
        settings.keyCode = (uint64_t{high} << 32) | low;
        settings.keyCodePresent = 1;
    }
    struct SFileKey {
        const char* key;
        std::string SModuleSettings::*path;
        int SModuleSettings::*present;
    };
    // Each row ties a key to the path and the present flag it fills through member pointers, so
    // another optional file needs only a row here and its two settings fields.
    static const SFileKey kFileKeys[] = {
        {"CF1:", &SModuleSettings::commandFile1Path, &SModuleSettings::commandFile1Present},
        {"CF2:", &SModuleSettings::commandFile2Path, &SModuleSettings::commandFile2Present},
        {"MF2:", &SModuleSettings::programImage2Path, &SModuleSettings::programImage2Present},
    };
    for (const SFileKey& file : kFileKeys) {
        if (!FindOptional(tokens, file.key, value))
            continue;
        if (!IsPlainFileName(value))
            return parsed;
        settings.*file.path = handOverFolder + value;
        settings.*file.present = 1;
    }
    // Reached only when the fixed file names and each option given have passed their checks.
    parsed.result = EAutoCommandLine::Accepted;
    return parsed;
}
