// The main window's toolbars and its layout in the profile: the window's
// placement and dock layout under its workspace section, with the floating panes and toolbars
// shown again as they were saved.

#include "shell/MainWindow.h"

#include "shell/ToolBars.h"
#include "shell/WindowLayout.h"

#include <QShowEvent>

namespace {

SFloatingFrameRecord FloatingFrameOf(const QWidget& frame, uint32_t controlId, int visible)
{
    const QRect rectangle = frame.geometry();
    SFloatingFrameRecord record;
    record.style = static_cast<uint32_t>(frame.windowFlags().toInt());
    record.left = rectangle.left();
    record.top = rectangle.top();
    record.right = rectangle.left() + rectangle.width();
    record.bottom = rectangle.top() + rectangle.height();
    record.visible = visible != 0 ? 1 : 0;
    record.paneId = controlId;
    return record;
}

// A floating frame from the stored layout: placed at its stored rectangle and kept hidden until
// the window shows its floating frames; the visibility it had is remembered.
template <class FloatingPane> void HoldFloatingFrame(FloatingPane& pane, const SDockLayout& layout)
{
    const SFloatingFrameRecord* record = layout.FindFrame(pane.ControlId());
    if (record && record->right > record->left && record->bottom > record->top)
        pane.setGeometry(record->left, record->top, record->right - record->left,
                         record->bottom - record->top);
    pane.SetSavedVisibility(record ? static_cast<int>(record->visible != 0)
                                   : static_cast<int>(!pane.isHidden()));
    pane.hide();
}

}  // namespace

bool IFrameApplication::ReloadWindowPlacement(CMainFrame& frame)
{
    frame.show();
    frame.ApplyFloatingPaneVisibility();
    return false;
}

void CMainFrame::CreateToolBars()
{
    const auto onCommand = [this](uint32_t command) { ExecuteUserCommand(command); };
    // File, Execution, View, then Master Control (hidden): one row at the top in this order.
    for (const SToolBarRow& row : ToolBarTable()) {
        CMFCToolBarEx* bar = row.toolBar == EToolBar::MasterControl
            ? new CMasterToolBar(m_cpu, this, onCommand)
            : new CMFCToolBarEx(row, this, onCommand);
        addToolBar(Qt::TopToolBarArea, bar);
        bar->setVisible(row.visibleAtCreation);
        m_toolBars[static_cast<size_t>(row.toolBar)] = bar;
    }
}

QToolBar* CMainFrame::ToolBar(int index) const { return m_toolBars[static_cast<size_t>(index)]; }

CMasterToolBar* CMainFrame::MasterToolBar() const
{
    return static_cast<CMasterToolBar*>(m_toolBars[static_cast<size_t>(EToolBar::MasterControl)]);
}

QDockWidget* CMainFrame::Dock(EPane pane) const { return m_docks[static_cast<int>(pane)]; }

SDockLayout CMainFrame::CaptureDockLayout() const
{
    SDockLayout layout;
    const QByteArray state = saveState(kDockLayoutVersion);
    layout.toolkitState.assign(state.begin(), state.end());
    // Until the floating frames were shown again, the visibility they were saved with holds.
    for (CDockablePaneEx* dock : m_docks)
        if (dock && dock->isFloating())
            layout.floatingFrames.push_back(
                FloatingFrameOf(*dock, dock->ControlId(),
                                m_floatingVisibilityPending ? dock->SavedVisibility() : !dock->isHidden()));
    for (CMFCToolBarEx* bar : m_toolBars)
        if (bar && bar->isFloating())
            layout.floatingFrames.push_back(
                FloatingFrameOf(*bar, bar->ControlId(),
                                m_floatingVisibilityPending ? bar->SavedVisibility() : !bar->isHidden()));
    // Master Control floats in a frame of its own; only one window's frame is on the screen at a
    // time, so its record says it is shown.
    if (const QWidget* frame = MasterToolBar()->FloatingFrame())
        layout.floatingFrames.push_back(FloatingFrameOf(*frame, MasterToolBar()->ControlId(), 1));
    return layout;
}

void CMainFrame::SaveWorkspace()
{
    m_layout.SaveDockLayout(CaptureDockLayout());
    m_layout.SaveFramePlacement(PlacementOfWindow(*this));
}

bool CMainFrame::LoadWorkspace()
{
    // Master Control is back in the window while the toolkit's layout is restored; a stored
    // floating frame is made again afterwards.
    MasterToolBar()->DockPane(false);
    SDockLayout layout;
    bool restored = m_layout.LoadDockLayout(&layout);
    if (restored) {
        const QByteArray state(reinterpret_cast<const char*>(layout.toolkitState.data()),
                               static_cast<qsizetype>(layout.toolkitState.size()));
        restored = restoreState(state, kDockLayoutVersion);
    }
    if (!restored) {
        // Nothing stored, or nothing usable: the first layout, and no frame records.
        layout = SDockLayout{};
        restoreState(m_firstLayout, kDockLayoutVersion);
    }
    for (CDockablePaneEx* dock : m_docks)
        if (dock && dock->isFloating())
            HoldFloatingFrame(*dock, layout);
    for (CMFCToolBarEx* bar : m_toolBars)
        if (bar && bar->isFloating())
            HoldFloatingFrame(*bar, layout);
    if (const SFloatingFrameRecord* record = layout.FindFrame(MasterToolBar()->ControlId());
        record && record->right > record->left && record->bottom > record->top)
        MasterToolBar()->FloatWithShow(
            QRect(record->left, record->top, record->right - record->left, record->bottom - record->top),
            false);
    // Master Control shows only in dual-core operation, which shows it itself.
    if (!IsToolBarMirroring())
        MasterToolBar()->hide();
    m_floatingVisibilityPending = true;
    if (isVisible())
        ApplyFloatingPaneVisibility();
    return restored;
}

void CMainFrame::ApplyFloatingPaneVisibility()
{
    m_floatingVisibilityPending = false;
    for (CDockablePaneEx* dock : m_docks)
        if (dock && dock->isFloating())
            dock->setVisible(dock->SavedVisibility() != 0);
    for (CMFCToolBarEx* bar : m_toolBars)
        if (bar && bar->isFloating())
            bar->setVisible(bar->SavedVisibility() != 0);
}

void CMainFrame::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_floatingVisibilityPending)
        ApplyFloatingPaneVisibility();
}
