#include "shell/core/ScreenPlacement.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// The part of the window's top strip (its title bar) a screen shows.
bool ShowsTitle(const SScreenRect& window, const SScreenRect& screen)
{
    const int left = std::max(window.left, screen.left);
    const int right = std::min(window.right, screen.right);
    const int top = std::max(window.top, screen.top);
    const int bottom = std::min(window.top + kScreenGrip, screen.bottom);
    return window.top >= screen.top && right - left >= kScreenGrip && bottom - top >= kScreenGrip / 2;
}

int64_t DistanceSquared(const SScreenRect& window, const SScreenRect& screen)
{
    const int64_t dx = (window.left + window.right) / 2 - (screen.left + screen.right) / 2;
    const int64_t dy = (window.top + window.bottom) / 2 - (screen.top + screen.bottom) / 2;
    return dx * dx + dy * dy;
}

}  // namespace

SScreenRect PlaceOnScreens(const SScreenRect& window, const std::vector<SScreenRect>& screens)
{
    if (screens.empty())
        return window;
    for (const SScreenRect& screen : screens)
        if (ShowsTitle(window, screen))
            return window;
    const SScreenRect* nearest = &screens.front();
    int64_t best = std::numeric_limits<int64_t>::max();
    for (const SScreenRect& screen : screens)
        if (const int64_t distance = DistanceSquared(window, screen); distance < best) {
            best = distance;
            nearest = &screen;
        }
    const int width = std::min(window.Width(), nearest->Width());
    const int height = std::min(window.Height(), nearest->Height());
    const int left = std::clamp(window.left, nearest->left, nearest->right - width);
    const int top = std::clamp(window.top, nearest->top, nearest->bottom - height);
    return {left, top, left + width, top + height};
}

SScreenRect CenterOverOwner(int width, int height, const SScreenRect& owner,
                            const std::vector<SScreenRect>& screens)
{
    const int left = owner.left + (owner.Width() - width) / 2;
    const int top = owner.top + (owner.Height() - height) / 2;
    SScreenRect centred{left, top, left + width, top + height};
    // Centred but partly off the screen: pulled fully onto the screen the owner is on.
    for (const SScreenRect& screen : screens)
        if (owner.left < screen.right && owner.right > screen.left && owner.top < screen.bottom &&
            owner.bottom > screen.top) {
            const int w = std::min(width, screen.Width()), h = std::min(height, screen.Height());
            const int x = std::clamp(left, screen.left, screen.right - w);
            const int y = std::clamp(top, screen.top, screen.bottom - h);
            return {x, y, x + w, y + h};
        }
    return PlaceOnScreens(centred, screens);
}
