// Command files against the simulated probe: the requests the probe receives are exactly those the
// file names, in its order, after the cache flush of the CPU definition; what they write lands in
// the target; errors stop the file where they happen and a malformed file sends nothing.

#include "execution/CommandFile.h"

#include "foundation/Error.h"
#include "foundation/Progress.h"
#include "probe/CpuDefinition.h"
#include "probe/Link.h"
#include "probe/ProbeCommandBuffer.h"
#include "probe/TargetRegister.h"
#include "probe/Transport.h"
#include "sim/ProbeSimulator.h"
#include "support/ErrorCode.h"
#include "support/SimPipeTransport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

CProbeSimulator* simulator = nullptr;
uint32_t writeLimit = ~0u;  // bytes a transport write accepts before it comes up short

// The pipe transport, with writes that accept at most writeLimit bytes.
void InstallPipeTransport(CProbeSimulator& target)
{
    simulator = &target;
    InstallSimulatorPipeTransport(target);
    ProbeTransport.Write = [](const uint8_t* data, uint32_t count) -> uint32_t {
        const uint32_t accepted = std::min(count, writeLimit);
        simulator->PipeWrite(data, accepted);
        return accepted;
    };
}

std::string Fixture(const char* name) { return std::string(TEVRIN_FIXTURES "/commandfiles/") + name; }

// One expected request: its name in the simulator's log and the fields that matter.
struct SExpected {
    std::string name;
    std::vector<std::pair<std::string, uint32_t>> fields;
};

// The big-endian SH-4 sample CPU (cache flush mask 0x808 at 0xFF00001C) on its board.
class CommandFileSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetCpuDirectory(TEVRIN_SOURCE_DIR "/cpu/");
        ResetCpuSettings();
        ClearRegisterModel();
        LoadCpuDefinition("4Big");
        std::string error;
        target = CProbeSimulator::Create("sh4-big", error);
        ASSERT_TRUE(target) << error;
        InstallPipeTransport(*target);
        OpenProbeLink(false);
        SetCommandFileWaitFunction([](uint32_t) {});
    }
    void TearDown() override
    {
        writeLimit = ~0u;
        CloseProbeLink();
        ResetProbeTransport();
        ResetCpuSettings();
        ClearRegisterModel();
        SetContextCommandFile(0, nullptr);
        SetContextCommandFile(1, nullptr);
        SetCommandFileWaitFunction(nullptr);
        simulator = nullptr;
    }

    void ExpectLog(const std::vector<SExpected>& expected) { ExpectLog(target->RequestLog(), expected); }

    static void ExpectLog(const std::vector<SSimRequest>& log, const std::vector<SExpected>& expected)
    {
        ASSERT_EQ(log.size(), expected.size()) << Describe(log);
        for (size_t i = 0; i < log.size(); ++i) {
            EXPECT_EQ(log[i].name, expected[i].name) << "request " << i;
            for (const auto& [field, value] : expected[i].fields)
                EXPECT_EQ(log[i].Field(field, ~value), value) << "request " << i << " " << field;
            EXPECT_EQ(log[i].note, "") << "request " << i;
        }
    }

    static std::string Describe(const std::vector<SSimRequest>& log)
    {
        std::string text;
        for (const SSimRequest& request : log)
            text += request.ToString() + "\n";
        return text;
    }

    uint32_t Memory(uint32_t address, unsigned size)
    {
        uint32_t value = 0;
        target->WithTarget([&](CSimTarget& t) { value = t.Memory().ReadValue(address, size); });
        return value;
    }

    std::string WriteFile(const std::string& contents)
    {
        const std::string path = std::string(TEVRIN_BINARY_DIR "/tests/commandfile-sim-") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".tvc";
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

    std::unique_ptr<CProbeSimulator> target;
};

TEST_F(CommandFileSimTest, TheProbeReceivesExactlyTheRequestsTheFileNames)
{
    SetContextCommandFile(0, Fixture("setup.tvc").c_str());
    RunCommandFile(nullptr, 0);

    // The 64-bit register accesses are the register model's own sequences: record them on a
    // second board of the same kind as the reference.
    const std::vector<SSimRequest> fileLog = target->RequestLog();
    std::string error;
    std::unique_ptr<CProbeSimulator> reference = CProbeSimulator::Create("sh4-big", error);
    ASSERT_TRUE(reference) << error;
    InstallPipeTransport(*reference);
    const uint32_t dr0 = static_cast<uint32_t>(FindRegister64("DR0", 3));
    WriteRegister64(dr0, 0x55667788, 0x11223344);
    const size_t writeCount = reference->RequestLog().size();
    EXPECT_EQ(ReadRegister64(dr0), 0x1122334455667788u);
    const std::vector<SSimRequest> registerLog = reference->RequestLog();
    ASSERT_GT(writeCount, 0u);
    ASSERT_GT(registerLog.size(), writeCount);

    std::vector<SExpected> expected = {
        {"or long", {{"address", 0xFF00001C}, {"value", 0x808}}},  // the cache flush comes first
        {"write long", {{"address", 0xFF000010}, {"value", 0x01234567}}},
        {"write word", {{"address", 0xFF000014}, {"value", 0xA55A}}},
        {"write byte", {{"address", 0xFF000017}, {"value", 0xC3}}},
        {"read long", {{"address", 0xFF000010}}},
        // The read-back matched: the guarded write is skipped. The poll loop reads three times.
        {"read word", {{"address", 0xFF000014}}},
        {"read word", {{"address", 0xFF000014}}},
        {"read word", {{"address", 0xFF000014}}},
        {"write long", {{"address", 0x0C000000}, {"value", 0x01234567}}},
        {"write register", {{"register", 0x0B}, {"value", 0x0C001000}}},
    };
    const size_t named = expected.size();
    for (const SSimRequest& request : registerLog)
        expected.push_back({request.name, request.fields});
    InstallPipeTransport(*target);
    ExpectLog(fileLog, expected);
    for (size_t i = named; i < fileLog.size() && i - named < registerLog.size(); ++i)
        EXPECT_EQ(fileLog[i].bytes, registerLog[i - named].bytes) << "request " << i;

    // What the file wrote is in the target.
    EXPECT_EQ(Memory(0xFF000010, 4), 0x01234567u);
    EXPECT_EQ(Memory(0xFF000014, 2), 0xA55Au);
    EXPECT_EQ(Memory(0xFF000017, 1), 0xC3u);
    EXPECT_EQ(Memory(0xFF000018, 4), 0u);
    EXPECT_EQ(Memory(0x0C000000, 4), 0x01234567u);
    target->WithTarget([](CSimTarget& t) {
        EXPECT_EQ(t.Core(0).Regs().pc, 0x0C001000u);
        EXPECT_EQ(t.Core(0).Regs().fr[0][0], 0x11223344u);
        EXPECT_EQ(t.Core(0).Regs().fr[0][1], 0x55667788u);
    });
}

TEST_F(CommandFileSimTest, VariablesHoldWhatTheTargetAnswered)
{
    // Both extensions are command files; the module-maker file uses commas and lower case.
    _CSetupFileReader reader;
    reader.Run(nullptr, Fixture("board.mvc").c_str());
    uint64_t value = 0;
    EXPECT_TRUE(reader.GetVariable("b", value));
    EXPECT_EQ(value, 0xCAu);  // the byte at the lowest address of a big-endian long
    EXPECT_EQ(Memory(0xFF000020, 4), 0xCAFEF00Du);

    _CSetupFileReader setup;
    target->ClearRequestLog();
    setup.Run(nullptr, Fixture("setup.tvc").c_str());
    EXPECT_TRUE(setup.GetVariable("bus", value));
    EXPECT_EQ(value, 0x01234567u);
    EXPECT_TRUE(setup.GetVariable("count", value));
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(setup.GetVariable("pair", value));
    EXPECT_EQ(value, 0x1122334455667788u);                       // a 64-bit register keeps all four words
    EXPECT_EQ(target->RequestLog().front().name, "write long");  // no cache flush outside RunCommandFile
}

TEST_F(CommandFileSimTest, AReadWithoutDestinationKeepsTheValueInTheScratchWords)
{
    _CSetupFileReader reader;
    ASSERT_TRUE(reader.CompileLine("WL FF000010 89ABCDEF"));
    ASSERT_TRUE(reader.CompileLine("RL FF000010"));
    reader.Link();
    reader.Execute(nullptr);
    EXPECT_EQ(reader.GetScratch(), 0x89ABCDEFu);
    EXPECT_EQ(reader.GetCodeSpaceSize(), reader.GetCodeLength() + 4);  // no variable was made
}

TEST_F(CommandFileSimTest, AnAddressInAVariableIsSentUnchanged)
{
    _CSetupFileReader reader;
    reader.Run(nullptr, WriteFile("VS %a FF000011\nWW %a 1234\nRW %a %w\n").c_str());
    ExpectLog({
        {"write word", {{"address", 0xFF000011}, {"value", 0x1234}}},
        {"read word", {{"address", 0xFF000011}}},
    });
}

TEST_F(CommandFileSimTest, MalformedFilesSendNothing)
{
    for (const char* name : {"bad-line.tvc", "missing-label.tvc"}) {
        SCOPED_TRACE(name);
        _CSetupFileReader reader;
        const EError code = CodeOf([&] { reader.Run(nullptr, Fixture(name).c_str()); });
        EXPECT_EQ(code, name[0] == 'b' ? ERR_COMMAND_FILE_LINE : ERR_COMMAND_FILE_LABEL);
        EXPECT_TRUE(target->RequestLog().empty()) << Describe(target->RequestLog());
    }
}

class CCancelAfter : public CSilentProgressMonitor {
public:
    explicit CCancelAfter(int words) : words(words) { }
    bool IsCancelled() override { return ++asked >= words; }
    int words;
    int asked = 0;
};

TEST_F(CommandFileSimTest, ErrorsStopTheFileWhereTheyHappen)
{
    const std::string path = WriteFile("WL FF000010 1\nWL FF000014 2\nRL FF000010\nWL FF000018 3\n");
    // A cancel after the second line: the first two writes stay done, nothing else is sent.
    {
        CCancelAfter monitor(2);
        _CSetupFileReader reader;
        EXPECT_EQ(CodeOf([&] { reader.Run(&monitor, path.c_str()); }), ERR_CANCELLED);
        ExpectLog({
            {"write long", {{"address", 0xFF000010}, {"value", 1}}},
            {"write long", {{"address", 0xFF000014}, {"value", 2}}},
        });
    }
    // A write that comes up short is code 15 at once.
    {
        target->ClearRequestLog();
        writeLimit = 3;
        _CSetupFileReader reader;
        EXPECT_EQ(CodeOf([&] { reader.Run(nullptr, path.c_str()); }), ERR_LINK_TRANSMIT);
        writeLimit = ~0u;
        target->PipeReconnect();
    }
    // A read that gets no answer is the transport's time-out; the following line is not run.
    {
        target->ClearRequestLog();
        target->InjectFault("65 withhold");
        _CSetupFileReader reader;
        EXPECT_EQ(CodeOf([&] { reader.Run(nullptr, path.c_str()); }), ERR_ETHER_RECEIVE);
        const std::vector<SSimRequest> log = target->RequestLog();
        ASSERT_EQ(log.size(), 3u) << Describe(log);
        EXPECT_EQ(log.back().name, "read long");
    }
}

}  // namespace
