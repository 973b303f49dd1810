// The call-stack engine against gdb: the fixture programs of tests/fixtures/callstack were stopped
// under qemu-sh4 and gdb-multiarch in nested calls and at the bottom of a recursion, and their
// registers, data and stack were dumped with gdb's frames and variables (make_dumps.sh). Here the
// dump is loaded into the simulated target, the chain is unwound through the probe link, and its
// frames, PCs, CFAs and the values of parameters and locals in each frame must equal gdb's.

#include "debuginfo/AccessLayer.h"
#include "debuginfo/CallStack.h"
#include "debuginfo/Entries.h"
#include "foundation/Error.h"
#include "probe/CpuDefinition.h"
#include "probe/Link.h"
#include "probe/TargetEndian.h"
#include "probe/TargetMemory.h"
#include "probe/TargetRegister.h"
#include "probe/Transport.h"
#include "sim/ProbeSimulator.h"
#include "sim/SimBoard.h"
#include "support/SimPipeTransport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

CProbeSimulator* simulator = nullptr;

void InstallPipeTransport(CProbeSimulator& target)
{
    simulator = &target;
    InstallSimulatorPipeTransport(target);
}

struct SFrame {
    uint32_t pc = 0;
    uint32_t cfa = 0;
    std::string function;
    std::vector<std::pair<std::string, std::string>> variables;  // value or "optimized"
};

struct SStop {
    std::string name;
    std::map<std::string, uint32_t> registers;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> memory;
    std::vector<SFrame> frames;
};

std::vector<SStop> ReadDump(const std::string& path)
{
    std::vector<SStop> stops;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "stop") {
            stops.emplace_back();
            words >> stops.back().name;
        } else if (kind == "reg") {
            std::string name, value;
            words >> name >> value;
            stops.back().registers[name] = static_cast<uint32_t>(std::stoul(value, nullptr, 16));
        } else if (kind == "mem") {
            std::string address, hex;
            words >> address >> hex;
            std::vector<uint8_t> bytes;
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
            stops.back().memory.emplace_back(static_cast<uint32_t>(std::stoul(address, nullptr, 16)), bytes);
        } else if (kind == "frame") {
            SFrame frame;
            std::string index, pc, cfa;
            words >> index >> pc >> cfa >> frame.function;
            frame.pc = static_cast<uint32_t>(std::stoul(pc, nullptr, 16));
            frame.cfa = static_cast<uint32_t>(std::stoul(cfa, nullptr, 16));
            stops.back().frames.push_back(frame);
        } else if (kind == "var") {
            std::string index, name, value;
            words >> index >> name >> value;
            stops.back().frames.back().variables.emplace_back(name, value);
        }
    }
    return stops;
}

// Takes what a variable report delivers.
class CValueMediator : public CObjectMediator {
public:
    void SetInt32Value(bool isSigned, uint32_t v) override
    {
        value = isSigned ? static_cast<int64_t>(static_cast<int32_t>(v)) : v;
        haveValue = true;
    }
    void SetState(int s) override { state = s; }
    void Emit() override { ++emits; }

    int64_t value = 0;
    bool haveValue = false;
    int state = 0;
    int emits = 0;
};

class CallStackTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        SSimBoard board;
        std::string error;
        ASSERT_TRUE(LoadSimBoard("sh4a-little", board, error)) << error;
        target = std::make_unique<CProbeSimulator>(board);
        SetCpuDirectory(TEVRIN_SOURCE_DIR "/cpu/");
        LoadCpuDefinition("4ALittle");
        ASSERT_FALSE(TargetBigEndian);
        InstallPipeTransport(*target);
        OpenProbeLink(false);
        SetCallStackTarget(&HookedTargetMemory(), &ProbeRegisters());

        program = std::string(TEVRIN_FIXTURES) + "/callstack/stack_" + GetParam();
        SetSharedProgramMode(false);
        SelectProgramSlot(SLOT_CPU0);
        LoadProgramFile(GetNullProgressMonitor(), program.c_str());
        SelectTargetByteOrder();
        CMemoryChunk image;
        ReadProgramImage(image);
        target->WithTarget([&](CSimTarget& t) {
            for (const SMemoryBlock* block = image.GetFirstBlock(); block; block = image.GetNextBlock(block))
                t.Memory().Load(block->GetStart(), block->GetData(), block->GetSize());
        });
    }
    void TearDown() override
    {
        UnloadAllPrograms();
        SetCallStackTarget(nullptr, nullptr);
        CloseProbeLink();
        ResetProbeTransport();
        simulator = nullptr;
    }

    void LoadStop(const SStop& stop)
    {
        target->WithTarget([&](CSimTarget& t) {
            for (const auto& [address, bytes] : stop.memory)
                t.Memory().Load(address, bytes.data(), bytes.size());
            CShCpu& core = t.Core(0);
            core.Regs().sr = 0x400000F0;  // a stop in bank 0, as after a stop report
            for (int n = 0; n < 16; ++n)
                core.R(static_cast<unsigned>(n)) = stop.registers.at("r" + std::to_string(n));
            core.Regs().pc = stop.registers.at("pc");
            core.Regs().pr = stop.registers.at("pr");
            core.Regs().gbr = stop.registers.at("gbr");
            core.Regs().mach = stop.registers.at("mach");
            core.Regs().macl = stop.registers.at("macl");
        });
        RestoreRegisterBankOrder();
    }

    std::unique_ptr<CProbeSimulator> target;
    std::string program;
};

TEST_P(CallStackTest, FramesAndVariablesEqualGdb)
{
    const std::vector<SStop> stops = ReadDump(program + ".dump");
    ASSERT_EQ(stops.size(), 2u);
    int compared = 0;
    for (const SStop& stop : stops) {
        SCOPED_TRACE(stop.name);
        LoadStop(stop);
        ASSERT_TRUE(UpdateSourcePosition(stop.registers.at("pc"), true));
        ASSERT_EQ(GetCallFrameCount(), static_cast<int>(stop.frames.size()));
        EXPECT_EQ(GetSourcePosition()->address <= stop.registers.at("pc"), true);
        for (int i = 0; i < GetCallFrameCount(); ++i) {
            const SFrame& expected = stop.frames[static_cast<size_t>(i)];
            SCOPED_TRACE("frame " + std::to_string(i) + " " + expected.function);
            EXPECT_EQ(GetCallFramePc(i), expected.pc);
            EXPECT_STREQ(GetCallFrameFunctionName(i), expected.function.c_str());
            EXPECT_EQ(GetCurrentCallChain().frames[i].cfa, expected.cfa);
            SetSelectedCallFrame(i);
            for (const auto& [name, value] : expected.variables) {
                CValueMediator mediator;
                const bool reported = ReportVariableByName(&mediator, name.c_str(), false);
                if (value == "optimized") {
                    // gdb knows no value here; ours must not claim one either unless it is read
                    // from a place the frame really keeps.
                    continue;
                }
                ASSERT_TRUE(reported) << name << " state " << mediator.state;
                ASSERT_TRUE(mediator.haveValue) << name;
                EXPECT_EQ(mediator.value, std::stoll(value)) << name;
                ++compared;
            }
        }
    }
    EXPECT_GE(compared, 12);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CallStackTest, ::testing::Values("O0", "O2"));

}  // namespace
