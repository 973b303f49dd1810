// The CPU definition's break lines, the channel list and its searches, the breakpoint table, and the
// assignment of hard breaks to channels checked against a brute-force search on random break sets.

#include "BreakTestSupport.h"

#include "execution/BreakCommands.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace {

using SParam = CTargetBreakHard::SParam;

// --- CPU definition lines ---------------------------------------------------------------------------

class BreakKeywordTest : public ::testing::Test {
protected:
    void SetUp() override { ResetBreakpointModules(); }
    // Besides the breakpoint state, this removes the keyword handlers and the clear hook, which
    // would otherwise keep acting on definitions loaded by later tests.
    void TearDown() override
    {
        ResetBreakpointModules();
        ResetCpuSettings();
        for (uint32_t keyword = 0; keyword < CPU_KEYWORD_COUNT; ++keyword)
            SetCpuKeywordHandler(keyword, nullptr);
        SetCpuDefinitionClearHook(nullptr);
    }
};

TEST_F(BreakKeywordTest, FormAndTypeLinesAreBounded)
{
    // The good form line has each count at its upper limit, and the bad ones raise one count by
    // one or leave one out. A type line is the channel type followed by the same six counts.
    const struct {
        bool (*parser)(CCommandBuffer&);
        const char* line;
        bool good;
    } cases[] = {
        {ParseBreakFormKeyword, "2 6 4 4 4 5", true},
        {ParseBreakFormKeyword, "3 6 4 4 4 5", false},
        {ParseBreakFormKeyword, "2 7 4 4 4 5", false},
        {ParseBreakFormKeyword, "2 6 4 4 4 6", false},
        {ParseBreakFormKeyword, "2 6 4 4 4", false},
        {ParseBreakTypeKeyword, "14 2 6 4 4 4 5", true},
        {ParseBreakTypeKeyword, "15 2 6 4 4 4 5", false},  // no such channel type
        {ParseBreakTypeKeyword, "16 2 6 4 4 4 5", false},
        {ParseBreakTypeKeyword, "0 2 6 4 4 5 5", false},
        {ParseBreakTypeKeyword, "0", false},
        {ParseSoftBreakKeyword, "0x003B 0", true},
        {ParseSoftBreakKeyword, "0x003B", false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(ParseLine(test.parser, test.line), test.good) << test.line;
    // The second count still has the value from the good line, so the rejected lines, one of them
    // with 7 there, left the form alone. Likewise only the one good type line added a support
    // type.
    EXPECT_EQ(GetBreakForm().count[1], 6u);
    EXPECT_EQ(GetSupportTypeCount(), 1u);
}

TEST_F(BreakKeywordTest, ChannelLinesNeedEveryFieldOfTheirType)
{
    // Support types are numbered by the order of their lines, so types 0, 2 and 9 become support
    // types 0, 1 and 2. The channel lines below start with that number, not with the channel type.
    ASSERT_TRUE(ParseLine(ParseBreakTypeKeyword, "0 2 0 4 4 4 4"));
    ASSERT_TRUE(ParseLine(ParseBreakTypeKeyword, "2 2 6 4 4 4 5"));
    ASSERT_TRUE(ParseLine(ParseBreakTypeKeyword, "9 2 0 4 4 4 4"));
    // After the support type number, type 0 needs 11 fields, type 2 needs 12 and type 9 needs 13.
    // Each field's value is its own position, so the expectations below show directly which field
    // went where.
    const struct {
        const char* line;
        bool good;
    } cases[] = {
        {"0 1 2 3 4 5 6 7 8 9 10 11", true},
        {"0 1 2 3 4 5 6 7 8 9 10", false},
        {"1 1 2 3 4 5 6 7 8 9 10 11 12", true},  // type 2: a second control register
        {"1 1 2 3 4 5 6 7 8 9 10 11", false},
        {"2 1 2 3 4 5 6 7 8 9 10 11 12 13", true},  // type 9: enable register, core-enable, mask
        {"2 1 2 3 4 5 6 7 8 9 10 11 12", false},
        {"3 1 2 3 4 5 6 7 8 9 10 11", false},  // no such support type
    };
    for (const auto& test : cases)
        EXPECT_EQ(ParseLine(ParseBreakUserKeyword, test.line), test.good) << test.line;
    // Rejected lines add no channel, so the three good ones are channels 0, 1 and 2 in line order.
    ASSERT_EQ(GetBreakChannelCount(), 3);
    const _CUserBreak& type9 = GetBreakChannel(2);
    EXPECT_EQ(type9.enableRegister, 6u);
    EXPECT_EQ(type9.enableBits, 7u);
    EXPECT_EQ(type9.controlRegister, 8u);
    EXPECT_EQ(type9.coreEnableRegister, 12u);
    EXPECT_EQ(type9.coreMask, 13u);
    EXPECT_EQ(GetBreakChannel(1).secondControlRegister, 9u);
    // The operations follow the channel type, 2, and not the support type number, 1.
    EXPECT_EQ(GetBreakChannel(1).ops.SetCondition, BreakChannelTypes[2].SetCondition);
}

TEST_F(BreakKeywordTest, SampleCpuDefinitionsDescribeTheirChannels)
{
    InstallBreakpointCpuKeywords();
    SetCpuDirectory(TEVRIN_SOURCE_DIR "/cpu/");
    const struct {
        const char* cpu;
        int userChannels;
        uint32_t stepType;
        bool secondStep;
        uint32_t secondStepType;
        std::vector<uint32_t> userTypes;
    } cases[] = {
        {"4Big", 2, 0, false, 0, {0, 0}},
        {"4ALittle", 2, 1, false, 0, {1, 1}},
        {"2AFpu", 2, 2, false, 0, {2, 2}},
        {"Dsp", 1, 1, false, 0, {1}},
        // Split channels: the first half CPU0's, the second CPU1's, a step channel per core.
        {"4ADual", 4, 12, true, 14, {11, 11, 13, 13}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.cpu);
        // The counts checked below are those of this definition alone, so each load must first
        // drop the channels of the one before.
        LoadCpuDefinition(test.cpu);
        EXPECT_EQ(GetBreakChannelCount(), test.userChannels);
        // A channel stores the number of its support type, and the channel type has to be looked
        // up through it.
        EXPECT_EQ(GetSupportType(GetStepChannel(0).supportType).type, test.stepType);
        // A CPU without a second step channel still answers for number 1, with an address register
        // of 0.
        EXPECT_EQ(GetStepChannel(1).addressRegister != 0, test.secondStep);
        if (test.secondStep) {
            EXPECT_EQ(GetSupportType(GetStepChannel(1).supportType).type, test.secondStepType);
        }
        std::vector<uint32_t> userTypes;
        for (int i = 0; i < GetBreakChannelCount(); ++i)
            userTypes.push_back(GetSupportType(GetBreakChannel(i).supportType).type);
        EXPECT_EQ(userTypes, test.userTypes);
        EXPECT_EQ(GetSoftBreakInstruction(), 0x003B);
    }
}

// --- Channels and the table against the simulated probe ----------------------------------------------

class BreakTableTest : public ::testing::Test {
protected:
    // There is no worker or frame here: the tests call the channel and table functions directly on
    // the simulated link.
    void SetUp() override
    {
        ResetBreakpointModules();
        link = std::make_unique<CSimLink>("sh4-big");
    }
    void TearDown() override
    {
        link.reset();
        ResetBreakpointModules();
    }

    // The defaults are those of core 0 even when a test arms the break for core 1; the core is
    // passed separately.
    static SParam Condition(uint32_t address, uint32_t access)
    {
        SParam condition;
        InitHardBreakCondition(condition, 0);
        condition.address = address;
        condition.accessKind = access;
        return condition;
    }

    // Adds and arms a hard break; -1 when no assignment exists.
    static int Arm(uint32_t address, uint32_t access, int core = 0)
    {
        const SParam condition = Condition(address, access);
        // ArmHardBreak is given no core, so what this check worked out is what it relies on. The
        // check therefore has to come directly before the add and the arming, with no other
        // assignment test in between.
        if (!CanAssignNewHardBreak(core, condition))
            return -1;
        const int index = AddHardBreakEntry(condition);
        ArmHardBreak(index);
        return index;
    }

    std::unique_ptr<CSimLink> link;
};

TEST_F(BreakTableTest, SplitChannelsServeTheirCoreOnly)
{
    // Five channels are split by whole division: two for each core, as ranges with an exclusive
    // end, and the fifth belongs to neither.
    DefineBreakChannels("aaaaa");
    DualCoreMode = EDualCoreMode::SplitChannels;
    int first, end;
    GetCoreChannelRange(0, first, end);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(end, 2);
    GetCoreChannelRange(1, first, end);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(end, 4);
    // The third break for core 1 gets -1 although channels 0 and 1 are free, because those serve
    // core 0.
    std::vector<int> cpu1;
    for (int i = 0; i < 3; ++i) {
        const int index = Arm(0x1000 + i, 1, 1);
        cpu1.push_back(index < 0 ? -1 : GetBreakChannelOrSlot(index));
    }
    EXPECT_EQ(cpu1, (std::vector<int>{2, 3, -1}));  // channel 4 is never used
    EXPECT_EQ(FindFreeBreakChannel(0), 0);
    EXPECT_FALSE(HasFreeBreakChannel(1));

    SParam condition;
    // The masks hold one bit per core: 1 for core 0, 2 for core 1, and 3 for both when the
    // channels are shared.
    EXPECT_EQ(InitHardBreakCondition(condition, 1).triggerCores, 2);
    EXPECT_EQ(InitHardBreakCondition(condition, 0).breakCores, 1);
    DualCoreMode = EDualCoreMode::SharedChannels;
    EXPECT_EQ(InitHardBreakCondition(condition, 0).triggerCores, 3);
}

TEST_F(BreakTableTest, CoreNumberFromMaskTakesEveryMask)
{
    // Only the mask with core 1's bit alone gives core 1; mask 3, with both cores, gives 0. The
    // counter is an int because an 8-bit one could never reach 256 and end the loop.
    for (int mask = 0; mask < 256; ++mask)
        EXPECT_EQ(CoreNumberFromMask(uint8_t(mask)), mask == 2 ? 1 : 0) << mask;
}

TEST_F(BreakTableTest, BreakSyncWritesTheInterCoreRegistersOnDualCoreTargets)
{
    DualCoreMode = EDualCoreMode::SplitChannels;
    ASSERT_TRUE(ParseLine(ParseBreakTypeKeyword, "0 2 0 4 4 4 5"));
    ASSERT_TRUE(ParseLine(ParseBreakStepKeyword, "0 0xFF0C0100 1 2 3 4 5 0xFF0C0118 1 0x100 0xFF0C011C 1"));
    ASSERT_TRUE(ParseLine(ParseBreakStepKeyword, "0 0xFF0C0200 1 2 3 4 5 0xFF0C0218 1 0x100 0xFF0C021C 1"));
    EXPECT_EQ(GetStepChannel(1).controlRegister, 0xFF0C0218u);
    // Empties the log, so that the exact lists below hold only the traffic of ProgramBreakSync.
    link->TakeLog();
    ProgramBreakSync(0);
    // With no sync bit set, both registers get the plain value and neither step channel is read.
    EXPECT_EQ(link->TakeLog(), (std::vector<std::string>{"W32 FC100884 30F3020", "W32 FC100880 30F3020"}));
    EXPECT_EQ(GetBreakSyncBits(), 0u);
    // Each step control register is read just before the matching write. Syncing clears one bit of
    // the plain value 30F3020: bit 16 gives 30E3020 and bit 17 gives 30D3020.
    ProgramBreakSync(3);  // neither step channel is armed: both sync
    EXPECT_EQ(GetBreakSyncBits(), 3u);
    EXPECT_EQ(link->TakeLog(),
              (std::vector<std::string>{"R32 FF0C0118", "W32 FC100884 30E3020", "R32 FF0C0218",
                                        "W32 FC100880 30D3020"}));
    // Set up through the link itself, which does not appear in the log.
    link->Write(0xFF0C0118, 4, 0x2001);  // CPU0 is stepping: its register stays plain
    ProgramBreakSync(2);
    EXPECT_EQ(link->TakeLog(),
              (std::vector<std::string>{"R32 FF0C0118", "W32 FC100884 30F3020", "W32 FC100880 30F3020"}));
    DualCoreMode = EDualCoreMode::SingleCore;
    ProgramBreakSync(1);
    EXPECT_TRUE(link->TakeLog().empty());  // a single-core target has no such registers
    // The requested bits are remembered even when no register is written.
    EXPECT_EQ(GetBreakSyncBits(), 1u);
}

TEST_F(BreakTableTest, ChannelOperationsTrackUseAndHits)
{
    DefineBreakChannels("aa");
    // Without a hit the channel search returns the channel count, here 2, while the search for a
    // hard break returns -1. Callers must test for each in its own way.
    EXPECT_EQ(FindHitChannel(), 2);
    EXPECT_EQ(FindHitHardBreak(), -1);
    const int first = Arm(0x1000, 1), second = Arm(0x2000, 2);
    EXPECT_EQ(GetBreakChannelOrSlot(first), 0);
    EXPECT_EQ(GetBreakChannelOrSlot(second), 1);
    // Simulates a hit by setting the status of channel 1, which the second break occupies.
    link->Write(GetBreakChannel(1).statusRegister, 2, 1);
    EXPECT_EQ(FindHitChannel(), 1);
    EXPECT_EQ(FindHitHardBreak(), second);
    EXPECT_EQ(IsBreakChannelAtPcCpu0(0x2000), 0u);  // type 0 keeps no address
    // Disabling releases the channel, and after that no entry is reported as hit.
    DisableBreakEntry(second);
    EXPECT_FALSE(GetBreakChannel(1).used);
    EXPECT_EQ(FindHitHardBreak(), -1);
}

TEST_F(BreakTableTest, AllChannelsArmedFailsBeforeTheSearch)
{
    DefineBreakChannels("aa");
    ASSERT_GE(Arm(0x1000, 1), 0);
    ASSERT_GE(Arm(0x2000, 1), 0);
    // Two armed breaks and the candidate make three for two channels, so no arrangement needs to
    // be tried.
    EXPECT_FALSE(CanAssignNewHardBreak(0, Condition(0x3000, 1)));
    int inUse, rows;
    GetHardBreakAssignment(inUse, rows);
    EXPECT_EQ(inUse, 0);  // the collection stopped: more armed breaks than channels
}

TEST_F(BreakTableTest, AnEntryMovesForACandidateOnlyOneChannelHolds)
{
    DefineBreakChannels("ab");  // channel 0 holds anything, channel 1 instruction fetches only
    // The fetch break would fit either channel and gets the lower one, which is the only one the
    // operand break can use.
    const int fetch = Arm(0x1000, 1);
    ASSERT_EQ(GetBreakChannelOrSlot(fetch), 0);
    // Drops the writes of the first arming, so that the front of the log is the first write of the
    // rearrangement.
    link->TakeLog();
    const int operand = Arm(0x2000, 2);
    ASSERT_GE(operand, 0);
    EXPECT_EQ(GetBreakChannelOrSlot(operand), 0);
    EXPECT_EQ(GetBreakChannelOrSlot(fetch), 1);
    const std::vector<std::string> log = link->TakeLog();
    EXPECT_EQ(log.front(), "W32 FF0C0000 2000");  // channel 0 re-programmed for the candidate ...
    EXPECT_NE(std::find(log.begin(), log.end(), "W32 FF0C0040 1000"),
              log.end());  // ... and 1 for the moved one
}

TEST_F(BreakTableTest, LookUpsAndIterationInCreationOrder)
{
    DefineBreakChannels("aa");
    SetSoftBreakPlanting(true);
    // Two soft breaks share an address with a hard one between them, so the searches must tell the
    // older from the newer.
    const int older = AddSoftBreakEntry(0x0C001000);
    const int hard = AddHardBreakEntry(Condition(0x0C002000, 1));
    const int newer = AddSoftBreakEntry(0x0C001000);
    EXPECT_EQ(FindBreakByAddress(0x0C001000), older);
    EXPECT_EQ(FindOtherBreakByAddress(0x0C001000, older), newer);
    EXPECT_EQ(FindBreakByAddress(0x0C003000), -1);

    std::vector<int> seen;
    // The iteration keeps its place inside the table module. It has to survive both the removal of
    // the entry just returned and the searches made in the loop body.
    for (int index = FirstBreakIndex(); index >= 0; index = NextBreakIndex()) {
        seen.push_back(index);
        if (index == older)
            RemoveBreakEntry(index);     // the next entry still comes
        FindBreakByAddress(0x0C001000);  // and the table's own walks leave the iteration alone
    }
    EXPECT_EQ(seen, (std::vector<int>{older, hard, newer}));
    EXPECT_EQ(GetBreakCount(), 2);
    EXPECT_TRUE(HasSoftBreakEntry());
}

TEST_F(BreakTableTest, ArmedHardEntryTurnedSoftFreesItsChannel)
{
    DefineBreakChannels("a");
    const int index = Arm(0x0C001000, 1);
    ASSERT_TRUE(IsHardBreakArmed(index));
    // The entry keeps its index and its enabled mark, but the channel must be given back, or it
    // would stay in use with no hard break on it.
    SetSoftBreakEntry(index, 0x0C002000);
    EXPECT_FALSE(IsHardBreakEntry(index));
    EXPECT_FALSE(GetBreakChannel(0).used);
    EXPECT_TRUE(IsBreakMarkedEnabled(index));
    EXPECT_EQ(GetBreakAddress(index), 0x0C002000u);
    // For a soft entry the same call returns a soft break slot, and for a hard one a channel, so
    // the result means nothing without knowing the kind.
    EXPECT_EQ(GetSoftBreakSlotAddress(GetBreakChannelOrSlot(index)), 0x0C002000u);
    EXPECT_TRUE(HasFreeBreakChannel(0));
    // the freed condition record is reused without disturbing later entries
    const int other = AddHardBreakEntry(Condition(0x0C003000, 2));
    SParam condition;
    ASSERT_TRUE(GetHardBreakCondition(condition, other));
    EXPECT_EQ(condition.address, 0x0C003000u);
    // The entry is soft now and no longer has a condition to return, even though its index is
    // still valid.
    EXPECT_FALSE(GetHardBreakCondition(condition, index));
}

// --- The assignment against brute force ---------------------------------------------------------------

// True when the conditions can be put on distinct channels that hold them (and, with split
// channels, lie in their core's half).
bool BruteForceFits(const std::vector<std::pair<SParam, int>>& breaks)
{
    const int channels = GetBreakChannelCount();
    // In each arrangement, break i goes to channel order[i]. Starting from ascending order lets
    // next_permutation visit every arrangement before it returns false.
    std::vector<int> order(static_cast<size_t>(channels));
    for (int i = 0; i < channels; ++i)
        order[static_cast<size_t>(i)] = i;
    // More breaks than channels can never fit, and order[i] below would run past the end.
    if (breaks.size() > order.size())
        return false;
    do {
        bool fits = true;
        for (size_t i = 0; i < breaks.size() && fits; ++i) {
            const int channel = order[i];
            int first, end;
            // The channel must lie in the range of the break's core as well as hold its condition.
            GetCoreChannelRange(breaks[i].second, first, end);
            fits = channel >= first && channel < end && CanChannelHold(channel, breaks[i].first);
        }
        if (fits)
            return true;
    } while (std::next_permutation(order.begin(), order.end()));
    return false;
}

TEST_F(BreakTableTest, AssignmentAgreesWithBruteForceOnRandomBreakSets)
{
    // The fixed seed makes a failure repeatable. Plain remainders are used because the standard
    // fixes the output of mt19937 but not that of its distributions.
    std::mt19937 random(20240617);
    for (int round = 0; round < 300; ++round) {
        std::string kinds;
        // At most six channels keeps the brute force to 720 arrangements for each check.
        const int channels = 1 + int(random() % 6);
        for (int i = 0; i < channels; ++i)
            kinds += random() % 2 ? 'a' : 'b';
        ClearBreakTable();
        DefineBreakChannels(kinds);
        DualCoreMode = random() % 3 == 0 ? EDualCoreMode::SplitChannels : EDualCoreMode::SingleCore;
        SCOPED_TRACE("channels " + kinds + " mode " + std::to_string(static_cast<uint32_t>(DualCoreMode)));

        std::vector<int> entries;
        for (int step = 0; step < 10; ++step) {
            // Dropping about one step in four leaves gaps among the used channels, which breaks
            // added one after another would not produce.
            if (!entries.empty() && random() % 4 == 0) {  // drop one
                const size_t which = random() % entries.size();
                RemoveBreakEntry(entries[which]);
                entries.erase(entries.begin() + long(which));
                continue;
            }
            const int core = DualCoreMode == EDualCoreMode::SplitChannels ? int(random() % 2) : 0;
            // Each step has an address of its own, from 0x1000 to 0xA000, and one of the access
            // kinds 1 to 3.
            const SParam candidate = Condition(0x1000 * uint32_t(step + 1), 1 + random() % 3);
            std::vector<std::pair<SParam, int>> wanted = {{candidate, core}};
            std::map<int, int> before;
            for (const int index : entries) {
                SParam condition;
                GetHardBreakCondition(condition, index);
                const int channel = GetBreakChannelOrSlot(index);
                // The core of an armed break is not recorded by the test, so it is derived from
                // the channel: with split channels, one at or past the start of the second half
                // belongs to core 1. This holds after a move too, as breaks stay within their
                // core's half.
                int first, end;
                GetCoreChannelRange(1, first, end);
                wanted.push_back(
                    {condition, DualCoreMode == EDualCoreMode::SplitChannels && channel >= first ? 1 : 0});
                before[index] = channel;
            }
            const bool expected = BruteForceFits(wanted);
            // Has to be asked before arming, which takes a channel and may move other breaks.
            const bool ownFreeChannel = FindChannelForCondition(core, candidate) >= 0;
            ASSERT_EQ(CanAssignNewHardBreak(core, candidate), expected) << "step " << step;
            // A refused candidate is not added, so the next step goes on with the same entries.
            if (!expected)
                continue;
            const int index = AddHardBreakEntry(candidate);
            ArmHardBreak(index);
            entries.push_back(index);

            // Every armed break sits alone on a channel that holds it; the used channels are theirs.
            std::set<int> channelsInUse;
            for (const int entry : entries) {
                const int channel = GetBreakChannelOrSlot(entry);
                ASSERT_GE(channel, 0);
                // The insertion fails when another entry already sits on this channel.
                ASSERT_TRUE(channelsInUse.insert(channel).second);
                SParam condition;
                GetHardBreakCondition(condition, entry);
                ASSERT_TRUE(CanChannelHold(channel, condition));
            }
            // Checked in both directions, so a channel left marked as used after a removal or a
            // move is caught as well.
            for (int channel = 0; channel < GetBreakChannelCount(); ++channel)
                ASSERT_EQ(GetBreakChannel(channel).used != 0, channelsInUse.count(channel) == 1) << channel;
            // Armed breaks keep their channels when the candidate has a free channel of its own.
            if (ownFreeChannel) {
                for (const auto& [entry, channel] : before)
                    ASSERT_EQ(GetBreakChannelOrSlot(entry), channel);
            }
        }
        // Leaves the table empty before the next round defines other channels, and the log is
        // emptied so that it does not grow over 300 rounds.
        DeleteAllBreakEntries();
        link->TakeLog();
    }
}

TEST_F(BreakTableTest, ArmedBreaksStayWhenTheCandidateHasAFreeChannel)
{
    // Channels 0 and 2 hold anything, 1 and 3 instruction fetches only. The operand break
    // therefore skips channel 1 and lands on 2.
    DefineBreakChannels("abab");
    const int a = Arm(0x1000, 1), b = Arm(0x2000, 2);
    ASSERT_EQ(GetBreakChannelOrSlot(a), 0);
    ASSERT_EQ(GetBreakChannelOrSlot(b), 2);
    const int c = Arm(0x3000, 1);
    EXPECT_EQ(GetBreakChannelOrSlot(c), 1);
    EXPECT_EQ(GetBreakChannelOrSlot(a), 0);
    EXPECT_EQ(GetBreakChannelOrSlot(b), 2);
    // changing b to a fetch break fits where it is; changing a to operand access needs channel 2
    EXPECT_TRUE(CanAssignChangedHardBreak(0, b, Condition(0x2000, 1)));
    // Access kind 3 needs channel 0 or 2. The change fits because the break on 0 is a fetch and
    // could move to channel 3.
    EXPECT_TRUE(CanAssignChangedHardBreak(0, c, Condition(0x3000, 3)));
    EXPECT_EQ(GetBreakChannelOrSlot(c), 1);  // a test only: nothing moved
    // Takes the last free channel, so from here on a change can succeed only by exchanging places.
    const int d = Arm(0x4000, 1);
    ASSERT_EQ(GetBreakChannelOrSlot(d), 3);
    // two operand breaks fit the two channels that hold them, a third does not
    EXPECT_TRUE(CanAssignChangedHardBreak(0, c, Condition(0x3000, 3)));
    // A fifth break cannot fit on four channels.
    EXPECT_FALSE(CanAssignNewHardBreak(0, Condition(0x5000, 1)));
}

}  // namespace
