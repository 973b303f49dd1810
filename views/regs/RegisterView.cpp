/*
 * Shows the CPU's registers and their bit fields as a two-column tree and writes edited values to
 * the target. RefreshValues receives all registers in one reply and spreads it over the rows, so
 * the whole tree shows a single reading. An edit runs from BeginEditItem through the pane's
 * UWM_VALUE_EDITED message to CommitEdit, which parses the text, writes the register and announces
 * the write. CommitEdit does not change the row itself; rows take their values in RefreshValues.
 */
#include "views/regs/RegisterView.h"

#include "execution/ErrorRecovery.h"
#include "execution/RunCommands.h"
#include "execution/TargetState.h"
#include "execution/Worker.h"
#include "foundation/AppMessages.h"
#include "foundation/Error.h"
#include "probe/TargetRegister.h"
#include "shell/controls/ValueEdit.h"
#include "shell/core/MessageBox.h"
#include "views/regs/core/RegisterItems.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

namespace {

constexpr uint32_t kRegistersCaption = 145;                            // "Registers"
constexpr SColumnDef kRegisterColumns[] = {{2210, 100}, {2212, 100}};  // "Name", "Value"
constexpr int kModifyCommand = 32906;

// The row returned for a node becomes the parent of its children, so the node must go in first.
// The items are moved into the tree, which leaves the nodes used up.
void InsertNodes(CTreeListCtrl& tree, std::vector<SRegisterNode>& nodes, CTreeListItem* parent)
{
    for (SRegisterNode& node : nodes) {
        CTreeListItem* item = tree.InsertItem(std::move(node.item), parent);
        InsertNodes(tree, node.children, item);
    }
}

// A register row's value from the reply, with its bit-field children.
void ReadRow(CTreeListItem* row, const SRegisterValues& values)
{
    _CRegisterItem* data = CRegisterTreeCtrl::RowData(row);
    std::vector<_CRegisterItem*> fields;
    for (int i = 0; i < row->ChildCount(); ++i)
        fields.push_back(CRegisterTreeCtrl::RowData(row->Child(i)));
    // Register and fields are set from the same value, so they cannot disagree; the fields are
    // passed in the order of their rows.
    data->ReadValue(RegisterValueOf(*data, values), fields);
}

}  // namespace

// --- The tree ------------------------------------------------------------------------------------

CRegisterTreeCtrl::CRegisterTreeCtrl(QWidget* parent) : CTreeListCtrl(parent) { }

// The cast relies on each row having been inserted with a _CRegisterItem; null stays null, so a
// missing selection can be passed in.
_CRegisterItem* CRegisterTreeCtrl::RowData(CTreeListItem* item)
{
    return item ? static_cast<_CRegisterItem*>(item->Data()) : nullptr;
}

void CRegisterTreeCtrl::RebuildRegisterTree()
{
    EndItemEdit();
    DeleteAllItems();
    std::vector<SRegisterNode> nodes = BuildRegisterItems();
    InsertNodes(*this, nodes, nullptr);
    // The list can be filled again because its first items have moved into the tree. The 64-bit
    // rows follow the others at the top level.
    nodes = BuildRegister64Items();
    InsertNodes(*this, nodes, nullptr);
    // The widths come from the texts, so this waits until both sets of rows are in.
    FitColumnsToTexts();
}

bool CRegisterTreeCtrl::SetLogFont(const SLogFont& logFont)
{
    // A font the base class does not take leaves the column widths as they are.
    if (!CTreeListCtrl::SetLogFont(logFont))
        return false;
    FitColumnsToTexts();
    return true;
}

void CRegisterTreeCtrl::RefreshValues()
{
    const SRegisterValues values = ReceiveAllRegisterValues();
    for (int i = 0; i < TopLevelCount(); ++i) {
        CTreeListItem* row = TopLevelItem(i);
        // A top-level row is either a group, whose children are the registers, or a register
        // itself, whose children are bit fields. Groups have no value of their own and are passed
        // over.
        if (RowData(row)->IsGroup()) {
            for (int k = 0; k < row->ChildCount(); ++k)
                ReadRow(row->Child(k), values);
        } else {
            ReadRow(row, values);
        }
    }
    UpdateAllItems();
}

bool CRegisterTreeCtrl::BeginEditItem(CTreeListItem* item)
{
    _CRegisterItem* data = RowData(item);
    // Registers can be edited only while the core is stopped, unlike the peripheral rows; a group
    // has no value to edit.
    if (!IsCurrentCoreStopped() || !data || data->IsGroup() || !ValueEditor())
        return false;
    EnsureItemVisible(item);
    const QString text = QString::fromStdString(data->GetText(1));
    QRect cell = CellRect(item, 1);
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text);
    // A value wider than its column widens only the editor: 150 pixels of text in a cell of 100
    // puts its right edge at left + 150.
    if (textWidth > cell.width())
        cell.setRight(cell.left() + textWidth);
    // The whole value selected: what is typed replaces it rather than mixing with its digits.
    ValueEditor()->BeginEdit(cell, text, 0, static_cast<int>(text.size()), false);
    return true;
}

intptr_t CRegisterTreeCtrl::CommitSelected(const std::string& text)
{
    CTreeListItem* item = SelectedItem();
    if (!item)
        return 0;
    return CommitEdit(item, text) ? 0 : 1;
}

bool CRegisterTreeCtrl::CommitEdit(CTreeListItem* item, const std::string& text)
{
    _CRegisterItem* data = RowData(item);
    if (data->IsGroup())
        return true;
    uint64_t value = 0;
    // ParseValue returns the resource number of the refusal message, or 0 when the text is valid.
    // A refusal ends here, before the target is touched.
    if (const uint32_t refusal = data->ParseValue(text, value)) {
        ShowResourceMessageBox(refusal, MESSAGE_BOX_ICON_ERROR);
        return false;
    }
    try {
        bool is64 = data->Is64();
        int index = data->Index();
        if (data->IsField()) {
            _CRegisterItem* parent = RowData(item->Parent());
            if (!parent)
                return true;
            // A field is written through its register, so the notice below has to name the
            // parent's index and a 32-bit register.
            is64 = false;
            index = parent->Index();
            // One guard covers both the read and the write, so the bits outside the field are
            // those just read. Each branch's guard ends with its block, before
            // NotifyRegisterWritten runs.
            CLinkGuard link(ELinkOnError::StayParked);
            const uint32_t current = ReadRegister(static_cast<uint32_t>(index));
            WriteRegister(static_cast<uint32_t>(index),
                          data->MergeField(current, static_cast<uint32_t>(value)));
        } else if (is64) {
            CLinkGuard link(ELinkOnError::StayParked);
            // The low half goes first in the arguments: 0x1122334455667788 is passed as 0x55667788
            // and 0x11223344.
            WriteRegister64(static_cast<uint32_t>(index), static_cast<uint32_t>(value),
                            static_cast<uint32_t>(value >> 32));
        } else {
            CLinkGuard link(ELinkOnError::StayParked);
            WriteRegister(static_cast<uint32_t>(index), static_cast<uint32_t>(value));
        }
        // Skipped when the read or write throws, so a failed write is not announced.
        NotifyRegisterWritten(is64, index);
    } catch (const CError& error) {
        // A failed write is reported but still returns true: false is kept for text that could not
        // be parsed.
        ReportError(error);
    }
    return true;
}

void CRegisterTreeCtrl::OnTargetRunning() { EndItemEdit(); }

void CRegisterTreeCtrl::FillContextMenu(QMenu& menu, CTreeListItem* item)
{
    // BeginEditItem checks the core and the row again when the entry is chosen, as either may have
    // changed while the menu was open.
    QAction* modify = menu.addAction("Modify", this, [this] { BeginEditItem(SelectedItem()); });
    modify->setData(kModifyCommand);
    _CRegisterItem* data = RowData(item);
    modify->setEnabled(IsCurrentCoreStopped() && data && !data->IsGroup());
    AddFontAction(menu);
}

bool CRegisterTreeCtrl::UseLeftClick(QMouseEvent* event)
{
    // A click beside an open editor only closes it and is then handled as an ordinary click;
    // opening the next one takes another click.
    if (ValueEditor() && ValueEditor()->isVisible()) {
        EndItemEdit();
        return false;
    }
    CTreeListItem* item = SelectedValueCellAt(event->position().toPoint());
    return item && BeginEditItem(item);
}

void CRegisterTreeCtrl::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        BeginEditItem(SelectedItem());
    CTreeListCtrl::keyPressEvent(event);
}

void CRegisterTreeCtrl::wheelEvent(QWheelEvent* event)
{
    // The editor was placed at the cell's position when it opened, so scrolling would move the row
    // away from under it.
    EndItemEdit();
    CTreeListCtrl::wheelEvent(event);
}

// --- The pane ------------------------------------------------------------------------------------

CRegisterView::CRegisterView(QWidget* parent) : CControlPane(parent), m_tree(new CRegisterTreeCtrl(this))
{
    HostTree(m_tree, kRegistersCaption, kRegisterColumns, 2);
    m_tree->CreateValueEditor(this);
}

void CRegisterView::SetViewFont(const SLogFont& font) { m_tree->SetLogFont(font); }

intptr_t CRegisterView::OnPaneMessage(const SMessage& message)
{
    switch (message.message) {
    case UWM_VALUE_EDITED: return m_tree->CommitSelected(message.text);
    default: return CControlPane::OnPaneMessage(message);
    }
}

void CRegisterView::OnTargetRunning() { m_tree->OnTargetRunning(); }

void CRegisterView::Refresh(const CPaneRefresh& refresh)
{
    switch (refresh.Reason()) {
    case ERefreshReason::SetupChanged:
        if (refresh.WParam())
            m_tree->RebuildRegisterTree();
        return;
    // A target refresh closes the editor and then follows the path of a register change, which
    // reads only from a stopped core. A stop notice enters below that test. NeedLink comes after
    // it, so a running core causes no request for the link.
    case ERefreshReason::TargetRefresh: m_tree->EndItemEdit(); [[fallthrough]];
    case ERefreshReason::RegisterChanged:
        if (!IsCurrentCoreStopped())
            return;
        [[fallthrough]];
    case ERefreshReason::Stopped:
        refresh.NeedLink();
        m_tree->RefreshValues();
        return;
    default: return;
    }
}
