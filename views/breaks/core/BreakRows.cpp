/*
 * Turns entries of the breakpoint table into display text, state images and menu flags.
 * DescribeBreak builds one row from the formatting functions; DescribeAllBreaks repeats it over
 * the table, and FormatBreakHitText reuses the same row, so the log line and the list word a
 * breakpoint alike. Nothing is cached: each call asks the table and the current core again, so a
 * row is only as fresh as its last build.
 */
#include "views/breaks/core/BreakRows.h"

#include "debuginfo/AccessLayer.h"
#include "debuginfo/Entries.h"
#include "execution/BreakTable.h"
#include "execution/HardBreak.h"
#include "execution/LinuxApplication.h"
#include "execution/TargetState.h"
#include "foundation/Numbers.h"
#include "foundation/Path.h"
#include "probe/CpuDefinition.h"
#include "res/StringTable.h"
#include "shell/core/FrameFacade.h"

#include <cstdio>

namespace {

constexpr uint32_t kStringHard = 2217;
constexpr uint32_t kStringSoft = 2218;
constexpr uint32_t kStringAccessNone = 2222;  // 2222 + access kind
constexpr uint32_t kStringLineLocation = 2232;
constexpr uint32_t kStringFunctionLocation = 2233;

// The string-table format with its one string, one int and one unsigned argument, or its string
// and unsigned; formatted in the C locale's digits.
std::string Format(const std::string& format, const char* name, int line, uint32_t offset, bool withLine)
{
    // snprintf cuts the result at 511 characters, so a very long name can push the offset off the
    // end.
    char text[512];
    // The argument lists differ, so a format that prints a line number must come with withLine
    // true; otherwise the offset would be read as the line.
    if (withLine)
        std::snprintf(text, sizeof text, format.c_str(), name, line, offset);
    else
        std::snprintf(text, sizeof text, format.c_str(), name, offset);
    return text;
}

}  // namespace

std::string FormatBreakType(int index)
{
    CTargetBreakHard::SParam condition;
    // An index without a hard condition counts as soft, so this call both classifies the
    // breakpoint and fetches its condition.
    if (!GetHardBreakCondition(condition, index))
        return LoadResourceString(kStringSoft);
    std::string text;
    if (DualCoreKind == 2) {
        char core[16];
        std::snprintf(core, sizeof core, "[CPU%d]", CoreNumberFromMask(condition.triggerCores));
        text = core;
    }
    text += LoadResourceString(kStringHard);
    text += ":";
    // Kinds above "Both" come only from a damaged record; they show no kind.
    if (condition.accessKind <= 3)
        text += LoadResourceString(kStringAccessNone + condition.accessKind);
    return text;
}

std::string FormatBreakHitText(int index)
{
    const SBreakRow row = DescribeBreak(index);
    std::string text = "Breakpoint hit: " + row.address + " " + row.type;
    if (!row.location.empty())
        text += " " + row.location;
    return text;
}

std::string WidestBreakTypeText()
{
    // Kind 1, "Instruction", is the longest of the four access names, and one core number stands
    // for both because each is a single digit.
    std::string text = DualCoreKind == 2 ? "[CPU1]" : "";
    return text + LoadResourceString(kStringHard) + ":" + LoadResourceString(kStringAccessNone + 1);
}

int GetBreakStateImage(int index)
{
    if (IsHardBreakEntry(index))
        return IsHardBreakArmed(index) ? BREAK_IMAGE_HARD_ARMED : BREAK_IMAGE_HARD_IDLE;
    return IsSoftBreakEnabled(index) ? BREAK_IMAGE_SOFT_ENABLED : BREAK_IMAGE_SOFT_DISABLED;
}

int StateImageForEnable(int index, bool enabled)
{
    // Takes the enabled state from the caller and asks the table only for the kind, whereas
    // GetBreakStateImage reads both from the table.
    if (IsHardBreakEntry(index))
        return enabled ? BREAK_IMAGE_HARD_ARMED : BREAK_IMAGE_HARD_IDLE;
    return enabled ? BREAK_IMAGE_SOFT_ENABLED : BREAK_IMAGE_SOFT_DISABLED;
}

bool FormatBreakLocation(uint32_t address, std::string& text)
{
    // Cleared before the first exit, so a false return leaves an empty text, which
    // FormatBreakHitText tests for.
    text.clear();
    if (!HasCurrentCoreProgram())
        return false;
    SCodeRange range{};
    if (CEntrySubProgram* function = FindFunctionByAddress(&range, address)) {
        std::string name;
        GetFunctionDisplayName(name, function);
        // The lookup fills range with the function's bounds: address 0x1014 in a function starting
        // at 0x1000 gives offset 0x14. The line argument 0 is ignored here.
        text = Format(LoadResourceString(kStringFunctionLocation), name.c_str(), 0, address - range.start,
                      false);
        return true;
    }
    std::string symbol;
    if (LookupSymbolName(address, &symbol)) {
        text = symbol;
        return true;
    }
    SSourcePosition position{};
    position.address = address;
    // The lookup takes the address in position and replaces it with that of the line found, so the
    // subtraction below gives the distance into the line: 0x1006 asked and 0x1004 returned print
    // +0x2. File 0 counts as not found.
    if (FindSourcePosition(position) && position.file != 0) {
        const CFileName* file = GetSourceFile(position);
        const char* name = file ? FindFileName(file->path.c_str()) : "";
        text = Format(LoadResourceString(kStringLineLocation), name, position.line,
                      address - position.address, true);
        return true;
    }
    return false;
}

SBreakRow DescribeBreak(int index)
{
    SBreakRow row;
    row.index = index;
    const uint32_t address = GetBreakAddress(index);
    row.address = FormatAddress(address);
    row.type = FormatBreakType(index);
    row.stateImage = GetBreakStateImage(index);
    FormatBreakLocation(address, row.location);
    return row;
}

std::vector<SBreakRow> DescribeAllBreaks()
{
    std::vector<SBreakRow> rows;
    // NextBreakIndex takes no argument, so the walk's position is kept outside this loop; another
    // walk started in the body could disturb it. A negative index ends the walk.
    for (int index = FirstBreakIndex(); index >= 0; index = NextBreakIndex())
        rows.push_back(DescribeBreak(index));
    return rows;
}

bool MayChangeApplicationBreaks() { return !IsLinuxApplicationActive() || IsInApplicationProcess(); }

SBreakMenuState GetBreakMenuState(int selectedBreak, int rowCount)
{
    SBreakMenuState state;
    // All flags start false, so a target that is not ready offers no command, not even Add.
    if (!IsTargetReady())
        return state;
    const bool selected = selectedBreak >= 0;
    const bool inProcess = MayChangeApplicationBreaks();
    state.add = true;
    state.setup = selected;
    state.remove = selected && inProcess;
    state.softBreakSetup = IsCurrentCoreHalted() && DualCoreKind == 1;
    state.breakSyncSetup = IsCurrentCoreHalted() && DualCoreKind == 2;
    // The selection is tested first, so IsBreakEnabled is not asked about index -1. Setup, unlike
    // Enable, Disable and the deletions, does not depend on the process check.
    state.enable = selected && !IsBreakEnabled(selectedBreak) && inProcess;
    state.disable = selected && IsBreakEnabled(selectedBreak) && inProcess;
    state.removeAll = rowCount > 0 && inProcess;
    state.source = selected && IsCurrentCoreStopped();
    return state;
}
