#pragma once
// The tree list of the watch, register, peripheral and function panes: a tree whose rows carry
// columns under a resizable header. Column 0 is the tree label (buttons, indentation, image);
// columns 1 and up are the item's value columns. An item whose value changed shows column 1 in
// red, and only column 1. The control keeps its own font and stores the font and the column
// widths under the pane's title through the main frame facade.
//
// How a pane uses it:
//  1. Derive one CTreeItemText class per kind of row (texts per column, changed flag, image).
//  2. Derive the pane's tree from CTreeListCtrl when it needs more than the plain tree:
//     OnItemExpanding to fill children on demand (mark such items with SetChildrenOnDemand),
//     OnItemCollapsed, FillContextMenu for its menu (AddFontAction puts "Font..." in it),
//     SetImageList for item images. Trees that edit values in place call CreateValueEditor once
//     and BeginItemEdit per edit; the editor then follows the tree's font and closes when the
//     tree scrolls, collapses or is refreshed.
//  3. Insert items with InsertItem (the tree owns them from then on) and, after the values were
//     read again, call UpdateAllItems (or UpdateItem) so the rows repaint.
//  4. On UWM_LOAD_SETTINGS: LoadColumns(title, defaults, count) then LoadFont(title); on
//     UWM_SAVE_SETTINGS: SaveColumns(title) then SaveFont(title). CControlPane does this for a
//     pane that sets its title and column defaults.

#include "shell/controls/PaneFont.h"
#include "shell/controls/core/ItemText.h"
#include "shell/core/FrameTypes.h"

#include <QIcon>
#include <QList>
#include <QTreeView>

#include <memory>
#include <string>
#include <vector>

class CTreeListModel;
class CValueEdit;
class IFramePane;
class QMenu;

// One item of a tree list; owned by the tree, with its data object and its children.
class CTreeListItem {
public:
    CTreeItemText* Data() const { return m_data.get(); }
    // Null for a top-level item.
    CTreeListItem* Parent() const { return m_parent && m_parent->m_parent ? m_parent : nullptr; }
    int ChildCount() const { return static_cast<int>(m_children.size()); }
    CTreeListItem* Child(int index) const;
    int Row() const { return m_row; }
    bool HasChildrenOnDemand() const { return m_childrenOnDemand; }

private:
    friend class CTreeListModel;
    std::unique_ptr<CTreeItemText> m_data;
    CTreeListItem* m_parent = nullptr;
    std::vector<std::unique_ptr<CTreeListItem>> m_children;
    int m_row = 0;
    bool m_childrenOnDemand = false;
};

class CTreeListCtrl : public QTreeView {
    Q_OBJECT
public:
    using CItemText = CTreeItemText;
    // The colour of a changed value.
    static const QColor kChangedColour;

    explicit CTreeListCtrl(QWidget* parent = nullptr);
    ~CTreeListCtrl() override;

    // --- Columns --------------------------------------------------------------------------------
    // The first load makes the columns (titles from the string table); a later load changes only
    // the widths. Stored widths are clamped, and only as many as the control has are used.
    void LoadColumns(const std::string& entry, const SColumnDef* defaults, int count);
    void SaveColumns(const std::string& entry);
    int ColumnCount() const;
    std::vector<int> ColumnWidths() const;
    // Widens each column narrower than its title or than the widest text an item of it may show
    // (GetWidestText, collapsed items too) in the control's font; a wider column stays as it is.
    void FitColumnsToTexts();

    // --- Font -----------------------------------------------------------------------------------
    // The stock fixed font overlaid by the stored one, applied by SetLogFont in every case.
    void LoadFont(const std::string& entry);
    // Stores the control's font when it has one.
    void SaveFont(const std::string& entry);
    // False (and no font of the control's own) when the record names no usable face.
    virtual bool SetLogFont(const SLogFont& logFont);
    bool HasLogFont() const { return m_font.IsHeld(); }
    const SLogFont& GetLogFont() const { return m_font.Get(); }
    // "Font...": fixed-pitch fonts only; the choice goes to SetLogFont.
    void OnFont();

    // --- Items ----------------------------------------------------------------------------------
    // Inserts under the parent (null: top level) at the position (-1: last); the tree owns the
    // data object from now on.
    CTreeListItem* InsertItem(std::unique_ptr<CTreeItemText> data, CTreeListItem* parent = nullptr,
                              int position = -1);
    // Deletes the item with its children and their data objects.
    void DeleteItem(CTreeListItem* item);
    void DeleteChildren(CTreeListItem* item);
    void DeleteAllItems();
    int TopLevelCount() const;
    CTreeListItem* TopLevelItem(int index) const;
    // The item shows an expand button before it has children; OnItemExpanding fills it.
    void SetChildrenOnDemand(CTreeListItem* item, bool onDemand);
    // Repaints after the item's (or every item's) texts or changed flags changed.
    void UpdateItem(CTreeListItem* item);
    void UpdateAllItems();

    void Expand(CTreeListItem* item);
    void Collapse(CTreeListItem* item);
    bool IsExpanded(CTreeListItem* item) const;
    CTreeListItem* SelectedItem() const;
    void SelectItem(CTreeListItem* item);
    void EnsureItemVisible(CTreeListItem* item);
    // The item under a point of the viewport, or null.
    CTreeListItem* ItemAt(const QPoint& point) const;
    // The rectangle of one cell in viewport coordinates; value columns lose the 4 pixels on the
    // left and 1 on the right that their text keeps clear of.
    QRect CellRect(CTreeListItem* item, int column) const;
    // The selected item when the point lies in its value cell (column 1), else null.
    CTreeListItem* SelectedValueCellAt(const QPoint& point) const;

    void SetImageList(QList<QIcon> images);

    // --- In-place editing -----------------------------------------------------------------------
    // Creates the tree's editor (once) as a hidden child of the tree, reporting to the receiver;
    // resizing a column ends an edit.
    CValueEdit* CreateValueEditor(IFramePane* receiver);
    CValueEdit* ValueEditor() const { return m_editor; }
    // Scrolls a row into view; sideways only when none of the cell is shown.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    // Opens the editor over a cell of the item.
    void BeginItemEdit(CTreeListItem* item, int column, const QString& text, int selStart, int selLength,
                       bool insertMode);
    void EndItemEdit();

    // "Font..." as a menu item that calls OnFont.
    QAction* AddFontAction(QMenu& menu);

protected:
    // Fills the children of an item marked for on-demand children as it expands.
    virtual void OnItemExpanding(CTreeListItem*) { }
    virtual void OnItemCollapsed(CTreeListItem*) { }
    // The context menu for the selected item (which a right click selects first); the default
    // offers "Font..." alone. An empty menu is not shown.
    virtual void FillContextMenu(QMenu& menu, CTreeListItem* item);
    // A left press or double click, before the tree's own handling: true when the pane used it (an
    // in-place edit begun, a mark toggled), so the tree leaves it alone. The default uses none.
    virtual bool UseLeftClick(QMouseEvent*) { return false; }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CTreeListItem* ItemOf(const QModelIndex& index) const;
    void OnExpanded(const QModelIndex& index);

    CTreeListModel* m_model;
    CValueEdit* m_editor = nullptr;
    CHeldPaneFont m_font;
};
