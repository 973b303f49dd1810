#pragma once
// The simulated JTAG probe with its target, for tests and for the tevrin-probesim program.
//
// A CProbeSimulator owns one simulated board (memory and one or two SH cores) and the probe's
// protocol engine. The host side reaches it in one of two ways, one at a time:
//   - the byte pipe: PipeWrite() hands request bytes in, PipeRead() takes reply bytes out with a
//     time limit; everything runs on the caller's thread (unit tests of the wire protocol);
//   - TCP: StartServer(port) listens on 127.0.0.1 and serves one connection at a time on its own
//     thread, exactly as the real probe's Ethernet port would (end-to-end tests, the program).
//     Use port 0 in tests: the port chosen by the system is returned.
//
// Every request is recorded with its decoded fields (RequestLog) so tests can assert on what the
// host sent; InjectFault makes the probe misbehave on request (see sim/README.md for the forms).
// Target state is reached through WithTarget, which holds the simulator's lock.
//
// All member functions are thread-safe.

#include "sim/ProbeEngine.h"
#include "sim/SimBoard.h"
#include "sim/SimTarget.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CProbeSimulator {
public:
    explicit CProbeSimulator(const SSimBoard& board);
    ~CProbeSimulator();
    CProbeSimulator(const CProbeSimulator&) = delete;
    CProbeSimulator& operator=(const CProbeSimulator&) = delete;

    // Builds a simulator for a built-in board name or a board file; null and a message on error.
    static std::unique_ptr<CProbeSimulator> Create(const std::string& boardNameOrPath, std::string& error);

    const SSimBoard& Board() const { return m_board; }

    // --- Byte pipe ---------------------------------------------------------------------------
    void PipeWrite(const void* data, size_t count);
    void PipeWrite(const std::vector<uint8_t>& bytes) { PipeWrite(bytes.data(), bytes.size()); }
    // Waits up to timeoutMs for reply bytes and returns those that are there (at most maximum);
    // empty on time-out.
    std::vector<uint8_t> PipeRead(size_t maximum, int timeoutMs);
    // Waits up to timeoutMs until reply bytes are there, without taking them; false on time-out
    // (a closed pipe waits out the time).
    bool PipeWaitReadable(int timeoutMs);
    // Waits up to timeoutMs for exactly count bytes; returns what came (fewer on time-out).
    std::vector<uint8_t> PipeReadExact(size_t count, int timeoutMs);
    // True once an injected fault closed the link (the pipe then reads nothing more).
    bool PipeClosed() const;
    // Starts a fresh connection: clears unparsed input, queued replies and the closed flag.
    void PipeReconnect();

    // --- TCP server --------------------------------------------------------------------------
    // Listens on 127.0.0.1:port (0 = a free port chosen by the system). Returns the port, or 0
    // with a message when the socket cannot be set up.
    uint16_t StartServer(uint16_t port, std::string* error = nullptr);
    void StopServer();
    uint16_t ServerPort() const { return m_port; }
    int ConnectionCount() const { return m_connections.load(); }
    // The most run slices the server began while one caller of the members below waited for
    // the simulator's lock (it lets a waiting caller in before its next slice).
    uint64_t LongestCallerWaitInSlices() const;

    // --- Faults, log and target ----------------------------------------------------------------
    bool InjectFault(const std::string& text, std::string* error = nullptr);
    void InjectFault(const SSimFault& fault);
    void ClearFaults();
    // The short reset phase answers its polls with 0, and the long one with non-zero, for this
    // long after the reset request.
    void SetResetBusyTime(uint32_t ms);

    std::vector<SSimRequest> RequestLog() const;
    void ClearRequestLog();
    uint64_t RequestCount() const;
    // Echo every request to stderr as it is carried out (the program's --log).
    void SetLogEcho(bool echo);
    // Waits until at least count requests have been carried out in total; false on time-out.
    bool WaitForRequestCount(uint64_t count, int timeoutMs) const;

    // Runs f with the target under the simulator's lock. A stopped core whose SR f changes counts
    // as stopped anew: the probe's R0-R7 are then the bank that SR selects.
    void WithTarget(const std::function<void(CSimTarget&)>& f);
    bool MonitorRunning() const;

    // --- Execution -----------------------------------------------------------------------------
    bool CoreRunning(int core) const;
    // A pulse on external trigger input 0-3 (see sim/README.md); false when it stopped nothing.
    bool FireExternalTrigger(unsigned input);
    // Runs the running cores for up to this many instruction rounds now (tests that want a
    // running core to get somewhere without waiting for the pipe or the server to do it).
    void RunFor(uint64_t rounds);

private:
    // Waits under the lock until something may have changed: the next timed event, a write or the
    // deadline; false once the deadline has passed or the pipe is closed.
    bool WaitPipe(std::unique_lock<std::mutex>& lock, uint64_t deadline);
    void ServerLoop();
    void ServeConnection(int fd);
    // The lock as every member but the server's own loop takes it: counted as waiting meanwhile,
    // so that the server lets it in before running the cores on.
    std::unique_lock<std::mutex> LockForCaller() const;

    SSimBoard m_board;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;  // input fed (pipe or server)
    mutable std::atomic<int> m_callersWaiting{0};
    std::atomic<uint64_t> m_slicesRun{0};      // by the server while a core runs
    mutable uint64_t m_longestCallerWait = 0;  // in slices; under the lock
    CProbeEngine m_engine;
    bool m_pipeClosed = false;

    int m_listenFd = -1;
    int m_wakePipe[2] = {-1, -1};
    std::thread m_server;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    uint16_t m_port = 0;
};
