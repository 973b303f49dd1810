#include "launcher/Launcher.h"

#include "platform/ForcedDelete.h"

#include <limits.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

extern char** environ;

namespace {

// The longest path the launcher builds, as the system's path buffer allows.
constexpr size_t kPathRoom = PATH_MAX - 1;

// A name that stays inside the launcher's folder: relative and without a ".." part.
bool StaysInsideFolder(const std::string& name)
{
    if (name.empty() || name[0] == '/')
        return false;
    size_t begin = 0;
    while (begin <= name.size()) {
        size_t end = name.find('/', begin);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(begin, end - begin, "..") == 0)
            return false;
        begin = end + 1;
    }
    return true;
}

bool IsFile(const std::string& path)
{
    struct stat status { };
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

bool IsCleanupCommandLine(const std::string& commandLine) { return commandLine.compare(0, 2, "/E") == 0; }

void RunCleanup(const std::string& folder)
{
    const std::string listPath = folder + "Environment.txt";
    FILE* list = std::fopen(listPath.c_str(), "r");
    if (!list)
        return;
    const size_t room = folder.size() < kPathRoom ? kPathRoom - folder.size() : 0;
    std::string line;
    bool tooLong = false;
    for (;;) {
        const int c = std::fgetc(list);
        if (c != EOF && c != '\n') {
            if (line.size() < room)
                line.push_back(static_cast<char>(c));
            else
                tooLong = true;  // the whole line is skipped: its pieces would name other files
            continue;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!tooLong && StaysInsideFolder(line))
            DeleteByForce(folder + line);
        line.clear();
        tooLong = false;
        if (c == EOF)
            break;
    }
    std::fclose(list);
    DeleteByForce(listPath);
}

bool StartDebugger(const std::string& folder)
{
    std::string program = folder + "Tevrin";
    if (!IsFile(program))
        program = folder + "tevrin";
    std::vector<char> programText(program.begin(), program.end());
    programText.push_back('\0');
    char switchText[] = "/S";
    char* arguments[] = {programText.data(), switchText, nullptr};
    pid_t child = 0;
    return posix_spawn(&child, programText.data(), nullptr, nullptr, arguments, environ) == 0;
}

int RunLauncher(const std::string& ownPath, const std::string& commandLine)
{
    const size_t nameAt = ownPath.find_last_of('/');
    if (ownPath.empty() || nameAt == std::string::npos)
        return kLauncherFailed;
    const std::string folder = ownPath.substr(0, nameAt + 1);
    if (IsCleanupCommandLine(commandLine)) {
        RunCleanup(folder);
        return kLauncherDone;
    }
    return StartDebugger(folder) ? kLauncherDone : kLauncherFailed;
}
