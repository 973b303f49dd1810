// Messages between the debugger and its companion programs over the user's private sockets:
// delivery, a second listener, a socket left behind, and the folder's safety checks.

#include "platform/LocalMessages.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

class LocalMessagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tevrin-sockets-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_runtime = pattern;
        const char* previous = std::getenv("XDG_RUNTIME_DIR");
        m_previous = previous ? previous : "";
        setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_previous.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", m_previous.c_str(), 1);
        std::error_code ignored;
        fs::remove_all(m_runtime, ignored);
    }
    std::string Folder() const { return m_runtime + "/tevrin"; }

    std::string m_runtime;
    std::string m_previous;
};

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST_F(LocalMessagesTest, MessagesArriveWholeAndInOrder)
{
    CLocalMessageServer server;
    ASSERT_EQ(server.Listen("TevrinFrameClass"), CLocalMessageServer::EListen::Listening);
    EXPECT_TRUE(SendLocalMessage("TevrinFrameClass", kLocalMessageFlashWriter, Bytes("Start")));
    const std::vector<uint8_t> wide = {'E', 0, 'n', 0, 'd', 0};
    EXPECT_TRUE(SendLocalMessage("TevrinFrameClass", kLocalMessageModuleMaker, wide));
    EXPECT_TRUE(SendLocalMessage("TevrinFrameClass", kLocalMessageActivate, {}));
    const std::vector<SLocalMessage> messages = server.ReadPending();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].dataId, kLocalMessageFlashWriter);
    EXPECT_EQ(messages[0].bytes, Bytes("Start"));
    EXPECT_EQ(messages[1].dataId, kLocalMessageModuleMaker);
    EXPECT_EQ(messages[1].bytes, wide);
    EXPECT_EQ(messages[2].dataId, kLocalMessageActivate);
    EXPECT_TRUE(messages[2].bytes.empty());
    EXPECT_TRUE(server.ReadPending().empty());

    struct stat status { };
    ASSERT_EQ(stat(Folder().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

// A request returns once the listener has handled it, with the handler's answer; a listener that
// does not serve it in time, or nobody listening, gives a clear error instead.
TEST_F(LocalMessagesTest, RequestsWaitForTheListenersAnswer)
{
    CLocalMessageServer server;
    ASSERT_EQ(server.Listen("TevrinFrameClass"), CLocalMessageServer::EListen::Listening);
    std::atomic<bool> handled{false};
    std::thread listener([&] {
        pollfd waiting{server.GetDescriptor(), POLLIN, 0};
        ASSERT_EQ(poll(&waiting, 1, 5000), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // acting on it takes a while
        server.ServePending([&](const SLocalMessage& message) {
            EXPECT_EQ(message.bytes, Bytes("Start"));
            handled = true;
            return kLocalAnswerDone;
        });
    });
    uint32_t answer = 7;
    std::string error;
    EXPECT_TRUE(
        SendLocalRequest("TevrinFrameClass", kLocalMessageFlashWriter, Bytes("Start"), 5000, &answer, &error))
        << error;
    EXPECT_TRUE(handled);  // the handler ran before the sender was let go
    EXPECT_EQ(answer, kLocalAnswerDone);
    listener.join();

    // Nobody serves the listener: the wait ends at its limit.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(
        SendLocalRequest("TevrinFrameClass", kLocalMessageFlashWriter, Bytes("End"), 300, &answer, &error));
    EXPECT_EQ(error, "no answer from TevrinFrameClass within 300 ms");
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
    // The given-up request still waits at the listener: read it here, so that the reader below
    // meets the next one, however late that one comes.
    EXPECT_EQ(server.ReadPending().size(), 1u);
    // A listener that reads without answering (ReadPending) hangs up on the sender.
    std::thread reader([&] {
        // A pass takes what has come: the request may come after its connection.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            pollfd waiting{server.GetDescriptor(), POLLIN, 0};
            poll(&waiting, 1, 100);
            if (!server.ReadPending().empty())
                break;
        }
    });
    EXPECT_FALSE(
        SendLocalRequest("TevrinFrameClass", kLocalMessageFlashWriter, Bytes("End"), 5000, &answer, &error));
    reader.join();
    EXPECT_EQ(error, "TevrinFrameClass hung up without answering");
    server.Close();
    EXPECT_FALSE(
        SendLocalRequest("TevrinFrameClass", kLocalMessageFlashWriter, Bytes("End"), 300, &answer, &error));
    EXPECT_EQ(error, "nobody listens for TevrinFrameClass");
}

TEST_F(LocalMessagesTest, ASecondListenerFindsTheFirstAndALeftSocketIsReplaced)
{
    {
        CLocalMessageServer first;
        ASSERT_EQ(first.Listen("TevrinFrameClass"), CLocalMessageServer::EListen::Listening);
        CLocalMessageServer second;
        EXPECT_EQ(second.Listen("TevrinFrameClass"), CLocalMessageServer::EListen::AlreadyRunning);
    }
    // A copy that ended without removing its socket file: the file stays, nobody accepts.
    const std::string path = GetWindowClassSocketPath("TevrinFrameClass");
    ASSERT_FALSE(path.empty());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
    ASSERT_TRUE(fs::exists(path));
    EXPECT_FALSE(SendLocalMessage("TevrinFrameClass", kLocalMessageActivate, {}));

    CLocalMessageServer again;
    ASSERT_EQ(again.Listen("TevrinFrameClass"), CLocalMessageServer::EListen::Listening);
    EXPECT_TRUE(SendLocalMessage("TevrinFrameClass", kLocalMessageActivate, {}));
    EXPECT_EQ(again.ReadPending().size(), 1u);
    again.Close();
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(LocalMessagesTest, UnsafeFoldersAndNamesAreRefused)
{
    std::string error;
    // Open to others.
    ASSERT_EQ(mkdir(Folder().c_str(), 0755), 0);
    ASSERT_EQ(chmod(Folder().c_str(), 0755), 0);
    EXPECT_TRUE(GetUserSocketFolder(&error).empty());
    EXPECT_NE(error.find("not a private folder"), std::string::npos) << error;
    CLocalMessageServer server;
    EXPECT_EQ(server.Listen("TevrinFrameClass"), CLocalMessageServer::EListen::Failed);
    EXPECT_FALSE(SendLocalMessage("TevrinFrameClass", kLocalMessageActivate, {}));
    // A link to a folder of the user's is refused too.
    ASSERT_EQ(rmdir(Folder().c_str()), 0);
    const std::string elsewhere = m_runtime + "/elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), Folder().c_str()), 0);
    EXPECT_TRUE(GetUserSocketFolder().empty());
    ASSERT_EQ(unlink(Folder().c_str()), 0);

    for (const char* name : {"", "..", "a/b", "../TevrinFrameClass", "name with blanks"})
        EXPECT_TRUE(GetWindowClassSocketPath(name).empty()) << name;
    EXPECT_FALSE(GetWindowClassSocketPath("TevrinFrameClass").empty());
}

TEST_F(LocalMessagesTest, OversizedAndTruncatedMessagesAreDropped)
{
    CLocalMessageServer server;
    ASSERT_EQ(server.Listen("CardellClass"), CLocalMessageServer::EListen::Listening);
    EXPECT_FALSE(SendLocalMessage("CardellClass", kLocalMessageModuleMaker,
                                  std::vector<uint8_t>(kLocalMessageMaxBytes + 1, 'x')));
    // A peer that announces more bytes than it sends, and one that claims a huge body.
    for (uint32_t claimed : {16u, 0x7FFFFFFFu}) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, GetWindowClassSocketPath("CardellClass").c_str());
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const uint8_t header[8] = {0xEC,
                                   0x17,
                                   0,
                                   0,
                                   static_cast<uint8_t>(claimed),
                                   static_cast<uint8_t>(claimed >> 8),
                                   static_cast<uint8_t>(claimed >> 16),
                                   static_cast<uint8_t>(claimed >> 24)};
        ASSERT_EQ(write(fd, header, sizeof header), 8);
        ASSERT_EQ(write(fd, "abc", 3), 3);
        close(fd);
    }
    EXPECT_TRUE(SendLocalMessage("CardellClass", kLocalMessageModuleMaker, Bytes("ok")));
    const std::vector<SLocalMessage> messages = server.ReadPending();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].bytes, Bytes("ok"));
}

// A same-user sender that trickles its message a byte at a time cannot hold the reader (the
// user-interface thread): a pass does not wait for its bytes, and a message not whole by its
// deadline is dropped while the reader goes on.
TEST_F(LocalMessagesTest, ATricklingSenderIsCutOffAtTheMessageDeadline)
{
    CLocalMessageServer server;
    ASSERT_EQ(server.Listen("CardellClass"), CLocalMessageServer::EListen::Listening);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, GetWindowClassSocketPath("CardellClass").c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // 8 header bytes and 32 body bytes, one every 150 ms: 6 s for the whole message.
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        const uint8_t message[40] = {0xEC, 0x17, 0, 0, 32, 0, 0, 0};
        for (const uint8_t byte : message) {
            if (stop || send(fd, &byte, 1, MSG_NOSIGNAL) != 1)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    const std::vector<SLocalMessage> messages = server.ReadPending();
    const auto took = std::chrono::steady_clock::now() - start;
    stop = true;
    trickle.join();
    close(fd);
    EXPECT_TRUE(messages.empty());
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_TRUE(SendLocalMessage("CardellClass", kLocalMessageModuleMaker, Bytes("after")));
    const std::vector<SLocalMessage> later = server.ReadPending();
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].bytes, Bytes("after"));
}

// A raw same-user peer of the window class's socket: it connects and sends what the test says.
class CRawPeer {
public:
    explicit CRawPeer(const std::string& windowClass)
    {
        m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, GetWindowClassSocketPath(windowClass).c_str());
        m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~CRawPeer() { close(m_fd); }
    bool Connected() const { return m_connected; }
    bool Send(const std::vector<uint8_t>& bytes)
    {
        return send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

std::vector<uint8_t> Header(uint32_t dataId, uint32_t length)
{
    std::vector<uint8_t> header(8);
    for (int i = 0; i < 4; ++i) {
        header[size_t(i)] = static_cast<uint8_t>(dataId >> (8 * i));
        header[size_t(4 + i)] = static_cast<uint8_t>(length >> (8 * i));
    }
    return header;
}

// Same-user peers that connect and send nothing, or send their message in pieces, or connect and
// hang up again and again, do not hold the reader (the user-interface thread): a pass takes what
// has come and returns without waiting for the rest, which later passes take; a companion's status
// report among them is served and answered.
TEST_F(LocalMessagesTest, SilentAndSlowPeersDoNotHoldAPass)
{
    CLocalMessageServer server;
    ASSERT_EQ(server.Listen("TevrinFrameClass"), CLocalMessageServer::EListen::Listening);
    std::vector<std::unique_ptr<CRawPeer>> silent;
    for (int i = 0; i < 4; ++i) {
        silent.push_back(std::make_unique<CRawPeer>("TevrinFrameClass"));
        ASSERT_TRUE(silent.back()->Connected());
    }
    CRawPeer slow("TevrinFrameClass");
    ASSERT_TRUE(slow.Connected());
    ASSERT_TRUE(slow.Send(Header(kLocalMessageFlashWriter, 5)));

    // The pass returns before the slow peer sends the rest of its message: it never waited for it.
    EXPECT_TRUE(server.ReadPending().empty());
    ASSERT_TRUE(slow.Send(Bytes("Start"))) << "the reader hung up on a peer whose message was not late";

    // Peers that connect and hang up without a word, again and again, while a status report comes.
    std::atomic<bool> stop{false};
    std::thread reconnecting([&] {
        while (!stop) {
            CRawPeer again("TevrinFrameClass");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    uint32_t answer = 0;
    std::string error;
    std::thread reporter([&] {
        const std::vector<uint8_t> text = {'E', 0, 'n', 0, 'd', 0};
        EXPECT_TRUE(
            SendLocalRequest("TevrinFrameClass", kLocalMessageModuleMaker, text, 5000, &answer, &error))
            << error;
    });
    std::vector<SLocalMessage> served;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (served.size() < 2 && std::chrono::steady_clock::now() < end) {
        pollfd waiting{server.GetDescriptor(), POLLIN, 0};
        poll(&waiting, 1, 100);
        server.ServePending([&](const SLocalMessage& message) {
            served.push_back(message);
            return kLocalAnswerDone;
        });
    }
    reporter.join();
    stop = true;
    reconnecting.join();
    ASSERT_EQ(served.size(), 2u);
    const auto slowMessage = std::find_if(served.begin(), served.end(), [](const SLocalMessage& m) {
        return m.dataId == kLocalMessageFlashWriter;
    });
    ASSERT_NE(slowMessage, served.end());
    EXPECT_EQ(slowMessage->bytes, Bytes("Start"));
    EXPECT_EQ(answer, kLocalAnswerDone);
}

}  // namespace
