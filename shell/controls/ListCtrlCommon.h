#pragma once
// The report lists of the breakpoint, call-stack and branch-trace panes (CListCtrlCommon) and of
// the Global and Symbol windows (CListViewCommon): single-selection lists drawn row by row, whose
// selection bar spans the whole row and reaches the window's right edge. Texts are cut to 259
// characters; a text wider than its column is shortened with "..." and then drawn left-aligned
// whatever the column's alignment. The row height follows the font. A click or right click
// selects and focuses the row under it; the selection of an unfocused list stays visible in the
// same colours.
//
// How a pane uses it:
//  1. Derive the pane's list from CListCtrlCommon (or CListViewCommon for a picker window's
//     list); set image lists and colours in the constructor; override SetLogFont when the rows
//     must be rebuilt for a new height (call the base first), FillContextMenu for the pane's
//     menu (AddFontAction adds "Font..."), and OnSelectedRowChanged to follow the selection.
//  2. Fill rows with InsertItem / SetItemText / SetItemData / SetItemStateImage.
//  3. On UWM_LOAD_SETTINGS: LoadColumns(title, defaults, count, first-column format) then
//     LoadFont(title); on UWM_SAVE_SETTINGS: SaveColumns(title) then SaveFont(title).
//     CListViewCommon takes the title from the message text and loads and saves the font itself;
//     the derived view loads or saves its columns first and then calls the base.

#include "shell/controls/PaneFont.h"
#include "shell/controls/core/ListRows.h"
#include "shell/core/FramePanes.h"
#include "shell/core/FrameTypes.h"

#include <QIcon>
#include <QList>
#include <QTreeView>

#include <string>
#include <vector>

class CListRowsModel;
class QMenu;

enum class EColumnFormat { Left, Right, Centre, Image };

class CListCtrlCommon : public QTreeView {
    Q_OBJECT
public:
    // What the row painting keeps clear: label 2 pixels each side (shortening margin 4), other
    // columns 6 pixels each side (margin 12).
    static constexpr int kLabelInset = 2, kLabelMargin = 4, kColumnInset = 6, kColumnMargin = 12;
    // The side of a state image and of a small icon before the label.
    static constexpr int kImageSize = 16;

    explicit CListCtrlCommon(QWidget* parent = nullptr);
    ~CListCtrlCommon() override;

    // --- Columns --------------------------------------------------------------------------------
    // The first load makes the columns (titles from the string table, the given format for
    // column 0, left-aligned for the others); a later load changes only the widths.
    void LoadColumns(const std::string& entry, const SColumnDef* defaults, int count,
                     EColumnFormat firstColumnFormat = EColumnFormat::Left);
    void SaveColumns(const std::string& entry);
    int ColumnCount() const;
    std::vector<int> ColumnWidths() const;
    // Widens each column narrower than its title or than the texts of its rows (every row, or the
    // one row) in the list's font, so that the row painting shortens none; a wider column stays as
    // it is.
    void FitColumnsToTexts();
    void FitColumnsToRow(int row);
    void SetColumnFormat(int column, EColumnFormat format);
    EColumnFormat ColumnFormat(int column) const;

    // --- Font -----------------------------------------------------------------------------------
    void LoadFont(const std::string& entry);
    void SaveFont(const std::string& entry);
    virtual bool SetLogFont(const SLogFont& logFont);
    bool HasLogFont() const { return m_font.IsHeld(); }
    const SLogFont& GetLogFont() const { return m_font.Get(); }
    // |height| of the font, or the font's own line height when the record gives none.
    int RowHeight() const;
    // "Font...": fixed-pitch fonts only.
    void OnFont();
    QAction* AddFontAction(QMenu& menu);

    // --- Rows -----------------------------------------------------------------------------------
    int InsertItem(int row, const std::string& label, int image = -1);
    bool SetItemText(int row, int column, const std::string& text);
    std::string GetItemText(int row, int column) const;
    bool SetItemData(int row, intptr_t data);
    intptr_t GetItemData(int row) const;
    bool SetItemImage(int row, int image);
    bool SetItemStateImage(int row, int stateImage);
    int GetItemStateImage(int row) const;
    bool DeleteItem(int row);
    void DeleteAllItems();
    int GetItemCount() const;
    const CListRows& Rows() const;

    // -1 when no row is selected.
    int GetSelectedRow() const;
    // Selects and focuses the row (-1: no selection).
    void SelectRow(int row);
    void EnsureVisible(int row);
    int RowAt(const QPoint& point) const;
    // The rectangle the selection bar of the row covers, in viewport coordinates.
    QRect SelectionRect(int row) const;

    // --- Look -----------------------------------------------------------------------------------
    void SetImageList(QList<QIcon> images);
    void SetStateImageList(QList<QIcon> images);
    void SetTextColour(const QColor& colour);
    void SetTextBackgroundColour(const QColor& colour);
    void SetBackgroundColour(const QColor& colour);
    // The selection bar's colours (the breakpoint and call-stack lists switch them for the row
    // the target stopped in); ResetHighlightColours returns to the system's.
    void SetHighlightColours(const QColor& text, const QColor& background);
    void ResetHighlightColours();
    QColor HighlightTextColour() const { return m_highlightText; }
    QColor HighlightColour() const { return m_highlight; }

protected:
    // Where the row's label starts: after the state image and the small icon, when the list has them.
    int LabelLeft(int row) const;
    bool HasStateImages() const { return !m_stateImages.isEmpty(); }
    virtual void FillContextMenu(QMenu& menu, int row);
    virtual void OnSelectedRowChanged(int) { }

    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void ApplyColours();

    CListRowsModel* m_model;
    QList<QIcon> m_images;
    QList<QIcon> m_stateImages;
    CHeldPaneFont m_font;
    QColor m_text, m_textBackground, m_background, m_highlightText, m_highlight;
};

// The list of a picker window (Global, Symbol): a CListCtrlCommon that learns its CPU index and
// loads and saves its font under the title that the settings messages carry.
class CListViewCommon : public CListCtrlCommon, public IFramePane {
    Q_OBJECT
public:
    explicit CListViewCommon(QWidget* parent = nullptr);

    int CpuIndex() const { return m_cpu; }
    // The row under the point when the point lies left of the row's icon or the row is shown
    // selected; -1 otherwise (a click there may fall to the default processing).
    int HitTestSelected(const QPoint& point) const;

    // UWM_SET_CPU, UWM_LOAD_SETTINGS and UWM_SAVE_SETTINGS (the title in the message text).
    intptr_t OnPaneMessage(const SMessage& message) override;

private:
    int m_cpu = 0;
};
