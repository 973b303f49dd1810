// The call-stack engine against gdb: the fixture programs of tests/fixtures/callstack were stopped
// under qemu-sh4 and gdb-multiarch in nested calls and at the bottom of a recursion, and their
// registers, data and stack were dumped with gdb's frames and variables (make_dumps.sh). Here the
// dump is loaded into the simulated target, the chain is unwound through the probe link, and its
// frames, PCs, CFAs and the values of parameters and locals in each frame must equal gdb's.

#include "CallStackDump.h"
#include "SimulatedStackTarget.h"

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
#include "support/GdbStopDump.h"
#include "support/SimPipeTransport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace callstack;

class CallStackTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenSimulatedStackTarget(target));
        ASSERT_FALSE(TargetBigEndian);

        program = std::string(TEVRIN_FIXTURES) + "/callstack/stack_" + GetParam();
        CMemoryChunk image;
        LoadFixtureProgram(program, image);
        target->WithTarget([&](CSimTarget& t) {
            for (const SMemoryBlock* block = image.GetFirstBlock(); block; block = image.GetNextBlock(block))
                t.Memory().Load(block->GetStart(), block->GetData(), block->GetSize());
        });
    }
    void TearDown() override { CloseSimulatedStackTarget(); }

    void LoadStop(const SGdbStop& stop)
    {
        target->WithTarget([&](CSimTarget& t) {
            for (const auto& [address, bytes] : stop.memory)
                t.Memory().Load(address, bytes.data(), bytes.size());
            CShCpu& core = t.Core(0);
            core.Regs().sr = 0x400000F0;  // a stop in bank 0, where qemu ran the program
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
    ExpectDumpEqualsGdb(program, [this](const SStop& stop) { LoadStop(stop); });
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CallStackTest, ::testing::Values("O0", "O2"));

}  // namespace
