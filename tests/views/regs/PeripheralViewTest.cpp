// The peripheral pane offscreen without a target: a new CPU definition rebuilds its tree from the
// CPU's peripheral file; a line that breaks the file's rules is reported with its number and what
// came before it stays; a missing file leaves the tree empty without a message; a display name that
// cannot name a file in the CPU folder is a file error before any line.

#include "probe/CpuModelTestSupport.h"
#include "shell/QtTestSupport.h"
#include "shell/core/ShellTestDoubles.h"

#include "foundation/AppMessages.h"
#include "shell/core/MessageBox.h"
#include "support/PaneRelay.h"
#include "views/regs/PeripheralView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// A CPU folder whose one definition has the display name given.
void WriteCpu(CCpuFolder& folder, const std::string& displayName)
{
    std::filesystem::copy_file(TEVRIN_SOURCE_DIR "/cpu/monDsp_B.mon", folder.directory + "/monDsp_B.mon",
                               std::filesystem::copy_options::overwrite_existing);
    std::vector<std::string> lines;
    std::ifstream sample(TEVRIN_SOURCE_DIR "/cpu/Dsp.cpu");
    for (std::string line; std::getline(sample, line);)
        lines.push_back(line.rfind("CPU ", 0) == 0 ? "CPU " + displayName : line);
    folder.Write("Plain.cpu", lines);
    LoadCpuDefinition("Plain");
}

TEST(PeripheralView, ANewCpuDefinitionRebuildsTheTreeFromItsPeripheralFile)
{
    TestApplication();
    CScriptedMessageBox messageBox;
    CCpuFolder folder;
    CPeripheralView view;
    view.OnPaneMessage(SMessage{UWM_LOAD_SETTINGS, 0, 0, {}});
    CPeripheralTreeCtrl& tree = *view.Tree();
    EXPECT_EQ(tree.ColumnCount(), 3);

    // No file: an empty tree and no message.
    WriteCpu(folder, "SH-7206");
    RelayToPane(&view, SMessage{UWM_SETUP_CHANGED, 1, 0, {}});
    EXPECT_EQ(tree.TopLevelCount(), 0);
    EXPECT_TRUE(messageBox.shown.empty());

    // Line 4 breaks a rule: the rows of lines 1 to 3 stay (a register line closes the open register
    // before it is checked, so CMSTR has its "Reserved" bit 0).
    folder.Write("SH-7206.tvp",
                 {"[CMT] // compare match timer", "CMSTR, 0xFFFEC000, 16", "  STR1, 1, 1",
                  "CMCNT0 0xFFFEC004 16", "CMCOR0, 0xFFFEC006, 16"});
    RelayToPane(&view, SMessage{UWM_SETUP_CHANGED, 1, 0, {}});
    ASSERT_EQ(messageBox.shown.size(), 1u);
    EXPECT_EQ(messageBox.shown[0].text, "Peripheral File Error at line = 4");
    EXPECT_EQ(messageBox.shown[0].style & MESSAGE_BOX_ICON_MASK, MESSAGE_BOX_ICON_ERROR);
    ASSERT_EQ(tree.TopLevelCount(), 1);
    EXPECT_NE(tree.FindRow("CMT/CMSTR/Reserved"), nullptr);  // bits 15-2 before STR1
    EXPECT_EQ(tree.FindRow("CMT/CMSTR")->ChildCount(), 3);
    EXPECT_EQ(tree.FindRow("CMT/CMCNT0"), nullptr);
    view.resize(400, 300);
    view.show();
    tree.Expand(tree.FindRow("CMT"));
    tree.Expand(tree.FindRow("CMT/CMSTR"));
    EXPECT_FALSE(tree.IconRect(tree.FindRow("CMT/CMSTR")).isEmpty());
    EXPECT_TRUE(tree.IconRect(tree.FindRow("CMT/CMSTR/STR1")).isEmpty());  // bit fields have no icon

    // A setup message without a new definition leaves the tree alone.
    messageBox.shown.clear();
    folder.Write("SH-7206.tvp", {"[TMU]", "TSTR, 0xFFD80004, 8"});
    RelayToPane(&view, SMessage{UWM_SETUP_CHANGED, 0, 0, {}});
    EXPECT_NE(tree.FindRow("CMT"), nullptr);
    RelayToPane(&view, SMessage{UWM_SETUP_CHANGED, 1, 0, {}});
    EXPECT_TRUE(messageBox.shown.empty());
    EXPECT_EQ(tree.FindRow("CMT"), nullptr);
    EXPECT_EQ(CPeripheralTreeCtrl::RowData(tree.FindRow("TMU/TSTR"))->GetText(1), "00");

    // A display name that would leave the CPU folder names no file: an error before any line.
    for (const char* name : {"..", "a\\b"}) {
        messageBox.shown.clear();
        WriteCpu(folder, name);
        RelayToPane(&view, SMessage{UWM_SETUP_CHANGED, 1, 0, {}});
        EXPECT_EQ(tree.TopLevelCount(), 0) << name;
        ASSERT_EQ(messageBox.shown.size(), 1u) << name;
        EXPECT_EQ(messageBox.shown[0].text, "Peripheral File Error at line = 0");
    }
}

}  // namespace
