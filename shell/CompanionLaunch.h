#pragma once
// The application's two File-menu commands that start the companion programs: the flash writer,
// whose path the user chooses once and the "LastPath" value "FlashWriter" keeps, and the module-file
// maker Cardell, which lies beside the debugger. Each writes its hand-over files, then starts the
// program with its command line as the argument vector, without a shell.

#include "shell/companion/CompanionCommandLine.h"

#include <string>

class CAppProfileSettings;
class QWidget;

// Command 32785: asks for the flash writer until it names an existing file (or the user cancels),
// then hands over and starts it.
void StartFlashWriter(CAppProfileSettings& settings, QWidget* parent);
// Command 32799: "File not found" when Cardell is not in the program folder, else hands over and
// starts it.
void StartModuleMaker(const std::string& programFolder);
// Starts the program detached, in the debugger's current folder; false when it could not start.
// The process id is stored when asked for.
bool StartCompanionProgram(const SCompanionCommand& command, long long* processId = nullptr);
