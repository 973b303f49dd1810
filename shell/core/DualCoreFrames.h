#pragma once
// The state the two main windows of a dual-core target share, and the rules built on it: when
// CPU1's window may be shown, whether its close box closes or only hides it, and whether it
// comes up visible. Toolkit-free; the windows consult it. User-interface thread only.

#include "shell/core/ProfileStore.h"

struct SDualCoreFrameFlags {
    // Set when the program itself closes CPU1's window; cleared when that window is created.
    bool cpu1Closing = false;
    // Set once CPU1's window has been placed beside CPU0's; cleared when it is created and at
    // the start of its session load. While clear, CPU1's window is neither shown nor raised.
    bool cpu1Placed = false;
};

SDualCoreFrameFlags& DualCoreFrameFlags();
void ResetDualCoreFrameFlags();

// A close of CPU1's window destroys it (the program closes it) or only hides it (the user's
// close box).
enum class ECpu1Close { Destroy, Hide };
ECpu1Close Cpu1CloseAction();
// A request to show CPU1's window goes through only once the window was placed.
bool MayShowCpu1Frame();

// Whether CPU1's window was visible when it was last closed or its session saved ("Visible" in
// "WindowPos1"; 0 when nothing is stored).
bool LoadCpu1Visible(const CProfileStore& profile);
void SaveCpu1Visible(CProfileStore& profile, bool visible);
