// The simulator's TCP server on 127.0.0.1: ephemeral port, requests cut across segments, one
// connection after the other, and the link closed by an injected fault.

#include "SimTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Holds one blocking connection for the length of its scope: the constructor connects and the
// destructor closes. A failed connect is only recorded, so the tests assert Connected() before
// they send.
class CClient {
public:
    explicit CClient(uint16_t port)
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~CClient() { close(m_fd); }
    bool Connected() const { return m_connected; }
    void Send(const Bytes& bytes)
    {
        // MSG_NOSIGNAL turns a send to a closed peer into an error return; without it SIGPIPE
        // would end the whole test process.
        ASSERT_EQ(send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // Reads count bytes within the time; fewer when the time runs out or the peer closes.
    Bytes Receive(size_t count, int timeoutMs = 2000)
    {
        Bytes bytes;
        while (bytes.size() < count) {
            pollfd fd{m_fd, POLLIN, 0};
            // The timeout bounds each wait, not the whole call, so it starts again after every
            // piece that arrives.
            if (poll(&fd, 1, timeoutMs) <= 0)
                break;
            uint8_t buffer[256];
            // Capped at what is still missing, so bytes beyond count stay in the socket for the
            // next call.
            const ssize_t got = recv(m_fd, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
            // Zero is an orderly close and a negative result an error such as a reset; both count
            // as closed, while a timeout leaves the flag unset.
            if (got <= 0) {
                m_peerClosed = true;
                break;
            }
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
        return bytes;
    }
    bool PeerClosed()
    {
        Receive(1, 2000);
        return m_peerClosed;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    bool m_peerClosed = false;
};

}  // namespace

TEST(SimTcp, ServesRequestsCutAcrossSegments)
{
    auto sim = MakeSimulator("sh4a-little");
    std::string error;
    const uint16_t port = sim->StartServer(0, &error);
    ASSERT_NE(port, 0) << error;
    EXPECT_EQ(sim->ServerPort(), port);
    CClient client(port);
    ASSERT_TRUE(client.Connected());
    // The 16 bytes form four requests, cut inside the address, the data and the next request: 62
    // writes 0x12345678 to 0x08000000, 65 reads it back, then come C0 and FE. The nine reply bytes
    // are four of data, four for C0 and one for FE.
    client.Send({0x62, 0x08, 0x00});
    client.Send({0x00, 0x00, 0x12, 0x34});
    client.Send({0x56, 0x78, 0x65, 0x08, 0x00, 0x00});
    client.Send({0x00, 0xC0, 0xFE});
    EXPECT_EQ(client.Receive(9), (Bytes{0x12, 0x34, 0x56, 0x78, 'L', 'K', 0x21, 0x00, 0x80}));
    uint32_t stored = 0;
    sim->WithTarget([&](CSimTarget& target) { stored = target.Memory().ReadValue(0x08000000, 4); });
    EXPECT_EQ(stored, 0x12345678u);
    sim->StopServer();
}

TEST(SimTcp, ConnectionsOneAfterTheOtherAndClosedByFault)
{
    auto sim = MakeSimulator("sh4-big");
    const uint16_t port = sim->StartServer(0);
    ASSERT_NE(port, 0);
    {
        CClient first(port);
        ASSERT_TRUE(first.Connected());
        first.Send({0xCB, 0xC0});  // leaves a group open and an unread reply
        // Both requests must be handled before the scope closes the socket, or the leftovers might
        // never exist.
        EXPECT_TRUE(sim->WaitForRequestCount(2, 2000));
    }
    // Counting starts here: the second client's first FE is answered, its second closes the link,
    // and the third client's FE is answered again.
    ASSERT_TRUE(sim->InjectFault("FE#2 close"));
    CClient second(port);
    ASSERT_TRUE(second.Connected());
    second.Send({0xFE});
    EXPECT_EQ(second.Receive(1), (Bytes{0x80}));  // nothing of the first connection is left over
    second.Send({0xFE});
    EXPECT_TRUE(second.PeerClosed());
    CClient third(port);
    ASSERT_TRUE(third.Connected());
    third.Send({0xFE});
    EXPECT_EQ(third.Receive(1), (Bytes{0x80}));
    EXPECT_EQ(sim->ConnectionCount(), 3);
}

TEST(SimTcp, ProgramHelpNamesBoardPortAndFaults)
{
    const std::string command = std::string(TEVRIN_BINARY_DIR) + "/bin/tevrin-probesim --help";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe))
        text += buffer;
    // Zero means a normal exit with code 0, as pclose returns the wait status.
    EXPECT_EQ(pclose(pipe), 0);
    for (const char* word : {"--board", "--port", "--fault", "withhold", "delay", "close", "--list-boards"})
        EXPECT_NE(text.find(word), std::string::npos) << word;
}
