/*
 * Moves breakpoints between the session profile and the breakpoint table, holding them in Pending
 * while the current core is not stopped. A load either fills the table at once or snapshots the
 * section; a later restore writes that snapshot into the profile, loads it and puts the profile
 * back as it was. While Pending is set, a save writes the snapshot instead of the table.
 */
#include "views/breaks/core/SessionBreaks.h"

#include "execution/BreakCommands.h"
#include "execution/TargetState.h"
#include "shell/core/FrameFacade.h"
#include "shell/core/ProfileStore.h"

#include <optional>

namespace {

// The "BreakInfo" values of a session loaded while the target was not stopped.
std::optional<SProfileKey> Pending;

void WriteSection(const SProfileKey& section)
{
    CProfileStore& profile = GetProfile();
    // Deleting first makes this a replacement: values missing from the given section do not
    // survive from the old one.
    profile.DeleteSection(kBreakInfoSection);
    for (const SProfileValue& value : section.values) {
        const std::vector<uint8_t>& data = value.data;
        if (value.type == PROFILE_TYPE_STRING) {
            std::string text(data.begin(), data.end());
            // Stored string data may include its terminator; the bytes 'a', 'b', 0 are written
            // back as "ab".
            if (const size_t end = text.find('\0'); end != std::string::npos)
                text.resize(end);
            profile.WriteString(kBreakInfoSection, value.name, text);
        } else if (value.type == PROFILE_TYPE_DWORD && data.size() == 4) {
            // Lowest byte first: 34 12 00 00 becomes 0x1234. Widening each byte before the shift
            // keeps the top one out of a signed int's sign bit.
            profile.WriteInt(kBreakInfoSection, value.name,
                             uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                                 uint32_t(data[3]) << 24);
        } else {
            // Also takes a DWORD whose data is not four bytes long, keeping its bytes as they are.
            profile.WriteBinary(kBreakInfoSection, value.name, data.data(), data.size());
        }
    }
}

void LoadNow()
{
    LoadBreakInfo();
    NotifyBreakChangedAllFrames(-1, BREAK_NOTIFY_CHANGED);
}

}  // namespace

void LoadBreakpointsFromSession()
{
    Pending.reset();
    if (IsCurrentCoreStopped()) {
        LoadNow();
        return;
    }
    const SProfileKey root = GetProfile().Snapshot();
    const SProfileKey* section = root.FindSubKey(kBreakInfoSection);
    // A session without the section still leaves an empty key waiting, which differs from no
    // value: the restore then loads from an empty section.
    Pending = section ? *section : SProfileKey{};
}

void SaveBreakpointsToSession()
{
    if (Pending)
        WriteSection(*Pending);
    else
        SaveBreakInfo();
}

bool HasPendingSessionBreakpoints() { return Pending.has_value(); }

bool RestorePendingSessionBreakpoints()
{
    if (!Pending || !IsCurrentCoreStopped())
        return false;
    const SProfileKey section = std::move(*Pending);
    // Emptied before LoadNow notifies the frames, so a restore called from a notice finds nothing
    // waiting and does not start again.
    Pending.reset();
    // LoadBreakInfo reads the profile, which may have been emptied by a save since the load.
    const SProfileKey current = GetProfile().Snapshot();
    const SProfileKey* before = current.FindSubKey(kBreakInfoSection);
    const std::optional<SProfileKey> kept = before ? std::optional<SProfileKey>(*before) : std::nullopt;
    WriteSection(section);
    LoadNow();
    // Undoes the temporary write, including the case where the section did not exist before.
    if (kept)
        WriteSection(*kept);
    else
        GetProfile().DeleteSection(kBreakInfoSection);
    return true;
}

void DropPendingSessionBreakpoints() { Pending.reset(); }
