// The rules the two main windows of a dual-core target share: CPU1's close box, when CPU1's
// window may be shown and its stored visibility.

#include "shell/core/DualCoreFrames.h"

#include <gtest/gtest.h>

namespace {

TEST(DualCoreFrameRules, CloseBoxHidesUntilTheProgramClosesAndShowingWaitsForPlacing)
{
    ResetDualCoreFrameFlags();
    EXPECT_EQ(Cpu1CloseAction(), ECpu1Close::Hide);
    EXPECT_FALSE(MayShowCpu1Frame());
    DualCoreFrameFlags().cpu1Placed = true;
    EXPECT_TRUE(MayShowCpu1Frame());
    DualCoreFrameFlags().cpu1Closing = true;
    EXPECT_EQ(Cpu1CloseAction(), ECpu1Close::Destroy);
    ResetDualCoreFrameFlags();
    EXPECT_EQ(Cpu1CloseAction(), ECpu1Close::Hide);
    EXPECT_FALSE(MayShowCpu1Frame());
}

TEST(DualCoreFrameRules, Cpu1VisibilityIsStoredUnderWindowPos1)
{
    CProfileStore profile;
    EXPECT_FALSE(LoadCpu1Visible(profile));
    SaveCpu1Visible(profile, true);
    EXPECT_EQ(profile.GetInt("WindowPos1", "Visible", 7), 1u);
    EXPECT_TRUE(LoadCpu1Visible(profile));
    SaveCpu1Visible(profile, false);
    EXPECT_EQ(profile.GetInt("WindowPos1", "Visible", 7), 0u);
    EXPECT_FALSE(LoadCpu1Visible(profile));
}

}  // namespace
