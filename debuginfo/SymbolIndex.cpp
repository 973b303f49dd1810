/*
 * Builds and serves the function, global variable and label lists of the current program, one
 * compilation unit per step. The calls that need an index get it from CurrentIndex, which starts
 * one on first use, and then repeat IndexNextUnit until the units, a time budget or the user ends
 * the loop. Each step tries the byte scan first and turns to the entry reports when the scan
 * declines; both routes fill the same vectors of the index. The walk object held by the index is
 * the mark of an unfinished index, so it is dropped with the last unit, and a later call resumes
 * from its nextUnit.
 */
#include "debuginfo/SymbolIndex.h"

#include "debuginfo/AccessLayer.h"
#include "debuginfo/CompilationUnit.h"
#include "debuginfo/ProgramRecord.h"
#include "debuginfo/SymbolScan.h"
#include "foundation/Error.h"
#include "foundation/Progress.h"

#include <memory>

namespace {

// Units at depth 0, functions at depth 1 into the index's unit of that number, unless its
// functions were read before; the fields keep their values between items.
class CFunctionCollector : public CObjectMediator {
public:
    // Holds the vector by reference, and m_current points at one of its elements, so the vector
    // must not be resized between a unit's report and those of its functions.
    explicit CFunctionCollector(std::vector<SIndexedUnit>& units) : m_units(units) { }

    void SetScopeKind(int kind) override { m_scopeKind = kind; }
    void SetLocation(const SDwarfLocation* location) override { m_address = location ? location->value : 0; }
    void SetObject(CDebugObject* entry) override { m_entry = entry; }
    // A function without a name is still listed, under this placeholder; CSymbolCollector drops
    // unnamed items instead.
    void SetName(const char* name) override { m_name = name ? name : "[Unknown]"; }
    void SetUnitIndex(int unit) override { m_unit = unit; }
    void BeginChildren() override { ++m_depth; }
    void EndChildren() override
    {
        // An unmatched EndChildren stops at 0: at a negative depth Emit would take neither the
        // unit nor the function branch.
        if (m_depth > 0)
            --m_depth;
    }
    void Emit() override
    {
        // A report at depth 0 is the unit itself and picks where the following functions go. With
        // m_current null they are dropped, which keeps a unit opened before the walk from listing
        // its functions twice.
        if (m_depth == 0) {
            const bool known = m_unit >= 0 && static_cast<size_t>(m_unit) < m_units.size();
            m_current = known && !m_units[m_unit].functionsRead ? &m_units[m_unit] : nullptr;
        } else if (m_depth == 1 && m_current) {
            SIndexedFunction function;
            function.name = m_name;
            function.address = m_address;
            function.scopeKind = m_scopeKind;
            std::string display;
            // An empty displayName means that the plain name is the one to show, so it is filled
            // only when the two differ.
            if (m_entry && GetFunctionDisplayName(display, m_entry) && display != m_name)
                function.displayName = display;
            m_current->functions.push_back(std::move(function));
        }
    }

private:
    std::vector<SIndexedUnit>& m_units;
    SIndexedUnit* m_current = nullptr;
    int m_depth = 0;
    int m_unit = 0;
    std::string m_name;
    CDebugObject* m_entry = nullptr;
    int m_scopeKind = 2;
    uint32_t m_address = 0;
};

// Global variables and labels: one item per named report. The type text stays from one item to
// the next until another is reported.
class CSymbolCollector : public CObjectMediator {
public:
    explicit CSymbolCollector(std::vector<SIndexedSymbol>& items) : m_items(items) { }

    void SetScopeKind(int kind) override { m_scopeKind = kind; }
    void SetLocation(const SDwarfLocation* location) override { m_address = location ? location->value : 0; }
    void SetObject(CDebugObject* entry) override { m_entry = entry; }
    // Only the pointer is kept, so the text has to stay valid until Emit copies it.
    void SetName(const char* name) override { m_name = name; }
    void SetTypeName(const char* text) override { m_typeText = text ? text : ""; }
    // Clears what belongs to one item, so that a report without a name or address cannot go out
    // with those of the item before.
    void Next() override
    {
        m_entry = nullptr;
        m_address = 0;
        m_name = nullptr;
    }
    void Emit() override
    {
        if (!m_name)
            return;
        SIndexedSymbol item;
        std::string qualified;
        // The qualified name wins; without an entry, or when the entry gives none, the reported
        // name is used.
        item.name = m_entry && GetQualifiedName(qualified, m_entry) ? qualified : std::string(m_name);
        item.address = m_address;
        item.typeText = m_typeText;
        // The entry is valid only while its unit is visited.
        item.hasEntry = m_entry != nullptr;
        item.size = m_entry ? GetEntrySize(m_entry) : 0;
        item.valueClass = m_entry ? GetEntryValueClass(m_entry) : 0;
        m_items.push_back(std::move(item));
    }
    // The items of a unit read by the scan, where the reports would have given them.
    void TakeScanned(std::vector<SScannedVariable>& variables)
    {
        for (SScannedVariable& variable : variables) {
            // The carried text changes even when the item is then dropped for want of a name. An
            // unnamed variable of type "int" followed by a named one without a type therefore
            // gives the second one "int", just as the reports would.
            if (variable.typed)
                m_typeText = variable.item.typeText;
            if (!variable.named)
                continue;
            variable.item.typeText = m_typeText;
            m_items.push_back(std::move(variable.item));
        }
    }
    void TakeScanned(std::vector<SIndexedSymbol>& items)
    {
        for (SIndexedSymbol& item : items)
            m_items.push_back(std::move(item));
    }

private:
    std::vector<SIndexedSymbol>& m_items;
    CDebugObject* m_entry = nullptr;
    int m_scopeKind = 0;
    uint32_t m_address = 0;
    const char* m_name = nullptr;
    std::string m_typeText;
};

}  // namespace

// Where the walk stands: the next unit and the collectors, which keep their values from one unit
// to the next as one walk over every unit would.
struct SSymbolIndexWalk {
    // The collectors keep references to the vectors of the index, so the walk is usable only while
    // that index lives at the same address. The index owns the walk, which ties the two together.
    explicit SSymbolIndexWalk(SProgramSymbolIndex& index)
        : functions(index.units),
          variables(index.variables),
          labels(index.labels)
    {
    }

    // Units below this number are indexed. It moves on only after a unit has succeeded.
    int32_t nextUnit = 0;
    CSymbolScanCache scanCache;
    // The .debug_info bytes scanned since their pages were last given back.
    CUnitPagesRun scanned;
    CFunctionCollector functions;
    CSymbolCollector variables;
    CSymbolCollector labels;
};

namespace {

// The current program's index, started when there is none yet; null without a program.
SProgramSymbolIndex* CurrentIndex()
{
    CCompilationUnitList* units = GetCurrentUnitList();
    if (!units)
        return nullptr;
    // Also the way back after DropProgramSymbolIndex: the next request finds no index and starts a
    // fresh one with every unit's path.
    if (!units->symbolIndex)
        StartProgramSymbolIndex(*units, GetSourceFileList());
    return units->symbolIndex.get();
}

// 4 << 20 is 4,194,304 bytes (4 MiB) of scanned units between two give-backs.
constexpr uint32_t kGiveBackBytes = 4u << 20;

// Reports the walk's next unit into the index. A fault leaves the index as it was before the unit.
void IndexNextUnit(SProgramSymbolIndex& index, int32_t unitCount)
{
    SSymbolIndexWalk& walk = *index.walk;
    // The lengths to return to when the unit fails halfway; both lists only grow at the end, so
    // cutting them back removes exactly this unit's items.
    const size_t variables = index.variables.size(), labels = index.labels.size();
    SIndexedUnit* unit =
        static_cast<size_t>(walk.nextUnit) < index.units.size() ? &index.units[walk.nextUnit] : nullptr;
    try {
        SUnitSymbols scanned;
        CCompilationUnitList* list = GetCurrentUnitList();
        if (list && unit && ScanUnitSymbols(*list, walk.nextUnit, scanned, walk.scanCache)) {
            // Functions read earlier by ReadProgramUnitFunctions stay; the scan's second copy of
            // them is discarded.
            if (!unit->functionsRead)
                unit->functions = std::move(scanned.functions);
            walk.variables.TakeScanned(scanned.variables);
            walk.labels.TakeScanned(scanned.labels);
            // Nothing points into the unit's bytes: a walk over every unit keeps none resident. The
            // pages go back a few units at a time (each give-back flushes the address cache).
            walk.scanned.Add(*list, walk.nextUnit);
            // The last unit forces a give-back, or a remainder below the threshold would stay
            // resident.
            if (walk.scanned.GetLength() >= kGiveBackBytes || walk.nextUnit + 1 >= unitCount)
                walk.scanned.GiveBack(*list);
        } else {
            // No check of functionsRead is needed here, because CFunctionCollector makes it when
            // the unit is reported.
            ReportUnitSymbols(&walk.functions, &walk.variables, &walk.labels, walk.nextUnit);
        }
    } catch (...) {
        // Functions that an earlier call completed are not part of this failure and are kept.
        // nextUnit has not moved, so the next step begins with the same unit.
        if (unit && !unit->functionsRead)
            unit->functions.clear();
        index.variables.resize(variables);
        index.labels.resize(labels);
        throw;
    }
    if (unit)
        unit->functionsRead = true;
    // Dropping the walk declares the index complete. The local reference walk dangles after the
    // reset, so nothing may use it below this point.
    if (++walk.nextUnit >= unitCount)
        index.walk.reset();
}

int32_t UnitCount()
{
    CCompilationUnitList* units = GetCurrentUnitList();
    return units ? units->GetCount() : 0;
}

}  // namespace

void StartProgramSymbolIndex(CCompilationUnitList& units, CDebugSourceFileList* files)
{
    auto index = std::make_shared<SProgramSymbolIndex>();
    index->units.resize(static_cast<size_t>(units.GetCount()));
    for (int32_t u = 0; u < units.GetCount(); ++u) {
        index->units[u].path = UnitMainPath(files, u, units[u]);
        index->units[u].unitIndex = u;
    }
    index->walk = std::make_shared<SSymbolIndexWalk>(*index);
    // Moving the pointer leaves the index object where it is, so the references the walk has just
    // taken to its vectors stay good.
    units.symbolIndex = std::move(index);
}

// Steps without a time limit until the walk is gone. An exception from a unit passes through to
// the caller, with the units before it kept.
const SProgramSymbolIndex& GetProgramSymbolIndex()
{
    // Static, so that the returned reference stays valid when there is no program.
    static const SProgramSymbolIndex kNone;
    SProgramSymbolIndex* index = CurrentIndex();
    if (!index)
        return kNone;
    const int32_t count = UnitCount();
    while (index->walk)
        IndexNextUnit(*index, count);
    return *index;
}

// May start the index but indexes no unit, so the caller can get paths with empty lists.
const SProgramSymbolIndex& GetPartialProgramSymbolIndex()
{
    static const SProgramSymbolIndex kNone;
    const SProgramSymbolIndex* index = CurrentIndex();
    return index ? *index : kNone;
}

// Asks without starting an index, unlike the calls that go through CurrentIndex.
bool HasProgramSymbolIndex()
{
    CCompilationUnitList* units = GetCurrentUnitList();
    return units && units->symbolIndex && !units->symbolIndex->walk;
}

void DropProgramSymbolIndex()
{
    if (CCompilationUnitList* units = GetCurrentUnitList())
        units->symbolIndex.reset();
}

bool AdvanceProgramSymbolIndex(std::chrono::microseconds budget)
{
    SProgramSymbolIndex* index = CurrentIndex();
    if (!index)
        return true;
    const int32_t count = UnitCount();
    const auto until = std::chrono::steady_clock::now() + budget;
    while (index->walk) {
        IndexNextUnit(*index, count);
        // The clock is read after the step, so even a budget of 0 indexes one unit and repeated
        // calls make progress. One long unit can overrun the budget.
        if (std::chrono::steady_clock::now() >= until)
            break;
    }
    return !index->walk;
}

bool ReadProgramUnitFunctions(int32_t unitIndex)
{
    SProgramSymbolIndex* index = CurrentIndex();
    if (!index || unitIndex < 0 || static_cast<size_t>(unitIndex) >= index->units.size())
        return false;
    SIndexedUnit& unit = index->units[unitIndex];
    // An earlier read is enough, also when it found no functions: the flag decides, not the length
    // of the list.
    if (unit.functionsRead)
        return true;
    CFunctionCollector functions(index->units);
    try {
        SUnitSymbols scanned;
        CSymbolScanCache cache;
        CCompilationUnitList* list = GetCurrentUnitList();
        // Uses the walk's cache while there is one, so abbreviation layouts made here or there
        // serve both. The variables and labels of this scan are dropped; the walk collects them
        // when it reaches the unit.
        if (list && ScanUnitSymbols(*list, unitIndex, scanned, index->walk ? index->walk->scanCache : cache))
            unit.functions = std::move(scanned.functions);
        else
            ReportUnitSymbols(&functions, nullptr, nullptr, unitIndex);
    } catch (const CError&) {
        // Half-read functions are removed and functionsRead stays false, so the walk or another
        // call can try the unit again.
        unit.functions.clear();
        return false;
    }
    unit.functionsRead = true;
    return true;
}

void GetProgramSymbolIndexProgress(int32_t& indexed, int32_t& total)
{
    total = UnitCount();
    CCompilationUnitList* units = GetCurrentUnitList();
    // Without an index nothing is counted as done; with a finished one, whose walk is gone, the
    // total is reported.
    if (!units || !units->symbolIndex)
        indexed = 0;
    else
        indexed = units->symbolIndex->walk ? units->symbolIndex->walk->nextUnit : total;
}

void BuildProgramSymbolIndex(IProgressMonitor* monitor)
{
    SProgramSymbolIndex* index = CurrentIndex();
    if (!index)
        return;
    const int32_t count = UnitCount();
    if (monitor)
        monitor->Begin(static_cast<uint32_t>(count));
    while (index->walk) {
        if (monitor) {
            // Cancelling is noticed between units only, so the index never stops inside one. The
            // walk stays, and a later call goes on from nextUnit.
            if (monitor->IsCancelled())
                return;
            monitor->SetPosition(static_cast<uint32_t>(index->walk->nextUnit));
        }
        IndexNextUnit(*index, count);
    }
    if (monitor)
        monitor->SetPosition(static_cast<uint32_t>(count));
}
