/*
 * Builds values from single bytes with shifts, so the result depends neither on the host's byte
 * order nor on the pointer's alignment. The 64-bit decoders join two 32-bit results, and each
 * decoder set bundles the three widths of one byte order.
 */
#include "foundation/ByteOrder.h"

uint16_t DecodeBigEndian16(const uint8_t* bytes) { return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]); }

uint32_t DecodeBigEndian32(const uint8_t* bytes)
{
    // Each byte is widened to uint32_t first: as a promoted int, a top byte of 0x80 or more would
    // shift into the sign bit. Bytes 12 34 56 78 give 0x12345678.
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
        uint32_t{bytes[3]};
}

uint64_t DecodeBigEndian64(const uint8_t* bytes)
{
    return (uint64_t{DecodeBigEndian32(bytes)} << 32) | DecodeBigEndian32(bytes + 4);
}

uint16_t DecodeLittleEndian16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

uint32_t DecodeLittleEndian32(const uint8_t* bytes)
{
    return uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) |
        (uint32_t{bytes[3]} << 24);
}

uint64_t DecodeLittleEndian64(const uint8_t* bytes)
{
    // The low word comes first in memory, the high word four bytes on.
    return uint64_t{DecodeLittleEndian32(bytes)} | (uint64_t{DecodeLittleEndian32(bytes + 4)} << 32);
}

void EncodeBigEndian16(uint8_t* buffer, uint16_t value)
{
    buffer[0] = static_cast<uint8_t>(value >> 8);
    buffer[1] = static_cast<uint8_t>(value);
}

void EncodeBigEndian32(uint8_t* buffer, uint32_t value)
{
    buffer[0] = static_cast<uint8_t>(value >> 24);
    buffer[1] = static_cast<uint8_t>(value >> 16);
    buffer[2] = static_cast<uint8_t>(value >> 8);
    buffer[3] = static_cast<uint8_t>(value);
}

const SByteOrderDecoders& BigEndianDecoders()
{
    static const SByteOrderDecoders decoders{DecodeBigEndian16, DecodeBigEndian32, DecodeBigEndian64};
    return decoders;
}

const SByteOrderDecoders& LittleEndianDecoders()
{
    static const SByteOrderDecoders decoders{DecodeLittleEndian16, DecodeLittleEndian32,
                                             DecodeLittleEndian64};
    return decoders;
}
