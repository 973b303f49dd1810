#pragma once
// A message relayed to one pane as the main window relays it: the change notices reach the pane's
// refresh entry under one refresh (its failure shown through the installed pane link), the rest
// its message handler.

#include "shell/core/FramePanes.h"

inline intptr_t RelayToPane(IFramePane* pane, const SMessage& message)
{
    CFramePanes panes;
    panes.SetCodeView(pane);
    return panes.SendToPanes(message);
}
