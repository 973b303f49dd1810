#pragma once
// The bounded in-place reader that every parser of the debug information uses over section bytes
// already in memory: fixed-size values through the program file's byte-order decoders, strings and
// blocks as pointers into the data, LEB128 numbers and target addresses of 1, 2 or 4 bytes. Every
// read that would pass the end of the window throws CError 9.

#include "foundation/ByteOrder.h"
#include "foundation/Error.h"

#include <cstdint>

class CMemoryReader {
public:
    using AddressReader = uint32_t (CMemoryReader::*)();

    CMemoryReader() = default;
    CMemoryReader(const SByteOrderDecoders& decoders, const uint8_t* data, uint32_t size)
        : decode16(decoders.decode16),
          decode32(decoders.decode32),
          decode64(decoders.decode64),
          data(data),
          size(size)
    {
    }
    // A reader over another window with the decoders (and address reader) of an existing reader.
    CMemoryReader(const CMemoryReader& decodersOf, const uint8_t* data, uint32_t size)
        : decode16(decodersOf.decode16),
          decode32(decodersOf.decode32),
          decode64(decodersOf.decode64),
          data(data),
          size(size),
          addressReader(decodersOf.addressReader)
    {
    }

    SByteOrderDecoders GetDecoders() const { return {decode16, decode32, decode64}; }

    uint8_t ReadByte();
    uint16_t ReadUInt16();
    uint32_t ReadUInt32();
    uint64_t ReadUInt64();
    // The NUL-terminated string at the position; the position moves past its NUL. A string
    // without a NUL before the end of the window throws, leaving the position at the end.
    const char* ReadString();
    const uint8_t* GetPointer() const;
    bool HasBytes(uint32_t n) const { return position < size && size - position >= n; }
    const uint8_t* Take(uint32_t n);

    // Most numbers of the debug information (abbreviation codes, attributes, forms) fit in one
    // byte: those are read here, the others by the general reader.
    uint32_t ReadULEB128()
    {
        if (position < size && data[position] < 0x80)
            return data[position++];
        return ReadULEB128Groups();
    }
    int32_t ReadSLEB128();
    uint64_t ReadULEB128_64();
    int64_t ReadSLEB128_64();

    uint32_t ReadAddress8() { return ReadByte(); }
    uint32_t ReadAddress16() { return ReadUInt16(); }
    uint32_t ReadAddress32() { return ReadUInt32(); }
    // Installs the address reader for addresses of 1, 2 or 4 bytes; any other size throws 9.
    void SelectAddressReader(uint32_t addressSize);
    // 1, 2 or 4 according to the installed address reader, 0 when none is installed.
    uint32_t GetAddressSize() const;
    // One target address through the installed reader (9 when none is installed).
    uint32_t ReadAddress();

    const uint8_t* GetData() const { return data; }
    uint32_t GetSize() const { return size; }
    uint32_t GetPosition() const { return position; }
    void SetPosition(uint32_t newPosition) { position = newPosition; }
    bool AtEnd() const { return position >= size; }
    uint32_t GetRemaining() const { return position < size ? size - position : 0; }

protected:
    Decode16Function decode16 = nullptr;
    Decode32Function decode32 = nullptr;
    Decode64Function decode64 = nullptr;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t position = 0;
    AddressReader addressReader = nullptr;

private:
    uint32_t ReadULEB128Groups();
    uint64_t ReadLEB128Bits(uint32_t width, bool& negative, uint32_t& shift);
};
