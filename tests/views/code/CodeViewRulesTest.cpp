// The code view's rules without a window or a target: the memory windows (with the top window
// ending at the top of the address space), the mode fallback table driven through a scripted
// view, the 17-place history, the caret keys, the auto-scroll periods and the trace mark's
// coincidence rule.

#include "views/code/CodeViewRules.h"
#include "views/code/SourceHistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// ---- memory windows --------------------------------------------------------------------------------

TEST(CodeViewWindow, NewWindowKeepsOneKilobyteBeforeTheAddress)
{
    // The expected start is the address rounded down to 0x400, less another 0x400: 0x1401 gives
    // 0x1400 - 0x400 = 0x1000, and 0x13FF gives 0x1000 - 0x400 = 0xC00. It stops at 0 below.
    // Above, it is held at 0xFFFFF000 so that the full length still fits: 0xFFFFFF00 would
    // otherwise start at 0xFFFFF800.
    const struct {
        uint32_t address;
        uint32_t start;
    } cases[] = {
        {0x123, 0},
        {0x400, 0},
        {0x401, 0},
        {0x1000, 0xC00},
        {0x1401, 0x1000},
        {0x13FF, 0xC00},
        {0xFFFFFF00, 0xFFFFF000},
        {0xFFFFFFFF, 0xFFFFF000},
        {0xFFFFF3FF, 0xFFFFEC00},
    };
    for (const auto& c : cases) {
        const SMemoryWindow window = WindowForAddress(c.address);
        EXPECT_EQ(window.start, c.start) << std::hex << c.address;
        // The length stays the same at both ends of the address space; only the start gives way.
        EXPECT_EQ(window.length, kWindowSize);
        EXPECT_TRUE(WindowContains(window, c.address)) << std::hex << c.address;
    }
}

TEST(CodeViewWindow, AnAddressNeedsANewWindowInTheLeadOrOutside)
{
    // Covers 0x1000 to 0x1FFF, with the lead being its first 0x400 bytes, 0x1000 to 0x13FF.
    const SMemoryWindow window{0x1000, 0x1000};
    EXPECT_TRUE(NeedsNewWindow(window, 0xFFF));
    EXPECT_TRUE(NeedsNewWindow(window, 0x13FF));  // inside, but within the lead
    EXPECT_FALSE(NeedsNewWindow(window, 0x1400));
    // The last address inside. There is no margin at the end as there is at the start, and 0x2000
    // is the first one outside.
    EXPECT_FALSE(NeedsNewWindow(window, 0x1FFF));
    EXPECT_TRUE(NeedsNewWindow(window, 0x2000));
    EXPECT_TRUE(NeedsNewWindow(SMemoryWindow{0x1000, 0}, 0x1800));  // a listing without ranges
}

TEST(CodeViewWindow, TheTopWindowEndsAtTheTopOfTheAddressSpace)
{
    const SMemoryWindow top = WindowForAddress(0xFFFFFF00);
    // The end is one past the last byte and needs more than 32 bits here: 0xFFFFF000 + 0x1000 =
    // 0x100000000.
    EXPECT_EQ(WindowEnd(top), 0x100000000ull);
    // Addresses in the window need no new one (a 32-bit end of 0 would send every one away).
    EXPECT_FALSE(NeedsNewWindow(top, 0xFFFFFF00));
    EXPECT_FALSE(NeedsNewWindow(top, 0xFFFFFFFF));
    // This address is in the window but below 0xFFFFF000 + 0x400 = 0xFFFFF400, so the lead rule
    // holds for the top window too.
    EXPECT_TRUE(NeedsNewWindow(top, 0xFFFFF3FF));
    // The title is eight digits each, start and start + length in 32 bits, as every address shown.
    EXPECT_EQ(WindowTitle(top), "(FFFFF000 - 00000000)");
    EXPECT_EQ(WindowTitle(SMemoryWindow{0xC00, 0x1000}), "(00000C00 - 00001C00)");
}

// ---- the mode fallback table --------------------------------------------------------------------------

// A view whose answers a test sets; it records what was shown and asked.
class CScriptedSteps : public ICodeModeSteps {
public:
    bool fileExists = true;
    bool userLocates = false;  // the locate dialog's answer
    // Cleared by a cancelled question, so that later openings which do not insist stay silent.
    bool mayAsk = true;
    bool halted = true;
    // The unit whose code was last loaded; -1 matches no unit used in the tests.
    int cachedUnit = -1;
    // Makes cached code count as out of date, so that the same unit has to be loaded again.
    bool stale = false;
    // Holds the questions, loads and displays in call order. The tests compare it whole, so an
    // extra, missing or swapped step fails.
    std::vector<std::string> journal;

    // A file that exists is never asked about. For a missing one, the question comes up if the
    // caller insists with ask or if mayAsk is still set.
    bool ResolveSourcePath(std::string& path, const SSourcePosition&, bool ask) override
    {
        // Set before any return, so a caller that goes on without the file still has a name to
        // show. The mixed view's journal entry "mix [main.c]" comes from here.
        path = "[main.c]";
        if (fileExists) {
            path = "/src/main.c";
            return true;
        }
        // Both must be false to stay silent: ask overrides an earlier cancel.
        if (!ask && !mayAsk)
            return false;
        journal.push_back("ask");
        if (!userLocates) {
            mayAsk = false;
            return false;
        }
        path = "/elsewhere/main.c";
        // Neither fileExists nor mayAsk changes here, so the located path is not remembered and
        // another call would ask again.
        return true;
    }
    // Current means the right unit and not stale. Whether the core is halted plays no part, so
    // cached code can be shown while it runs.
    bool IsUnitCodeCurrent(int unit) override { return unit == cachedUnit && !stale; }
    bool IsCoreHalted() override { return halted; }
    // Always succeeds and does not check halted itself; a "load" in the journal of a running case
    // would show that the rule skipped that check.
    void LoadUnitCode(int unit) override
    {
        journal.push_back("load");
        cachedUnit = unit;
        stale = false;
    }
    // The three show steps always succeed, so a false result from the rules can only come from a
    // missing file or from code that cannot be read.
    bool ShowSourceFile(const SSourcePosition&, const std::string& path) override
    {
        journal.push_back("source " + path);
        return true;
    }
    bool ShowMixedFile(const SSourcePosition&, const std::string& path) override
    {
        journal.push_back("mix " + path);
        return true;
    }
    bool ShowUnitDisassembly(const SSourcePosition&) override
    {
        journal.push_back("disassembly");
        return true;
    }
};

// One row of the table: the requested mode and the state of the view, then the expected return
// value, the requested mode afterwards and the steps taken.
struct SFallbackCase {
    const char* name;
    int requested;
    bool fileExists;
    bool userLocates;
    bool mayAsk;
    bool halted;
    bool codeCached;
    bool opened;
    int requestedAfter;
    std::vector<std::string> journal;
};

TEST(CodeViewModes, OpenPositionFallsBackAsTheTableSays)
{
    // Three rules run through the rows. Code is loaded only if it is not cached and the core is
    // halted. Source insists on asking for a missing file, while Mix asks only if it may. The
    // requested mode changes only when another mode is shown in its place, so a row that opens
    // nothing keeps it. For example, Mix on a running core without cached code cannot load, shows
    // the source and leaves Source requested, but with the file missing too it returns false and
    // stays Mix.
    const SFallbackCase cases[] = {
        {"source shown",
         kModeSource,
         true,
         false,
         true,
         false,
         false,
         true,
         kModeSource,
         {"source /src/main.c"}},
        {"source missing, located",
         kModeSource,
         false,
         true,
         true,
         true,
         false,
         true,
         kModeSource,
         {"ask", "source /elsewhere/main.c"}},
        {"source missing, cancel: the code instead, Disassemble requested",
         kModeSource,
         false,
         false,
         true,
         true,
         false,
         true,
         kModeDisassemble,
         {"ask", "load", "disassembly"}},
        {"source missing, asked even when may-ask is clear",
         kModeSource,
         false,
         false,
         false,
         true,
         true,
         true,
         kModeDisassemble,
         {"ask", "disassembly"}},
        {"source missing, cancel while running: nothing",
         kModeSource,
         false,
         false,
         true,
         false,
         false,
         false,
         kModeSource,
         {"ask"}},
        {"mix shown", kModeMix, true, false, true, true, false, true, kModeMix, {"load", "mix /src/main.c"}},
        {"mix while running: the source, Source requested",
         kModeMix,
         true,
         false,
         true,
         false,
         false,
         true,
         kModeSource,
         {"source /src/main.c"}},
        {"mix while running with the code cached",
         kModeMix,
         true,
         false,
         true,
         false,
         true,
         true,
         kModeMix,
         {"mix /src/main.c"}},
        {"mix with a missing file and may-ask clear: disassembly of the rows, no question",
         kModeMix,
         false,
         false,
         false,
         true,
         true,
         true,
         kModeMix,
         {"mix [main.c]"}},
        {"mix with a missing file, may ask, cancel",
         kModeMix,
         false,
         false,
         true,
         true,
         true,
         true,
         kModeMix,
         {"ask", "mix [main.c]"}},
        {"mix with a missing file while running",
         kModeMix,
         false,
         false,
         false,
         false,
         false,
         false,
         kModeMix,
         {}},
        {"disassemble cached",
         kModeDisassemble,
         true,
         false,
         true,
         false,
         true,
         true,
         kModeDisassemble,
         {"disassembly"}},
        {"disassemble halted",
         kModeDisassemble,
         true,
         false,
         true,
         true,
         false,
         true,
         kModeDisassemble,
         {"load", "disassembly"}},
        {"disassemble while running: the source",
         kModeDisassemble,
         true,
         false,
         true,
         false,
         false,
         true,
         kModeSource,
         {"source /src/main.c"}},
        {"disassemble while running, no file: nothing",
         kModeDisassemble,
         false,
         false,
         false,
         false,
         false,
         false,
         kModeDisassemble,
         {}},
    };
    for (const SFallbackCase& c : cases) {
        CScriptedSteps steps;
        steps.fileExists = c.fileExists;
        steps.userLocates = c.userLocates;
        steps.mayAsk = c.mayAsk;
        steps.halted = c.halted;
        // 3 is the unit of the position below, so a cached row needs no load; -1 forces one or, on
        // a running core, a fallback.
        steps.cachedUnit = c.codeCached ? 3 : -1;
        SSourcePosition position;
        position.unit = 3;
        position.file = 1;
        // A copy, because the call writes the mode it fell back to into its argument.
        int requested = c.requested;
        EXPECT_EQ(OpenPositionInMode(steps, position, requested), c.opened) << c.name;
        EXPECT_EQ(requested, c.requestedAfter) << c.name;
        EXPECT_EQ(steps.journal, c.journal) << c.name;
    }
}

TEST(CodeViewModes, AfterACancelTheNextStopDoesNotAskButSwitchingBackToSourceDoes)
{
    CScriptedSteps steps;
    steps.fileExists = false;
    SSourcePosition position;
    position.unit = 1;
    position.file = 1;
    int requested = kModeSource;
    // Asks, is cancelled and falls back to disassembly. That clears mayAsk and leaves unit 1
    // cached, and the rest of the test builds on both.
    ASSERT_TRUE(OpenPositionInMode(steps, position, requested));
    ASSERT_EQ(requested, kModeDisassemble);
    steps.journal.clear();
    // The next stop: Disassemble requested, the code read again, no question.
    steps.stale = true;
    // No question, because Disassemble is now the requested mode and the code can be loaded again.
    EXPECT_TRUE(OpenPositionInMode(steps, position, requested));
    EXPECT_EQ(steps.journal, (std::vector<std::string>{"load", "disassembly"}));
    // Mix on that file shows disassembly only and does not ask.
    steps.journal.clear();
    // A variable of its own, since the call may rewrite the mode passed to it.
    int mix = kModeMix;
    // There is no "load" this time: the step before left unit 1 loaded and no longer stale.
    EXPECT_TRUE(OpenPositionInMode(steps, position, mix));
    EXPECT_EQ(steps.journal, (std::vector<std::string>{"mix [main.c]"}));
    // Switching back to Source asks again.
    steps.journal.clear();
    // The cancel makes this false even though the unit's code is cached and could be shown:
    // reopening in a chosen mode does not switch to another one.
    EXPECT_FALSE(ReopenPositionInMode(steps, position, kModeSource));
    EXPECT_EQ(steps.journal, (std::vector<std::string>{"ask"}));
}

TEST(CodeViewModes, ReopenDoesNotFallBack)
{
    CScriptedSteps steps;
    // Running with nothing cached, so both modes that need code must fail, although the source
    // file is there to fall back on.
    steps.halted = false;
    SSourcePosition position;
    position.unit = 2;
    position.file = 1;
    EXPECT_FALSE(ReopenPositionInMode(steps, position, kModeMix));  // code cannot be read
    EXPECT_FALSE(ReopenPositionInMode(steps, position, kModeDisassemble));
    // Source works on a running core because it needs no code from the target.
    EXPECT_TRUE(ReopenPositionInMode(steps, position, kModeSource));
    steps.halted = true;
    steps.journal.clear();
    EXPECT_TRUE(ReopenPositionInMode(steps, position, kModeMix));
    EXPECT_EQ(steps.journal, (std::vector<std::string>{"load", "mix /src/main.c"}));
}

TEST(CodeViewModes, TheModeCycle)
{
    // The three modes form a ring, and PreviousMode undoes NextMode at each step, including the
    // wrap between Disassemble and Source.
    EXPECT_EQ(NextMode(kModeSource), kModeMix);
    EXPECT_EQ(NextMode(kModeMix), kModeDisassemble);
    EXPECT_EQ(NextMode(kModeDisassemble), kModeSource);
    EXPECT_EQ(PreviousMode(kModeSource), kModeDisassemble);
    EXPECT_EQ(PreviousMode(kModeMix), kModeSource);
    EXPECT_EQ(PreviousMode(kModeDisassemble), kModeMix);
}

// ---- history ------------------------------------------------------------------------------------------

// A navigation as the view makes one: save where it stands, move, advance.
struct SHistoryDriver {
    SourceHistory history;
    SHistoryEntry view;  // where the view stands

    // The place being left is written back first, because the view may have scrolled since it was
    // stored. Only then does Advance add the new one. Without the first step, Back would return to
    // an outdated position.
    void Navigate(int topLine, int file = 1)
    {
        history.Current() = view;
        view.hasPlace = true;
        view.place.unit = 0;
        view.place.file = file;
        view.topLine = topLine;
        history.Advance(view);
    }
    // Back as the view does it: save, step.
    bool Back()
    {
        // Saved before stepping, so that Forward can return to exactly where the view stood.
        history.Current() = view;
        // At the end of the list the step returns false and the view stays where it is.
        if (!history.StepBack())
            return false;
        view = history.Current();
        return true;
    }
    bool Forward()
    {
        history.Current() = view;
        if (!history.StepForward())
            return false;
        // Read after the step, when Current already refers to the neighbouring place.
        view = history.Current();
        return true;
    }
};

TEST(CodeViewHistory, OnlyTheLastSeventeenPlacesCanBeReached)
{
    SHistoryDriver driver;
    EXPECT_TRUE(driver.history.IsEmpty());
    EXPECT_FALSE(driver.history.CanGoBack());
    EXPECT_FALSE(driver.history.CanGoForward());
    // Three more than the 17 slots, so the oldest places, 10 to 30, are overwritten.
    for (int i = 1; i <= 20; ++i)
        driver.Navigate(i * 10);
    EXPECT_EQ(driver.history.GetCount(), SourceHistory::kSlots);
    std::vector<int> reached;
    while (driver.Back())
        reached.push_back(driver.view.topLine);
    // The current place (200) plus 16 earlier ones: 190 down to 40.
    ASSERT_EQ(reached.size(), 16u);
    EXPECT_EQ(reached.front(), 190);
    EXPECT_EQ(reached.back(), 40);
    EXPECT_FALSE(driver.history.CanGoBack());
    EXPECT_FALSE(driver.Back());  // Back from the oldest does nothing
    EXPECT_EQ(driver.view.topLine, 40);
    // Walking back discards nothing: the same 16 places can be walked forward again, up to 200.
    EXPECT_TRUE(driver.history.CanGoForward());
    int forward = 0;
    while (driver.Forward())
        ++forward;
    EXPECT_EQ(forward, 16);
    EXPECT_EQ(driver.view.topLine, 200);
}

TEST(CodeViewHistory, ANewNavigationAfterBackDropsTheNewerPlaces)
{
    SHistoryDriver driver;
    // Places 10 to 50. Two steps back stand on 30, with 40 and 50 still ahead.
    for (int i = 1; i <= 5; ++i)
        driver.Navigate(i * 10);
    ASSERT_TRUE(driver.Back());
    ASSERT_TRUE(driver.Back());
    EXPECT_EQ(driver.view.topLine, 30);
    // Replaces 40 and 50, so there is nothing ahead and one step back is 30 again, not 50.
    driver.Navigate(99);
    EXPECT_FALSE(driver.history.CanGoForward());
    EXPECT_FALSE(driver.Forward());
    ASSERT_TRUE(driver.Back());
    EXPECT_EQ(driver.view.topLine, 30);
}

TEST(CodeViewHistory, TheSamePlaceAddsNoEntry)
{
    SHistoryDriver driver;
    driver.Navigate(10);
    driver.Navigate(20);
    // Taken from the history rather than written as a number, so the test depends only on what the
    // next calls add.
    const int count = driver.history.GetCount();
    driver.Navigate(20);  // same file, mode and top line
    EXPECT_EQ(driver.history.GetCount(), count);
    // The top line is the same, so only the file makes this a new place.
    driver.Navigate(20, 2);  // another file
    EXPECT_EQ(driver.history.GetCount(), count + 1);
    // Memory windows compare by their start.
    SourceHistory history;
    SHistoryEntry window;
    window.window = SMemoryWindow{0x1000, 0x1000};
    // Saved and advanced by hand, because the driver's Navigate always makes a place in a file.
    history.Current() = window;
    history.Advance(window);
    history.Current() = window;
    history.Advance(window);
    EXPECT_EQ(history.GetCount(), 1);
    // Differs from the first only in the start of its window, which is enough for a second entry.
    SHistoryEntry other = window;
    other.window.start = 0x2000;
    history.Current() = window;
    history.Advance(other);
    EXPECT_EQ(history.GetCount(), 2);
}

TEST(CodeViewHistory, OldestAndNewestOnAnEmptyHistoryDoNothing)
{
    SourceHistory history;
    // Both run before anything is stored and must not create an entry, which IsEmpty then
    // confirms.
    history.GoNewest();
    history.GoOldest();
    EXPECT_TRUE(history.IsEmpty());
    EXPECT_FALSE(history.StepBack());
    EXPECT_FALSE(history.StepForward());
}

// ---- keys, auto-scroll, marks ---------------------------------------------------------------------------

SCaretKeyState Page(uint32_t top, uint32_t left, uint32_t caret)
{
    // A file of 100 lines with 20 visible, so the last top line is 100 - 20 = 80. A page is 19
    // lines and not 20, which leaves one line in common between two pages.
    SCaretKeyState state;
    state.topLine = top;
    state.leftColumn = left;
    state.caretLine = caret;
    state.visibleLines = 20;
    state.verticalPage = 19;
    state.horizontalPage = 30;
    state.maxLeftColumn = 40;
    state.maxTopLine = 80;
    state.lineCount = 100;
    return state;
}

TEST(CodeViewKeys, HomeAndPagesMoveAsTheViewSays)
{
    // Home scrolled right: column 0, caret stays; a second Home: caret to line 0.
    SCaretKeyResult r = ApplyCaretKey(ECaretKey::Home, false, Page(10, 5, 15));
    // The kind says which one thing the key moves, and value is its new position. Here only the
    // column changes.
    EXPECT_EQ(r.kind, SCaretKeyResult::LeftColumn);
    EXPECT_EQ(r.value, 0u);
    r = ApplyCaretKey(ECaretKey::Home, false, Page(10, 0, 15));
    EXPECT_EQ(r.kind, SCaretKeyResult::CaretLine);
    EXPECT_EQ(r.value, 0u);
    EXPECT_TRUE(r.scroll);
    EXPECT_EQ(r.topLine, 0u);
    // Page Down in the middle: the bottom line of the page; again: a page further.
    r = ApplyCaretKey(ECaretKey::PageDown, false, Page(10, 0, 15));
    // The visible lines are 10 to 29, so the caret goes to 10 + 19 = 29 and nothing needs to
    // scroll.
    EXPECT_EQ(r.value, 29u);
    EXPECT_FALSE(r.scroll);
    r = ApplyCaretKey(ECaretKey::PageDown, false, Page(10, 0, 29));
    // Already on the bottom line, so the caret moves a page, 29 + 19 = 48, and the top line
    // follows by the same 19, from 10 to 29.
    EXPECT_EQ(r.value, 48u);
    EXPECT_TRUE(r.scroll);
    EXPECT_EQ(r.topLine, 29u);
    // Page Up in the middle: the top line; at the top: a page up, not below 0.
    EXPECT_EQ(ApplyCaretKey(ECaretKey::PageUp, false, Page(10, 0, 15)).value, 10u);
    // 10 - 19 would be -9; in unsigned arithmetic that would be a huge line number, so the result
    // has to be held at 0 beforehand.
    EXPECT_EQ(ApplyCaretKey(ECaretKey::PageUp, false, Page(10, 0, 10)).value, 0u);
    // The caret is on the last line, 99, and the view at its last top line, so there is nothing to
    // move. None lets the caller tell this from a move to the same line.
    EXPECT_EQ(ApplyCaretKey(ECaretKey::PageDown, false, Page(80, 0, 99)).kind, SCaretKeyResult::None);
    // The last line is the line count less one, 100 - 1 = 99.
    EXPECT_EQ(ApplyCaretKey(ECaretKey::End, false, Page(0, 0, 0)).value, 99u);
    // Ctrl+arrows scroll without the caret; Ctrl+Right stops at the largest column.
    r = ApplyCaretKey(ECaretKey::Down, true, Page(10, 0, 15));
    EXPECT_EQ(r.kind, SCaretKeyResult::TopLine);
    EXPECT_EQ(r.value, 11u);
    // A horizontal page is 30 columns: 20 + 30 = 50 is cut to the maximum of 40, and 20 - 30 in
    // the next check is held at 0.
    EXPECT_EQ(ApplyCaretKey(ECaretKey::Right, true, Page(0, 20, 0)).value, 40u);
    EXPECT_EQ(ApplyCaretKey(ECaretKey::Left, true, Page(0, 20, 0)).value, 0u);
    EXPECT_EQ(ApplyCaretKey(ECaretKey::Up, false, Page(0, 0, 0)).kind, SCaretKeyResult::None);
}

TEST(CodeViewKeys, AutoScrollPeriods)
{
    // Zero gives no period at all, not the slowest one.
    EXPECT_EQ(AutoScrollPeriod(0, 17), 0);
    // Starting from 8, the period halves for each full 17 in the first argument: 5 holds none and
    // gives 8, 17 holds one and gives 4, 50 holds two and gives 2, 51 holds three and gives 1.
    EXPECT_EQ(AutoScrollPeriod(5, 17), 8);
    EXPECT_EQ(AutoScrollPeriod(17, 17), 4);
    EXPECT_EQ(AutoScrollPeriod(50, 17), 2);  // one line every 20 ms
    EXPECT_EQ(AutoScrollPeriod(51, 17), 1);
    // 500 holds 29 times 17, but the period does not fall below 1, since 0 would mean no
    // scrolling.
    EXPECT_EQ(AutoScrollPeriod(500, 17), 1);
}

TEST(CodeViewMarks, TheTraceMarkGivesWayUnlessForced)
{
    // The first number is the trace mark's line, the next two are the lines of the other marks,
    // and -1 stands for no mark. Sharing a line with either of the others removes the trace mark.
    EXPECT_EQ(TraceLineAfterCoincidence(7, 7, -1, false), -1);
    EXPECT_EQ(TraceLineAfterCoincidence(7, -1, 7, false), -1);
    // Forced, the trace mark stays on the shared line, as when the user asked for that address.
    EXPECT_EQ(TraceLineAfterCoincidence(7, 7, -1, true), 7);
    EXPECT_EQ(TraceLineAfterCoincidence(8, 7, 9, false), 8);
    // With no marks at all the lines are equal too, and the result is still no mark.
    EXPECT_EQ(TraceLineAfterCoincidence(-1, -1, -1, false), -1);
}

}  // namespace
