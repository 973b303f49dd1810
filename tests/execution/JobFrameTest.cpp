// The job frame of the worker: a job that fails with something other than CError is reported as
// an error and the worker idles for its next job, as after a CError.

#include "execution/JobFrame.h"
#include "execution/Neighbours.h"
#include "execution/TargetState.h"
#include "execution/Worker.h"
#include "foundation/AppMessages.h"
#include "foundation/Thread.h"
#include "shell/core/ErrorDisplay.h"
#include "shell/core/ShellTestDoubles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::atomic<int> LoopRuns{0};

// A dual-core loop that fails the way the case says.
class CFailingLoop : public IDualCoreLoop {
public:
    enum EFailure { CERROR, BAD_ALLOC, OTHER };
    explicit CFailingLoop(EFailure failure) : m_failure(failure) { }
    bool RunStateMachine() override
    {
        ++LoopRuns;
        switch (m_failure) {
        case CERROR: throw CError(ERR_LINK_TIMEOUT);
        case BAD_ALLOC: throw std::bad_alloc();
        case OTHER: throw std::runtime_error("unexpected");
        }
        return true;
    }

private:
    EFailure m_failure;
};

std::atomic<int> AfterRuns{0};
void JobAfter()
{
    ++AfterRuns;
    WorkerIdleLoop();
}

class JobFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFrameFacade();
        ResetTargetState();
        frame = std::make_unique<CRecordingFrame>(0, &journal);
        LoopRuns = 0;
        AfterRuns = 0;
        ASSERT_TRUE(StartWorker());
    }
    void TearDown() override
    {
        StopWorker();
        SetDualCoreLoop(nullptr);
        frame.reset();
        ResetFrameFacade();
        ResetTargetState();
    }

    // The errors posted to the main window so far.
    std::vector<CError> PostedErrors()
    {
        frame->DispatchPosted();
        std::vector<CError> errors;
        for (const SMessage& message : frame->received)
            if (message.message == UWM_SHOW_ERROR)
                errors.push_back(ErrorFromShowErrorMessage(message));
        return errors;
    }

    std::vector<std::string> journal;
    std::unique_ptr<CRecordingFrame> frame;
};

TEST_F(JobFrameTest, AnyFailureOfAJobIsPostedAndTheWorkerIdles)
{
    const struct {
        CFailingLoop::EFailure failure;
        EError posted;
    } cases[] = {
        {CFailingLoop::CERROR, ERR_LINK_TIMEOUT},
        {CFailingLoop::BAD_ALLOC, ERR_MEMORY_EMPTY},
        {CFailingLoop::OTHER, ERR_NOT_SUPPORTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.failure));
        CFailingLoop loop(c.failure);
        SetDualCoreLoop(&loop);
        frame->received.clear();
        LoopRuns = 0;
        AfterRuns = 0;
        ASSERT_TRUE(RunWorkerJob(&DualCoreRunJob));
        // The job ran once, reported, and the worker waits in its idle loop: the next job runs.
        ASSERT_TRUE(RunWorkerJob(&JobAfter));
        for (int i = 0; i < 5000 && AfterRuns == 0; ++i)
            SleepMilliseconds(1);
        EXPECT_EQ(LoopRuns, 1);
        EXPECT_EQ(AfterRuns, 1);
        ReturnWorkerToIdle();
        const std::vector<CError> errors = PostedErrors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].GetCode(), c.posted);
    }
}

TEST_F(JobFrameTest, ACancelEndsTheJobQuietly)
{
    bool handled = false;
    RunGuardedJob([] { throw CError(ERR_CANCELLED); },
                  [&](const CError& error) {
                      handled = true;
                      EXPECT_EQ(error.GetCode(), ERR_CANCELLED);
                  });
    EXPECT_TRUE(handled);
    RunGuardedJob([] { throw CError(ERR_CANCELLED); });
    EXPECT_TRUE(PostedErrors().empty());
}

}  // namespace
