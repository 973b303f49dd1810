// The mirroring of the two windows' Master Control toolbars over toolbars that only record: one
// floating frame on the screen across window switches, floating and docking following each other,
// the mirror count limiting what is floated and copied, and nothing done without a partner.

#include "shell/core/MasterMirror.h"

#include <gtest/gtest.h>

namespace {

class CFakeToolBar : public IMirroredToolBar {
public:
    bool IsFloating() const override { return floating; }
    SFrameRect FloatingRect() const override { return rectangle; }
    void SetFloatingRect(const SFrameRect& r) override { rectangle = r; }
    bool FloatAt(const SFrameRect& r) override
    {
        if (refuseFloat)
            return false;
        floating = true;
        rectangle = r;
        shown = false;
        return true;
    }
    bool DockBack() override
    {
        if (refuseDock)
            return false;
        floating = false;
        shown = false;
        return true;
    }
    void ShowFloatingFrame(bool show) override { shown = floating && show; }

    bool floating = false;
    bool shown = false;
    bool refuseFloat = false;
    bool refuseDock = false;
    SFrameRect rectangle;
};

class MasterMirrorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetMasterMirror();
        RegisterMirroredToolBar(0, &cpu0);
        RegisterMirroredToolBar(1, &cpu1);
        SetToolBarMirroring(true);
        SetMirroredToolBarCount(2);
    }
    void TearDown() override { ResetMasterMirror(); }

    // The user floats CPU0's toolbar at a place and its frame shows.
    void FloatCpu0(const SFrameRect& place)
    {
        cpu0.FloatAt(place);
        cpu0.ShowFloatingFrame(true);
        FloatOthers(0);
    }
    // A window is activated after the other one.
    void Activate(int cpu)
    {
        HandOverFloatingFrame(1 - cpu);
        HideOtherFloatingFrames(cpu);
    }
    int ShownFrames() const { return int(cpu0.shown) + int(cpu1.shown); }

    CFakeToolBar cpu0, cpu1;
};

TEST_F(MasterMirrorTest, FloatingOneFloatsTheOtherHiddenAtTheSamePlace)
{
    const SFrameRect place{300, 400, 420, 64};
    FloatCpu0(place);
    EXPECT_TRUE(cpu1.floating);
    EXPECT_EQ(cpu1.rectangle, place);
    EXPECT_EQ(ShownFrames(), 1);
    // A move of the shown frame reaches the other one.
    cpu0.rectangle = SFrameRect{320, 420, 420, 64};
    CopyLayoutToOthers(0);
    EXPECT_EQ(cpu1.rectangle, cpu0.rectangle);
}

TEST_F(MasterMirrorTest, OneFrameOnTheScreenTheActiveWindowsAcrossSwitches)
{
    FloatCpu0(SFrameRect{300, 400, 420, 64});
    Activate(0);
    EXPECT_TRUE(cpu0.shown);
    EXPECT_FALSE(cpu1.shown);
    // The user moved CPU0's frame; CPU1's is hidden and did not follow (mirror count 0).
    SetMirroredToolBarCount(0);
    cpu0.rectangle = SFrameRect{10, 20, 420, 64};
    CopyLayoutToOthers(0);
    EXPECT_NE(cpu1.rectangle, cpu0.rectangle);
    // Switching windows moves the new window's frame onto the old one's and shows only it.
    for (int cpu : {1, 0, 1, 1, 0}) {
        Activate(cpu);
        EXPECT_EQ(ShownFrames(), 1) << cpu;
        EXPECT_TRUE((cpu == 0 ? cpu0 : cpu1).shown) << cpu;
        EXPECT_EQ(cpu1.rectangle, (SFrameRect{10, 20, 420, 64}));
        EXPECT_EQ(cpu0.rectangle, (SFrameRect{10, 20, 420, 64}));
    }
}

TEST_F(MasterMirrorTest, DockingBackDocksTheOthersAndStopsAtARefusal)
{
    FloatCpu0(SFrameRect{300, 400, 420, 64});
    EXPECT_TRUE(DockOthersBack(0));
    EXPECT_FALSE(cpu1.floating);
    EXPECT_TRUE(cpu0.floating);
    FloatOthers(0);
    cpu1.refuseDock = true;
    EXPECT_FALSE(DockOthersBack(0));
    EXPECT_TRUE(cpu1.floating);
}

TEST_F(MasterMirrorTest, TheMirrorCountLimitsFloatingAndARefusalEndsIt)
{
    SetMirroredToolBarCount(0);
    FloatCpu0(SFrameRect{1, 2, 3, 4});
    EXPECT_FALSE(cpu1.floating);
    SetMirroredToolBarCount(2);
    cpu1.refuseFloat = true;
    FloatOthers(0);
    EXPECT_FALSE(cpu1.floating);
}

TEST_F(MasterMirrorTest, WithOnlyCpu0RegisteredNothingHappens)
{
    UnregisterMirroredToolBar(1, &cpu1);
    EXPECT_EQ(GetMirroredToolBar(1), nullptr);
    FloatCpu0(SFrameRect{1, 2, 3, 4});
    Activate(0);
    HandOverFloatingFrame(0);
    EXPECT_TRUE(DockOthersBack(0));
    EXPECT_TRUE(cpu0.floating);
    EXPECT_TRUE(cpu0.shown);
    EXPECT_FALSE(cpu1.floating);
    // Only the slot's own toolbar can leave it.
    UnregisterMirroredToolBar(0, &cpu1);
    EXPECT_EQ(GetMirroredToolBar(0), &cpu0);
}

}  // namespace
