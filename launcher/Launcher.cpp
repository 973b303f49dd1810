#include "launcher/Launcher.h"

#include "platform/ForcedDelete.h"

#include <limits.h>
#include <spawn.h>
#include <stdlib.h>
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

// The name resolved inside the folder: its folder part followed through every link, which must
// still lie in the folder (a sub-folder that is a link to elsewhere does not); the last part is
// taken as it is (a link there is removed itself, not what it names). Empty when outside.
std::string ResolveInsideFolder(const std::string& realFolder, const std::string& folder,
                                const std::string& name)
{
    const size_t slash = name.rfind('/');
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    if (last.empty() || last == ".")
        return std::string();
    std::string parent = realFolder;
    if (slash != std::string::npos) {
        char resolved[PATH_MAX];
        if (!realpath((folder + name.substr(0, slash)).c_str(), resolved))
            return std::string();
        parent = resolved;
        if (parent != realFolder && parent.compare(0, realFolder.size() + 1, realFolder + "/") != 0)
            return std::string();
    }
    return parent + "/" + last;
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
    char resolvedFolder[PATH_MAX];
    if (!realpath(folder.c_str(), resolvedFolder))
        return;
    const std::string realFolder = resolvedFolder;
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
        if (!tooLong && StaysInsideFolder(line)) {
            const std::string inside = ResolveInsideFolder(realFolder, folder, line);
            if (!inside.empty())
                DeleteByForce(inside);
        }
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
