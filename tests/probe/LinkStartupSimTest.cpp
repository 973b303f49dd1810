// The link start-up and download against the simulated probe: every sample CPU links up (and again
// after a target reset) on its board, single- and dual-core; every refusal the probe or the monitor
// can give arrives as its error code and point; and the fixture programs downloaded into the
// simulated target read back as objcopy's S-records of the same programs (srec_cmp).

#include "LinkStartupTestSupport.h"

#include "debuginfo/ElfReader.h"
#include "foundation/ProgramChunk.h"
#include "foundation/Thread.h"
#include "probe/Download.h"
#include "probe/HudiLink.h"
#include "probe/Link.h"
#include "probe/ProbeCommandBuffer.h"
#include "probe/TargetEndian.h"
#include "sim/ProbeSimulator.h"
#include "support/SimPipeTransport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>

// Passed to posix_spawnp in RunTool, so the tools run with the test's own environment.
extern char** environ;

namespace {

CProbeSimulator* simulator = nullptr;

// The link over the simulator's in-process byte pipe.
void InstallPipeTransport(CProbeSimulator& target)
{
    simulator = &target;
    InstallSimulatorPipeTransport(target);
}

// Ties a CPU definition to the board it is tested on. Open uses the key from here, and the refusal
// cases then replace it with one that differs slightly.
struct SSampleCpu {
    const char* cpu;
    const char* board;
    SKeyCode key;  // what the board's flash expects
};

const SSampleCpu kSampleCpus[] = {
    {"4Big", "sh4-big", {}},
    {"4ALittle", "sh4a-little", {}},
    {"2AFpu", "sh2a-fpu", {0, 0x0123456789ABCDEF}},
    {"Dsp", "shdsp", {}},
    {"4ADual", "sh4a-dual", {0, 0x5EC0DE01}},
};

const SSampleCpu& Sample(const std::string& cpu)
{
    // cpu is a std::string, so the comparison is by content, not by pointer. A name missing from
    // the table throws instead of falling back to some other CPU.
    for (const SSampleCpu& sample : kSampleCpus)
        if (cpu == sample.cpu)
            return sample;
    throw std::runtime_error("no sample CPU " + cpu);
}

class LinkStartupSimTest : public ::testing::Test {
protected:
    // The link is closed while sim still exists, because the fixture's members are destroyed only
    // after TearDown. Tests that already closed the link get here too, so CloseProbeLink has to
    // accept a second call.
    void TearDown() override
    {
        CloseProbeLink();
        ResetProbeTransport();
        CCpuFolder::Reset();
        simulator = nullptr;
    }

    // Reads the sample CPU definition with the board's key code and opens the link to a new
    // simulator of its board (or of the board file given).
    void Open(const std::string& cpu, const std::string& boardOrFile = "")
    {
        // Tests call this repeatedly in one fixture, closing the link before each further call,
        // since the assignment to sim destroys the previous simulator. The key set here is only a
        // starting value: a test may change it between Open and LinkTarget.
        const SSampleCpu& sample = Sample(cpu);
        SetCpuDirectory(TEVRIN_SOURCE_DIR "/cpu/");
        CCpuFolder::Reset();
        LoadCpuDefinition(sample.cpu);
        SetKeyCode(sample.key);
        std::string error;
        sim = CProbeSimulator::Create(boardOrFile.empty() ? sample.board : boardOrFile, error);
        ASSERT_TRUE(sim) << error;
        InstallPipeTransport(*sim);
        OpenProbeLink(false);
    }

    // Looks only at what was logged since the simulator was created or its log last cleared, so a
    // test that asks about one phase has to clear the log before it.
    bool Sent(uint8_t opcode) const
    {
        for (const SSimRequest& request : sim->RequestLog())
            if (request.opcode == opcode)
                return true;
        return false;
    }

    std::unique_ptr<CProbeSimulator> sim;
    // The tests never fill this themselves. It is handed empty to the first LinkTarget, and
    // afterwards its first block is what the monitor received by the board is compared with.
    CProgramChunk monitorImage;
};

TEST_F(LinkStartupSimTest, EverySampleCpuLinksUpAndAgainAfterAReset)
{
    // Each CPU gets its own simulator and goes through link, relink and close in turn, so state
    // left behind by one CPU would show up in the next one's checks.
    for (const SSampleCpu& sample : kSampleCpus) {
        SCOPED_TRACE(sample.cpu);
        Open(sample.cpu);
        EXPECT_EQ(ErrorOf([&] { LinkTarget(monitorImage); }).GetCode(), ERR_COMPLETED);
        EXPECT_TRUE(sim->MonitorRunning());
        EXPECT_EQ(GetMonitorVersion(), 0x01000200u);
        // Comparing two booleans checks both directions: a dual-core CPU must send the request and
        // a single-core one must not.
        EXPECT_EQ(Sent(0x52), DualCoreMode != EDualCoreMode::SingleCore);  // the dual-core start request
        // The monitor the board received is the image in the target's byte order.
        for (const SSimRequest& request : sim->RequestLog())
            if (request.opcode == 0x3A) {
                // The request's data must equal the whole first block, so a monitor split over
                // several of these requests would fail here.
                const SMemoryBlock* block = monitorImage.GetFirstBlock();
                EXPECT_EQ(request.data, Bytes(block->GetData(), block->GetData() + block->GetSize()));
            }

        if (DualCoreMode != EDualCoreMode::SingleCore) {
            // Core 1 is selected first so that going back to core 0 is a real change. The checks
            // below take the last two log entries, so each selection has to end the log with
            // exactly one request.
            SelectProbeCore(1);
            SelectProbeCore(0);
            const std::vector<SSimRequest> log = sim->RequestLog();
            // Stops the test before log.size() - 2 could wrap around to a huge unsigned index.
            ASSERT_GE(log.size(), 2u);
            EXPECT_EQ(log[log.size() - 2].Field("core", 9), 1u);
            EXPECT_EQ(log.back().Field("core", 9), 0u);
        }

        // Without this, the check for the reset request could be satisfied by a request from the
        // first link.
        sim->ClearRequestLog();
        EXPECT_EQ(ErrorOf([&] { RelinkTarget(monitorImage); }).GetCode(), ERR_COMPLETED);
        EXPECT_TRUE(sim->MonitorRunning());
        EXPECT_TRUE(Sent(0x15));  // the reset came first

        CloseTargetLink();
        EXPECT_FALSE(sim->MonitorRunning());
        EXPECT_EQ(GetMonitorVersion(), 0u);
        CloseProbeLink();
    }
}

TEST_F(LinkStartupSimTest, RefusalsArriveAsTheirCodes)
{
    // For ERR_TARGET_ERROR the detail tells the failing point; the other codes here carry 0. One
    // step can end in different codes depending on the answer: on 2AFpu, "2D33#3" gives
    // ERR_FLASH_ERASE when replaced by 000000C9, but ERR_TARGET_ERROR with point 14 when replaced
    // by 00000001.
    const struct {
        const char* cpu;
        std::vector<std::string> faults;
        std::function<void()> setup;  // a setup value of the user's
        EError code;
        uint32_t detail;
    } cases[] = {
        {"4Big", {"20 replace 00"}, nullptr, ERR_TARGET_RESET_ASK, 0},
        {"4ALittle", {"20 replace 00"}, nullptr, ERR_TARGET_RESET_ASK, 0},
        {"4Big", {"34+ replace 0A11"}, nullptr, ERR_TARGET_ERROR, 13},
        {"4ALittle", {"33+ replace 00000000"}, nullptr, ERR_TARGET_ERROR, 13},
        {"2AFpu",
         {},
         [] {
             SetKeyCode(SKeyCode{0, 0x0123456789ABCDEE});
         },
         ERR_KEY_CODE_MISMATCH,
         0},
        {"4ADual",
         {},
         [] {
             SetKeyCode(SKeyCode{0, 0x5EC0DE02});
         },
         ERR_KEY_CODE_ERASED,
         0},
        {"2AFpu", {}, [] { SetSystemClock(1000000); }, ERR_SYSTEM_CLOCK_RANGE, 0},
        {"2AFpu", {"2D33#1 replace 00000005"}, nullptr, ERR_TARGET_ERROR, 15},
        {"2AFpu", {"2D33#2 replace 00004006"}, nullptr, ERR_TARGET_ERROR, 16},
        {"2AFpu", {"2D33#3 replace 000000C9"}, nullptr, ERR_FLASH_ERASE, 0},
        {"2AFpu", {"2D33#3 replace 00000001"}, nullptr, ERR_TARGET_ERROR, 14},
        {"2AFpu", {"2D33#4 replace 000000C3"}, nullptr, ERR_SYSTEM_CLOCK_RANGE, 0},
        {"2AFpu", {"2D33#4 replace 00000000"}, nullptr, ERR_TARGET_ERROR, 17},
        {"2AFpu", {"2D33#5 replace 00000000"}, nullptr, ERR_TARGET_ERROR, 18},
        {"4Big", {"60 replace 54471021"}, nullptr, ERR_MONITOR_VERSION, 0},
        {"Dsp", {"60 replace 4C4B1020"}, nullptr, ERR_TARGET_ERROR, 38},
        {"4ALittle", {"37+ replace 00000000"}, nullptr, ERR_TARGET_ERROR, 20},
        {"4ADual", {"38+ replace 0000"}, nullptr, ERR_TARGET_ERROR, 30},
        {"4ADual", {"2D33#1 replace 42550901"}, nullptr, ERR_TARGET_ERROR, 31},
        {"4ADual", {"2D36 replace 00"}, nullptr, ERR_TARGET_ERROR, 32},
        {"4ADual", {"2D33#3 replace 42540901"}, nullptr, ERR_TARGET_ERROR, 34},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cpu) + " " + (c.faults.empty() ? "" : c.faults.front()));
        Open(c.cpu);
        // Faults go in after Open and before LinkTarget. Open has just made a new simulator, so no
        // fault carries over from the previous case. A fault string that is not accepted ends the
        // test, rather than letting the case run without its fault.
        for (const std::string& fault : c.faults) {
            std::string error;
            ASSERT_TRUE(sim->InjectFault(fault, &error)) << error;
        }
        // Must follow Open, which sets the board's correct key and would overwrite the wrong one.
        // An entry with nullptr makes an empty std::function, which tests false here.
        if (c.setup)
            c.setup();
        const CError error = ErrorOf([&] { LinkTarget(monitorImage); });
        EXPECT_EQ(error.GetCode(), c.code);
        EXPECT_EQ(error.GetDetail(), c.detail);
        if (c.code == ERR_TARGET_RESET_ASK) {
            EXPECT_EQ(Sent(0x29), SAseBootOptions::UsesResetNotice());  // 4ALittle wants the notice
        }
        // A refusal in the middle of the start-up must not leave commands waiting in the buffer.
        EXPECT_EQ(GetPendingCommandSize(), 0u);
        CloseProbeLink();
    }
}

TEST_F(LinkStartupSimTest, DualCoreHandshakeWithTheOtherCoreAnswering)
{
    // The same board with k = 0 in the handshake.
    const std::string board = testing::TempDir() + "/linkup-dual-k0.board";
    {
        // The inner scope closes both streams, so the copy is completely written before Open reads
        // it. The newline in front of the added setting keeps it on its own line even if the board
        // file does not end with one.
        std::ifstream in(TEVRIN_SOURCE_DIR "/sim/boards/sh4a-dual.board");
        std::ofstream out(board);
        out << in.rdbuf() << "\nhandshake-core 0\n";
    }
    Open("4ADual", board);
    EXPECT_EQ(ErrorOf([&] { LinkTarget(monitorImage); }).GetCode(), ERR_COMPLETED);
    const std::vector<SSimRequest> log = sim->RequestLog();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const SSimRequest& r) {
        return r.opcode == 0x2D && r.subcode == 0x31 && r.Field("value") == 0x000D;
    }));
    CloseProbeLink();

    // The same two steps fail on the unmodified board with points 32 and 34 in
    // RefusalsArriveAsTheirCodes. With the other core answering they must arrive as 35 and 37, so
    // the point also tells which side of the handshake failed.
    for (const auto& [fault, point] :
         {std::pair<const char*, uint32_t>{"2D36 replace 00", 35}, {"2D33#3 replace 42540900", 37}}) {
        SCOPED_TRACE(fault);
        Open("4ADual", board);
        ASSERT_TRUE(sim->InjectFault(fault));
        const CError error = ErrorOf([&] { LinkTarget(monitorImage); });
        EXPECT_EQ(error.GetCode(), ERR_TARGET_ERROR);
        EXPECT_EQ(error.GetDetail(), point);
        CloseProbeLink();
    }
    std::remove(board.c_str());
}

// --- Download of the fixture programs -------------------------------------------------------------------

int RunTool(const std::vector<std::string>& arguments)
{
    // The pointers refer to the caller's strings, which outlive the call. The list has to end with
    // a null pointer.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The tools' own messages (srec_cmp reports every difference) stay out of the test output.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    // posix_spawnp returns the error number itself. Some systems report a program that cannot be
    // executed as exit status 127 instead, which callers also see as nonzero.
    if (spawned != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct SLoadSegment {
    uint32_t address;
    Bytes bytes;
};

// The loadable segments of a program file, as the program loader makes its download image.
std::vector<SLoadSegment> ReadLoadSegments(const std::string& path)
{
    // The reader supplies only the headers; the contents are read through a second, binary stream
    // at each segment's file offset.
    CELFFileReader reader(GetNullProgressMonitor(), path.c_str());
    const CELFHeader header(reader);
    const CProgramHeaderList programs(reader, header);
    std::ifstream file(path, std::ios::binary);
    std::vector<SLoadSegment> segments;
    for (int32_t i = 0; i < programs.GetCount(); ++i) {
        const CProgramHeader& program = programs[i];
        // A segment without file bytes, such as one holding only zero-initialised data, has
        // nothing to download. Skipping it also guarantees that each returned segment has at least
        // one byte, which the download test needs to find a last byte.
        if (!program.IsLoadable() || program.GetFileSize() == 0)
            continue;
        // The load address is used because objcopy's S-records are placed by load address as well.
        // The buffer has the size in the file, not the possibly larger size in memory.
        SLoadSegment segment{program.GetLoadAddress(), Bytes(program.GetFileSize())};
        file.seekg(program.GetFileOffset());
        file.read(reinterpret_cast<char*>(segment.bytes.data()), std::streamsize(segment.bytes.size()));
        segments.push_back(std::move(segment));
    }
    return segments;
}

TEST_F(LinkStartupSimTest, DownloadedProgramsReadBackAsObjcopysImage)
{
    const struct {
        const char* cpu;
        const char* program;
    } cases[] = {
        {"4Big", "be_O0"},
        {"4Big", "be_O2"},
        // The little-endian board with memory where the fixtures lie (0x0C001000 physical) is the
        // dual-core one; sh4a-little's DDR ends at 0x0C000000.
        {"4ADual", "le_O0"},
        {"4ADual", "le_O2"},
    };
    const std::string work = testing::TempDir();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cpu) + " " + c.program);
        const std::string elf = std::string(TEVRIN_FIXTURES "/sh/") + c.program;
        Open(c.cpu);
        ASSERT_EQ(ErrorOf([&] { LinkTarget(monitorImage); }).GetCode(), ERR_COMPLETED);

        const std::vector<SLoadSegment> segments = ReadLoadSegments(elf);
        ASSERT_FALSE(segments.empty());
        CMemoryChunk image;
        // InsertRange returns the room for the segment's bytes, which the copy then fills.
        for (const SLoadSegment& segment : segments)
            std::memcpy(image.InsertRange(segment.address, uint32_t(segment.bytes.size())),
                        segment.bytes.data(), segment.bytes.size());
        EXPECT_TRUE(DownloadImage(GetNullProgressMonitor(), image));

        // The target's memory over each loadable segment, against objcopy's image of the program.
        CProgramChunk target;
        // Reads back from the simulated board rather than from the image, so bytes lost or
        // misplaced by the download appear in the comparison.
        sim->WithTarget([&](CSimTarget& board) {
            for (const SLoadSegment& segment : segments) {
                const Bytes memory = board.Memory().Dump(segment.address, segment.bytes.size());
                std::memcpy(target.InsertRange(segment.address, uint32_t(memory.size())), memory.data(),
                            memory.size());
            }
            // The caches were flushed before the download (CACHE: operand and instruction cache).
            EXPECT_EQ(board.Memory().ReadValue(GetCacheControl().controlAddress, 4) & 0x808, 0x808u);
        });
        const std::string dumped = work + "/linkup-target-" + c.program + ".srec";
        const std::string reference = work + "/linkup-objcopy-" + c.program + ".srec";
        ASSERT_TRUE(target.WriteSRecordFile(dumped.c_str()));
        ASSERT_EQ(RunTool({"sh4-linux-gnu-objcopy", "-O", "srec", elf, reference}), 0);
        // The crop limits the dump to addresses the reference has, because a segment may hold
        // padding between sections that objcopy does not write. Bytes missing from the dump still
        // count as a difference. No shell is involved, so the parentheses need no quoting.
        EXPECT_EQ(RunTool({"srec_cmp", "(", dumped, "-crop", "-within", reference, ")", reference}), 0)
            << "srec_cmp " << dumped << " " << reference;
        // And the compare does see a difference.
        sim->WithTarget([&](CSimTarget& board) {
            // The last byte of the last segment: one at 0x0C001000 with 0x200 bytes gives
            // 0x0C0011FF.
            const uint32_t address = segments.back().address + uint32_t(segments.back().bytes.size()) - 1;
            const Bytes last = board.Memory().Dump(address, 1);
            // XOR with 0xFF inverts all eight bits, so the byte changes whatever it was, for
            // example 0x3C to 0xC3. The temporary Bytes lives until the end of the statement, long
            // enough for Load to read from it.
            board.Memory().Load(address, Bytes{uint8_t(last[0] ^ 0xFF)}.data(), 1);
            const Bytes memory = board.Memory().Dump(segments.back().address, segments.back().bytes.size());
            // Only the last segment is refreshed in target; the others keep the bytes that were
            // compared before.
            std::memcpy(target.InsertRange(segments.back().address, uint32_t(memory.size())), memory.data(),
                        memory.size());
        });
        ASSERT_TRUE(target.WriteSRecordFile(dumped.c_str()));
        EXPECT_NE(RunTool({"srec_cmp", "(", dumped, "-crop", "-within", reference, ")", reference}), 0);
        std::remove(dumped.c_str());
        std::remove(reference.c_str());
        CloseProbeLink();
    }
}

}  // namespace
