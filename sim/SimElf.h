#pragma once
// A minimal ELF32 loader for test programs: copies the loadable segments into the simulated
// memory and finds symbols. Test equipment only; the debugger has its own ELF reader.

#include "sim/SimMemory.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct SSimElfImage {
    bool bigEndian = true;
    uint32_t entry = 0;
    struct SSegment {
        uint32_t address = 0;
        std::vector<uint8_t> bytes;  // file bytes followed by the zero-filled rest
    };
    std::vector<SSegment> segments;
    std::map<std::string, uint32_t> symbols;
};

// Reads an SH ELF32 executable; false and a message for anything that is not one.
bool ReadSimElf(const std::string& path, SSimElfImage& image, std::string& error);
// Copies the segments into memory; false when a byte falls outside every region.
bool LoadSimElf(const SSimElfImage& image, CSimMemory& memory);
