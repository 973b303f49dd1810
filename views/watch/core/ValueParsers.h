#pragma once
// The texts a watched value may be changed to, per base type. Every parser that skips blanks sets
// the value to 0 first, skips leading blanks (the space character only) and takes an empty or
// all-blank text as 0. After the blanks, "0x" (either case) reads hexadecimal digits: the raw
// bits of the value, at most as many digits as the width holds, ending at the end of the text, a
// blank or a comma. Anything else is read as a decimal number (or a floating number); decimal
// numbers end at the end of the text, a blank, a comma or a point, so "-12.7" reads -12 and
// "3,000" reads 3; any other character refuses the text, as does a number outside the width.
//
// Numbers are read in the C locale whatever the user's locale says.

#include <cstdint>

// Signed decimal: an optional '+' or '-', blanks allowed after it, then at least one digit.
bool ParseSignedDecimal8(int8_t& out, const char* text);
bool ParseSignedDecimal16(int16_t& out, const char* text);
bool ParseSignedDecimal32(int32_t& out, const char* text);
bool ParseSignedDecimal64(int64_t& out, const char* text);
// Unsigned decimal: digits only, no sign.
bool ParseUnsignedDecimal8(uint8_t& out, const char* text);
bool ParseUnsignedDecimal16(uint16_t& out, const char* text);

bool ParseSignedValue8(int8_t& out, const char* text);
bool ParseSignedValue16(int16_t& out, const char* text);
bool ParseSignedValue32(int32_t& out, const char* text);
bool ParseSignedValue64(int64_t& out, const char* text);
bool ParseUnsignedValue8(uint8_t& out, const char* text);
bool ParseUnsignedValue16(uint16_t& out, const char* text);
// "0x" gives the 32 bits of the single-precision value; otherwise one floating number (text
// after it is ignored).
bool ParseFloatValue(float& out, const char* text);

// The s low bits set when the signed value fits a signed field of s bits, otherwise 0.
uint64_t SignedBitFieldMask64(uint32_t bitCount, uint64_t value);
