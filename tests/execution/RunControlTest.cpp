// The run-control engine against a scripted probe: the stop-reason table, status bytes inside a
// stop wait, the first-reply notice, and the link-time, end and timer exchanges byte for byte.

#include "execution/RunControl.h"
#include "foundation/Thread.h"
#include "probe/CpuDefinition.h"
#include "probe/ProbeCommandBuffer.h"
#include "probe/Transport.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

namespace {

// A probe that records what the host writes and answers from a script: each written opcode may
// queue reply bytes; reads take what is queued.
struct SScriptedProbe {
    // Grows across commands, so a test that checks a later exchange clears it first.
    std::vector<uint8_t> written;
    // Bytes the next read can take at once, front first.
    std::deque<uint8_t> replies;
    // Runs once per Write call and gets just the first byte, so several commands flushed in one
    // write would trigger it once. It runs after the bytes are recorded.
    std::function<void(uint8_t opcode)> onOpcode;
    // Bytes that become readable only after the host polled this many times without data.
    std::deque<uint8_t> late;
    // Counts down on polls that find replies empty while late holds bytes. With 50, the first 49
    // such polls return 0 and the 50th delivers; 0 or 1 delivers on the first.
    int pollsBeforeLate = 0;
};
// The transport lambdas capture nothing, so they reach the running test's probe through this
// pointer.
SScriptedProbe* Probe = nullptr;

// Keeps the address of the probe, not a copy, so the probe must outlive every use of the
// transport.
void InstallScriptedProbe(SScriptedProbe& probe)
{
    Probe = &probe;
    ProbeTransport.Open = [] {};
    ProbeTransport.Close = [] {};
    ProbeTransport.IsOpen = [] { return true; };
    // Accepts the whole write at once. With onOpcode set, a write needs at least one byte, because
    // data[0] is read.
    ProbeTransport.Write = [](const uint8_t* data, uint32_t count) -> uint32_t {
        Probe->written.insert(Probe->written.end(), data, data + count);
        if (Probe->onOpcode)
            Probe->onOpcode(data[0]);
        return count;
    };
    // Does not block: it hands over what is queued, up to maximum, and returns 0 when nothing is.
    // Late bytes are moved into replies first, so the poll that releases them also returns them.
    ProbeTransport.ReadAvailable = [](uint8_t* buffer, uint32_t maximum) -> uint32_t {
        if (Probe->replies.empty() && !Probe->late.empty() && --Probe->pollsBeforeLate <= 0) {
            Probe->replies.insert(Probe->replies.end(), Probe->late.begin(), Probe->late.end());
            Probe->late.clear();
        }
        uint32_t n = 0;
        while (n < maximum && !Probe->replies.empty()) {
            buffer[n++] = Probe->replies.front();
            Probe->replies.pop_front();
        }
        return n;
    };
    // Checks the queue before taking anything, so a short reply throws with its bytes still
    // queued. The timeout is ignored and late bytes are not considered, so replies for exact reads
    // must be scripted in replies.
    ProbeTransport.ReadExact = [](uint8_t* buffer, uint32_t count, uint32_t) {
        if (Probe->replies.size() < count)
            throw CError(ERR_ETHER_RECEIVE);
        for (uint32_t i = 0; i < count; ++i) {
            buffer[i] = Probe->replies.front();
            Probe->replies.pop_front();
        }
    };
    // Takes the behaviour ReadExact has at this point, so the assignment must come after the one
    // above.
    ProbeTransport.ReadPending = ProbeTransport.ReadExact;
    ProbeTransport.Purge = [] {};
    ProbeTransport.kind = ETransportKind::Ether;
    GrowCommandBuffer(kMinimumCommandSpace);
}

// Builds the five bytes of a plain report: the reason, then the PC with its high byte first.
// StopReport(7, 0x8C001002) gives 07 8C 00 10 02.
std::vector<uint8_t> StopReport(uint8_t reason, uint32_t pc)
{
    return {reason, uint8_t(pc >> 24), uint8_t(pc >> 16), uint8_t(pc >> 8), uint8_t(pc)};
}

class RunControlScripted : public ::testing::Test {
protected:
    // Settings and engine state are reset before the probe goes in, so each test starts from
    // defaults. Notices is static and would otherwise carry entries over from an earlier test.
    void SetUp() override
    {
        ResetCpuSettings();
        ResetRunControlState();
        InstallScriptedProbe(probe);
        SetRunBreaks(nullptr);
        SetRunNotices(&recordingNotices);
        Notices.clear();
    }
    // Undoes the module-wide changes, including the core mode that some tests switch to dual.
    // Probe is cleared because the fixture, which owns the probe, is destroyed next.
    void TearDown() override
    {
        ReleaseCommandBuffer();
        ResetProbeTransport();
        SetRunBreaks(nullptr);
        SetRunNotices(nullptr);
        DualCoreMode = EDualCoreMode::SingleCore;
        Probe = nullptr;
    }

    // Static so that the nested recorder and a captureless transport lambda can both reach it.
    static inline std::vector<std::pair<EError, uint32_t>> Notices;
    struct CRecordingNotices : IRunNotices {
        void ReportEngineError(EError code, uint32_t detail) override { Notices.push_back({code, detail}); }
    } recordingNotices;
    SScriptedProbe probe;
};

TEST_F(RunControlScripted, StopReasonTable)
{
    // Several reasons share a cause: 5 and 7 give 1, which the step tests see as STOP_STEP, while
    // 4, 6 and 12 give 4, seen as STOP_HARD_BREAK.
    const int32_t expected[13] = {3, 3, 3, 3, 4, 1, 4, 1, 2, 2, 5, 5, 4};
    for (uint8_t reason = 0; reason < 13; ++reason)
        EXPECT_EQ(StopCauseFromReason(reason), expected[reason]) << int(reason);
    // The counter is an int because a uint8_t wraps from 255 to 0 and would never end this loop.
    for (int reason = 13; reason < 256; ++reason)
        EXPECT_EQ(StopCauseFromReason(uint8_t(reason)), -1) << reason;
}

// Each step report: the cause in CPU0's record, the PC, and for the with-word commands the word.
TEST_F(RunControlScripted, StepFromStopTakesTheReport)
{
    // Reports are queued when the command is written, so an engine that read before sending would
    // find nothing.
    probe.onOpcode = [](uint8_t opcode) {
        if (opcode == 0xA5)
            for (uint8_t b : StopReport(7, 0x8C001002))
                Probe->replies.push_back(b);
        if (opcode == 0xA2) {
            for (uint8_t b : StopReport(12, 0x8C001234))
                Probe->replies.push_back(b);
            // The with-word report is a plain one plus two bytes, high byte first: 40 0B becomes
            // 0x400B.
            Probe->replies.push_back(0x40);
            Probe->replies.push_back(0x0B);
        }
    };
    StepFromStop({0xA5, STOP_REPORT_PLAIN});
    EXPECT_EQ(GetStopCause(), STOP_STEP);
    EXPECT_EQ(GetStopPc(), 0x8C001002u);
    StepFromStop({0xA2, STOP_REPORT_WITH_WORD});
    EXPECT_EQ(GetStopCause(), STOP_HARD_BREAK);
    EXPECT_EQ(GetStopPc(), 0x8C001234u);
    EXPECT_EQ(GetCoreStopRecord(0).word, 0x400B);
    EXPECT_TRUE(Notices.empty());
    // Each step puts one byte on the wire; the report format tells the host how much to read and
    // is not sent.
    EXPECT_EQ(probe.written, (std::vector<uint8_t>{0xA5, 0xA2}));
}

// A status byte inside a stop wait is no stop: 0x80/0x81 leave the wait going and the real
// report that follows ends it; 0x82 and 0x83 raise their errors, anything else is code 30.
TEST_F(RunControlScripted, StatusBytesDoNotEndAWait)
{
    for (uint8_t status : {uint8_t(0x80), uint8_t(0x81)}) {
        // The record starts with a different cause and PC, so the checks below pass only if the
        // real report replaced both.
        GetCoreStopRecord(0) = {STOP_SOFT_BREAK, 0x1000, 0};
        probe.replies = {status};
        probe.late.clear();
        for (uint8_t b : StopReport(4, 0x8C002000))
            probe.late.push_back(b);
        // The status byte is read first without using up a poll; the wait must then survive 49
        // empty polls before the report arrives.
        probe.pollsBeforeLate = 50;
        GoAndWait({0xA4, STOP_REPORT_PLAIN});
        EXPECT_EQ(GetStopCause(), STOP_HARD_BREAK) << int(status);
        EXPECT_EQ(GetStopPc(), 0x8C002000u) << int(status);
        EXPECT_TRUE(probe.replies.empty() && probe.late.empty());
    }
    // 0x0D is the first value past the 13 known stop reasons and 0xFF the last possible byte, so
    // both ends of the unknown range are tried.
    const std::pair<uint8_t, EError> failures[] = {
        {0x82, ERR_TARGET_TIMEOUT}, {0x83, ERR_TARGET_RESET}, {0x0D, ERR_LINK_ERROR}, {0xFF, ERR_LINK_ERROR}};
    for (const auto& [status, code] : failures) {
        // Starts from STOP_NONE so that a cause written before the throw would show.
        GetCoreStopRecord(0) = {STOP_NONE, 0x1000, 0};
        probe.replies = {status};
        try {
            GoAndWait({0xA4, STOP_REPORT_PLAIN});
            ADD_FAILURE() << "no error for status " << int(status);
        } catch (const CError& error) {
            EXPECT_EQ(error.GetCode(), code) << int(status);
        }
        EXPECT_EQ(GetStopCause(), STOP_NONE) << "no cause is made up for status " << int(status);
    }
}

// A step whose report is later than 100 ms is noticed (code 19, detail 0) and still waited for.
TEST_F(RunControlScripted, LateFirstReportIsNoticedAndAwaited)
{
    // The probe stays silent until the notice was given, then reports.
    ProbeTransport.ReadAvailable = [](uint8_t* buffer, uint32_t maximum) -> uint32_t {
        // Silence lasts until the recorder holds a notice, so the step can finish only after the
        // engine has given it.
        if (Notices.empty())
            return 0;
        // A size of 1 means that just the step opcode was written; the marker byte pushed below
        // makes it 2, which stops a second report from being queued.
        if (Probe->replies.empty() && Probe->written.size() == 1) {
            for (uint8_t b : StopReport(5, 0x8C001010))
                Probe->replies.push_back(b);
            Probe->written.push_back(0);  // report once
        }
        uint32_t n = 0;
        while (n < maximum && !Probe->replies.empty()) {
            buffer[n++] = Probe->replies.front();
            Probe->replies.pop_front();
        }
        return n;
    };
    StepFromStop({0xA5, STOP_REPORT_PLAIN});
    ASSERT_EQ(Notices.size(), 1u);
    EXPECT_EQ(Notices[0], std::make_pair(ERR_TARGET_TIMEOUT_NOTICE, 0u));
    EXPECT_EQ(GetStopCause(), STOP_STEP);
    EXPECT_EQ(GetStopPc(), 0x8C001010u);
}

TEST_F(RunControlScripted, RunParametersByBreakVariant)
{
    // In each string the byte after 0xC6 or 0xC7 equals the number of values that follow it. Rows
    // 2 and 5 are alike, as are rows 3 and 4.
    const std::vector<uint8_t> strings[6] = {
        {0xC6, 1, 0x0D, 0xC7, 1, 0x0C},       {0xC6, 2, 0x01, 0x0C, 0xC7, 1, 0x00},
        {0xC6, 2, 0x06, 0x0C, 0xC7, 1, 0x00}, {0xC6, 1, 0x0C, 0xC7, 1, 0x06},
        {0xC6, 1, 0x0C, 0xC7, 1, 0x06},       {0xC6, 2, 0x06, 0x0C, 0xC7, 1, 0x00},
    };
    for (uint32_t row = 0; row < 6; ++row) {
        const_cast<SCpuSettings&>(GetCpuSettings()).breakVariant = row;
        // Two different bytes, so a swapped order would show: 0x1234 must go out as 12 34 behind
        // C4 01.
        const_cast<SCpuSettings&>(GetCpuSettings()).runWait = 0x1234;
        probe.written.clear();
        SendRunParameters();
        std::vector<uint8_t> expected = {0xC4, 0x01, 0x12, 0x34};
        expected.insert(expected.end(), strings[row].begin(), strings[row].end());
        EXPECT_EQ(probe.written, expected) << "ASE_BREAK " << row;
    }
    // The mode command shares opcode 0xC4 with the run wait; the second byte, 00 here and 01
    // there, tells them apart.
    DualCoreMode = EDualCoreMode::SplitChannels;
    probe.written.clear();
    SendDualCoreMode();
    EXPECT_EQ(probe.written, (std::vector<uint8_t>{0xC4, 0x00, 0x00, 0x02}));
}

TEST_F(RunControlScripted, ExternalTriggerSetting)
{
    // On a single core the first and third bytes gain 0x04: 01 becomes 05 and 02 becomes 06. The
    // second already has that bit, and the fourth stays 0A, so the change is not made to all four.
    const uint8_t setting[4] = {0x01, 0x05, 0x02, 0x0A};
    SendExternalTriggerSetting(setting);
    EXPECT_EQ(probe.written, (std::vector<uint8_t>{0xE2, 0x05, 0x05, 0x06, 0x0A}))
        << "single core: CPU0 breaks";
    probe.written.clear();
    DualCoreMode = EDualCoreMode::SharedChannels;
    SendExternalTriggerSetting(setting);
    EXPECT_EQ(probe.written, (std::vector<uint8_t>{0xE2, 0x01, 0x05, 0x02, 0x0A})) << "dual core: unchanged";
}

TEST_F(RunControlScripted, EndRunControl)
{
    // Counts the calls, so the test can tell which probe answers make the engine disable its break
    // channels.
    struct CCountingBreaks : IRunBreaks {
        int disabled = 0;
        void DisableUsedBreakChannels() override { ++disabled; }
    } breaks;
    int& disabled = breaks.disabled;
    SetRunBreaks(&breaks);

    probe.replies = {0x80};
    EXPECT_TRUE(EndRunControl());
    EXPECT_EQ(disabled, 1);
    probe.replies = {0x81};
    probe.written.clear();
    EXPECT_TRUE(EndRunControl());
    EXPECT_EQ(probe.written, (std::vector<uint8_t>{0xFE, 0xFF}));
    probe.replies = {0x82};
    EXPECT_FALSE(EndRunControl());

    probe.replies = {0x81};
    probe.written.clear();
    // The queued form sends 0xFE and takes its answer now, but leaves 0xFF in the command buffer,
    // where the direct form above sent both.
    EndRunControlQueued();
    EXPECT_EQ(probe.written, (std::vector<uint8_t>{0xFE}));
    EXPECT_EQ(GetPendingCommandSize(), 1u) << "0xFF waits for the next flush";
    FlushCommands();
    EXPECT_EQ(probe.written.back(), 0xFF);
    // Still 1 from the first call: the 0x81 and 0x82 answers and the queued end added nothing.
    EXPECT_EQ(disabled, 1);
}

// The probe's run timer: 5 MHz over the maker's USB library, 1 MHz otherwise.
TEST_F(RunControlScripted, RunTime)
{
    struct SCase {
        ETransportKind kind;
        uint64_t ticks;
        RunTime expected;
    };
    // 3723 seconds are 1 h 2 min 3 s. In the second case the 4 ticks left over at 5 per
    // microsecond are dropped, not rounded up. The last case is the largest 48-bit count, which
    // needs 64-bit arithmetic and an hours field that goes far beyond a day.
    const SCase cases[] = {
        {ETransportKind::UsbDll, 5000000, {0, 0, 1, 0}},
        {ETransportKind::UsbDll, 5000000ull * 3723 + 12345 * 5 + 4, {1, 2, 3, 12345}},
        {ETransportKind::Ether, 1000000ull * 3723 + 999999, {1, 2, 3, 999999}},
        {ETransportKind::WinUsb, 0xFFFFFFFFFFFFull, {78187, 29, 36, 710655}},
    };
    for (const SCase& c : cases) {
        ProbeTransport.kind = c.kind;
        probe.replies.clear();
        // The counter arrives as six bytes, highest first.
        for (int i = 5; i >= 0; --i)
            probe.replies.push_back(uint8_t(c.ticks >> (8 * i)));
        RunTime time;
        ReadRunTime(time);
        EXPECT_EQ(time.hours, c.expected.hours);
        EXPECT_EQ(time.minutes, c.expected.minutes);
        EXPECT_EQ(time.seconds, c.expected.seconds);
        EXPECT_EQ(time.microseconds, c.expected.microseconds);
    }
    // Dual core: end minus start.
    DualCoreMode = EDualCoreMode::SharedChannels;
    ProbeTransport.kind = ETransportKind::Ether;
    probe.written.clear();
    // One 0x53 command brings two six-byte counters, start then end: 0x1000 and 0x0F5240. Their
    // difference is 1000000 ticks, exactly 1 s and 0 microseconds at 1 MHz.
    probe.replies = {0, 0, 0, 0, 0x10, 0x00, 0, 0, 0, 0x0F, 0x52, 0x40};
    RunTime time;
    ReadRunTime(time);
    EXPECT_EQ(probe.written, (std::vector<uint8_t>{0x53}));
    EXPECT_EQ(time.seconds, 1u);
    EXPECT_EQ(time.microseconds, 0x0F5240u - 0x1000u - 1000000u);
}

TEST_F(RunControlScripted, CoreSelectionAndTriggerNumber)
{
    // Both records differ in cause and PC, so the getters show which core's record they read.
    GetCoreStopRecord(0) = {STOP_STEP, 0x100, 0};
    GetCoreStopRecord(1) = {STOP_SOFT_BREAK, 0x200, 0};
    EXPECT_EQ(GetStopPc(), 0x100u);
    SelectRunControlCore(1);
    EXPECT_EQ(GetStopPc(), 0x200u);
    EXPECT_EQ(GetStopCause(), STOP_SOFT_BREAK);
    SelectRunControlCore(0);
    EXPECT_EQ(GetRunControlCore(), 0);

    // High byte first: 00 02 is 2, where the other order would give 512.
    probe.replies = {0x00, 0x02};
    probe.written.clear();
    EXPECT_EQ(ReadTriggerNumber(), 2);
    EXPECT_EQ(probe.written, (std::vector<uint8_t>{0xC5, 0x00}));
}

}  // namespace
