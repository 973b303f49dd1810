#pragma once
// Between the stored forms of the layout (placements and fonts as the profile keeps them) and
// the toolkit's windows and fonts.

#include "shell/core/FrameTypes.h"

#include <QFont>

class QWidget;

// Show commands of a stored placement.
constexpr uint32_t kShowNormal = 1;
constexpr uint32_t kShowMinimized = 2;
constexpr uint32_t kShowMaximized = 3;

// A top-level window's placement: its show state and its normal rectangle on the screen.
SWindowPlacement PlacementOfWindow(const QWidget& window);
// Places the window at the stored normal rectangle (an empty rectangle keeps the current one)
// and shows it in the stored show state.
void ApplyWindowPlacement(QWidget& window, const SWindowPlacement& placement);

// A font's stored form: the height is the character height in pixels as a negative number, the
// weight 100 to 900, the pitch and family fixed-pitch modern for a fixed-pitch font.
SLogFont LogFontFromFont(const QFont& font);
QFont FontFromLogFont(const SLogFont& logFont);
// The system's fixed font in its stored form: what a pane shows when it has no font of its own.
SLogFont SystemFixedLogFont();
