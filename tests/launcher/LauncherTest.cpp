// TevrinStart, copied into a scratch folder beside a stand-in debugger that records its arguments:
// which command lines start the debugger with "/S" and which clean up, and what the clean-up
// deletes from the list in "Environment.txt".

#include "launcher/Launcher.h"

#include "foundation/TestFiles.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kLauncher = std::string(TEVRIN_BINARY_DIR) + "/bin/TevrinStart";

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = m_dir.path + "/";
        fs::copy_file(kLauncher, m_folder + "TevrinStart");
    }

    // Runs the launcher from the scratch folder; returns its exit status.
    int Run(const std::vector<std::string>& arguments)
    {
        const std::string program = m_folder + "TevrinStart";
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        pid_t child = -1;
        if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
            return -1000;
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
    }

    // A stand-in debugger that writes its arguments (one per line) into started.txt.
    void MakeStandInDebugger(const std::string& name)
    {
        const std::string path = m_folder + name;
        std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/started.tmp\"\n"
                               "mv \"$(dirname \"$0\")/started.tmp\" \"$(dirname \"$0\")/started.txt\"\n";
        chmod(path.c_str(), 0755);
    }
    // What the stand-in received, once it has run (empty when it did not start within the time).
    std::string WaitStarted(int milliseconds = 5000)
    {
        const std::string record = m_folder + "started.txt";
        for (int waited = 0; waited < milliseconds && !fs::exists(record); waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(record);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        fs::remove(record);
        return text;
    }
    void Touch(const std::string& name, mode_t mode = 0644)
    {
        fs::create_directories(fs::path(m_folder + name).parent_path());
        std::ofstream(m_folder + name) << "x";
        chmod((m_folder + name).c_str(), mode);
    }
    bool Exists(const std::string& name) const { return fs::exists(fs::symlink_status(m_folder + name)); }

    CScratchDirectory m_dir;
    CScratchDirectory m_outside;
    std::string m_folder;
};

TEST_F(LauncherTest, StartsTheDebuggerWithSystemSetupFirstUnlessTheSwitchIsUpperCaseE)
{
    MakeStandInDebugger("Tevrin");
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{}, {"/e"}, {"/S"}, {"-E"}, {"x", "/E"}}) {
        SCOPED_TRACE(arguments.empty() ? "(none)" : arguments[0]);
        EXPECT_EQ(Run(arguments), 0);
        EXPECT_EQ(WaitStarted(), "/S\n");
    }
    // "/Extra" and "/E" with more after it are the clean-up switch: the debugger is not started.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"/E"}, {"/Extra"}, {"/E", "more"}}) {
        EXPECT_EQ(Run(arguments), 0);
        EXPECT_EQ(WaitStarted(300), "");
    }
}

TEST_F(LauncherTest, FindsTheDebuggerUnderTheBuildsNameAndFailsWithoutOne)
{
    EXPECT_EQ(Run({}), 255);  // -1: no debugger beside the launcher
    MakeStandInDebugger("tevrin");
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(WaitStarted(), "/S\n");
    // A debugger that cannot be run is a failure too.
    chmod((m_folder + "tevrin").c_str(), 0644);
    EXPECT_EQ(Run({}), 255);
}

TEST_F(LauncherTest, CleanupDeletesWhatTheListNamesThenTheList)
{
    Touch("a.txt");
    Touch("read-only.bin", 0444);
    Touch("sub/dir/c.dat");
    Touch("crlf.txt");
    Touch("keep.txt");
    Touch("sub/keep.txt");
    fs::create_directory(m_folder + "folder");
    // Outside the folder: reachable only by climbing out or by an absolute name.
    std::ofstream(m_outside.File("victim.txt")) << "x";
    const std::string climb = "../" + fs::path(m_outside.path).filename().string() + "/victim.txt";
    fs::create_symlink(m_outside.File("victim.txt"), m_folder + "link");
    // A line longer than a path can be: read in pieces, its last piece would name "k".
    const std::string overLong = std::string(4095 - m_folder.size(), 'x') + "k";
    Touch("k");

    std::ofstream(m_folder + "Environment.txt", std::ios::binary)
        << "a.txt\n"
        << "\n"
        << "read-only.bin\n"
        << "sub/dir/c.dat\n"
        << "crlf.txt\r\n"
        << "missing.txt\n"
        << "folder\n"
        << climb << "\n"
        << "sub/../keep.txt\n"
        << m_outside.File("victim.txt") << "\n"
        << "link\n"
        << overLong << "\n"
        << "TevrinStart-not-there";  // the last line has no line end
    EXPECT_EQ(Run({"/E"}), 0);

    for (const char* gone :
         {"a.txt", "read-only.bin", "sub/dir/c.dat", "crlf.txt", "link", "Environment.txt"})
        EXPECT_FALSE(Exists(gone)) << gone;
    for (const char* kept : {"keep.txt", "sub/keep.txt", "folder", "k", "TevrinStart"})
        EXPECT_TRUE(Exists(kept)) << kept;
    EXPECT_TRUE(fs::exists(m_outside.File("victim.txt")));  // neither climbing out nor through the link
}

// A sub-folder that is a link to a folder elsewhere: names through it resolve outside the folder
// and are kept; names in a real sub-folder and a link as the last part (removed itself) go.
TEST_F(LauncherTest, CleanupDoesNotFollowALinkedSubFolderOutOfTheFolder)
{
    std::ofstream(m_outside.File("victim.txt")) << "x";
    fs::create_directories(m_outside.File("deeper"));
    std::ofstream(m_outside.File("deeper/victim2.txt")) << "x";
    fs::create_directory_symlink(m_outside.path, m_folder + "linked");
    Touch("real/inside.txt");
    fs::create_directory_symlink(m_folder + "real", m_folder + "alias");  // a link that stays inside
    Touch("real/via-alias.txt");
    std::ofstream(m_folder + "Environment.txt")
        << "linked/victim.txt\nlinked/deeper/victim2.txt\nreal/inside.txt\nalias/via-alias.txt\n";
    EXPECT_EQ(Run({"/E"}), 0);
    EXPECT_TRUE(fs::exists(m_outside.File("victim.txt")));
    EXPECT_TRUE(fs::exists(m_outside.File("deeper/victim2.txt")));
    EXPECT_FALSE(Exists("real/inside.txt"));
    EXPECT_FALSE(Exists("real/via-alias.txt"));
    EXPECT_TRUE(Exists("linked"));
}

TEST_F(LauncherTest, TheListGoesEvenWhenNothingItNamesExistedAndNoListIsFine)
{
    std::ofstream(m_folder + "Environment.txt") << "none1\nnone2\n";
    chmod((m_folder + "Environment.txt").c_str(), 0444);
    EXPECT_EQ(Run({"/E"}), 0);
    EXPECT_FALSE(Exists("Environment.txt"));
    EXPECT_EQ(Run({"/E"}), 0);  // no list at all
}

TEST(LauncherSwitchTest, OnlyUpperCaseEAfterTheSlash)
{
    EXPECT_TRUE(IsCleanupCommandLine("/E"));
    EXPECT_TRUE(IsCleanupCommandLine("/Extra"));
    EXPECT_FALSE(IsCleanupCommandLine("/e"));
    EXPECT_FALSE(IsCleanupCommandLine(" /E"));
    EXPECT_FALSE(IsCleanupCommandLine("/"));
    EXPECT_FALSE(IsCleanupCommandLine(""));
    EXPECT_EQ(RunLauncher("", "/E"), kLauncherFailed);
}

}  // namespace
