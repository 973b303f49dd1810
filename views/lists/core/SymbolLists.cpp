/*
 * Turns the program's symbol index into the units of the function tree, the list of globals and
 * the list of symbols. The tree model can follow an index that is still growing: Start takes the
 * units present, Grow adds later ones and fills in functions read since, and m_taken counts the
 * index units already used. The two lists read the complete index instead. Globals are sorted by
 * address before duplicates are dropped, and the symbol list joins the labels with the rows of a
 * global list that must be rebuilt beforehand.
 */
#include "views/lists/core/SymbolLists.h"

#include "debuginfo/AccessLayer.h"
#include "debuginfo/SymbolIndex.h"
#include "execution/BreakTable.h"

#include <algorithm>

bool NameLess(const std::string& a, const std::string& b)
{
    // char_traits<char> compares as unsigned char: byte-wise, multibyte sequences keep their order.
    return a.compare(b) < 0;
}

namespace {

std::string FileNamePart(const std::string& path)
{
    // "C:\src\main.c" gives "main.c", and so does "C:main.c" because of the colon. A path without
    // a separator is returned whole, one that ends in a separator gives an empty name.
    const size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Case-insensitive label order of the tree's own sort (ASCII letters folded).
bool LabelLess(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // Folding to lower case decides where '_' (95) goes: before 'a' (97), though it would
        // follow 'A' (65). Bytes above 127 are left alone and, being unsigned, sort after ASCII.
        const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
        return fold(static_cast<unsigned char>(x)) < fold(static_cast<unsigned char>(y));
    });
}

// The sort has to be stable: rows with equal keys keep their earlier order, on which the symbol
// list's choice of a name for an address depends.
template <class Row> void SortRows(std::vector<Row>& rows, EListSort key)
{
    if (key == EListSort::Address)
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Row& a, const Row& b) { return a.address < b.address; });
    else
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Row& a, const Row& b) { return NameLess(a.name, b.name); });
}

// Leaves sourceMissing at its default, since the index does not hold that mark; Grow carries it
// over by hand.
SFunctionUnit UnitOf(const SIndexedUnit& indexed)
{
    SFunctionUnit unit;
    unit.path = indexed.path;
    unit.unitIndex = indexed.unitIndex;
    unit.functionsRead = indexed.functionsRead;
    unit.functions.reserve(indexed.functions.size());
    for (const SIndexedFunction& function : indexed.functions)
        unit.functions.push_back({function.name, function.address, function.scopeKind, function.displayName});
    return unit;
}

}  // namespace

// --- Function tree --------------------------------------------------------------------------------
std::string SFunctionUnit::Label() const { return FileNamePart(path); }

void CFunctionTreeModel::Rebuild(bool hasProgram)
{
    m_units.clear();
    if (!hasProgram)
        return;
    const SProgramSymbolIndex& index = GetProgramSymbolIndex();
    m_units.reserve(index.units.size());
    for (const SIndexedUnit& indexed : index.units)
        m_units.push_back(UnitOf(indexed));
    m_taken = index.units.size();
    std::stable_sort(m_units.begin(), m_units.end(), [](const SFunctionUnit& a, const SFunctionUnit& b) {
        return LabelLess(a.Label(), b.Label());
    });
}

void CFunctionTreeModel::Start(bool hasProgram, const UnitInserted& inserted)
{
    Clear();
    if (!hasProgram)
        return;
    // Every unit the index holds so far, sorted once and reported in order: the rows Grow would
    // give one insertion at a time (a stable sort keeps equal labels in unit order, as inserting
    // after those of an equal label does), each appended at the end.
    const SProgramSymbolIndex& index = GetPartialProgramSymbolIndex();
    // Labels are paired with index positions and sorted first, so each label is built once and no
    // function lists are moved about.
    std::vector<std::pair<std::string, size_t>> order;
    order.reserve(index.units.size());
    for (size_t at = 0; at < index.units.size(); ++at)
        order.emplace_back(FileNamePart(index.units[at].path), at);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return LabelLess(a.first, b.first); });
    m_units.reserve(order.size());
    for (const auto& [label, at] : order) {
        m_units.push_back(UnitOf(index.units[at]));
        if (inserted)
            inserted(m_units.size() - 1, m_units.back());
    }
    m_taken = index.units.size();
}

void CFunctionTreeModel::Grow(const UnitInserted& inserted, const UnitInserted& functionsRead)
{
    const SProgramSymbolIndex& index = GetPartialProgramSymbolIndex();
    // An index walked anew (dropped meanwhile) is taken from its start.
    if (index.units.size() < m_taken)
        Clear();
    for (; m_taken < index.units.size(); ++m_taken) {
        SFunctionUnit unit = UnitOf(index.units[m_taken]);
        const std::string label = unit.Label();
        // upper_bound finds the place after equal labels: "B.c" goes to position 3 in a.c, b.c,
        // b.c, c.c.
        const auto at = std::upper_bound(m_units.begin(), m_units.end(), label,
                                         [](const std::string& wanted, const SFunctionUnit& other) {
                                             return LabelLess(wanted, other.Label());
                                         });
        // Worked out before the insertion, which may invalidate the iterator. The position holds
        // for the list as it is at that moment, so a receiver has to apply the insertions in the
        // order reported.
        const auto position = static_cast<size_t>(at - m_units.begin());
        m_units.insert(at, std::move(unit));
        if (inserted)
            inserted(position, m_units[position]);
    }
    // Second pass: units taken earlier without their functions are replaced in place once the
    // index has read them. The unit's number serves as its position in the index, and a negative
    // one becomes huge in the cast and fails the range test.
    for (size_t position = 0; position < m_units.size(); ++position) {
        SFunctionUnit& unit = m_units[position];
        const auto at = static_cast<size_t>(unit.unitIndex);
        if (unit.functionsRead || at >= index.units.size() || !index.units[at].functionsRead)
            continue;
        const bool missing = unit.sourceMissing;
        unit = UnitOf(index.units[at]);
        unit.sourceMissing = missing;
        if (functionsRead)
            functionsRead(position, unit);
    }
}

void CFunctionTreeModel::ReadUnitFunctions(size_t position, const UnitInserted& functionsRead)
{
    // The functions are read into the index, not into this model; the Grow call below copies them
    // over and reports the unit.
    if (position < m_units.size() && !m_units[position].functionsRead)
        ReadProgramUnitFunctions(m_units[position].unitIndex);
    Grow(nullptr, functionsRead);
}

EBreakOverlay CFunctionTreeModel::BreakOverlay(uint32_t address)
{
    const int index = FindBreakByAddress(address);
    if (index < 0)
        return OVERLAY_NONE;
    // Hardware entries are told apart first, because their icon depends on being armed and that of
    // the others on being enabled.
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
    // The limit of 100 counts list entries, skipped ones included. The number returned with a name
    // is its place in the unit's list, not in the menu.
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
    const SProgramSymbolIndex& index = GetProgramSymbolIndex();
    m_rows.reserve(index.variables.size());
    for (const SIndexedSymbol& variable : index.variables)
        m_rows.push_back({variable.address, variable.name, variable.typeText, variable.hasEntry,
                          variable.size, variable.valueClass});
    // Sorting comes first because RemoveDuplicates compares a row only with the last one kept as
    // reference.
    Sort(EListSort::Address);
    RemoveDuplicates();
}

void CGlobalListModel::Sort(EListSort key) { SortRows(m_rows, key); }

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
            // In a run of equal rows the first with an entry and a size other than 0 wins. With no
            // entry in row 0 and size 4 in row 1, row 0 is removed, row 1 becomes the reference
            // and row 2 is removed; if none qualifies, the last row stays.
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
        // Closes the gaps in place; the test avoids moving a row onto itself.
        if (kept != i)
            m_rows[kept] = std::move(m_rows[i]);
        ++kept;
    }
    m_rows.resize(kept);
}

// Returns the first match in the present sort order. The pointer holds until the rows are next
// sorted or rebuilt.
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
    const SProgramSymbolIndex& index = GetProgramSymbolIndex();
    m_rows.reserve(index.labels.size() + globals.Rows().size());
    // Labels go in before globals, so after the stable sort a label precedes a global at the same
    // address and FindNameByAddress returns the label.
    for (const SIndexedSymbol& label : index.labels)
        m_rows.push_back({label.address, label.name, 0, label.typeText});
    for (const SGlobalItem& global : globals.Rows())
        m_rows.push_back(
            {global.address, global.name, global.hasEntry ? global.valueClass : 0, global.typeText});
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

// The map stores row positions, so it has to be built again after any change or reordering of
// m_rows. try_emplace keeps the first row of an address: with "main" and "_start" at one address,
// a sort by name makes "_start" the answer.
void CSymbolListModel::Reindex()
{
    m_firstByAddress.clear();
    m_firstByAddress.reserve(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_firstByAddress.try_emplace(m_rows[i].address, i);
}

// Leaves name untouched when no row has the address.
bool CSymbolListModel::FindNameByAddress(std::string& name, uint32_t address) const
{
    const auto found = m_firstByAddress.find(address);
    if (found == m_firstByAddress.end())
        return false;
    name = m_rows[found->second].name;
    return true;
}
