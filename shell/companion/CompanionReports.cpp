/*
 * Turns the raw bytes of a report into something the debugger can use: an 8-bit text becomes one
 * of three verdicts by its first letters, and a UTF-16 text becomes UTF-8. Both functions keep no
 * state, stop at the first zero character and also accept a text without one.
 */
#include "shell/companion/CompanionReports.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kLongestReport = 259;

bool BeginsWith(const std::string& text, const char* word)
{
    // A text shorter than the word compares unequal, so an empty report matches nothing, while
    // "Started" still matches "Start".
    return text.compare(0, std::strlen(word), word) == 0;
}

void AppendUtf8(std::string& text, uint32_t code)
{
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        // Each trailing byte carries six bits: 0xE9 becomes 0xC3 0xA9.
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

EFlashWriterReport ParseFlashWriterReport(const std::vector<uint8_t>& bytes)
{
    // The size counts all bytes sent, a NUL and what follows it included.
    if (bytes.size() > kLongestReport)
        return EFlashWriterReport::Ignored;
    const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    const std::string text(bytes.begin(), end);
    if (BeginsWith(text, "Start"))
        return EFlashWriterReport::Started;
    if (BeginsWith(text, "Stop") || BeginsWith(text, "End") || BeginsWith(text, "Error"))
        return EFlashWriterReport::Finished;
    return EFlashWriterReport::Ignored;
}

std::string DecodeModuleMakerReport(const std::vector<uint8_t>& bytes)
{
    std::string text;
    // An odd last byte makes no whole unit and is dropped.
    for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
        uint32_t unit = bytes[at] | (uint32_t{bytes[at + 1]} << 8);
        if (unit == 0)
            break;
        if (unit >= 0xD800 && unit < 0xDC00 && at + 3 < bytes.size()) {
            const uint32_t next = bytes[at + 2] | (uint32_t{bytes[at + 3]} << 8);
            if (next >= 0xDC00 && next < 0xE000) {
                // Each half gives ten bits: 0xD83D and 0xDE00 make 0x10000 + 0xF400 + 0x200 =
                // 0x1F600. The extra step of two then skips the second half.
                unit = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
                at += 2;
            }
        }
        if (unit >= 0xD800 && unit < 0xE000)
            unit = 0xFFFD;  // a lone half of a pair
        AppendUtf8(text, unit);
    }
    return text;
}
