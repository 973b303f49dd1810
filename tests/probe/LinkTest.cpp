/*
 * Drives the probe link over a fake transport and checks both its results and the exact bytes it
 * writes. The fixture opens the link before each test; a test then queues replies with Reply, or
 * installs respond to answer a write and beforePoll to act ahead of a poll, and compares
 * fake.writes with the requests expected. For timed waits a fake millisecond clock replaces the
 * real one and moves only when a callback advances it, which makes poll counts repeatable. Each
 * transport write is one entry, so the comparisons also pin how bytes are grouped.
 */
#include "FakeTransport.h"

#include "foundation/Thread.h"
#include "probe/Link.h"
#include "probe/ProbeCommandBuffer.h"
#include "support/ErrorCode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

namespace {

using Bytes = CFakeTransport::Bytes;

// Shared by the tests and not reset between them, so each measures from the current value instead
// of assuming 1000.
std::atomic<uint64_t> fakeNow{1000};
uint64_t FakeClock() { return fakeNow.load(); }

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake.Install();
        // Start from a closed transport, so that the open below goes through the fake and is
        // counted.
        fake.open = false;
        OpenProbeLink(false);
    }
    void TearDown() override
    {
        // The clock source is global: left in place, the fake clock would stand still for the next
        // test.
        SetMillisecondClockSource(nullptr);
        CloseProbeLink();
    }

    void UseFakeClock() { SetMillisecondClockSource(FakeClock); }

    CFakeTransport fake;
};

TEST_F(LinkTest, OpenMakesRoomDropsStaleRequestsAndCloseReleasesTheBuffer)
{
    EXPECT_EQ(fake.opens, 1);
    EXPECT_GE(ProbeCommandBuffer.end - ProbeCommandBuffer.cursor, 512);
    EXPECT_EQ(GetTargetResetHook(), nullptr);

    // Left unsent on purpose: the link reopened below must start with nothing pending.
    PushByte(0x62);
    CloseProbeLink();
    EXPECT_EQ(ProbeCommandBuffer.begin, nullptr);
    EXPECT_EQ(fake.closes, 1);
    CloseProbeLink();  // nothing open: nothing happens
    EXPECT_EQ(fake.closes, 1);

    OpenProbeLink(true);
    EXPECT_EQ(GetPendingCommandSize(), 0u);
    EXPECT_EQ(GetTargetResetHook(), &SendResetPattern);

    // An open that fails passes its error on.
    CloseProbeLink();
    // Static because the fake keeps a pointer to it and is still in use during TearDown, after
    // this body has ended.
    static const EError refused = ERR_ETHER_OPEN;
    fake.openError = &refused;
    EXPECT_EQ(CodeOf([] { OpenProbeLink(false); }), ERR_ETHER_OPEN);
}

TEST_F(LinkTest, IdentifyProbeChecksMarkAndVersion)
{
    struct Case {
        Bytes reply;
        EError code;
        uint32_t version;
    };
    // Each nibble of the two version bytes gets a byte of its own: 0x3A 0x5C becomes 0x030A050C.
    // 0x20 0x00 is accepted, while 0x1F 0xFF, the value just below, is refused. The order matters:
    // the bad mark follows a good version, so its expected 0 shows that the earlier version is not
    // kept.
    const Case cases[] = {
        {{'L', 'K', 0x20, 0x00}, ERR_COMPLETED, 0x02000000},
        {{'L', 'K', 0x1F, 0xFF}, ERR_LINK_VERSION, 0x010F0F0F},  // kept although refused
        {{'L', 'K', 0x3A, 0x5C}, ERR_COMPLETED, 0x030A050C},
        {{'L', 'X', 0x20, 0x00}, ERR_LINK_ERROR, 0},
        {{'L', 'K', 0x20}, ERR_ETHER_RECEIVE, 0},  // short reply: the transport's time-out
    };
    for (const Case& c : cases) {
        fake.writes.clear();
        // Bytes a failed case left unread would otherwise be taken for the start of the next
        // reply.
        fake.incoming.clear();
        fake.Reply(c.reply);
        EXPECT_EQ(CodeOf(IdentifyProbe), c.code) << std::hex << c.version;
        EXPECT_EQ(GetProbeFirmwareVersion(), c.version);
        EXPECT_EQ(fake.writes, std::vector<Bytes>{{0xC0}});
    }
}

TEST_F(LinkTest, ReadProbeNameReturnsTheLengthUpToTheFirstNul)
{
    // The explicit length keeps the eight NULs; from the literal alone the string would end after
    // 8 characters.
    const std::string named("TVR-LINK\0\0\0\0\0\0\0\0", 16);
    fake.Reply(Bytes(named.begin(), named.end()));
    EXPECT_EQ(ReadProbeName(), 8u);
    EXPECT_EQ(std::memcmp(GetProbeName(), named.data(), 16), 0);
    EXPECT_EQ(fake.writes, std::vector<Bytes>{{0xF0}});

    // Without a NUL the result is 16 while the stored name is all zeros, so a nonzero result does
    // not prove there is a name to show.
    fake.Reply(Bytes(16, 'A'));
    EXPECT_EQ(ReadProbeName(), 16u);
    EXPECT_EQ(Bytes(GetProbeName(), GetProbeName() + 16), Bytes(16, 0));

    fake.Reply(Bytes(16, 0));
    EXPECT_EQ(ReadProbeName(), 0u);
}

TEST_F(LinkTest, CheckProbeStatusTable)
{
    struct Case {
        uint8_t status;
        EError code;
        uint32_t detail;
        bool purges;
    };
    // 0x7F and 0x84 lie just outside the known values 0x80 to 0x83. A target time-out purges
    // nothing, whereas a target reset and an unknown status purge once.
    const Case cases[] = {
        {0x80, ERR_COMPLETED, 0, false},       {0x81, ERR_COMPLETED, 0, false},
        {0x82, ERR_TARGET_TIMEOUT, 13, false}, {0x83, ERR_TARGET_RESET, 0, true},
        {0x00, ERR_LINK_ERROR, 0, true},       {0x7F, ERR_LINK_ERROR, 0, true},
        {0x84, ERR_LINK_ERROR, 0, true},       {0xFF, ERR_LINK_ERROR, 0, true},
    };
    for (const Case& c : cases) {
        fake.purges = 0;
        uint32_t detail = 0;
        EXPECT_EQ(CodeOf([&] { CheckProbeStatus(c.status); }, &detail), c.code) << int(c.status);
        EXPECT_EQ(detail, c.detail);
        EXPECT_EQ(fake.purges, c.purges ? 1 : 0) << int(c.status);
    }
    EXPECT_TRUE(fake.writes.empty()) << "no reset hook installed";
}

TEST_F(LinkTest, TargetResetStatusRunsTheResetHookWhenInstalled)
{
    // SetUp opened the link without the hook, so it has to be opened again with it.
    CloseProbeLink();
    OpenProbeLink(true);
    fake.Reply({0x83});
    EXPECT_EQ(CodeOf(QueryProbeStatus), ERR_TARGET_RESET);
    const std::vector<Bytes> expected = {{0xFE}, {0xFE, 0x55, 0x55, 0x55, 0xAA, 0xAA, 0xAA, 0xAA, 0x29}};
    EXPECT_EQ(fake.writes, expected);
    EXPECT_EQ(fake.purges, 1);
}

TEST_F(LinkTest, ResyncProbeAnswers)
{
    const Bytes resync = {0xCC};
    const Bytes status = {0xFE};
    const Bytes pattern = {0x55, 0x55, 0x55, 0xAA, 0xAA, 0xAA, 0xAA};
    struct Case {
        const char* what;
        Bytes replies;  // the status byte, then the answer to the pattern
        bool result;
        std::vector<Bytes> writes;
    };
    // 0x80 needs nothing more, 0x81 is followed by 0xFF, and a byte such as 0x12 makes the link
    // send the pattern, whose answer then decides the result.
    const Case cases[] = {
        {"ready", {0x80}, true, {resync, status}},
        {"awaits completion", {0x81}, true, {resync, status, {0xFF}}},
        {"out of step, answers the pattern", {0x12, 0x80}, true, {resync, status, pattern}},
        {"out of step, silent", {0x12}, false, {resync, status, pattern}},
    };
    UseFakeClock();
    for (const Case& c : cases) {
        fake.writes.clear();
        fake.purges = 0;
        Bytes replies = c.replies;
        // Whole writes are compared, so the pattern is answered only if it arrives in one piece.
        // 0xCC gets no answer, and once the list is empty the fake stays silent.
        fake.respond = [&](const Bytes& write) {
            if (write == status || write == pattern) {
                if (!replies.empty()) {
                    fake.Reply({replies.front()});
                    replies.erase(replies.begin());
                }
            }
        };
        EXPECT_EQ(ResyncProbe(), c.result) << c.what;
        EXPECT_EQ(fake.writes, c.writes) << c.what;
        EXPECT_EQ(fake.purges, 1) << c.what;
    }

    // No answer at all: the 500 ms status poll gives up.
    fake.writes.clear();
    // The old callback refers to a variable of the finished loop, so it must go before the next
    // request.
    fake.respond = nullptr;
    // At 50 ms a poll the time is up after about ten polls; unlike after a wrong byte, no pattern
    // follows.
    fake.beforePoll = [] { fakeNow += 50; };
    EXPECT_FALSE(ResyncProbe());
    EXPECT_EQ(fake.writes, (std::vector<Bytes>{resync, status}));
}

TEST_F(LinkTest, ShortResetPollEndsOnAnswerOrGivesUpAfter100Ms)
{
    UseFakeClock();
    // The probe answers 0 while 150 ms pass, 10 ms per poll.
    int polls = 0;
    uint64_t start = fakeNow;
    fake.respond = [&](const Bytes& write) {
        if (write == Bytes{0x16}) {
            ++polls;
            fakeNow += 10;
            // The answer would turn to 1 on the 15th poll, at 150 ms, but the wait stops after the
            // tenth, at 100 ms.
            fake.Reply({static_cast<uint8_t>(fakeNow - start >= 150 ? 1 : 0)});
        }
    };
    ProbeResetTarget();
    EXPECT_GE(GetResetPollTime(), 100u);
    EXPECT_LT(GetResetPollTime(), 110u);
    EXPECT_EQ(polls, 10);
    ASSERT_GE(fake.writes.size(), 3u);
    EXPECT_EQ(fake.writes.front(), (Bytes{0xE1, 0x15}));
    EXPECT_EQ(fake.writes[1], Bytes{0x16});
    // 0xE0 closes the sequence even though the poll gave up.
    EXPECT_EQ(fake.writes.back(), Bytes{0xE0});

    // A probe that answers within the time leaves the poll time at 0.
    fake.writes.clear();
    polls = 0;
    // Moving the start back 110 ms makes the polls fall at 120, 130, 140 and 150 ms, so the fourth
    // is answered with 1. The callback holds start and polls by reference and sees the new values.
    start = fakeNow - 110;
    ProbeResetAndPoll();
    EXPECT_EQ(GetResetPollTime(), 0u);
    EXPECT_EQ(polls, 4);
    EXPECT_EQ(fake.writes.front(), Bytes{0x15});
}

TEST_F(LinkTest, LongResetPollEndsOnZeroOrGivesUpSilently)
{
    UseFakeClock();
    int polls = 0;
    uint8_t answer = 1;
    // The sense is the reverse of the short poll: 1 keeps the wait going and 0 ends it.
    fake.respond = [&](const Bytes& write) {
        if (write == Bytes{0x16}) {
            fakeNow += 100;
            fake.Reply({++polls == 5 ? uint8_t{0} : answer});
        }
    };
    ProbeResetAndPollLong();
    EXPECT_EQ(polls, 5);
    EXPECT_EQ(fake.writes.front(), Bytes{0x14});

    polls = -1000;  // never reaches the zero answer
    fake.writes.clear();
    EXPECT_NO_THROW(ProbeResetAndPollLong());
    // Less the opening 0x14 this is 29 to 32 polls of 100 ms, a limit of about three seconds.
    EXPECT_GE(fake.writes.size(), 30u);
    EXPECT_LE(fake.writes.size(), 33u);
}

TEST_F(LinkTest, StatusRequests)
{
    fake.Reply({0x80});
    QueryProbeStatus();
    EXPECT_EQ(fake.writes, std::vector<Bytes>{{0xFE}});

    fake.Reply({0x82});
    uint32_t detail = 0;
    EXPECT_EQ(CodeOf(QueryProbeStatus, &detail), ERR_TARGET_TIMEOUT);
    EXPECT_EQ(detail, 13u);

    // WaitProbeStatus: the idle callback runs before each poll; the status arrives on the third.
    UseFakeClock();
    // Static so that the idle callback can count without a capture; it is set to 0 separately
    // because it outlives one run of the test.
    static int idles;
    idles = 0;
    int pollsLeft = 3;
    // The clock is not advanced here, so the 1000 ms cannot run out before the third poll.
    fake.beforePoll = [&] {
        if (--pollsLeft == 0)
            fake.Reply({0x80});
    };
    WaitProbeStatus(1000, [] { ++idles; });
    EXPECT_EQ(idles, 3);

    // Nothing arrives: CError 29 once the time has run out.
    fake.beforePoll = [] { fakeNow += 10; };
    EXPECT_EQ(CodeOf([] { WaitProbeStatus(200, nullptr); }), ERR_LINK_TIMEOUT);

    // An empty input is reported by the result, not by an error, and the status byte is handed
    // over as received.
    uint8_t status = 0;
    EXPECT_FALSE(TryProbeStatus(status));
    fake.Reply({0x81});
    EXPECT_TRUE(TryProbeStatus(status));
    EXPECT_EQ(status, 0x81);
}

}  // namespace
