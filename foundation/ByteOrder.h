#pragma once
// Decoders that turn 2, 4 and 8 bytes into values in a given byte order, and the big-endian
// encoders of the probe wire. Readers of program files and the target-memory cache keep pointers
// to the decoders of their data's byte order, so one parser serves both byte orders.

#include <cstdint>

uint16_t DecodeBigEndian16(const uint8_t* bytes);
uint32_t DecodeBigEndian32(const uint8_t* bytes);
uint64_t DecodeBigEndian64(const uint8_t* bytes);
uint16_t DecodeLittleEndian16(const uint8_t* bytes);
uint32_t DecodeLittleEndian32(const uint8_t* bytes);
uint64_t DecodeLittleEndian64(const uint8_t* bytes);

void EncodeBigEndian16(uint8_t* buffer, uint16_t value);
void EncodeBigEndian32(uint8_t* buffer, uint32_t value);

using Decode16Function = uint16_t (*)(const uint8_t*);
using Decode32Function = uint32_t (*)(const uint8_t*);
using Decode64Function = uint64_t (*)(const uint8_t*);

// The three decoders of one byte order, copied by value between readers.
struct SByteOrderDecoders {
    Decode16Function decode16;
    Decode32Function decode32;
    Decode64Function decode64;
};

// The decoder sets of the two byte orders.
const SByteOrderDecoders& BigEndianDecoders();
const SByteOrderDecoders& LittleEndianDecoders();
