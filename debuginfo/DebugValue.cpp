/*
 * Turns typed debug values into display text, and bytes into the one-character texts of memory
 * dumps. A value that is not valid takes a resource text picked by its state; a valid one becomes
 * an index into a format table from its kind, size code and radix, and the format found there
 * decides how the raw bits are narrowed and printed. The output string is touched only once a text
 * exists, so the paths that give up leave it as it was. Floating-point formats print under a
 * temporary locale of the calling thread.
 */
#include "debuginfo/DebugValue.h"

#include "res/StringTable.h"

#include <cinttypes>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>

namespace {

enum EFormat {
    F_NONE,
    F_AGGREGATE_DEC,
    F_AGGREGATE_HEX,
    F_POINTER,
    F_S8,
    F_S16,
    F_S32,
    F_S64,
    F_U8,
    F_U16,
    F_U32,
    F_U64,
    F_HEX8,
    F_HEX16,
    F_HEX32,
    F_HEX64,
    F_FLOAT,
    F_DOUBLE,
};

// Index = size code + 4 x kind; the decimal half, then the hexadecimal half.
constexpr EFormat ValueFormatTable[40] = {
    // decimal
    F_AGGREGATE_DEC,
    F_AGGREGATE_DEC,
    F_AGGREGATE_DEC,
    F_AGGREGATE_DEC,  // aggregate
    F_NONE,
    F_NONE,
    F_POINTER,
    F_NONE,  // pointer
    F_S8,
    F_S16,
    F_S32,
    F_S64,  // signed
    F_U8,
    F_U16,
    F_U32,
    F_U64,  // unsigned
    F_NONE,
    F_NONE,
    F_FLOAT,
    F_DOUBLE,  // floating
    // hexadecimal
    F_AGGREGATE_HEX,
    F_AGGREGATE_HEX,
    F_AGGREGATE_HEX,
    F_AGGREGATE_HEX,
    F_NONE,
    F_NONE,
    F_POINTER,
    F_NONE,
    F_HEX8,
    F_HEX16,
    F_HEX32,
    F_HEX64,
    F_HEX8,
    F_HEX16,
    F_HEX32,
    F_HEX64,
    F_NONE,
    F_NONE,
    F_HEX32,
    F_HEX64,
};

// Floating-point texts in the "C" locale, whatever LC_NUMERIC the application set.
class CClassicNumbers {
public:
    // uselocale affects the calling thread alone, so other threads keep their number format while
    // this object lives.
    CClassicNumbers()
    {
        // Created once and shared by later objects. If creation fails, previous stays null and the
        // thread's locale is left alone at both ends.
        static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        if (classic)
            previous = uselocale(classic);
    }
    ~CClassicNumbers()
    {
        if (previous)
            uselocale(previous);
    }
    CClassicNumbers(const CClassicNumbers&) = delete;
    CClassicNumbers& operator=(const CClassicNumbers&) = delete;

private:
    locale_t previous = static_cast<locale_t>(nullptr);
};

struct SPrintableCharTable {
    char entries[256][2];
    SPrintableCharTable()
    {
        for (int b = 0; b < 256; ++b) {
            entries[b][0] = (b >= 0x20 && b <= 0x7E) ? static_cast<char>(b) : '.';
            entries[b][1] = '\0';
        }
    }
};

const SPrintableCharTable& PrintableCharTable()
{
    // Built on the first call and kept until the program ends, so the pointers GetPrintableChar
    // returns need no release.
    static const SPrintableCharTable table;
    return table;
}

}  // namespace

void DebugValue::Assign(const DebugValue& other)
{
    state = other.state;
    if (other.state == STATE_VALID) {
        kind = other.kind;
        sizeCode = other.sizeCode;
        value = other.value;
    }
}

void DebugValue::FormatDebugValue(std::string* out, bool hexadecimal, const char* name) const
{
    ::FormatDebugValue(*this, *out, hexadecimal, name);
}

void FormatDebugValue(const DebugValue& value, std::string& out, bool hexadecimal, const char* annotation)
{
    if (value.GetState() != DebugValue::STATE_VALID) {
        // The id for a state without a case of its own, such as 3.
        uint32_t id = 2011;
        switch (value.GetState()) {
        case DebugValue::STATE_NOT_IN_SCOPE: id = 2009; break;
        case DebugValue::STATE_NOT_AVAILABLE: id = 2010; break;
        case DebugValue::STATE_INVALID_ADDRESS: id = 2012; break;
        default: break;
        }
        if (const char* text = FindResourceString(id))
            out = text;
        // The annotation is not added to a state text.
        return;
    }
    // Signed 16-bit in decimal is 1 + 4 * 2 = 9, F_S16; in hexadecimal it is 9 + 20 = 29, F_HEX16.
    // A float in hexadecimal shows its raw bits.
    const uint32_t index = (value.GetSizeCode() & 3u) + 4u * value.GetKind() + (hexadecimal ? 20u : 0u);
    if (index >= 40)
        return;
    const uint64_t v = value.GetValue();
    const uint32_t low = static_cast<uint32_t>(v);
    char buffer[64];
    int n = -1;
    switch (ValueFormatTable[index]) {
    case F_NONE: return;
    case F_AGGREGATE_DEC:
        n = std::snprintf(buffer, sizeof buffer, "{...%" PRId32 " bytes}", static_cast<int32_t>(low));
        break;
    case F_AGGREGATE_HEX: n = std::snprintf(buffer, sizeof buffer, "{...0x%" PRIX32 " bytes}", low); break;
    case F_POINTER: n = std::snprintf(buffer, sizeof buffer, "0x%08" PRIX32, low); break;
    case F_S8:
        // The narrowing cast takes the sign from the low byte: 0xFF prints as -1 here and as 255
        // under F_U8.
        n = std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(static_cast<int8_t>(low)));
        break;
    case F_S16:
        n = std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(static_cast<int16_t>(low)));
        break;
    case F_S32: n = std::snprintf(buffer, sizeof buffer, "%" PRId32, static_cast<int32_t>(low)); break;
    case F_S64: n = std::snprintf(buffer, sizeof buffer, "%" PRId64, static_cast<int64_t>(v)); break;
    case F_U8:
        n = std::snprintf(buffer, sizeof buffer, "%u", static_cast<unsigned>(static_cast<uint8_t>(low)));
        break;
    case F_U16:
        n = std::snprintf(buffer, sizeof buffer, "%u", static_cast<unsigned>(static_cast<uint16_t>(low)));
        break;
    case F_U32: n = std::snprintf(buffer, sizeof buffer, "%" PRIu32, low); break;
    case F_U64: n = std::snprintf(buffer, sizeof buffer, "%" PRIu64, v); break;
    case F_HEX8:
        n = std::snprintf(buffer, sizeof buffer, "0x%02X", static_cast<unsigned>(static_cast<uint8_t>(low)));
        break;
    case F_HEX16:
        n = std::snprintf(buffer, sizeof buffer, "0x%04X", static_cast<unsigned>(static_cast<uint16_t>(low)));
        break;
    case F_HEX32: n = std::snprintf(buffer, sizeof buffer, "0x%08" PRIX32, low); break;
    case F_HEX64: n = std::snprintf(buffer, sizeof buffer, "0x%016" PRIX64, v); break;
    case F_FLOAT: {
        float f;
        // Copying the bits reads them as a float without conversion: 0x3F800000 is 1.0. The # flag
        // keeps trailing zeros, giving 1.0000000.
        std::memcpy(&f, &low, sizeof f);
        // Lives until the end of this case's block, so the thread's own locale is back before the
        // text is used.
        CClassicNumbers classic;
        n = std::snprintf(buffer, sizeof buffer, "%#.8g", static_cast<double>(f));
        break;
    }
    case F_DOUBLE: {
        double d;
        std::memcpy(&d, &v, sizeof d);
        CClassicNumbers classic;
        n = std::snprintf(buffer, sizeof buffer, "%#.16g", d);
        break;
    }
    }
    // After a failed snprintf the buffer cannot be relied on as text.
    if (n < 0)
        return;
    out = buffer;
    if (annotation) {
        out += " '";
        out += annotation;
        out += "'";
    }
}

const char* GetPrintableChar(uint8_t byte) { return PrintableCharTable().entries[byte]; }

// The result is dropped; the call matters for constructing the static table.
void BuildPrintableCharTable() { PrintableCharTable(); }
