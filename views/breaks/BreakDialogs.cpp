/*
 * Builds three breakpoint dialogs and carries values between their widgets and separate rule
 * objects that make the decisions. In the breakpoint dialog, a click on the hard break box or a
 * list choice copies the widgets into the rules, lets the rules react and writes the result back;
 * OK closes it only if the rules accept. The soft break dialog redraws its buttons from its choice
 * object after a click, while the break sync dialog keeps its state in its two check boxes. The
 * symbol button relies on a picker shared by the whole process, which has to be installed
 * beforehand.
 */
#include "views/breaks/BreakDialogs.h"

#include "res/StringTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The box is created without a parent; the caller's layout takes it over. The accept connection
// still reaches an override, since QDialog::accept is virtual, and CBreakDlg depends on that for
// its check.
QDialogButtonBox* OkCancel(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// The symbol button's picture: a small list with a pointer at its first row.
QIcon SymbolButtonIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0, 0, 128));
    for (int y = 3; y <= 12; y += 3)
        painter.drawLine(6, y, 14, y);
    painter.setBrush(QColor(0, 0, 128));
    painter.drawPolygon(QPolygon({QPoint(1, 1), QPoint(4, 3), QPoint(1, 5)}));
    return QIcon(pixmap);
}

// Keeps the first texts only, so an index means the same choice whatever the count: with keep 2
// the access list loses "Both" and the other two stay at 0 and 1. The clamp matters because mid()
// takes a length of -1 as "all the rest", which would show the full list.
QComboBox* DropList(const QStringList& texts, int keep)
{
    auto* list = new QComboBox;
    list->addItems(texts.mid(0, std::max(0, keep)));
    return list;
}

// A static inside the function is built on first use, so a picker can be installed even while
// other globals are being initialised. Until then it is empty.
BreakSymbolPicker& InstalledPicker()
{
    static BreakSymbolPicker picker;
    return picker;
}

}  // namespace

// Replaces the previous picker for all dialogs, including open ones; an empty one makes the symbol
// button do nothing.
void SetBreakSymbolPicker(BreakSymbolPicker picker) { InstalledPicker() = std::move(picker); }

// --- Add/Setup Breakpoints -------------------------------------------------------------------------

CBreakDlg::CBreakDlg(int index, QWidget* parent) : QDialog(parent), m_rules(index)
{
    setWindowTitle("Add/Setup Breakpoints");
    m_address = new QLineEdit;
    m_address->setObjectName("address");
    m_symbol = new QToolButton;
    m_symbol->setIcon(SymbolButtonIcon());
    m_symbol->setToolTip("Show Symbol Window");
    m_hard = new QCheckBox("Hard Break");
    m_access =
        DropList({"Instruction Access", "Operand Access", "Both"}, CBreakDialogRules::AccessChoiceCount());
    m_cycle = DropList({"Read Cycle", "Write Cycle", "Both"}, CBreakDialogRules::CycleChoiceCount());
    m_size =
        DropList({"Any Size", "Byte", "Word", "Longword", "Quadword"}, CBreakDialogRules::SizeChoiceCount());
    // Indices 0 and 1 are the trigger cores, 2 and 3 the break cores, CPU0 first in each pair. The
    // group boxes below, Pull and Push all count on this order.
    for (int i = 0; i < 4; ++i)
        m_cores[i] = new QCheckBox(i % 2 == 0 ? "CPU0" : "CPU1");
    m_enable = new QCheckBox("Enable Break");

    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(m_address, 1);
    addressRow->addWidget(m_symbol);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Address"), 0, 0);
    grid->addLayout(addressRow, 1, 0);
    grid->addWidget(m_hard, 1, 1);
    grid->addWidget(new QLabel("Instruction/Operand Access"), 2, 0);
    grid->addWidget(m_access, 3, 0);
    grid->addWidget(new QLabel("Read/Write Cycle"), 2, 1);
    grid->addWidget(m_cycle, 3, 1);
    grid->addWidget(new QLabel("Operand Size"), 4, 0);
    grid->addWidget(m_size, 5, 0);
    for (int group = 0; group < 2; ++group) {
        auto* box = new QGroupBox(group == 0 ? "Trigger Core" : "Break Core");
        auto* row = new QHBoxLayout(box);
        row->addWidget(m_cores[group * 2]);
        row->addWidget(m_cores[group * 2 + 1]);
        grid->addWidget(box, 6, group);
    }
    grid->addWidget(m_enable, 7, 0);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(OkCancel(this));

    // The rules are opened before the title and the control values are taken from them; Push needs
    // every widget to exist by now.
    m_rules.Open();
    setWindowTitle(QString::fromUtf8(LoadResourceString(m_rules.TitleId())));
    Push();

    // clicked and activated come from the user, not from setChecked or setCurrentIndex, so the
    // Push inside a handler does not call the handlers again.
    connect(m_hard, &QCheckBox::clicked, this, &CBreakDlg::OnHardClicked);
    for (QComboBox* list : {m_access, m_cycle, m_size})
        connect(list, &QComboBox::activated, this, &CBreakDlg::OnListChanged);
    connect(m_symbol, &QToolButton::clicked, this, &CBreakDlg::OnSymbol);
}

// Copies every control, not just the changed one, so the rules judge the dialog as it stands. A
// list with no selection gives -1.
void CBreakDlg::Pull()
{
    SBreakDialogControls& c = m_rules.Controls();
    c.address = m_address->text().toStdString();
    c.hard = m_hard->isChecked();
    c.access = m_access->currentIndex();
    c.cycle = m_cycle->currentIndex();
    c.size = m_size->currentIndex();
    c.triggerCpu0 = m_cores[0]->isChecked();
    c.triggerCpu1 = m_cores[1]->isChecked();
    c.breakCpu0 = m_cores[2]->isChecked();
    c.breakCpu1 = m_cores[3]->isChecked();
    c.enable = m_enable->isChecked();
}

// Writes values and availability together, since a change of one control may lock others. Locked
// controls still show the value the rules hold. The address and the hard break box are never
// locked here.
void CBreakDlg::Push()
{
    const SBreakDialogControls& c = m_rules.Controls();
    m_address->setText(QString::fromStdString(c.address));
    m_hard->setChecked(c.hard);
    m_access->setCurrentIndex(c.access);
    m_cycle->setCurrentIndex(c.cycle);
    m_size->setCurrentIndex(c.size);
    const bool cores[4] = {c.triggerCpu0, c.triggerCpu1, c.breakCpu0, c.breakCpu1};
    for (int i = 0; i < 4; ++i) {
        m_cores[i]->setChecked(cores[i]);
        m_cores[i]->setEnabled(c.coresAvailable);
    }
    for (QComboBox* list : {m_access, m_cycle, m_size})
        list->setEnabled(c.listsAvailable);
    m_enable->setChecked(c.enable);
    m_enable->setEnabled(c.enableAvailable);
}

// Selects the whole text as well, so that typing replaces the address the rules objected to.
void CBreakDlg::FocusAddressIfAsked()
{
    if (m_rules.TakeAddressFocus()) {
        m_address->setFocus();
        m_address->selectAll();
    }
}

void CBreakDlg::OnHardClicked(bool checked)
{
    Pull();
    m_rules.ClickHard(checked);
    Push();
}

// Serves all three lists and does not say which one changed; the rules have just the pulled values
// to go by. The focus moves last, after Push has replaced the address text, so the selection
// survives.
void CBreakDlg::OnListChanged()
{
    Pull();
    m_rules.ChangeList();
    Push();
    FocusAddressIfAsked();
}

void CBreakDlg::OnSymbol()
{
    if (!InstalledPicker())
        return;
    // The picker may call back after this dialog is gone; the QPointer is null by then and the
    // address is dropped.
    QPointer<CBreakDlg> self(this);
    InstalledPicker()(this, [self](uint32_t address) {
        if (!self)
            return;
        self->m_rules.PickAddress(address);
        // Only the address field is refreshed. A full Push would overwrite edits in other controls
        // that have not been pulled yet.
        self->m_address->setText(QString::fromStdString(self->m_rules.Controls().address));
    });
}

// Pulls first because typing in the address or ticking a core does not reach the rules by itself.
// On refusal the dialog stays open with the entries as typed.
void CBreakDlg::accept()
{
    Pull();
    if (!m_rules.Accept()) {
        FocusAddressIfAsked();
        return;
    }
    QDialog::accept();
}

// --- Soft Break Setup ------------------------------------------------------------------------------

CSoftBreakDlg::CSoftBreakDlg(uint32_t bits, QWidget* parent) : QDialog(parent), m_choice(bits)
{
    setWindowTitle("Soft Break Setup");
    const char* texts[4] = {"CPU0 Only", "CPU0 + CPU1", "CPU1 Only", "CPU1 + CPU0"};
    auto* outer = new QGroupBox("Break Core");
    auto* pairs = new QHBoxLayout(outer);
    for (int pair = 0; pair < 2; ++pair) {
        auto* group = new QGroupBox(pair == 0 ? "CPU0" : "CPU1");
        auto* column = new QVBoxLayout(group);
        for (int i = pair * 2; i < pair * 2 + 2; ++i) {
            // Plain buttons: the pair is swapped by the rules, not by the toolkit.
            m_buttons[i] = new QRadioButton(texts[i]);
            m_buttons[i]->setAutoExclusive(false);
            // Relies on the four enumerators being consecutive from CPU0_ONLY in the order of the
            // texts: i = 2 is "CPU1 Only", the first button of the second group.
            const auto id = static_cast<CSoftBreakChoice::Button>(CSoftBreakChoice::CPU0_ONLY + i);
            connect(m_buttons[i], &QRadioButton::clicked, this, [this, id] {
                m_choice.Click(id);
                Show();
            });
            column->addWidget(m_buttons[i]);
        }
        pairs->addWidget(group);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(outer);
    layout->addWidget(OkCancel(this));
    // Comes after the loop because Show touches all four buttons.
    Show();
}

// Sets the buttons from the choice object, undoing whatever the click itself did to them. This is
// not QWidget::show and does not open the dialog.
void CSoftBreakDlg::Show()
{
    for (int i = 0; i < 4; ++i)
        m_buttons[i]->setChecked(
            m_choice.IsChecked(static_cast<CSoftBreakChoice::Button>(CSoftBreakChoice::CPU0_ONLY + i)));
}

// --- Break Sync Setup ------------------------------------------------------------------------------

CBreakSyncDlg::CBreakSyncDlg(uint32_t bits, QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Break Sync Setup");
    m_cpu0 = new QCheckBox("Sync with CPU1");
    m_cpu1 = new QCheckBox("Sync with CPU0");
    // Bit 0 belongs to the CPU0 group and bit 1 to the CPU1 group, while each label names the
    // other core: bits = 2 ticks just "Sync with CPU0" under CPU1.
    m_cpu0->setChecked((bits & 1) != 0);
    m_cpu1->setChecked((bits & 2) != 0);
    auto* groups = new QHBoxLayout;
    for (auto [title, box] : {std::pair{"CPU0", m_cpu0}, std::pair{"CPU1", m_cpu1}}) {
        auto* group = new QGroupBox(title);
        (new QVBoxLayout(group))->addWidget(box);
        groups->addWidget(group);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addWidget(OkCancel(this));
}

// Reads the boxes at the time of the call, so it has to be called while the dialog still exists.
// It gives the same answer after Cancel; the caller must look at the dialog's result.
uint32_t CBreakSyncDlg::Bits() const { return BreakSyncBits(m_cpu0->isChecked(), m_cpu1->isChecked()); }
