// The Branch Trace pane's model on a fake trace driver, without a display or a probe: the stop's
// record count and the rows it gives, the remembered selection, what each refresh does, a new CPU
// and the "Trace Setup" outcome with a driver that fails, and the code view sent to a row.

#include "views/stack/core/TraceModel.h"

#include "foundation/Error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CFakeDriver final : public ITraceTarget {
public:
    const STraceRecord* GetRecords() override { return records.empty() ? nullptr : records.data(); }
    uint32_t GetRecordCount() override { return static_cast<uint32_t>(records.size()); }
    uint32_t GetCapacity() override { return capacity; }
    uint32_t GetAddressMask() override { return 0x1FFFFFFF; }
    bool IsAttached() override { return attached; }
    void Attach() override
    {
        calls.push_back("attach");
        if (fail)
            throw CError(ERR_NOT_SUPPORTED);
        attached = true;
    }
    void Detach() override
    {
        calls.push_back("detach");
        attached = false;
    }
    bool IsHalted() override { return halted; }
    std::string LocationOf(uint32_t address) override { return "at " + std::to_string(address); }
    void ShowAddress(uint32_t address, uint32_t mask) override { shown.emplace_back(address, mask); }

    std::vector<STraceRecord> records;
    uint32_t capacity = 64;
    bool attached = true;
    bool halted = true;
    bool fail = false;
    std::vector<std::string> calls;
    std::vector<std::pair<uint32_t, uint32_t>> shown;
};

class TraceModelTest : public ::testing::Test {
protected:
    TraceModelTest()
    {
        for (uint32_t i = 0; i < 5; ++i)
            driver.records.push_back({0x1000 + 0x10 * i, 0x2000 + 0x10 * i});
        model.SetDisplayPoints(3);
    }
    CFakeDriver driver;
    CTraceModel model{driver};
};

TEST_F(TraceModelTest, StopTakesItsCountAndShowsTheNewestPointsWithTheSelectionKept)
{
    EXPECT_EQ(model.TakeStop(-1), -1);
    EXPECT_EQ(model.RecordCount(), 5u);
    ASSERT_EQ(model.RowCount(), 6);  // three points, two rows each
    EXPECT_EQ(model.Rows()[0].address, 0x2040u);
    EXPECT_EQ(model.Rows()[1].address, 0x1040u);
    EXPECT_EQ(model.Rows()[1].location, "at 4160");
    EXPECT_EQ(model.TakeStop(4), 4);
    EXPECT_EQ(model.TakeStop(6), -1);

    // A later read holding more records does not add rows before the next stop.
    driver.records.push_back({0x1050, 0x2050});
    model.Fill(-1);
    EXPECT_EQ(model.Rows()[0].address, 0x2040u);
    // Nor does a buffer smaller than the count.
    driver.capacity = 1;
    model.Fill(-1);
    EXPECT_EQ(model.RowCount(), 2);
    EXPECT_EQ(model.Rows()[0].address, 0x2000u);

    model.GoToRow(1);
    model.GoToRow(2);
    EXPECT_EQ(driver.shown, (std::vector<std::pair<uint32_t, uint32_t>>{{0x1000, 0x1FFFFFFF}}));
    EXPECT_EQ(CTraceModel::TipOfRow(3), "Point -1: Branch");
    EXPECT_EQ(CTraceModel::TipOfRow(-1), "");
}

TEST_F(TraceModelTest, RefreshActions)
{
    struct SCase {
        ERefreshReason reason;
        bool loaded, halted;
        ETraceRowsAction action;
    };
    const SCase cases[] = {
        {ERefreshReason::Stopped, false, true, ETraceRowsAction::TakeStop},
        {ERefreshReason::SetupChanged, false, true, ETraceRowsAction::NewCpu},
        {ERefreshReason::TargetRefresh, true, true, ETraceRowsAction::Clear},
        {ERefreshReason::ProgramLoaded, false, true, ETraceRowsAction::Clear},
        {ERefreshReason::ProgramLoaded, true, true, ETraceRowsAction::Fill},
        {ERefreshReason::ProgramLoaded, true, false, ETraceRowsAction::Keep},
        {ERefreshReason::RegisterChanged, false, true, ETraceRowsAction::Fill},
        {ERefreshReason::MemoryChanged, false, true, ETraceRowsAction::Keep},
    };
    for (const SCase& row : cases) {
        SCOPED_TRACE(static_cast<int>(row.reason));
        EXPECT_EQ(CTraceModel::ActionFor(row.reason, row.loaded, row.halted), row.action);
    }
}

TEST_F(TraceModelTest, NewCpuAndSetupDoTheRestWhenTheDriverFails)
{
    model.TakeStop(-1);
    driver.capacity = 8;
    driver.fail = true;
    driver.attached = false;
    EXPECT_THROW(model.NewCpu(), CError);
    EXPECT_EQ(model.RowCount(), 0);
    EXPECT_EQ(model.RecordCount(), 0u);
    EXPECT_EQ(model.DisplayPoints(), 8u);

    // Not halted: no attach at all; a large buffer shows 16 points.
    driver.halted = false;
    driver.calls.clear();
    driver.capacity = 1024;
    model.NewCpu();
    EXPECT_TRUE(driver.calls.empty());
    EXPECT_EQ(model.DisplayPoints(), 16u);
    EXPECT_FALSE(model.IsSetupOffered());

    // Setup: the driver only touched when the check box changed; the points taken even on failure.
    driver.calls.clear();
    model.ApplySetup(false, 4);
    EXPECT_TRUE(driver.calls.empty());
    EXPECT_EQ(model.DisplayPoints(), 4u);
    EXPECT_THROW(model.ApplySetup(true, 5), CError);
    EXPECT_EQ(model.DisplayPoints(), 5u);
    driver.fail = false;
    model.ApplySetup(true, 6);
    model.ApplySetup(false, 6);
    EXPECT_EQ(driver.calls, (std::vector<std::string>{"attach", "attach", "detach"}));
}

}  // namespace
