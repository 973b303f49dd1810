// The source bar's buttons and mouse tracking.

#include "views/code/BarButton.h"

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh bar that is loaded, laid out 300 pixels wide and active. The tests then
// feed it mouse events and check the returned action and the button states, so the order of the
// calls within a test matters.
class SourceBarModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test works with buttons
        // that did not load.
        ASSERT_TRUE(bar.Load(12));
        bar.Layout(300);
        bar.SetActive(true);
    }
    // The middle of a button.
    int X(int button) const { return bar.GetButton(button).GetRect().left + 6; }
    // Inside both buttons' rows, whose top is 2, so only the x coordinate decides what a test
    // hits.
    static constexpr int Y = 8;

    SourceBarModel bar;
};

TEST_F(SourceBarModelTest, Layout)
{
    // Forward 4 pixels from the right edge, Back 2 pixels left of it, both vertically centred.
    EXPECT_EQ(bar.GetButton(SourceBarModel::Forward).GetRect().left, 284);
    // Worked from the right: 300 - 4 = 296, and 12 pixels of width put the left edge at 284.
    EXPECT_EQ(bar.GetButton(SourceBarModel::Forward).GetRect().right, 296);
    // 284 - 2 = 282 is Back's right edge, and 282 - 12 = 270 its left.
    EXPECT_EQ(bar.GetButton(SourceBarModel::Back).GetRect().left, 270);
    EXPECT_EQ(bar.GetButton(SourceBarModel::Back).GetRect().top, 2);
    // The title takes what is left of Back, so its width equals Back's left edge.
    EXPECT_EQ(bar.GetTitleWidth(), 270);
    EXPECT_EQ(bar.GetButton(SourceBarModel::Back).GetTooltipText(), "Previous View Point");
    EXPECT_EQ(bar.GetButton(SourceBarModel::Forward).GetTooltipText(), "Next View Point");
    // The left edge belongs to the button: 269 misses and 270 hits.
    EXPECT_EQ(bar.HitTest(269, Y), SourceBarModel::NoButton);
    EXPECT_EQ(bar.HitTest(270, Y), SourceBarModel::Back);
    // The x is within Forward, but y = 1 lies above the top at 2.
    EXPECT_EQ(bar.HitTest(290, 1), SourceBarModel::NoButton);
    // The same sums would put Back at 10 - 4 - 12 - 2 - 12 = -20. The title width stops at 0
    // instead of going negative.
    bar.Layout(10);
    EXPECT_EQ(bar.GetTitleWidth(), 0);
}

TEST_F(SourceBarModelTest, ClickSendsTheCommand)
{
    // Entering a button starts the tracking. The capture is requested here so that the bar also
    // hears of the mouse leaving.
    SBarAction action = bar.MouseMove(X(SourceBarModel::Back), Y);
    EXPECT_TRUE(action.repaint);
    EXPECT_TRUE(action.capture);
    EXPECT_EQ(bar.GetButton(SourceBarModel::Back).GetCell(), CBarButton::CellHot);
    action = bar.LeftButtonDown(X(SourceBarModel::Back), Y);
    EXPECT_FALSE(action.focusFrame);
    EXPECT_FALSE(action.capture);  // already tracked
    EXPECT_EQ(bar.GetButton(SourceBarModel::Back).GetCell(), CBarButton::CellPressed);
    // The command goes out on the release, not on the press. The mouse is still over the button,
    // so it returns to hot and not to normal.
    action = bar.LeftButtonUp(X(SourceBarModel::Back), Y);
    EXPECT_EQ(action.command, kCommandPreviousViewPoint);
    EXPECT_EQ(bar.GetButton(SourceBarModel::Back).GetCell(), CBarButton::CellHot);
    action = bar.MouseMove(10, Y);
    EXPECT_TRUE(action.releaseCapture);
    EXPECT_EQ(bar.GetButton(SourceBarModel::Back).GetCell(), CBarButton::CellNormal);
}

TEST_F(SourceBarModelTest, ReleaseOutsideSendsNothing)
{
    // No move comes first: a press alone must also start the tracking.
    bar.LeftButtonDown(X(SourceBarModel::Forward), Y);
    SBarAction action = bar.MouseMove(10, Y);
    EXPECT_TRUE(action.repaint);
    // Dragged off while held, the button shows hot instead of normal, because it is still the
    // tracked one.
    EXPECT_EQ(bar.GetButton(SourceBarModel::Forward).GetState(), CBarButton::Hot);
    // Back over it while still holding: pressed again.
    action = bar.MouseMove(X(SourceBarModel::Forward), Y);
    EXPECT_TRUE(action.repaint);
    EXPECT_EQ(bar.GetButton(SourceBarModel::Forward).GetState(), CBarButton::Pressed);
    bar.MouseMove(10, Y);
    action = bar.LeftButtonUp(10, Y);
    // A command of 0 means that nothing is to be sent.
    EXPECT_EQ(action.command, 0u);
    EXPECT_TRUE(action.releaseCapture);
    EXPECT_EQ(bar.GetButton(SourceBarModel::Forward).GetState(), CBarButton::Normal);
    EXPECT_EQ(bar.GetTracked(), SourceBarModel::NoButton);
    // Released over the other button: that one turns hot, no command.
    bar.LeftButtonDown(X(SourceBarModel::Forward), Y);
    action = bar.LeftButtonUp(X(SourceBarModel::Back), Y);
    EXPECT_EQ(action.command, 0u);
    EXPECT_EQ(bar.GetButton(SourceBarModel::Back).GetState(), CBarButton::Hot);
    EXPECT_EQ(bar.GetTracked(), SourceBarModel::Back);
}

TEST_F(SourceBarModelTest, ClickWhileInactiveFocusesTheFrameFirst)
{
    // An inactive bar asks for the focus, but the same click still presses the button, so the user
    // need not click twice.
    bar.SetActive(false);
    SBarAction action = bar.LeftButtonDown(X(SourceBarModel::Forward), Y);
    EXPECT_TRUE(action.focusFrame);
    EXPECT_TRUE(bar.IsPressing());
    action = bar.LeftButtonUp(X(SourceBarModel::Forward), Y);
    EXPECT_EQ(action.command, kCommandNextViewPoint);
    // The request does not depend on hitting a button: x = 10 is in the title.
    EXPECT_TRUE(bar.LeftButtonDown(10, Y).focusFrame);
    EXPECT_TRUE(bar.RightButtonDown().focusFrame);
}

TEST_F(SourceBarModelTest, SuspendedAndDisabledButtonsIgnoreClicks)
{
    // Suspending covers both buttons at once, while EnableBack further down affects Back alone.
    bar.SuspendButtons();
    for (int button : {SourceBarModel::Back, SourceBarModel::Forward}) {
        EXPECT_EQ(bar.GetButton(button).GetCell(), CBarButton::CellDisabled);
        // The release is sent as well, since a press that was wrongly kept would only show as a
        // command there.
        EXPECT_FALSE(bar.LeftButtonDown(X(button), Y).repaint);
        EXPECT_EQ(bar.LeftButtonUp(X(button), Y).command, 0u);
        EXPECT_FALSE(bar.IsPressing());
    }
    bar.ResumeButtons();
    bar.EnableBack(false);
    EXPECT_EQ(bar.GetButton(SourceBarModel::Back).GetCell(), CBarButton::CellDisabled);
    EXPECT_EQ(bar.GetButton(SourceBarModel::Forward).GetCell(), CBarButton::CellNormal);
    EXPECT_EQ(bar.LeftButtonUp(X(SourceBarModel::Back), Y).command, 0u);
    // Neither a lone release nor a full click on a disabled button may send anything.
    bar.LeftButtonDown(X(SourceBarModel::Back), Y);
    EXPECT_EQ(bar.LeftButtonUp(X(SourceBarModel::Back), Y).command, 0u);
    bar.EnableBack(true);
    // Windows sends a double click in place of the second press, so it has to count as a press or
    // every other fast click would be lost.
    bar.LeftButtonDoubleClick(X(SourceBarModel::Back), Y);
    EXPECT_EQ(bar.LeftButtonUp(X(SourceBarModel::Back), Y).command, kCommandPreviousViewPoint);
}

TEST(BarButton, StateRules)
{
    // Press, Hover and Leave return whether the button needs repainting, so repeating a call
    // returns false.
    CBarButton button(kCommandNextViewPoint);
    ASSERT_TRUE(button.Load(12));
    EXPECT_TRUE(button.Press());
    EXPECT_FALSE(button.Press());
    // Hover is also the way out of pressed, as when the mouse is dragged off a held button.
    EXPECT_TRUE(button.Hover());
    EXPECT_FALSE(button.Hover());
    EXPECT_TRUE(button.Leave());
    EXPECT_FALSE(button.Leave());
    button.Suspend();
    EXPECT_FALSE(button.Press());
    EXPECT_FALSE(button.Hover());
    button.Resume();
    EXPECT_TRUE(button.Hover());
    // Disabled while hot, so the Leave that follows has a state to reset.
    button.Disable();
    EXPECT_FALSE(button.Leave());  // state back to normal, nothing to repaint while disabled
    EXPECT_EQ(button.GetState(), CBarButton::Normal);
    CBarButton unknown(1);
    EXPECT_FALSE(unknown.Load(12));
}

}  // namespace
