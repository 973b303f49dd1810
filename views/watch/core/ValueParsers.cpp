/*
 * Turns the text typed for a watched value into an integer or floating number, and works out the
 * mask of a signed bit field. The integer value parsers share one front end, which skips blanks
 * and picks the hexadecimal or the decimal reader. The decimal readers check the range in 64 bits
 * against the limits of the target width, and the result is then narrowed. A refused text returns
 * false, so the result has to be tested before the output is used.
 */
#include "views/watch/core/ValueParsers.h"

#include "foundation/Numbers.h"
#include "views/data/core/MemoryFormat.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

namespace {

const char* SkipBlanks(const char* text)
{
    while (*text == ' ')
        ++text;
    return text;
}

// The second character is read only when the first is '0', so an empty text is not read past its
// end. A sign hides the prefix: for a signed integer "-0x10" goes to the decimal reader, which
// refuses it at the 'x'.
bool HasHexPrefix(const char* text) { return text[0] == '0' && (text[1] == 'x' || text[1] == 'X'); }

bool EndsNumber(char c) { return c == '\0' || c == ' ' || c == ',' || c == '.'; }

// Accumulates downwards for a negative number so that the minimum itself fits.
bool ParseSignedDecimal(int64_t& out, const char* text, int64_t minimum, int64_t maximum)
{
    bool negative = false;
    if (*text == '-' || *text == '+') {
        negative = *text == '-';
        text = SkipBlanks(text + 1);
    }
    // One digit is required here, because the loop below would take "-" or ".5" as a finished
    // number and give 0.
    if (*text < '0' || *text > '9')
        return false;
    int64_t value = 0;
    for (; !EndsNumber(*text); ++text) {
        if (*text < '0' || *text > '9')
            return false;
        const int digit = *text - '0';
        if (negative) {
            // Tested before multiplying, so value stays in range. With a minimum of -128, "-128"
            // has -12 when the 8 arrives and the bound is -120 / 10 = -12, so it is taken; for
            // "-129" the bound is -119 / 10 = -11, and -12 lies below it.
            if (value < (minimum + digit) / 10)
                return false;
            value = value * 10 - digit;
        } else {
            if (value > (maximum - digit) / 10)
                return false;
            value = value * 10 + digit;
        }
    }
    out = value;
    return true;
}

bool ParseUnsignedDecimal(uint64_t& out, const char* text, uint64_t maximum)
{
    if (*text < '0' || *text > '9')
        return false;
    uint64_t value = 0;
    for (; !EndsNumber(*text); ++text) {
        if (*text < '0' || *text > '9')
            return false;
        const unsigned digit = static_cast<unsigned>(*text - '0');
        // The maximum must be at least 9, or the unsigned subtraction would wrap. With 255, "256"
        // is refused at the 6, since 25 is above 249 / 10 = 24.
        if (value > (maximum - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

template <class T> bool SignedDecimal(T& out, const char* text)
{
    int64_t value = 0;
    if (!ParseSignedDecimal(value, text, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()))
        return false;
    out = static_cast<T>(value);
    return true;
}

// Blanks, then "0x" through the hexadecimal reader of the width, else the decimal reader.
template <class T, class Hex, class Decimal>
bool ParseWithBlanks(T& out, const char* text, Hex hex, Decimal decimal)
{
    out = 0;
    text = SkipBlanks(text);
    if (!*text)
        return true;
    return HasHexPrefix(text) ? hex(out, text) : decimal(out, text);
}

locale_t ClassicNumbers()
{
    // Made once at the first use and then kept; newlocale returns null on failure, which
    // ParseFloatValue tests.
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return classic;
}

}  // namespace

bool ParseSignedDecimal8(int8_t& out, const char* text) { return SignedDecimal(out, text); }
bool ParseSignedDecimal16(int16_t& out, const char* text) { return SignedDecimal(out, text); }
bool ParseSignedDecimal32(int32_t& out, const char* text) { return SignedDecimal(out, text); }
bool ParseSignedDecimal64(int64_t& out, const char* text) { return SignedDecimal(out, text); }

bool ParseUnsignedDecimal8(uint8_t& out, const char* text)
{
    uint64_t value = 0;
    if (!ParseUnsignedDecimal(value, text, 0xFF))
        return false;
    out = static_cast<uint8_t>(value);
    return true;
}

bool ParseUnsignedDecimal16(uint16_t& out, const char* text)
{
    uint64_t value = 0;
    if (!ParseUnsignedDecimal(value, text, 0xFFFF))
        return false;
    out = static_cast<uint16_t>(value);
    return true;
}

bool ParseSignedValue8(int8_t& out, const char* text)
{
    return ParseWithBlanks(
        out, text,
        [](int8_t& v, const char* t) {
            // Read as unsigned so that the whole bit pattern is accepted: "0xFF" gives -1, while
            // the decimal "255" is refused as above 127.
            uint8_t bits = 0;
            if (!ParseHexValue8(bits, t))
                return false;
            v = static_cast<int8_t>(bits);
            return true;
        },
        ParseSignedDecimal8);
}

bool ParseSignedValue16(int16_t& out, const char* text)
{
    return ParseWithBlanks(
        out, text,
        [](int16_t& v, const char* t) {
            uint16_t bits = 0;
            if (!ParseHexValue16(bits, t))
                return false;
            v = static_cast<int16_t>(bits);
            return true;
        },
        ParseSignedDecimal16);
}

bool ParseSignedValue32(int32_t& out, const char* text)
{
    return ParseWithBlanks(
        out, text,
        [](int32_t& v, const char* t) {
            uint32_t bits = 0;
            if (!ParseHexValue(&bits, t))
                return false;
            v = static_cast<int32_t>(bits);
            return true;
        },
        ParseSignedDecimal32);
}

bool ParseSignedValue64(int64_t& out, const char* text)
{
    return ParseWithBlanks(
        out, text,
        [](int64_t& v, const char* t) {
            uint64_t bits = 0;
            if (!ParseHexValue64(&bits, t))
                return false;
            v = static_cast<int64_t>(bits);
            return true;
        },
        ParseSignedDecimal64);
}

bool ParseUnsignedValue8(uint8_t& out, const char* text)
{
    return ParseWithBlanks(
        out, text, [](uint8_t& v, const char* t) { return ParseHexValue8(v, t); }, ParseUnsignedDecimal8);
}

bool ParseUnsignedValue16(uint16_t& out, const char* text)
{
    return ParseWithBlanks(
        out, text, [](uint16_t& v, const char* t) { return ParseHexValue16(v, t); }, ParseUnsignedDecimal16);
}

bool ParseFloatValue(float& out, const char* text)
{
    out = 0.0f;
    text = SkipBlanks(text);
    if (!*text)
        return true;
    if (HasHexPrefix(text)) {
        uint32_t bits = 0;
        if (!ParseHexValue(&bits, text))
            return false;
        // Copies the bits instead of converting the number: "0x3F800000" gives 1.0.
        std::memcpy(&out, &bits, sizeof out);
        return true;
    }
    const locale_t classic = ClassicNumbers();
    if (!classic)
        return false;
    char* end = nullptr;
    const float value = strtof_l(text, &end, classic);
    if (end == text)
        return false;
    out = value;
    return true;
}

uint64_t SignedBitFieldMask64(uint32_t bitCount, uint64_t value)
{
    // Both ends are handled apart: for 0 the shift count below would wrap, and for 64 the doubling
    // in the last line would overflow int64_t.
    if (bitCount == 0)
        return 0;
    if (bitCount >= 64)
        return ~uint64_t{0};
    const int64_t maximum = static_cast<int64_t>((uint64_t{1} << (bitCount - 1)) - 1);
    const int64_t v = static_cast<int64_t>(value);
    // For 3 bits the maximum is 3, so -4 to 3 fit and the mask is 7; a value of 4 gives 0.
    if (v < -(maximum + 1) || v > maximum)
        return 0;
    return static_cast<uint64_t>(2 * maximum + 1);
}
