#pragma once
// The user's breakpoints, hard and soft, in the order they were created. A soft breakpoint owns a
// slot of the software breaks; a hard breakpoint owns a condition and, while armed, one hardware
// break channel. Because channels differ in what they can hold, arming a hard breakpoint may move
// other armed breakpoints to other channels: a search over the permutations of the channels finds
// an assignment in which every armed breakpoint sits on a channel that can hold its condition.
//
// A breakpoint is named by its index, which stays valid while it exists. Every operation runs on
// the thread that holds the probe link; no locks.

#include "execution/BreakTypes.h"

#include <cstdint>

// --- Entries --------------------------------------------------------------------------------------
int AddHardBreakEntry(const CTargetBreakHard::SParam& condition);
int AddSoftBreakEntry(uint32_t address);
void SetHardBreakEntry(int index, const CTargetBreakHard::SParam& condition);
void SetSoftBreakEntry(int index, uint32_t address);
void RemoveBreakEntry(int index);
void DeleteAllBreakEntries();
// Forgets every breakpoint without touching the target (the CPU definition changed).
void ClearBreakTable();

// --- Queries --------------------------------------------------------------------------------------
uint32_t GetBreakAddress(int index);
bool IsHardBreakEntry(int index);
bool HasSoftBreakEntry();
bool GetHardBreakCondition(CTargetBreakHard::SParam& condition, int index);
int FindBreakByAddress(uint32_t address);
int FindOtherBreakByAddress(uint32_t address, int index);
bool IsBreakEnabled(int index);
bool IsHardBreakArmed(int index);
bool IsSoftBreakEnabled(int index);
// The user's wish as last set (may differ from IsBreakEnabled, see the table's notes).
bool IsBreakMarkedEnabled(int index);
int GetBreakChannelOrSlot(int index);
int FindHitHardBreak();
int FindEnabledSoftBreakAt(uint32_t address);
// Iteration in creation order; the entry just returned may be removed during the iteration.
int FirstBreakIndex();
int NextBreakIndex();
int GetBreakCount();

// --- Tests before enabling ------------------------------------------------------------------------
bool HasFreeBreakChannel(int core);
bool HasSoftBreakVacancy();
bool CanPlantSoftBreak(uint32_t address);
bool CanAssignNewHardBreak(int core, const CTargetBreakHard::SParam& condition);
bool CanArmHardBreak(int core, int index);
bool CanAssignChangedHardBreak(int core, int index, const CTargetBreakHard::SParam& condition);

// --- Arming and target state ----------------------------------------------------------------------
// Commits the last successful CanAssignNewHardBreak or CanArmHardBreak for this breakpoint.
void ArmHardBreak(int index);
void EnableSoftBreakEntry(int index);
void DisableBreakEntry(int index);
void MarkBreakEnabled(int index);
void SuspendSoftBreaks();
void ResumeSoftBreaks();
void ProgramAllBreaks();

// --- The channel search, open for tests -----------------------------------------------------------
// One row of an assignment: a channel and what sits on it (nothing for a free channel).
struct _SHardCorrespondence {
    int32_t channel = 0;
    int32_t breakIndex = -1;  // -1: a candidate not in the table yet, or a free channel
    bool hasCondition = false;
    // A copy for the search; arming programs each breakpoint from its own record, so a row stays
    // good when the table grows between the search and the arming.
    CTargetBreakHard::SParam condition;
    int32_t core = 0;  // the core whose channels the row may use (split channels only)
};
// Searches rows[0..count) for channels every row fits; true leaves the found channels in the rows.
bool AssignHardBreakChannels(_SHardCorrespondence* rows, int count);
// The rows of the last prepared search, and how many of them carry a breakpoint.
const _SHardCorrespondence* GetHardBreakAssignment(int& rowsInUse, int& rowCount);
