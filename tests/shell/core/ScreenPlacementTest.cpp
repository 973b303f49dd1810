// Stored window rectangles put back on the screens there are: kept while a screen shows the title
// bar, moved onto the nearest screen otherwise; first placements centred over the owner.

#include "shell/core/ScreenPlacement.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Rectangles are given as left, top, right and bottom edges, not as a position with a width and
// height.
const std::vector<SScreenRect> kOneScreen = {{0, 0, 1280, 1024}};
// The second screen begins where the first one ends, so it is 3200 - 1280 = 1920 wide. The screens
// also differ in height, which lets the rows below tell which one was used.
const std::vector<SScreenRect> kTwoScreens = {{0, 0, 1280, 1024}, {1280, 0, 3200, 1080}};

// A rectangle that has to move keeps its size: 1500 to 1900 is 400 wide, so with its right edge at
// 1280 the left edge becomes 880. A side longer than the screen is cut to it, as in the most
// negative row, where the width is 524287 but the height of 300 survives. A right edge before the
// left counts as width 0, and without screens the input comes back unchanged.
TEST(ScreenPlacementTest, StoredRectanglesGoOntoAScreen)
{
    const struct {
        const char* what;
        std::vector<SScreenRect> screens;
        SScreenRect stored, placed;
    } cases[] = {
        {"inside", kOneScreen, {100, 100, 500, 400}, {100, 100, 500, 400}},
        {"partly off at the right, title shown", kOneScreen, {1000, 100, 1600, 400}, {1000, 100, 1600, 400}},
        {"on a screen that is gone", kOneScreen, {1500, 200, 1900, 500}, {880, 200, 1280, 500}},
        {"far off at the top left", kOneScreen, {-5000, -3000, -4600, -2700}, {0, 0, 400, 300}},
        {"title bar above the screen", kOneScreen, {100, -200, 500, 300}, {100, 0, 500, 500}},
        {"larger than the screen", kOneScreen, {3000, 0, 5000, 2000}, {0, 0, 1280, 1024}},
        {"on the second screen", kTwoScreens, {2000, 100, 2400, 400}, {2000, 100, 2400, 400}},
        {"below the second screen", kTwoScreens, {2000, 1500, 2400, 1800}, {2000, 780, 2400, 1080}},
        {"no screens known", {}, {-5000, 0, -4000, 100}, {-5000, 0, -4000, 100}},
        // Any int a stored file holds, without overflow.
        {"far off at the most negative",
         kOneScreen,
         {-1327629755, -1327629755, -1327105468, -1327629455},
         {0, 0, 1280, 300}},
        {"at the largest",
         kOneScreen,
         {INT_MAX - 100, INT_MAX - 10, INT_MAX, INT_MAX},
         {1180, 1014, 1280, 1024}},
        {"over every int", kTwoScreens, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 0, 1280, 1024}},
        {"right before left", kOneScreen, {INT_MAX, 5000, INT_MIN, 5100}, {1280, 924, 1280, 1024}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaceOnScreens(c.stored, c.screens), c.placed) << c.what;
}

TEST(ScreenPlacementTest, FirstPlaceIsOverTheOwner)
{
    // The owner's middle is at 500, 400, and half of 400 by 300 taken off gives 300, 250.
    EXPECT_EQ(CenterOverOwner(400, 300, {100, 100, 900, 700}, kOneScreen), (SScreenRect{300, 250, 700, 550}));
    // An owner near the screen's edge: the window stays on the owner's screen.
    EXPECT_EQ(CenterOverOwner(400, 300, {1100, 900, 1300, 1000}, kOneScreen),
              (SScreenRect{880, 724, 1280, 1024}));
    // The owner's middle, 2000, 500, lies on the second screen, so the window is not pulled back
    // to the first.
    EXPECT_EQ(CenterOverOwner(400, 300, {1500, 100, 2500, 900}, kTwoScreens),
              (SScreenRect{1800, 350, 2200, 650}));
    // The middle of the whole int range is about 0, so the centred window would begin near -200,
    // -150 and is moved to the corner.
    EXPECT_EQ(CenterOverOwner(400, 300, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, kOneScreen),
              (SScreenRect{0, 0, 400, 300}));
    // With no screen to hold the window, the int range is still the limit: centring would put the
    // right edge past INT_MAX, so the window is shifted back with its size kept.
    EXPECT_EQ(CenterOverOwner(400, 300, {INT_MAX - 10, INT_MAX - 10, INT_MAX, INT_MAX}, {}),
              (SScreenRect{INT_MAX - 400, INT_MAX - 300, INT_MAX, INT_MAX}));
}

}  // namespace
