#pragma once
// The function tree, the global-variable list and the symbol list of the current program, without
// their windows. The Functions pane, the Global window and the Symbol window draw these and forward
// the user's choices; everything they decide lives here.
//
// Function tree: one unit per compile unit (sorted by the file-name part of its main source path,
// case ignored, equal labels in reported order), below it the unit's functions in the order of the
// debug information.
//
// Global list: every named file-scope variable once (a variable declared in several units keeps the
// entry that has a size), sorted by address. Symbol list: every named label plus a copy of the
// global list, sorted by address.
//
// The three lists are filled from the program's symbol index (debuginfo/SymbolIndex.h): one walk
// over its debug information that reports the functions, the global variables and the labels of
// each unit together, kept with the program. The window builds it a slice at a time after the
// load: the function tree takes its units as they come, the other two lists wait for the whole
// index. No row keeps an entry pointer: what the views need later of an entry (its size, value
// class, display name) was taken while it was reported.
//
// Sorting is stable and uses a strict weak order (equal keys compare equal): by address, unsigned
// ascending; by name, byte-wise and case-sensitive. The look-ups by address answer the first row of
// the present order through an index, not by walking the rows.

#include "foundation/Numbers.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

// --- Function tree --------------------------------------------------------------------------------
struct SFunctionEntry {
    std::string name;  // "[Unknown]" when reported without one
    uint32_t address = 0;
    int scopeKind = 2;  // 2 external, 3 static
    // The display name (scope-qualified or public) when it differs from the name; else empty.
    std::string displayName;
    std::string AddressText() const { return FormatAddress(address); }
};

struct SFunctionUnit {
    std::string path;  // the unit's main source file as reported
    int unitIndex = 0;
    bool sourceMissing = false;
    bool functionsRead = true;  // false while the index has not read the unit's functions
    std::vector<SFunctionEntry> functions;
    // The tree label: the part of the path after the last '\', '/' or ':'.
    std::string Label() const;
};

// The breakpoint overlay of a function item: 0 none, 1 hard breakpoint holding a channel, 2 hard
// breakpoint without one, 3 enabled soft breakpoint, 4 disabled soft breakpoint.
enum EBreakOverlay {
    OVERLAY_NONE = 0,
    OVERLAY_HARD_ARMED,
    OVERLAY_HARD,
    OVERLAY_SOFT_ENABLED,
    OVERLAY_SOFT_DISABLED
};

// Image indices of the tree's image list (normal; the selected image is the next one).
enum EFunctionImage { IMAGE_UNIT = 0, IMAGE_UNIT_MISSING = 2, IMAGE_EXTERNAL = 4, IMAGE_STATIC = 6 };

class CFunctionTreeModel {
public:
    // Reports the functions of the current program (or empties the tree when there is none).
    void Rebuild(bool hasProgram);
    // The same for the units the program's index holds so far: every unit, with the functions of
    // those the walk (which goes on after the load) or an opening read. Each unit taken goes in at
    // its place in the order above (after those of an equal label), and the inserted callback hears
    // of it at once with that position, so that a view can follow insertion by insertion (Start
    // sorts the units it finds once and reports each at the end). Grow takes the units and the
    // functions the index gained since; the functionsRead callback hears
    // of a unit whose functions came in, at its position.
    using UnitInserted = std::function<void(size_t position, const SFunctionUnit& unit)>;
    void Start(bool hasProgram, const UnitInserted& inserted);
    void Grow(const UnitInserted& inserted, const UnitInserted& functionsRead = nullptr);
    // Reads the functions of the unit at a position now (see ReadProgramUnitFunctions) and takes
    // them as Grow does.
    void ReadUnitFunctions(size_t position, const UnitInserted& functionsRead);
    void Clear() { m_units.clear(), m_taken = 0; }
    const std::vector<SFunctionUnit>& Units() const { return m_units; }
    std::vector<SFunctionUnit>& Units() { return m_units; }

    static int UnitImage(const SFunctionUnit& unit)
    {
        return unit.sourceMissing ? IMAGE_UNIT_MISSING : IMAGE_UNIT;
    }
    static int FunctionImage(const SFunctionEntry& function)
    {
        return function.scopeKind == 3 ? IMAGE_STATIC : IMAGE_EXTERNAL;
    }
    // The overlay from the breakpoint table for a function's start address.
    static EBreakOverlay BreakOverlay(uint32_t address);
    // Marks the unit whose main file the position names (when the path is null or empty).
    void MarkSourceFileMissing(int unit, int file, const char* path);
    // The files a unit's "Includes" menu offers: the first 100 entries of its file-name list,
    // without its main file and entries with an empty path; pairs of (list index, file-name part).
    static std::vector<std::pair<int, std::string>> IncludeFiles(int unit);

private:
    std::vector<SFunctionUnit> m_units;
    size_t m_taken = 0;  // the index's units taken so far
};

// --- Global list ----------------------------------------------------------------------------------
struct SGlobalItem {
    uint32_t address = 0;
    std::string name;  // the qualified name when the debug information gives one
    std::string typeText;
    bool hasEntry = false;  // reported with a debug entry
    uint32_t size = 0;      // of the entry's type; 0 for an incomplete one
    int valueClass = 0;     // of the entry, as SSymbolItem's
    std::string AddressText() const { return FormatAddress(address); }
};

enum class EListSort { Address, Name };

class CGlobalListModel {
public:
    void Rebuild(bool hasProgram);
    void Clear() { m_rows.clear(); }
    // Stable; a column without a sort key (the type) changes nothing.
    void Sort(EListSort key);
    bool SortByColumn(int column);
    // On rows sorted by address: one row per variable declared in several units.
    void RemoveDuplicates();
    // The first row, in the present order, whose name accepts the typed name (which may be
    // qualified: the shorter side meets the other at a "::" boundary).
    const SGlobalItem* FindGlobal(const std::string& name) const;
    const std::vector<SGlobalItem>& Rows() const { return m_rows; }
    std::vector<SGlobalItem>& Rows() { return m_rows; }

private:
    std::vector<SGlobalItem> m_rows;
};

// --- Symbol list ----------------------------------------------------------------------------------
struct SSymbolItem {
    uint32_t address = 0;
    std::string name;
    int valueClass = 0;  // 0 8-bit .. 6 pointer, as the debug information gives it; 0 for labels
    std::string typeText;
    std::string AddressText() const { return FormatAddress(address); }
};

class CSymbolListModel {
public:
    // Labels of the current program, then a copy of the global list's rows, sorted by address.
    void Rebuild(bool hasProgram, const CGlobalListModel& globals);
    void Clear();
    void Sort(EListSort key);
    bool SortByColumn(int column);
    // The first row, in the present order, at the address.
    bool FindNameByAddress(std::string& name, uint32_t address) const;
    const std::vector<SSymbolItem>& Rows() const { return m_rows; }
    // Replaces the rows, keeping their order (rows built elsewhere).
    void SetRows(std::vector<SSymbolItem> rows);

private:
    void Reindex();

    std::vector<SSymbolItem> m_rows;
    std::unordered_map<uint32_t, size_t> m_firstByAddress;
};

// The row comparisons of both lists (strict weak orders).
bool NameLess(const std::string& a, const std::string& b);
