// The breakpoint commands and "BreakInfo".

#include "execution/BreakCommands.h"

#include "execution/BreakTable.h"
#include "execution/ErrorRecovery.h"
#include "execution/HardBreak.h"
#include "execution/Neighbours.h"
#include "execution/SoftBreak.h"
#include "execution/TargetState.h"
#include "execution/Worker.h"
#include "probe/CpuDefinition.h"
#include "shell/core/FrameFacade.h"
#include "shell/core/MessageBox.h"
#include "shell/core/ProfileStore.h"

#include <algorithm>
#include <cstdio>
#include <string>

using SParam = CTargetBreakHard::SParam;

namespace {

bool IsLinuxApplicationActive() { return LinuxAwareness().IsLinuxApplicationActive(); }
bool IsApplicationAddress(uint32_t address) { return LinuxAwareness().IsApplicationAddress(address); }
bool IsInApplicationProcess() { return LinuxAwareness().IsInApplicationProcess(); }

void Refuse(uint32_t stringId) { PostMessageBox(stringId, MESSAGE_BOX_OK | MESSAGE_BOX_ICON_INFORMATION); }
// An index of -1 stands for the whole table; the delete-all commands and ForgetAllBreaks pass it.
void Notify(int index, BreakNotifyKind kind) { NotifyBreakChangedAllFrames(index, kind); }

// Changes the breakpoint table with every core paused, then tells the main windows; a failure is
// reported instead.
template <class Change> void ChangeBreaksAndNotify(int index, BreakNotifyKind kind, Change change)
{
    try {
        {
            // The inner block ends the guard's life before Notify runs, so the cores are released
            // by the time the windows hear of the change. If taking the link or the change itself
            // throws, control skips Notify and goes to the handler.
            CLinkGuard link(ELinkOnError::Release, ELinkTake::AllCores);
            change();
        }
        Notify(index, kind);
    } catch (const CError& error) {
        ReportError(error);
    }
}

// Enables a soft breakpoint when a slot is free and the break can be written; else the refusal.
// The caller holds the link.
bool EnableSoftWithChecks(int index)
{
    // The entry already exists here, so a refusal leaves it in the table and only the enabling is
    // given up. EnableSoftBreakEntry is called only after both tests pass.
    if (!HasSoftBreakVacancy()) {
        Refuse(kMsgSoftBreakNoVacancy);
        return false;
    }
    if (!CanPlantSoftBreak(GetBreakAddress(index))) {
        Refuse(kMsgSoftBreakCannotSet);
        return false;
    }
    EnableSoftBreakEntry(index);
    return true;
}

// A soft breakpoint at the address after no hard break could be had; -1 with the refusal.
// The caller holds the link.
int AddEnabledSoftBreak(uint32_t address)
{
    // Both tests come before AddSoftBreakEntry, so a refused address leaves no entry behind. This
    // differs from EnableSoftWithChecks, which works on an entry that is already in the table.
    if (!HasSoftBreakVacancy()) {
        Refuse(kMsgSoftBreakNoVacancy);
        return -1;
    }
    if (!CanPlantSoftBreak(address)) {
        Refuse(kMsgSoftBreakCannotSet);
        return -1;
    }
    const int index = AddSoftBreakEntry(address);
    EnableSoftBreakEntry(index);
    return index;
}

// The dialog's add, with the link held by the caller for soft breakpoints and around arming.
int AddFromRecord(const BreakEditRecord& record, bool linkHeld)
{
    if (record.hard) {
        const int index = AddHardBreakEntry(record.condition);
        // The entry is added whether or not it can be armed. When CanArmHardBreak says no, the
        // index is still returned and no refusal is shown, so the caller announces the breakpoint
        // as added all the same.
        if (record.enabled && CanArmHardBreak(GetCurrentCore(), index)) {
            if (linkHeld) {
                ArmHardBreak(index);
            } else {
                CLinkGuard link(ELinkOnError::Release, ELinkTake::AllCores);
                ArmHardBreak(index);
            }
        }
        return index;
    }
    // The result of EnableSoftWithChecks is dropped on purpose of the return value: a soft
    // breakpoint that could not be enabled stays listed, and its index is still valid for the
    // notification.
    const auto addSoft = [&] {
        const int index = AddSoftBreakEntry(record.condition.address);
        if (record.enabled)
            EnableSoftWithChecks(index);
        return index;
    };
    if (linkHeld)
        return addSoft();
    // The guard has to span the whole lambda, because EnableSoftWithChecks expects its caller to
    // hold the link. With linkHeld set the lambda runs under the caller's guard instead and no
    // second one is taken.
    CLinkGuard link(ELinkOnError::Release, ELinkTake::AllCores);
    return addSoft();
}

// The dialog's change; the caller holds the link.
void ChangeFromRecord(int index, const BreakEditRecord& record)
{
    if (record.hard) {
        SetHardBreakEntry(index, record.condition);
        if (record.enabled && CanArmHardBreak(GetCurrentCore(), index))
            ArmHardBreak(index);
        else if (!record.enabled)
            DisableBreakEntry(index);
        return;
    }
    // The new address is stored first, because EnableSoftWithChecks reads it back from the table
    // through GetBreakAddress when it tests whether the break can be written.
    SetSoftBreakEntry(index, record.condition.address);
    if (record.enabled)
        EnableSoftWithChecks(index);
    else
        DisableBreakEntry(index);
}

// Reads up to maximum unsigned decimal fields separated by commas; the number converted before
// the first that does not (a field must be digits, at most 2^32 - 1, after optional blanks).
int ParseDecimalFields(const char* text, uint32_t* fields, int maximum)
{
    int converted = 0;
    const char* p = text;
    while (converted < maximum) {
        // From the second field on, a comma must follow the previous digits directly, since blanks
        // are skipped only after it. "1, 2" therefore converts two fields, while "1 ,2" stops
        // after one.
        if (converted > 0) {
            if (*p != ',')
                break;
            ++p;
        }
        while (*p == ' ' || *p == '\t')
            ++p;
        // Signs, letters and an empty field all end the conversion here. For "1,4096,x" the result
        // is 2, and fields beyond the returned count are left as the caller set them.
        if (*p < '0' || *p > '9')
            break;
        // The sum is kept in 64 bits and tested after each digit, so it cannot wrap before the
        // test sees it. "4294967295" is accepted; "4294967296" exceeds the limit at its last
        // digit, and the function returns the count of the fields before it.
        uint64_t value = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + static_cast<uint64_t>(*p - '0');
            if (value > 0xFFFFFFFFu)
                return converted;
            ++p;
        }
        fields[converted++] = static_cast<uint32_t>(value);
    }
    return converted;
}

// Writes kind 0, the enabled flag and the address, the order LoadOneBreak expects. An enabled soft
// breakpoint at 0x1000 becomes "0,1,4096".
std::string FormatSoftBreak(int index)
{
    char text[64];
    std::snprintf(text, sizeof text, "%u,%u,%u", 0u, IsBreakEnabled(index) ? 1u : 0u, GetBreakAddress(index));
    return text;
}

// Writes kind 1 followed by 14 fields. ParseHardBreakInfo picks them up by position, so the order
// here and the indexes there must change together.
std::string FormatHardBreak(int index)
{
    SParam c;
    GetHardBreakCondition(c, index);
    // Fifteen fields of at most 10 digits, 14 commas and the terminator need 165 bytes, so 192
    // leaves room. Adding fields means doing this sum again, because snprintf would cut the text
    // without any error.
    char text[192];
    std::snprintf(text, sizeof text, "%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%u", 1u,
                  IsBreakEnabled(index) ? 1u : 0u, c.address, c.asid & 0xFFu,
                  c.GetAsidCompareFlag() != 0 ? 1u : 0u, c.maskSelector, c.addressMask, c.data, c.dataMask,
                  c.option1, c.accessKind, c.cycleKind, c.operandSize, unsigned(c.triggerCores),
                  unsigned(c.breakCores));
    return text;
}

// One stored breakpoint; false when the string is malformed or out of range (the load stops).
bool LoadOneBreak(const std::string& text)
{
    // The kind has to be present and followed by a comma; a string without a comma, or starting
    // with one, is rejected before anything is added to the table.
    const size_t comma = text.find(',');
    if (comma == std::string::npos || comma == 0)
        return false;
    uint32_t kind = 0;
    for (size_t i = 0; i < comma && text[i] >= '0' && text[i] <= '9'; ++i)
        kind = kind * 10 + static_cast<uint32_t>(text[i] - '0');
    const char* rest = text.c_str() + comma + 1;
    // Any kind other than 0 is read as a hard breakpoint. LoadOneBreak takes no link itself, so it
    // relies on LoadBreakInfo holding it for the arming and planting below.
    if (kind != 0) {
        BreakEditRecord record;
        if (!ParseHardBreakInfo(record, rest))
            return false;
        const int index = AddHardBreakEntry(record.condition);
        if (record.enabled) {
            const int core = CoreNumberFromMask(record.condition.triggerCores);
            // A breakpoint that finds no channel stays in the table unarmed, and the function
            // still returns true. Only a malformed string ends the load; a shortage of channels
            // does not.
            if (HasFreeBreakChannel(core) && CanArmHardBreak(core, index))
                ArmHardBreak(index);
        }
        return true;
    }
    // The kind is already cut off, so fields[0] is the enabled flag and fields[1] the address.
    // "0,1,4096" leaves "1,4096" in rest, which gives an enabled breakpoint at 0x1000.
    uint32_t fields[2];
    if (ParseDecimalFields(rest, fields, 2) < 2)
        return false;
    const int index = AddSoftBreakEntry(fields[1]);
    // Without a free slot the entry is kept but neither enabled nor marked, and no message
    // appears, unlike in the interactive commands.
    if (fields[0] != 0 && HasSoftBreakVacancy()) {
        if (CanPlantSoftBreak(fields[1]))
            EnableSoftBreakEntry(index);
        else
            MarkBreakEnabled(index);  // planted later by ProgramAllBreaks
    }
    return true;
}

}  // namespace

void InstallBreakpointCpuKeywords()
{
    SetCpuKeywordHandler(CPU_KEYWORD_BRK_FORM, ParseBreakFormKeyword);
    SetCpuKeywordHandler(CPU_KEYWORD_BRK_TYPE, ParseBreakTypeKeyword);
    SetCpuKeywordHandler(CPU_KEYWORD_BRK_STEP, ParseBreakStepKeyword);
    SetCpuKeywordHandler(CPU_KEYWORD_BRK_USER, ParseBreakUserKeyword);
    SetCpuKeywordHandler(CPU_KEYWORD_BRK_SOFT, ParseSoftBreakKeyword);
    SetCpuDefinitionClearHook(ClearHardBreakChannels);
}

// --- Address checks -------------------------------------------------------------------------------

bool CheckNewBreakAddress(uint32_t address)
{
    // True means the address is free. The add functions in this file do not call this check
    // themselves, so whoever wants duplicates refused has to ask before adding.
    if (FindBreakByAddress(address) < 0)
        return true;
    PostMessageBox(kMsgBreakAlreadyExists, MESSAGE_BOX_OK | MESSAGE_BOX_ICON_ERROR);
    return false;
}

// The entry being changed is left out of the search; otherwise an edit that keeps the address
// would collide with itself.
bool CheckChangedBreakAddress(uint32_t address, int index)
{
    if (FindOtherBreakByAddress(address, index) < 0)
        return true;
    PostMessageBox(kMsgBreakAlreadyExists, MESSAGE_BOX_OK | MESSAGE_BOX_ICON_ERROR);
    return false;
}

// --- Settings -------------------------------------------------------------------------------------

void SetSoftBreakTrigger(uint32_t bits)
{
    // Errors end here as a report and are not passed on, so the caller cannot tell from the call
    // whether the bits reached the target.
    try {
        CLinkGuard link(ELinkOnError::Release);
        ProgramSoftBreakTrigger(bits);
    } catch (const CError& error) {
        ReportError(error);
    }
}

uint32_t GetSoftBreakTrigger() { return GetSoftBreakTriggerBits(); }

void SetBreakSync(uint32_t bits)
{
    try {
        CLinkGuard link(ELinkOnError::Release);
        ProgramBreakSync(bits);
    } catch (const CError& error) {
        ReportError(error);
    }
}

uint32_t GetBreakSync() { return GetBreakSyncBits(); }

// --- Commands -------------------------------------------------------------------------------------

void AddBreakFromDialog(const BreakEditRecord& record)
{
    // The Linux variant takes the link itself and tests the address under it, so the choice is
    // made before any guard exists here.
    if (IsLinuxApplicationActive()) {
        AddBreakFromDialogLinuxApp(record);
        return;
    }
    try {
        // AddFromRecord is told that no link is held and takes it where needed. Its guards are
        // gone when it returns, so the notification goes out with the link released.
        Notify(AddFromRecord(record, false), BREAK_NOTIFY_ADDED);
    } catch (const CError& error) {
        ReportError(error);
    }
}

void ChangeBreakFromDialog(int index, const BreakEditRecord& record)
{
    if (IsLinuxApplicationActive()) {
        ChangeBreakFromDialogLinuxApp(index, record);
        return;
    }
    try {
        CLinkGuard link(ELinkOnError::Release, ELinkTake::AllCores);
        ChangeFromRecord(index, record);
    } catch (const CError& error) {
        ReportError(error);
    }
    // This is also reached after a reported error, since the entry may already have been altered
    // when the exception came. The guard ended with the try block, so the link is free again.
    Notify(index, BREAK_NOTIFY_CHANGED);
}

void ToggleBreakAtAddress(uint32_t address)
{
    const int index = FindBreakByAddress(address);
    if (index >= 0)
        DeleteBreak(index);
    else
        AddBreakAtAddress(address);
}

// One line can have code at several addresses. If any of them has a breakpoint, the toggle only
// removes: with three places and one set, that one is deleted and the other two stay empty. Only
// when none is set does it add one at every place.
void ToggleLineBreaks(const std::vector<uint32_t>& places)
{
    const bool anySet = std::any_of(places.begin(), places.end(),
                                    [](uint32_t place) { return FindBreakByAddress(place) >= 0; });
    if (anySet) {
        // The index is looked up afresh for each place rather than collected beforehand, so no
        // index is carried across a deletion.
        for (uint32_t place : places)
            if (const int index = FindBreakByAddress(place); index >= 0)
                DeleteBreak(index);
        return;
    }
    try {
        for (uint32_t place : places) {
            const int index = AddBreakAtAddressHardFirst(place);
            // A negative index means the refusal has already been shown. Stopping here avoids
            // repeating the message for each remaining place; the breakpoints added so far stay
            // and have been announced.
            if (index < 0)
                return;
            Notify(index, BREAK_NOTIFY_ADDED);
        }
    } catch (const CError& error) {
        ReportError(error);
    }
}

void AddBreakAtAddress(uint32_t address)
{
    try {
        const int index = AddBreakAtAddressHardFirst(address);
        if (index >= 0)
            Notify(index, BREAK_NOTIFY_ADDED);
    } catch (const CError& error) {
        ReportError(error);
    }
}

// Tries a hard breakpoint first and falls back to a soft one. It returns -1 after a refusal has
// been shown, and it lets CError through, so callers need their own handler, as AddBreakAtAddress
// and ToggleLineBreaks have.
int AddBreakAtAddressHardFirst(uint32_t address)
{
    if (IsLinuxApplicationActive())
        return AddBreakAtAddressLinuxApp(address);
    const int hard = AddHardBreakAtAddressLocked(address);
    if (hard >= 0)
        return hard;
    // Tested before the guard so that a full table is refused without pausing the cores.
    // AddEnabledSoftBreak repeats the test under the link because it also serves
    // AddBreakAtAddressLinuxApp, which has not made it.
    if (!HasSoftBreakVacancy()) {
        Refuse(kMsgSoftBreakNoVacancy);
        return -1;
    }
    CLinkGuard link(ELinkOnError::Release, ELinkTake::AllCores);
    return AddEnabledSoftBreak(address);
}

namespace {

// The default condition at the address on a channel of the current core; -1 when none can be had.
// armed(index) arms the new breakpoint.
template <class Arm> int AddHardBreakWith(uint32_t address, Arm arm)
{
    const int core = GetCurrentCore();
    // Both -1 returns are silent and come before the entry is added, so the caller can fall back
    // to a soft breakpoint with the table unchanged.
    if (!HasFreeBreakChannel(core))
        return -1;
    SParam condition;
    InitHardBreakCondition(condition, core);
    if (!CanAssignNewHardBreak(core, condition))
        return -1;
    // The address goes in after CanAssignNewHardBreak, which therefore judges the default
    // condition for this core and not the particular address.
    condition.address = address;
    const int index = AddHardBreakEntry(condition);
    arm(index);
    return index;
}

}  // namespace

// For callers that already hold the link, such as AddBreakAtAddressLinuxApp; others use
// AddHardBreakAtAddressLocked.
int AddHardBreakAtAddress(uint32_t address)
{
    return AddHardBreakWith(address, [](int index) { ArmHardBreak(index); });
}

// Takes the link only around the arming. The search for a channel runs before that, so when none
// is available the cores are never paused by this call.
int AddHardBreakAtAddressLocked(uint32_t address)
{
    return AddHardBreakWith(address, [](int index) {
        CLinkGuard link(ELinkOnError::Release, ELinkTake::AllCores);
        ArmHardBreak(index);
    });
}

void ToggleBreakEnable(int index)
{
    if (IsBreakEnabled(index))
        DisableBreak(index);
    else
        EnableBreak(index);
}

void EnableBreak(int index)
{
    try {
        // False means that TryEnableBreak has already shown why, so nothing more is reported and
        // the windows are not notified.
        if (TryEnableBreak(index))
            Notify(index, BREAK_NOTIFY_ENABLED);
    } catch (const CError& error) {
        ReportError(error);
    }
}

// Returns false after a refusal and lets CError through; it sends no notification. EnableBreak
// adds both the handler and the notification.
bool TryEnableBreak(int index)
{
    if (IsLinuxApplicationActive())
        return TryEnableBreakLinuxApp(index);
    SParam condition;
    // The return value tells the kinds apart: true fills the condition of a hard breakpoint, false
    // leads on to the soft path below.
    if (GetHardBreakCondition(condition, index)) {
        const int core = CoreNumberFromMask(condition.triggerCores);
        if (!HasFreeBreakChannel(core)) {
            Refuse(kMsgAllHardBreaksInUse);
            return false;
        }
        if (!CanArmHardBreak(core, index)) {
            Refuse(kMsgNoHardBreakForSetting);
            return false;
        }
        // Both refusals above come before this guard, so an attempt that cannot succeed does not
        // pause the cores.
        CLinkGuard link(ELinkOnError::Release, ELinkTake::AllCores);
        ArmHardBreak(index);
        return true;
    }
    if (!HasSoftBreakVacancy()) {
        Refuse(kMsgSoftBreakNoVacancy);
        return false;
    }
    // Unlike the slot count, CanPlantSoftBreak needs the link, so this test has to follow the
    // guard, and the same guard then covers the enabling.
    CLinkGuard link(ELinkOnError::Release, ELinkTake::AllCores);
    if (!CanPlantSoftBreak(GetBreakAddress(index))) {
        Refuse(kMsgSoftBreakCannotSet);
        return false;
    }
    EnableSoftBreakEntry(index);
    return true;
}

void DisableBreak(int index)
{
    if (IsLinuxApplicationActive()) {
        DisableBreakLinuxApp(index);
        return;
    }
    ChangeBreaksAndNotify(index, BREAK_NOTIFY_DISABLED, [&] { DisableBreakEntry(index); });
}

void DeleteBreak(int index)
{
    if (IsLinuxApplicationActive()) {
        DeleteBreakLinuxApp(index);
        return;
    }
    ChangeBreaksAndNotify(index, BREAK_NOTIFY_DELETED, [&] { RemoveBreakEntry(index); });
}

void DeleteAllBreaks()
{
    if (IsLinuxApplicationActive()) {
        DeleteAllBreaksLinuxApp();
        return;
    }
    ChangeBreaksAndNotify(-1, BREAK_NOTIFY_DELETED, [&] { DeleteAllBreakEntries(); });
}

// Clears the table without taking the link or going through ChangeBreaksAndNotify, and has no
// error handler. DeleteAllBreaks is the command that works with the cores paused.
void ForgetAllBreaks()
{
    ClearBreakTable();
    Notify(-1, BREAK_NOTIFY_DELETED);
}

// --- Linux application variants -------------------------------------------------------------------

void AddBreakFromDialogLinuxApp(const BreakEditRecord& record)
{
    try {
        CLinkGuard link(ELinkOnError::Release, ELinkTake::AllCores);
        if (!IsApplicationAddress(record.condition.address)) {
            Refuse(kMsgOperationNotAllowed);
            return;
        }
        // The true tells AddFromRecord that the guard above already covers arming and planting.
        Notify(AddFromRecord(record, true), BREAK_NOTIFY_ADDED);
    } catch (const CError& error) {
        ReportError(error);
    }
}

void ChangeBreakFromDialogLinuxApp(int index, const BreakEditRecord& record)
{
    try {
        CLinkGuard link(ELinkOnError::Release, ELinkTake::AllCores);
        if (!IsApplicationAddress(record.condition.address)) {
            Refuse(kMsgOperationNotAllowed);
            // A refusal leaves the function here, so the change notification at the end is sent
            // only after an attempted change or a reported error.
            return;
        }
        ChangeFromRecord(index, record);
    } catch (const CError& error) {
        ReportError(error);
    }
    Notify(index, BREAK_NOTIFY_CHANGED);
}

// The same contract as TryEnableBreak, which forwards here: false after a refusal, CError passed
// on. The guard is taken first because the address test is made under it, and it then covers every
// later step.
bool TryEnableBreakLinuxApp(int index)
{
    CLinkGuard link(ELinkOnError::Release, ELinkTake::AllCores);
    if (!IsApplicationAddress(GetBreakAddress(index))) {
        Refuse(kMsgOperationNotAllowed);
        return false;
    }
    SParam condition;
    if (GetHardBreakCondition(condition, index)) {
        if (!HasFreeBreakChannel(CoreNumberFromMask(condition.triggerCores))) {
            Refuse(kMsgAllHardBreaksInUse);
            return false;
        }
        if (!CanArmHardBreak(GetCurrentCore(), index)) {
            Refuse(kMsgNoHardBreakForSetting);
            return false;
        }
        ArmHardBreak(index);
        return true;
    }
    return EnableSoftWithChecks(index);
}

int AddBreakAtAddressLinuxApp(uint32_t address)
{
    CLinkGuard link(ELinkOnError::Release, ELinkTake::AllCores);
    if (!IsApplicationAddress(address)) {
        Refuse(kMsgOperationNotAllowed);
        return -1;
    }
    // The variant without its own guard is used because the link is already held. The soft
    // fallback shows its own refusal and returns -1.
    const int hard = AddHardBreakAtAddress(address);
    return hard >= 0 ? hard : AddEnabledSoftBreak(address);
}

namespace {

// A soft breakpoint of the application may be touched only while the target is stopped inside its
// process (its code is mapped then).
bool MayTouchBreakLinuxApp(int index)
{
    if (IsHardBreakEntry(index) || IsInApplicationProcess())
        return true;
    Refuse(kMsgOperationNotAllowed);
    return false;
}

}  // namespace

void DisableBreakLinuxApp(int index)
{
    if (!MayTouchBreakLinuxApp(index))
        return;
    ChangeBreaksAndNotify(index, BREAK_NOTIFY_DISABLED, [&] { DisableBreakEntry(index); });
}

void DeleteBreakLinuxApp(int index)
{
    if (!MayTouchBreakLinuxApp(index))
        return;
    ChangeBreaksAndNotify(index, BREAK_NOTIFY_DELETED, [&] { RemoveBreakEntry(index); });
}

void DeleteAllBreaksLinuxApp()
{
    // A single soft breakpoint is enough to refuse the whole command outside the process, so the
    // hard ones stay as well and the table is never half emptied.
    if (HasSoftBreakEntry() && !IsInApplicationProcess()) {
        Refuse(kMsgOperationNotAllowed);
        return;
    }
    ChangeBreaksAndNotify(-1, BREAK_NOTIFY_DELETED, [&] { DeleteAllBreakEntries(); });
}

// --- Persistence ----------------------------------------------------------------------------------

bool ParseHardBreakInfo(BreakEditRecord& record, const char* text)
{
    uint32_t f[14] = {};
    // Twelve fields cover f[0] to f[11], from the enabled flag to the operand size. Further fields
    // after the fourteenth are ignored.
    if (ParseDecimalFields(text, f, 14) < 12)
        return false;  // the two core fields may be missing and then read as 0
    // Options and selector index the channel types' encodings; core masks go into core-enable
    // registers: a stored string is outside input, so each is checked before it is used.
    const uint8_t triggerCores = static_cast<uint8_t>(f[12]), breakCores = static_cast<uint8_t>(f[13]);
    if (f[4] > 5 || f[8] > 3 || f[9] > 3 || f[10] > 3 || f[11] > 4 || triggerCores > 3 || breakCores > 3)
        return false;
    // The record is first written here, after the checks, so a rejected string leaves the caller's
    // record as it was.
    record.hard = 1;
    record.enabled = f[0] != 0 ? 1 : 0;
    SParam& c = record.condition;
    c.address = f[1];
    c.asid = f[2] & 0xFF;
    c.maskSelector = f[4];
    c.addressMask = f[5];
    c.data = f[6];
    c.dataMask = f[7];
    c.option1 = f[8];
    c.accessKind = f[9];
    c.cycleKind = f[10];
    c.operandSize = f[11];
    c.triggerCores = triggerCores;
    c.breakCores = breakCores;
    return true;
}

void SaveBreakInfo()
{
    CProfileStore& profile = GetProfile();
    // The old section has to go first. If five breakpoints were saved earlier and three now, keys
    // 3 and 4 would otherwise survive, and LoadBreakInfo would read them as a continuation.
    profile.DeleteSection(kBreakInfoSection);
    profile.WriteInt(kBreakInfoSection, "SoftTrigger", GetSoftBreakTrigger());
    profile.WriteInt(kBreakInfoSection, "BreakSync", GetBreakSync());
    int number = 0;
    // NextBreakIndex takes no argument, so the position of the walk is kept outside this loop;
    // code added to the body must not start another walk. The keys count from 0 without gaps even
    // where the table indexes have some, because the loader stops at the first missing key.
    for (int index = FirstBreakIndex(); index >= 0; index = NextBreakIndex()) {
        const std::string text = IsHardBreakEntry(index) ? FormatHardBreak(index) : FormatSoftBreak(index);
        profile.WriteString(kBreakInfoSection, std::to_string(number++), text);
    }
}

void LoadBreakInfo()
{
    const CProfileStore& profile = GetProfile();
    try {
        // One guard covers the whole load, since the settings, the deletion and LoadOneBreak all
        // work on the target without taking the link themselves.
        CLinkGuard link(ELinkOnError::Release, ELinkTake::AllCores);
        // Only the low two bits of a stored value are used, so 7 is programmed as 3. A missing key
        // gives 3 here and 0 for the sync bits below.
        ProgramSoftBreakTrigger(profile.GetInt(kBreakInfoSection, "SoftTrigger", 3) & 3);
        ProgramBreakSync(profile.GetInt(kBreakInfoSection, "BreakSync", 0) & 3);
        DeleteAllBreakEntries();
        for (int number = 0;; ++number) {
            const std::string text = profile.GetString(kBreakInfoSection, std::to_string(number));
            // An empty string marks the end of the list. A malformed entry ends it too: if key 1
            // is bad, the breakpoint from key 0 stays and key 2 is not read.
            if (text.empty() || !LoadOneBreak(text))
                break;
        }
    } catch (const CError& error) {
        ReportError(error);
    }
}
