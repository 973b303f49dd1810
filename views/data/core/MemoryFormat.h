#pragma once
// The texts of the memory panes: the eight display types with their element sizes, columns,
// rulers and the characters that may start an edit; the value texts of each type (hexadecimal,
// float and double, the Q15 and Q31 fixed-point texts) and the parsers of edited values.
//
// All numbers are formatted and parsed in the C locale, whatever the process locale says.

#include <cstdint>
#include <string>

enum class MemoryDisplayType : int { Byte, Word, Long, Longlong, Float, Double, Fixed16, Fixed32 };
constexpr int kMemoryDisplayTypeCount = 8;

struct SMemoryTypeInfo {
    const char* comboText;  // the Type combo's item
    uint32_t elementSize;   // bytes
    int charsPerValue;
    int valuesPerLine;     // valuesPerLine * elementSize == 16
    uint32_t alignment;    // a dump's address must be a multiple of this
    const char* keyChars;  // the characters that may open the editor
    const char* ruler;     // the ruler text above the dump
};

const SMemoryTypeInfo& MemoryTypeInfo(MemoryDisplayType type);
inline const SMemoryTypeInfo& MemoryTypeInfo(int type)
{
    return MemoryTypeInfo(static_cast<MemoryDisplayType>(type));
}
bool IsMemoryDisplayType(int number);

// The column where a Byte line's characters start, and where value 0 starts on every line.
constexpr int kByteCharColumn = 59;
constexpr int kFirstValueColumn = 10;
// The largest range one pane shows.
constexpr uint32_t kMaxDumpBytes = 0x10000;

// Elements covered by a byte count: the count rounded up to whole elements.
uint32_t DumpElementCount(MemoryDisplayType type, uint32_t byteCount);
bool IsDumpAddressAligned(MemoryDisplayType type, uint32_t address);
// May this character open the editor on a value of the type?
bool KeyStartsEdit(MemoryDisplayType type, char c);

// The text of one value; bits is the element's value in host order (floats and doubles by their
// bits, Fixed16 in the low 16 bits).
std::string FormatMemoryValue(MemoryDisplayType type, uint64_t bits);
// "+0.50000" style: sign, one integer digit, point, 5 (Fixed16) or 10 (Fixed32) decimals.
std::string FormatFixed16(uint16_t value);
std::string FormatFixed32(uint32_t value);
// The printable character of a byte in the Byte character column ("." when not printable).
char DumpCharOfByte(uint8_t byte);

// Hexadecimal texts of at most 2 and 4 digits: optional "0x", blanks, digits up to the end, a blank
// or a comma.
bool ParseHexValue8(uint8_t& out, const char* text);
bool ParseHexValue16(uint16_t& out, const char* text);
// Q15 and Q31 texts: optional sign, then "1" (the largest value of the sign), or "0", ".", decimals.
bool ParseFixed16(int16_t& out, const char* text);
bool ParseFixed32(int32_t& out, const char* text);
// The edited text of a value of the type, through that type's parser; the element's bits.
bool ParseMemoryValue(MemoryDisplayType type, const std::string& text, uint64_t* bits);
// Does a value read back equal the value written? Floats and doubles compare as numbers, or by
// their bits (so a NaN written and read back is equal); the others as integers.
bool MemoryValuesEqual(MemoryDisplayType type, uint64_t written, uint64_t readBack);
// A Bytes value as a dump takes it: at most 0x10000 bytes, and never past the top of the address
// space (a range does not wrap round to address 0).
uint32_t ClampDumpByteCount(uint32_t address, uint32_t byteCount);
