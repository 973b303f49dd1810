#pragma once
// The look of a main window as the profile keeps it: the placements of its tool windows, the
// fonts of its panes, the column widths of its lists ("WindowPos", "WindowFont", "HeaderWidths")
// and its workspace ("Workspace": the window's own placement and its dock layout). CPU1's window
// uses the same sections with "1" appended; where it has no value of its own it reads CPU0's,
// so a CPU1 window shown for the first time looks like CPU0's.
//
// The dock layout is the window's own description of where each pane and toolbar sits (areas,
// tab groups, their order and sizes) plus one record per floating frame; the window rebuilds
// itself from it with the toolkit's docking calls and never hands stored bytes to the toolkit.
// It is kept as numbered binary values that each fit the settings file's value limit, with its
// size and a checksum written last: a layout that is cut, changed, too large or out of range
// reads as no layout at all, and a layout too large to keep is not written (the one stored before
// stays whole). A layout stored in the older form (the toolkit's state bytes) reads as none.
//
// Toolkit-free; runs on the user-interface thread (the profile itself is thread-safe).

#include "shell/core/FrameTypes.h"
#include "shell/core/ProfileStore.h"

#include <cstdint>
#include <string>
#include <vector>

// The common view font's entry in "WindowFont".
constexpr const char* kAllViewsFontEntry = "All Views";

// The profile sections of one main window.
struct SLayoutSections {
    std::string windowPos;
    std::string windowFont;
    std::string headerWidths;
    std::string workspace;
};
SLayoutSections LayoutSectionsOf(int cpu);

// Value texts. A placement is ten numbers "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d" (flags, show command,
// minimised x y, maximised x y, normal left top right bottom); reading needs all ten.
std::string FormatWindowPlacement(const SWindowPlacement& placement);
bool ParseWindowPlacement(const std::string& text, SWindowPlacement* placement);
// A font is its five 32-bit members as unsigned numbers (a height of -12 is 4294967284), its
// eight byte members, all separated by commas, then the quoted face name. Reading needs all
// thirteen numbers and a name of 1 to 31 characters between two double quotes; the font is
// untouched otherwise.
std::string FormatWindowFont(const SLogFont& font);
bool ParseWindowFont(const std::string& text, SLogFont* font);
// Column widths "80,120,60". Reading writes each width as it is read; false when fewer widths
// than columns were found (those read stay written).
std::string FormatHeaderWidths(const SColumnDef* columns, unsigned count);
bool ParseHeaderWidths(const std::string& text, SColumnDef* columns, unsigned count);

// One floating frame of the dock layout: nine 32-bit little-endian fields in this order.
struct SFloatingFrameRecord {
    uint32_t style = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // screen rectangle, full (unrolled) height
    uint32_t visible = 0;                              // the frame was visible when saved
    uint32_t paneId = 0;                               // control id of the frame's pane; 0 none
    uint32_t captionButtons = 0;
    uint32_t pinned = 0;

    friend bool operator==(const SFloatingFrameRecord&, const SFloatingFrameRecord&) = default;
};
constexpr size_t kFloatingFrameRecordSize = 36;
void WriteFloatingFrameRecord(const SFloatingFrameRecord& record, std::vector<uint8_t>* out);
// False when fewer than 36 bytes are left.
bool ReadFloatingFrameRecord(const uint8_t* data, size_t size, SFloatingFrameRecord* record);

// A stored rectangle as a size the toolkit can take: false unless right - left and bottom - top
// (computed in 64 bits) are both within 1..INT_MAX.
bool RectangleSize(int32_t left, int32_t top, int32_t right, int32_t bottom, int* width, int* height);

// The sides of the window a pane or toolbar docks at; panes may also float.
enum EDockArea : uint32_t {
    kDockAreaLeft = 0,
    kDockAreaRight = 1,
    kDockAreaTop = 2,
    kDockAreaBottom = 3,
    kDockAreaFloating = 4,  // panes only: the frame record gives the place
};

// Where one pane sits. Docked panes form tab groups; the groups of an area follow each other
// from the area's start (top or left), each either after the one before it along the area or
// beside it across the area.
struct SPanePlace {
    uint32_t paneId = 0;  // the command id that shows the pane
    uint32_t area = kDockAreaBottom;
    uint32_t group = 0;              // the tab group's place in its area
    uint32_t across = 0;             // 1: the group lies beside the group before it
    uint32_t tab = 0;                // the pane's place among its group's tabs
    uint32_t front = 0;              // 1: the tab shown in front
    uint32_t hidden = 0;             // 1: closed
    uint32_t width = 1, height = 1;  // the group's size in pixels

    friend bool operator==(const SPanePlace&, const SPanePlace&) = default;
};

// Where one toolbar sits: its area, its line (row or column) there and its place on that line.
struct SToolBarPlace {
    uint32_t toolBarId = 0;  // the toolbar's control id
    uint32_t area = kDockAreaTop;
    uint32_t line = 0;
    uint32_t order = 0;
    uint32_t hidden = 0;

    friend bool operator==(const SToolBarPlace&, const SToolBarPlace&) = default;
};

// The limits every stored place is checked against before the window uses it.
constexpr uint32_t kDockPlaceLimit = 64;       // panes, groups, tabs, toolbars, lines
constexpr uint32_t kDockExtentLimit = 100000;  // pixels of a group's width or height

// A window's dock layout: the places of its panes and toolbars and the records of its floating
// frames.
struct SDockLayout {
    std::vector<SPanePlace> panes;
    std::vector<SToolBarPlace> toolBars;
    std::vector<SFloatingFrameRecord> floatingFrames;

    friend bool operator==(const SDockLayout&, const SDockLayout&) = default;
    const SFloatingFrameRecord* FindFrame(uint32_t paneId) const;
    const SPanePlace* FindPane(uint32_t paneId) const;
    const SToolBarPlace* FindToolBar(uint32_t toolBarId) const;
};
std::vector<uint8_t> EncodeDockLayout(const SDockLayout& layout);
// False for anything but exactly one encoded layout whose every value is in range (known areas,
// flags 0 or 1, places and counts under kDockPlaceLimit, sizes 1..kDockExtentLimit, no pane or
// toolbar named twice); also false for a layout of the older form.
bool DecodeDockLayout(const uint8_t* data, size_t size, SDockLayout* layout);
// The same checks on a layout in memory.
bool IsDockLayoutInRange(const SDockLayout& layout);

// The most a stored dock layout may take: kDockLayoutPartLimit values of the profile's data limit.
constexpr unsigned kDockLayoutPartLimit = 32;

class CLayoutSettings {
public:
    CLayoutSettings(CProfileStore& profile, int cpu);

    int GetCpu() const { return m_cpu; }
    const SLayoutSections& Sections() const { return m_sections; }

    // The operations the panes reach through the facade; entry is the pane's caption.
    bool LoadWindowPlacement(const std::string& entry, SWindowPlacement* placement) const;
    void SaveWindowPlacement(const std::string& entry, const SWindowPlacement& placement);
    bool LoadWindowFont(const std::string& entry, SLogFont* font) const;
    void SaveWindowFont(const std::string& entry, const SLogFont& font);
    bool LoadHeaderWidths(const std::string& entry, SColumnDef* columns, unsigned count) const;
    void SaveHeaderWidths(const std::string& entry, const SColumnDef* columns, unsigned count);

    // The workspace of this window (no fallback: each window keeps its own).
    bool LoadFramePlacement(SWindowPlacement* placement) const;
    void SaveFramePlacement(const SWindowPlacement& placement);
    bool LoadDockLayout(SDockLayout* layout) const;
    // False when the layout is too large to keep; the stored one is then left as it was.
    bool SaveDockLayout(const SDockLayout& layout);

private:
    // The value from this window's section, or for CPU1 from CPU0's when this one is empty.
    std::string ReadWithFallback(std::string SLayoutSections::*section, const std::string& entry) const;

    CProfileStore& m_profile;
    int m_cpu;
    SLayoutSections m_sections;
};

// CRC-32 (the zip polynomial) of a byte block.
uint32_t LayoutChecksum(const uint8_t* data, size_t size);
