#pragma once
// The watch pane's fixture program (watch_fixture.c), built by the tests for one byte order with
// the SH cross tools, at the start of the board's RAM.

#include "support/CommandOutput.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct SBoard {
    const char* cpu;
    const char* board;
    bool bigEndian;
    uint32_t textAddress;
};

bool HaveTool(const std::string& tool)
{
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Builds the fixture for a byte order into a folder of the test's own, with the units of the
// extra sources (in the test folder) linked after it; the ELF path, or empty with the tools'
// output in log.
std::string BuildFixture(const SBoard& board, const std::string& test, std::string& log,
                         const std::vector<std::string>& extraSources = {})
{
    namespace fs = std::filesystem;
    const fs::path folder =
        fs::path(TEVRIN_BINARY_DIR) / "watch-fixture" / test / (board.bigEndian ? "be" : "le");
    fs::create_directories(folder);
    char base[16];
    std::snprintf(base, sizeof base, "0x%08X", board.textAddress);
    std::ofstream(folder / "fixture.ld")
        << "ENTRY(_start)\nSECTIONS\n{\n    . = " << base
        << ";\n    .text : { *(.text.start) *(.text .text.*) }\n"
           "    .rodata : { *(.rodata .rodata.*) }\n    . = ALIGN(4);\n"
           "    .data : { *(.data .data.*) }\n    .bss : { *(.bss .bss.* COMMON) }\n"
           "    /DISCARD/ : { *(.comment) *(.note.*) }\n}\n";
    const std::string source = TEVRIN_SOURCE_DIR "/tests/views/watch/watch_fixture.c";
    const std::string start = TEVRIN_FIXTURES "/sh/crt0.S";
    const std::string order = board.bigEndian ? "-mb" : "-ml";
    const std::string flags =
        " -gdwarf-2 -O0 -ffreestanding -fno-builtin -nostdlib -fno-asynchronous-unwind-tables ";
    const std::string program = (folder / "watch").string();
    std::string objects = (folder / "crt0.o").string() + " " + (folder / "watch.o").string();
    log = CommandOutput("sh4-linux-gnu-gcc " + order + flags + "-c -o " + (folder / "crt0.o").string() + " " +
                        start);
    log += CommandOutput("sh4-linux-gnu-gcc " + order + flags + "-c -o " + (folder / "watch.o").string() +
                         " " + source);
    for (const std::string& extra : extraSources) {
        const std::string object = (folder / (fs::path(extra).stem().string() + ".o")).string();
        log += CommandOutput("sh4-linux-gnu-gcc " + order + flags + "-c -o " + object +
                             " " TEVRIN_SOURCE_DIR "/tests/views/watch/" + extra);
        objects += " " + object;
    }
    log += CommandOutput(std::string("sh-elf-ld --no-warn-rwx-segments ") +
                         (board.bigEndian ? "-EB -m shelf" : "-EL -m shlelf") + " -T " +
                         (folder / "fixture.ld").string() + " -o " + program + " " + objects);
    return fs::exists(program) ? program : std::string();
}

}  // namespace
