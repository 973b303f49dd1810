#pragma once
// A program read apart from the program slots: its record (the ELF file's segments and sections,
// the compilation units, the call-frame information) and its source-file lists, read on whichever
// thread asks and installed into the current slot afterwards (LoadProgramFile).
//
// The program a session names is read ahead on a thread of its own while the window is still being
// built (StartProgramReadAhead): the session's load then takes what that thread read
// (TakeProgramReadAhead) instead of reading the file a second time. The read-ahead also starts the
// program's symbol index (every unit with its main source file), which the Functions pane shows
// first. What it read is handed over whole, as an object the taker owns from then on: the thread
// that read it has ended by then and keeps nothing of it.

#include "debuginfo/AccessLayer.h"
#include "debuginfo/ProgramRecord.h"

#include <memory>
#include <string>

class IProgressMonitor;

struct SProgramRead {
    ProgramRecord record;
    CDebugSourceFileList sourceFiles;  // one file-name list per unit (see BuildSourceFileList)
};

// Reads the program at the path into the record and builds its source-file lists; with
// startSymbolIndex also starts its symbol index (StartProgramSymbolIndex). Touches nothing outside
// the given object. Any failure throws CError and leaves it without a program.
void ReadProgram(SProgramRead& read, IProgressMonitor* monitor, const char* path, bool startSymbolIndex);

// Starts reading the program at the path on a thread of its own; a read-ahead not yet taken is
// dropped first. Nothing is shown, whatever the outcome: a read that fails is read again by the
// load that wanted it, which reports the failure as it always does.
void StartProgramReadAhead(const std::string& path);
// The read-ahead of the program at the path, once its thread has finished: null when there is none,
// when it was of another path, when it failed, or when the file changed since it began (the
// read-ahead is gone afterwards in every case, and the caller reads the file itself). While it
// waits, a cancel on the monitor stops the read-ahead and throws CError(ERR_CANCELLED), as a cancel
// of the read itself does.
std::unique_ptr<SProgramRead> TakeProgramReadAhead(IProgressMonitor* monitor, const char* path);
// Forgets a read-ahead that no load took (its thread is stopped and waited for).
void DropProgramReadAhead();
// Whether a read-ahead is waiting to be taken.
bool HasProgramReadAhead();
