// The breakpoint dialog's enable rules, the list's rows and menu rules, the dual-core settings
// choices and the session's breakpoints, over a real breakpoint table and break channel list on
// the simulated probe (over a pipe, the worker parked around every command).

#include "execution/BreakTestSupport.h"

#include "execution/BreakCommands.h"
#include "execution/TargetState.h"
#include "execution/Worker.h"
#include "foundation/AppMessages.h"
#include "probe/CpuDefinition.h"
#include "shell/core/ProfileStore.h"
#include "shell/core/ShellTestDoubles.h"
#include "views/breaks/core/BreakDialogRules.h"
#include "views/breaks/core/BreakRows.h"
#include "views/breaks/core/SessionBreaks.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kRam = 0x0C001000;  // sh4-big sdram
constexpr const char* kBreakForm = "2 0 4 4 4 4";

class BreakViewRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetBreakpointModules();
        ResetTargetState();
        DropPendingSessionBreakpoints();
        GetProfile().Clear();
        link = std::make_unique<CSimLink>("sh4-big");
        ASSERT_TRUE(ParseLine(ParseSoftBreakKeyword, "0x003B 0"));
        ASSERT_TRUE(ParseLine(ParseBreakFormKeyword, kBreakForm));
        SetSoftBreakPlanting(true);
        SetSoftBreakMemoryReady(true);
        SetCurrentCoreState(0);
        SetTargetStateBits(TS_READY | TS_HALTED_CPU0);
        ASSERT_TRUE(StartWorker());
        frame = std::make_unique<CRecordingFrame>(0, &journal);
    }
    void TearDown() override
    {
        frame.reset();
        StopWorker();
        ResetFrameFacade();
        link.reset();
        ResetBreakpointModules();
        ResetTargetState();
        DropPendingSessionBreakpoints();
        GetProfile().Clear();
    }

    static BreakEditRecord Hard(uint32_t address, uint32_t access = 1, uint32_t cycle = 1,
                                bool enabled = true)
    {
        BreakEditRecord record;
        record.hard = 1;
        record.enabled = enabled ? 1 : 0;
        InitHardBreakCondition(record.condition, 0);
        record.condition.address = address;
        record.condition.accessKind = access;
        record.condition.cycleKind = cycle;
        return record;
    }
    static BreakEditRecord Soft(uint32_t address, bool enabled = true)
    {
        BreakEditRecord record;
        record.enabled = enabled ? 1 : 0;
        record.condition.address = address;
        return record;
    }
    static int Add(const BreakEditRecord& record)
    {
        AddBreakFromDialog(record);
        int last = -1;
        for (int index = FirstBreakIndex(); index >= 0; index = NextBreakIndex())
            last = index;
        return last;
    }

    // The message boxes shown by the dialog since the last call, by text.
    std::vector<std::string> TakeShown()
    {
        std::vector<std::string> texts;
        for (const auto& shown : boxes.shown)
            texts.push_back(shown.text);
        boxes.shown.clear();
        return texts;
    }

    std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        for (const SBreakRow& row : DescribeAllBreaks())
            rows.push_back(row.address + " " + row.type + " " + std::to_string(row.stateImage));
        return rows;
    }

    std::unique_ptr<CSimLink> link;
    std::vector<std::string> journal;
    std::unique_ptr<CRecordingFrame> frame;
    CScriptedMessageBox boxes;
};

const std::string kAllInUse = "All Hard Breaks are in using";
const std::string kNoneForSetting = "All Hard Breaks which this setting is possible are in using";

// Both channels armed: a new breakpoint starts soft with "Enable Break" offered for the soft
// vacancy; switching to hard explains that every channel is taken and withdraws "Enable Break";
// setting up an armed breakpoint offers it (it holds its channel), a disarmed one does not.
TEST_F(BreakViewRules, FullChannelTable)
{
    DefineBreakChannels("aa", kBreakForm);
    const int first = Add(Hard(kRam));
    const int second = Add(Hard(kRam + 0x10, 2, 2));
    const int idle = Add(Hard(kRam + 0x20, 1, 1, false));
    ASSERT_TRUE(IsHardBreakArmed(first));
    ASSERT_TRUE(IsHardBreakArmed(second));
    ASSERT_FALSE(IsHardBreakArmed(idle));
    ASSERT_FALSE(HasFreeBreakChannel(0));

    CBreakDialogRules add(-1);
    add.Open();
    EXPECT_EQ(add.TitleId(), kStringAddBreakpoint);
    EXPECT_FALSE(add.Controls().hard);
    EXPECT_FALSE(add.Controls().listsAvailable);
    EXPECT_TRUE(add.Controls().enable);
    EXPECT_TRUE(add.Controls().enableAvailable);
    EXPECT_FALSE(add.Controls().coresAvailable) << "single core";
    add.ClickHard(true);
    EXPECT_EQ(TakeShown(), std::vector<std::string>{kAllInUse});
    EXPECT_TRUE(add.Controls().listsAvailable);
    EXPECT_FALSE(add.Controls().enable);
    EXPECT_FALSE(add.Controls().enableAvailable);
    add.ChangeList();  // no free channel: withdrawn again without a word
    EXPECT_TRUE(TakeShown().empty());
    add.ClickHard(false);
    EXPECT_TRUE(add.Controls().enableAvailable);
    EXPECT_FALSE(add.Controls().enable) << "the check stays as the user left it when adding";

    CBreakDialogRules armed(second);
    armed.Open();
    EXPECT_EQ(armed.TitleId(), kStringSetupBreakpoint);
    EXPECT_TRUE(armed.Controls().hard);
    EXPECT_TRUE(armed.Controls().enable);
    EXPECT_TRUE(armed.Controls().enableAvailable);
    EXPECT_EQ(armed.Controls().access, 1);
    EXPECT_EQ(armed.Controls().cycle, 1);
    EXPECT_EQ(armed.Controls().address, "0C001010");
    armed.Controls().access = 0;  // instruction access fits the same channel
    armed.ChangeList();
    EXPECT_TRUE(TakeShown().empty());
    EXPECT_TRUE(armed.Controls().enable);

    CBreakDialogRules disarmed(idle);
    disarmed.Open();
    EXPECT_TRUE(disarmed.Controls().hard);
    EXPECT_FALSE(disarmed.Controls().enable);
    EXPECT_FALSE(disarmed.Controls().enableAvailable);
    EXPECT_TRUE(TakeShown().empty());

    // With every soft slot taken as well, a new breakpoint cannot be enabled at all.
    CBreakDialogRules noSoft(-1);
    for (int i = 0; i < kSoftBreakLimit; ++i)
        AllocateSoftBreakSlot(kRam + 0x100 + 2 * uint32_t(i));
    for (int slot = 0; slot < kSoftBreakLimit; ++slot)
        EnableSoftBreakSlot(slot);
    ASSERT_FALSE(HasSoftBreakVacancy());
    noSoft.Open();
    EXPECT_FALSE(noSoft.Controls().enable);
    EXPECT_FALSE(noSoft.Controls().enableAvailable);
}

// One channel that holds instruction breaks only: an operand condition cannot be placed, which is
// said once while "Enable Break" was offered; an instruction condition brings it back checked.
TEST_F(BreakViewRules, ConditionThatNoFreeChannelHolds)
{
    DefineBreakChannels("b", kBreakForm);
    CBreakDialogRules add(-1);
    add.Open();
    ASSERT_TRUE(add.Controls().hard);
    ASSERT_TRUE(add.Controls().enableAvailable);
    add.Controls().access = 1;  // "Operand Access"
    add.ChangeList();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{kNoneForSetting});
    EXPECT_FALSE(add.Controls().enableAvailable);
    add.Controls().cycle = 1;
    add.ChangeList();
    EXPECT_TRUE(TakeShown().empty()) << "said only while Enable Break was offered";
    add.Controls().access = 0;
    add.Controls().cycle = 0;
    add.ChangeList();
    EXPECT_TRUE(add.Controls().enableAvailable);
    EXPECT_TRUE(add.Controls().enable);

    // Setting up a breakpoint whose channel would be lost to an operand condition.
    const int index = Add(Hard(kRam));
    ASSERT_TRUE(IsHardBreakArmed(index));
    CBreakDialogRules setup(index);
    setup.Open();
    setup.Controls().access = 1;
    setup.ChangeList();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{kNoneForSetting});
    EXPECT_FALSE(setup.Controls().enable);
    EXPECT_FALSE(setup.Controls().enableAvailable);
}

// The address: not hexadecimal is refused with the focus back on the field (on a list change and
// on OK); an odd address is refused for a soft breakpoint and taken for a hard one.
TEST_F(BreakViewRules, AddressChecks)
{
    DefineBreakChannels("a", kBreakForm);
    CBreakDialogRules add(-1);
    add.Open();
    add.Controls().address = "12G4";
    add.ChangeList();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"Illegal Value Expression"});
    EXPECT_TRUE(add.TakeAddressFocus());
    EXPECT_FALSE(add.Accept());
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"Illegal Value Expression"});

    add.Controls().address = "0C001001";
    add.Controls().access = 1;
    add.Controls().cycle = 1;
    add.Controls().size = 3;
    ASSERT_TRUE(add.Accept());
    EXPECT_EQ(add.Record().hard, 1);
    EXPECT_EQ(add.Record().condition.address, 0x0C001001u);
    EXPECT_EQ(add.Record().condition.accessKind, 2u);
    EXPECT_EQ(add.Record().condition.cycleKind, 2u);
    EXPECT_EQ(add.Record().condition.operandSize, 3u);

    add.ClickHard(false);
    EXPECT_FALSE(add.Accept());
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"Illegal Address Value"});
    EXPECT_TRUE(add.TakeAddressFocus());
    add.PickAddress(0x0C002000);
    EXPECT_EQ(add.Controls().address, "0C002000");
    ASSERT_TRUE(add.Accept());
    EXPECT_EQ(add.Record().hard, 0);
    EXPECT_EQ(add.Record().condition.address, 0x0C002000u);

    // OK adds it; a second breakpoint at the same address is refused after OK.
    CommitBreakDialog(-1, add.Record());
    ASSERT_GE(FindBreakByAddress(0x0C002000), 0);
    CommitBreakDialog(-1, add.Record());
    EXPECT_EQ(GetBreakCount(), 1);
    frame->DispatchPosted();
    ASSERT_FALSE(frame->received.empty());
    EXPECT_EQ(frame->received.back().message, UWM_MESSAGE_BOX);
    EXPECT_EQ(frame->received.back().wParam, kMsgBreakAlreadyExists);
}

// The lists follow the CPU's BRK_FORM; the core boxes are offered for hard breaks on two cores of
// CORE 0 only.
TEST_F(BreakViewRules, ListsAndCoreBoxesFollowTheCpu)
{
    ASSERT_TRUE(ParseLine(ParseBreakFormKeyword, "2 0 4 4 3 3"));
    EXPECT_EQ(CBreakDialogRules::AccessChoiceCount(), 3);
    EXPECT_EQ(CBreakDialogRules::CycleChoiceCount(), 2);
    EXPECT_EQ(CBreakDialogRules::SizeChoiceCount(), 3) << "Any Size, Byte, Word";

    DefineBreakChannels("a", kBreakForm);
    for (EDualCoreMode kind :
         {EDualCoreMode::SingleCore, EDualCoreMode::SharedChannels, EDualCoreMode::SplitChannels}) {
        DualCoreMode = kind;
        CBreakDialogRules add(-1);
        add.Open();
        EXPECT_EQ(add.Controls().coresAvailable, kind == EDualCoreMode::SharedChannels)
            << static_cast<uint32_t>(kind);
        add.ClickHard(false);
        EXPECT_FALSE(add.Controls().coresAvailable);
        add.ClickHard(true);
        EXPECT_EQ(add.Controls().coresAvailable, kind == EDualCoreMode::SharedChannels)
            << static_cast<uint32_t>(kind);
    }
    DualCoreMode = EDualCoreMode::SingleCore;
}

TEST_F(BreakViewRules, SoftBreakSetupSwapsEachPair)
{
    CSoftBreakChoice both(3);
    EXPECT_TRUE(both.IsChecked(CSoftBreakChoice::CPU0_WITH_CPU1));
    EXPECT_TRUE(both.IsChecked(CSoftBreakChoice::CPU1_WITH_CPU0));
    both.Click(CSoftBreakChoice::CPU0_WITH_CPU1);  // the checked one: still a swap
    EXPECT_TRUE(both.IsChecked(CSoftBreakChoice::CPU0_ONLY));
    EXPECT_FALSE(both.IsChecked(CSoftBreakChoice::CPU0_WITH_CPU1));
    EXPECT_EQ(both.Bits(), 2u);
    both.Click(CSoftBreakChoice::CPU1_ONLY);
    EXPECT_EQ(both.Bits(), 0u);
    CSoftBreakChoice none(0);
    EXPECT_TRUE(none.IsChecked(CSoftBreakChoice::CPU0_ONLY));
    EXPECT_TRUE(none.IsChecked(CSoftBreakChoice::CPU1_ONLY));
    EXPECT_EQ(BreakSyncBits(true, false), 1u);
    EXPECT_EQ(BreakSyncBits(false, true), 2u);
}

// Rows: address, type text and state image per kind; the "[CPUn]" lead on CPUs with a break block
// per core; the menu's rules.
TEST_F(BreakViewRules, RowsAndMenu)
{
    DefineBreakChannels("a", kBreakForm);
    const int armed = Add(Hard(kRam, 2, 2));
    const int idle = Add(Hard(kRam + 0x10, 3, 1));  // no second channel: kept disarmed
    const int soft = Add(Soft(kRam + 0x20));
    const int off = Add(Soft(kRam + 0x30, false));
    EXPECT_EQ(Rows(),
              (std::vector<std::string>{"0C001000 Hard:Operand 1", "0C001010 Hard:Both 2", "0C001020 Soft 3",
                                        "0C001030 Soft 4"}));
    DualCoreMode = EDualCoreMode::SplitChannels;
    EXPECT_EQ(FormatBreakType(armed), "[CPU0]Hard:Operand");
    DualCoreMode = EDualCoreMode::SingleCore;
    std::string text;
    EXPECT_FALSE(FormatBreakLocation(kRam, text)) << "no program";
    EXPECT_TRUE(text.empty());

    SBreakMenuState menu = GetBreakMenuState(idle, 4);
    EXPECT_TRUE(menu.add && menu.setup && menu.remove && menu.removeAll && menu.source);
    EXPECT_TRUE(menu.enable);
    EXPECT_FALSE(menu.disable);
    EXPECT_FALSE(menu.softBreakSetup) << "single core";
    EXPECT_FALSE(menu.breakSyncSetup) << "single core";
    menu = GetBreakMenuState(soft, 4);
    EXPECT_FALSE(menu.enable);
    EXPECT_TRUE(menu.disable);
    menu = GetBreakMenuState(-1, 0);
    EXPECT_TRUE(menu.add);
    EXPECT_FALSE(menu.setup || menu.remove || menu.enable || menu.disable || menu.removeAll || menu.source);
    DualCoreMode = EDualCoreMode::SharedChannels;
    EXPECT_TRUE(GetBreakMenuState(-1, 0).softBreakSetup);
    DualCoreMode = EDualCoreMode::SplitChannels;
    EXPECT_TRUE(GetBreakMenuState(-1, 0).breakSyncSetup);
    DualCoreMode = EDualCoreMode::SingleCore;
    SetTargetStateBits(TS_RUNNING_CPU0);
    menu = GetBreakMenuState(off, 4);
    EXPECT_TRUE(menu.add && menu.enable);
    EXPECT_FALSE(menu.source) << "not while running";
    ClearTargetStateBits(TS_READY);
    menu = GetBreakMenuState(off, 4);
    EXPECT_FALSE(menu.add || menu.setup || menu.enable || menu.removeAll);
}

// "BreakInfo": saved and loaded back while stopped; loaded while running, the breakpoints wait
// (a save meanwhile keeps them) and are made at the next stop.
TEST_F(BreakViewRules, SessionRoundTripStoppedAndNotStopped)
{
    DefineBreakChannels("a", kBreakForm);
    Add(Hard(kRam, 2, 2));
    Add(Soft(kRam + 0x20));
    Add(Soft(kRam + 0x30, false));
    SetSoftBreakTrigger(1);
    const std::vector<std::string> before = Rows();
    SaveBreakpointsToSession();
    const std::map<std::string, std::string> saved = BreakInfoValues();
    EXPECT_EQ(saved.size(), 5u);

    // Stopped: the table is replaced at once and every window rebuilds its list.
    DeleteAllBreaks();
    journal.clear();
    LoadBreakpointsFromSession();
    EXPECT_FALSE(HasPendingSessionBreakpoints());
    EXPECT_EQ(Rows(), before);
    EXPECT_TRUE(journal.back().ends_with("break -1,4 cur 0")) << journal.back();

    // Running: nothing changes until the stop.
    DeleteAllBreaks();
    SetSoftBreakTrigger(3);
    SetTargetStateBits(TS_RUNNING_CPU0);
    LoadBreakpointsFromSession();
    EXPECT_TRUE(HasPendingSessionBreakpoints());
    EXPECT_EQ(GetBreakCount(), 0);
    EXPECT_FALSE(RestorePendingSessionBreakpoints()) << "still running";

    // A save meanwhile stores the waiting breakpoints, and a save empties the profile afterwards.
    GetProfile().Clear();
    SaveBreakpointsToSession();
    EXPECT_EQ(BreakInfoValues(), saved);
    GetProfile().Clear();

    ClearTargetStateBits(TS_RUNNING_CPU0);
    journal.clear();
    EXPECT_TRUE(RestorePendingSessionBreakpoints());
    EXPECT_FALSE(HasPendingSessionBreakpoints());
    EXPECT_EQ(Rows(), before);
    EXPECT_EQ(GetSoftBreakTrigger(), 1u);
    EXPECT_TRUE(journal.back().ends_with("break -1,4 cur 0")) << journal.back();
    EXPECT_TRUE(BreakInfoValues().empty()) << "the profile is left as it was";
    EXPECT_FALSE(RestorePendingSessionBreakpoints()) << "once only";
    SaveBreakpointsToSession();
    EXPECT_EQ(BreakInfoValues(), saved);
}

}  // namespace
