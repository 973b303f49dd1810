// Execution through the probe: go, step and force stop with their stop reports, soft breaks,
// break channels, run timers, external triggers, the trace read and the dual-core requests, on the
// fixture programs of tests/fixtures/sh.

#include "SimTestSupport.h"

#include "sim/SimElf.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

extern "C" {
// The fixture program's own code, compiled for this host (main renamed).
int fixture_main(void);
extern int global_counter;
}

namespace {

// Big-endian reply bytes of a stop report: reason, PC and the optional instruction word.
Bytes Report(uint8_t reason, uint32_t pc) { return CRequest().B(reason).L(pc); }
Bytes ReportWithWord(uint8_t reason, uint32_t pc, uint16_t word)
{
    return CRequest().B(reason).L(pc).W(word);
}
// A dual-core poll reply for one core: info word (instruction word, cause), then the PC.
CRequest& CoreStop(CRequest& r, uint16_t word, uint8_t cause, uint32_t pc)
{
    return r.L(uint32_t(word) << 16 | uint32_t(cause) << 8).L(pc);
}

std::string BoardText(const std::string& name)
{
    for (const SBuiltInBoard& b : BuiltInSimBoards())
        if (name == b.name)
            return b.text;
    ADD_FAILURE() << "no board " << name;
    return {};
}

// A probe whose board holds a fixture program, every core at its start with interrupts and
// register bank 1 out of the way.
class CRunProbe : public CPipeProbe {
public:
    CRunProbe(const std::string& board, const std::string& program, const std::string& extraBoardLines = "")
        : CPipeProbe(board)
    {
        SSimBoard parsed;
        std::string error;
        EXPECT_TRUE(ParseSimBoard(BoardText(board) + "\n" + extraBoardLines, parsed, error)) << error;
        sim = std::make_unique<CProbeSimulator>(parsed);
        EXPECT_TRUE(ReadSimElf(std::string(TEVRIN_FIXTURES) + "/sh/" + program, elf, error)) << error;
        sim->WithTarget([&](CSimTarget& target) {
            EXPECT_TRUE(LoadSimElf(elf, target.Memory()));
            for (int core = 0; core < target.CoreCount(); ++core) {
                target.Core(core).Regs().sr = kSrMd;
                target.Core(core).Regs().pc = elf.entry;
            }
        });
    }
    uint32_t Symbol(const std::string& name) { return elf.symbols.at(name); }
    uint16_t Word(uint32_t address) { return static_cast<uint16_t>(MemoryValue(address, 2)); }
    void SetWord(uint32_t address, uint16_t word)
    {
        sim->WithTarget([&](CSimTarget& t) { t.Memory().WriteValue(address, 2, word); });
    }
    void SetPc(uint32_t pc, int core = 0)
    {
        sim->WithTarget([&](CSimTarget& t) { t.Core(core).Regs().pc = pc; });
    }
    // Plants the break instruction as the host does, with the word exchange; returns the original.
    uint16_t Exchange(uint32_t address, uint16_t word)
    {
        const Bytes old = Exchange(CRequest{0x7A}.L(address).W(word), 2);
        return static_cast<uint16_t>(old.size() == 2 ? old[0] << 8 | old[1] : 0xDEAD);
    }
    using CPipeProbe::Exchange;

    SSimElfImage elf;
};

constexpr uint16_t kBreak = 0x003B;
constexpr uint32_t kTrapLoop = 0x8C00100A;  // _start's trapa #34 after main returned
constexpr uint32_t kReturnFromMain = 0x8C001008;

// The same C code on this host; the big-endian programs read 0x11 instead of 0x44 as the first
// byte of the word 0x11223344, which is all that differs between the byte orders.
struct SHostResult {
    int result;
    int counter;
};
SHostResult HostResult(bool bigEndian)
{
    static const int result = fixture_main();
    static const int counter = global_counter;
    const int shift = bigEndian ? 0x11 - 0x44 : 0;
    return {(result + shift) & 0xFF, counter + shift};
}

struct SFixtureCase {
    const char* board;
    const char* program;
    const char* extra;
    bool bigEndian;
};

class SimRunFixture : public ::testing::TestWithParam<SFixtureCase> { };

TEST_P(SimRunFixture, RunsToCompletionWithTheHostResult)
{
    const SFixtureCase& c = GetParam();
    CRunProbe probe(c.board, c.program, c.extra);
    // The program ends on its trap loop: the core stops there by itself.
    EXPECT_EQ(probe.Exchange(CRequest{0xA4}, 5), Report(9, kTrapLoop));
    const SHostResult host = HostResult(c.bigEndian);
    EXPECT_EQ(int(probe.Registers().bank[0][4]), host.result);
    EXPECT_EQ(int(probe.MemoryValue(probe.Symbol("global_counter"), 4)), host.counter);
    // The run timer counted the run; a status query says nothing runs.
    const Bytes time = probe.Exchange(CRequest{0xC9}, 6);
    ASSERT_EQ(time.size(), 6u);
    EXPECT_GT(BigEndian32(time, 2), 100u);
    EXPECT_EQ(probe.Exchange(CRequest{0xFE}, 1), Bytes{0x80});
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SimRunFixture,
                         ::testing::Values(SFixtureCase{"sh4-big", "be_O0", "", true},
                                           SFixtureCase{"sh4a-little", "le_O0",
                                                        "ram 0x0C000000 0x01000000 sdram", false},
                                           SFixtureCase{"sh4a-dual", "le_O0_strict", "", false}));

// The -O2 programs' sum_list loop (as compiled) never tests the list pointer again, so the
// program walks off the end of the list and a misaligned or unmapped read stops the core by
// itself at the loop's first load.
TEST(SimRun, OptimisedFixtureStopsWhereItsListWalkFaults)
{
    CRunProbe probe("sh4-big", "be_O2");
    EXPECT_EQ(probe.Exchange(CRequest{0xA4}, 5), Report(9, 0x8C0010F4));
}

// Register programs of the sample CPU definitions' break channels (types 0, 1 and 2).
struct SChannelProgram {
    const char* board;
    unsigned type;
    uint32_t stepBase;  // the step channel's registers
    uint32_t control, control2, status;
    uint32_t ramBase;
};

class CChannelProbe : public CPipeProbe {
public:
    CChannelProbe(const SChannelProgram& p) : CPipeProbe(p.board), prog(p)
    {
        // A loop of three instructions: mov #1,r0 / add #1,r0 / bra back / nop.
        const uint16_t code[] = {0xE001, 0x7001, 0xAFFC, 0x0009};
        sim->WithTarget([&](CSimTarget& t) {
            for (unsigned i = 0; i < 4; ++i)
                t.Memory().WriteValue(p.ramBase + 2 * i, 2, code[i]);
            t.Core(0).Regs().pc = p.ramBase;
            t.Core(0).Regs().sr = kSrMd;
        });
    }
    uint32_t Reg(unsigned offset) const { return prog.stepBase + offset; }
    uint32_t Condition() const { return Reg(prog.type == 2 ? 0x10 : 0x14); }
    // The step channel's operations 0-4 as the channel type programs them.
    CRequest Init() const
    {
        CRequest r;
        if (prog.type == 2) {
            r.B(0x64).L(Reg(4)).B(0).B(0x64).L(Reg(5)).B(4);
            r.B(0x71).L(prog.control).W(0x0004).B(0x74).L(prog.control2).W(0xFBFF);
        } else {
            r.B(0x62).L(Reg(8)).L(0);
            if (prog.type == 0)
                r.B(0x71).L(prog.control).W(0x0004).B(0x74).L(prog.control).W(0xFBFF);
            else
                r.B(0x70).L(prog.control).L(0x0004).B(0x73).L(prog.control).L(0xFFFFFBFF);
        }
        return r;
    }
    uint16_t Value() const { return prog.type == 2 ? 0x14 : 0x54; }
    CRequest AnyAddress() const
    {
        CRequest r;
        if (prog.type == 2)
            r.B(0x64).L(Reg(5)).B(7).B(0x63).L(Condition()).W(Value()).B(0x71).L(prog.control2).W(0x0400);
        else if (prog.type == 0)
            r.B(0x62)
                .L(Reg(8))
                .L(0xFFFFFFFF)
                .B(0x63)
                .L(Condition())
                .W(Value())
                .B(0x71)
                .L(prog.control)
                .W(0x0400);
        else
            r.B(0x62)
                .L(Reg(8))
                .L(0xFFFFFFFF)
                .B(0x63)
                .L(Condition())
                .W(Value())
                .B(0x70)
                .L(prog.control)
                .L(0x0400);
        return r;
    }
    CRequest Disarm() const
    {
        CRequest r;
        if (prog.type == 2)
            r.B(0x64).L(Reg(5)).B(4).B(0x74).L(prog.control2).W(0xFBFF);
        else if (prog.type == 0)
            r.B(0x62).L(Reg(8)).L(0).B(0x74).L(prog.control).W(0xFBFF);
        else
            r.B(0x62).L(Reg(8)).L(0).B(0x73).L(prog.control).L(0xFFFFFBFF);
        return r;
    }
    CRequest AtAddress(uint32_t address) const
    {
        return CRequest().B(0x62).L(Reg(0)).L(address).B(0x63).L(Condition()).W(Value());
    }
    CRequest Disable() const { return CRequest().B(0x63).L(Condition()).W(0); }

    SChannelProgram prog;
};

const SChannelProgram kSh4BigChannels{"sh4-big", 0, 0xFF0C0040, 0xFF0C0080, 0, 0xFF0C0084, 0x0C010000};

class SimStepChannel : public ::testing::TestWithParam<SChannelProgram> { };

TEST_P(SimStepChannel, AnyAddressStopsAfterOneInstructionAndAnAddressWhenReached)
{
    CChannelProbe probe(GetParam());
    const uint32_t base = GetParam().ramBase;
    probe.Send(probe.Init());
    probe.Send(probe.AnyAddress());
    EXPECT_EQ(probe.Exchange(CRequest{0xA4}, 5), Report(5, base + 2));
    EXPECT_EQ(probe.Exchange(CRequest{0xA0}, 5), Report(5, base + 4));
    // The branch and its slot are one instruction.
    EXPECT_EQ(probe.Exchange(CRequest{0xA5}, 5), Report(5, base + 0));
    // The step channel's hit bit tells the host which channel stopped the core.
    const unsigned width = GetParam().type == 1 ? 4 : 2;
    EXPECT_EQ(probe.MemoryValue(GetParam().status, width) & 0x0004, 0x0004u);

    probe.Send(probe.Disarm());
    probe.Send(probe.AtAddress(base + 4));
    EXPECT_EQ(probe.Exchange(CRequest{0xA4}, 5), Report(5, base + 4));
    EXPECT_EQ(probe.Registers().bank[0][0], 2u);

    // Disabled, the loop runs until the host stops it; the status bit went with the new run.
    probe.Send(probe.Disable());
    probe.Send(CRequest{0xA4});
    EXPECT_TRUE(probe.Quiet());
    EXPECT_EQ(probe.MemoryValue(GetParam().status, width) & 0x0004, 0u);
    probe.Send(CRequest{0xA8});
    const Bytes report = probe.Receive(5);
    ASSERT_EQ(report.size(), 5u);
    EXPECT_EQ(report[0], 8);
    EXPECT_TRUE(BigEndian32(report, 1) == base || BigEndian32(report, 1) == base + 2 ||
                BigEndian32(report, 1) == base + 4);
}

INSTANTIATE_TEST_SUITE_P(
    ChannelTypes, SimStepChannel,
    ::testing::Values(SChannelProgram{"sh4-big", 0, 0xFF0C0040, 0xFF0C0080, 0, 0xFF0C0084, 0x0C010000},
                      SChannelProgram{"sh4a-little", 1, 0xFF0C0040, 0xFF0C0080, 0, 0xFF0C0084, 0x08010000},
                      SChannelProgram{"sh2a-fpu", 2, 0xFFFC0440, 0xFFFC0480, 0xFFFC0482, 0xFFFC0484,
                                      0x0C010000}));

TEST(SimRun, SoftBreakStopsAtItsAddressAndStepsTakeDelaySlotsAlong)
{
    CRunProbe probe("sh4-big", "be_O0");
    const uint32_t main = probe.Symbol("main");
    const uint16_t original = probe.Exchange(main, kBreak);
    EXPECT_EQ(original, 0x2F86);  // mov.l r8,@-r15
    EXPECT_EQ(probe.Exchange(CRequest{0xA4}, 5), Report(0, main));
    EXPECT_EQ(probe.Registers().pc, main);
    EXPECT_EQ(probe.Registers().pr, kReturnFromMain);

    // Stepping from the start with the step channel at any address: two loads, then the call
    // and its slot as one step.
    probe.Exchange(main, original);
    probe.SetPc(0x8C001000);
    const CChannelProbe channel(kSh4BigChannels);
    probe.Send(channel.Init());
    probe.Send(channel.AnyAddress());
    EXPECT_EQ(probe.Exchange(CRequest{0xA6}, 7), ReportWithWord(5, 0x8C001002, 0xD004));
    EXPECT_EQ(probe.Exchange(CRequest{0xA2}, 7), ReportWithWord(5, 0x8C001004, 0x400B));
    EXPECT_EQ(probe.Exchange(CRequest{0xA5}, 5), Report(5, main));
    EXPECT_EQ(probe.Registers().pr, kReturnFromMain);
    EXPECT_EQ(probe.Registers().high[15 - 8], probe.Symbol("__stack_top"));
}

TEST(SimRun, StepChannelRunsOverACallToItsReturnAddress)
{
    CRunProbe probe("sh4-big", "be_O0");
    const CChannelProbe channel(kSh4BigChannels);
    // What the host does for a step over the call at 0x8C001004: one step, then a run to pc + 4.
    probe.SetPc(0x8C001004);
    probe.sim->WithTarget([&](CSimTarget& t) {
        t.Core(0).Regs().bank[0][0] = probe.Symbol("main");
        t.Core(0).Regs().high[15 - 8] = probe.Symbol("__stack_top");
    });
    probe.Send(channel.Init());
    probe.Send(channel.AnyAddress());
    EXPECT_EQ(probe.Exchange(CRequest{0xA6}, 7), ReportWithWord(5, probe.Symbol("main"), 0x2F86));
    probe.Send(channel.Disarm());
    probe.Send(channel.AtAddress(kReturnFromMain));
    EXPECT_EQ(probe.Exchange(CRequest{0xA6}, 7), ReportWithWord(5, kReturnFromMain, 0x6403));
    EXPECT_EQ(probe.Registers().bank[0][0], uint32_t(HostResult(true).result));
}

TEST(SimRun, DataWriteBreakStopsAfterTheStoreAndReportsItsChannel)
{
    CRunProbe probe("sh4-big", "be_O0");
    const uint32_t counter = probe.Symbol("global_counter");
    // User channel 0 (type 0): operand access, write cycle, any size; enabled by its condition.
    probe.Send(CRequest()
                   .B(0x62)
                   .L(0xFF0C0000)
                   .L(counter)
                   .B(0x64)
                   .L(0xFF0C0004)
                   .B(0)
                   .B(0x62)
                   .L(0xFF0C0008)
                   .L(0)
                   .B(0x62)
                   .L(0xFF0C000C)
                   .L(0)
                   .B(0x62)
                   .L(0xFF0C0010)
                   .L(0xFFFFFFFF)
                   .B(0x71)
                   .L(0xFF0C0080)
                   .W(0x0001)
                   .B(0x63)
                   .L(0xFF0C0014)
                   .W(0x40 | 0x20 | 0x08));
    // bump stores global_counter at 0x8C00103E; the core stops on the next instruction.
    EXPECT_EQ(probe.Exchange(CRequest{0xA4}, 5), Report(4, 0x8C001040));
    EXPECT_EQ(probe.MemoryValue(0xFF0C0084, 2), 0x0001u);
    EXPECT_EQ(int(probe.MemoryValue(counter, 4)), HostResult(true).counter);
    // Reading the counter does not hit; the next run clears the hit bit and ends on the trap.
    EXPECT_EQ(probe.Exchange(CRequest{0xA4}, 5), Report(9, kTrapLoop));
    EXPECT_EQ(probe.MemoryValue(0xFF0C0084, 2), 0u);

    // A data value that does not match (the compared low byte differs) lets the store pass.
    probe.SetPc(0x8C001000);
    probe.Send(CRequest().B(0x62).L(0xFF0C000C).L(0x12345678).B(0x62).L(0xFF0C0010).L(0xFFFFFF00));
    EXPECT_EQ(probe.Exchange(CRequest{0xA4}, 5), Report(9, kTrapLoop));
}

TEST(SimRun, ForceStopEndsAnEndlessLoopAndTheProbeKeepsServing)
{
    CRunProbe probe("sh4-big", "be_O0");
    const uint32_t loop = 0x8C010000;
    probe.SetWord(loop, 0xAFFE);  // bra .
    probe.SetWord(loop + 2, 0x0009);
    probe.SetPc(loop);
    probe.Send(CRequest{0xA4});
    EXPECT_TRUE(probe.Quiet());
    // While it runs the probe answers back-to-back requests, and says that a run is in progress.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(probe.Exchange(CRequest{0x65}.L(probe.Symbol("global_counter")), 4),
                  CRequest().L(3).bytes());
    EXPECT_EQ(probe.Exchange(CRequest{0xFE}, 1), Bytes{0x81});
    EXPECT_TRUE(probe.sim->CoreRunning(0));
    // The branch and its slot are one step, so the stop is always at the branch.
    EXPECT_EQ(probe.Exchange(CRequest{0xA8}, 5), Report(8, loop));
    EXPECT_FALSE(probe.sim->CoreRunning(0));
    // A force stop with nothing running sends nothing.
    probe.Send(CRequest{0xA8});
    EXPECT_TRUE(probe.Quiet());

    // The completion byte after 0x81 ends a run without a report.
    probe.Send(CRequest{0xA0});
    EXPECT_EQ(probe.Exchange(CRequest{0xFE}, 1), Bytes{0x81});
    probe.Send(CRequest{0xFF});
    EXPECT_EQ(probe.Exchange(CRequest{0xFE}, 1), Bytes{0x80});
}

// A go request runs the core at once only for a bounded time, so the next request is answered
// while the core runs however slowly this build executes instructions (a sanitizer build runs
// the first slice's 200000 rounds for over a second, past the host's receive limit).
TEST(SimRun, AGoRequestRunsTheCoreForABoundedTimeBeforeTheNextRequest)
{
    CRunProbe probe("sh4-big", "be_O0");
    probe.SetWord(0x8C010000, 0xAFFE);  // bra to itself
    probe.SetWord(0x8C010002, 0x0009);  // nop
    probe.SetPc(0x8C010000);
    using Clock = std::chrono::steady_clock;
    const auto goStart = Clock::now();
    probe.Send(CRequest{0xA4});  // the first slice runs inside the request
    const auto goTook = Clock::now() - goStart;
    ASSERT_TRUE(probe.sim->CoreRunning(0));
    // The same 200000 rounds without the time limit, as this build runs them.
    const auto fullStart = Clock::now();
    probe.sim->RunFor(200000);
    const auto fullTook = Clock::now() - fullStart;
    EXPECT_EQ(probe.Exchange(CRequest{0xFE}, 1), Bytes{0x81});
    EXPECT_LT(goTook, std::chrono::milliseconds(250));
    if (fullTook > std::chrono::milliseconds(20)) {
        EXPECT_LT(goTook, fullTook / 2);
    }
    EXPECT_EQ(probe.Exchange(CRequest{0xA8}, 5), Report(8, 0x8C010000));
}

// A connection to the simulated probe's server on 127.0.0.1, without send delays; -1 on failure.
int ConnectToServer(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Sends a request and reads count bytes of answer (fewer when none comes within 2 s).
Bytes TcpExchange(int fd, const Bytes& request, size_t count)
{
    EXPECT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    Bytes reply;
    while (reply.size() < count) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0)
            break;
        uint8_t buffer[64];
        const ssize_t got = recv(fd, buffer, std::min(sizeof buffer, count - reply.size()), 0);
        if (got <= 0)
            break;
        reply.insert(reply.end(), buffer, buffer + got);
    }
    return reply;
}

// The core looping on "bra ." at 0x8C010000, started by a go request over a connection to the
// simulated probe's server.
struct SRunningOverTcp {
    SRunningOverTcp()
    {
        probe.SetWord(0x8C010000, 0xAFFE);  // bra .
        probe.SetWord(0x8C010002, 0x0009);  // nop
        probe.SetPc(0x8C010000);
        const uint16_t port = probe.sim->StartServer(0);
        fd = port != 0 ? ConnectToServer(port) : -1;
        if (fd >= 0) {
            EXPECT_EQ(TcpExchange(fd, CRequest{0xA4}, 0), Bytes{});
        }
    }
    ~SRunningOverTcp()
    {
        if (fd >= 0)
            close(fd);
        probe.sim->StopServer();
    }
    CRunProbe probe{"sh4-big", "be_O0"};
    int fd = -1;
};

TEST(SimRun, TcpServesBackToBackRequestsWhileTheCoreRuns)
{
    SRunningOverTcp run;
    ASSERT_GE(run.fd, 0);
    // The host's wait loop: a status request answered at once, round after round.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(TcpExchange(run.fd, CRequest{0xFE}, 1), Bytes{0x81}) << i;
    EXPECT_EQ(TcpExchange(run.fd, CRequest{0xA8}, 5), Report(8, 0x8C010000));
}

// A test reading the target while the server runs a core gets the simulator's lock before the
// server's next slice: the lock is no queue, and a server that takes it back slice after slice
// kept such a reader out for seconds. The reads follow status requests, so that slices run
// between them.
TEST(SimRun, TargetReadsGetInBeforeTheNextSliceOfARunningCore)
{
    SRunningOverTcp run;
    ASSERT_GE(run.fd, 0);
    for (int read = 0; read < 300; ++read) {
        ASSERT_EQ(TcpExchange(run.fd, CRequest{0xFE}, 1), Bytes{0x81}) << read;
        EXPECT_TRUE(run.probe.sim->CoreRunning(0));
    }
    EXPECT_LE(run.probe.sim->LongestCallerWaitInSlices(), 1u);
}

TEST(SimRun, LateStopReportsFollowInjectedFaults)
{
    CRunProbe probe("sh4-big", "be_O0");
    probe.SetWord(0x8C010000, 0xAFFE);
    probe.SetWord(0x8C010002, 0x0009);
    probe.SetPc(0x8C010000);
    ASSERT_TRUE(probe.sim->InjectFault("A4 replace 82"));
    probe.Send(CRequest{0xA4});
    EXPECT_TRUE(probe.Quiet());
    EXPECT_EQ(probe.Exchange(CRequest{0xA8}, 1), Bytes{0x82});
    EXPECT_TRUE(probe.Quiet());
}

TEST(SimRun, ExternalTriggerStopsTheCoresItIsRoutedToAndNamesItself)
{
    CRunProbe probe("sh4-big", "be_O0");
    probe.SetWord(0x8C010000, 0xAFFE);
    probe.SetWord(0x8C010002, 0x0009);
    probe.SetPc(0x8C010000);
    // Input 3 triggers on both edges and breaks CPU0; input 1 is off.
    probe.Send(CRequest{0xE2}.B(0x05).B(0x00).B(0x00).B(0x07));
    probe.Send(CRequest{0xA4});
    EXPECT_FALSE(probe.sim->FireExternalTrigger(1));
    EXPECT_TRUE(probe.Quiet());
    EXPECT_TRUE(probe.sim->FireExternalTrigger(3));
    EXPECT_EQ(probe.Receive(5), Report(10, 0x8C010000));
    EXPECT_EQ(probe.Exchange(CRequest{0xC5}.B(0), 2), (Bytes{0x00, 0x03}));
}

TEST(SimRun, TraceReadAfterAStopListsTheLastBranchesOldestFirst)
{
    CRunProbe probe("sh4-big", "be_O0");
    // Probe-collected trace with two registers (the 8-byte entries of the first kind).
    probe.Send(CRequest{0xB4}.W(13).B(2).B(2).B(4).B(2).L(0xFFFFFFAC).L(0xFFFFFFBC).B(0));
    const uint32_t main = probe.Symbol("main");
    const uint32_t sumList = probe.Symbol("sum_list");
    probe.Exchange(sumList, kBreak);
    EXPECT_EQ(probe.Exchange(CRequest{0xA4}, 5), Report(0, sumList));
    const Bytes trace = probe.Exchange(CRequest{0xB5}, 32);
    ASSERT_EQ(trace.size(), 32u);
    // The last entry is the call of sum_list from main; every entry is a valid branch.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NE(BigEndian32(trace, 8 * i) & 0x80000000u, 0u) << i;
    EXPECT_EQ(BigEndian32(trace, 28), sumList & 0x0FFFFFFF);
    const uint32_t call = 0x80000000u | BigEndian32(trace, 24);
    EXPECT_GT(call & 0x0FFFFFFF, main & 0x0FFFFFFF);
    EXPECT_EQ(probe.Word(0x80000000u | (call & 0x0FFFFFFF)) & 0xF0FF, 0x400B);  // jsr @Rn

    // A fresh set-up starts an empty ring: all entries unused after a stop with no branch.
    probe.Send(CRequest{0xB4}.W(13).B(2).B(2).B(2).B(2).L(0xFFFFFFAC).L(0xFFFFFFBC).B(0));
    EXPECT_EQ(probe.Exchange(CRequest{0xB5}, 16), Bytes(16, 0));
}

// The board's own branch log: every branch of the run, the same as a core stepped alone takes
// from the same start, kept across a trace set-up (which empties only the probe's trace).
TEST(SimRun, TheBoardLogsTheBranchesItsCoreTook)
{
    CRunProbe probe("sh4-big", "be_O0");
    const uint32_t sumList = probe.Symbol("sum_list");
    SShRegisters start;
    probe.sim->WithTarget([&](CSimTarget& t) { start = t.Core(0).Regs(); });
    std::vector<CSimTarget::SBranch> expected;
    {
        CRunProbe reference("sh4-big", "be_O0");
        reference.sim->WithTarget([&](CSimTarget& t) {
            CShCpu& core = t.Core(0);
            core.Regs() = start;
            for (int i = 0; i < 100000 && core.Regs().pc != sumList; ++i) {
                core.Step();
                if (core.LastStepBranched())
                    expected.push_back({0, core.LastBranchSource(), core.LastBranchTarget()});
            }
        });
    }
    ASSERT_GT(expected.size(), 4u);

    probe.Exchange(sumList, kBreak);
    EXPECT_EQ(probe.Exchange(CRequest{0xA4}, 5), Report(0, sumList));
    probe.Send(CRequest{0xB4}.W(13).B(2).B(2).B(4).B(2).L(0xFFFFFFAC).L(0xFFFFFFBC).B(0));
    probe.sim->WithTarget([&](CSimTarget& t) {
        const auto& log = t.BranchLog();
        ASSERT_EQ(log.size(), expected.size());
        for (size_t i = 0; i < log.size(); ++i) {
            EXPECT_EQ(log[i].core, 0) << i;
            EXPECT_EQ(log[i].source, expected[i].source) << i;
            EXPECT_EQ(log[i].destination, expected[i].destination) << i;
        }
        EXPECT_EQ(log.back().destination, sumList);
        t.ClearBranchLog();
        EXPECT_TRUE(t.BranchLog().empty());
    });
}

// Dual core: CPU0 runs the fixture, CPU1 an endless loop in the same memory.
class CDualProbe : public CRunProbe {
public:
    CDualProbe() : CRunProbe("sh4a-dual", "le_O0")
    {
        SetWord(kLoop, 0xAFFE);
        SetWord(kLoop + 2, 0x0009);
        SetPc(kLoop, 1);
    }
    static constexpr uint32_t kLoop = 0x8C010000;
};

// A dual-core poll asked until a stop report comes: the first slice of a run is bounded in time,
// so a slow build may answer the first polls with "nothing stopped" (0) while the cores run on.
Bytes PollStop(CDualProbe& probe, uint8_t op, size_t count)
{
    for (int round = 0; round < 2000; ++round) {
        probe.Send(CRequest{op});
        Bytes reply = probe.Receive(1);
        if (reply.size() != 1 || reply[0] != 0) {
            const Bytes rest = probe.Receive(count - 1);
            reply.insert(reply.end(), rest.begin(), rest.end());
            return reply;
        }
        probe.sim->RunFor(20000);
    }
    return Bytes{};
}

TEST(SimRunDual, CoresRunAndStopIndependently)
{
    CDualProbe probe;
    // CPU0 runs to its end by itself, CPU1 stays where it is.
    probe.Send(CRequest{0x57});
    CRequest cpu0Done{0x01};
    EXPECT_EQ(PollStop(probe, 0x5D, 9), CoreStop(cpu0Done, 0xC322, 2, kTrapLoop).bytes());
    EXPECT_EQ(probe.Exchange(CRequest{0x5D}, 1), Bytes{0x00});
    EXPECT_EQ(probe.Registers(1).pc, CDualProbe::kLoop);
    // Registers are per core: the probe reads the selected core's PC.
    EXPECT_EQ(probe.Exchange(CRequest{0x51, 0x91, 0x0B, 0x06}, 4), CRequest().L(CDualProbe::kLoop).bytes());
    EXPECT_EQ(probe.Exchange(CRequest{0x50, 0x91, 0x0B, 0x06}, 4), CRequest().L(kTrapLoop).bytes());

    probe.Send(CRequest{0x58});
    probe.sim->RunFor(10000);
    EXPECT_EQ(probe.Exchange(CRequest{0x5E}, 1), Bytes{0x00});
    EXPECT_EQ(probe.Exchange(CRequest{0x5F}, 1), Bytes{0x00});
    EXPECT_TRUE(probe.sim->CoreRunning(1));
    probe.Send(CRequest{0x5B});
    CRequest cpu1Stopped{0x02};
    EXPECT_EQ(PollStop(probe, 0x5F, 9), CoreStop(cpu1Stopped, 0xAFFE, 2, CDualProbe::kLoop).bytes());

    // The run-time counters of the selected core: start, then end.
    const Bytes counters = probe.Exchange(CRequest{0x51, 0x53}, 12);
    ASSERT_EQ(counters.size(), 12u);
    EXPECT_GE(BigEndian32(counters, 8), BigEndian32(counters, 2) + 10000);
}

TEST(SimRunDual, BothCoresRunTogetherAndABreakCanStopTheOther)
{
    CDualProbe probe;
    const uint32_t main = probe.Symbol("main");
    const uint16_t original = probe.Exchange(main, kBreak);
    probe.Send(CRequest{0xEF, 0x03});
    probe.Send(CRequest{0x59});
    // The soft break stops CPU0 at the break address; CPU1 keeps running.
    CRequest cpu0Break{0x01};
    EXPECT_EQ(PollStop(probe, 0x5F, 9), CoreStop(cpu0Break, kBreak, 3, main).bytes());
    EXPECT_TRUE(probe.sim->CoreRunning(1));
    probe.Send(CRequest{0x5C});
    CRequest cpu1Stopped{0x02};
    EXPECT_EQ(PollStop(probe, 0x5F, 9), CoreStop(cpu1Stopped, 0xAFFE, 2, CDualProbe::kLoop).bytes());

    // With the soft-break trigger "CPU0 + CPU1" set, CPU0's break stops CPU1 too (cause 8).
    probe.Send(CRequest{0x7C}.L(0xFFFC08E0).L(0xDFFFDFFF).L(0x2000));
    probe.SetPc(0x8C001000);
    probe.Send(CRequest{0x59});
    CRequest both{0x03};
    CoreStop(both, kBreak, 3, main);
    EXPECT_EQ(PollStop(probe, 0x5F, 17), CoreStop(both, 0xAFFE, 8, CDualProbe::kLoop).bytes());
    probe.Exchange(main, original);

    // Both requested at once stop at once; each core's report comes once.
    probe.Send(CRequest{0x5A});
    probe.Send(CRequest{0x59});
    probe.Send(CRequest{0x5C});
    const Bytes stopped = PollStop(probe, 0x5F, 17);
    ASSERT_EQ(stopped.size(), 17u);
    EXPECT_EQ(stopped[0], 3);
    EXPECT_EQ(BigEndian32(stopped, 1) & 0xFFFF, 0x0200u);
    EXPECT_EQ(BigEndian32(stopped, 9), 0xAFFE0200u);
    EXPECT_EQ(probe.Exchange(CRequest{0x5F}, 1), Bytes{0x00});
    bool maskLogged = false;
    for (const SSimRequest& r : probe.Log())
        if (r.opcode == 0xEF && r.Field("mask") == 3)
            maskLogged = true;
    EXPECT_TRUE(maskLogged);
}

TEST(SimRunDual, HardBreakOfOneCoreReportsItsHitBitAndCanSyncTheOther)
{
    CDualProbe probe;
    const uint32_t counter = probe.Symbol("global_counter");
    // Channel 0 (type 11, CPU0's): a write to global_counter, armed by its control register.
    probe.Send(CRequest()
                   .B(0x62)
                   .L(0xFF0C0000)
                   .L(counter)
                   .B(0x62)
                   .L(0xFF0C0008)
                   .L(0)
                   .B(0x62)
                   .L(0xFF0C0014)
                   .L(0x20 | 0x04 | 0x01)
                   .B(0x62)
                   .L(0xFF0C0018)
                   .L(0x2001)
                   .B(0x62)
                   .L(0xFC100884)
                   .L(0x030E3020));
    // Channel 2 (type 13, CPU1's) watches the same write: CPU1 never makes it.
    probe.Send(CRequest()
                   .B(0x62)
                   .L(0xFF0C0040)
                   .L(counter)
                   .B(0x62)
                   .L(0xFF0C0048)
                   .L(0)
                   .B(0x62)
                   .L(0xFF0C0054)
                   .L(0x20 | 0x04 | 0x01)
                   .B(0x62)
                   .L(0xFF0C0058)
                   .L(0x2001));
    probe.Send(CRequest{0xC4, 0x00, 0x00, 0x02});
    probe.Send(CRequest{0x59});
    const Bytes stopped = PollStop(probe, 0x5F, 17);
    ASSERT_EQ(stopped.size(), 17u);
    EXPECT_EQ(stopped[0], 3);
    EXPECT_EQ(BigEndian32(stopped, 1) & 0xFFFF, 0x0400u);
    EXPECT_EQ(BigEndian32(stopped, 9), 0xAFFE0800u);
    EXPECT_EQ(probe.MemoryValue(0xFF0C001C, 4), 0x0001u) << "the hit bit of CPU0's channel";
    EXPECT_EQ(probe.MemoryValue(0xFF0C005C, 4), 0u);
    // The next run of CPU0 clears its hit bit.
    probe.Send(CRequest{0x57});
    EXPECT_EQ(probe.MemoryValue(0xFF0C001C, 4), 0u);
}

}  // namespace
