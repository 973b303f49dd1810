// The float/double program stopped at a breakpoint on the simulated SH-4 boards, its registers
// read through the debugger's register model over the probe link, against the same program
// stopped at the same address under qemu's user mode and read by gdb through qemu's stub.

#include "probe/CpuDefinition.h"
#include "probe/Link.h"
#include "probe/TargetRegister.h"
#include "probe/Transport.h"
#include "sim/ProbeSimulator.h"
#include "sim/SimElf.h"
#include "support/RequiredTool.h"
#include "support/SimPipeTransport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include <unistd.h>

namespace {

bool ToolOnPath(const char* tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The raw register values gdb shows for the program stopped at address under qemu: its lines
// "name value (raw 0x...)" or "name 0x... value".
std::map<std::string, uint32_t> QemuRegistersAt(const std::string& program, bool big, uint32_t address,
                                                std::string& error)
{
    std::map<std::string, uint32_t> values;
    const int port = 20000 + int(getpid() % 20000);
    const std::string stem = "/tmp/tevrin-fpu-gdb-" + std::to_string(getpid());
    const std::string qemu = std::string(big ? "qemu-sh4eb" : "qemu-sh4") + " -cpu sh7785 -g " +
        std::to_string(port) + " " + program + " >/dev/null 2>&1 &";
    if (std::system(qemu.c_str()) != 0) {
        error = "qemu did not start";
        return values;
    }
    char breakText[32];
    std::snprintf(breakText, sizeof breakText, "*0x%08x", address);
    std::string registers =
        "pc pr r0 r1 r2 r3 r4 r5 r6 r7 r8 r9 r10 r11 r12 r13 r14 r15 mach macl fpscr fpul";
    for (int i = 0; i < 16; ++i)
        registers += " fr" + std::to_string(i);
    const std::string gdb = "gdb-multiarch -nx -batch -ex 'set architecture sh4' -ex 'set endian " +
        std::string(big ? "big" : "little") + "' -ex 'target remote 127.0.0.1:" + std::to_string(port) +
        "' -ex 'break " + breakText + "' -ex continue -ex 'info registers " + registers + "' -ex kill >" +
        stem + ".txt 2>&1";
    // qemu needs a moment to listen (seconds on a loaded machine); gdb tries again until it does.
    int status = -1;
    for (int attempt = 0; attempt < 150 && status != 0; ++attempt) {
        usleep(100000);
        status = std::system(gdb.c_str());
        std::ifstream probe(stem + ".txt");
        std::string text((std::istreambuf_iterator<char>(probe)), std::istreambuf_iterator<char>());
        if (text.find("Breakpoint 1,") == std::string::npos)
            status = -1;
    }
    std::ifstream file(stem + ".txt");
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string name, value;
        if (!(in >> name >> value))
            continue;
        const size_t raw = line.find("(raw 0x");
        if (raw != std::string::npos)
            values[name] = uint32_t(std::strtoul(line.c_str() + raw + 7, nullptr, 16));
        else if (value.rfind("0x", 0) == 0)
            values[name] = uint32_t(std::strtoul(value.c_str(), nullptr, 16));
    }
    std::remove((stem + ".txt").c_str());
    if (status != 0)
        error = "gdb did not stop the program at the breakpoint";
    return values;
}

}  // namespace

TEST(SimFpuRegisterModel, FpuRegistersAtABreakpointEqualQemus)
{
    if (!ToolOnPath("qemu-sh4") || !ToolOnPath("qemu-sh4eb") || !ToolOnPath("gdb-multiarch"))
        TEVRIN_SKIP_WITHOUT("qemu-sh4, qemu-sh4eb (package qemu-user) and gdb-multiarch are needed");
    const struct {
        const char* cpu;
        const char* board;
        const char* program;
    } kCases[] = {
        {"4Big", "sh4-big", "floats-be-O2.elf"},
        {"4ALittle", "sh4a-little", "floats-le-O2.elf"},
        {"4Big", "sh4-big", "floats-be-O0.elf"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.program);
        const std::string path = std::string(TEVRIN_FIXTURES) + "/sim/fpu/" + c.program;
        SSimElfImage image;
        std::string error;
        ASSERT_TRUE(ReadSimElf(path, image, error)) << error;
        // The breakpoint: the first call of scale(), after the series, the square roots and the
        // start of the float chain have filled the FPU registers.
        const uint32_t breakAt = image.symbols.at("scale");

        const std::map<std::string, uint32_t> qemu = QemuRegistersAt(path, image.bigEndian, breakAt, error);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_EQ(qemu.count("fr15"), 1u);
        ASSERT_EQ(qemu.at("pc"), breakAt);

        SetCpuDirectory(TEVRIN_SOURCE_DIR "/cpu/");
        LoadCpuDefinition(c.cpu);
        std::unique_ptr<CProbeSimulator> target = CProbeSimulator::Create(c.board, error);
        ASSERT_TRUE(target) << error;
        InstallSimulatorPipeTransport(*target);
        OpenProbeLink(false);

        // The program runs on the board to the break instruction written at the breakpoint.
        EShStop stop = EShStop::None;
        uint32_t stoppedAt = 0;
        target->WithTarget([&](CSimTarget& t) {
            if (!LoadSimElf(image, t.Memory()))
                return;
            const uint32_t original = t.Memory().ReadValue(breakAt, 2);
            t.Memory().WriteValue(breakAt, 2, t.Board().softBreak);
            CShCpu& core = t.Core(0);
            core.Regs().pc = image.entry;
            for (uint64_t i = 0; i < 10000000 && stop == EShStop::None; ++i)
                stop = core.Step();
            stoppedAt = core.Regs().pc;
            t.Memory().WriteValue(breakAt, 2, original);
        });
        ASSERT_EQ(stop, EShStop::Break);
        ASSERT_EQ(stoppedAt, breakAt);

        // Through the register model.
        auto model = [](const std::string& name) {
            const int32_t index = FindRegister(name.c_str(), uint32_t(name.size()));
            EXPECT_GE(index, 0) << name;
            return index < 0 ? 0u : ReadRegister(uint32_t(index));
        };
        EXPECT_EQ(model("PC"), qemu.at("pc"));
        EXPECT_EQ(model("PR"), qemu.at("pr"));
        EXPECT_EQ(model("FPSCR"), qemu.at("fpscr"));
        EXPECT_EQ(model("FPUL"), qemu.at("fpul"));
        EXPECT_EQ(model("MACH"), qemu.at("mach"));
        EXPECT_EQ(model("MACL"), qemu.at("macl"));
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(model("R" + std::to_string(i)), qemu.at("r" + std::to_string(i))) << "R" << i;
            EXPECT_EQ(model("FR" + std::to_string(i)), qemu.at("fr" + std::to_string(i))) << "FR" << i;
        }
        // The double registers of the model are the pairs of the same values.
        for (int i = 0; i < 16; i += 2) {
            const std::string name = "DR" + std::to_string(i);
            const int32_t index = FindRegister64(name.c_str(), uint32_t(name.size()));
            ASSERT_GE(index, 0) << name;
            EXPECT_EQ(ReadRegister64(uint32_t(index)),
                      uint64_t(qemu.at("fr" + std::to_string(i))) << 32 |
                          qemu.at("fr" + std::to_string(i + 1)))
                << name;
        }

        CloseProbeLink();
        ResetProbeTransport();
        ResetCpuSettings();
        ClearRegisterModel();
    }
}
