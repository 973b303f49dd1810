/*
 * Shows the branch trace as a list, opens its setup dialog and wraps the list in a pane. A refresh
 * passes from CTraceView to CTraceListCtrl, whose model turns the refresh reason into an action.
 * ShowRows then copies the model's rows into the widget in the same order, so a list index is also
 * a model row index. A selection travels back through GoToRow unless m_notifySelection is off.
 * CTraceDlg keeps its rules in m_state and applies them to the widgets after a click or an edit;
 * the caller reads the results from the widgets once the dialog is accepted.
 */
#include "views/stack/TraceView.h"

#include "execution/BranchTrace.h"
#include "execution/ErrorRecovery.h"
#include "execution/TargetState.h"
#include "execution/Worker.h"
#include "foundation/AppMessages.h"
#include "foundation/Error.h"
#include "shell/core/FrameFacade.h"
#include "views/stack/core/TraceRows.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

constexpr uint32_t kTraceCaption = 147;  // "Branch Trace"
// ShowRows writes the label to column 0, the address to column 1 and the location to column 2, so
// the order here must match it. Both CTraceView constructors pass the count 3, which has to change
// with the table.
constexpr SColumnDef kTraceColumns[] = {
    {2215, 40}, {2213, 100}, {2214, 150}};  // "Point", "Address", "Location"
constexpr uint32_t kSetupCommand = 32947;

// The two row pictures: an arrow arriving at a bar (destination) and an arrow leaving one (branch).
QIcon TraceRowIcon(bool branch)
{
    QPixmap picture(16, 16);
    // A new pixmap has undefined contents, and the drawing below covers only part of it.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = branch ? QColor(160, 32, 0) : QColor(0, 96, 160);
    painter.setPen(QPen(colour, 2));
    painter.setBrush(colour);
    if (branch) {
        painter.drawLine(3, 3, 3, 13);
        painter.drawLine(3, 8, 10, 8);
        painter.drawPolygon(QPolygon({QPoint(10, 4), QPoint(14, 8), QPoint(10, 12)}));
    } else {
        painter.drawLine(2, 8, 8, 8);
        painter.drawPolygon(QPolygon({QPoint(8, 4), QPoint(12, 8), QPoint(8, 12)}));
        painter.drawLine(13, 3, 13, 13);
    }
    return QIcon(picture);
}

}  // namespace

// --- The list ----------------------------------------------------------------------------------------------

CTraceListCtrl::CTraceListCtrl(QWidget* parent) : CTraceListCtrl(m_driver, parent) { }

CTraceListCtrl::CTraceListCtrl(ITraceTarget& target, QWidget* parent)
    : CListCtrlCommon(parent),
      m_target(target),
      m_model(target)
{
    // The position in this list is the image number that ShowRows passes on from row.image: 0 for
    // the destination, 1 for the branch.
    SetImageList({TraceRowIcon(false), TraceRowIcon(true)});
    // List indexes go to the model unchanged, so the header offers no click that could reorder the
    // rows.
    header()->setSectionsClickable(false);
    SetHighlightColours(QColor(16, 32, 0), QColor(200, 143, 255));
}

void CTraceListCtrl::ShowRows(int selectedRow)
{
    DeleteAllItems();
    for (const STraceRow& row : m_model.Rows()) {
        const int index = InsertItem(GetItemCount(), row.label, row.image);
        SetItemText(index, 1, row.addressText);
        SetItemText(index, 2, row.location);
        SetItemData(index, static_cast<intptr_t>(row.address));
    }
    if (selectedRow >= 0) {
        // Without this flag SelectRow would reach GoToRow through OnSelectedRowChanged, and a mere
        // refill would move the code view.
        m_notifySelection = false;
        SelectRow(selectedRow);
        m_notifySelection = true;
    }
}

void CTraceListCtrl::FillTraceRows()
{
    // The selection must be read before the rows go, because the model uses it to choose the row
    // to select afterwards. Deleting before Fill also means that a Fill that throws leaves an
    // empty list, not outdated rows.
    const int remembered = GetSelectedRow();
    DeleteAllItems();
    ShowRows(m_model.Fill(remembered));
}

void CTraceListCtrl::RefreshTraceRows()
{
    if (!m_target.IsHalted())
        return;
    try {
        CLinkGuard link(ELinkOnError::StayParked);
        FillTraceRows();
    } catch (const CError& error) {
        ReportError(error);
    }
}

// Calls the model's ClearRows, not the Clear that ClearTraceRows uses to reset the record count as
// well.
void CTraceListCtrl::OnTargetRunning()
{
    m_model.ClearRows();
    DeleteAllItems();
}

void CTraceListCtrl::Refresh(const CPaneRefresh& refresh)
{
    switch (CTraceModel::ActionFor(refresh.Reason(), refresh.WParam() != 0, m_target.IsHalted())) {
    case ETraceRowsAction::Keep: return;
    // As in FillTraceRows, the selection is saved before the rows are deleted. Unlike the Fill
    // case, this one does not ask for the link.
    case ETraceRowsAction::TakeStop: {
        const int remembered = GetSelectedRow();
        DeleteAllItems();
        ShowRows(m_model.TakeStop(remembered));
        return;
    }
    case ETraceRowsAction::Clear: ClearTraceRows(); return;
    case ETraceRowsAction::Fill:
        refresh.NeedLink();
        FillTraceRows();
        return;
    case ETraceRowsAction::NewCpu: OnSetupChanged(refresh); return;
    }
}

void CTraceListCtrl::OnSetupChanged(const CPaneRefresh& refresh)
{
    try {
        if (m_target.IsHalted())
            refresh.NeedLink();
        m_model.NewCpu();
    } catch (const CError& error) {
        refresh.Failed(error);
    }
    // Stands after the try block so that the list is emptied even when the link or the model
    // failed.
    DeleteAllItems();
}

void CTraceListCtrl::ClearTraceRows()
{
    m_model.Clear();
    DeleteAllItems();
}

void CTraceListCtrl::OpenTraceSetup()
{
    // The state at opening is kept so that it can be compared with the check box after the dialog
    // closes.
    const bool enable = m_target.IsAttached();
    const uint32_t maximum = m_target.GetCapacity();
    CTraceDlg dialog(enable, maximum, DefaultTracePoints(maximum), m_model.DisplayPoints(), window());
    if (dialog.exec() == QDialog::Accepted) {
        try {
            // Only attaching or detaching the driver reads.
            std::optional<CLinkGuard> link;
            // Changing the points from 16 to 8 with tracing left on takes no link; ticking or
            // clearing the box does. The guard ends with the try block, so it is gone before an
            // error is reported.
            if (dialog.TraceEnabled() != enable)
                link.emplace(ELinkOnError::StayParked);
            m_model.ApplySetup(dialog.TraceEnabled(), dialog.DisplayPoints());
        } catch (const CError& error) {
            ReportError(error);
        }
        FillTraceRows();
    }
    setFocus();
}

// The rows are dropped before the font changes and filled again afterwards. While the core is not
// halted, RefreshTraceRows returns at once and the list stays empty. The result is the base
// class's answer about the font and says nothing about the refill.
bool CTraceListCtrl::SetLogFont(const SLogFont& logFont)
{
    m_model.ClearRows();
    DeleteAllItems();
    const bool applied = CListCtrlCommon::SetLogFont(logFont);
    RefreshTraceRows();
    return applied;
}

// The row is ignored because both entries concern the whole list.
void CTraceListCtrl::FillContextMenu(QMenu& menu, int)
{
    QAction* setup = menu.addAction("Setup...", this, [this] { OpenTraceSetup(); });
    setup->setData(kSetupCommand);
    setup->setEnabled(m_model.IsSetupOffered());
    AddFontAction(menu);
}

// Handles selection changes made by the user; those made by ShowRows are held back by the flag.
void CTraceListCtrl::OnSelectedRowChanged(int row)
{
    if (m_notifySelection)
        m_model.GoToRow(row);
}

void CTraceListCtrl::mousePressEvent(QMouseEvent* event)
{
    // A right button press opens the menu only: the selection and the code view stay.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        const int row = RowAt(event->position().toPoint());
        // Pressing the row that is already selected changes no selection, so GoToRow is called
        // directly. The test must come before the base class handles the press, or a newly
        // selected row would match too and be shown twice.
        if (row >= 0 && row == GetSelectedRow())
            m_model.GoToRow(row);
    }
    CListCtrlCommon::mousePressEvent(event);
}

void CTraceListCtrl::keyPressEvent(QKeyEvent* event)
{
    // Tab shows the selected row's address again without a selection change; the key still goes on
    // to the base class.
    if (event->key() == Qt::Key_Tab)
        m_model.GoToRow(GetSelectedRow());
    CListCtrlCommon::keyPressEvent(event);
}

bool CTraceListCtrl::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::string tip = CTraceModel::TipOfRow(RowAt(help->pos()));
        if (!tip.empty()) {
            QToolTip::showText(help->globalPos(), QString::fromStdString(tip), viewport());
        } else {
            QToolTip::hideText();
            // Ignoring the event lets Qt offer it to a parent widget, although it counts as
            // handled here.
            event->ignore();
        }
        return true;
    }
    return CListCtrlCommon::viewportEvent(event);
}

// --- Trace Setup -------------------------------------------------------------------------------------------

CTraceDlg::CTraceDlg(bool enable, uint32_t maximum, uint32_t defaultPoints, uint32_t displayPoints,
                     QWidget* parent)
    : QDialog(parent),
      m_state(std::make_unique<CTraceSetupState>(maximum, defaultPoints, enable, displayPoints)),
      m_enable(new QCheckBox("Trace Enable", this)),
      m_button(new QPushButton(this)),
      m_points(new QSpinBox(this))
{
    setWindowTitle("Trace Setup");
    m_enable->setChecked(enable);
    // The spin box works with int, so a capacity above 0x7FFFFFFF is cut to that value instead of
    // turning negative.
    m_points->setRange(0, static_cast<int>(std::min<uint32_t>(maximum, 0x7FFFFFFF)));
    // With a capacity of 8 and 16 display points the box starts at 8.
    m_points->setValue(static_cast<int>(std::min(displayPoints, maximum)));
    auto* group = new QGroupBox("Display Points", this);
    auto* row = new QHBoxLayout(group);
    row->addWidget(m_button);
    row->addWidget(m_points);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_enable);
    layout->addWidget(group);
    layout->addWidget(buttons);
    ShowState();

    // The signals are connected after the starting values are set, so those values do not reach
    // m_state as if the user had entered them.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_enable, &QCheckBox::clicked, this, [this](bool checked) {
        m_state->EnableClicked(checked);
        ShowState();
    });
    // If the button's number differs from the one shown, setValue also runs the valueChanged
    // handler below. If it is the same, no such signal comes, so ShowState is called here as well.
    connect(m_button, &QPushButton::clicked, this, [this] {
        m_points->setValue(static_cast<int>(m_state->ButtonClicked()));
        ShowState();
    });
    connect(m_points, &QSpinBox::valueChanged, this, [this](int value) {
        m_state->NumberChanged(static_cast<uint32_t>(std::max(value, 0)));
        ShowState();
    });
}

// Defined here because the header only declares CTraceSetupState, and unique_ptr needs the
// complete type to delete it.
CTraceDlg::~CTraceDlg() = default;

// Has to follow every change of m_state, since the button's text and the enabled states are not
// updated in any other way.
void CTraceDlg::ShowState()
{
    m_button->setText(QString::fromStdString(m_state->ButtonText()));
    m_button->setEnabled(m_state->ButtonEnabled());
    m_points->setEnabled(m_state->NumberEnabled());
}

bool CTraceDlg::TraceEnabled() const { return m_enable->isChecked(); }

uint32_t CTraceDlg::DisplayPoints() const { return static_cast<uint32_t>(std::max(m_points->value(), 0)); }

// --- The pane ----------------------------------------------------------------------------------------------

CTraceView::CTraceView(QWidget* parent) : CControlPane(parent), m_list(new CTraceListCtrl(this))
{
    HostList(m_list, kTraceCaption, kTraceColumns, 3);
}

CTraceView::CTraceView(ITraceTarget& target, QWidget* parent)
    : CControlPane(parent),
      m_list(new CTraceListCtrl(target, this))
{
    HostList(m_list, kTraceCaption, kTraceColumns, 3);
}

void CTraceView::SetViewFont(const SLogFont& font) { m_list->SetLogFont(font); }

void CTraceView::OnTargetRunning() { m_list->OnTargetRunning(); }

void CTraceView::Refresh(const CPaneRefresh& refresh) { m_list->Refresh(refresh); }
