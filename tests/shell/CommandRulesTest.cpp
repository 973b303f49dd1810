// The enable and check matrix of the main window's commands, in its three columns, over every
// combination of the state word's bits that the predicates read, both current cores, every master
// core set, the soft-break action, the Linux and shared-program settings and what the window knows
// (caret address, command file on disk, active window). The expectation is written from the bits
// themselves, so the predicates' reading of the word is checked along with the matrix.

#include "shell/core/CommandRules.h"
#include "execution/TargetState.h"
#include "shell/CommandState.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace {

// The facts the expectation is written over.
struct SFacts {
    // The same word is handed to the target state under test, so the expectation and the
    // predicates start from identical bits.
    uint32_t word;
    int core;
    int masterCoreSet;
    // The order is part of the contract: the matrix test fills this struct by position, flag 0
    // into softBreakAction up to flag 8 into cpu1Active.
    bool softBreakAction, linux_, kernelTaskList, canControl, shared, caret, commandFile, cpu0Active,
        cpu1Active;

    // Compares the masked value instead of testing it for non-zero, because all three bits are
    // required: 0x018 has two of them and is not ready.
    bool Ready() const { return (word & 0x01A) == 0x01A; }
    bool Halted(int c) const { return word & (c == 0 ? 0x080 : 0x400); }
    bool Running(int c) const { return word & (c == 0 ? 0x100 : 0x800); }
    bool Program(int c) const { return word & (c == 0 ? 0x020 : 0x200); }
    // Halted and running are separate bits and the test also sets both at once, so both are asked.
    // For core 0, 0x09A is stopped, while 0x19A is not, because the running bit wins.
    bool Stopped() const { return Ready() && Halted(core) && !Running(core); }
    // The halted bit plays no part here: 0x03A on core 0 passes this test although Stopped() is
    // false for it.
    bool StoppedWithProgram() const { return Ready() && Program(core) && !Running(core); }
    bool AnyRunning() const { return Running(0) || Running(1); }
    // Reads the halted bit of core 0 whatever the current core is, but the running bits of both:
    // 0x09A passes without core 1's halted bit 0x400, and 0x89A fails because core 1 runs.
    bool AllStopped() const { return Ready() && Halted(0) && !AnyRunning(); }
    bool AllStoppedWithProgram() const { return Ready() && Program(0) && !AnyRunning(); }
    // Needs no halted bit, so a ready core with neither bit set counts as able to run.
    bool CanRun(int c) const { return Ready() && !Running(c); }
    bool CanBreak(int c) const { return Ready() && Running(c); }
    bool MasterRun() const
    {
        // Set 3 falls to the last branch, where one idle core is enough. With word 0x11A core 0
        // runs and core 1 does not: set 1 gives false, sets 2 and 3 give true.
        return masterCoreSet == 1 ? CanRun(0) : masterCoreSet == 2 ? CanRun(1) : CanRun(0) || CanRun(1);
    }
    bool MasterBreak() const
    {
        // Mirrors MasterRun(), so for 0x11A sets 1 and 3 give true and set 2 gives false. With set
        // 3, run and break can therefore be enabled together.
        return masterCoreSet == 1 ? CanBreak(0)
            : masterCoreSet == 2  ? CanBreak(1)
                                  : CanBreak(0) || CanBreak(1);
    }
};

using Test3 = std::function<bool(const SFacts&)>;
// One row of the matrix. The tests are functions of the facts, so a row is built once and
// evaluated anew for every state.
struct SExpected {
    // A column that must stay disabled has to be given kNever; leaving it as {} would make it
    // follow the single-core test.
    Test3 single{}, cpu0{}, cpu1{};  // an empty cpu0 or cpu1 test is the single-core one
    // An empty function stands for ECheck::None. The mark does not depend on the column, unlike
    // the enabling.
    std::function<ECheck(const SFacts&)> check{};
};

ECheck On(bool on) { return on ? ECheck::On : ECheck::Off; }
const Test3 kAlways = [](const SFacts&) { return true; };
const Test3 kNever = [](const SFacts&) { return false; };

// Builds the rows keyed by command number. Assigning the same number twice would silently replace
// the earlier row, and a command without a row is not visited by the matrix test.
std::map<uint32_t, SExpected> ExpectedMatrix()
{
    std::map<uint32_t, SExpected> m;
    const auto stopped = [](const SFacts& f) { return f.Stopped(); };
    const auto allStopped = [](const SFacts& f) { return f.AllStopped(); };
    const auto allStoppedNotShared = [](const SFacts& f) { return f.AllStopped() && !f.shared; };
    // Does not ask for readiness, so these commands are expected to be enabled for word 0, with no
    // target at all.
    const auto notRunning = [](const SFacts& f) { return !f.AnyRunning(); };
    const auto companion = [](const SFacts& f) { return f.AllStoppedWithProgram() && !f.linux_; };
    // Expects just the marker value, since the facts do not include whether a pane or toolbar is
    // shown.
    const auto visibility = [](const SFacts&) { return ECheck::Visibility; };
    // File
    m[32781] = {[](const SFacts& f) { return f.Stopped() && !f.linux_; }, allStopped, allStoppedNotShared};
    // The kernel task list matters only in Linux mode; without Linux the first half of the
    // condition already decides.
    m[32782] = {[](const SFacts& f) { return f.Stopped() && (!f.linux_ || f.kernelTaskList); }, allStopped,
                allStoppedNotShared};
    m[32785] = {companion, {}, kNever};
    m[32799] = {companion, {}, kNever};
    // The CPU0 column inherits the single-core test, which follows the current core: with core 1
    // current, even that column is judged by core 1's bits.
    m[33046] = {stopped, {}, kNever};
    m[33045] = {stopped, {}, kNever};
    m[32783] = {notRunning, {}, kNever};
    m[32784] = {stopped, {}, kNever};
    m[57665] = {kAlways, {}, kNever};
    // Setup
    m[32786] = {stopped};
    // The Linux setting blocks the single-core column only; the CPU0 column asks instead that
    // neither core runs.
    m[32787] = {[](const SFacts& f) { return f.StoppedWithProgram() && !f.linux_; },
                [](const SFacts& f) { return f.AllStoppedWithProgram(); }, kNever};
    m[32788] = {[](const SFacts& f) { return f.Stopped() && !f.linux_; }, allStopped, allStopped};
    m[33152] = {[](const SFacts& f) { return f.linux_ && f.Stopped(); }};
    m[32789] = {notRunning, {}, kNever};
    m[32798] = {kAlways, {}, kNever};
    m[32790] = {stopped, allStopped, kNever};
    // Execution
    m[32791] = {stopped, [](const SFacts& f) { return f.CanRun(0); },
                [](const SFacts& f) { return f.CanRun(1); }};
    // The single-core test does not require readiness: word 0x100 with canControl set enables it,
    // while the CPU0 column refuses the same word through CanBreak(0).
    m[32792] = {[](const SFacts& f) { return f.AnyRunning() && f.canControl; },
                [](const SFacts& f) { return f.CanBreak(0); }, [](const SFacts& f) { return f.CanBreak(1); }};
    for (uint32_t step : {32793u, 32794u, 32795u})  // Step Out is always allowed by the call stack
        m[step] = {[](const SFacts& f) { return f.Stopped() && f.canControl; },
                   [](const SFacts& f) { return f.CanRun(0); }, [](const SFacts& f) { return f.CanRun(1); }};
    // No running bit is consulted, so the command stays enabled while the core runs, as the last
    // test in this file also expects.
    m[32796] = {[](const SFacts& f) { return f.Ready() && f.caret && f.canControl; },
                [](const SFacts& f) { return f.Ready() && f.caret; },
                [](const SFacts& f) { return f.Ready() && f.caret; }};
    // The counterpart of 33024 below: this one serves the single-core column and that one the
    // two-core columns, so a column never has both enabled.
    m[32797] = {[](const SFacts& f) { return f.Ready(); }, kNever, kNever};
    // View: panes, toolbars, status bar, font
    for (uint32_t pane : {32802u, 32804u, 32803u, 32806u, 32807u, 32809u, 32808u, 33037u})
        m[pane] = {kAlways, {}, {}, visibility};
    for (uint32_t memory = 32814; memory <= 32821; ++memory)
        m[memory] = {kAlways, {}, {}, visibility};
    for (uint32_t toolBar : {32810u, 32811u, 32812u, 59393u})
        m[toolBar] = {kAlways, {}, {}, visibility};
    m[32813] = {kAlways};
    // Help
    m[57664] = {kAlways};
    m[32947] = {kAlways};
    // Master Control: the reset, run, break and steps act only on a CPU with two cores.
    const Test3 ready = [](const SFacts& f) { return f.Ready(); };
    m[33024] = {kNever, ready, ready};
    const Test3 masterRun = [](const SFacts& f) { return f.MasterRun(); };
    for (uint32_t run : {33025u, 33027u, 33028u})
        m[run] = {kNever, masterRun, masterRun};
    const Test3 masterBreak = [](const SFacts& f) { return f.MasterBreak(); };
    m[33026] = {kNever, masterBreak, masterBreak};
    // The master set runs from 1 to 3, so exactly one of this row and the next two is expected to
    // be checked in a given state.
    m[33029] = {kAlways, {}, {}, [](const SFacts& f) { return On(f.masterCoreSet == 1); }};
    m[33030] = {kAlways, {}, {}, [](const SFacts& f) { return On(f.masterCoreSet == 2); }};
    m[33031] = {kAlways, {}, {}, [](const SFacts& f) { return On(f.masterCoreSet == 3); }};
    // Unlike the master set, the two window flags vary independently, so both marks or neither may
    // be expected.
    m[33032] = {kAlways, {}, {}, [](const SFacts& f) { return On(f.cpu0Active); }};
    m[33033] = {kAlways, {}, {}, [](const SFacts& f) { return On(f.cpu1Active); }};
    // Without a menu item
    m[33034] = {allStopped, {}, {}, [](const SFacts& f) { return On(f.softBreakAction); }};
    m[33047] = {[](const SFacts& f) { return f.AllStoppedWithProgram(); }, {}, kNever};
    m[33048] = {[](const SFacts& f) { return f.Stopped() && f.commandFile; }};
    for (uint32_t key = 32933; key <= 32940; ++key)
        m[key] = {kAlways};
    for (uint32_t other : {57600u, 57680u, 57681u, 32770u})
        m[other] = {kAlways};
    return m;
}

class CommandRulesTest : public ::testing::Test {
protected:
    // The target state is reached through free functions and outlives a test, so it is reset here;
    // this also runs when the matrix test returns early.
    void TearDown() override { ResetTargetState(); }
};

// Runs 3 ready choices, 64 patterns, 2 cores, 3 master sets and 512 flag values, which makes
// 589,824 states, each tried on every row in three columns.
TEST_F(CommandRulesTest, EveryCommandInEveryColumnOverEveryDistinguishedState)
{
    const std::map<uint32_t, SExpected> expected = ExpectedMatrix();
    // The bits the predicates read: the three ready bits (all, none, and two of three), and each
    // core's program, halted and running bit. The others (control started, link open, command
    // file done) are set in every other word to show they change nothing.
    const uint32_t readyChoices[] = {0x000, 0x01A, 0x018};
    const uint32_t coreBits[] = {0x020, 0x080, 0x100, 0x200, 0x400, 0x800};
    long checked = 0;
    for (uint32_t ready : readyChoices) {
        for (uint32_t pattern = 0; pattern < 64; ++pattern) {
            // For example, ready 0x01A with pattern 5 picks 0x020 and 0x100 from coreBits and,
            // being odd, adds 0x045, giving 0x17F.
            uint32_t word = ready | ((pattern & 1) ? 0x045 : 0);
            for (int bit = 0; bit < 6; ++bit)
                if (pattern & (1u << bit))
                    word |= coreBits[bit];
            for (int core = 0; core < 2; ++core) {
                for (int master = 1; master <= 3; ++master) {
                    ResetTargetState();
                    SetTargetStateBits(word);
                    SetCurrentCoreState(core);
                    SetMasterCoreSet(static_cast<CoreSet>(master));
                    SCommandState target;
                    // Read once per target state; the flag loop then works on copies, so its 512
                    // rounds need not set the target state again.
                    ReadTargetCommandState(&target);
                    // Nine flags give 512 values. A further fact needs a larger bound here,
                    // another flag() in the initializer and its own assignment to the state below.
                    for (unsigned flags = 0; flags < 512; ++flags) {
                        const auto flag = [flags](int n) { return ((flags >> n) & 1) != 0; };
                        const SFacts facts{word,    core,    master,  flag(0), flag(1), flag(2),
                                           flag(3), flag(4), flag(5), flag(6), flag(7), flag(8)};
                        SCommandState state = target;
                        state.softBreakAction = facts.softBreakAction;
                        state.linuxMode = facts.linux_;
                        state.kernelTaskList = facts.kernelTaskList;
                        state.canControlApplication = facts.canControl;
                        state.sharedProgram = facts.shared;
                        state.caretAddress = facts.caret;
                        state.commandFileExists = facts.commandFile;
                        state.cpu0WindowActive = facts.cpu0Active;
                        state.cpu1WindowActive = facts.cpu1Active;
                        for (const auto& [command, row] : expected) {
                            for (ECommandColumn column :
                                 {ECommandColumn::SingleCore, ECommandColumn::Cpu0OfTwo,
                                  ECommandColumn::Cpu1OfTwo}) {
                                // The conversion of std::function to bool tells whether a column
                                // has its own test.
                                const Test3& test = column == ECommandColumn::Cpu0OfTwo && row.cpu0 ? row.cpu0
                                    : column == ECommandColumn::Cpu1OfTwo && row.cpu1               ? row.cpu1
                                                                                      : row.single;
                                const SCommandUpdate update = GetCommandUpdate(command, column, state);
                                const ECheck check = row.check ? row.check(facts) : ECheck::None;
                                // A row also demands that the command is known, so a number the
                                // window has dropped fails even where it would be disabled anyway.
                                if (!update.known || update.enabled != test(facts) || update.check != check) {
                                    ADD_FAILURE()
                                        << "command " << command << " column " << static_cast<int>(column)
                                        << " word " << std::hex << word << std::dec << " core " << core
                                        << " master " << master << " flags " << flags << ": enabled "
                                        << update.enabled << " check " << static_cast<int>(update.check);
                                    // Leaves the whole test at the first mismatch, as one wrong
                                    // rule would otherwise report a failure for a great many
                                    // states.
                                    return;
                                }
                                ++checked;
                            }
                        }
                    }
                }
            }
        }
    }
    // Without this, an empty matrix would pass without comparing anything.
    EXPECT_GT(checked, 0);
}

// The commands the window does not know are left to the focused pane (edit commands) or ignored.
TEST_F(CommandRulesTest, EditCommandsAreNotTheWindowsToDecide)
{
    // Only the known flag is examined; 0 stands in the list as a number that belongs to no row.
    for (uint32_t command : {57634u, 57635u, 57637u, 57642u, 57643u, 32801u, 0u})
        EXPECT_FALSE(GetCommandUpdate(command, ECommandColumn::SingleCore, SCommandState{}).known) << command;
}

// While the core runs, the single-core window keeps only these commands enabled.
TEST_F(CommandRulesTest, WhileTheCoreRunsOnlyTheRunningCommandsStayEnabled)
{
    ResetTargetState();
    SetTargetStateBits(TS_READY | TS_PROGRAM_CPU0 | TS_RUNNING_CPU0);
    SetCurrentCoreState(0);
    SCommandState state;
    ReadTargetCommandState(&state);
    // Without a caret address 32796 would be disabled and missing from the expected text.
    state.caretAddress = true;
    std::string enabled;
    // The enabled numbers are collected in the order of this list, so reordering it changes the
    // text compared below.
    for (uint32_t command : {32781u, 32782u, 32785u, 32799u, 33046u, 33045u, 32783u, 32784u, 57665u, 32786u,
                             32787u, 32788u, 33152u, 32789u, 32798u, 32790u, 32791u, 32792u, 32793u, 32794u,
                             32795u, 32796u, 32797u, 32813u, 57664u, 32947u, 33047u, 33048u})
        if (GetCommandUpdate(command, ECommandColumn::SingleCore, state).enabled)
            enabled += std::to_string(command) + " ";
    // Exit, Ether, Break, Run to Cursor, Reset, All View Font, About, Home Page.
    EXPECT_EQ(enabled, "57665 32798 32792 32796 32797 32813 57664 32947 ");
}

}  // namespace
