// The progress dialog with a job on a real worker thread, the splash window's closing rules and
// the about box's texts.

#include "QtTestSupport.h"
#include "ShownMainFrame.h"

#include "foundation/AppMessages.h"
#include "foundation/Thread.h"
#include "shell/AboutDialog.h"
#include "shell/MainWindow.h"
#include "shell/ProgressDialog.h"
#include "shell/QtMessagePump.h"
#include "shell/SplashWindow.h"
#include "shell/core/FrameFacade.h"
#include "shell/core/ShellTestDoubles.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class ShellDialogsTest : public CShownMainFrameTest {
protected:
    CScriptedMessageBox boxes;
};

// A job that reports texts and progress, runs until it sees Cancel and then ends as the worker
// jobs do: "canceled" first, then close.
struct SCancellableJob {
    CProgressDlg* dialog = nullptr;
    std::thread thread;
    std::atomic<bool> sawCancel{false};
    std::atomic<bool> closed{false};
    std::atomic<int> barWhileRunning{-1};

    void Start()
    {
        thread = std::thread([this] {
            dialog->SetText("Downloading...");
            IProgressMonitor* monitor = dialog->GetMonitor();
            monitor->Begin(100000);
            uint32_t position = 0;
            while (!monitor->IsCancelled()) {
                monitor->SetPosition(position);
                position = (position + 97) % 50000;
                SleepMilliseconds(1);
            }
            sawCancel = true;
            dialog->SetText("Stopping");
            dialog->PostCancelled();
            closed = true;
            dialog->PostClose();
        });
    }
};

TEST_F(ShellDialogsTest, ProgressShowsTheJobAndClosesOnlyWhenTheJobSaysSo)
{
    CProgressDlg dialog(frame.get());
    SCancellableJob job;
    job.dialog = &dialog;
    bool cancelPressedTwice = false;
    bool openAfterCancel = false;
    QString shownText;
    int barMaximum = 0;
    int barValue = 0;
    // The user presses Cancel twice once the job reports; the dialog must stay until the job
    // closes it.
    QTimer::singleShot(0, [&] {
        RunEventsUntil([&] { return dialog.Text() == "Downloading..." && dialog.BarValue() > 0; }, 5000);
        shownText = dialog.Text();
        barMaximum = dialog.BarMaximum();
        barValue = dialog.BarValue();
        QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        cancelPressedTwice = dialog.IsCancelRequested();
        openAfterCancel = dialog.isVisible();
    });
    dialog.Run([&] { job.Start(); });
    job.thread.join();

    EXPECT_EQ(shownText, "Downloading...");
    EXPECT_EQ(barMaximum, 100000);
    EXPECT_GT(barValue, 0);
    EXPECT_TRUE(cancelPressedTwice);
    EXPECT_TRUE(openAfterCancel);
    EXPECT_TRUE(job.sawCancel);
    EXPECT_TRUE(job.closed);
    EXPECT_FALSE(dialog.isVisible());
    // Every text went to the Log as well; the cancel box came before the dialog closed.
    EXPECT_EQ(frame->LogText(), "Downloading...\nStopping\n");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Processing was canceled");
    EXPECT_EQ(boxes.shown[0].style, MESSAGE_BOX_ICON_INFORMATION);
}

TEST_F(ShellDialogsTest, SplashClosesOnAKeyPress)
{
    auto* splash = new CSplashWnd(frame.get(), 0x01000C03);
    QPointer<CSplashWnd> alive(splash);
    EXPECT_EQ(splash->VersionText(), "Tevrin Version 1.0.12.3");
    splash->ShowSplash();
    ASSERT_TRUE(splash->isVisible());
    QTest::keyClick(frame.get(), Qt::Key_A);
    EXPECT_FALSE(splash->isVisible());
    RunEventsUntil([&] { return alive.isNull(); }, 1000);
    EXPECT_TRUE(alive.isNull());
}

// The user's presses reach windows and widgets; a press sent to any other object leaves the
// splash up.
TEST_F(ShellDialogsTest, SplashStaysForAKeyPressToAnObjectThatIsNoWindow)
{
    auto* splash = new CSplashWnd(frame.get(), 0);
    QPointer<CSplashWnd> alive(splash);
    splash->ShowSplash();
    ASSERT_TRUE(splash->isVisible());
    QObject plain;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QCoreApplication::sendEvent(&plain, &press);
    EXPECT_TRUE(alive && alive->isVisible());
    delete alive.data();
}

// The wake-ups a worker thread posts to the message pump while the splash is up belong to the
// pump until it takes them: the splash's filter leaves them unread (the thread sanitizer reports
// a read of one before the pump's hand-over).
TEST_F(ShellDialogsTest, SplashLeavesTheWakeUpsOfAWorkerUnread)
{
    auto* splash = new CSplashWnd(frame.get(), 0);
    QPointer<CSplashWnd> alive(splash);
    splash->ShowSplash();
    ASSERT_TRUE(splash->isVisible());
    constexpr uint32_t kWorkerSend = WM_APP_BASE + 0x40;
    auto queue = std::make_shared<CMessageQueue>();
    int served = 0;
    queue->SetHandler([&](const SMessage& message) -> intptr_t {
        served += message.message == kWorkerSend;
        return 0;
    });
    CQtMessagePump::Instance().Attach(queue);
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            queue->Send(kWorkerSend, 0, 0);
    });
    EXPECT_TRUE(RunEventsUntil([&] { return served == 50; }));
    worker.join();
    queue->Close();
    delete alive.data();
}

TEST_F(ShellDialogsTest, SplashClosesAtTheFirstIdleMomentAfterItsTime)
{
    auto* splash = new CSplashWnd(frame.get(), 0);
    QPointer<CSplashWnd> alive(splash);
    QElapsedTimer clock;
    clock.start();
    splash->ShowSplash();
    RunEventsUntil([&] { return alive.isNull() || !alive->isVisible(); }, 3000);
    EXPECT_TRUE(alive.isNull() || !alive->isVisible());
    EXPECT_GE(clock.elapsed(), CSplashWnd::kSplashMilliseconds);
}

TEST_F(ShellDialogsTest, AboutBoxShowsBothVersions)
{
    CAboutDlg withoutProbe(frame.get(), 0x01000C03, 0);
    EXPECT_EQ(withoutProbe.windowTitle(), "About Tevrin");
    EXPECT_EQ(withoutProbe.VersionText(),
              "<Version Information>\n PC Application\t:1.0.12.3\n Linkage Monitor\t:None");
    CAboutDlg withProbe(frame.get(), 0x01000C03, 0x10020304);
    EXPECT_TRUE(withProbe.VersionText().endsWith("Linkage Monitor\t:10.2.3.4"));
}

}  // namespace
