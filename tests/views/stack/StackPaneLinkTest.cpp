// The Call Stack and Branch Trace panes when their read of the target fails, through the window's
// pane table and the worker's link, without a probe: the failure is shown once, the pane keeps
// the worker parked (as every pane's failed read does), and the next command runs.

#include "views/stack/CallFrameView.h"
#include "views/stack/TraceView.h"

#include "execution/PaneLink.h"
#include "execution/Worker.h"
#include "foundation/AppMessages.h"
#include "foundation/Error.h"
#include "foundation/Thread.h"
#include "shell/QtTestSupport.h"
#include "shell/core/FrameFacade.h"
#include "shell/core/FramePanes.h"
#include "shell/core/ShellTestDoubles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace {

std::atomic<int> jobRuns{0};

void CountingJob()
{
    ++jobRuns;
    WorkerIdleLoop();
}

// Polls like a running target until a new job arrives.
void PollingJob()
{
    ++jobRuns;
    SetWorkerPollPeriod(1);
    while (!WorkerPollForRequest()) { }
}

// A halted core whose chain read fails.
class CFailingChain final : public ICallStackTarget {
public:
    int GetFrameCount() override { throw CError(ERR_NOT_SUPPORTED); }
    std::string GetFunctionName(int) override { return {}; }
    uint32_t GetFramePc(int) override { return 0; }
    uint32_t GetSelectedReturnAddress() override { return 0; }
    uint32_t GetCallerStack(int) override { return 0; }
    bool GetFrameTip(std::string&, int) override { return false; }
    void RebuildChain() override { }
    bool HasChain() override { return false; }
    int GetSelectedFrame() override { return 0; }
    void SetSelectedFrame(int) override { }
    int GetChainDepth() override { return 16; }
    void SetChainDepth(int) override { }
    uint32_t GetStopPc() override { return 0; }
    std::string GetStopPosition() override { return {}; }
    bool IsHalted() override { return true; }
    bool IsStopped() override { return true; }
    bool IsStoppedWithProgram() override { return true; }
    void RunUntilReturn(uint32_t, uint32_t) override { }
    void StepOut() override { }
    void ShowFrame(int) override { }
};

// A halted core whose trace driver fails to attach.
class CFailingDriver final : public ITraceTarget {
public:
    const STraceRecord* GetRecords() override { return nullptr; }
    uint32_t GetRecordCount() override { return 0; }
    uint32_t GetCapacity() override { return 32; }
    uint32_t GetAddressMask() override { return ~0u; }
    bool IsAttached() override { return false; }
    void Attach() override { throw CError(ERR_NOT_SUPPORTED); }
    void Detach() override { }
    bool IsHalted() override { return true; }
    std::string LocationOf(uint32_t) override { return {}; }
    void ShowAddress(uint32_t, uint32_t) override { }
};

class StackPaneLinkTest : public ::testing::Test, public SApplicationFirst {
protected:
    void SetUp() override
    {
        ResetFrameFacade();
        frame = std::make_unique<CRecordingFrame>(0, &journal);
        ASSERT_TRUE(StartWorker());
        SetPaneLink(&WorkerPaneLink());
    }
    void TearDown() override
    {
        SetPaneLink(nullptr);
        StopWorker();
        frame.reset();
        ResetFrameFacade();
    }

    std::vector<std::string> journal;
    std::unique_ptr<CRecordingFrame> frame;
};

TEST_F(StackPaneLinkTest, AFailedReadIsShownLeavesTheWorkerParkedAndTheNextCommandRuns)
{
    CFailingChain chain;
    CFailingDriver driver;
    struct SCase {
        const char* pane;
        EPane slot;
        std::function<std::unique_ptr<IFramePane>()> make;
        SMessage notice;
    };
    const SCase cases[] = {
        {"Call Stack", EPane::CallStack, [&] { return std::make_unique<CCallFrameView>(chain, nullptr); },
         SMessage{UWM_REGISTER_CHANGED, 0, 3, {}}},
        {"Branch Trace", EPane::BranchTrace, [&] { return std::make_unique<CTraceView>(driver, nullptr); },
         SMessage{UWM_SETUP_CHANGED, 1, 0, {}}},
    };
    for (const SCase& row : cases) {
        SCOPED_TRACE(row.pane);
        const std::unique_ptr<IFramePane> pane = row.make();
        CFramePanes panes;
        panes.SetPane(row.slot, pane.get());
        jobRuns = 0;
        RunWorkerJob(&PollingJob);
        CScriptedMessageBox boxes;
        panes.SendToPanes(row.notice);
        EXPECT_EQ(boxes.shown.size(), 1u);
        EXPECT_TRUE(IsWorkerParked());
        // The next command hands the worker a job: it runs, and the worker is no longer parked.
        RunWorkerJob(&CountingJob);
        for (int i = 0; i < 2000 && jobRuns < 2; ++i)
            SleepMilliseconds(1);
        EXPECT_EQ(jobRuns, 2);
        EXPECT_FALSE(IsWorkerParked());
        panes.SetPane(row.slot, nullptr);
    }
}

}  // namespace
