#pragma once
// A target that is nothing but data: memory as a map of bytes in the target's byte order, and a
// table of named 32-bit registers. Tests put it behind the target-memory and register interfaces
// to run code that reads the target with no probe, link or simulator.

#include "foundation/Error.h"
#include "foundation/TargetMemoryInterface.h"
#include "foundation/TargetRegisterInterface.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CPlainTargetMemory : public ITargetMemory {
public:
    explicit CPlainTargetMemory(bool bigEndian) : bigEndian(bigEndian) { }

    void Load(uint32_t address, const uint8_t* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            bytes[address + static_cast<uint32_t>(i)] = data[i];
    }

    // Bytes never loaded read as 0. Single-value reads are counted in reads.
    uint64_t Read(uint32_t address, uint32_t size) override
    {
        CheckSize(size);
        ++reads;
        return Decode(address, size);
    }
    uint64_t Decode(uint32_t address, uint32_t size) const
    {
        uint64_t value = 0;
        for (uint32_t i = 0; i < size; ++i) {
            const auto found = bytes.find(address + i);
            const uint64_t byte = found == bytes.end() ? 0 : found->second;
            value |= byte << (bigEndian ? 8 * (size - 1 - i) : 8 * i);
        }
        return value;
    }
    void Write(uint32_t address, uint32_t size, uint64_t value) override
    {
        CheckSize(size);
        for (uint32_t i = 0; i < size; ++i)
            bytes[address + i] = static_cast<uint8_t>(value >> (bigEndian ? 8 * (size - 1 - i) : 8 * i));
    }
    // Units of 8 bytes travel as two longs, each most significant byte first.
    void ReadBlock(void* buffer, uint32_t address, uint32_t count, uint32_t unitSize, uint32_t) override
    {
        CheckSize(unitSize);
        const uint32_t wireUnit = unitSize == 8 ? 4 : unitSize;
        auto* out = static_cast<uint8_t*>(buffer);
        for (uint32_t i = 0; i < count * (unitSize / wireUnit); ++i) {
            const uint64_t value = Decode(address + i * wireUnit, wireUnit);
            for (uint32_t b = 0; b < wireUnit; ++b)
                *out++ = static_cast<uint8_t>(value >> (8 * (wireUnit - 1 - b)));
        }
    }
    void WriteBlock(const void* buffer, uint32_t address, uint32_t count, uint32_t unitSize,
                    uint32_t) override
    {
        CheckSize(unitSize);
        const uint32_t wireUnit = unitSize == 8 ? 4 : unitSize;
        const auto* in = static_cast<const uint8_t*>(buffer);
        for (uint32_t i = 0; i < count * (unitSize / wireUnit); ++i) {
            uint64_t value = 0;
            for (uint32_t b = 0; b < wireUnit; ++b)
                value = value << 8 | *in++;
            Write(address + i * wireUnit, wireUnit, value);
        }
    }
    void Flush() override { }
    bool IsBigEndian() const override { return bigEndian; }

    std::map<uint32_t, uint8_t> bytes;
    int reads = 0;

private:
    static void CheckSize(uint32_t size)
    {
        if (size != 1 && size != 2 && size != 4 && size != 8)
            throw CError(ERR_NOT_SUPPORTED);
    }

    bool bigEndian;
};

// Named 32-bit registers in the order they were added; no 64-bit registers.
class CPlainTargetRegisters : public ITargetRegisters {
public:
    void Set(const std::string& name, uint32_t value)
    {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) {
                values[i] = value;
                return;
            }
        names.push_back(name);
        values.push_back(value);
    }

    int32_t FindRegister(const char* name, uint32_t length, uint32_t size) override
    {
        if (size != 4)
            return -1;
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == std::string(name, length))
                return static_cast<int32_t>(i);
        return -1;
    }
    const char* GetRegisterName(uint32_t index, uint32_t size) override
    {
        return size == 4 && index < names.size() ? names[index].c_str() : "Unknown";
    }
    uint64_t ReadRegister(uint32_t index, uint32_t size) override
    {
        if (size != 4 || index >= values.size())
            throw CError(ERR_INITIAL_FILE_PARAMETER);  // as the register model for a register it lacks
        return values[index];
    }

    std::vector<std::string> names;
    std::vector<uint32_t> values;
};
