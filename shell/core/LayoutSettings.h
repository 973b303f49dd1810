#pragma once
// The look of a main window as the profile keeps it: the placements of its tool windows, the
// fonts of its panes, the column widths of its lists ("WindowPos", "WindowFont", "HeaderWidths")
// and its workspace ("Workspace": the window's own placement and its dock layout). CPU1's window
// uses the same sections with "1" appended; where it has no value of its own it reads CPU0's,
// so a CPU1 window shown for the first time looks like CPU0's.
//
// The dock layout is the toolkit's state bytes plus one record per floating frame. It is kept
// as numbered binary values that each fit the settings file's value limit, with its size and a
// checksum written last: a layout that is cut, changed or too large reads as no layout at all,
// and a layout too large to keep is not written (the one stored before stays whole).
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

// A window's dock layout: the toolkit's state and the records of its floating frames.
struct SDockLayout {
    std::vector<uint8_t> toolkitState;
    std::vector<SFloatingFrameRecord> floatingFrames;

    friend bool operator==(const SDockLayout&, const SDockLayout&) = default;
    const SFloatingFrameRecord* FindFrame(uint32_t paneId) const;
};
std::vector<uint8_t> EncodeDockLayout(const SDockLayout& layout);
// False for anything but exactly one encoded layout.
bool DecodeDockLayout(const uint8_t* data, size_t size, SDockLayout* layout);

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
