#pragma once
// The command ids that show or hide the main window's panes, one per row of the pane table
// (PaneTable(), shell/core/FramePanes.cpp), which also gives each its View menu text and key.
// Stored layouts and toolbars name the panes by these numbers: a pane keeps its id.

#include <cstdint>

constexpr uint32_t kCommandBreakpointsView = 32802;
constexpr uint32_t kCommandWatchView = 32803;
constexpr uint32_t kCommandRegistersView = 32804;
constexpr uint32_t kCommandFunctionsView = 32806;
constexpr uint32_t kCommandCallStackView = 32807;
constexpr uint32_t kCommandBranchTraceView = 32808;
constexpr uint32_t kCommandLogView = 32809;
constexpr uint32_t kCommandMemory1View = 32814;
constexpr uint32_t kCommandMemory2View = 32815;
constexpr uint32_t kCommandMemory3View = 32816;
constexpr uint32_t kCommandMemory4View = 32817;
constexpr uint32_t kCommandMemory5View = 32818;
constexpr uint32_t kCommandMemory6View = 32819;
constexpr uint32_t kCommandMemory7View = 32820;
constexpr uint32_t kCommandMemory8View = 32821;
constexpr uint32_t kCommandPeripheralView = 33037;
