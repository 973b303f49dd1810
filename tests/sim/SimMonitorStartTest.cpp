// H-UDI link start-up and monitor start, driven with the request bytes of each start variant
// that the boards select: identity reads, reset sequences, range words, key codes, the clock and
// mode checks, the checksum, the break acknowledgement, the dual-core handshake and the monitor
// identification.

#include "SimTestSupport.h"

namespace {

// The bytes run 3, 10, 17 and so on, modulo 256. Because 7 is odd, each stretch of 256 bytes holds
// every byte value once, so the contents are repeatable and far from uniform.
Bytes MonitorImage(size_t size)
{
    Bytes image(size);
    for (size_t i = 0; i < size; ++i)
        image[i] = static_cast<uint8_t>(i * 7 + 3);
    return image;
}

// This is the value the simulator must report as checksum after a variant 2 upload. For the
// 0x400-byte image it is 4 * 32640 = 0x1FE00, since each 256 bytes sum to 32640.
uint32_t ByteSum(const Bytes& bytes)
{
    uint32_t sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    return sum;
}

// The extra lines go after the built-in text of the board, and the result replaces the simulator
// of a probe before its first request. Failures are recorded with EXPECT and ADD_FAILURE because
// the fatal ASSERT forms need a void function; an unknown board name gives nullptr, so callers
// must use a built-in one.
std::unique_ptr<CProbeSimulator> SimulatorWithExtraLines(const std::string& board, const std::string& extra)
{
    for (const auto& builtIn : BuiltInSimBoards()) {
        if (board == builtIn.name) {
            SSimBoard parsed;
            std::string error;
            EXPECT_TRUE(ParseSimBoard(std::string(builtIn.text) + "\n" + extra, parsed, error)) << error;
            return std::make_unique<CProbeSimulator>(parsed);
        }
    }
    ADD_FAILURE() << "no board " << board;
    return nullptr;
}

// The host's side of the start-up, written out per variant.
class CLinkUp {
public:
    explicit CLinkUp(CPipeProbe& probe) : p(probe) { }

    // The ASSERT leaves only this helper when it fails; the calling test goes on. Only start
    // variant 2 sets option16, which adds 2E 22 to the first request.
    void InitializeHudiLink(uint8_t clock, bool option16)
    {
        ASSERT_EQ(p.Exchange({0xE1, 0x20}, 1), (Bytes{1}));
        CRequest r{0x28, 0x22, clock, 0x24};
        if (option16)
            r.B(0x2E).B(0x22);
        p.Send(r);
        p.Send({0x27});
        p.Send({0x26});
        p.Send({0x2B});
    }
    // This is the long phase, where a zero poll byte means finished. Ten polls bound the loop so
    // that a reset that never ends cannot hang the test, and 0xE0 is sent whether or not the zero
    // came.
    void LongReset()
    {
        p.Send({0xE1, 0x14});
        for (int i = 0; i < 10; ++i)
            if (p.Exchange({0x16}, 1) == Bytes{0})
                break;
        p.Send({0xE0});
    }
    // The trailing 0xCC closes the group that the caller opened with 0xCB, so a caller needs a new
    // group for grouped requests that follow. The wide form 0x33 returns four bytes and 0x34 two,
    // high byte first: 0A 10 becomes 0x0A10.
    uint32_t ReadIdentity(bool select, bool wide)
    {
        if (select)
            p.Send({0x32, 0x00});
        const Bytes id = p.Exchange({uint8_t(wide ? 0x33 : 0x34), 0xCC}, wide ? 4 : 2);
        return wide ? BigEndian32(id) : uint32_t(id[0] << 8 | id[1]);
    }
    // The length goes out in longs, so 0x200 bytes are announced as 0x80. The image size must be a
    // multiple of four: the division drops a remainder, and those bytes would then be taken as
    // requests.
    void Upload(const Bytes& image)
    {
        p.Send(CRequest().B(0x3A).L(static_cast<uint32_t>(image.size() / 4)));
        p.Send(image);
    }
    bool BreakAcknowledged() { return p.Exchange(CRequest().B(0x37).L(0), 4) == Bytes{'B', 'R', 'K', 0}; }
    Bytes MonitorIdentification() { return p.Exchange({0x60}, 4); }
    uint32_t MonitorWord() { return BigEndian32(p.Exchange({0x2D, 0x33}, 4)); }

    // Held by reference, so the probe must outlive this object.
    CPipeProbe& p;
};

}  // namespace

TEST(SimMonitorStart, Variant4AccessVariant0OnTheBigEndianSh4)
{
    CPipeProbe probe("sh4-big");
    CLinkUp host(probe);
    host.InitializeHudiLink(2, false);
    const Bytes image = MonitorImage(0x200);
    probe.Send({0xCD, 0xCF, 0xCB, 0x2C, 0x0C});
    EXPECT_EQ(host.ReadIdentity(false, false), 0x0A10u);
    probe.Send({0xCB, 0x27});
    host.LongReset();
    probe.Send(CRequest{0x26, 0x2B, 0x2C, 0x07, 0x2C, 0x06, 0x2C, 0x05, 0x30}.L(0x8C000200));
    host.Upload(image);
    EXPECT_FALSE(host.BreakAcknowledged()) << "the monitor starts only with code 08";
    // The 0xCC closes the group opened before the reset, which also held the upload.
    probe.Send({0x2C, 0x08, 0xCC});
    EXPECT_TRUE(host.BreakAcknowledged());
    EXPECT_EQ(host.MonitorIdentification(), (Bytes{'T', 'G', 0x10, 0x20}));
    EXPECT_TRUE(probe.sim->MonitorRunning());
    // Closing the target link stops the monitor.
    probe.Send({0x25, 0xFF});
    EXPECT_EQ(host.MonitorIdentification(), (Bytes{0, 0, 0, 0}));
}

TEST(SimMonitorStart, Variant3WithRangeCheckOnTheLittleEndianSh4a)
{
    // The upper half of this range word is the start, 0x8000, and the lower half the address of
    // the last long, 0x8000 + 0x1000 - 4 = 0x8FFC. The wrong word is off by a single long, so the
    // check has to be exact.
    for (const bool rightRange : {true, false}) {
        CPipeProbe probe("sh4a-little");
        probe.sim = SimulatorWithExtraLines("sh4a-little", "check-range yes\nmonitor-base 0x8000");
        CLinkUp host(probe);
        host.InitializeHudiLink(0, false);
        probe.Send({0xCD, 0xCF, 0xCB, 0x2C, 0x06, 0x2C, 0x06});
        EXPECT_EQ(host.ReadIdentity(false, true), 0x3F0E1A21u);
        probe.Send({0xCB, 0x27, 0x26, 0x2B, 0x2C, 0x07, 0x2C, 0x07});
        host.LongReset();
        // Range word variant 1 of a block at 0x8000 of 0x1000 bytes: 0x80008FFC.
        probe.Send(CRequest{0x2C, 0x05, 0x30}.L(rightRange ? 0x80008FFC : 0x80009000));
        host.Upload(MonitorImage(0x1000));
        probe.Send({0x2C, 0x08, 0x2C, 0x06, 0xCC});
        EXPECT_EQ(host.BreakAcknowledged(), rightRange);
        if (!rightRange) {
            // The refusal shows only as a note on the logged upload and as a missing break
            // acknowledgement; the host gets no error reply.
            const auto log = probe.Log();
            EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const SSimRequest& r) {
                return r.name == "monitor upload" && r.note.find("range word") != std::string::npos;
            }));
        }
    }
}

TEST(SimMonitorStart, Variant1WithRangeWordVariant2OnTheDsp)
{
    CPipeProbe probe("shdsp");
    probe.sim = SimulatorWithExtraLines("shdsp", "check-range yes\nmonitor-base 0x8000");
    CLinkUp host(probe);
    host.InitializeHudiLink(3, false);
    probe.Send({0xCD, 0xCF, 0xCB, 0x2C, 0x01});
    EXPECT_EQ(host.ReadIdentity(false, false), 0xD5A3u);
    probe.Send({0x2C, 0x07, 0x27});
    host.LongReset();
    // Here the halves are swapped and the end is the last 16-bit word: 0x8000 + 0x1000 - 2 =
    // 0x8FFE above, the start 0x8000 below.
    probe.Send(CRequest{0x26, 0x2B, 0x2C, 0x05, 0x30}.L(0x8FFE8000));
    host.Upload(MonitorImage(0x1000));
    probe.Send({0x2C, 0x08});
    // ReadIdentity already closed the only group, so this is a lone close, which answers nothing.
    probe.Send({0xCC});
    EXPECT_TRUE(host.BreakAcknowledged());
    EXPECT_EQ(host.MonitorIdentification(), (Bytes{'T', 'G', 0x10, 0x20}));
}

namespace {

// Start variant 2 up to the key-code status; returns the statuses of the mode check, the clock
// check and the key code.
std::vector<uint32_t> Variant2(CPipeProbe& probe, CLinkUp& host, uint32_t clockValue,
                               const std::vector<uint32_t>& keyWords)
{
    host.InitializeHudiLink(1, true);
    probe.Send({0xCD, 0xCF, 0xCB, 0x2E, 0x08, 0x2E, 0x17, 0x31, 0x00, 0x01, 0x2C, 0x06, 0x2E, 0x22});
    EXPECT_EQ(host.ReadIdentity(false, true), 0x00201D00u);
    // The identity read closed the first group; 0xCA opens another with a timeout of 5000, and it
    // stays open through the reset and all three checks until the 0xCC after the key.
    probe.Send(CRequest{0xCA}.W(5000).B(0x27).B(0x26).B(0x2B).B(0x2E).B(0x08).B(0x2E).B(0x17).B(0x31).W(1));
    probe.Send({0x2C, 0x07});
    host.LongReset();
    probe.Send({0x2C, 0x08});
    std::vector<uint32_t> statuses;
    probe.Send(CRequest{0x30}.L(0x1D).B(0x2D).B(0x33));
    statuses.push_back(BigEndian32(probe.Receive(4)));
    probe.Send(CRequest{0x2D, 0x30}.L(clockValue).B(0x2D).B(0x33));
    statuses.push_back(BigEndian32(probe.Receive(4)));
    // Each key word travels behind its own 2D 30, and a single status is read after the last one.
    // The number of words thus tells the simulator the key length.
    CRequest key;
    for (uint32_t w : keyWords)
        key.B(0x2D).B(0x30).L(w);
    key.B(0x2D).B(0x33).B(0xCC);
    probe.Send(key);
    statuses.push_back(BigEndian32(probe.Receive(4, 5000)));
    return statuses;
}

}  // namespace

TEST(SimMonitorStart, Variant2ChecksModeClockKeyAndChecksum)
{
    CPipeProbe probe("sh2a-fpu");
    CLinkUp host(probe);
    EXPECT_EQ(Variant2(probe, host, 16000, {0x01234567, 0x89ABCDEF}), (std::vector<uint32_t>{6, 6, 6}));
    const Bytes image = MonitorImage(0x400);
    // The size is announced in bytes here, while Upload sends the same image as 0x100 longs.
    probe.Send(CRequest{0xCB, 0x2D, 0x30}.L(0x400).B(0x2D).B(0x33));
    EXPECT_EQ(BigEndian32(probe.Receive(4)), 6u);
    host.Upload(image);
    EXPECT_FALSE(host.BreakAcknowledged());
    // Reading the checksum and closing the group is what lets the monitor start: the break request
    // just before is refused and the one just after is acknowledged.
    EXPECT_EQ(BigEndian32(probe.Exchange({0x2D, 0x33, 0xCC}, 4)), ByteSum(image));
    EXPECT_TRUE(host.BreakAcknowledged());
    EXPECT_EQ(host.MonitorIdentification(), (Bytes{'T', 'G', 0x10, 0x20}));
}

TEST(SimMonitorStart, Variant2Refusals)
{
    {  // wrong key code: 0xC5, and the monitor never acknowledges the break
        CPipeProbe probe("sh2a-fpu");
        CLinkUp host(probe);
        EXPECT_EQ(Variant2(probe, host, 16000, {0x01234567, 0x89ABCDEE})[2], 0xC5u);
        probe.Send(CRequest{0xCB, 0x2D, 0x30}.L(0x400).B(0x2D).B(0x33));
        // This reply and the one after the upload are read only to clear them from the pipe, so
        // that the break request sees its own answer.
        probe.Receive(4);
        host.Upload(MonitorImage(0x400));
        probe.Exchange({0x2D, 0x33, 0xCC}, 4);
        EXPECT_FALSE(host.BreakAcknowledged());
    }
    {  // a 32-bit key where 64 bits are expected
        CPipeProbe probe("sh2a-fpu");
        CLinkUp host(probe);
        // The word equals the low half of the right key, yet the key is refused for its length.
        EXPECT_EQ(Variant2(probe, host, 16000, {0x89ABCDEF})[2], 0xC5u);
    }
    {  // system clock out of range
        CPipeProbe probe("sh2a-fpu");
        CLinkUp host(probe);
        EXPECT_EQ(Variant2(probe, host, 40000, {0x01234567, 0x89ABCDEF})[1], 0xC3u);
    }
    {  // clock not checked
        CPipeProbe probe("sh2a-fpu");
        probe.sim = SimulatorWithExtraLines("sh2a-fpu", "clock-check no");
        CLinkUp host(probe);
        EXPECT_EQ(Variant2(probe, host, 16000, {0x01234567, 0x89ABCDEF})[1], 0x1006u);
    }
}

TEST(SimMonitorStart, Variant2SecondModeTakesTheSubstitutedKey)
{
    // In the alternative mode the host replaces the low 64 bits of the key by 0 and 0xFFFFFFFF.
    for (const uint32_t mode : {0x3006u, 0x1006u}) {
        // to_string writes the mode in decimal, 12294 for 0x3006 and 4102 for 0x1006; the board
        // parser takes that as well as the hexadecimal form used below.
        CPipeProbe probe("sh2a-fpu");
        probe.sim = SimulatorWithExtraLines("sh2a-fpu", "mode-status " + std::to_string(mode));
        CLinkUp host(probe);
        EXPECT_EQ(Variant2(probe, host, 16000, {0x00000000, 0xFFFFFFFF}),
                  (std::vector<uint32_t>{mode, 6, 6}));
    }
    CPipeProbe probe("sh2a-fpu");
    probe.sim = SimulatorWithExtraLines("sh2a-fpu", "mode-status 0x3006\nkey-code 0x00112233");
    CLinkUp host(probe);
    // The board's key has only 32 bits, so of the substituted pair just the low word 0xFFFFFFFF is
    // sent.
    EXPECT_EQ(Variant2(probe, host, 16000, {0xFFFFFFFF})[2], 6u);
}

TEST(SimMonitorStart, Variant0WithKeyCodeAndTheDualCoreHandshake)
{
    CPipeProbe probe("sh4a-dual");
    CLinkUp host(probe);
    host.InitializeHudiLink(1, false);
    probe.Send({0xCD, 0xCF, 0xCB, 0x2C, 0x06});
    EXPECT_EQ(host.ReadIdentity(true, true), 0x8A4D0702u);
    probe.Send({0xCB, 0x2C, 0x07});
    probe.Send({0x27});
    host.LongReset();
    probe.Send({0x26, 0x2B});
    // Key code word, then the range word (variant 3) behind 2D 37; the key status comes back.
    probe.Send(CRequest{0x2C, 0x08, 0x2D, 0x30}.L(0x5EC0DE01).B(0x2D).B(0x37).L(0x8FFC8000).B(0xCC));
    // One status covers both words. The range word holds the last long above, 0x8000 + 0x1000 - 4
    // = 0x8FFC, and the start 0x8000 below, matching the 0x1000 bytes uploaded next.
    EXPECT_EQ(BigEndian32(probe.Receive(4, 5000)), 6u);
    probe.Send({0xCB});
    host.Upload(MonitorImage(0x1000));
    probe.Send({0xCC});

    // Break handshake of dual-core operation: "BR", then BT 09 k with k = 1.
    EXPECT_EQ(probe.Exchange({0x38, 'B', 'K'}, 2), (Bytes{'B', 'R'}));
    // The bytes are 'B', 'T', 09 and k. The second handshake below gives k = 0, and after each of
    // them one more word is read without checking its value.
    EXPECT_EQ(host.MonitorWord(), 0x42540901u);
    host.MonitorWord();
    probe.Send({0x2D, 0x31, 0x00, 0x0C});
    EXPECT_NE(probe.Exchange({0x2D, 0x36}, 1), (Bytes{0}));
    EXPECT_EQ(probe.Exchange({0x38, 'B', 'K'}, 2), (Bytes{'B', 'R'}));
    EXPECT_EQ(host.MonitorWord(), 0x42540900u);
    host.MonitorWord();
    probe.Send({0x52});
    EXPECT_EQ(host.MonitorIdentification(), (Bytes{'T', 'G', 0x10, 0x20}));

    // Core selection: registers are per core, memory is shared.
    probe.Send(CRequest{0x51, 0x90}.W(0x0B05).L(0x08001000).B(0x50));
    // 0x51 directed the PC write to core 1, and the closing 0x50 switched back to core 0, whose PC
    // must not have moved.
    EXPECT_EQ(probe.Registers(1).pc, 0x08001000u);
    EXPECT_NE(probe.Registers(0).pc, 0x08001000u);
}

TEST(SimMonitorStart, Variant0KeyRefusedAndVariantWithoutKey)
{
    CPipeProbe probe("sh4a-dual");
    probe.Send(
        CRequest{0xCD, 0xCF, 0x2C, 0x08, 0x2D, 0x30}.L(0x5EC0DE02).B(0x2D).B(0x37).L(0x8FFC8000).B(0xCC));
    // The key is wrong only in its last digit. The upload that follows is still taken, but the
    // monitor does not start.
    EXPECT_EQ(BigEndian32(probe.Receive(4, 5000)), 0xC5u);
    CLinkUp host(probe);
    host.Upload(MonitorImage(0x100));
    EXPECT_FALSE(host.BreakAcknowledged());

    // Without a key code the range word follows 2D 30 and the monitor starts after the upload.
    CPipeProbe plain("sh4a-dual");
    plain.sim = SimulatorWithExtraLines("sh4a-dual", "check-range yes\nmonitor-base 0x8000");
    CLinkUp plainHost(plain);
    plain.Send(CRequest{0xCD, 0xCF, 0x2C, 0x08, 0x2D, 0x30}.L(0x80FC8000).B(0xCC).B(0xCB));
    plainHost.Upload(MonitorImage(0x100));
    plain.Send({0xCC});
    // The range word 0x80FC8000 fits the smaller image: 0x8000 + 0x100 - 4 = 0x80FC above, the
    // start below.
    EXPECT_EQ(plain.Exchange({0x38, 'B', 'K'}, 2), (Bytes{'B', 'R'}));
}

TEST(SimMonitorStart, NoMonitorNoBreakAcknowledgement)
{
    CPipeProbe probe("sh4-big");
    CLinkUp host(probe);
    EXPECT_FALSE(host.BreakAcknowledged());
    // Without a monitor the handshake and the identification still answer at full length, with
    // zeros, so a host recognises the failure by the contents and not by a missing reply.
    EXPECT_EQ(probe.Exchange({0x38, 'B', 'K'}, 2), (Bytes{0, 0}));
    EXPECT_EQ(host.MonitorIdentification(), (Bytes{0, 0, 0, 0}));
}
