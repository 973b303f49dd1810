// Every operation of every break channel type against the simulated probe: the requests it sends
// (the probe's request log) are the register programs of the type, and conditions read back as
// they were written as far as the type keeps them.

#include "BreakTestSupport.h"

#include <gtest/gtest.h>

namespace {

using SParam = CTargetBreakHard::SParam;

// Register addresses handed to each test channel. They differ from one another, so a logged
// request shows which of the channel's registers an operation used. The CPU sync and status
// registers are not here because the operations reach them through their own constants.
constexpr uint32_t kAddress = 0xFF0C0000, kAsid = 0xFF0C0004, kMask = 0xFF0C0008, kData = 0xFF0C000C,
                   kDataMask = 0xFF0C0010, kCondition = 0xFF0C0014, kEnable = 0xFF0C0018,
                   kControl = 0xFF0C001C, kControl2 = 0xFF0C0020, kStatus = 0xFF0C0024,
                   kCoreEnable = 0xFF0C0028;

// Labels that TakeLog puts in place of raw addresses, so a longword write of 0x0F to kMask is
// compared as "W32 mask F". The expected programs below depend on this exact spelling: a renamed
// label must be renamed in every row.
const std::map<uint32_t, std::string> kNames = {
    {kAddress, "addr"},
    {kAsid, "asid"},
    {kMask, "mask"},
    {kData, "data"},
    {kDataMask, "dmask"},
    {kCondition, "cond"},
    {kEnable, "enable"},
    {kControl, "control"},
    {kControl2, "control2"},
    {kStatus, "status"},
    {kCoreEnable, "coreEnable"},
    {kBreakSyncRegisterCpu0, "R0"},
    {kBreakSyncRegisterCpu1, "R1"},
    {kBreakStatusRegisterCpu0, "status0"},
    {kBreakStatusRegisterCpu1, "status1"},
};

// An operand-access write of a longword, with every field set.
SParam TestCondition()
{
    // The values are chosen to be told apart in the encoded condition. For type 0 they pack into
    // 0xAB, binary 10 10 10 11: option1 2 in bits 7-6, the access and cycle kinds, both 2, in the
    // next two pairs, and operandSize 3 in bits 1-0. Changing a field here changes the expected
    // programs and the literal condition values of several tests.
    SParam c;
    c.address = 0x1000;
    c.asid = 0x12;
    c.addressMask = 0x0F;
    c.maskSelector = 2;
    c.data = 0xAB;
    c.dataMask = 0xFF00;
    c.option1 = 2;
    c.accessKind = 2;
    c.cycleKind = 2;
    c.operandSize = 3;
    c.triggerCores = 1;
    c.breakCores = 3;
    return c;
}

// Fixture that registers the support types and owns the simulated link. The channel operations
// take no link argument, yet their requests land in this link's log, so it has to exist before a
// test calls any of them.
class BreakChannelTypesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registered support types outlive a single test, so each test starts by dropping what an
        // earlier one left. The loop then registers the types in ascending order from 0, which
        // lets Channel use the same number as supportType and as index into BreakChannelTypes.
        ResetBreakpointModules();
        // One support type per channel type, every option with its full count.
        for (uint32_t type = 0; type < kBreakChannelTypeCount; ++type)
            ASSERT_TRUE(ParseLine(ParseBreakTypeKeyword, (std::to_string(type) + " 2 6 4 4 4 5").c_str()));
        // Created after the support types are parsed. If an assertion above fails, SetUp returns
        // early and link stays null, which the reset in TearDown tolerates. The big-endian target
        // matters to the hit status test, where a 16-bit read sees the upper half of a longword.
        link = std::make_unique<CSimLink>("sh4-big");
    }
    void TearDown() override
    {
        // The link goes first, while the module state is still in place, mirroring the order of
        // SetUp.
        link.reset();
        ResetBreakpointModules();
    }

    // Builds a channel with every register and bit field filled, whatever the type needs. A type
    // that touches a register outside its program is therefore caught by the log comparison.
    // Nothing is sent to the probe here; the first requests come from the operation a test calls.
    static _CUserBreak Channel(uint32_t type)
    {
        _CUserBreak channel;
        channel.supportType = type;
        channel.ops = BreakChannelTypes[type];
        channel.addressRegister = kAddress;
        channel.asidRegister = kAsid;
        channel.maskRegister = kMask;
        channel.dataRegister = kData;
        channel.dataMaskRegister = kDataMask;
        channel.conditionRegister = kCondition;
        channel.enableRegister = kEnable;
        channel.controlRegister = kControl;
        channel.secondControlRegister = kControl2;
        channel.statusRegister = kStatus;
        channel.coreEnableRegister = kCoreEnable;
        // Each group of bits shows up in the log as an OR with the value and an AND with its
        // complement: enableBits gives "OR32 enable 30003" and "AND32 enable FFFCFFFC", and
        // stepBits gives "OR16 control 100" and "AND16 control FEFF", or FFFFFEFF for a 32-bit
        // register.
        channel.enableBits = 0x00030003;
        channel.controlBits = 0x0001;
        channel.stepBits = 0x0100;
        channel.hitMask = 0x0001;
        // Both cores. Type 10 writes this value to coreEnable in Init, while its Enable writes 1
        // after the test condition, whose triggerCores is 1.
        channel.coreMask = 3;
        return channel;
    }

    // Taking the log also empties it, so each call returns just the requests sent since the
    // previous one. A test that skips a call would find the earlier requests mixed into its next
    // comparison.
    std::vector<std::string> Log() { return link->TakeLog(kNames); }

    std::unique_ptr<CSimLink> link;
};

using Lines = std::vector<std::string>;

// The expected requests of the operations, run in this order on one channel of the type:
// Init, SetStepAddress(0x2000), DisableStep, StepAnyAddress, DisarmStep, SetCondition(test
// condition), Enable, Disable, IsHit, ReadCondition.
struct STypeProgram {
    // Selects the operations through Channel and labels the failure trace; the row's position in
    // the table is not used for lookup.
    uint32_t type;
    Lines init, stepAddress, disableStep, stepAny, disarmStep, setCondition, enable, disable, isHit, read;
};

// Shared by types that keep address, mask and data in registers. No condition register is read:
// these types rebuild the condition fields from the channel's stored conditionValue.
const Lines kRead4 = {"R32 addr", "R32 mask", "R32 data", "R32 dmask"};

// An empty list demands that the operation sends nothing, as for the step operations of types 3,
// 6, 9, 11 and 13. For types 0 to 3 and 8, SetCondition only stores the encoded condition and
// Enable writes it, so "cond" appears under enable. Type 5 holds back the address instead: Enable
// writes 1000 and Disable parks the register at FFFFFFFF. StepAnyAddress matches everywhere by
// setting the mask to all ones; type 2 has a byte-wide mask code and uses 7.
const STypeProgram kPrograms[] = {
    {0,
     {"W32 mask 0", "OR16 control 1", "AND16 control FEFF"},
     {"W32 addr 2000", "W16 cond 54"},
     {"W16 cond 0"},
     {"W32 mask FFFFFFFF", "W16 cond 54", "OR16 control 100"},
     {"W32 mask 0", "AND16 control FEFF"},
     {"W32 addr 1000", "W32 mask F", "W32 data AB", "W32 dmask FF00", "OR16 control 1"},
     {"W16 cond AB"},
     {"W16 cond 0"},
     {"R16 status"},
     kRead4},
    {1,
     {"W8 asid 0", "W32 mask 0", "OR32 control 1", "AND32 control FFFFFEFF"},
     {"W32 addr 2000", "W16 cond 54"},
     {"W16 cond 0"},
     {"W32 mask FFFFFFFF", "W16 cond 54", "OR32 control 100"},
     {"W32 mask 0", "AND32 control FFFFFEFF"},
     {"W32 addr 1000", "W8 asid 12", "W32 mask F", "W32 data AB", "W32 dmask FF00", "OR32 control 1"},
     {"W16 cond AB"},
     {"W16 cond 0"},
     {"R32 status"},
     {"R32 addr", "R8 asid", "R32 mask", "R32 data", "R32 dmask"}},
    {2,
     {"W8 asid 0", "W8 mask 4", "OR16 control 1", "AND16 control2 FEFF"},
     {"W32 addr 2000", "W16 cond 14"},
     {"W16 cond 0"},
     {"W8 mask 7", "W16 cond 14", "OR16 control2 100"},
     {"W8 mask 4", "AND16 control2 FEFF"},
     {"W32 addr 1000", "W8 asid 12", "W8 mask 2", "W32 data AB", "W32 dmask FF00", "OR16 control 1"},
     {"W16 cond 2B"},
     {"W16 cond 0"},
     {"R16 status"},
     {"R32 addr", "R8 asid", "R8 mask", "R32 data", "R32 dmask"}},
    {3,
     {},
     {},
     {},
     {},
     {},
     {"W32 addr 1000", "W32 mask F", "W32 data AB", "W32 dmask FF00", "OR32 enable 30003"},
     {"W16 cond 6B"},
     {"W16 cond 0"},
     {"R32 status"},
     kRead4},
    {4,
     {},
     {"W32 addr 2000", "OR32 enable 30003"},
     {"AND32 enable FFFCFFFC"},
     {"W32 mask FFFFFFFF", "OR32 control 100", "OR32 enable 30003"},
     {"W32 mask 0", "AND32 control FFFFFEFF"},
     {"W32 addr 1000"},
     {"OR32 enable 30003"},
     {"AND32 enable FFFCFFFC"},
     {"R16 status"},
     {"R32 addr"}},
    {5,
     {},
     {"W32 addr 2000", "OR32 enable 30003"},
     {"AND32 enable FFFCFFFC"},
     {"W32 mask FFFFFFFF", "OR32 control 100", "OR32 enable 30003"},
     {"W32 addr FFFFFFFF", "W32 mask 0", "AND32 control FFFFFEFF"},
     {"OR32 enable 30003"},
     {"W32 addr 1000"},
     {"W32 addr FFFFFFFF"},
     {"R32 status"},
     {"R32 addr"}},
    {6,
     {},
     {},
     {},
     {},
     {},
     {"W32 addr 1000", "W32 mask F", "W32 cond 3025"},
     {"W32 control 2001"},
     {"W32 control 2000"},
     {"R32 status"},
     {"R32 addr", "R32 mask", "R32 cond"}},
    {7,
     {"W32 cond 1"},
     {"W32 addr 2000", "W32 control 2001"},
     {"W32 control 2000"},
     {"W32 mask FFFFFFFF", "W32 control 2003"},
     {"W32 mask 0", "W32 control 2000"},
     {"W32 addr 1000", "W32 cond 1"},
     {"W32 control 2001"},
     {"W32 control 2000"},
     {"R32 status"},
     {"R32 addr"}},
    {8,
     {"W32 mask 0", "OR32 control 1", "AND32 control FFFFFEFF"},
     {"W32 addr 2000", "W16 cond 54"},
     {"W16 cond 0"},
     {"W32 mask FFFFFFFF", "W16 cond 54", "OR32 control 100"},
     {"W32 mask 0", "AND32 control FFFFFEFF"},
     {"W32 addr 1000", "W32 mask F", "W32 data AB", "W32 dmask FF00", "OR32 control 1"},
     {"W16 cond AB"},
     {"W16 cond 0"},
     {"R32 status"},
     kRead4},
    {9,
     {},
     {},
     {},
     {},
     {},
     {"W32 addr 1000", "W32 mask F", "W32 data AB", "W32 dmask FF00", "W16 cond 6B",
      "ANDOR32 enable FFFCFFFC 30003", "W16 coreEnable 0"},
     {"W16 coreEnable 1"},
     {"W16 coreEnable 0"},
     {"R32 status0"},
     kRead4},
    {10,
     {"W32 mask FFFFFFFF", "OR32 control 100", "OR32 enable 30003", "W16 coreEnable 3"},
     {"W32 addr 2000", "OR32 enable 30003"},
     {"AND32 enable FFFCFFFC"},
     {"W32 mask FFFFFFFF", "OR32 control 100", "OR32 enable 30003"},
     {"W32 addr FFFFFFFF", "W32 mask 0", "AND32 control FFFFFEFF"},
     {"W32 addr 1000", "ANDOR32 enable FFFCFFFC 30003"},
     {"W16 coreEnable 1"},
     {"W16 coreEnable 0"},
     {"R32 status0"},
     {"R32 addr"}},
    {11,
     {},
     {},
     {},
     {},
     {},
     {"W32 addr 1000", "W32 mask F", "W32 cond 3025"},
     {"W32 control 2001"},
     {"W32 control 2000"},
     {"R32 status"},
     {"R32 addr", "R32 mask", "R32 cond"}},
    {12,
     {"W32 mask FFFFFFFF", "W32 control 2003", "W32 R0 30F3020", "W32 cond 1"},
     {"W32 addr 2000", "W32 control 2001", "W32 R0 30F3020"},
     {"W32 control 2000"},
     {"W32 mask FFFFFFFF", "W32 control 2003", "W32 R0 30F3020"},
     {"W32 mask 0", "W32 control 2000"},
     {"W32 addr 1000", "W32 cond 1"},
     {"W32 control 2001"},
     {"W32 control 2000"},
     {"R32 status"},
     {"R32 addr"}},
    {13,
     {},
     {},
     {},
     {},
     {},
     {"W32 addr 1000", "W32 mask F", "W32 cond 3025"},
     {"W32 control 2001"},
     {"W32 control 2000"},
     {},  // the hit status belongs to CPU0 here
     {"R32 addr", "R32 mask", "R32 cond"}},
    {14,
     {"W32 mask FFFFFFFF", "W32 control 2003", "W32 R1 30F3020", "W32 cond 1"},
     {"W32 addr 2000", "W32 control 2001", "W32 R1 30F3020"},
     {"W32 control 2000"},
     {"W32 mask FFFFFFFF", "W32 control 2003", "W32 R1 30F3020"},
     {"W32 mask 0", "W32 control 2000"},
     {"W32 addr 1000", "W32 cond 1"},
     {"W32 control 2001"},
     {"W32 control 2000"},
     {},
     {"R32 addr"}},
};

// Runs the ten operations on one channel per type and compares the log after each. The operations
// share the channel's state, so their order is part of the expectation: Enable of type 0 writes AB
// only because SetCondition stored it before.
TEST_F(BreakChannelTypesTest, EveryOperationWritesItsTypesRegisterProgram)
{
    // A channel type added without a row would otherwise go untested in silence.
    ASSERT_EQ(std::size(kPrograms), kBreakChannelTypeCount);
    for (const STypeProgram& program : kPrograms) {
        SCOPED_TRACE("type " + std::to_string(program.type));
        _CUserBreak channel = Channel(program.type);
        // A reference into the channel itself, so it stays valid only as long as this loop pass.
        const BreakChannelOps& ops = channel.ops;
        ops.Init(channel);
        EXPECT_EQ(Log(), program.init) << "Init";
        ops.SetStepAddress(channel, 0x2000);
        EXPECT_EQ(Log(), program.stepAddress) << "SetStepAddress";
        ops.DisableStep(channel);
        EXPECT_EQ(Log(), program.disableStep) << "DisableStep";
        ops.StepAnyAddress(channel);
        EXPECT_EQ(Log(), program.stepAny) << "StepAnyAddress";
        ops.DisarmStep(channel);
        EXPECT_EQ(Log(), program.disarmStep) << "DisarmStep";
        ops.SetCondition(channel, TestCondition());
        EXPECT_EQ(Log(), program.setCondition) << "SetCondition";
        ops.Enable(channel);
        EXPECT_EQ(Log(), program.enable) << "Enable";
        ops.Disable(channel);
        EXPECT_EQ(Log(), program.disable) << "Disable";
        // Only the request counts here; the returned hit state is checked in
        // HitStatusFollowsTheStatusBitAndTheCore.
        ops.IsHit(channel);
        EXPECT_EQ(Log(), program.isHit) << "IsHit";
        SParam read;
        ops.ReadCondition(channel, read);
        EXPECT_EQ(Log(), program.read) << "ReadCondition";
    }
}

// CanHold must reject a condition that the type would otherwise lose silently. The address-only
// types read back nothing but the address, so they have no place for an access kind.
TEST_F(BreakChannelTypesTest, AddressOnlyTypesRefuseOperandAccess)
{
    for (uint32_t type = 0; type < kBreakChannelTypeCount; ++type) {
        const bool addressOnly =
            type == 4 || type == 5 || type == 7 || type == 10 || type == 12 || type == 14;
        const _CUserBreak channel = Channel(type);
        for (uint32_t access = 0; access < 4; ++access) {
            SParam condition = TestCondition();
            condition.accessKind = access;
            // Access kinds 2 and 3 are the operand accesses. Kinds 0 and 1 must be accepted by
            // every type, which also catches a CanHold that refuses everything.
            const bool operand = access == 2 || access == 3;
            EXPECT_EQ(channel.ops.CanHold(channel, condition), !(addressOnly && operand))
                << "type " << type << " access " << access;
        }
    }
}

// SetCondition must not arm the channel by itself: the encoded value waits in conditionValue until
// Enable writes it.
TEST_F(BreakChannelTypesTest, DefaultConditionOfTypeZeroWaitsForEnable)
{
    _CUserBreak channel = Channel(0);
    SParam condition;
    InitHardBreakCondition(condition, 0);
    channel.ops.SetCondition(channel, condition);
    // 0x54 is 01 01 01 00 in bit pairs: option1, access and cycle fields 1 and any operand size.
    // It is the same value the type writes for a step.
    EXPECT_EQ(channel.conditionValue, 0x54);
    const Lines log = Log();
    // Searches for the label "cond" in the requests, so a write of any width, and a read too,
    // would fail the test.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.find("cond") != std::string::npos; }),
              0);
}

// The bits that hold option1 in other types are constant in type 3. Whatever option1 asks for, the
// value stays 0x6B, binary 01 10 10 11, where type 0 would give 0xAB for option1 2.
TEST_F(BreakChannelTypesTest, TypeThreeFixesOptionOne)
{
    _CUserBreak channel = Channel(3);
    SParam condition = TestCondition();
    for (uint32_t option1 = 0; option1 < 4; ++option1) {
        condition.option1 = option1;
        channel.ops.SetCondition(channel, condition);
        EXPECT_EQ(channel.conditionValue, 0x6B);
    }
}

// A hit needs both the channel's hitMask bit in the status and, for types bound to one CPU, the
// matching status core. Types 0 and 1 ignore the core, type 11 answers only for core 0 and type 13
// only for core 1.
TEST_F(BreakChannelTypesTest, HitStatusFollowsTheStatusBitAndTheCore)
{
    for (const uint32_t type : {0u, 1u, 11u, 13u}) {
        SCOPED_TRACE("type " + std::to_string(type));
        _CUserBreak channel = Channel(type);
        const uint32_t status = kStatus;
        link->Write(status, 4, 0);
        EXPECT_FALSE(channel.ops.IsHit(channel));
        // Type 0 reads 16 bits at the register's address. On the big-endian target that is the
        // upper half of the longword, so 0x00010000 reads as 0x0001 and meets hitMask; the other
        // types read all 32 bits.
        link->Write(status, 4, type == 0 ? 0x00010000 : 0x00000001);  // the hit bit in a 16-bit read
        EXPECT_EQ(channel.ops.IsHit(channel), type != 13);
        SetBreakStatusCore(1);
        EXPECT_EQ(channel.ops.IsHit(channel), type == 0 || type == 1 || type == 13);
        // The selected core is shared state, so it goes back to 0 before the next type expects its
        // first answers.
        SetBreakStatusCore(0);
    }
}

// The sync flags decide which step channel also updates its inter-core register when it stops
// stepping. Flag 2 makes type 12 write R0 with bit 16 cleared (30F3020 becomes 30E3020); flag 1
// makes type 14 write R1 with bit 17 cleared (30D3020). The other channel writes only its own
// registers.
TEST_F(BreakChannelTypesTest, BreakSyncFlagsRouteTheStepChannelsInterCoreRegister)
{
    _CUserBreak cpu0 = Channel(12), cpu1 = Channel(14);
    ProgramBreakSync(2);  // CPU1 syncs with CPU0
    cpu0.ops.DisableStep(cpu0);
    cpu1.ops.DisableStep(cpu1);
    EXPECT_EQ(Log(), (Lines{"W32 control 2000", "W32 R0 30E3020", "W32 control 2000"}));
    ProgramBreakSync(1);  // CPU0 syncs with CPU1
    cpu0.ops.DisarmStep(cpu0);
    cpu1.ops.DisarmStep(cpu1);
    EXPECT_EQ(Log(),
              (Lines{"W32 mask 0", "W32 control 2000", "W32 mask 0", "W32 control 2000", "W32 R1 30D3020"}));

    // The core fields come from the channel's CPU and the flags still set to 1. A hit on CPU0
    // stops CPU0 alone, so breakCores is 1; a hit on CPU1 also stops CPU0, so breakCores is 3.
    SParam read;
    cpu0.ops.ReadCondition(cpu0, read);
    EXPECT_EQ(read.triggerCores, 1);
    EXPECT_EQ(read.breakCores, 1);
    cpu1.ops.ReadCondition(cpu1, read);
    EXPECT_EQ(read.triggerCores, 2);
    EXPECT_EQ(read.breakCores, 3);
}

// What each type keeps of a condition comes back from ReadCondition.
TEST_F(BreakChannelTypesTest, ConditionsReadBackAsWritten)
{
    // Each case varies only what its type can encode. Sizes stop at 3 for types with a two-bit
    // size field, since a quadword would read back as any size there; types 2, 6 and 11 also take
    // size 4.
    struct SCase {
        uint32_t type;
        uint32_t maskSelector, operandSize;
    } cases[] = {
        {0, 0, 3},
        {1, 0, 1},
        {8, 0, 2},
        {3, 0, 3},
        {9, 0, 3},
        {6, 0, 4},
        {11, 0, 4},
        // type 2: every mask width, quadword included
        {2, 0, 4},
        {2, 1, 0},
        {2, 2, 1},
        {2, 3, 2},
        {2, 4, 3},
        {2, 5, 4},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE("type " + std::to_string(test.type) + " selector " + std::to_string(test.maskSelector));
        _CUserBreak channel = Channel(test.type);
        SParam written = TestCondition();
        written.maskSelector = test.maskSelector;
        written.operandSize = test.operandSize;
        channel.ops.SetCondition(channel, written);
        // Clearing the register after SetCondition proves that the fields come from conditionValue
        // in the channel. Types 6 and 11 do read the condition register back, so they need it
        // written again.
        link->Write(kCondition, 4, 0);  // the read-back must not depend on the live register ...
        if (test.type == 6 || test.type == 11)
            channel.ops.SetCondition(channel, written);  // ... except where the value lives there
        SParam read;
        channel.ops.ReadCondition(channel, read);
        EXPECT_EQ(read.address, written.address);
        EXPECT_EQ(read.accessKind, written.accessKind);
        EXPECT_EQ(read.cycleKind, written.cycleKind);
        EXPECT_EQ(read.operandSize, written.operandSize);
        // Type 2 stores a mask selector and an ASID instead of a free address mask, so addressMask
        // cannot come back and is compared only for the other types.
        if (test.type == 2) {
            EXPECT_EQ(read.maskSelector, written.maskSelector);
            EXPECT_EQ(read.GetAsidCompareFlag(), 1);
            EXPECT_EQ(read.asid, written.asid);
        } else {
            EXPECT_EQ(read.addressMask, written.addressMask);
        }
        if (test.type == 0 || test.type == 1 || test.type == 8) {
            EXPECT_EQ(read.option1, written.option1);
        }
        if (test.type == 9) {
            EXPECT_EQ(read.breakCores, written.breakCores);
        }
    }
}

// Types whose condition bits 7-6 are taken encode a quadword as any size: never a missed break.
TEST_F(BreakChannelTypesTest, QuadwordOutsideTypeTwoBreaksOnAnySize)
{
    _CUserBreak channel = Channel(0);
    SParam condition = TestCondition();
    condition.operandSize = 4;
    channel.ops.SetCondition(channel, condition);
    // 0xA8 is the usual 0xAB with the size pair 00 instead of 11. The break may then stop on
    // smaller accesses as well, but it catches the quadword.
    EXPECT_EQ(channel.conditionValue, 0xA8);
}

// Decodes condition values set directly in the channel, without SetCondition, to reach option
// codes that the registered support type does not list.
TEST_F(BreakChannelTypesTest, ReadBackOfAnUnlistedOptionGivesTheCount)
{
    // SetUp has already registered type 0 with all its options. Clearing first makes the narrower
    // line the only one, so supportType 0 refers to it.
    ClearHardBreakChannels();
    ASSERT_TRUE(ParseLine(ParseBreakTypeKeyword, "0 2 0 3 4 4 4"));  // option 1 lists 3 values
    _CUserBreak channel = Channel(0);
    channel.supportType = 0;
    // Bits 7-6 hold 3, but three listed values cover only 0 to 2, so option1 reads as the count,
    // 3. The two lower pairs each hold 1, which gives accessKind 1: an unlisted option leaves the
    // other fields intact.
    channel.conditionValue = 0xC0 | 0x10 | 0x04;
    SParam read;
    channel.ops.ReadCondition(channel, read);
    EXPECT_EQ(read.option1, 3u);
    EXPECT_EQ(read.accessKind, 1u);

    ClearHardBreakChannels();
    ASSERT_TRUE(ParseLine(ParseBreakTypeKeyword, "0 2 0 0 0 4 4"));  // option 1 not offered at all
    // With no option1 values registered, bits 7-6 at 0 read as 0, while 0x40, which puts 1 there,
    // reads as 1. The same channel is reused because its conditionValue is decoded anew on each
    // call.
    channel.conditionValue = 0x00;
    channel.ops.ReadCondition(channel, read);
    EXPECT_EQ(read.option1, 0u);
    channel.conditionValue = 0x40;
    channel.ops.ReadCondition(channel, read);
    EXPECT_EQ(read.option1, 1u);
}

}  // namespace
