/*
 * Cuts UTF-8 item texts to a fixed character count or to a pixel width. Both ways find character
 * starts by skipping continuation bytes, so a cut never lands inside a character.
 */
#include "shell/controls/core/ItemText.h"

namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte length of the text without its last character.
size_t WithoutLastCharacter(std::string_view text)
{
    size_t length = text.size();
    if (length == 0)
        return 0;
    --length;
    while (length > 0 && IsContinuationByte(text[length]))
        --length;
    return length;
}

}  // namespace

std::string CutItemText(std::string_view text)
{
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsContinuationByte(text[i]))
            continue;
        // Tested at the start of the 260th character, so exactly 259 characters come back whole.
        if (characters == kItemTextLimit)
            return std::string(text.substr(0, i));
        ++characters;
    }
    return std::string(text);
}

SFittedText ShortenTextToFit(std::string_view text, int width, int margin, const TextMeasure& measure)
{
    if (text.empty() || measure(text) + margin <= width)
        return {std::string(text), false};
    static constexpr std::string_view kEllipsis = "...";
    const int ellipsisWidth = measure(kEllipsis);
    std::string_view rest = text;
    for (;;) {
        const size_t shorter = WithoutLastCharacter(rest);
        // The first character stays even when it does not fit, so the result is never a bare
        // "...".
        if (shorter == 0)
            break;  // one character left
        rest = rest.substr(0, shorter);
        // With 10-pixel characters, a 15-pixel "...", margin 4 and width 50, "abcdef" ends as
        // "abc..." (30 + 15 + 4 = 49).
        if (measure(rest) + ellipsisWidth + margin <= width)
            break;
    }
    return {std::string(rest) + std::string(kEllipsis), true};
}
