#pragma once
// binutils' disassembly of a raw image as the oracle of code the debugger writes into the target:
// the image is written to <base>.bin, sh-elf-objdump reads it as plain binary, and each line's
// instruction text is kept by its byte offset.

#include "foundation/ToolRunner.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// The text of each instruction by byte offset, tabs as blanks ("mov.l @r4,r5"); a test failure
// when objdump fails.
inline std::map<uint32_t, std::string> ObjdumpImage(const std::vector<uint8_t>& image,
                                                    const std::string& machine, bool bigEndian,
                                                    const std::string& base)
{
    {
        std::ofstream out(base + ".bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    const int status = RunTool(
        {"sh-elf-objdump", "-D", "-b", "binary", "-m", machine, bigEndian ? "-EB" : "-EL", base + ".bin"},
        base + ".txt");
    EXPECT_EQ(status, 0) << ReadTextFile(base + ".txt");
    std::map<uint32_t, std::string> texts;
    std::istringstream lines(ReadTextFile(base + ".txt"));
    std::string line;
    while (std::getline(lines, line)) {
        // "   4:\ta0 05       \tbra\t0x12"
        const size_t colon = line.find(":\t");
        const size_t second = colon == std::string::npos ? colon : line.find('\t', colon + 2);
        if (second == std::string::npos)
            continue;
        std::string text = line.substr(second + 1);
        for (char& c : text)
            if (c == '\t')
                c = ' ';
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
            text.pop_back();
        texts[static_cast<uint32_t>(std::stoul(line.substr(0, colon), nullptr, 16))] = text;
    }
    return texts;
}
