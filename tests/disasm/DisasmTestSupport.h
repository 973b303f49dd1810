// Shared helpers of the disassembler tests: code images from instruction
// words in either target byte order, and a disassembler set up for a variant.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "disasm/Disassembler.h"
#include "foundation/MemoryChunk.h"

inline SDisasmCpu CpuFor(EDisasmVariant variant, bool bigEndian = true)
{
    SDisasmCpu cpu;
    cpu.bigEndian = bigEndian;
    switch (variant) {
    case EDisasmVariant::Base: break;
    case EDisasmVariant::Sh2a: cpu.coreEx = 1; break;
    case EDisasmVariant::Sh2aFpu:
        cpu.coreEx = 1;
        cpu.fpu = true;
        break;
    case EDisasmVariant::Dsp:
        cpu.core = 1;
        cpu.dsp = true;
        break;
    case EDisasmVariant::Sh4:
        cpu.core = 2;
        cpu.fpu = true;
        break;
    case EDisasmVariant::Sh4a:
        cpu.core = 2;
        cpu.fpu = true;
        cpu.coreEx = 1;
        break;
    }
    return cpu;
}

inline const char* VariantName(EDisasmVariant variant)
{
    switch (variant) {
    case EDisasmVariant::Base: return "base";
    case EDisasmVariant::Sh2a: return "SH-2A";
    case EDisasmVariant::Sh2aFpu: return "SH-2A FPU";
    case EDisasmVariant::Dsp: return "DSP";
    case EDisasmVariant::Sh4: return "SH-4";
    case EDisasmVariant::Sh4a: return "SH-4A";
    }
    return "?";
}

// The bytes of instruction words as the target's memory holds them.
inline std::vector<uint8_t> TargetBytes(const std::vector<uint16_t>& words, bool bigEndian)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(words.size() * 2);
    for (uint16_t word : words) {
        if (bigEndian) {
            bytes.push_back(static_cast<uint8_t>(word >> 8));
            bytes.push_back(static_cast<uint8_t>(word));
        } else {
            bytes.push_back(static_cast<uint8_t>(word));
            bytes.push_back(static_cast<uint8_t>(word >> 8));
        }
    }
    return bytes;
}

// A code image as the code view holds it: for a little-endian target every
// aligned 32-bit word is stored most significant byte first, the way the
// probe delivers long reads.
inline std::unique_ptr<CMemoryChunk> MakeImage(uint32_t address, const std::vector<uint16_t>& words,
                                               bool bigEndian = true)
{
    auto image = std::make_unique<CMemoryChunk>();
    const std::vector<uint8_t> bytes = TargetBytes(words, bigEndian);
    if (!bytes.empty()) {
        uint8_t* data = image->InsertRange(address, static_cast<uint32_t>(bytes.size()));
        std::memcpy(data, bytes.data(), bytes.size());
    }
    if (!bigEndian)
        image->SwapWordBytes();
    return image;
}

// A disassembler with its table built for a variant and reading an image.
struct DisasmFixture {
    DisasmState state;
    std::unique_ptr<CMemoryChunk> image;

    DisasmFixture(EDisasmVariant variant, uint32_t address, const std::vector<uint16_t>& words,
                  bool bigEndian = true)
        : image(MakeImage(address, words, bigEndian))
    {
        state.SetDisasmCpu(CpuFor(variant, bigEndian));
        state.SetCoreCodeImage(0, image.get());
        state.SelectDisasmCore(0);
        state.BuildDecodeTable();
    }

    std::vector<std::string> Lines(uint32_t address, uint32_t length)
    {
        std::vector<std::string> lines;
        state.SetDisasmRange(address, length);
        char buffer[DISASM_LINE_SIZE];
        while (state.FetchNextOpcode()) {
            state.DisassembleLine(buffer);
            lines.emplace_back(buffer);
        }
        return lines;
    }
};
