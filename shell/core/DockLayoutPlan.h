#pragma once
// The steps between a main window's panes and toolbars and its dock layout record
// (shell/core/LayoutSettings.h), apart from the toolkit:
//
// - reading: what the window shows of each docked pane and toolbar (its area, its tab group and
//   the group's rectangle, its place on the group's tab bar) becomes the places of the record;
// - rebuilding: a record becomes the order in which the window docks its panes (a group's head
//   first, then its tabs), the toolbar lines, and the sizes of the groups;
// - repairing: a floating pane whose frame record is refused (or missing) takes its place of the
//   first layout, as a refused layout gives the whole first layout;
// - comparing: two records with a tolerance for sizes and rectangles, as the texts of the places
//   that differ.
//
// Toolkit-free.

#include "shell/core/LayoutSettings.h"

#include <cstdint>
#include <string>
#include <vector>

// A rectangle in the window's (or the screen's) pixels.
struct SLayoutRect {
    int left = 0, top = 0, width = 0, height = 0;

    bool IsEmpty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const SLayoutRect&, const SLayoutRect&) = default;
};

// One docked pane as the window shows it.
struct SShownPane {
    uint32_t paneId = 0;
    uint32_t area = kDockAreaBottom;  // kDockAreaLeft .. kDockAreaBottom
    int group = 0;                    // any number the panes of one tab group share, and no other
    SLayoutRect groupRect;            // the group's rectangle with its tab bar; empty when not shown
    int tab = -1;                     // the pane's place on its group's tab bar; -1 when not on one
    bool front = false;               // the tab shown in front
    bool hidden = false;              // closed
};

// One toolbar as the window shows it.
struct SShownToolBar {
    uint32_t toolBarId = 0;
    uint32_t area = kDockAreaTop;
    SLayoutRect rect;
    bool hidden = false;
};

// The pixels within which two groups or toolbars count as starting together.
constexpr int kSameLineTolerance = 2;

// The places of the docked panes, in the order of shown: each area's groups from the area's start
// (a group starting where the one before it starts lies beside it, across the area), each group's
// tabs in their tab bar's order (a pane on no tab bar after those on it), the group's size from
// its rectangle.
std::vector<SPanePlace> PanePlacesOf(const std::vector<SShownPane>& shown);

// The places of the toolbars, in the order of shown: each area's lines from the area's edge and
// each toolbar's place along its line.
std::vector<SToolBarPlace> ToolBarPlacesOf(const std::vector<SShownToolBar>& shown);

// Whether the layout places exactly these panes and toolbars, each once, with values in range.
bool PlacesExactly(const SDockLayout& layout, const std::vector<uint32_t>& paneIds,
                   const std::vector<uint32_t>& toolBarIds);

// How the window docks one pane of a layout.
enum class EDockStep {
    Float,           // out of the areas, a floating frame
    NewGroupAlong,   // a new group after the area's groups, along the area
    NewGroupBeside,  // a new group beside `anchor` (the previous group's head), across the area
    Tab,             // a tab of `anchor`'s group (the group's head)
};
struct SDockingStep {
    uint32_t paneId = 0;
    uint32_t area = kDockAreaBottom;
    EDockStep step = EDockStep::NewGroupAlong;
    uint32_t anchor = 0;
    bool hidden = false;
    bool front = false;
};
// The floating panes first, then each area's groups from its start, each group's head before its
// tabs in their order.
std::vector<SDockingStep> DockingStepsOf(const SDockLayout& layout);

// The size of one group, given to the window through one of its shown panes.
struct SGroupSize {
    uint32_t area = kDockAreaBottom;
    uint32_t paneId = 0;
    int width = 0, height = 0;
    friend bool operator==(const SGroupSize&, const SGroupSize&) = default;
};
// One entry per group with a shown pane (the first shown one of its tabs), in docking order.
std::vector<SGroupSize> GroupSizesOf(const SDockLayout& layout);

// The toolbars in docking order: area, line, place on the line; true in `lineBreak` before a
// toolbar that starts another line of the same area.
struct SToolBarStep {
    uint32_t toolBarId = 0;
    uint32_t area = kDockAreaTop;
    bool lineBreak = false;
    bool hidden = false;
};
std::vector<SToolBarStep> ToolBarStepsOf(const SDockLayout& layout);

// The places and frames of two layouts that differ, one text each ("pane 32803: group 0 != 1"):
// areas, groups, tabs, flags and toolbar places exactly, group sizes and frame rectangles within
// `tolerance` pixels. Empty when they agree.
std::vector<std::string> DockLayoutDifferences(const SDockLayout& expected, const SDockLayout& actual,
                                               int tolerance);

// The first layout (the pane and toolbar tables' places) as a record: the docked panes in their
// groups with their tables' sizes, Memory 2 to 8 floating hidden at their first place, the
// toolbars on one line at the top.
SDockLayout FirstDockLayout();

// The layout with every floating pane whose frame record is missing or has a rectangle the window
// cannot take (RectangleSize) at its place in `first`: floating there with first's frame record,
// or docked in the group that holds its first-layout group mates (among them in their first
// order), else in a group of its own placed among the area's groups as in the first layout.
// Groups are numbered afresh from 0 in each area.
SDockLayout WithFirstPlacesForRefusedFrames(const SDockLayout& layout, const SDockLayout& first);
