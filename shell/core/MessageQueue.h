#pragma once
// The message layer of the main windows and dialogs: one queue per window, owned by the thread
// that created it (the user-interface thread).
//
// - Post: asynchronous, from any thread; the owner dispatches it later, in posting order.
// - Send: synchronous. On the owner thread the handler runs at once. From another thread the
//   caller blocks until the owner thread serves the send, which it does whenever it drains its
//   queues and in ServeSentMessages (the worker waits in a 1 ms loop that calls it, so a worker's
//   synchronous send cannot deadlock against a user-interface thread that waits for the worker).
// - Cross-thread sends are kept per owner thread, not per queue: serving them on a thread serves
//   every queue that thread owns (a main window's and the progress dialog's alike), in the order
//   the sends arrived.
//
// A posted message owns everything it carries: a text travels as a copy in `text`, never as a
// pointer, because the poster may be gone before the message is served.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct SMessage {
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    std::string text;
};

using MessageHandler = std::function<intptr_t(const SMessage&)>;

class CMessageQueue : public std::enable_shared_from_this<CMessageQueue> {
public:
    // The calling thread becomes the owner.
    CMessageQueue();
    ~CMessageQueue();
    CMessageQueue(const CMessageQueue&) = delete;
    CMessageQueue& operator=(const CMessageQueue&) = delete;

    // The window's message handler; runs on the owner thread only.
    void SetHandler(MessageHandler handler);
    // Called on the posting or sending thread whenever work arrives for the owner, so that the
    // toolkit's event loop can be woken to drain the queue (DispatchAll).
    void SetWakeUp(std::function<void()> wakeUp);

    std::thread::id GetOwnerThread() const { return m_owner; }
    bool IsOwnerThread() const { return std::this_thread::get_id() == m_owner; }

    // False when the queue is closed (the window is gone).
    bool Post(SMessage message);
    bool Post(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);

    // The handler's result; 0 when the queue is closed, has no handler, or closes while the
    // caller waits. `delivered` (optional) tells whether the handler ran.
    intptr_t Send(const SMessage& message, bool* delivered = nullptr);
    intptr_t Send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);

    // Removes the first posted message whose number lies in [first, last] without dispatching
    // it; true when one was removed. Owner thread.
    bool RemovePosted(uint32_t first, uint32_t last);
    size_t GetPostedCount() const;

    // Owner thread: serves every pending cross-thread send of this thread, then dispatches one
    // posted message; false when there was no posted message.
    bool DispatchNext();
    // Owner thread: dispatches until no posted message is left; returns how many were dispatched.
    size_t DispatchAll();

    // Refuses further messages, drops the posted ones and releases every thread blocked in a send
    // to this queue (its result is then 0). Called when the window is destroyed.
    void Close();
    bool IsClosed() const;

private:
    friend size_t ServeSentMessages();
    intptr_t Deliver(const SMessage& message, bool* delivered);
    void Wake();

    const std::thread::id m_owner;
    mutable std::mutex m_mutex;
    std::deque<SMessage> m_posted;
    MessageHandler m_handler;
    std::function<void()> m_wakeUp;
    bool m_closed = false;
};

// Serves, on the calling thread, every send that other threads are blocked in towards queues
// this thread owns, in arrival order; returns how many were served. Posted messages stay queued.
size_t ServeSentMessages();
// True when a send towards a queue of the calling thread is waiting.
bool HasSentMessages();
