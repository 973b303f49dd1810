// Cardell's dialog, offscreen: its texts, a failed run that leaves it idle with the inputs kept, a
// successful run that ends it with OK, and Quit. A picture of the dialog is written beside the test
// program (cardell-dialog.png) for a look.

#include "modulemaker/CardellDialog.h"

#include "foundation/TestFiles.h"
#include "shell/QtTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

const std::string kFixtures = std::string(TEVRIN_FIXTURES) + "/modulemaker/";

// One message the dialog wanted to show, kept in the order of arrival.
struct SShownMessage {
    bool warning;
    QString text;
};

// Each test builds its own dialog on fresh copies of the inputs, because a successful run and Quit
// both delete them. Messages go to m_shown instead of the screen.
class CardellDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs its application object before the first widget is built.
        TestApplication();
        for (const char* name : {"monitor.bin", "core1.mot", "core1.tvc"})
            fs::copy_file(kFixtures + name, m_dir.File(name));
        m_settings.cpuText = "SH4-Big";
        m_settings.monitorImagePath = m_dir.File("monitor.bin");
        m_settings.programImage1Path = m_dir.File("core1.mot");
        m_settings.commandFile1Path = m_dir.File("core1.tvc");
        m_settings.commandFile1Present = 1;
    }
    // Must be called before a run starts, or its message would not be recorded. The handler holds
    // this fixture, so the dialog may not outlive it; as a local of the test body it does not.
    void Hook(CMVK_DebugFileMakeDlg& dialog)
    {
        dialog.SetMessageBox([this](QWidget*, bool warning, const QString& text) {
            m_shown.push_back({warning, text});
        });
    }
    // True only while all three inputs are there; false means that at least one has gone.
    bool InputsExist() const
    {
        return fs::exists(m_settings.monitorImagePath) && fs::exists(m_settings.programImage1Path) &&
            fs::exists(m_settings.commandFile1Path);
    }

    CScratchDirectory m_dir;
    SModuleSettings m_settings;
    std::vector<SShownMessage> m_shown;
};

TEST_F(CardellDialogTest, ShowsItsTextsAndAFailedRunLeavesItIdleWithTheInputs)
{
    CMVK_DebugFileMakeDlg dialog(m_settings);
    Hook(dialog);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Cardell");
    QStringList labels;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(labels.contains("ModuleFile"));
    EXPECT_TRUE(labels.contains("Create ModuleFile"));
    auto* start = dialog.findChild<QPushButton*>("start");
    auto* quit = dialog.findChild<QPushButton*>("quit");
    auto* browse = dialog.findChild<QPushButton*>("browse");
    auto* path = dialog.findChild<QLineEdit*>("path");
    auto* progress = dialog.findChild<QProgressBar*>("progress");
    // findChild returns null for a name it does not find, so the pointers are checked before their
    // first use.
    ASSERT_TRUE(start && quit && browse && path && progress);
    EXPECT_EQ(start->text(), "START");
    EXPECT_EQ(quit->text(), "QUIT");
    EXPECT_EQ(browse->text(), "...");
    EXPECT_EQ(progress->maximum(), 100);
    path->setText(QString::fromStdString(m_dir.File("out.mvd")));
    const QImage picture = dialog.grab().toImage();
    picture.save(QString(TEVRIN_BINARY_DIR) + "/tests/cardell-dialog.png");

    // The program image cannot be opened: the warning, idle controls, and the inputs kept.
    fs::remove(m_settings.commandFile1Path);
    start->click();
    // click() runs the handler before it returns, so the busy state can be checked here without
    // running events.
    EXPECT_EQ(start->text(), "Cancel");
    EXPECT_FALSE(path->isEnabled());
    EXPECT_FALSE(browse->isEnabled());
    // Has to be an ASSERT: the lines below read m_shown[0], which does not exist while the list is
    // empty.
    ASSERT_TRUE(RunEventsUntil([&] { return !m_shown.empty(); }));
    EXPECT_TRUE(m_shown[0].warning);
    // The command file is the input removed above, and this is the text its failed opening gives.
    EXPECT_EQ(m_shown[0].text, "MVCFile OpenError");
    // The button reads "START" only before the first run; after a failed one it offers "Create".
    EXPECT_EQ(start->text(), "Create");
    EXPECT_TRUE(path->isEnabled());
    EXPECT_TRUE(browse->isEnabled());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(fs::exists(m_settings.monitorImagePath));
    EXPECT_FALSE(fs::exists(m_dir.File("out.mvd")));

    // Quit deletes the hand-over files and ends the dialog with Cancel.
    quit->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(fs::exists(m_settings.monitorImagePath));
    EXPECT_FALSE(fs::exists(m_settings.programImage1Path));
}

TEST_F(CardellDialogTest, ASuccessfulRunCompletesAndEndsTheDialog)
{
    CMVK_DebugFileMakeDlg dialog(m_settings);
    Hook(dialog);
    dialog.show();
    auto* path = dialog.findChild<QLineEdit*>("path");
    auto* progress = dialog.findChild<QProgressBar*>("progress");
    const std::string out = m_dir.File("made.mvd");
    // Naming the output beforehand means the run needs no file chosen through the browse button.
    path->setText(QString::fromStdString(out));
    dialog.findChild<QPushButton*>("start")->click();
    ASSERT_TRUE(RunEventsUntil([&] { return !m_shown.empty(); }));
    EXPECT_FALSE(m_shown[0].warning);
    EXPECT_EQ(m_shown[0].text, "Completed");
    EXPECT_EQ(progress->value(), 100);
    EXPECT_EQ(path->text().toStdString(), out);
    // The dialog was shown and not executed, so its outcome is read from result() after the events
    // have run.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(fs::exists(out));
    EXPECT_FALSE(InputsExist());
}

// A program image large enough that a run is still going when the user acts.
void WriteLongProgramImage(const CScratchDirectory& dir)
{
    std::string text;
    // Each S3 record carries 16 data bytes as 32 hex digits, so 0x200000 / 16 gives 131072
    // records, about 6 MB of text.
    for (uint32_t address = 0; address < 0x200000; address += 16)
        text += QString::asprintf("S315%08X", address).toStdString() + std::string(32, 'A') + "00\n";
    // The S7 record ends the file; its checksum FA is the complement of the only non-zero byte,
    // the count 05.
    text += "S70500000000FA\n";
    // Replaces the small image that SetUp copied. m_settings already points at this name, so it
    // must be written before the run starts.
    dir.WriteText("core1.mot", text);
}

TEST_F(CardellDialogTest, CancelWaitsForTheWorkerAndReportsAbort)
{
    WriteLongProgramImage(m_dir);
    CMVK_DebugFileMakeDlg dialog(m_settings);
    Hook(dialog);
    dialog.show();
    const std::string out = m_dir.File("cancelled.mvd");
    dialog.findChild<QLineEdit*>("path")->setText(QString::fromStdString(out));
    auto* start = dialog.findChild<QPushButton*>("start");
    start->click();
    start->click();  // "Cancel": waits here until the worker has ended
    ASSERT_TRUE(RunEventsUntil([&] { return !m_shown.empty(); }));
    // Either the run was stopped (Abort Error, no file) or it had already finished.
    if (m_shown[0].text == "Abort Error") {
        EXPECT_TRUE(m_shown[0].warning);
        // A stopped run leaves no partial module file, and the inputs stay so that it can be
        // started again.
        EXPECT_FALSE(fs::exists(out));
        EXPECT_TRUE(InputsExist());
        EXPECT_EQ(start->text(), "Create");
    } else {
        EXPECT_EQ(m_shown[0].text, "Completed");
    }
}

TEST_F(CardellDialogTest, QuitWhileBusyWaitsForTheWorkerAndShowsNothing)
{
    WriteLongProgramImage(m_dir);
    CMVK_DebugFileMakeDlg dialog(m_settings);
    Hook(dialog);
    dialog.show();
    const std::string out = m_dir.File("quit.mvd");
    dialog.findChild<QLineEdit*>("path")->setText(QString::fromStdString(out));
    dialog.findChild<QPushButton*>("start")->click();
    // Clicked with no event handling in between, so the run's end has not been reported to the
    // dialog yet.
    dialog.findChild<QPushButton*>("quit")->click();
    // These checks come before any events are run, so the closing and the deleting must be done
    // within the click itself.
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(InputsExist());
    // The condition is never met, so events run for the whole 200 ms and a late message from the
    // worker would have time to appear.
    RunEventsUntil([] { return false; }, 200);
    EXPECT_TRUE(m_shown.empty());
}

}  // namespace
