/*
 * Shows the rows of two symbol models as lists and lends such a list, in a floating window, to a
 * pane or dialog for one pick. OpenForPick moves the window under the owner's window; a pick
 * copies the row, hides the window, which hands it back to the main window, and calls the receiver
 * from the event loop. Row numbers in a list are indexes into its model, so a sort or rebuild of
 * the model has to be followed by Refill. A hidden list stays empty with m_waiting set while a new
 * program's symbol index is incomplete, until EnsureRows fills it.
 */
#include "views/lists/SymbolWindows.h"

#include "debuginfo/SymbolIndex.h"

#include "foundation/AppMessages.h"
#include "res/StringTable.h"
#include "shell/controls/ScreenPlace.h"
#include "shell/core/FrameFacade.h"
#include "shell/core/LayoutSettings.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const SColumnDef kColumns[] = {{2210, 150}, {2213, 100}, {2216, 150}};
constexpr int kColumnCount = 3;

}  // namespace

// --- CPickerListView ------------------------------------------------------------------------------
CPickerListView::CPickerListView(QWidget* parent) : CListViewCommon(parent)
{
    header()->setSectionsClickable(true);
    // The models refuse a sort by the third column; the rows and the selection then stay as they
    // are.
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (SortByColumn(column))
            Refill();
    });
}

intptr_t CPickerListView::OnPaneMessage(const SMessage& message)
{
    if (message.message == UWM_LOAD_SETTINGS)
        LoadColumns(message.text, kColumns, kColumnCount, EColumnFormat::Left);
    else if (message.message == UWM_SAVE_SETTINGS)
        SaveColumns(message.text);
    return CListViewCommon::OnPaneMessage(message);
}

void CPickerListView::FillRows(int count, const std::function<void(int row)>& fill)
{
    setUpdatesEnabled(false);
    DeleteAllItems();
    for (int row = 0; row < count; ++row)
        fill(row);
    setUpdatesEnabled(true);
}

void CPickerListView::PickSelected()
{
    const int row = GetSelectedRow();
    if (row >= 0)
        Pick(row);
}

void CPickerListView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        PickSelected();
        event->accept();
        return;
    }
    // A key the base leaves unaccepted travels on to the parent widget, which is how Escape can
    // reach CPickerFrame.
    CListViewCommon::keyPressEvent(event);
}

void CPickerListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && HitTestSelected(event->pos()) >= 0) {
        event->accept();  // a click on the selected row changes nothing
        return;
    }
    CListViewCommon::mousePressEvent(event);
}

void CPickerListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int row = event->button() == Qt::LeftButton ? HitTestSelected(event->pos()) : -1;
    if (row >= 0) {
        Pick(row);
        event->accept();
        return;
    }
    CListViewCommon::mouseDoubleClickEvent(event);
}

void CPickerListView::CloseWindow()
{
    if (auto* frame = qobject_cast<CPickerFrame*>(window()))
        frame->HideWindow();
}

// --- CGlobalView ----------------------------------------------------------------------------------
CGlobalView::CGlobalView(QWidget* parent) : CPickerListView(parent) { }

// Clears m_waiting for a dropped program too, so a later EnsureRows does not try to read rows for
// it.
void CGlobalView::Rebuild(bool hasProgram)
{
    m_waiting = false;
    m_model.Rebuild(hasProgram);
    Refill();
}

void CGlobalView::EnsureRows()
{
    if (m_waiting)
        Rebuild(true);
}

void CGlobalView::showEvent(QShowEvent* event)
{
    EnsureRows();
    CPickerListView::showEvent(event);
}

void CGlobalView::Refill()
{
    const auto& rows = m_model.Rows();
    FillRows(static_cast<int>(rows.size()), [&](int row) {
        InsertItem(row, rows[row].name);
        SetItemText(row, 1, rows[row].AddressText());
        SetItemText(row, 2, rows[row].typeText);
    });
}

bool CGlobalView::SortByColumn(int column) { return m_model.SortByColumn(column); }

void CGlobalView::Refresh(const CPaneRefresh& refresh)
{
    if (refresh.Is(ERefreshReason::ProgramLoaded)) {
        // With a program loaded, its index incomplete and the window hidden, the old rows go at
        // once and the new ones are put off. FindGlobal and Model read the rows as they stand, so
        // a look-up needs EnsureRows first. A dropped program (WParam 0) takes the other branch,
        // shown or hidden.
        if (refresh.WParam() != 0 && !HasProgramSymbolIndex() && !isVisible()) {
            m_model.Rebuild(false);
            Refill();
            m_waiting = true;
        } else
            Rebuild(refresh.WParam() != 0);
    }
}

intptr_t CGlobalView::OnPaneMessage(const SMessage& message)
{
    // For a hidden window the message goes to the base and m_waiting stays set, so the rows are
    // read at the next show or EnsureRows.
    if (message.message == UWM_SYMBOLS_INDEXED && message.wParam != 0 && isVisible()) {
        EnsureRows();
        return 0;
    }
    return CPickerListView::OnPaneMessage(message);
}

void CGlobalView::Pick(int row)
{
    if (row < 0 || row >= static_cast<int>(m_model.Rows().size()))
        return;
    // The row and the handler are copied before the window hides, because a rebuild or a new
    // SetPickTarget may replace the originals before the timer fires. The zero timer runs the
    // handler once control is back in the event loop, after the owner has been activated again.
    // With this view as its context, the timer drops the call if the view is destroyed first.
    const SGlobalItem picked = m_model.Rows()[row];
    PickHandler handler = m_pick;
    CloseWindow();
    if (handler)
        QTimer::singleShot(0, this, [handler, picked] { handler(picked); });
}

// --- CSymbolView ----------------------------------------------------------------------------------
CSymbolView::CSymbolView(CGlobalView* globals, QWidget* parent) : CPickerListView(parent), m_globals(globals)
{
}

void CSymbolView::Rebuild(bool hasProgram)
{
    static const CGlobalListModel kNoGlobals;
    m_waiting = false;
    // The Global rows have to be current before they are taken over below. EnsureRows fills that
    // list only if it is waiting, so the Global view needs its own refresh for a newly loaded
    // program before this one.
    if (m_globals && hasProgram)
        m_globals->EnsureRows();
    m_model.Rebuild(hasProgram, m_globals ? m_globals->Model() : kNoGlobals);
    Refill();
}

void CSymbolView::EnsureRows()
{
    if (m_waiting)
        Rebuild(true);
}

void CSymbolView::showEvent(QShowEvent* event)
{
    EnsureRows();
    CPickerListView::showEvent(event);
}

void CSymbolView::Refill()
{
    const auto& rows = m_model.Rows();
    FillRows(static_cast<int>(rows.size()), [&](int row) {
        InsertItem(row, rows[row].name);
        SetItemText(row, 1, rows[row].AddressText());
        SetItemText(row, 2, rows[row].typeText);
    });
}

bool CSymbolView::SortByColumn(int column) { return m_model.SortByColumn(column); }

void CSymbolView::Refresh(const CPaneRefresh& refresh)
{
    if (refresh.Is(ERefreshReason::ProgramLoaded)) {
        if (refresh.WParam() != 0 && !HasProgramSymbolIndex() && !isVisible()) {
            // The empty list merely fills the parameter: without a program the model returns
            // before reading it.
            m_model.Rebuild(false, CGlobalListModel());
            Refill();
            m_waiting = true;
        } else
            Rebuild(refresh.WParam() != 0);
    }
}

intptr_t CSymbolView::OnPaneMessage(const SMessage& message)
{
    if (message.message == UWM_SYMBOLS_INDEXED && message.wParam != 0 && isVisible()) {
        EnsureRows();
        return 0;
    }
    return CPickerListView::OnPaneMessage(message);
}

void CSymbolView::Pick(int row)
{
    if (row < 0 || row >= static_cast<int>(m_model.Rows().size()))
        return;
    const SSymbolItem picked = m_model.Rows()[row];
    PickHandler handler = m_pick;
    CloseWindow();
    if (handler)
        QTimer::singleShot(0, this, [handler, picked] { handler(picked); });
}

// --- CPickerFrame ---------------------------------------------------------------------------------
CPickerFrame::CPickerFrame(uint32_t captionId, CPickerListView* view, QWidget* owner)
    : QWidget(owner, Qt::Tool),
      m_view(view),
      m_mainWindow(owner),
      m_caption(LoadResourceString(captionId))
{
    // A tool window of the main window: the window manager keeps it above the main window.
    setWindowTitle(QString::fromStdString(m_caption));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    setFocusProxy(view);
    resize(400, 300);
}

void CPickerFrame::OpenForPick(QWidget* owner)
{
    // The window belongs to the owner's window while the pick is open, modal to it: above it, and
    // taking input even when the owner is a modal dialog that blocks every other window.
    QWidget* ownerWindow = owner ? owner->window() : m_mainWindow.data();
    // A pick still open ends first. HideWindow clears m_owner and takes the event filter off the
    // previous owner's window, so the new owner is stored after it.
    if (isVisible())
        HideWindow();
    m_owner = owner;
    if (ownerWindow && parentWidget() != ownerWindow) {
        // setParent makes a new window and loses the position, so the geometry is saved and put
        // back.
        const QRect place = geometry();
        setParent(ownerWindow, Qt::Tool);
        setGeometry(place);
        ownerWindow->installEventFilter(this);
    }
    // Qt applies a changed modality when the window is next shown, so it is set while the window
    // is hidden.
    setWindowModality(ownerWindow ? Qt::WindowModal : Qt::ApplicationModal);
    if (!m_placed) {
        setGeometry(CenteredOverOwner(size(), ownerWindow));
        m_placed = true;
    }
    // Showing the frame also sends the list its showEvent, which fills rows that are still
    // waiting.
    showNormal();
    raise();
    activateWindow();
    m_view->setFocus();
}

void CPickerFrame::HideWindow()
{
    // Taken before m_owner is cleared; an owner destroyed meanwhile reads as null and the main
    // window gets the focus.
    QWidget* owner = m_owner ? m_owner.data() : m_mainWindow.data();
    m_owner = nullptr;
    hide();
    setWindowModality(Qt::NonModal);
    // Back to the main window: a dialog that owned the pick may go away with its children.
    if (parentWidget() != m_mainWindow.data()) {
        if (parentWidget())
            parentWidget()->removeEventFilter(this);
        const QRect place = geometry();
        setParent(m_mainWindow.data(), Qt::Tool);
        setGeometry(place);
    }
    // Activation comes last, when the window is hidden and no longer modal, so the owner is free
    // to take input.
    if (owner) {
        owner->activateWindow();
        owner->setFocus();
    }
}

bool CPickerFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The owner's window closes (or hides) while the pick is open: the pick ends with it.
    if (watched == parentWidget() && watched != m_mainWindow.data() &&
        (event->type() == QEvent::Hide || event->type() == QEvent::Close) && isVisible())
        HideWindow();
    // The event is not consumed, so the owner's window goes on closing or hiding.
    return QWidget::eventFilter(watched, event);
}

void CPickerFrame::closeEvent(QCloseEvent* event)
{
    event->ignore();  // never destroyed by the user
    HideWindow();
}

void CPickerFrame::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        HideWindow();
        return;
    }
    QWidget::keyPressEvent(event);
}

intptr_t CPickerFrame::OnPaneMessage(const SMessage& message)
{
    switch (message.message) {
    case UWM_SET_CPU: m_cpu = static_cast<int>(message.wParam); return m_view->OnPaneMessage(message);
    case UWM_LOAD_SETTINGS: {
        // The message is const, so a copy carries the caption as the name under which the columns
        // are stored.
        SMessage forward = message;
        forward.text = m_caption;
        m_view->OnPaneMessage(forward);
        SWindowPlacement placement;
        if (LoadPanePlacement(m_caption, &placement)) {
            if (const std::optional<QRect> place = StoredRect(placement)) {
                // The place only (moved onto a screen when none shows it): the window stays hidden.
                setGeometry(PlacedOnScreens(*place));
                m_placed = true;
            }
        }
        return 0;
    }
    case UWM_SAVE_SETTINGS: {
        SWindowPlacement placement;
        const QRect place = geometry();
        placement.showCommand = isVisible() ? 1 : 0;
        placement.left = place.left();
        placement.top = place.top();
        // Right and bottom are exclusive edges: left 100 and width 400 give 500, where
        // QRect::right() would give 499.
        placement.right = place.left() + place.width();
        placement.bottom = place.top() + place.height();
        SavePanePlacement(m_caption, placement);
        SMessage forward = message;
        forward.text = m_caption;
        return m_view->OnPaneMessage(forward);
    }
    default: return 0;
    }
}
