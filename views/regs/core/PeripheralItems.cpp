/*
 * Keeps the rows of the peripheral pane and moves values between them and the target. A read goes
 * through ReadRegisterValue into ShowValue, which passes the register's value on to its fields; an
 * edit goes from OnValueEdited through CommitEdit to a register write, by way of MergeField for a
 * bit field. The register's m_last links the two paths: change marks are measured against it, and
 * a field of an inactive register is merged into it. Target access needs the probe link, taken
 * here in the operations that also report the error.
 */
#include "views/regs/core/PeripheralItems.h"

#include "execution/ErrorRecovery.h"
#include "execution/RunCommands.h"
#include "execution/TargetState.h"
#include "execution/Worker.h"
#include "foundation/Error.h"
#include "foundation/Numbers.h"
#include "probe/MemoryPages.h"
#include "probe/TargetMemory.h"
#include "shell/core/MessageBox.h"
#include "views/regs/core/RegisterItems.h"

#include <cstdio>

namespace {

std::string Hex(uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

}  // namespace

// Shifting a 32-bit value by 32 is undefined in C++, so the full width has its own case. Position
// 4 and width 3 give 7 << 4 = 0x70.
uint32_t PeripheralFieldMask(uint32_t position, uint32_t width)
{
    const uint32_t bits = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    return bits << position;
}

// --- Rows ----------------------------------------------------------------------------------------

std::unique_ptr<_CPeripheralItem> _CPeripheralItem::Module(const std::string& name,
                                                           const std::string& description)
{
    auto item = std::make_unique<_CPeripheralItem>();
    item->m_name = name;
    item->m_description = description;
    return item;
}

std::unique_ptr<_CPeripheralItem> _CPeripheralItem::Register(const std::string& name, uint32_t address,
                                                             EPeripheralSize size,
                                                             const std::string& description)
{
    auto item = std::make_unique<_CPeripheralItem>();
    item->m_name = name;
    item->m_description = description;
    item->m_kind = size == EPeripheralSize::Byte ? EPeripheralKind::Byte
        : size == EPeripheralSize::Word          ? EPeripheralKind::Word
                                                 : EPeripheralKind::Long;
    item->m_address = address;
    item->m_location = Hex(address, 8);
    // The row starts with zeros as text and 0 as last value, so a first read that finds 0 is not
    // marked as changed, while any other value is.
    item->FormatValue(0);
    return item;
}

std::unique_ptr<_CPeripheralItem> _CPeripheralItem::Field(const std::string& name, uint32_t msb,
                                                          uint32_t width, const std::string& description)
{
    auto item = std::make_unique<_CPeripheralItem>();
    item->m_name = name;
    item->m_description = description;
    item->m_kind = EPeripheralKind::Field;
    // The reverse of Msb(): msb 5 and width 2 give position 4, shown as "Bit 5-4". Position, width
    // and mask must be set before FormatValue uses them.
    item->m_position = msb + 1 - width;
    item->m_width = width;
    item->m_mask = PeripheralFieldMask(item->m_position, width);
    char location[32];
    if (width == 1)
        std::snprintf(location, sizeof location, "Bit %u", msb);
    else
        std::snprintf(location, sizeof location, "Bit %u-%u", msb, item->m_position);
    item->m_location = location;
    item->FormatValue(0);
    return item;
}

std::string _CPeripheralItem::GetText(int column) const
{
    switch (column) {
    case 0: return m_name;
    case 1: return m_valueText;
    case 2: return m_location;
    default: return {};
    }
}

int _CPeripheralItem::GetImage() const
{
    if (IsField())
        return -1;
    return m_active ? kPeripheralImageActive : kPeripheralImageInactive;
}

uint32_t _CPeripheralItem::ByteSize() const
{
    switch (m_kind) {
    case EPeripheralKind::Byte: return 1;
    case EPeripheralKind::Word: return 2;
    case EPeripheralKind::Long: return 4;
    default: return 0;
    }
}

// Relies on AddChild having linked a field directly under its register.
_CPeripheralItem* _CPeripheralItem::OwningRegister()
{
    if (IsRegister())
        return this;
    return IsField() ? m_parent : nullptr;
}

// Stores plain pointers both ways; ownership stays with the node that holds the child.
void _CPeripheralItem::AddChild(_CPeripheralItem* child)
{
    child->m_parent = this;
    m_children.push_back(child);
}

// A field is given the whole register value and cuts out its own bits. For 0xB5 and bits 5-4,
// (0xB5 & 0x30) >> 4 shows "3". The digit count is the width divided by four, rounded up, so 5
// bits take two digits.
void _CPeripheralItem::FormatValue(uint32_t value)
{
    switch (m_kind) {
    case EPeripheralKind::Byte: m_valueText = Hex(value & 0xFF, 2); break;
    case EPeripheralKind::Word: m_valueText = Hex(value & 0xFFFF, 4); break;
    case EPeripheralKind::Long: m_valueText = Hex(value, 8); break;
    case EPeripheralKind::Field:
        m_valueText = Hex((value & m_mask) >> m_position, static_cast<int>((m_width + 3) / 4));
        break;
    case EPeripheralKind::Module: break;
    }
}

// Compares with this register's m_last, so it must be called while that still holds the previous
// value. From 0x10 to 0x11 a field on bit 0 is marked, one on bits 7-4 is not.
void _CPeripheralItem::ShowFieldValues(uint32_t value)
{
    for (_CPeripheralItem* field : m_children) {
        field->m_changed = (value & field->m_mask) != (m_last & field->m_mask);
        field->FormatValue(value);
    }
}

void _CPeripheralItem::ShowValue(uint32_t value)
{
    // The fields go first: once m_last holds the new value, none of them would differ from it.
    ShowFieldValues(value);
    if (value == m_last) {
        m_changed = false;
        return;
    }
    m_changed = true;
    m_last = value;
    FormatValue(value);
}

uint32_t _CPeripheralItem::ParseValue(const std::string& text, uint32_t& value) const
{
    // The largest value the row can hold: 7 for a 3-bit field, 0xFF for a byte. Four bytes are set
    // apart because the shift by 32 would be undefined.
    const uint32_t maximum = IsField() ? m_mask >> m_position
        : ByteSize() == 4              ? 0xFFFFFFFF
                                       : (uint32_t{1} << (8 * ByteSize())) - 1;
    return ParseRegisterValueText(text, maximum, value);
}

// --- The rows together ---------------------------------------------------------------------------

std::vector<SPeripheralNode> CPeripheralItems::Build(const std::vector<SPeripheralModule>& modules)
{
    m_modules.clear();
    std::vector<SPeripheralNode> nodes;
    for (const SPeripheralModule& module : modules) {
        SPeripheralNode moduleNode{_CPeripheralItem::Module(module.name, module.description), {}};
        for (const SPeripheralRegister& reg : module.registers) {
            SPeripheralNode registerNode{
                _CPeripheralItem::Register(reg.name, reg.address, reg.size, reg.description), {}};
            moduleNode.item->AddChild(registerNode.item.get());
            for (const SPeripheralField& field : reg.fields) {
                SPeripheralNode fieldNode{
                    _CPeripheralItem::Field(field.name, field.Msb(), field.width, field.description), {}};
                registerNode.item->AddChild(fieldNode.item.get());
                registerNode.children.push_back(std::move(fieldNode));
            }
            moduleNode.children.push_back(std::move(registerNode));
        }
        // The plain pointers taken here and in AddChild stay valid while the nodes are moved,
        // since moving a unique_ptr leaves the item itself in place.
        m_modules.push_back(moduleNode.item.get());
        nodes.push_back(std::move(moduleNode));
    }
    return nodes;
}

void CPeripheralItems::ReadActivate(_CPeripheralItem* item, bool on)
{
    if (!item || item->IsField())
        return;
    item->SetReadActive(on);
    if (item->IsModule()) {
        for (_CPeripheralItem* reg : item->Children())
            reg->SetReadActive(on);
        return;
    }
    if (_CPeripheralItem* module = item->Parent()) {
        // Switching off one of two active registers leaves the module active; switching off the
        // second clears it too.
        bool any = false;
        for (const _CPeripheralItem* reg : module->Children())
            any = any || reg->IsActive();
        module->SetReadActive(any);
    }
}

void CPeripheralItems::ReadActivateAll(bool on)
{
    for (_CPeripheralItem* module : m_modules)
        ReadActivate(module, on);
}

// Reads with the access width of the register. If the read throws, ShowValue is not reached and
// the row keeps its old value and mark.
void CPeripheralItems::ReadRegisterValue(_CPeripheralItem* reg)
{
    uint32_t value = 0;
    switch (reg->Kind()) {
    case EPeripheralKind::Byte: value = ReadMemoryByte(reg->Address()); break;
    case EPeripheralKind::Word: value = ReadMemoryWord(reg->Address()); break;
    case EPeripheralKind::Long: value = ReadMemoryLong(reg->Address()); break;
    default: return;
    }
    reg->ShowValue(value);
}

void CPeripheralItems::ActivateAndRead(_CPeripheralItem* item)
{
    if (!item || item->IsField())
        return;
    if (item->IsRegister()) {
        ReadActivate(item, true);
        ReadRegisterValue(item);
        return;
    }
    // Each mark is set before its read, so when the third of five registers throws, the first
    // three are active and the last two keep the state they had.
    item->SetReadActive(true);
    for (_CPeripheralItem* reg : item->Children()) {
        reg->SetReadActive(true);
        ReadRegisterValue(reg);
    }
}

void CPeripheralItems::RefreshActiveRegisters()
{
    for (_CPeripheralItem* module : m_modules)
        for (_CPeripheralItem* reg : module->Children())
            if (reg->IsActive())
                ReadRegisterValue(reg);
}

void CPeripheralItems::ToggleReadActive(_CPeripheralItem* item)
{
    if (!item || item->IsField())
        return;
    // A module counts as active with a single active register, so a click on it then switches off
    // all of them.
    if (item->IsActive()) {
        ReadActivate(item, false);
        return;
    }
    if (!IsCurrentCoreHalted()) {
        ReadActivate(item, true);
        return;
    }
    // The guard lives inside the try block and is therefore destroyed before ReportError runs. The
    // marks set before an error stay.
    try {
        CLinkGuard link(ELinkOnError::StayParked);
        ActivateAndRead(item);
    } catch (const CError& error) {
        ReportError(error);
        return;
    }
}

// Leaves the active marks alone, so an inactive register is read this once and is not part of the
// next refresh. The first error ends the reading, and registers after it keep their values.
void CPeripheralItems::ReadImmediate(_CPeripheralItem* item)
{
    if (!item || item->IsField())
        return;
    try {
        CLinkGuard link(ELinkOnError::StayParked);
        if (item->IsRegister()) {
            ReadRegisterValue(item);
        } else {
            for (_CPeripheralItem* reg : item->Children())
                ReadRegisterValue(reg);
        }
    } catch (const CError& error) {
        ReportError(error);
        return;
    }
}

void CPeripheralItems::ReadImmediateAll()
{
    try {
        // One guard covers the whole pass over all modules.
        CLinkGuard link(ELinkOnError::StayParked);
        for (_CPeripheralItem* module : m_modules)
            for (_CPeripheralItem* reg : module->Children())
                ReadRegisterValue(reg);
    } catch (const CError& error) {
        ReportError(error);
        return;
    }
}

// Only an active register is written with a verify; an inactive one takes the plain write, as a
// read-back could disturb the peripheral. The default cases stand for Long, so callers must pass a
// register, not a module or field. False means that the error has been reported.
bool CPeripheralItems::WriteRegisterValue(_CPeripheralItem* reg, uint32_t value)
{
    const uint32_t address = reg->Address();
    try {
        CLinkGuard link(ELinkOnError::StayParked);
        if (reg->IsActive()) {
            // Written with read-back; what the register holds now is what counts.
            switch (reg->Kind()) {
            case EPeripheralKind::Byte: value = WriteVerifyByte(address, static_cast<uint8_t>(value)); break;
            case EPeripheralKind::Word: value = WriteVerifyWord(address, static_cast<uint16_t>(value)); break;
            default: value = WriteVerifyLong(address, value); break;
            }
        } else {
            switch (reg->Kind()) {
            case EPeripheralKind::Byte: WriteMemoryByteAndFlush(address, static_cast<uint8_t>(value)); break;
            case EPeripheralKind::Word: WriteMemoryWordAndFlush(address, static_cast<uint16_t>(value)); break;
            default: WriteMemoryLongAndFlush(address, value); break;
            }
        }
    } catch (const CError& error) {
        ReportError(error);
        return false;
    }
    return true;
}

bool CPeripheralItems::MergeField(_CPeripheralItem* field, uint32_t fieldValue)
{
    _CPeripheralItem* reg = field->Parent();
    if (!reg)
        return true;
    if (reg->IsActive()) {
        // An active register is read just before, so that only the field's bits change.
        try {
            CLinkGuard link(ELinkOnError::StayParked);
            uint32_t current = 0;
            switch (reg->Kind()) {
            case EPeripheralKind::Byte: current = ReadMemoryByte(reg->Address()); break;
            case EPeripheralKind::Word: current = ReadMemoryWord(reg->Address()); break;
            default: current = ReadMemoryLong(reg->Address()); break;
            }
            // Replaces the last value before the merge, so both the untouched bits and the fields'
            // change marks start from what the target holds now. If the read fails, nothing is
            // written.
            reg->SetLastValue(current);
        } catch (const CError& error) {
            ReportError(error);
            return false;
        }
    }
    // An inactive register is not read: the field goes into the value last shown.
    const uint32_t value =
        (reg->LastValue() & ~field->Mask()) | ((fieldValue << field->Position()) & field->Mask());
    if (!WriteRegisterValue(reg, value))
        return false;
    // For an active register m_last stays at the value read before the write, so a later read that
    // finds a different value marks the register as changed. For an inactive one ShowValue stores
    // the written value, which the next merge builds on.
    if (reg->IsActive())
        reg->ShowFieldValues(value);
    else
        reg->ShowValue(value);
    return true;
}

bool CPeripheralItems::CommitEdit(_CPeripheralItem* item, const std::string& text)
{
    if (!item || item->IsModule())
        return true;
    uint32_t value = 0;
    // A nonzero result is the id of the message to show; nothing has been written at this point.
    if (const uint32_t refusal = item->ParseValue(text, value)) {
        ShowResourceMessageBox(refusal, MESSAGE_BOX_ICON_ERROR);
        return false;
    }
    if (item->IsField())
        return MergeField(item, value);
    if (!WriteRegisterValue(item, value))
        return false;
    // Refreshes pass over inactive registers, so the written value is shown here.
    if (!item->IsActive())
        item->ShowValue(value);
    return true;
}

intptr_t CPeripheralItems::OnValueEdited(_CPeripheralItem* item, const std::string& text)
{
    if (!item)
        return 0;
    if (!CommitEdit(item, text))
        return 1;
    _CPeripheralItem* reg = item->OwningRegister();
    if (!reg)
        return 0;
    // An active register shows the value read back on the refresh that the notice brings; an
    // inactive one is not read for it.
    struct SRefreshSwitch {
        bool& on;
        ~SRefreshSwitch() { on = true; }
    } restore{m_memoryRefresh};
    m_memoryRefresh = reg->IsActive();
    // An edited field also reports the address and full size of its register, because the whole
    // register was written.
    NotifyMemoryWritten(reg->Address(), reg->ByteSize());
    return 0;
}
