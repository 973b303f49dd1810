/*
 * Shows a tree of rows with value columns by putting a Qt item model over items that the model
 * itself owns. Inserts, deletes and updates go through the control to the model, which wraps
 * structural changes in Qt's begin and end notifications; painting pulls texts, icons and the red
 * of a changed value out of the row's data object whenever a cell is drawn. One editor is shared
 * by the rows, and collapsing, scrolling, deleting, refreshing or resizing a column ends its edit,
 * because it lies at a fixed place over one cell. Columns have to be loaded before rows can show.
 */
#include "shell/controls/TreeListCtrl.h"

#include <QScrollBar>

#include "res/StringTable.h"
#include "shell/controls/PaneFont.h"
#include "shell/controls/ValueEdit.h"
#include "shell/controls/core/ColumnTable.h"
#include "shell/controls/core/ControlCommands.h"
#include "shell/core/FrameFacade.h"

#include <QAbstractItemModel>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>

const QColor CTreeListCtrl::kChangedColour(255, 0, 0);

CTreeListItem* CTreeListItem::Child(int index) const
{
    if (index < 0 || index >= ChildCount())
        return nullptr;
    return m_children[static_cast<size_t>(index)].get();
}

// The items as Qt's views see them: the invisible root owns the top-level items.
class CTreeListModel : public QAbstractItemModel {
public:
    explicit CTreeListModel(QObject* parent) : QAbstractItemModel(parent) { }

    CTreeListItem& Root() { return m_root; }
    const std::vector<QString>& Titles() const { return m_titles; }

    // The old columns leave and the new ones arrive as two separate model changes. Each change of
    // m_titles stays between its begin and end call, because columnCount reads that vector. An
    // empty list leaves the model without columns.
    void SetTitles(std::vector<QString> titles)
    {
        const int old = static_cast<int>(m_titles.size());
        if (old > 0) {
            beginRemoveColumns(QModelIndex(), 0, old - 1);
            m_titles.clear();
            endRemoveColumns();
        }
        if (titles.empty())
            return;
        beginInsertColumns(QModelIndex(), 0, static_cast<int>(titles.size()) - 1);
        m_titles = std::move(titles);
        endInsertColumns();
    }

    void SetImages(QList<QIcon> images) { m_images = std::move(images); }

    CTreeListItem* ItemOf(const QModelIndex& index) const
    {
        return index.isValid() ? static_cast<CTreeListItem*>(index.internalPointer()) : nullptr;
    }

    // Builds the index from the row number kept in the item, so no search is needed. The root and
    // null both give the invalid index, which is how Qt names the parent of top-level rows.
    QModelIndex IndexOf(CTreeListItem* item, int column = 0) const
    {
        if (!item || item == &m_root)
            return {};
        return createIndex(item->m_row, column, item);
    }

    CTreeListItem* Insert(std::unique_ptr<CTreeItemText> data, CTreeListItem* parent, int position)
    {
        if (!parent)
            parent = &m_root;
        auto& siblings = parent->m_children;
        const int count = static_cast<int>(siblings.size());
        // Anything out of range appends: with 3 siblings, -1 and 7 both become 3, while 3 itself
        // is already the place after the last.
        if (position < 0 || position > count)
            position = count;
        auto item = std::make_unique<CTreeListItem>();
        item->m_data = std::move(data);
        item->m_parent = parent;
        CTreeListItem* added = item.get();
        beginInsertRows(IndexOf(parent), position, position);
        siblings.insert(siblings.begin() + position, std::move(item));
        // The row numbers must be right before endInsertRows, because the views react to it by
        // asking for indexes, and those are built from m_row.
        Renumber(parent, position);
        endInsertRows();
        return added;
    }

    // The item must be a real one, neither null nor the root, since its parent is used unchecked.
    // Pointers to it and to its descendants dangle afterwards.
    void Remove(CTreeListItem* item)
    {
        CTreeListItem* parent = item->m_parent;
        // Parent and row are copied first, as the erase destroys the item. Removing row 1 of 4
        // then renumbers from 1, so the former rows 2 and 3 become 1 and 2.
        const int row = item->m_row;
        beginRemoveRows(IndexOf(parent), row, row);
        parent->m_children.erase(parent->m_children.begin() + row);
        Renumber(parent, row);
        endRemoveRows();
    }

    void RemoveChildren(CTreeListItem* parent)
    {
        if (!parent)
            parent = &m_root;
        // Without children the last row would be 0 - 1 = -1, which is no valid range for
        // beginRemoveRows.
        if (parent->m_children.empty())
            return;
        beginRemoveRows(IndexOf(parent), 0, static_cast<int>(parent->m_children.size()) - 1);
        parent->m_children.clear();
        endRemoveRows();
    }

    void SetOnDemand(CTreeListItem* item, bool onDemand) { item->m_childrenOnDemand = onDemand; }

    void RowChanged(CTreeListItem* item)
    {
        // Without columns the second index would get column -1.
        if (m_titles.empty())
            return;
        emit dataChanged(IndexOf(item, 0), IndexOf(item, static_cast<int>(m_titles.size()) - 1));
    }

    void AllChanged()
    {
        // The views repaint what they show; the rows' heights do not change.
        emit layoutAboutToBeChanged();
        emit layoutChanged();
    }

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent) const override
    {
        const CTreeListItem* owner = parent.isValid() ? ItemOf(parent) : &m_root;
        if (row < 0 || row >= owner->ChildCount() || column < 0 || column >= columnCount({}))
            return {};
        // The item's address travels in the index, which lets ItemOf get back to it directly. An
        // index therefore must not be used after its item is deleted.
        return createIndex(row, column, owner->m_children[static_cast<size_t>(row)].get());
    }
    QModelIndex parent(const QModelIndex& child) const override
    {
        const CTreeListItem* item = ItemOf(child);
        // Top-level items report no parent, because the root is never handed to the views. Other
        // parents are named by their column 0 index, the only column that has children here.
        if (!item || item->m_parent == &m_root)
            return {};
        return createIndex(item->m_parent->m_row, 0, item->m_parent);
    }
    int rowCount(const QModelIndex& parent) const override
    {
        if (parent.isValid() && parent.column() != 0)
            return 0;
        const CTreeListItem* owner = parent.isValid() ? ItemOf(parent) : &m_root;
        return owner->ChildCount();
    }
    int columnCount(const QModelIndex&) const override { return static_cast<int>(m_titles.size()); }
    bool hasChildren(const QModelIndex& parent) const override
    {
        if (!parent.isValid())
            return !m_root.m_children.empty();
        const CTreeListItem* item = ItemOf(parent);
        // The on-demand mark claims children before there are any, so that the view draws an
        // expand button and the user can trigger the filling.
        return parent.column() == 0 && (!item->m_children.empty() || item->m_childrenOnDemand);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const CTreeListItem* item = ItemOf(index);
        if (!item || !item->m_data)
            return {};
        const CTreeItemText& data = *item->m_data;
        const int column = index.column();
        // An item never shows more columns than the header has, nor more than it reports.
        const bool shown = column < data.GetColumnCount();
        // Roles are answered from the data object at the time of the call, so a changed text needs
        // only a repaint to appear. The red applies to column 1 alone, and an image number outside
        // the list gives no icon.
        switch (role) {
        case Qt::DisplayRole: return shown ? QString::fromStdString(data.GetText(column)) : QString();
        case Qt::ForegroundRole:
            if (column == 1 && shown && data.IsChanged())
                return QBrush(CTreeListCtrl::kChangedColour);
            return {};
        case Qt::DecorationRole: {
            const int image = data.GetImage();
            if (column == 0 && image >= 0 && image < m_images.size())
                return m_images[image];
            return {};
        }
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        default: return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= columnCount({}))
            return {};
        if (role == Qt::DisplayRole)
            return m_titles[static_cast<size_t>(section)];
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // Without the editable flag Qt never opens an editor of its own; values are edited through
        // CValueEdit instead.
        return index.isValid() ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable) : Qt::NoItemFlags;
    }

private:
    // Restores the rule that m_row equals the item's position in its parent's vector. Only rows at
    // or after the given one can have shifted, so the earlier ones are left alone.
    static void Renumber(CTreeListItem* parent, int from)
    {
        for (size_t i = static_cast<size_t>(from); i < parent->m_children.size(); ++i)
            parent->m_children[i]->m_row = static_cast<int>(i);
    }

    // The root has no data object and a null parent. CTreeListItem::Parent relies on the latter to
    // recognise top-level items and return null for them.
    CTreeListItem m_root;
    std::vector<QString> m_titles;
    QList<QIcon> m_images;
};

namespace {

constexpr int kValueInsets = 5;

// Value columns keep 4 pixels clear on the left and 1 on the right (kValueInsets in all); a
// changed value stays red in a selected row too.
class CTreeListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() >= 1)
            option->rect.adjust(4, 0, -1, 0);
        const QVariant foreground = index.data(Qt::ForegroundRole);
        if (foreground.isValid()) {
            const QColor colour = foreground.value<QBrush>().color();
            // Both text colours are set because the style draws a selected row with
            // HighlightedText and the others with Text.
            option->palette.setColor(QPalette::HighlightedText, colour);
            option->palette.setColor(QPalette::Text, colour);
        }
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.column() >= 1 && (option.state & QStyle::State_Selected)) {
            // The selection bar covers the whole cell, including the margins the text keeps.
            painter->fillRect(option.rect,
                              option.palette.brush(option.state & QStyle::State_Active ? QPalette::Active
                                                                                       : QPalette::Inactive,
                                                   QPalette::Highlight));
        }
        // The rectangle passed on is still the full cell. The base makes its own copy of the
        // option and runs initStyleOption on it, which is where the text margins are taken off.
        QStyledItemDelegate::paint(painter, option, index);
    }
};

}  // namespace

CTreeListCtrl::CTreeListCtrl(QWidget* parent) : QTreeView(parent), m_model(new CTreeListModel(this))
{
    setModel(m_model);
    setItemDelegate(new CTreeListDelegate(this));
    setRootIsDecorated(true);
    setItemsExpandable(true);
    // Lets the view measure one row and take its height for all of them, so the rows must not
    // differ in height.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A stretched last column would have its width set by the pane, and ColumnWidths would then
    // store that width instead of the user's.
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    // Allows a column to be narrowed down to nothing; otherwise the header would hold stored
    // widths to the style's minimum.
    header()->setMinimumSectionSize(0);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(this, &QTreeView::expanded, this, &CTreeListCtrl::OnExpanded);
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        // The edit ends before the hook runs, so a pane that deletes or refills the children there
        // does not do it under an open editor.
        EndItemEdit();
        if (CTreeListItem* item = ItemOf(index))
            OnItemCollapsed(item);
    });
}

CTreeListCtrl::~CTreeListCtrl() = default;

void CTreeListCtrl::LoadColumns(const std::string& entry, const SColumnDef* defaults, int count)
{
    const std::vector<SColumnDef> table = LoadColumnTable(entry, defaults, count);
    if (ColumnCount() > 0) {
        // Titles and column count are fixed by the first load. From then on the table only
        // supplies widths, matched against the columns that exist.
        const std::vector<int> widths = WidthsForExistingColumns(table, ColumnWidths());
        for (size_t i = 0; i < widths.size(); ++i)
            header()->resizeSection(static_cast<int>(i), widths[i]);
        return;
    }
    std::vector<QString> titles;
    for (const SColumnDef& column : table)
        titles.push_back(QString::fromStdString(LoadResourceString(column.titleId)));
    // The titles go in first, because the header has no sections to resize until the model has
    // columns.
    m_model->SetTitles(std::move(titles));
    for (size_t i = 0; i < table.size(); ++i)
        header()->resizeSection(static_cast<int>(i), table[i].width);
}

void CTreeListCtrl::SaveColumns(const std::string& entry) { SaveColumnTable(entry, ColumnWidths()); }

int CTreeListCtrl::ColumnCount() const { return static_cast<int>(m_model->Titles().size()); }

std::vector<int> CTreeListCtrl::ColumnWidths() const
{
    std::vector<int> widths;
    for (int i = 0; i < ColumnCount(); ++i)
        widths.push_back(header()->sectionSize(i));
    return widths;
}

// Walks the whole item tree rather than the visible rows, collecting the largest need per column,
// and touches the header only at the end. The title's own size hint is the starting value.
void CTreeListCtrl::FitColumnsToTexts()
{
    const int count = ColumnCount();
    std::vector<int> needed(static_cast<size_t>(count));
    for (int column = 0; column < count; ++column)
        needed[static_cast<size_t>(column)] = header()->sectionSizeHint(column);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QFontMetricsF metrics(font());
    // Qt's common style leaves the focus frame margin plus one pixel on each side of a text; a
    // margin of 2 gives 2 * (2 + 1) = 6.
    const int textMargins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    const int branch = rootIsDecorated() ? indentation() : 0;
    // The lambda receives itself as its first argument, since a lambda held in an auto variable
    // cannot name itself to recurse.
    const auto measure = [&](const auto& self, const CTreeListItem& parent, int depth) -> void {
        for (int row = 0; row < parent.ChildCount(); ++row) {
            CTreeListItem* item = parent.Child(row);
            const QModelIndex label = m_model->IndexOf(item);
            int& labelWidth = needed[0];
            // The label starts after the indentation of its depth plus, when the root is
            // decorated, one step for the top-level buttons. With an indentation of 20, depth 2
            // and a hint of 80, the column needs 20 + 40 + 80 = 140.
            labelWidth = std::max(
                labelWidth, branch + depth * indentation() + itemDelegate()->sizeHint(option, label).width());
            const int shown = std::min(count, item->Data()->GetColumnCount());
            for (int column = 1; column < shown; ++column) {
                // The text as the view lays it out, and the widest one the item may show.
                const QString widest = QString::fromStdString(item->Data()->GetWidestText(column));
                const int shownWidth =
                    itemDelegate()->sizeHint(option, m_model->IndexOf(item, column)).width();
                const int widestWidth =
                    textMargins + static_cast<int>(std::ceil(metrics.horizontalAdvance(widest)));
                int& width = needed[static_cast<size_t>(column)];
                // The insets are added because the delegate takes them off the cell before it
                // draws. With a hint of 60, a widest text of 70.2 and margins of 6, the candidates
                // are 5 + 60 = 65 and 5 + 6 + 71 = 82, so 82 counts.
                width = std::max({width, kValueInsets + shownWidth, kValueInsets + widestWidth});
            }
            self(self, *item, depth + 1);
        }
    };
    measure(measure, m_model->Root(), 0);
    for (int column = 0; column < count; ++column)
        if (header()->sectionSize(column) < needed[static_cast<size_t>(column)])
            header()->resizeSection(column, needed[static_cast<size_t>(column)]);
}

void CTreeListCtrl::LoadFont(const std::string& entry) { SetLogFont(LoadPaneFontOrStock(entry)); }

void CTreeListCtrl::SaveFont(const std::string& entry) { m_font.Save(entry); }

// A record that cannot be held returns before the widgets are touched, so the tree, header and
// editor keep the fonts they show. Otherwise all three change together, the editor only if it has
// been created.
bool CTreeListCtrl::SetLogFont(const SLogFont& logFont)
{
    if (!m_font.Hold(logFont))
        return false;
    const QFont font = FontFromLogFont(logFont);
    setFont(font);
    header()->setFont(font);
    if (m_editor)
        m_editor->setFont(font);
    return true;
}

void CTreeListCtrl::OnFont()
{
    // A dialog that yields no font leaves everything as it is.
    if (const std::optional<QFont> chosen = ChoosePaneFont(this, font(), EFontChoice::FixedPitchOnly))
        SetLogFont(LogFontFromFont(*chosen));
}

CTreeListItem* CTreeListCtrl::InsertItem(std::unique_ptr<CTreeItemText> data, CTreeListItem* parent,
                                         int position)
{
    return m_model->Insert(std::move(data), parent, position);
}

void CTreeListCtrl::DeleteItem(CTreeListItem* item)
{
    if (!item)
        return;
    // The edit is closed while the item still exists, and only then is the item destroyed.
    EndItemEdit();
    m_model->Remove(item);
}

// Null stands for the invisible root, so it empties the whole tree; DeleteAllItems relies on this.
void CTreeListCtrl::DeleteChildren(CTreeListItem* item)
{
    EndItemEdit();
    m_model->RemoveChildren(item);
}

void CTreeListCtrl::DeleteAllItems() { DeleteChildren(nullptr); }

int CTreeListCtrl::TopLevelCount() const { return m_model->Root().ChildCount(); }

CTreeListItem* CTreeListCtrl::TopLevelItem(int index) const { return m_model->Root().Child(index); }

void CTreeListCtrl::SetChildrenOnDemand(CTreeListItem* item, bool onDemand)
{
    if (item)
        m_model->SetOnDemand(item, onDemand);
}

void CTreeListCtrl::UpdateItem(CTreeListItem* item)
{
    if (item)
        m_model->RowChanged(item);
}

void CTreeListCtrl::UpdateAllItems()
{
    EndItemEdit();
    // A repaint is enough, because the model reads the texts from the data objects as the cells
    // are drawn. Rows that were added or removed are announced by the model itself.
    viewport()->update();
}

void CTreeListCtrl::Expand(CTreeListItem* item) { expand(m_model->IndexOf(item)); }

void CTreeListCtrl::Collapse(CTreeListItem* item) { collapse(m_model->IndexOf(item)); }

bool CTreeListCtrl::IsExpanded(CTreeListItem* item) const { return isExpanded(m_model->IndexOf(item)); }

CTreeListItem* CTreeListCtrl::SelectedItem() const
{
    // Single selection of whole rows means the list holds one index at most.
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : ItemOf(rows.first());
}

void CTreeListCtrl::SelectItem(CTreeListItem* item)
{
    if (item)
        setCurrentIndex(m_model->IndexOf(item));
    else
        selectionModel()->clearSelection();
}

void CTreeListCtrl::EnsureItemVisible(CTreeListItem* item) { scrollTo(m_model->IndexOf(item)); }

CTreeListItem* CTreeListCtrl::ItemAt(const QPoint& point) const { return ItemOf(indexAt(point)); }

QRect CTreeListCtrl::CellRect(CTreeListItem* item, int column) const
{
    QRect cell = visualRect(m_model->IndexOf(item, column));
    // The same margins as in the delegate, so an editor opened here covers the text area: a cell
    // at 100 with width 50 becomes 104 with width 45. A row hidden under a collapsed parent has no
    // valid rectangle and is returned unchanged.
    if (column >= 1 && cell.isValid())
        cell.adjust(4, 0, -1, 0);
    return cell;
}

CTreeListItem* CTreeListCtrl::SelectedValueCellAt(const QPoint& point) const
{
    CTreeListItem* item = SelectedItem();
    if (!item || ItemAt(point) != item)
        return nullptr;
    const int left = header()->sectionViewportPosition(1);
    const int right = left + header()->sectionSize(1);
    // The right edge is exclusive: a column at 120 with width 80 takes x from 120 to 199. The
    // positions come from the header and already include sideways scrolling.
    return point.x() >= left && point.x() < right ? item : nullptr;
}

void CTreeListCtrl::SetImageList(QList<QIcon> images)
{
    m_model->SetImages(std::move(images));
    viewport()->update();
}

CValueEdit* CTreeListCtrl::CreateValueEditor(IFramePane* receiver)
{
    // Later calls return the same editor, and the receiver they pass is not used.
    if (!m_editor) {
        m_editor = new CValueEdit(this);
        m_editor->CreateEditor(viewport(), receiver, true);
        // A font held before the editor existed is given to it here; later changes reach it
        // through SetLogFont.
        if (m_font.IsHeld())
            m_editor->setFont(font());
        // A column resized under an open editor leaves it over the wrong place: the edit ends.
        connect(header(), &QHeaderView::sectionResized, this, &CTreeListCtrl::EndItemEdit);
    }
    return m_editor;
}

void CTreeListCtrl::BeginItemEdit(CTreeListItem* item, int column, const QString& text, int selStart,
                                  int selLength, bool insertMode)
{
    if (!m_editor || !item)
        return;
    // Scrolling has to come first: it moves the cell, so the rectangle is only right afterwards,
    // and scrollContentsBy would end an edit that was already open.
    EnsureItemVisible(item);
    m_editor->BeginEdit(CellRect(item, column), text, selStart, selLength, insertMode);
}

void CTreeListCtrl::EndItemEdit()
{
    if (m_editor)
        m_editor->EndEdit();
}

QAction* CTreeListCtrl::AddFontAction(QMenu& menu)
{
    QAction* action = menu.addAction("Font...", this, [this] { OnFont(); });
    action->setData(kCommandFont);
    return action;
}

void CTreeListCtrl::FillContextMenu(QMenu& menu, CTreeListItem*) { AddFontAction(menu); }

void CTreeListCtrl::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    // A click on a cell cut at the pane's edge must not move the columns under the mouse (the
    // second click of a double click would land on another cell). The columns do not even move
    // and come back: the view's delayed scroll to a pressed cell comes after the double click,
    // and a move would end the edit the double click opened.
    const QRect cell = visualRect(index);
    // In a viewport 300 wide, a cell from 280 to 379 counts as shown and one starting at 300 does
    // not.
    const bool partlyShown = cell.isValid() && cell.right() >= 0 && cell.left() < viewport()->width();
    if (!partlyShown) {
        QTreeView::scrollTo(index, hint);
        return;
    }
    QScrollBar* sideways = horizontalScrollBar();
    const int kept = sideways->value();
    // With its signals blocked the sideways bar can change its value without moving the contents.
    // The old value is put back before the blocker goes out of scope, while the vertical bar works
    // normally and still brings the row into view.
    const QSignalBlocker still(sideways);
    QTreeView::scrollTo(index, hint);
    sideways->setValue(kept);
}

void CTreeListCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // A right click selects the item under the mouse, so that the context menu acts on it;
        // on empty space the selection stays as it is.
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid())
            setCurrentIndex(index);
        // The base class is not called for a right press, so on empty space nothing clears the
        // selection.
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && UseLeftClick(event)) {
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void CTreeListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt delivers a double click as a press followed by this event, so UseLeftClick is asked on
    // both; an override that treats them differently has to look at the event's type.
    if (event->button() == Qt::LeftButton && UseLeftClick(event)) {
        event->accept();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void CTreeListCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    // The item is null when nothing is selected, and overrides of FillContextMenu must cope with
    // that.
    FillContextMenu(menu, SelectedItem());
    if (!menu.isEmpty())
        menu.exec(event->globalPos());
}

void CTreeListCtrl::scrollContentsBy(int dx, int dy)
{
    // The edit ends before the contents move, while its cell is still beneath the editor.
    EndItemEdit();
    QTreeView::scrollContentsBy(dx, dy);
}

void CTreeListCtrl::paintEvent(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
    // A line in the button-face colour at the right edge of every column, over the whole height.
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Button), 1));
    const int bottom = viewport()->height();
    for (int i = 0; i < ColumnCount(); ++i) {
        // The last pixel inside the column: a section at 100 with width 50 gets its line at 149.
        // Drawn after the base's painting, the lines lie over the selection bar too.
        const int x = header()->sectionViewportPosition(i) + header()->sectionSize(i) - 1;
        painter.drawLine(x, 0, x, bottom);
    }
}

CTreeListItem* CTreeListCtrl::ItemOf(const QModelIndex& index) const { return m_model->ItemOf(index); }

void CTreeListCtrl::OnExpanded(const QModelIndex& index)
{
    CTreeListItem* item = ItemOf(index);
    // Items that already have children are not filled again, so expanding a second time keeps what
    // the first one inserted.
    if (!item || !item->HasChildrenOnDemand() || item->ChildCount() > 0)
        return;
    OnItemExpanding(item);
    // When the hook added nothing, the mark is cleared, so hasChildren answers false and the item
    // no longer claims children it does not have.
    if (item->ChildCount() == 0)
        m_model->SetOnDemand(item, false);
}
