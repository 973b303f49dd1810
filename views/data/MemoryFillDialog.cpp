/*
 * Runs a modal dialog that writes one value over a range of target memory or once at a single
 * address. RunMemoryFillDialog loads the remembered state into the controls and starts the dialog.
 * OK leads through accept to CheckAndRun, which gathers the controls into a request, has it
 * checked and starts the write only if the check passes; SaveState then records the entries.
 * Cancel records nothing, so the next run shows the entries of the last accepted one. The combo
 * and refusal helpers here also serve the dialog that loads and saves memory files.
 */
#include "views/data/MemoryFillDialog.h"

#include "views/data/MemoryBar.h"

#include "shell/core/MessageBox.h"
#include "views/data/MemoryView.h"
#include "views/data/core/MemoryBarModel.h"
#include "views/data/core/MemoryTarget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// The position in this table is the size index used in the radio array, the saved state and the
// request, so the order must not change: index 2 is the 4-byte choice.
const char* const kSizeTexts[4] = {"1 Byte  (Byte)", "2 Bytes (Word)", "4 Bytes (Long)",
                                   "8 Bytes (Longlong)"};

QComboBox* AddressCombo(QWidget* parent, const char* name)
{
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    // Enter must not add the typed text to the list; the list grows only through AddComboHistory
    // once OK has been accepted.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setObjectName(name);
    combo->setMinimumContentsLength(10);
    return combo;
}

// Shows a picked address as 8 hex digits, so 0x1F00 becomes "00001F00". Only the edit field
// changes; the combo's list stays as it was.
void PutAddress(QComboBox* combo, uint32_t address)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(address));
    combo->setEditText(text);
}

}  // namespace

// Returns the list entries only; text typed into the edit field but not in the list is not among
// them.
std::vector<std::string> ComboItems(const QComboBox* combo)
{
    std::vector<std::string> items;
    for (int i = 0; i < combo->count(); ++i)
        items.push_back(combo->itemText(i).toStdString());
    return items;
}

// Replaces the list and selects one entry. A selection past the end counts as none: index 3 with
// two items becomes -1 and leaves the field empty.
void FillCombo(QComboBox* combo, const std::vector<std::string>& items, int selection)
{
    combo->clear();
    for (const std::string& item : items)
        combo->addItem(QString::fromStdString(item));
    // Qt selects the first item added to an empty combo by itself, so the index is set even when
    // it is to be -1.
    combo->setCurrentIndex(selection < combo->count() ? selection : -1);
    if (combo->currentIndex() < 0)
        combo->setEditText(QString());
}

int AddComboHistory(std::vector<std::string>& history, const std::string& text)
{
    // An empty field (the hidden end address of Set mode) adds nothing and selects nothing.
    return text.empty() ? -1 : AddHistoryItem(history, text);
}

void RefuseField(uint32_t messageId, QWidget* field)
{
    ShowResourceMessageBox(messageId, MESSAGE_BOX_ICON_ERROR);
    field->setFocus(Qt::OtherFocusReason);
    if (auto* combo = qobject_cast<QComboBox*>(field))
        combo->lineEdit()->selectAll();
    else if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->selectAll();
}

CMemoryFillDlg::CMemoryFillDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Memory Fill");
    setObjectName("memoryFillDialog");

    auto* modeBox = new QGroupBox(this);
    m_fill = new QRadioButton("Memory Fill", modeBox);
    m_set = new QRadioButton("Memory Set", modeBox);
    auto* modeRow = new QHBoxLayout(modeBox);
    modeRow->addWidget(m_fill);
    modeRow->addWidget(m_set);

    m_addressLabel = new QLabel("Address", this);
    m_startLabel = new QLabel("Start Address", this);
    m_endLabel = new QLabel("End Address", this);
    m_start = AddressCombo(this, "fillStart");
    m_end = AddressCombo(this, "fillEnd");
    m_startSymbol = new QPushButton(SymbolPicture(), QString(), this);
    m_endSymbol = new QPushButton(SymbolPicture(), QString(), this);
    m_value = new QLineEdit(this);
    m_value->setObjectName("fillValue");
    m_hex = new QCheckBox("Hex", this);

    auto* grid = new QGridLayout;
    // Both labels sit in the same grid cell, so the one shown for the current mode takes the same
    // place as the other.
    auto* startLabels = new QWidget(this);
    auto* stack = new QGridLayout(startLabels);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(m_addressLabel, 0, 0);  // lies under "Start Address"
    stack->addWidget(m_startLabel, 0, 0);
    grid->addWidget(startLabels, 0, 0);
    grid->addWidget(m_start, 0, 1);
    grid->addWidget(m_startSymbol, 0, 2);
    grid->addWidget(m_endLabel, 1, 0);
    grid->addWidget(m_end, 1, 1);
    grid->addWidget(m_endSymbol, 1, 2);
    grid->addWidget(new QLabel("Value", this), 2, 0);
    grid->addWidget(m_value, 2, 1);
    grid->addWidget(m_hex, 2, 2);

    auto* sizeBox = new QGroupBox("Data Size", this);
    auto* sizeColumn = new QVBoxLayout(sizeBox);
    for (int i = 0; i < 4; ++i) {
        m_sizes[i] = new QRadioButton(kSizeTexts[i], sizeBox);
        sizeColumn->addWidget(m_sizes[i]);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setText("OK");
    m_ok->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setText("Cancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &CMemoryFillDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CMemoryFillDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(modeBox);
    layout->addLayout(grid);
    layout->addWidget(sizeBox);
    layout->addWidget(buttons);

    // Watching one radio button is enough: the two exclude each other within their group box, so
    // choosing Memory Set also toggles Memory Fill off.
    connect(m_fill, &QRadioButton::toggled, this, [this](bool on) { ShowFillControls(on); });
    // The pick callbacks hold this guarded pointer, which turns null if the dialog is destroyed
    // before a symbol is delivered.
    QPointer<CMemoryFillDlg> self(this);
    connect(m_startSymbol, &QPushButton::clicked, this, [this, self] {
        PickMemorySymbol(this, [self](uint32_t address, ESymbolValueClass) {
            if (self)
                PutAddress(self->m_start, address);
        });
    });
    connect(m_endSymbol, &QPushButton::clicked, this, [this, self] {
        PickMemorySymbol(this, [self](uint32_t address, ESymbolValueClass) {
            if (self)
                PutAddress(self->m_end, address);
        });
    });
    // This comes last because it touches nearly every control created above.
    RestoreState();
}

// The state lives in a function static, so it outlasts the dialog object and is shared by any
// further instance.
SMemoryFillState& CMemoryFillDlg::State()
{
    static SMemoryFillState state;
    return state;
}

// Only visibility changes. The end address keeps its text while hidden and is still there when
// Fill mode returns.
void CMemoryFillDlg::ShowFillControls(bool fill)
{
    m_startLabel->setVisible(fill);
    m_addressLabel->setVisible(!fill);
    m_endLabel->setVisible(fill);
    m_end->setVisible(fill);
    m_endSymbol->setVisible(fill);
}

int CMemoryFillDlg::SizeIndex() const
{
    for (int i = 0; i < 3; ++i)
        if (m_sizes[i]->isChecked())
            return i;
    // The last size is the fallback and is not tested; RestoreState makes sure that one of the
    // four buttons is checked.
    return 3;
}

void CMemoryFillDlg::RestoreState()
{
    const SMemoryFillState& state = State();
    (state.fillMode ? m_fill : m_set)->setChecked(true);
    // The toggled signal cannot be relied on here. In a new dialog restored to Set mode the Fill
    // button was never checked, so it does not toggle and the end controls would stay visible.
    ShowFillControls(state.fillMode);
    FillCombo(m_start, state.startHistory, state.startSelection);
    FillCombo(m_end, state.endHistory, state.endSelection);
    m_value->setText(QString::fromStdString(state.valueText));
    m_hex->setChecked(state.hex);
    // A stored index outside 0 to 3 falls back to the 1-byte choice instead of reading past the
    // array.
    m_sizes[state.sizeIndex >= 0 && state.sizeIndex < 4 ? state.sizeIndex : 0]->setChecked(true);
}

// Copies the controls into the shared state. The combos' own lists are not extended here; the new
// history entries appear at the next RestoreState.
void CMemoryFillDlg::SaveState()
{
    SMemoryFillState& state = State();
    state.fillMode = m_fill->isChecked();
    state.startHistory = ComboItems(m_start);
    // The history must be copied from the combo first, because the returned selection is an index
    // into that extended list.
    state.startSelection = AddComboHistory(state.startHistory, m_start->currentText().toStdString());
    state.endHistory = ComboItems(m_end);
    state.endSelection = AddComboHistory(state.endHistory, m_end->currentText().toStdString());
    state.valueText = m_value->text().toStdString();
    state.hex = m_hex->isChecked();
    state.sizeIndex = SizeIndex();
}

bool CMemoryFillDlg::CheckAndRun()
{
    SMemoryFillRequest request;
    request.fillMode = m_fill->isChecked();
    request.startText = m_start->currentText().toStdString();
    request.endText = m_end->currentText().toStdString();
    request.valueText = m_value->text().toStdString();
    request.hex = m_hex->isChecked();
    request.sizeIndex = SizeIndex();
    const SMemoryCheck check = CheckMemoryFillRequest(request);
    // The texts handed back by the check go into the fields before the result is looked at, so a
    // refused entry shows them too. An empty text leaves its field alone.
    if (!check.startText.empty())
        m_start->setEditText(QString::fromStdString(check.startText));
    if (!check.endText.empty())
        m_end->setEditText(QString::fromStdString(check.endText));
    // Any field other than Start and End is taken to be the value edit.
    if (!check.ok) {
        QWidget* field = check.field == EMemoryField::Start ? static_cast<QWidget*>(m_start)
            : check.field == EMemoryField::End              ? static_cast<QWidget*>(m_end)
                                                            : static_cast<QWidget*>(m_value);
        RefuseField(check.messageId, field);
        return false;
    }
    if (request.fillMode) {
        // The wait cursor is shown only for spans below the limit; longer fills have the progress
        // dialog. The flag is kept so that set and restore stay paired, as Qt stacks override
        // cursors.
        const bool direct = uint64_t(check.end) - check.start < kDirectFillLimit;
        if (direct)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        FillTargetMemory(check.start, check.end, check.value, request.sizeIndex);
        if (direct)
            QGuiApplication::restoreOverrideCursor();
    } else {
        SetTargetMemory(check.start, check.value, request.sizeIndex);
    }
    return true;
}

// Returning without calling the base class keeps the dialog open, so the user can correct the
// refused field.
void CMemoryFillDlg::accept()
{
    if (!CheckAndRun())
        return;
    SaveState();
    QDialog::accept();
}

// The instance is reused, so without this a later run could open with the focus on the control
// used last.
void CMemoryFillDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_start->setFocus(Qt::OtherFocusReason);
}

// The owner matters only when the dialog is created. If the dialog is destroyed, for example with
// its owner, the guarded pointer turns null and the next call builds a new one.
int RunMemoryFillDialog(QWidget* owner)
{
    static QPointer<CMemoryFillDlg> dialog;
    if (!dialog)
        dialog = new CMemoryFillDlg(owner);
    // Overwrites whatever a cancelled run left in the controls.
    dialog->RestoreState();
    return dialog->exec();
}
