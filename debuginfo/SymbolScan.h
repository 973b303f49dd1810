#pragma once
// The functions, global variables and labels of one unit as the symbol lists take them, read
// straight from the unit's debug information without building its entries: one pass over the
// unit that reads the attributes the lists need (names, addresses, scopes, the references that
// lead to them), skips the others by their forms (a fixed size per abbreviation where every form
// has one) and jumps over the members of top-level types by their sibling references; the types
// of global variables are then read where the variables point. The answers are those the entries
// give (ReportUnitSymbols): a unit the scan does not read the way the entries do is left to them.

#include "debuginfo/SymbolItems.h"

#include <cstdint>
#include <memory>
#include <vector>

class CCompilationUnitList;

// A global variable the way the Global list takes it. A variable without a name is not listed but
// still gives its type's text to the items after it, as the reports do.
struct SScannedVariable {
    SIndexedSymbol item;
    bool named = false;  // listed
    bool typed = false;  // item.typeText is its type's text (else the text of the item before)
};

struct SUnitSymbols {
    std::vector<SIndexedFunction> functions;  // in the order of the debug information
    std::vector<SScannedVariable> variables;
    std::vector<SIndexedSymbol> labels;
};

// What the scans keep from one unit to the next: the attribute layouts of the abbreviations met, and
// the room of their lists.
class CSymbolScanCache {
public:
    CSymbolScanCache();
    ~CSymbolScanCache();
    CSymbolScanCache(const CSymbolScanCache&) = delete;
    CSymbolScanCache& operator=(const CSymbolScanCache&) = delete;

    struct SKept;
    std::unique_ptr<SKept> kept;
};

// Reads the symbols of one unit of the list into out. False, with out empty, when the unit's
// entries are read already (they answer at once), or when it holds what the scan leaves to the
// entries: a language other than C, a reference outside the unit's top level, a form or type the
// scan does not follow, or data the entries would refuse.
bool ScanUnitSymbols(CCompilationUnitList& units, int32_t unitIndex, SUnitSymbols& out,
                     CSymbolScanCache& cache);
