/*
 * Shows the call chain as a list and turns clicks, keys, menu commands and refreshes into calls on
 * m_model, whose rows it then draws. A rebuild has a fixed order: clear the rows, let the model
 * read the chain, then show the result. Reading needs the link: Refresh asks its caller's refresh
 * object for it, while the commands and the font change take a CLinkGuard themselves and report a
 * CError instead of passing it on. The levels dialog only delivers a checked number, and the pane
 * at the end hosts the list and forwards to it.
 */
#include "views/stack/CallFrameView.h"

#include "debuginfo/CallStack.h"
#include "execution/ErrorRecovery.h"
#include "execution/RunCommands.h"
#include "execution/RunControl.h"
#include "execution/TargetState.h"
#include "execution/Worker.h"
#include "foundation/AppMessages.h"
#include "foundation/Error.h"
#include "shell/core/FrameFacade.h"
#include "shell/core/MessageBox.h"
#include "views/stack/core/CallFrameRows.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSpinBox>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

constexpr uint32_t kCallStackCaption = 146;                         // "Call Stack"
constexpr SColumnDef kFrameColumns[] = {{2210, 150}, {2213, 100}};  // "Name", "Address"
constexpr uint32_t kReturnCommand = 32928;
constexpr uint32_t kDisplayLevelsCommand = 32946;

QColor ColourOf(const SRgbColour& colour) { return QColor(colour.red, colour.green, colour.blue); }

}  // namespace

// --- The list ----------------------------------------------------------------------------------------------

CCallFrameListCtrl::CCallFrameListCtrl(QWidget* parent) : CListCtrlCommon(parent), m_model(m_chain)
{
    header()->setSectionsClickable(false);
    // Starts with frame 0's colours, as no rows exist yet; ShowRows sets them again from the
    // model.
    ApplyFrameColours(0);
}

CCallFrameListCtrl::CCallFrameListCtrl(ICallStackTarget& target, QWidget* parent)
    : CListCtrlCommon(parent),
      m_model(target)
{
    header()->setSectionsClickable(false);
    ApplyFrameColours(0);
}

void CCallFrameListCtrl::ApplyFrameColours(int frame)
{
    const SFrameColours colours = CallFrameColours(frame);
    SetHighlightColours(ColourOf(colours.text), ColourOf(colours.background));
}

void CCallFrameListCtrl::ShowRows()
{
    DeleteAllItems();
    const SCallFrameRows& rows = m_model.Rows();
    for (const SCallFrameRow& row : rows.rows) {
        // Rows are appended in model order, because the list's row numbers are passed straight
        // back to the model, for example in PlanReturn and TipOfRow.
        const int index = InsertItem(GetItemCount(), row.name);
        SetItemText(index, 1, row.address);
        SetItemData(index, row.frame);
    }
    ApplyFrameColours(rows.colourFrame);
    // The lock makes OnSelectedRowChanged ignore this selection. Without it, restoring the
    // highlight would count as the user choosing a frame.
    m_selectionLock = true;
    SelectRow(rows.selectedRow);
    m_selectionLock = false;
}

void CCallFrameListCtrl::ClearRows()
{
    // Model and list are emptied together, so no visible row can refer to a frame the model has
    // dropped.
    m_model.Clear();
    DeleteAllItems();
}

void CCallFrameListCtrl::RebuildFrameRows()
{
    // Clearing first means that a failed read leaves an empty list, not the frames of an earlier
    // stop.
    ClearRows();
    m_model.ReadRows();
    ShowRows();
}

void CCallFrameListCtrl::RefreshFrameRows()
{
    if (!m_model.IsHalted())
        return;
    try {
        // The guard is created inside the try block, so a failure to get the link is reported too,
        // and it is gone before the error report or the toolbar update runs.
        CLinkGuard link(ELinkOnError::StayParked);
        RebuildFrameRows();
    } catch (const CError& error) {
        ReportError(error);
        return;
    }
    UpdateExecutionToolBar();
}

void CCallFrameListCtrl::Refresh(const CPaneRefresh& refresh)
{
    switch (CCallStackModel::ActionFor(refresh.Reason(), refresh.WParam() != 0, m_model.IsHalted())) {
    case ECallRowsAction::Keep: return;
    case ECallRowsAction::Empty: ClearRows(); return;
    case ECallRowsAction::Read:
    case ECallRowsAction::ReadAndToolbar:
        // The link must be secured before the rebuild reads the chain. A CError is not caught here
        // and reaches the caller.
        refresh.NeedLink();
        RebuildFrameRows();
        if (!refresh.Is(ERefreshReason::Stopped))
            UpdateExecutionToolBar();
        return;
    }
}

void CCallFrameListCtrl::OnTargetRunning() { ClearRows(); }

void CCallFrameListCtrl::StepOut() { m_model.StepOut(); }

void CCallFrameListCtrl::ReturnToSelectedFrame()
{
    const int row = GetSelectedRow();
    if (m_model.FrameOfRow(row) <= 0) {
        // Nothing to read: no row, or frame 0's plain Step Out.
        m_model.RunReturn(m_model.PlanReturn(row));
        return;
    }
    try {
        CLinkGuard link(ELinkOnError::StayParked);
        // The plan is made under the link, which is released before the run starts. If planning
        // throws, nothing is run.
        const SReturnPlan plan = m_model.PlanReturn(row);
        link.Release();
        m_model.RunReturn(plan);
    } catch (const CError& error) {
        ReportError(error);
    }
}

void CCallFrameListCtrl::OpenDisplayLevels()
{
    CCallLevelDlg dialog(m_chain.GetChainDepth(), window());
    // SetLevels is called only after OK, and a false result skips the new read.
    if (dialog.exec() == QDialog::Accepted && m_model.SetLevels(dialog.Levels())) {
        try {
            CLinkGuard link(ELinkOnError::StayParked);
            // If reading the chain fails, the list stays empty while the new level setting remains
            // in the model.
            ClearRows();
            m_model.ReadChainAgain();
            ShowRows();
            link.Release();
            UpdateExecutionToolBar();
        } catch (const CError& error) {
            ReportError(error);
        }
    }
    // The focus returns to the list after Cancel and after an error as well.
    setFocus();
}

bool CCallFrameListCtrl::SetLogFont(const SLogFont& logFont)
{
    // The rows are removed before the font changes and come back only through RefreshFrameRows, so
    // the list stays empty while the core is not halted. The result tells only whether the font
    // was applied.
    ClearRows();
    const bool applied = CListCtrlCommon::SetLogFont(logFont);
    RefreshFrameRows();
    return applied;
}

void CCallFrameListCtrl::FillContextMenu(QMenu& menu, int row)
{
    QAction* back = menu.addAction("Return", this, [this] { ReturnToSelectedFrame(); });
    back->setData(kReturnCommand);
    // Entries that are not on offer stay in the menu, greyed out.
    back->setEnabled(m_model.IsReturnOffered(row));
    QAction* levels = menu.addAction("Display Levels...", this, [this] { OpenDisplayLevels(); });
    levels->setData(kDisplayLevelsCommand);
    levels->setEnabled(m_model.IsDisplayLevelsOffered());
    AddFontAction(menu);
}

void CCallFrameListCtrl::OnSelectedRowChanged(int row)
{
    // The lock is tested first so that the model is not called at all during ShowRows. The colour
    // frame is read after SelectRow, since the selection can change it.
    if (!m_selectionLock && m_model.SelectRow(row))
        ApplyFrameColours(m_model.Rows().colourFrame);
}

void CCallFrameListCtrl::ShowSelectedFrameAgain() { m_model.ShowRowAgain(GetSelectedRow()); }

void CCallFrameListCtrl::mousePressEvent(QMouseEvent* event)
{
    // A click on the selected row shows its frame again (the code view may have moved since).
    if (event->button() == Qt::LeftButton) {
        const int row = RowAt(event->position().toPoint());
        // The comparison has to run before the base class handles the press, which may move the
        // selection to the clicked row and make any click look like a repeated one. Clicks outside
        // the rows are excluded by row >= 0.
        if (row >= 0 && row == GetSelectedRow())
            ShowSelectedFrameAgain();
    }
    CListCtrlCommon::mousePressEvent(event);
}

void CCallFrameListCtrl::keyPressEvent(QKeyEvent* event)
{
    // Tab shows the selected frame again and still goes to the base class for its usual handling.
    if (event->key() == Qt::Key_Tab)
        ShowSelectedFrameAgain();
    CListCtrlCommon::keyPressEvent(event);
}

bool CCallFrameListCtrl::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::string tip = m_model.TipOfRow(RowAt(help->pos()));
        if (!tip.empty()) {
            QToolTip::showText(help->globalPos(), QString::fromStdString(tip), viewport());
        } else {
            // Without a tip for this place, one left over from another row is taken down. The
            // event counts as handled either way, so the base class shows no tip of its own.
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return CListCtrlCommon::viewportEvent(event);
}

// --- Display Levels ----------------------------------------------------------------------------------------

CCallLevelDlg::CCallLevelDlg(int levels, QWidget* parent)
    : QDialog(parent),
      m_spin(new QSpinBox(this)),
      m_levels(levels)
{
    setWindowTitle("Display Levels");
    m_spin->setRange(kMinimumCallLevels, kMaximumCallLevels);
    // The spin box clamps a number outside its range, but m_levels keeps the one passed in until
    // accept succeeds, so Levels() is unchanged after Cancel.
    m_spin->setValue(levels);
    m_spin->setObjectName("levels");
    auto* form = new QFormLayout;
    form->addRow("Levels:", m_spin);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK leads to the override below, so the text is checked before the dialog can close.
    connect(buttons, &QDialogButtonBox::accepted, this, &CCallLevelDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CCallLevelDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void CCallLevelDlg::accept()
{
    const std::optional<int> levels = ParseCallLevels(m_spin->cleanText().toStdString());
    // A refused text keeps the dialog open, because QDialog::accept is not reached; selecting it
    // all lets the next typing replace it.
    if (!levels) {
        ShowMessageBox("Please enter an integer between 1 and 64.", MESSAGE_BOX_ICON_WARNING);
        m_spin->setFocus();
        m_spin->selectAll();
        return;
    }
    // Stored before the dialog closes, as OpenDisplayLevels reads Levels() right after exec
    // returns.
    m_levels = *levels;
    QDialog::accept();
}

// --- The pane ----------------------------------------------------------------------------------------------

CCallFrameView::CCallFrameView(QWidget* parent) : CControlPane(parent), m_list(new CCallFrameListCtrl(this))
{
    // The 2 matches the length of kFrameColumns and the two columns ShowRows fills; a further
    // column needs all three changed.
    HostList(m_list, kCallStackCaption, kFrameColumns, 2);
}

CCallFrameView::CCallFrameView(ICallStackTarget& target, QWidget* parent)
    : CControlPane(parent),
      m_list(new CCallFrameListCtrl(target, this))
{
    HostList(m_list, kCallStackCaption, kFrameColumns, 2);
}

void CCallFrameView::SetViewFont(const SLogFont& font) { m_list->SetLogFont(font); }

void CCallFrameView::OnTargetRunning() { m_list->OnTargetRunning(); }

void CCallFrameView::Refresh(const CPaneRefresh& refresh) { m_list->Refresh(refresh); }
