// The debugger's command line and the places of its settings file and CPU folder.

#include "shell/core/AppCommandLine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

TEST(AppCommandLine, SwitchesAndSessionFiles)
{
    // These names stand for the files on disk. "SETUP" is among them so that the argument "/SETUP"
    // could match a file once its switch character is dropped, which the rows expect after /F and
    // not without it.
    const std::set<std::string> files = {"work.tvs", "SETUP", "/home/u/s.tvs"};
    const auto exists = [&](const std::string& path) { return files.count(path) > 0; };
    struct {
        std::vector<std::string> arguments;
        EStartMode mode;
        const char* session;
    } cases[] = {
        {{}, EStartMode::None, ""},
        {{"/S"}, EStartMode::SystemSetup, ""},
        {{"-s"}, EStartMode::SystemSetup, ""},
        {{"/SETUP"}, EStartMode::None, ""},  // no file of that name is looked for: not mode 3
        {{"/F", "work.tvs"}, EStartMode::SessionFile, "work.tvs"},
        {{"-f", "/home/u/s.tvs"}, EStartMode::SessionFile, "/home/u/s.tvs"},
        {{"work.tvs", "/F"}, EStartMode::SessionFile, ""},  // the file came before the switch
        {{"/F", "missing.tvs"}, EStartMode::SessionFile, ""},
        {{"/F", "work.tvs", "/home/u/s.tvs"}, EStartMode::SessionFile, "/home/u/s.tvs"},  // the last wins
        {{"/F", "/SETUP"}, EStartMode::SessionFile, "SETUP"},  // a longer switch without its character
        {{"/F", "work.tvs", "/S"}, EStartMode::SystemSetup, "work.tvs"},
        {{"/X", "/"}, EStartMode::None, ""},
    };
    for (const auto& c : cases) {
        const SAppCommandLine line = ParseAppCommandLine(c.arguments, exists);
        std::string joined;
        // Both expectations print the row's arguments, as the loop would not otherwise tell which
        // row failed.
        for (const auto& argument : c.arguments)
            joined += argument + " ";
        EXPECT_EQ(line.startMode, c.mode) << joined;
        EXPECT_EQ(line.sessionFile, c.session) << joined;
    }
}

TEST(AppCommandLine, SettingsFileBesideTheProgramUnlessChosen)
{
    // Values from the environment the tests were started in would replace the paths derived from
    // the program's path.
    unsetenv("TEVRIN_SETTINGS_FILE");
    unsetenv("TEVRIN_PROGRAM_FOLDER");
    EXPECT_EQ(GetSettingsFilePath("/opt/tevrin/bin/Tevrin"), "/opt/tevrin/bin/Tevrin.tvi");
    // The dot belongs to the folder, not to an extension, so ".tvi" is appended to the whole path.
    EXPECT_EQ(GetSettingsFilePath("/opt/a.b/tevrin"), "/opt/a.b/tevrin.tvi");
    // Without a program path there is no settings path either, rather than a bare ".tvi".
    EXPECT_EQ(GetSettingsFilePath(""), "");
    EXPECT_EQ(GetProgramFolder("/opt/tevrin/bin/Tevrin"), "/opt/tevrin/bin");
    setenv("TEVRIN_SETTINGS_FILE", "/home/u/.config/tevrin/Tevrin.tvi", 1);
    setenv("TEVRIN_PROGRAM_FOLDER", "/usr/share/tevrin", 1);
    EXPECT_EQ(GetSettingsFilePath("/opt/tevrin/bin/Tevrin"), "/home/u/.config/tevrin/Tevrin.tvi");
    EXPECT_EQ(GetProgramFolder("/opt/tevrin/bin/Tevrin"), "/usr/share/tevrin");
    // The environment belongs to the whole process, so values left here would reach later tests.
    unsetenv("TEVRIN_SETTINGS_FILE");
    unsetenv("TEVRIN_PROGRAM_FOLDER");
}

}  // namespace
