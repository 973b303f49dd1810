/*
 * Lays stored widths over a copy of a pane's default columns, merges a loaded table into the
 * widths a control already has, and stores widths again. Loading and saving use the same entry
 * string, so a pane must pass the same one to both. Widths are clamped on loading, not on saving.
 */
#include "shell/controls/core/ColumnTable.h"

#include "shell/core/FrameFacade.h"

#include <algorithm>

int ClampColumnWidth(int width) { return std::clamp(width, 0, kMaxColumnWidth); }

std::vector<SColumnDef> LoadColumnTable(const std::string& entry, const SColumnDef* defaults, int count)
{
    std::vector<SColumnDef> table;
    if (defaults && count > 0)
        table.assign(defaults, defaults + count);
    // A partial read leaves the widths it could read in place; the defaults stand for the rest.
    if (!table.empty())
        LoadColumnWidths(entry, table.data(), static_cast<unsigned>(table.size()));
    // Clamps the defaults as well as the stored widths: -5 becomes 0 and 9000 becomes 8192.
    for (SColumnDef& column : table)
        column.width = ClampColumnWidth(column.width);
    return table;
}

std::vector<int> WidthsForExistingColumns(const std::vector<SColumnDef>& table,
                                          const std::vector<int>& existing)
{
    std::vector<int> widths = existing;
    // With 3 table entries and 5 existing columns, the last two keep their widths.
    const size_t shared = std::min(table.size(), widths.size());
    for (size_t i = 0; i < shared; ++i)
        widths[i] = table[i].width;
    return widths;
}

void SaveColumnTable(const std::string& entry, const std::vector<int>& widths)
{
    std::vector<SColumnDef> columns(widths.size());
    for (size_t i = 0; i < widths.size(); ++i)
        columns[i].width = widths[i];
    SaveColumnWidths(entry, columns.data(), static_cast<unsigned>(columns.size()));
}
