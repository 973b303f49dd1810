#pragma once
// Runs the probe link over the simulated probe's in-process byte pipe: installs a transport whose
// writes feed the simulator and whose reads take its replies, with the TCP transport's kind and
// read error, so that client code runs unchanged against the simulated target.

#include "foundation/Error.h"
#include "probe/Transport.h"
#include "sim/ProbeSimulator.h"

#include <algorithm>
#include <vector>

inline CProbeSimulator*& PipeTransportSimulator()
{
    static CProbeSimulator* simulator = nullptr;
    return simulator;
}

inline void InstallSimulatorPipeTransport(CProbeSimulator& target)
{
    PipeTransportSimulator() = &target;
    ProbeTransport.Open = [] {};
    ProbeTransport.Close = [] {};
    ProbeTransport.IsOpen = [] { return true; };
    ProbeTransport.Write = [](const uint8_t* data, uint32_t count) -> uint32_t {
        PipeTransportSimulator()->PipeWrite(data, count);
        return count;
    };
    ProbeTransport.ReadAvailable = [](uint8_t* buffer, uint32_t maximum) -> uint32_t {
        const std::vector<uint8_t> bytes = PipeTransportSimulator()->PipeRead(maximum, 0);
        std::copy(bytes.begin(), bytes.end(), buffer);
        return static_cast<uint32_t>(bytes.size());
    };
    ProbeTransport.WaitReadable = [](uint32_t timeoutMs) {
        return PipeTransportSimulator()->PipeWaitReadable(static_cast<int>(timeoutMs));
    };
    ProbeTransport.ReadExact = [](uint8_t* buffer, uint32_t count, uint32_t timeoutMs) {
        const std::vector<uint8_t> bytes =
            PipeTransportSimulator()->PipeReadExact(count, static_cast<int>(timeoutMs));
        if (bytes.size() < count)
            throw CError(ERR_ETHER_RECEIVE);
        std::copy(bytes.begin(), bytes.end(), buffer);
    };
    ProbeTransport.ReadPending = ProbeTransport.ReadExact;
    ProbeTransport.Purge = [] {};
    ProbeTransport.kind = ETransportKind::Ether;
}
