/*
 * Shows watched names and their values as a tree and keeps them current while the core stops, runs
 * or gets another program. The tree passes itself to the evaluation functions, which walk and
 * change the rows through its handle methods. The names of the top-level rows are what lasts: they
 * are saved, loaded and used to build the rows again. Evaluation needs the probe link, taken here
 * with CLinkGuard or, in Refresh, asked of the refresh itself. The pane's message queue brings in
 * session events, edited values and picked globals.
 */
#include "views/watch/WatchView.h"

#include "debuginfo/AccessLayer.h"
#include "execution/ErrorRecovery.h"
#include "execution/TargetState.h"
#include "execution/Worker.h"
#include "foundation/AppMessages.h"
#include "foundation/Error.h"
#include "foundation/Numbers.h"
#include "foundation/Path.h"
#include "shell/controls/ValueEdit.h"
#include "shell/core/FrameFacade.h"
#include "shell/core/MessageBox.h"
#include "views/watch/core/WatchList.h"
#include "views/watch/core/WatchStore.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr uint32_t kWatchCaption = 142;  // "Watch"
constexpr SColumnDef kWatchColumns[] = {{2210, 200}, {2212, 100}, {2214, 100}, {2216, 200}};
constexpr uint32_t kStringIllegalValue = 2125;
constexpr uint32_t kStringIllegalValueExpression = 2127;
constexpr uint32_t kStringWatchExists = 2130;

constexpr int kCommandModify = 32906;
constexpr int kCommandDelete = 32908;
constexpr int kCommandDeleteAll = 32911;
constexpr int kCommandDeclaration = 32925;
constexpr int kCommandGlobal = 32926;
constexpr int kCommandAddThis = 32943;
constexpr int kCommandDecimal = 32944;
constexpr int kCommandHex = 32945;

// Handed to the evaluation functions as their way to find the address of a global variable.
bool GlobalAddress(const std::string& name, uint32_t* address) { return LookupGlobalVariable(name, address); }

// The wait cursor for the lifetime of the object.
class CWaitCursor {
public:
    // Qt stacks override cursors, so one restore must follow each set. The destructor does this
    // when an exception passes too, and copying is barred because a copy would restore a second
    // time.
    CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursor() { QApplication::restoreOverrideCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

}  // namespace

// --- "Too Many Elements" -------------------------------------------------------------------------

CFirstIndexDlg::CFirstIndexDlg(QWidget* parent) : QDialog(parent), m_edit(new QLineEdit(this))
{
    setWindowTitle("Too Many Elements");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("The number of elements to display\nis limited to 1024.", this));
    layout->addWidget(new QLabel("Set the first index", this));
    m_edit->setObjectName("firstIndex");
    m_edit->setText("0");
    layout->addWidget(m_edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CFirstIndexDlg::accept);
    layout->addWidget(buttons);
}

void CFirstIndexDlg::accept()
{
    // An unsigned decimal number from 0 to 4294967295, or the dialog stays open.
    const std::string text = m_edit->text().trimmed().toStdString();
    uint32_t value = 0;
    // Refuses an empty text, a sign, a hex prefix or an inner blank before the parser sees it:
    // "-1", "0x10" and "1 2" all fail here, while outer blanks are trimmed already.
    bool digits = !text.empty();
    for (const char c : text)
        digits = digits && c >= '0' && c <= '9';
    if (!digits || !ParseDecimal32(&value, text.c_str())) {
        // Returning without QDialog::accept keeps the dialog open, and the selected text is
        // replaced by the next typing.
        ShowResourceMessageBox(kStringIllegalValue, MESSAGE_BOX_ICON_ERROR);
        m_edit->setFocus();
        m_edit->selectAll();
        return;
    }
    m_firstIndex = value;
    QDialog::accept();
}

// --- The tree ------------------------------------------------------------------------------------

CWatchTreeCtrl::CWatchTreeCtrl(QWidget* parent) : CTreeListCtrl(parent)
{
    // The signal comes for expansions made in code as well as by the user, which is why
    // OnWatchExpanded tests m_inExpansion.
    connect(this, &QTreeView::expanded, this, &CWatchTreeCtrl::OnWatchExpanded);
}

// A null item gives a null row, so callers can test the row alone. The cast holds because
// InsertItem attaches _CWatchItem objects to the items.
_CWatchItem* CWatchTreeCtrl::RowData(CTreeListItem* item)
{
    return item ? static_cast<_CWatchItem*>(item->Data()) : nullptr;
}

HWatchItem CWatchTreeCtrl::InsertItem(HWatchItem parent, std::unique_ptr<_CWatchItem> row)
{
    // Ownership of the row passes to the base control; the caller keeps a handle.
    return HandleOf(CTreeListCtrl::InsertItem(std::move(row), ItemOf(parent)));
}

HWatchItem CWatchTreeCtrl::GetParentItem(HWatchItem item)
{
    return item ? HandleOf(ItemOf(item)->Parent()) : nullptr;
}

HWatchItem CWatchTreeCtrl::GetFirstChild(HWatchItem item)
{
    // Null stands for the level above the top rows, which is how ReevaluateAll gets the start of
    // its walk.
    if (!item)
        return HandleOf(TopLevelItem(0));
    return HandleOf(ItemOf(item)->Child(0));
}

HWatchItem CWatchTreeCtrl::GetNextSibling(HWatchItem item)
{
    CTreeListItem* node = ItemOf(item);
    if (!node)
        return nullptr;
    // A top-level row has no parent item to ask, so its neighbour comes from the control.
    if (CTreeListItem* parent = node->Parent())
        return HandleOf(parent->Child(node->Row() + 1));
    return HandleOf(TopLevelItem(node->Row() + 1));
}

bool CWatchTreeCtrl::IsExpanded(HWatchItem item) { return item && CTreeListCtrl::IsExpanded(ItemOf(item)); }

void CWatchTreeCtrl::CollapseAndReset(HWatchItem item)
{
    CTreeListItem* node = ItemOf(item);
    if (!node)
        return;
    // The flag tells OnItemCollapsed that this is no collapse by the user, so the array window
    // survives while the children are replaced.
    m_internalCollapse = true;
    Collapse(node);
    m_internalCollapse = false;
    DeleteChildren(node);
}

void CWatchTreeCtrl::SetHasChildren(HWatchItem item, bool hasChildren)
{
    // The row can be opened before it has children; ExpandItem has them made when that happens.
    SetChildrenOnDemand(ItemOf(item), hasChildren);
    UpdateItem(ItemOf(item));
}

uint32_t CWatchTreeCtrl::AskFirstIndex()
{
    uint32_t first = 0;
    // A prompt function, if set, answers in place of the dialog.
    if (firstIndexPrompt) {
        first = firstIndexPrompt();
    } else {
        CFirstIndexDlg dialog(window());
        dialog.exec();
        first = dialog.FirstIndex();
    }
    // The dialog took the keyboard focus; this gives it back to the tree.
    setFocus();
    return first;
}

void CWatchTreeCtrl::ItemChanged(HWatchItem item) { UpdateItem(ItemOf(item)); }

// Compares whole names of top-level rows, so a structure member called "count" does not hide a
// missing watch "count".
CTreeListItem* CWatchTreeCtrl::FindWatch(const std::string& name) const
{
    for (int i = 0; i < TopLevelCount(); ++i)
        if (RowData(TopLevelItem(i))->name == name)
            return TopLevelItem(i);
    return nullptr;
}

// Top-level names in display order. Children are left out, as evaluation makes them again.
std::vector<std::string> CWatchTreeCtrl::WatchNames() const
{
    std::vector<std::string> names;
    for (int i = 0; i < TopLevelCount(); ++i)
        names.push_back(RowData(TopLevelItem(i))->name);
    return names;
}

// The caller must hold the link and catch CError, as AddWatch and AddWatchItems do.
void CWatchTreeCtrl::AddWatchItem(const std::string& name)
{
    EvaluateWatch(*this, nullptr, name.c_str(), false, &GlobalAddress);
}

// Adds a name without evaluating it, so that it stays in the list and gets saved. Its state is not
// in scope, so ExpandItem turns it away until an evaluation makes it valid.
void CWatchTreeCtrl::AddBareRow(const std::string& name)
{
    _CWatchMediator mediator(*this, nullptr, nullptr, false);
    // Name and state have to be set before Emit puts the row out.
    mediator.SetRecordName(name.c_str());
    mediator.SetState(DebugValue::STATE_NOT_IN_SCOPE);
    mediator.Emit();
}

void CWatchTreeCtrl::AddWatch(const std::string& name)
{
    try {
        CLinkGuard link(ELinkOnError::StayParked);
        AddWatchItem(name);
    } catch (const CError& error) {
        ReportError(error);
        // The error may have come before or after the row was inserted; the search avoids a second
        // row of the same name.
        if (!FindWatch(name))
            AddBareRow(name);
        viewport()->repaint();
        return;
    }
    if (CTreeListItem* item = FindWatch(name))
        EnsureItemVisible(item);
    viewport()->repaint();
}

void CWatchTreeCtrl::AddWatchIfNew(const std::string& name)
{
    // Duplicates are refused here, not in AddWatch; AddThis relies on CanAddThis for the same
    // check.
    if (FindWatch(name)) {
        ShowResourceMessageBox(kStringWatchExists, MESSAGE_BOX_ICON_ERROR);
        return;
    }
    AddWatch(name);
}

// Takes no link and catches nothing: RefreshWatches wraps it in both, while Refresh asks for the
// link first and lets errors pass to its caller.
void CWatchTreeCtrl::ReevaluateAll()
{
    ReevaluateWatches(*this, GetFirstChild(nullptr), &GlobalAddress);
    viewport()->update();
}

void CWatchTreeCtrl::RefreshWatches()
{
    try {
        CLinkGuard link(ELinkOnError::StayParked);
        ReevaluateAll();
    } catch (const CError& error) {
        ReportError(error);
        return;
    }
}

void CWatchTreeCtrl::SaveWatches() { SaveWatchNames(GetCurrentCore(), WatchNames()); }

void CWatchTreeCtrl::LoadWatches()
{
    // The editor belongs to a row about to be deleted, so it is closed first.
    EndItemEdit();
    DeleteAllItems();
    if (!HasCurrentCoreProgram())
        return;
    AddWatchItems(LoadWatchNames(GetCurrentCore()));
}

void CWatchTreeCtrl::AddWatchItems(const std::vector<std::string>& names)
{
    // Counts the names evaluated so far. The error path compares it with the number of top-level
    // rows, so the tree must be empty on entry, as both callers see to.
    size_t done = 0;
    try {
        CLinkGuard link(ELinkOnError::StayParked);
        for (; done < names.size(); ++done)
            AddWatchItem(names[done]);
    } catch (const CError& error) {
        ReportError(error);
        // The names not evaluated stay watched, so that the next save keeps them.
        if (TopLevelCount() == static_cast<int>(done))
            AddBareRow(names[done]);
        for (++done; done < names.size(); ++done)
            AddBareRow(names[done]);
    }
}

void CWatchTreeCtrl::RebuildFromNames(bool evaluate)
{
    // Copied out before DeleteAllItems destroys the rows that hold the names.
    const std::vector<std::string> names = WatchNames();
    EndItemEdit();
    DeleteAllItems();
    if (!evaluate) {
        for (const std::string& name : names)
            AddBareRow(name);
        return;
    }
    AddWatchItems(names);
}

void CWatchTreeCtrl::SetBase(CTreeListItem* item, bool hexadecimal)
{
    if (!item)
        return;
    SetWatchBase(*this, HandleOf(item), hexadecimal);
    viewport()->update();
}

bool CWatchTreeCtrl::BeginValueEdit(CTreeListItem* item)
{
    _CWatchItem* row = RowData(item);
    // A value can be edited while the core is stopped, in a row that allows it, once the pane has
    // created the editor.
    if (!IsCurrentCoreStopped() || !row || !row->IsEditable() || !ValueEditor())
        return false;
    EnsureItemVisible(item);
    const QString text = QString::fromStdString(row->GetEditText());
    QRect cell = CellRect(item, 1);
    const int width = QFontMetrics(font()).horizontalAdvance(text);
    // The editor grows to the right for a long value, over the next columns if need be, and is
    // never narrower than the cell.
    if (width > cell.width())
        cell.setRight(cell.left() + width);
    ValueEditor()->BeginEdit(cell, text, 0, static_cast<int>(text.size()), true);
    return true;
}

bool CWatchTreeCtrl::UseLeftClick(QMouseEvent* event)
{
    // This click just ends the edit. False leaves it to the normal handling, so it can still
    // select another row.
    if (ValueEditor() && ValueEditor()->isVisible()) {
        EndItemEdit();
        return false;
    }
    CTreeListItem* item = SelectedValueCellAt(event->position().toPoint());
    return item && BeginValueEdit(item);
}

void CWatchTreeCtrl::StoreSelected(const std::string& text)
{
    // The edited text arrives without a row, so it goes to the selected one and is dropped if
    // there is none.
    _CWatchItem* row = RowData(SelectedItem());
    if (!row)
        return;
    // Copies: the notices re-evaluate the rows, which may replace this one.
    const DebugValue value = row->value;
    const SWatchLocation where = row->location;
    CError error(ERR_NOT_SUPPORTED);
    // A refused text gets the message about an illegal expression; a failed write reports the
    // error that was passed in to be filled.
    switch (StoreWatchValue(ProbeWatchTarget(), value, where, text.c_str(), error)) {
    case EWatchStore::Refused:
        ShowResourceMessageBox(kStringIllegalValueExpression, MESSAGE_BOX_ICON_ERROR);
        break;
    case EWatchStore::Failed: ReportError(error); break;
    case EWatchStore::Stored: break;
    }
}

void CWatchTreeCtrl::DeleteSelected()
{
    CTreeListItem* item = SelectedItem();
    // A child is part of its parent's value and cannot be deleted alone.
    if (item && !item->Parent())
        DeleteItem(item);
}

bool CWatchTreeCtrl::CanAddThis()
{
    // These tests come before the link is taken, so a menu opened while the core runs reads
    // nothing from the target.
    if (!IsCurrentCoreStoppedWithProgram() || !IsCurrentCoreStopped() || FindWatch("this"))
        return false;
    uint32_t self = 0;
    bool found = false;
    try {
        CLinkGuard link(ELinkOnError::StayParked);
        // The pointer's value is not used, just whether there is one in the current frame.
        found = ReadThisPointer(&self);
    } catch (const CError& error) {
        ReportError(error);
        return false;
    }
    return found;
}

void CWatchTreeCtrl::AddThis() { AddWatch("this"); }

void CWatchTreeCtrl::PickGlobal()
{
    // The choice comes back later through the queue as UWM_SYMBOL_PICKED, which OnPaneMessage
    // passes to OnGlobalPicked.
    SPickReceiver receiver;
    receiver.queue = pickQueue;
    receiver.tag = 0;
    PickGlobalForPane(receiver);
}

void CWatchTreeCtrl::OnGlobalPicked(const std::string& name)
{
    // Only a row with a debug entry can be watched.
    if (name.empty() || !FindGlobalVariable(nullptr, name.c_str()))
        return;
    AddWatchIfNew(name);
}

bool CWatchTreeCtrl::CanShowDeclaration(CTreeListItem* item)
{
    _CWatchItem* row = RowData(item);
    // Testing the row first also covers a null item, whose Parent() is asked next.
    if (!row || item->Parent() || !row->entry || IsDisassemblyMode())
        return false;
    SSourcePosition position;
    if (!GetDeclarationPosition(position, row->entry))
        return false;
    const CFileName* file = GetSourceFile(position);
    // The declaration is offered when its source file is found on disk, not merely named in the
    // debug information.
    return file && !file->path.empty() && FileExists(file->path.c_str());
}

void CWatchTreeCtrl::ShowDeclaration()
{
    _CWatchItem* row = RowData(SelectedItem());
    SSourcePosition position;
    if (!row || !row->entry || !GetDeclarationPosition(position, row->entry))
        return;
    GoToSourcePosition(SCodePlace{position.unit, position.file, position.line, position.address});
}

// An open edit could not be stored sensibly once the core runs, and BeginValueEdit allows none
// then.
void CWatchTreeCtrl::OnTargetRunning() { EndItemEdit(); }

void CWatchTreeCtrl::Refresh(const CPaneRefresh& refresh)
{
    switch (refresh.Reason()) {
    case ERefreshReason::SetupChanged:
        // A zero parameter leaves the watches in place; otherwise they are all removed.
        if (refresh.WParam()) {
            EndItemEdit();
            DeleteAllItems();
        }
        return;
    case ERefreshReason::ProgramLoaded:
        // The names survive a load in any case. Without a program, or with a zero parameter, they
        // come back as bare rows.
        RebuildFromNames(refresh.WParam() != 0 && HasCurrentCoreProgram());
        return;
    // Closes the editor and then shares the path below. TargetRefresh, RegisterChanged and
    // MemoryChanged stop there without a program, while Stopped goes straight to the evaluation.
    case ERefreshReason::TargetRefresh: EndItemEdit(); [[fallthrough]];
    case ERefreshReason::RegisterChanged:
    case ERefreshReason::MemoryChanged:
        if (!HasCurrentCoreProgram())
            return;
        [[fallthrough]];
    case ERefreshReason::Stopped:
        // Must come before ReevaluateAll, which takes no link of its own.
        refresh.NeedLink();
        ReevaluateAll();
        return;
    }
}

void CWatchTreeCtrl::OnCallFrameChanged()
{
    // No refresh object is at hand to provide the link, so RefreshWatches takes it.
    if (HasCurrentCoreProgram())
        RefreshWatches();
}

void CWatchTreeCtrl::OnWatchExpanded(const QModelIndex& index)
{
    // Expand in ExpandItem raises this signal again; the flag keeps that from reading the children
    // a second time.
    if (m_inExpansion || !index.isValid())
        return;
    ExpandItem(static_cast<CTreeListItem*>(index.internalPointer()));
}

void CWatchTreeCtrl::ExpandItem(CTreeListItem* item)
{
    _CWatchItem* row = RowData(item);
    if (!row)
        return;
    // Children cannot be read while the core runs, so the row's children stay as they are.
    if (!IsCurrentCoreStopped()) {
        KeepArrayWindow(*row);
        return;
    }
    if (row->value.GetState() != DebugValue::STATE_VALID)
        return;
    // Stays set until the row has been opened again below, as both the filling and that Expand can
    // raise the expanded signal.
    m_inExpansion = true;
    {
        // The inner block ends the wait cursor and gives up the link before the row is opened
        // again.
        CWaitCursor wait;
        try {
            CLinkGuard link(ELinkOnError::StayParked);
            ReportWatchChildren(*this, HandleOf(item));
        } catch (const CError& error) {
            ReportError(error);
        }
    }
    // A large array was closed to be filled anew: it opens again on its new elements.
    if (!CTreeListCtrl::IsExpanded(item) && item->ChildCount() > 0)
        Expand(item);
    m_inExpansion = false;
    viewport()->repaint();
}

void CWatchTreeCtrl::OnItemCollapsed(CTreeListItem* item)
{
    // Skips the collapse made by CollapseAndReset; one made by the user drops the array window.
    if (m_internalCollapse)
        return;
    if (_CWatchItem* row = RowData(item))
        ForgetArrayWindow(*row);
}

void CWatchTreeCtrl::FillContextMenu(QMenu& menu, CTreeListItem* item)
{
    const bool stoppedWithProgram = IsCurrentCoreStoppedWithProgram();
    _CWatchItem* row = RowData(item);
    // Enabling is judged from the item passed in, while the actions run on SelectedItem() when
    // chosen, so the menu must be filled for the selected row. The command number is kept as the
    // action's data and plays no part in running it.
    auto add = [&](const char* text, int command, bool enabled, auto action) {
        QAction* entry = menu.addAction(text, this, action);
        entry->setData(command);
        entry->setEnabled(enabled);
        return entry;
    };
    QAction* decimal = add("Decimal", kCommandDecimal, stoppedWithProgram && row,
                           [this] { SetBase(SelectedItem(), false); });
    QAction* hex =
        add("Hex", kCommandHex, stoppedWithProgram && row, [this] { SetBase(SelectedItem(), true); });
    decimal->setCheckable(true);
    hex->setCheckable(true);
    // Without a row neither base is checked.
    decimal->setChecked(row && !row->IsHexadecimal());
    hex->setChecked(row && row->IsHexadecimal());
    menu.addSeparator();
    add("Declaration", kCommandDeclaration, stoppedWithProgram && CanShowDeclaration(item),
        [this] { ShowDeclaration(); });
    add("Modify", kCommandModify, stoppedWithProgram && row && row->IsEditable(),
        [this] { BeginValueEdit(SelectedItem()); });
    menu.addSeparator();
    add("Delete", kCommandDelete, item && !item->Parent(), [this] { DeleteSelected(); });
    add("Delete All", kCommandDeleteAll, TopLevelCount() > 0, [this] { DeleteAllItems(); });
    menu.addSeparator();
    // Filling the menu can read the target here, and a failed read is reported before the menu
    // shows.
    add("Add \"this\"", kCommandAddThis, CanAddThis(), [this] { AddThis(); });
    add("Global...", kCommandGlobal, stoppedWithProgram, [this] { PickGlobal(); });
    menu.addSeparator();
    AddFontAction(menu);
}

void CWatchTreeCtrl::keyPressEvent(QKeyEvent* event)
{
    // Taken even when the row cannot be edited, so the base control never sees Return or Enter.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        BeginValueEdit(SelectedItem());
        event->accept();
        return;
    }
    // Unlike Return, Delete still goes on to the base control after the row is removed.
    if (event->key() == Qt::Key_Delete)
        DeleteSelected();
    CTreeListCtrl::keyPressEvent(event);
}

// --- The pane ------------------------------------------------------------------------------------

CWatchView::CWatchView(QWidget* parent)
    : CControlPane(parent),
      m_tree(new CWatchTreeCtrl(this)),
      m_queue(std::make_shared<CMessageQueue>())
{
    HostTree(m_tree, kWatchCaption, kWatchColumns, 4);
    // BeginValueEdit needs this editor and returns false without it; the edited text comes back as
    // UWM_VALUE_EDITED.
    m_tree->CreateValueEditor(this);
    // Picks from the Global window arrive posted on the pane's own queue.
    m_queue->SetHandler([this](const SMessage& message) { return OnPaneMessage(message); });
    // The queue stores the function made below, so a shared pointer inside it would keep the queue
    // alive for good. The QPointer turns null when the pane is destroyed.
    std::weak_ptr<CMessageQueue> weak = m_queue;
    QPointer<CWatchView> self(this);
    m_queue->SetWakeUp([self, weak] {
        // Queued on the application object, so messages are handled later in its thread and not
        // inside the call that posted them. Both pointers are tested at that time, because the
        // pane or the queue may be gone by then.
        QMetaObject::invokeMethod(
            qApp,
            [self, weak] {
                if (auto queue = weak.lock(); queue && self)
                    queue->DispatchAll();
            },
            Qt::QueuedConnection);
    });
    // PickGlobal puts this queue into the receiver it sends out.
    m_tree->pickQueue = m_queue;
}

intptr_t CWatchView::OnPaneMessage(const SMessage& message)
{
    switch (message.message) {
    case UWM_SESSION_LOADED:
        // LoadWatches replaces the whole list, so rows added before the session was loaded are
        // dropped.
        m_tree->LoadWatches();
        if (message.wParam)
            m_tree->viewport()->update();
        return 0;
    case UWM_SESSION_SAVING: m_tree->SaveWatches(); return 0;
    case UWM_VALUE_EDITED: m_tree->StoreSelected(message.text); return 0;
    case UWM_SYMBOL_PICKED: m_tree->OnGlobalPicked(message.text); return 0;
    // The base class gets the other messages, but its result is not passed on: the answer is 0 for
    // each message.
    default: CControlPane::OnPaneMessage(message); return 0;
    }
}
