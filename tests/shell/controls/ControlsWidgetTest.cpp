// The common controls offscreen: the tree list, the report lists, the in-place value editor, the
// rich-edit pane and the log pane. With TEVRIN_SCREENSHOT_DIR set, each control also leaves a
// picture of itself there.

#include "foundation/AppMessages.h"
#include "shell/QtTestSupport.h"
#include "shell/controls/ControlPane.h"
#include "shell/controls/FakePaneFrame.h"
#include "shell/controls/ListCtrlCommon.h"
#include "shell/controls/LogView.h"
#include "shell/controls/PaneFont.h"
#include "shell/controls/TreeListCtrl.h"
#include "shell/controls/ValueEdit.h"
#include "shell/controls/core/ColumnTable.h"
#include "shell/controls/core/ControlCommands.h"
#include "shell/core/ProfileStore.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The result of save() is dropped, so a picture that cannot be written never changes a test's
// outcome. An unset or empty variable skips the rendering altogether.
void SaveScreenshot(QWidget& widget, const char* name)
{
    const QByteArray folder = qgetenv("TEVRIN_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        widget.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
}

// A row of a register-like tree: name, value, location; a counter of living objects.
class CTestItem : public CTreeItemText {
public:
    // The column count is what the item reports, independent of the tree's header, so tests can
    // make an item wider or narrower than its tree. A counter passed as alive must outlive the
    // item, because the destructor writes to it.
    CTestItem(std::string name, std::string value, int columns = 3, int* alive = nullptr)
        : m_name(std::move(name)),
          m_value(std::move(value)),
          m_columns(columns),
          m_alive(alive)
    {
        if (m_alive)
            ++*m_alive;
    }
    ~CTestItem() override
    {
        if (m_alive)
            --*m_alive;
    }
    int GetColumnCount() const override { return m_columns; }
    bool IsChanged() const override { return changed; }
    std::string GetText(int column) const override
    {
        // Columns from 2 upwards get a text made of their number, so column 2 reads "col2". A cell
        // that ought to be empty but asks the item anyway therefore shows up at once.
        switch (column) {
        case 0: return m_name;
        case 1: return m_value;
        default: return "col" + std::to_string(column);
        }
    }

    // Public so that a test can flip it while the tree owns the item. The tests then call
    // UpdateItem() or UpdateAllItems() before they look at the picture again.
    bool changed = false;

private:
    std::string m_name;
    std::string m_value;
    int m_columns;
    int* m_alive;
};

// Each entry pairs a text id with a default width in pixels. The headers come out as "Name",
// "Value" and "Location", and unscrolled the value column covers x from 120 to 219, which the
// pixel test relies on.
constexpr SColumnDef kTreeColumns[] = {{2210, 120}, {2212, 100}, {2214, 90}};

// A tree whose items get their children only when they are first opened. It counts the calls, so a
// test can tell one filling from two.
class CDemandTree : public CTreeListCtrl {
public:
    using CTreeListCtrl::CTreeListCtrl;
    int expansions = 0;

protected:
    void OnItemExpanding(CTreeListItem* item) override
    {
        // Counted before the children go in, so each call shows up, even one that would fill the
        // same item twice and leave six children.
        ++expansions;
        for (int i = 0; i < 3; ++i)
            InsertItem(std::make_unique<CTestItem>("[" + std::to_string(i) + "]", "0x0"), item);
    }
};

// Receives the editor's hand-overs and answers them as told.
class CEditReceiver : public IFramePane {
public:
    // The text is recorded first, then onEdited runs, and only then is the answer given. A
    // non-zero answer refuses the value, zero takes it. Since refuse is read last, onEdited could
    // still change it.
    intptr_t OnPaneMessage(const SMessage& message) override
    {
        if (message.message == UWM_VALUE_EDITED) {
            received.push_back(message.text);
            if (onEdited)
                onEdited();
            return refuse ? 1 : 0;
        }
        return 0;
    }
    std::vector<std::string> received;
    bool refuse = false;
    // Runs inside the message, while the editor is still waiting for its answer. It may open a
    // nested event loop, as the refusal test does with a message box.
    std::function<void()> onEdited;
};

// Shared ground for the control tests. The frame member holds the stored column widths and fonts
// as maps keyed by pane title, so a test can plant settings before a load and read them after a
// save.
class ControlsTest : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget is built. The test bodies and the
    // widget members of derived fixtures all come after this constructor.
    ControlsTest() { TestApplication(); }
    void SetUp() override { GetProfile().Clear(); }
    void TearDown() override
    {
        // The tests install choosers that capture their own local variables by reference. Dropping
        // the chooser here keeps a later test from calling into variables that no longer exist.
        SetFontChooser({});
        GetProfile().Clear();
    }
    CFakePaneFrame frame;
};

// The x of every pixel column that holds red text (anti-aliased edges included).
std::vector<int> RedColumns(const QImage& image)
{
    // Filled from left to right with at most one entry per column, so front() is the leftmost red
    // column and back() the rightmost.
    std::vector<int> xs;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) {
            const QRgb pixel = image.pixel(x, y);
            // The limits leave room for blending with the background. Red mixed with a quarter of
            // white, (255, 64, 64), still counts, while an even mix, (255, 128, 128), does not,
            // and neither does black text.
            if (qRed(pixel) > 150 && qGreen(pixel) < 90 && qBlue(pixel) < 90) {
                xs.push_back(x);
                // One red pixel is enough for a column; going on would enter the same x again.
                break;
            }
        }
    return xs;
}

// --- Tree list -------------------------------------------------------------------------------------

TEST_F(ControlsTest, TreeWithoutStoredSettingsHasDefaultWidthsAndTheStockFixedFont)
{
    CTreeListCtrl tree;
    tree.LoadColumns("Registers", kTreeColumns, 3);
    tree.LoadFont("Registers");
    EXPECT_EQ(tree.ColumnWidths(), (std::vector<int>{120, 100, 90}));
    EXPECT_EQ(tree.model()->headerData(0, Qt::Horizontal).toString(), "Name");
    EXPECT_EQ(tree.model()->headerData(1, Qt::Horizontal).toString(), "Value");
    // The system's fixed font, recorded as fixed pitch, whatever the font library says of the
    // installed face's spacing.
    ASSERT_TRUE(tree.HasLogFont());
    EXPECT_EQ(tree.GetLogFont().faceName, StockFixedLogFont().faceName);
    // The two lowest bits hold the pitch and the bits above them the font family, so the mask
    // compares the pitch alone.
    EXPECT_EQ(tree.GetLogFont().pitchAndFamily & 0x03, 1);
    EXPECT_EQ(tree.font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
}

TEST_F(ControlsTest, TreeSecondColumnLoadChangesWidthsOnlyAndClampsStoredOnes)
{
    CTreeListCtrl tree;
    tree.LoadColumns("Watch", kTreeColumns, 3);
    // Planted after the first load, so only the second load can pick them up. There are five
    // entries for three columns; 77 and 88 have no column to go to.
    frame.widths["Watch"] = {-40, 150, 20000, 77, 88};
    tree.LoadColumns("Watch", kTreeColumns, 2);  // fewer entries than columns: the third keeps its width
    EXPECT_EQ(tree.ColumnCount(), 3);
    EXPECT_EQ(tree.model()->headerData(2, Qt::Horizontal).toString(), "Location");
    // The stored -40 is raised to 0 and 150 is taken as it is. Only two columns were asked for, so
    // the stored 20000 is not applied and the third stays at 90.
    EXPECT_EQ(tree.ColumnWidths(), (std::vector<int>{0, 150, 90}));
    // Now the third column is included too, and its stored 20000 is cut down to the upper limit.
    tree.LoadColumns("Watch", kTreeColumns, 3);
    EXPECT_EQ(tree.ColumnWidths()[2], kMaxColumnWidth);

    tree.header()->resizeSection(0, 133);
    tree.SaveColumns("Watch");
    // Saving replaces the whole stored list: the five planted entries become three, with the
    // clamped width and the one just set by hand.
    EXPECT_EQ(frame.widths["Watch"], (std::vector<int>{133, 150, kMaxColumnWidth}));
}

TEST_F(ControlsTest, TreeShowsAChangedValueInRedInColumnOneOnly)
{
    CTreeListCtrl tree;
    tree.LoadColumns("Registers", kTreeColumns, 3);
    tree.LoadFont("Registers");
    // The tree takes ownership through the unique_ptr below. The raw pointer is kept to change the
    // item later and stays good only as long as the row exists.
    auto* item = new CTestItem("R0", "00000001");
    CTreeListItem* row = tree.InsertItem(std::unique_ptr<CTreeItemText>(item));
    tree.InsertItem(std::make_unique<CTestItem>("R1", "00000002"));
    item->changed = true;
    tree.UpdateItem(row);
    const QAbstractItemModel* model = tree.model();
    EXPECT_EQ(model->index(0, 1).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 0, 0));
    // No value for the foreground role leaves the cell in the view's ordinary text colour, so an
    // invalid variant is the expected answer for unchanged cells.
    EXPECT_FALSE(model->index(0, 0).data(Qt::ForegroundRole).isValid());
    EXPECT_FALSE(model->index(0, 2).data(Qt::ForegroundRole).isValid());
    EXPECT_FALSE(model->index(1, 1).data(Qt::ForegroundRole).isValid());

    // On screen: red pixels lie inside column 1 and nowhere else, selected or not.
    tree.resize(360, 120);
    tree.show();
    // Selected on purpose: a selected row is usually drawn in the highlight's text colour, and the
    // red must survive that.
    tree.SelectItem(row);
    QApplication::processEvents();
    const QImage picture = tree.viewport()->grab().toImage();
    const std::vector<int> red = RedColumns(picture);
    // Must stop the test when nothing red was found, since front() and back() of an empty vector
    // are undefined.
    ASSERT_FALSE(red.empty());
    // Column 0 is 120 pixels wide and column 1 is 100, so red text must lie from x = 120 up to and
    // including 219.
    EXPECT_GE(red.front(), 120);
    EXPECT_LT(red.back(), 220);
    SaveScreenshot(tree, "tree-list");

    item->changed = false;  // the next read without change: all normal again
    tree.UpdateAllItems();
    QApplication::processEvents();
    EXPECT_TRUE(RedColumns(tree.viewport()->grab().toImage()).empty());
    EXPECT_FALSE(model->index(0, 1).data(Qt::ForegroundRole).isValid());
}

TEST_F(ControlsTest, TreeItemsNeverShowMoreColumnsThanTheHeaderOrThanTheyReport)
{
    CTreeListCtrl tree;
    // The first load settles the number of columns at two for the tree's whole life, whatever the
    // items report.
    tree.LoadColumns("Registers", kTreeColumns, 2);
    tree.InsertItem(std::make_unique<CTestItem>("wide", "1", 5));
    tree.InsertItem(std::make_unique<CTestItem>("narrow", "2", 2));
    tree.LoadColumns("Registers", kTreeColumns, 3);  // a later load adds no column
    EXPECT_EQ(tree.model()->columnCount(), 2);
    // The item called "wide" reports five columns, yet the model hands out no index beyond the
    // header's two.
    EXPECT_FALSE(tree.model()->index(0, 2).isValid());
    CTreeListCtrl three;
    three.LoadColumns("Peripheral", kTreeColumns, 3);
    three.InsertItem(std::make_unique<CTestItem>("narrow", "2", 2));
    // Here the header has the third column but the item reports only two. The cell exists and is
    // empty; "col2" would mean that the item had been asked beyond its own count.
    EXPECT_EQ(three.model()->index(0, 2).data().toString(), "");
}

TEST_F(ControlsTest, TreeDeletesItemObjectsWithTheirItems)
{
    // Declared outside the block so that it outlives the tree, whose destruction still has to
    // count the last item down.
    int alive = 0;
    {
        CTreeListCtrl tree;
        tree.LoadColumns("Watch", kTreeColumns, 3);
        CTreeListItem* parent = tree.InsertItem(std::make_unique<CTestItem>("a", "1", 3, &alive));
        tree.InsertItem(std::make_unique<CTestItem>("a.x", "2", 3, &alive), parent);
        tree.InsertItem(std::make_unique<CTestItem>("b", "3", 3, &alive));
        tree.InsertItem(nullptr);  // an item without data is skipped
        EXPECT_EQ(alive, 3);
        tree.DeleteItem(parent);
        // Deleting the parent takes its child along: of the three living items a and a.x go, and b
        // remains.
        EXPECT_EQ(alive, 1);
        // A null parent means the top level, and position 0 puts the item ahead of b. The next
        // lines check the order and that b's row has moved from 0 to 1.
        tree.InsertItem(std::make_unique<CTestItem>("c", "4", 3, &alive), nullptr, 0);
        EXPECT_EQ(tree.TopLevelItem(0)->Data()->GetText(0), "c");
        EXPECT_EQ(tree.TopLevelItem(1)->Row(), 1);
        tree.DeleteAllItems();
        EXPECT_EQ(alive, 0);
        EXPECT_EQ(tree.TopLevelCount(), 0);
        // Left in the tree deliberately, so that the check after the block sees what the tree's
        // own destruction does.
        tree.InsertItem(std::make_unique<CTestItem>("d", "5", 3, &alive));
    }
    EXPECT_EQ(alive, 0);  // and with the tree
}

TEST_F(ControlsTest, TreeRightClickSelectsTheItemUnderTheMouseButNotOnEmptySpace)
{
    CTreeListCtrl tree;
    tree.LoadColumns("Watch", kTreeColumns, 3);
    CTreeListItem* first = tree.InsertItem(std::make_unique<CTestItem>("a", "1"));
    CTreeListItem* second = tree.InsertItem(std::make_unique<CTestItem>("b", "2"));
    tree.resize(360, 200);
    tree.show();
    tree.SelectItem(first);
    // sendEvent() delivers the press synchronously, so the selection can be checked straight
    // afterwards. No release is sent: the press alone must select.
    const auto rightPress = [&](QPoint at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, tree.viewport()->mapToGlobal(at), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &press);
    };
    rightPress(tree.CellRect(second, 1).center());
    EXPECT_EQ(tree.SelectedItem(), second);
    rightPress(QPoint(50, 190));  // below the last item
    EXPECT_EQ(tree.SelectedItem(), second);
}

TEST_F(ControlsTest, TreeFillsChildrenOnDemand)
{
    CDemandTree tree;
    tree.LoadColumns("Watch", kTreeColumns, 3);
    CTreeListItem* array = tree.InsertItem(std::make_unique<CTestItem>("array", "{...}"));
    // Makes the item look expandable although it has no children yet, so the model reports
    // children while ChildCount() is still 0.
    tree.SetChildrenOnDemand(array, true);
    tree.show();
    EXPECT_TRUE(tree.model()->hasChildren(tree.model()->index(0, 0)));
    EXPECT_EQ(array->ChildCount(), 0);
    // Opening the item calls OnItemExpanding(), which inserts the three children before Expand()
    // returns.
    tree.Expand(array);
    EXPECT_EQ(tree.expansions, 1);
    EXPECT_EQ(array->ChildCount(), 3);
    EXPECT_EQ(array->Child(2)->Parent(), array);
    tree.Collapse(array);
    tree.Expand(array);
    EXPECT_EQ(tree.expansions, 1);  // filled once
}

TEST_F(ControlsTest, FontHeightMinus12IsStoredUnsignedAndRestored)
{
    CTreeListCtrl tree;
    SLogFont chosen = StockFixedLogFont();
    // A negative height gives the character height in pixels, here 12, in the manner of the
    // Windows LOGFONT structure.
    chosen.height = -12;
    chosen.weight = 700;
    ASSERT_TRUE(tree.SetLogFont(chosen));
    tree.SaveFont("Watch");
    // The height is written as an unsigned 32-bit number: 4294967296 - 12 = 4294967284. Calling
    // rfind() with position 0 tests whether the text starts with that number and its comma.
    ASSERT_EQ(frame.fonts["Watch"].rfind("4294967284,", 0), 0u) << frame.fonts["Watch"];

    CTreeListCtrl restored;
    restored.LoadFont("Watch");
    // Loading turns the unsigned number back into -12, from which the Qt font gets a pixel size of
    // 12. The weight of 700 comes back as bold.
    EXPECT_EQ(restored.GetLogFont().height, -12);
    EXPECT_EQ(restored.GetLogFont().weight, 700);
    EXPECT_EQ(restored.font().pixelSize(), 12);
    EXPECT_TRUE(restored.font().bold());
}

TEST_F(ControlsTest, AnUnusableFontLeavesTheControlWithoutAFontOfItsOwn)
{
    CTreeListCtrl tree;
    SLogFont nameless = StockFixedLogFont();
    nameless.faceName.clear();
    // A font without a face name is refused, and the control's state stays as it was: no font of
    // its own, so SaveFont() has nothing to write.
    EXPECT_FALSE(tree.SetLogFont(nameless));
    EXPECT_FALSE(tree.HasLogFont());
    tree.SaveFont("Watch");
    // Looked up with count(), because operator[] would itself create the entry whose absence is
    // being checked.
    EXPECT_EQ(frame.fonts.count("Watch"), 0u);
    // A stored value naming no usable face leaves the stock font.
    frame.fonts["Watch"] = "4294967284,0,0,0,400,0,0,0,0,0,0,0,49\"" + std::string(40, 'x') + "\"";
    tree.LoadFont("Watch");
    EXPECT_EQ(tree.GetLogFont().faceName, StockFixedLogFont().faceName);
}

TEST_F(ControlsTest, TreeFontCommandOffersFixedPitchFontsAndPassesTheFontToTheEditor)
{
    CTreeListCtrl tree;
    CEditReceiver receiver;
    // Created before the font is chosen, so the new font has to be passed on to an editor that
    // already exists.
    CValueEdit* editor = tree.CreateValueEditor(&receiver);
    std::optional<EFontChoice> offered;
    // Stands in for the font dialog. It notes which kind of fonts the control offers and answers
    // at once with a 17-pixel font, so nothing waits for a user.
    SetFontChooser([&](QWidget*, const QFont&, EFontChoice choice) -> std::optional<QFont> {
        offered = choice;
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(17);
        return font;
    });
    QMenu menu;
    tree.AddFontAction(menu)->trigger();
    EXPECT_EQ(offered, EFontChoice::FixedPitchOnly);
    EXPECT_EQ(menu.actions().front()->text(), "Font...");
    EXPECT_EQ(menu.actions().front()->data().toUInt(), kCommandFont);
    // The chosen pixel size is recorded as a negative height, 17 becoming -17, the same form in
    // which heights are stored.
    EXPECT_EQ(tree.GetLogFont().height, -17);
    EXPECT_EQ(editor->font().pixelSize(), 17);
}

TEST_F(ControlsTest, ControlPaneLoadsAndSavesItsControlUnderItsTitle)
{
    CControlPane pane;
    auto* tree = new CTreeListCtrl;
    pane.HostTree(tree, 145, kTreeColumns, 3);  // "Registers"
    frame.widths["Registers"] = {10, 20, 30};
    // The message carries no text, so the pane has to find the settings under its own title.
    pane.OnPaneMessage(SMessage{UWM_LOAD_SETTINGS, 0, 0, {}});
    EXPECT_EQ(tree->ColumnWidths(), (std::vector<int>{10, 20, 30}));
    pane.OnPaneMessage(SMessage{UWM_SAVE_SETTINGS, 0, 0, {}});
    EXPECT_EQ(frame.fonts.count("Registers"), 1u);
    pane.resize(200, 100);
    pane.show();
    // The tree fills the pane except for a one-pixel border on each side: 200 - 2 = 198 wide and
    // 100 - 2 = 98 high.
    EXPECT_EQ(tree->geometry(), QRect(1, 1, 198, 98));
}

// --- Report lists ----------------------------------------------------------------------------------

constexpr SColumnDef kListColumns[] = {{2210, 90}, {2212, 80}, {2214, 70}};

// Brings a list into a known state for the tests that measure geometry or pixels: stored names,
// plain black on white, and a highlight of (0, 0, 200). The columns add up to 240 pixels in a
// 400-pixel window, which leaves free space to their right.
struct SListFixture {
    explicit SListFixture(CListCtrlCommon& list)
    {
        list.LoadColumns("Breakpoints", kListColumns, 3);
        list.LoadFont("Breakpoints");
        list.SetTextColour(Qt::black);
        list.SetTextBackgroundColour(Qt::white);
        list.SetBackgroundColour(Qt::white);
        list.SetHighlightColours(Qt::white, QColor(0, 0, 200));
        list.resize(400, 150);
        list.show();
    }
};

// Leftmost and rightmost dark pixel inside a horizontal range of a row.
std::pair<int, int> DarkExtent(const QImage& image, int left, int right, int top, int bottom)
{
    // Both stay -1 when the range holds no dark pixel, so an empty cell fails the lower bounds
    // that the tests check. The right and bottom limits are not scanned themselves.
    int first = -1, last = -1;
    for (int x = left; x < right; ++x)
        for (int y = top; y < bottom; ++y)
            if (qGray(image.pixel(x, y)) < 100) {
                // The scan runs from left to right, so the first hit sets the left end once and
                // each later hit moves the right end.
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

TEST_F(ControlsTest, ListCutsLongTextsAndShortensThemLeftAligned)
{
    CListCtrlCommon list;
    SListFixture fixture(list);
    list.SetColumnFormat(1, EColumnFormat::Right);
    // Longer than a cell shows: the model hands the view 259 characters, while GetItemText() still
    // returns all 300.
    list.InsertItem(0, std::string(300, 'L'));
    list.SetItemText(0, 1, "7");
    list.InsertItem(1, "x");
    // Twenty wide letters cannot fit into a column of 80 pixels, which forces the shortened
    // drawing in a right-aligned column.
    list.SetItemText(1, 1, "WWWWWWWWWWWWWWWWWWWW");
    EXPECT_EQ(list.model()->index(0, 0).data().toString().size(), 259);
    EXPECT_EQ(list.GetItemText(0, 0).size(), 300u);
    QApplication::processEvents();

    const QImage picture = list.viewport()->grab().toImage();
    const QRect first = list.visualRect(list.model()->index(0, 1));
    const QRect second = list.visualRect(list.model()->index(1, 1));
    // A text that fits keeps the column's right alignment...
    const auto [fitLeft, fitRight] =
        DarkExtent(picture, first.left(), first.right(), first.top(), first.bottom());
    // The single digit must begin in the right half of its cell. A result of -1, for nothing
    // drawn, fails here as well.
    EXPECT_GT(fitLeft, first.left() + first.width() / 2);
    EXPECT_LE(fitRight, first.right() - CListCtrlCommon::kColumnInset + 1);
    // ...a shortened one is drawn from the left.
    const auto [cutLeft, cutRight] =
        DarkExtent(picture, second.left(), second.right(), second.top(), second.bottom());
    EXPECT_GE(cutLeft, second.left() + CListCtrlCommon::kColumnInset);
    // The few pixels of slack allow for the blank space that a glyph may have at its left side.
    EXPECT_LT(cutLeft, second.left() + CListCtrlCommon::kColumnInset + 4);
    EXPECT_LE(cutRight, second.right());
    SaveScreenshot(list, "report-list");
}

TEST_F(ControlsTest, ListSelectionBarReachesTheWindowEdgeFocusedOrNot)
{
    CListCtrlCommon list;
    SListFixture fixture(list);
    list.InsertItem(0, "first");
    list.InsertItem(1, "second");
    list.SelectRow(1);
    QApplication::processEvents();
    const QRect row = list.visualRect(list.model()->index(1, 0));
    // The pixels probed below lie two from the right edge. They test the bar beyond the last
    // column only if the columns end before the window does.
    ASSERT_LT(90 + 80 + 70, list.viewport()->width());
    // Without the focus the bar keeps the same highlight colour.
    list.clearFocus();
    EXPECT_FALSE(list.hasFocus());
    const QImage picture = list.viewport()->grab().toImage();
    // The mask removes the alpha byte, and 0x0000C8 is the fixture's highlight colour (0, 0, 200).
    // The same spot in the unselected row must stay white.
    EXPECT_EQ(picture.pixel(list.viewport()->width() - 2, row.center().y()) & 0xFFFFFF, 0x0000C8u);
    EXPECT_EQ(
        picture.pixel(list.viewport()->width() - 2, list.visualRect(list.model()->index(0, 0)).center().y()) &
            0xFFFFFF,
        0xFFFFFFu);
    // QRect::right() is the last pixel inside the rectangle, hence the width minus one.
    EXPECT_EQ(list.SelectionRect(1).right(), list.viewport()->width() - 1);
    SaveScreenshot(list, "report-list-selected");
}

TEST_F(ControlsTest, ListRowHeightFollowsTheFontAtOnce)
{
    CListCtrlCommon list;
    SListFixture fixture(list);
    list.InsertItem(0, "row");
    list.InsertItem(1, "row");
    SLogFont font = list.GetLogFont();
    // The row is the font's height, and holds the font's whole line (what reaches below the
    // baseline, such as an underscore, is not cut off).
    font.height = -22;
    ASSERT_TRUE(list.SetLogFont(font));
    // Measured without running the event loop in between, so the new row height must already hold
    // when SetLogFont() returns.
    const int large = list.visualRect(list.model()->index(1, 0)).height();
    EXPECT_GE(large, 22);
    // The larger of the two wins: the requested 22 pixels, or the line height of the font actually
    // found, which depends on the installed fonts.
    EXPECT_EQ(large, std::max(22, QFontMetrics(list.font()).height()));
    // Going down as well shows that the height is worked out afresh and does not merely grow.
    font.height = -9;
    ASSERT_TRUE(list.SetLogFont(font));
    const int small = list.visualRect(list.model()->index(1, 0)).height();
    EXPECT_EQ(small, std::max(9, QFontMetrics(list.font()).height()));
    EXPECT_LT(small, large);
}

TEST_F(ControlsTest, ListReportsARowOnceAsItsCurrentCellMoves)
{
    // Collects the row of each notification, so a repeated report would appear as a repeated
    // number.
    struct CCountingList : CListCtrlCommon {
        std::vector<int> rows;
        void OnSelectedRowChanged(int row) override { rows.push_back(row); }
    } list;
    SListFixture fixture(list);
    for (int i = 0; i < 3; ++i)
        list.InsertItem(i, "row " + std::to_string(i));
    list.setCurrentIndex(list.model()->index(1, 0));
    // Moves from column 0 to column 1 within row 1, which must not be reported again. The next
    // move changes the row and is, so the result is 1, 2 and not 1, 1, 2.
    list.setCurrentIndex(list.model()->index(1, 1));
    list.setCurrentIndex(list.model()->index(2, 1));
    EXPECT_EQ(list.rows, (std::vector<int>{1, 2}));
}

TEST_F(ControlsTest, ListClicksSelectAndFocusTheRow)
{
    CListCtrlCommon list;
    SListFixture fixture(list);
    for (int i = 0; i < 3; ++i)
        list.InsertItem(i, "row " + std::to_string(i));
    const QPoint onRow = list.visualRect(list.model()->index(2, 1)).center();
    // A right press has to move both the selection and the current cell, so that a context menu
    // would act on the row under the mouse.
    QMouseEvent press(QEvent::MouseButtonPress, onRow, list.viewport()->mapToGlobal(onRow), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &press);
    EXPECT_EQ(list.GetSelectedRow(), 2);
    EXPECT_EQ(list.currentIndex().row(), 2);
    // Beyond the last column the row still answers.
    const QPoint beyond(list.viewport()->width() - 3,
                        list.visualRect(list.model()->index(0, 0)).center().y());
    QMouseEvent left(QEvent::MouseButtonPress, beyond, list.viewport()->mapToGlobal(beyond), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &left);
    EXPECT_EQ(list.GetSelectedRow(), 0);
}

TEST_F(ControlsTest, ListSecondColumnLoadChangesWidthsOnlyAndSavesThem)
{
    CListCtrlCommon list;
    // The format argument applies to the first column only; the others start out left-aligned.
    list.LoadColumns("Call Stack", kListColumns, 3, EColumnFormat::Image);
    EXPECT_EQ(list.ColumnFormat(0), EColumnFormat::Image);
    EXPECT_EQ(list.ColumnFormat(1), EColumnFormat::Left);
    frame.widths["Call Stack"] = {11, 22, 33, 44};
    // Called without a format this time. The first column must keep its image format, and the
    // fourth stored width, 44, is ignored for want of a column.
    list.LoadColumns("Call Stack", kListColumns, 3);
    EXPECT_EQ(list.ColumnWidths(), (std::vector<int>{11, 22, 33}));
    EXPECT_EQ(list.ColumnFormat(0), EColumnFormat::Image);
    EXPECT_EQ(list.model()->headerData(2, Qt::Horizontal).toString(), "Location");
    list.header()->resizeSection(1, 55);
    list.SaveColumns("Call Stack");
    EXPECT_EQ(frame.widths["Call Stack"], (std::vector<int>{11, 55, 33}));
}

TEST_F(ControlsTest, ListViewLearnsItsCpuAndKeepsItsFontUnderTheMessagesTitle)
{
    CListViewCommon view;
    view.LoadColumns("Symbol", kListColumns, 3);
    // The message's first number is the index of the CPU that the view remembers.
    view.OnPaneMessage(SMessage{UWM_SET_CPU, 1, 0, {}});
    EXPECT_EQ(view.CpuIndex(), 1);
    SLogFont stored = StockFixedLogFont();
    stored.height = -15;
    SavePaneFont("Symbol", stored);
    // Unlike the hosted tree, which goes by its pane's title, this view takes the name for its
    // settings from the message's text.
    view.OnPaneMessage(SMessage{UWM_LOAD_SETTINGS, 0, 0, "Symbol"});
    EXPECT_EQ(view.GetLogFont().height, -15);
    // Empties the store first, so that the entry found afterwards can only come from the save
    // message.
    frame.fonts.clear();
    view.OnPaneMessage(SMessage{UWM_SAVE_SETTINGS, 0, 0, "Symbol"});
    EXPECT_EQ(frame.fonts.count("Symbol"), 1u);

    view.InsertItem(0, "a");
    view.InsertItem(1, "b");
    view.resize(300, 100);
    view.show();
    view.SelectRow(1);
    // The hit test answers with the row only when the point lies on the selected one; a point on
    // another row gives -1, just as a miss would.
    EXPECT_EQ(view.HitTestSelected(view.visualRect(view.model()->index(1, 1)).center()), 1);
    EXPECT_EQ(view.HitTestSelected(view.visualRect(view.model()->index(0, 1)).center()), -1);
}

// --- In-place value editor -------------------------------------------------------------------------

class ValueEditTest : public ControlsTest {
protected:
    // Focus decides when the editor closes, so the host can take focus by a click and a second
    // line edit offers another place for it to go. The window must be active before a test starts,
    // as Qt gives keyboard focus only within the active window.
    void SetUp() override
    {
        ControlsTest::SetUp();
        host.resize(300, 120);
        host.setFocusPolicy(Qt::StrongFocus);
        other = new QLineEdit(&host);
        other->setGeometry(10, 80, 100, 24);
        editor.CreateEditor(&host, &receiver, true);
        host.show();
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    }
    // Opens the editor over one particular cell and waits up to two seconds for the focus, without
    // which an editor would not behave as it does in use. A failed wait leaves this helper but not
    // the calling test.
    void Open(const QString& text, int caret, int selected, bool insert)
    {
        editor.BeginEdit(QRect(40, 20, 120, 20), text, caret, selected, insert);
        ASSERT_TRUE(RunEventsUntil([&] { return editor.hasFocus(); }, 2000));
    }

    // Members are destroyed in reverse order, so the editor goes before the host and the receiver.
    // A host destroyed first would delete the child widgets still attached to it, and the editor
    // is a member, not a heap object.
    QWidget host;
    QLineEdit* other = nullptr;
    CEditReceiver receiver;
    CValueEdit editor;
};

TEST_F(ValueEditTest, EnterHandsTheTextOverAndATakenValueClosesTheEditor)
{
    // All four characters are selected, so the first one typed replaces the whole old value.
    Open("1234", 0, 4, false);
    // Two pixels are added on each side: (40, 20) moves to (38, 18), and 120 x 20 grows to 124 x
    // 24.
    EXPECT_EQ(editor.geometry(), QRect(38, 18, 124, 24));  // the cell grown by the edge
    QTest::keyClicks(&editor, "0x55");
    QTest::keyClick(&editor, Qt::Key_Return);
    EXPECT_EQ(receiver.received, (std::vector<std::string>{"0x55"}));
    EXPECT_FALSE(editor.isVisible());
}

TEST_F(ValueEditTest, ARefusedValueKeepsTheEditorOpenFocusedWithTheTypedText)
{
    receiver.refuse = true;
    // The receiver shows its own message box while it handles Enter.
    receiver.onEdited = [&] {
        QMessageBox box(QMessageBox::Warning, "Tevrin", "Illegal Value", QMessageBox::Ok, &host);
        // Queued before exec() blocks; the timer then fires inside the box's own loop and closes
        // it. With the box as context object, the timer cannot fire after the box is gone.
        QTimer::singleShot(50, &box, [&box] { box.accept(); });
        box.exec();
    };
    Open("", 0, 0, true);
    QTest::keyClicks(&editor, "zz");
    QTest::keyClick(&editor, Qt::Key_Enter);
    EXPECT_EQ(receiver.received, (std::vector<std::string>{"zz"}));
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(editor.text(), "zz");
    // The focus may come back only through later events, so the test waits for it instead of
    // checking once.
    EXPECT_TRUE(RunEventsUntil([&] { return editor.hasFocus(); }, 2000));
    SaveScreenshot(host, "value-editor");
}

TEST_F(ValueEditTest, OverwriteModeReplacesTheCharacterAfterTheCaret)
{
    // Each case gives the opening state, the keys and the outcome. In the first one the caret
    // stands after "1": "a" takes the place of "2" and "b" that of "3", which gives "1ab4". With
    // "3A" fully selected, "3" replaces the selection and "4C" is appended, as nothing is left to
    // overwrite.
    struct Case {
        const char* start;
        int caret;
        int selected;
        bool insert;
        const char* typed;
        const char* expected;
    } cases[] = {
        {"1234", 1, 0, false, "ab", "1ab4"},  // over the next characters
        {"1234", 4, 0, false, "5", "12345"},  // at the end it appends
        {"1234", 1, 2, false, "x", "1x4"},    // over a selection it replaces the selection
        {"1234", 1, 0, true, "x", "1x234"},   // insert mode inserts
        // Nothing typed is lost: the receiver refuses a text too long for its cell.
        {"3A", 0, 2, false, "34C", "34C"},
        {"3A", 2, 0, false, "4C", "3A4C"},
    };
    for (const Case& c : cases) {
        Open(c.start, c.caret, c.selected, c.insert);
        QTest::keyClicks(&editor, c.typed);
        EXPECT_EQ(editor.text().toStdString(), c.expected) << c.start << " + " << c.typed;
        // Closes the editor so that each case starts from a fresh BeginEdit() with its own mode
        // and selection.
        editor.EndEdit();
    }
}

TEST_F(ValueEditTest, EscapeFocusLossAndClicksOutsideTheTextCloseTheEditor)
{
    Open("1", 0, 0, false);
    QTest::keyClick(&editor, Qt::Key_Escape);
    EXPECT_FALSE(editor.isVisible());
    // Escape drops the value: the receiver hears nothing, in contrast to Enter.
    EXPECT_TRUE(receiver.received.empty());

    Open("1", 0, 0, false);
    QTest::mouseClick(&editor, Qt::LeftButton, {}, QPoint(20, 12));  // in the text
    EXPECT_TRUE(editor.isVisible());
    // x = 0 lies within the two-pixel edge that was added around the cell, so the click hits the
    // editor widget but not its text.
    QTest::mouseClick(&editor, Qt::LeftButton, {}, QPoint(0, 6));  // on the border
    EXPECT_FALSE(editor.isVisible());

    Open("1", 0, 0, false);
    // This point is clear of both the editor and the other line edit, so the click lands on the
    // host itself.
    QTest::mouseClick(&host, Qt::LeftButton, {}, QPoint(250, 100));  // elsewhere
    EXPECT_FALSE(editor.isVisible());

    Open("1", 0, 0, false);
    other->setFocus();
    EXPECT_TRUE(RunEventsUntil([&] { return !editor.isVisible(); }, 2000));
    // Covers all four ways of closing, since the receiver's list was never cleared in between.
    EXPECT_TRUE(receiver.received.empty());
}

TEST_F(ControlsTest, TreeOpensItsEditorOverAValueCell)
{
    CTreeListCtrl tree;
    tree.LoadColumns("Registers", kTreeColumns, 3);
    tree.LoadFont("Registers");
    CEditReceiver receiver;
    tree.CreateValueEditor(&receiver);
    CTreeListItem* item = tree.InsertItem(std::make_unique<CTestItem>("PC", "00001000"));
    tree.InsertItem(std::make_unique<CTestItem>("SR", "000000F0"));
    tree.resize(360, 120);
    tree.show();
    // Column 1 is the value column; the caret starts at 0 with all eight characters selected.
    tree.BeginItemEdit(item, 1, "00001000", 0, 8, false);
    CValueEdit* editor = tree.ValueEditor();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->parentWidget(), tree.viewport());
    // The editor is a child of the viewport, so its geometry and the cell's rectangle share one
    // coordinate system and differ only by the two-pixel edge.
    EXPECT_EQ(editor->geometry(), tree.CellRect(item, 1).adjusted(-2, -2, 2, 2));
    EXPECT_EQ(editor->selectedText(), "00001000");
    QApplication::processEvents();
    SaveScreenshot(tree, "tree-list-editor");
    tree.verticalScrollBar()->setValue(1);
    tree.Collapse(item);
    tree.EndItemEdit();
    EXPECT_FALSE(editor->isVisible());
    // A column resized under an open editor ends the edit.
    tree.BeginItemEdit(item, 1, "00001000", 0, 8, false);
    ASSERT_TRUE(editor->isVisible());
    // Widening column 0 pushes the value column to the right, and an editor left open would no
    // longer lie over its cell.
    tree.header()->resizeSection(0, tree.header()->sectionSize(0) + 20);
    EXPECT_FALSE(editor->isVisible());
}

// A narrow pane: a click on a value cell that is partly shown keeps the horizontal scroll where
// it is, so the second click of a double click lands on the same cell.
TEST_F(ControlsTest, AClickOnAPartlyShownCellDoesNotScrollSideways)
{
    CTreeListCtrl tree;
    tree.LoadColumns("Registers", kTreeColumns, 3);
    for (const char* name : {"R0", "R1", "R2", "PC"})
        tree.InsertItem(std::make_unique<CTestItem>(name, "00001000"));
    // The columns need 310 pixels and the window has 170, so the value column starts at 120 and is
    // cut off at the right.
    tree.resize(170, 150);  // the name column and part of the value column
    tree.show();
    QApplication::processEvents();
    for (int scrolled : {0, 10}) {
        tree.horizontalScrollBar()->setValue(scrolled);
        // Read back from the scroll bar instead of using the requested number, since setValue()
        // keeps the value within the bar's range.
        const int before = tree.horizontalScrollBar()->value();
        for (int row : {0, 3}) {
            const QModelIndex cell = tree.model()->index(row, 1);
            const QRect rect = tree.visualRect(cell);
            // Together with the next check this makes sure that the cell really is shown in part;
            // otherwise the test could pass without testing anything.
            ASSERT_LT(rect.left(), tree.viewport()->width());
            ASSERT_GT(rect.right(), tree.viewport()->width()) << "the value cell is cut at the right";
            // Ten pixels into the cell, but held inside the viewport in case less than that is
            // visible.
            const QPoint at(std::min(rect.left() + 10, tree.viewport()->width() - 2), rect.center().y());
            QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, at);
            // Longer than the double-click interval, so that a delayed scroll has had time to
            // happen before the check and the next click does not count as the second half of a
            // double click.
            QTest::qWait(QApplication::doubleClickInterval() + 150);  // the view's delayed scroll
            EXPECT_EQ(tree.horizontalScrollBar()->value(), before) << "row " << row;
        }
    }
}

// --- Rich-edit pane and log pane -------------------------------------------------------------------

class CNoMenuPane : public CRichEditPane {
protected:
    // A derived pane says that it has no menu by returning null, and BuildContextMenu() must pass
    // that on without adding anything to it.
    std::unique_ptr<QMenu> CreateContextMenu() override { return nullptr; }
};

TEST_F(ControlsTest, APaneWithoutAMenuShowsNone)
{
    CNoMenuPane pane;
    EXPECT_EQ(pane.BuildContextMenu(), nullptr);
}

// Finds an action by its exact visible text, dots included, and returns the first match or null.
// The menu keeps ownership of the action.
QAction* MenuItem(QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

TEST_F(ControlsTest, LogAppendsWholeLinesInOrderAtTheEnd)
{
    CLogView log;
    log.resize(400, 200);
    log.show();
    log.AppendLine("Target Link succeeded.");
    log.AppendLine("Downloading...");
    // Text() includes lines that were appended just before, although no event loop has run to show
    // them.
    EXPECT_EQ(log.Text(), "Target Link succeeded.\nDownloading...\n");
    // A selection in the middle is lost; the line still goes to the end.
    QTextCursor selection = log.TextEdit()->textCursor();
    // Selects the characters from position 2 to 8 with the anchor at 2, which also puts the cursor
    // far away from the end.
    selection.setPosition(2);
    selection.setPosition(8, QTextCursor::KeepAnchor);
    log.TextEdit()->setTextCursor(selection);
    log.AppendLine("Soft Break at 00001000.");
    EXPECT_EQ(log.Text(), "Target Link succeeded.\nDownloading...\nSoft Break at 00001000.\n");
    EXPECT_FALSE(log.HasSelection());
    // A line break counts as one position in the document and as one character in the text, so the
    // end position equals the text's length.
    EXPECT_EQ(log.TextEdit()->textCursor().position(), log.Text().size());
    SaveScreenshot(log, "log-pane");
}

TEST_F(ControlsTest, LogKeepsTheNewestLinesWithinItsBound)
{
    GetProfile().WriteInt("Log", "MaxLines", 5);
    CLogView log;
    log.OnPaneMessage(SMessage{UWM_LOAD_SETTINGS, 0, 0, {}});
    EXPECT_EQ(log.LineLimit(), 5u);
    for (int i = 1; i <= 7; ++i)
        log.AppendLine("line " + std::to_string(i));
    // Puts the first lines into the text edit, so that the two that follow are still waiting when
    // the text is read. The bound must hold across shown and waiting lines together: nine lines
    // less the oldest four leave 5 to 9.
    log.Flush();
    for (int i = 8; i <= 9; ++i)
        log.AppendLine("line " + std::to_string(i));
    EXPECT_EQ(log.Text(), "line 5\nline 6\nline 7\nline 8\nline 9\n");
    // A burst beyond the bound leaves only its newest lines.
    for (int i = 10; i <= 100; ++i)
        log.AppendLine("line " + std::to_string(i));
    EXPECT_EQ(log.Text(), "line 96\nline 97\nline 98\nline 99\nline 100\n");

    // With the profile emptied, the 5 read back at the end can only have been written by the save
    // message; otherwise GetInt() would return its default of 0.
    GetProfile().Clear();
    log.OnPaneMessage(SMessage{UWM_SAVE_SETTINGS, 0, 0, {}});
    EXPECT_EQ(GetProfile().GetInt("Log", "MaxLines", 0), 5u);
}

TEST_F(ControlsTest, LogShowsABurstInBatchesWhileTheEventLoopRuns)
{
    CLogView log;
    std::vector<int> insertions;  // characters added per insertion into the text
    // The signal reports position, characters removed and characters added; only the last is kept,
    // so each batch leaves one number.
    QObject::connect(log.TextEdit()->document(), &QTextDocument::contentsChange,
                     [&](int, int, int added) { insertions.push_back(added); });
    // Two full batches and a remainder of five lines, so that the last, partly filled batch is
    // covered too.
    const size_t lines = CLogView::kLinesPerTurn * 2 + 5;
    for (size_t i = 0; i < lines; ++i)
        log.AppendLine("line");       // five characters with its line break
    EXPECT_TRUE(insertions.empty());  // nothing shown while the lines arrive
    // The line break after the last line opens one more, empty block, hence one block more than
    // there are lines.
    EXPECT_TRUE(
        RunEventsUntil([&] { return static_cast<size_t>(log.TextEdit()->blockCount()) == lines + 1; }, 5000));
    // With 2000 lines per turn and five characters per line, the batches add 10000, 10000 and 25
    // characters. One insertion per line would give 4005 entries instead.
    EXPECT_EQ(insertions, (std::vector<int>{2000 * 5, 2000 * 5, 5 * 5}));
}

TEST_F(ControlsTest, LogWithoutAStoredBoundUsesTheDefaultAndStoresNone)
{
    CLogView log;
    log.OnPaneMessage(SMessage{UWM_LOAD_SETTINGS, 0, 0, {}});
    // SetUp() has emptied the profile, so the load finds no stored bound.
    EXPECT_EQ(log.LineLimit(), kDefaultLogLineLimit);
    // The default is not written out, so a profile without a bound of its own stays that way after
    // loading and saving.
    log.OnPaneMessage(SMessage{UWM_SAVE_SETTINGS, 0, 0, {}});
    EXPECT_FALSE(GetProfile().HasValue("Log", "MaxLines"));
}

TEST_F(ControlsTest, LogMenuCopiesOnlyASelectionAndClearsAlways)
{
    CLogView log;
    auto menu = log.BuildContextMenu();
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->text(), "Copy");
    EXPECT_EQ(items[1]->text(), "Clear");
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3]->text(), "Font...");
    EXPECT_FALSE(MenuItem(*menu, "Copy")->isEnabled());
    EXPECT_TRUE(MenuItem(*menu, "Clear")->isEnabled());
    MenuItem(*menu, "Clear")->trigger();  // on an empty log
    EXPECT_EQ(log.Text(), "");

    log.AppendLine("Stopping");
    // Moves the waiting line into the text edit, so that selectAll() on the widget has something
    // to select.
    log.Flush();
    log.TextEdit()->selectAll();
    // Built again because the selection has changed since the first menu, and with it whether
    // "Copy" is enabled.
    menu = log.BuildContextMenu();
    EXPECT_TRUE(MenuItem(*menu, "Copy")->isEnabled());
    MenuItem(*menu, "Copy")->trigger();
    // Selecting everything includes the line break that ends the line.
    EXPECT_EQ(QApplication::clipboard()->text(), "Stopping\n");
    MenuItem(*menu, "Clear")->trigger();
    EXPECT_EQ(log.Text(), "");
}

TEST_F(ControlsTest, LogAcceptsAProportionalFontAndKeepsItUnderLog)
{
    CLogView log;
    log.OnPaneMessage(SMessage{UWM_LOAD_SETTINGS, 0, 0, {}});
    EXPECT_EQ(log.ViewFont().faceName, StockFixedLogFont().faceName);
    std::optional<EFontChoice> offered;
    SetFontChooser([&](QWidget*, const QFont&, EFontChoice choice) -> std::optional<QFont> {
        offered = choice;
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPixelSize(14);
        return font;
    });
    auto menu = log.BuildContextMenu();
    MenuItem(*menu, "Font...")->trigger();
    // The log accepts any font, unlike the tree, which offers fixed pitch only because its values
    // are meant to line up.
    EXPECT_EQ(offered, EFontChoice::AnyFont);
    EXPECT_EQ(log.TextEdit()->font().pixelSize(), 14);
    log.OnPaneMessage(SMessage{UWM_SAVE_SETTINGS, 0, 0, {}});
    ASSERT_EQ(frame.fonts.count("Log"), 1u);
    // A size of 14 pixels is stored as the unsigned form of -14: 4294967296 - 14 = 4294967282.
    EXPECT_EQ(frame.fonts["Log"].rfind("4294967282,", 0), 0u);
    log.OnPaneMessage(SMessage{UWM_SET_CPU, 1, 0, {}});
    EXPECT_EQ(log.CpuIndex(), 1);
}

}  // namespace
