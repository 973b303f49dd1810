#pragma once
// A shell command line's output (standard output and error together), and gdb-multiarch asked in
// batch mode about a program without a target: the oracles of the tests that compare with gdb.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

inline std::string CommandOutput(const std::string& line)
{
    std::string out;
    if (FILE* pipe = popen((line + " 2>&1").c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

inline bool HaveGdb() { return std::system("command -v gdb-multiarch >/dev/null 2>&1") == 0; }

// gdb's answer to its arguments ("-ex '...'" each) on the program.
inline std::string RunGdbBatch(const std::string& program, const std::string& arguments)
{
    return CommandOutput("gdb-multiarch -batch -nx " + arguments + " " + program);
}

// The first address of a source line ("main.c:16") as gdb's info line gives it; 0, and a test
// failure with gdb's answer, when it gives none.
inline uint32_t GdbLineAddress(const std::string& program, const std::string& fileLine)
{
    const std::string out = RunGdbBatch(program, "-ex 'info line " + fileLine + "'");
    std::smatch match;
    if (!std::regex_search(out, match, std::regex(R"(starts at address 0x([0-9a-fA-F]+))"))) {
        ADD_FAILURE() << out;
        return 0;
    }
    return static_cast<uint32_t>(std::stoul(match[1].str(), nullptr, 16));
}
