// The toolkit-free halves of the progress bar, the version texts and the main window's display
// messages.

#include "ShellTestDoubles.h"
#include "foundation/AppMessages.h"
#include "foundation/Error.h"
#include "shell/core/ErrorDisplay.h"
#include "shell/core/FrameDisplay.h"
#include "shell/core/FrameFacade.h"
#include "shell/core/ProgressSteps.h"
#include "shell/core/VersionText.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The base class decides when the bar is redrawn, and these overrides record each redraw, so the
// tests can compare exact sequences.
class CRecordingSteps : public CProgressSteps {
public:
    bool IsCancelled() override { return false; }
    std::vector<uint32_t> ranges;
    std::vector<uint32_t> shown;

protected:
    void ShowRange(uint32_t total) override { ranges.push_back(total); }
    void ShowPosition(uint32_t position) override { shown.push_back(position); }
};

// Begin itself draws position 0, which is why the recorded sequences start with 0.
TEST(ProgressSteps, ATotalOfZeroBehavesLikeOne)
{
    CRecordingSteps steps;
    steps.Begin(0);
    EXPECT_EQ(steps.GetRange(), 1u);
    steps.SetPosition(1);
    EXPECT_EQ(steps.shown, (std::vector<uint32_t>{0, 1}));
}

TEST(ProgressSteps, AMillionPositionsRedrawAboutAThousandTimes)
{
    CRecordingSteps steps;
    steps.Begin(1000000);
    for (uint32_t position = 0; position <= 1000000; ++position)
        steps.SetPosition(position);
    // The bar is redrawn about once per 1024th of the range, here roughly every 977 positions,
    // which makes about 1024 redraws. The upper limit leaves room for the opening draw and the
    // last position.
    EXPECT_GE(steps.shown.size(), 1000u);
    EXPECT_LE(steps.shown.size(), 1026u);
    EXPECT_EQ(steps.shown.back(), 1000000u);
}

TEST(ProgressSteps, PositionsBelowTheNextRedrawLeaveTheBar)
{
    CRecordingSteps steps;
    steps.Begin(1024);
    steps.SetPosition(100);  // next redraw at 101
    steps.SetPosition(100);
    steps.SetPosition(50);  // backwards
    EXPECT_EQ(steps.shown, (std::vector<uint32_t>{0, 100}));
}

TEST(ProgressSteps, StepsAdvanceTheBaseAndOffsetsAddToIt)
{
    CRecordingSteps steps;
    steps.Begin(4096);
    // Step moves the base to 1024. The offset of 512 shows 1536 but leaves the base alone, so the
    // next Step goes to 2048 and not to 2560.
    steps.SetStep(1024);
    steps.Step();
    steps.SetOffsetPosition(512);
    steps.Step();
    EXPECT_EQ(steps.shown, (std::vector<uint32_t>{0, 1024, 1536, 2048}));
}

// Positions above 4 M would overflow a 32-bit position x 1024.
TEST(ProgressSteps, LargeTotalsKeepTheirSteps)
{
    CRecordingSteps steps;
    steps.Begin(0xFFFFFFFFu);
    steps.SetPosition(0x80000000u);
    // A 1024th of this range is about 4 million, so one position further is not drawn.
    steps.SetPosition(0x80000001u);
    steps.SetPosition(0xFFFFFFFFu);
    EXPECT_EQ(steps.shown, (std::vector<uint32_t>{0, 0x80000000u, 0xFFFFFFFFu}));
}

// Each byte is shown as its high nibble times ten plus its low nibble. 0x12 gives 12, 0x0C also
// gives 12, and 0xFF gives 150 + 15 = 165.
TEST(VersionText, BytesShowAsNibbleNumbers)
{
    struct {
        uint32_t word;
        const char* text;
    } cases[] = {
        {0x01000C03, "1.0.12.3"},
        {0x10000000, "10.0.0.0"},
        {0x12090000, "12.9.0.0"},
        {0xFFFFFFFF, "165.165.165.165"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatVersionWord(c.word), c.text) << std::hex << c.word;
}

TEST(VersionText, AboutBoxWithAndWithoutAProbe)
{
    // A monitor version word of 0 stands for no probe and shows as None, not as 0.0.0.0.
    EXPECT_EQ(BuildAboutVersionText(0x01000C03, 0),
              "<Version Information>\n PC Application\t:1.0.12.3\n Linkage Monitor\t:None\n");
    EXPECT_EQ(BuildAboutVersionText(0x01000C03, 0x02010000),
              "<Version Information>\n PC Application\t:1.0.12.3\n Linkage Monitor\t:2.1.0.0\n");
    EXPECT_EQ(BuildSplashVersionText(0x00010000), "Tevrin Version 0.1.0.0");
}

TEST(FrameDisplay, ShowsPostedErrorsAndBoxes)
{
    // The frame registry is shared by the whole process, so it is reset before the test and again
    // at its end.
    ResetFrameFacade();
    CScriptedMessageBox boxes;
    std::vector<std::string> journal;
    CRecordingFrame frame(0, &journal);

    // Code 27 with detail 3: the formatted text, then the follow-up link-error post.
    PostError(CError(ERR_TARGET_ERROR, 3));
    SMessage posted;
    // This replaces the handler set by CRecordingFrame, so the posted message is captured here and
    // does not reach the journal.
    frame.GetMessageQueue()->SetHandler([&](const SMessage& message) {
        posted = message;
        return intptr_t{0};
    });
    frame.GetMessageQueue()->DispatchNext();
    ASSERT_TRUE(HandleFrameDisplayMessage(posted));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Debug Target Error [code:0003]");
    EXPECT_EQ(GetPendingErrorCode(), 0);
    // The error message has already been dispatched, so the one left in the queue was posted while
    // it was being displayed.
    EXPECT_EQ(frame.GetMessageQueue()->GetPostedCount(), 1u);

    EXPECT_TRUE(HandleFrameDisplayMessage(SMessage{UWM_MESSAGE_BOX, 2014, MESSAGE_BOX_ICON_INFORMATION, {}}));
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].text, "Processing was canceled");
    EXPECT_EQ(boxes.shown[1].style, MESSAGE_BOX_ICON_INFORMATION);

    // A message of another kind is declined, which tells the caller that it was not handled here.
    EXPECT_FALSE(HandleFrameDisplayMessage(SMessage{UWM_SETUP_AGAIN, 0, 0, {}}));
    ResetFrameFacade();
}

}  // namespace
