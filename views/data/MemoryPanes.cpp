/*
 * Delays building a memory pane until its dock is first shown or a message needs it. Until then
 * the slot records the core, the session settings and the running state, and Make replays them
 * into the new pane. From then on messages are passed straight to the pane.
 */
#include "views/data/MemoryPanes.h"

#include "views/data/MemoryFillDialog.h"
#include "views/data/MemorySaveDialog.h"

#include "execution/TargetState.h"
#include "foundation/AppMessages.h"
#include "shell/core/ProfileStore.h"

#include <QDockWidget>

CMemoryView* CreateMemoryPane(int viewIndex, QWidget* dock)
{
    auto* pane = new CMemoryView(dock);
    pane->SetViewIndex(viewIndex);
    return pane;
}

CMemoryPaneSlot::CMemoryPaneSlot(int viewIndex, QDockWidget* dock, QSize minimumSize)
    : QObject(dock),
      m_viewIndex(viewIndex),
      m_dock(dock)
{
    // The stand-in keeps the dock's layout as the pane would.
    auto* standIn = new QWidget(dock);
    standIn->setMinimumSize(minimumSize);
    dock->setWidget(standIn);
    connect(dock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible)
            Make();
    });
}

// Safe to call repeatedly: once the pane exists it is simply returned, and the stored values are
// not applied again.
CMemoryView* CMemoryPaneSlot::Make()
{
    if (m_view)
        return m_view;
    m_view = CreateMemoryPane(m_viewIndex, m_dock);
    // The core is given before the settings are loaded and the session value is applied. With no
    // core message received, the pane keeps its own default.
    if (m_cpu)
        m_view->OnPaneMessage(SMessage{UWM_SET_CPU, *m_cpu, 0, {}});
    m_view->OnPaneMessage(SMessage{UWM_LOAD_SETTINGS, 0, 0, {}});
    QWidget* standIn = m_dock->widget();
    m_dock->setWidget(m_view);
    delete standIn;
    if (m_sessionParam)
        m_view->ApplySessionParam(*m_sessionParam);
    if (m_running)
        m_view->OnTargetRunning();
    return m_view;
}

intptr_t CMemoryPaneSlot::OnPaneMessage(const SMessage& message)
{
    if (m_view)
        return m_view->OnPaneMessage(message);
    switch (message.message) {
    case UWM_SET_CPU: m_cpu = message.wParam; return 0;
    case UWM_SESSION_LOADED:
        // Read now: the core and the profile are the session's at this moment.
        m_sessionParam =
            GetProfile().GetString(MemoryParamSection(GetCurrentCore()), MemoryParamEntry(m_viewIndex));
        return 0;
    // These messages need a real pane, so it is made even if its dock was never shown, and then
    // handles the message itself.
    case UWM_SESSION_SAVING:
    case UWM_SYMBOL_PICKED:
    case UWM_VALUE_EDITED: return Make()->OnPaneMessage(message);
    default:
        // The font is read when the pane is made, and an unmade pane has no font of its own to
        // save.
        return 0;
    }
}

void CMemoryPaneSlot::OnTargetRunning()
{
    m_running = true;
    if (m_view)
        m_view->OnTargetRunning();
}

void CMemoryPaneSlot::Refresh(const CPaneRefresh& refresh)
{
    // Only a stop clears the flag; a refresh for another reason leaves a pane made later in the
    // running state.
    if (refresh.Reason() == ERefreshReason::Stopped)
        m_running = false;
    if (m_view)
        m_view->Refresh(refresh);
}

void CMemoryPaneSlot::OnBreakChanged(int breakIndex, int change)
{
    if (m_view)
        m_view->OnBreakChanged(breakIndex, change);
}

void CMemoryPaneSlot::OnCallFrameChanged()
{
    if (m_view)
        m_view->OnCallFrameChanged();
}

int RunMemoryFillCommand(QWidget* owner) { return RunMemoryFillDialog(owner); }
int RunLoadMemoryCommand(QWidget* owner) { return OpenMemorySaveDialog(EMemoryFileMode::Load, owner); }
int RunSaveMemoryCommand(QWidget* owner) { return OpenMemorySaveDialog(EMemoryFileMode::Save, owner); }
