// The setup dialogs on screen (offscreen): System Setup over a test CPU folder, Ether Setup,
// External Trigger Setup, Command File and Address with a stand-in symbol picker.

#include "QtTestSupport.h"

#include "probe/CpuDefinition.h"
#include "probe/TargetEndian.h"
#include "res/StringTable.h"
#include "shell/AddressDialog.h"
#include "shell/CommandFileDialog.h"
#include "shell/EtherDialog.h"
#include "shell/SymbolPicker.h"
#include "shell/SystemSetupDialog.h"
#include "shell/TriggerDialog.h"
#include "shell/core/FrameFacade.h"
#include "shell/core/ShellTestDoubles.h"

#include <arpa/inet.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Exercises the setup dialogs without a target: a test builds a dialog from opening values, edits
// its widgets directly, clicks its buttons and reads the outcome through the dialog's getters. The
// dialogs are opened with show() rather than exec(), so the test body keeps control and can check
// the state after each click. CPU folder, CPU settings and frame facade are program-wide state,
// which the fixture resets around each test; a System Setup test sets its CPU folder before it
// builds the dialog. Refusals are read from the message boxes recorded in `boxes`, which a test
// clears when it counts afresh.
const fs::path kFixtureCpus = fs::path(TEVRIN_FIXTURES) / "cpu-setup";

// A fresh CPU folder in the build tree holding the named fixture files.
std::string MakeCpuFolder(const std::string& name, const std::vector<std::string>& files)
{
    // Each caller needs a name of its own, since the folder of that name is wiped here.
    const fs::path folder = fs::path(TEVRIN_BINARY_DIR) / "setup-dialogs" / name;
    // Files that an earlier run left, such as a Broken.cpu written by a test, would otherwise be
    // in the folder too. Removing a folder that does not exist is no error.
    fs::remove_all(folder);
    fs::create_directories(folder);
    // This overload of copy_file throws when a fixture file is missing, which fails the test at
    // once instead of leaving a shorter CPU list to puzzle over.
    for (const std::string& file : files)
        fs::copy_file(kFixtureCpus / file, folder / file);
    // The slash at the end is needed: the tests append a bare file name to GetCpuDirectory().
    return folder.string() + "/";
}

// The temporary stream is closed at the end of the statement, so the text is on disk before the
// next line reads the folder. A file of that name is replaced.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Neither pointer is checked: the dialog must have a QDialogButtonBox among its children, and that
// box must hold the standard button asked for.
QPushButton* DialogButton(QDialog& dialog, QDialogButtonBox::StandardButton which)
{
    return dialog.findChild<QDialogButtonBox*>()->button(which);
}

void ClickOk(QDialog& dialog)
{
    // The press and release are delivered before mouseClick returns, so the caller can check the
    // dialog's result on its next line.
    QTest::mouseClick(DialogButton(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
}

// A pick in the CPU list, as the user makes it.
void PickCpu(CSystemSetupDlg& dialog, const QString& name)
{
    const int index = dialog.CpuList()->findText(name);
    // An ASSERT in a helper leaves only the helper: for a missing name the test is marked as
    // failed but goes on with the CPU that was selected before.
    ASSERT_GE(index, 0) << name.toStdString();
    dialog.CpuList()->setCurrentIndex(index);
    // Qt sends `activated` only for a choice made by the user, not for setCurrentIndex, so it is
    // emitted by hand.
    emit dialog.CpuList()->activated(index);
}

// The entries in list order, so that comparing them checks the order as well as the names.
QStringList Items(QComboBox* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

// As a vector, the four trigger bytes are compared, and printed on a failure, as a whole.
std::vector<uint8_t> Setting(const CTriggerDlg& dialog)
{
    uint8_t setting[4];
    dialog.GetSetting(setting);
    return std::vector<uint8_t>(setting, setting + 4);
}

// The stand-in symbol picker's open window, or null.
CSymbolListWindow* OpenSymbolWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<CSymbolListWindow*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

// Writes a dialog's picture for a look at it (TEVRIN_GRAB_DIALOGS names the folder).
void Grab(QWidget& dialog, const char* name)
{
    // Without the variable this does nothing. The result of save() is not looked at, so a picture
    // that cannot be written does not fail a test.
    if (const char* folder = std::getenv("TEVRIN_GRAB_DIALOGS"))
        dialog.grab().save(QString("%1/%2.png").arg(folder, name));
}

// Keeps the tests independent of each other: program-wide state is reset both before and after
// each one. The members are built before SetUp() runs, so a widget added here would need
// SApplicationFirst as an earlier base.
class SetupDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first because Qt needs the application object before a test makes its first
        // widget.
        TestApplication();
        ResetFrameFacade();
        ResetCpuSettings();
    }
    void TearDown() override
    {
        ResetCpuSettings();
        ResetFrameFacade();
    }

    // Opening values chosen to stand out: little endian, 48 MHz and both check marks set, so that
    // a test can tell a kept value from a CPU's default, for example from Key128's big endian and
    // 20 MHz. A `cpu` that is not in the folder, such as an empty name, makes the dialog start
    // with the defaults of the CPU it selects.
    SSystemSetupValues Opening(const std::string& cpu)
    {
        SSystemSetupValues values;
        values.cpuName = cpu;
        values.bigEndian = false;
        values.keyCodeHigh = 0x1122334455667788ull;
        values.keyCodeLow = 0x99AABBCC5EC0DE01ull;
        values.jtagClockIndex = 3;
        values.systemClock = 48000000;
        values.sharedProgram = true;
        values.linuxMode = true;
        return values;
    }

    CScriptedMessageBox boxes;
    // Handed to each System Setup dialog. As a fixture member it outlives the dialogs, which are
    // locals of the test bodies.
    CProbeCpuCatalog catalog;
};

// --- System Setup --------------------------------------------------------------------------------------

TEST_F(SetupDialogsTest, NoReadableCpuGivesAnEmptyDisabledListAndOkReturnsNoCpu)
{
    SetCpuDirectory(MakeCpuFolder("empty", {}));
    // One file is there but cannot be read as a CPU, so the list is empty because the file was
    // refused, not because the folder has none.
    WriteFile(std::string(GetCpuDirectory()) + "Broken.cpu", "NOT_A_KEYWORD 1\n");
    CSystemSetupDlg dialog(catalog, Opening("7750R"), nullptr);
    dialog.show();
    Grab(dialog, "system-setup-empty");
    EXPECT_EQ(dialog.CpuList()->count(), 0);
    EXPECT_FALSE(dialog.CpuList()->isEnabled());
    // The element type is spelled out because the accessors return different widget classes, from
    // which no common list type could be deduced.
    for (QWidget* field : std::initializer_list<QWidget*>{
             dialog.EndiannessList(), dialog.KeyCodeHighEdit(), dialog.KeyCodeHighLabel(),
             dialog.KeyCodeLowEdit(), dialog.KeyCodeLowLabel(), dialog.JtagClockList(),
             dialog.SystemClockEdit(), dialog.SystemClockLabel(), dialog.SystemClockUnitLabel(),
             dialog.LinuxApplicationBox()})
        EXPECT_FALSE(field->isEnabled()) << field->metaObject()->className();
    ClickOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The opening name "7750R" must not come back here: the empty name is how a caller learns that
    // no CPU was chosen.
    EXPECT_EQ(dialog.Chosen().cpuName, "");
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(SetupDialogsTest, OneCpuIsSelectedInADisabledList)
{
    SetCpuDirectory(MakeCpuFolder("one", {"NoKeyCode.cpu"}));
    CSystemSetupDlg dialog(catalog, Opening(""), nullptr);
    EXPECT_EQ(Items(dialog.CpuList()), QStringList{"NoKeyCode"});
    EXPECT_EQ(dialog.CpuList()->currentText(), "NoKeyCode");
    // With a single entry there is nothing to choose, so the list only shows it.
    EXPECT_FALSE(dialog.CpuList()->isEnabled());
    // Not the opening CPU: the values become the CPU's defaults.
    EXPECT_EQ(dialog.EndiannessList()->currentText(), "Big Endian");
    EXPECT_EQ(dialog.JtagClockList()->currentText(), "2.5 MHz");
    ClickOk(dialog);
    EXPECT_EQ(dialog.Chosen().cpuName, "NoKeyCode");
    // Opening() asks for little endian, so true can only come from the defaults of the CPU that
    // was selected instead.
    EXPECT_TRUE(dialog.Chosen().bigEndian);
    EXPECT_EQ(dialog.Chosen().jtagClockIndex, 3u);
}

TEST_F(SetupDialogsTest, CpuListSkipsUnreadableFilesAndIgnoresExtensionCase)
{
    SetCpuDirectory(MakeCpuFolder("mixed", {"7750R.cpu", "7764.cpu", "Key128.cpu", "NoKeyCode.cpu"}));
    // The same fixture under an upper-case extension: it must be listed, as "upper", without its
    // extension.
    fs::copy_file(kFixtureCpus / "NoKeyCode.cpu", std::string(GetCpuDirectory()) + "upper.CPU");
    // This file and the next are left out for different reasons: this one has the right extension
    // but unreadable content, notes.txt has the wrong extension.
    WriteFile(std::string(GetCpuDirectory()) + "Broken.cpu", "NOT_A_KEYWORD 1\n");
    WriteFile(std::string(GetCpuDirectory()) + "notes.txt", "not a CPU\n");
    // The opening CPU is found whatever its letter case; its values stay.
    CSystemSetupDlg dialog(catalog, Opening("key128"), nullptr);
    dialog.show();
    Grab(dialog, "system-setup-key128");
    // The list is in name order, whatever order the files were created in or the file system
    // returns them in.
    EXPECT_EQ(Items(dialog.CpuList()), (QStringList{"7750R", "7764", "Key128", "NoKeyCode", "upper"}));
    EXPECT_TRUE(dialog.CpuList()->isEnabled());
    // The entry keeps the spelling of the file name, not the "key128" it was looked up by.
    EXPECT_EQ(dialog.CpuList()->currentText(), "Key128");
    EXPECT_EQ(dialog.KeyCodeHighEdit()->text(), "0x1122334455667788");
    EXPECT_EQ(dialog.KeyCodeLowEdit()->text(), "0x99AABBCC5EC0DE01");
    EXPECT_TRUE(dialog.KeyCodeHighEdit()->isEnabled());
    EXPECT_EQ(dialog.JtagClockList()->currentIndex(), 3);
    // The field shows megahertz with two decimals: 48000000 / 1000000 gives "48.00".
    EXPECT_EQ(dialog.SystemClockEdit()->text(), "48.00");
    EXPECT_EQ(Items(dialog.JtagClockList()), (QStringList{"20 MHz", "10 MHz", "5 MHz", "2.5 MHz"}));
    EXPECT_EQ(Items(dialog.EndiannessList()), (QStringList{"Big Endian", "Little Endian"}));
}

TEST_F(SetupDialogsTest, FieldsFollowThePickedCpu)
{
    // The picks below build on each other, since a value that a CPU does not set is carried over
    // from the pick before. Reordering them changes what the final OK returns.
    SetCpuDirectory(MakeCpuFolder("fields", {"7750R.cpu", "7764.cpu", "Key128.cpu", "NoKeyCode.cpu"}));
    CSystemSetupDlg dialog(catalog, Opening("7750R"), nullptr);
    dialog.show();
    Grab(dialog, "system-setup-7750r");

    // 7750R: both byte orders, so the list can be changed; no key code; the system clock.
    EXPECT_TRUE(dialog.EndiannessList()->isEnabled());
    EXPECT_EQ(dialog.EndiannessList()->currentText(), "Little Endian");  // the opening value
    EXPECT_FALSE(dialog.KeyCodeLowEdit()->isEnabled());
    EXPECT_FALSE(dialog.KeyCodeLowLabel()->isEnabled());
    EXPECT_TRUE(dialog.SystemClockEdit()->isEnabled());
    EXPECT_FALSE(dialog.SharedProgramBox()->isEnabled());
    // Being disabled does not clear the box: the opening value stays visible and is returned by
    // OK.
    EXPECT_TRUE(dialog.SharedProgramBox()->isChecked());
    EXPECT_TRUE(dialog.LinuxApplicationBox()->isEnabled());

    // 7764: little-endian only, 32-bit key code, two cores, no system clock.
    PickCpu(dialog, "7764");
    Grab(dialog, "system-setup-7764");
    EXPECT_FALSE(dialog.EndiannessList()->isEnabled());
    EXPECT_EQ(dialog.EndiannessList()->currentText(), "Little Endian");
    EXPECT_FALSE(dialog.KeyCodeHighEdit()->isEnabled());
    EXPECT_FALSE(dialog.KeyCodeHighLabel()->isEnabled());
    // A 32-bit key code has no high half, so that field is emptied as well as disabled.
    EXPECT_EQ(dialog.KeyCodeHighEdit()->text(), "");
    EXPECT_TRUE(dialog.KeyCodeLowEdit()->isEnabled());
    // Only eight digits are shown for a 32-bit key code.
    EXPECT_EQ(dialog.KeyCodeLowEdit()->text(), "0x5EC0DE01");
    // The opening index was 3: a pick replaces the JTAG clock in use with the picked CPU's own.
    EXPECT_EQ(dialog.JtagClockList()->currentIndex(), 1);
    EXPECT_FALSE(dialog.SystemClockEdit()->isEnabled());
    EXPECT_FALSE(dialog.SystemClockUnitLabel()->isEnabled());
    EXPECT_EQ(dialog.SystemClockEdit()->text(), "");
    // Enabled now because this CPU has two cores; on the 7750R the same box was disabled.
    EXPECT_TRUE(dialog.SharedProgramBox()->isEnabled());
    EXPECT_TRUE(dialog.LinuxApplicationBox()->isEnabled());

    // Key128: big-endian only, both key-code halves, the CPU's system clock.
    PickCpu(dialog, "Key128");
    EXPECT_FALSE(dialog.EndiannessList()->isEnabled());
    EXPECT_EQ(dialog.EndiannessList()->currentText(), "Big Endian");
    EXPECT_TRUE(dialog.KeyCodeHighEdit()->isEnabled());
    EXPECT_TRUE(dialog.KeyCodeHighLabel()->isEnabled());
    EXPECT_EQ(dialog.KeyCodeHighEdit()->text(), "0x1122334455667788");
    EXPECT_EQ(dialog.KeyCodeLowEdit()->text(), "0x99AABBCC5EC0DE01");
    EXPECT_TRUE(dialog.SystemClockEdit()->isEnabled());
    // The 48 MHz of the opening values gives way to the clock of the picked CPU.
    EXPECT_EQ(dialog.SystemClockEdit()->text(), "20.00");
    EXPECT_EQ(dialog.JtagClockList()->currentIndex(), 2);
    EXPECT_FALSE(dialog.LinuxApplicationBox()->isEnabled());

    // NoKeyCode: both key-code fields emptied and disabled with their labels.
    PickCpu(dialog, "NoKeyCode");
    for (QWidget* field : std::initializer_list<QWidget*>{
             dialog.KeyCodeHighEdit(), dialog.KeyCodeHighLabel(), dialog.KeyCodeLowEdit(),
             dialog.KeyCodeLowLabel(), dialog.SystemClockEdit(), dialog.SystemClockLabel()})
        EXPECT_FALSE(field->isEnabled()) << field->metaObject()->className();
    EXPECT_EQ(dialog.KeyCodeHighEdit()->text(), "");
    EXPECT_EQ(dialog.KeyCodeLowEdit()->text(), "");
    // The check marks stay; Linux mode is stored only for a Linux-capable CPU.
    EXPECT_TRUE(dialog.LinuxApplicationBox()->isChecked());
    ClickOk(dialog);
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const SSystemSetupValues& chosen = dialog.Chosen();
    EXPECT_EQ(chosen.cpuName, "NoKeyCode");
    EXPECT_TRUE(chosen.bigEndian);
    EXPECT_EQ(chosen.keyCodeHigh, 0x1122334455667788ull);  // empty fields leave the key code
    EXPECT_EQ(chosen.keyCodeLow, 0x99AABBCC5EC0DE01ull);
    EXPECT_EQ(chosen.jtagClockIndex, 3u);
    EXPECT_EQ(chosen.systemClock, 20000000u);  // Key128's default, taken when it was picked
    EXPECT_TRUE(chosen.sharedProgram);
    // The box is still checked, yet OK returns false because this CPU cannot run in Linux mode.
    EXPECT_FALSE(chosen.linuxMode);
}

TEST_F(SetupDialogsTest, OkReadsTheEditedFields)
{
    SetCpuDirectory(MakeCpuFolder("edited", {"7750R.cpu", "7764.cpu"}));
    CSystemSetupDlg dialog(catalog, Opening("7764"), nullptr);
    dialog.show();
    dialog.KeyCodeLowEdit()->setText("0x0BADC0DE");
    dialog.JtagClockList()->setCurrentIndex(0);
    dialog.SharedProgramBox()->setChecked(false);
    ClickOk(dialog);
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Chosen().cpuName, "7764");
    EXPECT_EQ(dialog.Chosen().keyCodeLow, 0x0BADC0DEu);  // the upper 32 bits become 0
    // The high field is empty and disabled for this CPU, so OK leaves the opening half alone.
    EXPECT_EQ(dialog.Chosen().keyCodeHigh, 0x1122334455667788ull);
    EXPECT_EQ(dialog.Chosen().jtagClockIndex, 0u);
    EXPECT_FALSE(dialog.Chosen().sharedProgram);
    EXPECT_TRUE(dialog.Chosen().linuxMode);

    // Starts from fresh opening values; nothing chosen in the first dialog is passed on.
    CSystemSetupDlg clocked(catalog, Opening("7750R"), nullptr);
    clocked.show();
    clocked.SystemClockEdit()->setText("8.2");
    clocked.EndiannessList()->setCurrentIndex(0);
    ClickOk(clocked);
    ASSERT_EQ(clocked.result(), QDialog::Accepted);
    // A fraction that binary floating point cannot hold exactly: as doubles, 8.2 * 1000000 comes
    // out just below 8200000, and cutting off the fraction would return 8199999.
    EXPECT_EQ(clocked.Chosen().systemClock, 8200000u);
    EXPECT_TRUE(clocked.Chosen().bigEndian);
    EXPECT_TRUE(clocked.Chosen().linuxMode);
}

TEST_F(SetupDialogsTest, IllegalValueExpressionKeepsTheDialogOpenWithTheFieldSelected)
{
    SetCpuDirectory(MakeCpuFolder("illegal", {"7750R.cpu", "Key128.cpu"}));
    // No number, zero, a negative number and a decimal comma. "12,5" must be refused as a whole,
    // not read as 12.
    for (const char* text : {"abc", "0", "-33.33", "12,5"}) {
        // The count below is for one attempt, so boxes from the previous text must go first.
        boxes.shown.clear();
        CSystemSetupDlg dialog(catalog, Opening("7750R"), nullptr);
        dialog.show();
        // A widget has the keyboard focus only in the active window, so without this the
        // hasFocus() check below could fail even if the dialog set the focus properly.
        QApplication::setActiveWindow(&dialog);
        dialog.SystemClockEdit()->setText(text);
        ClickOk(dialog);
        EXPECT_TRUE(dialog.isVisible()) << text;
        ASSERT_EQ(boxes.shown.size(), 1u) << text;
        EXPECT_EQ(boxes.shown[0].text, "Illegal Value Expression");
        EXPECT_EQ(boxes.shown[0].style, MESSAGE_BOX_ICON_ERROR);
        EXPECT_TRUE(dialog.SystemClockEdit()->hasFocus()) << text;
        // The whole refused text is selected, so that typing replaces it.
        EXPECT_EQ(dialog.SystemClockEdit()->selectedText(), text);
        Grab(dialog, "system-setup-illegal");
        // Put right, OK goes through.
        dialog.SystemClockEdit()->setText("33.33");
        ClickOk(dialog);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // 33.33 MHz is returned in hertz, as 33330000.
        EXPECT_EQ(dialog.Chosen().systemClock, 33330000u);
    }

    // A refused low key code: the high half read before it stays changed.
    CSystemSetupDlg dialog(catalog, Opening("Key128"), nullptr);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    dialog.KeyCodeHighEdit()->setText("0x10");
    dialog.KeyCodeLowEdit()->setText("0xNOPE");
    boxes.shown.clear();
    ClickOk(dialog);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(dialog.KeyCodeLowEdit()->hasFocus());
    EXPECT_EQ(dialog.KeyCodeLowEdit()->selectedText(), "0xNOPE");
    // OK reads the fields one after the other into the values that Chosen() returns, so after a
    // refusal they can be partly changed. Callers should use them only when the result is
    // Accepted.
    EXPECT_EQ(dialog.Chosen().keyCodeHigh, 0x10u);
}

TEST_F(SetupDialogsTest, ACpuThatFailsWhenPickedIsReportedAndRemoved)
{
    SetCpuDirectory(MakeCpuFolder("fading", {"7750R.cpu", "NoKeyCode.cpu"}));
    // A readable copy under a name of its own, so that it gets into the list and can be deleted
    // without touching a fixture.
    fs::copy_file(kFixtureCpus / "Key128.cpu", std::string(GetCpuDirectory()) + "Fading.cpu");
    CSystemSetupDlg dialog(catalog, Opening("7750R"), nullptr);
    EXPECT_EQ(Items(dialog.CpuList()), (QStringList{"7750R", "Fading", "NoKeyCode"}));
    // The list was filled when the dialog was made, so the entry is still there and the failure
    // comes only when it is picked.
    fs::remove(std::string(GetCpuDirectory()) + "Fading.cpu");
    PickCpu(dialog, "Fading");
    EXPECT_EQ(Items(dialog.CpuList()), (QStringList{"7750R", "NoKeyCode"}));
    ASSERT_EQ(boxes.shown.size(), 1u);
    // The style also carries bits other than the icon, so these are masked off before the
    // comparison.
    EXPECT_EQ(boxes.shown[0].style & MESSAGE_BOX_ICON_MASK, MESSAGE_BOX_ICON_ERROR);
    // No other CPU is selected in place of the removed one; the list is left without a selection.
    EXPECT_EQ(dialog.CpuList()->currentIndex(), -1);
}

// --- Ether Setup ---------------------------------------------------------------------------------------

TEST_F(SetupDialogsTest, EtherSetupShowsAndReturnsTheBackEndsByteOrder)
{
    // inet_addr gives the address in network byte order, and the dialog takes and returns it that
    // way. The port is a plain number in the host's order.
    CEtherSetupDlg dialog(inet_addr("192.168.1.200"), 50000, nullptr);
    dialog.show();
    Grab(dialog, "ether-setup");
    EXPECT_EQ(dialog.windowTitle(), "Ether Setup");
    EXPECT_EQ(dialog.AddressEdit()->text(), "192.168.1.200");
    EXPECT_EQ(dialog.PortEdit()->text(), "50000");
    // alignment() also holds the vertical flag, so only the horizontal bit is compared.
    EXPECT_EQ(dialog.PortEdit()->alignment() & Qt::AlignRight, Qt::AlignRight);
    dialog.AddressEdit()->setText("10.0.0.7");
    // Zero is the lower end of the allowed range and must be accepted.
    dialog.PortEdit()->setText("0");
    ClickOk(dialog);
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetIpAddress(), inet_addr("10.0.0.7"));
    EXPECT_EQ(dialog.GetPort(), 0u);
}

TEST_F(SetupDialogsTest, EtherSetupRefusesAPortAbove65535AndABadAddress)
{
    CEtherSetupDlg dialog(inet_addr("192.168.1.200"), 50000, nullptr);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // The first value past the range; 65535 below is the last one inside it.
    dialog.PortEdit()->setText("65536");
    ClickOk(dialog);
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Please enter an integer between 0 and 65535.");
    EXPECT_TRUE(dialog.PortEdit()->hasFocus());
    EXPECT_EQ(dialog.PortEdit()->selectedText(), "65536");
    // With the port now valid, the next OK can be refused only for the address, whose first part
    // is above 255.
    dialog.PortEdit()->setText("65535");
    dialog.AddressEdit()->setText("300.1.1.1");
    ClickOk(dialog);
    EXPECT_TRUE(dialog.isVisible());
    // The list was not cleared in between: one box for the port and one for the address.
    EXPECT_EQ(boxes.shown.size(), 2u);
    EXPECT_TRUE(dialog.AddressEdit()->hasFocus());
    // Nothing was taken over from the refused attempts.
    EXPECT_EQ(dialog.GetIpAddress(), inet_addr("192.168.1.200"));
    // The port of the second attempt was valid, but it is not taken over either: address and port
    // change together, once both have passed.
    EXPECT_EQ(dialog.GetPort(), 50000u);
}

// --- External Trigger Setup ------------------------------------------------------------------------------

TEST_F(SetupDialogsTest, TriggerDialogWithTheUsbLibraryChangesOnlyTheFirstTrigger)
{
    // In each byte the low two bits are the mode's index in the list, 0x04 is CPU0 and 0x08 is
    // CPU1. So 0x0E is Positive Edge on both cores, 0x05 Negative Edge on CPU0 and 0x0B Both on
    // CPU1.
    const uint8_t setting[4] = {0x00, 0x0E, 0x05, 0x0B};
    // The first flag limits changes to the first trigger; the second makes the break core boxes
    // available.
    CTriggerDlg dialog(true, true, setting, nullptr);
    dialog.show();
    Grab(dialog, "external-trigger");
    EXPECT_EQ(dialog.windowTitle(), "External Trigger Setup");
    EXPECT_EQ(Items(dialog.ModeList(0)), (QStringList{"None", "Negative Edge", "Positive Edge", "Both"}));
    EXPECT_TRUE(dialog.ModeList(0)->isEnabled());
    EXPECT_TRUE(dialog.Cpu1Box(0)->isEnabled());
    for (int i = 1; i < 4; ++i) {
        EXPECT_FALSE(dialog.ModeList(i)->isEnabled());
        EXPECT_FALSE(dialog.Cpu0Box(i)->isEnabled());
        EXPECT_FALSE(dialog.Cpu1Box(i)->isEnabled());
    }
    EXPECT_EQ(dialog.ModeList(1)->currentText(), "Positive Edge");
    EXPECT_TRUE(dialog.Cpu0Box(1)->isChecked());
    EXPECT_TRUE(dialog.Cpu1Box(1)->isChecked());
    dialog.ModeList(0)->setCurrentIndex(3);
    dialog.Cpu1Box(0)->setChecked(true);
    ClickOk(dialog);
    // The first byte becomes mode 3 plus CPU1, 0x03 | 0x08 = 0x0B. The disabled triggers come back
    // exactly as they went in.
    EXPECT_EQ(Setting(dialog), (std::vector<uint8_t>{0x0B, 0x0E, 0x05, 0x0B}));
}

TEST_F(SetupDialogsTest, TriggerDialogOnOneCoreClearsEveryBreakCore)
{
    const uint8_t setting[4] = {0x0D, 0x06, 0x0B, 0x00};
    CTriggerDlg dialog(false, false, setting, nullptr);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(dialog.ModeList(i)->isEnabled());
        EXPECT_FALSE(dialog.Cpu0Box(i)->isEnabled());
        EXPECT_FALSE(dialog.Cpu0Box(i)->isChecked());
        EXPECT_FALSE(dialog.Cpu1Box(i)->isChecked());
    }
    dialog.ModeList(3)->setCurrentIndex(2);
    ClickOk(dialog);
    // On one core only the mode bits are left: 0x0D becomes 0x01, 0x06 becomes 0x02 and 0x0B
    // becomes 0x03. The last byte is the mode 2 just chosen.
    EXPECT_EQ(Setting(dialog), (std::vector<uint8_t>{0x01, 0x02, 0x03, 0x02}));

    // Cancel hands back what came in.
    CTriggerDlg cancelled(false, true, setting, nullptr);
    cancelled.ModeList(0)->setCurrentIndex(0);
    cancelled.reject();
    // The edited mode is dropped, and the core bits come back too, although OK on one core would
    // have cleared them.
    EXPECT_EQ(Setting(cancelled), (std::vector<uint8_t>(setting, setting + 4)));
}

// --- Command File --------------------------------------------------------------------------------------

TEST_F(SetupDialogsTest, CommandFileExecuteNowTakesPathAndFlagLikeOk)
{
    const fs::path folder = fs::path(TEVRIN_BINARY_DIR) / "setup-dialogs" / "commands";
    fs::create_directories(folder);
    const std::string last = (folder / "last.tvc").string();
    // The content does not matter. The file has to exist, because the browser starts in its folder
    // only while it does.
    WriteFile(last, "\n");
    // The dialog works on this variable by reference, so a file picked with Browse shows up here
    // at once, before the dialog is closed.
    std::string lastPath = last;
    CContextDlg dialog(1, "/old/board.tvc", true, lastPath, nullptr);
    dialog.show();
    Grab(dialog, "command-file");
    EXPECT_EQ(dialog.windowTitle(), "Command File");
    EXPECT_EQ(dialog.PathEdit()->text(), "/old/board.tvc");
    EXPECT_TRUE(dialog.BeforeDownloadBox()->isChecked());
    EXPECT_EQ(dialog.BeforeDownloadBox()->text(), "Execute before download.");

    QString startedIn;
    QString filter;
    // Takes the place of the real file dialog, which would wait for a user. It records what it was
    // asked for and returns the file "chosen"; the locals it captures by reference must live as
    // long as it can be called.
    dialog.SetFileChooser([&](QWidget*, const QString& start, const QString& f) {
        startedIn = start;
        filter = f;
        return QString::fromStdString((folder / "new.mvc").string());
    });
    QTest::mouseClick(dialog.BrowseButton(), Qt::LeftButton);
    EXPECT_EQ(startedIn.toStdString(), folder.string());
    // Only the beginning is compared, which leaves room for further filters after this one.
    EXPECT_TRUE(filter.startsWith("Command Files (*.tvc *.mvc)"));
    EXPECT_EQ(dialog.PathEdit()->text().toStdString(), (folder / "new.mvc").string());
    EXPECT_EQ(lastPath, (folder / "new.mvc").string());

    // The last file is gone now: the browser starts in the default folder.
    dialog.SetFileChooser([&](QWidget*, const QString& start, const QString&) {
        startedIn = start;
        // An empty string stands for a cancelled file dialog; the path in the field must then stay
        // as it is.
        return QString();
    });
    QTest::mouseClick(dialog.BrowseButton(), Qt::LeftButton);
    // new.mvc was only named by the chooser and not created, so as the last file it cannot be
    // found and the start folder is empty.
    EXPECT_EQ(startedIn, "");
    EXPECT_EQ(dialog.PathEdit()->text().toStdString(), (folder / "new.mvc").string());

    dialog.BeforeDownloadBox()->setChecked(false);
    QTest::mouseClick(dialog.ExecuteNowButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // This flag is what tells Execute Now from OK, since both close the dialog as Accepted.
    EXPECT_TRUE(dialog.GetExecuteNow());
    EXPECT_EQ(dialog.GetPath(), (folder / "new.mvc").string());
    EXPECT_FALSE(dialog.GetRunBeforeDownload());
    EXPECT_EQ(dialog.GetContext(), 1);
}

TEST_F(SetupDialogsTest, CommandFileCancelKeepsTheCallersValues)
{
    std::string lastPath;
    CContextDlg dialog(0, "a.tvc", false, lastPath, nullptr);
    dialog.PathEdit()->setText("b.tvc");
    dialog.BeforeDownloadBox()->setChecked(true);
    dialog.reject();
    // The getters return what was passed in, not what the widgets show, because only an accepted
    // dialog reads its fields.
    EXPECT_EQ(dialog.GetPath(), "a.tvc");
    EXPECT_FALSE(dialog.GetRunBeforeDownload());
    EXPECT_FALSE(dialog.GetExecuteNow());
}

// --- Address -------------------------------------------------------------------------------------------

TEST_F(SetupDialogsTest, AddressDialogReadsHexWithOrWithoutPrefix)
{
    for (const char* text : {"8c0010a4", "0x8C0010A4", " 8C0010A4"}) {
        CAddressDlg dialog(0x1000, nullptr);
        dialog.show();
        // The address is shown as eight hexadecimal digits, padded with zeros and without a
        // prefix.
        EXPECT_EQ(dialog.AddressEdit()->text(), "00001000");
        dialog.AddressEdit()->setText(text);
        ClickOk(dialog);
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << text;
        EXPECT_EQ(dialog.GetAddress(), 0x8C0010A4u) << text;
    }
    // Empty, nine digits and so too long for 32 bits, a letter that is not a hexadecimal digit,
    // and a comma with and without the prefix.
    for (const char* text : {"", "123456789", "8C00G0A4", ",", "0x,"}) {
        boxes.shown.clear();
        CAddressDlg dialog(0x1000, nullptr);
        dialog.show();
        dialog.AddressEdit()->setText(text);
        ClickOk(dialog);
        EXPECT_TRUE(dialog.isVisible()) << text;
        ASSERT_EQ(boxes.shown.size(), 1u) << text;
        EXPECT_EQ(boxes.shown[0].text, "Illegal Value Expression");
        // A refused text leaves the opening address in place.
        EXPECT_EQ(dialog.GetAddress(), 0x1000u);
    }
}

TEST_F(SetupDialogsTest, AddressDialogIsWindowModalAndTakesAPickedSymbol)
{
    // The dialog is modal to a window, so it gets a parent to be modal to.
    QWidget owner;
    owner.show();
    // The symbols are deliberately out of address order, so that the checks below can see the
    // picker sort them.
    CSymbolListPicker picker([] {
        return std::vector<SPickableSymbol>{
            {0x8C001000, "main"}, {0x8C000100, "_start"}, {0x8C002000, "counter"}};
    });
    // The picker is registered program-wide by pointer while it is a local of this test, hence the
    // call with nullptr at the end.
    SetSymbolPicker(&picker);
    CAddressDlg dialog(0, &owner);
    EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog.SymbolButton()->toolTip(), "Show Symbol Window");
    dialog.show();
    Grab(dialog, "address");

    // The click returns with the picker still open, so the test can inspect the window and send it
    // keys.
    QTest::mouseClick(dialog.SymbolButton(), Qt::LeftButton);
    CSymbolListWindow* window = OpenSymbolWindow();
    ASSERT_NE(window, nullptr);
    Grab(*window, "symbol-picker");
    // The dialog waits while the picker, modal to it and its own tool window, is open; the picker
    // lists by address.
    EXPECT_EQ(QApplication::activeModalWidget(), window);
    EXPECT_EQ(window->parentWidget(), &dialog);
    ASSERT_EQ(window->List()->topLevelItemCount(), 3);
    EXPECT_EQ(window->List()->topLevelItem(0)->text(0), "_start");
    // Column 0 holds the name and column 1 the address. By address, main (8C001000) comes second,
    // after _start (8C000100).
    EXPECT_EQ(window->List()->topLevelItem(1)->text(1), "8C001000");
    // Row 2 is counter at 8C002000, the last by address; Return then takes the current row.
    window->List()->setCurrentItem(window->List()->topLevelItem(2));
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
    EXPECT_EQ(dialog.AddressEdit()->text(), "8C002000");
    ClickOk(dialog);
    EXPECT_EQ(dialog.GetAddress(), 0x8C002000u);

    // Closing the picker without a pick changes nothing.
    CAddressDlg second(0x44, &owner);
    second.show();
    QTest::mouseClick(second.SymbolButton(), Qt::LeftButton);
    ASSERT_NE(OpenSymbolWindow(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), OpenSymbolWindow());
    // The window is looked up again for each use, because this dialog's picker is not the `window`
    // found earlier.
    QTest::keyClick(OpenSymbolWindow(), Qt::Key_Escape);
    EXPECT_EQ(OpenSymbolWindow(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), &second);
    EXPECT_EQ(second.AddressEdit()->text(), "00000044");
    // Unregistered before `picker` goes out of scope, so that no later dialog finds a pointer to a
    // destroyed object.
    SetSymbolPicker(nullptr);
}

}  // namespace
