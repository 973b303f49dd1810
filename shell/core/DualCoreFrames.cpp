/*
 * Keeps one process-wide set of flags for CPU1's window and derives its close and show rules from
 * them, while the visible state lives in the profile as 1 or 0.
 */
#include "shell/core/DualCoreFrames.h"

namespace {

constexpr const char* kCpu1PlacementSection = "WindowPos1";
constexpr const char* kVisibleEntry = "Visible";

}  // namespace

SDualCoreFrameFlags& DualCoreFrameFlags()
{
    static SDualCoreFrameFlags flags;
    return flags;
}

// Assigns through the reference, so references already held stay valid and see the defaults.
void ResetDualCoreFrameFlags() { DualCoreFrameFlags() = SDualCoreFrameFlags{}; }

ECpu1Close Cpu1CloseAction()
{
    return DualCoreFrameFlags().cpu1Closing ? ECpu1Close::Destroy : ECpu1Close::Hide;
}

bool MayShowCpu1Frame() { return DualCoreFrameFlags().cpu1Placed; }

bool LoadCpu1Visible(const CProfileStore& profile)
{
    return profile.GetInt(kCpu1PlacementSection, kVisibleEntry, 0) != 0;
}

void SaveCpu1Visible(CProfileStore& profile, bool visible)
{
    profile.WriteInt(kCpu1PlacementSection, kVisibleEntry, visible ? 1 : 0);
}
