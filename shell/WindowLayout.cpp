/*
 * Converts between a window's state on the screen and its stored placement. The stored right and
 * bottom are exclusive edges, and both functions rely on that.
 */
#include "shell/WindowLayout.h"

#include "shell/controls/ScreenPlace.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QWidget>

#include <algorithm>
#include <cmath>

SWindowPlacement PlacementOfWindow(const QWidget& window)
{
    SWindowPlacement placement;
    // Minimised is tested first, so a maximised window that has been minimised is stored as
    // minimised.
    placement.showCommand = window.isMinimized() ? kShowMinimized
        : window.isMaximized()                   ? kShowMaximized
                                                 : kShowNormal;
    QRect normal = window.normalGeometry();
    if (!normal.isValid() || normal.isEmpty())
        normal = window.geometry();
    // Screen coordinates: the toolkit places top-level windows in them, so nothing is shifted by
    // the desktop's work area here or when the placement is applied.
    placement.left = normal.left();
    placement.top = normal.top();
    // QRect::right() would be one less: left 100 and width 800 store 900, from which
    // ApplyWindowPlacement gets 800 back.
    placement.right = normal.left() + normal.width();
    placement.bottom = normal.top() + normal.height();
    return placement;
}

void ApplyWindowPlacement(QWidget& window, const SWindowPlacement& placement)
{
    // The rectangle is set before the show state, so a maximised window has a normal size to
    // return to.
    if (placement.right > placement.left && placement.bottom > placement.top)
        window.setGeometry(
            PlacedOnScreens(QRect(placement.left, placement.top, placement.right - placement.left,
                                  placement.bottom - placement.top)));
    switch (placement.showCommand) {
    case kShowMaximized: window.showMaximized(); break;
    case kShowMinimized: window.showMinimized(); break;
    default: window.showNormal(); break;
    }
}
