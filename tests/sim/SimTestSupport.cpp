/*
 * Creates the simulators the tests run on and reads memory and registers through WithTarget, each
 * lambda copying its result into a local that is then returned, so no probe request is involved.
 */
#include "SimTestSupport.h"

std::unique_ptr<CProbeSimulator> MakeSimulator(const std::string& board)
{
    std::string error;
    auto sim = CProbeSimulator::Create(board, error);
    // Records a non-fatal failure and still returns null.
    if (!sim)
        ADD_FAILURE() << error;
    return sim;
}

uint32_t BigEndian32(const Bytes& bytes, size_t offset)
{
    // A reply that is too short gives a marker value instead of a read past the end.
    if (bytes.size() < offset + 4)
        return 0xDEADBEEF;
    return uint32_t(bytes[offset]) << 24 | uint32_t(bytes[offset + 1]) << 16 |
        uint32_t(bytes[offset + 2]) << 8 | bytes[offset + 3];
}

uint32_t CPipeProbe::MemoryValue(uint32_t address, unsigned size)
{
    uint32_t value = 0;
    sim->WithTarget([&](CSimTarget& target) { value = target.Memory().ReadValue(address, size); });
    return value;
}

Bytes CPipeProbe::MemoryBytes(uint32_t address, size_t count)
{
    Bytes bytes;
    sim->WithTarget([&](CSimTarget& target) { bytes = target.Memory().Dump(address, count); });
    return bytes;
}

SShRegisters CPipeProbe::Registers(int core)
{
    SShRegisters regs;
    sim->WithTarget([&](CSimTarget& target) { regs = target.Core(core).Regs(); });
    return regs;
}
