#pragma once
// The rows of the Watch pane and the way the debug-information engine reports into them.
//
// A row (_CWatchItem) holds its four column texts (Name, Value, Location, Type), the typed value
// behind the Value text, where the value lives on the target (SWatchLocation), and the expansion
// context from which its children are reported when the user opens it. The engine never sees the
// rows: it reports an item's attributes into a _CWatchMediator, which inserts a new row or updates
// the row it stands on, and follows the engine into members, elements and pointees of the rows
// that are open. Children are reported lazily; arrays of more than 1024 elements show a window of
// 1024 elements from a first index the user chooses.
//
// Toolkit-free: the mediator reaches the tree through IWatchTree, which the pane's tree list
// implements (and tests implement with plain nodes). Rows hold pointers to debug entries of the
// loaded program; the pane rebuilds every row from its name when a program is loaded or dropped,
// so that no row outlives the entries it points to.

#include "debuginfo/DebugObject.h"
#include "debuginfo/DebugValue.h"
#include "debuginfo/VariableMediator.h"
#include "shell/controls/core/ItemText.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Where a watched value lives on the target.
struct SWatchLocation {
    enum : uint8_t {
        TYPE_NONE = 0,
        TYPE_REGISTER = 1,
        TYPE_MEMORY = 2,
        TYPE_REGISTER_PAIR = 3,
        TYPE_MEMORY_PAIR = 4,
        TYPE_REGISTER_THEN_MEMORY = 5,
        TYPE_MEMORY_THEN_REGISTER = 6,
        TYPE_MISALIGNED = 7,
    };

    void Clear() { *this = SWatchLocation{}; }
    // From the engine's location and, for a register-held value, where the selected frame keeps
    // that register. Bit size and offset are copied in every case.
    void Set(const SDwarfLocation& location, const VariableLocation& registerLocation);

    uint8_t type = TYPE_NONE;
    uint8_t dwarfRegister = 0;  // low byte of the DWARF register number of a register-held value
    uint8_t bitSize = 0;        // 0 when the value is no bit field
    uint8_t bitOffset = 0;      // from the most significant bit of the storage unit
    // Register indexes of the target register model or addresses, by type; the pair types hold
    // the high half of a 64-bit value in the first place and the low half in the second.
    uint32_t first = 0;
    uint32_t second = 0;
};

// The attributes of the item being reported, collected by the mediator until Emit.
struct SWatchRecord {
    void ClearItem();

    const char* name = nullptr;  // not owned
    SDwarfLocation location;
    VariableLocation registerLocation;
    bool saved = false;  // the register holding the value was saved by an inner frame
    CDebugObject* entry = nullptr;
    CDebugObject* typeEntry = nullptr;
    DebugValue value;
    const char* annotation = nullptr;  // not owned
    bool hexadecimal = false;
};

class _CWatchItem : public CTreeItemText {
public:
    enum : uint8_t { FLAG_HEXADECIMAL = 1, FLAG_CHANGED = 2 };

    _CWatchItem() = default;

    int GetColumnCount() const override { return 4; }
    bool IsChanged() const override { return (flags & FLAG_CHANGED) != 0; }
    std::string GetText(int column) const override;

    // Takes the record's entry, location, value and annotation and renders the columns. The name
    // is taken only while the row has none.
    void SetFrom(const SWatchRecord& record);
    // SetFrom, with the changed flag set when the record's valid value differs from the last valid
    // value of the row.
    void Update(const SWatchRecord& record);
    void AppendSavedText();
    // The value in the row's base without its annotation: the text the editor starts with.
    std::string GetEditText() const;
    // The Value column again in the row's base (after the base changed).
    void RenderValue();
    // The value shows only its state (the row's variable cannot be read): the Value column the
    // state's text, Location and Type empty.
    void ShowState(uint8_t state);

    bool IsHexadecimal() const { return (flags & FLAG_HEXADECIMAL) != 0; }
    void SetHexadecimal(bool hex) { flags = hex ? (flags | FLAG_HEXADECIMAL) : (flags & ~FLAG_HEXADECIMAL); }
    // A valid value that is no aggregate: the row can be edited.
    bool IsEditable() const
    {
        return value.GetState() == DebugValue::STATE_VALID && value.GetKind() != DebugValue::KIND_AGGREGATE;
    }

    std::string name;
    std::string valueText;
    std::string locationText;
    std::string typeText;
    uint8_t flags = 0;
    CDebugObject* entry = nullptr;  // not owned; valid while the program is loaded
    SWatchLocation location;
    DebugValue value;
    // The text shown after the value (an enumerator name, "true"/"false", the character of an
    // 8-bit value), kept as a copy: it may point into the debug data.
    std::optional<std::string> annotation;
    SExpansionContext context;
    int firstIndex = -1;  // the first array index the user chose, -1 when none
    int shownFirst = -1;  // the first array index reported last, -1 when none
};

// A row of the tree as the mediator sees it: an opaque handle, null for "none".
struct SWatchItemHandle;
using HWatchItem = SWatchItemHandle*;

// The tree that holds the rows.
class IWatchTree {
public:
    virtual ~IWatchTree() = default;
    // Inserts the row as the last child of the parent (null: top level); the tree owns it.
    virtual HWatchItem InsertItem(HWatchItem parent, std::unique_ptr<_CWatchItem> row) = 0;
    virtual _CWatchItem* GetItemData(HWatchItem item) = 0;
    virtual HWatchItem GetParentItem(HWatchItem item) = 0;
    // The first child of the item; the first top-level row for null.
    virtual HWatchItem GetFirstChild(HWatchItem item) = 0;
    virtual HWatchItem GetNextSibling(HWatchItem item) = 0;
    virtual bool IsExpanded(HWatchItem item) = 0;
    // Collapses the item and deletes its children.
    virtual void CollapseAndReset(HWatchItem item) = 0;
    // Whether the item shows an expand button without having children.
    virtual void SetHasChildren(HWatchItem item, bool hasChildren) = 0;
    // The "Too Many Elements" question: the first index to show (0 when the user closed it
    // without OK).
    virtual uint32_t AskFirstIndex() = 0;
    // The rows' texts changed.
    virtual void ItemChanged(HWatchItem) { }
};

// The largest number of array elements shown at once.
constexpr int kWatchArrayWindow = 1024;

std::unique_ptr<_CWatchItem> CreateWatchItem(const SWatchRecord& record);

class _CWatchMediator : public CLookupMediator {
public:
    _CWatchMediator(IWatchTree& tree, HWatchItem parent, HWatchItem current, bool hexadecimal);

    // The name a new top-level row gets (the watched name as typed).
    void SetRecordName(const char* name) { record.name = name; }
    const SWatchRecord& Record() const { return record; }
    HWatchItem CurrentItem() const { return current; }

    // CLookupMediator
    uint8_t GetValueState() const override { return record.value.GetState(); }
    void ClearValue() override;

    void SetLocation(const SDwarfLocation* location) override;
    void SetRegisterLocation(const VariableLocation* where, bool saved) override;
    void SetObject(CDebugObject* entry) override { record.entry = entry; }
    void SetType(CDebugObject* type) override { record.typeEntry = type; }
    void SetName(const char* name) override;
    void SetPointerValue(uint32_t v) override { record.value.SetPointer(v); }
    void SetInt8Value(bool isSigned, uint8_t v) override;
    void SetInt16Value(bool isSigned, uint16_t v) override { record.value.SetInt16(isSigned, v); }
    void SetInt32Value(bool isSigned, uint32_t v) override { record.value.SetInt32(isSigned, v); }
    void SetInt64Value(bool isSigned, uint64_t v) override { record.value.SetInt64(isSigned, v); }
    void SetFloatValue(uint32_t bits) override { record.value.SetFloat(bits); }
    void SetDoubleValue(uint64_t bits) override { record.value.SetDouble(bits); }
    void SetValueText(const char* text) override { record.annotation = text; }
    void SetByteSize(uint32_t size) override { record.value.SetAggregate(size); }
    void Emit() override;
    void Next() override;
    bool EnterChildren(const SExpansionContext* context) override;
    void EndChildren() override;
    void LimitArrayRange(SArrayRange* range) override;
    void SetState(int state) override { record.value.SetState(static_cast<uint8_t>(state)); }

    // The item and every descendant show the record value's state.
    void ClearChildrenValues(HWatchItem item);

private:
    IWatchTree& tree;
    HWatchItem parent;
    HWatchItem current;
    SWatchRecord record;
};
