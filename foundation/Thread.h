#pragma once
// Threads created suspended, events with millisecond waits, and millisecond deadlines and
// stopwatches over a 64-bit monotonic clock (no wrap-around in any time limit).

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// Milliseconds of the monotonic clock.
uint64_t GetMillisecondClock();
// Sleeps the calling thread for the given milliseconds.
void SleepMilliseconds(uint32_t milliseconds);

// Test seam: replaces the clock source (nullptr restores the real clock).
void SetMillisecondClockSource(uint64_t (*source)());

enum EThreadPriority : int {
    THREAD_PRIORITY_LEVEL_IDLE = 0,
    THREAD_PRIORITY_LEVEL_BELOW_NORMAL = 1,
    THREAD_PRIORITY_LEVEL_NORMAL = 2,
    THREAD_PRIORITY_LEVEL_ABOVE_NORMAL = 3,
    THREAD_PRIORITY_LEVEL_TIME_CRITICAL = 4,
};

// A thread that is created suspended and runs only once resumed. The object does not own the
// thread's life: destroying or closing it lets a running thread run on. A thread never resumed
// is released without running its procedure.
class CThread {
public:
    using Procedure = unsigned (*)(void* argument);

    CThread() = default;
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Closes a previous thread's handle, then creates the new thread suspended.
    bool Create(Procedure procedure, void* argument);
    bool Create(std::function<unsigned()> body);
    // Priority levels 0..4 (idle .. time critical). Best effort: an unprivileged process may not
    // raise its priority; the refusal is not an error and the result says whether it took effect.
    bool SetPriority(int level);
    bool Resume();
    bool IsRunning() const;
    // Waits for the thread to end and returns its exit code; the default without a thread.
    unsigned Wait(unsigned defaultCode);
    void Close();
    uint32_t GetId() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// An event with auto or manual reset.
class CThreadEvent {
public:
    CThreadEvent() = default;
    virtual ~CThreadEvent() = default;
    CThreadEvent(const CThreadEvent&) = delete;
    CThreadEvent& operator=(const CThreadEvent&) = delete;

    // Closes a previous event, then creates one, not signalled.
    bool Create(bool manualReset);
    bool Set();
    bool Reset();
    // True when the event was signalled within the time.
    bool Wait(uint32_t milliseconds);
    // 0 when signalled (the raw wait result); -1 without an event.
    int WaitInfinite();
    void Close();
    bool IsCreated() const { return m_state != nullptr; }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable signalled;
        bool manualReset = false;
        bool set = false;
    };
    std::shared_ptr<State> m_state;
};

// A deadline some milliseconds ahead.
class CTimeout {
public:
    explicit CTimeout(uint32_t milliseconds) : m_deadline(GetMillisecondClock() + milliseconds) { }
    // True when the deadline lies strictly before now.
    bool IsExpired() const { return m_deadline < GetMillisecondClock(); }

private:
    uint64_t m_deadline;
};

// Elapsed milliseconds since construction.
class CStopwatch {
public:
    CStopwatch() : m_start(GetMillisecondClock()) { }
    uint32_t GetElapsed() const { return static_cast<uint32_t>(GetMillisecondClock() - m_start); }
    void Restart() { m_start = GetMillisecondClock(); }

private:
    uint64_t m_start;
};
