#pragma once
// The functions, global variables and labels of a program as the symbol lists show them, taken in
// one walk over its debug information (ReportProgramSymbols) and kept with the program until it
// is unloaded. The lists are filled on every program load, so a large program (units read on
// demand) has its index built as the last step of its load, under the load's progress monitor,
// and the lists then open at once; a small one is walked on the first request.
//
// The walk reads each unit for its visit and gives it back, so the index holds no entry pointer:
// what the lists need of an entry (display name, qualified name, size, value class, type text) is
// taken while it is reported.

#include <cstdint>
#include <string>
#include <vector>

class IProgressMonitor;

struct SIndexedFunction {
    std::string name;  // "[Unknown]" when reported without one
    uint32_t address = 0;
    int scopeKind = 2;  // 2 external, 3 static
    // The display name (scope-qualified or public) when it differs from the name; else empty.
    std::string displayName;
};

struct SIndexedUnit {
    std::string path;  // the unit's main source file as reported
    int unitIndex = 0;
    std::vector<SIndexedFunction> functions;  // in the order of the debug information
};

// A global variable or a label: one per named item, in reported order (duplicates kept).
struct SIndexedSymbol {
    uint32_t address = 0;
    std::string name;  // the qualified name when the debug information gives one
    std::string typeText;
    bool hasEntry = false;  // reported with a debug entry (labels are not)
    uint32_t size = 0;      // of the entry's type; 0 for an incomplete one
    int valueClass = 0;     // of the entry; 0 without one
};

struct SProgramSymbolIndex {
    std::vector<SIndexedUnit> units;
    std::vector<SIndexedSymbol> variables;
    std::vector<SIndexedSymbol> labels;
};

// The index of the current program, built now when it is not yet; an empty one without a program.
const SProgramSymbolIndex& GetProgramSymbolIndex();
// Whether the current program's index is built.
bool HasProgramSymbolIndex();
// Forgets the current program's index; the next request walks the debug information again.
void DropProgramSymbolIndex();
// Builds the current program's index when its units are read on demand (a large program), showing
// its progress by units on the monitor; a small program's index waits for its first request. When
// the user cancels, or the walk meets a fault, the index is left for the first request.
void BuildLargeProgramSymbolIndex(IProgressMonitor* monitor);
