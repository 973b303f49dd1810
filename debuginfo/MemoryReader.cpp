/*
 * Turns bytes of a fixed window into numbers, strings and addresses by moving one shared position
 * forward. Each read checks its bounds before it touches the data. A fixed-size read that fails
 * leaves the position where it was, while a failed string or multi-byte LEB128 read leaves it at
 * the end. The LEB128 variants share one group reader and differ in width and sign handling.
 * Target addresses go through a member pointer that has to be installed before the first
 * ReadAddress.
 */
#include "debuginfo/MemoryReader.h"

#include <cstring>

uint8_t CMemoryReader::ReadByte()
{
    if (position >= size)
        throw CError(ERR_BAD_DATA);
    return data[position++];
}

uint16_t CMemoryReader::ReadUInt16()
{
    if (!HasBytes(2))
        throw CError(ERR_BAD_DATA);
    const uint16_t value = decode16(data + position);
    position += 2;
    return value;
}

uint32_t CMemoryReader::ReadUInt32()
{
    if (!HasBytes(4))
        throw CError(ERR_BAD_DATA);
    const uint32_t value = decode32(data + position);
    position += 4;
    return value;
}

uint64_t CMemoryReader::ReadUInt64()
{
    if (!HasBytes(8))
        throw CError(ERR_BAD_DATA);
    const uint64_t value = decode64(data + position);
    position += 8;
    return value;
}

const char* CMemoryReader::ReadString()
{
    if (position >= size)
        throw CError(ERR_BAD_DATA);
    const uint8_t* start = data + position;
    const void* nul = std::memchr(start, 0, size - position);
    if (!nul) {
        position = size;
        throw CError(ERR_BAD_DATA);
    }
    position += static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - start) + 1;
    return reinterpret_cast<const char*>(start);
}

const uint8_t* CMemoryReader::GetPointer() const
{
    // At the end of the window there is no byte to point at, so this throws instead of returning a
    // one-past-the-end pointer.
    if (position >= size)
        throw CError(ERR_BAD_DATA);
    return data + position;
}

const uint8_t* CMemoryReader::Take(uint32_t n)
{
    // The first test keeps the subtraction from wrapping when SetPosition has moved past the end.
    // It also makes a zero-length take at the very end throw.
    if (position >= size || size - position < n)
        throw CError(ERR_BAD_DATA);
    const uint8_t* start = data + position;
    position += n;
    return start;
}

// Reads the groups of one LEB128 number. Groups beyond the result width are consumed but dropped,
// so that an over-long encoding neither shifts past the width nor stops the reader in the middle
// of a number.
uint64_t CMemoryReader::ReadLEB128Bits(uint32_t width, bool& negative, uint32_t& shift)
{
    uint64_t value = 0;
    shift = 0;
    uint8_t byte;
    do {
        byte = ReadByte();
        if (shift < width)
            value |= static_cast<uint64_t>(byte & 0x7F) << shift;
        shift += 7;
        if (shift > 1024)
            shift = 1024;  // keeps the counter bounded for absurdly long encodings
    } while (byte & 0x80);
    // Bit 6 of the last byte is the sign in signed encodings; unsigned callers ignore it.
    negative = (byte & 0x40) != 0;
    return value;
}

// Reached from ReadULEB128 when the first byte has its continuation bit set or the window is
// exhausted. The bytes 0x80 0x01 give 0 | 1 << 7 = 128.
uint32_t CMemoryReader::ReadULEB128Groups()
{
    bool negative;
    uint32_t shift;
    return static_cast<uint32_t>(ReadLEB128Bits(32, negative, shift));
}

uint64_t CMemoryReader::ReadULEB128_64()
{
    bool negative;
    uint32_t shift;
    return ReadLEB128Bits(64, negative, shift);
}

int32_t CMemoryReader::ReadSLEB128()
{
    bool negative;
    uint32_t shift;
    uint64_t value = ReadLEB128Bits(32, negative, shift) & 0xFFFFFFFFu;
    // Fills the bits above the last group with the sign: 0x7F is read as value 0x7F with shift 7,
    // and OR-ing ~0 << 7 gives -1. After five bytes shift is 35 and bit 31 already came from the
    // data, so nothing is extended.
    if (negative && shift < 32)
        value |= ~uint64_t{0} << shift;
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

int64_t CMemoryReader::ReadSLEB128_64()
{
    bool negative;
    uint32_t shift;
    uint64_t value = ReadLEB128Bits(64, negative, shift);
    // Ten bytes bring shift to 70, and shifting a 64-bit value by 64 or more is undefined, hence
    // the bound.
    if (negative && shift < 64)
        value |= ~uint64_t{0} << shift;
    return static_cast<int64_t>(value);
}

void CMemoryReader::SelectAddressReader(uint32_t addressSize)
{
    switch (addressSize) {
    case 1: addressReader = &CMemoryReader::ReadAddress8; break;
    case 2: addressReader = &CMemoryReader::ReadAddress16; break;
    case 4: addressReader = &CMemoryReader::ReadAddress32; break;
    // An unsupported size leaves the previously installed reader in place.
    default: throw CError(ERR_BAD_DATA);
    }
}

uint32_t CMemoryReader::GetAddressSize() const
{
    // The size is derived from the installed pointer, so there is no second field that could
    // disagree with it.
    if (addressReader == &CMemoryReader::ReadAddress8)
        return 1;
    if (addressReader == &CMemoryReader::ReadAddress16)
        return 2;
    if (addressReader == &CMemoryReader::ReadAddress32)
        return 4;
    return 0;
}

uint32_t CMemoryReader::ReadAddress()
{
    if (!addressReader)
        throw CError(ERR_BAD_DATA);
    return (this->*addressReader)();
}
