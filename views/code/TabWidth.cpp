#include "views/code/TabWidth.h"

const char* const kTabWidthRangeMessage = "Please enter an integer between 1 and 32.";

bool ParseTabWidth(const std::string& text, uint32_t* width)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    uint64_t value = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        if (value > 1000)
            value = 1000;  // far outside the range already
    }
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (digits == 0 || i != text.size() || negative || value < kMinTabWidth || value > kMaxTabWidth)
        return false;
    *width = static_cast<uint32_t>(value);
    return true;
}
