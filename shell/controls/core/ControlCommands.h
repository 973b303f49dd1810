#pragma once
// The command ids of the common controls' context-menu items, shared with the panes' menus.

#include <cstdint>

constexpr uint32_t kCommandEraseSelection = 57632;  // "Erase the selection"
constexpr uint32_t kCommandClearAll = 57633;        // the log's "Clear"
constexpr uint32_t kCommandCopy = 57634;            // "Copy"
constexpr uint32_t kCommandFont = 57696;            // "Font..."
