/*
 * Keeps the toolbars as constant rows, finds them by enum value or control id, and splits a
 * command's string-table text into prompt and tooltip. The rows refer to the button arrays through
 * spans, and the lookups return references or pointers into the table, which lasts for the whole
 * program.
 */
#include "shell/core/ToolBarTable.h"

#include "res/StringTable.h"
#include "shell/core/CommandRules.h"

#include <array>

namespace {

constexpr uint32_t kFileButtons[] = {32781, 32782, 32785, 32799, 0, 33047, 32787, 33048};
constexpr uint32_t kExecutionButtons[] = {32797, 0, 0, 32791, 32792, 32793, 32794, 32795, 32796};
constexpr uint32_t kViewButtons[] = {kCommandBreakpointsView, kCommandRegistersView, kCommandWatchView,
                                     kCommandFunctionsView,   kCommandCallStackView, kCommandBranchTraceView,
                                     kCommandPeripheralView,  kCommandLogView};
constexpr uint32_t kMasterButtons[] = {33024, 0,     0,     33025, 33026, 33027, 33028,
                                       0,     33029, 33030, 33031, 0,     33032, 33033};

// The rows must stand in the order of EToolBar, because ToolBarRow uses the enum value as the
// index.
constexpr std::array<SToolBarRow, kToolBarCount> kToolBars = {{
    {EToolBar::File, 130, 149, 149, kFileButtons, true, 32810},
    {EToolBar::Execution, 131, 150, 150, kExecutionButtons, true, 32811},
    {EToolBar::View, 132, 151, 151, kViewButtons, true, 32812},
    {EToolBar::MasterControl, 134, 154, 154, kMasterButtons, false, 0},
}};

}  // namespace

std::span<const SToolBarRow> ToolBarTable() { return kToolBars; }

// The index is not range-checked; only the four enumerators are valid.
const SToolBarRow& ToolBarRow(EToolBar toolBar) { return kToolBars[static_cast<size_t>(toolBar)]; }

const SToolBarRow* FindToolBarByControlId(uint32_t controlId)
{
    for (const SToolBarRow& row : kToolBars)
        if (row.controlId == controlId)
            return &row;
    return nullptr;
}

SCommandPrompt CommandPrompt(uint32_t commandId)
{
    const std::string text = LoadResourceString(commandId);
    const size_t lineBreak = text.find('\n');
    if (lineBreak == std::string::npos)
        return SCommandPrompt{text, text};
    // Only the first line break splits: "a\nb\nc" gives the prompt "a" and the tooltip "b\nc".
    return SCommandPrompt{text.substr(0, lineBreak), text.substr(lineBreak + 1)};
}
