#include "shell/controls/ScreenPlace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

SScreenRect ToScreenRect(const QRect& rect)
{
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
