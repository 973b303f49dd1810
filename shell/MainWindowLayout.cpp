// The main window's toolbars and its layout in the profile: the window's
// placement and dock layout under its workspace section, with the floating panes and toolbars
// shown again as they were saved.
//
// The dock layout is described in the window's own terms (areas, tab groups, order, sizes) and
// rebuilt with the toolkit's docking calls from values that were range-checked when read; the
// toolkit's own state reader never sees stored bytes, so a damaged or crafted settings or session
// file can at worst give the first layout.

#include "shell/MainWindow.h"

#include "shell/ToolBars.h"
#include "shell/WindowLayout.h"
#include "shell/controls/ScreenPlace.h"
#include "shell/core/DockLayoutPlan.h"

#include <QShowEvent>
#include <QTabBar>

#include <algorithm>
#include <map>
#include <optional>

namespace {

uint32_t AreaOf(Qt::DockWidgetArea area)
{
    switch (area) {
    case Qt::LeftDockWidgetArea: return kDockAreaLeft;
    case Qt::RightDockWidgetArea: return kDockAreaRight;
    case Qt::TopDockWidgetArea: return kDockAreaTop;
    default: return kDockAreaBottom;
    }
}

uint32_t AreaOf(Qt::ToolBarArea area)
{
    switch (area) {
    case Qt::LeftToolBarArea: return kDockAreaLeft;
    case Qt::RightToolBarArea: return kDockAreaRight;
    case Qt::BottomToolBarArea: return kDockAreaBottom;
    default: return kDockAreaTop;
    }
}

Qt::DockWidgetArea DockAreaOf(uint32_t area)
{
    static const Qt::DockWidgetArea kAreas[4] = {Qt::LeftDockWidgetArea, Qt::RightDockWidgetArea,
                                                 Qt::TopDockWidgetArea, Qt::BottomDockWidgetArea};
    return kAreas[std::min<uint32_t>(area, kDockAreaBottom)];
}

Qt::ToolBarArea ToolBarAreaOf(uint32_t area)
{
    static const Qt::ToolBarArea kAreas[4] = {Qt::LeftToolBarArea, Qt::RightToolBarArea, Qt::TopToolBarArea,
                                              Qt::BottomToolBarArea};
    return kAreas[std::min<uint32_t>(area, kDockAreaBottom)];
}

// Left and right areas stack their groups from the top; top and bottom areas from the left.
Qt::Orientation AlongOf(uint32_t area)
{
    return area == kDockAreaLeft || area == kDockAreaRight ? Qt::Vertical : Qt::Horizontal;
}

SLayoutRect LayoutRectOf(const QRect& r) { return SLayoutRect{r.left(), r.top(), r.width(), r.height()}; }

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
    if (const std::optional<QRect> place = record ? StoredRect(*record) : std::nullopt)
        pane.setGeometry(*place);
    pane.SetSavedVisibility(record ? static_cast<int>(record->visible != 0)
                                   : static_cast<int>(!pane.isHidden()));
    pane.hide();
}

// Whether two layouts put every pane (toolbar) in the same area, shown or closed alike.
bool SameAreasAndShowing(const std::vector<SPanePlace>& a, const SDockLayout& b)
{
    return std::all_of(a.begin(), a.end(), [&](const SPanePlace& place) {
        const SPanePlace* other = b.FindPane(place.paneId);
        return other && other->area == place.area && other->hidden == place.hidden;
    });
}
bool SameAreasAndShowing(const std::vector<SToolBarPlace>& a, const SDockLayout& b)
{
    return std::all_of(a.begin(), a.end(), [&](const SToolBarPlace& place) {
        const SToolBarPlace* other = b.FindToolBar(place.toolBarId);
        return other && other->area == place.area && other->hidden == place.hidden;
    });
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

std::vector<SShownPane> CMainFrame::ShownPanes() const
{
    // The tab bars the window shows name their panes in each tab's data; a closed pane is on none.
    struct STab {
        const QTabBar* bar;
        int index;
    };
    std::map<const QDockWidget*, STab> tabs;
    for (const QTabBar* bar : findChildren<QTabBar*>(Qt::FindDirectChildrenOnly)) {
        if (bar->isHidden())
            continue;
        for (int index = 0; index < bar->count(); ++index)
            for (const CDockablePaneEx* dock : m_docks)
                if (bar->tabData(index).value<quintptr>() == reinterpret_cast<quintptr>(dock))
                    tabs[dock] = STab{bar, index};
    }
    std::vector<SShownPane> shown;
    for (int index = 0; index < kPaneCount; ++index) {
        CDockablePaneEx* dock = m_docks[static_cast<size_t>(index)];
        if (dock->isFloating())
            continue;
        SShownPane pane;
        pane.paneId = dock->ControlId();
        pane.area = AreaOf(dockWidgetArea(dock));
        pane.hidden = dock->isHidden();
        // The group is known by the first of its panes; its rectangle is the tab in front's with
        // the tab bar (the panes behind keep where they were last shown).
        pane.group = index;
        const QList<QDockWidget*> buddies = tabifiedDockWidgets(dock);
        for (int other = 0; other < index; ++other)
            if (buddies.contains(m_docks[static_cast<size_t>(other)])) {
                pane.group = other;
                break;
            }
        if (const auto tab = tabs.find(dock); tab != tabs.end()) {
            const QTabBar* bar = tab->second.bar;
            pane.tab = tab->second.index;
            pane.front = pane.tab == bar->currentIndex();
            for (const auto& [front, frontTab] : tabs)
                if (frontTab.bar == bar && frontTab.index == bar->currentIndex())
                    pane.groupRect = LayoutRectOf(front->geometry().united(bar->geometry()));
        } else if (!dock->isHidden()) {
            pane.groupRect = LayoutRectOf(dock->geometry());
        }
        shown.push_back(pane);
    }
    return shown;
}

std::vector<SShownToolBar> CMainFrame::ShownToolBars() const
{
    std::vector<SShownToolBar> shown;
    for (const CMFCToolBarEx* bar : m_toolBars)
        shown.push_back(
            SShownToolBar{bar->ControlId(), AreaOf(toolBarArea(bar)), LayoutRectOf(bar->geometry()),
                          bar->isHidden() && !(bar->isFloating() && m_floatingVisibilityPending)});
    return shown;
}

std::vector<SFloatingFrameRecord> CMainFrame::FloatingFrameRecords() const
{
    // Until the floating frames were shown again, the visibility they were saved with holds.
    std::vector<SFloatingFrameRecord> records;
    for (CDockablePaneEx* dock : m_docks)
        if (dock->isFloating())
            records.push_back(
                FloatingFrameOf(*dock, dock->ControlId(),
                                m_floatingVisibilityPending ? dock->SavedVisibility() : !dock->isHidden()));
    for (CMFCToolBarEx* bar : m_toolBars)
        if (bar->isFloating())
            records.push_back(
                FloatingFrameOf(*bar, bar->ControlId(),
                                m_floatingVisibilityPending ? bar->SavedVisibility() : !bar->isHidden()));
    // Master Control floats in a frame of its own; only one window's frame is on the screen at a
    // time, so its record says it is shown.
    if (const QWidget* frame = MasterToolBar()->FloatingFrame())
        records.push_back(FloatingFrameOf(*frame, MasterToolBar()->ControlId(), 1));
    return records;
}

SDockLayout CMainFrame::CaptureDockLayout() const
{
    SDockLayout layout;
    layout.panes = PanePlacesOf(ShownPanes());
    for (const CDockablePaneEx* dock : m_docks)
        if (dock->isFloating()) {
            SPanePlace place;
            place.paneId = dock->ControlId();
            place.area = kDockAreaFloating;
            layout.panes.push_back(place);
        }
    layout.toolBars = ToolBarPlacesOf(ShownToolBars());
    // A window not shown since it took its layout has laid nothing out to read: its layout is the
    // one it took, as long as the program left every pane and toolbar in its area, shown or closed.
    if (m_layoutNotYetShown && SameAreasAndShowing(layout.panes, *m_layoutNotYetShown))
        layout.panes = m_layoutNotYetShown->panes;
    if (m_layoutNotYetShown && SameAreasAndShowing(layout.toolBars, *m_layoutNotYetShown))
        layout.toolBars = m_layoutNotYetShown->toolBars;
    layout.floatingFrames = FloatingFrameRecords();
    return layout;
}

CDockablePaneEx* CMainFrame::DockOf(uint32_t paneId) const
{
    for (CDockablePaneEx* dock : m_docks)
        if (dock->ControlId() == paneId)
            return dock;
    return nullptr;
}

void CMainFrame::PlaceToolBars(const std::vector<SToolBarStep>& steps)
{
    for (CMFCToolBarEx* bar : m_toolBars)
        removeToolBar(bar);
    for (const SToolBarStep& step : steps) {
        CMFCToolBarEx* bar =
            *std::find_if(m_toolBars.begin(), m_toolBars.end(),
                          [&](const CMFCToolBarEx* each) { return each->ControlId() == step.toolBarId; });
        if (step.lineBreak)
            addToolBarBreak(ToolBarAreaOf(step.area));
        addToolBar(ToolBarAreaOf(step.area), bar);
        bar->setVisible(!step.hidden);
    }
}

void CMainFrame::DockPanes(const std::vector<SDockingStep>& steps)
{
    for (const SDockingStep& step : steps) {
        CDockablePaneEx* dock = DockOf(step.paneId);
        if (step.step == EDockStep::Float) {
            // Hidden until the window shows its floating frames as they were saved.
            dock->hide();
            if (!dock->isFloating()) {
                addDockWidget(Qt::BottomDockWidgetArea, dock);
                dock->setFloating(true);
            }
            continue;
        }
        if (dock->isFloating())
            dock->setFloating(false);
        const Qt::Orientation along = AlongOf(step.area);
        switch (step.step) {
        case EDockStep::Tab: tabifyDockWidget(DockOf(step.anchor), dock); break;
        case EDockStep::NewGroupBeside:
            splitDockWidget(DockOf(step.anchor), dock, along == Qt::Vertical ? Qt::Horizontal : Qt::Vertical);
            break;
        default: addDockWidget(DockAreaOf(step.area), dock, along); break;
        }
        dock->setVisible(!step.hidden);
    }
    for (const SDockingStep& step : steps)
        if (step.front && !step.hidden)
            DockOf(step.paneId)->raise();
}

void CMainFrame::ResizeGroups(const std::vector<SGroupSize>& sizes)
{
    for (uint32_t area = kDockAreaLeft; area <= kDockAreaBottom; ++area) {
        QList<QDockWidget*> docks;
        QList<int> widths, heights;
        for (const SGroupSize& size : sizes)
            if (size.area == area) {
                docks.push_back(DockOf(size.paneId));
                widths.push_back(size.width);
                heights.push_back(size.height);
            }
        if (!docks.isEmpty()) {
            resizeDocks(docks, widths, Qt::Horizontal);
            resizeDocks(docks, heights, Qt::Vertical);
        }
    }
}

bool CMainFrame::ApplyDockLayout(const SDockLayout& layout)
{
    std::vector<uint32_t> paneIds, toolBarIds;
    for (const CDockablePaneEx* dock : m_docks)
        paneIds.push_back(dock->ControlId());
    for (const CMFCToolBarEx* bar : m_toolBars)
        toolBarIds.push_back(bar->ControlId());
    if (!PlacesExactly(layout, paneIds, toolBarIds))
        return false;
    PlaceToolBars(ToolBarStepsOf(layout));
    DockPanes(DockingStepsOf(layout));
    ResizeGroups(GroupSizesOf(layout));
    m_layoutNotYetShown.reset();
    if (!isVisible())
        m_layoutNotYetShown = layout;
    return true;
}

void CMainFrame::ApplyFirstLayout()
{
    for (CMFCToolBarEx* bar : m_toolBars)
        removeToolBar(bar);
    for (const SToolBarRow& row : ToolBarTable()) {
        CMFCToolBarEx* bar = m_toolBars[static_cast<size_t>(row.toolBar)];
        addToolBar(Qt::TopToolBarArea, bar);
        bar->setVisible(row.visibleAtCreation);
    }
    // The docked panes back into the areas and shown; the floating ones stay hidden throughout
    // (a floating pane shown even for a moment is a window on the desktop).
    for (const SPaneRow& row : PaneTable()) {
        CDockablePaneEx* dock = m_docks[static_cast<int>(row.pane)];
        if (row.place == EFirstPlace::FloatingHidden) {
            dock->hide();
            continue;
        }
        if (dock->isFloating())
            dock->setFloating(false);
        dock->show();
    }
    LayOutPanes();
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
        // A floating pane whose frame record is refused takes its place of the first layout, as
        // a refused layout gives the whole first layout.
        layout = WithFirstPlacesForRefusedFrames(layout, FirstDockLayout());
        restored = ApplyDockLayout(layout);
    }
    if (!restored) {
        // Nothing stored, or nothing usable: the first layout, and no frame records.
        layout = SDockLayout{};
        m_layoutNotYetShown.reset();
        ApplyFirstLayout();
    }
    for (CDockablePaneEx* dock : m_docks)
        if (dock && dock->isFloating())
            HoldFloatingFrame(*dock, layout);
    for (CMFCToolBarEx* bar : m_toolBars)
        if (bar && bar->isFloating())
            HoldFloatingFrame(*bar, layout);
    if (const SFloatingFrameRecord* record = layout.FindFrame(MasterToolBar()->ControlId())) {
        if (const std::optional<QRect> place = StoredRect(*record))
            MasterToolBar()->FloatWithShow(*place, false);
    }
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
    m_layoutNotYetShown.reset();
    if (m_floatingVisibilityPending)
        ApplyFloatingPaneVisibility();
}
