// The Functions pane offscreen on a fixture program: the tree it builds, what a selection shows,
// the tooltips, and what a click on an icon does without a target.

#include "debuginfo/ProgramFixture.h"
#include "shell/QtTestSupport.h"
#include "shell/controls/FakePaneFrame.h"

#include "views/lists/FunctionView.h"

#include "debuginfo/AccessLayer.h"
#include "debuginfo/SymbolIndex.h"
#include "foundation/AppMessages.h"
#include "foundation/Progress.h"
#include "support/PaneRelay.h"

#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class CRecordingFrame : public CFakePaneFrame {
public:
    void GoToSourcePosition(const SCodePlace& place) override
    {
        shown.push_back("file " + std::to_string(place.unit) + ":" + std::to_string(place.file) + ":" +
                        std::to_string(place.line));
    }
    void GoToAddressInFile(int unit, uint32_t address) override
    {
        shown.push_back("address " + std::to_string(unit) + ":" + FormatAddress(address));
    }
    std::vector<std::string> shown;
};

class FunctionViewTest : public ::testing::Test {
protected:
    FunctionViewTest() { TestApplication(); }
    void SetUp() override
    {
        SelectProgramSlot(SLOT_CPU0);
        UnloadAllPrograms();
        LoadProgramFile(GetNullProgressMonitor(), fixture::ProgramPath("le_O0").c_str());
    }
    void TearDown() override { UnloadAllPrograms(); }
    CRecordingFrame frame;
};

TEST_F(FunctionViewTest, BuildsUnitsAndFunctionsAndShowsTheirSource)
{
    CFunctionView view;
    view.resize(320, 240);
    view.OnPaneMessage(SMessage{UWM_LOAD_SETTINGS, 0, 0, {}});
    RelayToPane(&view, SMessage{UWM_PROGRAM_LOADED, 1, 0, {}});
    view.show();
    CFunctionTreeCtrl* tree = view.Tree();
    // Every unit is listed at once, before any unit is read; a unit's functions come as the window
    // walks the program's symbol index (a unit at a time here), or at once when the unit is opened
    // before the walk reached it, and only once.
    ASSERT_EQ(tree->TopLevelCount(), 2);
    EXPECT_EQ(GetCurrentUnitList()->GetParseCount(), 0u);
    CTreeListItem* lastUnit = tree->TopLevelItem(1);
    EXPECT_EQ(tree->TopLevelItem(0)->ChildCount(), 0);
    EXPECT_EQ(lastUnit->ChildCount(), 0);
    tree->Expand(lastUnit);
    const int lastFunctions = lastUnit->ChildCount();
    EXPECT_GE(lastFunctions, 1);
    EXPECT_EQ(tree->TopLevelItem(0)->ChildCount(), 0);
    while (!AdvanceProgramSymbolIndex(std::chrono::microseconds(0))) {
        view.OnPaneMessage(SMessage{UWM_SYMBOLS_INDEXED, 0, 0, {}});
        EXPECT_EQ(tree->TopLevelCount(), 2);
    }
    view.OnPaneMessage(SMessage{UWM_SYMBOLS_INDEXED, 1, 0, {}});
    ASSERT_EQ(tree->TopLevelCount(), 2);
    EXPECT_EQ(lastUnit->ChildCount(), lastFunctions);
    CTreeListItem* mainUnit = tree->TopLevelItem(0);
    EXPECT_EQ(mainUnit->Data()->GetText(0), "main.c");
    EXPECT_EQ(mainUnit->Data()->GetText(1), "");
    EXPECT_EQ(tree->TopLevelItem(1)->Data()->GetText(0), "util.c");
    ASSERT_GE(mainUnit->ChildCount(), 1);
    CTreeListItem* mainFunction = mainUnit->Child(0);
    EXPECT_EQ(mainFunction->Data()->GetText(0), "main");
    EXPECT_EQ(mainFunction->Data()->GetText(1), "8C001114");
    EXPECT_EQ(tree->ColumnCount(), 2);

    // Selecting shows the source: a function by its address, a unit at line 1 of its main file.
    frame.shown.clear();
    tree->SelectItem(mainFunction);
    const int unit = tree->UnitOf(mainFunction);
    ASSERT_EQ(frame.shown, std::vector<std::string>{"address " + std::to_string(unit) + ":8C001114"});
    tree->SelectItem(mainUnit);
    EXPECT_EQ(frame.shown.back(),
              "file " + std::to_string(unit) + ":" + std::to_string(GetUnitMainFileIndex(unit)) + ":1");

    // Tooltips: the unit's full path; none for a C function whose display name is its name.
    EXPECT_NE(tree->TipText(mainUnit).find("main.c"), std::string::npos);
    EXPECT_NE(tree->TipText(mainUnit), "main.c");
    EXPECT_EQ(tree->TipText(mainFunction), "");

    // A click on a function's icon without a ready target neither selects nor shows anything.
    tree->Expand(mainUnit);
    QApplication::processEvents();
    const size_t before = frame.shown.size();
    const QRect cell = tree->CellRect(mainFunction, 0);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 4, cell.center().y()));
    EXPECT_EQ(tree->SelectedItem(), mainUnit);
    EXPECT_EQ(frame.shown.size(), before);
    // A click on the text selects and shows it (the function clicked, not the one selected before).
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 40, cell.center().y()));
    EXPECT_EQ(tree->SelectedItem(), mainFunction);
    EXPECT_EQ(frame.shown.back(), "address " + std::to_string(unit) + ":8C001114");
    // A double click on another function shows that one.
    CTreeListItem* utilUnit = tree->TopLevelItem(1);
    tree->Expand(utilUnit);
    QApplication::processEvents();
    ASSERT_GE(utilUnit->ChildCount(), 1);
    CTreeListItem* utilFunction = utilUnit->Child(0);
    const QRect utilCell = tree->CellRect(utilFunction, 0);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {},
                       QPoint(utilCell.left() + 40, utilCell.center().y()));
    EXPECT_EQ(tree->SelectedItem(), utilFunction);
    EXPECT_EQ(frame.shown.back(),
              "address " + std::to_string(tree->UnitOf(utilFunction)) + ":" +
                  utilFunction->Data()->GetText(1));

    // Overlays come from the breakpoint table; none is set.
    tree->OnBreakChanged(0, 0);
    EXPECT_EQ(static_cast<CFunctionItem*>(mainFunction->Data())->Overlay(), OVERLAY_NONE);

    // A missing main file marks its unit; a program change empties the tree.
    tree->MarkSourceFileMissing(SCodePlace{unit, GetUnitMainFileIndex(unit), 0, 0}, nullptr);
    EXPECT_EQ(mainUnit->Data()->GetImage(), IMAGE_UNIT_MISSING * 5);
    view.grab().save(QString(TEVRIN_BINARY_DIR) + "/functions-pane.png");
    RelayToPane(&view, SMessage{UWM_PROGRAM_LOADED, 0, 0, {}});
    EXPECT_EQ(tree->TopLevelCount(), 0);
}

}  // namespace
