#pragma once
// The items of the symbol lists: a function of a unit, and a global variable or a label. The index
// of a program (SymbolIndex.h) holds them; the scan of a unit (SymbolScan.h) reads them.

#include <cstdint>
#include <string>

struct SIndexedFunction {
    std::string name;  // "[Unknown]" when reported without one
    uint32_t address = 0;
    int scopeKind = 2;  // 2 external, 3 static
    // The display name (scope-qualified or public) when it differs from the name; else empty.
    std::string displayName;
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
