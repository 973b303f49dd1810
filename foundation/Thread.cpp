/*
 * Builds suspended-start threads, events and the millisecond clock on the standard library, with
 * Linux calls for the kernel thread id and the priority. Create starts a real thread at once,
 * which parks on a condition variable until Resume lets it run its body or Close abandons it.
 * Handle and thread share one State through shared_ptr, and its mutex guards the start and end
 * flags and the exit code. Events keep their state the same way, so a waiter holds a reference of
 * its own.
 */
#include "foundation/Thread.h"

#include <atomic>
#include <chrono>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<uint64_t (*)()> clockSource{nullptr};

uint64_t SteadyMilliseconds()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Nice values for the levels idle, below normal, normal, above normal and time critical.
constexpr int kNiceForLevel[] = {19, 5, 0, -5, -15};

}  // namespace

uint64_t GetMillisecondClock()
{
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // replaces the source in between.
    const auto source = clockSource.load(std::memory_order_relaxed);
    return source ? source() : SteadyMilliseconds();
}

// Sleeps in real time: a replaced clock source neither shortens nor lengthens it.
void SleepMilliseconds(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Timeouts and stopwatches store absolute clock values, so one created before a switch of source
// compares times of two different clocks afterwards.
void SetMillisecondClockSource(uint64_t (*source)()) { clockSource.store(source, std::memory_order_relaxed); }

// Shared between the object and the thread, so that either may end first.
struct CThread::State {
    std::mutex mutex;
    // Signals both the start (resumed or abandoned) and the end (running cleared); each waiter
    // tests its own condition.
    std::condition_variable changed;
    std::thread thread;
    std::function<unsigned()> body;
    bool resumed = false;
    bool abandoned = false;  // released before it was resumed: do not run the body
    // True from creation on, so a thread still waiting for Resume already counts as running.
    bool running = true;
    unsigned exitCode = 0;
    // The kernel's thread id, 0 until the new thread has stored it; SetPriority needs it.
    std::atomic<pid_t> tid{0};
    std::atomic<uint32_t> id{0};
};

namespace {

uint32_t NextThreadId()
{
    // Starts at 1 because GetId returns 0 for no thread.
    static std::atomic<uint32_t> next{1};
    return next.fetch_add(1);
}

}  // namespace

CThread::~CThread() { Close(); }

bool CThread::Create(Procedure procedure, void* argument)
{
    if (!procedure)
        return false;
    // Only the pointer is captured, so what argument points to must stay valid for as long as the
    // procedure uses it.
    return Create([procedure, argument] { return procedure(argument); });
}

bool CThread::Create(std::function<unsigned()> body)
{
    // The old thread is let go first, so after a failed start the object holds no thread at all.
    Close();
    auto state = std::make_shared<State>();
    state->body = std::move(body);
    state->id = NextThreadId();
    try {
        // The lambda's copy of state keeps it alive when the CThread object goes away before the
        // thread ends.
        state->thread = std::thread([state] {
            state->tid = static_cast<pid_t>(::syscall(SYS_gettid));
            std::unique_lock lock(state->mutex);
            state->changed.wait(lock, [&] { return state->resumed || state->abandoned; });
            const bool run = !state->abandoned;
            // The body runs unlocked; otherwise IsRunning and Close would block until it returned.
            lock.unlock();
            const unsigned code = run ? state->body() : 0u;
            lock.lock();
            state->exitCode = code;
            state->running = false;
            // Frees what the body captured before a waiter can see the end. Those destructors run
            // with the mutex held.
            state->body = nullptr;
            state->changed.notify_all();
        });
    } catch (const std::system_error&) {
        return false;
    }
    m_state = std::move(state);
    return true;
}

bool CThread::SetPriority(int level)
{
    if (!m_state || level < 0 || level > 4)
        return false;
    // The thread records its kernel id before it waits for Resume; wait briefly for it.
    for (int i = 0; i < 1000 && m_state->tid == 0; ++i)
        std::this_thread::yield();
    const pid_t tid = m_state->tid;
    if (tid == 0)
        return false;
    // On Linux, PRIO_PROCESS with a thread id changes that one thread. Level 0 gives nice 19,
    // level 4 gives -15.
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), kNiceForLevel[level]) == 0;
}

bool CThread::Resume()
{
    if (!m_state)
        return false;
    std::lock_guard lock(m_state->mutex);
    // The flag outlasts the notification, so a Resume that comes before the thread has begun to
    // wait is not lost.
    m_state->resumed = true;
    m_state->changed.notify_all();
    return true;
}

bool CThread::IsRunning() const
{
    if (!m_state)
        return false;
    std::lock_guard lock(m_state->mutex);
    return m_state->running;
}

unsigned CThread::Wait(unsigned defaultCode)
{
    if (!m_state)
        return defaultCode;
    // After an earlier Wait the thread is no longer joinable, and the stored exit code is returned
    // directly.
    if (m_state->thread.joinable() && m_state->thread.get_id() != std::this_thread::get_id())
        m_state->thread.join();
    std::unique_lock lock(m_state->mutex);
    m_state->changed.wait(lock, [&] { return !m_state->running; });
    return m_state->exitCode;
}

void CThread::Close()
{
    if (!m_state)
        return;
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->resumed) {
            m_state->abandoned = true;
            m_state->changed.notify_all();
        }
    }
    // The lock is released by now: an abandoned thread needs the mutex to leave its wait, so
    // joining under it would deadlock. That join is short because the body is skipped; a resumed
    // thread is detached instead.
    if (m_state->thread.joinable()) {
        if (!m_state->resumed && m_state->thread.get_id() != std::this_thread::get_id())
            m_state->thread.join();
        else
            m_state->thread.detach();
    }
    m_state.reset();
}

uint32_t CThread::GetId() const { return m_state ? m_state->id.load() : 0; }

bool CThreadEvent::Create(bool manualReset)
{
    auto state = std::make_shared<State>();
    state->manualReset = manualReset;
    m_state = std::move(state);
    return true;
}

bool CThreadEvent::Set()
{
    if (!m_state)
        return false;
    std::lock_guard lock(m_state->mutex);
    // Stays set until consumed or reset, so a Set without a waiter is remembered, and two in a row
    // release a single auto-reset wait.
    m_state->set = true;
    if (m_state->manualReset)
        m_state->signalled.notify_all();
    else
        m_state->signalled.notify_one();
    return true;
}

bool CThreadEvent::Reset()
{
    if (!m_state)
        return false;
    std::lock_guard lock(m_state->mutex);
    m_state->set = false;
    return true;
}

bool CThreadEvent::Wait(uint32_t milliseconds)
{
    // The local copy keeps the mutex and condition variable alive for the length of the wait, even
    // when the event drops its own reference.
    const auto state = m_state;
    if (!state)
        return false;
    std::unique_lock lock(state->mutex);
    if (!state->signalled.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return state->set; }))
        return false;
    // Cleared under the lock that saw it set, so only one waiter passes per signal with auto
    // reset.
    if (!state->manualReset)
        state->set = false;
    return true;
}

int CThreadEvent::WaitInfinite()
{
    const auto state = m_state;
    if (!state)
        return -1;
    std::unique_lock lock(state->mutex);
    state->signalled.wait(lock, [&] { return state->set; });
    if (!state->manualReset)
        state->set = false;
    return 0;
}

void CThreadEvent::Close() { m_state.reset(); }
