#pragma once
// The rows of the "Call Stack" pane without a widget: one row per frame of the current core's call
// chain, innermost first (function name, PC), or, when the chain holds no frame, one row with the
// stop position (CCallStackModel reads them through its port); and the pane's rules: which
// frame's colours the selection bar takes, when Step Out runs back to the caller's return address,
// when "Return" and "Display Levels..." are offered and what the levels dialog accepts.
//
// The chain lives in the call-stack engine; these functions only read it. Reading it needs the
// probe link (the caller holds it or serves the worker's stop report).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SCallFrameRow {
    std::string name;     // "[Unknown]" for a frame without a function
    std::string address;  // "%08X" of the frame's PC
    int frame = 0;        // the frame index (0 = innermost, at the current PC)
};

struct SCallFrameRows {
    std::vector<SCallFrameRow> rows;
    // Whether the rows are frames of a chain (false: the one stop-position row).
    bool frames = false;
    // The selected frame's return address, as the unwinding found it; only set when frames.
    uint32_t returnAddress = 0;
    // The stack pointer that return leaves in the caller (see GetCallFrameCallerStack).
    uint32_t returnCallerStack = 0;
    // The row to select and focus, or -1 when the chain's selection lies beyond the rows.
    int selectedRow = -1;
    // The frame whose colours the selection bar takes.
    int colourFrame = 0;
};

// The stop-position text of the row shown without frames: "%s Line %d (+0x%X)" with the source
// file's name, the line and the stop PC's offset from the line row's address; empty when the
// current core has no program or its position names no file.
std::string FormatStopPosition();

struct SRgbColour {
    uint8_t red, green, blue;
    bool operator==(const SRgbColour&) const = default;
};
struct SFrameColours {
    SRgbColour text, background;
    bool operator==(const SFrameColours&) const = default;
};
// The selection bar's colours while the frame is selected: frame 0 blue on yellow, any outer frame
// violet on green.
SFrameColours CallFrameColours(int frame);

// The stack pointer a return out of the frame leaves in its caller (the frame's CFA); 0 when the
// chain has no such frame. A run back to a return address ends only in the activation whose stack
// pointer this is, not at an earlier arrival there from a deeper call of a recursion.
uint32_t GetCallFrameCallerStack(int frame);

// Step Out runs back to the return address when more than one row is listed and the address is
// known; otherwise the execution side's own Step Out.
bool StepOutRunsToReturnAddress(int rowCount, uint32_t returnAddress);
// "Return": a selected row of an outer frame while the core is stopped with a program.
bool IsReturnOffered(int selectedFrame, bool stoppedWithProgram);
// "Display Levels...": a chain with frames while the core is stopped with a program.
bool IsDisplayLevelsOffered(int frameCount, bool stoppedWithProgram);

// The depth of the call chain that "Display Levels" takes.
constexpr int kMinimumCallLevels = 1;
constexpr int kMaximumCallLevels = 64;
// The levels of the dialog's text: a whole number from 1 to 64, else nothing.
std::optional<int> ParseCallLevels(const std::string& text);
