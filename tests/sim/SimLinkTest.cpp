// Link requests of the simulated probe: status, identify, name, resynchronisation, reset polls,
// group framing, and the stream parser's independence from how the bytes are cut.

#include "SimTestSupport.h"

TEST(SimLink, StatusIdentifyAndName)
{
    CPipeProbe probe("sh4-big");
    EXPECT_EQ(probe.Exchange({0xFE}, 1), (Bytes{0x80}));
    EXPECT_EQ(probe.Exchange({0xC0}, 4), (Bytes{'L', 'K', 0x21, 0x00}));
    const Bytes name = probe.Exchange({0xF0}, 16);
    ASSERT_EQ(name.size(), 16u);
    // This string constructor stops at the first zero byte, so the comparison holds only if the
    // ten characters are followed by a zero inside the 16-byte reply. The size assertion above
    // keeps the read within the buffer.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name.data())), "TEVRIN-SIM");
    EXPECT_TRUE(probe.Quiet());
}

TEST(SimLink, LoneCloseAnswersNothingAndStatusAlwaysOneByte)
{
    CPipeProbe probe("sh4-big");
    // The host's resynchronisation: 0xCC alone, then a status request.
    probe.Send({0xCC});
    EXPECT_TRUE(probe.Quiet());
    EXPECT_EQ(probe.Exchange({0xFE}, 1), (Bytes{0x80}));
    EXPECT_TRUE(probe.Quiet());
    // 0xCC inside a group closes it and answers nothing either.
    probe.Send({0xCB, 0xCC, 0xFF});
    EXPECT_TRUE(probe.Quiet());
    // The log keeps requests in stream order, including those that answer nothing: the first 0xCC
    // is entry 0, 0xFE entry 1, 0xCB entry 2, the 0xCC inside the group entry 3 and 0xFF entry 4.
    const auto log = probe.Log();
    EXPECT_EQ(log[0].name, "lone close");
    EXPECT_EQ(log[3].name, "close group");
    EXPECT_TRUE(log[3].inGroup);
    EXPECT_EQ(log[4].name, "completion byte");
}

// Both patterns begin with the same seven bytes, and what comes next decides: 0x29 makes a target
// reset, which adds no reply of its own, while silence or a 0xFE leaves a resynchronisation that
// answers 0x80. The parser cannot answer before it knows which of the two it has.
TEST(SimLink, ResyncPatternAnswersOneStatusResetPatternOnlyItsLeadingStatus)
{
    CPipeProbe probe("sh4-big");
    probe.Send({0x55, 0x55, 0x55, 0xAA, 0xAA, 0xAA, 0xAA});
    EXPECT_EQ(probe.Receive(1), (Bytes{0x80}));
    EXPECT_TRUE(probe.Quiet());

    probe.Send({0xFE, 0x55, 0x55, 0x55, 0xAA, 0xAA, 0xAA, 0xAA, 0x29});
    EXPECT_EQ(probe.Receive(1), (Bytes{0x80}));
    EXPECT_TRUE(probe.Quiet(60));
    EXPECT_EQ(probe.Log().back().name, "target-reset pattern");

    // A pattern followed at once by another request is a resynchronisation too.
    probe.Send({0x55, 0x55, 0x55, 0xAA, 0xAA, 0xAA, 0xAA, 0xFE});
    EXPECT_EQ(probe.Receive(2), (Bytes{0x80, 0x80}));
}

TEST(SimLink, ResetPollsShortAndLongPhase)
{
    CPipeProbe probe("sh4-big");
    // Short phase: a non-zero poll byte ends the poll; long phase: a zero byte.
    EXPECT_EQ(probe.Exchange(CRequest{0xE1, 0x15, 0x16}, 1), (Bytes{1}));
    EXPECT_EQ(probe.Exchange(CRequest{0x14, 0x16}, 1), (Bytes{0}));
    probe.Send({0xE0});

    // With the reset still running the answers swap: the poll after 0x15 gives 0 and the one after
    // 0x14 gives 1. A poll byte therefore means nothing without the phase it was asked in.
    probe.sim->SetResetBusyTime(10000);
    EXPECT_EQ(probe.Exchange(CRequest{0xE1, 0x15, 0x16}, 1), (Bytes{0}));
    EXPECT_EQ(probe.Exchange(CRequest{0x14, 0x16}, 1), (Bytes{1}));
}

TEST(SimLink, ResetRestoresTheCoresPowerOnState)
{
    CPipeProbe probe("sh4-big");
    // Moving the PC first gives the check its force: otherwise a reset that did nothing would
    // still leave the power-on value there.
    probe.Send(CRequest().B(0x90).W(0x0B05).L(0x0C001000));  // PC
    probe.Send({0xE1, 0x15});
    EXPECT_EQ(probe.Registers().pc, 0xA0000000u);
    EXPECT_EQ(probe.Registers().high[7], 0x8D000000u);
    // On the SH-4 this is MD, RB and BL set (bits 30 to 28) and the interrupt mask at 15 (0xF0).
    EXPECT_EQ(probe.Registers().sr, 0x700000F0u);
}

// A stream of requests with replies, cut at every possible place, must give the same replies.
TEST(SimLink, ParserIndependentOfSegmentation)
{
    // The 21 reply bytes come in request order: four for 0x9C, four for the long read 0x65, eight
    // for the block read 0x83, four from the requests after the second group, and one status for
    // 0xFE. The writes, 0xCB and 0xCC answer nothing, which is why the long read's value sits at
    // offset 4.
    const Bytes stream = CRequest()
                             .B(0xCB)
                             .B(0x62)
                             .L(0x0C000100)
                             .L(0xCAFEF00D)
                             .B(0x80)
                             .L(0x0C000200)
                             .L(2)
                             .L(0x01020304)
                             .L(0x05060708)
                             .B(0x9C)
                             .B(1)
                             .W(0x0009)
                             .B(0xCC)
                             .B(0x65)
                             .L(0x0C000100)
                             .B(0xCA)
                             .W(5000)
                             .B(0x83)
                             .L(0x0C000200)
                             .L(2)
                             .B(0xCC)
                             .B(0x2D)
                             .B(0x30)
                             .L(0x11111111)
                             .B(0xB0)
                             .W(5)
                             .B(0x01)
                             .B(0x01)
                             .W(0x0B06)
                             .B(0x00)
                             .B(0xB1)
                             .B(0xC6)
                             .B(3)
                             .B(1)
                             .B(2)
                             .B(3)
                             .B(0xFE);
    Bytes expected;
    {
        CPipeProbe probe("sh4-big");
        probe.Send(stream);
        expected = probe.Receive(4 + 4 + 8 + 4 + 1);
        // The reference must be complete, or equally short replies in the loops below would
        // compare equal and pass.
        ASSERT_EQ(expected.size(), 21u);
        EXPECT_EQ(BigEndian32(expected, 4), 0xCAFEF00Du);
        EXPECT_EQ(BigEndian32(expected, 8), 0x01020304u);
    }
    // Both parts are non-empty at each cut. A cut at 3, for example, sends CB 62 0C and leaves the
    // other three address bytes for the second write. A fresh probe per cut keeps memory and
    // parser state from carrying over.
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        CPipeProbe probe("sh4-big");
        probe.Send(Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut)));
        probe.Send(Bytes(stream.begin() + static_cast<std::ptrdiff_t>(cut), stream.end()));
        EXPECT_EQ(probe.Receive(21), expected) << "cut at " << cut;
    }
    CPipeProbe bytewise("sh4-big");
    for (uint8_t byte : stream)
        bytewise.Send({byte});
    EXPECT_EQ(bytewise.Receive(21), expected);
}

TEST(SimLink, UnknownBytesAreLoggedAndSkipped)
{
    CPipeProbe probe("sh4-big");
    EXPECT_EQ(probe.Exchange({0x00, 0x13, 0xFE}, 1), (Bytes{0x80}));
    const auto log = probe.Log();
    // Each unknown byte gets an entry of its own, and the parser resumes at the very next byte, so
    // 0xFE is still answered.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].name, "unknown");
    EXPECT_EQ(log[1].name, "unknown");
}

TEST(SimLink, SettingsOfRunControlAreRecorded)
{
    CPipeProbe probe("sh4a-dual");
    probe.Send(CRequest().B(0xE2).L(0x04050607).B(0xEF).B(3).B(0xC4).B(0).W(2).B(0xC7).B(2).B(0xAA).B(0xBB));
    EXPECT_EQ(probe.Exchange(CRequest{0xC5, 0x00}, 2), (Bytes{0, 0}));
    const auto log = probe.Log();
    // Five entries also prove the operand lengths: if 0xC7 did not take its count of 2 and both
    // data bytes, 0xAA and 0xBB would be parsed as requests and the log would differ.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].Field("setting"), 0x04050607u);
    EXPECT_EQ(log[1].Field("mask"), 3u);
    EXPECT_EQ(log[2].Field("value"), 2u);
    EXPECT_EQ(log[3].Field("length"), 2u);
}
