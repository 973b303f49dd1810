/*
 * Collects what the debug-information engine reports about one item at a time and writes it into
 * the rows of the watch tree. The mediator's setters fill a record; Emit inserts a row from it or
 * updates the current one, then empties the record. Next, EnterChildren and EndChildren move the
 * position through siblings and levels, so the same walk can build new rows and refresh old ones.
 * A row renders its texts from the record and keeps its own copy of the value.
 */
#include "views/watch/core/WatchItems.h"

#include "debuginfo/AccessLayer.h"
#include "debuginfo/CallStack.h"
#include "probe/TargetRegister.h"

#include <climits>
#include <cstdio>

namespace {

std::string HexAddress(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

std::string RegisterName(uint32_t index)
{
    const char* name = GetRegisterName(index);
    return name ? std::string(name, GetRegisterNameLength(index)) : std::string();
}

// The places of the pieces that hold the item's bytes (size bytes from the location's offset),
// separated by commas: register names and addresses; a piece that lives nowhere or holds computed
// bytes shows as "-".
std::string PiecesText(const SDwarfLocation& location, uint32_t size)
{
    std::string text;
    uint32_t start = 0;
    for (const SLocationPiece& piece : *location.pieces) {
        const uint32_t end = start + piece.size;
        // Both ranges are half-open, and an item can touch several pieces: 4 bytes at offset 2 in
        // two 4-byte pieces overlap 0-4 and 4-8.
        if (start < location.value + size && location.value < end) {
            if (!text.empty())
                text += ",";
            // A memory piece that starts before the item is shown from the item's first byte:
            // offset 2 in a first piece at 0x20000000 gives 0x20000002.
            if (piece.kind == SLocationPiece::KIND_REGISTER)
                text += GetDwarfRegisterName(static_cast<int>(piece.place));
            else if (piece.kind == SLocationPiece::KIND_MEMORY)
                text += HexAddress(piece.place + (location.value > start ? location.value - start : 0));
            else
                text += "-";
        }
        start = end;
    }
    return text;
}

}  // namespace

// --- SWatchLocation ------------------------------------------------------------------------------

void SWatchLocation::Set(const SDwarfLocation& location, const VariableLocation& registerLocation)
{
    Clear();
    // A value in pieces: the place its reader found for the item (none when a part of the item
    // has no place of its own).
    if (location.kind == SDwarfLocation::KIND_REGISTER || location.kind == SDwarfLocation::KIND_PIECES) {
        if (location.kind == SDwarfLocation::KIND_REGISTER)
            dwarfRegister = static_cast<uint8_t>(location.value);
        switch (registerLocation.kind) {
        case VariableLocation::KIND_REGISTER:
        case VariableLocation::KIND_MEMORY:
            // Stores the kind by its number, so the VariableLocation kinds must keep the values of
            // the matching TYPE constants, which AppendSavedText switches on.
            type = static_cast<uint8_t>(registerLocation.kind);
            first = registerLocation.first;
            break;
        case VariableLocation::KIND_REGISTER_PAIR:
        case VariableLocation::KIND_MEMORY_PAIR:
        case VariableLocation::KIND_REGISTER_THEN_MEMORY:
        case VariableLocation::KIND_MEMORY_THEN_REGISTER:
            type = static_cast<uint8_t>(registerLocation.kind);
            first = registerLocation.first;
            second = registerLocation.second;
            break;
        case VariableLocation::KIND_MISALIGNED: type = TYPE_MISALIGNED; break;
        default: type = TYPE_NONE; break;
        }
    } else if (location.kind == SDwarfLocation::KIND_MEMORY) {
        type = TYPE_MEMORY;
        first = location.value;
    }
    bitSize = location.bitSize;
    bitOffset = location.bitOffset;
}

// --- SWatchRecord --------------------------------------------------------------------------------

void SWatchRecord::ClearItem()
{
    // hexadecimal is not reset: it is the base for newly inserted rows, not an attribute of one
    // item.
    name = nullptr;
    location.Clear();
    registerLocation.Clear();
    saved = false;
    entry = nullptr;
    typeEntry = nullptr;
    value.Clear();
    annotation = nullptr;
}

// --- _CWatchItem ---------------------------------------------------------------------------------

std::string _CWatchItem::GetText(int column) const
{
    switch (column) {
    case 0: return name;
    case 1: return valueText;
    case 2: return locationText;
    case 3: return typeText;
    default: return {};
    }
}

void _CWatchItem::RenderValue()
{
    valueText.clear();
    FormatDebugValue(value, valueText, IsHexadecimal(), annotation ? annotation->c_str() : nullptr);
}

// The order matters: RenderValue reads the value and annotation taken before it, and
// AppendSavedText comes last because it extends or replaces the finished location text.
void _CWatchItem::SetFrom(const SWatchRecord& record)
{
    entry = record.entry;
    location.Set(record.location, record.registerLocation);
    value.Assign(record.value);
    if (record.annotation)
        annotation = std::string(record.annotation);
    else
        annotation.reset();
    if (name.empty() && record.name)
        name = record.name;
    RenderValue();
    locationText.clear();
    typeText.clear();
    if (record.location.kind != SDwarfLocation::KIND_NONE) {
        if (record.location.kind == SDwarfLocation::KIND_REGISTER) {
            const char* registerName = GetDwarfRegisterName(static_cast<int>(record.location.value));
            locationText = registerName ? registerName : "";
        } else if (record.location.kind == SDwarfLocation::KIND_MEMORY) {
            locationText = HexAddress(record.location.value);
        } else if (record.location.kind == SDwarfLocation::KIND_PIECES) {
            locationText = PiecesText(record.location, GetEntrySize(record.typeEntry));
        }
    }
    if (record.typeEntry)
        GetTypeText(typeText, record.typeEntry);
    // A bit field adds its place and width: a 32-bit value with bit offset 5 and bit size 3 gets
    // ":32-5" after the location and " :3" after the type.
    if (location.bitSize != 0) {
        char text[32];
        std::snprintf(text, sizeof text, ":%u-%u", value.GetBitSize(), unsigned{location.bitOffset});
        locationText += text;
        std::snprintf(text, sizeof text, " :%u", unsigned{location.bitSize});
        typeText += text;
    }
    if (record.saved)
        AppendSavedText();
}

void _CWatchItem::Update(const SWatchRecord& record)
{
    // Compared before SetFrom overwrites the old value. A value that is not valid clears the mark,
    // and a new row starts without it because CreateWatchItem calls SetFrom directly.
    const bool changed =
        record.value.GetState() == DebugValue::STATE_VALID && record.value.GetValue() != value.GetValue();
    flags = changed ? (flags | FLAG_CHANGED) : (flags & ~FLAG_CHANGED);
    SetFrom(record);
}

void _CWatchItem::AppendSavedText()
{
    switch (location.type) {
    case SWatchLocation::TYPE_REGISTER:
        locationText += "(Saved at " + RegisterName(location.first) + ")";
        break;
    case SWatchLocation::TYPE_MEMORY: locationText += "(Saved at " + HexAddress(location.first) + ")"; break;
    case SWatchLocation::TYPE_REGISTER_PAIR:
        locationText +=
            "(Saved at " + RegisterName(location.first) + "," + RegisterName(location.second) + ")";
        break;
    case SWatchLocation::TYPE_MEMORY_PAIR:
        locationText += "(Saved at " + HexAddress(location.first) + "," + HexAddress(location.second) + ")";
        break;
    case SWatchLocation::TYPE_REGISTER_THEN_MEMORY:
        locationText += "(Saved at " + RegisterName(location.first) + "," + HexAddress(location.second) + ")";
        break;
    case SWatchLocation::TYPE_MEMORY_THEN_REGISTER:
        locationText += "(Saved at " + HexAddress(location.first) + "," + RegisterName(location.second) + ")";
        break;
    // Assigns instead of appending: without a place to name, the location text built so far is
    // dropped, bit range included.
    default: locationText = "(Saved)"; break;
    }
}

std::string _CWatchItem::GetEditText() const
{
    std::string text;
    FormatDebugValue(value, text, IsHexadecimal(), nullptr);
    return text;
}

void _CWatchItem::ShowState(uint8_t state)
{
    DebugValue invalid;
    invalid.SetState(state);
    value.Assign(invalid);
    valueText.clear();
    FormatDebugValue(value, valueText, false, nullptr);
    locationText.clear();
    typeText.clear();
}

std::unique_ptr<_CWatchItem> CreateWatchItem(const SWatchRecord& record)
{
    auto row = std::make_unique<_CWatchItem>();
    // The base comes first because SetFrom renders the value in it.
    row->SetHexadecimal(record.hexadecimal);
    row->SetFrom(record);
    return row;
}

// --- _CWatchMediator -----------------------------------------------------------------------------

_CWatchMediator::_CWatchMediator(IWatchTree& tree, HWatchItem parent, HWatchItem current, bool hexadecimal)
    : tree(tree),
      parent(parent),
      current(current)
{
    // With a null current the first Emit inserts a row under parent, or at the top level when
    // parent is null too. The base applies to inserted rows; updated rows keep their own.
    record.hexadecimal = hexadecimal;
}

void _CWatchMediator::ClearValue()
{
    record.value.Clear();
    record.annotation = nullptr;
}

void _CWatchMediator::SetLocation(const SDwarfLocation* location)
{
    if (location)
        record.location = *location;
}

void _CWatchMediator::SetRegisterLocation(const VariableLocation* where, bool saved)
{
    if (!where)
        return;
    record.registerLocation = *where;
    record.saved = saved;
    if (where->kind == VariableLocation::KIND_UNAVAILABLE)
        record.value.SetState(3);
    else if (where->kind == VariableLocation::KIND_MISALIGNED)
        record.value.SetState(DebugValue::STATE_INVALID_ADDRESS);
}

// Null replaces even a name already in the record, while a real name is taken only if there is
// none, so one given through SetRecordName wins over it.
void _CWatchMediator::SetName(const char* name)
{
    if (!name)
        record.name = "/unnamed/";
    else if (!record.name)
        record.name = name;
}

void _CWatchMediator::SetInt8Value(bool isSigned, uint8_t v)
{
    record.value.SetInt8(isSigned, v);
    record.annotation = GetPrintableChar(v);
}

void _CWatchMediator::Emit()
{
    if (!current) {
        current = tree.InsertItem(parent, CreateWatchItem(record));
    } else if (_CWatchItem* row = tree.GetItemData(current)) {
        // Checked for top-level rows only. When the row now stands for another entry, its children
        // and chosen array index belong to the old one and are dropped; for the same entry without
        // a valid value, the children stay and show the state.
        if (!parent) {
            if (row->entry != record.entry) {
                tree.CollapseAndReset(current);
                row->firstIndex = -1;
                tree.SetHasChildren(current, false);
            } else if (record.value.GetState() != DebugValue::STATE_VALID) {
                ClearChildrenValues(current);
            }
        }
        // Has to follow ClearChildrenValues, which blanks this row too, and to precede ClearItem,
        // which empties the record.
        row->Update(record);
        tree.ItemChanged(current);
    }
    record.ClearItem();
}

void _CWatchMediator::Next()
{
    // After the last sibling current becomes null, so the next Emit appends a new row; this is how
    // a longer list grows.
    if (current)
        current = tree.GetNextSibling(current);
}

// Works on the row that Emit left current. True means the position has moved down to the children,
// a step that EndChildren undoes; false means it has not moved.
bool _CWatchMediator::EnterChildren(const SExpansionContext* context)
{
    if (!current)
        return false;
    _CWatchItem* row = tree.GetItemData(current);
    if (!row)
        return false;
    if (context)
        row->context = *context;
    record.hexadecimal = row->IsHexadecimal();
    if (tree.IsExpanded(current)) {
        parent = current;
        current = tree.GetFirstChild(current);
        return true;
    }
    tree.SetHasChildren(current, true);
    return false;
}

void _CWatchMediator::EndChildren()
{
    // The row whose children were reported becomes current again, so Next goes on with its
    // siblings; the base is taken from the parent one level up, if there is one.
    current = parent;
    if (parent) {
        parent = tree.GetParentItem(parent);
        if (_CWatchItem* row = parent ? tree.GetItemData(parent) : nullptr)
            record.hexadecimal = row->IsHexadecimal();
    }
}

void _CWatchMediator::LimitArrayRange(SArrayRange* range)
{
    if (!range || range->count <= kWatchArrayWindow || !parent)
        return;
    _CWatchItem* row = tree.GetItemData(parent);
    if (!row)
        return;
    // Asks only while no choice is stored; later refreshes reuse the answer. CollapseAndReset
    // deletes the children, so current must not go on pointing at one of them.
    if (row->firstIndex == -1) {
        tree.CollapseAndReset(parent);
        current = nullptr;
        const uint32_t chosen = tree.AskFirstIndex();
        // Capped because a larger number could turn negative, and -1 stands for no choice.
        row->firstIndex = chosen > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(chosen);
    }
    // Computed in 64 bits, since first plus count can exceed int. For 5000 elements from 0, a
    // chosen 6000 shows only element 4999, 4500 shows the last 500, and 1000 shows 1000 to 2023.
    const int64_t end = int64_t{range->first} + range->count;
    if (row->firstIndex >= end) {
        range->first = static_cast<int>(end - 1);
        range->count = 1;
        row->firstIndex = range->first;
        row->shownFirst = range->first;
        return;
    }
    const int first = row->firstIndex < range->first ? range->first : row->firstIndex;
    range->count =
        int64_t{first} + kWatchArrayWindow >= end ? static_cast<int>(end - first) : kWatchArrayWindow;
    range->first = first;
    row->shownFirst = first;
}

// Goes down depth first through the rows present in the tree. Each step reads the state from the
// record, so the record must still hold the report.
void _CWatchMediator::ClearChildrenValues(HWatchItem item)
{
    if (!item)
        return;
    if (_CWatchItem* row = tree.GetItemData(item)) {
        row->ShowState(record.value.GetState());
        tree.ItemChanged(item);
    }
    for (HWatchItem child = tree.GetFirstChild(item); child; child = tree.GetNextSibling(child))
        ClearChildrenValues(child);
}
