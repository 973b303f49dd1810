#pragma once
// The toolbars of a main window as data: control id, caption, image list and buttons (0 is a
// separator), in the order they are created and stand in their row at the top. The buttons'
// status prompts and tooltips are the string-table texts under their command ids, written
// "prompt\ntooltip".

#include <cstdint>
#include <span>
#include <string>

enum class EToolBar { File, Execution, View, MasterControl };
constexpr int kToolBarCount = 4;

struct SToolBarRow {
    EToolBar toolBar;
    uint32_t controlId;
    uint32_t captionId;  // caption string, also the floating frame's title
    uint32_t imageId;    // the image list of the buttons
    std::span<const uint32_t> buttons;
    bool visibleAtCreation;
    uint32_t toggleCommand;  // View menu command that shows or hides it; 0 for none
};

// File, Execution, View, Master Control.
std::span<const SToolBarRow> ToolBarTable();
const SToolBarRow& ToolBarRow(EToolBar toolBar);
// The toolbar of a control id, or null.
const SToolBarRow* FindToolBarByControlId(uint32_t controlId);

// A command's status-bar prompt and tooltip from its string-table text: the part before the
// first line break is the prompt, the part after it the tooltip (when there is no line break the
// tooltip is the prompt). Both empty when the table has no text for the command.
struct SCommandPrompt {
    std::string prompt;
    std::string tooltip;
};
SCommandPrompt CommandPrompt(uint32_t commandId);
