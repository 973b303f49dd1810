#pragma once
// The debugger's command line and the places of its files.
//
// Command line: a switch is an argument beginning with "/" or "-". "F" or "f" asks for a session
// (the start mode becomes session file), "S" or "s" for the System Setup dialog; other
// one-letter switches are ignored. Any other argument (a plain one, or a longer switch without
// its leading character) is the session file only while the start mode is session file and a
// regular file of that name exists; the last one wins. An argument beginning with "/" that names
// a regular file as it stands is taken whole (an absolute path).

#include <functional>
#include <string>
#include <vector>

enum class EStartMode { None = 0, SystemSetup = 2, SessionFile = 3 };

struct SAppCommandLine {
    EStartMode startMode = EStartMode::None;
    std::string sessionFile;
};

// arguments without the program name; isRegularFile answers for a candidate session file.
SAppCommandLine ParseAppCommandLine(const std::vector<std::string>& arguments,
                                    const std::function<bool(const std::string&)>& isRegularFile);
bool IsRegularFile(const std::string& path);

// The settings file: the program's folder, its base name and ".tvi", unless TEVRIN_SETTINGS_FILE
// names another file (tests, or installs whose program folder is not writable). Empty when the
// program's path is unknown.
std::string GetSettingsFilePath(const std::string& programPath);
// The folder whose "CPU" sub-folder holds the CPU definitions: the program's folder, unless
// TEVRIN_PROGRAM_FOLDER names another one.
std::string GetProgramFolder(const std::string& programPath);
