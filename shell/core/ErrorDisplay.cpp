/*
 * Turns an error into a message box by finding its table row and running the display the row
 * names, followed by a log line or a posted message where the row asks for one. One atomic code
 * ties the routes together: the posting side marks it, ShowErrorOnce skips a code that is marked,
 * and ShowErrorMessage clears it after its display has run. For the trip through the queue an
 * error is packed into a message and rebuilt on the other side.
 */
#include "shell/core/ErrorDisplay.h"

#include "foundation/AppMessages.h"
#include "res/StringTable.h"
#include "shell/core/MessageBox.h"

#include <atomic>
#include <cctype>

namespace {

// Written by the posting thread, read and cleared by the user-interface thread.
std::atomic<int> g_pendingErrorCode{0};

// Stands in while nothing is installed, so the display handlers can call g_followUp without a null
// test.
IErrorFollowUp g_noFollowUp;
IErrorFollowUp* g_followUp = &g_noFollowUp;

// Fills the one printf-style conversion of a message text. Only the conversions the error texts
// use are understood (d, i, u, x, X, s with flags and width); the text is never used as a
// format string.
std::string FillConversion(const std::string& text, const CError& error)
{
    std::string result;
    bool filled = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            result += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '%') {
            result += '%';
            ++i;
            continue;
        }
        size_t cursor = i + 1;
        bool zeroPad = false;
        bool leftAlign = false;
        // The flags may come in either order. In "%04d" the 0 is taken here as a flag and the 4
        // below as the width.
        while (cursor < text.size() && (text[cursor] == '0' || text[cursor] == '-')) {
            zeroPad |= text[cursor] == '0';
            leftAlign |= text[cursor] == '-';
            ++cursor;
        }
        size_t width = 0;
        // The limit is tested before each digit, so the width reaches at most 9999 (999 * 10 + 9)
        // and cannot overflow.
        while (cursor < text.size() && std::isdigit(static_cast<unsigned char>(text[cursor])) && width < 1000)
            width = width * 10 + static_cast<size_t>(text[cursor++] - '0');
        // A conversion cut off by the end of the text, or one after the first was filled, is
        // copied unchanged; its letter follows on the next pass as ordinary text.
        if (cursor >= text.size() || filled) {
            result.append(text, i, cursor - i);
            i = cursor - 1;
            continue;
        }
        std::string value;
        bool numeric = true;
        switch (text[cursor]) {
        case 'd':
        case 'i': {
            const int32_t detail = static_cast<int32_t>(error.GetDetail());
            // Negated in 64 bits, because the magnitude of -2147483648 does not fit an int32_t.
            const int64_t magnitude = detail < 0 ? -static_cast<int64_t>(detail) : detail;
            value = std::to_string(magnitude);
            if (detail < 0) {
                // The zeros belong between sign and digits: for "%04d" and -5 the value goes from
                // "5" to "005" to "-005". Clearing zeroPad keeps the padding below from putting
                // zeros before the sign.
                if (zeroPad && !leftAlign && value.size() + 1 < width)
                    value.insert(0, width - value.size() - 1, '0');
                value.insert(0, 1, '-');
                zeroPad = false;
            }
            break;
        }
        case 'u': value = std::to_string(error.GetDetail()); break;
        case 'x':
        case 'X': {
            static const char* const digits[] = {"0123456789abcdef", "0123456789ABCDEF"};
            const char* set = digits[text[cursor] == 'X'];
            uint32_t detail = error.GetDetail();
            // Runs at least once, so a detail of 0 gives "0". The lowest digit comes first and
            // each next one goes in front: 0x1A gives "A", then "1A".
            do {
                value.insert(value.begin(), set[detail & 0xF]);
                detail >>= 4;
            } while (detail);
            break;
        }
        case 's':
            value = error.GetText();
            numeric = false;
            break;
        // An unknown conversion is copied whole and does not count as the filled one, so a later
        // known conversion still gets the value.
        default:
            result.append(text, i, cursor - i + 1);
            i = cursor;
            continue;
        }
        // Left alignment wins over zero padding, and text is padded with spaces only.
        if (value.size() < width) {
            const char pad = (zeroPad && numeric && !leftAlign) ? '0' : ' ';
            if (leftAlign)
                value.append(width - value.size(), ' ');
            else
                value.insert(0, width - value.size(), pad);
        }
        result += value;
        filled = true;
        i = cursor;
    }
    return result;
}

struct SDisplayArguments {
    uint32_t message;
    uint32_t extra;
    const CError& error;
};

int ShowBox(const SDisplayArguments& arguments)
{
    return ShowResourceMessageBox(arguments.message, MESSAGE_BOX_OK | MESSAGE_BOX_ICON_ERROR);
}

// Hands the filled text back as well, so that the log line repeats exactly what the box was given.
int ShowFormattedBox(const SDisplayArguments& arguments, std::string* text)
{
    *text = FormatErrorText(arguments.message, arguments.error);
    return ShowMessageBox(*text, MESSAGE_BOX_OK | MESSAGE_BOX_ICON_ERROR);
}

int RunDisplayHandler(const SErrorEntry& entry, const CError& error)
{
    const SDisplayArguments arguments{entry.message, entry.extra, error};
    std::string text;
    int result = 0;
    switch (entry.display) {
    case EErrorDisplay::ShowErrorBox: return ShowBox(arguments);
    case EErrorDisplay::ShowErrorBoxFormatted: return ShowFormattedBox(arguments, &text);
    case EErrorDisplay::ShowErrorBoxAndLog:
        result = ShowBox(arguments);
        // Here extra is a string id; for the displays that post, it is the message number.
        g_followUp->LogLine(LoadResourceString(entry.extra));
        return result;
    case EErrorDisplay::ShowErrorBoxFormattedAndLog:
        result = ShowFormattedBox(arguments, &text);
        g_followUp->LogLine(text);
        return result;
    case EErrorDisplay::ShowErrorBoxAndPost:
        result = ShowBox(arguments);
        g_followUp->PostToMainFrame(entry.extra);
        return result;
    case EErrorDisplay::ShowErrorBoxFormattedAndPost:
        result = ShowFormattedBox(arguments, &text);
        g_followUp->PostToMainFrame(entry.extra);
        return result;
    case EErrorDisplay::AskErrorAndPost:
        result = ShowResourceMessageBox(entry.message, MESSAGE_BOX_YES_NO | MESSAGE_BOX_ICON_ERROR);
        if (result == MESSAGE_BOX_RESULT_YES)
            g_followUp->PostToMainFrame(entry.extra);
        return result;
    case EErrorDisplay::Unassigned: break;
    }
    return 0;
}

}  // namespace

void SetErrorFollowUp(IErrorFollowUp* followUp) { g_followUp = followUp ? followUp : &g_noFollowUp; }

std::string FormatErrorText(uint32_t stringId, const CError& error)
{
    return FillConversion(LoadResourceString(stringId), error);
}

EError MarkErrorPending(const CError& error)
{
    // There is a single mark, so a newer error replaces an older one that is still pending.
    g_pendingErrorCode = error.GetCode();
    return error.GetCode();
}

void RestoreErrorPending(EError code, int previous)
{
    // A compare-and-swap rather than a plain store: if another thread has marked a different code
    // meanwhile, that mark stays.
    int expected = code;
    g_pendingErrorCode.compare_exchange_strong(expected, previous);
}

int GetPendingErrorCode() { return g_pendingErrorCode; }

int ShowErrorMessage(const CError& error)
{
    // A code without a row shows nothing, but its mark is still cleared below.
    if (const SErrorEntry* entry = FindErrorEntry(error.GetCode()))
        RunDisplayHandler(*entry, error);
    // Cleared only after the handler has returned, so until then ShowErrorOnce still treats this
    // code as pending.
    int expected = error.GetCode();
    g_pendingErrorCode.compare_exchange_strong(expected, 0);
    return error.GetCode();
}

int ShowErrorOnce(const CError& error)
{
    if (error.GetCode() == g_pendingErrorCode)
        return error.GetCode();
    const SErrorEntry* entry = FindErrorEntry(error.GetCode());
    return entry ? RunDisplayHandler(*entry, error) : 0;
}

SMessage MakeShowErrorMessage(const CError& error)
{
    // The code passes through uint32_t so that a negative value is not sign-extended into a 64-bit
    // wParam; ErrorFromShowErrorMessage undoes the casts in reverse order.
    return SMessage{UWM_SHOW_ERROR, static_cast<uintptr_t>(static_cast<uint32_t>(error.GetCode())),
                    static_cast<intptr_t>(error.GetDetail()), error.GetText()};
}

CError ErrorFromShowErrorMessage(const SMessage& message)
{
    const auto code = static_cast<EError>(static_cast<int32_t>(static_cast<uint32_t>(message.wParam)));
    const auto detail = static_cast<uint32_t>(message.lParam);
    if (message.text.empty())
        return CError(code, detail);
    return CError(code, detail, message.text);
}
