// The Global and Symbol windows offscreen on a fixture program: rows, sorting by a column title,
// picks by Enter and double click, Esc, and the owner's input while a pick is open.

#include "debuginfo/ProgramFixture.h"
#include "shell/QtTestSupport.h"
#include "shell/controls/FakePaneFrame.h"

#include "views/lists/SymbolWindows.h"

#include "debuginfo/AccessLayer.h"
#include "debuginfo/SymbolIndex.h"
#include "foundation/AppMessages.h"
#include "foundation/Progress.h"
#include "support/PaneRelay.h"

#include <QDialog>
#include <QHeaderView>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

namespace {

class SymbolWindowsTest : public ::testing::Test {
protected:
    SymbolWindowsTest() { TestApplication(); }
    void SetUp() override
    {
        GetProfile().Clear();
        SelectProgramSlot(SLOT_CPU0);
        UnloadAllPrograms();
        LoadProgramFile(GetNullProgressMonitor(), fixture::ProgramPath("values_le").c_str());
        globals = new CGlobalView;
        globalFrame = std::make_unique<CPickerFrame>(153, globals, &mainWindow);
        symbols = new CSymbolView(globals);
        symbolFrame = std::make_unique<CPickerFrame>(152, symbols, &mainWindow);
        owner = new QWidget(&mainWindow);
        mainWindow.show();
        for (IFramePane* pane :
             {static_cast<IFramePane*>(globalFrame.get()), static_cast<IFramePane*>(symbolFrame.get())})
            pane->OnPaneMessage(SMessage{UWM_LOAD_SETTINGS, 0, 0, {}});
        // The main window tells the Global list first, then the Symbol list.
        RelayToPane(globals, SMessage{UWM_PROGRAM_LOADED, 1, 0, {}});
        RelayToPane(symbols, SMessage{UWM_PROGRAM_LOADED, 1, 0, {}});
        // Hidden, the lists wait for the program's symbol index until their rows are needed.
        EXPECT_EQ(globals->GetItemCount(), 0);
        EXPECT_EQ(symbols->GetItemCount(), 0);
        symbols->EnsureRows();
    }
    void TearDown() override
    {
        symbolFrame.reset();
        globalFrame.reset();
        UnloadAllPrograms();
        GetProfile().Clear();
    }
    int RowOf(CPickerListView* view, const std::string& name)
    {
        for (int row = 0; row < view->GetItemCount(); ++row)
            if (view->GetItemText(row, 0) == name)
                return row;
        return -1;
    }

    CFakePaneFrame frame;
    QWidget mainWindow;
    QWidget* owner = nullptr;
    CGlobalView* globals = nullptr;
    CSymbolView* symbols = nullptr;
    std::unique_ptr<CPickerFrame> globalFrame, symbolFrame;
};

TEST_F(SymbolWindowsTest, ListsShowTheModelsRowsAndSortByColumnTitles)
{
    EXPECT_EQ(globalFrame->windowTitle(), "Global");
    EXPECT_EQ(symbolFrame->windowTitle(), "Symbol");
    EXPECT_FALSE(symbolFrame->isVisible()) << "created hidden";
    ASSERT_GT(globals->GetItemCount(), 10);
    EXPECT_EQ(globals->GetItemCount(), static_cast<int>(globals->Model().Rows().size()));
    EXPECT_EQ(symbols->GetItemCount(), static_cast<int>(symbols->Model().Rows().size()));
    EXPECT_EQ(globals->ColumnCount(), 3);
    const int pi = RowOf(symbols, "pi");
    ASSERT_GE(pi, 0);
    EXPECT_EQ(symbols->GetItemText(pi, 1), symbols->Model().Rows()[pi].AddressText());
    EXPECT_EQ(symbols->GetItemText(pi, 2), "double");

    std::string name;
    ASSERT_TRUE(symbols->FindNameByAddress(name, symbols->Model().Rows()[pi].address));
    EXPECT_EQ(name, "pi");
    ASSERT_NE(globals->FindGlobal("counter"), nullptr);

    // "Type" sorts nothing, "Name" by name, "Address" back by address.
    const std::string first = symbols->GetItemText(0, 0);
    symbols->header()->sectionClicked(2);
    EXPECT_EQ(symbols->GetItemText(0, 0), first);
    symbols->header()->sectionClicked(0);
    std::vector<std::string> names;
    for (int row = 0; row < symbols->GetItemCount(); ++row)
        names.push_back(symbols->GetItemText(row, 0));
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    symbols->header()->sectionClicked(1);
    EXPECT_EQ(symbols->GetItemText(0, 0), first);
    symbolFrame->resize(420, 260);
    symbolFrame->grab().save(QString(TEVRIN_BINARY_DIR) + "/symbol-window.png");
}

TEST_F(SymbolWindowsTest, PicksHandACopyOverAfterTheWindowHid)
{
    std::optional<SSymbolItem> picked;
    symbols->SetPickTarget([&](const SSymbolItem& row) {
        EXPECT_FALSE(symbolFrame->isVisible());
        picked = row;
    });
    symbolFrame->OpenForPick(owner);
    EXPECT_TRUE(symbolFrame->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), symbolFrame.get())
        << "the owner takes no input while the window is open";
    EXPECT_EQ(symbolFrame->parentWidget(), &mainWindow) << "a tool window of the owner's window";
    EXPECT_TRUE(symbols->isEnabled());

    symbols->SelectRow(RowOf(symbols, "pi"));
    QTest::keyClick(symbols, Qt::Key_Return);
    EXPECT_FALSE(symbolFrame->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(picked) << "posted, not called from the list";
    QApplication::processEvents();
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->name, "pi");
    EXPECT_EQ(picked->valueClass, 5) << "double";

    // A double click on a row picks it; Esc closes without a pick.
    picked.reset();
    symbolFrame->OpenForPick(owner);
    const int counter = RowOf(symbols, "counter");
    symbols->SelectRow(counter);
    QTest::mouseDClick(symbols->viewport(), Qt::LeftButton, {}, symbols->SelectionRect(counter).center());
    QApplication::processEvents();
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->name, "counter");

    picked.reset();
    symbolFrame->OpenForPick(owner);
    QTest::keyClick(symbolFrame.get(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(symbolFrame->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(picked);

    // The close box hides the window and keeps it.
    symbolFrame->OpenForPick(owner);
    symbolFrame->close();
    EXPECT_FALSE(symbolFrame->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // A program without symbols: Enter picks nothing.
    std::optional<SGlobalItem> global;
    globals->SetPickTarget([&](const SGlobalItem& row) { global = row; });
    RelayToPane(globals, SMessage{UWM_PROGRAM_LOADED, 0, 0, {}});
    EXPECT_EQ(globals->GetItemCount(), 0);
    globalFrame->OpenForPick(owner);
    QTest::keyClick(globals, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(global);
    EXPECT_TRUE(globalFrame->isVisible());
    globalFrame->HideWindow();
}

// A pick from a modal dialog: the window is the dialog's own tool window and takes the input the
// dialog's modality keeps from every other window; it opens centred over the dialog, and goes back
// to the main window when the pick ends, so the dialog's end does not take it along.
TEST_F(SymbolWindowsTest, APickFromAModalDialogTakesInputAndOutlivesTheDialog)
{
    std::optional<SSymbolItem> picked;
    symbols->SetPickTarget([&](const SSymbolItem& row) { picked = row; });
    {
        QDialog dialog(&mainWindow);
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.setGeometry(300, 200, 320, 200);
        auto* field = new QWidget(&dialog);
        dialog.show();
        symbolFrame->OpenForPick(field);
        EXPECT_EQ(symbolFrame->parentWidget(), &dialog);
        EXPECT_EQ(QApplication::activeModalWidget(), symbolFrame.get());
        EXPECT_NE(symbolFrame->pos(), QPoint(0, 0));
        EXPECT_TRUE(dialog.frameGeometry().contains(symbolFrame->geometry().center()));
        symbols->SelectRow(RowOf(symbols, "pi"));
        QTest::keyClick(symbols, Qt::Key_Return);
        QApplication::processEvents();
        ASSERT_TRUE(picked);
        EXPECT_EQ(picked->name, "pi");
        EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
        EXPECT_EQ(symbolFrame->parentWidget(), &mainWindow);

        // The dialog ends while a pick is open: the pick ends with it.
        symbolFrame->OpenForPick(field);
        dialog.hide();
        EXPECT_FALSE(symbolFrame->isVisible());
        EXPECT_EQ(symbolFrame->parentWidget(), &mainWindow);
    }
    symbolFrame->OpenForPick(owner);
    EXPECT_TRUE(symbolFrame->isVisible());
    symbolFrame->HideWindow();
}

TEST_F(SymbolWindowsTest, PlacementAndColumnsAreStoredUnderTheCaption)
{
    symbolFrame->setGeometry(120, 130, 300, 200);
    symbols->header()->resizeSection(0, 77);
    symbolFrame->OnPaneMessage(SMessage{UWM_SAVE_SETTINGS, 0, 0, {}});
    SWindowPlacement placement;
    ASSERT_TRUE(LoadPanePlacement("Symbol", &placement));
    EXPECT_EQ(placement.right - placement.left, 300);
    EXPECT_EQ(std::vector<int>(frame.widths["Symbol"]).front(), 77);

    CSymbolView* view = new CSymbolView(globals);
    CPickerFrame again(152, view, &mainWindow);
    again.OnPaneMessage(SMessage{UWM_LOAD_SETTINGS, 0, 0, {}});
    EXPECT_EQ(again.size(), QSize(300, 200));
    EXPECT_FALSE(again.isVisible());
    EXPECT_EQ(view->ColumnWidths().front(), 77);
}

}  // namespace
