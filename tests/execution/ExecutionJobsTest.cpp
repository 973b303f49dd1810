// The worker's memory jobs against the simulated probe: load and save for every element size, swap
// setting and byte order, checked against srec_cat -byte-swap on the same data; cancel; file
// errors; the fill. Then a stop notice that fails, and the branch trace read after a stop,
// compared with the branches the simulated core takes.

#include "ExecutionTestSupport.h"

#include "execution/BreakCommands.h"
#include "execution/WorkerLink.h"
#include "foundation/PlainFile.h"
#include "probe/TargetMemory.h"
#include "probe/TargetRegister.h"
#include "support/SaveSiblings.h"

#include <cstdlib>
#include <new>
#include <random>

using namespace execution_test;

namespace {

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// srec_cat's byte swap of a binary file (the oracle for the Swap setting).
std::vector<uint8_t> ByteSwapped(const std::string& in, int width)
{
    if (width == 1)
        return ReadBytes(in);
    const std::string out = in + ".swapped";
    const std::string command =
        "srec_cat '" + in + "' -binary -byte-swap " + std::to_string(width) + " -o '" + out + "' -binary";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadBytes(out);
}

std::string TempPath(const std::string& name)
{
    return std::string(TEVRIN_BINARY_DIR) + "/execution-" + name;
}

struct SBoardCase {
    const char* board;
    const char* cpu;
    bool bigEndian;
    uint32_t base;  // a RAM address of the board
};

class MemoryJobs : public CExecutionTest, public ::testing::WithParamInterface<SBoardCase> {
protected:
    void SetUp() override
    {
        CExecutionTest::SetUp();
        StartSimulator(GetParam().board);
        SetCpuDirectory(TEVRIN_SOURCE_DIR "/cpu/");
        StartLinked(GetParam().cpu, GetParam().bigEndian);
        kBase = GetParam().base;
    }

    uint32_t kBase = 0;

    std::vector<uint8_t> TargetBytes(uint32_t address, size_t count)
    {
        // A status exchange first: the probe has then carried out every request sent before it.
        AcquireLink();
        QueryProbeStatus();
        ReleaseLink();
        std::vector<uint8_t> bytes(count);
        simulator->WithTarget([&](CSimTarget& target) {
            for (size_t i = 0; i < count; ++i)
                bytes[i] =
                    static_cast<uint8_t>(target.Memory().ReadValue(address + static_cast<uint32_t>(i), 1));
        });
        return bytes;
    }
};

TEST_P(MemoryJobs, LoadAndSaveEqualSrecCatByteSwap)
{
    std::mt19937 random(7);
    // More than two 4 KiB blocks, and not a whole number of any element size.
    std::vector<uint8_t> data(4096 * 2 + 301);
    for (uint8_t& byte : data)
        byte = static_cast<uint8_t>(random());
    for (const int size : {1, 2, 4, 8}) {
        for (const bool swap : {false, true}) {
            SCOPED_TRACE("size " + std::to_string(size) + (swap ? " swap" : ""));
            const std::vector<uint8_t> whole(data.begin(), data.begin() + data.size() / size * size);
            const std::string input = TempPath("load.bin");
            WriteBytes(input, data);
            WriteBytes(input + ".whole", whole);
            const std::vector<uint8_t> expected = swap ? ByteSwapped(input + ".whole", size) : whole;

            LoadMemoryJob(kBase, size, input.c_str(), swap);
            SMemoryJobResult result = GetLastMemoryJobResult();
            ASSERT_TRUE(result.done);
            EXPECT_EQ(result.end, kBase + whole.size() - size);
            EXPECT_EQ(TargetBytes(kBase, whole.size()), expected);
            // The bytes behind the last whole element stay as they were.
            const SMessage& notice = frame->paneMessages.back();
            EXPECT_EQ(notice.message, UWM_MEMORY_CHANGED);
            EXPECT_EQ(notice.wParam, whole.size());
            EXPECT_EQ(static_cast<uint32_t>(notice.lParam), kBase);

            const std::string output = TempPath("save.bin");
            SaveMemoryJob(kBase, kBase + static_cast<uint32_t>(data.size()) - 1, size, output.c_str(), swap);
            ASSERT_TRUE(GetLastMemoryJobResult().done);
            WriteBytes(TempPath("memory.bin"), TargetBytes(kBase, whole.size()));
            EXPECT_EQ(ReadBytes(output), swap ? ByteSwapped(TempPath("memory.bin"), size) : whole);
            EXPECT_EQ(ReadBytes(output), whole);  // a save undoes the load with the same settings
        }
    }
    frame->DispatchPosted();
    EXPECT_TRUE(frame->errors.empty());
}

TEST_P(MemoryJobs, CancelReportsThePartialRangeAndKeepsAnOlderSave)
{
    std::vector<uint8_t> data(4096 * 4, 0x5A);
    const std::string input = TempPath("cancel.bin");
    WriteBytes(input, data);
    dialogs.cancelAtPosition = 1;  // Cancel once the first block is through
    LoadMemoryJob(kBase + 0x10000, 4, input.c_str(), false);
    SMemoryJobResult result = GetLastMemoryJobResult();
    EXPECT_TRUE(result.done);
    EXPECT_EQ(result.end, kBase + 0x10000 + 4096 - 4);
    const SMessage& notice = frame->paneMessages.back();
    EXPECT_EQ(notice.wParam, 4096u);
    EXPECT_EQ(static_cast<uint32_t>(notice.lParam), kBase + 0x10000);
    EXPECT_EQ(TargetBytes(kBase + 0x10000 + 4092, 4), std::vector<uint8_t>(4, 0x5A));
    EXPECT_NE(TargetBytes(kBase + 0x10000 + 4096, 4), std::vector<uint8_t>(4, 0x5A));

    // A cancelled save leaves the file that was there.
    const std::string output = TempPath("older.bin");
    WriteBytes(output, {1, 2, 3});
    SaveMemoryJob(kBase, kBase + 4 * 4096 - 1, 4, output.c_str(), false);
    EXPECT_EQ(ReadBytes(output), (std::vector<uint8_t>{1, 2, 3}));
    dialogs.cancelAtPosition = 0;

    // What a killed save left beside the file goes at the next save of that file; the user's own
    // files named after it stay, and so does a link with a temporary's name.
    {
        const CSaveSiblings siblings(output);
        const std::string linked = std::filesystem::path(output).parent_path().string() + "/." +
            std::filesystem::path(output).filename().string() + ".tevrin-tmp-AbCdEf";
        std::filesystem::create_symlink(input, linked);
        SaveMemoryJob(kBase, kBase + 15, 4, output.c_str(), false);
        EXPECT_TRUE(GetLastMemoryJobResult().done);
        EXPECT_EQ(ReadBytes(output).size(), 16u);
        siblings.ExpectKeptAndLeftoverRemoved();
        EXPECT_TRUE(std::filesystem::is_symlink(linked));
        std::filesystem::remove(linked);
    }
}

TEST_P(MemoryJobs, FileErrorsAndTheTopOfTheAddressSpace)
{
    LoadMemoryJob(kBase, 4, TempPath("missing/none.bin").c_str(), false);
    EXPECT_FALSE(GetLastMemoryJobResult().done);
    SaveMemoryJob(kBase, kBase + 15, 4, TempPath("missing/none.bin").c_str(), false);
    EXPECT_FALSE(GetLastMemoryJobResult().done);
    frame->DispatchPosted();
    EXPECT_EQ(frame->errors, (std::vector<int>{ERR_FILE_OPEN, ERR_FILE_OPEN}));

    // A load that would run past 0xFFFFFFFF stops at the top element; size 3 loads bytes.
    WriteBytes(TempPath("top.bin"), std::vector<uint8_t>(0x200, 0));
    LoadMemoryJob(0xFFFFFF00, 4, TempPath("top.bin").c_str(), false);
    EXPECT_EQ(GetLastMemoryJobResult().end, 0xFFFFFFFCu);
    WriteBytes(TempPath("odd.bin"), {9, 8, 7});
    LoadMemoryJob(kBase, 3, TempPath("odd.bin").c_str(), false);
    EXPECT_EQ(GetLastMemoryJobResult().end, kBase + 2);
    EXPECT_EQ(TargetBytes(kBase, 3), (std::vector<uint8_t>{9, 8, 7}));
}

TEST_P(MemoryJobs, FillByChunksAndCancel)
{
    FillMemoryJob(kBase, kBase + 0x2FFFC, 0x10000, 0xA1B2C3D4, 0, 4);  // end: the last element
    ASSERT_TRUE(GetLastMemoryJobResult().done);
    simulator->WithTarget([this](CSimTarget& target) {
        for (uint32_t offset : {0u, 0x10000u, 0x2FFFCu})
            EXPECT_EQ(target.Memory().ReadValue(kBase + offset, 4), 0xA1B2C3D4u) << offset;
    });
    EXPECT_EQ(frame->paneMessages.back().wParam, 0x30000u);

    dialogs.cancelAtPosition = 1;
    FillMemoryJob(kBase, kBase + 0x2FFFF, 0x10000, 0x11, 0, 1);
    dialogs.cancelAtPosition = 0;
    EXPECT_EQ(GetLastMemoryJobResult().end, kBase + 0xFFFF);
    EXPECT_EQ(frame->paneMessages.back().wParam, 0x10000u);
    EXPECT_EQ(TargetBytes(kBase + 0xFFFF, 2),
              (std::vector<uint8_t>{0x11, TargetBytes(kBase + 0x10000, 1)[0]}));
    EXPECT_NE(TargetBytes(kBase + 0x10000, 1)[0], 0x11);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, MemoryJobs,
                         ::testing::Values(SBoardCase{"sh4-big", "4Big", true, 0x0C200000},
                                           SBoardCase{"sh4a-little", "4ALittle", false, 0x08200000}),
                         [](const auto& info) {
                             return std::string(info.param.bigEndian ? "Big" : "Little");
                         });

// --- Notices and trace ----------------------------------------------------------------------------------

class RunWithProgram : public CExecutionTest {
protected:
    void Start(const std::string& traceLine)
    {
        std::string cpu = ReadTextFile(TEVRIN_SOURCE_DIR "/cpu/4Big.cpu");
        cpu.replace(cpu.find("TRACE       0 0"), 15, traceLine);
        SetCpuDirectory(MakeCpuFolder("execution-cpu-trace", {{"4BigTrace.cpu", cpu}}));
        StartSimulator(MakeBoard("execution-trace", "sh4-big", "ram 0xFF800000 0x1000 trace"));
        StartLinked("4BigTrace", true);
        SetDownloadFlag(true);
        SetCommandFileBeforeDownload(0, false);
        ASSERT_TRUE(ReadProgramJob(TEVRIN_FIXTURES "/sh/be_O0"));
        AcquireLink();
        AttachTraceDriver();
        WritePc(Program().image.entry);
        ReleaseLink();
        NotifyRegisterWritten(false, GetPcRegisterIndex());
    }

    // The branches a fresh core of the same board takes from the same registers to the address.
    std::vector<STraceRecord> ReferenceBranches(uint32_t until)
    {
        SShRegisters registers;
        simulator->WithTarget([&](CSimTarget& target) { registers = target.Core(0).Regs(); });
        std::string error;
        auto reference = CProbeSimulator::Create(simulator->Board().name, error);
        std::vector<STraceRecord> branches;
        reference->WithTarget([&](CSimTarget& target) {
            LoadSimElf(Program().image, target.Memory());
            CShCpu& core = target.Core(0);
            core.Regs() = registers;
            for (int i = 0; i < 100000 && core.Regs().pc != until; ++i) {
                core.Step();
                if (core.LastStepBranched())
                    branches.push_back({core.LastBranchSource(), core.LastBranchTarget()});
            }
        });
        return branches;
    }

    void RunToBreak(uint32_t address)
    {
        AddBreakAtAddress(address);
        RunTarget();
        ASSERT_TRUE(ServeUntil(*frame, [] { return !IsAnyCoreRunning(); }));
        ASSERT_EQ(GetStopPc(), address);
    }
};

TEST_F(RunWithProgram, TraceRecordsAreTheBranchesTheCoreTook)
{
    for (const char* line : {"TRACE       6 4", "TRACE       7 4", "TRACE       9 4"}) {
        SCOPED_TRACE(line);
        TearDown();
        SetUp();
        Start(line);
        ASSERT_TRUE(IsTraceDriverAttached());
        const uint32_t target = Symbol("bump");  // late in main: more branches than the ring holds
        const std::vector<STraceRecord> expected = ReferenceBranches(target);
        ASSERT_GT(expected.size(), 16u);
        RunToBreak(target);
        ASSERT_EQ(GetTraceRecordCount(), 16u);
        const STraceRecord* records = GetTraceRecords();
        const uint32_t mask = GetTraceAddressMask();
        for (size_t i = 0; i < 16; ++i) {
            const STraceRecord& want = expected[expected.size() - 16 + i];
            EXPECT_EQ(records[i].source & mask, want.source & mask) << i;
            EXPECT_EQ(records[i].destination & mask, want.destination & mask) << i;
        }
        EXPECT_EQ(records[15].destination & mask, target & mask);  // the call that reached the break
        AcquireLink();
        DetachTraceDriver();
        ReleaseLink();
        EXPECT_FALSE(IsTraceDriverAttached());
    }
}

TEST_F(RunWithProgram, AFailedStopNoticeLeavesTheCoreStopped)
{
    Start("TRACE       0 0");
    // The stop is reported, but finding its source line fails with an error that does not touch
    // the link state bits.
    struct CFailingSourcePosition : CProgramStandInSlots {
        void UpdateSourcePosition(uint32_t, bool) override { throw CError(ERR_BAD_DATA); }
    };
    static CFailingSourcePosition failing;
    SetProgramSlots(&failing);
    RunToBreak(Symbol("sum_list"));
    EXPECT_FALSE(IsAnyCoreRunning());
    EXPECT_TRUE(IsCurrentCoreStopped());
    EXPECT_EQ(frame->states.back(), "stopped");
    ASSERT_EQ(messageBox.shown.size(), 1u);  // the error was shown
    EXPECT_EQ(messageBox.shown[0].text, "Not Supported");
}

}  // namespace

namespace {

TEST_F(RunWithProgram, TraceKeywordRowsAndTargetCountsAreBounded)
{
    Start("TRACE       7 4");
    // The count register claims more entries than the ring holds.
    AcquireLink();
    WriteMemoryByteAndFlush(0xFF80003C, 200);
    EXPECT_EQ(ReadTrace(), 16u);
    ReleaseLink();

    const std::string folder = GetCpuDirectory();
    const std::string cpu = ReadTextFile(folder + "4BigTrace.cpu");
    struct SCase {
        const char* line;
        bool accepted;
        int row;
        uint32_t capacity;
    };
    for (const SCase& c : {SCase{"TRACE       0 0", true, 0, 0}, SCase{"TRACE       0 5", false, 0, 0},
                           SCase{"TRACE       10 3", true, 10, 3}, SCase{"TRACE       1 4", true, 1, 16},
                           SCase{"TRACE       1 11", false, 0, 0}, SCase{"TRACE       2 7", false, 0, 0},
                           SCase{"TRACE       12 1", false, 0, 0}, SCase{"TRACE       6", false, 0, 0}}) {
        SCOPED_TRACE(c.line);
        std::string text = cpu;
        text.replace(text.find("TRACE       7 4"), 15, c.line);
        std::ofstream(folder + "4BigTraceCase.cpu") << text;
        bool accepted = true;
        try {
            ReadCpuDefinitionFull("4BigTraceCase");
        } catch (const CError& error) {
            accepted = false;
            EXPECT_EQ(error.GetCode(), ERR_INITIAL_FILE_FORMAT);
        }
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(GetSelectedTraceRow(), c.row);
        EXPECT_EQ(GetTraceCapacity(), c.capacity);
    }

    // A trace-RAM row whose pointer and flags read as all ones (nothing mapped there): the ring is
    // taken as wrapped and read whole, never beyond its capacity.
    std::string text = cpu;
    text.replace(text.find("TRACE       7 4"), 15, "TRACE       1 10");
    std::ofstream(folder + "4BigTraceCase.cpu") << text;
    ReadCpuDefinitionFull("4BigTraceCase");
    AcquireLink();
    AttachTraceDriver();
    EXPECT_EQ(ReadTrace(), 1024u);
    DetachTraceDriver();
    ReleaseLink();
    EXPECT_FALSE(IsTraceDriverAttached());
    EXPECT_EQ(GetSelectedTraceRow(), 1);
}

}  // namespace

namespace {

// A progress job that fails with something other than CError: the failure is posted as the error
// it stands for, the half-read program is dropped, the dialog closes and the worker takes the next
// job.
class ProgressJobFailure : public CExecutionTest { };

TEST_F(ProgressJobFailure, AnExhaustedHeapInAProgramReadIsReportedNotDropped)
{
    StartSimulator("sh4-big");
    SetCpuDirectory(TEVRIN_SOURCE_DIR "/cpu/");
    StartLinked("4Big", true);
    struct CExhaustedHeap : CProgramStandInSlots {
        void LoadProgramFile(IProgressMonitor*, const char*) override { throw std::bad_alloc(); }
    };
    static CExhaustedHeap exhausted;
    SetProgramSlots(&exhausted);
    EXPECT_FALSE(ReadProgramJob(TEVRIN_FIXTURES "/sh/be_O0"));
    frame->DispatchPosted();
    EXPECT_EQ(frame->errors, (std::vector<int>{ERR_MEMORY_EMPTY}));
    EXPECT_FALSE(HasCurrentCoreProgram());

    SetProgramSlots(&ProgramStandInSlots());
    EXPECT_TRUE(ReadProgramJob(TEVRIN_FIXTURES "/sh/be_O0"));
    EXPECT_TRUE(HasCurrentCoreProgram());
}

}  // namespace
