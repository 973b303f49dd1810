#pragma once
// What a main window and the application need to put the memory views in place: the pane of each
// "Memory 1" to "Memory 8" dock, the services the panes and dialogs use (symbol picks, the last
// memory-image path), and the three commands that open the dialogs.

#include "views/data/MemoryView.h"
#include "views/data/core/MemoryDialogRules.h"

#include <string>

class QWidget;

// The pane of the dock of Memory viewIndex + 1 (viewIndex 0 to 7), created as the dock's widget;
// it is also the window's IFramePane for that slot.
CMemoryView* CreateMemoryPane(int viewIndex, QWidget* dock);

// "&Memory..." (32788): the Memory Fill / Memory Set dialog.
int RunMemoryFillCommand(QWidget* owner);
// "&Load Memory..." (33046) and "Save &Memory..." (33045).
int RunLoadMemoryCommand(QWidget* owner);
int RunSaveMemoryCommand(QWidget* owner);
