#pragma once
// gdb-multiarch on qemu-sh4's user mode as the reference of source-level stepping and of the
// backtrace: a program of tests/fixtures/steps (or any freestanding program linked for the
// simulated boards' RAM) is built, run under qemu-sh4 (qemu-sh4eb) with its gdb stub, and gdb
// reports its stops. The programs start with tests/fixtures/callstack/crt0.S, which ends through
// the exit system call, so qemu runs them to their end.

#include "foundation/ToolRunner.h"
#include "support/CommandOutput.h"
#include "support/LoopbackPort.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

// The tools these tests need; the first one missing, or empty.
inline std::string MissingQemuGdbTool()
{
    for (const char* tool : {"sh4-linux-gnu-gcc", "sh-elf-ld", "gdb-multiarch", "qemu-sh4", "qemu-sh4eb"})
        if (!HaveTool(tool))
            return tool;
    return {};
}

// Builds crt0.S and the sources at -O<level> into folder/name, linked for the little-endian boards'
// RAM (0x08001000) or, big-endian, for the SH-4 board's (0x0C001000); empty (and a test failure
// with the tools' output) when a tool fails.
inline std::string BuildStepProgram(const std::string& folder, const std::vector<std::string>& sources,
                                    bool bigEndian, const std::string& level, const std::string& name)
{
    const std::string callstack = TEVRIN_FIXTURES "/callstack/";
    const std::string program = folder + "/" + name, log = folder + "/" + name + ".log";
    const std::vector<std::string> flags = {"-gdwarf-2", "-ffreestanding", "-fno-builtin",
                                            "-nostdlib", "-static",        "-fno-asynchronous-unwind-tables",
                                            "-O" + level};
    if (!bigEndian) {
        std::vector<std::string> line = {"sh4-linux-gnu-gcc"};
        line.insert(line.end(), flags.begin(), flags.end());
        line.insert(line.end(),
                    {"-Wl,--build-id=none", "-Wl,--no-warn-rwx-segments", "-Wl,-T," + callstack + "stack.ld",
                     "-o", program, callstack + "crt0.S"});
        line.insert(line.end(), sources.begin(), sources.end());
        line.push_back("-lgcc");
        if (RunTool(line, log) != 0) {
            ADD_FAILURE() << ReadTextFile(log);
            return {};
        }
        return program;
    }
    std::vector<std::string> inputs = {callstack + "crt0.S"};
    inputs.insert(inputs.end(), sources.begin(), sources.end());
    std::vector<std::string> objects;
    for (const std::string& input : inputs) {
        const std::string object = folder + "/" + name + "." + std::to_string(objects.size()) + ".o";
        std::vector<std::string> line = {"sh4-linux-gnu-gcc", "-mb"};
        line.insert(line.end(), flags.begin(), flags.end());
        line.insert(line.end(), {"-c", "-o", object, input});
        if (RunTool(line, log) != 0) {
            ADD_FAILURE() << ReadTextFile(log);
            return {};
        }
        objects.push_back(object);
    }
    std::vector<std::string> link = {
        "sh-elf-ld", "--no-warn-rwx-segments",  "-EB", "-m",   "shelf", "-z", "max-page-size=0x1000",
        "-T",        callstack + "stack_be.ld", "-o",  program};
    link.insert(link.end(), objects.begin(), objects.end());
    if (RunTool(link, log) != 0) {
        ADD_FAILURE() << ReadTextFile(log);
        return {};
    }
    return program;
}

// One stop of gdb: the PC, its line (0 outside the line table), the function and its entry.
struct SGdbLineStop {
    uint32_t pc = 0;
    int line = 0;
    std::string function;
    uint32_t functionEntry = 0;
};

// Runs gdb on the program under qemu with a Python script that reads the remote port from PORT;
// gdb's output.
inline std::string RunGdbOnQemu(const std::string& program, bool bigEndian, const std::string& script,
                                const std::string& scriptFolder)
{
    const uint16_t port = UnusedLoopbackPort();
    const std::string scriptFile = scriptFolder + "/gdb-script.py";
    std::ofstream(scriptFile) << "PORT = " << port << "\n" << script;
    const std::string qemu = bigEndian ? "qemu-sh4eb" : "qemu-sh4";
    const std::string portText = std::to_string(port);
    std::vector<char*> argv = {const_cast<char*>(qemu.c_str()), const_cast<char*>("-g"),
                               const_cast<char*>(portText.c_str()), const_cast<char*>(program.c_str()),
                               nullptr};
    pid_t child = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const int failed = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        ADD_FAILURE() << qemu << " could not be started";
        return {};
    }
    const std::string out = CommandOutput("gdb-multiarch -q -batch -nx -x " + scriptFile + " " + program);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return out;
}

// The connection to qemu's stub, tried until it listens.
inline const char* kGdbConnectScript = R"(
import gdb, time
gdb.execute("set pagination off")
gdb.execute("set confirm off")
for attempt in range(100):
    try:
        gdb.execute("target remote 127.0.0.1:%d" % PORT, to_string=True)
        break
    except gdb.error:
        time.sleep(0.05)
)";

// gdb's stops from a breakpoint at start (a gdb location) through "next" or "step" (command),
// up to and including the first stop outside the line table, at most limit stops.
inline std::vector<SGdbLineStop> GdbLineSteps(const std::string& program, bool bigEndian,
                                              const std::string& start, const std::string& command, int limit,
                                              const std::string& folder)
{
    std::string script = kGdbConnectScript;
    script += "gdb.execute(\"break " + start + "\", to_string=True)\n";
    script += "gdb.execute(\"continue\", to_string=True)\n";
    script += "for i in range(" + std::to_string(limit) + "):\n";
    script += R"(    try:
        f = gdb.selected_frame()
    except gdb.error:
        break
    sal = f.find_sal()
    fn = f.function()
    entry = int(fn.value().address) if fn is not None else 0
    print("@stop %x %d %s %x" % (f.pc(), sal.line if sal.symtab else 0, f.name() or "?", entry))
    if sal.symtab is None or sal.line == 0:
        break
    try:
        gdb.execute(")" +
        command + R"(", to_string=True)
    except gdb.error:
        break
)";
    const std::string out = RunGdbOnQemu(program, bigEndian, script, folder);
    std::vector<SGdbLineStop> stops;
    const std::regex stop(R"(@stop ([0-9a-f]+) (\d+) (\S+) ([0-9a-f]+))");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), stop); it != std::sregex_iterator(); ++it)
        stops.push_back({static_cast<uint32_t>(std::stoul((*it)[1].str(), nullptr, 16)),
                         std::stoi((*it)[2].str()), (*it)[3].str(),
                         static_cast<uint32_t>(std::stoul((*it)[4].str(), nullptr, 16))});
    if (stops.empty())
        ADD_FAILURE() << out;
    return stops;
}

// gdb's backtrace at a breakpoint (a gdb location), reached count times: per frame the function,
// the PC and the line gdb names (for an outer frame: the line of the call).
inline std::vector<SGdbLineStop> GdbBacktraceAt(const std::string& program, bool bigEndian,
                                                const std::string& where, int count,
                                                const std::string& folder)
{
    std::string script = kGdbConnectScript;
    script += "gdb.execute(\"break " + where + "\", to_string=True)\n";
    script +=
        "for i in range(" + std::to_string(count) + "):\n    gdb.execute(\"continue\", to_string=True)\n";
    script += R"(f = gdb.newest_frame()
while f is not None and f.name() != "_start":
    sal = f.find_sal()
    print("@frame %x %d %s" % (f.pc(), sal.line if sal.symtab else 0, f.name() or "?"))
    f = f.older()
)";
    const std::string out = RunGdbOnQemu(program, bigEndian, script, folder);
    std::vector<SGdbLineStop> frames;
    const std::regex frame(R"(@frame ([0-9a-f]+) (\d+) (\S+))");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), frame); it != std::sregex_iterator(); ++it)
        frames.push_back({static_cast<uint32_t>(std::stoul((*it)[1].str(), nullptr, 16)),
                          std::stoi((*it)[2].str()), (*it)[3].str(), 0});
    if (frames.empty())
        ADD_FAILURE() << out;
    return frames;
}
