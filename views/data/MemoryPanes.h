#pragma once
// What a main window and the application need to put the memory views in place: the pane of each
// "Memory 1" to "Memory 8" dock, the services the panes and dialogs use (symbol picks, the last
// memory-image path), and the three commands that open the dialogs.

#include "views/data/MemoryView.h"
#include "views/data/core/MemoryDialogRules.h"

#include <QObject>
#include <QSize>

#include <optional>
#include <string>

class QDockWidget;
class QWidget;

// The pane of the dock of Memory viewIndex + 1 (viewIndex 0 to 7), created as the dock's widget;
// it is also the window's IFramePane for that slot.
CMemoryView* CreateMemoryPane(int viewIndex, QWidget* dock);

// The window's IFramePane for a memory dock whose pane is made when the dock first shows (most of
// them stay hidden for a whole session). Until then the dock holds a stand-in of the pane's
// minimum size, and the slot keeps what a pane keeps of the window's messages: its core, the
// session's stored bar settings (read when the session loads) and whether the target runs. A stop
// or a refresh notice passes it by (a made pane reads the target itself); a pick, an edit or the
// session's saving makes the pane first. The pane then takes the messages in its place.
class CMemoryPaneSlot : public QObject, public IFramePane {
public:
    CMemoryPaneSlot(int viewIndex, QDockWidget* dock, QSize minimumSize);

    // The pane, made now if it was not yet: its core, font and session settings given, the bar
    // disabled while the target runs.
    CMemoryView* Make();
    // Null until made.
    CMemoryView* View() const { return m_view; }

    intptr_t OnPaneMessage(const SMessage& message) override;
    void OnTargetRunning() override;
    void Refresh(const CPaneRefresh& refresh) override;
    void OnBreakChanged(int breakIndex, int change) override;
    void OnCallFrameChanged() override;

private:
    int m_viewIndex;
    QDockWidget* m_dock;
    CMemoryView* m_view = nullptr;
    std::optional<uintptr_t> m_cpu;
    std::optional<std::string> m_sessionParam;
    bool m_running = false;
};

// "&Memory..." (32788): the Memory Fill / Memory Set dialog.
int RunMemoryFillCommand(QWidget* owner);
// "&Load Memory..." (33046) and "Save &Memory..." (33045).
int RunLoadMemoryCommand(QWidget* owner);
int RunSaveMemoryCommand(QWidget* owner);
