/*
 * Cuts a text line into tokens in place, converts them to numbers and sends each line of a file to
 * the handler of its first word. ReadLines fills the buffer, Dispatch takes the first token, and
 * the handler fetches its operands with the Get methods, which go on from the same scan position.
 * That position is tokenStart plus tokenLength, so the buffer must be cleared or set anew before
 * each Dispatch.
 */
#include "foundation/LineScanner.h"

#include "foundation/Error.h"
#include "foundation/Numbers.h"
#include "foundation/PlainFile.h"

#include <cstring>

namespace {

bool SameNoCase(char a, char b)
{
    // Unsigned values keep bytes above 0x7F positive; as signed chars, 0x70 and 0x90 would not
    // come out 0x20 apart.
    const int x = static_cast<unsigned char>(a), y = static_cast<unsigned char>(b);
    return x == y || x - y == 0x20 || y - x == 0x20;
}

// Changes only a to z, so the keyword lookup is stricter than SameNoCase, which also matches '['
// with '{'.
char ToUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c; }

}  // namespace

uint64_t ParseHex64(const char* text, uint32_t length)
{
    uint64_t value = 0;
    for (uint32_t i = 0; i < length; ++i) {
        const int digit = HexDigitValue(text[i]);
        if (digit >= 0)
            value = (value << 4) | static_cast<uint64_t>(digit);
    }
    return value;
}

uint32_t ParseHex32(const char* text, uint32_t length)
{
    return static_cast<uint32_t>(ParseHex64(text, length));
}

// Signs and points are skipped like other characters: "-12" gives 12 and "1.5" gives 15.
uint32_t ParseDecimal(const char* text, uint32_t length)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < length; ++i)
        if (text[i] >= '0' && text[i] <= '9')
            value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    return value;
}

uint32_t ParseNumber(const char* text, uint32_t length)
{
    uint32_t i = 0;
    while (i < length && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    // Without the prefix, letters are skipped rather than read as hexadecimal: "0x10" gives 16,
    // "10" gives 10 and "1F" gives 1.
    if (length - i >= 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X'))
        return ParseHex32(text + i + 2, length - i - 2);
    return ParseDecimal(text + i, length - i);
}

uint32_t StringLength(const char* text) { return static_cast<uint32_t>(std::strlen(text)); }

bool IsPrefix(const char* prefix, const char* text)
{
    for (; *prefix; ++prefix, ++text)
        if (*prefix != *text)
            return false;
    return true;
}

bool IsPrefixNoCase(const char* prefix, const char* text)
{
    // The end of the text needs its own test: NUL and a blank differ by 0x20, so SameNoCase would
    // match them and the loop could run past the end.
    for (; *prefix; ++prefix, ++text)
        if (!*text || !SameNoCase(*prefix, *text))
            return false;
    return true;
}

bool CompareBytes(const void* a, const void* b, uint32_t count) { return std::memcmp(a, b, count) == 0; }

bool CompareBytesNoCase(const void* a, const void* b, uint32_t count)
{
    const auto* x = static_cast<const char*>(a);
    const auto* y = static_cast<const char*>(b);
    for (uint32_t i = 0; i < count; ++i)
        if (!SameNoCase(x[i], y[i]))
            return false;
    return true;
}

void MakeUpper(char* text, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i)
        text[i] = ToUpper(text[i]);
}

bool IsSeparator(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',' || c == '\0'; }

void CCommandBuffer::Clear()
{
    std::memset(text, 0, sizeof text);
    length = 0;
    tokenStart = 0;
    tokenLength = 0;
}

void CCommandBuffer::SetLine(const char* line)
{
    Clear();
    // Clear has zeroed the last byte, which strncpy leaves alone, so a line cut at 255 characters
    // still ends in NUL.
    std::strncpy(text, line, kCommandLineSize - 1);
    length = StringLength(text);
}

// For "SET 10,20/x" the calls give "SET", "10", "20" and then 0. The text is not modified, so a
// token has no NUL of its own and must be used with tokenLength. At the end of the line tokenStart
// becomes length, and further calls keep returning 0.
uint32_t CCommandBuffer::NextToken()
{
    uint32_t position = tokenStart + tokenLength;
    while (position < length && IsSeparator(text[position]))
        ++position;
    if (position < length && text[position] == '/') {
        // The scan stays at the comment, so asking again keeps answering "no token" instead of
        // handing out the previous token a second time.
        tokenStart = position;
        tokenLength = 0;
        return 0;
    }
    uint32_t end = position;
    while (end < length && !IsSeparator(text[end]) && text[end] != '/')
        ++end;
    tokenStart = position;
    tokenLength = end - position;
    return tokenLength;
}

// True means only that a token was there; one without a hexadecimal digit gives 0.
bool CCommandBuffer::GetHex64(uint64_t& value)
{
    if (!NextToken())
        return false;
    value = ParseHex64(GetToken(), tokenLength);
    return true;
}

bool CCommandBuffer::GetHex(uint32_t& value)
{
    if (!NextToken())
        return false;
    value = ParseHex32(GetToken(), tokenLength);
    return true;
}

bool CCommandBuffer::GetDecimal(uint32_t& value)
{
    if (!NextToken())
        return false;
    value = ParseDecimal(GetToken(), tokenLength);
    return true;
}

bool CCommandBuffer::GetNumber(uint32_t& value)
{
    if (!NextToken())
        return false;
    value = ParseNumber(GetToken(), tokenLength);
    return true;
}

bool CCommandTable::Dispatch()
{
    if (NextToken() && table) {
        for (uint32_t index = 0; index < count; ++index) {
            const SKeyword& keyword = table[index];
            // Equal lengths are required first, so neither an abbreviation nor a longer word
            // matches a keyword.
            if (keyword.length != tokenLength)
                continue;
            uint32_t i = 0;
            while (i < tokenLength && ToUpper(text[tokenStart + i]) == keyword.text[i])
                ++i;
            if (i == tokenLength)
                return OnKeyword(index);
        }
    }
    return OnUnknownKeyword();
}

bool CCommandFileReader::OnUnknownKeyword()
{
    // Dispatch has already taken the first token. Without the rewind, a line holding just an
    // unknown word would look empty here and be accepted.
    tokenStart = 0;
    tokenLength = 0;
    if (!NextToken())
        return true;
    return tokenLength >= 2 && text[tokenStart] == '/' && text[tokenStart + 1] == '/';
}

template <class OnRejected, class OnAccepted>
void CCommandFileReader::ReadLines(CPlainFile& file, OnRejected onRejected, OnAccepted onAccepted)
{
    uint32_t lineNumber = 0;
    for (;;) {
        Clear();
        if (!file.ReadLine(text, kCommandLineSize))
            return;
        length = StringLength(text);
        ++lineNumber;
        // Both callers pass an onRejected that throws, so onAccepted is not reached for a rejected
        // line.
        if (!Dispatch())
            onRejected(lineNumber);
        onAccepted();
    }
}

void CCommandFileReader::ReadFile(const char* path)
{
    CPlainFile file;
    if (!file.Open(path, false))
        throw CError(ERR_INITIAL_FILE_READ);
    ReadLines(
        file, [](uint32_t) { throw CError(ERR_INITIAL_FILE_FORMAT); }, [] {});
}

void CCommandFileReader::ReadFileWithProgress(IProgressMonitor* monitor, const char* path)
{
    CPlainFile file;
    if (!path || !*path || !file.Open(path, false))
        throw CError(ERR_COMMAND_FILE_READ);
    const int64_t size = file.GetSize();
    // A negative size does not stop the reading; the monitor just starts with 0.
    monitor->Begin(static_cast<uint32_t>(size < 0 ? 0 : size));
    ReadLines(
        file, [](uint32_t lineNumber) { throw CError(ERR_COMMAND_FILE_LINE, lineNumber); },
        [&] { monitor->SetPosition(static_cast<uint32_t>(file.Tell())); });
}
