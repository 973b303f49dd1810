#pragma once
// The rows of the register pane without any widget: one _CRegisterItem per register, register
// group or bit field, built from the register model of the CPU definition, with the value texts,
// the changed marks and the checks of an edited value.
//
// The tree shows, in this order: every 32-bit register outside the display groups with its bit
// fields as children, then the display groups found among the 32-bit groups (FRn, XFn) and among
// the 64-bit groups (DRn, XDn), each a folder of its registers. 64-bit registers outside DR and XD
// are not shown.
//
// The read-all reply comes in register-index order (the 32-bit list, then the 64-bit list, high
// half first), whatever order the tree has: ReceiveAllRegisterValues takes every value of the reply
// and each register row picks its value by its index.

#include "shell/controls/core/ItemText.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Kind flags of a row.
enum : uint32_t {
    REGISTER_ITEM_8BIT = 1,   // a DSP guard register (A0G, A1G)
    REGISTER_ITEM_64BIT = 2,  // a 64-bit register, or a group of them
    REGISTER_ITEM_FIELD = 4,  // a bit field of its parent register
    REGISTER_ITEM_GROUP = 8,  // a folder of registers
};

// The message ids of a refused edit.
constexpr uint32_t kIllegalValueMessage = 2125;            // "Illegal Value"
constexpr uint32_t kIllegalValueExpressionMessage = 2127;  // "Illegal Value Expression"

class _CRegisterItem : public CTreeItemText {
public:
    static std::unique_ptr<_CRegisterItem> Register(const std::string& name, uint32_t index, bool is64);
    // Width 1-32; position + width stays within 32.
    static std::unique_ptr<_CRegisterItem> Field(const std::string& name, uint32_t position, uint32_t width);
    static std::unique_ptr<_CRegisterItem> Group(const std::string& label, bool is64);

    int GetColumnCount() const override { return 2; }
    bool IsChanged() const override { return m_changed; }
    std::string GetText(int column) const override
    {
        return column == 0 ? m_name : column == 1 ? m_valueText : std::string();
    }
    // A value not read yet keeps the room of its digits.
    std::string GetWidestText(int column) const override;

    uint32_t Flags() const { return m_flags; }
    bool IsGroup() const { return (m_flags & REGISTER_ITEM_GROUP) != 0; }
    bool IsField() const { return (m_flags & REGISTER_ITEM_FIELD) != 0; }
    bool Is64() const { return (m_flags & REGISTER_ITEM_64BIT) != 0; }
    // The register's index in its list (-1 for a group).
    int32_t Index() const { return m_index; }
    uint32_t Position() const { return m_position; }
    uint32_t Width() const { return m_width; }
    uint32_t Mask() const { return m_mask; }
    uint64_t LastValue() const { return m_last; }

    // A register's newly read value: its changed mark and those of its bit fields, then its text.
    // The first value after a build marks nothing; a bit field is marked only when its own bits
    // changed.
    void ReadValue(uint64_t value, const std::vector<_CRegisterItem*>& fields);
    // Formats the value text by kind and keeps the value.
    void SetValue(uint32_t low, uint32_t high);

    // The largest value an edit may write: all bits of the register, or of the bit field; 0 for a
    // group (not editable).
    uint64_t ValueMaximum() const;
    // Checks an edited text: 0 and the value when it is taken, else the id of the refusal message
    // (a value above ValueMaximum is refused, never cut to the register's width).
    uint32_t ParseValue(const std::string& text, uint64_t& value) const;
    // A bit field: the register value that puts the field value into the current register value.
    uint32_t MergeField(uint32_t current, uint32_t fieldValue) const;

private:
    void FormatField(uint64_t registerValue);

    std::string m_name;
    std::string m_valueText;
    uint32_t m_flags = 0;
    int32_t m_index = -1;
    uint32_t m_position = 0;
    uint32_t m_width = 0;
    uint32_t m_mask = 0;
    uint64_t m_last = 0;
    bool m_changed = false;
};

// True for the DSP guard registers, whose names begin "A0G" or "A1G" in any letter case.
bool IsEightBitRegisterName(const std::string& name);

// One row of the tree to be built, with its children.
struct SRegisterNode {
    std::unique_ptr<_CRegisterItem> item;
    std::vector<SRegisterNode> children;
};
// The 32-bit part of the tree, then the 64-bit groups, from the register model.
std::vector<SRegisterNode> BuildRegisterItems();

// An edited value of at most 32 bits in hex, of a whole register or of a bit field: 0 and the
// value when it is taken, else the id of the refusal message ("Illegal Value Expression": not a
// hex number of at most 8 digits; "Illegal Value": above maximum, the largest value the register
// or the field holds).
uint32_t ParseRegisterValueText(const std::string& text, uint32_t maximum, uint32_t& value);
std::vector<SRegisterNode> BuildRegister64Items();

// The read-all reply by register index.
struct SRegisterValues {
    std::vector<uint32_t> values32;
    std::vector<uint64_t> values64;
};
// Uploads the read list when it changed, sends the read-all request and takes every value of the
// reply. Needs the probe link; CError from the probe passes through.
SRegisterValues ReceiveAllRegisterValues();
// The value of a register row in the reply (0 for an index outside it).
uint64_t RegisterValueOf(const _CRegisterItem& item, const SRegisterValues& values);
