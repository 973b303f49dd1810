#pragma once
// Between the stored placements of the layout and the toolkit's windows.

#include "shell/controls/PaneFont.h"
#include "shell/core/FrameTypes.h"

class QWidget;

// Show commands of a stored placement.
constexpr uint32_t kShowNormal = 1;
constexpr uint32_t kShowMinimized = 2;
constexpr uint32_t kShowMaximized = 3;

// A top-level window's placement: its show state and its normal rectangle on the screen.
SWindowPlacement PlacementOfWindow(const QWidget& window);
// Places the window at the stored normal rectangle (an empty rectangle keeps the current one; one
// that no screen shows is moved onto a screen) and shows it in the stored show state.
void ApplyWindowPlacement(QWidget& window, const SWindowPlacement& placement);

// The fonts' stored form and the system's fixed font are in shell/controls/PaneFont.h.
