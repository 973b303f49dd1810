/*
 * Shows a flat report list on top of a Qt tree view, with its own painting, selection bar, column
 * widths and font. The rows live in CListRowsModel; the control's item methods change them there
 * and the model tells the view. Painting bypasses the delegate: drawRow draws bar, images, texts
 * and focus frame itself, taking its positions from LabelLeft and SelectionRect, which column
 * fitting and hit testing have to agree with. LoadColumns must run before rows can be seen, since
 * a list without columns draws nothing. CListViewCommon adds the handling of pane messages.
 */
#include "shell/controls/ListCtrlCommon.h"

#include "foundation/AppMessages.h"
#include "res/StringTable.h"
#include "shell/controls/PaneFont.h"
#include "shell/controls/core/ColumnTable.h"
#include "shell/controls/core/ControlCommands.h"
#include "shell/controls/core/ItemText.h"
#include "shell/core/FrameFacade.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstdlib>

namespace {

Qt::Alignment AlignmentOf(EColumnFormat format)
{
    switch (format) {
    case EColumnFormat::Right: return Qt::AlignRight;
    case EColumnFormat::Centre: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
    }
}

// Every row is as high as the list's font says.
class CListRowDelegate : public QStyledItemDelegate {
public:
    explicit CListRowDelegate(CListCtrlCommon* list) : QStyledItemDelegate(list), m_list(list) { }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // Only the height matters, as the widths come from the header. With uniform row heights
        // the view applies one row's height to all, so a font change needs a new layout, which
        // SetLogFont asks for.
        return QSize(1, m_list->RowHeight());
    }

private:
    CListCtrlCommon* m_list;
};

}  // namespace

// Puts Qt's change signals around a plain CListRows. Inserting, removing and clearing go through
// the methods here, so that the view hears of them before and after. Texts and images are changed
// straight through Rows(), and the caller then has to call RowChanged, or the old content stays on
// the screen.
class CListRowsModel : public QAbstractTableModel {
public:
    explicit CListRowsModel(QObject* parent) : QAbstractTableModel(parent) { }

    CListRows& Rows() { return m_rows; }
    const CListRows& Rows() const { return m_rows; }
    int Columns() const { return static_cast<int>(m_titles.size()); }
    EColumnFormat Format(int column) const
    {
        // Bounded by the number of titles, so the formats must be as many as the titles; a column
        // outside the range reads as left-aligned.
        return column >= 0 && column < Columns() ? m_formats[static_cast<size_t>(column)]
                                                 : EColumnFormat::Left;
    }
    void SetFormat(int column, EColumnFormat format)
    {
        if (column >= 0 && column < Columns())
            m_formats[static_cast<size_t>(column)] = format;
    }

    void SetColumns(std::vector<QString> titles, std::vector<EColumnFormat> formats)
    {
        // A reset rather than single column inserts: the header builds its sections anew, so
        // widths have to be set after this call.
        beginResetModel();
        m_titles = std::move(titles);
        m_formats = std::move(formats);
        endResetModel();
    }

    int Insert(int row, const std::string& label, int image)
    {
        // Clamped before the view is told, because Qt needs the exact place: in a list of 3 rows,
        // row 99 becomes 3 (appended) and row -1 becomes 0. The place really used is returned.
        row = std::clamp(row, 0, m_rows.Count());
        beginInsertRows({}, row, row);
        m_rows.Insert(row, label, image);
        endInsertRows();
        return row;
    }
    bool Remove(int row)
    {
        // Checked first, since announcing the removal of a row that does not exist would upset the
        // view's own bookkeeping.
        if (!m_rows.IsRow(row))
            return false;
        beginRemoveRows({}, row, row);
        m_rows.Remove(row);
        endRemoveRows();
        return true;
    }
    void RemoveAll()
    {
        beginResetModel();
        m_rows.Clear();
        endResetModel();
    }
    void RowChanged(int row)
    {
        // Without columns there is no valid index to announce.
        if (Columns() > 0)
            emit dataChanged(index(row, 0), index(row, Columns() - 1));
    }

    // Rows have no children, which keeps the tree view flat.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_rows.Count(); }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : Columns(); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Only the text is served; images, colours and alignment are left to drawRow, which reads
        // the rows directly.
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return QString::fromStdString(CutItemText(m_rows.Text(index.row(), index.column())));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= Columns())
            return {};
        if (role == Qt::DisplayRole)
            return m_titles[static_cast<size_t>(section)];
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable) : Qt::NoItemFlags;
    }

private:
    CListRows m_rows;
    std::vector<QString> m_titles;
    std::vector<EColumnFormat> m_formats;
};

// Sets the tree view up as a plain list: no branches, no indentation, one whole row selected at a
// time, no editing or dragging. The colours start as the system's active ones and are kept in
// members, so that drawRow uses them whether or not the window is active.
CListCtrlCommon::CListCtrlCommon(QWidget* parent) : QTreeView(parent), m_model(new CListRowsModel(this))
{
    setModel(m_model);
    setItemDelegate(new CListRowDelegate(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    // Off, so that the last column keeps the width it was given and ColumnWidths returns that
    // width for saving.
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    // Lets a column be narrowed to nothing, which the style's own minimum would prevent.
    header()->setMinimumSectionSize(0);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ResetHighlightColours();
    const QPalette system = QApplication::palette();
    m_text = system.color(QPalette::Active, QPalette::Text);
    m_textBackground = system.color(QPalette::Active, QPalette::Base);
    m_background = m_textBackground;
    // Comes after the members are set, since it copies them into the palette.
    ApplyColours();
}

CListCtrlCommon::~CListCtrlCommon() = default;

void CListCtrlCommon::LoadColumns(const std::string& entry, const SColumnDef* defaults, int count,
                                  EColumnFormat firstColumnFormat)
{
    const std::vector<SColumnDef> table = LoadColumnTable(entry, defaults, count);
    // With columns already there, only their widths are taken over; titles, formats and rows stay
    // as they are, and the given first-column format has no effect.
    if (ColumnCount() > 0) {
        const std::vector<int> widths = WidthsForExistingColumns(table, ColumnWidths());
        for (size_t i = 0; i < widths.size(); ++i)
            header()->resizeSection(static_cast<int>(i), widths[i]);
        return;
    }
    std::vector<QString> titles;
    std::vector<EColumnFormat> formats;
    for (size_t i = 0; i < table.size(); ++i) {
        titles.push_back(QString::fromStdString(LoadResourceString(table[i].titleId)));
        formats.push_back(i == 0 ? firstColumnFormat : EColumnFormat::Left);
    }
    m_model->SetColumns(std::move(titles), std::move(formats));
    // The sections exist only since SetColumns, so the widths come last.
    for (size_t i = 0; i < table.size(); ++i)
        header()->resizeSection(static_cast<int>(i), table[i].width);
}

void CListCtrlCommon::SaveColumns(const std::string& entry) { SaveColumnTable(entry, ColumnWidths()); }

int CListCtrlCommon::ColumnCount() const { return m_model->Columns(); }

std::vector<int> CListCtrlCommon::ColumnWidths() const
{
    std::vector<int> widths;
    for (int i = 0; i < ColumnCount(); ++i)
        widths.push_back(header()->sectionSize(i));
    return widths;
}

// Only ever widens: first to the header titles, then row by row to the texts. A column already
// wide enough, by the user's hand or a saved width, stays.
void CListCtrlCommon::FitColumnsToTexts()
{
    for (int column = 0; column < ColumnCount(); ++column)
        if (header()->sectionSize(column) < header()->sectionSizeHint(column))
            header()->resizeSection(column, header()->sectionSizeHint(column));
    for (int row = 0; row < GetItemCount(); ++row)
        FitColumnsToRow(row);
}

void CListCtrlCommon::FitColumnsToRow(int row)
{
    // The texts measured as the painting cuts them.
    const QFontMetrics metrics(font());
    // The width a cell needs is what lies before the text, the text itself and the margin; an
    // empty text needs nothing, so it does not widen a column for its images alone.
    const auto needed = [&](int column, int lead, int margin) {
        const std::string text = CutItemText(m_model->Rows().Text(row, column));
        return text.empty() ? 0 : lead + metrics.horizontalAdvance(QString::fromStdString(text)) + margin;
    };
    for (int column = 0; column < ColumnCount(); ++column) {
        // LabelLeft is a position in the viewport and moves with horizontal scrolling. Less the
        // column's own left edge it leaves just the room of the images: with both image lists set,
        // twice kImageSize.
        const int width = column == 0
            ? needed(0, LabelLeft(row) - header()->sectionViewportPosition(0), kLabelMargin)
            : needed(column, 0, kColumnMargin);
        if (header()->sectionSize(column) < width)
            header()->resizeSection(column, width);
    }
}

void CListCtrlCommon::SetColumnFormat(int column, EColumnFormat format)
{
    m_model->SetFormat(column, format);
    // The model sends no signal for a format, so the repaint is asked for here.
    viewport()->update();
}

EColumnFormat CListCtrlCommon::ColumnFormat(int column) const { return m_model->Format(column); }

void CListCtrlCommon::LoadFont(const std::string& entry) { SetLogFont(LoadPaneFontOrStock(entry)); }

void CListCtrlCommon::SaveFont(const std::string& entry) { m_font.Save(entry); }

bool CListCtrlCommon::SetLogFont(const SLogFont& logFont)
{
    // When the font is not taken, nothing changes: neither the widgets' font nor the layout.
    if (!m_font.Hold(logFont))
        return false;
    const QFont font = FontFromLogFont(logFont);
    setFont(font);
    // The header is a widget of its own and gets the same font explicitly.
    header()->setFont(font);
    // The rows take the new height at once.
    doItemsLayout();
    viewport()->update();
    header()->viewport()->update();
    return true;
}

int CListCtrlCommon::RowHeight() const
{
    // The font's height, and never less than its line: a character height alone would cut off
    // what reaches below the baseline (underscores, descenders).
    if (m_font.IsHeld() && m_font.Get().height != 0)
        return std::max(std::abs(m_font.Get().height), fontMetrics().height());
    return fontMetrics().height();
}

void CListCtrlCommon::OnFont()
{
    // No font chosen leaves the list as it is. A choice goes through SetLogFont, so that SaveFont
    // later saves it.
    if (const std::optional<QFont> chosen = ChoosePaneFont(this, font(), EFontChoice::FixedPitchOnly))
        SetLogFont(LogFontFromFont(*chosen));
}

QAction* CListCtrlCommon::AddFontAction(QMenu& menu)
{
    QAction* action = menu.addAction("Font...", this, [this] { OnFont(); });
    // The command number lets code that gets the menu recognise the entry without comparing its
    // text.
    action->setData(kCommandFont);
    return action;
}

int CListCtrlCommon::InsertItem(int row, const std::string& label, int image)
{
    return m_model->Insert(row, label, image);
}

bool CListCtrlCommon::SetItemText(int row, int column, const std::string& text)
{
    // The row is redrawn only when the rows took the text; otherwise false goes back and nothing
    // is repainted.
    if (!m_model->Rows().SetText(row, column, text))
        return false;
    m_model->RowChanged(row);
    return true;
}

std::string CListCtrlCommon::GetItemText(int row, int column) const
{
    return m_model->Rows().Text(row, column);
}

// No repaint, because this value is not drawn.
bool CListCtrlCommon::SetItemData(int row, intptr_t data) { return m_model->Rows().SetData(row, data); }

intptr_t CListCtrlCommon::GetItemData(int row) const
{
    const SListRow* found = m_model->Rows().Row(row);
    // A row that does not exist reads as 0, which looks the same as a stored 0; check the row
    // first where that matters.
    return found ? found->data : 0;
}

bool CListCtrlCommon::SetItemImage(int row, int image)
{
    if (!m_model->Rows().SetImage(row, image))
        return false;
    m_model->RowChanged(row);
    return true;
}

bool CListCtrlCommon::SetItemStateImage(int row, int stateImage)
{
    if (!m_model->Rows().SetStateImage(row, stateImage))
        return false;
    m_model->RowChanged(row);
    return true;
}

int CListCtrlCommon::GetItemStateImage(int row) const
{
    const SListRow* found = m_model->Rows().Row(row);
    return found ? found->stateImage : 0;
}

bool CListCtrlCommon::DeleteItem(int row) { return m_model->Remove(row); }

void CListCtrlCommon::DeleteAllItems() { m_model->RemoveAll(); }

int CListCtrlCommon::GetItemCount() const { return m_model->Rows().Count(); }

const CListRows& CListCtrlCommon::Rows() const { return m_model->Rows(); }

int CListCtrlCommon::GetSelectedRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void CListCtrlCommon::SelectRow(int row)
{
    if (!m_model->Rows().IsRow(row)) {
        // A number outside the list, such as -1, is the way to select nothing. The current index
        // is not touched, so the current row and the selected row can differ.
        selectionModel()->clearSelection();
        return;
    }
    setCurrentIndex(m_model->index(row, 0));
}

void CListCtrlCommon::EnsureVisible(int row)
{
    if (m_model->Rows().IsRow(row))
        scrollTo(m_model->index(row, 0));
}

int CListCtrlCommon::RowAt(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    if (index.isValid())
        return index.row();
    // Beyond the last column the row still answers.
    const QModelIndex first = indexAt(QPoint(header()->sectionViewportPosition(0) + 1, point.y()));
    return first.isValid() && point.x() >= 0 ? first.row() : -1;
}

// Starts at the label, so the images stay outside the bar. Without a row or without columns the
// rectangle is empty.
QRect CListCtrlCommon::SelectionRect(int row) const
{
    if (!m_model->Rows().IsRow(row) || ColumnCount() == 0)
        return {};
    const QRect cell = visualRect(m_model->index(row, 0));
    const int left = LabelLeft(row);
    const int boundsRight =
        header()->sectionViewportPosition(ColumnCount() - 1) + header()->sectionSize(ColumnCount() - 1);
    // The bar reaches the window's right edge when the columns end before it.
    const int right = std::max(boundsRight, viewport()->width());
    // This form of QRect includes its last pixel, hence the -1: with columns ending at 300 in a
    // viewport of 500, right is 500 and the bar's last pixel is 499.
    return QRect(QPoint(left, cell.top()), QPoint(right - 1, cell.bottom()));
}

void CListCtrlCommon::SetImageList(QList<QIcon> images)
{
    m_images = std::move(images);
    viewport()->update();
}

void CListCtrlCommon::SetStateImageList(QList<QIcon> images)
{
    m_stateImages = std::move(images);
    viewport()->update();
}

void CListCtrlCommon::SetTextColour(const QColor& colour)
{
    m_text = colour;
    ApplyColours();
}

void CListCtrlCommon::SetTextBackgroundColour(const QColor& colour)
{
    m_textBackground = colour;
    ApplyColours();
}

void CListCtrlCommon::SetBackgroundColour(const QColor& colour)
{
    m_background = colour;
    ApplyColours();
}

void CListCtrlCommon::SetHighlightColours(const QColor& text, const QColor& background)
{
    m_highlightText = text;
    m_highlight = background;
    viewport()->update();
}

// Takes the system colours as they are now; a later change of the system palette reaches the bar
// only through another call.
void CListCtrlCommon::ResetHighlightColours()
{
    const QPalette system = QApplication::palette();
    m_highlightText = system.color(QPalette::Active, QPalette::HighlightedText);
    m_highlight = system.color(QPalette::Active, QPalette::Highlight);
    viewport()->update();
}

// The base menu has the font entry alone and makes no use of the row; an override gets the
// selected row, or -1 for none.
void CListCtrlCommon::FillContextMenu(QMenu& menu, int) { AddFontAction(menu); }

int CListCtrlCommon::LabelLeft(int row) const
{
    // Room for an image is kept as soon as its list is set, even for a row that shows none, so the
    // labels of all rows line up. Painting, the bar and column fitting share this position.
    int left = header()->sectionViewportPosition(0);
    if (!m_stateImages.isEmpty())
        left += kImageSize;
    const SListRow* found = m_model->Rows().Row(row);
    if (!m_images.isEmpty() && found)
        left += kImageSize;
    return left;
}

// Replaces the view's own row painting completely. The order matters: the bar is filled first, or
// it would cover the texts, and the focus frame comes last. Saving and restoring the painter keeps
// the pen and font set here from reaching the next row.
void CListCtrlCommon::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    const int row = index.row();
    const SListRow* item = m_model->Rows().Row(row);
    if (!item || ColumnCount() == 0)
        return;
    painter->save();
    const int top = option.rect.top();
    const int height = option.rect.height();
    const bool selected = selectionModel()->isSelected(index);
    const QRect bar = SelectionRect(row);
    painter->fillRect(bar, selected ? m_highlight : m_textBackground);
    const int columnLeft = header()->sectionViewportPosition(0);
    // Centres the image in the row; where the row is lower than the image, it sticks out evenly
    // above and below, within rounding.
    const int imageTop = top + (height - kImageSize) / 2;

    // State images count from 1, with 0 for none, so state 1 paints entry 0. The icons below count
    // from 0, and a negative number paints none.
    if (item->stateImage > 0 && item->stateImage - 1 < m_stateImages.size())
        m_stateImages[item->stateImage - 1].paint(painter,
                                                  QRect(columnLeft, imageTop, kImageSize, kImageSize));
    if (!m_images.isEmpty() && item->image >= 0 && item->image < m_images.size()) {
        const int iconLeft = columnLeft + (m_stateImages.isEmpty() ? 0 : kImageSize);
        m_images[item->image].paint(painter, QRect(iconLeft, imageTop, kImageSize, kImageSize),
                                    Qt::AlignCenter, selected ? QIcon::Selected : QIcon::Normal);
    }

    painter->setPen(selected ? m_highlightText : m_text);
    painter->setFont(font());
    const QFontMetrics metrics(font());
    // Measures with the font the text is drawn in. It refers to the metrics above, which have to
    // live as long as it does.
    const TextMeasure measure = [&metrics](std::string_view text) {
        return metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    };
    const auto drawCell = [&](const QRect& cell, const std::string& text, int inset, int margin,
                              EColumnFormat format) {
        const SFittedText fitted = ShortenTextToFit(CutItemText(text), cell.width(), margin, measure);
        // A shortened text is drawn from the left whatever the column's format, as it already
        // fills the cell.
        const Qt::Alignment across = fitted.shortened ? Qt::AlignLeft : AlignmentOf(format);
        painter->drawText(cell.adjusted(inset, 0, -inset, 0), across | Qt::AlignVCenter | Qt::TextSingleLine,
                          QString::fromStdString(fitted.text));
    };

    const int labelLeft = LabelLeft(row);
    const int labelRight = columnLeft + header()->sectionSize(0);
    // The label's cell is what the images leave of column 0; in a column narrower than the images
    // it has no width rather than a negative one. The label is drawn left-aligned, whatever format
    // the column holds.
    drawCell(QRect(labelLeft, top, std::max(0, labelRight - labelLeft), height), m_model->Rows().Text(row, 0),
             kLabelInset, kLabelMargin, EColumnFormat::Left);
    for (int column = 1; column < ColumnCount(); ++column) {
        const std::string text = m_model->Rows().Text(row, column);
        if (text.empty())
            continue;
        const QRect cell(header()->sectionViewportPosition(column), top, header()->sectionSize(column),
                         height);
        drawCell(cell, text, kColumnInset, kColumnMargin, m_model->Format(column));
    }

    // The frame follows the current row, not the selected one, and shows only while the list has
    // the focus. It runs around the same bar.
    if (hasFocus() && currentIndex().row() == row) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = bar;
        focus.backgroundColor = selected ? m_highlight : m_textBackground;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, this);
    }
    painter->restore();
}

void CListCtrlCommon::mousePressEvent(QMouseEvent* event)
{
    const int row = RowAt(event->position().toPoint());
    // Selects through RowAt, so a press to the right of the last column selects the row as well.
    // Nothing is done when the row is already both selected and current.
    if (row >= 0 && (GetSelectedRow() != row || currentIndex().row() != row))
        SelectRow(row);
    // The right button stops here, after selecting: the base class does not see the press, and the
    // context menu then finds the row under the pointer selected.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void CListCtrlCommon::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    FillContextMenu(menu, GetSelectedRow());
    // An override may leave the menu empty, and then no menu opens.
    if (!menu.isEmpty())
        menu.exec(event->globalPos());
}

void CListCtrlCommon::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    // The focus frame reaches beyond the cells, so the whole viewport repaints, here and when the
    // focus is lost.
    viewport()->update();
}

void CListCtrlCommon::focusOutEvent(QFocusEvent* event)
{
    QTreeView::focusOutEvent(event);
    viewport()->update();
}

void CListCtrlCommon::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTreeView::currentChanged(current, previous);
    // The bar reaches beyond the cells, so the whole width repaints.
    viewport()->update();
    // A move to another column of the same row selects nothing new.
    const int row = current.isValid() ? current.row() : -1;
    if (row != (previous.isValid() ? previous.row() : -1))
        OnSelectedRowChanged(row);
}

void CListCtrlCommon::ApplyColours()
{
    QPalette colours = palette();
    // The palette's base colour fills the area without rows. The colour behind the texts is not
    // part of the palette; drawRow takes it from its member, so the two may differ.
    colours.setColor(QPalette::Base, m_background);
    colours.setColor(QPalette::Text, m_text);
    setPalette(colours);
    viewport()->update();
}

CListViewCommon::CListViewCommon(QWidget* parent) : CListCtrlCommon(parent) { }

// Tells whether a click is meant for an already selected row, with the state image as an exception
// that answers at once. With row 2 selected, a click on the label of row 5 gives -1, one on its
// state image gives 5, and one on the label of row 2 gives 2. It has to be asked before the press
// changes the selection.
int CListViewCommon::HitTestSelected(const QPoint& point) const
{
    const int row = RowAt(point);
    if (row < 0)
        return -1;
    // Left of the icon lies the state image.
    if (HasStateImages() && point.x() < header()->sectionViewportPosition(0) + kImageSize)
        return row;
    return GetSelectedRow() == row ? row : -1;
}

// Loads and saves the font alone, under the entry named by the message's text; columns are left to
// the deriving view. The answer is 0 for every message, known or not.
intptr_t CListViewCommon::OnPaneMessage(const SMessage& message)
{
    switch (message.message) {
    case UWM_SET_CPU: m_cpu = static_cast<int>(message.wParam); return 0;
    case UWM_LOAD_SETTINGS: LoadFont(message.text); return 0;
    case UWM_SAVE_SETTINGS: SaveFont(message.text); return 0;
    default: return 0;
    }
}
