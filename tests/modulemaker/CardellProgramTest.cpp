// The real Cardell program, started as the debugger starts it: the hand-over files in the user's
// hand-over folder and the "-AUTO:" command line formatted the debugger's way, its reports received
// on a listener of the debugger's window class "TevrinFrameClass". The runtime and temporary
// folders are scratch folders of the test, so nothing meets another run.

#include "modulemaker/ModuleMaker.h"

#include "ScratchEnvironment.h"
#include "foundation/ProgramChunk.h"
#include "platform/LocalMessages.h"
#include "support/TimeScale.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cinttypes>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kCardell = std::string(TEVRIN_BINARY_DIR) + "/bin/Cardell";

class CardellProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_environment.Set("QT_QPA_PLATFORM", "offscreen");
        ASSERT_EQ(m_server.Listen("TevrinFrameClass"), CLocalMessageServer::EListen::Listening);
    }

    // Writes the hand-over files as the debugger does and returns its command line for them.
    std::string HandOver()
    {
        const std::string folder = GetUserHandOverFolder();
        EXPECT_FALSE(folder.empty());
        std::ofstream(folder + "MVtoCD.bin", std::ios::binary)
            .write("\x0C\0\0\0\0\0\0\x04\x01\x02\x03\x04", 12);
        CProgramChunk program;
        uint8_t* data = program.InsertRange(0x0C010000, 64);
        for (int i = 0; i < 64; ++i)
            data[i] = static_cast<uint8_t>(i);
        EXPECT_TRUE(program.WriteSRecordFile((folder + "MVtoCD.mot").c_str()));
        std::ofstream(folder + "MVtoCD.tvc") << "WAIT 1\n";
        // The key code in a file only the user can read, as the debugger writes it.
        std::ofstream(folder + "MVtoCD.key") << "0123456789ABCDEF";
        ::chmod((folder + "MVtoCD.key").c_str(), 0600);
        // The fixed part, then the clock, key-code and command-file parts in the debugger's order.
        char line[512];
        std::snprintf(line, sizeof line,
                      "-AUTO:%s 0x%08" PRIX32 " 0x%08" PRIX32 " 0x%08" PRIX32 " 0x%08" PRIX32
                      " %d %d %d %d SH%s %s %s",
                      "TevrinFrameClass", uint32_t{0x11}, uint32_t{0x12345678}, uint32_t{0xABCD}, uint32_t{1},
                      3, 1, 2, 0, "sh4-big", "MVtoCD.bin", "MVtoCD.mot");
        std::string commandLine = line;
        std::snprintf(line, sizeof line, " SC:%ld PM:%d KF:%s CF1:%s", 33333333L, 4, "MVtoCD.key",
                      "MVtoCD.tvc");
        return commandLine + line;
    }

    pid_t Start(const std::vector<std::string>& arguments)
    {
        std::vector<char*> argv{const_cast<char*>(kCardell.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        pid_t child = -1;
        EXPECT_EQ(posix_spawn(&child, kCardell.c_str(), nullptr, nullptr, argv.data(), environ), 0);
        return child;
    }
    // The exit status, or -1 when the program did not end in time.
    static int WaitExit(pid_t child, int seconds = 20)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds) * TestTimeScale();
        while (std::chrono::steady_clock::now() < limit) {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            usleep(10000);
        }
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return -1;
    }
    // The texts received within the time, waiting until count have come.
    std::vector<std::string> Receive(size_t count, int milliseconds = 20000)
    {
        const auto limit =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds) * TestTimeScale();
        while (m_received.size() < count && std::chrono::steady_clock::now() < limit) {
            pollfd waiting{m_server.GetDescriptor(), POLLIN, 0};
            poll(&waiting, 1, 50);
            for (const SLocalMessage& message : m_server.ReadPending()) {
                EXPECT_EQ(message.dataId, kLocalMessageModuleMaker);
                EXPECT_EQ(message.bytes.size() % 2, 0u);
                EXPECT_EQ(message.bytes.back(), 0);
                std::string text;
                for (size_t i = 0; i + 2 < message.bytes.size(); i += 2)
                    text.push_back(static_cast<char>(message.bytes[i]));
                m_received.push_back(text);
            }
        }
        return m_received;
    }

    CScratchEnvironment m_environment;
    CLocalMessageServer m_server;
    std::vector<std::string> m_received;
};

TEST_F(CardellProgramTest, StartedByTheDebuggerReportsStartAndStopOnQuitDeletingTheHandOver)
{
    const std::string folder = GetUserHandOverFolder();
    const pid_t cardell = Start({HandOver()});
    ASSERT_EQ(Receive(1), std::vector<std::string>{"Start"});
    // The key code was read; its file does not stay behind.
    EXPECT_FALSE(fs::exists(folder + "MVtoCD.key"));

    // A second copy ends at once without a word and leaves the first alone.
    const pid_t second = Start({HandOver()});
    EXPECT_EQ(WaitExit(second), 0);
    EXPECT_EQ(Receive(2, 300), std::vector<std::string>{"Start"});
    EXPECT_EQ(waitpid(cardell, nullptr, WNOHANG), 0);

    // Closing the dialog from outside is Quit: the hand-over files go and "Stop" is reported.
    kill(cardell, SIGTERM);
    EXPECT_EQ(WaitExit(cardell), 0);
    EXPECT_EQ(Receive(2), (std::vector<std::string>{"Start", "Stop"}));
    for (const char* name : {"MVtoCD.bin", "MVtoCD.mot", "MVtoCD.tvc"})
        EXPECT_FALSE(fs::exists(folder + name)) << name;
}

TEST_F(CardellProgramTest, TheLineMayComeAsSeparateArguments)
{
    const std::string line = HandOver();
    std::vector<std::string> arguments;
    for (const std::string& token : CutCommandLine(line).tokens)
        arguments.push_back(token);
    const pid_t cardell = Start(arguments);
    ASSERT_EQ(Receive(1), std::vector<std::string>{"Start"});
    kill(cardell, SIGTERM);
    EXPECT_EQ(WaitExit(cardell), 0);
    EXPECT_EQ(Receive(2), (std::vector<std::string>{"Start", "Stop"}));
}

TEST_F(CardellProgramTest, WithoutArgumentsItEndsSilentlyAndABadLineReportsError)
{
    EXPECT_EQ(WaitExit(Start({})), 0);
    EXPECT_TRUE(Receive(1, 300).empty());
    const std::string folder = GetUserHandOverFolder();
    HandOver();
    // A line without "-AUTO:" and one that names a file outside the hand-over folder.
    EXPECT_EQ(WaitExit(Start({"-MANUAL 1 2 3"})), 0);
    EXPECT_EQ(WaitExit(Start({"-AUTO:TevrinFrameClass 0 0 0 0 0 0 0 0 SHx ../MVtoCD.bin MVtoCD.mot"})), 0);
    EXPECT_EQ(Receive(2), (std::vector<std::string>{"Error", "Error"}));
    EXPECT_TRUE(fs::exists(folder + "MVtoCD.bin"));  // nothing deleted after an error
}

}  // namespace
