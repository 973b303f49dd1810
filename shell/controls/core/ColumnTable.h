#pragma once
// The column set-up of a list or tree-list pane: the pane's constant defaults, overlaid by the
// widths stored under the pane's title. What comes from the settings is clamped to what the
// control has: never more columns than the control shows, never a negative or absurd width.

#include "shell/core/FrameTypes.h"

#include <string>
#include <vector>

// Widest column the settings may give (pixels).
constexpr int kMaxColumnWidth = 8192;

int ClampColumnWidth(int width);

// The defaults with the stored widths laid over them (through the facade, so the current main
// window's section is read); each width clamped. Defaults stand where nothing was stored.
std::vector<SColumnDef> LoadColumnTable(const std::string& entry, const SColumnDef* defaults, int count);

// The widths of a later load, for a control that already has `existingColumns`: one width per
// existing column, taken from the table where it has an entry and kept otherwise.
std::vector<int> WidthsForExistingColumns(const std::vector<SColumnDef>& table,
                                          const std::vector<int>& existing);

// Stores the widths under the entry, in column order (titles are not stored).
void SaveColumnTable(const std::string& entry, const std::vector<int>& widths);
