// The register model: the REG_* lines, the queries, and the requests each access sends, checked
// byte for byte against a scripted probe.

#include "CpuModelTestSupport.h"
#include "FakeTransport.h"

#include "probe/Link.h"
#include "probe/ProbeCommandBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Bytes = CFakeTransport::Bytes;

// Runs one REG_* line (without its keyword) through its handler.
bool RegisterLine(bool (*handler)(CCommandBuffer&), const char* text)
{
    // Each call gets a fresh CCommandBuffer, so nothing from one line can reach the next; what
    // carries over between calls is the register model that the handler fills.
    CCommandBuffer line;
    line.SetLine(text);
    return handler(line);
}

bool RegList(const char* text) { return RegisterLine(ReadRegisterListLine, text); }
bool RegList2(const char* text) { return RegisterLine(ReadRegisterList64Line, text); }
bool RegField(const char* text) { return RegisterLine(ReadRegisterFieldLine, text); }

// An unknown name gives -1. Many callers cast the result straight to uint32_t, where -1 becomes
// 4294967295, so a register has to be listed before its name is used that way.
int32_t Find(const char* name) { return FindRegister(name, static_cast<uint32_t>(std::strlen(name))); }
int32_t Find64(const char* name) { return FindRegister64(name, static_cast<uint32_t>(std::strlen(name))); }

Bytes Be32(uint32_t value)
{
    // High byte first: 0x89ABCDEF becomes 89 AB CD EF, the order in which the scripted probe
    // replies with a register value.
    return {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

void AppendWords(Bytes& bytes, std::initializer_list<uint16_t> words)
{
    // The words go out high byte first, so 0xE1EF is appended as E1 EF. The count byte in front of
    // a word block is not added here; the caller writes it and must keep it equal to the number of
    // words.
    for (uint16_t word : words) {
        bytes.push_back(uint8_t(word >> 8));
        bytes.push_back(uint8_t(word));
    }
}

class TargetRegisterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CCpuFolder::Reset();
        // The fake has to be in place before OpenProbeLink runs, so that opening the link talks to
        // the script.
        fake.Install();
        fake.open = false;
        OpenProbeLink(false);
        // Drops whatever opening the link sent. The tests compare the whole of fake.writes, so a
        // leftover frame would make them fail.
        fake.writes.clear();
    }
    void TearDown() override
    {
        CloseProbeLink();
        CCpuFolder::Reset();
    }

    CFakeTransport fake;
};

TEST_F(TargetRegisterTest, GsAndSh2Give23RegistersWithPcAt16)
{
    ASSERT_TRUE(RegList("GS SH2"));
    const char* names[] = {"R0",  "R1",  "R2",  "R3",  "R4", "R5", "R6",  "R7",  "R8",   "R9",   "R10", "R11",
                           "R12", "R13", "R14", "R15", "PC", "SR", "GBR", "VBR", "MACH", "MACL", "PR"};
    // GS contributes 8 registers (R0 to R7) and SH2 the other 15, R8 to PR. Indexes follow the
    // listing order, which puts PC at 8 + 8 = 16.
    ASSERT_EQ(GetRegisterCount(), 23u);
    for (uint32_t i = 0; i < 23; ++i) {
        EXPECT_STREQ(GetRegisterName(i), names[i]);
        EXPECT_EQ(GetRegisterNameLength(i), std::strlen(names[i]));
        EXPECT_EQ(Find(names[i]), int32_t(i));
    }
    EXPECT_EQ(GetPcRegisterIndex(), 16);
    EXPECT_EQ(Find("pc"), -1);  // exact letter case
    // A listed name that is only the beginning of the text, here R1, is no match; the whole length
    // counts.
    EXPECT_EQ(Find("R1_"), -1);

    ASSERT_EQ(GetRegisterGroupCount(), 2u);
    EXPECT_STREQ(GetRegisterGroupName(1), "SH2");
    // Unlike FindRegister, the group query ignores letter case. Groups are numbered in listing
    // order, so GS is 0 and SH2 is 1. R0 therefore fails for group 1, and a group number that does
    // not exist answers false.
    EXPECT_TRUE(IsRegisterInGroup(1, "pc", 2));
    EXPECT_TRUE(IsRegisterInGroup(1, "MACL", 4));
    EXPECT_FALSE(IsRegisterInGroup(1, "R0", 2));
    EXPECT_FALSE(IsRegisterInGroup(1, "TBR", 3));
    EXPECT_FALSE(IsRegisterInGroup(7, "PC", 2));
}

TEST_F(TargetRegisterTest, GroupNamesAreExactAndLinesAddUp)
{
    // Neither refused line may leave anything behind: the exact total of 26 further down would
    // show it.
    EXPECT_FALSE(RegList("sh2"));
    EXPECT_FALSE(RegList("SH5"));
    EXPECT_FALSE(RegList2("DR FG"));  // FG is a 32-bit group; DR was added before the failure
    EXPECT_EQ(GetRegister64Count(), 8u);
    EXPECT_TRUE(RegList("GS"));
    // A comma separates names just as a space does, and reading stops at the slash, so FG after it
    // adds no registers.
    EXPECT_TRUE(RegList("SH2A, FS / FG would follow here"));
    EXPECT_TRUE(RegList(""));
    // 8 from GS, 16 from SH2A and 2 from FS. The empty line is accepted and adds none.
    EXPECT_EQ(GetRegisterCount(), 8u + 16 + 2);
    // R8 to R15 take 8 to 15, followed by PC 16, SR 17, GBR 18 and VBR 19, so TBR lands on 20.
    EXPECT_EQ(Find("TBR"), 20);
    EXPECT_EQ(GetPcRegisterIndex(), 16);

    EXPECT_TRUE(RegList2("XD"));
    // The 8 DR registers kept from the failed line plus 8 XD. Only even numbers exist, so DR2 has
    // index 1, XD6 has 8 + 3 = 11 and XD14 has 15.
    EXPECT_EQ(GetRegister64Count(), 16u);
    EXPECT_STREQ(GetRegister64Name(1), "DR2");
    EXPECT_STREQ(GetRegister64Name(15), "XD14");
    EXPECT_EQ(Find64("XD6"), 11);
    EXPECT_EQ(GetRegisterGroup64Count(), 2u);
    EXPECT_TRUE(IsRegister64InGroup(1, "xd14", 4));
    EXPECT_FALSE(IsRegister64InGroup(0, "XD0", 3));

    ClearRegisterModel();
    EXPECT_EQ(GetRegisterCount(), 0u);
    EXPECT_EQ(GetRegister64Count(), 0u);
    EXPECT_EQ(GetRegisterGroupCount(), 0u);
    EXPECT_EQ(GetPcRegisterIndex(), -1);
}

TEST_F(TargetRegisterTest, FieldsNeedAListedRegisterAndPartsInsideIt)
{
    EXPECT_FALSE(RegField("SR T 0 1"));  // SR is not listed yet
    ASSERT_TRUE(RegList("GS SH2 FS"));
    // A field line is a register name followed by any number of name, position and width triples.
    // A part must have a width of at least 1 and end within 32 bits: 0 + 32 fits, while 1 + 32 and
    // 31 + 2 do not. In the HUGE case 4294967295 + 2 wraps to 1 in 32-bit arithmetic, so a check
    // on the plain sum would let it through.
    const struct {
        const char* line;
        bool good;
    } cases[] = {
        {"SR T 0 1 IMASK 4 4 MD 30 1", true},
        {"FPSCR", true},
        {"SR T 0", false},
        {"SR T", false},
        {"sr T 0 1", false},
        {"SR ALL 0 32", true},
        {"SR NONE 3 0", false},
        {"SR WIDE 1 32", false},
        {"SR HIGH 31 2", false},
        {"SR FAR 32 1", false},
        {"SR HUGE 4294967295 2", false},
    };
    uint32_t fields = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(RegField(c.line), c.good);
        // Running total of accepted lines. Comparing it after each case shows that a refused line
        // leaves no half-built field, even when its register name was good.
        fields += c.good;
        EXPECT_EQ(GetRegisterFieldCount(), fields);
    }
    const _CField* field = GetRegisterField(0);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(GetFieldRegisterIndex(field), uint32_t(Find("SR")));
    ASSERT_EQ(GetFieldPartCount(field), 3u);
    const CTargetRegister::SBitsPart* part = GetFieldPart(field, 1);
    EXPECT_STREQ(part->GetName(), "IMASK");
    EXPECT_EQ(part->position, 4);
    EXPECT_EQ(part->width, 4);
    // The parts are numbered 0 to 2, so 3 is the first index past the end; it gives null, as does
    // a field index out of range below.
    EXPECT_EQ(GetFieldPart(field, 3), nullptr);
    // The FPSCR line named no parts, which is a valid field with a part count of 0.
    EXPECT_EQ(GetFieldPartCount(GetRegisterField(1)), 0u);
    EXPECT_EQ(GetRegisterField(9), nullptr);
}

TEST_F(TargetRegisterTest, EachWayOfReachingARegisterSendsItsRequest)
{
    ASSERT_TRUE(RegList("GS SH2 GB SH3 SH4 FS FG FX DSP"));
    ASSERT_TRUE(RegList2("DR XD"));

    // Requests that need instruction words are framed by 0xCB and 0xCC. Inside, 0x9B starts a
    // write and 0x9C a read, and the next byte is the number of 16-bit words: 8 here, 9 in
    // bankRead. A write carries its four value bytes after the words.
    Bytes fpuWrite = {0xCB, 0x9B, 0x08};
    AppendWords(fpuWrite, {0xE1EF, 0x6119, 0x036A, 0x6233, 0x2219, 0x426A, 0xF148, 0x436A});
    fpuWrite.insert(fpuWrite.end(), {0x3F, 0x80, 0x00, 0x00, 0xCC});
    Bytes bankRead = {0xCB, 0x9C, 0x09};
    AppendWords(bankRead, {0xE1EF, 0x6119, 0x036A, 0x6233, 0x2219, 0x426A, 0xFBFD, 0xF4FA, 0x436A});
    bankRead.push_back(0xCC);
    Bytes dspRead = {0xCB, 0x9C, 0x08};
    AppendWords(dspRead, {0xE110, 0x4118, 0x0302, 0x6233, 0x221B, 0x420E, 0xF477, 0x430E});
    dspRead.push_back(0xCC);

    // The probe's register numbers are not the model's indexes: R8 is 0x0F and R15 is 0x0F + 7 =
    // 0x16, while PC is 0x0B. SR has no row, because with GB listed a write to it takes two
    // requests; the bank test below covers that.
    const struct {
        const char* name;
        bool write;
        uint32_t value;
        Bytes request;
    } cases[] = {
        {"R0", true, 0x11223344, {0x90, 0x00, 0x05, 0x11, 0x22, 0x33, 0x44}},
        {"R8", false, 0, {0x91, 0x0F, 0x06}},
        {"R15", true, 1, {0x90, 0x16, 0x05, 0, 0, 0, 1}},
        {"PC", false, 0, {0x91, 0x0B, 0x06}},
        {"GBR", false, 0, {0x91, 0x09, 0x06}},
        {"VBR", false, 0, {0x91, 0x0A, 0x06}},
        {"MACH", false, 0, {0x91, 0x0D, 0x06}},
        {"MACL", false, 0, {0x91, 0x0E, 0x06}},
        {"PR", false, 0, {0x91, 0x0C, 0x06}},
        {"R7_BANK", true, 0xCAFEF00D, {0x98, 0x44, 0xF7, 0xCA, 0xFE, 0xF0, 0x0D}},
        {"R0_BANK", false, 0, {0x99, 0x45, 0x83}},
        {"SSR", true, 0x700000F0, {0x98, 0x44, 0x37, 0x70, 0x00, 0x00, 0xF0}},
        {"SPC", false, 0, {0x99, 0x45, 0x43}},
        {"DBR", false, 0, {0x99, 0x45, 0xF2}},
        {"SGR", true, 2, {0x98, 0x44, 0x36, 0, 0, 0, 2}},
        {"FPUL", false, 0, {0x99, 0x45, 0x52}},
        {"FPSCR", true, 0x00040001, {0x98, 0x44, 0x66, 0x00, 0x04, 0x00, 0x01}},
        {"FR1", true, 0x3F800000, fpuWrite},
        {"XF15", false, 0, bankRead},
        {"A0", false, 0, dspRead},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t index = Find(c.name);
        // Stops before the cast below could turn -1 into a huge index.
        ASSERT_GE(index, 0);
        fake.writes.clear();
        if (c.write) {
            WriteRegister(uint32_t(index), c.value);
        } else {
            // The reply must be queued before the read, which waits for it. Its four bytes all
            // differ, so a wrong byte order cannot go unnoticed.
            fake.Reply(Be32(0x89ABCDEF));
            EXPECT_EQ(ReadRegister(uint32_t(index)), 0x89ABCDEFu);
        }
        // Comparing with a one-element list also proves that nothing else was sent.
        EXPECT_EQ(fake.writes, std::vector<Bytes>{c.request});
    }
}

TEST_F(TargetRegisterTest, ADoubleRegisterGoesAsTwoMovesInOneGroupHighHalfFirst)
{
    ASSERT_TRUE(RegList2("DR XD"));
    TargetBigEndian = false;  // the halves keep their order whatever the target's byte order

    // The low half is passed first and the high half second, yet the high half 0x3FF00000 is sent
    // first. DR2 becomes two moves, with F248 and F348 as the only differing words, both inside
    // one 0xCB to 0xCC group and one transport write.
    WriteRegister64(uint32_t(Find64("DR2")), 0, 0x3FF00000);
    Bytes expected = {0xCB, 0x9B, 0x08};
    AppendWords(expected, {0xE1EF, 0x6119, 0x036A, 0x6233, 0x2219, 0x426A, 0xF248, 0x436A});
    expected.insert(expected.end(), {0x3F, 0xF0, 0x00, 0x00, 0x9B, 0x08});
    AppendWords(expected, {0xE1EF, 0x6119, 0x036A, 0x6233, 0x2219, 0x426A, 0xF348, 0x436A});
    expected.insert(expected.end(), {0x00, 0x00, 0x00, 0x00, 0xCC});
    EXPECT_EQ(fake.writes, std::vector<Bytes>{expected});

    fake.writes.clear();
    // One reply of eight bytes answers both moves; the first four become the upper half of the
    // 64-bit result.
    fake.Reply({0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18});
    EXPECT_EQ(ReadRegister64(uint32_t(Find64("XD14"))), 0x400921FB54442D18ull);
    expected = {0xCB, 0x9C, 0x09};
    AppendWords(expected, {0xE1EF, 0x6119, 0x036A, 0x6233, 0x2219, 0x426A, 0xFBFD, 0xF4EA, 0x436A});
    expected.insert(expected.end(), {0x9C, 0x09});
    // This second move has the same nine words that XF15 sends when it is read alone.
    AppendWords(expected, {0xE1EF, 0x6119, 0x036A, 0x6233, 0x2219, 0x426A, 0xFBFD, 0xF4FA, 0x436A});
    expected.push_back(0xCC);
    EXPECT_EQ(fake.writes, std::vector<Bytes>{expected});
    // TargetBigEndian is a global that SetUp does not assign itself. The checks above are EXPECT,
    // which do not leave the test, so a failed comparison still gets here and later tests see the
    // usual value.
    TargetBigEndian = true;
}

TEST_F(TargetRegisterTest, ChangingTheBankBitSwapsTheAccessOfR0ToR7)
{
    ASSERT_TRUE(RegList("GS SH2 GB"));
    const uint32_t r0 = uint32_t(Find("R0")), r5 = uint32_t(Find("R5")), sr = uint32_t(Find("SR"));
    const uint32_t r0Bank = uint32_t(Find("R0_BANK"));

    // SR is read first; RB goes from 0 to 1.
    fake.Reply(Be32(0x400000F0));
    // RB is bit 29, 0x20000000, the one bit that differs between the value read and the value
    // written. Without the queued reply the read of the old SR would have nothing to receive.
    WriteRegister(sr, 0x600000F0);
    EXPECT_EQ(fake.writes,
              (std::vector<Bytes>{{0x91, 0x08, 0x06}, {0x90, 0x08, 0x05, 0x60, 0x00, 0x00, 0xF0}}));
    EXPECT_TRUE(AreRegisterBanksSwapped());
    EXPECT_STREQ(GetRegisterName(r0), "R0");  // names stay

    // Runs one access and returns the first request it sent. A zero reply is queued for accesses
    // that read, but RequestAllRegisters takes none, so the leftover bytes are cleared or the next
    // read would receive them. The at(0) call throws if nothing was sent.
    const auto requestOf = [&](auto access) {
        fake.writes.clear();
        fake.Reply(Be32(0));
        access();
        fake.incoming.clear();
        return fake.writes.at(0);
    };
    EXPECT_EQ(requestOf([&] { ReadRegister(r0); }), (Bytes{0x99, 0x45, 0x83}));
    EXPECT_EQ(requestOf([&] { ReadRegister(r5); }), (Bytes{0x99, 0x45, 0xD3}));
    // The exchange works both ways: R0 now uses the request R0_BANK had, and R0_BANK the plain
    // one. The opcode for reading all registers changes with it, from 0xB1 to 0xB3.
    EXPECT_EQ(requestOf([&] { ReadRegister(r0Bank); }), (Bytes{0x91, 0x00, 0x06}));
    EXPECT_EQ(requestOf([&] { RequestAllRegisters(); }), Bytes{0xB3});
    // The remembered R0 follows the probe's own R0-R7.
    EXPECT_EQ(requestOf([&] { ReadBankedGeneralRegister(2); }), (Bytes{0x91, 0x02, 0x06}));

    // The same RB again changes nothing.
    fake.Reply(Be32(0x60000000));
    fake.writes.clear();
    // RB is set in both the old and the new value. Exchanging on each write with RB set, and not
    // on a change, would undo the swap here.
    WriteRegister(sr, 0x60000001);
    EXPECT_TRUE(AreRegisterBanksSwapped());

    // Back to bank 0 by an SR write ...
    fake.Reply(Be32(0x60000000));
    WriteRegister(sr, 0x40000000);
    EXPECT_FALSE(AreRegisterBanksSwapped());
    EXPECT_EQ(requestOf([&] { ReadRegister(r0); }), (Bytes{0x91, 0x00, 0x06}));
    EXPECT_EQ(requestOf([&] { RequestAllRegisters(); }), Bytes{0xB1});

    // ... or by the stop report.
    fake.Reply(Be32(0));
    WriteRegister(sr, 1u << 29);
    EXPECT_EQ(GetReadAllOpcode(), 0xB3);
    // Puts the order back without writing SR, for a caller that knows the banks are no longer
    // exchanged.
    RestoreRegisterBankOrder();
    EXPECT_FALSE(AreRegisterBanksSwapped());
    EXPECT_EQ(requestOf([&] { ReadRegister(r0); }), (Bytes{0x91, 0x00, 0x06}));
    EXPECT_EQ(requestOf([&] { ReadRegister(r0Bank); }), (Bytes{0x99, 0x45, 0x83}));
    EXPECT_EQ(GetReadAllOpcode(), 0xB1);
    fake.writes.clear();
    // If this call toggled the order instead of restoring it, R0 would now go out as 99 45 83.
    RestoreRegisterBankOrder();  // nothing to undo
    EXPECT_EQ(requestOf([&] { ReadRegister(r0); }), (Bytes{0x91, 0x00, 0x06}));
}

TEST_F(TargetRegisterTest, WithoutBankedRegistersSrIsWrittenAlone)
{
    ASSERT_TRUE(RegList("GS SH2A"));
    // RB is set here too, but with no GB group there is nothing to exchange: SR is not read first,
    // no reply is needed, and the write is the only request.
    WriteRegister(uint32_t(Find("SR")), 1u << 29);
    EXPECT_EQ(fake.writes, (std::vector<Bytes>{{0x90, 0x08, 0x05, 0x20, 0x00, 0x00, 0x00}}));
    EXPECT_FALSE(AreRegisterBanksSwapped());
}

TEST_F(TargetRegisterTest, NamedRegistersForTheRunControl)
{
    ASSERT_TRUE(RegList("GS SH2 SH3"));
    const struct {
        std::function<uint32_t()> read;
        Bytes request;
    } cases[] = {
        {ReadPc, {0x91, 0x0B, 0x06}},
        {ReadRegisterAtSlotA, {0x91, 0x0C, 0x06}},
        {ReadRegisterAtSlotB, {0x99, 0x45, 0x43}},
        {[] { return uint32_t(ReadSrTBit()); }, {0x91, 0x08, 0x06}},
        {[] { return ReadBankedGeneralRegister(7); }, {0x91, 0x07, 0x06}},
    };
    for (const auto& c : cases) {
        fake.writes.clear();
        // Bits 0 and 8 are set, so a read that returns the whole value gives 0x101, while
        // ReadSrTBit must keep only bit 0 and give 1. The row that reads SR is recognised by its
        // request.
        fake.Reply(Be32(0x00000101));
        EXPECT_EQ(c.read(), (c.request == Bytes{0x91, 0x08, 0x06} ? 1u : 0x101u));
        EXPECT_EQ(fake.writes, std::vector<Bytes>{c.request});
    }
    fake.writes.clear();
    WritePc(0x8C001000);
    WriteBankedGeneralRegister(3, 9);
    EXPECT_EQ(
        fake.writes,
        (std::vector<Bytes>{{0x90, 0x0B, 0x05, 0x8C, 0x00, 0x10, 0x00}, {0x90, 0x03, 0x05, 0, 0, 0, 9}}));

    // Registers the CPU definition does not describe.
    EXPECT_EQ(CodeOf([] { ReadRegister(GetRegisterCount()); }), ERR_INITIAL_FILE_PARAMETER);
    // Only 32-bit groups are listed, so index 0 is already out of range for the 64-bit registers.
    EXPECT_EQ(CodeOf([] { ReadRegister64(0); }), ERR_INITIAL_FILE_PARAMETER);
    ClearRegisterModel();
    // The named accesses depend on the model as well: once it is cleared they fail with the same
    // code as a bad index.
    EXPECT_EQ(CodeOf([] { WritePc(0); }), ERR_INITIAL_FILE_PARAMETER);
    EXPECT_EQ(CodeOf([] { ReadRegisterAtSlotB(); }), ERR_INITIAL_FILE_PARAMETER);
    // An index out of range gives an empty string and not null, so the name can be used without a
    // check.
    EXPECT_STREQ(GetRegisterName(0), "");
}

TEST_F(TargetRegisterTest, AShortWriteIsATransmitError)
{
    ASSERT_TRUE(RegList("GS SH2 FG"));
    // A register write is 7 bytes and the framed read is longer still, so neither can go out whole
    // with this limit.
    fake.acceptLimit = 2;
    EXPECT_EQ(CodeOf([] { WriteRegister(0, 1); }), ERR_LINK_TRANSMIT);
    EXPECT_EQ(CodeOf([] { ReadRegister(uint32_t(Find("FR0"))); }), ERR_LINK_TRANSMIT);
    MarkRegisterListDirty();
    EXPECT_EQ(CodeOf(UploadRegisterListIfDirty), ERR_LINK_TRANSMIT);
    EXPECT_TRUE(IsRegisterListDirty());  // tried again next time
    // Reading all registers is a single opcode byte, which a limit of 2 would let through; only 0
    // makes it fall short.
    fake.acceptLimit = 0;
    EXPECT_EQ(CodeOf(RequestAllRegisters), ERR_LINK_TRANSMIT);
}

TEST_F(TargetRegisterTest, ReadListOfGsAndSh2HasTwoProbeSectionsAndNoSecondList)
{
    ASSERT_TRUE(RegList("GS SH2"));
    // Listing registers does not mark the read list dirty, so this call sends nothing until
    // MarkRegisterListDirty has been called.
    UploadRegisterListIfDirty();
    EXPECT_TRUE(fake.writes.empty());

    MarkRegisterListDirty();
    UploadRegisterListIfDirty();
    // The two bytes after the opcode are the length of what follows: two section heads of 2 bytes,
    // 8 and 15 words, and the closing zero, 2 + 16 + 2 + 30 + 1 = 51. With no GB group there is no
    // second list under 0xB2.
    Bytes expected = {0xB0, 0x00, 2 + 16 + 2 + 30 + 1, 0x01, 8};
    AppendWords(expected, {0x0006, 0x0106, 0x0206, 0x0306, 0x0406, 0x0506, 0x0606, 0x0706});
    expected.insert(expected.end(), {0x01, 15});
    AppendWords(expected,
                {0x0F06, 0x1006, 0x1106, 0x1206, 0x1306, 0x1406, 0x1506, 0x1606, 0x0B06, 0x0806, 0x0906,
                 0x0A06, 0x0D06, 0x0E06, 0x0C06});
    expected.push_back(0x00);
    EXPECT_EQ(fake.writes, std::vector<Bytes>{expected});

    fake.writes.clear();
    // A successful upload clears the dirty mark, so repeating the call costs no traffic.
    UploadRegisterListIfDirty();
    EXPECT_TRUE(fake.writes.empty());
}

TEST_F(TargetRegisterTest, ReadListsOfEveryGroupWithTheBanksExchangedInTheSecond)
{
    // GB is listed ahead of GS on purpose of the layout: sections follow listing order, so the two
    // bank sections stand apart and their exchange shows at both places.
    ASSERT_TRUE(RegList("GB SH3 SH4 FS FG FX DSP"));
    ASSERT_TRUE(RegList("GS SH2A"));
    ASSERT_TRUE(RegList2("DR XD"));
    MarkRegisterListDirty();
    UploadRegisterListIfDirty();
    ASSERT_EQ(fake.writes.size(), 2u);

    Bytes gb = {0x03, 8};
    AppendWords(gb, {0x4583, 0x4593, 0x45A3, 0x45B3, 0x45C3, 0x45D3, 0x45E3, 0x45F3});
    Bytes gs = {0x01, 8};
    AppendWords(gs, {0x0006, 0x0106, 0x0206, 0x0306, 0x0406, 0x0506, 0x0606, 0x0706});
    Bytes middle = {0x03, 2};
    AppendWords(middle, {0x4533, 0x4543});
    middle.insert(middle.end(), {0x03, 2});
    AppendWords(middle, {0x45F2, 0x4532});
    middle.insert(middle.end(), {0x03, 2});
    AppendWords(middle, {0x4552, 0x4562});
    // Builds one floating-point block: a setup section of 6 words, or 7 with the extra 0xFBFD for
    // the other bank, then 16 reads, then a closing section of one word. With pairs set, n goes up
    // by 2 and adds two words, F40A and F41A for n = 0, so singles and doubles produce the same 16
    // words up to F4FA.
    const auto floats = [](Bytes& out, bool bank, bool pairs) {
        out.insert(out.end(), {0x06, uint8_t(bank ? 7 : 6)});
        AppendWords(out, {0xE1EF, 0x6119, 0x026A, 0x2422, 0x2219, 0x426A});
        if (bank)
            AppendWords(out, {0xFBFD});
        out.insert(out.end(), {0x03, 16});
        for (uint16_t n = 0; n < 16; n += pairs ? 2 : 1) {
            AppendWords(out, {uint16_t(0xF40A + 16 * n)});
            if (pairs)
                AppendWords(out, {uint16_t(0xF40A + 16 * (n + 1))});
        }
        out.insert(out.end(), {0x05, 1, 0x44, 0x66});
    };
    floats(middle, false, false);
    floats(middle, true, false);
    middle.insert(middle.end(), {0x06, 6});
    AppendWords(middle, {0xE110, 0x4118, 0x0202, 0x2422, 0x221B, 0x420E});
    middle.insert(middle.end(), {0x03, 14});
    AppendWords(middle,
                {0x4563, 0x4573, 0x4553, 0x4562, 0xF4F7, 0xF477, 0xF4D7, 0xF457, 0xF4C7, 0xF4E7, 0xF487,
                 0xF497, 0xF4A7, 0xF4B7});
    middle.insert(middle.end(), {0x05, 1, 0x44, 0x07});
    Bytes sh2a = {0x01, 16};
    AppendWords(sh2a,
                {0x0F06, 0x1006, 0x1106, 0x1206, 0x1306, 0x1406, 0x1506, 0x1606, 0x0B06, 0x0806, 0x0906,
                 0x0A06, 0x1706, 0x0D06, 0x0E06, 0x0C06});
    // The 64-bit groups come after all the 32-bit ones, and a zero byte closes the list.
    Bytes tail;
    floats(tail, false, true);
    floats(tail, true, true);
    tail.push_back(0x00);

    // Both lists share every section except that GB and GS trade places. The length leaves out the
    // 3 header bytes; here it is 18 + 172 + 18 + 34 + 107 = 349, stored as 01 5D, so the high
    // length byte is in use too.
    const auto list = [&](uint8_t opcode, const Bytes& first, const Bytes& gsPlace) {
        Bytes out = {opcode, 0, 0};
        for (const Bytes* part : std::initializer_list<const Bytes*>{&first, &middle, &gsPlace, &sh2a, &tail})
            out.insert(out.end(), part->begin(), part->end());
        out[1] = uint8_t((out.size() - 3) >> 8);
        out[2] = uint8_t(out.size() - 3);
        return out;
    };
    EXPECT_EQ(fake.writes[0], list(0xB0, gb, gs));
    EXPECT_EQ(fake.writes[1], list(0xB2, gs, gb));
    EXPECT_FALSE(IsRegisterListDirty());
}

TEST_F(TargetRegisterTest, ReadAllRepliesAreBigEndianHighHalfFirst)
{
    ASSERT_TRUE(RegList("GS"));
    // The request only sends the opcode. The values are then taken one by one, and the caller must
    // receive them in the order and sizes of the uploaded list: here 4 bytes, then 8, which
    // empties the reply.
    RequestAllRegisters();
    EXPECT_EQ(fake.writes, std::vector<Bytes>{{0xB1}});
    fake.Reply({0x12, 0x34, 0x56, 0x78, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08});
    EXPECT_EQ(ReceiveRegisterValue(), 0x12345678u);
    EXPECT_EQ(ReceiveRegister64Value(), 0x0102030405060708ull);
    EXPECT_NE(CodeOf([] { ReceiveRegisterValue(); }), ERR_COMPLETED);  // no reply: the transport's time-out
}

}  // namespace
