/*
 * Computes the bounds and titles of memory windows, picks the listing that answers a request for a
 * mode, and turns a key into one change of the view. No state is kept here. The two mode functions
 * first settle the file path or the unit's code through ICodeModeSteps, then build a listing with
 * one of its Show calls. OpenPositionInMode may rewrite the caller's requested mode, while
 * ReopenPositionInMode works on a copy. The key and auto-scroll functions are plain arithmetic on
 * their arguments.
 */
#include "views/code/CodeViewRules.h"

#include <cstdio>

bool NeedsNewWindow(const SMemoryWindow& current, uint32_t address)
{
    // A 4 KB window at 0x1000 keeps 0x1400 to 0x1FFF; 0x13FF has too little code before it and
    // 0x2000 is past the end.
    return uint64_t{address} < uint64_t{current.start} + kWindowLead || address >= WindowEnd(current);
}

SMemoryWindow WindowForAddress(uint32_t address)
{
    SMemoryWindow window;
    // Rounding down to 1 KB leaves 0x400 to 0x7FF bytes before the address, so NeedsNewWindow
    // accepts the result: 0x12345 gives 0x11F45, then start 0x11C00. Low addresses start at 0, as
    // the subtraction would wrap.
    window.start = address <= kWindowLead ? 0 : (address - kWindowLead) & ~(kWindowLead - 1);
    // Address 0xFFFFFFFF would give start 0xFFFFF800, and the window would run past 2^32.
    if (window.start > kHighestWindowStart)
        window.start = kHighestWindowStart;
    window.length = kWindowSize;
    return window;
}

std::string WindowTitle(const SMemoryWindow& window)
{
    char title[40];
    // Eight digits each: the end is start + length in 32 bits (the top window's end wraps to 0).
    std::snprintf(title, sizeof title, "(%08X - %08X)", window.start,
                  static_cast<uint32_t>(window.start + window.length));
    return title;
}

bool ICodeModeSteps::EnsureUnitCode(int unit)
{
    // Asked before the halt check, so code already in the image serves a running core too.
    if (IsUnitCodeCurrent(unit))
        return true;
    if (!IsCoreHalted())
        return false;
    LoadUnitCode(unit);
    return true;
}

bool OpenPositionInMode(ICodeModeSteps& steps, const SSourcePosition& position, int& requestedMode)
{
    std::string path;
    switch (requestedMode) {
    case kModeSource:
        if (steps.ResolveSourcePath(path, position, true))
            return steps.ShowSourceFile(position, path);
        // The code instead of a missing file; the following stops do not ask again.
        if (steps.EnsureUnitCode(position.unit) && steps.ShowUnitDisassembly(position)) {
            // The request changes only after the disassembly was shown; a failed fallback leaves
            // it as it was.
            requestedMode = kModeDisassemble;
            return true;
        }
        return false;
    case kModeMix:
        if (!steps.ResolveSourcePath(path, position, false))
            // The disassembly of the file's rows without source text.
            return steps.EnsureUnitCode(position.unit) && steps.ShowMixedFile(position, path);
        if (steps.EnsureUnitCode(position.unit))
            return steps.ShowMixedFile(position, path);
        // The core runs and the unit's code is not current, but the file was found, so its source
        // can still be shown.
        if (!steps.ShowSourceFile(position, path))
            return false;
        requestedMode = kModeSource;
        return true;
    default:
        if (steps.IsUnitCodeCurrent(position.unit))
            return steps.ShowUnitDisassembly(position);
        if (steps.IsCoreHalted()) {
            steps.LoadUnitCode(position.unit);
            return steps.ShowUnitDisassembly(position);
        }
        // Reached only while the core runs without current code; the user is not asked for a file
        // here.
        if (steps.ResolveSourcePath(path, position, false) && steps.ShowSourceFile(position, path)) {
            requestedMode = kModeSource;
            return true;
        }
        return false;
    }
}

bool ReopenPositionInMode(ICodeModeSteps& steps, const SSourcePosition& position, int requestedMode)
{
    std::string path;
    switch (requestedMode) {
    case kModeSource:
        return steps.ResolveSourcePath(path, position, true) && steps.ShowSourceFile(position, path);
    case kModeMix:
        // The result is not needed: on failure path holds the title, and the mixed listing is
        // built either way.
        steps.ResolveSourcePath(path, position, true);
        return steps.EnsureUnitCode(position.unit) && steps.ShowMixedFile(position, path);
    default: return steps.EnsureUnitCode(position.unit) && steps.ShowUnitDisassembly(position);
    }
}

int AutoScrollPeriod(int distance, int arrowHeight)
{
    static constexpr int kPeriods[4] = {8, 4, 2, 1};
    if (distance <= 0)
        return 0;
    // With an arrow height of 16, a distance of 40 gives 2 units and period 2. A height of 0 or
    // less takes the shortest period instead of dividing by it.
    const int units = arrowHeight > 0 ? distance / arrowHeight : 3;
    return kPeriods[units < 3 ? units : 3];
}

SCaretKeyResult ApplyCaretKey(ECaretKey key, bool control, const SCaretKeyState& s)
{
    uint32_t t = s.topLine, c = s.leftColumn, k = s.caretLine;
    // An empty listing gives 0; the unsigned subtraction would wrap.
    const uint32_t last = s.lineCount ? s.lineCount - 1 : 0;
    switch (key) {
    case ECaretKey::PageUp:
        // Inside the page the caret first goes to its top line, and from an edge or outside it
        // moves by a page. With top 30, 20 visible lines and a page of 19, caret 35 goes to 30 and
        // caret 30 to 11.
        if (t < k && k < t + s.visibleLines - 1)
            k = t;
        else
            k = k > s.verticalPage ? k - s.verticalPage : 0;
        break;
    case ECaretKey::PageDown:
        if (k <= t || k >= t + s.visibleLines - 1)
            k += s.verticalPage;
        else
            k = t + s.visibleLines - 1;
        if (k > last)
            k = last;
        break;
    case ECaretKey::End: k = last; break;
    case ECaretKey::Home:
        // A scrolled view first returns to column 0; the caret goes to the first line on the next
        // press.
        if (c != 0)
            c = 0;
        else
            k = 0;
        break;
    case ECaretKey::Left:
        if (control)
            c = c > s.horizontalPage ? c - s.horizontalPage : 0;
        else if (c > 0)
            --c;
        break;
    case ECaretKey::Right:
        if (control)
            c = c + s.horizontalPage < s.maxLeftColumn ? c + s.horizontalPage : s.maxLeftColumn;
        else if (c < s.maxLeftColumn)
            ++c;
        break;
    case ECaretKey::Up:
        // With Control the page scrolls and the caret stays on its line.
        if (control) {
            if (t > 0)
                --t;
        } else if (k > 0) {
            --k;
        }
        break;
    case ECaretKey::Down:
        if (control) {
            if (t < s.maxTopLine)
                ++t;
        } else if (k < last) {
            ++k;
        }
        break;
    }
    // Each key alters at most one of the three values, so testing them in turn loses no change.
    SCaretKeyResult result;
    if (c != s.leftColumn) {
        result.kind = SCaretKeyResult::LeftColumn;
        result.value = c;
    } else if (t != s.topLine) {
        result.kind = SCaretKeyResult::TopLine;
        result.value = t;
    } else if (k != s.caretLine) {
        result.kind = SCaretKeyResult::CaretLine;
        result.value = k;
        if (k < t) {
            result.scroll = true;
            result.topLine = k;
        } else if (k >= t + s.visibleLines) {
            result.scroll = true;
            result.topLine = k - s.visibleLines + 1;
        }
    }
    return result;
}
