#pragma once
// Turning an edited watch value into a store to the target: one parse-and-store function per
// value kind and size, the range test and merge of bit fields, the 64-bit read and write of a
// watch location, and the change notices that make every pane read the target again.
//
// Toolkit-free. The target is reached through IWatchTarget; ProbeWatchTarget() is the probe link
// with the execution control's link bracket and notices.

#include "debuginfo/DebugValue.h"
#include "foundation/Error.h"
#include "views/watch/core/WatchItems.h"

#include <cstdint>

class IWatchTarget {
public:
    virtual ~IWatchTarget() = default;
    // The link bracket around one store (AcquireLink ... ReleaseLink).
    virtual void AcquireLink() { }
    virtual void ReleaseLink() { }
    // The store failed: the link is left as the panes leave it after an error (parked).
    virtual void LinkFailed() { }

    virtual uint8_t ReadMemoryByte(uint32_t address) = 0;
    virtual uint16_t ReadMemoryWord(uint32_t address) = 0;
    virtual uint32_t ReadMemoryLong(uint32_t address) = 0;
    virtual uint64_t ReadMemoryQuad(uint32_t address) = 0;
    // Each write is flushed to the target at once.
    virtual void WriteMemoryByte(uint32_t address, uint8_t value) = 0;
    virtual void WriteMemoryWord(uint32_t address, uint16_t value) = 0;
    virtual void WriteMemoryLong(uint32_t address, uint32_t value) = 0;
    virtual void WriteMemoryFloat(uint32_t address, uint32_t bits) = 0;
    virtual void WriteMemoryDouble(uint32_t address, uint64_t bits) = 0;
    virtual void WriteMemoryQuad(uint32_t address, uint64_t value) = 0;
    // Register indexes of the target register model: the 32-bit list, or the 64-bit list.
    virtual uint32_t ReadRegister(uint32_t index) = 0;
    virtual void WriteRegister(uint32_t index, uint32_t value) = 0;
    virtual uint64_t ReadRegister64(uint32_t index) = 0;
    virtual void WriteRegister64(uint32_t index, uint32_t low, uint32_t high) = 0;

    virtual void NotifyRegisterWritten(bool is64, int index) = 0;
    virtual void NotifyMemoryWritten(uint32_t address, uint32_t length) = 0;
};

// The probe link's memory and registers; the execution control's bracket and notices.
IWatchTarget& ProbeWatchTarget();

// 64 bits at a location (the pair types: high half at the first place); 0 where there is none.
uint64_t ReadWatchLocation64(IWatchTarget& target, const SWatchLocation& where);
// Writes 64 bits; a location with no place to write raises CError (Not Supported).
void WriteWatchLocation64(IWatchTarget& target, const SWatchLocation& where, uint32_t low, uint32_t high);

// A store function: false when the text does not parse or does not fit the bit field; a location
// that gives the value nothing to be written to raises CError (Not Supported) rather than
// reporting a store that did not happen.
using WatchStoreFunction = bool (*)(IWatchTarget& target, const SWatchLocation& where, const char* text);

bool StoreInt8Text(IWatchTarget& target, const SWatchLocation& where, const char* text);
bool StoreInt16Text(IWatchTarget& target, const SWatchLocation& where, const char* text);
bool StoreInt32Text(IWatchTarget& target, const SWatchLocation& where, const char* text);
bool StoreInt64Text(IWatchTarget& target, const SWatchLocation& where, const char* text);
bool StoreUInt8Text(IWatchTarget& target, const SWatchLocation& where, const char* text);
bool StoreUInt16Text(IWatchTarget& target, const SWatchLocation& where, const char* text);
bool StoreUInt32Text(IWatchTarget& target, const SWatchLocation& where, const char* text);
bool StoreUInt64Text(IWatchTarget& target, const SWatchLocation& where, const char* text);
bool StoreFloatText(IWatchTarget& target, const SWatchLocation& where, const char* text);
bool StoreDoubleText(IWatchTarget& target, const SWatchLocation& where, const char* text);

// The function for a value's kind and size code; null where the value cannot be stored
// (aggregates, 8-, 16- and 64-bit pointers, 8- and 16-bit floating values).
WatchStoreFunction FindWatchStoreFunction(uint8_t kind, uint8_t sizeCode);

enum class EWatchStore {
    Stored,   // written, and the change notices sent
    Refused,  // the text does not parse or does not fit: "Illegal Value Expression"
    Failed,   // a CError (in error): target access, or nothing to store to
};

// Parses the text for the value's kind and size and stores it inside one link bracket, then sends
// the notices of the location. After a CError the link stays held, as after every failed bracket,
// until the error report releases it.
EWatchStore StoreWatchValue(IWatchTarget& target, const DebugValue& value, const SWatchLocation& where,
                            const char* text, CError& error);
