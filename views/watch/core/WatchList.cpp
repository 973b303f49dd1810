/*
 * Evaluates watched names into tree rows and keeps the list of names in the profile. Each
 * evaluation builds a short-lived mediator over the tree and hands it to the variable look-up;
 * re-evaluation takes the same path for each top-level row, with the row's own name and base.
 * Expansion works from the context stored in the row instead of looking the name up again. No
 * state is held here: it lives in the row data and the profile.
 */
#include "views/watch/core/WatchList.h"

#include "debuginfo/AccessLayer.h"
#include "shell/core/ProfileStore.h"

HWatchItem EvaluateWatch(IWatchTree& tree, HWatchItem current, const char* name, bool hexadecimal,
                         GlobalAddressLookup lookupGlobal)
{
    _CWatchMediator mediator(tree, nullptr, current, hexadecimal);
    // A new row is named as typed; an existing row keeps its name.
    if (!current)
        mediator.SetRecordName(name);
    HWatchItem row = current;
    // When the look-up returns false the row is emitted here, so an unknown name still gets one.
    if (!EvaluateVariable(mediator, name, lookupGlobal))
        mediator.Emit();
    if (!row) {
        // The new row is the last top-level one.
        row = nullptr;
        for (HWatchItem item = tree.GetFirstChild(nullptr); item; item = tree.GetNextSibling(item))
            row = item;
    }
    return row;
}

std::vector<HWatchItem> TopLevelWatches(IWatchTree& tree, HWatchItem first)
{
    std::vector<HWatchItem> rows;
    for (HWatchItem item = first; item; item = tree.GetNextSibling(item))
        rows.push_back(item);
    return rows;
}

void ReevaluateWatches(IWatchTree& tree, HWatchItem firstTopLevel, GlobalAddressLookup lookupGlobal)
{
    // The handles are collected before the first evaluation, so the walk does not follow sibling
    // links while rows are being updated.
    for (HWatchItem item : TopLevelWatches(tree, firstTopLevel)) {
        _CWatchItem* row = tree.GetItemData(item);
        if (!row)
            continue;
        // A copy, because the evaluation updates the row that owns this string.
        const std::string name = row->name;
        EvaluateWatch(tree, item, name.c_str(), row->IsHexadecimal(), lookupGlobal);
    }
}

void ReportWatchChildren(IWatchTree& tree, HWatchItem item)
{
    _CWatchItem* row = tree.GetItemData(item);
    if (!row || row->value.GetState() != DebugValue::STATE_VALID)
        return;
    _CWatchMediator mediator(tree, item, tree.GetFirstChild(item), row->IsHexadecimal());
    ReportChildren(&mediator, row->context);
}

void KeepArrayWindow(_CWatchItem& row) { row.firstIndex = row.shownFirst; }

void ForgetArrayWindow(_CWatchItem& row) { row.firstIndex = -1; }

void SetWatchBase(IWatchTree& tree, HWatchItem item, bool hexadecimal)
{
    if (_CWatchItem* row = tree.GetItemData(item)) {
        row->SetHexadecimal(hexadecimal);
        row->RenderValue();
        tree.ItemChanged(item);
    }
    for (HWatchItem child = tree.GetFirstChild(item); child; child = tree.GetNextSibling(child))
        SetWatchBase(tree, child, hexadecimal);
}

std::string WatchItemSection(int core) { return "WatchItem" + std::to_string(core); }

void SaveWatchNames(int core, const std::vector<std::string>& names)
{
    const std::string section = WatchItemSection(core);
    // Clearing first matters when the list shrinks: two names saved over five would otherwise
    // leave entries 2 to 4 to be loaded again.
    GetProfile().DeleteSection(section);
    for (size_t i = 0; i < names.size(); ++i)
        GetProfile().WriteString(section, std::to_string(i), names[i]);
}

std::vector<std::string> LoadWatchNames(int core)
{
    const std::string section = WatchItemSection(core);
    std::vector<std::string> names;
    for (size_t i = 0;; ++i) {
        const std::string entry = std::to_string(i);
        if (!GetProfile().HasValue(section, entry))
            break;
        std::string name = GetProfile().GetString(section, entry);
        // An empty name ends the list: "a", "", "b" loads as just "a".
        if (name.empty())
            break;
        names.push_back(std::move(name));
    }
    return names;
}
