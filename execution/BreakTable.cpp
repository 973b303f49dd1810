// The breakpoint table and the assignment of hard breaks to channels.

#include "execution/BreakTable.h"

#include "execution/HardBreak.h"
#include "execution/SoftBreak.h"
#include "foundation/Containers.h"
#include "probe/CpuDefinition.h"

#include <algorithm>
#include <utility>
#include <vector>

using SParam = CTargetBreakHard::SParam;

namespace {

// Keeps the user's wish and the target's state side by side: enabled is the wish, while a hard
// breakpoint counts as armed when channelOrSlot is not negative. The two may differ, for example
// after SetHardBreakEntry, which gives up the channel and leaves enabled as it was.
struct _SBreak {
    int32_t hardParameter = -1;  // pool index of the condition, -1 for a soft breakpoint
    int32_t channelOrSlot = -1;  // hard: the armed channel or -1; soft: the slot
    uint32_t address = 0;
    uint32_t enabled = 0;
};

using _CTargetBreakList = TCLinkList<_SBreak, 4>;

// After ResetRows the channel numbers are only swapped between rows, so the rows together hold
// each channel exactly once. The first rowsInUse rows carry breakpoints; the rest stand for free
// channels.
struct _CPermutation {
    TCArrayList<_SHardCorrespondence, 16> rows;
    int32_t rowsInUse = 0;
};

_CTargetBreakList Breaks;
// Each hard entry owns one element here through hardParameter and has to remove it when it turns
// soft or is deleted.
TCLinkList<SParam, 4> Parameters;
// Carries the result of a search to the arming: the CanAssign and CanArm tests fill it and
// ArmHardBreak reads it, so no other search may run in between.
_CPermutation Permutation;
// Creation order for the table's own walks, so that they never disturb the list's cursor, which
// belongs to the caller's FirstBreakIndex/NextBreakIndex iteration.
std::vector<int32_t> CreationOrder;

_SBreak& Entry(int index) { return Breaks.GetAt(index); }
bool IsHard(const _SBreak& entry) { return entry.hardParameter >= 0; }
// The kind is tested first because a soft breakpoint also keeps a number in channelOrSlot, its
// slot.
bool IsArmed(const _SBreak& entry) { return IsHard(entry) && entry.channelOrSlot >= 0; }

// CreationOrder has to hold the same indices as Breaks, since the searches and sweeps below walk
// it instead of the list.
int AppendEntry(const _SBreak& entry)
{
    CreationOrder.reserve(CreationOrder.size() + 1);  // the only step that may fail comes first
    const int index = Breaks.Append(entry);
    CreationOrder.push_back(index);
    return index;
}

// Setting the channel to -1 makes a second call harmless and lets IsBreakEnabled answer false.
// Soft and unarmed entries pass through unchanged, and the enabled wish is left to the caller.
void ReleaseArmedChannel(_SBreak& entry)
{
    if (IsArmed(entry)) {
        ReleaseChannel(entry.channelOrSlot);
        entry.channelOrSlot = -1;
    }
}

// The core whose channels a breakpoint armed on this channel belongs to.
int CoreOfChannel(int channel)
{
    // RowFits looks at a row's core only with split channels, so 0 serves for every breakpoint in
    // the other modes.
    if (DualCoreMode != EDualCoreMode::SplitChannels)
        return 0;
    int first, end;
    GetCoreChannelRange(1, first, end);
    return channel >= first && channel < end ? 1 : 0;
}

bool RowFits(const _SHardCorrespondence& row)
{
    if (!row.hasCondition)
        return true;
    // Split channels: a breakpoint stays within its core's half.
    if (DualCoreMode == EDualCoreMode::SplitChannels) {
        int first, end;
        GetCoreChannelRange(row.core, first, end);
        if (row.channel < first || row.channel >= end)
            return false;
    }
    return CanChannelHold(row.channel, row.condition);
}

void ExchangeChannels(_SHardCorrespondence& a, _SHardCorrespondence& b) { std::swap(a.channel, b.channel); }

// Null means that the number belongs to no row, which after ResetRows is a channel outside 0 to
// count - 1.
_SHardCorrespondence* FindRowOfChannel(int channel)
{
    for (_SHardCorrespondence& row : Permutation.rows)
        if (row.channel == channel)
            return &row;
    return nullptr;
}

// Every channel its own row, nothing on any.
void ResetRows()
{
    const int count = GetBreakChannelCount();
    if (Permutation.rows.GetCapacity() < count)
        Permutation.rows.SetCapacity(count);
    Permutation.rows.Clear();
    for (int i = 0; i < count; ++i) {
        _SHardCorrespondence row;
        row.channel = i;
        Permutation.rows.Add(row);
    }
    Permutation.rowsInUse = 0;
}

// Puts every armed breakpoint (but skipIndex) into the rows from row n on, each on the channel it
// has now; changedIndex carries the changed condition. False when there are more than channels.
bool CollectArmedEntries(int n, int skipIndex, int changedIndex, const SParam* changed, int changedCore)
{
    const int count = Permutation.rows.GetCount();
    for (const int index : CreationOrder) {
        const _SBreak& entry = Entry(index);
        if (index == skipIndex || !IsArmed(entry))
            continue;
        // With two channels, a candidate in row 0 and two armed breakpoints, the first takes row 1
        // and the second finds n = 2, so the search ends before any channel is tried.
        if (n >= count)
            return false;
        _SHardCorrespondence& row = Permutation.rows[n];
        row.breakIndex = index;
        row.hasCondition = true;
        const bool isChanged = index == changedIndex;
        row.condition = isChanged ? *changed : Parameters.GetAt(entry.hardParameter);
        row.core = isChanged ? changedCore : CoreOfChannel(entry.channelOrSlot);
        _SHardCorrespondence* holder = FindRowOfChannel(entry.channelOrSlot);
        // Swapping keeps every channel in exactly one row. If the candidate in row 0 was proposed
        // channel 2 and this breakpoint is armed on 2, this row takes 2 and the candidate gets the
        // number this row had. The search thus starts from the present layout and tends to leave
        // armed breakpoints in place.
        ExchangeChannels(holder ? *holder : Permutation.rows[0], row);
        ++n;
    }
    Permutation.rowsInUse = n;
    return true;
}

// The candidate goes into row 0, where ArmHardBreak expects it, and the armed breakpoints follow
// from row 1. A candidateIndex of -1 stands for a condition that is not in the table yet.
bool SearchWithCandidate(int core, const SParam& condition, int candidateIndex)
{
    ResetRows();
    if (Permutation.rows.GetCount() == 0)
        return false;
    _SHardCorrespondence& candidate = Permutation.rows[0];
    candidate.breakIndex = candidateIndex;
    candidate.hasCondition = true;
    candidate.condition = condition;
    candidate.core = core;
    const int proposed = FindChannelForCondition(core, condition);
    // Only a starting point: the search below may still move the candidate elsewhere. The proposed
    // number must be one of the rows' channels, as the result is dereferenced unchecked.
    if (proposed >= 0)
        ExchangeChannels(*FindRowOfChannel(proposed), candidate);
    // Passing the candidate as skipIndex keeps a breakpoint that is already armed from taking a
    // second row when it is armed again.
    if (!CollectArmedEntries(1, candidateIndex, -1, nullptr, 0))
        return false;
    return AssignHardBreakChannels(Permutation.rows.begin(), Permutation.rows.GetCount());
}

}  // namespace

// --- Entries --------------------------------------------------------------------------------------

int AddHardBreakEntry(const SParam& condition)
{
    const int parameter = Parameters.Append(condition);
    try {
        // The entry starts unarmed and not enabled; a search and ArmHardBreak give it a channel.
        return AppendEntry(_SBreak{parameter, -1, condition.address, 0});
    } catch (...) {
        // Without an entry nothing would own the condition, so it is taken out of the pool again.
        Parameters.Remove(parameter);
        throw;
    }
}

int AddSoftBreakEntry(uint32_t address)
{
    const int slot = AllocateSoftBreakSlot(address);
    // Brings the slot in line with the enabled value of 0 in the new entry.
    DisableSoftBreakSlot(slot);
    return AppendEntry(_SBreak{-1, slot, address, 0});
}

void SetHardBreakEntry(int index, const SParam& condition)
{
    _SBreak& entry = Entry(index);
    if (IsHard(entry)) {
        Parameters.GetAt(entry.hardParameter) = condition;
        ReleaseArmedChannel(entry);
    } else {
        // The condition is stored before the slot is freed, so if the append throws, the entry is
        // still a complete soft breakpoint.
        const int parameter = Parameters.Append(condition);
        FreeSoftBreakSlot(entry.channelOrSlot);
        entry.hardParameter = parameter;
        entry.channelOrSlot = -1;
    }
    entry.address = condition.address;
}

void SetSoftBreakEntry(int index, uint32_t address)
{
    _SBreak& entry = Entry(index);
    if (IsHard(entry)) {
        // The slot is obtained before the channel and the condition are given up, so a failure
        // here leaves the hard breakpoint as it was.
        const int slot = AllocateSoftBreakSlot(address);
        ReleaseArmedChannel(entry);
        Parameters.Remove(entry.hardParameter);
        entry.hardParameter = -1;
        entry.channelOrSlot = slot;
    } else {
        MoveSoftBreakSlot(entry.channelOrSlot, address);
    }
    entry.address = address;
}

void RemoveBreakEntry(int index)
{
    _SBreak& entry = Entry(index);
    if (IsHard(entry)) {
        ReleaseArmedChannel(entry);
        Parameters.Remove(entry.hardParameter);
    } else {
        FreeSoftBreakSlot(entry.channelOrSlot);
    }
    Breaks.Remove(index);
    // Keeps the order free of an index that Entry could no longer look up.
    CreationOrder.erase(std::find(CreationOrder.begin(), CreationOrder.end(), index));
}

void DeleteAllBreakEntries()
{
    for (const int index : CreationOrder) {
        _SBreak& entry = Entry(index);
        if (IsHard(entry))
            ReleaseArmedChannel(entry);
        else
            FreeSoftBreakSlot(entry.channelOrSlot);
    }
    Breaks.Clear();
    Parameters.Clear();
    CreationOrder.clear();
}

// Unlike DeleteAllBreakEntries this releases no channel. The rows go as well, because they were
// built for the earlier channel count; the next search rebuilds them.
void ClearBreakTable()
{
    ClearSoftBreaks();
    Breaks.Clear();
    Parameters.Clear();
    CreationOrder.clear();
    Permutation.rows.Clear();
    Permutation.rowsInUse = 0;
}

// --- Queries --------------------------------------------------------------------------------------

uint32_t GetBreakAddress(int index) { return Entry(index).address; }
bool IsHardBreakEntry(int index) { return IsHard(Entry(index)); }

bool HasSoftBreakEntry()
{
    return std::any_of(CreationOrder.begin(), CreationOrder.end(),
                       [](int index) { return !IsHard(Entry(index)); });
}

bool GetHardBreakCondition(SParam& condition, int index)
{
    const _SBreak& entry = Entry(index);
    if (!IsHard(entry))
        return false;
    condition = Parameters.GetAt(entry.hardParameter);
    return true;
}

// The excluded index -1 matches no entry. When several breakpoints share an address, the one
// created first is returned.
int FindBreakByAddress(uint32_t address) { return FindOtherBreakByAddress(address, -1); }

int FindOtherBreakByAddress(uint32_t address, int index)
{
    for (const int other : CreationOrder)
        if (other != index && Entry(other).address == address)
            return other;
    return -1;
}

// Answers from the present channel or slot state, not from the enabled wish; IsBreakMarkedEnabled
// gives the wish.
bool IsBreakEnabled(int index)
{
    const _SBreak& entry = Entry(index);
    return IsHard(entry) ? entry.channelOrSlot >= 0 : IsSoftBreakSlotEnabled(entry.channelOrSlot);
}

bool IsHardBreakArmed(int index) { return IsArmed(Entry(index)); }
// Meant for soft breakpoints: on a hard one channelOrSlot is a channel number, not a slot.
bool IsSoftBreakEnabled(int index) { return IsSoftBreakSlotEnabled(Entry(index).channelOrSlot); }
bool IsBreakMarkedEnabled(int index) { return Entry(index).enabled != 0; }
int GetBreakChannelOrSlot(int index) { return Entry(index).channelOrSlot; }

int FindHitHardBreak()
{
    const int channel = FindHitChannel();
    // A result at or past the channel count means that no channel was hit.
    if (channel >= GetBreakChannelCount())
        return -1;
    for (const int index : CreationOrder) {
        const _SBreak& entry = Entry(index);
        if (IsArmed(entry) && entry.channelOrSlot == channel)
            return index;
    }
    return -1;
}

int FindEnabledSoftBreakAt(uint32_t address)
{
    const int slot = FindEnabledSoftBreakSlot(address);
    if (slot >= GetSoftBreakSlotCount())
        return -1;
    for (const int index : CreationOrder) {
        const _SBreak& entry = Entry(index);
        if (!IsHard(entry) && entry.channelOrSlot == slot)
            return index;
    }
    return -1;
}

// Uses the list's single cursor, so two such iterations cannot be nested.
int FirstBreakIndex() { return Breaks.First(); }
int NextBreakIndex() { return Breaks.Next(); }
int GetBreakCount() { return Breaks.GetCount(); }

// --- Tests before enabling ------------------------------------------------------------------------

bool HasFreeBreakChannel(int core) { return FindFreeBreakChannel(core) != -1; }
bool HasSoftBreakVacancy() { return CanEnableAnotherSoftBreak(); }
bool CanPlantSoftBreak(uint32_t address) { return CanWriteBreakAt(address); }

bool CanAssignNewHardBreak(int core, const SParam& condition)
{
    return SearchWithCandidate(core, condition, -1);
}

bool CanArmHardBreak(int core, int index)
{
    const _SBreak& entry = Entry(index);
    if (!IsHard(entry))
        return false;
    return SearchWithCandidate(core, Parameters.GetAt(entry.hardParameter), index);
}

// An unarmed breakpoint holds no channel and is tested like a new one. An armed one stays among
// the others with its new condition, so row 0 is the oldest armed breakpoint, not necessarily this
// one. ArmHardBreak therefore needs a fresh CanArmHardBreak after this test.
bool CanAssignChangedHardBreak(int core, int index, const SParam& condition)
{
    if (!IsArmed(Entry(index)))
        return CanAssignNewHardBreak(core, condition);
    ResetRows();
    if (!CollectArmedEntries(0, -1, index, &condition, core))
        return false;
    return AssignHardBreakChannels(Permutation.rows.begin(), Permutation.rows.GetCount());
}

// --- Arming and target state ----------------------------------------------------------------------

void ArmHardBreak(int index)
{
    // Each breakpoint is programmed from its own record: the caller may have completed the
    // candidate's condition (its address) after the search.
    _SBreak& entry = Entry(index);
    const _SHardCorrespondence& candidate = Permutation.rows[0];
    // Remembered because a breakpoint armed again may leave this channel.
    const int previous = entry.channelOrSlot;
    AssignChannelCondition(candidate.channel, Parameters.GetAt(entry.hardParameter));
    entry.channelOrSlot = candidate.channel;
    for (int i = 1; i < Permutation.rowsInUse; ++i) {
        const _SHardCorrespondence& row = Permutation.rows[i];
        _SBreak& moved = Entry(row.breakIndex);
        // Breakpoints that kept their channel are not programmed again.
        if (row.channel != moved.channelOrSlot) {
            AssignChannelCondition(row.channel, Parameters.GetAt(moved.hardParameter));
            moved.channelOrSlot = row.channel;
        }
    }
    // Re-arming a breakpoint that was armed elsewhere leaves its old channel to no one.
    if (previous >= 0 && previous != candidate.channel) {
        // The old channel may have gone to a moved breakpoint just programmed above; releasing it
        // then would switch that one off.
        bool taken = false;
        for (int i = 0; i < Permutation.rowsInUse; ++i)
            taken = taken || Permutation.rows[i].channel == previous;
        if (!taken)
            ReleaseChannel(previous);
    }
    FlushBreakChannels();
    entry.enabled = 1;
}

void EnableSoftBreakEntry(int index)
{
    _SBreak& entry = Entry(index);
    EnableSoftBreakSlot(entry.channelOrSlot);
    entry.enabled = 1;
}

// Clears the wish too, unlike SuspendSoftBreaks.
void DisableBreakEntry(int index)
{
    _SBreak& entry = Entry(index);
    if (IsHard(entry))
        ReleaseArmedChannel(entry);
    else
        DisableSoftBreakSlot(entry.channelOrSlot);
    entry.enabled = 0;
}

// Records the wish alone; neither channel nor slot is touched.
void MarkBreakEnabled(int index) { Entry(index).enabled = 1; }

// Leaves each entry's enabled wish alone, which is what ResumeSoftBreaks uses to decide what comes
// back.
void SuspendSoftBreaks()
{
    for (const int index : CreationOrder)
        if (!IsHard(Entry(index)))
            DisableSoftBreakSlot(Entry(index).channelOrSlot);
}

void ResumeSoftBreaks()
{
    for (const int index : CreationOrder) {
        const _SBreak& entry = Entry(index);
        if (!IsHard(entry))
            ReenableSoftBreakSlot(entry.channelOrSlot, entry.enabled != 0);
    }
}

void ProgramAllBreaks()
{
    for (const int index : CreationOrder) {
        const _SBreak& entry = Entry(index);
        // Soft slots are passed their wish, while hard breakpoints are programmed only if armed;
        // an enabled wish without a channel does nothing here.
        if (!IsHard(entry)) {
            if (DualCoreMode != EDualCoreMode::SingleCore)
                ReprogramSoftBreakSlotDual(entry.channelOrSlot, entry.enabled != 0);
            else
                ReenableSoftBreakSlot(entry.channelOrSlot, entry.enabled != 0);
        } else if (IsArmed(entry)) {
            const SParam& condition = Parameters.GetAt(entry.hardParameter);
            if (DualCoreMode != EDualCoreMode::SingleCore)
                AssignChannelConditionAndFlush(entry.channelOrSlot, condition);
            else
                AssignChannelDisabled(entry.channelOrSlot, condition);
        }
    }
}

// --- The channel search ---------------------------------------------------------------------------

bool AssignHardBreakChannels(_SHardCorrespondence* rows, int count)
{
    if (count <= 0)
        return true;
    // Rows without a breakpoint fit anywhere: when only such rows are left, they fit as they are.
    if (std::none_of(rows, rows + count, [](const _SHardCorrespondence& row) { return row.hasCondition; }))
        return true;
    if (count == 1)
        return RowFits(rows[0]);
    // Tries the present channel first and, if it fits, settles the remaining rows by recursion.
    if (RowFits(rows[0]) && AssignHardBreakChannels(rows + 1, count - 1))
        return true;
    for (int i = 1; i < count; ++i) {
        // Swaps only channels, so each row keeps its breakpoint. With channels 0, 1, 2 and a first
        // row that fits only 2, i = 1 gives 1, 0, 2 and fails, is undone, and i = 2 gives 2, 1, 0;
        // the other rows then share 1 and 0.
        ExchangeChannels(rows[0], rows[i]);
        if (RowFits(rows[0]) && AssignHardBreakChannels(rows + 1, count - 1))
            return true;
        // Undoes the trial, so the next one starts from the same order and a false result leaves
        // the rows as they came in.
        ExchangeChannels(rows[0], rows[i]);
    }
    return false;
}

// The pointer leads into the shared rows and describes the last search only until the next one or
// ClearBreakTable.
const _SHardCorrespondence* GetHardBreakAssignment(int& rowsInUse, int& rowCount)
{
    rowsInUse = Permutation.rowsInUse;
    rowCount = Permutation.rows.GetCount();
    return Permutation.rows.begin();
}
