/*
 * Moves target memory to or from a binary file, using one dialog for both directions. OpenModal
 * sets the mode in the shared state, adapts the controls and runs the dialog. OK has the addresses
 * checked, then a file chosen, then the load or save job started; the entries are remembered only
 * if all of that went through. The path of the last file used is kept apart from the dialog state
 * and decides the folder in which the next file choice starts.
 */
#include "views/data/MemorySaveDialog.h"

#include "views/data/MemoryBar.h"

#include "execution/WorkerJobs.h"
#include "res/StringTable.h"
#include "views/data/MemoryFillDialog.h"
#include "views/data/MemoryView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstdio>

namespace {

constexpr uint32_t kLoadCaption = 2234, kSaveCaption = 2235, kLoadButton = 2236, kSaveButton = 2237;
const char* const kSizeTexts[4] = {"1 Byte  (Byte)", "2 Bytes (Word)", "4 Bytes (Long)",
                                   "8 Bytes (Longlong)"};
const char* const kFilter = "Binary Files (*.bin)";

// Holds the replaceable file chooser. While it is empty, ChooseFile opens the normal file dialog.
MemoryFileChooser& InstalledChooser()
{
    static MemoryFileChooser chooser;
    return chooser;
}

// Points to a string owned by the caller, which must outlive its use here; null selects the
// private string in MemoryImagePath.
std::string*& PathStore()
{
    static std::string* store = nullptr;
    return store;
}

// Returns the chosen path, or nothing when the user cancels. An installed chooser replaces the
// dialog completely, for loading as well as saving.
std::optional<std::string> ChooseFile(bool save, const std::string& folder)
{
    if (InstalledChooser())
        return InstalledChooser()(save, folder);
    // No owner window; the current directory is left as it is.
    QFileDialog dialog(nullptr, QString(), QString::fromStdString(folder), kFilter);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (save) {
        // The user may name a new file: only the folder must exist.
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // A name typed without an extension gets this one: "dump" is saved as "dump.bin".
        dialog.setDefaultSuffix("bin");
        dialog.selectFile("*.bin");
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

// Writes the address as 8 hex digits with leading zeros, so 0x400 becomes "00000400", without
// adding it to the list.
void PutAddress(QComboBox* combo, uint32_t address)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(address));
    combo->setEditText(text);
}

}  // namespace

void SetMemoryFileChooser(MemoryFileChooser chooser) { InstalledChooser() = std::move(chooser); }
void SetMemoryImagePathStore(std::string* path) { PathStore() = path; }

// The result refers to whichever string is current, so assigning to it updates the installed
// store. Call it anew rather than keep the reference across SetMemoryImagePathStore.
std::string& MemoryImagePath()
{
    static std::string own;
    return PathStore() ? *PathStore() : own;
}

// False means that no file was chosen; nothing was loaded then and the remembered path is
// unchanged.
bool LoadMemoryFromFile(uint32_t start, int sizeIndex, bool swap)
{
    const std::optional<std::string> path = ChooseFile(false, InitialLoadFolder(MemoryImagePath()));
    if (!path)
        return false;
    LoadMemoryJob(start, ElementSizeOfIndex(sizeIndex), path->c_str(), swap);
    MemoryImagePath() = *path;
    return true;
}

// Works like LoadMemoryFromFile but with an end address, and its chooser accepts a file that does
// not exist yet.
bool SaveMemoryToFile(uint32_t start, uint32_t end, int sizeIndex, bool swap)
{
    const std::optional<std::string> path = ChooseFile(true, InitialSaveFolder(MemoryImagePath()));
    if (!path)
        return false;
    SaveMemoryJob(start, end, ElementSizeOfIndex(sizeIndex), path->c_str(), swap);
    MemoryImagePath() = *path;
    return true;
}

// Builds the controls only. Texts that depend on the mode and the remembered entries are filled in
// by PrepareFor, which has to run before the dialog is shown.
CMemorySaveDlg::CMemorySaveDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Save Memory");
    setObjectName("memorySaveDialog");
    m_start = new QComboBox(this);
    m_end = new QComboBox(this);
    for (QComboBox* combo : {m_start, m_end}) {
        combo->setEditable(true);
        // Typed text enters the list only through SaveState, not when Enter is pressed.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setMinimumContentsLength(10);
    }
    m_start->setObjectName("saveStart");
    m_end->setObjectName("saveEnd");
    m_startSymbol = new QPushButton(SymbolPicture(), QString(), this);
    m_endSymbol = new QPushButton(SymbolPicture(), QString(), this);
    m_endLabel = new QLabel("End Address", this);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Start Address", this), 0, 0);
    grid->addWidget(m_start, 0, 1);
    grid->addWidget(m_startSymbol, 0, 2);
    grid->addWidget(m_endLabel, 1, 0);
    grid->addWidget(m_end, 1, 1);
    grid->addWidget(m_endSymbol, 1, 2);

    auto* sizeBox = new QGroupBox("Access Size", this);
    auto* sizeColumn = new QVBoxLayout(sizeBox);
    for (int i = 0; i < 4; ++i) {
        m_sizes[i] = new QRadioButton(kSizeTexts[i], sizeBox);
        sizeColumn->addWidget(m_sizes[i]);
    }
    auto* swapBox = new QGroupBox(this);
    m_swap = new QCheckBox("Swap", swapBox);
    (new QVBoxLayout(swapBox))->addWidget(m_swap);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setText("Cancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &CMemorySaveDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CMemorySaveDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    auto* options = new QHBoxLayout;
    options->addWidget(sizeBox);
    options->addWidget(swapBox);
    layout->addLayout(options);
    layout->addWidget(buttons);

    // A symbol pick may be answered after the dialog is gone; the guarded pointer is null then and
    // the address is dropped.
    QPointer<CMemorySaveDlg> self(this);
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
}

// One state serves both modes, so an address entered for a save is offered for the next load as
// well.
SMemorySaveState& CMemorySaveDlg::State()
{
    static SMemorySaveState state;
    return state;
}

int CMemorySaveDlg::SizeIndex() const
{
    for (int i = 0; i < 3; ++i)
        if (m_sizes[i]->isChecked())
            return i;
    // Reached when none of the first three buttons is checked, which stands for the 8-byte size.
    return 3;
}

// Depends on the mode already being set in the state, since that picks which swap flag is shown.
void CMemorySaveDlg::RestoreState()
{
    const SMemorySaveState& state = State();
    FillCombo(m_start, state.startHistory, state.startSelection);
    FillCombo(m_end, state.endHistory, state.endSelection);
    // An index outside 0 to 3 selects the first button, so one size is checked in any case.
    m_sizes[state.sizeIndex >= 0 && state.sizeIndex < 4 ? state.sizeIndex : 0]->setChecked(true);
    // Loading and saving each remember their own swap setting: ticking it for a load leaves the
    // one for saving as it was.
    m_swap->setChecked(state.mode == EMemoryFileMode::Load ? state.loadSwap : state.saveSwap);
}

// The mode is not written here, as PrepareFor has already stored it; it decides which of the two
// swap flags receives the check box.
void CMemorySaveDlg::SaveState()
{
    SMemorySaveState& state = State();
    state.startHistory = ComboItems(m_start);
    // Adds to the copied list, not to the combo, and yields the index to select at the next
    // restore; an empty field gives -1.
    state.startSelection = AddComboHistory(state.startHistory, m_start->currentText().toStdString());
    state.endHistory = ComboItems(m_end);
    state.endSelection = AddComboHistory(state.endHistory, m_end->currentText().toStdString());
    state.sizeIndex = SizeIndex();
    (state.mode == EMemoryFileMode::Load ? state.loadSwap : state.saveSwap) = m_swap->isChecked();
}

void CMemorySaveDlg::PrepareFor(EMemoryFileMode mode)
{
    // Must come before RestoreState, which would otherwise show the swap setting of the previous
    // mode.
    State().mode = mode;
    RestoreState();
    const bool save = mode == EMemoryFileMode::Save;
    setWindowTitle(QString::fromStdString(LoadResourceString(save ? kSaveCaption : kLoadCaption)));
    m_ok->setText(QString::fromStdString(LoadResourceString(save ? kSaveButton : kLoadButton)));
    // A load needs only a start address, so the end controls are greyed but keep their text.
    m_endLabel->setEnabled(save);
    m_end->setEnabled(save);
    m_endSymbol->setEnabled(save);
}

int CMemorySaveDlg::OpenModal(EMemoryFileMode mode)
{
    PrepareFor(mode);
    return exec();
}

// True only if the entries were accepted and a file was chosen.
bool CMemorySaveDlg::CheckAndRun()
{
    SMemorySaveRequest request;
    // The mode comes from the shared state, not from a control, so the dialog has to be opened
    // through OpenModal to act in the right direction.
    request.mode = State().mode;
    request.startText = m_start->currentText().toStdString();
    request.endText = m_end->currentText().toStdString();
    request.sizeIndex = SizeIndex();
    const SMemoryCheck check = CheckMemorySaveRequest(request);
    // Texts returned by the check replace the typed ones even when the request is refused; an
    // empty one changes nothing.
    if (!check.startText.empty())
        m_start->setEditText(QString::fromStdString(check.startText));
    if (!check.endText.empty())
        m_end->setEditText(QString::fromStdString(check.endText));
    if (!check.ok) {
        // Only the two address fields can be focused here, so anything but End goes to the start
        // address.
        RefuseField(check.messageId, check.field == EMemoryField::End ? m_end : m_start);
        return false;
    }
    // Cancelling the file choice also gives false, which brings the user back to this dialog with
    // the entries intact.
    if (request.mode == EMemoryFileMode::Load)
        return LoadMemoryFromFile(check.start, request.sizeIndex, m_swap->isChecked());
    return SaveMemoryToFile(check.start, check.end, request.sizeIndex, m_swap->isChecked());
}

void CMemorySaveDlg::accept()
{
    // Neither a refused entry nor a cancelled file choice closes the dialog or alters the
    // remembered state.
    if (!CheckAndRun())
        return;
    SaveState();
    QDialog::accept();
}

// Runs at each opening of the reused dialog, so typing starts in the start address whatever had
// the focus before.
void CMemorySaveDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_start->setFocus(Qt::OtherFocusReason);
}

// Load and Save share this instance. The owner counts only when it is created, and a destroyed
// dialog is replaced at the next call.
int OpenMemorySaveDialog(EMemoryFileMode mode, QWidget* owner)
{
    static QPointer<CMemorySaveDlg> dialog;
    if (!dialog)
        dialog = new CMemorySaveDlg(owner);
    return dialog->OpenModal(mode);
}
