#pragma once
// Strict text-to-number parsers for what the user types into dialogs, views and settings, and the
// address text the panes and dialogs show. Unlike the lenient scanners of the line files the parsers
// ignore no character: an unexpected one fails the text. They work the same whatever the process
// locale says about numbers.
//
// Only the blank (0x20) counts as a leading blank; a TAB is an unexpected character.

#include <cstdint>
#include <string>

// The value of one hexadecimal digit (either case), or -1 for any other character.
int HexDigitValue(char c);

// An optional "0x"/"0X", then blanks, then 1 to 8 hexadecimal digits ending at the end of the text,
// a blank or a comma (a comma right after the blanks gives 0). The value is stored only on success.
bool ParseHexValue(uint32_t* out, const char* text);
// The same with 1 to 16 digits.
bool ParseHexValue64(uint64_t* out, const char* text);
// Decimal digits up to 2^32 - 1 (2^64 - 1), ending at the end of the text, a blank, a comma or a
// point; an empty text gives 0. The value is stored only on success.
bool ParseDecimal32(uint32_t* out, const char* text);
bool ParseDecimal64(uint64_t* out, const char* text);
// Stores 0 first; skips leading blanks; empty or all blank gives 0 and true; "0x"/"0X" is read as
// hexadecimal, anything else as decimal.
bool ParseValue32(uint32_t* out, const char* text);
bool ParseValue64(uint64_t* out, const char* text);
bool ParseValue64(uint64_t& out, const char* text);
// Stores 0.0 first; skips leading blanks; empty or all blank gives 0.0 and true; "0x"/"0X" gives the
// 64 bits of the double in hexadecimal; anything else must be one C floating-point number (with a
// decimal point, never a comma), optionally followed by blanks.
bool ParseDoubleValue(double* out, const char* text);

// An address as the panes and dialogs show it: eight upper-case hexadecimal digits ("%08X").
std::string FormatAddress(uint32_t address);
