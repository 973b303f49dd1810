/*
 * Converts memory cells between raw bits and the text shown or typed for each display type, and
 * holds the layout table the dump is built on. A value travels as a uint64_t with its bits in the
 * low part; FormatMemoryValue and ParseMemoryValue choose the conversion by type. The fixed-point
 * types use integer arithmetic alone, while Float and Double go through the C library under a
 * temporary "C" locale. Changing a text's width means changing its table row as well, because the
 * dump computes positions from it.
 */
#include "views/data/core/MemoryFormat.h"

#include "debuginfo/DebugValue.h"
#include "foundation/Numbers.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale.h>

namespace {

// Number texts in the "C" locale for the lifetime of the object.
class CClassicLocale {
public:
    CClassicLocale()
    {
        // Created once and kept for the program's life. uselocale switches the calling thread
        // only, so number texts of other threads are not affected.
        static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        if (classic)
            m_previous = uselocale(classic);
    }
    ~CClassicLocale()
    {
        if (m_previous)
            uselocale(m_previous);
    }
    // A copy would restore the previous locale a second time, perhaps after another switch.
    CClassicLocale(const CClassicLocale&) = delete;
    CClassicLocale& operator=(const CClassicLocale&) = delete;

private:
    locale_t m_previous = static_cast<locale_t>(nullptr);
};

constexpr const char* kHexKeys = "0123456789ABCDEFabcdef";
constexpr const char* kNumberKeys = "0123456789+-.";

// Indexed by the display type's number, so the rows must keep the enumeration's order. The numbers
// are element size, characters per value, values per line and alignment. Element size times values
// per line must be 16, the bytes of a dump line, and the characters per value must equal the
// length FormatMemoryValue produces.
const SMemoryTypeInfo kTypes[kMemoryDisplayTypeCount] = {
    {"Byte(1 Byte)", 1, 2, 16, 1, kHexKeys, " Address: +0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F :"},
    {"Word(2 Bytes)", 2, 4, 8, 2, kHexKeys, " Address: +0   +2   +4   +6   +8   +A   +C   +E"},
    {"Long(4 Bytes)", 4, 8, 4, 4, kHexKeys, " Address: +0       +4       +8       +C"},
    {"Longlong(8 Bytes)", 8, 16, 2, 4, kHexKeys, " Address: +0               +8"},
    {"Float(4 Bytes)", 4, 16, 4, 4, kNumberKeys,
     " Address: +0               +4               +8               +C"},
    {"Double(8 Bytes)", 8, 23, 2, 4, kNumberKeys, " Address: +0                      +8"},
    {"Fixed16(2 Bytes)", 2, 8, 8, 2, kNumberKeys,
     " Address: +0       +2       +4       +6       +8       +A       +C       +E"},
    {"Fixed32(4 Bytes)", 4, 13, 4, 4, kNumberKeys, " Address: +0            +4            +8            +C"},
};

float FloatOfBits(uint32_t bits)
{
    float value;
    // Copying the bytes keeps the exact bit pattern and avoids reading an integer through a float
    // pointer, which the aliasing rules forbid.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double DoubleOfBits(uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The hexadecimal rule shared by the 8- and 16-bit parsers.
bool ParseHexDigits(uint32_t& out, const char* text, int maxDigits)
{
    const char* p = text;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        p += 2;
    while (*p == ' ')
        ++p;
    if (*p == '\0')
        return false;
    uint32_t value = 0;
    int digits = 0;
    for (; *p; ++p) {
        // A blank or comma ends the number and the rest is not read: "1F 20" gives 1F.
        if (*p == ' ' || *p == ',')
            break;
        int digit = -1;
        if (*p >= '0' && *p <= '9')
            digit = *p - '0';
        else if (*p >= 'A' && *p <= 'F')
            digit = *p - 'A' + 10;
        else if (*p >= 'a' && *p <= 'f')
            digit = *p - 'a' + 10;
        // Leading zeros count as digits, so "001" is refused where two are allowed. The limit also
        // keeps the value from overflowing.
        if (digit < 0 || ++digits > maxDigits)
            return false;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    out = value;
    return true;
}

// The fixed-point rule shared by Q15 and Q31: the fraction of the decimals with fractionBits bits.
// Returns false for a refused text; sets one for the "1" form.
bool ParseFixedFraction(const char* text, bool& negative, bool& one, uint64_t& fraction, int fractionBits)
{
    const char* p = text;
    negative = false;
    one = false;
    fraction = 0;
    if (*p == '-') {
        negative = true;
        ++p;
    } else if (*p == '+') {
        ++p;
    }
    // An empty text or a lone sign is accepted as zero.
    if (*p == '\0')
        return true;
    if (*p == '1') {
        one = true;
        return true;
    }
    if (*p == '0') {
        ++p;
        if (*p == '\0')
            return true;
    }
    if (*p != '.')
        return false;
    ++p;
    const char* first = p;
    const char* last = p + std::strlen(p);
    uint64_t acc = 0;
    for (const char* q = last; q != first;) {
        --q;
        if (*q < '0' || *q > '9')
            return false;
        // Works from the last digit to the first, dividing by ten at each step. For "0.25" with 28
        // bits, the 5 gives 2^27, then (2 * 2^28 + 2^27) / 10 = 2^26, a quarter of 2^28. The sum
        // stays below 10 * 2^fractionBits, which fits 64 bits even for 60.
        acc = ((static_cast<uint64_t>(*q - '0') << fractionBits) + acc) / 10;
    }
    fraction = acc;
    return true;
}

// A number too large for the cell scans as an infinity; only a text that names one may give one.
template <typename Floating> bool OverflowsCell(Floating value, const char* text)
{
    // So "1e999" is refused, while "inf" is accepted.
    return std::isinf(value) && !std::strpbrk(text, "iI");
}

}  // namespace

const SMemoryTypeInfo& MemoryTypeInfo(MemoryDisplayType type)
{
    int index = static_cast<int>(type);
    // A number outside the table gets the Byte row, so the returned reference is valid for any
    // input.
    if (index < 0 || index >= kMemoryDisplayTypeCount)
        index = 0;
    return kTypes[index];
}

bool IsMemoryDisplayType(int number) { return number >= 0 && number < kMemoryDisplayTypeCount; }

uint32_t DumpElementCount(MemoryDisplayType type, uint32_t byteCount)
{
    const uint32_t size = MemoryTypeInfo(type).elementSize;
    // Rounds up, so 5 bytes shown as Long make 2 elements. The sum is 64 bits wide because a count
    // near 2^32 would wrap.
    return static_cast<uint32_t>((uint64_t(byteCount) + size - 1) / size);
}

bool IsDumpAddressAligned(MemoryDisplayType type, uint32_t address)
{
    return address % MemoryTypeInfo(type).alignment == 0;
}

bool KeyStartsEdit(MemoryDisplayType type, char c)
{
    // std::strchr also finds the terminating zero, so '\0' must be excluded first.
    return c != '\0' && std::strchr(MemoryTypeInfo(type).keyChars, c) != nullptr;
}

// The value is a sign and 15 fraction bits. Multiplying by 4096 puts 1.0 at bit 27: 4000 hex
// becomes 2^26 and prints as "+0.50000", C000 hex as "-0.50000".
std::string FormatFixed16(uint16_t value)
{
    const bool negative = (value & 0x8000) != 0;
    const uint32_t magnitude = negative ? (0x10000u - value) : value;
    uint64_t m = uint64_t(magnitude) * 4096;
    // The largest positive value is shown as "+1.00000", the text from which ParseFixed16 returns
    // the same value.
    if (value == 0x7FFF)
        m = 0x8000000;
    std::string text;
    text += negative ? '-' : '+';
    text += static_cast<char>('0' + ((m >> 27) & 1));
    text += '.';
    // Doubling makes 2^28 stand for 1.0, and the mask drops the whole part already written. Adding
    // 1342, about 2^28 / 200000, rounds by half a unit of the fifth decimal; each multiplication
    // by ten then moves the next digit above bit 27.
    uint64_t f = (2 * m + 1342) & 0x0FFFFFFF;
    for (int i = 0; i < 5; ++i) {
        f *= 10;
        text += static_cast<char>('0' + (f >> 28));
        f &= 0x0FFFFFFF;
    }
    return text;
}

std::string FormatFixed32(uint32_t value)
{
    const bool negative = (value & 0x80000000u) != 0;
    const uint64_t magnitude = negative ? (0x100000000ull - value) : value;
    // As in FormatFixed16 with 31 fraction bits: 1.0 lies at bit 59, and 80000000 hex prints as
    // "-1.0000000000".
    uint64_t m = magnitude << 28;
    if (value == 0x7FFFFFFF)
        m = 1ull << 59;
    std::string text;
    text += negative ? '-' : '+';
    text += static_cast<char>('0' + ((m >> 59) & 1));
    text += '.';
    constexpr uint64_t kMask60 = (1ull << 60) - 1;
    // 57646075 is about 2^60 / (2 * 10^10), half a unit of the tenth decimal. The remainder stays
    // below 2^60, so the multiplication by ten fits 64 bits.
    uint64_t f = (2 * m + 57646075) & kMask60;
    for (int i = 0; i < 10; ++i) {
        f *= 10;
        text += static_cast<char>('0' + (f >> 60));
        f &= kMask60;
    }
    return text;
}

char DumpCharOfByte(uint8_t byte) { return GetPrintableChar(byte)[0]; }

std::string FormatMemoryValue(MemoryDisplayType type, uint64_t bits)
{
    char text[64];
    switch (type) {
    case MemoryDisplayType::Byte:
        std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(bits & 0xFF));
        break;
    case MemoryDisplayType::Word:
        std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(bits & 0xFFFF));
        break;
    case MemoryDisplayType::Long:
        std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(bits & 0xFFFFFFFF));
        break;
    case MemoryDisplayType::Longlong:
        std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(bits));
        break;
    case MemoryDisplayType::Float: {
        CClassicLocale classic;
        // Left-aligned in 16 characters, with a blank in place of a plus and trailing zeros kept:
        // 1.0 gives " 1.0000000" and six blanks behind it.
        std::snprintf(text, sizeof text, "%- #*.8g", 16,
                      static_cast<double>(FloatOfBits(static_cast<uint32_t>(bits))));
        break;
    }
    case MemoryDisplayType::Double: {
        CClassicLocale classic;
        // A negative number with a three-digit exponent fills the 23 characters exactly: sign, 16
        // digits, point and five for the exponent.
        std::snprintf(text, sizeof text, "%- #*.16g", 23, DoubleOfBits(bits));
        break;
    }
    case MemoryDisplayType::Fixed16: return FormatFixed16(static_cast<uint16_t>(bits));
    case MemoryDisplayType::Fixed32: return FormatFixed32(static_cast<uint32_t>(bits));
    }
    return text;
}

bool ParseHexValue8(uint8_t& out, const char* text)
{
    uint32_t value = 0;
    if (!ParseHexDigits(value, text, 2))
        return false;
    out = static_cast<uint8_t>(value);
    return true;
}

bool ParseHexValue16(uint16_t& out, const char* text)
{
    uint32_t value = 0;
    if (!ParseHexDigits(value, text, 4))
        return false;
    out = static_cast<uint16_t>(value);
    return true;
}

bool ParseFixed16(int16_t& out, const char* text)
{
    bool negative, one;
    uint64_t acc;
    if (!ParseFixedFraction(text, negative, one, acc, 28))
        return false;
    int32_t result;
    if (one) {
        // The range is not symmetric: -1 has an exact value, +1 takes the largest one below it.
        result = negative ? -0x8000 : 0x7FFF;
    } else {
        // From 28 fraction bits to 15. The added half unit undoes the shortening to five decimals:
        // 0001 hex is shown as "+0.00003", which parses to 8053; the shift alone would give 0, but
        // (8053 + 1342) >> 13 is 1.
        result = static_cast<int32_t>((acc + 1342) >> 13);
        // "0.999999" rounds up to 8000 hex, which only the negative side can hold.
        if (result > 0x7FFF && !negative)
            result = 0x7FFF;
        if (negative)
            result = -result;
    }
    out = static_cast<int16_t>(result);
    return true;
}

bool ParseFixed32(int32_t& out, const char* text)
{
    bool negative, one;
    uint64_t acc;
    if (!ParseFixedFraction(text, negative, one, acc, 60))
        return false;
    int64_t result;
    if (one) {
        result = negative ? -0x80000000ll : 0x7FFFFFFFll;
    } else {
        // The same step from 60 bits to 31. It can reach 2^31, which needs the 64-bit result until
        // the limit below is applied.
        result = static_cast<int64_t>((acc + 57646075) >> 29);
        if (result > 0x7FFFFFFF && !negative)
            result = 0x7FFFFFFF;
        if (negative)
            result = -result;
    }
    out = static_cast<int32_t>(result);
    return true;
}

bool ParseMemoryValue(MemoryDisplayType type, const std::string& text, uint64_t* bits)
{
    const char* p = text.c_str();
    switch (type) {
    case MemoryDisplayType::Byte: {
        uint8_t v;
        if (!ParseHexValue8(v, p))
            return false;
        *bits = v;
        return true;
    }
    case MemoryDisplayType::Word: {
        uint16_t v;
        if (!ParseHexValue16(v, p))
            return false;
        *bits = v;
        return true;
    }
    case MemoryDisplayType::Long: {
        uint32_t v;
        if (!ParseHexValue(&v, p))
            return false;
        *bits = v;
        return true;
    }
    case MemoryDisplayType::Longlong: return ParseHexValue64(bits, p);
    case MemoryDisplayType::Float: {
        CClassicLocale classic;
        float v;
        // Scanning stops at the first character that does not belong to the number, and what
        // follows is ignored.
        if (std::sscanf(p, "%g", &v) != 1 || OverflowsCell(v, p))
            return false;
        uint32_t b;
        std::memcpy(&b, &v, sizeof b);
        *bits = b;
        return true;
    }
    case MemoryDisplayType::Double: {
        CClassicLocale classic;
        double v;
        if (std::sscanf(p, "%lg", &v) != 1 || OverflowsCell(v, p))
            return false;
        std::memcpy(bits, &v, sizeof v);
        return true;
    }
    case MemoryDisplayType::Fixed16: {
        // The signed result is cast to its unsigned type before widening, so "-1" gives 8000 hex
        // with the upper bits zero. DecodeDumpElements delivers cells in that form, and a
        // sign-extended value would compare as changed.
        int16_t v;
        if (!ParseFixed16(v, p))
            return false;
        *bits = static_cast<uint16_t>(v);
        return true;
    }
    case MemoryDisplayType::Fixed32: {
        int32_t v;
        if (!ParseFixed32(v, p))
            return false;
        *bits = static_cast<uint32_t>(v);
        return true;
    }
    }
    return false;
}

bool MemoryValuesEqual(MemoryDisplayType type, uint64_t written, uint64_t readBack)
{
    // Equal bits are settled first, since a NaN does not equal itself as a number. The numeric
    // comparisons then let +0 and -0 count as the same, although their bits differ.
    if (written == readBack)
        return true;
    if (type == MemoryDisplayType::Float)
        return FloatOfBits(static_cast<uint32_t>(written)) == FloatOfBits(static_cast<uint32_t>(readBack));
    if (type == MemoryDisplayType::Double)
        return DoubleOfBits(written) == DoubleOfBits(readBack);
    return false;
}

uint32_t ClampDumpByteCount(uint32_t address, uint32_t byteCount)
{
    uint64_t count = byteCount > kMaxDumpBytes ? kMaxDumpBytes : byteCount;
    // The bytes from the address to the end of the 32-bit space: at FFFFFFF0 there is room for 16.
    // Address 0 gives 2^32, hence the 64-bit type.
    const uint64_t room = 0x100000000ull - address;
    return static_cast<uint32_t>(count < room ? count : room);
}
