/*
 * Converts between Qt's rectangles and the edge-based SScreenRect, so that the placement rules of
 * the core can run on the screens' available areas. The screen list is read anew on each call, so
 * a placement follows the screens present at that moment.
 */
#include "shell/controls/ScreenPlace.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

SScreenRect ToScreenRect(const QRect& rect)
{
    // QRect::right() is left + width - 1, so the far edges are built from the size: left 10 and
    // width 100 give right 110, where right() would say 109.
    return {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

QRect ToRect(const SScreenRect& rect) { return QRect(rect.left, rect.top, rect.Width(), rect.Height()); }

}  // namespace

std::vector<SScreenRect> ScreenWorkAreas()
{
    std::vector<SScreenRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.push_back(ToScreenRect(screen->availableGeometry()));
    return areas;
}

QRect PlacedOnScreens(const QRect& window)
{
    return ToRect(PlaceOnScreens(ToScreenRect(window), ScreenWorkAreas()));
}

QRect CenteredOverOwner(const QSize& size, const QWidget* owner)
{
    const std::vector<SScreenRect> screens = ScreenWorkAreas();
    const QWidget* ownerWindow = owner ? owner->window() : nullptr;
    SScreenRect area = ownerWindow
        ? ToScreenRect(ownerWindow->frameGeometry())
        : (screens.empty() ? SScreenRect{0, 0, size.width(), size.height()} : screens.front());
    return ToRect(CenterOverOwner(size.width(), size.height(), area, screens));
}

void KeepAboveOwnerOnScreen(QWidget& window)
{
    if (!window.isWindow())
        return;
    if (QWidget* owner = window.parentWidget() ? window.parentWidget()->window() : nullptr) {
        window.winId();  // the window's handle exists from here on
        // Asking the owner for winId() creates its native window if it has none, so windowHandle()
        // has something to return.
        if (QWindow* handle = window.windowHandle(); handle && owner->winId() && owner->windowHandle())
            handle->setTransientParent(owner->windowHandle());
    }
    const QRect placed = PlacedOnScreens(window.geometry());
    if (placed != window.geometry())
        window.setGeometry(placed);
    // Shown without activation, a window may be stacked below the window that has the focus (its
    // owner); raised once it is mapped, it comes above it.
    QPointer<QWidget> shown(&window);
    // The zero timer fires once control is back in the event loop.
    QTimer::singleShot(0, &window, [shown] {
        if (shown && shown->isVisible())
            shown->raise();
    });
}
