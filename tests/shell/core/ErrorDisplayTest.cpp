/*
 * Checks how an error code becomes a message box, a log line and a follow-up message to the main
 * window. The tests run against a recording window and a scripted message box, which keep what was
 * shown, logged and received, so answers to questions are set before the call. An error is either
 * shown directly or posted, in which case its code stays pending until the window's message is
 * turned back into an error and shown. Posted messages wait in the queue until DispatchPosted
 * moves them to the window's received list, so a test has to dispatch before it looks there.
 */
#include "shell/core/ErrorDisplay.h"

#include "ShellTestDoubles.h"
#include "foundation/AppMessages.h"
#include "shell/core/FrameFacade.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

class ErrorDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFrameFacade();
        frame = std::make_unique<CRecordingFrame>(0, &journal);
    }
    void TearDown() override
    {
        // The window was given a pointer to journal and is destroyed first, while both the journal
        // and the facade are still there.
        frame.reset();
        ResetFrameFacade();
    }

    // Serves the queue, returns the message numbers and empties the received list, so a second
    // call reports only what was posted in between. Messages that were already in the list are
    // returned as well.
    std::vector<uint32_t> PostedMessages()
    {
        std::vector<uint32_t> posted;
        frame->DispatchPosted();
        for (const SMessage& message : frame->received)
            posted.push_back(message.message);
        frame->received.clear();
        return posted;
    }

    // Declared before the window, so that it is also destroyed after it.
    std::vector<std::string> journal;
    std::unique_ptr<CRecordingFrame> frame;
    CScriptedMessageBox boxes;
};

constexpr uint32_t kBox = MESSAGE_BOX_OK | MESSAGE_BOX_ICON_ERROR;
constexpr uint32_t kAsk = MESSAGE_BOX_YES_NO | MESSAGE_BOX_ICON_ERROR;
constexpr uint32_t kNone = 0;

// Every row, shown with detail 3 (and the label "LOOP" for code 37); questions answered Yes.
TEST_F(ErrorDisplayTest, EveryCodeShowsItsRowsTextIconAndFollowUp)
{
    // Code 10 has no row because it shows nothing. Codes 20 and 21 report the same event, but 20
    // asks first and 21 posts the follow-up without a question.
    const struct {
        int code;
        const char* text;
        uint32_t style;
        const char* logLine;  // null: nothing logged
        uint32_t posted;      // 0: nothing posted
    } rows[] = {
        {0, "Completed", kBox, nullptr, kNone},
        {1, "Memory Empty", kBox, nullptr, kNone},
        {2, "File not found", kBox, nullptr, kNone},
        {3, "File Read Error", kBox, nullptr, kNone},
        {4, "File Read Error", kBox, nullptr, kNone},
        {5, "File Read Error", kBox, nullptr, kNone},
        {6, "File Read Error", kBox, nullptr, kNone},
        {7, "File Write Error", kBox, nullptr, kNone},
        {8, "Not Supported", kBox, nullptr, kNone},
        {9, "Not Supported", kBox, nullptr, kNone},
        {11, "USB Driver was not found", kBox, nullptr, kNone},
        {12, "Two or more USB Drivers exist", kBox, nullptr, kNone},
        {13, "USB Port Open Error", kBox, nullptr, kNone},
        {14, "USB Port Open Error", kBox, nullptr, kNone},
        {15, "Linkage Transmit Error", kBox, nullptr, UWM_LINK_ERROR},
        {16, "USB Receive Error", kBox, nullptr, UWM_LINK_ERROR},
        {17, "Ether Open Error", kBox, nullptr, UWM_LINK_ERROR},
        {18, "Ether Receive Error", kBox, nullptr, UWM_LINK_ERROR},
        {19, "Debug Target Time Out [code:0003]", kBox, nullptr, kNone},
        {20, "Target has been reset or powered off.\nSetup again?", kAsk, nullptr, UWM_SETUP_AGAIN},
        {21, "Target has been reset or powered off.", kBox, nullptr, UWM_SETUP_AGAIN},
        {22, "Debug Target Time Out [code:0003]", kBox, nullptr, UWM_LINK_ERROR},
        {23, "The Key Code was not matched.", kBox, nullptr, UWM_SETUP_AGAIN},
        {24,
         "The Key Code was not matched and the On-Chip Flash Memory was erased.\nDo you try again with the "
         "Special "
         "Key Code?",
         kAsk, nullptr, UWM_SPECIAL_KEY_RELINK},
        {25, "The system clock is not in the range.", kBox, nullptr, UWM_SETUP_AGAIN},
        {26, "Target Flash Memory Erase Error", kBox, nullptr, kNone},
        {27, "Debug Target Error [code:0003]", kBox, nullptr, UWM_LINK_ERROR},
        {28, "Target Moinitor Version not matched.", kBox, nullptr, kNone},
        {29, "Linkage Time Out", kBox, nullptr, UWM_LINK_ERROR},
        {30, "Linkage Error", kBox, nullptr, UWM_LINK_ERROR},
        {31, "Linkage Version not matched.", kBox, nullptr, kNone},
        {32, "Initial File was not found", kBox, nullptr, kNone},
        {33, "Initial File Read Error", kBox, nullptr, kNone},
        {34, "Initial File Format Error", kBox, nullptr, kNone},
        {35, "Command File was not read.", kBox, "Command File was not read.", kNone},
        {36, "Command File Error at line 3.", kBox, "Command File Error at line 3.", kNone},
        {37, "Command File Label Error \"LOOP\"", kBox, "Command File Label Error \"LOOP\"", kNone},
        {38, "CPU not supported", kBox, nullptr, UWM_LINK_ERROR},
        {39, "Initial File Parameter Error", kBox, nullptr, kNone},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        // The boxes and the window serve all rows, so what the row before left behind is cleared
        // here; the received list is emptied by PostedMessages at the end of each pass.
        boxes.shown.clear();
        boxes.answers = {MESSAGE_BOX_RESULT_YES};
        frame->log.clear();
        // Code 37 puts a label into its text where the other formatted rows put the number 3, so
        // its error is built with detail 0 and the label.
        const CError error = row.code == 37 ? CError(ERR_COMMAND_FILE_LABEL, 0, "LOOP")
                                            : CError(static_cast<EError>(row.code), 3);
        EXPECT_EQ(ShowErrorMessage(error), row.code);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, row.text);
        EXPECT_EQ(boxes.shown[0].style, row.style);
        if (row.logLine)
            EXPECT_EQ(frame->log, std::vector<std::string>{row.logLine});
        else
            EXPECT_TRUE(frame->log.empty());
        EXPECT_EQ(PostedMessages(), row.posted ? std::vector<uint32_t>{row.posted} : std::vector<uint32_t>{});
    }
}

TEST_F(ErrorDisplayTest, UnusedCodesShowNothing)
{
    // The values lie below the table, in its gap at 10, just past its last code 39 and far beyond
    // it.
    for (int code : {-1, 10, 40, 1000})
        ShowErrorMessage(CError(static_cast<EError>(code), 1));
    ShowErrorOnce(CError(ERR_CANCELLED));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(PostedMessages().empty());
}

TEST_F(ErrorDisplayTest, QuestionAnsweredNoPostsNothing)
{
    boxes.answers = {MESSAGE_BOX_RESULT_NO};
    ShowErrorMessage(CError(ERR_TARGET_RESET_ASK));
    // The question itself is still shown; only the follow-up depends on the answer.
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(PostedMessages().empty());
}

TEST_F(ErrorDisplayTest, FormattedDetailsFollowTheirConversion)
{
    // The number is padded to at least four characters but never cut: 3 gives 0003 and 12345 stays
    // whole.
    EXPECT_EQ(FormatErrorText(2112, CError(ERR_TARGET_ERROR, 12345)), "Debug Target Error [code:12345]");
    // The detail is read as a signed number, so 0xFFFFFFFF is -1, and the minus sign takes one of
    // the four characters.
    EXPECT_EQ(FormatErrorText(2112, CError(ERR_TARGET_ERROR, 0xFFFFFFFF)), "Debug Target Error [code:-001]");
    EXPECT_EQ(FormatErrorText(2026, CError(ERR_COMMAND_FILE_LINE, 12)), "Command File Error at line 12.");
    // The label goes in as plain text; percent signs inside it must not be taken for conversions.
    EXPECT_EQ(FormatErrorText(2052, CError(ERR_COMMAND_FILE_LABEL, 0, "%s%d")),
              "Command File Label Error \"%s%d\"");
    // An error without a label leaves the quotes empty, and its detail 7 does not appear in their
    // place.
    EXPECT_EQ(FormatErrorText(2052, CError(ERR_COMMAND_FILE_LABEL, 7)), "Command File Label Error \"\"");
}

// An error posted from the worker and met again on the user-interface thread before the post is
// served is shown once; the label of code 37 outlives the command-file reader that raised it.
TEST_F(ErrorDisplayTest, PostedErrorIsShownOnceAndCarriesItsLabel)
{
    std::thread worker([] {
        std::string label = "NO_SUCH_LABEL";
        PostError(CError(ERR_COMMAND_FILE_LABEL, 0, label));
        // Overwriting the string right after the post shows that the error took its own copy of
        // the label.
        label.assign("gone");
    });
    // Once the thread has ended its string no longer exists, so the text checked below can come
    // only from the posted error.
    worker.join();
    // The code is pending from the moment of the post, before the window has served anything.
    EXPECT_EQ(GetPendingErrorCode(), ERR_COMMAND_FILE_LABEL);

    // The same code is still pending, so this call leaves the showing to the posted message and
    // opens no box.
    ShowErrorNow(CError(ERR_COMMAND_FILE_LABEL, 0, "NO_SUCH_LABEL"));
    EXPECT_TRUE(boxes.shown.empty());

    frame->DispatchPosted();
    ASSERT_EQ(frame->received.size(), 1u);
    const SMessage message = frame->received[0];
    EXPECT_EQ(message.message, UWM_SHOW_ERROR);
    EXPECT_EQ(message.wParam, 37u);
    // The message carries the code in wParam, and the label has to come back with it. Showing the
    // error also sets the pending code back to 0, which lets the same code be shown again below.
    ShowErrorMessage(ErrorFromShowErrorMessage(message));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Command File Label Error \"NO_SUCH_LABEL\"");
    EXPECT_EQ(GetPendingErrorCode(), 0);

    // Once shown, the same code is shown again when it recurs.
    ShowErrorNow(CError(ERR_COMMAND_FILE_LABEL, 0, "AGAIN"));
    EXPECT_EQ(boxes.shown.size(), 2u);
}

TEST_F(ErrorDisplayTest, LinkErrorAfterTargetErrorReachesTheWindow)
{
    // Posting puts only the request to show the error in the queue. The link error follows when
    // the box has been shown, which is why one message is expected first.
    PostError(CError(ERR_TARGET_ERROR, 3));
    frame->DispatchPosted();
    ASSERT_EQ(frame->received.size(), 1u);
    ShowErrorMessage(ErrorFromShowErrorMessage(frame->received[0]));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Debug Target Error [code:0003]");
    // The request to show the error is still in the list, and PostedMessages would return it
    // together with the link error.
    frame->received.clear();
    EXPECT_EQ(PostedMessages(), std::vector<uint32_t>{UWM_LINK_ERROR});
}

}  // namespace
