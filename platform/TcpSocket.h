#pragma once
// Thin helpers over POSIX TCP sockets for the probe's network link: a non-blocking client socket,
// waits for readiness and sends that never raise SIGPIPE.

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

constexpr int kNoSocket = -1;

// A non-blocking IPv4 stream socket with keep-alive off and Nagle's delay off (the probe protocol
// sends small requests and waits for their replies). kNoSocket when it cannot be made.
int OpenTcpClientSocket();

enum class ETcpConnect {
    Connected,   // connected at once (loopback may do so)
    InProgress,  // wait until writable, then ask GetSocketError
    Failed,
};
// Starts connecting to an IPv4 address in network byte order and a port in host order.
ETcpConnect StartTcpConnect(int socket, uint32_t address, uint16_t port);

enum class ESocketWait {
    Ready,
    TimedOut,
    Failed,
};
// Waits up to the given microseconds (0: just looks) for the socket to become writable/readable.
// A socket with an error or a hang-up counts as ready: the following call reports it.
ESocketWait WaitSocketWritable(int socket, uint32_t timeoutUs);
ESocketWait WaitSocketReadable(int socket, uint32_t timeoutUs);

// The pending error of the socket (SO_ERROR), 0 when none; a non-blocking connect has succeeded
// when the socket is writable and this is 0.
int GetSocketError(int socket);

// send() without SIGPIPE when the peer has gone. Returns what send returns (-1 with errno).
ssize_t SendOnSocket(int socket, const void* data, size_t count);
// recv() without waiting. Returns what recv returns: 0 when the peer closed the connection.
ssize_t ReceiveFromSocket(int socket, void* buffer, size_t maximum);

// True for send/recv errors after which the connection cannot carry data any more.
bool IsConnectionLostError(int error);

// Shuts both directions down and closes the descriptor; nothing for kNoSocket.
void CloseTcpSocket(int socket);
