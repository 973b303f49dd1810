#pragma once
// What the "Add/Setup Breakpoints" dialog shows and allows, without its widgets: the state of its
// controls, opened for a new or an existing breakpoint, and how a click on "Hard Break", a change
// of the condition lists and OK change it. While the dialog is open it asks the breakpoint table
// whether a break channel of the current core could take the condition, so that "Enable Break" is
// offered only when the breakpoint can really be enabled.
//
// The refusals are message boxes (ShowResourceMessageBox); the dialog stays open after each.
// Also the two dual-core settings dialogs' choices.

#include "execution/BreakCommands.h"

#include <cstdint>
#include <string>

constexpr uint32_t kMsgIllegalAddressValue = 2126;
constexpr uint32_t kMsgIllegalValueExpression = 2127;
constexpr uint32_t kStringAddBreakpoint = 2220;
constexpr uint32_t kStringSetupBreakpoint = 2221;

// The dialog's controls as the user sees them.
struct SBreakDialogControls {
    std::string address;  // the "Address" edit
    bool hard = false;    // "Hard Break"
    int access = 0;       // selections of the three lists, -1 for none
    int cycle = 0;
    int size = 0;
    bool triggerCpu0 = false, triggerCpu1 = false;  // "Trigger Core"
    bool breakCpu0 = false, breakCpu1 = false;      // "Break Core"
    bool enable = false;                            // "Enable Break" checked
    bool enableAvailable = false;                   // "Enable Break" enabled
    bool listsAvailable = false;                    // the three lists enabled
    bool coresAvailable = false;                    // the four core boxes enabled
};

class CBreakDialogRules {
public:
    // index -1 adds a breakpoint; otherwise the breakpoint of that index is set up.
    explicit CBreakDialogRules(int index);

    // The opening state (reads the table and the channels of the current core).
    void Open();
    // The entries each list keeps on this CPU: access, cycle, size.
    static int AccessChoiceCount();
    static int CycleChoiceCount();
    static int SizeChoiceCount();

    int Index() const { return m_index; }
    uint32_t TitleId() const { return m_index < 0 ? kStringAddBreakpoint : kStringSetupBreakpoint; }
    SBreakDialogControls& Controls() { return m_controls; }
    const SBreakDialogControls& Controls() const { return m_controls; }
    const BreakEditRecord& Record() const { return m_record; }

    // A click on "Hard Break" that left it checked or not.
    void ClickHard(bool checked);
    // A change of one of the three lists.
    void ChangeList();
    // A symbol picked for the address.
    void PickAddress(uint32_t address);
    // OK: true when the dialog may close with the record filled.
    bool Accept();
    // Set when a refusal put the focus back on the address field; cleared by the caller.
    bool TakeAddressFocus();

private:
    void FillControls();
    bool ReadControls();
    bool ParseAddress(uint32_t& address);
    void RecheckHardChannel();

    int m_index;
    BreakEditRecord m_record;
    SBreakDialogControls m_controls;
    bool m_addressFocus = false;
};

// After OK: the record goes to the breakpoint table when its address holds no other breakpoint
// ("Break already exist" otherwise): added for index -1, else the breakpoint of the index changed.
void CommitBreakDialog(int index, const BreakEditRecord& record);

// "Soft Break Setup": the two pairs of plain radio buttons "CPU0 Only"/"CPU0 + CPU1" and
// "CPU1 Only"/"CPU1 + CPU0". A click on either button of a pair swaps the pair.
class CSoftBreakChoice {
public:
    enum Button { CPU0_ONLY = 1047, CPU0_WITH_CPU1 = 1048, CPU1_ONLY = 1049, CPU1_WITH_CPU0 = 1050 };

    explicit CSoftBreakChoice(uint32_t bits);
    bool IsChecked(Button button) const;
    void Click(Button button);
    uint32_t Bits() const;

private:
    bool m_checked[4] = {};
};

// "Break Sync Setup": bit 0 "Sync with CPU1" of CPU0, bit 1 "Sync with CPU0" of CPU1.
inline uint32_t BreakSyncBits(bool cpu0WithCpu1, bool cpu1WithCpu0)
{
    return (cpu0WithCpu1 ? 1u : 0u) | (cpu1WithCpu0 ? 2u : 0u);
}
