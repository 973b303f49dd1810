#include "debuginfo/SymbolIndex.h"

#include "debuginfo/AccessLayer.h"
#include "debuginfo/CompilationUnit.h"
#include "debuginfo/ProgramRecord.h"
#include "foundation/Error.h"
#include "foundation/Progress.h"

#include <memory>

namespace {

// Units at depth 0, functions at depth 1; the fields keep their values between items.
class CFunctionCollector : public CObjectMediator {
public:
    explicit CFunctionCollector(std::vector<SIndexedUnit>& units) : m_units(units) { }

    void SetScopeKind(int kind) override { m_scopeKind = kind; }
    void SetLocation(const SDwarfLocation* location) override { m_address = location ? location->value : 0; }
    void SetObject(CDebugObject* entry) override { m_entry = entry; }
    void SetName(const char* name) override { m_name = name ? name : "[Unknown]"; }
    void SetUnitIndex(int unit) override { m_unit = unit; }
    void BeginChildren() override { ++m_depth; }
    void EndChildren() override
    {
        if (m_depth > 0)
            --m_depth;
    }
    void Emit() override
    {
        if (m_depth == 0) {
            SIndexedUnit unit;
            unit.path = m_name;
            unit.unitIndex = m_unit;
            m_units.push_back(std::move(unit));
        } else if (m_depth == 1 && !m_units.empty()) {
            SIndexedFunction function;
            function.name = m_name;
            function.address = m_address;
            function.scopeKind = m_scopeKind;
            std::string display;
            if (m_entry && GetFunctionDisplayName(display, m_entry) && display != m_name)
                function.displayName = display;
            m_units.back().functions.push_back(std::move(function));
        }
    }

private:
    std::vector<SIndexedUnit>& m_units;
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
    void SetName(const char* name) override { m_name = name; }
    void SetTypeName(const char* text) override { m_typeText = text ? text : ""; }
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
        item.name = m_entry && GetQualifiedName(qualified, m_entry) ? qualified : std::string(m_name);
        item.address = m_address;
        item.typeText = m_typeText;
        // The entry is valid only while its unit is visited.
        item.hasEntry = m_entry != nullptr;
        item.size = m_entry ? GetEntrySize(m_entry) : 0;
        item.valueClass = m_entry ? GetEntryValueClass(m_entry) : 0;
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

namespace {

// Walks the current program into its index; false (and no index) when the user cancelled.
bool BuildIndex(CCompilationUnitList& units, IProgressMonitor* monitor)
{
    auto index = std::make_shared<SProgramSymbolIndex>();
    CFunctionCollector functions(index->units);
    CSymbolCollector variables(index->variables);
    CSymbolCollector labels(index->labels);
    if (!ReportProgramSymbols(&functions, &variables, &labels, monitor))
        return false;
    units.symbolIndex = std::move(index);
    return true;
}

}  // namespace

const SProgramSymbolIndex& GetProgramSymbolIndex()
{
    static const SProgramSymbolIndex kNone;
    CCompilationUnitList* units = GetCurrentUnitList();
    if (!units)
        return kNone;
    if (!units->symbolIndex)
        BuildIndex(*units, nullptr);
    return *units->symbolIndex;
}

bool HasProgramSymbolIndex()
{
    CCompilationUnitList* units = GetCurrentUnitList();
    return units && units->symbolIndex;
}

void DropProgramSymbolIndex()
{
    if (CCompilationUnitList* units = GetCurrentUnitList())
        units->symbolIndex.reset();
}

void BuildLargeProgramSymbolIndex(IProgressMonitor* monitor)
{
    CCompilationUnitList* units = GetCurrentUnitList();
    if (!units || units->GetCount() == 0 || !(*units)[0].IsDeferred() || units->symbolIndex)
        return;
    try {
        BuildIndex(*units, monitor);
    } catch (const CError&) {
        // The load stands; the lists meet the fault again when they ask for the index.
    }
}
