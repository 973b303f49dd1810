#pragma once
// The rules of the code view that need neither a window nor a target: the three display modes and
// how a requested mode falls back when it cannot be shown now, the 4 KB memory windows that the
// Disassemble mode shows where no source position is known, the order of the mode cycle, the
// trace mark's coincidence rule, the auto-scroll periods and the caret keys.
//
// The mode machine works through ICodeModeSteps, which the code view implements with its listing
// builders, its code image and the locate dialog; tests give their own.

#include "debuginfo/AccessLayer.h"

#include <cstdint>
#include <string>

enum : int { kModeSource = 0, kModeMix = 1, kModeDisassemble = 2 };

// ---- memory windows --------------------------------------------------------------------------------

struct SMemoryWindow {
    uint32_t start = 0;
    uint32_t length = 0;
};

constexpr uint32_t kWindowLead = 0x400;
constexpr uint32_t kWindowSize = 0x1000;
constexpr uint32_t kHighestWindowStart = 0xFFFFF000;

// One past the window's last byte, in 64 bits: the top window ends at 2^32, not at 0.
inline uint64_t WindowEnd(const SMemoryWindow& window) { return uint64_t{window.start} + window.length; }
inline bool WindowContains(const SMemoryWindow& window, uint32_t address)
{
    return address >= window.start && address < WindowEnd(window);
}
// An address needs a new window when it lies in the window's first 1 KB or outside it (any
// address does for a window of length 0).
bool NeedsNewWindow(const SMemoryWindow& current, uint32_t address);
// The window for an address: 1 KB of code before it where the address allows, 4 KB long.
SMemoryWindow WindowForAddress(uint32_t address);
// The source bar's title of a window: "(start - end)" in 8 hexadecimal digits each.
std::string WindowTitle(const SMemoryWindow& window);

// ---- modes -----------------------------------------------------------------------------------------

// Alt+Up and Alt+Down: Source, Mix and Disassemble in a ring.
inline int PreviousMode(int mode) { return mode == kModeSource ? kModeDisassemble : mode - 1; }
inline int NextMode(int mode) { return mode == kModeDisassemble ? kModeSource : mode + 1; }

// What the mode machine needs of the code view.
class ICodeModeSteps {
public:
    virtual ~ICodeModeSteps() = default;
    // The file of the position; on failure path holds the title to show ("[Unknown]" or the
    // bracketed file name). ask: the user may be asked to locate a missing file even when the
    // file's may-ask flag is clear.
    virtual bool ResolveSourcePath(std::string& path, const SSourcePosition& position, bool ask) = 0;
    // The unit's code is in the image and not stale.
    virtual bool IsUnitCodeCurrent(int unit) = 0;
    virtual bool IsCoreHalted() = 0;
    // Reads the unit's code into the image (the core is halted).
    virtual void LoadUnitCode(int unit) = 0;
    virtual bool ShowSourceFile(const SSourcePosition& position, const std::string& path) = 0;
    virtual bool ShowMixedFile(const SSourcePosition& position, const std::string& path) = 0;
    virtual bool ShowUnitDisassembly(const SSourcePosition& position) = 0;

    // The unit's code, read when needed; false when it is not current and the core runs.
    bool EnsureUnitCode(int unit);
};

// Shows a position in the requested mode, falling back when that mode is not possible now: a
// missing source file gives the unit's disassembly (and Disassemble becomes the requested mode);
// Mix while the target runs gives the source (and Source becomes requested); Disassemble while it
// runs gives the source when the file is there.
bool OpenPositionInMode(ICodeModeSteps& steps, const SSourcePosition& position, int& requestedMode);
// Rebuilds a position in the requested mode without falling back (the mode switch).
bool ReopenPositionInMode(ICodeModeSteps& steps, const SSourcePosition& position, int requestedMode);

// ---- marks -----------------------------------------------------------------------------------------

// The trace mark is not drawn on the PC or call-frame line unless a trace navigation forced it.
inline int TraceLineAfterCoincidence(int traceLine, int pcLine, int frameLine, bool forced)
{
    if (!forced && traceLine >= 0 && (traceLine == pcLine || traceLine == frameLine))
        return -1;
    return traceLine;
}

// ---- input -----------------------------------------------------------------------------------------

// Auto-scroll: the period in 10 ms ticks for a distance (pixels) beyond an edge of the text, in
// whole units of the scroll-arrow height: {8, 4, 2, 1}; 0 inside.
int AutoScrollPeriod(int distance, int arrowHeight);

enum class ECaretKey { PageUp, PageDown, Home, End, Left, Right, Up, Down };

// Where the view stands when a key arrives.
struct SCaretKeyState {
    uint32_t topLine = 0;
    uint32_t leftColumn = 0;
    uint32_t caretLine = 0;
    uint32_t visibleLines = 1;
    uint32_t verticalPage = 1;
    uint32_t horizontalPage = 1;
    uint32_t maxLeftColumn = 0;
    uint32_t maxTopLine = 0;
    uint32_t lineCount = 0;
};

// What a key changes: the first change in the order left column, top line, caret line.
struct SCaretKeyResult {
    enum Kind { None, LeftColumn, TopLine, CaretLine } kind = None;
    uint32_t value = 0;
    // For a caret move: the top line that brings the caret into view, when it left the page.
    bool scroll = false;
    uint32_t topLine = 0;
};

SCaretKeyResult ApplyCaretKey(ECaretKey key, bool control, const SCaretKeyState& state);
