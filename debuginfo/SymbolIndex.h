#pragma once
// The functions, global variables and labels of a program as the symbol lists show them, taken in
// one walk over its debug information (unit by unit: a scan of the unit's bytes, SymbolScan.h, or
// the reports of its entries, ReportUnitSymbols, for a unit the scan leaves to them) and kept with
// the program until it is unloaded. The load itself reads no unit for the lists: the index starts
// with every unit's name (from its compile-unit entry and line table, read at load), and the walk
// that adds the functions, global variables and labels is built a slice of units at a time
// (AdvanceProgramSymbolIndex) after the window shows the program, so that the window stays
// responsive and the lists fill as it goes. A unit the user opens before the walk reaches it has
// its functions read at once (ReadProgramUnitFunctions); a request for the whole index
// (GetProgramSymbolIndex) finishes the walk at once.
//
// The walk builds no entries of a unit it scans, and gives back those it reads for a visit, so the
// index holds no entry pointer: what the lists need of an entry (display name, qualified name,
// size, value class, type text) is taken while the unit is visited.

#include "debuginfo/SymbolItems.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCompilationUnitList;
class CDebugSourceFileList;
class IProgressMonitor;

struct SIndexedUnit {
    std::string path;  // the unit's main source file as reported
    int unitIndex = 0;
    bool functionsRead = false;               // the functions below are the unit's (else none yet)
    std::vector<SIndexedFunction> functions;  // in the order of the debug information
};

struct SSymbolIndexWalk;

struct SProgramSymbolIndex {
    std::vector<SIndexedUnit> units;  // every unit from the start, in unit order (unit i at i)
    std::vector<SIndexedSymbol> variables;
    std::vector<SIndexedSymbol> labels;
    // The walk that builds the index: null once every unit is in.
    std::shared_ptr<SSymbolIndexWalk> walk;
};

// Starts the index of a program's units, which need not be the current program's (a program read
// apart from the slots): every unit with its main source file from the file-name lists, no
// functions, variables or labels yet. Replaces an index the units had.
void StartProgramSymbolIndex(CCompilationUnitList& units, CDebugSourceFileList* files);
// The index of the current program, finished now when it is not yet; an empty one without a
// program.
const SProgramSymbolIndex& GetProgramSymbolIndex();
// The index of the current program as far as the walk has come (every unit, with the functions of
// those walked or opened, and the global variables and labels of those walked); an empty one
// without a program.
const SProgramSymbolIndex& GetPartialProgramSymbolIndex();
// Whether the current program's index is complete.
bool HasProgramSymbolIndex();
// Forgets the current program's index; the walk starts again at the next request.
void DropProgramSymbolIndex();
// Walks the current program's units into its index for about the given time (at least one unit)
// and returns whether the index is complete (true without a program). A unit that cannot be read
// is indexed with what it has.
bool AdvanceProgramSymbolIndex(std::chrono::microseconds budget);
// Reads the functions of one unit of the current program into its index now, when neither the walk
// nor an earlier call did (a unit opened in the Functions pane before the walk reached it); the
// walk keeps them. False for an index out of range or a unit that cannot be read (its functions
// stay unread).
bool ReadProgramUnitFunctions(int32_t unitIndex);
// The units indexed so far and the current program's unit count.
void GetProgramSymbolIndexProgress(int32_t& indexed, int32_t& total);
// Builds the current program's whole index, showing its progress by units on the monitor (the
// benchmarks and tools that want it in one go). When the user cancels, the walk stays where it
// stopped.
void BuildProgramSymbolIndex(IProgressMonitor* monitor);
