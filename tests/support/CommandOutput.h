#pragma once
// A shell command line's output (standard output and error together), and gdb-multiarch asked in
// batch mode about a program without a target: the oracles of the tests that compare with gdb.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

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

// gdb's line of each address ("info line *ADDR", all found by one gdb run): "file:line" with the
// file's name without its directory, "??:?" where gdb has no line. Among rows at one address gdb
// takes the last statement row (addr2line and objdump -l the last row).
inline std::map<uint32_t, std::string> GdbLinesOf(const std::string& program,
                                                  const std::vector<uint32_t>& addresses)
{
    const std::string script =
        std::string(TEVRIN_BINARY_DIR) + "/gdb-lines-" + std::to_string(getpid()) + ".py";
    {
        std::ofstream out(script);
        out << "import gdb\nfor a in [";
        for (uint32_t address : addresses)
            out << address << ",";
        out << "]:\n    s = gdb.find_pc_line(a)\n"
               "    name = s.symtab.filename.split('/')[-1] if s.symtab and s.line else '?' * 2\n"
               "    print('@%x %s:%s' % (a, name, s.line if s.symtab and s.line else '?'))\n";
    }
    const std::string output =
        CommandOutput("gdb-multiarch -q -batch -nx -x '" + script + "' '" + program + "'");
    std::remove(script.c_str());
    std::map<uint32_t, std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string at, place;
        if (line.rfind('@', 0) == 0 && words >> at >> place)
            lines[static_cast<uint32_t>(std::stoul(at.substr(1), nullptr, 16))] = place;
    }
    return lines;
}
