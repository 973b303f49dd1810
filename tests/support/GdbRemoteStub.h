#pragma once
// gdb as the oracle of a stop of the simulated probe: a minimal gdb remote-protocol server over
// the simulator's core 0 (general registers, PC, PR, GBR, VBR, MACH, MACL, SR and memory), so
// that gdb-multiarch can attach to the very stop the debugger shows and print a variable. Memory
// that gdb writes ("set var") goes into an overlay, not into the simulated target, and reads see
// the overlay first: gdb works on its own copy of the stop, and a test can compare the bytes gdb
// wrote with the bytes the debugger writes to the target.
// It serves one connection on 127.0.0.1 in a thread of its own; the target must stay stopped.

#include "sim/ProbeSimulator.h"
#include "sim/SimTarget.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class CGdbRemoteStub {
public:
    CGdbRemoteStub(CProbeSimulator& simulator, bool bigEndian)
        : m_simulator(simulator),
          m_bigEndian(bigEndian)
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listener, 1);
        socklen_t length = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~CGdbRemoteStub()
    {
        shutdown(m_listener, SHUT_RDWR);
        close(m_listener);
        if (m_thread.joinable())
            m_thread.join();
    }
    uint16_t Port() const { return m_port; }
    // The bytes gdb wrote, by address.
    std::map<uint32_t, uint8_t> Written() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_overlay;
    }

private:
    void Serve()
    {
        const int fd = accept(m_listener, nullptr, nullptr);
        if (fd < 0)
            return;
        std::string packet;
        char ch;
        bool inPacket = false;
        int checksumLeft = -1;
        while (read(fd, &ch, 1) == 1) {
            if (checksumLeft > 0) {
                if (--checksumLeft == 0) {
                    checksumLeft = -1;
                    (void)!write(fd, "+", 1);
                    bool stop = false;
                    Reply(fd, Answer(packet, stop));
                    if (stop)
                        break;
                }
                continue;
            }
            if (ch == '$') {
                inPacket = true;
                packet.clear();
            } else if (inPacket && ch == '#') {
                inPacket = false;
                checksumLeft = 2;
            } else if (inPacket) {
                packet += ch;
            }
        }
        close(fd);
    }

    static void Reply(int fd, const std::string& body)
    {
        unsigned sum = 0;
        for (const char c : body)
            sum += static_cast<unsigned char>(c);
        char tail[4];
        std::snprintf(tail, sizeof tail, "#%02x", sum & 0xFF);
        const std::string text = "$" + body + tail;
        (void)!write(fd, text.data(), text.size());
    }

    std::string Hex32(uint32_t value) const
    {
        char text[9];
        if (!m_bigEndian)
            value = __builtin_bswap32(value);
        std::snprintf(text, sizeof text, "%08x", value);
        return text;
    }

    std::string Answer(const std::string& packet, bool& stop)
    {
        if (packet.rfind("qSupported", 0) == 0)
            return "PacketSize=4000";
        if (packet == "?")
            return "S05";
        if (packet == "qAttached")
            return "1";
        if (packet[0] == 'H')
            return "OK";
        if (packet == "k" || packet[0] == 'D' || packet.rfind("vKill", 0) == 0) {
            stop = true;
            return "OK";
        }
        if (packet == "g") {
            std::string text;
            m_simulator.WithTarget([&](CSimTarget& target) {
                CShCpu& cpu = target.Core(0);
                for (unsigned n = 0; n < 16; ++n)
                    text += Hex32(cpu.R(n));
                const SShRegisters& r = cpu.Regs();
                for (const uint32_t value : {r.pc, r.pr, r.gbr, r.vbr, r.mach, r.macl, r.sr})
                    text += Hex32(value);
            });
            return text;
        }
        if (packet[0] == 'm') {
            unsigned address = 0, length = 0;
            if (std::sscanf(packet.c_str() + 1, "%x,%x", &address, &length) != 2)
                return "E01";
            std::string text;
            bool ok = true;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_simulator.WithTarget([&](CSimTarget& target) {
                for (unsigned i = 0; i < length && ok; ++i) {
                    uint8_t byte = 0;
                    const auto written = m_overlay.find(address + i);
                    if (written != m_overlay.end())
                        byte = written->second;
                    else
                        ok = target.Memory().ReadByte(address + i, byte);
                    char hex[3];
                    std::snprintf(hex, sizeof hex, "%02x", byte);
                    text += hex;
                }
            });
            return ok ? text : "E01";
        }
        if (packet[0] == 'M') {
            unsigned address = 0, length = 0;
            const size_t colon = packet.find(':');
            if (colon == std::string::npos ||
                std::sscanf(packet.c_str() + 1, "%x,%x", &address, &length) != 2 ||
                packet.size() - colon - 1 != 2 * length)
                return "E01";
            std::lock_guard<std::mutex> lock(m_mutex);
            for (unsigned i = 0; i < length; ++i)
                m_overlay[address + i] =
                    static_cast<uint8_t>(std::stoul(packet.substr(colon + 1 + 2 * i, 2), nullptr, 16));
            return "OK";
        }
        return "";
    }

    CProbeSimulator& m_simulator;
    bool m_bigEndian;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::map<uint32_t, uint8_t> m_overlay;
};
