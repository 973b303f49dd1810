#include "views/data/MemoryPanes.h"

#include "views/data/MemoryFillDialog.h"
#include "views/data/MemorySaveDialog.h"

CMemoryView* CreateMemoryPane(int viewIndex, QWidget* dock)
{
    auto* pane = new CMemoryView(dock);
    pane->SetViewIndex(viewIndex);
    return pane;
}

int RunMemoryFillCommand(QWidget* owner) { return RunMemoryFillDialog(owner); }
int RunLoadMemoryCommand(QWidget* owner) { return OpenMemorySaveDialog(EMemoryFileMode::Load, owner); }
int RunSaveMemoryCommand(QWidget* owner) { return OpenMemorySaveDialog(EMemoryFileMode::Save, owner); }
