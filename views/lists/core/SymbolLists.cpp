#include "views/lists/core/SymbolLists.h"

#include "debuginfo/AccessLayer.h"
#include "execution/BreakTable.h"

#include <algorithm>
#include <cstdio>
#include <memory>

std::string FormatListAddress(uint32_t address)
{
    char text[12];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(address));
    return text;
}

bool NameLess(const std::string& a, const std::string& b)
{
    // char_traits<char> compares as unsigned char: byte-wise, multibyte sequences keep their order.
    return a.compare(b) < 0;
}

namespace {

std::string FileNamePart(const std::string& path)
{
    const size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Case-insensitive label order of the tree's own sort (ASCII letters folded).
bool LabelLess(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
        return fold(static_cast<unsigned char>(x)) < fold(static_cast<unsigned char>(y));
    });
}

// Units at depth 0, functions at depth 1; the fields keep their values between items.
class CFunctionMediator : public CObjectMediator {
public:
    explicit CFunctionMediator(std::vector<SFunctionUnit>& units) : m_units(units) {}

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
            SFunctionUnit unit;
            unit.path = m_name;
            unit.unitIndex = m_unit;
            m_units.push_back(std::move(unit));
        } else if (!m_units.empty()) {
            // Deeper items (none today) would belong to the last function; keep them off the tree.
            if (m_depth > 1)
                return;
            SFunctionEntry function;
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
    std::vector<SFunctionUnit>& m_units;
    int m_depth = 0;
    int m_unit = 0;
    std::string m_name;
    CDebugObject* m_entry = nullptr;
    int m_scopeKind = 2;
    uint32_t m_address = 0;
};

// Global variables and labels: one row per named item.
template <class Row>
class CListMediator : public CObjectMediator {
public:
    explicit CListMediator(std::vector<Row>& rows) : m_rows(rows) {}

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
        Row row;
        std::string qualified;
        row.name = m_entry && GetQualifiedName(qualified, m_entry) ? qualified : std::string(m_name);
        row.address = m_address;
        row.typeText = m_typeText;
        if constexpr (requires { row.hasEntry; }) {
            // The entry is valid only while its unit is visited.
            row.hasEntry = m_entry != nullptr;
            row.size = m_entry ? GetEntrySize(m_entry) : 0;
            row.valueClass = m_entry ? GetEntryValueClass(m_entry) : 0;
        }
        m_rows.push_back(std::move(row));
    }

private:
    std::vector<Row>& m_rows;
    CDebugObject* m_entry = nullptr;
    int m_scopeKind = 0;
    uint32_t m_address = 0;
    const char* m_name = nullptr;
    std::string m_typeText;
};

// What the three lists take from one program: one walk over its debug information reports the
// functions, the global variables and the labels together, and every list is filled from that
// until another program is loaded. A few programs are kept (one per core at most matters).
struct SProgramSymbols {
    uint64_t serial = 0;
    std::vector<SFunctionUnit> units;   // in reported order
    std::vector<SGlobalItem> globals;   // in reported order, duplicates kept
    std::vector<SSymbolItem> labels;    // in reported order
};

std::vector<std::shared_ptr<const SProgramSymbols>>& KeptProgramSymbols()
{
    static std::vector<std::shared_ptr<const SProgramSymbols>> kept;  // most recent first
    return kept;
}

const SProgramSymbols& CurrentProgramSymbols()
{
    static const SProgramSymbols kNone;
    auto& kept = KeptProgramSymbols();
    constexpr size_t kKept = 2;
    const uint64_t serial = GetProgramSerial();
    if (serial == 0)
        return kNone;
    const auto found = std::find_if(kept.begin(), kept.end(), [&](const auto& s) { return s->serial == serial; });
    if (found != kept.end()) {
        std::rotate(kept.begin(), found, found + 1);
        return *kept.front();
    }
    auto symbols = std::make_shared<SProgramSymbols>();
    symbols->serial = serial;
    CFunctionMediator functions(symbols->units);
    CListMediator<SGlobalItem> globals(symbols->globals);
    CListMediator<SSymbolItem> labels(symbols->labels);
    ReportProgramSymbols(&functions, &globals, &labels);
    kept.insert(kept.begin(), std::move(symbols));
    if (kept.size() > kKept)
        kept.resize(kKept);
    return *kept.front();
}

template <class Row>
void SortRows(std::vector<Row>& rows, EListSort key)
{
    if (key == EListSort::Address)
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.address < b.address; });
    else
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return NameLess(a.name, b.name); });
}

}  // namespace

void ForgetProgramSymbols()
{
    KeptProgramSymbols().clear();
}

// --- Function tree --------------------------------------------------------------------------------
std::string SFunctionUnit::Label() const
{
    return FileNamePart(path);
}

void CFunctionTreeModel::Rebuild(bool hasProgram)
{
    m_units.clear();
    if (!hasProgram)
        return;
    m_units = CurrentProgramSymbols().units;
    std::stable_sort(m_units.begin(), m_units.end(),
                     [](const SFunctionUnit& a, const SFunctionUnit& b) { return LabelLess(a.Label(), b.Label()); });
}

EBreakOverlay CFunctionTreeModel::BreakOverlay(uint32_t address)
{
    const int index = FindBreakByAddress(address);
    if (index < 0)
        return OVERLAY_NONE;
    if (IsHardBreakEntry(index))
        return IsHardBreakArmed(index) ? OVERLAY_HARD_ARMED : OVERLAY_HARD;
    return IsSoftBreakEnabled(index) ? OVERLAY_SOFT_ENABLED : OVERLAY_SOFT_DISABLED;
}

void CFunctionTreeModel::MarkSourceFileMissing(int unit, int file, const char* path)
{
    if ((path && *path) || file != GetUnitMainFileIndex(unit))
        return;
    for (SFunctionUnit& item : m_units)
        if (item.unitIndex == unit)
            item.sourceMissing = true;
}

std::vector<std::pair<int, std::string>> CFunctionTreeModel::IncludeFiles(int unit)
{
    std::vector<std::pair<int, std::string>> files;
    CDebugSourceFileList* lists = GetSourceFileList();
    if (!lists || unit < 0 || unit >= lists->GetCount())
        return files;
    const CFileNameList& list = (*lists)[unit];
    const int mainFile = GetUnitMainFileIndex(unit);
    for (int i = 0; i < list.GetCount() && i < 100; ++i) {
        if (i == mainFile || list[i].path.empty())
            continue;
        files.emplace_back(i, FileNamePart(list[i].path));
    }
    return files;
}

// --- Global list ----------------------------------------------------------------------------------
void CGlobalListModel::Rebuild(bool hasProgram)
{
    m_rows.clear();
    if (!hasProgram)
        return;
    m_rows = CurrentProgramSymbols().globals;
    Sort(EListSort::Address);
    RemoveDuplicates();
}

void CGlobalListModel::Sort(EListSort key)
{
    SortRows(m_rows, key);
}

bool CGlobalListModel::SortByColumn(int column)
{
    if (column != 0 && column != 1)
        return false;
    Sort(column == 0 ? EListSort::Name : EListSort::Address);
    return true;
}

void CGlobalListModel::RemoveDuplicates()
{
    if (m_rows.empty())
        return;
    std::vector<bool> removed(m_rows.size(), false);
    size_t reference = 0;
    for (size_t i = 1; i < m_rows.size(); ++i) {
        const SGlobalItem& ref = m_rows[reference];
        const SGlobalItem& row = m_rows[i];
        if (row.address == ref.address && row.name == ref.name) {
            if (ref.hasEntry && ref.size != 0) {
                removed[i] = true;
                continue;
            }
            removed[reference] = true;
        }
        reference = i;
    }
    size_t kept = 0;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (removed[i])
            continue;
        if (kept != i)
            m_rows[kept] = std::move(m_rows[i]);
        ++kept;
    }
    m_rows.resize(kept);
}

const SGlobalItem* CGlobalListModel::FindGlobal(const std::string& name) const
{
    for (const SGlobalItem& row : m_rows)
        if (NameMatchesEntry(name.c_str(), row.name.c_str(), nullptr))
            return &row;
    return nullptr;
}

// --- Symbol list ----------------------------------------------------------------------------------
void CSymbolListModel::Clear()
{
    m_rows.clear();
    m_firstByAddress.clear();
}

void CSymbolListModel::Rebuild(bool hasProgram, const CGlobalListModel& globals)
{
    Clear();
    if (!hasProgram)
        return;
    m_rows = CurrentProgramSymbols().labels;
    m_rows.reserve(m_rows.size() + globals.Rows().size());
    for (const SGlobalItem& global : globals.Rows()) {
        SSymbolItem row;
        row.address = global.address;
        row.name = global.name;
        row.valueClass = global.hasEntry ? global.valueClass : 0;
        row.typeText = global.typeText;
        m_rows.push_back(std::move(row));
    }
    Sort(EListSort::Address);
}

void CSymbolListModel::Sort(EListSort key)
{
    SortRows(m_rows, key);
    Reindex();
}

bool CSymbolListModel::SortByColumn(int column)
{
    if (column != 0 && column != 1)
        return false;
    Sort(column == 0 ? EListSort::Name : EListSort::Address);
    return true;
}

void CSymbolListModel::SetRows(std::vector<SSymbolItem> rows)
{
    m_rows = std::move(rows);
    Reindex();
}

void CSymbolListModel::Reindex()
{
    m_firstByAddress.clear();
    m_firstByAddress.reserve(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_firstByAddress.try_emplace(m_rows[i].address, i);
}

bool CSymbolListModel::FindNameByAddress(std::string& name, uint32_t address) const
{
    const auto found = m_firstByAddress.find(address);
    if (found == m_firstByAddress.end())
        return false;
    name = m_rows[found->second].name;
    return true;
}
