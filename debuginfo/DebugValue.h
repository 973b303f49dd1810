#pragma once
// The typed value that the watch, variable, register and memory displays show: whether a value
// exists at all, its kind, its size and up to 64 bits, with its text rendering through a fixed
// table of formats, and the printable-character table of the memory dumps.

#include <cstdint>
#include <string>

class DebugValue {
public:
    enum : uint8_t {
        STATE_VALID = 0,
        STATE_NOT_IN_SCOPE = 1,
        STATE_NOT_AVAILABLE = 2,
        STATE_INVALID_ADDRESS = 4
    };
    enum : uint8_t {
        KIND_AGGREGATE = 0,
        KIND_POINTER = 1,
        KIND_SIGNED = 2,
        KIND_UNSIGNED = 3,
        KIND_FLOAT = 4
    };

    DebugValue() = default;
    void Clear() { *this = DebugValue(); }

    uint8_t GetState() const { return state; }
    uint8_t GetKind() const { return kind; }
    uint8_t GetSizeCode() const { return sizeCode; }
    uint64_t GetValue() const { return value; }
    uint32_t GetByteSize() const { return 1u << sizeCode; }
    uint32_t GetBitSize() const { return 8u << sizeCode; }

    // The setters set kind, size and value; the state stays (callers start from a cleared value).
    void SetPointer(uint32_t address) { Set(KIND_POINTER, 2, address); }
    void SetInt8(bool isSigned, uint8_t v) { Set(isSigned ? KIND_SIGNED : KIND_UNSIGNED, 0, v); }
    void SetInt16(bool isSigned, uint16_t v) { Set(isSigned ? KIND_SIGNED : KIND_UNSIGNED, 1, v); }
    void SetInt32(bool isSigned, uint32_t v) { Set(isSigned ? KIND_SIGNED : KIND_UNSIGNED, 2, v); }
    void SetInt64(bool isSigned, uint32_t low, uint32_t high)
    {
        Set(isSigned ? KIND_SIGNED : KIND_UNSIGNED, 3, (uint64_t{high} << 32) | low);
    }
    void SetInt64(bool isSigned, uint64_t v) { Set(isSigned ? KIND_SIGNED : KIND_UNSIGNED, 3, v); }
    void SetFloat(uint32_t bits) { Set(KIND_FLOAT, 2, bits); }
    void SetDouble(uint32_t low, uint32_t high) { Set(KIND_FLOAT, 3, (uint64_t{high} << 32) | low); }
    void SetDouble(uint64_t bits) { Set(KIND_FLOAT, 3, bits); }
    void SetAggregate(uint32_t byteCount) { Set(KIND_AGGREGATE, 2, byteCount); }
    // A value that cannot be shown: the state, and the kind back to aggregate.
    void SetState(uint8_t newState)
    {
        state = newState;
        kind = KIND_AGGREGATE;
    }
    // Takes the other's state; its kind, size and value only when it is valid.
    void Assign(const DebugValue& other);

    // The value's text (see the free function).
    void FormatDebugValue(std::string* out, bool hexadecimal, const char* name) const;

private:
    void Set(uint8_t newKind, uint8_t newSizeCode, uint64_t newValue)
    {
        kind = newKind;
        sizeCode = newSizeCode;
        value = newValue;
    }

    uint8_t state = STATE_VALID;
    uint8_t kind = KIND_AGGREGATE;
    uint8_t sizeCode = 0;
    uint64_t value = 0;
};

// A valid value: its text by kind and size in decimal or hexadecimal, followed by " 'name'" when
// a name is given (a value whose kind and size have no format leaves out unchanged). Any other
// state: the state's text. Numbers are written the same in every locale.
void FormatDebugValue(const DebugValue& value, std::string& out, bool hexadecimal, const char* annotation);

// The one-character text for a byte of a memory dump: the byte itself when it is printable
// (0x20 to 0x7E), else ".".
const char* GetPrintableChar(uint8_t byte);
// Fills the table; it also fills itself on first use.
void BuildPrintableCharTable();
