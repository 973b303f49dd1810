/*
 * Turns the program's arguments into a start mode and session file, and derives the settings file
 * and program folder from the program's path. Arguments are handled in one pass from left to
 * right, so a session file counts only after the switch that asks for one.
 */
#include "shell/core/AppCommandLine.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

SAppCommandLine ParseAppCommandLine(const std::vector<std::string>& arguments,
                                    const std::function<bool(const std::string&)>& isRegularFile)
{
    SAppCommandLine line;
    for (const std::string& argument : arguments) {
        const bool isSwitch = !argument.empty() && (argument[0] == '/' || argument[0] == '-');
        const std::string text = isSwitch ? argument.substr(1) : argument;
        if (isSwitch && text.size() == 1) {
            if (text == "F" || text == "f")
                line.startMode = EStartMode::SessionFile;
            else if (text == "S" || text == "s")
                line.startMode = EStartMode::SystemSetup;
            // One-letter switches end here, known or not, so they are never tried as file names.
            continue;
        }
        // A later "/S" stops further files from being taken but does not clear one already found.
        if (line.startMode != EStartMode::SessionFile)
            continue;
        // On this system an absolute path begins with the switch character: a longer "switch"
        // that names a file as it stands is that file.
        if (argument[0] == '/' && isRegularFile(argument))
            line.sessionFile = argument;
        else if (!text.empty() && isRegularFile(text))
            line.sessionFile = text;
    }
    return line;
}

bool IsRegularFile(const std::string& path)
{
    std::error_code error;
    // The error_code overload reports failure as false instead of throwing.
    return fs::is_regular_file(path, error);
}

std::string GetSettingsFilePath(const std::string& programPath)
{
    // A variable set to an empty string counts as unset.
    if (const char* chosen = std::getenv("TEVRIN_SETTINGS_FILE"); chosen && *chosen)
        return chosen;
    if (programPath.empty())
        return {};
    fs::path path(programPath);
    // Replaces only the last extension: "tool.exe" gives "tool.tvi", and "tool" gives "tool.tvi"
    // too.
    path.replace_extension(".tvi");
    return path.string();
}

std::string GetProgramFolder(const std::string& programPath)
{
    if (const char* chosen = std::getenv("TEVRIN_PROGRAM_FOLDER"); chosen && *chosen)
        return chosen;
    return fs::path(programPath).parent_path().string();
}
