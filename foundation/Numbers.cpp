/*
 * Turns typed text into 32-bit, 64-bit and floating-point values, and an address back into text.
 * ParseHex and ParseDecimal do the digit work in 64 bits under a limit handed in; the fixed-size
 * parsers wrap them and narrow the result. ParseValue32, ParseValue64 and ParseDoubleValue sit on
 * top: they zero the output, skip blanks and let a 0x prefix choose the branch. The only state
 * kept between calls is one locale object, made on first use.
 */
#include "foundation/Numbers.h"

#include <cerrno>
#include <cinttypes>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

bool HasHexPrefix(const char* text) { return text[0] == '0' && (text[1] == 'x' || text[1] == 'X'); }

const char* SkipBlanks(const char* text)
{
    while (*text == ' ')
        ++text;
    return text;
}

// The limit counts digits, not magnitude, so leading zeros use it up: with maxDigits 8, 000000001
// fails. A prefix with nothing behind it fails too.
bool ParseHex(uint64_t* out, const char* text, int maxDigits)
{
    if (HasHexPrefix(text))
        text += 2;
    text = SkipBlanks(text);
    if (!*text)
        return false;
    uint64_t value = 0;
    int digits = 0;
    for (; *text && *text != ' ' && *text != ','; ++text) {
        const int digit = HexDigitValue(*text);
        if (digit < 0 || ++digits > maxDigits)
            return false;
        value = (value << 4) | static_cast<uint64_t>(digit);
    }
    *out = value;
    return true;
}

bool ParseDecimal(uint64_t* out, const char* text, uint64_t maximum)
{
    uint64_t value = 0;
    // The first blank, comma or point ends the number and the rest is not looked at: 12.7 gives
    // 12. A sign fails.
    for (; *text && *text != ' ' && *text != ',' && *text != '.'; ++text) {
        if (*text < '0' || *text > '9')
            return false;
        const auto digit = static_cast<uint64_t>(*text - '0');
        // Tested before multiplying, so value cannot overflow even with UINT64_MAX as maximum.
        // With maximum 4294967295 and value 429496729, digit 5 passes (4294967290 / 10 =
        // 429496729) and digit 6 fails (the quotient drops to 429496728).
        if (value > (maximum - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    *out = value;
    return true;
}

// The "C" locale, so that a decimal point is a point whatever LC_NUMERIC the application set.
locale_t ClassicLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool ParseHexValue(uint32_t* out, const char* text)
{
    uint64_t value;
    if (!ParseHex(&value, text, 8))
        return false;
    *out = static_cast<uint32_t>(value);
    return true;
}

bool ParseHexValue64(uint64_t* out, const char* text) { return ParseHex(out, text, 16); }

bool ParseDecimal32(uint32_t* out, const char* text)
{
    uint64_t value;
    if (!ParseDecimal(&value, text, UINT32_MAX))
        return false;
    *out = static_cast<uint32_t>(value);
    return true;
}

bool ParseDecimal64(uint64_t* out, const char* text) { return ParseDecimal(out, text, UINT64_MAX); }

bool ParseValue32(uint32_t* out, const char* text)
{
    *out = 0;
    text = SkipBlanks(text);
    if (!*text)
        return true;
    // Both branches store only on success, so after a failure the caller finds the 0 stored above.
    return HasHexPrefix(text) ? ParseHexValue(out, text) : ParseDecimal32(out, text);
}

bool ParseValue64(uint64_t* out, const char* text)
{
    *out = 0;
    text = SkipBlanks(text);
    if (!*text)
        return true;
    return HasHexPrefix(text) ? ParseHexValue64(out, text) : ParseDecimal64(out, text);
}

bool ParseValue64(uint64_t& out, const char* text) { return ParseValue64(&out, text); }

bool ParseDoubleValue(double* out, const char* text)
{
    *out = 0.0;
    text = SkipBlanks(text);
    if (!*text)
        return true;
    if (HasHexPrefix(text)) {
        uint64_t bits;
        if (!ParseHexValue64(&bits, text))
            return false;
        static_assert(sizeof bits == sizeof *out);
        // Copies the bit pattern instead of converting the number: 0x3FF0000000000000 gives 1.0.
        std::memcpy(out, &bits, sizeof bits);
        return true;
    }
    // strtod would skip other white space itself; here only blanks lead a number.
    if (*text == '\t' || *text == '\n' || *text == '\v' || *text == '\f' || *text == '\r')
        return false;
    const locale_t locale = ClassicLocale();
    if (!locale)
        return false;
    char* end = nullptr;
    errno = 0;
    const double value = strtod_l(text, &end, locale);
    // end stays at text when no number was found; the second test rejects leftovers such as the
    // comma in 1,5.
    if (end == text || *SkipBlanks(end) != '\0')
        return false;
    *out = value;
    return true;
}

std::string FormatAddress(uint32_t address)
{
    char text[12];
    std::snprintf(text, sizeof text, "%08" PRIX32, address);
    return text;
}
