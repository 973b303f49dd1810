/*
 * Draws the peripheral tree and turns clicks, keys, menu choices and pane notices into calls on
 * CPeripheralItems, which decides what is read or written. The pane gets the notices and hands
 * them on: a changed setup rebuilds the rows, while a stop, a target refresh or a memory change
 * goes to the tree's Refresh. An edit takes two steps: BeginEditItem opens the editor over the
 * value cell, and the text comes back later as UWM_VALUE_EDITED, which CommitSelected applies to
 * the row selected at that moment. Row and model item are tied together by RowData.
 */
#include "views/regs/PeripheralView.h"

#include "execution/TargetState.h"
#include "foundation/AppMessages.h"
#include "shell/controls/ValueEdit.h"
#include "shell/core/MessageBox.h"

#include <QActionGroup>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace {

constexpr uint32_t kPeripheralCaption = 190;  // "Peripheral"
constexpr SColumnDef kPeripheralColumns[] = {
    {2210, 200}, {2212, 100}, {2214, 100}};  // "Name", "Value", "Location"
constexpr int kImageSize = 16;
constexpr size_t kInfoTipLimit = 1023;  // the tip buffer less its terminator

// The numbers are stored as the data of the menu actions in FillContextMenu; the work itself is
// done by the function given with each action.
enum : int {
    kCommandModify = 32906,
    kCommandReadActivate = 33038,
    kCommandReadInactivate = 33039,
    kCommandReadActivateAll = 33040,
    kCommandReadInactivateAll = 33041,
    kCommandReadImmediate = 33042,
    kCommandReadImmediateAll = 33043,
};

// One image: a lamp, lit for an active row; the selected form on a light ring.
QPixmap Lamp(bool active, bool selected)
{
    QPixmap pixmap(kImageSize, kImageSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The disc spans 0.5 to 15.5 of the 16 pixels and the lamp drawn over it 3 to 13, so a ring of
    // about 2 pixels stays visible. It has to be painted before the lamp, which it would otherwise
    // cover.
    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255));
        painter.drawEllipse(QRectF(0.5, 0.5, kImageSize - 1, kImageSize - 1));
    }
    painter.setPen(QPen(active ? QColor(0, 110, 0) : QColor(110, 110, 110), 1.5));
    painter.setBrush(active ? QColor(40, 200, 40) : QColor(235, 235, 235));
    painter.drawEllipse(QRectF(3, 3, kImageSize - 6, kImageSize - 6));
    return pixmap;
}

// The four images: active, active selected, inactive, inactive selected. Images 0 and 2 carry
// their selected forms, so the tree shows those on the selected row.
QList<QIcon> PeripheralImages()
{
    QList<QIcon> images;
    for (bool active : {true, false}) {
        QIcon icon(Lamp(active, false));
        icon.addPixmap(Lamp(active, true), QIcon::Selected);
        images.push_back(icon);
        images.push_back(QIcon(Lamp(active, true)));
    }
    return images;
}

// Depth first: a node goes in before its children because they need the row it returns as their
// parent; a null parent makes top-level rows. The items are moved out of the nodes, so a node list
// can be inserted only once.
void InsertNodes(CTreeListCtrl& tree, std::vector<SPeripheralNode>& nodes, CTreeListItem* parent)
{
    for (SPeripheralNode& node : nodes) {
        CTreeListItem* item = tree.InsertItem(std::move(node.item), parent);
        InsertNodes(tree, node.children, item);
    }
}

}  // namespace

// --- The tree ------------------------------------------------------------------------------------

CPeripheralTreeCtrl::CPeripheralTreeCtrl(QWidget* parent) : CTreeListCtrl(parent)
{
    setIconSize(QSize(kImageSize, kImageSize));
    SetImageList(PeripheralImages());
}

// The cast is unchecked and relies on each row of this tree having been inserted with a
// _CPeripheralItem. Null passes through, so callers can hand in the result of SelectedItem or
// ItemAt directly and test once.
_CPeripheralItem* CPeripheralTreeCtrl::RowData(CTreeListItem* item)
{
    return item ? static_cast<_CPeripheralItem*>(item->Data()) : nullptr;
}

void CPeripheralTreeCtrl::RebuildPeripheralTree()
{
    // The editor lies over a row that is about to be deleted, so it has to close first.
    EndItemEdit();
    m_items.Clear();
    DeleteAllItems();
    const SPeripheralFileResult result = LoadPeripheralFile();
    // Whatever modules the load returned are shown, even when it also reports an error; the
    // message box comes last, over the finished tree.
    std::vector<SPeripheralNode> nodes = m_items.Build(result.modules);
    InsertNodes(*this, nodes, nullptr);
    // A display name that cannot name a file in the CPU folder is a file error before any line.
    if (result.errorLine != 0 || result.nameRefused)
        ShowMessageBox(PeripheralFileErrorText(result.errorLine), MESSAGE_BOX_ICON_ERROR);
}

bool CPeripheralTreeCtrl::BeginEditItem(CTreeListItem* item)
{
    _CPeripheralItem* data = RowData(item);
    if (!data || !ValueEditor())
        return false;
    // Scrolling comes before CellRect, since the cell's position is only right for the editor once
    // the row is where it will stay.
    EnsureItemVisible(item);
    const QString text = QString::fromStdString(data->GetText(1));
    QRect cell = CellRect(item, 1);
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text);
    // A long value widens the editor and not the column: a text of 130 pixels in a cell of 100
    // puts the right edge at left + 130.
    if (textWidth > cell.width())
        cell.setRight(cell.left() + textWidth);
    ValueEditor()->BeginEdit(cell, text, 0, static_cast<int>(text.size()), false);
    return true;
}

intptr_t CPeripheralTreeCtrl::CommitSelected(const std::string& text)
{
    CTreeListItem* item = SelectedItem();
    if (!item)
        return 0;
    // The model decides whether the text is taken, and its answer goes back unchanged. The whole
    // viewport is repainted either way, so a change in other rows shows too.
    const intptr_t result = m_items.OnValueEdited(RowData(item), text);
    viewport()->update();
    return result;
}

// Closes only an editor that is open when the core starts; BeginEditItem does not ask whether the
// core is halted, so another may be opened afterwards.
void CPeripheralTreeCtrl::OnTargetRunning() { EndItemEdit(); }

void CPeripheralTreeCtrl::Refresh(const CPaneRefresh& refresh)
{
    // With the refresh switched off, a notice other than a stop only redraws the values already
    // held. This test comes before NeedLink, so that path asks for no link.
    if (!refresh.Is(ERefreshReason::Stopped) && !m_items.IsRefreshEnabled()) {
        Repaint();
        return;
    }
    refresh.NeedLink();
    try {
        // A read may fail after some registers have been updated. The rows are redrawn before the
        // error goes on to the caller, so the tree shows what the model holds now.
        m_items.RefreshActiveRegisters();
    } catch (const CError&) {
        Repaint();
        throw;
    }
    Repaint();
}

void CPeripheralTreeCtrl::Repaint() { viewport()->update(); }

QRect CPeripheralTreeCtrl::IconRect(CTreeListItem* item) const
{
    const _CPeripheralItem* data = RowData(item);
    // An empty rectangle contains no point, so UseLeftClick needs no test of its own for bit
    // fields.
    if (!data || data->IsField())
        return {};
    const QRect cell = CellRect(item, 0);
    // The area is 16 + 8 = 24 pixels wide and as high as the row, so a click just beside the lamp
    // still counts.
    return QRect(cell.left(), cell.top(), kImageSize + 8, cell.height());
}

CTreeListItem* CPeripheralTreeCtrl::FindRow(const std::string& path) const
{
    CTreeListItem* found = nullptr;
    size_t start = 0;
    // "TMU/TCR0/UNF" is searched as "TMU" from 0, "TCR0" from 4 and "UNF" from 9. With <= an empty
    // path, or the end of "TMU/", still searches for a row with an empty name and gives null when
    // there is none.
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const std::string name =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const int count = found ? found->ChildCount() : TopLevelCount();
        CTreeListItem* next = nullptr;
        // The comparison is exact, and the first match wins: of several siblings with one name,
        // only the first can be found.
        for (int i = 0; i < count && !next; ++i) {
            CTreeListItem* item = found ? found->Child(i) : TopLevelItem(i);
            if (RowData(item)->GetText(0) == name)
                next = item;
        }
        if (!next)
            return nullptr;
        found = next;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return found;
}

void CPeripheralTreeCtrl::FillContextMenu(QMenu& menu, CTreeListItem* item)
{
    _CPeripheralItem* data = RowData(item);
    const bool halted = IsCurrentCoreHalted();
    const bool moduleOrRegister = data && !data->IsField();
    const bool hasItems = TopLevelCount() > 0;
    // What is enabled follows the row passed in, while the actions look up the selected row when
    // they are chosen.
    auto add = [&](const char* text, int command, bool enabled, auto action) {
        QAction* entry = menu.addAction(text, this, action);
        entry->setData(command);
        entry->setEnabled(enabled);
        return entry;
    };
    add("Modify", kCommandModify, halted && data && !data->IsModule(),
        [this] { BeginEditItem(SelectedItem()); });
    QAction* activate = add("Read Activate", kCommandReadActivate, halted && moduleOrRegister, [this] {
        CPeripheralItems::ReadActivate(RowData(SelectedItem()), true);
        Repaint();
    });
    QAction* inactivate = add("Read Inactivate", kCommandReadInactivate, halted && moduleOrRegister, [this] {
        CPeripheralItems::ReadActivate(RowData(SelectedItem()), false);
        Repaint();
    });
    // Without a halted core and a row, neither entry is checkable and no mark appears. A bit field
    // gets the mark too, though both entries are disabled for it.
    if (halted && data) {
        // The radio mark shows the selected row's state.
        auto* marks = new QActionGroup(&menu);
        marks->setExclusive(true);
        for (QAction* entry : {activate, inactivate}) {
            entry->setCheckable(true);
            marks->addAction(entry);
        }
        (data->IsActive() ? activate : inactivate)->setChecked(true);
    }
    // Unlike the entries for one row, the two that mark all rows need only a filled tree, not a
    // halted core.
    add("Read Activate All", kCommandReadActivateAll, hasItems, [this] {
        m_items.ReadActivateAll(true);
        Repaint();
    });
    add("Read Inactiatve All", kCommandReadInactivateAll, hasItems, [this] {
        m_items.ReadActivateAll(false);
        Repaint();
    });
    add("Read Immdiate", kCommandReadImmediate, halted && moduleOrRegister, [this] {
        CPeripheralItems::ReadImmediate(RowData(SelectedItem()));
        Repaint();
    });
    add("Read Immdiate All", kCommandReadImmediateAll, hasItems && halted, [this] {
        m_items.ReadImmediateAll();
        Repaint();
    });
    AddFontAction(menu);
}

// An open editor is closed before anything else. Then the icon is tested, which works on a row
// that is not selected; a value cell opens the editor only when its row is selected already, so
// the first click on another row returns false and is left to the ordinary handling.
bool CPeripheralTreeCtrl::UseLeftClick(QMouseEvent* event)
{
    EndItemEdit();
    const QPoint point = event->position().toPoint();
    CTreeListItem* item = ItemAt(point);
    _CPeripheralItem* data = RowData(item);
    if (!data)
        return false;
    if (IconRect(item).contains(point)) {
        CPeripheralItems::ToggleReadActive(data);
        Repaint();
        return true;
    }
    if (data->IsModule() || SelectedValueCellAt(point) != item)
        return false;
    return BeginEditItem(item);
}

void CPeripheralTreeCtrl::keyPressEvent(QKeyEvent* event)
{
    // Enter is used up here even when no editor opens, so the base class does not see it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        BeginEditItem(SelectedItem());
        event->accept();
        return;
    }
    CTreeListCtrl::keyPressEvent(event);
}

bool CPeripheralTreeCtrl::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // The info tip: the row's description from the peripheral file.
        auto* help = static_cast<QHelpEvent*>(event);
        // Tool tip events arrive in viewport coordinates, which ItemAt can use as they are. Over a
        // row without a description, or over none, a tip left from another row is hidden.
        const _CPeripheralItem* data = RowData(ItemAt(help->pos()));
        if (data && !data->Description().empty())
            QToolTip::showText(help->globalPos(),
                               QString::fromStdString(data->Description().substr(0, kInfoTipLimit)),
                               viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return CTreeListCtrl::viewportEvent(event);
}

// --- The pane ------------------------------------------------------------------------------------

CPeripheralView::CPeripheralView(QWidget* parent)
    : CControlPane(parent),
      m_tree(new CPeripheralTreeCtrl(this))
{
    // The 3 must match the number of entries in kPeripheralColumns.
    HostTree(m_tree, kPeripheralCaption, kPeripheralColumns, 3);
    // BeginEditItem refuses as long as there is no value editor, so editing depends on this call.
    m_tree->CreateValueEditor(this);
}

void CPeripheralView::SetViewFont(const SLogFont& font) { m_tree->SetLogFont(font); }

intptr_t CPeripheralView::OnPaneMessage(const SMessage& message)
{
    switch (message.message) {
    // Only redraws, and only for a non-zero wParam; nothing is read from the target here.
    case UWM_SESSION_LOADED:
        if (message.wParam)
            m_tree->viewport()->update();
        return 0;
    case UWM_VALUE_EDITED: return m_tree->CommitSelected(message.text);
    default: return CControlPane::OnPaneMessage(message);
    }
}

void CPeripheralView::OnTargetRunning() { m_tree->OnTargetRunning(); }

void CPeripheralView::Refresh(const CPaneRefresh& refresh)
{
    // The peripheral file is read again only when the setup notice carries a non-zero WParam. A
    // target refresh closes the editor and then reads like the other two, which leave an open
    // editor alone.
    switch (refresh.Reason()) {
    case ERefreshReason::SetupChanged:
        if (refresh.WParam())
            m_tree->RebuildPeripheralTree();
        return;
    case ERefreshReason::TargetRefresh: m_tree->EndItemEdit(); [[fallthrough]];
    case ERefreshReason::MemoryChanged:
    case ERefreshReason::Stopped: m_tree->Refresh(refresh); return;
    default: return;
    }
}
