/*
 * Puts one simulated probe engine behind a mutex and serves it in two ways: through in-process
 * pipe calls and through a TCP server thread on the loopback address. On both paths received bytes
 * go into the engine with Feed, Poll moves timed events and running cores on, and TakeReady hands
 * out the replies that are due. Both share the same engine and stream state, so they are not two
 * separate links. Calling threads take the mutex through LockForCaller, which announces them, and
 * the server thread lets them in before it runs the next slice of a core.
 */
#include "sim/ProbeSimulator.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Uses the steady clock, so a change of the system time cannot stretch or cut a timeout. Its zero
// point is arbitrary: the values are good only for comparing with each other, and the engine gets
// its times from here too.
uint64_t NowMs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

CProbeSimulator::CProbeSimulator(const SSimBoard& board) : m_board(board), m_engine(board) { }

// Raises the waiting count before it blocks, which is what ServeConnection looks at, and lowers it
// once the lock is held. The slice counter read before and after gives the length of the wait: 12
// before and 14 after is a wait of 2 slices. The mutex is not recursive, so a thread that already
// holds it must not call this.
std::unique_lock<std::mutex> CProbeSimulator::LockForCaller() const
{
    ++m_callersWaiting;
    const uint64_t slicesBefore = m_slicesRun.load();
    std::unique_lock<std::mutex> lock(m_mutex);
    --m_callersWaiting;
    m_longestCallerWait = std::max(m_longestCallerWait, m_slicesRun.load() - slicesBefore);
    return lock;
}

uint64_t CProbeSimulator::LongestCallerWaitInSlices() const
{
    const std::unique_lock<std::mutex> lock = LockForCaller();
    return m_longestCallerWait;
}

// The server thread uses the members and has to be joined before they go; destroying a std::thread
// that is still joinable would end the program.
CProbeSimulator::~CProbeSimulator() { StopServer(); }

std::unique_ptr<CProbeSimulator> CProbeSimulator::Create(const std::string& boardNameOrPath,
                                                         std::string& error)
{
    SSimBoard board;
    if (!LoadSimBoard(boardNameOrPath, board, error))
        return nullptr;
    return std::make_unique<CProbeSimulator>(board);
}

// Bytes written to a closed pipe are dropped. The lock is released before the notify, so a woken
// reader does not run straight into it.
void CProbeSimulator::PipeWrite(const void* data, size_t count)
{
    {
        const std::unique_lock<std::mutex> lock = LockForCaller();
        if (m_pipeClosed)
            return;
        m_engine.Feed(static_cast<const uint8_t*>(data), count, NowMs());
    }
    m_changed.notify_all();
}

// True means "look again", not that a reply is there, so callers repeat their check and an early
// wakeup does no harm. With now 1000, a deadline of 1500 and the next event at 1200 it sleeps at
// most 200 ms; with no event due it sleeps up to 500. The wait gives up the lock while it sleeps.
bool CProbeSimulator::WaitPipe(std::unique_lock<std::mutex>& lock, uint64_t deadline)
{
    const uint64_t now = NowMs();
    if (m_pipeClosed || now >= deadline)
        return false;
    // A running core is run on by the next Poll at once; otherwise nothing happens before the
    // next timed event or the next write.
    const uint64_t next = std::min(m_engine.NextEventTime(), deadline);
    if (next > now)
        m_changed.wait_for(lock, std::chrono::milliseconds(next - now));
    return true;
}

// Checks at least once, so a timeout of zero or less still fetches what is ready. An empty result
// means either that the time ran out or that the pipe is closed; PipeClosed tells which.
std::vector<uint8_t> CProbeSimulator::PipeRead(size_t maximum, int timeoutMs)
{
    const uint64_t deadline = NowMs() + static_cast<uint64_t>(timeoutMs < 0 ? 0 : timeoutMs);
    std::unique_lock<std::mutex> lock = LockForCaller();
    do {
        if (m_pipeClosed)
            return {};  // nothing more can come until PipeReconnect
        const uint64_t now = NowMs();
        m_engine.Poll(now);
        bool close = false;
        std::vector<uint8_t> ready = m_engine.TakeReady(now, maximum, close);
        // Bytes that come together with the close are still returned; only the reads after this
        // one find the pipe closed.
        if (close)
            m_pipeClosed = true;
        if (!ready.empty())
            return ready;
    } while (WaitPipe(lock, deadline));
    return {};
}

// Runs the same loop as PipeRead but only asks whether a reply is due, leaving the bytes for a
// later read.
bool CProbeSimulator::PipeWaitReadable(int timeoutMs)
{
    const uint64_t deadline = NowMs() + static_cast<uint64_t>(timeoutMs < 0 ? 0 : timeoutMs);
    std::unique_lock<std::mutex> lock = LockForCaller();
    do {
        if (m_pipeClosed)
            break;
        const uint64_t now = NowMs();
        m_engine.Poll(now);
        if (m_engine.ReplyReady(now))
            return true;
    } while (WaitPipe(lock, deadline));
    // A closed pipe delivers nothing: the wait takes its whole time, as on a dead link.
    lock.unlock();
    const uint64_t now = NowMs();
    if (now < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(deadline - now));
    return false;
}

// One deadline covers all parts: if 4 of 10 bytes arrive after 30 of 100 ms, the next read asks
// for 6 with 70 ms left. On a timeout or a closed pipe the result is shorter than asked for. It
// takes no lock itself, since PipeRead does.
std::vector<uint8_t> CProbeSimulator::PipeReadExact(size_t count, int timeoutMs)
{
    const uint64_t deadline = NowMs() + static_cast<uint64_t>(timeoutMs < 0 ? 0 : timeoutMs);
    std::vector<uint8_t> bytes;
    while (bytes.size() < count) {
        const uint64_t now = NowMs();
        const int left = now >= deadline ? 0 : static_cast<int>(deadline - now);
        std::vector<uint8_t> part = PipeRead(count - bytes.size(), left);
        if (part.empty())
            break;
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

bool CProbeSimulator::PipeClosed() const
{
    const std::unique_lock<std::mutex> lock = LockForCaller();
    return m_pipeClosed;
}

// Both steps happen under one lock, so no reader can find the pipe open again before the stream
// was reset.
void CProbeSimulator::PipeReconnect()
{
    const std::unique_lock<std::mutex> lock = LockForCaller();
    m_engine.ResetStream();
    m_pipeClosed = false;
}

bool CProbeSimulator::InjectFault(const std::string& text, std::string* error)
{
    SSimFault fault;
    std::string message;
    if (text.rfind("reset-busy", 0) == 0) {
        char* end = nullptr;
        // Parsing starts behind the 10 characters of "reset-busy", so "reset-busy 200" gives 200.
        // The length test refuses the bare word, with or without one trailing space, which would
        // otherwise read as 0.
        const unsigned long ms = std::strtoul(text.c_str() + 10, &end, 10);
        if (*end == '\0' && text.size() > 11) {
            SetResetBusyTime(static_cast<uint32_t>(ms));
            return true;
        }
        if (error)
            *error = "reset-busy needs milliseconds";
        return false;
    }
    if (!ParseSimFault(text, fault, message)) {
        if (error)
            *error = message;
        return false;
    }
    InjectFault(fault);
    return true;
}

void CProbeSimulator::InjectFault(const SSimFault& fault)
{
    const std::unique_lock<std::mutex> lock = LockForCaller();
    m_engine.AddFault(fault);
}

// The busy time is cleared as well, because a fault text can set it.
void CProbeSimulator::ClearFaults()
{
    const std::unique_lock<std::mutex> lock = LockForCaller();
    m_engine.ClearFaults();
    m_engine.SetResetBusyTime(0);
}

void CProbeSimulator::SetResetBusyTime(uint32_t ms)
{
    const std::unique_lock<std::mutex> lock = LockForCaller();
    m_engine.SetResetBusyTime(ms);
}

// Hands out a copy made under the lock, so the caller can walk through it while requests keep
// coming.
std::vector<SSimRequest> CProbeSimulator::RequestLog() const
{
    const std::unique_lock<std::mutex> lock = LockForCaller();
    return std::vector<SSimRequest>(m_engine.Log().begin(), m_engine.Log().end());
}

void CProbeSimulator::ClearRequestLog()
{
    const std::unique_lock<std::mutex> lock = LockForCaller();
    m_engine.ClearLog();
}

uint64_t CProbeSimulator::RequestCount() const
{
    const std::unique_lock<std::mutex> lock = LockForCaller();
    return m_engine.RequestCount();
}

void CProbeSimulator::SetLogEcho(bool echo)
{
    const std::unique_lock<std::mutex> lock = LockForCaller();
    m_engine.SetLogEcho(echo);
}

// The condition is tested with the lock held, at once and again whenever PipeWrite or the server
// thread signals that it fed new bytes. The result is false if the count was not reached in time.
bool CProbeSimulator::WaitForRequestCount(uint64_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock = LockForCaller();
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                              [&] { return m_engine.RequestCount() >= count; });
}

// The function runs with the lock held, so it must not call back into methods that lock, such as
// PipeWrite. The SR values are saved first so that a change can be seen afterwards; the array has
// room for two cores, and CoreCount must not exceed that.
void CProbeSimulator::WithTarget(const std::function<void(CSimTarget&)>& f)
{
    const std::unique_lock<std::mutex> lock = LockForCaller();
    CSimTarget& target = m_engine.Target();
    uint32_t sr[2] = {};
    for (int core = 0; core < target.CoreCount(); ++core)
        sr[core] = target.Core(core).Regs().sr;
    f(target);
    // A stopped core whose SR was changed stands for a program stopped with that SR.
    for (int core = 0; core < target.CoreCount(); ++core)
        if (!m_engine.CoreRunning(core) && target.Core(core).Regs().sr != sr[core])
            m_engine.TakeStopContext(core);
}

bool CProbeSimulator::MonitorRunning() const
{
    const std::unique_lock<std::mutex> lock = LockForCaller();
    return m_engine.MonitorRunning();
}

bool CProbeSimulator::CoreRunning(int core) const
{
    const std::unique_lock<std::mutex> lock = LockForCaller();
    return m_engine.CoreRunning(core);
}

bool CProbeSimulator::FireExternalTrigger(unsigned input)
{
    const std::unique_lock<std::mutex> lock = LockForCaller();
    return m_engine.FireExternalTrigger(input, NowMs());
}

// Runs the cores on the caller's thread, with the lock held until the rounds are done; it does
// nothing when all cores are stopped.
void CProbeSimulator::RunFor(uint64_t rounds)
{
    const std::unique_lock<std::mutex> lock = LockForCaller();
    if (m_engine.AnyCoreRunning())
        m_engine.RunCores(rounds, NowMs());
}

// Stops a server that is already running, then returns the bound port, or 0 with the failed step
// and the system's reason in error.
uint16_t CProbeSimulator::StartServer(uint16_t port, std::string* error)
{
    StopServer();
    auto fail = [&](const char* what) -> uint16_t {
        // The message is built before the socket is closed, because close may change errno.
        if (error)
            *error = std::string(what) + ": " + std::strerror(errno);
        if (m_listenFd >= 0)
            close(m_listenFd);
        m_listenFd = -1;
        return 0;
    };
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        return fail("socket");
    int one = 1;
    // Lets a restarted simulator take the same port while old connections on it are still in
    // TIME_WAIT.
    setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return fail("bind");
    if (listen(m_listenFd, 4) != 0)
        return fail("listen");
    socklen_t length = sizeof address;
    // For port 0 the system picked a number at bind, and this reads it back. The socket is already
    // listening, so a client can connect as soon as StartServer has returned.
    if (getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return fail("getsockname");
    // A byte in this pipe ends a poll at once when the server is to stop. Being non-blocking, it
    // cannot hold up the write in StopServer.
    if (pipe2(m_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return fail("pipe");
    m_port = ntohs(address.sin_port);
    // An earlier StopServer leaves the flag set, and the new thread would quit at once if it were
    // not cleared before the start.
    m_stop = false;
    m_server = std::thread([this] { ServerLoop(); });
    return m_port;
}

void CProbeSimulator::StopServer()
{
    // Makes repeated calls harmless, such as the destructor's after an explicit stop.
    if (!m_server.joinable())
        return;
    m_stop = true;
    const char wake = 1;
    if (write(m_wakePipe[1], &wake, 1) < 0) { /* the loop also wakes on its own within 50 ms */
    }
    m_server.join();
    // Closed only after the join, since the thread polls these descriptors until it ends and a
    // closed number could be given to another file.
    close(m_listenFd);
    close(m_wakePipe[0]);
    close(m_wakePipe[1]);
    m_listenFd = m_wakePipe[0] = m_wakePipe[1] = -1;
    m_port = 0;
}

// Serves one connection to its end before accepting the next; further clients wait in the listen
// queue. The wake byte is not read, so it still shows here after ServeConnection returned because
// of it.
void CProbeSimulator::ServerLoop()
{
    while (!m_stop) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        if (poll(fds, 2, 50) <= 0)
            continue;
        if (fds[1].revents)
            break;
        const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        int one = 1;
        // Sends small replies at once instead of letting TCP hold them back to join them with
        // later data.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ++m_connections;
        {
            // The server thread locks directly: LockForCaller would count it among the callers it
            // is meant to make way for.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_engine.ResetStream();
        }
        ServeConnection(fd);
        close(fd);
    }
}

// Returns when the host closes, a send fails, the engine asks for a close or the server stops; the
// descriptor stays the caller's to close.
void CProbeSimulator::ServeConnection(int fd)
{
    uint8_t buffer[65536];
    while (!m_stop) {
        int waitMs = 50;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const uint64_t next = m_engine.NextEventTime();
            if (next != UINT64_MAX) {
                const uint64_t now = NowMs();
                // An event 20 ms away gives a wait of 20, one 300 ms away gives 50, and one
                // already due gives 0. The limit of 50 also bounds how long a change made by
                // another thread goes unseen.
                waitMs = next <= now ? 0 : static_cast<int>(std::min<uint64_t>(next - now, 50));
            }
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        const int ready = poll(fds, 2, waitMs);
        if (ready < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            return;
        // Replies to what came go out first; then a running core gets its slice, so a host that
        // polls back to back is answered between slices.
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<uint8_t> out;
            bool closeNow = false;
            // A caller waiting for the lock (a test reading the target) goes before the next
            // slice: the lock is no queue, and a thread that takes it back slice after slice could
            // keep such a caller out for seconds.
            while (pass == 1 && m_callersWaiting.load() > 0 && !m_stop)
                std::this_thread::yield();
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Hang-up and error count as readable, so that recv reports the end of the
                // connection and the function returns.
                if (pass == 0 && ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
                    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
                    if (got <= 0)
                        return;  // the host closed the connection
                    m_engine.Feed(buffer, static_cast<size_t>(got), NowMs());
                    m_changed.notify_all();
                }
                const uint64_t now = NowMs();
                if (pass == 1) {
                    // Only slices with a running core are counted, as these are what LockForCaller
                    // measures a wait by.
                    if (m_engine.AnyCoreRunning())
                        ++m_slicesRun;
                    m_engine.Poll(now);
                }
                // Replies are taken under the lock but sent after it is released, so a slow host
                // does not keep callers waiting.
                out = m_engine.TakeReady(now, SIZE_MAX, closeNow);
            }
            size_t sent = 0;
            while (sent < out.size()) {
                // One send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a
                // connection closed by the host into an error return instead of a SIGPIPE that
                // would end the process.
                const ssize_t n = send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
                if (n < 0) {
                    if (errno == EINTR || errno == EAGAIN)
                        continue;
                    return;
                }
                sent += static_cast<size_t>(n);
            }
            // Tested after the sending, so bytes that belong before the close still reach the
            // host.
            if (closeNow)
                return;
        }
    }
}
