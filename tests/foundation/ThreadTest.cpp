/*
 * Exercises the thread, event and millisecond timer wrappers with real threads and, for deadlines,
 * with a clock the test moves by hand. A created thread stays suspended until Resume, so shared
 * state can be set up before it runs. Results come back through Wait or through atomics that the
 * thread body captures by reference. The timer tests depend on one replaceable clock source, so
 * the fake clock must be taken out before the real one is measured.
 */
#include "foundation/Thread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

TEST(Thread, RunsOnlyAfterResumeAndReportsItsExitCode)
{
    std::atomic<bool> ran{false};
    CThread thread;
    ASSERT_TRUE(thread.Create([&] {
        ran = true;
        return 7u;
    }));
    EXPECT_NE(thread.GetId(), 0u);
    // The pause gives a thread that started too early time to set ran. A suspended thread already
    // counts as running.
    SleepMilliseconds(20);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(thread.IsRunning());
    thread.SetPriority(THREAD_PRIORITY_LEVEL_TIME_CRITICAL);  // may be refused without privilege
    EXPECT_TRUE(thread.Resume());
    // The argument is what Wait returns when it has no exit code to give; 99 differs from 7, so
    // the two cannot be confused.
    EXPECT_EQ(thread.Wait(99), 7u);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(thread.IsRunning());
}

unsigned TimesTwo(void* argument) { return *static_cast<unsigned*>(argument) * 2; }

TEST(Thread, ProcedureWithArgumentAndDefaults)
{
    CThread empty;
    EXPECT_EQ(empty.Wait(42), 42u);
    EXPECT_FALSE(empty.Resume());
    EXPECT_FALSE(empty.IsRunning());
    EXPECT_EQ(empty.GetId(), 0u);

    unsigned value = 21;
    CThread thread;
    ASSERT_TRUE(thread.Create(&TimesTwo, &value));
    thread.Resume();
    EXPECT_EQ(thread.Wait(0), 42u);
    thread.Close();
    EXPECT_EQ(thread.Wait(5), 5u);
}

TEST(Thread, DestroyingNeverResumedOrRunningThreadDoesNotAbort)
{
    std::atomic<bool> ran{false};
    {
        CThread never;
        never.Create([&] {
            ran = true;
            return 0u;
        });
    }
    EXPECT_FALSE(ran);

    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    {
        // The flags live outside this block because the thread still uses them after its object is
        // destroyed.
        CThread running;
        running.Create([&] {
            while (!release)
                SleepMilliseconds(1);
            finished = true;
            return 0u;
        });
        running.Resume();
    }
    release = true;  // the thread outlives its object and still ends normally
    // No object is left to wait on, so the flag is polled, with a limit of 2000 rounds.
    for (int i = 0; i < 2000 && !finished; ++i)
        SleepMilliseconds(1);
    EXPECT_TRUE(finished);
}

TEST(ThreadEvent, AutoResetWakesOneWaitManualResetStaysSet)
{
    CThreadEvent none;
    EXPECT_FALSE(none.Set());
    EXPECT_FALSE(none.Wait(1));

    CThreadEvent autoEvent;
    ASSERT_TRUE(autoEvent.Create(false));
    EXPECT_FALSE(autoEvent.Wait(5));
    autoEvent.Set();
    EXPECT_TRUE(autoEvent.Wait(0));
    EXPECT_FALSE(autoEvent.Wait(0));  // consumed

    CThreadEvent manual;
    manual.Create(true);
    manual.Set();
    EXPECT_TRUE(manual.Wait(0));
    // Returns at once because the earlier wait did not consume the event.
    EXPECT_EQ(manual.WaitInfinite(), 0);
    manual.Reset();
    EXPECT_FALSE(manual.Wait(0));
}

TEST(ThreadEvent, WakesAWaiterOnAnotherThread)
{
    CThreadEvent request;
    CThreadEvent acknowledge;
    request.Create(false);
    acknowledge.Create(false);
    CThread worker;
    worker.Create([&] {
        request.WaitInfinite();
        acknowledge.Set();
        return 0u;
    });
    worker.Resume();
    // The worker may not be waiting yet; the event stays set until a wait takes it, so the wake-up
    // is not lost.
    request.Set();
    EXPECT_TRUE(acknowledge.Wait(5000));
    worker.Wait(0);
}

uint64_t fakeNow = 0;
uint64_t FakeClock() { return fakeNow; }

TEST(Timers, DeadlinesAndStopwatchesOnAFakeClock)
{
    // Start just below 2^32: a 32-bit clock would wrap here; ours must not.
    fakeNow = 0xFFFFFFF0ull;
    SetMillisecondClockSource(&FakeClock);
    const CTimeout zero(0);
    EXPECT_FALSE(zero.IsExpired());
    const CTimeout twenty(20);
    const CStopwatch watch;
    fakeNow += 1;
    // Expiry needs more than the full time to pass: zero expires at +1 and twenty at +21, not at
    // +20.
    EXPECT_TRUE(zero.IsExpired());
    fakeNow += 19;
    EXPECT_FALSE(twenty.IsExpired());
    EXPECT_EQ(watch.GetElapsed(), 20u);
    fakeNow += 1;
    EXPECT_TRUE(twenty.IsExpired());
    // Gives the real clock back; the next test would otherwise measure time that never moves.
    SetMillisecondClockSource(nullptr);
}

TEST(Timers, RealClockIsMonotonic)
{
    const CStopwatch watch;
    const uint64_t before = GetMillisecondClock();
    SleepMilliseconds(5);
    EXPECT_GE(GetMillisecondClock(), before + 5);
    EXPECT_GE(watch.GetElapsed(), 5u);
}

}  // namespace
