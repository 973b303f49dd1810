#pragma once
// The breakpoints of a session file. A session is loaded whatever the target is doing; its
// breakpoints can only be set on a stopped target, so when the current core is not stopped at load
// time the "BreakInfo" section is kept aside and its breakpoints are made once the target stops
// (RestorePendingSessionBreakpoints, which the breakpoint pane calls after each stop and target
// refresh). A session saved meanwhile stores the kept breakpoints, not the old table.
//
// User-interface thread only.

// On UWM_SESSION_LOADED: the breakpoints of the profile's "BreakInfo" section replace the table
// when the current core is stopped; otherwise they wait for the next stop. Every main window is
// told that all breakpoints changed.
void LoadBreakpointsFromSession();
// On UWM_SESSION_SAVING: the table (or the breakpoints still waiting) into "BreakInfo".
void SaveBreakpointsToSession();

bool HasPendingSessionBreakpoints();
// Makes the waiting breakpoints when the current core is stopped; true when it did.
bool RestorePendingSessionBreakpoints();
// Forgets the waiting breakpoints (tests).
void DropPendingSessionBreakpoints();
