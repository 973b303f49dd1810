// The Call Stack pane's model on a fake call chain, without a display or a probe: the rows of a
// chain and of a stop without frames, the selection that moves the views, Step Out and "Return"
// with what they run, "Display Levels", what each refresh does, the menu offers and the tips.

#include "views/stack/core/CallStackModel.h"

#include "foundation/Error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Frames are kept innermost first: index 0 is where the core stopped, and the caller of frame n is
// frame n + 1. The `cfa` is what GetCallerStack answers, and so ends up as the "sp" of a recorded
// run.
struct SFakeFrame {
    std::string function;
    uint32_t pc;
    uint32_t cfa;
};

// Queries are answered from the public fields, which a test may change between two reads of the
// model. Requests to run, show or rebuild are just recorded, so a test checks what was asked for
// without a target.
class CFakeChain final : public ICallStackTarget {
public:
    int GetFrameCount() override { return static_cast<int>(frames.size()); }
    std::string GetFunctionName(int frame) override { return At(frame).function; }
    uint32_t GetFramePc(int frame) override
    {
        // The frame count and the names still succeed while this is set, so the error strikes in
        // the middle of reading the chain and not at its start.
        if (failReads)
            throw CError(ERR_FILE_IO);
        return At(frame).pc;
    }
    uint32_t GetSelectedReturnAddress() override
    {
        // A frame returns to the pc of its caller, one index up: with frame 1 selected this is
        // 0x3000. The outermost frame has no caller and gives 0.
        return selected + 1 < GetFrameCount() ? At(selected + 1).pc : 0;
    }
    uint32_t GetCallerStack(int frame) override
    {
        // Checked here because At throws for an index outside the chain; such a frame has a caller
        // stack of 0.
        return frame >= 0 && frame < GetFrameCount() ? At(frame).cfa : 0;
    }
    bool GetFrameTip(std::string& text, int frame) override
    {
        // The frame number at the end shows which frame was asked for. Any frame succeeds, even
        // one outside the chain, so range checks are left to the model.
        text = tip + std::to_string(frame);
        return true;
    }
    // Leaves the frames as they are; a test that wants a different chain after a rebuild changes
    // `frames` itself.
    void RebuildChain() override { ++rebuilds; }
    bool HasChain() override { return !frames.empty(); }
    int GetSelectedFrame() override { return selected; }
    void SetSelectedFrame(int frame) override { selected = frame; }
    int GetChainDepth() override { return depth; }
    void SetChainDepth(int levels) override { depth = levels; }
    uint32_t GetStopPc() override { return 0x8C001234; }
    std::string GetStopPosition() override { return "start.s Line 7 (+0x4)"; }
    bool IsHalted() override { return stopped; }
    bool IsStopped() override { return stopped; }
    bool IsStoppedWithProgram() override { return stopped && program; }
    void RunUntilReturn(uint32_t address, uint32_t callerStack) override
    {
        // Both numbers are written in decimal, so 0x2000 and 0x7F00 appear as "until 8192 sp
        // 32512".
        runs.push_back("until " + std::to_string(address) + " sp " + std::to_string(callerStack));
    }
    void StepOut() override { runs.push_back("step out"); }
    void ShowFrame(int frame) override { shown.push_back(frame); }

    // A negative frame becomes a huge index in the cast, so at() throws for it as it does for one
    // past the end.
    const SFakeFrame& At(int frame) const { return frames.at(static_cast<size_t>(frame)); }

    std::vector<SFakeFrame> frames;
    int selected = 0;
    int depth = 16;
    int rebuilds = 0;
    bool stopped = true;
    bool program = true;
    bool failReads = false;
    std::string tip = "tip ";
    std::vector<std::string> runs;
    std::vector<int> shown;
};

class CallStackModelTest : public ::testing::Test {
protected:
    CallStackModelTest()
    {
        // The middle frame has no name on purpose, to reach the "[Unknown]" text.
        chain.frames = {{"inner", 0x1000, 0x7F00}, {"", 0x2000, 0x7F40}, {"main", 0x3000, 0x7F80}};
    }
    CFakeChain chain;
    // The model works on the chain above, so `chain` must stay declared first: it is then built
    // before the model and destroyed after it.
    CCallStackModel model{chain};
};

TEST_F(CallStackModelTest, RowsOfAChainAndOfAStopWithoutFrames)
{
    chain.selected = 1;
    model.ReadRows();
    const SCallFrameRows& rows = model.Rows();
    ASSERT_EQ(model.RowCount(), 3);
    EXPECT_TRUE(rows.frames);
    EXPECT_EQ(rows.rows[0].name, "inner");
    EXPECT_EQ(rows.rows[1].name, "[Unknown]");
    EXPECT_EQ(rows.rows[2].address, "00003000");
    EXPECT_EQ(rows.selectedRow, 1);
    EXPECT_EQ(rows.colourFrame, 1);
    // Frame 1 is selected, so the return address is the pc of frame 2.
    EXPECT_EQ(model.ReturnAddress(), 0x3000u);
    EXPECT_EQ(model.FrameOfRow(2), 2);
    EXPECT_EQ(model.FrameOfRow(3), -1);
    EXPECT_EQ(model.FrameOfRow(-1), -1);

    // Without frames: one row with the stop position; the selection beyond the rows is dropped.
    chain.frames.clear();
    // The chain still says frame 1 is selected, but the one stop row is no frame: no row is
    // selected and the colour falls back to frame 0.
    model.ReadRows();
    ASSERT_EQ(model.RowCount(), 1);
    EXPECT_FALSE(model.Rows().frames);
    EXPECT_EQ(model.Rows().rows[0].name, "start.s Line 7 (+0x4)");
    EXPECT_EQ(model.Rows().rows[0].address, "8C001234");
    EXPECT_EQ(model.Rows().selectedRow, -1);
    EXPECT_EQ(model.Rows().colourFrame, 0);
}

TEST_F(CallStackModelTest, SelectingARowMovesTheChainAndTheViews)
{
    model.ReadRows();
    EXPECT_TRUE(model.SelectRow(2));
    EXPECT_EQ(chain.selected, 2);
    EXPECT_EQ(model.Rows().colourFrame, 2);
    model.ShowRowAgain(2);
    // The first 2 comes from SelectRow, the second from ShowRowAgain, which shows the frame
    // although it is selected already.
    EXPECT_EQ(chain.shown, (std::vector<int>{2, 2}));
    EXPECT_FALSE(model.SelectRow(-1));
    EXPECT_FALSE(model.SelectRow(7));

    // No chain: the one stop row selects nothing.
    chain.frames.clear();
    model.ReadRows();
    EXPECT_FALSE(model.SelectRow(0));
    EXPECT_EQ(chain.selected, 2);
}

TEST_F(CallStackModelTest, StepOutAndReturnRunWhatTheChainSays)
{
    struct SCase {
        const char* what;
        int frames;    // frames kept in the chain
        int selected;  // the chain's selected frame when the rows are read
        // Step Out needs a marker of its own because -1 is itself a tested input, "Return" without
        // a row.
        int row;       // the row "Return" is given (-2: Step Out)
        std::string run;
    };
    // Step Out from frame 0 runs to the pc of frame 1 (0x2000 = 8192) with the caller stack of
    // frame 0 (0x7F00 = 32512). "Return" on frame 2 runs to the pc of frame 2 itself (0x3000 =
    // 12288), with the stack of the frame it called, frame 1 (0x7F40 = 32576).
    const SCase cases[] = {
        {"Step Out from frame 0", 3, 0, -2, "until 8192 sp 32512"},
        {"Step Out from frame 1", 3, 1, -2, "until 12288 sp 32576"},
        {"Step Out with one frame", 1, 0, -2, "step out"},
        {"Return on frame 0", 3, 0, 0, "step out"},
        {"Return on frame 2", 3, 0, 2, "until 12288 sp 32576"},
        {"Return without a row", 3, 0, -1, ""},
    };
    for (const SCase& row : cases) {
        SCOPED_TRACE(row.what);
        // Cutting the chain to one frame takes away the caller, so there is no return address and
        // a plain step out is expected.
        chain.frames.resize(static_cast<size_t>(row.frames));
        chain.selected = row.selected;
        chain.runs.clear();
        model.ReadRows();
        if (row.row == -2)
            model.StepOut();
        else
            model.RunReturn(model.PlanReturn(row.row));
        EXPECT_EQ(chain.runs,
                  row.run.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.run});
        // The next case cuts the chain again, and the check after the loop needs all three frames.
        chain.frames = {{"inner", 0x1000, 0x7F00}, {"", 0x2000, 0x7F40}, {"main", 0x3000, 0x7F80}};
    }

    // The rows cleared while the target runs: Step Out is the execution side's.
    model.ReadRows();
    // The chain itself still has its frames, and with rows read Step Out would run until 8192; the
    // cleared rows are what decides.
    model.Clear();
    chain.runs.clear();
    model.StepOut();
    EXPECT_EQ(chain.runs, std::vector<std::string>{"step out"});
}

TEST_F(CallStackModelTest, DisplayLevelsReadsTheChainAgainOnlyWhenStopped)
{
    chain.stopped = false;
    // The new depth reaches the chain even though false tells the caller not to read it again.
    EXPECT_FALSE(model.SetLevels(4));
    EXPECT_EQ(chain.depth, 4);
    chain.stopped = true;
    ASSERT_TRUE(model.SetLevels(2));
    // The fake does not apply the depth, so the test cuts the chain to the two levels a rebuild
    // would leave.
    chain.frames.resize(2);
    model.ReadChainAgain();
    EXPECT_EQ(chain.rebuilds, 1);
    EXPECT_EQ(model.RowCount(), 2);
}

TEST_F(CallStackModelTest, RefreshActions)
{
    struct SCase {
        ERefreshReason reason;
        bool loaded, halted;
        ECallRowsAction action;
    };
    const SCase cases[] = {
        {ERefreshReason::Stopped, false, false, ECallRowsAction::Read},
        {ERefreshReason::ProgramLoaded, false, true, ECallRowsAction::Empty},
        {ERefreshReason::ProgramLoaded, true, true, ECallRowsAction::ReadAndToolbar},
        {ERefreshReason::ProgramLoaded, true, false, ECallRowsAction::Keep},
        {ERefreshReason::TargetRefresh, false, true, ECallRowsAction::ReadAndToolbar},
        {ERefreshReason::RegisterChanged, false, true, ECallRowsAction::ReadAndToolbar},
        {ERefreshReason::RegisterChanged, false, false, ECallRowsAction::Keep},
        {ERefreshReason::MemoryChanged, false, true, ECallRowsAction::Keep},
        {ERefreshReason::SetupChanged, true, true, ECallRowsAction::Keep},
    };
    for (const SCase& row : cases) {
        SCOPED_TRACE(static_cast<int>(row.reason));
        // Called without a model: the action follows from the three arguments alone, and the fake
        // chain has no part in it.
        EXPECT_EQ(CCallStackModel::ActionFor(row.reason, row.loaded, row.halted), row.action);
    }
}

TEST_F(CallStackModelTest, MenuOffersTipsAndAFailedRead)
{
    model.ReadRows();
    EXPECT_FALSE(model.IsReturnOffered(0));
    EXPECT_TRUE(model.IsReturnOffered(1));
    EXPECT_TRUE(model.IsDisplayLevelsOffered());
    chain.program = false;
    EXPECT_FALSE(model.IsReturnOffered(1));
    EXPECT_FALSE(model.IsDisplayLevelsOffered());

    EXPECT_EQ(model.TipOfRow(1), "tip 1");
    // The fake would have answered "tip 5", so the empty text shows that the model checks the row
    // first.
    EXPECT_EQ(model.TipOfRow(5), "");
    chain.tip = std::string(2000, 'x');
    // The fake's text is 2001 characters long, 2000 and the frame number, and is cut to 1023.
    EXPECT_EQ(model.TipOfRow(0).size(), 1023u);

    // A read that fails passes the error on and keeps no half-read rows.
    chain.failReads = true;
    EXPECT_THROW(model.ReadRows(), CError);
    // The three rows of the earlier successful read are still there.
    EXPECT_EQ(model.RowCount(), 3);
    chain.failReads = false;
    // One frame instead of three, so the count shows that the next read really replaced the old
    // rows.
    chain.frames.resize(1);
    model.ReadRows();
    EXPECT_EQ(model.RowCount(), 1);
}

}  // namespace
