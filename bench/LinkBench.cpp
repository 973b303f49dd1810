// The probe link's latency and throughput over loopback TCP, side by side with what raw TCP gives
// on the same machine in the same run:
//   - single instruction steps (the run control's step driver) against raw 1-byte round trips;
//   - single long reads against the same round trips;
//   - download (64 KiB blocks, each behind a status exchange) against a raw one-way stream;
//   - 64 KiB block reads against a raw stream the other way;
//   - the client's CPU time per MiB moved (this thread only: the servers run on their own).
// The simulated probe and the raw peer both serve from a thread of this process.
//
//   build/bench/bench_link [seconds per measurement, default 1] [rounds, default 3] [steps]
// Each pair is measured back to back in every round and the best of the rounds is printed, so that
// a busy moment of the machine weighs on neither side alone.

#include "execution/NextPc.h"
#include "execution/RunControl.h"
#include "execution/TargetState.h"
#include "execution/Worker.h"
#include "foundation/Error.h"
#include "foundation/MemoryChunk.h"
#include "foundation/Progress.h"
#include "probe/CpuDefinition.h"
#include "probe/Download.h"
#include "probe/Link.h"
#include "probe/MemoryPages.h"
#include "probe/TargetMemory.h"
#include "probe/TargetRegister.h"
#include "probe/Transport.h"
#include "sim/ProbeSimulator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kBlockBytes = 64 * 1024;
constexpr uint32_t kRam = 0x0C000000;          // the board's SDRAM (16 MiB)
constexpr uint32_t kLoopAddress = 0x0C000000;  // add #1,r0 / bra loop / nop
constexpr uint32_t kImageAddress = 0x0C100000;
constexpr uint32_t kImageBytes = 8u << 20;

double Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Repeats one operation for about the given time; the rate in operations per second and the
// client's CPU seconds per operation.
struct SRate {
    double perSecond = 0;
    double cpuPerOperation = 0;
};

SRate Measure(double seconds, const std::function<void()>& operation)
{
    for (int i = 0; i < 3; ++i)
        operation();  // warm up
    uint64_t count = 0;
    const double cpuStart = ThreadCpuSeconds();
    const double start = Seconds();
    double now = start;
    while (now - start < seconds) {
        operation();
        ++count;
        now = Seconds();
    }
    return {double(count) / (now - start), (ThreadCpuSeconds() - cpuStart) / double(count)};
}

// --- The raw peer -----------------------------------------------------------------------------------
// One request byte: 'E' answers one byte; 'S' with a 32-bit count takes that many bytes and
// answers one; 'G' with a 32-bit count sends that many bytes.

void SendAll(int fd, const uint8_t* data, size_t count)
{
    while (count > 0) {
        const ssize_t n = send(fd, data, count, MSG_NOSIGNAL);
        if (n <= 0)
            throw std::runtime_error("send failed");
        data += n;
        count -= size_t(n);
    }
}

bool ReceiveAll(int fd, uint8_t* data, size_t count)
{
    while (count > 0) {
        const ssize_t n = recv(fd, data, count, 0);
        if (n <= 0)
            return false;
        data += n;
        count -= size_t(n);
    }
    return true;
}

uint32_t Count(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

class CRawPeer {
public:
    CRawPeer()
    {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_listen, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(m_listen, 1) != 0 ||
            getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("raw peer: cannot listen");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~CRawPeer()
    {
        m_thread.join();
        close(m_listen);
    }
    uint16_t Port() const { return m_port; }

private:
    void Serve()
    {
        const int fd = accept(m_listen, nullptr, nullptr);
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::vector<uint8_t> buffer(kBlockBytes * 16, 0x5A);
        uint8_t request[5];
        while (ReceiveAll(fd, request, 1)) {
            if (request[0] == 'E') {
                SendAll(fd, request, 1);
                continue;
            }
            if (!ReceiveAll(fd, request + 1, 4))
                break;
            uint32_t left = Count(request + 1);
            if (request[0] == 'S') {
                while (left > 0) {
                    const ssize_t n = recv(fd, buffer.data(), std::min<size_t>(left, buffer.size()), 0);
                    if (n <= 0)
                        break;
                    left -= uint32_t(n);
                }
                SendAll(fd, request, 1);
            } else {
                while (left > 0) {
                    const size_t n = std::min<size_t>(left, buffer.size());
                    SendAll(fd, buffer.data(), n);
                    left -= uint32_t(n);
                }
            }
        }
        close(fd);
    }

    int m_listen = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
};

int ConnectRaw(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("raw peer: cannot connect");
    return fd;
}

void RawRequest(int fd, char kind, uint32_t count)
{
    const uint8_t request[5] = {uint8_t(kind), uint8_t(count >> 24), uint8_t(count >> 16),
                                uint8_t(count >> 8), uint8_t(count)};
    SendAll(fd, request, sizeof request);
}

// --- The simulated probe as the debugger drives it ------------------------------------------------

// The step channel as the break modules drive it, in two writes; engine errors printed.
class CStepChannel : public IRunBreaks {
public:
    void SetStepChannelAnyAddress(int) override
    {
        WriteMemoryWord(0xFF0C0054, 0x0010);  // step channel: instruction access
        WriteMemoryWord(0xFF0C0080, 0x0400);  // control: any-address step
    }
    void DisarmStepChannel(int) override { WriteMemoryWord(0xFF0C0054, 0); }
    void DisableStepChannel(int) override { WriteMemoryWord(0xFF0C0054, 0); }
};

class CPrintedErrors : public IRunNotices {
public:
    void ReportEngineError(EError code, uint32_t detail) override
    {
        std::fprintf(stderr, "engine error %d detail %u\n", int(code), detail);
    }
};

void OpenSimulatedLink(CProbeSimulator& simulator, uint16_t port)
{
    simulator.WithTarget([](CSimTarget& target) {
        const uint8_t loop[] = {0x70, 0x01, 0xAF, 0xFD, 0x00, 0x09};  // add #1,r0 / bra loop / nop
        target.Memory().Load(kLoopAddress, loop, sizeof loop);
    });
    SetCpuDirectory(TEVRIN_SOURCE_DIR "/cpu/");
    LoadCpuDefinition("4Big");
    SetEtherAddress(htonl(INADDR_LOOPBACK), port);
    InstallEtherTransport();
    OpenProbeLink(false);
    BuildNextPcTable();
    ResetRunControlState();
    static CStepChannel stepChannel;
    static CPrintedErrors printedErrors;
    SetRunBreaks(&stepChannel);
    SetRunNotices(&printedErrors);
    WritePc(kLoopAddress);
    InitRunControl();
}

// A run of the endless loop on the worker, as the debugger's Go runs it: the worker's CPU time while
// the target runs, and how long a Break takes to end the run.
std::atomic<clockid_t> workerClock{0};
std::atomic<bool> runEnded{false};

void RunJob()
{
    clockid_t clock = 0;
    pthread_getcpuclockid(pthread_self(), &clock);
    workerClock = clock;
    try {
        RunFromStop();
    } catch (const CError&) {
    }
    runEnded = true;
    WorkerIdleLoop();
}

struct SRunCost {
    double cpuShare = 0;  // worker CPU seconds per second of the run
    double breakMs = 0;   // from the Break until the run has ended
};

SRunCost MeasureRun(double seconds)
{
    runEnded = false;
    workerClock = 0;
    WritePc(kLoopAddress);
    InitRunControl();
    if (!StartWorker())
        throw std::runtime_error("the worker does not start");
    RunWorkerJob(&RunJob);
    while (workerClock == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the run is under way
    auto cpu = [] {
        timespec t{};
        clock_gettime(workerClock, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    };
    const double cpuStart = cpu();
    const double start = Seconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    SRunCost cost;
    cost.cpuShare = (cpu() - cpuStart) / (Seconds() - start);
    const double breakStart = Seconds();
    SetBreakRequested(true);
    CLinkGuard link(ELinkOnError::Release);
    link.Release();
    while (!runEnded)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    cost.breakMs = (Seconds() - breakStart) * 1000;
    SetBreakRequested(false);
    StopWorker();
    return cost;
}

void PrintRow(const char* what, double probe, double raw, const char* unit)
{
    std::printf("%-34s %12.1f %12.1f  %-8s %6.2fx\n", what, probe, raw, unit, raw > 0 ? probe / raw : 0.0);
}

}  // namespace

// The better of two measurements (the machine may be busy with other work at times).
SRate Best(const SRate& a, const SRate& b) { return a.perSecond >= b.perSecond ? a : b; }

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    // "steps" as the third argument measures the steps alone (for a profiler's view of them).
    const bool stepsOnly = argc > 3 && std::string(argv[3]) == "steps";
    const double mib = 1024.0 * 1024.0;
    try {
        // The anchor: raw loopback TCP.
        CRawPeer peer;
        const int raw = ConnectRaw(peer.Port());
        std::vector<uint8_t> bytes(kBlockBytes * 16, 0xA5);
        constexpr uint32_t kStreamBytes = 64u << 20;
        auto rawTripOnce = [&] {
            uint8_t byte = 'E';
            SendAll(raw, &byte, 1);
            ReceiveAll(raw, &byte, 1);
        };
        auto rawSendOnce = [&] {
            RawRequest(raw, 'S', kStreamBytes);
            for (uint32_t sent = 0; sent < kStreamBytes; sent += uint32_t(bytes.size()))
                SendAll(raw, bytes.data(), bytes.size());
            uint8_t ack = 0;
            ReceiveAll(raw, &ack, 1);
        };
        auto rawReceiveOnce = [&] {
            RawRequest(raw, 'G', kStreamBytes);
            for (uint32_t got = 0; got < kStreamBytes; got += uint32_t(bytes.size()))
                ReceiveAll(raw, bytes.data(), bytes.size());
        };

        // The debugger's side against the simulated probe.
        std::string error;
        auto simulator = CProbeSimulator::Create("sh4-big", error);
        if (!simulator)
            throw std::runtime_error(error);
        const uint16_t port = simulator->StartServer(0, &error);
        if (!port)
            throw std::runtime_error(error);
        OpenSimulatedLink(*simulator, port);
        CMemoryChunk image;
        uint8_t* data = image.InsertRange(kImageAddress, kImageBytes);
        for (uint32_t i = 0; i < kImageBytes; ++i)
            data[i] = uint8_t(i * 7);

        // Each pair is measured back to back, round after round; the best of each is kept.
        SRate rawTrip, rawSend, rawReceive, steps, reads, download, blockReads;
        for (int round = 0; round < rounds; ++round) {
            rawTrip = Best(rawTrip, Measure(seconds, rawTripOnce));
            steps = Best(steps, Measure(seconds, [] { StepInstruction(); }));
            if (stepsOnly)
                continue;
            reads = Best(reads, Measure(seconds, [] { ReadMemoryLong(kRam); }));
            rawSend = Best(rawSend, Measure(seconds, rawSendOnce));
            download =
                Best(download, Measure(seconds, [&] { DownloadImage(GetNullProgressMonitor(), image); }));
            rawReceive = Best(rawReceive, Measure(seconds, rawReceiveOnce));
            blockReads =
                Best(blockReads,
                     Measure(seconds, [&] { ReadMemoryLongs(bytes.data(), kRam, kBlockBytes / 4, 1000); }));
        }
        close(raw);
        const SRunCost run = stepsOnly ? SRunCost() : MeasureRun(seconds);
        CloseProbeLink();
        simulator->StopServer();

        std::printf("best of %d rounds of %.1f s each\n", rounds, seconds);
        std::printf("%-34s %12s %12s  %-8s %7s\n", "", "probe link", "raw TCP", "unit", "ratio");
        PrintRow("single step / round trip", steps.perSecond, rawTrip.perSecond, "per s");
        PrintRow("long read / round trip", reads.perSecond, rawTrip.perSecond, "per s");
        PrintRow("download / one-way stream", download.perSecond * kImageBytes / mib,
                 rawSend.perSecond * kStreamBytes / mib, "MiB/s");
        PrintRow("64 KiB block read / reverse stream", blockReads.perSecond * kBlockBytes / mib,
                 rawReceive.perSecond * kStreamBytes / mib, "MiB/s");
        std::printf("%-34s %12.3f %12.3f  %-8s\n", "client CPU ms per MiB, download",
                    download.cpuPerOperation * 1000 * mib / kImageBytes,
                    rawSend.cpuPerOperation * 1000 * mib / kStreamBytes, "ms");
        std::printf("%-34s %12.3f %12.3f  %-8s\n", "client CPU ms per MiB, block read",
                    blockReads.cpuPerOperation * 1000 * mib / kBlockBytes,
                    rawReceive.cpuPerOperation * 1000 * mib / kStreamBytes, "ms");
        std::printf("%-34s %12.1f %12.1f  %-8s\n", "client CPU us per step / round trip",
                    steps.cpuPerOperation * 1e6, rawTrip.cpuPerOperation * 1e6, "us");
        std::printf("%-34s %12.1f %12s  %-8s\n", "worker CPU while the target runs", run.cpuShare * 100, "",
                    "%");
        std::printf("%-34s %12.1f %12s  %-8s\n", "Break until the run has ended", run.breakMs, "", "ms");
    } catch (const CError& e) {
        std::fprintf(stderr, "bench_link: link error %d (detail %u)\n", int(e.GetCode()), e.GetDetail());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_link: %s\n", e.what());
        return 1;
    }
    return 0;
}
