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

// For a tool window (a floating pane or toolbar) about to be shown: the window manager is told
// that it belongs to its owner's window, so that it stays above it, also when it was made while
// the owner had no window on the screen yet (a layout restored before the main window shows); and
// a place that no screen shows is moved onto one.
void KeepAboveOwnerOnScreen(QWidget& window);
