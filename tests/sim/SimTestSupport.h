#pragma once
// Helpers shared by the simulator's tests: a simulator on a built-in board driven through the
// byte pipe, and builders for request bytes.

#include "sim/ProbeSimulator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Request bytes built field by field, big-endian like the wire.
class CRequest {
public:
    CRequest() = default;
    CRequest(std::initializer_list<uint8_t> bytes) : m_bytes(bytes) { }
    CRequest& B(uint8_t v)
    {
        m_bytes.push_back(v);
        return *this;
    }
    CRequest& W(uint16_t v)
    {
        B(uint8_t(v >> 8));
        return B(uint8_t(v));
    }
    CRequest& L(uint32_t v)
    {
        W(uint16_t(v >> 16));
        return W(uint16_t(v));
    }
    CRequest& Raw(const Bytes& bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    const Bytes& bytes() const { return m_bytes; }
    operator const Bytes&() const { return m_bytes; }

private:
    Bytes m_bytes;
};

std::unique_ptr<CProbeSimulator> MakeSimulator(const std::string& board);
uint32_t BigEndian32(const Bytes& bytes, size_t offset = 0);

// A test fixture's probe: send bytes, read the reply.
class CPipeProbe {
public:
    explicit CPipeProbe(const std::string& board) : sim(MakeSimulator(board)) { }
    void Send(const Bytes& bytes) { sim->PipeWrite(bytes); }
    Bytes Receive(size_t count, int timeoutMs = 1000) { return sim->PipeReadExact(count, timeoutMs); }
    // Sends and reads exactly count reply bytes.
    Bytes Exchange(const Bytes& bytes, size_t count)
    {
        Send(bytes);
        return Receive(count);
    }
    // True when nothing more arrives within a short wait.
    bool Quiet(int waitMs = 30) { return sim->PipeRead(64, waitMs).empty(); }
    std::vector<SSimRequest> Log() const { return sim->RequestLog(); }
    uint32_t MemoryValue(uint32_t address, unsigned size);
    Bytes MemoryBytes(uint32_t address, size_t count);
    SShRegisters Registers(int core = 0);

    std::unique_ptr<CProbeSimulator> sim;
};
