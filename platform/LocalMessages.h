#pragma once
// Messages between the debugger and its companion programs on one machine, in place of window
// messages between programs: each receiving window class listens on a Unix-domain socket named
// after the class, in a folder only the user can enter. A message is a data id and its bytes; a
// connection carries one message. Both ends check that the peer runs as the same user.
//
// The folder is $XDG_RUNTIME_DIR/tevrin when the runtime folder is set, else /tmp/tevrin-<uid>;
// it is created with mode 0700 and refused when it is a link, belongs to another user or is open
// to others.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Data ids of the messages the programs exchange.
constexpr uint32_t kLocalMessageActivate = 0;        // a second copy asks the first to come forward
constexpr uint32_t kLocalMessageFlashWriter = 6024;  // the flash writer's status text, 8-bit
constexpr uint32_t kLocalMessageModuleMaker = 6124;  // the module-file maker's status text, UTF-16

// The longest message body accepted.
constexpr uint32_t kLocalMessageMaxBytes = 64 * 1024;

// The answer to a request: the receiver acted on the message (or read it), or left it alone.
constexpr uint32_t kLocalAnswerDone = 1;
constexpr uint32_t kLocalAnswerIgnored = 0;
// How long a companion waits for the debugger to act on its report.
constexpr int kLocalRequestTimeoutMilliseconds = 10000;

struct SLocalMessage {
    uint32_t dataId = 0;
    std::vector<uint8_t> bytes;
};

// The user's socket folder, created when missing; empty (with the reason in error) when it
// cannot be had safely.
std::string GetUserSocketFolder(std::string* error = nullptr);
// The folder in which the debugger leaves the hand-over files of its companion programs:
// $TMPDIR (else /tmp) + "/tevrin-handover-<uid>", created when missing with the same safety checks
// as the socket folder. Ends with '/'; empty (with the reason in error) when it cannot be had.
std::string GetUserHandOverFolder(std::string* error = nullptr);
// The socket path of a window class in that folder; empty when the folder cannot be had or the
// class name is not a plain name.
std::string GetWindowClassSocketPath(const std::string& windowClass, std::string* error = nullptr);

// The listening end of one window class.
class CLocalMessageServer {
public:
    CLocalMessageServer() = default;
    ~CLocalMessageServer();
    CLocalMessageServer(const CLocalMessageServer&) = delete;
    CLocalMessageServer& operator=(const CLocalMessageServer&) = delete;

    enum class EListen { Listening, AlreadyRunning, Failed };
    // Binds the class's socket. AlreadyRunning when a live listener holds it; a socket file left
    // by a program that ended without removing it (nobody accepts) is replaced.
    EListen Listen(const std::string& windowClass, std::string* error = nullptr);
    // A descriptor that is readable when there is work for ReadPending or ServePending: a
    // connection waits, bytes of an accepted one have come, or one has run past its deadline (-1
    // when not listening).
    int GetDescriptor() const { return m_events; }
    // One bounded pass, which never waits for a peer: accepts the connections that wait (at most
    // kAcceptsPerPass), takes the bytes that have come on each open one, and returns the messages
    // now complete, in the order they completed. A message may come in pieces over several passes
    // until its deadline (kMessageDeadlineMilliseconds after the connection was accepted); foreign,
    // malformed, late or hung-up ones are dropped.
    std::vector<SLocalMessage> ReadPending();
    // The same, but each message goes to the handler while its sender still waits on the
    // connection; the handler's answer is written back before the connection is closed, so that
    // a sender of SendLocalRequest knows the message has been acted on.
    void ServePending(const std::function<uint32_t(const SLocalMessage&)>& handler);
    // Stops listening and removes the socket file.
    void Close();

    // How many connections one pass accepts: the rest wait for the next pass, so that peers that
    // connect without end cannot keep the user-interface thread in one pass.
    static constexpr int kAcceptsPerPass = 16;
    // How long a message may take to arrive whole, from its connection's accept.
    static constexpr int kMessageDeadlineMilliseconds = 500;
    // How many accepted connections may wait for their bytes at once; beyond it the oldest goes.
    static constexpr size_t kMostOpenConnections = 64;

private:
    // An accepted connection whose message has not come whole yet.
    struct SOpenConnection {
        int fd = -1;
        int64_t deadlineMs = 0;
        std::vector<uint8_t> received;
    };
    struct SCompleteMessage {
        int fd = -1;
        SLocalMessage message;
    };

    // One pass (see ReadPending); a complete message of a same-user peer goes to onMessage while
    // its connection is still open.
    void AcceptPending(const std::function<void(int connection, const SLocalMessage&)>& onMessage);
    void DropLateConnections(int64_t nowMs);
    void AcceptWaitingConnections(int64_t nowMs);
    // Takes what has come on every open connection, without waiting; the connections whose message
    // is complete leave the open ones and are returned.
    std::vector<SCompleteMessage> TakeCompleteMessages();
    // Sets the deadline timer to the earliest deadline of the open connections.
    void ArmDeadlineTimer();
    void DropConnection(size_t index);

    int m_listener = -1;
    int m_events = -1;  // readiness of the listener, the open connections and the deadline timer
    int m_deadlineTimer = -1;
    std::vector<SOpenConnection> m_open;
    std::string m_path;
};

// Sends one message to the listener of the window class; false when nobody listens there, the
// listener runs as another user, or the message could not be written whole.
bool SendLocalMessage(const std::string& windowClass, uint32_t dataId, const std::vector<uint8_t>& bytes);
// Sends one message and waits at most timeoutMs for the listener's answer (ServePending), which
// goes into answer. False with the reason in error when nobody listens there, the listener runs as
// another user, the message could not be written, the listener hung up without answering, or no
// answer came in time.
bool SendLocalRequest(const std::string& windowClass, uint32_t dataId, const std::vector<uint8_t>& bytes,
                      int timeoutMs, uint32_t* answer, std::string* error = nullptr);
