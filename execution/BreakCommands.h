#pragma once
// The breakpoint commands of the user interface on top of the breakpoint table (add, change,
// toggle, enable, disable, delete), their refusal messages, the Linux-application variants, the
// dual-core break coordination settings (Soft Break trigger and Break Sync), and the breakpoints'
// persistence in the profile section "BreakInfo".
//
// Every command runs on the user-interface thread, holds the probe link while it touches the
// target, reports a CError itself and tells both main windows what changed.

#include "execution/BreakTypes.h"

#include <cstdint>
#include <vector>

// What the breakpoint dialog edits: a soft breakpoint uses only the condition's address.
struct BreakEditRecord {
    uint8_t hard = 0;
    uint8_t enabled = 0;
    CTargetBreakHard::SParam condition;
};

enum BreakNotifyKind : int {
    BREAK_NOTIFY_ADDED = 0,
    BREAK_NOTIFY_DELETED = 1,
    BREAK_NOTIFY_ENABLED = 2,
    BREAK_NOTIFY_DISABLED = 3,
    BREAK_NOTIFY_CHANGED = 4,
};

// Message ids of the refusals.
constexpr uint32_t kMsgAllHardBreaksInUse = 2005;
constexpr uint32_t kMsgNoHardBreakForSetting = 2006;
constexpr uint32_t kMsgSoftBreakNoVacancy = 2007;
constexpr uint32_t kMsgSoftBreakCannotSet = 2008;
constexpr uint32_t kMsgOperationNotAllowed = 2019;
constexpr uint32_t kMsgBreakAlreadyExists = 2129;

// Plugs the BRK_FORM, BRK_TYPE, BRK_USER, BRK_STEP and BRK_SOFT readers and the break channels'
// clear into the CPU definition reader (start-up).
void InstallBreakpointCpuKeywords();

// --- Address checks for the breakpoint dialog -----------------------------------------------------
bool CheckNewBreakAddress(uint32_t address);
bool CheckChangedBreakAddress(uint32_t address, int index);

// --- Settings -------------------------------------------------------------------------------------
void SetSoftBreakTrigger(uint32_t bits);
uint32_t GetSoftBreakTrigger();
void SetBreakSync(uint32_t bits);
uint32_t GetBreakSync();

// --- Commands -------------------------------------------------------------------------------------
void AddBreakFromDialog(const BreakEditRecord& record);
void ChangeBreakFromDialog(int index, const BreakEditRecord& record);
void ToggleBreakAtAddress(uint32_t address);
// The breakpoints of a source line, one at each of its places (the first statement address in each
// function and inlined copy holding the line's code): when any place holds a breakpoint, those at
// all places are deleted; otherwise one is added at each place, up to the first the target refuses.
void ToggleLineBreaks(const std::vector<uint32_t>& places);
void AddBreakAtAddress(uint32_t address);
int AddBreakAtAddressHardFirst(uint32_t address);
// The caller holds the link.
int AddHardBreakAtAddress(uint32_t address);
int AddHardBreakAtAddressLocked(uint32_t address);
void ToggleBreakEnable(int index);
void EnableBreak(int index);
bool TryEnableBreak(int index);
void DisableBreak(int index);
void DeleteBreak(int index);
void DeleteAllBreaks();
void ForgetAllBreaks();

// --- Linux application variants -------------------------------------------------------------------
void AddBreakFromDialogLinuxApp(const BreakEditRecord& record);
void ChangeBreakFromDialogLinuxApp(int index, const BreakEditRecord& record);
bool TryEnableBreakLinuxApp(int index);
int AddBreakAtAddressLinuxApp(uint32_t address);
void DisableBreakLinuxApp(int index);
void DeleteBreakLinuxApp(int index);
void DeleteAllBreaksLinuxApp();

// --- Persistence ----------------------------------------------------------------------------------
constexpr const char* kBreakInfoSection = "BreakInfo";
void SaveBreakInfo();
void LoadBreakInfo();
// Fields 2 to 15 of a hard breakpoint string (the text after the first comma); false when fewer
// than 12 fields convert or a field is out of range.
bool ParseHardBreakInfo(BreakEditRecord& record, const char* text);
