/*
 * Checks what was typed into the memory dialogs and turns it into numbers, and finds the folder a
 * file dialog starts in. Each request check fills one SMemoryCheck field by field and stops at the
 * first refusal, so the order start, end, value decides which field is reported. TakeStart and
 * TakeEnd carry the rules that the two dialogs share. The ok flag starts false and is set only
 * after the last test.
 */
#include "views/data/core/MemoryDialogRules.h"

#include "foundation/Numbers.h"
#include "foundation/Path.h"

#include <cstdio>

namespace {

std::string Hex8(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    return text;
}

// Works on a copy of the check, so the addresses and texts gathered before the refusal are still
// in the result.
SMemoryCheck Refuse(SMemoryCheck check, uint32_t messageId, EMemoryField field)
{
    check.ok = false;
    check.messageId = messageId;
    check.field = field;
    return check;
}

bool ParseAddress(const std::string& text, uint32_t* value)
{
    // The empty text is refused here, before the parser sees it.
    return !text.empty() && ParseHexValue(value, text.c_str());
}

bool StartAligned(uint32_t start, int sizeIndex)
{
    const int size = ElementSizeOfIndex(sizeIndex);
    if (size == 2)
        return start % 2 == 0;
    // Eight-byte elements need only four-byte alignment: 00001004 is accepted for size index 3,
    // 00001002 is not.
    if (size >= 4)
        return start % 4 == 0;
    return true;
}

// The start address of either dialog: a hex number, shown again as eight digits, aligned to the
// element size; false with the refusal in the check.
bool TakeStart(SMemoryCheck& check, const std::string& text, int sizeIndex)
{
    if (!ParseAddress(text, &check.start)) {
        check = Refuse(check, kIllegalExpressionMessage, EMemoryField::Start);
        return false;
    }
    // Set before the alignment test, so a misaligned "1002" is refused but still comes back as
    // "00001002".
    check.startText = Hex8(check.start);
    if (!StartAligned(check.start, sizeIndex)) {
        check = Refuse(check, kIllegalAddressMessage, EMemoryField::Start);
        return false;
    }
    return true;
}

// The end address: a hex number, shown again as eight digits; false with the refusal in the check.
bool TakeEnd(SMemoryCheck& check, const std::string& text)
{
    if (!ParseAddress(text, &check.end)) {
        check = Refuse(check, kIllegalExpressionMessage, EMemoryField::End);
        return false;
    }
    check.endText = Hex8(check.end);
    return true;
}

}  // namespace

int ElementSizeOfIndex(int sizeIndex)
{
    switch (sizeIndex) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 8;
    default: return 1;
    }
}

SMemoryCheck CheckMemoryFillRequest(const SMemoryFillRequest& request)
{
    SMemoryCheck check;
    if (!TakeStart(check, request.startText, request.sizeIndex))
        return check;
    const uint32_t size = static_cast<uint32_t>(ElementSizeOfIndex(request.sizeIndex));
    if (request.fillMode) {
        if (!TakeEnd(check, request.endText))
            return check;
        // The order test comes first because the unsigned difference would wrap for an end below
        // the start. With 4-byte elements from 1000, the ends 1000 and 1004 pass and 1003 is
        // refused; the end is thus the address of an element, not a last byte.
        if (check.end < check.start || (check.end - check.start) % size != 0)
            return Refuse(check, kIllegalAddressMessage, EMemoryField::End);
    }
    if (request.valueText.empty())
        return Refuse(check, kIllegalExpressionMessage, EMemoryField::Value);
    const bool parsed = request.hex ? ParseHexValue64(&check.value, request.valueText.c_str())
                                    : ParseValue64(&check.value, request.valueText.c_str());
    if (!parsed)
        return Refuse(check, kIllegalExpressionMessage, EMemoryField::Value);
    // The largest value that fits the element: 100 hex is refused for one byte and accepted for
    // two. Eight bytes have no value above the limit.
    const uint64_t limit = size == 1 ? 0xFF : size == 2 ? 0xFFFF : size == 4 ? 0xFFFFFFFF : UINT64_MAX;
    if (check.value > limit)
        return Refuse(check, kIllegalValueMessage, EMemoryField::Value);
    check.ok = true;
    return check;
}

SMemoryCheck CheckMemorySaveRequest(const SMemorySaveRequest& request)
{
    SMemoryCheck check;
    if (!TakeStart(check, request.startText, request.sizeIndex))
        return check;
    // Loading ignores the end text, and check.end stays 0. For saving, the distance to the start
    // need not be a multiple of the element size.
    if (request.mode == EMemoryFileMode::Save) {
        if (!TakeEnd(check, request.endText))
            return check;
        if (check.end < check.start)
            return Refuse(check, kIllegalAddressMessage, EMemoryField::End);
    }
    check.ok = true;
    return check;
}

std::string InitialLoadFolder(const std::string& lastPath)
{
    // The test is on the whole path, file name included, not on the folder alone.
    if (lastPath.empty() || !FileExists(lastPath.c_str()))
        return {};
    return InitialSaveFolder(lastPath);
}

std::string InitialSaveFolder(const std::string& lastPath)
{
    // The subtraction relies on the name pointer lying within lastPath's own characters.
    const char* name = FindFileName(lastPath.c_str());
    return lastPath.substr(0, static_cast<size_t>(name - lastPath.c_str()));
}
