// The branch-trace pane against the simulated probe with the sample CPU whose trace is on: after a
// run to a breakpoint the rows are the branches the simulated core took, from the board's own log,
// newest first (destination, then the branch with its point number), as many as the display
// points; selecting a row shows its address in the code view, a right click does not; the setup
// dialog changes the points and switches the trace off.

#include "execution/ExecutionTestSupport.h"

#include "debuginfo/AccessLayer.h"
#include "execution/BackEnd.h"
#include "execution/BranchTrace.h"
#include "execution/BreakCommands.h"
#include "probe/TargetRegister.h"
#include "shell/QtTestSupport.h"
#include "support/HexText.h"
#include "support/PaneRelay.h"
#include "views/stack/TraceView.h"
#include "views/stack/core/TraceRows.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest/QTest>

#include <cstdio>

using namespace execution_test;

namespace {

class CTraceFrame : public COnePaneFrame<CTraceView> {
public:
    using COnePaneFrame::COnePaneFrame;
    void GoToTraceAddress(uint32_t address, uint32_t mask) override { shown.emplace_back(address, mask); }
    std::vector<std::pair<uint32_t, uint32_t>> shown;
};

class TraceViewSim : public CExecutionTest {
protected:
    void SetUp() override
    {
        TestApplication();
        CExecutionTest::SetUp();
        frame.reset();
        auto traceFrame = std::make_unique<CTraceFrame>(0);
        m_frame = traceFrame.get();
        frame = std::move(traceFrame);
    }
    void TearDown() override
    {
        m_frame->view = nullptr;
        m_pane.reset();
        if (IsTargetControlStarted())
            TerminateBackEnd();
        UnloadAllPrograms();
        CExecutionTest::TearDown();
    }

    void BringUp()
    {
        ASSERT_NO_FATAL_FAILURE(StartBackEndLinked("sh4-big", "4BigTrace"));
        ASSERT_TRUE(IsTargetReady());
        m_pane = std::make_unique<CTraceView>();
        m_pane->resize(420, 700);
        m_pane->show();
        m_pane->OnPaneMessage(SMessage{UWM_LOAD_SETTINGS, 0, 0, {}});
        m_frame->view = m_pane.get();
        // The window's relay of a new setup: the pane attaches the CPU's trace driver.
        RelayToPane(m_pane.get(), SMessage{UWM_SETUP_CHANGED, 1, 0, {}});
        ASSERT_TRUE(IsTraceDriverAttached());
        ASSERT_EQ(GetTraceCapacity(), 128u);
        ASSERT_EQ(List().DisplayPoints(), 16u);

        SetDownloadFlag(true);
        ASSERT_TRUE(ReadProgramJob(TEVRIN_FIXTURES "/sh/be_O0"));
        std::string error;
        ASSERT_TRUE(ReadSimElf(TEVRIN_FIXTURES "/sh/be_O0", m_elf, error)) << error;
        WritePcAsAPane(m_elf.entry);
        RelayToPane(m_pane.get(), SMessage{UWM_PROGRAM_LOADED, 1, 0, {}});
    }

    CTraceListCtrl& List() { return *m_pane->List(); }

    void RunToBreak(uint32_t address)
    {
        AddBreakAtAddress(address);
        const int before = m_frame->stops;
        RunTarget();
        ASSERT_TRUE(ServeUntil(*frame, [&] { return !IsAnyCoreRunning() && m_frame->stops > before; }));
        ASSERT_EQ(GetStopPc(), address);
    }

    // The core's branches from the board's own log, oldest first.
    std::vector<CSimTarget::SBranch> BoardBranches()
    {
        std::vector<CSimTarget::SBranch> branches;
        simulator->WithTarget([&](CSimTarget& target) {
            for (const CSimTarget::SBranch& branch : target.BranchLog())
                if (branch.core == 0)
                    branches.push_back(branch);
        });
        return branches;
    }

    // The rows are the newest `points` branches of the board's log.
    void ExpectRowsFromTheLog(uint32_t points)
    {
        const std::vector<CSimTarget::SBranch> branches = BoardBranches();
        ASSERT_GE(branches.size(), points);
        const uint32_t mask = GetTraceAddressMask();
        ASSERT_EQ(List().GetItemCount(), static_cast<int>(2 * points));
        for (uint32_t k = 0; k < points; ++k) {
            SCOPED_TRACE("point -" + std::to_string(k));
            const CSimTarget::SBranch& branch = branches[branches.size() - 1 - k];
            const int upper = static_cast<int>(2 * k), lower = upper + 1;
            EXPECT_EQ(List().GetItemText(upper, 0), "");
            EXPECT_EQ(List().GetItemText(upper, 1), Hex8(branch.destination & mask));
            EXPECT_EQ(static_cast<uint32_t>(List().GetItemData(upper)), branch.destination & mask);
            EXPECT_EQ(List().GetItemText(lower, 0), TracePointLabel(k));
            EXPECT_EQ(List().GetItemText(lower, 1), Hex8(branch.source & mask));
            EXPECT_EQ(static_cast<uint32_t>(List().GetItemData(lower)), branch.source & mask);
        }
    }

    void ClickRow(int row, Qt::MouseButton button)
    {
        const QRect rect = List().visualRect(List().model()->index(row, 1));
        QTest::mouseClick(List().viewport(), button, {}, rect.center());
    }

    CTraceFrame* m_frame = nullptr;
    std::unique_ptr<CTraceView> m_pane;
    SSimElfImage m_elf;
};

TEST_F(TraceViewSim, RowsAreTheBranchesTheBoardLoggedNewestFirst)
{
    BringUp();
    RunToBreak(m_elf.symbols.at("fill_shape"));
    ASSERT_GT(BoardBranches().size(), 16u);
    ExpectRowsFromTheLog(16);
    // The newest branch is the call that reached the breakpoint: its destination is the function.
    EXPECT_EQ(List().GetItemText(0, 2), "fill_shape + 0x0");
    EXPECT_EQ(List().GetItemText(1, 2).rfind("main + 0x", 0), 0u) << List().GetItemText(1, 2);

    // A click selects the row and shows its address; a right click neither selects nor shows.
    m_frame->shown.clear();
    ClickRow(3, Qt::LeftButton);
    ASSERT_EQ(List().GetSelectedRow(), 3);
    ASSERT_EQ(m_frame->shown.size(), 1u);  // once, though the click moved the current cell too
    EXPECT_EQ(m_frame->shown.back().first, static_cast<uint32_t>(List().GetItemData(3)));
    EXPECT_EQ(m_frame->shown.back().second, GetTraceAddressMask());
    const size_t shownBefore = m_frame->shown.size();
    ClickRow(6, Qt::RightButton);
    EXPECT_EQ(List().GetSelectedRow(), 3);
    EXPECT_EQ(m_frame->shown.size(), shownBefore);

    // The setup dialog: 4 points; the selection stays on its row while that row is still listed.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<CTraceDlg*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->EnableBox()->isChecked());
        EXPECT_EQ(dialog->PointsButton()->text(), "Max = 128");
        EXPECT_EQ(dialog->PointsEdit()->value(), 16);
        dialog->PointsEdit()->setValue(4);
        dialog->accept();
    });
    List().OpenTraceSetup();
    EXPECT_EQ(List().DisplayPoints(), 4u);
    ExpectRowsFromTheLog(4);
    EXPECT_EQ(List().GetSelectedRow(), 3);
    // Fewer points than the selected row: no row stays selected.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<CTraceDlg*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        dialog->PointsEdit()->setValue(1);
        dialog->accept();
    });
    List().OpenTraceSetup();
    ExpectRowsFromTheLog(1);
    EXPECT_EQ(List().GetSelectedRow(), -1);

    // Running clears the rows; the next stop lists the newest branches again.
    DeleteAllBreaks();
    List().SetDisplayPoints(16);
    RunToBreak(m_elf.symbols.at("bump"));
    ExpectRowsFromTheLog(16);
    EXPECT_EQ(List().GetItemText(0, 2), "bump + 0x0");

    // Switched off in the dialog: the driver is detached.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<CTraceDlg*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        dialog->EnableBox()->click();
        EXPECT_FALSE(dialog->PointsEdit()->isEnabled());
        dialog->accept();
    });
    List().OpenTraceSetup();
    EXPECT_FALSE(IsTraceDriverAttached());
    EXPECT_TRUE(frame->errors.empty()) << ::testing::PrintToString(frame->errors);
}

}  // namespace
