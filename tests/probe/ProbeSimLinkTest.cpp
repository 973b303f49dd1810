// The link against the simulated probe over TCP on an ephemeral port: the automatic open, the
// opening exchanges and the edge cases of the link requests, checked both by their results and by
// the requests the probe saw.

#include "foundation/Error.h"
#include "probe/Link.h"
#include "probe/ProbeCommandBuffer.h"
#include "probe/Transport.h"
#include "sim/ProbeSimulator.h"
#include "support/ErrorCode.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

class ProbeSimLinkTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        CloseProbeLink();
        ResetProbeTransport();
        SetUsbDllLibraryName(kDefaultUsbDllLibraryName);
        SetEtherAddress(htonl(kDefaultEtherAddressHostOrder), kDefaultEtherPort);
        if (simulator)
            simulator->StopServer();
    }

    // Starts the simulated probe and points the link at it. The USB transports find nothing on
    // this machine (no device with the probe's ids, no maker's library), so the automatic open
    // must fall through to TCP.
    void StartProbe(const SSimBoard& board = SSimBoard())
    {
        simulator = std::make_unique<CProbeSimulator>(board);
        std::string error;
        const uint16_t port = simulator->StartServer(0, &error);
        ASSERT_NE(port, 0) << error;
        SetEtherAddress(htonl(INADDR_LOOPBACK), port);
        SetUsbDllLibraryName(TEVRIN_BINARY_DIR "/no-such-library.so");
        ResetProbeTransport();
    }

    // The opcodes of the requests the probe has carried out so far.
    std::vector<uint8_t> Opcodes() const
    {
        std::vector<uint8_t> opcodes;
        for (const SSimRequest& request : simulator->RequestLog())
            opcodes.push_back(request.opcode);
        return opcodes;
    }

    std::unique_ptr<CProbeSimulator> simulator;
};

TEST_F(ProbeSimLinkTest, OpeningTheLinkEndsOnTcpAndIdentifiesTheProbe)
{
    SSimBoard board;
    board.probeName = "TVR-LINK-7";
    board.probeVersion = 0x2103;
    StartProbe(board);

    OpenProbeLink(false);
    EXPECT_EQ(GetTransportKind(), ETransportKind::Ether);
    EXPECT_TRUE(ResyncProbe());
    EXPECT_EQ(ReadProbeName(), 10u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(GetProbeName())), "TVR-LINK-7");
    IdentifyProbe();
    EXPECT_EQ(GetProbeFirmwareVersion(), 0x02010003u);
    QueryProbeStatus();

    EXPECT_EQ(Opcodes(), (std::vector<uint8_t>{0xCC, 0xFE, 0xF0, 0xC0, 0xFE}));
}

TEST_F(ProbeSimLinkTest, OldFirmwareIsRefusedButItsVersionKept)
{
    SSimBoard board;
    board.probeVersion = 0x1FFF;
    StartProbe(board);
    OpenProbeLink(false);
    EXPECT_EQ(CodeOf(IdentifyProbe), ERR_LINK_VERSION);
    EXPECT_EQ(GetProbeFirmwareVersion(), 0x010F0F0Fu);
}

TEST_F(ProbeSimLinkTest, ANameWithoutNulIsEmpty)
{
    SSimBoard board;
    board.probeName = "ABCDEFGHIJKLMNOP";
    StartProbe(board);
    OpenProbeLink(false);
    EXPECT_EQ(ReadProbeName(), 16u);
    EXPECT_EQ(GetProbeName()[0], 0);
}

TEST_F(ProbeSimLinkTest, ResetPollGivesUpAfter100MsOfZeroAnswers)
{
    StartProbe();
    simulator->SetResetBusyTime(150);
    OpenProbeLink(false);
    ProbeResetTarget();
    EXPECT_GE(GetResetPollTime(), 100u);
    QueryProbeStatus();  // a round trip: the probe has seen everything before it

    const std::vector<uint8_t> opcodes = Opcodes();
    ASSERT_GE(opcodes.size(), 5u);
    EXPECT_EQ(opcodes[0], 0xE1);
    EXPECT_EQ(opcodes[1], 0x15);
    for (size_t i = 2; i + 2 < opcodes.size(); ++i)
        EXPECT_EQ(opcodes[i], 0x16) << i;
    EXPECT_EQ(opcodes[opcodes.size() - 2], 0xE0);

    // A probe that answers at once leaves no poll time.
    simulator->SetResetBusyTime(0);
    ProbeResetTarget();
    EXPECT_EQ(GetResetPollTime(), 0u);
}

TEST_F(ProbeSimLinkTest, ResyncAnswersTheCompletionWait)
{
    StartProbe();
    SSimFault fault;
    fault.opcode = 0xFE;
    fault.action = SSimFault::EAction::Replace;
    fault.bytes = {0x81};
    simulator->InjectFault(fault);
    OpenProbeLink(false);
    EXPECT_TRUE(ResyncProbe());
    ASSERT_TRUE(simulator->WaitForRequestCount(3, 1000));
    EXPECT_EQ(Opcodes(), (std::vector<uint8_t>{0xCC, 0xFE, 0xFF}));
}

TEST_F(ProbeSimLinkTest, StatusBytesFromTheProbe)
{
    StartProbe();
    OpenProbeLink(false);
    const std::pair<uint8_t, EError> cases[] = {
        {0x80, ERR_COMPLETED},
        {0x82, ERR_TARGET_TIMEOUT},
        {0x83, ERR_TARGET_RESET},
        {0x5A, ERR_LINK_ERROR},
    };
    for (const auto& [status, code] : cases) {
        simulator->ClearFaults();
        SSimFault fault;
        fault.opcode = 0xFE;
        fault.action = SSimFault::EAction::Replace;
        fault.bytes = {status};
        simulator->InjectFault(fault);
        EXPECT_EQ(CodeOf(QueryProbeStatus), code) << int(status);
    }
}

TEST_F(ProbeSimLinkTest, AReplyThatNeverCompletesGives18)
{
    const std::pair<const char*, bool> cases[] = {
        {"C0 short 2", true},  // half the reply, then silence until the time-out
        {"C0 close", false},   // the probe hangs up instead of answering
    };
    for (const auto& [fault, connectionStays] : cases) {
        StartProbe();
        std::string error;
        ASSERT_TRUE(simulator->InjectFault(fault, &error)) << error;
        OpenProbeLink(false);
        EXPECT_EQ(CodeOf(IdentifyProbe), ERR_ETHER_RECEIVE) << fault;
        EXPECT_EQ(CodeOf(QueryProbeStatus) == ERR_COMPLETED, connectionStays) << fault;
        CloseProbeLink();
        simulator->StopServer();
    }
}

TEST_F(ProbeSimLinkTest, WithTheProbeGoneTheOpenFailsWith17AndStartsOverNextTime)
{
    StartProbe();
    simulator->StopServer();
    EXPECT_EQ(CodeOf([] { OpenProbeLink(false); }), ERR_ETHER_OPEN);
    EXPECT_EQ(ProbeTransport.Open, &AutoOpenTransport);

    std::string error;
    const uint16_t port = simulator->StartServer(0, &error);
    ASSERT_NE(port, 0) << error;
    SetEtherAddress(htonl(INADDR_LOOPBACK), port);
    OpenProbeLink(false);
    EXPECT_EQ(GetTransportKind(), ETransportKind::Ether);
    EXPECT_TRUE(ResyncProbe());
}

}  // namespace
