/*
 * Keeps a list of the breakpoint table's entries and turns keys, clicks and menu commands on it
 * into calls on that table. A row carries its table index as item data, so handlers go from row to
 * index with GetItemData and back with FindBreakRow. A user action does not edit the rows itself:
 * it changes the table, and the notification returns through the pane to OnBreakChanged, which
 * updates the list. The stop, run, font and selection code share m_stopRow, the row shown in the
 * stop colours, with -1 for none.
 */
#include "views/breaks/BreakView.h"

#include "execution/BreakCommands.h"
#include "execution/BreakTable.h"
#include "execution/ErrorRecovery.h"
#include "execution/RunControl.h"
#include "execution/TargetState.h"
#include "execution/Worker.h"
#include "foundation/AppMessages.h"
#include "foundation/Error.h"
#include "probe/CpuDefinition.h"
#include "shell/controls/PaneFont.h"
#include "shell/core/FrameFacade.h"
#include "views/breaks/BreakDialogs.h"
#include "views/breaks/core/BreakRows.h"
#include "views/breaks/core/SessionBreaks.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace {

constexpr uint32_t kBreakpointsCaption = 141;                                    // "Breakpoints"
// The number 3 passed to HostList must match the entries here. FitTypeColumn compares the Type
// column with the width of entry 1 to tell whether it is still at its default.
constexpr SColumnDef kBreakColumns[] = {{2213, 100}, {2216, 100}, {2214, 150}};  // Address, Type, Location

const QColor kStopText(0, 32, 255);
const QColor kStopBackground(255, 208, 0);

// One runner serves all lists of the process. It starts as an empty function, which RunDialog
// takes as the sign to call exec().
CBreakListCtrl::DialogRunner& Runner()
{
    static CBreakListCtrl::DialogRunner runner;
    return runner;
}

int RunDialog(QDialog& dialog) { return Runner() ? Runner()(dialog) : dialog.exec(); }

// The four state images, the marks the code view draws in its mark column: a hard breakpoint is a
// square mark, a soft one a round mark; filled while armed or enabled, hollow and grey while not.
QList<QIcon> StateImages()
{
    QList<QIcon> images;
    // The images are appended in the order of the BREAK_IMAGE values, so the loop needs those
    // values to be consecutive, with the hard ones up to BREAK_IMAGE_HARD_IDLE before the soft
    // ones.
    for (int image = BREAK_IMAGE_HARD_ARMED; image <= BREAK_IMAGE_SOFT_DISABLED; ++image) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool hard = image <= BREAK_IMAGE_HARD_IDLE;
        const bool on = image == BREAK_IMAGE_HARD_ARMED || image == BREAK_IMAGE_SOFT_ENABLED;
        const QColor colour = on ? QColor(200, 0, 0) : QColor(128, 128, 128);
        painter.setPen(QPen(colour, 1.5));
        // The hollow marks are filled with white, not left transparent, so the row's background
        // does not show through them.
        painter.setBrush(on ? QBrush(colour) : QBrush(Qt::white));
        const QRectF mark(3, 3, 10, 10);
        if (hard)
            painter.drawRect(mark.adjusted(0.5, 0.5, -0.5, -0.5));
        else
            painter.drawEllipse(mark);
        images.push_back(QIcon(pixmap));
    }
    return images;
}

}  // namespace

// --- The list ------------------------------------------------------------------------------------

CBreakListCtrl::CBreakListCtrl(QWidget* parent) : CListCtrlCommon(parent)
{
    SetStateImageList(StateImages());
    header()->setSectionsClickable(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

// Passing an empty function brings back the normal modal exec().
void CBreakListCtrl::SetDialogRunner(DialogRunner runner) { Runner() = std::move(runner); }

// Appends the row at the end, whatever the index, so row numbers and table indices need not agree.
int CBreakListCtrl::InsertBreakRow(int index)
{
    const int row = InsertItem(GetItemCount(), "");
    FillBreakRow(row, index);
    return row;
}

// Searches by item data, because deleting a row shifts the ones below it while their table indices
// stay in the data. Returns -1 when the breakpoint has no row.
int CBreakListCtrl::FindBreakRow(int index) const
{
    for (int row = 0; row < GetItemCount(); ++row)
        if (GetItemData(row) == index)
            return row;
    return -1;
}

void CBreakListCtrl::FillBreakRow(int row, int index)
{
    const SBreakRow text = DescribeBreak(index);
    SetItemText(row, 0, text.address);
    // The other handlers find the breakpoint through this value, so a row without it would act on
    // the wrong table entry.
    SetItemData(row, index);
    SetItemText(row, 1, text.type);
    SetItemStateImage(row, text.stateImage);
    SetItemText(row, 2, text.location);
    FitColumnsToRow(row);
}

void CBreakListCtrl::FitTypeColumn()
{
    // Only a column at its default width grows: a width the user chose stays.
    const std::vector<int> widths = ColumnWidths();
    // For example, at the default of 100 a longest text needing 130 widens the column to 130,
    // while a column dragged to 90 is left at 90.
    if (widths.size() < 2 || widths[1] != kBreakColumns[1].width)
        return;
    const int needed =
        fontMetrics().horizontalAdvance(QString::fromStdString(WidestBreakTypeText())) + kColumnMargin + 2;
    if (needed > widths[1])
        header()->resizeSection(1, needed);
}

// Forgets the stop row and drops its colours together. Resetting just one would leave a highlight
// with no row behind it, or a row that turns coloured again when selected.
void CBreakListCtrl::ResetStopRow()
{
    m_stopRow = -1;
    ResetHighlightColours();
}

void CBreakListCtrl::RebuildBreakRows()
{
    setUpdatesEnabled(false);
    DeleteAllItems();
    ResetStopRow();
    // NextBreakIndex takes no argument, so the position of the walk is kept outside this loop.
    // Nothing called in the body may start another walk.
    for (int index = FirstBreakIndex(); index >= 0; index = NextBreakIndex())
        InsertBreakRow(index);
    setUpdatesEnabled(true);
}

int CBreakListCtrl::SelectedBreak() const
{
    const int row = GetSelectedRow();
    return row < 0 ? -1 : static_cast<int>(GetItemData(row));
}

// Brings one row in line with a change in the table, or rebuilds the list for index -1. A change
// to a breakpoint without a row adds one, unless the change is its deletion.
void CBreakListCtrl::OnBreakChanged(int index, int kind)
{
    // Runs before the rows change, since a deletion would leave m_stopRow pointing at a different
    // breakpoint.
    ResetStopRow();
    if (index == -1) {
        // The rebuild switches updates off and on by itself, which is why this path returns before
        // the switch below.
        RebuildBreakRows();
        return;
    }
    setUpdatesEnabled(false);
    const int row = FindBreakRow(index);
    if (row < 0 && kind == BREAK_NOTIFY_DELETED) {
        // A breakpoint this list never showed is gone: there is nothing left to describe.
    } else if (row < 0) {
        const int added = InsertBreakRow(index);
        EnsureVisible(added);
        SelectRow(added);
    } else {
        switch (kind) {
        case BREAK_NOTIFY_DELETED: DeleteItem(row); break;
        // Enabling and disabling touch just the image; address, type and location keep their
        // texts.
        case BREAK_NOTIFY_ENABLED: SetItemStateImage(row, StateImageForEnable(index, true)); break;
        case BREAK_NOTIFY_DISABLED: SetItemStateImage(row, StateImageForEnable(index, false)); break;
        case BREAK_NOTIFY_ADDED:
        case BREAK_NOTIFY_CHANGED: FillBreakRow(row, index); break;
        default: break;
        }
    }
    setUpdatesEnabled(true);
    viewport()->update();
}

void CBreakListCtrl::OnTargetRunning()
{
    // Leaves early when nothing is marked, which saves a repaint each time the target starts.
    if (m_stopRow < 0)
        return;
    ResetStopRow();
    viewport()->update();
}

// Maps the cause of the stop to a table index, then the index to a row. Other causes leave the
// index at -1 and mark nothing, but the pending session breakpoints are still scheduled.
void CBreakListCtrl::ShowStopBreak()
{
    int index = -1;
    switch (GetStopCause()) {
    case STOP_SOFT_BREAK: index = FindEnabledSoftBreakAt(GetStopPc()); break;
    case STOP_HARD_BREAK:
        index = FindHitHardBreak();
        // The stop line says "Hard Break at" the PC; this one says which breakpoint it was (a
        // data break stops after the access, away from the breakpoint's address).
        if (index >= 0)
            LogLine(FormatBreakHitText(index));
        break;
    default: break;
    }
    if (index >= 0) {
        const int row = FindBreakRow(index);
        if (row >= 0)
            HighlightStopRow(row);
    }
    ScheduleSessionRestore();
}

// Defers the restore to the next pass of the event loop. The lambda captures nothing, so it does
// not matter whether the list still exists when it runs.
void CBreakListCtrl::ScheduleSessionRestore()
{
    if (!HasPendingSessionBreakpoints())
        return;
    // After the stop has been served: the restore holds the link itself.
    QTimer::singleShot(0, [] { RestorePendingSessionBreakpoints(); });
}

void CBreakListCtrl::HighlightStopRow(int row)
{
    setUpdatesEnabled(false);
    // Must be set before SelectRow: a change of the current row calls currentChanged, and
    // ApplyStopColours would reset the colours if m_stopRow did not yet name this row.
    m_stopRow = row;
    SetHighlightColours(kStopText, kStopBackground);
    EnsureVisible(row);
    SelectRow(row);
    setUpdatesEnabled(true);
    viewport()->update();
}

// The highlight colours belong to the list, not to a row, so they are switched as the selection
// moves: onto the stop row they turn blue on amber, off it they return to normal. The test for row
// >= 0 keeps -1 from matching an unset m_stopRow.
void CBreakListCtrl::ApplyStopColours(int row)
{
    if (row >= 0 && row == m_stopRow)
        SetHighlightColours(kStopText, kStopBackground);
    else
        ResetHighlightColours();
}

void CBreakListCtrl::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    CListCtrlCommon::currentChanged(current, previous);
    // An emptied list reports an invalid index. The colours are then left alone, and whoever
    // emptied the list decides about them.
    if (current.isValid())
        ApplyStopColours(current.row());
}

// Empties the list, changes the font and fills it again so that the texts are measured in the new
// font. The selection and the stop mark are carried over by row number, which works as long as the
// refill gives the same order.
bool CBreakListCtrl::SetLogFont(const SLogFont& logFont)
{
    setUpdatesEnabled(false);
    const int focused = GetSelectedRow();
    DeleteAllItems();
    const bool result = CListCtrlCommon::SetLogFont(logFont);
    // Has to come before the refill: inserting rows can widen the Type column, and a column no
    // longer at its default width is not fitted.
    FitTypeColumn();
    const int stopRow = m_stopRow;
    for (int index = FirstBreakIndex(); index >= 0; index = NextBreakIndex())
        InsertBreakRow(index);
    // Restored before the selection below, so that currentChanged sees the right stop row. With a
    // stop row of 4 and just 3 rows after the refill, the mark is dropped.
    m_stopRow = stopRow < GetItemCount() ? stopRow : -1;
    if (focused >= 0 && focused < GetItemCount())
        SelectRow(focused);
    FitColumnsToTexts();
    setUpdatesEnabled(true);
    return result;
}

// --- Dialogs ---------------------------------------------------------------------------------------

void CBreakListCtrl::OpenAddBreakDialog()
{
    CBreakDlg dialog(-1, TopMainFrameWidget() ? TopMainFrameWidget() : window());
    if (RunDialog(dialog) == QDialog::Accepted)
        CommitBreakDialog(-1, dialog.Record());
    // Hands the keyboard back to the list after the modal dialog, whether it was accepted or
    // cancelled.
    setFocus();
}

void CBreakListCtrl::OpenSetupBreakDialog(int row)
{
    if (row < 0)
        return;
    // The index is read before the dialog opens. Its event loop can let rows be added or removed
    // meanwhile, and the row number could then mean another breakpoint.
    const int index = static_cast<int>(GetItemData(row));
    CBreakDlg dialog(index, TopMainFrameWidget() ? TopMainFrameWidget() : window());
    if (RunDialog(dialog) == QDialog::Accepted)
        CommitBreakDialog(index, dialog.Record());
    setFocus();
}

// Carries out a menu command on the selected breakpoint. Commands that need one do nothing when
// the selection is empty; the two settings dialogs start from the current bits and write them back
// on acceptance alone.
void CBreakListCtrl::RunCommand(int command)
{
    const int index = SelectedBreak();
    QWidget* parent = TopMainFrameWidget() ? TopMainFrameWidget() : window();
    switch (command) {
    case BREAK_COMMAND_ADD: OpenAddBreakDialog(); break;
    case BREAK_COMMAND_SETUP: OpenSetupBreakDialog(GetSelectedRow()); break;
    case BREAK_COMMAND_DELETE:
        if (index >= 0)
            DeleteBreak(index);
        break;
    case BREAK_COMMAND_DELETE_ALL: DeleteAllBreaks(); break;
    case BREAK_COMMAND_SOFT_BREAK_SETUP: {
        CSoftBreakDlg dialog(GetSoftBreakTrigger(), parent);
        if (RunDialog(dialog) == QDialog::Accepted)
            SetSoftBreakTrigger(dialog.Bits());
        setFocus();
        break;
    }
    case BREAK_COMMAND_BREAK_SYNC_SETUP: {
        CBreakSyncDlg dialog(GetBreakSync(), parent);
        if (RunDialog(dialog) == QDialog::Accepted)
            SetBreakSync(dialog.Bits());
        setFocus();
        break;
    }
    case BREAK_COMMAND_ENABLE:
        if (index >= 0)
            EnableBreak(index);
        break;
    case BREAK_COMMAND_DISABLE:
        if (index >= 0)
            DisableBreak(index);
        break;
    case BREAK_COMMAND_SOURCE:
        if (index >= 0)
            GoToAddress(GetBreakAddress(index));
        break;
    default: break;
    }
}

// Builds the menu from the selected breakpoint and the row count; the row passed in is not used.
// What is greyed out is decided by GetBreakMenuState, not here.
void CBreakListCtrl::FillContextMenu(QMenu& menu, int)
{
    const SBreakMenuState state = GetBreakMenuState(SelectedBreak(), GetItemCount());
    const struct {
        const char* text;
        int command;
        bool enabled;
    } items[] = {
        {"Add...", BREAK_COMMAND_ADD, state.add},
        {"Setup...", BREAK_COMMAND_SETUP, state.setup},
        {"Delete", BREAK_COMMAND_DELETE, state.remove},
        {"Soft Break Setup...", BREAK_COMMAND_SOFT_BREAK_SETUP, state.softBreakSetup},
        {"Break Sync Setup...", BREAK_COMMAND_BREAK_SYNC_SETUP, state.breakSyncSetup},
        {"Enable", BREAK_COMMAND_ENABLE, state.enable},
        {"Disable", BREAK_COMMAND_DISABLE, state.disable},
        {"Delete All", BREAK_COMMAND_DELETE_ALL, state.removeAll},
        {"Source Code", BREAK_COMMAND_SOURCE, state.source},
    };
    // The delayed call below has no receiver object that would cancel it, so this pointer, which
    // Qt clears on destruction, tells whether the list still exists.
    QPointer<CBreakListCtrl> self(this);
    for (const auto& item : items) {
        const int command = item.command;
        QAction* action = menu.addAction(item.text, this, [self, command] {
            // The menu's own loop has ended; the command may open a dialog of its own.
            QTimer::singleShot(0, [self, command] {
                if (self)
                    self->RunCommand(command);
            });
        });
        action->setData(command);
        action->setEnabled(item.enabled);
    }
    AddFontAction(menu);
}

// --- Input ---------------------------------------------------------------------------------------

bool CBreakListCtrl::IsOnStateImage(int row, const QPoint& point) const
{
    // The image area runs from the left edge of the first column up to the label. With the column
    // at 0 and the label at 20, x = 19 hits the image and x = 20 does not. The header's viewport
    // position takes horizontal scrolling into account.
    return row >= 0 && point.x() >= header()->sectionViewportPosition(0) && point.x() < LabelLeft(row);
}

void CBreakListCtrl::keyPressEvent(QKeyEvent* event)
{
    // Breakpoint keys act just while the target is ready. The event goes on to the base class in
    // either case, so navigation keeps working.
    if (IsTargetReady()) {
        const int index = SelectedBreak();
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (index >= 0)
                OpenSetupBreakDialog(GetSelectedRow());
            else
                OpenAddBreakDialog();
            break;
        case Qt::Key_Space:
            if (index >= 0)
                ToggleBreakEnable(index);
            break;
        case Qt::Key_Insert: OpenAddBreakDialog(); break;
        case Qt::Key_Delete:
            if (index >= 0)
                DeleteBreak(index);
            break;
        default: break;
        }
    }
    CListCtrlCommon::keyPressEvent(event);
}

void CBreakListCtrl::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const int row = RowAt(point);
    if (event->button() == Qt::LeftButton && IsTargetReady() && IsOnStateImage(row, point)) {
        // Acts on the row under the pointer, not the selected one. The event is not passed on, so
        // toggling leaves the selection where it was.
        ToggleBreakEnable(static_cast<int>(GetItemData(row)));
        event->accept();
        return;
    }
    CListCtrlCommon::mousePressEvent(event);
}

void CBreakListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const int row = RowAt(point);
    if (row < 0 || !IsTargetReady() || event->button() != Qt::LeftButton) {
        CListCtrlCommon::mouseDoubleClickEvent(event);
        return;
    }
    // Qt delivers the second of two quick presses as a double click, so toggling here as well
    // makes both presses count.
    if (IsOnStateImage(row, point))
        ToggleBreakEnable(static_cast<int>(GetItemData(row)));
    else
        OpenSetupBreakDialog(GetSelectedRow());
    event->accept();
}

// --- The pane ------------------------------------------------------------------------------------

CBreakView::CBreakView(QWidget* parent) : CControlPane(parent), m_list(new CBreakListCtrl(this))
{
    HostList(m_list, kBreakpointsCaption, kBreakColumns, 3, EColumnFormat::Image);
}

void CBreakView::SetViewFont(const SLogFont& font) { m_list->SetLogFont(font); }

intptr_t CBreakView::OnPaneMessage(const SMessage& message)
{
    switch (message.message) {
    case UWM_SESSION_LOADED:
    // Answered here with 0 and not passed to the base pane.
    case UWM_SESSION_SAVING: return 0;
    case UWM_LOAD_SETTINGS: {
        // The base runs first, so FitTypeColumn judges the column widths as they stand after the
        // settings are loaded.
        const intptr_t result = CControlPane::OnPaneMessage(message);
        m_list->FitTypeColumn();
        return result;
    }
    default: return CControlPane::OnPaneMessage(message);
    }
}

void CBreakView::OnTargetRunning() { m_list->OnTargetRunning(); }

void CBreakView::Refresh(const CPaneRefresh& refresh)
{
    switch (refresh.Reason()) {
    case ERefreshReason::Stopped: m_list->ShowStopBreak(); return;
    case ERefreshReason::ProgramLoaded:
        // A zero WParam leaves the rows as they are. NeedLink is called before the rebuild, whose
        // row texts come from DescribeBreak.
        if (refresh.WParam()) {
            refresh.NeedLink();
            m_list->RebuildBreakRows();
        }
        return;
    case ERefreshReason::TargetRefresh: CBreakListCtrl::ScheduleSessionRestore(); return;
    default: return;
    }
}

void CBreakView::OnBreakChanged(int breakIndex, int change) { m_list->OnBreakChanged(breakIndex, change); }
