// A stand-in for a companion program, started by the debugger in the tests: it writes the
// arguments it got, one per line, into the file named by TEVRIN_STANDIN_RECORD, then follows the
// comma-separated steps of TEVRIN_STANDIN_SCRIPT:
//   wait           waits (at most 20 s) until the file "<record>.go<n>" exists, n counting from 1
//   maker:<word>   sends <word> as the module-file maker does (data id 6124, UTF-16)
//   foreign:<word> sends <word> as the flash writer does, but as another user (needs root): the
//                  process keeps its rights to reach the socket and connects with user id 65534
//   <word>         sends <word> as the flash writer does (data id 6024, 8-bit, with its NUL)
//   request:<word> the same, waiting (at most 10 s) for the debugger to act on it; appends
//                  "answer <word> <n>" or "no answer <word>: <reason>" to the record
//   cwd            appends "cwd <the folder it runs in>"
//   open:<name>    appends "opened <name>" when the file opens as named, else "cannot open <name>"
//   probe          opens the simulated probe at TEVRIN_STANDIN_PROBE_PORT at once and asks it to
//                  identify itself; appends "probe answered" when it replies within 1 s (the probe
//                  is free), else "probe busy"
// Each step that sent something appends "sent <step>" to the record. The window class comes from
// the first argument ("-AUTO:<class>").

#include "modulemaker/ModuleMaker.h"
#include "platform/LocalMessages.h"
#include "support/TimeScale.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <linux/securebits.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

bool SendAsOtherUser(const std::string& windowClass, const std::string& word)
{
    const std::string path = GetWindowClassSocketPath(windowClass);
    if (path.empty() || path.size() >= sizeof(sockaddr_un::sun_path))
        return false;
    // Keep the capabilities across the change of user, so that the private folder can still be
    // entered: the connection then carries the other user's identity.
    if (prctl(PR_SET_SECUREBITS, SECBIT_NO_SETUID_FIXUP) != 0 || seteuid(65534) != 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const timeval patience{10, 0};
    if (fd >= 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    bool sent = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (sent) {
        std::vector<uint8_t> wire(8);
        const uint32_t id = kLocalMessageFlashWriter, length = static_cast<uint32_t>(word.size() + 1);
        for (int i = 0; i < 4; ++i) {
            wire[i] = static_cast<uint8_t>(id >> (8 * i));
            wire[4 + i] = static_cast<uint8_t>(length >> (8 * i));
        }
        wire.insert(wire.end(), word.begin(), word.end());
        wire.push_back(0);
        sent = write(fd, wire.data(), wire.size()) == static_cast<ssize_t>(wire.size());
        // Stay connected until the listener has read it and hung up.
        char byte;
        while (sent && read(fd, &byte, 1) > 0) { }
    }
    if (fd >= 0)
        close(fd);
    return seteuid(0) == 0 && sent;
}

// Connects to the probe and sends "identify" (0xC0); true when "LK" comes back within a second.
bool ProbeAnswers(const char* portText)
{
    if (!portText)
        return false;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(std::atoi(portText)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool answered = false;
    const uint8_t identify = 0xC0;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        write(fd, &identify, 1) == 1) {
        uint8_t reply[4];
        size_t got = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1) * TestTimeScale();
        while (got < sizeof reply) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd waiting{fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&waiting, 1, static_cast<int>(left.count())) <= 0)
                break;
            const ssize_t n = read(fd, reply + got, sizeof reply - got);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        answered = got == sizeof reply && reply[0] == 'L' && reply[1] == 'K';
    }
    close(fd);
    return answered;
}

}  // namespace

int main(int argc, char* argv[])
{
    const char* recordPath = std::getenv("TEVRIN_STANDIN_RECORD");
    if (!recordPath || argc < 2)
        return 2;
    std::ofstream record(recordPath, std::ios::app);
    for (int i = 1; i < argc; ++i)
        record << argv[i] << '\n';
    record.flush();
    const std::string first = argv[1];
    const std::string windowClass = first.substr(first.find(':') + 1);

    const char* script = std::getenv("TEVRIN_STANDIN_SCRIPT");
    std::stringstream steps(script ? script : "");
    std::string step;
    int waits = 0;
    while (std::getline(steps, step, ',')) {
        bool sent = false;
        if (step == "wait") {
            const std::string go = std::string(recordPath) + ".go" + std::to_string(++waits);
            for (int i = 0; i < 2000 && !std::filesystem::exists(go); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (step == "cwd") {
            std::error_code error;
            record << "cwd " << std::filesystem::current_path(error).string() << '\n';
            record.flush();
            continue;
        }
        if (step.rfind("open:", 0) == 0) {
            const std::string name = step.substr(5);
            record << (std::ifstream(name).is_open() ? "opened " : "cannot open ") << name << '\n';
            record.flush();
            continue;
        }
        if (step == "probe") {
            record << (ProbeAnswers(std::getenv("TEVRIN_STANDIN_PROBE_PORT")) ? "probe answered"
                                                                              : "probe busy")
                   << '\n';
            record.flush();
            continue;
        }
        if (step.rfind("request:", 0) == 0) {
            const std::string word = step.substr(8);
            std::vector<uint8_t> bytes(word.begin(), word.end());
            bytes.push_back(0);
            uint32_t answer = 0;
            std::string error;
            if (SendLocalRequest(windowClass, kLocalMessageFlashWriter, bytes,
                                 kLocalRequestTimeoutMilliseconds, &answer, &error))
                record << "answer " << word << ' ' << answer << '\n';
            else
                record << "no answer " << word << ": " << error << '\n';
            record.flush();
            continue;
        }
        if (step.rfind("maker:", 0) == 0) {
            sent =
                SendLocalMessage(windowClass, kLocalMessageModuleMaker, EncodeStatusReport(step.substr(6)));
        } else if (step.rfind("foreign:", 0) == 0) {
            sent = SendAsOtherUser(windowClass, step.substr(8));
        } else {
            std::vector<uint8_t> bytes(step.begin(), step.end());
            bytes.push_back(0);
            sent = SendLocalMessage(windowClass, kLocalMessageFlashWriter, bytes);
        }
        if (sent)
            record << "sent " << step << '\n';
        record.flush();
    }
    return 0;
}
