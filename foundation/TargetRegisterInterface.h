#pragma once
// The target's registers as the layers above the probe read them: the CPU definition's list of
// 32-bit registers and its list of 64-bit registers, each indexed from 0 and found by name. The
// probe layer implements it over its register model; the call-stack engine reads registers only
// through it, and tests put a plain table behind it.

#include <cstdint>

class ITargetRegisters {
public:
    virtual ~ITargetRegisters() = default;

    // The index of the register named by the length characters of name in the list of registers
    // of size bytes (4 or 8); -1 when the target has no such register.
    virtual int32_t FindRegister(const char* name, uint32_t length, uint32_t size) = 0;
    // The name of register index of the list of size bytes.
    virtual const char* GetRegisterName(uint32_t index, uint32_t size) = 0;
    // The value of register index of the list of size bytes. Failures are CError.
    virtual uint64_t ReadRegister(uint32_t index, uint32_t size) = 0;
};
