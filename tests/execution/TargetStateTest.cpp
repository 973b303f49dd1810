/*
 * Drives the module-wide target state word and checks what is derived from it: which cores count
 * as ready, halted or running, and which may be run or broken. The fixture resets that state
 * around each test, and SetState gives the word an exact value before the predicates are read.
 * Answers about the current core also depend on the last core selection, which copies that core's
 * rule row. Further tests cover the packing of run commands, the bits an error clears, the choice
 * of run jobs and the program bits taken from registered providers.
 */
#include "execution/TargetState.h"
#include "execution/Neighbours.h"
#include "execution/RunJobs.h"
#include "probe/TargetEndian.h"

#include <gtest/gtest.h>

namespace {

// The providers are plain registered pointers, so the fixture unregisters them on both sides of a
// test.
class TargetStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetTargetState();
        SetProgramSlots(nullptr);
        SetLinuxAwareness(nullptr);
    }
    // TargetBigEndian is a global that the endian test writes, so it is put back here along with
    // the module's own state.
    void TearDown() override
    {
        ResetTargetState();
        SetProgramSlots(nullptr);
        SetLinuxAwareness(nullptr);
        TargetBigEndian = false;
    }
    // Clears every bit before setting, because setting alone would add to what an earlier row left
    // behind.
    static void SetState(uint32_t word)
    {
        ClearTargetStateBits(0xFFFFFFFF);
        SetTargetStateBits(word);
    }
};

TEST_F(TargetStateTest, PredicateTruthTable)
{
    // Holds one input, the state word and the current core, and the answer expected from each
    // predicate.
    struct Row {
        uint32_t state;
        int core;
        bool ready, halted, stopped, stoppedWithProgram, hasProgram, anyRunning, allStopped,
            allStoppedWithProgram, canRun0, canBreak0, canRun1, canBreak1;
    };
    // From 0x49E to 0x51E, CPU0 trades its halted bit 0x080 for its running bit 0x100 while CPU1
    // keeps 0x400. Where a word appears for both cores, only the current-core answers may differ;
    // the any, all and numbered-CPU answers stay the same.
    const Row rows[] = {
        // nothing set up
        {0x000, 0, false, false, false, false, false, false, false, false, false, false, false, false},
        // ready, not halted yet, CPU0 program: stopped-with-program does not need the halted bit
        {0x03A, 0, true, false, false, true, true, false, false, true, true, false, true, false},
        // linked and both cores halted, no program
        {0x49E, 0, true, true, true, false, false, false, true, false, true, false, true, false},
        {0x49E, 1, true, true, true, false, false, false, true, false, true, false, true, false},
        // CPU0 running
        {0x51E, 0, true, false, false, false, false, true, false, false, false, true, true, false},
        {0x51E, 1, true, true, true, false, false, true, false, false, false, true, true, false},
        // CPU1 running with programs on both cores
        {0xAFE, 1, true, false, false, false, true, true, false, false, true, false, false, true},
        {0xAFE, 0, true, true, true, true, true, true, false, false, true, false, false, true},
        // running bits without the ready bits
        {0x900, 0, false, false, false, false, false, true, false, false, false, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.state << " core " << row.core);
        // The current-core predicates compare the word with the rule row copied here, so each row
        // selects its core before asking.
        SetCurrentCoreState(row.core);
        SetState(row.state);
        EXPECT_EQ(IsTargetReady(), row.ready);
        EXPECT_EQ(IsCurrentCoreHalted(), row.halted);
        EXPECT_EQ(IsCurrentCoreStopped(), row.stopped);
        EXPECT_EQ(IsCurrentCoreStoppedWithProgram(), row.stoppedWithProgram);
        EXPECT_EQ(HasCurrentCoreProgram(), row.hasProgram);
        EXPECT_EQ(IsAnyCoreRunning(), row.anyRunning);
        EXPECT_EQ(AreAllCoresStopped(), row.allStopped);
        EXPECT_EQ(AreAllCoresStoppedWithProgram(), row.allStoppedWithProgram);
        EXPECT_EQ(CanRunCpu0(), row.canRun0);
        EXPECT_EQ(CanBreakCpu0(), row.canBreak0);
        EXPECT_EQ(CanRunCpu1(), row.canRun1);
        EXPECT_EQ(CanBreakCpu1(), row.canBreak1);
    }
}

TEST_F(TargetStateTest, BeforeTheFirstCoreSelectionNoCoreIsStopped)
{
    // After a reset the core number already reads 1 although no rule row has been copied, so the
    // number alone does not show that a core was selected.
    EXPECT_EQ(GetCurrentCore(), 1);
    SetState(0x49E);
    // The copied rule row is all zeros: every masked compare holds trivially except the program bit.
    EXPECT_TRUE(IsCurrentCoreStopped());
    EXPECT_FALSE(HasCurrentCoreProgram());
    SetCurrentCoreState(0);
    EXPECT_EQ(GetCurrentCore(), 0);
    // The selection moves the old number, 1, into the previous core.
    EXPECT_EQ(GetPreviousCore(), 1);
}

TEST_F(TargetStateTest, MasterRunAndBreakFollowTheMasterCoreSet)
{
    // With CPU0 running and CPU1 halted, each core allows exactly one of the two actions, so the
    // rows below show which core gave the answer.
    SetState(0x51E);  // CPU0 runs, CPU1 halted
    // One suitable core in the set is enough. For both cores, run is allowed through CPU1 and
    // break through CPU0 at the same time; an empty set allows neither.
    const struct {
        CoreSet cores;
        bool run, brk;
    } rows[] = {
        {CORE_SET_NONE, false, false},
        {CORE_SET_CPU0, false, true},
        {CORE_SET_CPU1, true, false},
        {CORE_SET_BOTH, true, true},
    };
    for (const auto& row : rows) {
        SetMasterCoreSet(row.cores);
        EXPECT_EQ(GetMasterCoreSet(), row.cores);
        EXPECT_EQ(CanMasterRun(), row.run) << row.cores;
        EXPECT_EQ(CanMasterBreak(), row.brk) << row.cores;
    }
}

TEST_F(TargetStateTest, RunCommandCodes)
{
    // A code is the operation times 16 plus the core set: run is 1, so CPU0 gives 16 + 1 = 17.
    // Break on both cores is 8 * 16 + 3 = 131.
    EXPECT_EQ(MakeRunCommandCode(RUN_OP_RUN, CORE_SET_CPU0), 17u);
    EXPECT_EQ(MakeRunCommandCode(RUN_OP_RUN, CORE_SET_CPU1), 18u);
    EXPECT_EQ(MakeRunCommandCode(RUN_OP_RUN, CORE_SET_BOTH), 19u);
    EXPECT_EQ(MakeRunCommandCode(RUN_OP_BREAK, CORE_SET_BOTH), 131u);
    EXPECT_EQ(GetRunOperation(RUN_CODE_NEW_JOB), 9u);
    EXPECT_EQ(GetRunCoreSet(RUN_CODE_NEW_JOB), CORE_SET_NONE);
    // Taking a code apart again: 83 is 5 * 16 + 3, a line step in on both cores.
    EXPECT_EQ(GetRunOperation(83), static_cast<uint32_t>(RUN_OP_LINE_STEP_IN));
    EXPECT_EQ(GetRunCoreSet(83), CORE_SET_BOTH);
    // Indexed by operation. 0 and 8 have no log text, and operation 7 uses 2033, out of numeric
    // order, so the text cannot be computed from the operation.
    const uint32_t texts[] = {0, 2030, 2031, 2032, 2034, 2035, 2037, 2033, 0};
    for (uint32_t op = 0; op < 9; ++op)
        EXPECT_EQ(GetRunOperationLogText(op), texts[op]) << op;
}

TEST_F(TargetStateTest, ErrorsClearTheirGroupOnly)
{
    // Starting from 0xFFF, link, USB and Ethernet transfer errors leave 0x226. Target errors leave
    // 0x22E, keeping bit 0x008 as well. Both groups drop the running and halted bits of both
    // cores; the last four codes clear nothing.
    const struct {
        EError code;
        uint32_t after;
    } rows[] = {
        {ERR_LINK_TRANSMIT, 0x226},  {ERR_USB_RECEIVE, 0x226},       {ERR_ETHER_RECEIVE, 0x226},
        {ERR_LINK_TIMEOUT, 0x226},   {ERR_TARGET_RESET_ASK, 0x22E},  {ERR_TARGET_RESET, 0x22E},
        {ERR_TARGET_TIMEOUT, 0x22E}, {ERR_TARGET_ERROR, 0x22E},      {ERR_LINK_ERROR, 0x22E},
        {ERR_ETHER_OPEN, 0xFFF},     {ERR_CPU_NOT_SUPPORTED, 0xFFF}, {ERR_BAD_DATA, 0xFFF},
        {ERR_CANCELLED, 0xFFF},
    };
    for (const auto& row : rows) {
        // Refilled for each row, since the error before it may have cleared bits.
        SetState(0xFFF);
        ApplyErrorToTargetState(CError(row.code));
        // TS_CONTROL_STARTED is expected in every result, even for the errors that clear nothing.
        EXPECT_EQ(GetTargetState(), row.after | TS_CONTROL_STARTED) << row.code;
    }
}

TEST_F(TargetStateTest, RunJobRowsLinuxReplacementAndStepJobs)
{
    SetCurrentCoreState(0);
    // The checks compare addresses, so they prove which job object is active and not just that two
    // jobs look alike.
    SelectRunJobRow(0);
    EXPECT_EQ(GetActiveRunJob(RUN_JOB_RUN), &RunJob);
    EXPECT_EQ(GetActiveRunJob(RUN_JOB_STEP_OVER), &CodeStepOverJob);
    EXPECT_EQ(GetActiveRunJob(RUN_JOB_STEP_IN), &CodeStepInJob);

    // Changes the mode of the current core, CPU0, and swaps its generic step-over and step-in jobs
    // at once. CPU1 keeps the code-step default.
    SetCodeStepMode(false);
    EXPECT_EQ(GetActiveRunJob(RUN_JOB_STEP_OVER), &LineStepOverJob);
    EXPECT_EQ(GetActiveRunJob(RUN_JOB_STEP_IN), &LineStepInJob);
    EXPECT_FALSE(GetCodeStepMode(0));
    EXPECT_TRUE(GetCodeStepMode(1));

    // A new row takes its step jobs along at once.
    EXPECT_FALSE(SelectRunJobRow(1));
    EXPECT_EQ(GetActiveRunJob(RUN_JOB_STEP_IN), &LineStepInJobRow1);
    // Line stepping is still on, so the new row supplies its own line-step job.
    SelectRunJobRow(3);
    EXPECT_EQ(GetActiveRunJob(RUN_JOB_RUN), &RunJobAlt);
    EXPECT_EQ(GetActiveRunJob(RUN_JOB_STEP_OVER), &LineStepOverJobAlt);

    struct CLinuxOn : ILinuxAwareness {
        bool IsLinuxModeEnabled() override { return true; }
    };
    // Static because the registered pointer is still held when the test body ends, until TearDown
    // drops it.
    static CLinuxOn linuxOn;
    SetLinuxAwareness(&linuxOn);
    // Back to code steps before the row changes, so the generic step-in below must resolve to the
    // Linux variant of the code-step job.
    SetCodeStepMode(true);
    EXPECT_TRUE(SelectRunJobRow(2));
    EXPECT_EQ(GetActiveRunJob(RUN_JOB_CODE_STEP_IN), &CodeStepInJobLinuxApp);
    EXPECT_EQ(GetActiveRunJob(RUN_JOB_STEP_OUT), &StepOutJobLinuxApp);
    EXPECT_EQ(GetActiveRunJob(RUN_JOB_STEP_IN), &CodeStepInJobLinuxApp);
}

TEST_F(TargetStateTest, ProgramBitsAndEndianMatch)
{
    // The flags are static because a local class cannot use the automatic variables of the
    // function around it.
    static bool loaded[2];
    static bool programBig;
    bool& targetBig = TargetBigEndian;  // the CPU definition's byte order
    struct CSlots : IProgramSlots {
        bool IsSlotProgramLoaded(int slot) override { return loaded[slot]; }
        bool IsProgramLoaded() override { return loaded[0]; }
        bool IsProgramBigEndian() override { return programBig; }
    };
    static CSlots programs;
    SetProgramSlots(&programs);

    // Starts with the program bit on the wrong core: the recompute has to clear CPU1's bit and set
    // CPU0's, and leave 0x09E alone.
    SetState(0x09E | TS_PROGRAM_CPU1);
    loaded[0] = true;
    loaded[1] = false;
    RecomputeProgramBits();
    EXPECT_EQ(GetTargetState(), 0x09Eu | TS_PROGRAM_CPU0);

    programBig = true;
    targetBig = false;
    EXPECT_FALSE(ProgramMatchesTargetEndian());
    targetBig = true;
    EXPECT_TRUE(ProgramMatchesTargetEndian());
    // The byte orders still disagree, big program against little target, so the match below comes
    // from having no program loaded.
    loaded[0] = false;
    targetBig = false;
    EXPECT_TRUE(ProgramMatchesTargetEndian());  // nothing loaded
}

TEST_F(TargetStateTest, ModuleDefaults)
{
    // Each eight-byte half is four 00 bytes followed by four FF bytes; the samples below look into
    // both halves.
    const uint8_t* key = GetLinkedKeyCode();
    // Both halves read as 0x00000000FFFFFFFF through the CPU settings' record layout.
    EXPECT_EQ(key[0], 0x00);
    EXPECT_EQ(key[4], 0xFF);
    EXPECT_EQ(key[8], 0x00);
    EXPECT_EQ(key[15], 0xFF);
    EXPECT_TRUE(GetCommandFileBeforeDownload(0));
    EXPECT_TRUE(GetCommandFileBeforeDownload(1));
    EXPECT_EQ(GetMasterCoreSet(), CORE_SET_BOTH);
    EXPECT_EQ(GetBreakCauseMessage(3), 2042u);
    EXPECT_EQ(GetBreakCauseMessage(8), 2048u);
    // Replaces the message for cause 8, whose default was 2048.
    SetSynchronizedBreakMessage(2047);
    EXPECT_EQ(GetBreakCauseMessage(8), 2047u);
    // Both masks get non-empty values first; otherwise the checks after the link clear would pass
    // without it doing anything.
    SetFreeRunCoreMask(CORE_SET_BOTH);
    SetLastSentFreeRunCoreMask(CORE_SET_CPU0);
    ClearTargetStateForLink(TS_LINK_CLEAR);
    EXPECT_EQ(GetFreeRunCoreMask(), CORE_SET_NONE);
    EXPECT_EQ(GetLastSentFreeRunCoreMask(), CORE_SET_NONE);
}

}  // namespace
