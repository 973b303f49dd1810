/*
 * Moves three indices round a fixed array, so stepping back or forward copies no entry and a full
 * ring gives up its oldest place.
 */
#include "views/code/SourceHistory.h"

void SourceHistory::Reset()
{
    m_slots.fill(SHistoryEntry());
    current = 0;
    oldest = 0;
    newest = -1;
}

bool SourceHistory::SamePlace(const SHistoryEntry& a, const SHistoryEntry& b)
{
    if (a.shownMode != b.shownMode || a.hasPlace != b.hasPlace || a.topLine != b.topLine)
        return false;
    if (a.hasPlace)
        return a.place.unit == b.place.unit && a.place.file == b.place.file;
    return a.window.start == b.window.start;
}

void SourceHistory::Advance(const SHistoryEntry& now)
{
    // The first navigation after Reset only marks the current slot as filled; current stays on
    // slot 0.
    if (IsEmpty()) {
        newest = current;
        return;
    }
    if (current == newest && SamePlace(m_slots[current], now))
        return;
    current = NextSlot(current);
    if (current == oldest)
        oldest = NextSlot(oldest);
    newest = current;
}

bool SourceHistory::StepBack()
{
    if (IsEmpty() || current == oldest)
        return false;
    current = PreviousSlot(current);
    return true;
}

bool SourceHistory::StepForward()
{
    if (IsEmpty() || current == newest)
        return false;
    current = NextSlot(current);
    return true;
}

int SourceHistory::GetCount() const
{
    if (IsEmpty())
        return 0;
    // Adding kSlots keeps the difference positive after a wrap: oldest 5 and newest 4 give 16 % 17
    // + 1 = 17.
    return (newest - oldest + kSlots) % kSlots + 1;
}
