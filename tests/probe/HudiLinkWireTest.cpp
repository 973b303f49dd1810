// The H-UDI link start-up against a scripted probe: the request bytes of every entry of the four
// variant tables, split into transport writes exactly where they are flushed, the status words,
// the identity check, the break acknowledgement and handshake, the monitor identification and the
// monitor image loader.

#include "FakeTransport.h"
#include "LinkStartupTestSupport.h"

#include "foundation/ProgramChunk.h"
#include "foundation/Thread.h"
#include "probe/HudiLink.h"
#include "probe/Link.h"
#include "probe/ProbeCommandBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>

namespace {

// Tests move this clock on and do not set it back, so only differences between two readings mean
// anything, not the value itself.
std::atomic<uint64_t> fakeNow{1000};
uint64_t FakeClock() { return fakeNow.load(); }

const Bytes kMonitorData = {1, 2, 3, 4, 5, 6, 7, 8};  // byte sum 0x24
// With the eight data bytes the monitor ends at 0x8008, the value that the plain range word takes
// in the start tests below.
constexpr uint32_t kMonitorStart = 0x8000;
// Only the first three bytes decide: the polling test below also has an answer accepted whose
// fourth byte is 0x55.
const Bytes kBreakAck = {'B', 'R', 'K', 0};
// The name, then the version with a digit in each half byte. GetMonitorVersion() spreads the
// digits over whole bytes, so 0x10 0x20 reads back as 0x01000200.
const Bytes kIdentification = {'T', 'G', 0x10, 0x20};

// Runs the link code over the fake transport, with a CPU definition folder and a small monitor of
// one block. Tests queue the replies before they make a call, because a read from the fake that
// finds too few bytes fails at once instead of waiting.
class HudiLinkWireTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake.Install();
        // Install() leaves the fake marked open; clearing the mark lets OpenProbeLink start from a
        // closed transport.
        fake.open = false;
        OpenProbeLink(false);
        uint8_t* data = monitor.InsertRange(kMonitorStart, uint32_t(kMonitorData.size()));
        std::memcpy(data, kMonitorData.data(), kMonitorData.size());
    }
    // Runs while the fake still exists, so closing the link can go through its table entries. The
    // clock source is put back for the tests that follow, whether or not this one replaced it.
    void TearDown() override
    {
        SetMillisecondClockSource(nullptr);
        CloseProbeLink();
    }

    // The bytes still pending, sent now as one more write.
    void FlushRest() { FlushCommands(); }

    CCpuFolder folder;
    CFakeTransport fake;
    CMemoryChunk monitor;
};

// --- The link -----------------------------------------------------------------------------------

TEST_F(HudiLinkWireTest, InitializeChecksTheLinkSelectsTheClockAndStartsTheLink)
{
    // The rows differ in one option or in the answer, so each difference in the writes has one
    // cause: 10040 adds 0x2E 0x22 to the clock request, and 20040 sends 0x29 before the error. An
    // answer of 0 to the link check ends the start with ERR_TARGET_RESET_ASK.
    const struct {
        const char* aseBoot;
        uint8_t answer;
        std::vector<Bytes> writes;
        EError code;
    } cases[] = {
        {"ASE_BOOT 40", 1, {{0xE1, 0x20}, {0x28, 0x22, 0x02, 0x24}, {0x27}, {0x26}, {0x2B}}, ERR_COMPLETED},
        {"ASE_BOOT 10040",
         1,
         {{0xE1, 0x20}, {0x28, 0x22, 0x02, 0x24, 0x2E, 0x22}, {0x27}, {0x26}, {0x2B}},
         ERR_COMPLETED},
        {"ASE_BOOT 20040", 0, {{0xE1, 0x20}, {0x29}}, ERR_TARGET_RESET_ASK},
        {"ASE_BOOT 40", 0, {{0xE1, 0x20}}, ERR_TARGET_RESET_ASK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.aseBoot + std::string(" answer ") + std::to_string(c.answer));
        UseCpuDefinition(folder, {c.aseBoot, "JTAG_CLOCK 2"});
        fake.writes.clear();
        fake.Reply({c.answer});
        EXPECT_EQ(ErrorOf(InitializeHudiLink).GetCode(), c.code);
        EXPECT_EQ(fake.writes, c.writes);
    }

    // A link check that cannot be sent whole.
    fake.writes.clear();
    // The fake records the two bytes of the link check but reports one as taken. No reply is
    // queued, since the short write must raise the error before anything is read.
    fake.acceptLimit = 1;
    EXPECT_EQ(ErrorOf(InitializeHudiLink).GetCode(), ERR_LINK_TRANSMIT);
}

TEST_F(HudiLinkWireTest, LinkStartCloseAndCoreSelection)
{
    // This byte is still pending when the start sequence begins. It must leave as a write of its
    // own, not joined to the 0x27 that follows.
    PushByte(0x62);
    SendLinkStartSequence();
    SelectProbeCore(1);
    SelectProbeCore(0);
    CloseTargetLink();
    EXPECT_EQ(fake.writes,
              (std::vector<Bytes>{{0x62}, {0x27}, {0x26}, {0x2B}, {0x51}, {0x50}, {0x25, 0xFF}}));
    // With nothing accepted, even a request of a single byte counts as a short write.
    fake.acceptLimit = 0;
    EXPECT_EQ(ErrorOf([] { SelectProbeCore(0); }).GetCode(), ERR_LINK_TRANSMIT);
}

// --- Identity and reset tables ---------------------------------------------------------------------

TEST_F(HudiLinkWireTest, IdentityCheckEntriesSendTheirCodesBeforeTheIdentityRead)
{
    // Entry 5 appears twice to show that the option in 10005 only appends 0x2E 0x22. The codes and
    // the identity read are expected as one write, so a flush between them would fail the test.
    const struct {
        uint32_t entry;
        const char* aseBoot;
        Bytes prefix;
    } cases[] = {
        {0, "ASE_BOOT 0", {0xCB, 0x2C, 0x0C}},
        {1, "ASE_BOOT 1", {0xCB, 0x2C, 0x01}},
        {2, "ASE_BOOT 2", {0xCB, 0x2C, 0x06}},
        {3, "ASE_BOOT 3", {0xCB, 0x2C, 0x06}},
        {4, "ASE_BOOT 4", {0xCB, 0x2C, 0x06, 0x2C, 0x06}},
        {5, "ASE_BOOT 5", {0xCB, 0x2E, 0x08, 0x2E, 0x17, 0x31, 0x00, 0x01, 0x2C, 0x06}},
        {5, "ASE_BOOT 10005", {0xCB, 0x2E, 0x08, 0x2E, 0x17, 0x31, 0x00, 0x01, 0x2C, 0x06, 0x2E, 0x22}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.aseBoot);
        UseCpuDefinition(folder, {c.aseBoot, "CPU_ID 0A10 FFFF 0"});
        fake.writes.clear();
        fake.Reply({0x0A, 0x10});
        CpuIdCheckTable[c.entry]();
        EXPECT_EQ(fake.writes, (std::vector<Bytes>{Join({c.prefix, {0x34, 0xCC}})}));
    }
    // These entries must refuse before they push a byte; anything left pending would go out in
    // front of the next request.
    for (uint32_t entry : {6u, 7u}) {
        fake.writes.clear();
        EXPECT_EQ(ErrorOf(CpuIdCheckTable[entry]).GetCode(), ERR_INITIAL_FILE_PARAMETER);
        EXPECT_TRUE(fake.writes.empty());
        EXPECT_EQ(GetPendingCommandSize(), 0u);
    }
}

TEST_F(HudiLinkWireTest, IdentityIsReadUpToThreeTimes)
{
    // Identity select first, 32-bit register, the revision byte masked off.
    UseCpuDefinition(folder, {"CPU_ID 201D00 FFFFFF00 3"});
    // The mask FFFFFF00 drops the last byte: 0x00201D07 becomes 0x00201D00 and matches, while
    // 0x00201E00 stays different in the second byte from the end.
    const Bytes mismatch = {0x00, 0x20, 0x1E, 0x00}, match = {0x00, 0x20, 0x1D, 0x07};
    fake.Reply(Join({mismatch, mismatch, match}));
    CheckCpuId();
    // The select 0x32 0x00 goes out once, and the repeats send only the read. In these tests a
    // CPU_ID line ending in 3 has this select, one ending in 2 reads four bytes without it, and
    // one ending in 0 reads two bytes with 0x34.
    EXPECT_EQ(fake.writes, (std::vector<Bytes>{{0x32, 0x00, 0x33, 0xCC}, {0x33, 0xCC}, {0x33, 0xCC}}));

    fake.writes.clear();
    // The fourth answer would match, but the check gives up after three reads. It therefore stays
    // in the queue and has to be cleared before the next part.
    fake.Reply(Join({mismatch, mismatch, mismatch, match}));
    const CError error = ErrorOf(CheckCpuId);
    EXPECT_EQ(error.GetCode(), ERR_TARGET_ERROR);
    EXPECT_EQ(error.GetDetail(), 13u);
    EXPECT_EQ(fake.writes.size(), 3u);
    fake.incoming.clear();

    // 16-bit register.
    UseCpuDefinition(folder, {"CPU_ID D5A3 FFFF 0"});
    fake.writes.clear();
    fake.Reply({0xD5, 0xA3});
    CheckCpuId();
    EXPECT_EQ(fake.writes, (std::vector<Bytes>{{0x34, 0xCC}}));
}

// Compares the writes and not just the bytes, because the split is part of the sequence: entries 3
// and 4 both begin with 0x27, 0x26, 0x2B, but entry 3 sends them as three writes and entry 4 in
// one write with the codes after them.
TEST_F(HudiLinkWireTest, ResetEntriesFlushWhereTheSequenceSaysAndLeaveTheRestPending)
{
    const struct {
        uint32_t entry;
        std::vector<Bytes> writes;  // the last one is what stayed pending
    } cases[] = {
        {0, {{0x27, 0xE1, 0x14}, {0x16}, {0xE0, 0x26, 0x2B, 0x2C, 0x07, 0x2C, 0x06}}},
        {1, {{0x2C, 0x07}, {0x27, 0xE1, 0x14}, {0x16}, {0xE0, 0x26, 0x2B}}},
        {2, {{0x2C, 0x07}, {0x27, 0xE1, 0x14}, {0x16}, {0xE0, 0x26, 0x2B}}},
        {3, {{0x27}, {0x26}, {0x2B}, {0x2C, 0x07}, {0xE1, 0x14}, {0x16}, {0xE0}}},
        {4, {{0x27, 0x26, 0x2B, 0x2C, 0x07, 0x2C, 0x07, 0xE1, 0x14}, {0x16}, {0xE0}}},
        {5,
         {{0x27, 0x26, 0x2B, 0x2E, 0x08, 0x2E, 0x17, 0x31, 0x00, 0x01},
          {0x2C, 0x07},
          {0xE1, 0x14},
          {0x16},
          {0xE0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("entry " + std::to_string(c.entry));
        fake.writes.clear();
        fake.Reply({0x00});  // the long reset is over at the first poll
        ResetSequenceTable[c.entry]();
        // The entries return with their last codes unsent, so that a caller can add to them.
        // Without this flush the last write of each row would be absent.
        FlushRest();
        EXPECT_EQ(fake.writes, c.writes);
    }
    for (uint32_t entry : {6u, 7u}) {
        fake.writes.clear();
        EXPECT_EQ(ErrorOf(ResetSequenceTable[entry]).GetCode(), ERR_INITIAL_FILE_PARAMETER);
        EXPECT_TRUE(fake.writes.empty());
    }
}

// Variant 0 is the full end address, start plus size. The others pack two 16-bit halves: variant 1
// has the start above the end minus 4, variant 2 the end minus 2 above the start, and variant 3
// the end minus 4 above the start. For 0x8000 and 0x1000 the end is 0x9000, which gives
// 0x80008FFC, 0x8FFE8000 and 0x8FFC8000.
TEST_F(HudiLinkWireTest, RangeWordsPackStartAndEnd)
{
    const struct {
        uint32_t start, size;
        uint32_t words[4];
    } cases[] = {
        {0x8000, 0x1000, {0x9000, 0x80008FFC, 0x8FFE8000, 0x8FFC8000}},
        {0x0C001000, 0x100, {0x0C001100, 0x100010FC, 0x10FE1000, 0x10FC1000}},
        // The end wraps at the top of the address space.
        {0xFFFFF000, 0x1000, {0x00000000, 0xF000FFFC, 0xFFFEF000, 0xFFFCF000}},
    };
    for (const auto& c : cases)
        for (uint32_t variant = 0; variant < 4; ++variant)
            EXPECT_EQ(RangeWordTable[variant](c.start, c.size), c.words[variant])
                << std::hex << c.start << " variant " << variant;
}

// --- Monitor start -------------------------------------------------------------------------------------

// What every single-core start of access variant 0 (16-bit identity 0x0A10) sends first: the start
// prefix with the identity check, then (with 0xCB before it when the entry opens a group) the reset
// up to its polls.
std::vector<Bytes> StartOfAccessVariant0(bool groupBeforeReset)
{
    std::vector<Bytes> writes = {{0xCD, 0xCF, 0xCB, 0x2C, 0x0C, 0x34, 0xCC}};
    writes.push_back(groupBeforeReset ? Bytes{0xCB, 0x27, 0xE1, 0x14} : Bytes{0x27, 0xE1, 0x14});
    writes.push_back({0x16});
    return writes;
}

// What reset entry 0 leaves pending after its polls. The codes that the monitor start adds next
// join it in the same write, so the expected rows begin with it.
const Bytes kResetRest = {0xE0, 0x26, 0x2B, 0x2C, 0x07, 0x2C, 0x06};

TEST_F(HudiLinkWireTest, MonitorStartEntriesUploadTheMonitorWithItsRange)
{
    const Bytes upload = {0x3A, 0x00, 0x00, 0x00, 0x02};
    // One poll for the break acknowledgement, which the queued reply answers at the first try, and
    // then the request for the identification.
    const std::vector<Bytes> acknowledge = {{0x37, 0, 0, 0, 0}, {0x60}};
    // The range word is 0x8008 for variant 0, the monitor's end. With 240 it is variant 2: the end
    // minus 2 is 0x8006, placed above the start 0x8000, so 0x80068000. The row for 1000 also sends
    // the low long of the second key value, 0x89ABCDEF, and reads a status word before it sends
    // the range.
    const struct {
        const char* aseBoot;
        bool groupBeforeReset;
        std::vector<Bytes> rest;  // after the reset polls, before the break acknowledgement
        Bytes keyStatus;          // answered after the range, when the entry asks for it
    } cases[] = {
        {"ASE_BOOT 0",
         true,
         {Join({kResetRest, {0x2C, 0x08, 0x2D, 0x30}, Be32(0x8008), {0xCC}}),
          Join({{0xCB}, upload}),
          kMonitorData,
          {0xCC}},
         {}},
        {"ASE_BOOT 1000",
         true,
         {Join({kResetRest, {0x2C, 0x08, 0x2D, 0x30}, Be32(0x89ABCDEF), {0x2D, 0x37}, Be32(0x8008), {0xCC}}),
          Join({{0xCB}, upload}),
          kMonitorData,
          {0xCC}},
         {0, 0, 0, 6}},
        {"ASE_BOOT 10",
         false,
         {Join({kResetRest, {0x2C, 0x05, 0x30}, Be32(0x8008), upload}), kMonitorData, {0x2C, 0x08}, {0xCC}},
         {}},
        {"ASE_BOOT 30",
         true,
         {Join({kResetRest, {0x2C, 0x05, 0x30}, Be32(0x8008), upload}),
          kMonitorData,
          {0x2C, 0x08, 0x2C, 0x06, 0xCC}},
         {}},
        {"ASE_BOOT 40",
         true,
         {Join({kResetRest, {0x2C, 0x05, 0x30}, Be32(0x8008), upload}), kMonitorData, {0x2C, 0x08, 0xCC}},
         {}},
        // The range word follows the range-word variant.
        {"ASE_BOOT 240",
         true,
         {Join({kResetRest, {0x2C, 0x05, 0x30}, Be32(0x80068000), upload}), kMonitorData, {0x2C, 0x08, 0xCC}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.aseBoot);
        UseCpuDefinition(folder, {c.aseBoot, "CPU_ID 0A10 FFFF 0", "CORE_EX 0"});
        fake.writes.clear();
        // The replies stand in the order in which the start reads them: identity, end of the reset
        // poll, key status if the entry asks for one, break acknowledgement, identification.
        fake.Reply(Join({{0x0A, 0x10}, {0x00}, c.keyStatus, kBreakAck, kIdentification}));
        StartMonitor(monitor, SKeyCode{0x1111111122222222, 0x0123456789ABCDEF});
        std::vector<Bytes> expected = StartOfAccessVariant0(c.groupBeforeReset);
        expected.insert(expected.end(), c.rest.begin(), c.rest.end());
        expected.insert(expected.end(), acknowledge.begin(), acknowledge.end());
        EXPECT_EQ(fake.writes, expected);
        EXPECT_EQ(GetMonitorVersion(), 0x01000200u);
        // An empty queue proves that the start read each reply it was given; a skipped status
        // would leave bytes behind.
        EXPECT_TRUE(fake.incoming.empty());
    }
}

class CheckingMonitorStart : public HudiLinkWireTest {
protected:
    // The start of monitor start variant 2 (access variant 5 with link option 16, identity
    // 0x201D00) with the given key words and mode answer; the writes and replies are checked.
    void ExpectStart(const char* aseBoot, uint32_t modeStatus, std::initializer_list<uint32_t> keyWords)
    {
        SCOPED_TRACE(std::string(aseBoot) + " mode " + std::to_string(modeStatus));
        UseCpuDefinition(
            folder, {aseBoot, "CPU_ID 201D00 FFFFFF00 2", "CORE_EX 1", "SYS_CLOCK 20000000", "PLL_MULT 8"});
        fake.writes.clear();
        // After the identity and the reset poll come the answers to the five 0x2D 0x33 requests:
        // mode, clock, key, size and checksum. The value 6 is the good status, and 0x24 is the
        // byte sum of the monitor data.
        fake.Reply(Join({{0x00, 0x20, 0x1D, 0x05},
                         {0x00},
                         Be32(modeStatus),
                         Be32(6),
                         Be32(6),
                         Be32(6),
                         Be32(0x24),
                         kBreakAck,
                         kIdentification}));
        StartMonitor(monitor, SKeyCode{0x1111111122222222, 0x0123456789ABCDEF});
        Bytes key;
        // Each key long has its own 0x2D 0x30 in front, but they all share one write with the
        // status request that follows.
        for (uint32_t word : keyWords)
            key = Join({key, {0x2D, 0x30}, Be32(word)});
        const std::vector<Bytes> expected = {
            {0xCD, 0xCF, 0xCB, 0x2E, 0x08, 0x2E, 0x17, 0x31, 0x00, 0x01, 0x2C, 0x06, 0x2E, 0x22, 0x33, 0xCC},
            {0xCA, 0x13, 0x88, 0x27, 0x26, 0x2B, 0x2E, 0x08, 0x2E, 0x17, 0x31, 0x00, 0x01},
            {0x2C, 0x07},
            {0xE1, 0x14},
            {0x16},
            {0xE0, 0x2C, 0x08},
            Join({{0x30}, Be32(0x1D), {0x2D, 0x33}}),         // the mode, by the identity's second byte
            Join({{0x2D, 0x30}, Be32(16000), {0x2D, 0x33}}),  // 8 x 20 MHz / 10000
            Join({key, {0x2D, 0x33, 0xCC}}),
            Join({{0xCB, 0x2D, 0x30}, Be32(8), {0x2D, 0x33}}),  // the size
            {0x3A, 0x00, 0x00, 0x00, 0x02},
            kMonitorData,
            {0x2D, 0x33, 0xCC},  // the checksum
            {0x37, 0, 0, 0, 0},
            Join({{0x70}, Be32(0xFFFC1400), Be32(8)}),  // this CPU's bus setting
            {0x60},
        };
        EXPECT_EQ(fake.writes, expected);
        EXPECT_TRUE(fake.incoming.empty());
    }
};

// The definition sets how much of the key goes out: 13025 sends the low long of the second value,
// 113025 the whole second value, and 213025 both values, high long first. The mode answer 0x4006
// selects the given key just as 6 does.
TEST_F(CheckingMonitorStart, SendsTheKeyCodeInTheLengthTheCpuTakes)
{
    ExpectStart("ASE_BOOT 13025", 6, {0x89ABCDEF});
    ExpectStart("ASE_BOOT 113025", 6, {0x01234567, 0x89ABCDEF});
    ExpectStart("ASE_BOOT 213025", 0x4006, {0x11111111, 0x22222222, 0x01234567, 0x89ABCDEF});
}

// Here the mode answers 0x3006 and 0x1006 replace the second key value by 0x00000000FFFFFFFF, cut
// to the same length as before. The first value, sent with 213025, is still the caller's.
TEST_F(CheckingMonitorStart, TheSecondModeSendsTheErasedKey)
{
    ExpectStart("ASE_BOOT 13025", 0x3006, {0xFFFFFFFF});
    ExpectStart("ASE_BOOT 113025", 0x1006, {0x00000000, 0xFFFFFFFF});
    ExpectStart("ASE_BOOT 213025", 0x3006, {0x11111111, 0x22222222, 0x00000000, 0xFFFFFFFF});
}

TEST_F(CheckingMonitorStart, AChecksumMismatchIsReported)
{
    UseCpuDefinition(folder, {"ASE_BOOT 113025", "CPU_ID 201D00 FFFFFF00 2"});
    // The four statuses for mode, clock, key and size are good, so only the sum 0x25 against the
    // real 0x24 can fail. No acknowledgement is queued, because the start must stop before it asks
    // for one.
    fake.Reply(Join({{0x00, 0x20, 0x1D, 0x05}, {0x00}, Be32(6), Be32(6), Be32(6), Be32(6), Be32(0x25)}));
    const CError error = ErrorOf([&] { StartMonitor(monitor, SKeyCode{}); });
    EXPECT_EQ(error.GetCode(), ERR_TARGET_ERROR);
    EXPECT_EQ(error.GetDetail(), 18u);
}

// The value is multiplier times clock divided by 10000, rounded down: 8 x 20000000 gives 16000,
// and 9999 gives 0. In 32 bits, 16 x 400000000 would wrap to 2105032704 and give 210503 instead of
// 640000.
TEST_F(HudiLinkWireTest, ClockValueIsTakenInSixtyFourBits)
{
    EXPECT_EQ(MonitorClockValue(8, 20000000), 16000u);
    EXPECT_EQ(MonitorClockValue(1, 9999), 0u);
    // 16 x 400 MHz does not fit 32 bits.
    EXPECT_EQ(MonitorClockValue(16, 400000000), 640000u);
    // This quotient itself exceeds 32 bits, so the result is its low 32 bits.
    EXPECT_EQ(MonitorClockValue(0xFFFF, 0xFFFFFFFF),
              static_cast<uint32_t>(0xFFFFull * 0xFFFFFFFFull / 10000));
}

TEST_F(HudiLinkWireTest, RefusedVariantsAndEmptyImagesSendNothing)
{
    const struct {
        const char* aseBoot;
        EError code;
    } cases[] = {
        {"ASE_BOOT 6", ERR_INITIAL_FILE_PARAMETER},   // access variant 6
        {"ASE_BOOT 47", ERR_INITIAL_FILE_PARAMETER},  // access variant 7
        {"ASE_BOOT 50", ERR_INITIAL_FILE_PARAMETER},  // monitor start variants 5 to 7
        {"ASE_BOOT 60", ERR_INITIAL_FILE_PARAMETER}, {"ASE_BOOT 70", ERR_INITIAL_FILE_PARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.aseBoot);
        UseCpuDefinition(folder, {c.aseBoot});
        fake.writes.clear();
        EXPECT_EQ(ErrorOf([&] { StartMonitor(monitor, SKeyCode{}); }).GetCode(), c.code);
        // Checked before the flush as well as after it: codes left pending by a refused start
        // would otherwise be sent with the next unrelated request.
        EXPECT_EQ(GetPendingCommandSize(), 0u);
        FlushRest();
        EXPECT_TRUE(fake.writes.empty());
    }
    // A variant that is otherwise accepted, so the error can only come from the image without
    // blocks.
    UseCpuDefinition(folder, {"ASE_BOOT 40"});
    CMemoryChunk empty;
    EXPECT_EQ(ErrorOf([&] { StartMonitor(empty, SKeyCode{}); }).GetCode(), ERR_INITIAL_FILE_FORMAT);
    FlushRest();
    EXPECT_TRUE(fake.writes.empty());
}

TEST_F(HudiLinkWireTest, ShortMonitorUploadIsATransmitError)
{
    UseCpuDefinition(folder, {"ASE_BOOT 40", "CPU_ID 0A10 FFFF 0"});
    fake.Reply({0x0A, 0x10, 0x00});
    // Every request fits, the eight bytes of the monitor do not.
    fake.respond = [&](const Bytes& write) {
        // The upload request is five bytes long and may follow other codes in the same write, so
        // its first byte is looked for five from the end. The fake works out what it accepts
        // before it calls the responder, so the limit of 4 does not touch this request and first
        // cuts the eight data bytes that come next.
        if (write.size() >= 5 && write[write.size() - 5] == 0x3A)  // the upload request
            fake.acceptLimit = 4;
    };
    EXPECT_EQ(ErrorOf([&] { StartMonitor(monitor, SKeyCode{}); }).GetCode(), ERR_LINK_TRANSMIT);
    EXPECT_EQ(fake.writes.back(), kMonitorData);
    // The failed upload must not leave codes behind for the next command.
    EXPECT_EQ(GetPendingCommandSize(), 0u);
}

// --- Statuses ---------------------------------------------------------------------------------------------

TEST_F(HudiLinkWireTest, StatusWordsMapToResultsAndErrors)
{
    enum EReceiver { Mode, ClockCheck, Clock, Key };
    // The same word means different things to different receivers: 0x1006 is a plain "false" for
    // the mode and the clock check but an error for the clock and the key. For the key, 0xC5 is a
    // mismatch with option 100000 and an erased key with 1000 or 200000.
    const struct {
        EReceiver receiver;
        const char* aseBoot;
        uint32_t word;
        int result;  // 1 true, 0 false, -1 error
        EError code;
        uint32_t detail;
    } cases[] = {
        {Mode, "ASE_BOOT 0", 6, 1, ERR_COMPLETED, 0},
        {Mode, "ASE_BOOT 0", 0x4006, 1, ERR_COMPLETED, 0},
        {Mode, "ASE_BOOT 0", 0x3006, 0, ERR_COMPLETED, 0},
        {Mode, "ASE_BOOT 0", 0x1006, 0, ERR_COMPLETED, 0},
        {Mode, "ASE_BOOT 0", 0xC3, -1, ERR_TARGET_ERROR, 15},
        {ClockCheck, "ASE_BOOT 0", 6, 1, ERR_COMPLETED, 0},
        {ClockCheck, "ASE_BOOT 0", 0x1006, 0, ERR_COMPLETED, 0},
        {ClockCheck, "ASE_BOOT 0", 0xC3, -1, ERR_SYSTEM_CLOCK_RANGE, 0},
        {ClockCheck, "ASE_BOOT 0", 0x4006, -1, ERR_TARGET_ERROR, 16},
        {Clock, "ASE_BOOT 0", 6, 1, ERR_COMPLETED, 0},
        {Clock, "ASE_BOOT 0", 0xC3, -1, ERR_SYSTEM_CLOCK_RANGE, 0},
        {Clock, "ASE_BOOT 0", 0x1006, -1, ERR_TARGET_ERROR, 17},
        {Key, "ASE_BOOT 0", 6, 1, ERR_COMPLETED, 0},
        {Key, "ASE_BOOT 100000", 0xC5, -1, ERR_KEY_CODE_MISMATCH, 0},
        {Key, "ASE_BOOT 1000", 0xC5, -1, ERR_KEY_CODE_ERASED, 0},
        {Key, "ASE_BOOT 200000", 0xC5, -1, ERR_KEY_CODE_ERASED, 0},
        {Key, "ASE_BOOT 0", 0xC9, -1, ERR_FLASH_ERASE, 0},
        {Key, "ASE_BOOT 0", 0x1006, -1, ERR_TARGET_ERROR, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.receiver) + " " + c.aseBoot + " word " + std::to_string(c.word));
        UseCpuDefinition(folder, {c.aseBoot});
        fake.Reply(Be32(c.word));
        // Starts as true because two of the receivers return nothing; for them, a result of 1 just
        // means that no error was raised.
        bool result = true;
        const CError error = ErrorOf([&] {
            switch (c.receiver) {
            case Mode: result = ReceiveModeStatus(); break;
            case ClockCheck: result = ReceiveClockCheckStatus(); break;
            case Clock: ReceiveClockStatus(); break;
            case Key: ReceiveKeyCodeStatus(); break;
            }
        });
        EXPECT_EQ(error.GetCode(), c.code);
        EXPECT_EQ(error.GetDetail(), c.detail);
        if (c.result >= 0) {
            EXPECT_EQ(result, c.result == 1);
        }
    }
}

// --- Break acknowledgement, handshake and identification -------------------------------------------

TEST_F(HudiLinkWireTest, BreakAcknowledgementIsPolledForOneSecond)
{
    // Three answers for three polls: zeros and a wrong third letter are both passed over, and the
    // last one is accepted whatever its fourth byte is.
    fake.Reply(Join({{0, 0, 0, 0}, {'B', 'R', 'X', 0}, {'B', 'R', 'K', 0x55}}));
    WaitBreakAck();
    EXPECT_EQ(fake.writes, std::vector<Bytes>(3, Bytes{0x37, 0, 0, 0, 0}));

    SetMillisecondClockSource(FakeClock);
    fake.writes.clear();
    // Time moves only when a poll is sent, 300 ms for each, so the number of polls before the
    // time-out is exact.
    fake.respond = [&](const Bytes&) {
        fake.Reply({0, 0, 0, 0});
        fakeNow += 300;
    };
    const CError error = ErrorOf(WaitBreakAck);
    EXPECT_EQ(error.GetCode(), ERR_TARGET_ERROR);
    EXPECT_EQ(error.GetDetail(), 20u);
    EXPECT_EQ(fake.writes.size(), 4u);  // 0, 300, 600, 900 ms; expired at 1200
}

class BreakHandshake : public HudiLinkWireTest {
protected:
    // Answers the handshake: "BR" to the first goodBk break requests and 0 0 to later ones (each
    // costing 400 ms), the words in turn to 0x2D 0x33, the byte to 0x2D 0x36.
    void Script(int goodBk, std::vector<uint32_t> replyWords, uint8_t announceAnswer = 1)
    {
        SetMillisecondClockSource(FakeClock);
        words = std::move(replyWords);
        fake.respond = [this, goodBk, announceAnswer](const Bytes& write) {
            if (write[0] == 0x38) {
                if (bk++ < goodBk) {
                    fake.Reply({'B', 'R'});
                } else {
                    fake.Reply({0, 0});
                    // The fake clock must move on here, since a wait measured by it could not run
                    // out otherwise.
                    fakeNow += 400;
                }
            } else if (write == Bytes{0x2D, 0x33}) {
                // Once the script has run out of words, the answer is one that the handshake does
                // not accept, so a request too many shows up as an error.
                fake.Reply(Be32(next < words.size() ? words[next++] : 0xDEADBEEF));
            } else if (write == Bytes{0x2D, 0x36}) {
                fake.Reply({announceAnswer});
            }
        };
    }
    // The counters run on from one handshake to the next, so this has to come before each further
    // script in the same test.
    void ResetScript()
    {
        bk = 0;
        next = 0;
    }
    CError Run() { return ErrorOf(RequestBreakHandshake); }

    std::vector<uint32_t> words;
    size_t next = 0;
    int bk = 0;
};

// Each core's answer is two words, of which only the first is checked: 0x12345678 and 0 both pass
// as the second. The cores may answer in either order, but when 0x42540900 comes first the
// handshake ends with one more message, 0x2D 0x31 0x00 0x0D.
TEST_F(BreakHandshake, BothCoreAnswersFollowTheirSequence)
{
    const Bytes bk = {0x38, 'B', 'K'}, word = {0x2D, 0x33};
    Script(2, {0x42540901, 0x12345678, 0x42540900, 0x0});
    EXPECT_EQ(Run().GetCode(), ERR_COMPLETED);
    EXPECT_EQ(fake.writes,
              (std::vector<Bytes>{bk, word, word, {0x2D, 0x31, 0x00, 0x0C}, {0x2D, 0x36}, bk, word, word}));

    fake.writes.clear();
    ResetScript();
    Script(2, {0x42540900, 0x0, 0x42540901, 0x0});
    EXPECT_EQ(Run().GetCode(), ERR_COMPLETED);
    EXPECT_EQ(fake.writes,
              (std::vector<Bytes>{bk,
                                  word,
                                  word,
                                  {0x2D, 0x31, 0x00, 0x0C},
                                  {0x2D, 0x36},
                                  bk,
                                  word,
                                  word,
                                  {0x2D, 0x31, 0x00, 0x0D}}));
}

TEST_F(BreakHandshake, EveryPointReportsItsNumber)
{
    // Each row lets the handshake get one step further before it fails. Point 30 is no answer to
    // the first break request and 31 a wrong first word. Then 32 to 34 follow the answer
    // 0x42540901 and 35 to 37 the answer 0x42540900: announcement refused, second break
    // unanswered, and the same core answering twice.
    const struct {
        int goodBk;
        std::vector<uint32_t> words;
        uint8_t announce;
        uint32_t point;
    } cases[] = {
        {0, {}, 1, 30},
        {1, {0x42550901}, 1, 31},
        {1, {0x42540901, 0}, 0, 32},
        {1, {0x42540901, 0}, 1, 33},
        {2, {0x42540901, 0, 0x42540901}, 1, 34},
        {1, {0x42540900, 0}, 0, 35},
        {1, {0x42540900, 0}, 1, 36},
        {2, {0x42540900, 0, 0x42540900}, 1, 37},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("point " + std::to_string(c.point));
        ResetScript();
        Script(c.goodBk, c.words, c.announce);
        const CError error = Run();
        EXPECT_EQ(error.GetCode(), ERR_TARGET_ERROR);
        EXPECT_EQ(error.GetDetail(), c.point);
        // Drops whatever a failed handshake did not read, which the next row would take for its
        // own answers.
        fake.incoming.clear();
    }
}

TEST_F(HudiLinkWireTest, MonitorIdentificationChecksNameAndVersion)
{
    UseCpuDefinition(folder, {"ASE_BOOT 40", "CPU_ID 0A10 FFFF 0", "CORE_EX 0"});
    const struct {
        Bytes answer;
        EError code;
        uint32_t detail;
    } cases[] = {
        {{'T', 'G', 0x10, 0x20}, ERR_COMPLETED, 0},
        {{'T', 'G', 0x10, 0x21}, ERR_MONITOR_VERSION, 0},
        {{'T', 'K', 0x10, 0x20}, ERR_TARGET_ERROR, 38},
        {{0, 0, 0, 0}, ERR_TARGET_ERROR, 38},
    };
    for (const auto& c : cases) {
        fake.Reply(Join({{0x0A, 0x10}, {0x00}, kBreakAck, c.answer}));
        const CError error = ErrorOf([&] { StartMonitor(monitor, SKeyCode{}); });
        EXPECT_EQ(error.GetCode(), c.code);
        EXPECT_EQ(error.GetDetail(), c.detail);
        // The first row sets the version and the next one fails, so this also shows that a failed
        // start does not keep the version of an earlier one.
        EXPECT_EQ(GetMonitorVersion(), c.code == ERR_COMPLETED ? 0x01000200u : 0u);
    }
    fake.Reply(Join({{0x0A, 0x10}, {0x00}, kBreakAck, kIdentification}));
    StartMonitor(monitor, SKeyCode{});
    // Closing the link forgets the version too, so a later caller cannot take it for that of a
    // running monitor.
    CloseTargetLink();
    EXPECT_EQ(GetMonitorVersion(), 0u);
}

// The two times are added and taken from 100: 30 and 20 leave 50. When the sum is above 100 the
// result must be 0; for 90 and 50 an unsigned subtraction would give 4294967256 ms.
TEST_F(HudiLinkWireTest, RelinkWaitMakesUpTheRestOfOneHundredMilliseconds)
{
    EXPECT_EQ(RelinkWaitTime(0, 0), 100u);
    EXPECT_EQ(RelinkWaitTime(30, 20), 50u);
    EXPECT_EQ(RelinkWaitTime(100, 0), 0u);
    EXPECT_EQ(RelinkWaitTime(90, 50), 0u);  // already past: no wait, not a wrapped one
    EXPECT_EQ(RelinkWaitTime(0xFFFFFFFF, 0xFFFFFFFF), 0u);
}

// --- Monitor image loading --------------------------------------------------------------------------

void WriteBlockImage(const std::string& path, const std::vector<std::pair<uint32_t, Bytes>>& blocks)
{
    // Blocks follow one another as address, size and data, with nothing before, between or after
    // them. An existing file is replaced, and it is complete on return because the stream closes
    // with the function.
    std::ofstream out(path, std::ios::binary);
    for (const auto& [address, data] : blocks) {
        const Bytes header = Join({Be32(address), Be32(uint32_t(data.size()))});
        out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
        out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    }
}

// Looks at the first block alone and gives no bytes when there is none, so the test checks
// separately that no second block follows.
Bytes BlockBytes(const CMemoryChunk& image)
{
    const SMemoryBlock* block = image.GetFirstBlock();
    return block ? Bytes(block->GetData(), block->GetData() + block->GetSize()) : Bytes();
}

TEST_F(HudiLinkWireTest, MonitorImageIsOneBlockInTheMonitorsByteOrder)
{
    // big.mon for big-endian targets, little.mon for little-endian ones (the CPU runs in both).
    folder.Write("linkup.cpu", CompleteCpuDefinition());
    // The first block ends at 0x104 and the second starts at 0x10C. The eight bytes between them
    // must come back as 0xFF, which makes one block of 16 bytes.
    WriteBlockImage(folder.directory + "/big.mon", {{0x100, {1, 2, 3, 4}}, {0x10C, {5, 6, 7, 8}}});
    WriteBlockImage(folder.directory + "/little.mon", {{0x100, {1, 2, 3, 4, 5, 6, 7, 8}}});
    LoadCpuDefinition("linkup");

    CProgramChunk image;
    LoadMonitorProgram(image);
    EXPECT_EQ(image.GetFirstBlock()->GetStart(), 0x100u);
    EXPECT_EQ(BlockBytes(image),
              (Bytes{1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 5, 6, 7, 8}));
    EXPECT_EQ(image.GetNextBlock(image.GetFirstBlock()), nullptr);

    // For a little-endian target the other file is read and the bytes of each long are reversed,
    // so 1, 2, 3, 4 become 4, 3, 2, 1. Only eight bytes may remain, which shows that the earlier
    // 16-byte image was replaced and not added to.
    SetTargetEndian(false);
    LoadMonitorProgram(image);  // the same image object again
    EXPECT_EQ(BlockBytes(image), (Bytes{4, 3, 2, 1, 8, 7, 6, 5}));
    EXPECT_EQ(image.GetNextBlock(image.GetFirstBlock()), nullptr);

    std::filesystem::remove(folder.directory + "/little.mon");
    EXPECT_EQ(ErrorOf([&] { LoadMonitorProgram(image); }).GetCode(), ERR_INITIAL_FILE_NOT_FOUND);
    WriteBlockImage(folder.directory + "/little.mon", {{0x100, {}}});  // an empty block is no image
    EXPECT_EQ(ErrorOf([&] { LoadMonitorProgram(image); }).GetCode(), ERR_INITIAL_FILE_NOT_FOUND);
}

}  // namespace
