// A whole debugging session through the back end as the application starts it: the start-up
// wiring, connect, System Setup, link, program read and download through the real program slots,
// a breakpoint at a source line, run, step over a line, registers, variables and the call stack,
// detach and shut-down. The probe is the simulated one over TCP running the big-endian fixture
// program; the user interface is scripted. The static facts (line addresses, initial values of
// globals) come from gdb-multiarch reading the same ELF file.

#include "debuginfo/AccessLayer.h"
#include "debuginfo/CallStack.h"
#include "debuginfo/CodeMap.h"
#include "disasm/Disassembler.h"
#include "execution/AccessLayerSlots.h"
#include "execution/BackEnd.h"
#include "execution/BreakCommands.h"
#include "execution/DualCoreControl.h"
#include "execution/ExecutionTestSupport.h"
#include "execution/LinuxApplication.h"
#include "execution/RunBreakModules.h"
#include "probe/TargetRegister.h"
#include "support/CommandOutput.h"
#include "support/GdbStopDump.h"
#include "support/RequiredTool.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

using namespace execution_test;

namespace {

const std::string kProgramFile = TEVRIN_FIXTURES "/sh/be_O0";

// Lines of tests/fixtures/sh/main.c: inside bump, "global_counter += amount;" and "return calls;".
constexpr int kBumpAddLine = 16;
constexpr int kBumpReturnLine = 17;

// gdb-multiarch's answer to one command on the fixture program, without a running target.
std::string AskGdb(const std::string& command) { return RunGdbBatch(kProgramFile, "-ex '" + command + "'"); }

// The value gdb prints for an expression over the program's initialised data ("$1 = N").
int64_t GdbValue(const std::string& expression)
{
    const std::string out = AskGdb("print " + expression);
    std::smatch match;
    if (!std::regex_search(out, match, std::regex(R"(\$1 = (-?\d+))"))) {
        ADD_FAILURE() << expression << ": " << out;
        return 0;
    }
    return std::stoll(match[1].str());
}

// The mnemonics gdb gives for count instructions from an address, read from the ELF file.
std::vector<std::string> GdbMnemonics(uint32_t address, int count)
{
    char command[64];
    std::snprintf(command, sizeof command, "x/%di 0x%x", count, address);
    const std::string out = AskGdb(command);
    std::vector<std::string> mnemonics;
    const std::regex row(R"(>:\s+([a-z0-9./]+))");
    for (std::sregex_iterator it(out.begin(), out.end(), row), end; it != end; ++it)
        mnemonics.push_back((*it)[1].str());
    return mnemonics;
}

// A variable's value in the selected frame, read as a view reads it: with the worker parked.
std::optional<int64_t> VariableValue(const char* name)
{
    CValueMediator mediator;
    CLinkGuard link(ELinkOnError::Release);
    const bool reported = ReportVariableByName(&mediator, name, false);
    link.Release();
    if (!reported || !mediator.haveValue)
        return std::nullopt;
    return mediator.value;
}

// The address of the first code of a line of main.c, found as the source view finds it: the
// file in the program's source-file lists, then the code map of its unit.
uint32_t MainLineAddress(int line)
{
    CDebugSourceFileList* lists = GetSourceFileList();
    if (!lists)
        return 0;
    for (int unit = 0; unit < lists->GetCount(); ++unit) {
        CFileNameList& files = (*lists)[unit];
        for (int file = 0; file < files.GetCount(); ++file) {
            const std::string& path = files[file].path;
            if (path.size() < 6 || path.compare(path.size() - 6, 6, "main.c") != 0)
                continue;
            CMixedCodeMap map;
            map.SetUnitIndex(unit);
            map.SetFileNumber(file);
            FillSourceCodeMap(map);
            for (int i = 0; i < map.GetCount(); ++i)
                if (static_cast<int>(map[i].line) == line)
                    return map[i].address;
        }
    }
    return 0;
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class E2ESession : public CExecutionTest {
protected:
    void TearDown() override
    {
        if (IsTargetControlStarted())
            TerminateBackEnd();
        UnloadAllPrograms();
        CExecutionTest::TearDown();
    }
};

TEST_F(E2ESession, BreakAtALineStepAndInspectAgainstGdb)
{
    if (!HaveGdb())
        TEVRIN_SKIP_WITHOUT("gdb-multiarch is not installed");

    StartSimulator("sh4-big");
    SetCpuDirectory(TEVRIN_SOURCE_DIR "/cpu/");

    // Start-up: the real program slots are the execution control's neighbours, and the session
    // below runs through the back end's wiring.
    ASSERT_TRUE(InitializeBackEnd());
    EXPECT_EQ(&ProgramSlots(), &AccessLayerProgramSlots());
    EXPECT_EQ(&LinuxAwareness(), &LinuxApplicationAwareness());
    EXPECT_EQ(&RunBreaks(), &BreakModulesForRunControl());
    EXPECT_EQ(&RunNotices(), &ExecutionRunNotices());
    EXPECT_EQ(&DualCoreLoop(), &DualCoreRunLoop());
    EXPECT_EQ(GetTargetState(), TS_CONTROL_STARTED);

    // Connect, System Setup, link.
    UseSimulatorPort();
    ASSERT_TRUE(ConnectLink());
    ASSERT_TRUE(ApplyStoredSystemSetup("4Big", true, SKeyCode{}, 0, 33333333));
    RelinkAfterExternalProgram();
    ASSERT_TRUE(IsTargetReady());

    // Read and download the program through the program slots.
    SetDownloadFlag(true);
    ASSERT_TRUE(ReadProgramJob(kProgramFile.c_str()));
    ASSERT_TRUE(IsProgramLoaded());
    EXPECT_TRUE(IsProgramBigEndian());
    EXPECT_TRUE(ProgramMatchesTargetEndian());  // the byte-order warning stays away
    EXPECT_NE(GetTargetState() & TS_PROGRAM_CPU0, 0u);
    {
        CMemoryChunk image;
        ReadProgramImage(image);
        int compared = 0;
        simulator->WithTarget([&](CSimTarget& target) {
            for (const SMemoryBlock* block = image.GetFirstBlock(); block; block = image.GetNextBlock(block))
                for (uint32_t i = 0; i < block->GetSize(); i += 61, ++compared)
                    ASSERT_EQ(target.Memory().ReadValue(block->GetStart() + i, 1), block->GetData()[i])
                        << std::hex << block->GetStart() + i;
        });
        EXPECT_GT(compared, 20);
    }

    // Start at the program's entry, as a PC written from the register view.
    SSimElfImage elf;
    std::string error;
    ASSERT_TRUE(ReadSimElf(kProgramFile, elf, error)) << error;
    WritePcAsAPane(elf.entry);
    ASSERT_EQ(GetStopPc(), elf.entry);

    // A breakpoint at a source line inside bump: the line table agrees with gdb.
    const uint32_t addLine = MainLineAddress(kBumpAddLine);
    ASSERT_NE(addLine, 0u);
    EXPECT_EQ(addLine, GdbLineAddress(kProgramFile, "main.c:" + std::to_string(kBumpAddLine)));
    AddBreakAtAddress(addLine);
    ASSERT_GE(FindBreakByAddress(addLine), 0);

    RunTarget();
    ASSERT_TRUE(ServeUntil(*frame, [] { return !IsAnyCoreRunning(); }));
    ASSERT_EQ(GetStopPc(), addLine);
    ASSERT_NE(GetSourcePosition(), nullptr);
    EXPECT_EQ(GetSourcePosition()->line, kBumpAddLine);
    EXPECT_EQ(GetSourcePosition()->address, addLine);
    CFileName* file = GetSourceFile(*GetSourcePosition());
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(EndsWith(file->path, "main.c")) << file->path;

    // Registers: the PC the probe reads is the stop's, and the innermost frame's.
    {
        CLinkGuard link(ELinkOnError::Release);
        EXPECT_EQ(ReadPc(), addLine);
    }

    // The disassembler follows the CPU definition in use (SH-4 with FPU, big-endian): the code at
    // the stop reads as gdb reads it.
    {
        CMemoryChunk image;
        ReadProgramImage(image);
        SetCoreCodeImage(0, &image);
        SelectDisasmCore(0);
        BuildDecodeTable();
        SelectFetchByteOrder();
        EXPECT_EQ(GetDisasmState().GetCurrentVariant(), EDisasmVariant::Sh4);
        const std::vector<std::string> expected = GdbMnemonics(addLine, 4);
        ASSERT_EQ(expected.size(), 4u);
        SetDisasmRange(addLine, 8);
        char line[DISASM_LINE_SIZE];
        for (const std::string& mnemonic : expected) {
            ASSERT_TRUE(FetchNextOpcode());
            DisassembleLine(line);
            std::string ours(line + DISASM_MNEMONIC_COLUMN);
            ours = ours.substr(0, ours.find(' '));
            for (char& c : ours)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_EQ(ours, mnemonic) << line;
        }
        SetCoreCodeImage(0, nullptr);
    }

    // The call stack: bump called from main (then the start-up code).
    ASSERT_GE(GetCallFrameCount(), 2);
    EXPECT_EQ(GetCallFramePc(0), addLine);
    EXPECT_STREQ(GetCallFrameFunctionName(0), "bump");
    EXPECT_STREQ(GetCallFrameFunctionName(1), "main");

    // The value main hands to bump, worked out from the sources: the list 0 + 10 + 20, then
    // factorial(5), then checksum over eight bytes k + total starting from seed, then the first
    // byte of 0x11223344 on a big-endian target, matrix[1][2] and message[1]. Initial data from gdb.
    int64_t total = 0 + 10 + 20;
    total += 120;
    uint32_t sum = static_cast<uint32_t>(GdbValue("seed"));
    for (uint32_t k = 0; k < 8; ++k)
        sum = (sum << 1) ^ static_cast<uint8_t>(k + total);
    total += static_cast<int32_t>(sum);
    total += 0x11 + GdbValue("matrix[1][2]") + GdbValue("message[1]");
    const int64_t initialCounter = GdbValue("global_counter");

    SetSelectedCallFrame(0);
    EXPECT_EQ(VariableValue("amount"), total);
    EXPECT_EQ(VariableValue("global_counter"), initialCounter);
    SetSelectedCallFrame(1);
    EXPECT_EQ(VariableValue("total"), total);  // main's local, one frame out
    SetSelectedCallFrame(0);

    // Step over the line as the source view does (line steps): the stop is at the next line, and
    // the global took the amount.
    SetCodeStepMode(false);
    StepOver();
    ASSERT_TRUE(ServeUntil(*frame, [] { return !IsAnyCoreRunning(); }));
    const uint32_t returnLine = GdbLineAddress(kProgramFile, "main.c:" + std::to_string(kBumpReturnLine));
    EXPECT_EQ(GetStopPc(), returnLine);
    ASSERT_NE(GetSourcePosition(), nullptr);
    EXPECT_EQ(GetSourcePosition()->line, kBumpReturnLine);
    {
        CLinkGuard link(ELinkOnError::Release);
        EXPECT_EQ(ReadPc(), returnLine);
    }
    EXPECT_EQ(VariableValue("global_counter"), initialCounter + total);
    EXPECT_STREQ(GetCallFrameFunctionName(0), "bump");
    EXPECT_STREQ(GetCallFrameFunctionName(1), "main");

    EXPECT_TRUE(frame->errors.empty()) << ::testing::PrintToString(frame->errors);
    EXPECT_TRUE(messageBox.shown.empty());

    // Detach and shut down.
    DetachTarget();
    EXPECT_EQ(GetTargetState() & TS_TARGET_LINKED, 0u);
    TerminateBackEnd();
    EXPECT_FALSE(IsTargetControlStarted());
    EXPECT_EQ(GetTargetState(), 0u);
}

}  // namespace
