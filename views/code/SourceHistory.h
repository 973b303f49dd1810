#pragma once
// The code view's history of places: a ring of 17 m_slots with the current, oldest and newest
// slot. Before every navigation the view writes where it stands into the current slot; after a
// navigation that redrew it advances, unless the view still shows the same place (same mode, top
// line and file, or the same memory window). Back and Forward walk between oldest and newest;
// a new navigation after Back drops the newer places.
//
// Toolkit-free.

#include "debuginfo/AccessLayer.h"
#include "views/code/CodeViewRules.h"

#include <array>

struct SHistoryEntry {
    int requestedMode = 0;
    int shownMode = 0;
    int leftColumn = 0;
    int topLine = 0;
    int caretLine = 0;
    bool hasPlace = false;
    SSourcePosition place;  // with a place
    SMemoryWindow window;   // without: the memory window shown
};

class SourceHistory {
public:
    static constexpr int kSlots = 17;

    SourceHistory() { Reset(); }
    void Reset();

    bool IsEmpty() const { return newest < 0; }
    SHistoryEntry& Current() { return m_slots[current]; }
    const SHistoryEntry& Current() const { return m_slots[current]; }
    bool IsAtOldest() const { return current == oldest; }
    bool IsAtNewest() const { return current == newest; }
    // The source bar's buttons.
    bool CanGoBack() const { return current != oldest; }
    bool CanGoForward() const { return !IsEmpty() && current != newest; }

    // After a navigation that redrew; now: the view's place as the current slot would record it.
    void Advance(const SHistoryEntry& now);
    // One slot towards oldest or newest; false at the end (nothing moves).
    bool StepBack();
    bool StepForward();
    void GoOldest() { current = oldest; }
    void GoNewest()
    {
        if (newest >= 0)
            current = newest;
    }

    // Slots from oldest to newest (for tests and the buttons).
    int GetCount() const;

private:
    static int NextSlot(int slot) { return slot + 1 == kSlots ? 0 : slot + 1; }
    static int PreviousSlot(int slot) { return slot == 0 ? kSlots - 1 : slot - 1; }
    static bool SamePlace(const SHistoryEntry& a, const SHistoryEntry& b);

    std::array<SHistoryEntry, kSlots> m_slots;
    int current = 0;
    int oldest = 0;
    int newest = -1;
};
