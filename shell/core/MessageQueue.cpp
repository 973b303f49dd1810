/*
 * Carries messages to the thread that created a queue. Posted messages wait in the queue's own
 * deque, while a send from another thread goes into a process-wide registry under the owner's
 * thread id and blocks its caller on a shared condition variable. The owner drains both through
 * DispatchNext, or the sends alone through ServeSentMessages, and Deliver runs the handler in
 * either case. Close ends both paths and wakes the blocked senders. Where both locks are needed,
 * the registry's is taken before the queue's.
 */
#include "shell/core/MessageQueue.h"

#include <algorithm>
#include <condition_variable>
#include <map>

namespace {

// A send waiting for its owner thread. The sender keeps it alive until it is completed.
struct SPendingSend {
    // A queue owned by a shared_ptr is reached through the weak reference; any other queue is
    // reached by address (its destructor withdraws its pending sends first).
    std::weak_ptr<CMessageQueue> target;
    // Also the identity Close compares, for shared queues too; it is dereferenced only when
    // sharedOwned is false.
    CMessageQueue* targetAddress = nullptr;
    // Tells a shared queue that has since died from one that never had a shared_ptr; the weak
    // reference is empty in both cases.
    bool sharedOwned = false;
    SMessage message;
    intptr_t result = 0;
    bool delivered = false;
    bool done = false;
};

// Pending cross-thread sends, per owner thread, in arrival order.
struct SSendRegistry {
    // Guards the lists and also the result, delivered and done fields of each send in them.
    std::mutex mutex;
    // One condition serves all blocked senders, so completion has to notify all of them and each
    // checks its own done flag.
    std::condition_variable completed;
    std::map<std::thread::id, std::deque<std::shared_ptr<SPendingSend>>> pending;
};

SSendRegistry& GetSendRegistry()
{
    static SSendRegistry registry;
    return registry;
}

void Complete(SSendRegistry& registry, SPendingSend& send, intptr_t result, bool delivered)
{
    {
        // Setting done under the lock keeps a sender from missing the wake-up between testing its
        // flag and going to sleep.
        std::lock_guard lock(registry.mutex);
        send.result = result;
        send.delivered = delivered;
        send.done = true;
    }
    registry.completed.notify_all();
}

}  // namespace

CMessageQueue::CMessageQueue() : m_owner(std::this_thread::get_id()) { }

CMessageQueue::~CMessageQueue() { Close(); }

void CMessageQueue::SetHandler(MessageHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

void CMessageQueue::SetWakeUp(std::function<void()> wakeUp)
{
    std::lock_guard lock(m_mutex);
    m_wakeUp = std::move(wakeUp);
}

void CMessageQueue::Wake()
{
    // The callback is copied and called without the lock, because m_mutex is not recursive and the
    // callback may use this queue.
    std::function<void()> wakeUp;
    {
        std::lock_guard lock(m_mutex);
        wakeUp = m_wakeUp;
    }
    if (wakeUp)
        wakeUp();
}

bool CMessageQueue::Post(SMessage message)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return false;
        m_posted.push_back(std::move(message));
    }
    Wake();
    return true;
}

bool CMessageQueue::Post(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return Post(SMessage{message, wParam, lParam, {}});
}

intptr_t CMessageQueue::Deliver(const SMessage& message, bool* delivered)
{
    // Running a copy outside the lock lets the handler post, replace the handler or close the
    // queue while it runs.
    MessageHandler handler;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed || !m_handler) {
            if (delivered)
                *delivered = false;
            return 0;
        }
        handler = m_handler;
    }
    // Set before the call, so a handler that throws still counts as having run.
    if (delivered)
        *delivered = true;
    return handler(message);
}

intptr_t CMessageQueue::Send(const SMessage& message, bool* delivered)
{
    // Waiting here would block the only thread able to serve the send. The direct call also
    // overtakes messages already posted.
    if (IsOwnerThread())
        return Deliver(message, delivered);

    SSendRegistry& registry = GetSendRegistry();
    auto send = std::make_shared<SPendingSend>();
    send->target = weak_from_this();
    send->targetAddress = this;
    send->sharedOwned = !send->target.expired();
    send->message = message;
    {
        // Checked under the registry lock so that Close, which sweeps the registry afterwards,
        // cannot miss this send.
        std::lock_guard lock(registry.mutex);
        if (IsClosed()) {
            if (delivered)
                *delivered = false;
            return 0;
        }
        registry.pending[m_owner].push_back(send);
    }
    Wake();

    std::unique_lock lock(registry.mutex);
    // The test of done comes first, so a send completed before this point does not wait. After
    // waking, only the send and the registry are used, as the queue may be gone.
    registry.completed.wait(lock, [&] { return send->done; });
    if (delivered)
        *delivered = send->delivered;
    return send->result;
}

intptr_t CMessageQueue::Send(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return Send(SMessage{message, wParam, lParam, {}});
}

bool CMessageQueue::RemovePosted(uint32_t first, uint32_t last)
{
    std::lock_guard lock(m_mutex);
    const auto it = std::find_if(m_posted.begin(), m_posted.end(), [&](const SMessage& posted) {
        return posted.message >= first && posted.message <= last;
    });
    if (it == m_posted.end())
        return false;
    m_posted.erase(it);
    return true;
}

size_t CMessageQueue::GetPostedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_posted.size();
}

bool CMessageQueue::DispatchNext()
{
    // Runs even when nothing is posted, so a false result can still mean that sends were served.
    ServeSentMessages();
    SMessage message;
    {
        std::lock_guard lock(m_mutex);
        if (m_posted.empty())
            return false;
        // Taken out before delivery, so a handler that dispatches again gets the next message and
        // not this one.
        message = std::move(m_posted.front());
        m_posted.pop_front();
    }
    Deliver(message, nullptr);
    return true;
}

size_t CMessageQueue::DispatchAll()
{
    size_t count = 0;
    // Messages that handlers post meanwhile are dispatched and counted too.
    while (DispatchNext())
        ++count;
    return count;
}

void CMessageQueue::Close()
{
    {
        // This lock is released before the registry's is taken; nesting them in this order could
        // deadlock with Send, which holds the registry lock while it calls IsClosed.
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_posted.clear();
    }
    // Release every sender still waiting for this queue.
    SSendRegistry& registry = GetSendRegistry();
    std::vector<std::shared_ptr<SPendingSend>> released;
    {
        std::lock_guard lock(registry.mutex);
        for (auto& [thread, sends] : registry.pending) {
            for (auto it = sends.begin(); it != sends.end();) {
                // A send already taken out by ServeSentMessages is not found here; that function
                // completes it.
                if ((*it)->targetAddress == this) {
                    released.push_back(*it);
                    it = sends.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto& send : released) {
            send->result = 0;
            send->delivered = false;
            send->done = true;
        }
    }
    if (!released.empty())
        registry.completed.notify_all();
}

bool CMessageQueue::IsClosed() const
{
    std::lock_guard lock(m_mutex);
    return m_closed;
}

size_t ServeSentMessages()
{
    SSendRegistry& registry = GetSendRegistry();
    const std::thread::id self = std::this_thread::get_id();
    size_t served = 0;
    for (;;) {
        // One send is taken per round and the lock dropped, so the handler may itself send or
        // serve the remaining ones.
        std::shared_ptr<SPendingSend> send;
        {
            std::lock_guard lock(registry.mutex);
            auto found = registry.pending.find(self);
            if (found == registry.pending.end() || found->second.empty())
                return served;
            send = found->second.front();
            found->second.pop_front();
        }
        // Holding the shared_ptr keeps the queue alive while its handler runs.
        std::shared_ptr<CMessageQueue> target = send->target.lock();
        CMessageQueue* queue = target ? target.get() : (send->sharedOwned ? nullptr : send->targetAddress);
        bool delivered = false;
        intptr_t result = 0;
        try {
            if (queue)
                result = queue->Deliver(send->message, &delivered);
        } catch (...) {
            // The sender must never stay blocked; the failure belongs to the owner thread.
            Complete(registry, *send, 0, delivered);
            // Sends behind this one stay pending for the next call.
            throw;
        }
        Complete(registry, *send, result, delivered);
        ++served;
    }
}

bool HasSentMessages()
{
    SSendRegistry& registry = GetSendRegistry();
    std::lock_guard lock(registry.mutex);
    auto found = registry.pending.find(std::this_thread::get_id());
    return found != registry.pending.end() && !found->second.empty();
}
