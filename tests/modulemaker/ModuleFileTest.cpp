// The module-file writer: golden files for a one- and a two-core run, the program blocks against
// srec_cat's binary output of the same S-records, the sections of inputs that are not named, the
// progress steps, and every refusal, each of which leaves no file behind.

#include "modulemaker/ModuleFile.h"

#include "foundation/ByteOrder.h"
#include "foundation/TestFiles.h"
#include "foundation/ToolRunner.h"
#include "support/RequiredTool.h"
#include "support/SaveSiblings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

const std::string kFixtures = std::string(TEVRIN_FIXTURES) + "/modulemaker/";

class CRecordingReport : public IModuleMakeReport {
public:
    void OnMakeProgress(int percent) override { progress.push_back(percent); }
    void OnMakeDone(bool success, int failureCode) override
    {
        ++doneCount;
        this->success = success;
        this->failureCode = failureCode;
    }
    std::vector<int> progress;
    int doneCount = 0;
    bool success = false;
    int failureCode = -1;
};

// A module file taken apart again, independently of the writer.
struct SBlock {
    uint32_t start = 0;
    std::vector<uint8_t> bytes;
};
struct SDecodedModule {
    std::vector<uint32_t> headerWords;  // the 18 words after the length word, key code as two words
    std::string cpuText;
    uint32_t loadAddress = 0;
    std::vector<uint8_t> monitor;
    std::vector<std::vector<uint8_t>> commandFiles;
    std::vector<std::vector<SBlock>> programs;
    bool consumedWhole = false;
};

class CReader {
public:
    explicit CReader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) { }
    uint32_t Word()
    {
        if (m_at + 4 > m_bytes.size())
            throw std::runtime_error("short file");
        const uint32_t value = DecodeBigEndian32(&m_bytes[m_at]);
        m_at += 4;
        return value;
    }
    std::vector<uint8_t> Bytes(size_t count)
    {
        if (m_at + count > m_bytes.size())
            throw std::runtime_error("short file");
        std::vector<uint8_t> out(m_bytes.begin() + static_cast<long>(m_at),
                                 m_bytes.begin() + static_cast<long>(m_at + count));
        m_at += count;
        return out;
    }
    size_t At() const { return m_at; }
    bool AtEnd() const { return m_at == m_bytes.size(); }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_at = 0;
};

SDecodedModule Decode(const std::vector<uint8_t>& file)
{
    SDecodedModule module;
    CReader reader(file);
    const uint32_t headerLength = reader.Word();
    for (int i = 0; i < 17; ++i)
        module.headerWords.push_back(reader.Word());
    const uint32_t n = module.headerWords.back();
    const auto text = reader.Bytes(n);
    module.cpuText.assign(text.begin(), text.end());
    EXPECT_EQ(headerLength, 68 + n);
    EXPECT_EQ(reader.At(), 4 + headerLength);

    const uint32_t monitorLength = reader.Word();
    module.loadAddress = reader.Word();
    const uint32_t m = reader.Word();
    EXPECT_EQ(monitorLength, 8 + m);
    module.monitor = reader.Bytes(m);

    const bool twoCores = module.headerWords[12] == 1;
    for (int core = 0; core < (twoCores ? 2 : 1); ++core) {
        module.commandFiles.push_back(reader.Bytes(reader.Word()));
        const uint32_t sectionLength = reader.Word();
        const size_t end = reader.At() + sectionLength;
        std::vector<SBlock> blocks;
        while (reader.At() < end) {
            SBlock block;
            block.start = reader.Word();
            block.bytes = reader.Bytes(reader.Word());
            blocks.push_back(std::move(block));
        }
        EXPECT_EQ(reader.At(), end);
        module.programs.push_back(std::move(blocks));
    }
    module.consumedWhole = reader.AtEnd();
    return module;
}

// The hand-over files of the fixtures copied into a scratch folder, with settings naming them.
SModuleSettings FixtureSettings(const CScratchDirectory& dir, bool twoCores)
{
    for (const char* name : {"monitor.bin", "core1.mot", "core1.tvc", "core2.mot"})
        fs::copy_file(kFixtures + name, dir.File(name), fs::copy_options::overwrite_existing);
    SModuleSettings settings;
    settings.bootOptions = 0x00000011;
    settings.cpuId[0] = 0x12345678;
    settings.cpuId[1] = 0x0000ABCD;
    settings.cpuId[2] = 0x00000001;
    settings.breakKind = 3;
    settings.byteOrder = 1;
    settings.jtagClock = 2;
    settings.monitorImagePath = dir.File("monitor.bin");
    settings.commandFile1Path = dir.File("core1.tvc");
    settings.commandFile1Present = 1;
    settings.programImage1Path = dir.File("core1.mot");
    if (!twoCores) {
        settings.cpuText = "SH4-Big";
        settings.systemClock = 33333333;
        settings.pllMultiplier = 4;
        settings.keyCodePresent = 1;
        settings.keyCode = 0x0123456789ABCDEFull;
    } else {
        settings.cpuText = "SH4A-Dual";
        settings.twoCores = 1;
        settings.programImage2Path = dir.File("core2.mot");
        settings.programImage2Present = 1;
    }
    return settings;
}

std::vector<uint8_t> ReadFile(const std::string& path) { return CScratchDirectory::Read(path); }

// Checks a run against its golden file; TEVRIN_UPDATE_GOLDEN=1 rewrites the golden file instead.
void ExpectGolden(const std::string& written, const std::string& goldenName)
{
    const std::string golden = kFixtures + goldenName;
    if (const char* update = std::getenv("TEVRIN_UPDATE_GOLDEN"); update && std::string(update) == "1")
        fs::copy_file(written, golden, fs::copy_options::overwrite_existing);
    EXPECT_EQ(ReadFile(written), ReadFile(golden)) << goldenName;
}

TEST(ModuleFileTest, OneCoreRunMatchesItsGoldenFile)
{
    CScratchDirectory dir;
    const SModuleSettings settings = FixtureSettings(dir, false);
    CRecordingReport report;
    const std::string out = dir.File("one.mvd");
    ASSERT_TRUE(MakeModuleFile(settings, out, report));
    EXPECT_TRUE(report.success);
    EXPECT_EQ(report.doneCount, 1);
    ExpectGolden(out, "one-core.mvd");

    const SDecodedModule module = Decode(ReadFile(out));
    EXPECT_TRUE(module.consumedWhole);  // exactly three sections
    const std::vector<uint32_t> expectedHeader = {0x11, 0x12345678, 0xABCD,     1, 3, 1, 2, 33333333, 4,
                                                  1,    0x01234567, 0x89ABCDEF, 0, 1, 0, 0, 7};
    EXPECT_EQ(module.headerWords, expectedHeader);
    EXPECT_EQ(DecodeBigEndian32(ReadFile(out).data()), 75u);  // a CPU text of 7 characters
    EXPECT_EQ(module.cpuText, "SH4-Big");
    // Two monitor records 0x100 bytes apart: one image from the first record's address, the gap 0xFF.
    EXPECT_EQ(module.loadAddress, 0x0C000000u);
    ASSERT_EQ(module.monitor.size(), 0x160u);
    EXPECT_EQ(module.monitor[0x3F], static_cast<uint8_t>(0x3F * 7 + 3));
    for (size_t i = 0x40; i < 0x140; ++i)
        ASSERT_EQ(module.monitor[i], 0xFF) << i;
    EXPECT_EQ(module.monitor[0x140], 0xA0);
    EXPECT_EQ(module.commandFiles[0], ReadFile(kFixtures + "core1.tvc"));  // CR LF kept as it is
    ASSERT_EQ(module.programs[0].size(), 2u);
    EXPECT_EQ(module.programs[0][0].start, 0x0C010000u);
    EXPECT_EQ(module.programs[0][0].bytes.size(), 0x300u);
    EXPECT_EQ(module.programs[0][1].start, 0x0C020000u);
    // The S0 header record's text "core1" appears nowhere.
    const std::vector<uint8_t> bytes = ReadFile(out);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("core1"), std::string::npos);

    // Progress: 0 first, the monitor up to 40, the command file to 50, the program above 50.
    ASSERT_FALSE(report.progress.empty());
    EXPECT_EQ(report.progress.front(), 0);
    EXPECT_TRUE(std::is_sorted(report.progress.begin(), report.progress.end()));
    EXPECT_NE(std::find(report.progress.begin(), report.progress.end(), 40), report.progress.end());
    EXPECT_NE(std::find(report.progress.begin(), report.progress.end(), 50), report.progress.end());
    EXPECT_GT(report.progress.back(), 50);
    EXPECT_LE(report.progress.back(), 100);
}

TEST(ModuleFileTest, TwoCoreRunMatchesItsGoldenFileWithUnnamedInputsAsEmptySections)
{
    CScratchDirectory dir;
    SModuleSettings settings = FixtureSettings(dir, true);
    CRecordingReport report;
    const std::string out = dir.File("two.mvd");
    ASSERT_TRUE(MakeModuleFile(settings, out, report));
    ExpectGolden(out, "two-core.mvd");
    SDecodedModule module = Decode(ReadFile(out));
    EXPECT_TRUE(module.consumedWhole);  // five sections
    ASSERT_EQ(module.programs.size(), 2u);
    EXPECT_TRUE(module.commandFiles[1].empty());  // command file 2 not named: the word 0
    ASSERT_EQ(module.programs[1].size(), 1u);
    EXPECT_EQ(module.programs[1][0].start, 0x1000u);  // S1 records
    EXPECT_EQ(module.programs[1][0].bytes.size(), 0x123u);
    // The second core's program goes through 50-100 again: the progress falls back once.
    int fallbacks = 0;
    for (size_t i = 1; i < report.progress.size(); ++i)
        fallbacks += report.progress[i] < report.progress[i - 1];
    EXPECT_EQ(fallbacks, 1);

    // Program image 2 not named either: its section is the single word 0; command file 1 not named
    // gives a 4-byte section holding 0.
    settings.programImage2Present = 0;
    settings.commandFile1Present = 0;
    ASSERT_TRUE(MakeModuleFile(settings, out, report));
    module = Decode(ReadFile(out));
    EXPECT_TRUE(module.consumedWhole);
    EXPECT_TRUE(module.commandFiles[0].empty());
    EXPECT_TRUE(module.programs[1].empty());
    EXPECT_EQ(module.headerWords[13], 0u);
    EXPECT_EQ(module.headerWords[15], 0u);
}

// A long contiguous image in S2 records and a second region: the blocks split at 102400 bytes and
// at the address jump, and each block holds what srec_cat reads at its addresses.
TEST(ModuleFileTest, ProgramBlocksEqualSrecCatBinaryOutput)
{
    if (!HaveTool("srec_cat"))
        TEVRIN_SKIP_WITHOUT("srec_cat is not installed (Debian package srecord)");
    CScratchDirectory dir;
    const std::string log = dir.File("log.txt");
    std::vector<uint8_t> data(250000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 31 + i / 256);
    const std::string binary = dir.Write("data.bin", data);
    const std::string mot = dir.File("program.mot");
    ASSERT_EQ(RunTool({"srec_cat", binary, "-binary", "-offset", "0x200000", binary, "-binary", "-crop", "0",
                       "0x50", "-offset", "0x400000", "-o", mot, "-motorola", "-address-length=3",
                       "-execution-start-address=0x200000"},
                      log),
              0)
        << ReadTextFile(log);

    CScratchDirectory handOver;
    SModuleSettings settings = FixtureSettings(handOver, false);
    settings.programImage1Path = mot;
    CRecordingReport report;
    const std::string out = dir.File("big.mvd");
    ASSERT_TRUE(MakeModuleFile(settings, out, report));
    const SDecodedModule module = Decode(ReadFile(out));
    const std::vector<SBlock>& blocks = module.programs[0];
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].start, 0x200000u);
    for (const SBlock& block : blocks)
        EXPECT_LE(block.bytes.size(), kMaxProgramBlockBytes);
    EXPECT_EQ(blocks[1].start, blocks[0].start + blocks[0].bytes.size());
    EXPECT_EQ(blocks[0].bytes.size() + blocks[1].bytes.size() + blocks[2].bytes.size(), data.size());
    EXPECT_EQ(blocks[3].start, 0x400000u);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const std::string cropped = dir.File("block" + std::to_string(i) + ".bin");
        const uint32_t start = blocks[i].start;
        const uint32_t end = start + static_cast<uint32_t>(blocks[i].bytes.size());
        ASSERT_EQ(RunTool({"srec_cat", mot, "-motorola", "-crop", std::to_string(start), std::to_string(end),
                           "-offset", "-" + std::to_string(start), "-o", cropped, "-binary"},
                          log),
                  0)
            << ReadTextFile(log);
        EXPECT_EQ(ReadFile(cropped), blocks[i].bytes) << "block " << i;
    }
    // A progress message per block start, never more than one per percent.
    EXPECT_LE(report.progress.size(), 101u);
}

std::vector<uint8_t> BlockImage(const std::vector<std::pair<uint32_t, uint32_t>>& records, size_t cut = 0)
{
    std::vector<uint8_t> file;
    for (const auto& [address, length] : records) {
        uint8_t head[8];
        EncodeBigEndian32(head, address);
        EncodeBigEndian32(head + 4, length);
        file.insert(file.end(), head, head + 8);
        file.insert(file.end(), length, 0x5A);
    }
    file.resize(file.size() - cut);
    return file;
}

TEST(ModuleFileTest, EmptyMonitorImageGivesAnEmptyImageAtAddressZero)
{
    CScratchDirectory dir;
    SModuleSettings settings = FixtureSettings(dir, false);
    dir.Write("monitor.bin", {});
    CRecordingReport report;
    ASSERT_TRUE(MakeModuleFile(settings, dir.File("out.mvd"), report));
    const SDecodedModule module = Decode(ReadFile(dir.File("out.mvd")));
    EXPECT_EQ(module.loadAddress, 0u);
    EXPECT_TRUE(module.monitor.empty());
}

// Every refusal posts its code and leaves no output file, also where a file of that name was before.
TEST(ModuleFileTest, RefusalsLeaveNoFile)
{
    if (!HaveTool("srec_cat"))
        TEVRIN_SKIP_WITHOUT("srec_cat is not installed (Debian package srecord)");
    struct SCase {
        const char* name;
        std::function<void(const CScratchDirectory&, SModuleSettings&)> spoil;
        int code;
    };
    const std::string sRecordStart = "S00600004844521B\n";
    const std::vector<SCase> cases = {
        {"monitor image missing", [](auto& d, auto&) { fs::remove(d.File("monitor.bin")); }, 1},
        {"overlapping monitor records",
         [](auto& d, auto&) {
             d.Write("monitor.bin", BlockImage({{0x1000, 0x20}, {0x1010, 0x20}}));
         },
         1},
        {"monitor records out of order",
         [](auto& d, auto&) {
             d.Write("monitor.bin", BlockImage({{0x2000, 0x20}, {0x1000, 0x20}}));
         },
         1},
        {"monitor record wrapping the top",
         [](auto& d, auto&) {
             d.Write("monitor.bin", BlockImage({{0xFFFFFFF0u, 0x20}}));
         },
         1},
        {"monitor record truncated",
         [](auto& d, auto&) {
             d.Write("monitor.bin", BlockImage({{0x1000, 0x20}, {0x1020, 0x20}}, 1));
         },
         1},
        {"monitor record head truncated",
         [](auto& d, auto&) {
             d.Write("monitor.bin", BlockImage({{0x1000, 0x20}, {0x1020, 0}}, 3));
         },
         1},
        {"monitor gap beyond the image limit",
         [](auto& d, auto&) {
             d.Write("monitor.bin", BlockImage({{0x1000, 0x20}, {0x80001000u, 0x20}}));
         },
         1},
        {"command file 1 missing", [](auto& d, auto&) { fs::remove(d.File("core1.tvc")); }, 2},
        {"command file 2 missing on a two-core run",
         [](auto& d, auto& s) {
             s.twoCores = 1;
             s.commandFile2Present = 1;
             s.commandFile2Path = d.File("nothing.tvc");
         },
         2},
        {"program image 1 missing", [](auto& d, auto&) { fs::remove(d.File("core1.mot")); }, 3},
        {"program image 2 missing on a two-core run",
         [](auto& d, auto& s) {
             s.twoCores = 1;
             s.programImage2Present = 1;
             s.programImage2Path = d.File("nothing.mot");
         },
         3},
        {"no termination record (srec_cat without an execution start address)",
         [](auto& d, auto&) {
             const std::string log = d.File("log.txt");
             ASSERT_EQ(RunTool({"srec_cat", d.File("monitor.bin"), "-binary", "-o", d.File("core1.mot"),
                                "-motorola"},
                               log),
                       0);
         },
         3},
        {"text before the termination record",
         [&](auto& d, auto&) { d.WriteText("core1.mot", sRecordStart + "S1051000AABB94\n\nS9030000FC\n"); },
         3},
        {"count below the record's minimum",
         [&](auto& d, auto&) { d.WriteText("core1.mot", sRecordStart + "S3040000100000\nS70500000000FA\n"); },
         3},
        {"count of zero",
         [&](auto& d, auto&) { d.WriteText("core1.mot", sRecordStart + "S100\nS9030000FC\n"); }, 3},
        {"line shorter than its count",
         [&](auto& d, auto&) { d.WriteText("core1.mot", sRecordStart + "S1091000AABB\nS9030000FC\n"); }, 3},
        {"digits that are not hexadecimal",
         [&](auto& d, auto&) { d.WriteText("core1.mot", sRecordStart + "S1051000AXBB94\nS9030000FC\n"); }, 3},
        {"record running past the top of memory",
         [&](auto& d, auto&) {
             d.WriteText("core1.mot", sRecordStart + "S307FFFFFFFFAABB00\nS70500000000FA\n");
         },
         3},
    };
    for (const SCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        CScratchDirectory dir;
        SModuleSettings settings = FixtureSettings(dir, false);
        testCase.spoil(dir, settings);
        const std::string out = dir.WriteText("out.mvd", "an older module file");
        CRecordingReport report;
        EXPECT_FALSE(MakeModuleFile(settings, out, report));
        EXPECT_EQ(report.doneCount, 1);
        EXPECT_FALSE(report.success);
        EXPECT_EQ(report.failureCode, testCase.code);
        // The previous module file is left as it was, and no partial file stays beside it.
        EXPECT_EQ(ReadFile(out), ReadFile(dir.WriteText("expected.txt", "an older module file")));
        for (const auto& entry : fs::directory_iterator(dir.path))
            EXPECT_EQ(entry.path().filename().string().find("out.mvd."), std::string::npos) << entry.path();
    }

    // An output that cannot be created: code 4, and nothing appears.
    CScratchDirectory dir;
    const SModuleSettings settings = FixtureSettings(dir, false);
    CRecordingReport report;
    const std::string out = dir.File("no/such/folder/out.mvd");
    EXPECT_FALSE(MakeModuleFile(settings, out, report));
    EXPECT_EQ(report.failureCode, kModuleMakeOutputFile);
    EXPECT_EQ(report.progress, std::vector<int>{0});
    EXPECT_FALSE(fs::exists(out));
    if (access("/dev/full", W_OK) == 0) {
        EXPECT_FALSE(MakeModuleFile(settings, "/dev/full", report));  // every write fails: disk full
        EXPECT_EQ(report.failureCode, kModuleMakeOutputFile);
    }
}

// The module file is written beside its path and renamed over it when whole: a new file is the
// owner's only (it holds the key code), a replaced one keeps its mode, a link at the path is
// replaced (its target untouched), and what a killed run left beside the path is removed. Paths
// that are not full paths of a named file are refused (code 4) and nothing is written anywhere.
TEST(ModuleFileTest, OutputReplacesThePathWholeAndOnlyWhenDone)
{
    CScratchDirectory dir;
    const SModuleSettings settings = FixtureSettings(dir, false);
    CRecordingReport report;
    const std::string fresh = dir.File("fresh.mvd");
    ASSERT_TRUE(MakeModuleFile(settings, fresh, report));
    struct stat status { };
    ASSERT_EQ(::stat(fresh.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    const std::string shared = dir.WriteText("shared.mvd", "older");
    ::chmod(shared.c_str(), 0644);
    {
        const CSaveSiblings siblings(shared);
        ASSERT_TRUE(MakeModuleFile(settings, shared, report));
        siblings.ExpectKeptAndLeftoverRemoved();
    }
    ASSERT_EQ(::stat(shared.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    EXPECT_EQ(ReadFile(shared), ReadFile(fresh));

    const std::string target = dir.WriteText("target.txt", "not a module file");
    fs::create_symlink(target, dir.File("link.mvd"));
    ASSERT_TRUE(MakeModuleFile(settings, dir.File("link.mvd"), report));
    EXPECT_FALSE(fs::is_symlink(dir.File("link.mvd")));
    EXPECT_EQ(ReadFile(dir.File("link.mvd")), ReadFile(fresh));
    EXPECT_EQ(ReadFile(target), ReadFile(dir.WriteText("expected.txt", "not a module file")));

    // Blank and relative names would land in the working folder (the debugger's): refused.
    const fs::path before = fs::current_path();
    fs::current_path(dir.path);
    for (const std::string& path :
         std::vector<std::string>{"", "  ", "out.mvd", "./out.mvd", dir.File("  "), dir.path + "/"}) {
        CRecordingReport refused;
        EXPECT_FALSE(MakeModuleFile(settings, path, refused)) << "[" << path << "]";
        EXPECT_EQ(refused.failureCode, kModuleMakeOutputFile) << "[" << path << "]";
    }
    EXPECT_FALSE(fs::exists(dir.File("out.mvd")));
    EXPECT_FALSE(fs::exists(dir.File("  ")));
    fs::current_path(before);
}

TEST(ModuleFileTest, StopRequestEndsTheRunWithoutAFile)
{
    CScratchDirectory dir;
    const SModuleSettings settings = FixtureSettings(dir, true);
    const std::atomic<bool> stop{true};
    CRecordingReport report;
    const std::string out = dir.File("out.mvd");
    EXPECT_FALSE(MakeModuleFile(settings, out, report, &stop));
    EXPECT_EQ(report.failureCode, kModuleMakeOutputFile);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(fs::exists(settings.programImage1Path));  // the inputs stay for a retry
}

TEST(ModuleFileTest, CpuTextIsOneLowBytePerCharacter)
{
    SModuleSettings settings;
    settings.cpuText = "SH\xC3\xA9\xE2\x82\xAC";  // "SH", e acute (0xE9), euro sign (0x20AC)
    const std::string header = BuildModuleFileHeader(settings);
    EXPECT_EQ(header.size(), 72u + 4);
    EXPECT_EQ(DecodeBigEndian32(reinterpret_cast<const uint8_t*>(header.data())), 68u + 4);
    EXPECT_EQ(header.substr(72), std::string("SH\xE9\xAC"));
}

}  // namespace
