// TevrinStart: starts the debugger beside it with System Setup first, or, with "/E", removes the
// files its "Environment.txt" names.

#include "launcher/Launcher.h"

#include <limits.h>
#include <unistd.h>

#include <string>

int main(int argc, char* argv[])
{
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    char ownPath[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", ownPath, sizeof ownPath);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof ownPath)
        return RunLauncher({}, commandLine);
    return RunLauncher(std::string(ownPath, static_cast<size_t>(length)), commandLine);
}
