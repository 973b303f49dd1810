#pragma once
// Where a window goes on the screens it can be shown on: a stored rectangle that no screen shows
// enough of (a screen removed, a resolution lowered, a settings file from another desk) is moved
// onto one; a window opened for the first time is centred over its owner.

#include <vector>

struct SScreenRect {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const SScreenRect&) const = default;
};

// The rectangle itself when a screen shows its top edge (where the title bar is taken) over at
// least kGrip pixels in both directions; otherwise moved onto the screen nearest to it, shrunk to
// that screen's size when larger. Without screens the rectangle is returned unchanged.
constexpr int kScreenGrip = 40;
SScreenRect PlaceOnScreens(const SScreenRect& window, const std::vector<SScreenRect>& screens);

// A window of this size centred over its owner's rectangle, then placed on the screens.
SScreenRect CenterOverOwner(int width, int height, const SScreenRect& owner,
                            const std::vector<SScreenRect>& screens);
