/*
 * Carries short messages between processes of one user over Unix stream sockets, with one socket
 * file per window class in a private folder. A sender opens a connection for each message, writes
 * 8 header bytes and the body, and may wait for a 4-byte answer. On the server, AcceptPending
 * makes one pass: drop late connections, accept new ones, read what has come, arm the timer, then
 * call the handlers. One epoll descriptor collects the readiness of listener, timer and open
 * connections.
 */
#include "platform/LocalMessages.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

void SetError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

// The name becomes a file name in the socket folder. A slash is refused, so it cannot lead
// elsewhere; "." and ".." consist of allowed characters but name folders, hence the last test.
bool IsPlainName(const std::string& name)
{
    if (name.empty() || name.size() > 64)
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'))
            return false;
    return name != "." && name != "..";
}

// The folder exists (or was made) as a real folder of this user that nobody else may enter.
bool EnsurePrivateFolder(const std::string& folder, std::string* error)
{
    // An existing folder is no error here; the checks below decide whether it is acceptable.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        SetError(error, folder + ": " + std::strerror(errno));
        return false;
    }
    struct stat status { };
    // lstat shows a link as a link, so it fails the folder test instead of being judged by its
    // target.
    if (lstat(folder.c_str(), &status) != 0) {
        SetError(error, folder + ": " + std::strerror(errno));
        return false;
    }
    // The mask 077 covers the rights of group and others: 0700 passes, while 0750 leaves 050 and
    // is refused. Rights that are too wide are not repaired.
    if (!S_ISDIR(status.st_mode) || status.st_uid != getuid() || (status.st_mode & 077) != 0) {
        SetError(error, folder + " is not a private folder of this user");
        return false;
    }
    return true;
}

bool MakeAddress(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    // The >= keeps one byte for the terminating null: with the 108 bytes of Linux, a path may have
    // 107 characters.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool PeerIsSameUser(int socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // The kernel records these credentials itself, so nothing the peer sends can alter them.
    // Server and senders both use this check.
    return getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
        credentials.uid == getuid();
}

// A connected socket to the path, or -1.
int ConnectTo(const std::string& path)
{
    sockaddr_un address;
    if (!MakeAddress(path, address))
        return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Listen also uses this as a probe: a socket file whose listener is gone refuses the
    // connection.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        // send may take only part of the data, hence the loop. Without MSG_NOSIGNAL, a peer that
        // hung up would raise SIGPIPE, which ends the process by default.
        const ssize_t written = send(fd, data, size, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// The monotonic clock in milliseconds, the clock of the deadline timer.
int64_t MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

bool Watch(int events, int fd)
{
    // Without EPOLLET the watch is level-triggered: a descriptor stays ready until its input is
    // taken, so work left over from one pass wakes the loop again.
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    return epoll_ctl(events, EPOLL_CTL_ADD, fd, &event) == 0;
}

void PutWord(uint8_t* out, uint32_t value)
{
    // The lowest byte goes first, whatever the machine's byte order: 6124 (0x17EC) becomes EC 17
    // 00 00.
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetWord(const uint8_t* in)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would run
    // into the sign bit.
    return uint32_t{in[0]} | (uint32_t{in[1]} << 8) | (uint32_t{in[2]} << 16) | (uint32_t{in[3]} << 24);
}

enum class EReceive { Whole, Waiting, Failed };

// Adds the bytes of a connection's message that have come, without waiting: the 8 header bytes
// (data id, body length), then exactly the body they announce. Failed when the peer hung up before
// the message was whole or announced a body too long.
EReceive ReceiveWhatHasCome(int fd, std::vector<uint8_t>& received)
{
    for (;;) {
        size_t wanted = 8;
        if (received.size() >= 8) {
            const uint32_t length = GetWord(received.data() + 4);
            // Tested as soon as the header is in, so an announced length cannot make the buffer
            // grow beyond the limit.
            if (length > kLocalMessageMaxBytes)
                return EReceive::Failed;
            wanted += length;
            // With a body length of 0, wanted stays 8 and the message is whole right after its
            // header.
            if (received.size() == wanted)
                return EReceive::Whole;
        }
        uint8_t buffer[4096];
        // Asks for no more than is missing. For a body of 5000 bytes, the first read takes up to
        // 8, and later ones up to 4096 and then 904.
        const ssize_t got = recv(fd, buffer, std::min(sizeof buffer, wanted - received.size()), MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return EReceive::Waiting;
        // A result of 0 means that the peer closed the connection before its message was whole.
        if (got <= 0)
            return EReceive::Failed;
        received.insert(received.end(), buffer, buffer + got);
    }
}

}  // namespace

std::string GetUserSocketFolder(std::string* error)
{
    std::string folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An unset and an empty variable count alike. The fallback name carries the user id because
    // users may share the temporary folder.
    if (runtime && *runtime) {
        folder = std::string(runtime) + "/tevrin";
    } else {
        const char* temporary = std::getenv("TMPDIR");
        folder =
            std::string(temporary && *temporary ? temporary : "/tmp") + "/tevrin-" + std::to_string(getuid());
    }
    if (!EnsurePrivateFolder(folder, error))
        return {};
    return folder;
}

std::string GetUserHandOverFolder(std::string* error)
{
    // Unlike the socket folder, this one ignores XDG_RUNTIME_DIR, and its result ends in a slash
    // so that a file name can be appended directly.
    const char* temporary = std::getenv("TMPDIR");
    const std::string folder = std::string(temporary && *temporary ? temporary : "/tmp") +
        "/tevrin-handover-" + std::to_string(getuid());
    if (!EnsurePrivateFolder(folder, error))
        return {};
    return folder + "/";
}

std::string GetWindowClassSocketPath(const std::string& windowClass, std::string* error)
{
    if (!IsPlainName(windowClass)) {
        SetError(error, "invalid window class name");
        return {};
    }
    const std::string folder = GetUserSocketFolder(error);
    if (folder.empty())
        return {};
    const std::string path = folder + "/" + windowClass;
    sockaddr_un address;
    // The address is built only to test the length; Listen relies on this when it ignores the
    // result of its own MakeAddress call.
    if (!MakeAddress(path, address)) {
        SetError(error, path + ": path too long for a socket");
        return {};
    }
    return path;
}

CLocalMessageServer::~CLocalMessageServer() { Close(); }

CLocalMessageServer::EListen CLocalMessageServer::Listen(const std::string& windowClass, std::string* error)
{
    // Without this, a server listening again for the same class would reach its own old socket and
    // report AlreadyRunning.
    Close();
    const std::string path = GetWindowClassSocketPath(windowClass, error);
    if (path.empty())
        return EListen::Failed;
    const int existing = ConnectTo(path);
    if (existing >= 0) {
        close(existing);
        return EListen::AlreadyRunning;
    }
    // Nobody accepts there: a socket file left behind (or nothing at all).
    unlink(path.c_str());
    sockaddr_un address;
    MakeAddress(path, address);
    // The listener must not block, or the accept loop would hang once nobody waits instead of
    // ending with EAGAIN.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        SetError(error, std::strerror(errno));
        return EListen::Failed;
    }
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
        // errno is read first because the calls below may change it.
        const bool taken = errno == EADDRINUSE;
        SetError(error, path + ": " + std::strerror(errno));
        close(fd);
        // Another copy bound it between the test and the bind.
        return taken ? EListen::AlreadyRunning : EListen::Failed;
    }
    m_events = epoll_create1(EPOLL_CLOEXEC);
    m_deadlineTimer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    // The members are set before the check so that Close can undo everything, the socket file
    // included.
    m_listener = fd;
    m_path = path;
    if (m_events < 0 || m_deadlineTimer < 0 || !Watch(m_events, m_listener) ||
        !Watch(m_events, m_deadlineTimer)) {
        SetError(error, std::string("cannot watch the socket: ") + std::strerror(errno));
        Close();
        return EListen::Failed;
    }
    return EListen::Listening;
}

void CLocalMessageServer::AcceptPending(const std::function<void(int, const SLocalMessage&)>& onMessage)
{
    if (m_listener < 0)
        return;
    // The deadline timer's count is read only to clear its readiness (nothing to read: not due).
    uint64_t expirations = 0;
    [[maybe_unused]] const ssize_t cleared = read(m_deadlineTimer, &expirations, sizeof expirations);
    const int64_t now = MonotonicMs();
    // Dropping late connections first frees places, so that new ones push out fewer that are still
    // in time.
    DropLateConnections(now);
    AcceptWaitingConnections(now);
    // Runs after accepting, so a message already sent is taken in the same pass as its connection.
    std::vector<SCompleteMessage> complete = TakeCompleteMessages();
    ArmDeadlineTimer();
    // The handlers run after the bookkeeping, so a handler that runs the event loop (a message
    // box) and with it another pass finds the open connections in order.
    for (SCompleteMessage& done : complete) {
        // The connection is still open here so that a handler can answer on it. It has left
        // m_open, so a nested pass or a Close does not touch it.
        onMessage(done.fd, done.message);
        close(done.fd);
    }
}

void CLocalMessageServer::DropLateConnections(int64_t nowMs)
{
    // Runs backwards because dropping an entry shifts those after it. The test comes before the
    // decrement takes effect, so the unsigned index ends properly at 0 and with an empty list.
    for (size_t i = m_open.size(); i-- > 0;)
        if (m_open[i].deadlineMs <= nowMs)
            DropConnection(i);
}

void CLocalMessageServer::AcceptWaitingConnections(int64_t nowMs)
{
    // The limit keeps a flood of connections from holding the pass; the rest wait in the backlog.
    // Refused peers count too, interrupted calls do not.
    for (int accepted = 0; accepted < kAcceptsPerPass;) {
        const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0) {
            if (errno == EINTR)
                continue;
            return;  // EAGAIN: nothing more waits
        }
        ++accepted;
        if (!PeerIsSameUser(connection) || !Watch(m_events, connection)) {
            close(connection);
            continue;
        }
        // New entries go to the back and removals keep the order, so index 0 is the oldest
        // connection.
        if (m_open.size() >= kMostOpenConnections)
            DropConnection(0);
        m_open.push_back({connection, nowMs + kMessageDeadlineMilliseconds, {}});
    }
}

std::vector<CLocalMessageServer::SCompleteMessage> CLocalMessageServer::TakeCompleteMessages()
{
    std::vector<SCompleteMessage> complete;
    // The index advances only for a waiting connection. Removing entry 1 of 3 moves entry 2 into
    // its place, which must be looked at next.
    for (size_t i = 0; i < m_open.size();) {
        SOpenConnection& open = m_open[i];
        switch (ReceiveWhatHasCome(open.fd, open.received)) {
        case EReceive::Waiting: ++i; break;
        case EReceive::Failed: DropConnection(i); break;
        case EReceive::Whole: {
            SCompleteMessage done;
            done.fd = open.fd;
            done.message.dataId = GetWord(open.received.data());
            // The body is copied out before the erase below, which invalidates the reference open.
            done.message.bytes.assign(open.received.begin() + 8, open.received.end());
            // Were it still watched, a nested event loop would keep waking for a socket that no
            // pass reads any more.
            epoll_ctl(m_events, EPOLL_CTL_DEL, open.fd, nullptr);
            m_open.erase(m_open.begin() + static_cast<std::ptrdiff_t>(i));
            complete.push_back(std::move(done));
            break;
        }
        }
    }
    return complete;
}

void CLocalMessageServer::ArmDeadlineTimer()
{
    itimerspec when{};  // zero: disarmed
    if (!m_open.empty()) {
        int64_t earliest = m_open.front().deadlineMs;
        for (const SOpenConnection& open : m_open)
            earliest = std::min(earliest, open.deadlineMs);
        // A deadline of 12345 ms becomes 12 s and 345000000 ns.
        when.it_value.tv_sec = static_cast<time_t>(earliest / 1000);
        when.it_value.tv_nsec = static_cast<long>(earliest % 1000 * 1000000);
    }
    // The time is absolute on the clock MonotonicMs reads, and one already past fires at once. The
    // timer is what wakes the loop for a connection that stays silent.
    timerfd_settime(m_deadlineTimer, TFD_TIMER_ABSTIME, &when, nullptr);
}

void CLocalMessageServer::DropConnection(size_t index)
{
    // Unwatching needs the descriptor still open, so it comes before the close.
    epoll_ctl(m_events, EPOLL_CTL_DEL, m_open[index].fd, nullptr);
    close(m_open[index].fd);
    m_open.erase(m_open.begin() + static_cast<std::ptrdiff_t>(index));
}

std::vector<SLocalMessage> CLocalMessageServer::ReadPending()
{
    std::vector<SLocalMessage> messages;
    // No answer is written, so a sender waiting in SendLocalRequest sees a hang-up.
    AcceptPending([&messages](int, const SLocalMessage& message) { messages.push_back(message); });
    return messages;
}

void CLocalMessageServer::ServePending(const std::function<uint32_t(const SLocalMessage&)>& handler)
{
    AcceptPending([&handler](int connection, const SLocalMessage& message) {
        uint8_t answer[4];
        PutWord(answer, handler(message));
        // A sender that does not wait for the answer has hung up already.
        WriteAll(connection, answer, sizeof answer);
    });
}

void CLocalMessageServer::Close()
{
    // Must come before m_events is closed, since DropConnection still uses it.
    while (!m_open.empty())
        DropConnection(m_open.size() - 1);
    for (int* fd : {&m_events, &m_deadlineTimer}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    // Only a server that bound its socket goes on to unlink the path; after AlreadyRunning, the
    // other copy's socket file stays.
    if (m_listener < 0)
        return;
    close(m_listener);
    m_listener = -1;
    unlink(m_path.c_str());
    m_path.clear();
}

bool SendLocalMessage(const std::string& windowClass, uint32_t dataId, const std::vector<uint8_t>& bytes)
{
    if (bytes.size() > kLocalMessageMaxBytes)
        return false;
    const std::string path = GetWindowClassSocketPath(windowClass);
    if (path.empty())
        return false;
    const int fd = ConnectTo(path);
    if (fd < 0)
        return false;
    bool sent = false;
    // Checked before anything is written, so the content does not reach a process of another user.
    if (PeerIsSameUser(fd)) {
        std::vector<uint8_t> wire(8 + bytes.size());
        PutWord(wire.data(), dataId);
        PutWord(wire.data() + 4, static_cast<uint32_t>(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), wire.begin() + 8);
        // True means that the system took the bytes, not that the receiver has read them.
        sent = WriteAll(fd, wire.data(), wire.size());
    }
    close(fd);
    return sent;
}

bool SendLocalRequest(const std::string& windowClass, uint32_t dataId, const std::vector<uint8_t>& bytes,
                      int timeoutMs, uint32_t* answer, std::string* error)
{
    if (bytes.size() > kLocalMessageMaxBytes) {
        SetError(error, "the message is too long");
        return false;
    }
    const std::string path = GetWindowClassSocketPath(windowClass, error);
    if (path.empty())
        return false;
    const int fd = ConnectTo(path);
    if (fd < 0) {
        SetError(error, "nobody listens for " + windowClass);
        return false;
    }
    std::vector<uint8_t> wire(8 + bytes.size());
    PutWord(wire.data(), dataId);
    PutWord(wire.data() + 4, static_cast<uint32_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), wire.begin() + 8);
    if (!PeerIsSameUser(fd) || !WriteAll(fd, wire.data(), wire.size())) {
        close(fd);
        SetError(error, "the message could not be sent to " + windowClass);
        return false;
    }
    // One deadline covers the whole answer, counted from the end of sending. The steady clock
    // ignores changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    uint8_t reply[4];
    size_t received = 0;
    bool hungUp = false;
    while (received < sizeof reply) {
        // Computed anew each turn, so interruptions and partial replies do not extend the wait:
        // with a timeout of 250 ms and 100 gone, poll gets at most 150.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd waiting{fd, POLLIN, 0};
        const int ready = poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        const ssize_t got = recv(fd, reply + received, sizeof reply - received, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            hungUp = true;
            break;
        }
        received += static_cast<size_t>(got);
    }
    close(fd);
    // A reply of 1 to 3 bytes counts as no answer.
    if (received < sizeof reply) {
        SetError(error,
                 hungUp ? windowClass + " hung up without answering"
                        : "no answer from " + windowClass + " within " + std::to_string(timeoutMs) + " ms");
        return false;
    }
    if (answer)
        *answer = GetWord(reply);
    return true;
}
