/*
 * Holds the state of the breakpoint dialog apart from its widgets and decides which controls are
 * usable. Open fills m_record from the table and m_controls from the record; ClickHard and
 * ChangeList adjust m_controls as the user works, and Accept writes them back to the record.
 * CommitBreakDialog then checks the address and passes the record to the table, so nothing changes
 * there before that call. CSoftBreakChoice separately maps two setting bits to two pairs of
 * buttons.
 */
#include "views/breaks/core/BreakDialogRules.h"

#include "execution/BreakTable.h"
#include "execution/HardBreak.h"
#include "execution/TargetState.h"
#include "foundation/Numbers.h"
#include "probe/CpuDefinition.h"
#include "shell/core/MessageBox.h"

#include <algorithm>

namespace {

// A form count of 0 with minus 1 gives -1, which is clamped to an empty list.
int ChoiceCount(int formCount, int minus, int bound) { return std::clamp(formCount - minus, 0, bound); }

// A stored kind outside the list shows no selection.
int SelectionOf(uint32_t value, int minus, int count)
{
    // Widened to 64 bits so that 0 minus 1 becomes -1 and does not wrap. With minus 1 and 3
    // choices, value 1 selects entry 0, while 0 and 4 select nothing.
    const int64_t selection = int64_t(value) - minus;
    return selection >= 0 && selection < count ? int(selection) : -1;
}

void InformNoChannel(uint32_t stringId)
{
    ShowResourceMessageBox(stringId, MESSAGE_BOX_OK | MESSAGE_BOX_ICON_INFORMATION);
}

}  // namespace

CBreakDialogRules::CBreakDialogRules(int index) : m_index(index) { }

// Access and cycle kinds are stored from 1, so one is taken off their counts; ReadControls adds it
// back to the selection. Sizes are stored from 0.
int CBreakDialogRules::AccessChoiceCount() { return ChoiceCount(int(GetBreakForm().count[3]), 1, 3); }
int CBreakDialogRules::CycleChoiceCount() { return ChoiceCount(int(GetBreakForm().count[4]), 1, 3); }
int CBreakDialogRules::SizeChoiceCount() { return ChoiceCount(int(GetBreakForm().count[5]), 0, 5); }

// Loads the dialog's starting state. A new breakpoint is proposed as hard if a channel can take
// it, otherwise as soft, and enabled if either kind has room.
void CBreakDialogRules::Open()
{
    const int core = GetCurrentCore();
    bool hardPossible = HasFreeBreakChannel(core);
    bool softPossible = HasSoftBreakVacancy();
    if (m_index < 0) {
        InitHardBreakCondition(m_record.condition, core);
        if (hardPossible)
            hardPossible = CanAssignNewHardBreak(core, m_record.condition);
        m_record.hard = hardPossible ? 1 : 0;
        m_record.enabled = hardPossible || softPossible ? 1 : 0;
    } else {
        m_record.hard = 1;
        m_record.enabled = IsBreakEnabled(m_index) ? 1 : 0;
        // A false return marks a soft breakpoint. Its condition is then filled with the hard
        // defaults and its own address, so the lists have values if the user switches it to hard.
        if (GetHardBreakCondition(m_record.condition, m_index)) {
            if (m_record.enabled)
                hardPossible = true;  // it holds its channel
            else if (hardPossible)
                hardPossible = CanAssignNewHardBreak(core, m_record.condition);
        } else {
            InitHardBreakCondition(m_record.condition, core);
            m_record.condition.address = GetBreakAddress(m_index);
            m_record.hard = 0;
            if (m_record.enabled)
                softPossible = true;  // it holds its slot
        }
    }
    FillControls();
    m_controls.hard = m_record.hard != 0;
    m_controls.coresAvailable = m_controls.hard && DualCoreMode == EDualCoreMode::SharedChannels;
    m_controls.enable = m_record.enabled != 0;
    m_controls.listsAvailable = m_controls.hard;
    m_controls.enableAvailable = m_controls.hard ? hardPossible : softPossible;
}

void CBreakDialogRules::FillControls()
{
    const CTargetBreakHard::SParam& c = m_record.condition;
    m_controls.address = FormatAddress(c.address);
    m_controls.access = SelectionOf(c.accessKind, 1, AccessChoiceCount());
    m_controls.cycle = SelectionOf(c.cycleKind, 1, CycleChoiceCount());
    m_controls.size = SelectionOf(c.operandSize, 0, SizeChoiceCount());
    // Bit 0 stands for CPU0 and bit 1 for CPU1, so 3 checks both boxes and 2 just CPU1.
    m_controls.triggerCpu0 = (c.triggerCores & 1) != 0;
    m_controls.triggerCpu1 = (c.triggerCores & 2) != 0;
    m_controls.breakCpu0 = (c.breakCores & 1) != 0;
    m_controls.breakCpu1 = (c.breakCores & 2) != 0;
}

// On bad input the caller's address stays untouched, and the request to focus the address field
// waits for TakeAddressFocus.
bool CBreakDialogRules::ParseAddress(uint32_t& address)
{
    uint32_t value = 0;
    if (!ParseHexValue(&value, m_controls.address.c_str())) {
        ShowResourceMessageBox(kMsgIllegalValueExpression, MESSAGE_BOX_OK | MESSAGE_BOX_ICON_ERROR);
        m_addressFocus = true;
        return false;
    }
    address = value;
    return true;
}

bool CBreakDialogRules::ReadControls()
{
    CTargetBreakHard::SParam& c = m_record.condition;
    // Parsed first, so an unreadable address leaves the whole condition as it was.
    if (!ParseAddress(c.address))
        return false;
    // No selection is -1 and becomes kind 0, which SelectionOf shows as no selection again.
    c.accessKind = uint32_t(m_controls.access + 1);
    c.cycleKind = uint32_t(m_controls.cycle + 1);
    c.operandSize = m_controls.size < 0 ? 0u : uint32_t(m_controls.size);
    c.triggerCores = uint8_t((m_controls.triggerCpu0 ? 1 : 0) | (m_controls.triggerCpu1 ? 2 : 0));
    c.breakCores = uint8_t((m_controls.breakCpu0 ? 1 : 0) | (m_controls.breakCpu1 ? 2 : 0));
    return true;
}

void CBreakDialogRules::ClickHard(bool checked)
{
    const int core = GetCurrentCore();
    m_controls.hard = checked;
    bool possible = false;
    if (checked) {
        m_controls.listsAvailable = true;
        if (!HasFreeBreakChannel(core)) {
            InformNoChannel(kMsgAllHardBreaksInUse);
        } else {
            // Tests the condition last stored in the record, not the text now in the address
            // field. An existing breakpoint passes its index along.
            possible = m_index < 0 ? CanAssignNewHardBreak(core, m_record.condition)
                                   : CanAssignChangedHardBreak(core, m_index, m_record.condition);
            if (!possible)
                InformNoChannel(kMsgNoHardBreakForSetting);
        }
    } else {
        m_controls.listsAvailable = false;
        possible = HasSoftBreakVacancy();
    }
    m_controls.coresAvailable = checked && DualCoreMode == EDualCoreMode::SharedChannels;
    if (possible) {
        m_controls.enableAvailable = true;
        // A new breakpoint, or one disabled in the table, gets the box made available but not
        // checked for it.
        if (m_index >= 0 && IsBreakEnabled(m_index))
            m_controls.enable = true;
    } else {
        m_controls.enable = false;
        m_controls.enableAvailable = false;
    }
}

void CBreakDialogRules::ChangeList()
{
    // With an unreadable address the record still holds the former condition, so a channel check
    // would answer for the wrong settings.
    if (ReadControls())
        RecheckHardChannel();
}

// Asks again whether a hard channel can take the condition just read, and sets the Enable box to
// match. A new breakpoint that fits is checked at once; an existing one just if the table has it
// enabled.
void CBreakDialogRules::RecheckHardChannel()
{
    const int core = GetCurrentCore();
    if (m_index < 0) {
        if (!HasFreeBreakChannel(core)) {
            m_controls.enable = false;
            m_controls.enableAvailable = false;
            return;
        }
        if (CanAssignNewHardBreak(core, m_record.condition)) {
            m_controls.enableAvailable = true;
            m_controls.enable = true;
            return;
        }
    } else if (CanAssignChangedHardBreak(core, m_index, m_record.condition)) {
        m_controls.enableAvailable = true;
        if (IsBreakEnabled(m_index))
            m_controls.enable = true;
        return;
    }
    // The message appears when the box goes from available to unavailable. A second unsuitable
    // choice in a row stays silent, and a suitable one in between arms the message again.
    if (m_controls.enableAvailable)
        InformNoChannel(kMsgNoHardBreakForSetting);
    m_controls.enable = false;
    m_controls.enableAvailable = false;
}

void CBreakDialogRules::PickAddress(uint32_t address) { m_controls.address = FormatAddress(address); }

bool CBreakDialogRules::Accept()
{
    m_record.hard = m_controls.hard ? 1 : 0;
    m_record.enabled = m_controls.enable ? 1 : 0;
    if (!m_controls.hard) {
        uint32_t address = 0;
        if (!ParseAddress(address))
            return false;
        m_record.condition.address = address;
        // A soft breakpoint needs an even address: 1001 hex is refused, 1002 hex is accepted. The
        // hard path below makes no such test.
        if (address & 1) {
            ShowResourceMessageBox(kMsgIllegalAddressValue, MESSAGE_BOX_OK | MESSAGE_BOX_ICON_ERROR);
            m_addressFocus = true;
            return false;
        }
        return true;
    }
    return ReadControls();
}

// Clears the request as it reports it, so one failed check moves the focus once.
bool CBreakDialogRules::TakeAddressFocus()
{
    const bool focus = m_addressFocus;
    m_addressFocus = false;
    return focus;
}

// A negative index adds, any other changes that entry. If the address check fails, the table is
// left alone.
void CommitBreakDialog(int index, const BreakEditRecord& record)
{
    if (index < 0) {
        if (CheckNewBreakAddress(record.condition.address))
            AddBreakFromDialog(record);
        return;
    }
    if (CheckChangedBreakAddress(record.condition.address, index))
        ChangeBreakFromDialog(index, record);
}

// --- Soft Break Setup -----------------------------------------------------------------------------

CSoftBreakChoice::CSoftBreakChoice(uint32_t bits)
{
    // Each bit sets the second button of its pair, and the first is its opposite. Bits 2 checks
    // buttons 0 and 3, and Bits() gives 2 back; higher bits are dropped.
    m_checked[1] = (bits & 1) != 0;
    m_checked[0] = !m_checked[1];
    m_checked[3] = (bits & 2) != 0;
    m_checked[2] = !m_checked[3];
}

bool CSoftBreakChoice::IsChecked(Button button) const { return m_checked[button - CPU0_ONLY]; }

void CSoftBreakChoice::Click(Button button)
{
    // Buttons up to CPU0_WITH_CPU1 form the first pair, the others the second. The two states of a
    // pair are exchanged, so one of them stays checked and the other pair is not touched.
    const int first = button <= CPU0_WITH_CPU1 ? 0 : 2;
    const bool former = m_checked[first];
    m_checked[first] = !former;
    m_checked[first + 1] = former;
}

uint32_t CSoftBreakChoice::Bits() const { return (m_checked[1] ? 1u : 0u) | (m_checked[3] ? 2u : 0u); }
