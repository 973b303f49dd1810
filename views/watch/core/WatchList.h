#pragma once
// What the Watch pane does with its rows, without a window: evaluating a watched name in the
// fixed look-up order, re-evaluating every watch in place, expanding a row, the rows' base, the
// list of watched names in the profile, and the rules that enable editing.
//
// A watch is a variable name (optionally scope-qualified, or "this"); it is looked up as the
// variable visible at the selected frame's line and declared before it, then as a global
// variable, then as a variable of the frame declared after the line. A name always makes a row;
// when nothing is found its Value column says why. Target reads raise CError to the caller, who
// holds the probe link.

#include "debuginfo/VariableMediator.h"
#include "views/watch/core/WatchItems.h"

#include <string>
#include <vector>

// Evaluates the name into the row current (updated in place), or into a new top-level row when
// current is null; the row, which always exists afterwards.
HWatchItem EvaluateWatch(IWatchTree& tree, HWatchItem current, const char* name, bool hexadecimal,
                         GlobalAddressLookup lookupGlobal);

// The top-level rows of the tree, first to last.
std::vector<HWatchItem> TopLevelWatches(IWatchTree& tree, HWatchItem first);

// Every top-level row evaluated again by its name, in its own base; expanded children follow.
void ReevaluateWatches(IWatchTree& tree, HWatchItem firstTopLevel, GlobalAddressLookup lookupGlobal);

// The children of a row reported below it (new ones inserted, existing ones updated), from the
// context saved when the row was reported as an aggregate. Nothing happens to a row whose value
// is not valid.
void ReportWatchChildren(IWatchTree& tree, HWatchItem item);

// A row opened while the core is not stopped keeps the window of its array where it was.
void KeepArrayWindow(_CWatchItem& row);
// A row closed: the next expansion of a large array asks for the first index again.
void ForgetArrayWindow(_CWatchItem& row);

// The row and all its descendants in that base (depth first).
void SetWatchBase(IWatchTree& tree, HWatchItem item, bool hexadecimal);

// The profile section of the watched names of a core: "WatchItem0", "WatchItem1".
std::string WatchItemSection(int core);
// Replaces the section with values "0", "1", ... holding the names in order (no section for no
// names).
void SaveWatchNames(int core, const std::vector<std::string>& names);
// The values "0", "1", ... up to the first missing or empty one.
std::vector<std::string> LoadWatchNames(int core);
