/*
 * Turns the register model into tree rows and looks after each row's value text, changed mark and
 * edit check. The Build functions walk the model by index and store that index in the register
 * rows, and RegisterValueOf later uses it to pick the row's value out of a complete reply.
 * ReadValue takes that value, compares it with the last one and updates the register row together
 * with its bit-field rows. Edits run the other way: ParseValue checks the typed text against
 * ValueMaximum, and MergeField folds a field's value into the current register value.
 */
#include "views/regs/core/RegisterItems.h"

#include "foundation/Numbers.h"
#include "probe/TargetRegister.h"

#include <cstdio>
#include <strings.h>

namespace {

// The register-model groups the pane shows as folders, with their labels, in this order.
struct SDisplayGroup {
    const char* group;
    const char* label;
};
constexpr SDisplayGroup RegisterDisplayGroups[] = {
    {"FG", "FRn"},
    {"FX", "XFn"},
    {"DR", "DRn"},
    {"XD", "XDn"},
};

// modelGroup counts within the 32-bit or the 64-bit group list, depending on the is64 given to
// FindDisplayGroups, so it must go to the membership test of the same list.
struct SFoundGroup {
    uint32_t modelGroup;
    const char* label;
};

// The display groups the model has: for each row the first model group whose name begins with
// the row's name (letter case ignored).
std::vector<SFoundGroup> FindDisplayGroups(bool is64)
{
    std::vector<SFoundGroup> found;
    const uint32_t count = is64 ? GetRegisterGroup64Count() : GetRegisterGroupCount();
    for (const SDisplayGroup& row : RegisterDisplayGroups) {
        // Only the row's own length is compared, so a model group named "fg_bank" would match
        // "FG".
        const size_t length = std::char_traits<char>::length(row.group);
        for (uint32_t group = 0; group < count; ++group) {
            const char* name = is64 ? GetRegisterGroup64Name(group) : GetRegisterGroupName(group);
            if (name && strncasecmp(name, row.group, length) == 0) {
                found.push_back({group, row.label});
                // One folder per row at most. A row without a match adds nothing, so its folder is
                // absent rather than empty.
                break;
            }
        }
    }
    return found;
}

// Position 4 and width 3 give (1 << 3) - 1 = 7, shifted to 0x70. The position must stay below 32,
// as a larger shift is undefined.
uint32_t FieldMaskOf(uint32_t position, uint32_t width)
{
    // A field of all 32 bits takes the whole register without a shift by 32.
    const uint32_t bits = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    return bits << position;
}

}  // namespace

bool IsEightBitRegisterName(const std::string& name)
{
    return strncasecmp(name.c_str(), "A0G", 3) == 0 || strncasecmp(name.c_str(), "A1G", 3) == 0;
}

std::unique_ptr<_CRegisterItem> _CRegisterItem::Register(const std::string& name, uint32_t index, bool is64)
{
    auto item = std::make_unique<_CRegisterItem>();
    item->m_name = name;
    item->m_index = static_cast<int32_t>(index);
    // The 64-bit flag wins over the name test, so a register row has at most one width flag; no
    // flag means 32 bits.
    item->m_flags = is64               ? uint32_t(REGISTER_ITEM_64BIT)
        : IsEightBitRegisterName(name) ? uint32_t(REGISTER_ITEM_8BIT)
                                       : 0u;
    return item;
}

std::unique_ptr<_CRegisterItem> _CRegisterItem::Field(const std::string& name, uint32_t position,
                                                      uint32_t width)
{
    auto item = std::make_unique<_CRegisterItem>();
    item->m_name = name;
    item->m_flags = REGISTER_ITEM_FIELD;
    item->m_position = position;
    item->m_width = width;
    // Change detection, formatting, the edit limit and merging all work from this mask. m_index
    // stays -1 because a field has no entry of its own in the reply.
    item->m_mask = FieldMaskOf(position, width);
    return item;
}

std::unique_ptr<_CRegisterItem> _CRegisterItem::Group(const std::string& label, bool is64)
{
    auto item = std::make_unique<_CRegisterItem>();
    item->m_name = label;
    item->m_flags = REGISTER_ITEM_GROUP | (is64 ? uint32_t(REGISTER_ITEM_64BIT) : 0u);
    return item;
}

void _CRegisterItem::ReadValue(uint64_t value, const std::vector<_CRegisterItem*>& fields)
{
    m_changed = false;
    // An empty text means the row was never read, because SetValue always leaves digits behind.
    if (!m_valueText.empty()) {
        // With an equal value the texts are still right, so only the marks of the previous read
        // are cleared.
        if (value == m_last) {
            for (_CRegisterItem* field : fields)
                field->m_changed = false;
            return;
        }
        m_changed = true;
    }
    for (_CRegisterItem* field : fields) {
        field->m_changed = false;
        // m_last still holds the previous value here. Going from 0x12 to 0x13, a field with mask
        // 0xF0 is skipped (0x10 both times), while one with mask 0x0F is formatted again and
        // marked.
        if (!field->m_valueText.empty() && (value & field->m_mask) == (m_last & field->m_mask))
            continue;
        field->m_changed = m_changed;
        field->FormatField(value);
    }
    // Must come last: it overwrites m_last and fills the text, which the tests above need in their
    // old state.
    SetValue(static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32));
}

void _CRegisterItem::SetValue(uint32_t low, uint32_t high)
{
    char text[24];
    if (Is64())
        std::snprintf(text, sizeof text, "%08X%08X", high, low);
    else if (m_flags & REGISTER_ITEM_8BIT)
        std::snprintf(text, sizeof text, "%02X", low & 0xFF);
    else
        std::snprintf(text, sizeof text, "%08X", low);
    m_valueText = text;
    // The cast comes before the shift so that the high half is not lost in 32-bit arithmetic. All
    // bits are kept, even when the text shows only the low byte.
    m_last = uint64_t(high) << 32 | low;
}

void _CRegisterItem::FormatField(uint64_t registerValue)
{
    char text[16];
    const uint32_t bits = (static_cast<uint32_t>(registerValue) & m_mask) >> m_position;
    // The digit count rounds up: 3 bits take one digit, 5 bits take two. With mask 0x70 and
    // position 4, a register value of 0x50 reads "5".
    std::snprintf(text, sizeof text, "%0*X", static_cast<int>((m_width + 3) / 4), bits);
    m_valueText = text;
    m_last = registerValue;
}

std::string _CRegisterItem::GetWidestText(int column) const
{
    // A register not read yet keeps room for all the digits its value can take.
    std::string text = GetText(column);
    size_t digits = 0;
    // Counts hex digits by dropping four bits a turn: 0xFF gives 2, a 64-bit register 16, and a
    // group 0, which leaves its text unpadded.
    for (uint64_t maximum = ValueMaximum(); maximum != 0; maximum >>= 4)
        ++digits;
    if (column == 1 && text.size() < digits)
        text.resize(digits, '0');
    return text;
}

uint64_t _CRegisterItem::ValueMaximum() const
{
    // Groups are tested first because a folder of 64-bit registers also carries the 64-bit flag.
    if (IsGroup())
        return 0;
    if (IsField())
        return m_mask >> m_position;
    if (Is64())
        return UINT64_MAX;
    return (m_flags & REGISTER_ITEM_8BIT) ? 0xFF : 0xFFFFFFFF;
}

uint32_t _CRegisterItem::ParseValue(const std::string& text, uint64_t& value) const
{
    // No range check is needed here, since every 64-bit number fits the register. On a refusal the
    // caller's value stays untouched in both branches.
    if (Is64()) {
        uint64_t parsed = 0;
        if (!ParseHexValue64(&parsed, text.c_str()))
            return kIllegalValueExpressionMessage;
        value = parsed;
        return 0;
    }
    uint32_t parsed = 0;
    const uint32_t refusal = ParseRegisterValueText(text, static_cast<uint32_t>(ValueMaximum()), parsed);
    if (refusal == 0)
        value = parsed;
    return refusal;
}

uint32_t ParseRegisterValueText(const std::string& text, uint32_t maximum, uint32_t& value)
{
    uint32_t parsed = 0;
    if (!ParseHexValue(&parsed, text.c_str()))
        return kIllegalValueExpressionMessage;
    // The form is checked before the size. For a 3-bit field the maximum is 7, so "7" is taken and
    // "8" gets the illegal value message.
    if (parsed > maximum)
        return kIllegalValueMessage;
    value = parsed;
    return 0;
}

uint32_t _CRegisterItem::MergeField(uint32_t current, uint32_t fieldValue) const
{
    // Masking after the shift keeps surplus bits of fieldValue out of neighbouring fields. With
    // mask 0x70, position 4, current 0x1234 and field value 5, this gives 0x50 | 0x1204 = 0x1254.
    return (m_mask & (fieldValue << m_position)) | (current & ~m_mask);
}

std::vector<SRegisterNode> BuildRegisterItems()
{
    const std::vector<SFoundGroup> groups = FindDisplayGroups(false);
    auto inGroup = [](uint32_t group, uint32_t index) {
        return IsRegisterInGroup(group, GetRegisterName(index), GetRegisterNameLength(index));
    };
    std::vector<SRegisterNode> nodes;
    for (uint32_t index = 0; index < GetRegisterCount(); ++index) {
        bool grouped = false;
        for (const SFoundGroup& group : groups)
            grouped = grouped || inGroup(group.modelGroup, index);
        // A register in a display group appears only inside its folder, and without bit-field
        // rows.
        if (grouped)
            continue;
        SRegisterNode node{_CRegisterItem::Register(GetRegisterName(index), index, false), {}};
        for (uint32_t f = 0; f < GetRegisterFieldCount(); ++f) {
            const _CField* field = GetRegisterField(f);
            if (GetFieldRegisterIndex(field) != index)
                continue;
            // Each part of a field becomes a row of its own; the field itself gets none.
            for (uint32_t p = 0; p < GetFieldPartCount(field); ++p) {
                const CTargetRegister::SBitsPart* part = GetFieldPart(field, p);
                node.children.push_back(
                    {_CRegisterItem::Field(part->GetName(), part->position, part->width), {}});
            }
        }
        // The node owns its item through a unique_ptr, so it can only be moved.
        nodes.push_back(std::move(node));
    }
    for (const SFoundGroup& group : groups) {
        SRegisterNode node{_CRegisterItem::Group(group.label, false), {}};
        for (uint32_t index = 0; index < GetRegisterCount(); ++index)
            if (inGroup(group.modelGroup, index))
                node.children.push_back({_CRegisterItem::Register(GetRegisterName(index), index, false), {}});
        nodes.push_back(std::move(node));
    }
    return nodes;
}

std::vector<SRegisterNode> BuildRegister64Items()
{
    std::vector<SRegisterNode> nodes;
    for (const SFoundGroup& group : FindDisplayGroups(true)) {
        SRegisterNode node{_CRegisterItem::Group(group.label, true), {}};
        for (uint32_t index = 0; index < GetRegister64Count(); ++index)
            if (IsRegister64InGroup(group.modelGroup, GetRegister64Name(index),
                                    GetRegister64NameLength(index)))
                node.children.push_back(
                    {_CRegisterItem::Register(GetRegister64Name(index), index, true), {}});
        nodes.push_back(std::move(node));
    }
    return nodes;
}

SRegisterValues ReceiveAllRegisterValues()
{
    // The upload must precede the request, so that the reply matches the current read list.
    UploadRegisterListIfDirty();
    RequestAllRegisters();
    SRegisterValues values;
    values.values32.resize(GetRegisterCount());
    values.values64.resize(GetRegister64Count());
    // The two loops must keep this order and take the full counts, since the values arrive one
    // after another without an index.
    for (uint32_t& value : values.values32)
        value = ReceiveRegisterValue();
    for (uint64_t& value : values.values64)
        value = ReceiveRegister64Value();
    return values;
}

uint64_t RegisterValueOf(const _CRegisterItem& item, const SRegisterValues& values)
{
    // An index of -1 becomes the largest size_t, fails both bounds tests and yields 0.
    const auto index = static_cast<size_t>(item.Index());
    if (item.Is64())
        return index < values.values64.size() ? values.values64[index] : 0;
    return index < values.values32.size() ? values.values32[index] : 0;
}
