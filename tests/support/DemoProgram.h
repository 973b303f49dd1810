#pragma once
// The demo program of tests/fixtures/sh (crt0.S, main.c and util.c at -O0) built big-endian and
// linked at the start of the big-endian board's RAM (0x0C001000), where qemu-sh4eb's user mode
// can load it too: the program the journeys through the whole window debug, with gdb as judge.

#include "foundation/ToolRunner.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

// Builds folder/demo.elf; its path, or empty with the failing tool's output in error.
inline std::string BuildBigEndianDemo(const std::string& folder, std::string& error)
{
    const std::string fixtures = TEVRIN_FIXTURES "/sh/";
    std::string script = ReadTextFile(fixtures + "fixture.ld");
    script = std::regex_replace(script, std::regex("0x8C001000"), "0x0C001000");
    std::ofstream(folder + "/ram.ld") << script;
    const std::string program = folder + "/demo.elf", log = folder + "/build.log";
    std::vector<std::string> objects;
    for (const char* source : {"crt0.S", "main.c", "util.c"}) {
        const std::string object = folder + "/" + std::filesystem::path(source).stem().string() + ".o";
        if (RunTool({"sh4-linux-gnu-gcc", "-mb", "-gdwarf-2", "-ffreestanding", "-fno-builtin", "-nostdlib",
                     "-static", "-fno-asynchronous-unwind-tables", "-O0", "-c", fixtures + source, "-o",
                     object},
                    log) != 0) {
            error = "build failed: " + ReadTextFile(log);
            return {};
        }
        objects.push_back(object);
    }
    std::vector<std::string> link = {
        "sh-elf-ld", "--no-warn-rwx-segments", "-EB", "-m",   "shelf", "-z", "max-page-size=0x1000",
        "-T",        folder + "/ram.ld",       "-o",  program};
    link.insert(link.end(), objects.begin(), objects.end());
    if (RunTool(link, log) != 0) {
        error = "link failed: " + ReadTextFile(log);
        return {};
    }
    return program;
}
