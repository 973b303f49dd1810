// The dock layout's steps apart from the window: shown panes and toolbars to places, places to
// docking steps and group sizes, the first layout as a record, refused floating frames mended,
// and the comparison of two layouts.

#include "shell/core/DockLayoutPlan.h"

#include "shell/core/FramePanes.h"
#include "shell/core/ToolBarTable.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// The command id is what places, docking steps and frame records carry as the pane's id.
uint32_t Id(EPane pane) { return PaneRow(pane).commandId; }

// Each line ends with a newline and no lines give an empty text, so comparing with "" checks that
// two layouts agree and prints the differences when they do not.
std::string Text(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The first layout as the window shows it in a 1100x760 window: Functions left, Registers right,
// Watch, Call Stack and Log (in front) left of Breakpoints, Memory 1, Branch Trace and Peripheral
// (in front) at the bottom.
std::vector<SShownPane> FirstLayoutShown()
{
    // Rectangles are left, top, width and height. The right area spans 900 to 1100; at the bottom
    // the first group ends at 546 and the second starts at 550, which leaves a gap of 4 between
    // them.
    const SLayoutRect left{0, 60, 200, 420}, right{900, 60, 200, 420};
    const SLayoutRect bottomLeft{0, 484, 546, 230}, bottomRight{550, 484, 550, 230};
    // The rows are mixed on purpose. The number after the area only says which panes share a
    // group: group 5 lies left of group 1, so its value must not decide the order. The number
    // after the rectangle is the tab, or -1 for a pane on no tab bar, and the two flags are front
    // and closed.
    return {
        {Id(EPane::Registers), kDockAreaRight, 0, right, -1, false, false},
        {Id(EPane::Breakpoints), kDockAreaBottom, 1, bottomRight, 0, false, false},
        {Id(EPane::Functions), kDockAreaLeft, 2, left, -1, false, false},
        {Id(EPane::CallStack), kDockAreaBottom, 5, bottomLeft, 1, false, false},
        {Id(EPane::BranchTrace), kDockAreaBottom, 1, bottomRight, 2, false, false},
        {Id(EPane::Watch), kDockAreaBottom, 5, bottomLeft, 0, false, false},
        {Id(EPane::Peripheral), kDockAreaBottom, 1, bottomRight, 3, true, false},
        {Id(EPane::Log), kDockAreaBottom, 5, bottomLeft, 2, true, false},
        {Id(EPane::Memory1), kDockAreaBottom, 1, bottomRight, 1, false, false},
    };
}

// Every pane and toolbar placed: the first layout as shown, Memory 2 to 8 floating hidden.
SDockLayout ShownFirstLayout()
{
    SDockLayout layout;
    layout.panes = PanePlacesOf(FirstLayoutShown());
    for (const SPaneRow& row : PaneTable()) {
        // The other panes already have a place from the shown layout; adding them again would
        // place them twice.
        if (row.place != EFirstPlace::FloatingHidden)
            continue;
        SPanePlace place;
        place.paneId = row.commandId;
        place.area = kDockAreaFloating;
        layout.panes.push_back(place);
        // The record goes with the floating place through the same pane id. It runs from 100 to
        // 550 and from 100 to 300, a usable size, and its visible field is 0.
        layout.floatingFrames.push_back(SFloatingFrameRecord{0, 100, 100, 550, 300, 0, row.commandId, 0, 0});
    }
    uint32_t order = 0;
    for (const SToolBarRow& row : ToolBarTable())
        layout.toolBars.push_back(
            SToolBarPlace{row.controlId, kDockAreaTop, 0, order++, row.visibleAtCreation ? 0u : 1u});
    return layout;
}

TEST(DockLayoutPlan, ShownGroupsBecomePlacesFromTheAreasStart)
{
    const std::vector<SPanePlace> places = PanePlacesOf(FirstLayoutShown());
    ASSERT_EQ(places.size(), 9u);
    SDockLayout layout;
    layout.panes = places;
    // Watch's group starts further left than Breakpoints', whatever order the panes come in.
    EXPECT_EQ(layout.FindPane(Id(EPane::Watch))->group, 0u);
    EXPECT_EQ(layout.FindPane(Id(EPane::Log))->group, 0u);
    EXPECT_EQ(layout.FindPane(Id(EPane::Breakpoints))->group, 1u);
    // The two bottom groups follow each other along the area, so they differ in group while across
    // stays 0.
    EXPECT_EQ(layout.FindPane(Id(EPane::Breakpoints))->across, 0u);
    EXPECT_EQ(layout.FindPane(Id(EPane::Log))->tab, 2u);
    EXPECT_EQ(layout.FindPane(Id(EPane::Log))->front, 1u);
    EXPECT_EQ(layout.FindPane(Id(EPane::Memory1))->tab, 1u);
    EXPECT_EQ(layout.FindPane(Id(EPane::Peripheral))->width, 550u);
    EXPECT_EQ(layout.FindPane(Id(EPane::CallStack))->width, 546u);
    EXPECT_EQ(layout.FindPane(Id(EPane::CallStack))->height, 230u);
    EXPECT_EQ(layout.FindPane(Id(EPane::Registers))->area, kDockAreaRight);
    EXPECT_EQ(layout.FindPane(Id(EPane::Functions))->width, 200u);
}

TEST(DockLayoutPlan, GroupsBesideEachOtherClosedGroupsAndClosedTabs)
{
    // Left area: Functions above, Registers and Watch side by side below it (both start at 300);
    // Log closed in a group of its own; Call Stack closed in Watch's group (on no tab bar).
    const std::vector<SShownPane> shown = {
        {Id(EPane::Log), kDockAreaLeft, 7, {}, -1, false, true},
        {Id(EPane::Watch), kDockAreaLeft, 5, {120, 301, 100, 200}, -1, false, false},
        {Id(EPane::Registers), kDockAreaLeft, 0, {0, 300, 118, 200}, -1, false, false},
        {Id(EPane::CallStack), kDockAreaLeft, 5, {120, 301, 100, 200}, -1, false, true},
        {Id(EPane::Functions), kDockAreaLeft, 2, {0, 60, 220, 238}, -1, false, false},
    };
    // Places come from the rectangles and not from the order of the rows: Functions, at top 60, is
    // listed last and still gets group 0.
    SDockLayout layout;
    layout.panes = PanePlacesOf(shown);
    const auto place = [&](EPane pane) { return *layout.FindPane(Id(pane)); };
    EXPECT_EQ(place(EPane::Functions).group, 0u);
    EXPECT_EQ(place(EPane::Registers).group, 1u);
    // The tops 300 and 301 differ by one pixel and still count as one row. Within it the left
    // edges 0 and 120 decide, so Registers gets across 0 and Watch across 1.
    EXPECT_EQ(place(EPane::Registers).across, 0u);
    EXPECT_EQ(place(EPane::Watch).group, 2u);
    EXPECT_EQ(place(EPane::Watch).across, 1u);
    EXPECT_EQ(place(EPane::CallStack).group, 2u);
    // A closed pane keeps its group, and its tab number comes after the shown pane's.
    EXPECT_EQ(place(EPane::CallStack).tab, 1u);
    // With no shown pane to give it a position, this group comes after the area's shown ones.
    EXPECT_EQ(place(EPane::Log).group, 3u);
    EXPECT_EQ(place(EPane::Log).across, 0u);
    EXPECT_EQ(place(EPane::Log).hidden, 1u);
    // The empty rectangle has width 0, which a layout in range may not hold, so the place gets 1.
    EXPECT_EQ(place(EPane::Log).width, 1u);
}

TEST(DockLayoutPlan, ToolbarsByLineAndPlace)
{
    const std::vector<SShownToolBar> shown = {
        {10, kDockAreaTop, {300, 0, 100, 30}, false},
        {11, kDockAreaTop, {0, 1, 290, 30}, false},
        {12, kDockAreaTop, {0, 32, 200, 30}, true},
        {13, kDockAreaLeft, {0, 100, 30, 200}, false},
    };
    SDockLayout layout;
    layout.toolBars = ToolBarPlacesOf(shown);
    const auto place = [&](uint32_t id) { return *layout.FindToolBar(id); };
    EXPECT_EQ(place(11).line, 0u);
    EXPECT_EQ(place(11).order, 0u);
    EXPECT_EQ(place(10).line, 0u);
    EXPECT_EQ(place(10).order, 1u);
    EXPECT_EQ(place(12).line, 1u);
    EXPECT_EQ(place(12).hidden, 1u);
    EXPECT_EQ(place(13).area, kDockAreaLeft);
    EXPECT_EQ(place(13).line, 0u);
}

TEST(DockLayoutPlan, DockingStepsFloatFirstThenHeadsBeforeTabs)
{
    SDockLayout layout;
    // Width and height are made from group and tab, so a size tells which pane it was taken from:
    // 101 by 51 can only be group 1, tab 1.
    const auto add = [&](EPane pane, uint32_t area, uint32_t group, uint32_t tab, uint32_t across = 0,
                         uint32_t hidden = 0) {
        SPanePlace place;
        place.paneId = Id(pane), place.area = area, place.group = group, place.tab = tab;
        place.across = across, place.hidden = hidden, place.width = 100 + group, place.height = 50 + tab;
        layout.panes.push_back(place);
    };
    // Log, a tab, is added before Watch, the head of its group, so the steps come out right only
    // if they are sorted.
    add(EPane::Log, kDockAreaBottom, 1, 1);
    add(EPane::Memory2, kDockAreaFloating, 0, 0);
    // Watch is hidden but has tab 0, so it is still docked as the head and is the anchor for Log.
    add(EPane::Watch, kDockAreaBottom, 1, 0, 0, 1);
    add(EPane::Breakpoints, kDockAreaBottom, 0, 0);
    add(EPane::Registers, kDockAreaBottom, 2, 0, 1);
    const std::vector<SDockingStep> steps = DockingStepsOf(layout);
    ASSERT_EQ(steps.size(), 5u);
    // A tab step and a beside step name a pane docked earlier as their anchor, so the order
    // matters: Watch must be in place before Log and Registers refer to it. A new group along the
    // area has anchor 0.
    const struct {
        EPane pane;
        EDockStep step;
        uint32_t anchor;
    } expected[] = {
        {EPane::Memory2, EDockStep::Float, 0},
        {EPane::Breakpoints, EDockStep::NewGroupAlong, 0},
        {EPane::Watch, EDockStep::NewGroupAlong, 0},
        {EPane::Log, EDockStep::Tab, Id(EPane::Watch)},
        {EPane::Registers, EDockStep::NewGroupBeside, Id(EPane::Watch)},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].paneId, Id(expected[i].pane)) << i;
        EXPECT_EQ(steps[i].step, expected[i].step) << i;
        EXPECT_EQ(steps[i].anchor, expected[i].anchor) << i;
    }
    // Watch's group is sized through Log, its first shown pane.
    EXPECT_EQ(GroupSizesOf(layout),
              (std::vector<SGroupSize>{{kDockAreaBottom, Id(EPane::Breakpoints), 100, 50},
                                       {kDockAreaBottom, Id(EPane::Log), 101, 51},
                                       {kDockAreaBottom, Id(EPane::Registers), 102, 50}}));
}

TEST(DockLayoutPlan, ToolbarStepsBreakBetweenLines)
{
    SDockLayout layout;
    // The fields are id, area, line, order and hidden. In the top area the sorted order is 3, 2,
    // 1, the reverse of the order given here.
    layout.toolBars = {{1, kDockAreaTop, 1, 0, 0},
                       {2, kDockAreaTop, 0, 1, 1},
                       {3, kDockAreaTop, 0, 0, 0},
                       {4, kDockAreaLeft, 0, 0, 0}};
    const std::vector<SToolBarStep> steps = ToolBarStepsOf(layout);
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].toolBarId, 4u);
    EXPECT_EQ(steps[1].toolBarId, 3u);
    EXPECT_EQ(steps[2].toolBarId, 2u);
    EXPECT_TRUE(steps[2].hidden);
    EXPECT_EQ(steps[3].toolBarId, 1u);
    EXPECT_TRUE(steps[3].lineBreak);
    EXPECT_FALSE(steps[1].lineBreak);
}

TEST(DockLayoutPlan, PlacesExactlyTheWindowsPanesAndToolbars)
{
    const SDockLayout first = ShownFirstLayout();
    std::vector<uint32_t> panes, toolBars;
    for (const SPaneRow& row : PaneTable())
        panes.push_back(row.commandId);
    for (const SToolBarRow& row : ToolBarTable())
        toolBars.push_back(row.controlId);
    EXPECT_TRUE(PlacesExactly(first, panes, toolBars));
    SDockLayout missing = first;
    missing.panes.pop_back();
    EXPECT_FALSE(PlacesExactly(missing, panes, toolBars));
    SDockLayout stranger = first;
    // The number of panes is still right here, so comparing counts would not be enough; the ids
    // have to match too.
    stranger.panes.back().paneId = 1;
    EXPECT_FALSE(PlacesExactly(stranger, panes, toolBars));
    SDockLayout outOfRange = first;
    // Ids and counts all match in this case; the width of 0 alone makes the layout unfit.
    outOfRange.panes.front().width = 0;
    EXPECT_FALSE(PlacesExactly(outOfRange, panes, toolBars));
}

TEST(DockLayoutPlan, FirstLayoutRecordIsTheTablesPlaces)
{
    const SDockLayout first = FirstDockLayout();
    ASSERT_TRUE(IsDockLayoutInRange(first));
    // The result of FindPane is dereferenced without a check, so this may be asked only for panes
    // that the layout places.
    const auto place = [&](EPane pane) { return *first.FindPane(Id(pane)); };
    EXPECT_EQ(place(EPane::Registers).area, kDockAreaRight);
    EXPECT_EQ(place(EPane::Functions).area, kDockAreaLeft);
    const struct {
        EPane pane;
        uint32_t group, tab, front;
    } bottom[] = {
        {EPane::Watch, 0, 0, 0},       {EPane::CallStack, 0, 1, 0}, {EPane::Log, 0, 2, 1},
        {EPane::Breakpoints, 1, 0, 0}, {EPane::Memory1, 1, 1, 0},   {EPane::BranchTrace, 1, 2, 0},
        {EPane::Peripheral, 1, 3, 1},
    };
    // Group, tab and front are compared together, and the pane's id is printed to tell which row
    // failed.
    for (const auto& want : bottom) {
        EXPECT_EQ(place(want.pane).area, kDockAreaBottom) << Id(want.pane);
        const SPanePlace got = place(want.pane);
        EXPECT_EQ(std::tie(got.group, got.tab, got.front), std::tie(want.group, want.tab, want.front))
            << Id(want.pane);
    }
    for (EPane pane : {EPane::Memory2, EPane::Memory8}) {
        EXPECT_EQ(place(pane).area, kDockAreaFloating);
        const SFloatingFrameRecord* frame = first.FindFrame(Id(pane));
        // The lines below read through the pointer, so the test has to stop here when there is no
        // record.
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(std::tie(frame->left, frame->top, frame->right, frame->bottom),
                  std::tie(kFloatingLeft, kFloatingTop, kFloatingRight, kFloatingBottom));
        EXPECT_EQ(frame->visible, 0u);
    }
}

// A layout whose panes all float with frame records the window cannot take.
SDockLayout AllFloatingRefused()
{
    SDockLayout layout = FirstDockLayout();
    // The first layout brings its own frame records; they go first so that each pane ends up with
    // just the refused one.
    layout.floatingFrames.clear();
    for (SPanePlace& place : layout.panes) {
        place.area = kDockAreaFloating;
        place.group = place.tab = place.front = 0;
        SFloatingFrameRecord frame;
        frame.paneId = place.paneId;
        // The width would be 2147483647 - (-2) = 2147483649, two more than an int32_t can hold.
        // Top and bottom are ordinary, so the horizontal edges alone get the frame refused.
        frame.left = -2, frame.right = std::numeric_limits<int32_t>::max();
        frame.top = 10, frame.bottom = 300;
        frame.visible = 1;
        layout.floatingFrames.push_back(frame);
    }
    return layout;
}

TEST(DockLayoutPlan, EveryFrameRefusedGivesTheFirstLayout)
{
    const SDockLayout first = FirstDockLayout();
    const SDockLayout mended = WithFirstPlacesForRefusedFrames(AllFloatingRefused(), first);
    // A tolerance of 0 lets no size or position differ, so the mended layout must match the first
    // one exactly.
    EXPECT_EQ(Text(DockLayoutDifferences(first, mended, 0)), "");
    EXPECT_TRUE(IsDockLayoutInRange(mended));
}

// Each row: panes floating with a refused (or missing) frame record in an otherwise first layout,
// and where they come back.
TEST(DockLayoutPlan, ARefusedFrameGivesThatPaneItsFirstPlace)
{
    const SDockLayout first = FirstDockLayout();
    const struct {
        const char* name;
        std::vector<EPane> refused;
        bool recordMissing;
    } cases[] = {
        {"Registers, the right area's only group", {EPane::Registers}, false},
        {"Call Stack, between Watch and Log", {EPane::CallStack}, false},
        {"Watch, its group's head", {EPane::Watch}, true},
        {"Watch's whole group, left of Breakpoints'", {EPane::Log, EPane::Watch, EPane::CallStack}, false},
        {"Breakpoints' group but Peripheral",
         {EPane::Breakpoints, EPane::Memory1, EPane::BranchTrace},
         false},
        {"Memory 3, floating hidden at its first place", {EPane::Memory3}, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        SDockLayout layout = first;
        for (EPane pane : row.refused) {
            for (SPanePlace& place : layout.panes)
                if (place.paneId == Id(pane))
                    place = SPanePlace{Id(pane), kDockAreaFloating, 0, 0, 0, 0, 0, 1, 1};
            // Memory 3 already has a usable record in the first layout. Left in place, it would
            // stand beside the refused one, or still be there in a case that asks for a missing
            // record.
            std::erase_if(layout.floatingFrames,
                          [&](const SFloatingFrameRecord& f) { return f.paneId == Id(pane); });
            // Left and right are both 5, so the frame has no width, although its height of 395 is
            // fine.
            if (!row.recordMissing)
                layout.floatingFrames.push_back(SFloatingFrameRecord{0, 5, 5, 5, 400, 1, Id(pane), 0, 0});
        }
        // The other panes of the group keep their places, so a returning pane must fit in among
        // them: Call Stack goes back to tab 1 between Watch at 0 and Log at 2.
        const SDockLayout mended = WithFirstPlacesForRefusedFrames(layout, first);
        EXPECT_EQ(Text(DockLayoutDifferences(first, mended, 0)), "");
    }
}

TEST(DockLayoutPlan, UsableFramesAndDockedPanesStayAsStored)
{
    SDockLayout layout = FirstDockLayout();
    for (SPanePlace& place : layout.panes)
        if (place.paneId == Id(EPane::Registers))
            place = SPanePlace{Id(EPane::Registers), kDockAreaFloating, 0, 0, 0, 0, 0, 1, 1};
    // This frame is 320 wide and 240 high, so it can be used. Registers then stays floating
    // although its first place is docked, and the whole layout comes back unchanged.
    layout.floatingFrames.push_back(
        SFloatingFrameRecord{0, 300, 200, 620, 440, 1, Id(EPane::Registers), 0, 0});
    EXPECT_EQ(WithFirstPlacesForRefusedFrames(layout, FirstDockLayout()), layout);
}

TEST(DockLayoutPlan, DifferencesNameThePlacesAndKeepTheTolerance)
{
    const SDockLayout first = ShownFirstLayout();
    SDockLayout other = first;
    for (SPanePlace& place : other.panes) {
        if (place.paneId == Id(EPane::Watch))
            place.width += 2;
        if (place.paneId == Id(EPane::Log))
            place.height += 3;
        if (place.paneId == Id(EPane::Breakpoints))
            place.group = 0;
    }
    // Edges of floating frames have the tolerance too: 100 against 101 gives no line.
    other.floatingFrames.front().left += 1;
    other.toolBars.front().hidden = 1;
    // Pane 32802 is Breakpoints and 32809 is Log. Group and hidden are compared exactly, so a
    // change of 1 is reported there in spite of the tolerance of 2.
    EXPECT_EQ(Text(DockLayoutDifferences(first, other, 2)),
              "pane 32802: group 1 != 0\n"
              "pane 32809: height 230 != 233\n"
              "toolbar " +
                  std::to_string(first.toolBars.front().toolBarId) + ": hidden 0 != 1\n");
    EXPECT_EQ(Text(DockLayoutDifferences(first, first, 0)), "");
}

}  // namespace
