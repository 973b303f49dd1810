#include "support/LoopbackPort.h"
#pragma once
// A one-connection TCP peer on 127.0.0.1 and an ephemeral port, running a script on its own
// thread once a client connects.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

class CScriptedPeer {
public:
    using Script = std::function<void(int connection)>;

    explicit CScriptedPeer(Script script)
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listener, 1);
        socklen_t size = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this, script = std::move(script)] {
            const int connection = accept(m_listener, nullptr, nullptr);
            if (connection < 0)
                return;
            script(connection);
            close(connection);
        });
    }

    ~CScriptedPeer()
    {
        shutdown(m_listener, SHUT_RDWR);
        Wait();
        close(m_listener);
    }

    // Waits until the script has run and the connection is closed.
    void Wait()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    uint16_t Port() const { return m_port; }

    // Reads exactly count bytes (fewer when the client goes away).
    static std::vector<uint8_t> Receive(int connection, size_t count)
    {
        std::vector<uint8_t> bytes(count);
        size_t got = 0;
        while (got < count) {
            const ssize_t n = recv(connection, bytes.data() + got, count - got, 0);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);
        return bytes;
    }

    static void Send(int connection, const std::vector<uint8_t>& bytes)
    {
        send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

private:
    int m_listener = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
};
