// Fault injection: replies withheld, late, replaced, cut short or garbled, and the link closed,
// for the first, the n-th or every matching request.

#include "SimTestSupport.h"

// Each test opens a fresh probe on a named board, arms faults as text on its simulator, then
// exchanges raw bytes and checks what arrives. The text starts with the request bytes in hex; `#n`
// picks the n-th matching request, `#n+` that one and those after it, and no suffix leaves the
// match uncounted. Faults are armed before the traffic they are meant to hit, because the replies
// depend on how many matches have gone by.
TEST(SimFaults, ReplacedRepliesGiveStatusIdentityAndVersionFaults)
{
    CPipeProbe probe("sh4-big");
    ASSERT_TRUE(probe.sim->InjectFault("FE#2 replace 82"));
    ASSERT_TRUE(probe.sim->InjectFault("FE#3 replace 83"));
    ASSERT_TRUE(probe.sim->InjectFault("C0 replace 4C4B1FFF"));
    ASSERT_TRUE(probe.sim->InjectFault("33 replace 00000000"));
    ASSERT_TRUE(probe.sim->InjectFault("60 replace 54471021"));
    EXPECT_EQ(probe.Exchange({0xFE}, 1), (Bytes{0x80}));
    EXPECT_EQ(probe.Exchange({0xFE}, 1), (Bytes{0x82}));
    EXPECT_EQ(probe.Exchange({0xFE}, 1), (Bytes{0x83}));
    // A plain `#n` fault hits once, so the fourth request gets the normal status again.
    EXPECT_EQ(probe.Exchange({0xFE}, 1), (Bytes{0x80}));
    EXPECT_EQ(probe.Exchange({0xC0}, 4), (Bytes{'L', 'K', 0x1F, 0xFF}));
    EXPECT_EQ(probe.Exchange({0x33, 0xCC}, 4), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(probe.Exchange({0x60}, 4), (Bytes{'T', 'G', 0x10, 0x21}));
    // The log is indexed from 0 by request: entry 1 is the second FE, the first one replaced.
    EXPECT_EQ(probe.Log()[1].note, "reply replaced");
}

TEST(SimFaults, RepeatedFaultsAndMonitorExchanges)
{
    CPipeProbe probe("sh2a-fpu");
    ASSERT_TRUE(probe.sim->InjectFault("FE#2+ replace 83"));
    ASSERT_TRUE(probe.sim->InjectFault("2D33#3 replace 000000C9"));
    EXPECT_EQ(probe.Exchange({0xFE, 0xFE, 0xFE}, 3), (Bytes{0x80, 0x83, 0x83}));
    probe.Send({0xCD, 0xCF});
    EXPECT_EQ(BigEndian32(probe.Exchange({0x2D, 0x33}, 4)), 6u);
    // The 2D 30 request ahead of this 2D 33 must not count as a match, or this would be the third
    // and return C9.
    EXPECT_EQ(BigEndian32(probe.Exchange(CRequest{0x2D, 0x30}.L(16000).B(0x2D).B(0x33), 4)), 6u);
    EXPECT_EQ(BigEndian32(probe.Exchange({0x2D, 0x33, 0xCC}, 4)), 0xC9u);
}

TEST(SimFaults, WithheldShortGarbageAndLateReplies)
{
    CPipeProbe probe("sh4-big");
    ASSERT_TRUE(probe.sim->InjectFault("F0 withhold"));
    ASSERT_TRUE(probe.sim->InjectFault("C0 short 3"));
    ASSERT_TRUE(probe.sim->InjectFault("60 garbage"));
    ASSERT_TRUE(probe.sim->InjectFault("65 delay 150"));
    probe.Send({0xF0});
    EXPECT_TRUE(probe.Quiet());
    EXPECT_EQ(probe.Exchange({0xC0}, 3), (Bytes{'L', 'K', 0x21}));
    EXPECT_TRUE(probe.Quiet()) << "the fourth byte never comes";
    const Bytes garbage = probe.Exchange({0x60}, 4);
    EXPECT_EQ(garbage.size(), 4u);
    // Garbage keeps the reply's length; only the two leading identity bytes are sure to differ.
    EXPECT_NE(Bytes(garbage.begin(), garbage.begin() + 2), (Bytes{'T', 'G'}));

    // A late reply holds back the replies behind it.
    probe.Send(CRequest().B(0x65).L(0x0C000000).B(0xFE));
    // 50 ms is well inside the 150 ms delay, so even the unfaulted FE reply must not show yet.
    EXPECT_TRUE(probe.sim->PipeRead(8, 50).empty());
    EXPECT_EQ(probe.Receive(5, 2000), (Bytes{0, 0, 0, 0, 0x80}));
    // Requests so far are F0, C0, 60, 65, so entry 3 is the delayed one.
    EXPECT_EQ(probe.Log()[3].note, "reply delayed 150 ms");
}

TEST(SimFaults, ClosedLink)
{
    CPipeProbe probe("sh4-big");
    ASSERT_TRUE(probe.sim->InjectFault("FE#2 close"));
    // The close swallows the second reply and the third.
    EXPECT_EQ(probe.Exchange({0xFE, 0xFE, 0xFE}, 3), (Bytes{0x80}));
    EXPECT_TRUE(probe.sim->PipeClosed());
    probe.sim->PipeReconnect();
    EXPECT_EQ(probe.Exchange({0xFE}, 1), (Bytes{0x80}));
}

TEST(SimFaults, ResetStaysBusy)
{
    CPipeProbe probe("sh4-big");
    ASSERT_TRUE(probe.sim->InjectFault("reset-busy 100000"));
    EXPECT_EQ(probe.Exchange({0xE1, 0x15, 0x16, 0x16}, 2), (Bytes{0, 0}));
}

TEST(SimFaults, BadFaultTextIsRefused)
{
    CPipeProbe probe("sh4-big");
    for (const char* text : {"", "FE", "F replace 00", "FE#0 withhold", "FE explode", "FE delay",
                             "FE replace 0", "FE short", "ZZ withhold", "reset-busy"}) {
        // Declared afresh for each text, so a message from an earlier refusal cannot satisfy the
        // check.
        std::string error;
        EXPECT_FALSE(probe.sim->InjectFault(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}
