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
// What an info tip holds at most, its end included.
constexpr size_t kTipBufferSize = 1024;

QColor ColourOf(const SRgbColour& colour) { return QColor(colour.red, colour.green, colour.blue); }

}  // namespace

// --- The list ----------------------------------------------------------------------------------------------

CCallFrameListCtrl::CCallFrameListCtrl(QWidget* parent) : CListCtrlCommon(parent)
{
    header()->setSectionsClickable(false);
    ApplyFrameColours(0);
}

int CCallFrameListCtrl::FrameOfRow(int row) const
{
    return row >= 0 && row < GetItemCount() ? static_cast<int>(GetItemData(row)) : -1;
}

void CCallFrameListCtrl::ApplyFrameColours(int frame)
{
    const SFrameColours colours = CallFrameColours(frame);
    SetHighlightColours(ColourOf(colours.text), ColourOf(colours.background));
}

void CCallFrameListCtrl::RebuildFrameRows()
{
    DeleteAllItems();
    const SCallFrameRows rows = ReadCallFrameRows();
    for (const SCallFrameRow& row : rows.rows) {
        const int index = InsertItem(GetItemCount(), row.name);
        SetItemText(index, 1, row.address);
        SetItemData(index, row.frame);
    }
    if (rows.frames) {
        m_returnAddress = rows.returnAddress;
        m_returnCallerStack = rows.returnCallerStack;
    }
    ApplyFrameColours(rows.colourFrame);
    m_selectionLock = true;
    SelectRow(rows.selectedRow);
    m_selectionLock = false;
}

void CCallFrameListCtrl::RefreshFrameRows()
{
    if (!IsCurrentCoreHalted())
        return;
    try {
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
    if (refresh.Is(ERefreshReason::ProgramLoaded) && !refresh.WParam()) {
        DeleteAllItems();
        return;
    }
    if (!refresh.Is(ERefreshReason::Stopped) && !IsCurrentCoreHalted())
        return;
    refresh.NeedLink();
    RebuildFrameRows();
    if (!refresh.Is(ERefreshReason::Stopped))
        UpdateExecutionToolBar();
}

void CCallFrameListCtrl::OnTargetRunning() { DeleteAllItems(); }

void CCallFrameListCtrl::StepOut()
{
    if (StepOutRunsToReturnAddress(GetItemCount(), m_returnAddress))
        RunUntilReturn(m_returnAddress, m_returnCallerStack);
    else
        ::StepOut();
}

void CCallFrameListCtrl::ReturnToSelectedFrame()
{
    const int frame = FrameOfRow(GetSelectedRow());
    if (frame < 0)
        return;
    if (frame == 0) {
        ::StepOut();
        return;
    }
    uint32_t pc = 0, callerStack = 0;
    try {
        CLinkGuard link(ELinkOnError::StayParked);
        pc = GetCallFramePc(frame);
        // The return into this frame is the one out of the frame it called.
        callerStack = GetCallFrameCallerStack(frame - 1);
        link.Release();
        RunUntilReturn(pc, callerStack);
    } catch (const CError& error) {
        ReportError(error);
    }
}

void CCallFrameListCtrl::OpenDisplayLevels()
{
    CCallLevelDlg dialog(GetCallChainDepth(), window());
    if (dialog.exec() == QDialog::Accepted) {
        SetCallChainDepth(dialog.Levels());
        if (IsCurrentCoreStopped()) {
            try {
                CLinkGuard link(ELinkOnError::StayParked);
                RebuildCallChain(GetStopPc(), false);
                RebuildFrameRows();
                link.Release();
                UpdateExecutionToolBar();
            } catch (const CError& error) {
                ReportError(error);
            }
        }
    }
    setFocus();
}

bool CCallFrameListCtrl::SetLogFont(const SLogFont& logFont)
{
    DeleteAllItems();
    const bool applied = CListCtrlCommon::SetLogFont(logFont);
    RefreshFrameRows();
    return applied;
}

void CCallFrameListCtrl::FillContextMenu(QMenu& menu, int row)
{
    const bool stoppedWithProgram = IsCurrentCoreStoppedWithProgram();
    QAction* back = menu.addAction("Return", this, [this] { ReturnToSelectedFrame(); });
    back->setData(kReturnCommand);
    back->setEnabled(IsReturnOffered(FrameOfRow(row), stoppedWithProgram));
    QAction* levels = menu.addAction("Display Levels...", this, [this] { OpenDisplayLevels(); });
    levels->setData(kDisplayLevelsCommand);
    levels->setEnabled(IsDisplayLevelsOffered(GetCallFrameCount(), stoppedWithProgram));
    AddFontAction(menu);
}

void CCallFrameListCtrl::OnSelectedRowChanged(int row)
{
    if (m_selectionLock || row < 0 || !HasCallChain())
        return;
    const int frame = FrameOfRow(row);
    SetSelectedCallFrame(frame);
    ApplyFrameColours(frame);
    SelectCallFrame(static_cast<unsigned>(frame));
}

void CCallFrameListCtrl::ShowSelectedFrameAgain()
{
    const int row = GetSelectedRow();
    if (row >= 0)
        SelectCallFrame(static_cast<unsigned>(FrameOfRow(row)));
}

void CCallFrameListCtrl::mousePressEvent(QMouseEvent* event)
{
    // A click on the selected row shows its frame again (the code view may have moved since).
    if (event->button() == Qt::LeftButton) {
        const int row = RowAt(event->position().toPoint());
        if (row >= 0 && row == GetSelectedRow())
            ShowSelectedFrameAgain();
    }
    CListCtrlCommon::mousePressEvent(event);
}

void CCallFrameListCtrl::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Tab)
        ShowSelectedFrameAgain();
    CListCtrlCommon::keyPressEvent(event);
}

bool CCallFrameListCtrl::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int frame = FrameOfRow(RowAt(help->pos()));
        std::string tip;
        if (frame >= 0 && HasCallChain() && GetCallFrameTip(tip, frame) && !tip.empty()) {
            if (tip.size() > kTipBufferSize - 1)
                tip.resize(kTipBufferSize - 1);
            QToolTip::showText(help->globalPos(), QString::fromStdString(tip), viewport());
        } else {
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
    m_spin->setValue(levels);
    m_spin->setObjectName("levels");
    auto* form = new QFormLayout;
    form->addRow("Levels:", m_spin);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CCallLevelDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CCallLevelDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void CCallLevelDlg::accept()
{
    const std::optional<int> levels = ParseCallLevels(m_spin->cleanText().toStdString());
    if (!levels) {
        ShowMessageBox("Please enter an integer between 1 and 64.", MESSAGE_BOX_ICON_WARNING);
        m_spin->setFocus();
        m_spin->selectAll();
        return;
    }
    m_levels = *levels;
    QDialog::accept();
}

// --- The pane ----------------------------------------------------------------------------------------------

CCallFrameView::CCallFrameView(QWidget* parent) : CControlPane(parent), m_list(new CCallFrameListCtrl(this))
{
    HostList(m_list, kCallStackCaption, kFrameColumns, 2);
}

void CCallFrameView::SetViewFont(const SLogFont& font) { m_list->SetLogFont(font); }

void CCallFrameView::OnTargetRunning() { m_list->OnTargetRunning(); }

void CCallFrameView::Refresh(const CPaneRefresh& refresh)
{
    switch (refresh.Reason()) {
    case ERefreshReason::Stopped:
    case ERefreshReason::ProgramLoaded:
    case ERefreshReason::TargetRefresh:
    case ERefreshReason::RegisterChanged: m_list->Refresh(refresh); return;
    default: return;
    }
}
