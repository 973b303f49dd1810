#pragma once
// The Tab dialog's check: the tab width is an integer from 1 to 32, read in the C locale.

#include <cstdint>
#include <string>

constexpr uint32_t kMinTabWidth = 1;
constexpr uint32_t kMaxTabWidth = 32;

// The message shown for a text outside the range; the dialog then stays open.
extern const char* const kTabWidthRangeMessage;

// True with the width when the text (blanks around it allowed) is an integer from 1 to 32.
bool ParseTabWidth(const std::string& text, uint32_t* width);
