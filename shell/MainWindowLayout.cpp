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

#include <QShowEvent>
#include <QTabBar>

#include <algorithm>
#include <map>
#include <optional>

namespace {

constexpr int kSameLineTolerance = 2;  // pixels within which two groups or toolbars start together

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
bool StacksVertically(uint32_t area) { return area == kDockAreaLeft || area == kDockAreaRight; }

// A position along an area (main) and across it, from a widget's place in the window.
int AlongArea(uint32_t area, const QRect& r) { return StacksVertically(area) ? r.top() : r.left(); }
int AcrossArea(uint32_t area, const QRect& r) { return StacksVertically(area) ? r.left() : r.top(); }

uint32_t Extent(int pixels) { return static_cast<uint32_t>(std::clamp<int>(pixels, 1, kDockExtentLimit)); }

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
    // Tab order and the tab in front as the window's tab bars show them (each tab's data names
    // its pane); a closed pane is not on a tab bar and goes after the shown ones.
    std::map<const QDockWidget*, std::pair<int, bool>> tabs;
    for (const QTabBar* bar : findChildren<QTabBar*>(Qt::FindDirectChildrenOnly))
        for (int index = 0; index < bar->count(); ++index)
            for (const CDockablePaneEx* dock : m_docks)
                if (dock && bar->tabData(index).value<quintptr>() == reinterpret_cast<quintptr>(dock))
                    tabs[dock] = {index, index == bar->currentIndex()};

    struct SGroup {
        std::vector<const CDockablePaneEx*> members;
        QRect place;
    };
    std::map<uint32_t, std::vector<SGroup>> groups;
    for (const CDockablePaneEx* dock : m_docks) {
        if (!dock)
            continue;
        SPanePlace place;
        place.paneId = dock->ControlId();
        if (dock->isFloating()) {
            place.area = kDockAreaFloating;
            layout.panes.push_back(place);
            continue;
        }
        place.area = AreaOf(dockWidgetArea(const_cast<CDockablePaneEx*>(dock)));
        layout.panes.push_back(place);
        std::vector<SGroup>& areaGroups = groups[place.area];
        const QList<QDockWidget*> buddies = tabifiedDockWidgets(const_cast<CDockablePaneEx*>(dock));
        auto found = std::find_if(areaGroups.begin(), areaGroups.end(), [&](const SGroup& group) {
            return std::any_of(group.members.begin(), group.members.end(),
                               [&](const CDockablePaneEx* member) {
                                   return buddies.contains(const_cast<CDockablePaneEx*>(member));
                               });
        });
        if (found == areaGroups.end()) {
            areaGroups.push_back(SGroup{});
            found = areaGroups.end() - 1;
        }
        found->members.push_back(dock);
        if (!dock->isHidden() && (found->place.isEmpty() || !dock->geometry().isEmpty()))
            found->place = dock->geometry();
    }

    for (auto& [area, areaGroups] : groups) {
        // The groups from the area's start; equal starts lie beside each other across the area.
        std::stable_sort(areaGroups.begin(), areaGroups.end(),
                         [area = area](const SGroup& a, const SGroup& b) {
                             const int alongA = AlongArea(area, a.place), alongB = AlongArea(area, b.place);
                             if (std::abs(alongA - alongB) > kSameLineTolerance)
                                 return alongA < alongB;
                             return AcrossArea(area, a.place) < AcrossArea(area, b.place);
                         });
        for (size_t index = 0; index < areaGroups.size(); ++index) {
            SGroup& group = areaGroups[index];
            const bool across = index > 0 && !group.place.isEmpty() &&
                std::abs(AlongArea(area, group.place) - AlongArea(area, areaGroups[index - 1].place)) <=
                    kSameLineTolerance;
            std::stable_sort(group.members.begin(), group.members.end(),
                             [&tabs](const CDockablePaneEx* a, const CDockablePaneEx* b) {
                                 const auto tabA = tabs.find(a), tabB = tabs.find(b);
                                 const int orderA = tabA == tabs.end() ? kDockPlaceLimit : tabA->second.first;
                                 const int orderB = tabB == tabs.end() ? kDockPlaceLimit : tabB->second.first;
                                 return orderA < orderB;
                             });
            for (size_t tab = 0; tab < group.members.size(); ++tab) {
                const CDockablePaneEx* dock = group.members[tab];
                SPanePlace* place = const_cast<SPanePlace*>(layout.FindPane(dock->ControlId()));
                place->group = static_cast<uint32_t>(index);
                place->across = across ? 1 : 0;
                place->tab = static_cast<uint32_t>(tab);
                const auto shown = tabs.find(dock);
                place->front = shown != tabs.end() && shown->second.second ? 1 : 0;
                place->hidden = dock->isHidden() ? 1 : 0;
                place->width = Extent(group.place.width());
                place->height = Extent(group.place.height());
            }
        }
    }

    // Toolbars: per area, lines from the area's edge and places along each line.
    std::map<uint32_t, std::vector<const CMFCToolBarEx*>> bars;
    for (const CMFCToolBarEx* bar : m_toolBars)
        if (bar)
            bars[AreaOf(toolBarArea(bar))].push_back(bar);
    for (auto& [area, areaBars] : bars) {
        // A toolbar line runs across the area's edge: rows at the top and bottom, columns at the sides.
        const auto line = [area = area](const QRect& r) {
            return StacksVertically(area) ? r.left() : r.top();
        };
        const auto along = [area = area](const QRect& r) {
            return StacksVertically(area) ? r.top() : r.left();
        };
        std::stable_sort(areaBars.begin(), areaBars.end(),
                         [&](const CMFCToolBarEx* a, const CMFCToolBarEx* b) {
                             if (std::abs(line(a->geometry()) - line(b->geometry())) > kSameLineTolerance)
                                 return line(a->geometry()) < line(b->geometry());
                             return along(a->geometry()) < along(b->geometry());
                         });
        uint32_t lineIndex = 0, order = 0;
        for (size_t index = 0; index < areaBars.size(); ++index) {
            const CMFCToolBarEx* bar = areaBars[index];
            if (index > 0 &&
                std::abs(line(bar->geometry()) - line(areaBars[index - 1]->geometry())) >
                    kSameLineTolerance) {
                ++lineIndex;
                order = 0;
            }
            SToolBarPlace place;
            place.toolBarId = bar->ControlId();
            place.area = area;
            place.line = std::min(lineIndex, kDockPlaceLimit - 1);
            place.order = std::min(order++, kDockPlaceLimit - 1);
            place.hidden = bar->isHidden() && !(bar->isFloating() && m_floatingVisibilityPending) ? 1 : 0;
            layout.toolBars.push_back(place);
        }
    }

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

bool CMainFrame::ApplyDockLayout(const SDockLayout& layout)
{
    // Every pane and toolbar of the window has exactly one place, and no place names anything
    // else; the values themselves were range-checked when the layout was read.
    if (!IsDockLayoutInRange(layout) || layout.panes.size() != m_docks.size() ||
        layout.toolBars.size() != m_toolBars.size())
        return false;
    for (const CDockablePaneEx* dock : m_docks)
        if (!dock || !layout.FindPane(dock->ControlId()))
            return false;
    for (const CMFCToolBarEx* bar : m_toolBars)
        if (!bar || !layout.FindToolBar(bar->ControlId()))
            return false;

    // Toolbars: each area's lines in order, a break between two lines.
    for (CMFCToolBarEx* bar : m_toolBars)
        removeToolBar(bar);
    std::vector<std::pair<const SToolBarPlace*, CMFCToolBarEx*>> bars;
    for (CMFCToolBarEx* bar : m_toolBars)
        bars.emplace_back(layout.FindToolBar(bar->ControlId()), bar);
    std::stable_sort(bars.begin(), bars.end(), [](const auto& a, const auto& b) {
        return std::tie(a.first->area, a.first->line, a.first->order) <
            std::tie(b.first->area, b.first->line, b.first->order);
    });
    for (size_t index = 0; index < bars.size(); ++index) {
        const auto& [place, bar] = bars[index];
        if (index > 0 && bars[index - 1].first->area == place->area &&
            bars[index - 1].first->line != place->line)
            addToolBarBreak(ToolBarAreaOf(place->area));
        addToolBar(ToolBarAreaOf(place->area), bar);
        bar->setVisible(place->hidden == 0);
    }

    // Panes: the floating ones out of the areas, then each area's groups from its start, the
    // tabs of each group in their order.
    std::vector<std::pair<const SPanePlace*, CDockablePaneEx*>> panes;
    for (CDockablePaneEx* dock : m_docks)
        panes.emplace_back(layout.FindPane(dock->ControlId()), dock);
    std::stable_sort(panes.begin(), panes.end(), [](const auto& a, const auto& b) {
        return std::tie(a.first->area, a.first->group, a.first->tab) <
            std::tie(b.first->area, b.first->group, b.first->tab);
    });
    for (const auto& [place, dock] : panes) {
        if (place->area != kDockAreaFloating)
            continue;
        // Hidden until the window shows its floating frames as they were saved.
        dock->hide();
        if (!dock->isFloating()) {
            addDockWidget(Qt::BottomDockWidgetArea, dock);
            dock->setFloating(true);
        }
    }
    std::map<uint32_t, std::vector<std::pair<const SPanePlace*, CDockablePaneEx*>>> heads;
    std::optional<std::pair<const SPanePlace*, CDockablePaneEx*>> head;
    for (const auto& entry : panes) {
        const auto& [place, dock] = entry;
        if (place->area == kDockAreaFloating)
            continue;
        if (dock->isFloating())
            dock->setFloating(false);
        const Qt::DockWidgetArea area = DockAreaOf(place->area);
        const Qt::Orientation along = StacksVertically(place->area) ? Qt::Vertical : Qt::Horizontal;
        const Qt::Orientation across = along == Qt::Vertical ? Qt::Horizontal : Qt::Vertical;
        if (head && head->first->area == place->area && head->first->group == place->group) {
            tabifyDockWidget(head->second, dock);
        } else {
            std::vector<std::pair<const SPanePlace*, CDockablePaneEx*>>& areaHeads = heads[place->area];
            if (place->across && !areaHeads.empty())
                splitDockWidget(areaHeads.back().second, dock, across);
            else
                addDockWidget(area, dock, along);
            areaHeads.push_back(entry);
            head = entry;
        }
        dock->setVisible(place->hidden == 0);
    }
    for (const auto& [place, dock] : panes)
        if (place->area != kDockAreaFloating && place->front && !dock->isHidden())
            dock->raise();

    // The groups' sizes, for the groups that are shown.
    for (const auto& [area, areaHeads] : heads) {
        QList<QDockWidget*> docks;
        QList<int> widths, heights;
        for (const auto& [place, dock] : areaHeads) {
            if (dock->isHidden())
                continue;
            docks.push_back(dock);
            widths.push_back(static_cast<int>(place->width));
            heights.push_back(static_cast<int>(place->height));
        }
        if (!docks.isEmpty()) {
            resizeDocks(docks, widths, Qt::Horizontal);
            resizeDocks(docks, heights, Qt::Vertical);
        }
    }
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
    const bool restored = m_layout.LoadDockLayout(&layout) && ApplyDockLayout(layout);
    if (!restored) {
        // Nothing stored, or nothing usable: the first layout, and no frame records.
        layout = SDockLayout{};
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
    if (m_floatingVisibilityPending)
        ApplyFloatingPaneVisibility();
}
