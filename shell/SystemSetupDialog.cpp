/*
 * Lets the user choose a CPU and its boot settings, with the decisions left to a rules object that
 * works on a record of control states. Data goes round in a loop: TakeControls copies the widgets
 * into the record, the rules act on it, and ShowControls copies the record back to the screen. The
 * rules learn about CPUs through a catalog, which lists the definition files of a folder and peeks
 * into a definition for its facts.
 */
#include "shell/SystemSetupDialog.h"

#include "execution/ExecutionControl.h"
#include "probe/CpuDefinition.h"
#include "probe/TargetEndian.h"
#include "shell/DialogSupport.h"

#include <strings.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <filesystem>

namespace {

// Gathers the facts from the back end's current state rather than from a named CPU, so the peek
// functions below must call it after their peek, not before.
SCpuSetupFacts CurrentCpuFacts()
{
    SCpuSetupFacts facts;
    facts.byteOrders = CpuEndianKind();
    facts.bigEndian = TargetBigEndian;
    facts.hasKeyCode = SAseBootOptions::HasKeyCode();
    facts.longKeyCode = SAseBootOptions::HasLongKeyCode();
    facts.doubleKeyCode = SAseBootOptions::HasDoubleKeyCode();
    facts.needsSystemClock = SAseBootOptions::HasSystemClock();
    facts.coreMode = static_cast<uint32_t>(DualCoreMode);
    facts.jtagClockIndex = JtagClockIndex();
    facts.systemClock = SystemClockHz();
    facts.keyCodeHigh = SetupKeyCode().high;
    facts.keyCodeLow = SetupKeyCode().low;
    return facts;
}

QString Text(const std::string& text) { return QString::fromUtf8(text.c_str()); }

// The list entries of the byte orders, as the sorted list holds them.
constexpr int kBigEndianEntry = 0;
constexpr int kLittleEndianEntry = 1;

}  // namespace

// --- The CPU folder -----------------------------------------------------------------------------------

std::vector<std::string> CProbeCpuCatalog::ListCpuNames()
{
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code error;
    // The error code replaces exceptions: a folder that cannot be opened gives an empty list, and
    // a failure midway ends the walk with the names found so far.
    for (fs::directory_iterator it(GetCpuDirectory(), error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        // The extension is compared with its leading dot and without regard to case. The name
        // offered is the rest of the file name: "a.b.c" has extension ".c" and name "a.b".
        if (strcasecmp(path.extension().string().c_str(), GetCpuFileExtension()) == 0 &&
            it->is_regular_file(error))
            names.push_back(path.stem().string());
    }
    // Still in directory order, which the file system decides; nothing is sorted here.
    return names;
}

bool CProbeCpuCatalog::IsUnsupportedByProbe(const std::string& cpuName)
{
    return IsCpuUnsupportedByProbe(cpuName.c_str());
}

SCpuSetupFacts CProbeCpuCatalog::Peek(const std::string& cpuName)
{
    PeekCpuDefinition(cpuName.c_str());
    return CurrentCpuFacts();
}

SCpuSetupFacts CProbeCpuCatalog::PeekNoCheck(const std::string& cpuName)
{
    PeekCpuDefinitionNoCheck(cpuName.c_str());
    return CurrentCpuFacts();
}

uint32_t CProbeCpuCatalog::CurrentCoreMode() { return static_cast<uint32_t>(DualCoreMode); }

// The leading :: selects the global function; without it the member would call itself.
void CProbeCpuCatalog::ReportError(const CError& error) { ::ReportError(error); }

// --- The dialog ---------------------------------------------------------------------------------------

CSystemSetupDlg::CSystemSetupDlg(ICpuCatalog& catalog, const SSystemSetupValues& opening, QWidget* parent)
    : QDialog(parent),
      m_rules(catalog, opening)
{
    setWindowTitle("System Setup");

    // The widgets are made without a parent. The layouts set on the dialog and its group boxes
    // take them over, so they are deleted with the dialog.
    m_cpuList = new QComboBox;
    m_endianness = new QComboBox;
    // The order of these two must match kBigEndianEntry and kLittleEndianEntry, because the
    // selection is read and set by index.
    m_endianness->addItem("Big Endian");
    m_endianness->addItem("Little Endian");
    m_keyCodeHighLabel = new QLabel("Key Code(High)");
    m_keyCodeHigh = new QLineEdit;
    m_keyCodeLowLabel = new QLabel("Key Code(Low)");
    m_keyCodeLow = new QLineEdit;
    m_jtagClock = new QComboBox;
    // Entries keep the table's order, so the list index serves directly as the rules' clock
    // selection.
    for (const char* text : kJtagClockTexts)
        m_jtagClock->addItem(text);
    m_systemClockLabel = new QLabel("System Clock");
    m_systemClock = new QLineEdit;
    m_systemClockUnit = new QLabel("MHz");
    m_sharedProgram = new QCheckBox("Single Shared Program");
    m_linuxApplication = new QCheckBox("Linux Application");
    // W is a wide letter, so hexadecimal digits of the same count fit in a proportional font.
    const int keyCodeWidth = fontMetrics().horizontalAdvance("0xWWWWWWWWWWWWWWWW");
    m_keyCodeHigh->setMinimumWidth(keyCodeWidth);
    m_keyCodeLow->setMinimumWidth(keyCodeWidth);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel("CPU"), 0, 0);
    fields->addWidget(m_cpuList, 0, 1);
    fields->addWidget(new QLabel("Endianness"), 1, 0);
    fields->addWidget(m_endianness, 1, 1);
    fields->addWidget(m_keyCodeHighLabel, 2, 0);
    fields->addWidget(m_keyCodeHigh, 2, 1);
    fields->addWidget(m_keyCodeLowLabel, 3, 0);
    fields->addWidget(m_keyCodeLow, 3, 1);
    fields->addWidget(new QLabel("JTAG Clock"), 4, 0);
    fields->addWidget(m_jtagClock, 4, 1);
    fields->addWidget(m_systemClockLabel, 5, 0);
    fields->addWidget(m_systemClock, 5, 1);
    fields->addWidget(m_systemClockUnit, 5, 2);

    auto* dualCore = new QGroupBox("Dual Core");
    (new QVBoxLayout(dualCore))->addWidget(m_sharedProgram);
    auto* debugMode = new QGroupBox("Debug Mode");
    (new QVBoxLayout(debugMode))->addWidget(m_linuxApplication);

    QDialogButtonBox* buttons = MakeOkCancelButtons(this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(dualCore);
    layout->addWidget(debugMode);
    layout->addWidget(buttons);

    // Open fills the record that ShowControls then displays, so it has to come first.
    m_rules.Open();
    ShowControls();
    // The activated signal comes from the user's choice, not from setCurrentIndex, so refilling
    // the list in ShowControls does not lead back into OnCpuChanged.
    connect(m_cpuList, &QComboBox::activated, this, &CSystemSetupDlg::OnCpuChanged);
}

void CSystemSetupDlg::ShowControls()
{
    const SSystemSetupControls& c = m_rules.Controls();
    // Clearing and refilling moves the current index; the blocker holds back the list's signals
    // until this function returns.
    const QSignalBlocker blockCpus(m_cpuList);
    m_cpuList->clear();
    for (const std::string& name : c.cpuNames)
        m_cpuList->addItem(Text(name));
    m_cpuList->setCurrentIndex(c.cpuSelection);
    m_cpuList->setEnabled(c.cpuListEnabled);
    m_endianness->setCurrentIndex(c.bigEndianSelected ? kBigEndianEntry : kLittleEndianEntry);
    m_endianness->setEnabled(c.endiannessEnabled);
    m_keyCodeHigh->setText(Text(c.keyCodeHighText));
    m_keyCodeHigh->setEnabled(c.keyCodeHighEnabled);
    // Labels and the unit are greyed together with their field.
    m_keyCodeHighLabel->setEnabled(c.keyCodeHighEnabled);
    m_keyCodeLow->setText(Text(c.keyCodeLowText));
    m_keyCodeLow->setEnabled(c.keyCodeLowEnabled);
    m_keyCodeLowLabel->setEnabled(c.keyCodeLowEnabled);
    m_jtagClock->setCurrentIndex(c.jtagClockSelection);
    m_jtagClock->setEnabled(c.jtagClockEnabled);
    m_systemClock->setText(Text(c.systemClockText));
    m_systemClock->setEnabled(c.systemClockEnabled);
    m_systemClockLabel->setEnabled(c.systemClockEnabled);
    m_systemClockUnit->setEnabled(c.systemClockEnabled);
    m_sharedProgram->setChecked(c.sharedProgramChecked);
    m_sharedProgram->setEnabled(c.sharedProgramEnabled);
    m_linuxApplication->setChecked(c.linuxModeChecked);
    m_linuxApplication->setEnabled(c.linuxModeEnabled);
}

// Copies what the user may have edited, with texts taken as typed and not yet checked. The CPU
// selection is left out: it reaches the rules through SelectCpu.
void CSystemSetupDlg::TakeControls()
{
    SSystemSetupControls& c = m_rules.Controls();
    c.bigEndianSelected = m_endianness->currentIndex() == kBigEndianEntry;
    c.keyCodeHighText = m_keyCodeHigh->text().toStdString();
    c.keyCodeLowText = m_keyCodeLow->text().toStdString();
    c.jtagClockSelection = m_jtagClock->currentIndex();
    c.systemClockText = m_systemClock->text().toStdString();
    c.sharedProgramChecked = m_sharedProgram->isChecked();
    c.linuxModeChecked = m_linuxApplication->isChecked();
}

void CSystemSetupDlg::OnCpuChanged(int index)
{
    // Taken first, so the rules work from what is on the screen; otherwise ShowControls would put
    // older values over the user's edits.
    TakeControls();
    m_rules.SelectCpu(index);
    ShowControls();
}

// Closes the dialog when the rules find no bad field. Otherwise QDialog::accept is not called, so
// the dialog stays open and the field at fault is reported for correction.
void CSystemSetupDlg::accept()
{
    TakeControls();
    switch (m_rules.Accept()) {
    case CSystemSetupRules::FIELD_NONE: QDialog::accept(); return;
    case CSystemSetupRules::FIELD_KEY_CODE_HIGH: ShowIllegalValue(m_keyCodeHigh); return;
    case CSystemSetupRules::FIELD_KEY_CODE_LOW: ShowIllegalValue(m_keyCodeLow); return;
    case CSystemSetupRules::FIELD_SYSTEM_CLOCK: ShowIllegalValue(m_systemClock); return;
    }
}
