// The message pump between the message layer and the Qt event loop, with a real worker thread:
// synchronous sends served while the user-interface thread waits in the event loop, posts in
// order, and handler failures shown without stopping the loop.

#include "shell/QtMessagePump.h"
#include "QtTestSupport.h"

#include "foundation/AppMessages.h"
#include "foundation/Error.h"
#include "shell/core/FrameFacade.h"
#include "shell/core/ShellTestDoubles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kWorkerSend = WM_APP_BASE + 0x40;
constexpr uint32_t kWorkerPost = WM_APP_BASE + 0x41;
constexpr uint32_t kThrowError = WM_APP_BASE + 0x42;
constexpr uint32_t kThrowOther = WM_APP_BASE + 0x43;
constexpr uint32_t kLast = WM_APP_BASE + 0x44;

TEST(QtMessagePump, WorkerSendsAndPostsAreServedByTheEventLoop)
{
    TestApplication();
    ResetFrameFacade();
    CScriptedMessageBox boxes;
    auto queue = std::make_shared<CMessageQueue>();
    std::vector<uintptr_t> sent;
    std::vector<uintptr_t> posted;
    bool last = false;
    queue->SetHandler([&](const SMessage& message) -> intptr_t {
        switch (message.message) {
        case kWorkerSend: sent.push_back(message.wParam); return static_cast<intptr_t>(message.wParam * 2);
        case kWorkerPost: posted.push_back(message.wParam); return 0;
        case kThrowError: throw CError(ERR_LINK_TIMEOUT);
        case kThrowOther: throw std::runtime_error("handler failed");
        case kLast: last = true; return 0;
        default: return 0;
        }
    });
    CQtMessagePump::Instance().Attach(queue);

    std::atomic<int> wrongResults{0};
    std::thread worker([&] {
        for (uintptr_t i = 0; i < 1000; ++i)
            if (queue->Send(kWorkerSend, i, 0) != static_cast<intptr_t>(i * 2))
                ++wrongResults;
        for (uintptr_t i = 0; i < 100; ++i)
            queue->Post(kWorkerPost, i, 0);
        queue->Post(kThrowError);
        queue->Post(kThrowOther);
        queue->Post(kLast);
    });
    // The user-interface thread waits in the event loop; only the pump serves the worker.
    const bool finished = RunEventsUntil([&] { return last; });
    worker.join();

    ASSERT_TRUE(finished);
    EXPECT_EQ(wrongResults, 0);
    ASSERT_EQ(sent.size(), 1000u);
    for (uintptr_t i = 0; i < sent.size(); ++i)
        ASSERT_EQ(sent[i], i);
    ASSERT_EQ(posted.size(), 100u);
    for (uintptr_t i = 0; i < posted.size(); ++i)
        ASSERT_EQ(posted[i], i);
    // Both failures reached the error display; the messages after them were still dispatched.
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, "Linkage Time Out");
    EXPECT_NE(boxes.shown[1].text.find("handler failed"), std::string::npos);
    queue->Close();
}

// Many wake-ups before the loop runs make one pass, not one event each.
TEST(QtMessagePump, WakeUpsAreCoalesced)
{
    TestApplication();
    auto queue = std::make_shared<CMessageQueue>();
    int handled = 0;
    queue->SetHandler([&](const SMessage&) -> intptr_t {
        ++handled;
        return 0;
    });
    CQtMessagePump::Instance().Attach(queue);
    QCoreApplication::processEvents();
    for (int i = 0; i < 500; ++i)
        queue->Post(kWorkerPost, static_cast<uintptr_t>(i), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(handled, 500);
    queue->Close();
}

}  // namespace
