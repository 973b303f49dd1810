#pragma once
// The screens' work areas for the placement rules of shell/core/ScreenPlacement.h.

#include "shell/core/ScreenPlacement.h"

#include <QRect>

class QWidget;

// The available (work) areas of the screens.
std::vector<SScreenRect> ScreenWorkAreas();
// A stored frame rectangle moved onto a screen when none shows it.
QRect PlacedOnScreens(const QRect& window);
// A window of this size centred over the owner's window (on the first screen without one).
QRect CenteredOverOwner(const QSize& size, const QWidget* owner);
