/*
 * Wraps the POSIX socket calls into the steps of a non-blocking TCP client. The caller opens a
 * socket, starts the connect and, when it is in progress, waits for writability and asks for the
 * pending error to learn the outcome. Sends and receives then return at once, and the two waits
 * supply the blocking through one shared poll helper. Failures come back as return values, with
 * errno left for the caller.
 */
#include "platform/TcpSocket.h"

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

ESocketWait WaitFor(int socket, short events, uint32_t timeoutUs)
{
    if (socket == kNoSocket)
        return ESocketWait::Failed;
    // Rounding up keeps a short wait from becoming a mere look: 1 us gives (1 + 999) / 1000 = 1
    // ms, 1500 us gives 2 ms.
    pollfd entry{socket, events, 0};
    // poll counts in milliseconds; a wait shorter than 1 ms but not zero is rounded up to 1.
    const int timeoutMs = timeoutUs == 0 ? 0 : static_cast<int>((timeoutUs + 999) / 1000);
    int ready;
    do {
        ready = poll(&entry, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0)
        return ESocketWait::Failed;
    if (ready == 0)
        return ESocketWait::TimedOut;
    if (entry.revents & POLLNVAL)
        return ESocketWait::Failed;
    return ESocketWait::Ready;
}

}  // namespace

int OpenTcpClientSocket()
{
    const int socketFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socketFd < 0)
        return kNoSocket;
    const int flags = fcntl(socketFd, F_GETFL, 0);
    const int keepAlive = 0;
    const int noDelay = 1;
    if (flags < 0 || fcntl(socketFd, F_SETFL, flags | O_NONBLOCK) < 0 ||
        setsockopt(socketFd, SOL_SOCKET, SO_KEEPALIVE, &keepAlive, sizeof keepAlive) < 0 ||
        setsockopt(socketFd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay) < 0) {
        // The caller gets no descriptor on this path, so it must be closed here or it would leak.
        close(socketFd);
        return kNoSocket;
    }
    return socketFd;
}

ETcpConnect StartTcpConnect(int socket, uint32_t address, uint16_t port)
{
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = address;
    if (connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0)
        return ETcpConnect::Connected;
    // An interrupted connect carries on in the background, so EINTR is waited for like EINPROGRESS
    // instead of connecting again.
    if (errno == EINPROGRESS || errno == EINTR)
        return ETcpConnect::InProgress;
    return ETcpConnect::Failed;
}

ESocketWait WaitSocketWritable(int socket, uint32_t timeoutUs) { return WaitFor(socket, POLLOUT, timeoutUs); }

ESocketWait WaitSocketReadable(int socket, uint32_t timeoutUs) { return WaitFor(socket, POLLIN, timeoutUs); }

int GetSocketError(int socket)
{
    int error = 0;
    socklen_t size = sizeof error;
    // Reading SO_ERROR also clears it, so a caller must keep the value if it needs it twice.
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) < 0)
        return errno;
    return error;
}

ssize_t SendOnSocket(int socket, const void* data, size_t count)
{
    return send(socket, data, count, MSG_NOSIGNAL);
}

ssize_t ReceiveFromSocket(int socket, void* buffer, size_t maximum)
{
    return recv(socket, buffer, maximum, MSG_DONTWAIT);
}

bool IsConnectionLostError(int error)
{
    // EAGAIN is not among these: a full send buffer or an empty receive buffer leaves the
    // connection usable.
    return error == EPIPE || error == ECONNRESET || error == ENOTCONN || error == EBADF || error == ENOTSOCK;
}

void CloseTcpSocket(int socket)
{
    if (socket == kNoSocket)
        return;
    shutdown(socket, SHUT_RDWR);
    close(socket);
}
