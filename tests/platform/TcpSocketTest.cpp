/*
 * Drives the client socket calls over a real connection on the loopback interface, then loads and
 * searches shared libraries. Both socket tests open a client and hand it to Connect, one with a
 * port that listens and one with a port just given up. The client end goes through the functions
 * under test, while the server end uses plain socket calls, so bytes and errors are checked
 * against the system itself.
 */
#include "platform/TcpSocket.h"
#include "platform/SharedLibrary.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A listening socket on 127.0.0.1 and an ephemeral port.
struct SListener {
    SListener()
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The zeroed address leaves the port at 0, which makes the system pick a free one;
        // getsockname below reads back which.
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fd, 1);
        socklen_t size = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
    }
    ~SListener() { close(fd); }
    int fd;
    uint16_t port;
};

// Connects as the probe link does: started, then complete when writable without a pending error.
bool Connect(int socket, uint16_t port)
{
    switch (StartTcpConnect(socket, htonl(INADDR_LOOPBACK), port)) {
    case ETcpConnect::Connected: return true;
    case ETcpConnect::Failed: return false;
    case ETcpConnect::InProgress: break;
    }
    // Writable alone does not mean connected: a refused connect also wakes the wait, and the
    // pending error tells the two apart.
    return WaitSocketWritable(socket, 1000000) == ESocketWait::Ready && GetSocketError(socket) == 0;
}

TEST(TcpSocket, ConnectsAndCarriesBytesBothWays)
{
    SListener listener;
    const int client = OpenTcpClientSocket();
    ASSERT_NE(client, kNoSocket);
    ASSERT_TRUE(Connect(client, listener.port));
    const int server = accept(listener.fd, nullptr, nullptr);
    ASSERT_GE(server, 0);

    uint8_t byte = 0;
    EXPECT_EQ(WaitSocketReadable(client, 0), ESocketWait::TimedOut);
    EXPECT_EQ(ReceiveFromSocket(client, &byte, 1), -1) << "nothing there: no wait";
    EXPECT_EQ(errno, EAGAIN);

    ASSERT_EQ(SendOnSocket(client, "\xC0", 1), 1);
    ASSERT_EQ(recv(server, &byte, 1, 0), 1);
    EXPECT_EQ(byte, 0xC0);
    ASSERT_EQ(send(server, "LK", 2, 0), 2);
    EXPECT_EQ(WaitSocketReadable(client, 1000000), ESocketWait::Ready);
    char reply[2] = {};
    EXPECT_EQ(ReceiveFromSocket(client, reply, 2), 2);
    EXPECT_EQ(std::memcmp(reply, "LK", 2), 0);

    // The peer goes: reads see the end, sends fail with a lost-connection error, no SIGPIPE.
    close(server);
    // The end of the stream counts as readable, so the wait gives Ready and the read after it
    // returns 0 bytes.
    EXPECT_EQ(WaitSocketReadable(client, 1000000), ESocketWait::Ready);
    EXPECT_EQ(ReceiveFromSocket(client, &byte, 1), 0);
    int lastError = 0;
    // The first send after the peer closed can still succeed, because the loss shows only once the
    // peer's side has answered it. Hence up to 50 tries, a millisecond apart.
    for (int i = 0; i < 50 && lastError == 0; ++i) {
        if (SendOnSocket(client, "x", 1) < 0)
            lastError = errno;
        usleep(1000);
    }
    EXPECT_TRUE(IsConnectionLostError(lastError)) << strerror(lastError);
    CloseTcpSocket(client);
}

TEST(TcpSocket, RefusedConnectIsReportedNotTakenForConnected)
{
    uint16_t port;
    {
        // The listener takes a free port and gives it up at the end of the block, which leaves a
        // port number that nobody listens on.
        SListener released;
        port = released.port;
    }
    const int client = OpenTcpClientSocket();
    ASSERT_NE(client, kNoSocket);
    EXPECT_FALSE(Connect(client, port));
    CloseTcpSocket(client);
    CloseTcpSocket(kNoSocket);  // nothing to do
    EXPECT_EQ(WaitSocketReadable(kNoSocket, 0), ESocketWait::Failed);
}

TEST(SharedLibrary, LoadsResolvesAndReportsWhatIsMissing)
{
    CSharedLibrary missing;
    EXPECT_FALSE(missing.Load("/nonexistent/libnothing.so"));
    EXPECT_FALSE(missing.GetLastError().empty());
    EXPECT_EQ(missing.Resolve("strlen"), nullptr);

    CSharedLibrary libc;
    ASSERT_TRUE(libc.Load("libc.so.6"));
    EXPECT_NE(libc.Resolve("strlen"), nullptr);
    EXPECT_EQ(libc.Resolve("no_such_symbol_here"), nullptr);
    libc.Free();
    EXPECT_FALSE(libc.IsLoaded());
}

}  // namespace
