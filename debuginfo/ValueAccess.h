#pragma once
// How the debug entries read the values they report: scalars at a location of the selected frame
// (a target register or memory), the prefetch of array elements, and the offset of a member in
// its object. The call-stack engine installs the implementation that reads the target through its
// cache; without one every read gives 0 and nothing is prefetched.

#include "debuginfo/AttributeReader.h"
#include "debuginfo/DebugObject.h"

#include <cstdint>

class IValueAccess {
public:
    virtual ~IValueAccess() = default;

    // Each reader takes a register location from the selected frame and a memory location through
    // the target cache; it may report SetRegisterLocation or SetState (4, invalid address) to the
    // context's mediator itself.
    virtual uint8_t ReadValue8(SValueContext* context) = 0;
    virtual uint16_t ReadValue16(SValueContext* context) = 0;
    virtual uint32_t ReadValue32(SValueContext* context) = 0;
    virtual uint64_t ReadValue64(SValueContext* context) = 0;
    // Reads count elements of elementSize bytes at the address into the cache at once.
    virtual void FillTargetCache(uint32_t address, uint32_t elementSize, uint32_t count) = 0;
    virtual void ClearTargetCache() = 0;
    // The address of a member: the DW_AT_data_member_location expression run with the object
    // address pushed first; 0 after an error.
    virtual uint32_t EvaluateDataMemberLocation(uint32_t objectAddress,
                                                const SLocationAttribute& expression) = 0;
};

// Installs the value access (null: none); returns the previous one.
IValueAccess* SetValueAccess(IValueAccess* access);
IValueAccess* GetValueAccess();

uint8_t ReadValue8(SValueContext* context);
uint16_t ReadValue16(SValueContext* context);
uint32_t ReadValue32(SValueContext* context);
uint64_t ReadValue64(SValueContext* context);
void FillTargetCache(uint32_t address, uint32_t elementSize, uint32_t count);
void ClearTargetCache();
uint32_t EvaluateDataMemberLocation(uint32_t objectAddress, const SLocationAttribute& expression);
