/*
 * Checks how a message queue hands its messages to one handler on the thread that owns it. Posted
 * messages wait until DispatchAll runs them, while a sent message runs the handler at once on the
 * owner thread. From another thread a send blocks until the owner thread calls ServeSentMessages
 * or the queue is closed. Each test builds its own RecordingWindow and reads back what its handler
 * recorded. The last test runs a worker against a waiting thread, with events carrying the
 * requests, acknowledgements and wake-ups between them.
 */
#include "shell/core/MessageQueue.h"

#include "foundation/AppMessages.h"
#include "foundation/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// A queue whose handler records what it was given, on which thread.
struct RecordingWindow {
    std::shared_ptr<CMessageQueue> queue = std::make_shared<CMessageQueue>();
    std::vector<uint32_t> handled;
    std::vector<std::string> texts;
    std::atomic<int> foreignThreadCalls{0};

    RecordingWindow()
    {
        // The result is wParam + 1, so a handled message with wParam 0 gives 1 and cannot be
        // confused with the 0 a refused send returns. The vectors have no lock and rely on the
        // handler running on the owner thread; the counter of calls on other threads is atomic
        // because it must work when that rule is broken.
        queue->SetHandler([this](const SMessage& message) -> intptr_t {
            if (!queue->IsOwnerThread())
                ++foreignThreadCalls;
            handled.push_back(message.message);
            texts.push_back(message.text);
            return static_cast<intptr_t>(message.wParam) + 1;
        });
    }
};

TEST(MessageQueue, PostedMessagesAreDispatchedInOrderWithTheirOwnCopies)
{
    RecordingWindow window;
    {
        std::string label = "LOOP_START";
        window.queue->Post(SMessage{UWM_SHOW_ERROR, 37, 0, label});
        label.assign("overwritten");  // the poster's text may change or die before dispatch
    }
    window.queue->Post(UWM_LINK_ERROR);
    EXPECT_TRUE(window.handled.empty());
    EXPECT_EQ(window.queue->DispatchAll(), 2u);
    EXPECT_EQ(window.handled, (std::vector<uint32_t>{UWM_SHOW_ERROR, UWM_LINK_ERROR}));
    EXPECT_EQ(window.texts[0], "LOOP_START");
}

TEST(MessageQueue, SendOnTheOwnerThreadRunsTheHandlerAtOnce)
{
    RecordingWindow window;
    bool delivered = false;
    EXPECT_EQ(window.queue->Send(SMessage{UWM_SETUP_CHANGED, 4, 0, {}}, &delivered), 5);
    EXPECT_TRUE(delivered);
    EXPECT_EQ(window.handled, std::vector<uint32_t>{UWM_SETUP_CHANGED});
}

TEST(MessageQueue, RemovePostedTakesOneMessageOfTheRangeAndLeavesTheRest)
{
    RecordingWindow window;
    window.queue->Post(UWM_SHOW_ERROR);
    window.queue->Post(UWM_TARGET_STOPPED);
    window.queue->Post(UWM_TARGET_RUNNING);
    // Both ends of the range count: the two posted messages are the range's own limits and each
    // successful call takes one of them. The third call finds UWM_SHOW_ERROR alone, which lies
    // outside the range and is still there to be dispatched.
    EXPECT_TRUE(window.queue->RemovePosted(UWM_TARGET_RUNNING, UWM_TARGET_STOPPED));
    EXPECT_TRUE(window.queue->RemovePosted(UWM_TARGET_RUNNING, UWM_TARGET_STOPPED));
    EXPECT_FALSE(window.queue->RemovePosted(UWM_TARGET_RUNNING, UWM_TARGET_STOPPED));
    window.queue->DispatchAll();
    EXPECT_EQ(window.handled, std::vector<uint32_t>{UWM_SHOW_ERROR});
}

TEST(MessageQueue, ClosingReleasesABlockedSenderAndRefusesPosts)
{
    RecordingWindow window;
    std::atomic<bool> sent{false};
    bool delivered = true;
    intptr_t result = -1;
    std::thread worker([&] {
        result = window.queue->Send(SMessage{UWM_TARGET_RUNNING, 0, 0, {}}, &delivered);
        sent = true;
    });
    // HasSentMessages sees the waiting send without serving it. Waiting for it here makes sure
    // Close meets a sender that is already blocked, not a worker that has yet to start.
    while (!HasSentMessages())
        std::this_thread::yield();
    EXPECT_FALSE(sent);
    window.queue->Close();
    worker.join();
    // The variables started as -1 and true, so these values prove that Send wrote both of them on
    // its way out.
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(delivered);
    EXPECT_TRUE(window.handled.empty());
    EXPECT_FALSE(window.queue->Post(UWM_LINK_ERROR));
}

// The worker's synchronous sends to the main window and to the progress dialog are served while
// the user-interface thread waits for the worker's acknowledge, in the order they were sent,
// on the user-interface thread, and without dispatching anything that was posted meanwhile.
TEST(MessageQueue, WorkerSendsAreServedWhileTheUserInterfaceThreadWaits)
{
    RecordingWindow frame;
    RecordingWindow progress;
    CThreadEvent request;
    CThreadEvent acknowledge;
    CThreadEvent wake;  // lets the wait loop below run without sleeping out each millisecond
    ASSERT_TRUE(request.Create(false));
    ASSERT_TRUE(acknowledge.Create(false));
    ASSERT_TRUE(wake.Create(false));
    frame.queue->SetWakeUp([&] { wake.Set(); });
    progress.queue->SetWakeUp([&] { wake.Set(); });

    constexpr int kIterations = 1000;
    std::atomic<bool> orderOk{true};
    std::thread worker([&] {
        for (int i = 0; i < kIterations; ++i) {
            request.WaitInfinite();
            frame.queue->Post(UWM_SHOW_ERROR);  // posted: must wait for the event loop
            // The handler's wParam + 1 comes back across threads: 1 gives 2 here, and 2 gives 3
            // for the second send below.
            if (frame.queue->Send(SMessage{UWM_TARGET_RUNNING, 1, 0, {}}) != 2)
                orderOk = false;
            progress.queue->Send(SMessage{0x8001, 0, 0, "Downloading."});
            if (frame.queue->Send(SMessage{UWM_TARGET_STOPPED, 2, 0, {}}) != 3)
                orderOk = false;
            acknowledge.Set();
        }
    });

    for (int i = 0; i < kIterations; ++i) {
        request.Set();
        // The 1 ms wait loop of a job hand-over.
        while (!acknowledge.Wait(0)) {
            ServeSentMessages();
            // The range matches the numbers of the worker's sends, which were sent and not posted,
            // so this call must not swallow them. The posted UWM_SHOW_ERROR lies outside it and
            // must survive too.
            frame.queue->RemovePosted(UWM_TARGET_RUNNING, UWM_TARGET_STOPPED);
            wake.Wait(1);
        }
        ServeSentMessages();
    }
    worker.join();

    EXPECT_TRUE(orderOk);
    EXPECT_EQ(frame.foreignThreadCalls, 0);
    EXPECT_EQ(progress.foreignThreadCalls, 0);
    // Two sends per round give 2000 handled messages, at index 2i and 2i + 1 for round i. A posted
    // message dispatched too early would raise the count and shift the pairs.
    ASSERT_EQ(frame.handled.size(), 2u * kIterations);
    for (int i = 0; i < kIterations; ++i) {
        EXPECT_EQ(frame.handled[2 * i], UWM_TARGET_RUNNING);
        EXPECT_EQ(frame.handled[2 * i + 1], UWM_TARGET_STOPPED);
    }
    ASSERT_EQ(progress.handled.size(), static_cast<size_t>(kIterations));
    EXPECT_EQ(progress.texts.back(), "Downloading.");
    EXPECT_EQ(frame.queue->GetPostedCount(), static_cast<size_t>(kIterations));
}

}  // namespace
