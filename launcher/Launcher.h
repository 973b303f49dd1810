#pragma once
// TevrinStart, the launcher: without the clean-up switch it starts the debugger from its own folder
// with "/S", so that the debugger opens System Setup first; with a command line beginning "/E" it
// deletes every file named in "Environment.txt" beside it, then the list itself. It shows nothing
// to the user; only the exit code tells that the debugger could not be started.

#include <string>

// The exit codes: 0 when the clean-up ran (whatever it found) or the debugger was started; -1 when
// the launcher's own path could not be had or the debugger could not be started.
constexpr int kLauncherDone = 0;
constexpr int kLauncherFailed = -1;

// The command line selects the clean-up when it begins with the two characters "/E" (upper-case E;
// what follows does not matter).
bool IsCleanupCommandLine(const std::string& commandLine);

// Deletes, by force, each file the folder's "Environment.txt" names (one name per line relative to
// the folder; LF or CR LF line ends), then the list file. Empty lines, absolute names, names with a
// ".." part and lines too long for a path are skipped. Nothing happens without a list file.
void RunCleanup(const std::string& folder);

// Starts the debugger found in the folder with the argument "/S", without waiting for it. The
// debugger's program is "Tevrin", or "tevrin" as the build names it when no "Tevrin" is there.
// False when it could not be started.
bool StartDebugger(const std::string& folder);

// The whole launcher for the command line, given the path of its own program file (empty when
// it could not be had). Returns the exit code.
int RunLauncher(const std::string& ownPath, const std::string& commandLine);
