// The Functions pane with a ready target (the simulated probe linked, the fixture program read):
// Enter, Space and Delete on a function, a click and a double click on its icon, the overlays that
// follow the breakpoint table, and the break and include commands of its menu.

#include "debuginfo/ProgramFixture.h"
#include "execution/ExecutionTestSupport.h"
#include "shell/QtTestSupport.h"

#include "debuginfo/AccessLayer.h"
#include "debuginfo/SymbolIndex.h"
#include "execution/BreakCommands.h"
#include "execution/BreakTable.h"
#include "execution/TargetState.h"
#include "foundation/AppMessages.h"
#include "foundation/Progress.h"
#include "support/PaneRelay.h"
#include "views/lists/FunctionView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

using namespace execution_test;

namespace {

// A breakpoint set from the pane takes a free break channel of the CPU: a hard breakpoint, drawn
// armed while enabled and hollow while disabled.
constexpr int kArmed = OVERLAY_HARD_ARMED;
constexpr int kDisarmed = OVERLAY_HARD;

// A window whose breakpoint notices reach the pane, and which records what it is asked to show.
class CFunctionsFrame : public CScriptedFrame {
public:
    using CScriptedFrame::CScriptedFrame;
    intptr_t NotifyBreakChanged(int index, int change) override
    {
        if (tree)
            tree->OnBreakChanged(index, change);
        return 1;
    }
    void GoToSourcePosition(const SCodePlace& place) override { shown.push_back(place); }
    CFunctionTreeCtrl* tree = nullptr;
    std::vector<SCodePlace> shown;
};

class FunctionViewSim : public CExecutionTest {
protected:
    void SetUp() override
    {
        TestApplication();
        CExecutionTest::SetUp();
        frame.reset();
        auto functionsFrame = std::make_unique<CFunctionsFrame>(0);
        panes = functionsFrame.get();
        frame = std::move(functionsFrame);
        ASSERT_NO_FATAL_FAILURE(StartBackEndLinked("sh4a-little", "4ALittle"));
        ASSERT_TRUE(IsTargetReady());
        SelectProgramSlot(SLOT_CPU0);
        UnloadAllPrograms();
        LoadProgramFile(GetNullProgressMonitor(), fixture::ProgramPath("le_O0").c_str());
        view = std::make_unique<CFunctionView>();
        view->resize(320, 400);
        view->OnPaneMessage(SMessage{UWM_LOAD_SETTINGS, 0, 0, {}});
        RelayToPane(view.get(), SMessage{UWM_PROGRAM_LOADED, 1, 0, {}});
        GetProgramSymbolIndex();
        view->OnPaneMessage(SMessage{UWM_SYMBOLS_INDEXED, 1, 0, {}});
        view->show();
        panes->tree = view->Tree();
        ASSERT_GE(Tree().TopLevelCount(), 1);
        unit = Tree().TopLevelItem(0);
        Tree().Expand(unit);
        QApplication::processEvents();
        for (int i = 0; i < unit->ChildCount() && !function; ++i)
            if (Data(unit->Child(i))->GetText(0) == "main")
                function = unit->Child(i);
        ASSERT_NE(function, nullptr);
        address = Data(function)->Number();
    }
    void TearDown() override
    {
        panes->tree = nullptr;
        view.reset();
        DeleteAllBreaks();
        UnloadAllPrograms();
        CExecutionTest::TearDown();
    }

    CFunctionTreeCtrl& Tree() { return *view->Tree(); }
    static CFunctionItem* Data(CTreeListItem* item) { return static_cast<CFunctionItem*>(item->Data()); }
    int Overlay() const { return Data(function)->Overlay(); }
    void Key(Qt::Key key)
    {
        Tree().SelectItem(function);
        QTest::keyClick(&Tree(), key);
    }
    QPoint IconPoint() const
    {
        const QRect cell = view->Tree()->CellRect(function, 0);
        return QPoint(cell.left() + 4, cell.center().y());
    }
    // The menu on the row as a right click opens it: its entries (sub-menus by their title) with
    // their enable states; the entry named `choose` (in the Includes sub-menu when `include`) is
    // triggered while it is open.
    std::map<std::string, bool> Menu(CTreeListItem* item, const std::string& choose = {})
    {
        Tree().SelectItem(item);
        std::map<std::string, bool> entries;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                if (action->isSeparator())
                    continue;
                entries[action->text().toStdString()] = action->isEnabled();
                if (action->text().toStdString() == choose)
                    chosen = action;
                if (QMenu* sub = action->menu())
                    for (QAction* inner : sub->actions()) {
                        entries["Includes/" + inner->text().toStdString()] = inner->isEnabled();
                        if ("Includes/" + inner->text().toStdString() == choose)
                            chosen = inner;
                    }
            }
            if (chosen && chosen->isEnabled())
                chosen->trigger();
            menu->close();
        });
        const QPoint at = Tree().CellRect(item, 0).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, Tree().viewport()->mapToGlobal(at));
        QApplication::sendEvent(Tree().viewport(), &event);
        EXPECT_FALSE(entries.empty()) << "no menu";
        return entries;
    }

    CFunctionsFrame* panes = nullptr;
    std::unique_ptr<CFunctionView> view;
    CTreeListItem* unit = nullptr;
    CTreeListItem* function = nullptr;
    uint32_t address = 0;
};

TEST_F(FunctionViewSim, KeysIconClicksAndOverlaysFollowTheBreakpointTable)
{
    // Enter sets a breakpoint at the function, Space disables and enables it, Delete deletes it.
    Key(Qt::Key_Return);
    int index = FindBreakByAddress(address);
    ASSERT_GE(index, 0);
    EXPECT_TRUE(IsBreakEnabled(index));
    EXPECT_EQ(Overlay(), kArmed);
    Key(Qt::Key_Space);
    EXPECT_FALSE(IsBreakEnabled(FindBreakByAddress(address)));
    EXPECT_EQ(Overlay(), kDisarmed);
    Key(Qt::Key_Space);
    EXPECT_TRUE(IsBreakEnabled(FindBreakByAddress(address)));
    Key(Qt::Key_Delete);
    EXPECT_LT(FindBreakByAddress(address), 0);
    EXPECT_EQ(Overlay(), OVERLAY_NONE);
    // Space and Delete without a breakpoint, and Enter on a unit, change nothing.
    Key(Qt::Key_Space);
    Key(Qt::Key_Delete);
    Tree().SelectItem(unit);
    QTest::keyClick(&Tree(), Qt::Key_Return);
    EXPECT_EQ(GetBreakCount(), 0);

    // A click on the icon toggles the breakpoint without selecting the row.
    Tree().SelectItem(unit);
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, IconPoint());
    EXPECT_GE(FindBreakByAddress(address), 0);
    EXPECT_EQ(Tree().SelectedItem(), unit);
    EXPECT_EQ(Overlay(), kArmed);
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, IconPoint());
    EXPECT_LT(FindBreakByAddress(address), 0);
    // A double click on the icon ends toggled once, as a single click: the breakpoint is set.
    QTest::mouseDClick(Tree().viewport(), Qt::LeftButton, {}, IconPoint());
    EXPECT_GE(FindBreakByAddress(address), 0);
    EXPECT_EQ(Overlay(), kArmed);
    EXPECT_EQ(Tree().SelectedItem(), unit);
    DeleteAllBreaks();
}

TEST_F(FunctionViewSim, BreakAndIncludeCommandsOfTheMenu)
{
    auto entries = Menu(function);
    EXPECT_TRUE(entries.at("Break Set"));
    EXPECT_FALSE(entries.at("Break Delete"));
    EXPECT_FALSE(entries.at("Break Enable"));
    EXPECT_FALSE(entries.at("Break Disable"));
    Menu(function, "Break Set");
    ASSERT_GE(FindBreakByAddress(address), 0);
    EXPECT_EQ(Overlay(), kArmed);

    entries = Menu(function, "Break Disable");
    EXPECT_FALSE(entries.at("Break Set"));
    EXPECT_TRUE(entries.at("Break Delete"));
    EXPECT_FALSE(entries.at("Break Enable"));
    EXPECT_TRUE(entries.at("Break Disable"));
    EXPECT_FALSE(IsBreakEnabled(FindBreakByAddress(address)));
    EXPECT_EQ(Overlay(), kDisarmed);
    entries = Menu(function, "Break Enable");
    EXPECT_TRUE(entries.at("Break Enable"));
    EXPECT_TRUE(IsBreakEnabled(FindBreakByAddress(address)));
    Menu(function, "Break Delete");
    EXPECT_LT(FindBreakByAddress(address), 0);
    EXPECT_EQ(Overlay(), OVERLAY_NONE);

    // A unit takes no breakpoint; its Includes list the unit's headers and open one at line 1.
    entries = Menu(unit, "Includes/types.h");
    EXPECT_FALSE(entries.at("Break Set"));
    ASSERT_TRUE(entries.count("Includes/types.h")) << ::testing::PrintToString(entries);
    // (Selecting the unit showed its main file first.)
    ASSERT_EQ(panes->shown.size(), 2u);
    EXPECT_EQ(panes->shown[0].file, GetUnitMainFileIndex(Tree().UnitOf(unit)));
    EXPECT_EQ(panes->shown[1].unit, Tree().UnitOf(unit));
    EXPECT_EQ(panes->shown[1].line, 1);
    EXPECT_NE(panes->shown[1].file, GetUnitMainFileIndex(Tree().UnitOf(unit)));
}

}  // namespace
