// The memory primitives, block access, verified writes, bit commands and fill against a scripted
// probe: the transport writes they make one by one (not only the bytes they add up to), how they
// interleave with the access hooks, and the values they take from the replies.

#include "FakeTransport.h"
#include "MemoryTestSupport.h"

#include "probe/MemoryPages.h"
#include "probe/ProbeCommandBuffer.h"
#include "probe/TargetFill.h"
#include "probe/TargetMemory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = CFakeTransport::Bytes;

// Gives text such as "62 0C 00", which is how the tests write expected requests. The buffer of
// four characters just holds a space, two digits and the terminating zero.
std::string Hex(const Bytes& bytes)
{
    std::string text;
    for (uint8_t b : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, text.empty() ? "%02X" : " %02X", b);
        text += digits;
    }
    return text;
}

std::string Hex32(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// What the hooks and the transport did, in order.
std::vector<std::string> events;
std::set<uint32_t> refusedPages;  // page numbers the filter refuses
// Takes precedence over refusedPages: while it is set, the filter refuses whatever address it is
// asked about.
bool refuseAll = false;

// Records each step; refuses the pages above and moves an address into another alias, as a
// translation to the physical page would.
class CRecordingHook : public IMemoryAccessHook {
public:
    bool AccessAllowed(uint32_t address) override
    {
        // Recorded before the decision, so a refused access leaves a "filter" event too. The
        // address is the one the caller used, and 0x0C001000 belongs to page 0x0C001.
        events.push_back("filter " + Hex32(address));
        return !refuseAll && !refusedPages.count(address / kMemoryPageSize);
    }
    uint32_t TranslateAddress(uint32_t address) override
    {
        events.push_back("translate " + Hex32(address));
        // Flips a single bit, so 0x0C000010 becomes 0x2C000010. The expected requests therefore
        // show directly whether a translated address was sent.
        return address ^ 0x20000000;
    }
    void EndTranslatedAccess() override { events.push_back("end"); }
};

CRecordingHook testHook;

// The byte the test probe holds at an address.
uint8_t ProbeByte(uint32_t address) { return static_cast<uint8_t>(address * 7 + (address >> 8)); }

class TargetMemoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake transport is installed first so that nothing can reach a real link. The buffer
        // is given its space anew for each test because TearDown releases it.
        fake.Install();
        GrowCommandBuffer(kMinimumCommandSpace);
        events.clear();
        refusedPages.clear();
        refuseAll = false;
        fake.respond = [this](const Bytes& write) {
            // Each transport write is recorded before it is answered. Hook calls go into the same
            // list, which is what lets the tests check the order of hooks and writes.
            events.push_back("write " + Hex(write));
            if (answerBlockReads)
                AnswerBlockReads(write);
        };
    }
    // The hook and the command buffer are global, so they are given up here; otherwise a test that
    // installed the hook would influence the next one.
    void TearDown() override
    {
        SetMemoryAccessHook(nullptr);
        ReleaseCommandBuffer();
        ResetCpuSettings();
    }

    // A block read in a group (0xCA with time-out or 0xCB, then 0x83/0x84/0x85, address and count,
    // 0xCC) is answered with the probe's bytes of the range.
    void AnswerBlockReads(const Bytes& write)
    {
        // The position of the block command after the group's opening: one byte for 0xCB, three
        // for 0xCA, which carries a 16-bit time-out. A write that starts with anything else gets
        // no answer.
        size_t at = 0;
        if (write.size() >= 1 && write[0] == 0xCB)
            at = 1;
        else if (write.size() >= 3 && write[0] == 0xCA)
            at = 3;
        else
            return;
        // Ten bytes must follow the opening: command, four of address, four of count and the
        // closing 0xCC. The length has to match exactly, so a block read sent behind other pending
        // commands is not answered.
        if (write.size() != at + 10 || write[at] < 0x83 || write[at] > 0x85 || write[at + 9] != 0xCC)
            return;
        const uint32_t unit = write[at] == 0x83 ? 4 : write[at] == 0x84 ? 2 : 1;
        const uint32_t address = DecodeViewLong(&write[at + 1]);
        const uint32_t count = DecodeViewLong(&write[at + 5]);
        // The count is in units, the reply in bytes: command 0x84 with a count of 3 yields 6
        // bytes. Each one depends on its address, so a part stored at the wrong place in the
        // buffer is noticed.
        for (uint32_t i = 0; i < count * unit; ++i)
            fake.incoming.push_back(ProbeByte(address + i));
    }

    // Left to the individual tests, because many of them check the behaviour without a hook.
    static void InstallHooks() { SetMemoryAccessHook(&testHook); }

    // A copy of the commands that are queued but not yet sent, from the start of the buffer up to
    // the cursor.
    Bytes Pending() const { return Bytes(ProbeCommandBuffer.begin, ProbeCommandBuffer.cursor); }

    CFakeTransport fake;
    bool answerBlockReads = true;  // off where a test queues its own replies
};

// --- Single units ---------------------------------------------------------------------------------------

TEST_F(TargetMemoryTest, WritesOnlyAppendAndTheNextReadSendsThemWithItsOwnRequestInOneWrite)
{
    WriteMemoryLong(0x0C000000, 0x11111111);
    WriteMemoryLong(0x0C000004, 0x22222222);
    WriteMemoryLong(0x0C000008, 0x33333333);
    EXPECT_TRUE(fake.writes.empty());
    // Replies are queued before the call that reads them, since the call takes them before it
    // returns.
    fake.Reply({0xDE, 0xAD, 0xBE, 0xEF});
    // The expected write is 32 bytes long: three write requests of nine bytes each, then the read
    // request of five.
    EXPECT_EQ(ReadMemoryLong(0x0C00000C), 0xDEADBEEFu);
    ASSERT_EQ(fake.writes.size(), 1u);
    EXPECT_EQ(Hex(fake.writes[0]),
              "62 0C 00 00 00 11 11 11 11 62 0C 00 00 04 22 22 22 22 "
              "62 0C 00 00 08 33 33 33 33 65 0C 00 00 0C");
    EXPECT_TRUE(fake.incoming.empty()) << "exactly the 4 reply bytes are read";
}

TEST_F(TargetMemoryTest, SingleWritesAppendTheirRequests)
{
    struct Case {
        const char* name;
        bool bigEndian;
        std::function<void()> write;
        const char* pending;
    };
    // A single request is a command byte, the address and the data, high byte first. A quad is a
    // group instead: 0xCB, block command 0x80, address, a count of 2 longs, the data and 0xCC. For
    // a little-endian target the low long goes first, but the bytes inside each long keep their
    // order.
    const Case cases[] = {
        {"byte", true, [] { WriteMemoryByte(0x0C000001, 0x5A); }, "64 0C 00 00 01 5A"},
        {"word", true, [] { WriteMemoryWord(0x0C000002, 0x1234); }, "63 0C 00 00 02 12 34"},
        {"long", true, [] { WriteMemoryLong(0x0C000004, 0x89ABCDEF); }, "62 0C 00 00 04 89 AB CD EF"},
        {"float", true, [] { WriteMemoryFloat(0x0C000004, 1.0f); }, "62 0C 00 00 04 3F 80 00 00"},
        {"quad big", true, [] { WriteMemoryQuad(0x0C000008, 0x1122334455667788); },
         "CB 80 0C 00 00 08 00 00 00 02 11 22 33 44 55 66 77 88 CC"},
        {"quad little", false, [] { WriteMemoryQuad(0x0C000008, 0x1122334455667788); },
         "CB 80 0C 00 00 08 00 00 00 02 55 66 77 88 11 22 33 44 CC"},
        {"double little", false, [] { WriteMemoryDouble(0x0C000008, 1.0); },
         "CB 80 0C 00 00 08 00 00 00 02 00 00 00 00 3F F0 00 00 CC"},
        {"byte direct", true, [] { WriteMemoryByteDirect(0x10, 1); }, "64 00 00 00 10 01"},
        {"word direct", true, [] { WriteMemoryWordDirect(0x10, 2); }, "63 00 00 00 10 00 02"},
        {"long direct", true, [] { WriteMemoryLongDirect(0x10, 3); }, "62 00 00 00 10 00 00 00 03"},
    };
    for (const Case& c : cases) {
        // Nothing in this test sends the buffer, so each case has to empty it to see just its own
        // request.
        DiscardPendingCommands();
        TargetBigEndian = c.bigEndian;
        c.write();
        EXPECT_EQ(Hex(Pending()), c.pending) << c.name;
    }
    EXPECT_TRUE(fake.writes.empty());
}

TEST_F(TargetMemoryTest, AndFlushFormsSendTheBatchAtOnce)
{
    TargetBigEndian = false;
    WriteMemoryByte(0x20, 0x01);
    // The byte write queued before it must go out in the same transport write, ahead of the quad's
    // group.
    WriteMemoryQuadAndFlush(0x28, 0x55667788, 0x11223344);  // low, high
    ASSERT_EQ(fake.writes.size(), 1u);
    EXPECT_EQ(Hex(fake.writes[0]),
              "64 00 00 00 20 01 CB 80 00 00 00 28 00 00 00 02 55 66 77 88 11 22 33 44 CC");

    // Covers the overloads as well: a float given as its bits, and a quad given as one 64-bit
    // value.
    const std::function<void()> forms[] = {
        [] { WriteMemoryByteAndFlush(0, 1); },
        [] { WriteMemoryWordAndFlush(0, 1); },
        [] { WriteMemoryLongAndFlush(0, 1); },
        [] { WriteMemoryFloatAndFlush(0, 1.0f); },
        [] { WriteMemoryFloatAndFlush(0, 0x3F800000u); },
        [] { WriteMemoryDoubleAndFlush(0, 1.0); },
        [] { WriteMemoryQuadAndFlush(0, uint64_t(1)); },
    };
    for (const auto& form : forms) {
        fake.writes.clear();
        form();
        // One write and an empty buffer together show that the request was neither split nor left
        // behind.
        EXPECT_EQ(fake.writes.size(), 1u);
        EXPECT_EQ(GetPendingCommandSize(), 0u);
    }
}

TEST_F(TargetMemoryTest, SingleReadsDecodeTheirReplies)
{
    struct Case {
        const char* name;
        bool bigEndian;
        std::function<uint64_t()> read;
        Bytes reply;
        const char* request;
        uint64_t value;
    };
    // For a quad the reply's first long comes from the lower address. The bytes 11 22 33 44 55 66
    // 77 88 therefore mean 0x1122334455667788 on a big-endian target and 0x5566778811223344 on a
    // little-endian one.
    const Case cases[] = {
        {"byte", true, [] { return ReadMemoryByte(0x0C000001); }, {0xA5}, "67 0C 00 00 01", 0xA5},
        {"word", true, [] { return ReadMemoryWord(0x0C000002); }, {0x12, 0x34}, "66 0C 00 00 02", 0x1234},
        {"long",
         true,
         [] { return ReadMemoryLong(0x0C000004); },
         {0x12, 0x34, 0x56, 0x78},
         "65 0C 00 00 04",
         0x12345678},
        {"quad big",
         true,
         [] { return ReadMemoryQuad(0x0C000008); },
         {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88},
         "CB 83 0C 00 00 08 00 00 00 02 CC",
         0x1122334455667788},
        {"quad little",
         false,
         [] { return ReadMemoryQuad(0x0C000008); },
         {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88},
         "CB 83 0C 00 00 08 00 00 00 02 CC",
         0x5566778811223344},
        {"byte direct", true, [] { return ReadMemoryByteDirect(0x10); }, {0x7F}, "67 00 00 00 10", 0x7F},
        {"word direct",
         true,
         [] { return ReadMemoryWordDirect(0x10); },
         {0x80, 0x01},
         "66 00 00 00 10",
         0x8001},
        {"long direct",
         true,
         [] { return ReadMemoryLongDirect(0x10); },
         {0, 0, 1, 2},
         "65 00 00 00 10",
         0x0102},
    };
    // The quad reads have the form that the fixture would answer by itself. Its extra bytes would
    // stay in the incoming queue behind the prepared reply and fail the check that all of it was
    // used.
    answerBlockReads = false;
    for (const Case& c : cases) {
        fake.writes.clear();
        TargetBigEndian = c.bigEndian;
        fake.Reply(c.reply);
        EXPECT_EQ(c.read(), c.value) << c.name;
        ASSERT_EQ(fake.writes.size(), 1u) << c.name;
        EXPECT_EQ(Hex(fake.writes[0]), c.request) << c.name;
        EXPECT_TRUE(fake.incoming.empty()) << c.name;
    }
}

TEST_F(TargetMemoryTest, ReplyHelpers)
{
    // Nine bytes for three calls: four for the float, four for the long and one for the poll. The
    // second poll then finds the queue empty and has to report that.
    fake.Reply({0x3F, 0x80, 0x00, 0x00, 0xCA, 0xFE, 0xBA, 0xBE, 0x42});
    EXPECT_EQ(ReceiveFloat(), 1.0f);
    EXPECT_EQ(ReceivePendingLong(), 0xCAFEBABEu);
    uint8_t byte = 0;
    EXPECT_TRUE(PollReplyByte(byte));
    EXPECT_EQ(byte, 0x42);
    EXPECT_FALSE(PollReplyByte(byte)) << "nothing more has arrived";

    const uint8_t eight[] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(LoadBigEndian64(eight), 0x0123456789ABCDEFu);
    EXPECT_EQ(DecodeByte(eight + 1), 0x23);

    // Static, so that the receiver can be a lambda without captures.
    static uint8_t reported = 0;
    ReceiveStopReport(1);  // no receiver: nothing happens
    SetStopReportReceiver([](uint8_t reason) { reported = reason; });
    ReceiveStopReport(5);
    EXPECT_EQ(reported, 5);
    // The receiver is global and would otherwise stay set for the tests that follow.
    SetStopReportReceiver(nullptr);
}

TEST_F(TargetMemoryTest, ReadBytesDirectCarriesTheTimeOutAndBypassesTheHooks)
{
    InstallHooks();
    // With everything refused, a read that asked the filter would return markers. Real probe bytes
    // in the buffer thus show that the direct form goes past the hook.
    refuseAll = true;
    uint8_t buffer[6];
    ReadMemoryBytesDirect(buffer, 0x0C000010, 6, 1500);
    ASSERT_EQ(fake.writes.size(), 1u);
    // The time-out of 1500 is 05 DC, directly behind the opening 0xCA.
    EXPECT_EQ(Hex(fake.writes[0]), "CA 05 DC 85 0C 00 00 10 00 00 00 06 CC");
    EXPECT_EQ(buffer[5], ProbeByte(0x0C000015));
    EXPECT_EQ(std::count(events.begin(), events.end(), "filter 0C000010"), 0);

    // A time-out longer than the 16-bit field is sent as the longest it holds, not cut short.
    fake.writes.clear();
    // 70000 does not fit into 16 bits; simply cutting it off would leave 4464, a much shorter wait
    // than the one asked for.
    ReadMemoryBytesDirect(buffer, 0x0C000010, 1, 70000);
    EXPECT_EQ(Hex(fake.writes[0]), "CA FF FF 85 0C 00 00 10 00 00 00 01 CC");
}

// --- Hooks on single units ----------------------------------------------------------------------------

TEST_F(TargetMemoryTest, RefusedAddressesReadAllOnesAndDropWritesWithoutTouchingTheLink)
{
    InstallHooks();
    refuseAll = true;
    // Each width returns all ones in its own size, and no reply is queued here, so none of these
    // reads can have gone to the link.
    EXPECT_EQ(ReadMemoryByte(0x400000), 0xFFu);
    EXPECT_EQ(ReadMemoryWord(0x400000), 0xFFFFu);
    EXPECT_EQ(ReadMemoryLong(0x400000), 0xFFFFFFFFu);
    EXPECT_EQ(ReadMemoryQuad(0x400000), ~uint64_t(0));
    WriteMemoryByte(0x400000, 1);
    WriteMemoryWord(0x400000, 1);
    WriteMemoryLong(0x400000, 1);
    WriteMemoryFloat(0x400000, 1);
    WriteMemoryDouble(0x400000, 1);
    WriteMemoryQuadAndFlush(0x400000, uint64_t(1));
    OrMemoryLong(0x400000, 1);
    AndMemoryLong(0x400000, 1);
    AndOrMemoryLong(0x400000, 1, 2);
    OrMemoryWord(0x400000, 1);
    AndMemoryWord(0x400000, 1);
    EXPECT_TRUE(fake.writes.empty());
    EXPECT_EQ(GetPendingCommandSize(), 0u);
    for (const std::string& event : events)
        EXPECT_EQ(event, "filter 00400000") << "neither the translation nor the end hook is called";
    // Four reads, six writes and five bit commands ask the filter once each. A quad counts as one
    // access here, not as two longs.
    EXPECT_EQ(events.size(), 15u);
}

TEST_F(TargetMemoryTest, HookedWriteFlushesTheBatchThenSendsTheTranslatedRequestThenEnds)
{
    InstallHooks();
    // The direct form does not ask the hook, so it leaves no event and stays in the buffer until
    // the hooked write sends it.
    WriteMemoryLongDirect(0x0C000000, 0x01020304);  // a pending batch (the hooks' own access form)
    WriteMemoryWord(0x0C000010, 0xBEEF);
    // Older commands leave between the filter and the translation, so they are not sent while the
    // translation is in force. The hooked request then goes out alone, and the end call follows
    // once it has been sent.
    const std::vector<std::string> expected = {
        "filter 0C000010",
        "write 62 0C 00 00 00 01 02 03 04",
        "translate 0C000010",
        "write 63 2C 00 00 10 BE EF",
        "end",
    };
    EXPECT_EQ(events, expected);
}

TEST_F(TargetMemoryTest, EveryHookedWriteFormIsSentAtOnceWithTheTranslatedAddress)
{
    InstallHooks();
    struct Case {
        std::function<void()> write;
        const char* request;
    };
    const Case cases[] = {
        {[] { WriteMemoryByte(0x0C000001, 0x5A); }, "64 2C 00 00 01 5A"},
        {[] { WriteMemoryLong(0x0C000004, 7); }, "62 2C 00 00 04 00 00 00 07"},
        {[] { WriteMemoryFloatAndFlush(0x0C000004, 1.0f); }, "62 2C 00 00 04 3F 80 00 00"},
        {[] { WriteMemoryQuad(0x0C000008, 0x1122334455667788); },
         "CB 80 2C 00 00 08 00 00 00 02 11 22 33 44 55 66 77 88 CC"},
        {[] { WriteMemoryDouble(0x0C000008, 2.0); },
         "CB 80 2C 00 00 08 00 00 00 02 40 00 00 00 00 00 00 00 CC"},
        {[] { OrMemoryWord(0x0C000010, 0x8000); }, "71 2C 00 00 10 80 00"},
        {[] { OrMemoryLongAndFlush(0x0C000010, 1); }, "70 2C 00 00 10 00 00 00 01"},
        {[] { AndMemoryWord(0x0C000010, 0x7FFF); }, "74 2C 00 00 10 7F FF"},
        {[] { AndOrMemoryLong(0x0C000010, 0xFFFF0000, 0x12); }, "7C 2C 00 00 10 FF FF 00 00 00 00 00 12"},
    };
    for (const Case& c : cases) {
        events.clear();
        c.write();
        // Nothing is pending in these cases, so there is no extra write for an older batch and
        // exactly four events remain. The check is fatal because the lines below index into the
        // list.
        ASSERT_EQ(events.size(), 4u) << c.request;
        EXPECT_EQ(events[0].substr(0, 7), "filter ");
        EXPECT_EQ(events[1].substr(0, 10), "translate ");
        EXPECT_EQ(events[2], std::string("write ") + c.request);
        EXPECT_EQ(events[3], "end");
    }
}

TEST_F(TargetMemoryTest, HookedReadPutsTheUntranslatedAddressOnTheWire)
{
    InstallHooks();
    WriteMemoryByteDirect(0x0C000000, 9);
    fake.Reply({0, 0, 0, 1});
    EXPECT_EQ(ReadMemoryLong(0x0C000020), 1u);
    // A read asks the filter but is neither translated nor ended. It also does not send the
    // pending batch separately: the byte write and the read request share one transport write.
    const std::vector<std::string> expected = {"filter 0C000020", "write 64 0C 00 00 00 09 65 0C 00 00 20"};
    EXPECT_EQ(events, expected);
}

// --- Blocks ---------------------------------------------------------------------------------------------

TEST_F(TargetMemoryTest, BlockReadWithoutHooksIsOneTimedGroupAndOneReply)
{
    std::vector<uint8_t> buffer(10000);
    ReadMemoryBytes(buffer.data(), 0x0C000100, 10000, 5000);
    ASSERT_EQ(fake.writes.size(), 1u);
    // The time-out 5000 is 13 88 and the count 10000 is 27 10. The block is not cut at page
    // boundaries when no hook is installed.
    EXPECT_EQ(Hex(fake.writes[0]), "CA 13 88 85 0C 00 01 00 00 00 27 10 CC");
    for (uint32_t i = 0; i < 10000; ++i)
        ASSERT_EQ(buffer[i], ProbeByte(0x0C000100 + i)) << i;

    fake.writes.clear();
    std::vector<uint8_t> quads(3 * 8);
    ReadMemoryDoubles(quads.data(), 0x0C000000, 3, 1000);
    // Quads and doubles travel as longs, so three of them become a count of 6.
    EXPECT_EQ(Hex(fake.writes[0]), "CA 03 E8 83 0C 00 00 00 00 00 00 06 CC");
}

TEST_F(TargetMemoryTest, HookedBlockReadIsCutAtPagesAndRefusedPagesReadAsFF)
{
    InstallHooks();
    refusedPages = {0x0C001};
    std::vector<uint8_t> buffer(10000, 0);
    ReadMemoryBytes(buffer.data(), 0x0C000100, 10000, 3000);
    // The first part has 0x1000 - 0x100 = 3840 bytes, the refused page 4096 and the rest 2064,
    // together 10000. The parts open with 0xCB, so the time-out of 3000 does not appear in these
    // requests.
    const std::vector<std::string> expected = {
        "filter 0C000100",
        "write CB 85 0C 00 01 00 00 00 0F 00 CC",  // 3840 bytes up to the boundary
        "filter 0C001000",                         // the refused page: 4096 bytes of markers
        "filter 0C002000",
        "write CB 85 0C 00 20 00 00 00 08 10 CC",  // the rest, 2064 bytes
    };
    EXPECT_EQ(events, expected);
    for (uint32_t i = 0; i < 10000; ++i) {
        // The refused page starts behind the first 3840 bytes and ends at 3840 + 4096 = 7936. The
        // bytes after it must still land at their own offsets.
        const bool refused = i >= 3840 && i < 7936;
        ASSERT_EQ(buffer[i], refused ? 0xFF : ProbeByte(0x0C000100 + i)) << i;
    }

    // Longs starting on a boundary, less than a page: one group.
    events.clear();
    std::vector<uint8_t> longs(400);
    ReadMemoryLongs(longs.data(), 0x0C004000, 100, 3000);
    EXPECT_EQ(events,
              (std::vector<std::string>{"filter 0C004000", "write CB 83 0C 00 40 00 00 00 00 64 CC"}));
}

TEST_F(TargetMemoryTest, HookedBlockPartsOfWiderUnitsAreWholeUnits)
{
    InstallHooks();
    // Words from 0x0C000F00: 128 words to the boundary, one page of 2048 words, then 24 words.
    std::vector<uint8_t> words(2200 * 2);
    ReadMemoryWords(words.data(), 0x0C000F00, 2200, 1000);
    // Quads starting 4 bytes before a boundary: no whole quad fits before it, so the first part
    // is a whole page of 512 quads that straddles the boundary.
    std::vector<uint8_t> quads(600 * 8);
    // The filter is asked about the first address of a part only. The first part, 512 quads, is
    // sent as 0x400 longs and the next starts at 0x0C002FFC; the remaining 88 quads are 0xB0
    // longs.
    ReadMemoryQuads(quads.data(), 0x0C001FFC, 600, 1000);
    const std::vector<std::string> expected = {
        "filter 0C000F00", "write CB 84 0C 00 0F 00 00 00 00 80 CC",
        "filter 0C001000", "write CB 84 0C 00 10 00 00 00 08 00 CC",
        "filter 0C002000", "write CB 84 0C 00 20 00 00 00 00 18 CC",
        "filter 0C001FFC", "write CB 83 0C 00 1F FC 00 00 04 00 CC",
        "filter 0C002FFC", "write CB 83 0C 00 2F FC 00 00 00 B0 CC",
    };
    EXPECT_EQ(events, expected);
}

TEST_F(TargetMemoryTest, MarkersOfRefusedPagesDecodeAsTheViewShowsThem)
{
    InstallHooks();
    refusedPages = {0x0C000};
    // The markers must decode alike in both target orders, although the order of a quad's two
    // halves differs between them.
    for (const bool bigEndian : {true, false}) {
        TargetBigEndian = bigEndian;
        // Exactly one page, so each read below lies wholly within the refused page: 1024 floats or
        // longs, 512 doubles or quads, 2048 words. That is why nothing at all may be sent.
        std::vector<uint8_t> buffer(kMemoryPageSize);

        ReadMemoryFloats(buffer.data(), 0x0C000000, 1024, 1000);
        for (uint32_t i = 0; i < 1024; ++i)
            ASSERT_EQ(DecodeViewFloat(&buffer[i * 4]), 4294967296.0f) << bigEndian << " float " << i;

        ReadMemoryDoubles(buffer.data(), 0x0C000000, 512, 1000);
        for (uint32_t i = 0; i < 512; ++i)
            ASSERT_EQ(DecodeViewDouble(&buffer[i * 8]), std::ldexp(1.0, 64)) << bigEndian << " double " << i;

        ReadMemoryQuads(buffer.data(), 0x0C000000, 512, 1000);
        for (uint32_t i = 0; i < 512; ++i)
            ASSERT_EQ(DecodeViewQuad(&buffer[i * 8]), ~uint64_t(0));
        ReadMemoryLongs(buffer.data(), 0x0C000000, 1024, 1000);
        for (uint32_t i = 0; i < 1024; ++i)
            ASSERT_EQ(DecodeViewLong(&buffer[i * 4]), 0xFFFFFFFFu);
        ReadMemoryWords(buffer.data(), 0x0C000000, 2048, 1000);
        for (uint32_t i = 0; i < 2048; ++i)
            ASSERT_EQ(DecodeViewWord(&buffer[i * 2]), 0xFFFFu);
    }
    EXPECT_TRUE(fake.writes.empty());
}

TEST_F(TargetMemoryTest, BlockWriteSendsRequestDataAndClosingByteInThreeWrites)
{
    uint8_t data[24];
    for (uint8_t i = 0; i < 24; ++i)
        data[i] = i;
    WriteMemoryLongDirect(0x0C000000, 1);  // pending ahead of the block: goes with its request
    WriteMemoryQuads(data, 0x0C000100, 3, 2000);
    ASSERT_EQ(fake.writes.size(), 3u);
    // The pending write and the block's request form the first transport write. The three quads
    // are announced as 6 longs, and the time-out 2000 is 07 D0.
    EXPECT_EQ(Hex(fake.writes[0]), "62 0C 00 00 00 00 00 00 01 CA 07 D0 80 0C 00 01 00 00 00 00 06");
    EXPECT_EQ(fake.writes[1], Bytes(data, data + 24));
    EXPECT_EQ(Hex(fake.writes[2]), "CC");

    fake.writes.clear();
    WriteMemoryWords(data, 0x0C000200, 2, 1000);
    WriteMemoryBytes(data, 0x0C000300, 1, 1000);
    WriteMemoryLongs(data, 0x0C000400, 0, 1000);  // nothing to send between request and 0xCC
    // The block commands are 0x80 for longs, 0x81 for words and 0x82 for bytes, and the count is
    // in those units. With a count of 0 the data write is left out, but the group is still closed.
    const std::vector<Bytes> expected = {
        {0xCA, 0x03, 0xE8, 0x81, 0x0C, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x02}, {0, 1, 2, 3}, {0xCC},
        {0xCA, 0x03, 0xE8, 0x82, 0x0C, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}, {0},          {0xCC},
        {0xCA, 0x03, 0xE8, 0x80, 0x0C, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00}, {0xCC},
    };
    EXPECT_EQ(fake.writes, expected);
}

TEST_F(TargetMemoryTest, HookedBlockWriteTranslatesEachAcceptedPartAndSkipsRefusedOnes)
{
    InstallHooks();
    refusedPages = {0x0C001};
    // Two pages and 32 bytes make 2056 longs, which is the sum of the parts described below: 4,
    // 1024 and 1028.
    std::vector<uint8_t> data(2 * kMemoryPageSize + 0x20);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i);
    // Longs from 0x0C000FF0: 4 longs to the boundary, a refused page of 1024 longs, then 1028
    // longs (one page from 0x0C002000 and 4 more).
    WriteMemoryLongs(data.data(), 0x0C000FF0, static_cast<uint32_t>(data.size() / 4), 1000);
    // An accepted part gives six events: filter, translate, three writes and end. The refused page
    // gives one, so three accepted parts and one refused make 19. The check is fatal because fixed
    // positions are read next.
    ASSERT_EQ(events.size(), 19u);
    EXPECT_EQ(events[0], "filter 0C000FF0");
    EXPECT_EQ(events[1], "translate 0C000FF0");
    EXPECT_EQ(events[2], "write CA 03 E8 80 2C 00 0F F0 00 00 00 04");
    EXPECT_EQ(events[3], "write 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F");
    EXPECT_EQ(events[4], "write CC");
    EXPECT_EQ(events[5], "end");
    EXPECT_EQ(events[6], "filter 0C001000");  // refused: no translation, no data
    EXPECT_EQ(events[7], "filter 0C002000");
    EXPECT_EQ(events[8], "translate 0C002000");
    EXPECT_EQ(events[9], "write CA 03 E8 80 2C 00 20 00 00 00 04 00");
    // The data offset moves on across the refused page as well: 16 bytes of the first part plus
    // 4096 skipped bytes give 0x1010. The fifth transport write is this part's data.
    EXPECT_EQ(fake.writes[4], Bytes(data.begin() + 0x1010, data.begin() + 0x2010));
    EXPECT_EQ(events[11], "write CC");
    EXPECT_EQ(events[12], "end");
    EXPECT_EQ(events[13], "filter 0C003000");
    EXPECT_EQ(events[14], "translate 0C003000");
    EXPECT_EQ(events[15], "write CA 03 E8 80 2C 00 30 00 00 00 00 04");
    EXPECT_EQ(events[16], "write " + Hex(Bytes(data.begin() + 0x2010, data.end())));
    EXPECT_EQ(events[17], "write CC");
    EXPECT_EQ(events[18], "end");
}

TEST_F(TargetMemoryTest, ShortTransportWritesRaise15)
{
    uint8_t data[64] = {};
    // The request of a block write takes 12 bytes (opening, time-out, command, address, count) and
    // passes the limit of 20; the 64 data bytes do not.
    fake.acceptLimit = 20;  // the request goes, the data does not
    EXPECT_EQ(CodeOf([&] { WriteMemoryBytes(data, 0x0C000000, 64, 1000); }), ERR_LINK_TRANSMIT);
    EXPECT_EQ(fake.writes.size(), 2u) << "no closing byte after a failed data write";
    // Now not even a request is accepted, so each way of sending has to raise the error: block
    // write, flushed single write, block read and fill.
    fake.acceptLimit = 0;
    EXPECT_EQ(CodeOf([&] { WriteMemoryBytes(data, 0x0C000000, 1, 1000); }), ERR_LINK_TRANSMIT);
    EXPECT_EQ(CodeOf([&] { WriteMemoryLongAndFlush(0x0C000000, 1); }), ERR_LINK_TRANSMIT);
    EXPECT_EQ(CodeOf([&] { ReadMemoryBytes(data, 0x0C000000, 4, 1000); }), ERR_LINK_TRANSMIT);
    EXPECT_EQ(CodeOf([&] { FillMemoryLongs(0x0C000000, 4, 0); }), ERR_LINK_TRANSMIT);
}

TEST_F(TargetMemoryTest, UnitSizesOtherThan1248FailWith8BeforeTheHookIsAskedOrAByteIsSent)
{
    InstallHooks();
    uint8_t data[16] = {};
    // The casts bring both implementations to one pointer type, so that a single list can hold
    // them and the same checks run with and without the hook.
    for (ITargetMemory* memory : {static_cast<ITargetMemory*>(&DirectTargetMemory()),
                                  static_cast<ITargetMemory*>(&HookedTargetMemory())})
        for (uint32_t size : {0u, 3u, 16u}) {
            SCOPED_TRACE(size);
            EXPECT_EQ(CodeOf([&] { memory->Read(0x0C000000, size); }), ERR_NOT_SUPPORTED);
            EXPECT_EQ(CodeOf([&] { memory->Write(0x0C000000, size, 1); }), ERR_NOT_SUPPORTED);
            EXPECT_EQ(CodeOf([&] { memory->ReadBlock(data, 0x0C000000, 1, size, 1000); }), ERR_NOT_SUPPORTED);
            EXPECT_EQ(CodeOf([&] { memory->WriteBlock(data, 0x0C000000, 1, size, 1000); }),
                      ERR_NOT_SUPPORTED);
        }
    // An empty list shows that the size is checked ahead of the filter. The empty command buffer
    // shows that no half-built request is left to go out with the next command.
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(fake.writes.empty());
    EXPECT_EQ(GetPendingCommandSize(), 0u);
}

// --- Verified writes ---------------------------------------------------------------------------------------

TEST_F(TargetMemoryTest, VerifiedWritesSendAtOnceAndReturnTheValueReadBack)
{
    WriteMemoryByteDirect(0x0C000000, 1);  // pending: goes with the request
    // The reply differs from the value written, here and in the word and float cases, so a
    // function that merely returned its argument would fail.
    fake.Reply({0x5B});
    EXPECT_EQ(WriteVerifyByte(0x0C000001, 0x5A), 0x5B);
    fake.Reply({0x12, 0x35});
    EXPECT_EQ(WriteVerifyWord(0x0C000002, 0x1234), 0x1235);
    fake.Reply({0xCA, 0xFE, 0xBA, 0xBE});
    EXPECT_EQ(WriteVerifyLong(0x0C000004, 0xCAFEBABE), 0xCAFEBABEu);
    fake.Reply({0x40, 0x00, 0x00, 0x00});
    EXPECT_EQ(WriteVerifyFloat(0x0C000004, 1.0f), 2.0f);
    uint16_t word = 0;
    uint32_t value = 0;
    // One queue serves two calls: the word write takes the first two bytes, the long write the
    // other four. Taking too many or too few would spoil the second value.
    fake.Reply({0xAB, 0xCD, 0x01, 0x02, 0x03, 0x04});
    WriteVerifyWordInto(word, 0x0C000010, 0xABCD);
    WriteVerifyLongInto(value, 0x0C000014, 0x01020304);
    EXPECT_EQ(word, 0xABCD);
    EXPECT_EQ(value, 0x01020304u);
    // The verified writes use the commands 0x78 for a byte, 0x77 for a word and 0x76 for a long.
    // Just the first entry carries a pending command in front.
    const std::vector<std::string> requests = {
        "64 0C 00 00 00 01 78 0C 00 00 01 5A", "77 0C 00 00 02 12 34", "76 0C 00 00 04 CA FE BA BE",
        "76 0C 00 00 04 3F 80 00 00",          "77 0C 00 00 10 AB CD", "76 0C 00 00 14 01 02 03 04",
    };
    ASSERT_EQ(fake.writes.size(), requests.size());
    for (size_t i = 0; i < requests.size(); ++i)
        EXPECT_EQ(Hex(fake.writes[i]), requests[i]);
}

TEST_F(TargetMemoryTest, VerifiedDoubleAndQuadWriteTheHalvesInTargetWordOrder)
{
    const double value = -1.5;  // 0xBFF8000000000000
    struct Case {
        bool bigEndian;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {false, "76 0C 00 00 08 00 00 00 00", "76 0C 00 00 0C BF F8 00 00"},
        {true, "76 0C 00 00 08 BF F8 00 00", "76 0C 00 00 0C 00 00 00 00"},
    };
    for (const Case& c : cases) {
        fake.writes.clear();
        TargetBigEndian = c.bigEndian;
        // The replies in the order of the requests: the half at the address, then the other.
        if (c.bigEndian)
            fake.Reply({0xBF, 0xF8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
        else
            fake.Reply({0x00, 0x00, 0x00, 0x00, 0xBF, 0xF8, 0x00, 0x00});
        // The order of the halves on the wire changes with the target, but the number returned
        // must not, so the reply has to be put together in the order in which it was requested.
        EXPECT_EQ(WriteVerifyDouble(0x0C000008, value), value);
        ASSERT_EQ(fake.writes.size(), 2u);
        EXPECT_EQ(Hex(fake.writes[0]), c.first);
        EXPECT_EQ(Hex(fake.writes[1]), c.second);
    }
    TargetBigEndian = false;
    fake.writes.clear();
    // The low half comes back as 0x55667789 instead of 0x55667788. The changed digit must appear
    // at the low end of the result, which shows that the halves read back are not exchanged.
    fake.Reply({0x55, 0x66, 0x77, 0x89, 0x11, 0x22, 0x33, 0x44});
    EXPECT_EQ(WriteVerifyQuad(0x0C000008, 0x55667788, 0x11223344), 0x1122334455667789u);
    EXPECT_EQ(Hex(fake.writes[0]), "76 0C 00 00 08 55 66 77 88");
}

TEST_F(TargetMemoryTest, HookedVerifiedWritesTranslateOnceAndRefusedOnesReturnTheMarkers)
{
    InstallHooks();
    fake.Reply({0, 0, 0, 7});
    EXPECT_EQ(WriteVerifyLong(0x0C000004, 7), 7u);
    EXPECT_EQ(events,
              (std::vector<std::string>{"filter 0C000004", "translate 0C000004",
                                        "write 76 2C 00 00 04 00 00 00 07", "end"}));

    events.clear();
    fake.Reply({0, 0, 0, 1, 0, 0, 0, 2});
    EXPECT_EQ(WriteVerifyQuad(0x0C000008, uint64_t(0x0000000100000002)), 0x0000000100000002u);
    // The filter is asked for the quad as a whole and then again for each half, hence the two
    // equal events at the start. Each half, at 0x0C000008 and 0x0C00000C, has its own translation
    // and its own end.
    const std::vector<std::string> quad = {
        "filter 0C000008",
        "filter 0C000008",
        "translate 0C000008",
        "write 76 2C 00 00 08 00 00 00 01",
        "end",
        "filter 0C00000C",
        "translate 0C00000C",
        "write 76 2C 00 00 0C 00 00 00 02",
        "end",
    };
    EXPECT_EQ(events, quad);

    refuseAll = true;
    fake.writes.clear();
    EXPECT_EQ(WriteVerifyByte(0, 1), 0xFF);
    EXPECT_EQ(WriteVerifyWord(0, 1), 0xFFFF);
    EXPECT_EQ(WriteVerifyLong(0, 1), 0xFFFFFFFFu);
    // The refused float and double come back as 2 to the power of 32 and 64, the same numbers that
    // the view decoders give for the markers of a refused block.
    EXPECT_EQ(WriteVerifyFloat(0, 1), 4294967296.0f);
    EXPECT_EQ(WriteVerifyDouble(0, 1), std::ldexp(1.0, 64));
    EXPECT_EQ(WriteVerifyQuad(0, uint64_t(1)), ~uint64_t(0));
    uint16_t word = 0;
    uint32_t value = 0;
    // The Into forms must overwrite their variable with the marker on a refused address too; the
    // zeros set above would show it if they did not.
    WriteVerifyWordInto(word, 0, 1);
    WriteVerifyLongInto(value, 0, 1);
    EXPECT_EQ(word, 0xFFFF);
    EXPECT_EQ(value, 0xFFFFFFFFu);
    EXPECT_TRUE(fake.writes.empty());
}

// --- Byte order of load and save -------------------------------------------------------------------------

TEST_F(TargetMemoryTest, SwapHelpers)
{
    struct Case {
        const char* name;
        bool targetBig;
        bool dataLittle;
        void (*swap)(bool, void*, uint32_t);
        Bytes expected;
    };
    // Words and longs are reversed where the target's order and the data's differ. Quads have four
    // outcomes: unchanged, all eight bytes reversed, the two longs exchanged for little/little,
    // and the bytes reversed within each long for little/big.
    const Case cases[] = {
        {"words big/big", true, false, SwapWordsForTarget, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"words big/little", true, true, SwapWordsForTarget, {2, 1, 4, 3, 6, 5, 8, 7}},
        {"words little/big", false, false, SwapWordsForTarget, {2, 1, 4, 3, 6, 5, 8, 7}},
        {"words little/little", false, true, SwapWordsForTarget, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"longs big/little", true, true, SwapLongsForTarget, {4, 3, 2, 1, 8, 7, 6, 5}},
        {"longs little/big", false, false, SwapLongsForTarget, {4, 3, 2, 1, 8, 7, 6, 5}},
        {"longs big/big", true, false, SwapLongsForTarget, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"quads big/little", true, true, SwapQuadsForTarget, {8, 7, 6, 5, 4, 3, 2, 1}},
        {"quads big/big", true, false, SwapQuadsForTarget, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"quads little/little", false, true, SwapQuadsForTarget, {5, 6, 7, 8, 1, 2, 3, 4}},
        {"quads little/big", false, false, SwapQuadsForTarget, {4, 3, 2, 1, 8, 7, 6, 5}},
    };
    for (const Case& c : cases) {
        TargetBigEndian = c.targetBig;
        Bytes data = {1, 2, 3, 4, 5, 6, 7, 8};
        // The swap functions count in units, not bytes, so the same eight bytes are 4 words, 2
        // longs or 1 quad.
        const uint32_t units = 8 / (c.swap == SwapWordsForTarget ? 2 : c.swap == SwapLongsForTarget ? 4 : 8);
        c.swap(c.dataLittle, data.data(), units);
        EXPECT_EQ(data, c.expected) << c.name;
    }
}

// --- Bit commands and fill
// ----------------------------------------------------------------------------------

TEST_F(TargetMemoryTest, BitCommandsOnlyAppend)
{
    AndOrMemoryLong(0xA4000010, 0xDFFFDFFF, 0x20000000);
    OrMemoryLong(0xFF000010, 0x00000800);
    AndMemoryLong(0xFF000010, 0xFFFFF7FF);
    OrMemoryWord(0xFF000020, 0x0100);
    AndMemoryWord(0xFF000020, 0xFEFF);
    EXPECT_TRUE(fake.writes.empty());
    // The AND-OR command 0x7C carries two longs, first the AND mask and then the OR mask. 0x70 and
    // 0x73 are OR and AND on a long, 0x71 and 0x74 the same on a word.
    EXPECT_EQ(Hex(Pending()),
              "7C A4 00 00 10 DF FF DF FF 20 00 00 00 "
              "70 FF 00 00 10 00 00 08 00 73 FF 00 00 10 FF FF F7 FF "
              "71 FF 00 00 20 01 00 74 FF 00 00 20 FE FF");
    OrMemoryLongAndFlush(0xFF00001C, 0x808);
    ASSERT_EQ(fake.writes.size(), 1u);
    // The five commands above take 13 + 9 + 9 + 7 + 7 = 45 bytes. They go out in one write
    // together with the nine bytes of the flushing command.
    EXPECT_EQ(fake.writes[0].size(), 45u + 9u);
}

TEST_F(TargetMemoryTest, HookedBitCommandFlushesTheBatchFirst)
{
    InstallHooks();
    WriteMemoryLongDirect(0x0C000000, 1);
    OrMemoryWord(0x0C000010, 0x0004);
    // Bit commands follow the same sequence as hooked single writes: filter, older commands,
    // translation, own request, end.
    EXPECT_EQ(events,
              (std::vector<std::string>{"filter 0C000010", "write 62 0C 00 00 00 00 00 00 01",
                                        "translate 0C000010", "write 71 2C 00 00 10 00 04", "end"}));
}

TEST_F(TargetMemoryTest, FillSendsThePatchedRoutineAndTheLastAddress)
{
    ChooseSampleMonitor(true);
    FillMemoryBytes(0x0C000000, 16, 0x5A);
    ASSERT_EQ(fake.writes.size(), 1u);
    // After 0xCB 0x9B comes the routine's length in 16-bit words, 0x0A for 20 bytes. The start
    // address and the pattern 5A are patched into it. The address behind it is that of the last
    // element, 0x0C000000 + 15, not the end of the range.
    EXPECT_EQ(Hex(fake.writes[0]),
              "CB 9B 0A D1 01 E2 5A A0 03 63 42 0C 00 00 00 71 01 21 20 33 10 8B FB "
              "0C 00 00 0F CC");

    fake.writes.clear();
    ChooseSampleMonitor(false);
    FillMemoryLongs(0x0C000000, 4, 0x11223344);
    ASSERT_EQ(fake.writes.size(), 1u);
    // On a little-endian monitor the two words of a long change places: the start address appears
    // as 00 00 0C 00 and the pattern as 33 44 11 22. The last address is not part of the routine
    // and keeps its high byte first.
    EXPECT_EQ(Hex(fake.writes[0]),
              "CB 9B 0C D1 01 D2 02 A0 05 63 42 00 00 0C 00 33 44 11 22 "
              "71 04 21 22 33 10 8B FB 0C 00 00 0C CC");
}

TEST_F(TargetMemoryTest, FillPatternWordsFollowTheMonitorAndTargetOrder)
{
    struct Case {
        const char* name;
        bool monitorBig;
        bool targetBig;
        const char* patternWords;  // the A words and the P words of the 8-byte routine
    };
    // The monitor's order decides how a long is split into words, the target's order which half of
    // the quad comes first. With both little-endian the pattern runs from the lowest word to the
    // highest: 7788, 5566, 3344, 1122.
    const Case cases[] = {
        {"big monitor, big target", true, true, "0C 00 01 00 11 22 33 44 55 66 77 88"},
        {"big monitor, little target", true, false, "0C 00 01 00 55 66 77 88 11 22 33 44"},
        {"little monitor", false, false, "01 00 0C 00 77 88 55 66 33 44 11 22"},
    };
    for (const Case& c : cases) {
        fake.writes.clear();
        ChooseSampleMonitor(c.monitorBig);
        TargetBigEndian = c.targetBig;
        FillMemoryQuads(0x0C000100, 2, 0x55667788, 0x11223344);
        ASSERT_EQ(fake.writes.size(), 1u);
        const Bytes& write = fake.writes[0];
        // Three bytes of opening, command and length, 34 of routine, four of last address and the
        // closing 0xCC. The check is fatal because the next lines cut pieces out at fixed
        // positions.
        ASSERT_EQ(write.size(), 3u + 34u + 4u + 1u) << c.name;
        EXPECT_EQ(Hex(Bytes(write.begin() + 3 + 12, write.begin() + 3 + 24)), c.patternWords) << c.name;
        // Two quads from 0x0C000100 have their last element at 0x0C000108, written in the same
        // order for either monitor.
        EXPECT_EQ(Hex(Bytes(write.end() - 5, write.end())), "0C 00 01 08 CC") << c.name;
    }

    ChooseSampleMonitor(false);
    fake.writes.clear();
    FillMemoryWords(0x0C000000, 3, 0xBEEF);
    EXPECT_EQ(Hex(fake.writes[0]),
              "CB 9B 0B D1 01 92 03 A0 04 63 42 00 00 0C 00 BE EF "
              "71 02 21 21 33 10 8B FB 0C 00 00 04 CC");
}

TEST_F(TargetMemoryTest, FillOfNoElementsSendsNothingAndFillIgnoresTheHooks)
{
    InstallHooks();
    refuseAll = true;
    // With no elements there is no last address; counting back from the start would give one that
    // lies before it. The fill therefore has to stop before anything is queued.
    FillMemoryBytes(0x0C000000, 0, 1);
    FillMemoryWords(0x0C000000, 0, 1);
    FillMemoryLongs(0x0C000000, 0, 1);
    FillMemoryQuads(0x0C000000, 0, 1, 2);
    EXPECT_TRUE(fake.writes.empty());

    FillMemoryLongs(0x0C000000, 1, 0xFFFFFFFF);
    ASSERT_EQ(fake.writes.size(), 1u);
    EXPECT_TRUE(events == std::vector<std::string>{"write " + Hex(fake.writes[0])}) << "no hook is asked";
    // With a single element the last address is the start address itself.
    EXPECT_EQ(Hex(Bytes(fake.writes[0].end() - 5, fake.writes[0].end())), "0C 00 00 00 CC");
    // The templates stay as they are: the next fill of another value patches a fresh copy.
    EXPECT_EQ(MemoryFillRoutine[1].words[6], 0);
    EXPECT_EQ(MemoryFillRoutine[3].words[1], 0xE200);
}

}  // namespace
