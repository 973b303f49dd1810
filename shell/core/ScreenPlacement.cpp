#include "shell/core/ScreenPlacement.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// Stored rectangles may hold any int (a settings file from elsewhere, a crafted one): every sum
// and difference of two coordinates is taken in 64 bits.
int64_t Span(int from, int to) { return static_cast<int64_t>(to) - from; }
int64_t Centre(int from, int to) { return (static_cast<int64_t>(from) + to) / 2; }

// The part of the window's top strip (its title bar) a screen shows.
bool ShowsTitle(const SScreenRect& window, const SScreenRect& screen)
{
    const int left = std::max(window.left, screen.left);
    const int right = std::min(window.right, screen.right);
    const int top = std::max(window.top, screen.top);
    const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(window.top) + kScreenGrip, screen.bottom);
    return window.top >= screen.top && Span(left, right) >= kScreenGrip && bottom - top >= kScreenGrip / 2;
}

int64_t DistanceSquared(const SScreenRect& window, const SScreenRect& screen)
{
    const int64_t dx = Centre(window.left, window.right) - Centre(screen.left, screen.right);
    const int64_t dy = Centre(window.top, window.bottom) - Centre(screen.top, screen.bottom);
    return dx * dx + dy * dy;
}

// A size that fits the screen's (which fits an int): at most the screen's, at least 0.
int FitSize(int64_t size, int screenSize)
{
    return static_cast<int>(std::clamp<int64_t>(size, 0, screenSize));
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
    const int width = FitSize(Span(window.left, window.right), nearest->Width());
    const int height = FitSize(Span(window.top, window.bottom), nearest->Height());
    const int left = std::clamp(window.left, nearest->left, nearest->right - width);
    const int top = std::clamp(window.top, nearest->top, nearest->bottom - height);
    return {left, top, left + width, top + height};
}

SScreenRect CenterOverOwner(int width, int height, const SScreenRect& owner,
                            const std::vector<SScreenRect>& screens)
{
    const auto Centred = [](int from, int to, int size) {
        return static_cast<int>(std::clamp<int64_t>(from + (Span(from, to) - size) / 2,
                                                    std::numeric_limits<int>::min(),
                                                    std::numeric_limits<int>::max() - std::max(size, 0)));
    };
    const int left = Centred(owner.left, owner.right, width);
    const int top = Centred(owner.top, owner.bottom, height);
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
