/*
 * Turns the rectangles and flags a window reports into numbered places, and turns such places back
 * into ordered docking steps, group sizes and lists of differences. Both directions rest on
 * sorting: reading sorts by pixel position with a small tolerance and numbers the result, while
 * rebuilding sorts by the stored numbers so that a pane used as an anchor is docked before a step
 * names it. The functions keep nothing between calls, but their working lists hold pointers into
 * the arguments, which must stay in place meanwhile. The repair edits a copy and docks the refused
 * panes one after another, so each later pane is placed among those already mended.
 */
#include "shell/core/DockLayoutPlan.h"

#include "shell/core/FramePanes.h"
#include "shell/core/ToolBarTable.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <tuple>

namespace {

// Left and right areas stack their groups from the top; top and bottom areas from the left.
bool StacksVertically(uint32_t area) { return area == kDockAreaLeft || area == kDockAreaRight; }

// A position along an area (from its start) and across it.
int AlongArea(uint32_t area, const SLayoutRect& r) { return StacksVertically(area) ? r.top : r.left; }
int AcrossArea(uint32_t area, const SLayoutRect& r) { return StacksVertically(area) ? r.left : r.top; }

// The lower bound of 1 matters for a group that is not on the screen: its empty rectangle has
// width 0, which is stored as 1.
uint32_t Extent(int pixels) { return static_cast<uint32_t>(std::clamp<int>(pixels, 1, kDockExtentLimit)); }

// Working record of one tab group while the shown panes are read. Area and key together identify
// it, since the same key in two areas makes two groups. The members point into the caller's
// vector, which must outlive this record.
struct SShownGroup {
    uint32_t area = kDockAreaBottom;
    int key = 0;
    std::vector<const SShownPane*> members;
    SLayoutRect rect;
};

// The tab groups of the shown panes, in the order their first panes come.
std::vector<SShownGroup> GroupsOf(const std::vector<SShownPane>& shown)
{
    std::vector<SShownGroup> groups;
    for (const SShownPane& pane : shown) {
        // A linear search keeps the groups in the order their first panes come, which the stable
        // sort later falls back on when positions tie.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const SShownGroup& g) {
            return g.area == pane.area && g.key == pane.group;
        });
        if (group == groups.end()) {
            groups.push_back(SShownGroup{pane.area, pane.group, {}, {}});
            // push_back may move the vector's storage, so the iterator is taken again and not kept
            // from the search.
            group = groups.end() - 1;
        }
        group->members.push_back(&pane);
        // The first member with a non-empty rectangle supplies the group's rectangle. It stays
        // empty only if no member has one.
        if (group->rect.IsEmpty())
            group->rect = pane.groupRect;
    }
    return groups;
}

// One area's groups from the area's start; a group none of which is shown has no place on the
// screen and goes after the shown ones.
void SortAlongArea(uint32_t area, std::vector<SShownGroup*>& groups)
{
    std::stable_sort(groups.begin(), groups.end(), [area](const SShownGroup* a, const SShownGroup* b) {
        // With an empty rectangle on either side, a comes first only if a is shown and b is not.
        // Two groups without rectangles compare equal and keep the order they had.
        if (a->rect.IsEmpty() || b->rect.IsEmpty())
            return !a->rect.IsEmpty() && b->rect.IsEmpty();
        const int alongA = AlongArea(area, a->rect), alongB = AlongArea(area, b->rect);
        // Starts more than the tolerance apart decide the order; closer ones count as one line and
        // are ordered across it. In the left area, groups with tops 100 and 101 are therefore
        // sorted by their left edges, while tops 100 and 140 are sorted by top.
        if (std::abs(alongA - alongB) > kSameLineTolerance)
            return alongA < alongB;
        return AcrossArea(area, a->rect) < AcrossArea(area, b->rect);
    });
}

std::string Named(const char* kind, uint32_t id) { return std::string(kind) + " " + std::to_string(id); }

// Adds a text when two values lie further apart than the tolerance; a difference equal to the
// tolerance still passes. With tolerance 2, widths 200 and 202 agree, while 200 and 203 give
// "width 200 != 203". Fields passed without a tolerance must match exactly.
template <class Value>
void CompareValue(std::vector<std::string>& out, const std::string& what, const char* field, Value expected,
                  Value actual, int tolerance = 0)
{
    // Both values are widened before subtracting, because 0 minus 1 in uint32_t would wrap to
    // 4294967295 instead of giving a distance of 1.
    const long long difference = static_cast<long long>(expected) - static_cast<long long>(actual);
    if (std::llabs(difference) > tolerance)
        out.push_back(what + ": " + field + " " + std::to_string(expected) + " != " + std::to_string(actual));
}

}  // namespace

std::vector<SPanePlace> PanePlacesOf(const std::vector<SShownPane>& shown)
{
    // One slot per shown pane, filled out of order below. A pane whose area lies outside the
    // loop's range keeps a default place.
    std::vector<SPanePlace> places(shown.size());
    std::vector<SShownGroup> groups = GroupsOf(shown);
    for (uint32_t area = kDockAreaLeft; area <= kDockAreaBottom; ++area) {
        std::vector<SShownGroup*> areaGroups;
        for (SShownGroup& group : groups)
            if (group.area == area)
                areaGroups.push_back(&group);
        SortAlongArea(area, areaGroups);
        for (size_t index = 0; index < areaGroups.size(); ++index) {
            SShownGroup& group = *areaGroups[index];
            const SShownGroup* before = index > 0 ? areaGroups[index - 1] : nullptr;
            // Only the group directly before is compared, and both need a rectangle. In the left
            // area, tops 100, 101 and 300 give across 0, 1 and 0: the second starts 1 pixel from
            // the first, the third 199 from the second.
            const bool across = before && !group.rect.IsEmpty() && !before->rect.IsEmpty() &&
                std::abs(AlongArea(area, group.rect) - AlongArea(area, before->rect)) <= kSameLineTolerance;
            // The tabs in their tab bar's order; a pane on no tab bar after those on it.
            std::stable_sort(group.members.begin(), group.members.end(),
                             [](const SShownPane* a, const SShownPane* b) {
                                 // A negative tab is replaced by the place limit, so that it sorts
                                 // behind the real tab positions below that limit instead of in
                                 // front of them.
                                 const int orderA = a->tab < 0 ? static_cast<int>(kDockPlaceLimit) : a->tab;
                                 const int orderB = b->tab < 0 ? static_cast<int>(kDockPlaceLimit) : b->tab;
                                 return orderA < orderB;
                             });
            for (size_t tab = 0; tab < group.members.size(); ++tab) {
                const SShownPane& pane = *group.members[tab];
                // The member pointers lead into shown, so the distance from its first element is
                // the pane's index there. This puts the place back in the caller's order although
                // groups and tabs were sorted.
                SPanePlace& place = places[static_cast<size_t>(&pane - shown.data())];
                place.paneId = pane.paneId;
                place.area = area;
                // The stored group number is the position after sorting, counted from 0 in each
                // area; the window's own group key is not kept.
                place.group = static_cast<uint32_t>(index);
                place.across = across ? 1 : 0;
                place.tab = static_cast<uint32_t>(tab);
                place.front = pane.front ? 1 : 0;
                place.hidden = pane.hidden ? 1 : 0;
                place.width = Extent(group.rect.width);
                place.height = Extent(group.rect.height);
            }
        }
    }
    return places;
}

std::vector<SToolBarPlace> ToolBarPlacesOf(const std::vector<SShownToolBar>& shown)
{
    std::vector<SToolBarPlace> places;
    for (uint32_t area = kDockAreaLeft; area <= kDockAreaBottom; ++area) {
        std::vector<const SShownToolBar*> bars;
        for (const SShownToolBar& bar : shown)
            if (bar.area == area)
                bars.push_back(&bar);
        // A toolbar line runs across the area's edge: rows at the top and bottom, columns at the sides.
        const auto line = [area](const SLayoutRect& r) { return AcrossArea(area, r); };
        const auto along = [area](const SLayoutRect& r) { return AlongArea(area, r); };
        std::stable_sort(bars.begin(), bars.end(), [&](const SShownToolBar* a, const SShownToolBar* b) {
            // Here the position across the area decides first and the one along it second, the
            // reverse of the pane groups, because toolbars fill a line before the next one starts.
            if (std::abs(line(a->rect) - line(b->rect)) > kSameLineTolerance)
                return line(a->rect) < line(b->rect);
            return along(a->rect) < along(b->rect);
        });
        uint32_t lineIndex = 0, order = 0;
        for (size_t index = 0; index < bars.size(); ++index) {
            if (index > 0 &&
                std::abs(line(bars[index]->rect) - line(bars[index - 1]->rect)) > kSameLineTolerance) {
                ++lineIndex;
                order = 0;
            }
            SToolBarPlace place;
            place.toolBarId = bars[index]->toolBarId;
            place.area = area;
            // Both numbers are capped at the last value below the place limit, so bars beyond it
            // share that number.
            place.line = std::min(lineIndex, kDockPlaceLimit - 1);
            place.order = std::min(order++, kDockPlaceLimit - 1);
            place.hidden = bars[index]->hidden ? 1 : 0;
            places.push_back(place);
        }
    }
    return places;
}

bool PlacesExactly(const SDockLayout& layout, const std::vector<uint32_t>& paneIds,
                   const std::vector<uint32_t>& toolBarIds)
{
    // The size checks are what turn "every id is found" into "nothing else is placed". That holds
    // only if the caller's id lists have no duplicates themselves.
    if (!IsDockLayoutInRange(layout) || layout.panes.size() != paneIds.size() ||
        layout.toolBars.size() != toolBarIds.size())
        return false;
    // In range means no pane or toolbar is named twice: as many places as ids, each found, is
    // each id once.
    return std::all_of(paneIds.begin(), paneIds.end(), [&](uint32_t id) { return layout.FindPane(id); }) &&
        std::all_of(toolBarIds.begin(), toolBarIds.end(),
                    [&](uint32_t id) { return layout.FindToolBar(id); });
}

std::vector<SDockingStep> DockingStepsOf(const SDockLayout& layout)
{
    std::vector<const SPanePlace*> places;
    for (const SPanePlace& place : layout.panes)
        places.push_back(&place);
    // Sorting by area, group and tab brings the panes of a group together with the lowest tab
    // first. That pane becomes the head, whatever its stored tab number is.
    std::stable_sort(places.begin(), places.end(), [](const SPanePlace* a, const SPanePlace* b) {
        return std::tie(a->area, a->group, a->tab) < std::tie(b->area, b->group, b->tab);
    });
    std::vector<SDockingStep> steps;
    // Floating panes get a pass of their own, so they come first whatever number their area has.
    // Their steps carry no anchor and are never in front.
    for (const SPanePlace* place : places)
        if (place->area == kDockAreaFloating)
            steps.push_back(
                SDockingStep{place->paneId, place->area, EDockStep::Float, 0, place->hidden != 0, false});
    const SPanePlace* head = nullptr;  // the head of the group docked last
    for (const SPanePlace* place : places) {
        if (place->area == kDockAreaFloating)
            continue;
        SDockingStep step{place->paneId,      place->area,      EDockStep::NewGroupAlong, 0,
                          place->hidden != 0, place->front != 0};
        // The same area and group as the current head means a further tab. If group 0 holds A and
        // group 1 holds B and C, with no across flag set, the steps are A along, B along, then C
        // as a tab of B.
        if (head && head->area == place->area && head->group == place->group) {
            step.step = EDockStep::Tab;
            step.anchor = head->paneId;
        } else {
            // The across flag is read only from a group's head and needs an earlier group in the
            // same area to lie beside. The first group of an area is docked along it even when the
            // flag is set.
            if (place->across && head && head->area == place->area) {
                step.step = EDockStep::NewGroupBeside;
                step.anchor = head->paneId;
            }
            // The head changes only after the anchor above has been taken, since that anchor must
            // be the previous group's head.
            head = place;
        }
        steps.push_back(step);
    }
    return steps;
}

std::vector<SGroupSize> GroupSizesOf(const SDockLayout& layout)
{
    std::vector<SGroupSize> sizes;
    bool groupSized = false;
    for (const SDockingStep& step : DockingStepsOf(layout)) {
        if (step.step == EDockStep::Float)
            continue;
        // Any step other than a tab opens a new group, which then needs a size of its own.
        if (step.step != EDockStep::Tab)
            groupSized = false;
        // Hidden panes are passed over without marking the group as sized, so a later shown tab
        // can still supply the entry. With a hidden head and a shown second tab, the entry names
        // the second tab; a group with all its panes hidden gets none.
        if (groupSized || step.hidden)
            continue;
        const SPanePlace* place = layout.FindPane(step.paneId);
        sizes.push_back(SGroupSize{step.area, step.paneId, static_cast<int>(place->width),
                                   static_cast<int>(place->height)});
        groupSized = true;
    }
    return sizes;
}

std::vector<SToolBarStep> ToolBarStepsOf(const SDockLayout& layout)
{
    std::vector<const SToolBarPlace*> places;
    for (const SToolBarPlace& place : layout.toolBars)
        places.push_back(&place);
    std::stable_sort(places.begin(), places.end(), [](const SToolBarPlace* a, const SToolBarPlace* b) {
        return std::tie(a->area, a->line, a->order) < std::tie(b->area, b->line, b->order);
    });
    std::vector<SToolBarStep> steps;
    for (size_t index = 0; index < places.size(); ++index) {
        const SToolBarPlace* place = places[index];
        // The first toolbar of an area never gets a break. A gap in the line numbers, such as 0
        // followed by 2, still gives a single break.
        const bool lineBreak =
            index > 0 && places[index - 1]->area == place->area && places[index - 1]->line != place->line;
        steps.push_back(SToolBarStep{place->toolBarId, place->area, lineBreak, place->hidden != 0});
    }
    return steps;
}

std::vector<std::string> DockLayoutDifferences(const SDockLayout& expected, const SDockLayout& actual,
                                               int tolerance)
{
    std::vector<std::string> out;
    for (const SPanePlace& want : expected.panes) {
        const std::string what = Named("pane", want.paneId);
        const SPanePlace* got = actual.FindPane(want.paneId);
        // An absent pane gives one text only, as there are no fields to compare.
        if (!got) {
            out.push_back(what + ": missing");
            continue;
        }
        CompareValue(out, what, "area", want.area, got->area);
        CompareValue(out, what, "group", want.group, got->group);
        CompareValue(out, what, "across", want.across, got->across);
        CompareValue(out, what, "tab", want.tab, got->tab);
        CompareValue(out, what, "front", want.front, got->front);
        CompareValue(out, what, "hidden", want.hidden, got->hidden);
        CompareValue(out, what, "width", want.width, got->width, tolerance);
        CompareValue(out, what, "height", want.height, got->height, tolerance);
    }
    for (const SToolBarPlace& want : expected.toolBars) {
        const std::string what = Named("toolbar", want.toolBarId);
        const SToolBarPlace* got = actual.FindToolBar(want.toolBarId);
        if (!got) {
            out.push_back(what + ": missing");
            continue;
        }
        CompareValue(out, what, "area", want.area, got->area);
        CompareValue(out, what, "line", want.line, got->line);
        CompareValue(out, what, "order", want.order, got->order);
        CompareValue(out, what, "hidden", want.hidden, got->hidden);
    }
    for (const SFloatingFrameRecord& want : expected.floatingFrames) {
        const std::string what = Named("frame", want.paneId);
        const SFloatingFrameRecord* got = actual.FindFrame(want.paneId);
        if (!got) {
            out.push_back(what + ": missing");
            continue;
        }
        CompareValue(out, what, "visible", want.visible, got->visible);
        CompareValue(out, what, "left", want.left, got->left, tolerance);
        CompareValue(out, what, "top", want.top, got->top, tolerance);
        CompareValue(out, what, "right", want.right, got->right, tolerance);
        CompareValue(out, what, "bottom", want.bottom, got->bottom, tolerance);
    }
    // The loops above walk only the expected entries, so extra ones in the actual layout have to
    // be looked for from the other side.
    for (const SPanePlace& got : actual.panes)
        if (!expected.FindPane(got.paneId))
            out.push_back(Named("pane", got.paneId) + ": not expected");
    for (const SToolBarPlace& got : actual.toolBars)
        if (!expected.FindToolBar(got.toolBarId))
            out.push_back(Named("toolbar", got.toolBarId) + ": not expected");
    for (const SFloatingFrameRecord& got : actual.floatingFrames)
        if (!expected.FindFrame(got.paneId))
            out.push_back(Named("frame", got.paneId) + ": not expected");
    return out;
}

namespace {

// The pane whose group a pane joins in the first layout (a tab beside another joins that one's),
// and how many tabs come before it there.
EPane FirstGroupHead(EPane pane, uint32_t* tab)
{
    *tab = 0;
    // Each link followed adds one tab: if C is beside B and B beside A, C gets head A and tab 2,
    // and A itself gets tab 0. The walk ends only if the table's links contain no cycle.
    while (PaneRow(pane).place == EFirstPlace::TabBeside) {
        pane = PaneRow(pane).besides;
        ++*tab;
    }
    return pane;
}

// A missing record counts as unusable, like one whose rectangle RectangleSize rejects. The
// computed size is not needed here.
bool IsUsableFrame(const SFloatingFrameRecord* record)
{
    int width = 0, height = 0;
    return record && RectangleSize(record->left, record->top, record->right, record->bottom, &width, &height);
}

// Each area's groups numbered 0, 1, ... in their order, and each group's tabs likewise.
void Renumber(SDockLayout& layout)
{
    // Equal numbers stay equal, the smallest becomes 0 and each next larger one the next number.
    const auto compact = [](std::vector<uint32_t*> numbers) {
        std::stable_sort(numbers.begin(), numbers.end(),
                         [](const uint32_t* a, const uint32_t* b) { return *a < *b; });
        // The old values are copied first because the loop below overwrites them through the
        // pointers while still comparing neighbours. Numbers 1, 3, 3, 5 become 0, 1, 1, 2.
        std::vector<uint32_t> old;
        for (const uint32_t* number : numbers)
            old.push_back(*number);
        uint32_t next = 0;
        for (size_t i = 0; i < numbers.size(); ++i) {
            if (i > 0 && old[i] != old[i - 1])
                ++next;
            *numbers[i] = next;
        }
    };
    for (uint32_t area = kDockAreaLeft; area <= kDockAreaBottom; ++area) {
        std::vector<uint32_t*> groups;
        for (SPanePlace& place : layout.panes)
            if (place.area == area)
                groups.push_back(&place.group);
        compact(groups);
        // The groups must be compacted before this loop, since it looks for panes by their new
        // group numbers from 0 upwards.
        for (uint32_t group = 0; group < kDockPlaceLimit; ++group) {
            std::vector<uint32_t*> tabs;
            for (SPanePlace& place : layout.panes)
                if (place.area == area && place.group == group)
                    tabs.push_back(&place.tab);
            // Each tab its own number, in the order they had.
            std::stable_sort(tabs.begin(), tabs.end(),
                             [](const uint32_t* a, const uint32_t* b) { return *a < *b; });
            for (size_t i = 0; i < tabs.size(); ++i)
                *tabs[i] = static_cast<uint32_t>(i);
        }
    }
}

// Docks a pane in `layout` where `first` has it, among the panes docked there already.
void DockAtFirstPlace(SDockLayout& layout, SPanePlace& pane, const SPanePlace& want, const SDockLayout& first)
{
    // The panes docked in the area that share the first layout's area with the pane, and those of
    // them in its first-layout group.
    const auto inArea = [&](const SPanePlace& place) {
        // The pane being docked is excluded by address, and a pane unknown to the first layout or
        // belonging to another area there does not count. This test must come before firstOf,
        // which dereferences the lookup without checking it.
        const SPanePlace* firstPlace = first.FindPane(place.paneId);
        return &place != &pane && place.area == want.area && firstPlace && firstPlace->area == want.area;
    };
    const auto firstOf = [&](const SPanePlace& place) { return *first.FindPane(place.paneId); };
    pane.area = want.area;
    pane.hidden = 0;
    pane.across = 0;
    pane.tab = 0;
    // A mate is recognised by its first-layout group but may sit in any group of the area now. The
    // pane follows it there, even if that group also holds panes from elsewhere.
    const auto mate = std::find_if(layout.panes.begin(), layout.panes.end(), [&](const SPanePlace& place) {
        return inArea(place) && firstOf(place).group == want.group;
    });
    if (mate != layout.panes.end()) {
        // A tab of the mates' group, after those that come before it in the first layout.
        pane.group = mate->group;
        pane.width = mate->width;
        pane.height = mate->height;
        bool groupHasFront = false;
        for (const SPanePlace& place : layout.panes)
            if (&place != &pane && place.area == pane.area && place.group == pane.group) {
                groupHasFront = groupHasFront || place.front;
                // The pane goes one past the furthest mate that precedes it in the first layout.
                // Suppose that layout has A, B, C as tabs 0, 1, 2, and now A is 0 and C is 1: B
                // gets 1, the shift below moves C to 2, and the old order is back.
                if (inArea(place) && firstOf(place).group == want.group && firstOf(place).tab < want.tab)
                    pane.tab = std::max(pane.tab, place.tab + 1);
            }
        for (SPanePlace& place : layout.panes)
            if (&place != &pane && place.area == pane.area && place.group == pane.group &&
                place.tab >= pane.tab)
                ++place.tab;
        // A group that already has a front tab keeps it; the pane comes to the front only where
        // none is set and the first layout has it there.
        pane.front = !groupHasFront && want.front ? 1 : 0;
        Renumber(layout);
        return;
    }
    // A group of its own, just before the first group of the area that holds a pane of a later
    // first-layout group (the area's groups take odd numbers to leave room), else after them all.
    uint32_t before = UINT32_MAX, after = 0;
    for (SPanePlace& place : layout.panes)
        if (&place != &pane && place.area == want.area) {
            // Doubling and adding one leaves every even number free. Groups 0 and 1 become 1 and
            // 3; a pane belonging before the second gets 2, and one belonging after both gets 4.
            // Renumber then closes the gaps to 0, 1, 2.
            place.group = place.group * 2 + 1;
            after = std::max(after, place.group + 1);
            if (inArea(place) && firstOf(place).group > want.group)
                before = std::min(before, place.group - 1);
        }
    // UINT32_MAX means no later group was found. In an area without other panes, after is still 0
    // and the pane forms group 0.
    pane.group = before != UINT32_MAX ? before : after;
    pane.front = want.front;
    pane.width = want.width;
    pane.height = want.height;
    Renumber(layout);
}

}  // namespace

SDockLayout FirstDockLayout()
{
    SDockLayout layout;
    // The bottom area holds Watch's group left of Breakpoints'; every other area one group.
    for (const SPaneRow& row : PaneTable()) {
        SPanePlace place;
        place.paneId = row.commandId;
        if (row.place == EFirstPlace::FloatingHidden) {
            place.area = kDockAreaFloating;
            layout.panes.push_back(place);
            SFloatingFrameRecord frame;
            frame.left = kFloatingLeft, frame.top = kFloatingTop;
            frame.right = kFloatingRight, frame.bottom = kFloatingBottom;
            frame.paneId = row.commandId;
            layout.floatingFrames.push_back(frame);
            continue;
        }
        // The call also writes the pane's tab number. Area, group and size are then taken from the
        // head's row, so the tabs of one group agree on them.
        const EPane head = FirstGroupHead(row.pane, &place.tab);
        const SPaneRow& headRow = PaneRow(head);
        // The cast needs EDockSide's values to match the dock area numbers.
        place.area = static_cast<uint32_t>(headRow.side);
        // Only the bottom area has two groups: a head docked at the edge there starts group 1, and
        // every other head gets group 0.
        place.group = headRow.place == EFirstPlace::DockedAtEdge && headRow.side == EDockSide::Bottom ? 1 : 0;
        place.width = static_cast<uint32_t>(headRow.width);
        place.height = static_cast<uint32_t>(headRow.height);
        layout.panes.push_back(place);
    }
    // The tab added last to each group is in front.
    for (SPanePlace& place : layout.panes) {
        // This needs a second pass, because whether a higher tab exists is known only once all
        // panes are placed.
        bool last = true;
        for (const SPanePlace& other : layout.panes)
            if (other.area == place.area && other.group == place.group && other.tab > place.tab)
                last = false;
        place.front = place.area != kDockAreaFloating && last ? 1 : 0;
    }
    uint32_t order = 0;
    // Hidden toolbars take an order number too, so the numbers follow the table's rows without
    // gaps.
    for (const SToolBarRow& row : ToolBarTable()) {
        SToolBarPlace place;
        place.toolBarId = row.controlId;
        place.area = kDockAreaTop;
        place.order = order++;
        place.hidden = row.visibleAtCreation ? 0 : 1;
        layout.toolBars.push_back(place);
    }
    return layout;
}

SDockLayout WithFirstPlacesForRefusedFrames(const SDockLayout& layout, const SDockLayout& first)
{
    // With no refused pane this copy is returned as it is, without renumbering.
    SDockLayout mended = layout;
    // The refused panes in the order the first layout docks them.
    std::vector<const SPanePlace*> refused;
    // A floating pane that the first layout does not know is left alone even if its frame is
    // unusable, as there is no place to give it. The collected pointers lead into first, so
    // editing the copy does not disturb them.
    for (const SPanePlace& place : layout.panes)
        if (place.area == kDockAreaFloating && !IsUsableFrame(layout.FindFrame(place.paneId)) &&
            first.FindPane(place.paneId))
            refused.push_back(first.FindPane(place.paneId));
    // Docking in this order means a group's earlier tabs are already in place as mates when the
    // later ones arrive.
    std::stable_sort(refused.begin(), refused.end(), [](const SPanePlace* a, const SPanePlace* b) {
        return std::tie(a->area, a->group, a->tab) < std::tie(b->area, b->group, b->tab);
    });
    for (const SPanePlace* want : refused) {
        // The old record has to go in both cases: a docked pane needs none, and a floating one
        // would otherwise end up with two.
        std::erase_if(mended.floatingFrames,
                      [&](const SFloatingFrameRecord& frame) { return frame.paneId == want->paneId; });
        // The search cannot come up empty, because the refused ids were taken from the same panes
        // that were copied.
        SPanePlace& pane =
            *std::find_if(mended.panes.begin(), mended.panes.end(),
                          [&](const SPanePlace& place) { return place.paneId == want->paneId; });
        // A pane that floats in the first layout as well keeps its place entry; only its frame
        // record is replaced.
        if (want->area == kDockAreaFloating) {
            if (const SFloatingFrameRecord* frame = first.FindFrame(want->paneId))
                mended.floatingFrames.push_back(*frame);
            continue;
        }
        DockAtFirstPlace(mended, pane, *want, first);
    }
    return mended;
}
