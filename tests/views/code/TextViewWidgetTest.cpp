// The text view as a widget (offscreen): font and metrics, scroll bars in lines and columns, the
// top cursor following the scroll bars, the tab width widening the scroll range, the settings
// messages, and a picture of a real mixed listing.

#include "debuginfo/AccessLayer.h"
#include "disasm/Disassembler.h"
#include "foundation/AppMessages.h"
#include "foundation/MemoryChunk.h"
#include "foundation/Progress.h"
#include "shell/controls/PaneFont.h"
#include "views/code/SourceBar.h"
#include "views/code/TabWidth.h"
#include "views/code/TextView.h"

#include "shell/QtTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Writing the same name again replaces the earlier content. Binary mode keeps the line ends byte
// for byte, and the temporary stream is flushed and closed at the end of its statement, so the
// file is complete before its path is returned.
std::string WriteTemp(const std::string& name, const std::string& bytes)
{
    const fs::path dir = fs::path(TEVRIN_BINARY_DIR) / "text-view-test";
    fs::create_directories(dir);
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

// The application exists before the fixture's widgets are made.
class TextViewWidgetTest : public ::testing::Test, private SApplicationFirst {
protected:
    // Each test starts with a shown view that has a fixed-pitch font. A fatal failure here keeps
    // the test body from running, so the tests can rely on the font's metrics.
    void SetUp() override
    {
        view.resize(400, 300);
        view.show();
        ASSERT_TRUE(view.SetLogFont(StockFixedLogFont()));
    }
    // Swaps the whole text of the view. TextReplaced comes last because it brings the view in line
    // with the listing: the tests read the scroll bar ranges straight after this call, without
    // running the event loop.
    void Load(const std::string& text)
    {
        view.GetListing().GetCodeMap().Clear();
        ASSERT_TRUE(view.GetListing().LoadSource(WriteTemp("view.c", text).c_str()));
        view.TextReplaced();
    }
    CTextView view;
};

TEST_F(TextViewWidgetTest, ScrollBarsCountLinesAndColumns)
{
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "line " + std::to_string(i) + (i == 7 ? std::string(150, '=') : std::string()) + "\n";
    Load(text);
    const TextViewport& viewport = view.GetViewport();
    ASSERT_GT(viewport.GetVisibleLines(), 5u);
    EXPECT_EQ(view.verticalScrollBar()->maximum(), static_cast<int>(201 - viewport.GetVisibleLines()));
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), static_cast<int>(156 - viewport.GetVisibleColumns()));
    EXPECT_EQ(view.verticalScrollBar()->pageStep(), static_cast<int>(viewport.GetVisibleLines()));

    // Moves through the scroll bar itself, first forward from 0 to 120 and then back to 30, so the
    // top cursor has to follow in both directions.
    view.verticalScrollBar()->setValue(120);
    EXPECT_EQ(viewport.GetTopLine(), 120u);
    EXPECT_STREQ(view.GetListing().GetText(view.GetTopCursor().start), "line 120");
    view.verticalScrollBar()->setValue(30);
    EXPECT_STREQ(view.GetListing().GetText(view.GetTopCursor().start), "line 30");
    // A line past the end is cut to the last top line that still fills the window, which is also
    // the scroll bar's maximum.
    view.SetTopLine(1000);
    EXPECT_EQ(viewport.GetTopLine(), 201 - viewport.GetVisibleLines());
    EXPECT_EQ(view.verticalScrollBar()->value(), static_cast<int>(viewport.GetTopLine()));
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_STREQ(view.GetListing().GetText(view.GetTopCursor().start), "line 0");
    QTest::keyClick(&view, Qt::Key_PageDown);
    EXPECT_EQ(viewport.GetTopLine(), viewport.GetVerticalPage());
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(viewport.GetTopLine(), viewport.GetVerticalPage() + 1);
    // The top line number and the cursor's text offset are separate values, so the expected text
    // is built from the number to show that they still agree.
    EXPECT_STREQ(view.GetListing().GetText(view.GetTopCursor().start),
                 ("line " + std::to_string(viewport.GetTopLine())).c_str());

    // A smaller window keeps the top cursor on the top line.
    view.resize(300, 120);
    QApplication::processEvents();
    EXPECT_STREQ(view.GetListing().GetText(view.GetTopCursor().start),
                 ("line " + std::to_string(viewport.GetTopLine())).c_str());

    const QImage picture = view.viewport()->grab().toImage();
    EXPECT_FALSE(picture.isNull());
}

TEST_F(TextViewWidgetTest, TabWidthWidensTheScrollRange)
{
    Load("\t\t\tx\nshort\n");
    // The window is kept narrow so that the line is already wider than the view. If it fitted, the
    // maximum would start at 0 and would not grow by the full difference in width.
    view.resize(60, 200);
    QApplication::processEvents();
    const int before = view.horizontalScrollBar()->maximum();
    EXPECT_TRUE(view.ApplyTabWidth(8));
    // Three tabs and one character take 3 * 8 + 1 = 25 columns. At the earlier width of 4 they
    // took 13, which gives the 12 extra scroll columns checked next.
    EXPECT_EQ(view.GetListing().GetLongestLine(), 25u);
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), before + 12);
    EXPECT_FALSE(view.ApplyTabWidth(40));
    EXPECT_EQ(view.GetListing().GetTabWidth(), 8u);

    // The dialog is driven without its own event loop: accept() is called directly and must take
    // the width from the edit field, replacing the 8 it was opened with.
    CTabDialog dialog(8, &view);
    dialog.GetEdit()->setText("12");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetTabWidth(), 12u);
}

TEST_F(TextViewWidgetTest, FontAndSettingsMessages)
{
    SLogFont none;
    // Refusing an empty description also drops the font set in SetUp, so the settings message
    // below has to bring one back.
    EXPECT_FALSE(view.SetLogFont(none));
    EXPECT_FALSE(view.HasFont());
    // Without a main window nothing is stored: the stock fixed-pitch font is taken.
    view.OnPaneMessage(SMessage{UWM_LOAD_SETTINGS, 0, 0, "Source"});
    EXPECT_TRUE(view.HasFont());
    EXPECT_EQ(view.GetLogFont().faceName, StockFixedLogFont().faceName);
    EXPECT_EQ(view.GetViewport().GetLineHeight(), QFontMetrics(view.GetViewFont()).height());

    SLogFont big = StockFixedLogFont();
    // The height is given as a negative number of pixels. It must yield lines at least 30 pixels
    // high and come back as -30 when the view's font is converted again.
    big.height = -30;
    ASSERT_TRUE(view.SetLogFont(big));
    EXPECT_GE(view.GetViewport().GetLineHeight(), 30);
    const SLogFont back = LogFontFromFont(view.GetViewFont());
    EXPECT_EQ(back.height, -30);
    EXPECT_EQ(back.faceName, big.faceName);

    view.OnPaneMessage(SMessage{UWM_SET_CPU, 1, 0, {}});
    EXPECT_EQ(view.GetCpuIndex(), 1);
}

// The source bar above a text view showing the mixed listing of a fixture program's main.c, drawn
// offscreen and kept as a picture for a look.
TEST_F(TextViewWidgetTest, PictureOfAMixedListing)
{
    const std::string program = std::string(TEVRIN_FIXTURES) + "/sh/be_O0";
    LoadProgramFile(GetNullProgressMonitor(), program.c_str());
    ASSERT_TRUE(IsProgramLoaded());
    CMemoryChunk image;
    ReadProgramImage(image);
    DisasmState disassembler;
    SDisasmCpu cpu;
    cpu.core = 2;
    cpu.fpu = true;
    disassembler.SetDisasmCpu(cpu);
    disassembler.SetCoreCodeImage(0, &image);
    disassembler.SelectDisasmCore(0);
    disassembler.BuildDecodeTable();

    // The frame is declared after the image and the disassembler, so it is destroyed before them,
    // together with the bar and the text view it owns as children.
    QWidget frame;
    frame.resize(720, 460);
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new CSourceBar(&frame);
    auto* text = new CTextView(&frame);
    layout->addWidget(bar);
    layout->addWidget(text, 1);
    ASSERT_TRUE(text->SetLogFont(StockFixedLogFont()));

    SourceListing& listing = text->GetListing();
    listing.SetDisassembler(&disassembler);
    CDebugSourceFileList* units = GetSourceFileList();
    std::string path;
    for (int unit = 0; unit < units->GetCount() && path.empty(); ++unit)
        for (int file = 0; file < (*units)[unit].GetCount() && path.empty(); ++file) {
            SSourcePosition position;
            position.unit = unit;
            position.file = file;
            CFileName* name = GetSourceFile(position);
            // The length is tested first because size() - 6 would wrap round for a shorter path
            // and compare() would then throw.
            if (name && name->path.size() >= 6 &&
                name->path.compare(name->path.size() - 6, 6, "main.c") == 0) {
                path = name->path;
                listing.GetCodeMap().SetUnitIndex(unit);
                listing.GetCodeMap().SetFileNumber(file);
            }
        }
    ASSERT_FALSE(path.empty());
    // The map is the only argument, so the unit and file number stored in it above tell which
    // source file it is filled for.
    FillSourceCodeMap(listing.GetCodeMap());
    ASSERT_TRUE(listing.BuildMixedListing(path.c_str()));
    text->TextReplaced();
    bar->SetTitle(path.c_str());
    bar->SetActive(true);
    bar->EnableBack(false);
    frame.show();
    QApplication::processEvents();
    text->SetTopLine(listing.SourceToListing(30));

    const QImage picture = frame.grab().toImage();
    const fs::path dir = fs::path(TEVRIN_BINARY_DIR) / "views-code-pictures";
    fs::create_directories(dir);
    EXPECT_TRUE(picture.save(QString::fromStdString((dir / "text-view-mix.png").string())));
    // The text area is not empty: some pixels differ from the background.
    int inked = 0;
    const QRgb background = picture.pixel(picture.width() - 30, picture.height() - 30);
    // Samples every third pixel each way below the top 20 rows, about 35,000 points in a 720 by
    // 460 picture.
    for (int y = 20; y < picture.height(); y += 3)
        for (int x = 0; x < picture.width(); x += 3)
            inked += picture.pixel(x, y) != background;
    EXPECT_GT(inked, 200);
    // Loaded programs are shared by the whole process, so they are removed before another test
    // runs.
    UnloadAllPrograms();
}

// The column the view computes for a pixel is the column drawn there: a bar drawn at columns 2, 30
// and 80 of a line, found in the painted picture, maps back to its column, in fonts whose
// characters advance by a fraction of a pixel.
TEST_F(TextViewWidgetTest, ColumnsAreWhereTheCharactersAreDrawn)
{
    // The far column shows up small errors: with an advance of 7.2 pixels, counting 7 per
    // character would be 16 pixels off at column 80, more than two characters.
    const int columns[] = {2, 30, 80};
    std::string line(90, ' ');
    for (int column : columns)
        line[column] = '|';
    Load(line + "\n");
    view.resize(1100, 200);
    for (const QFont& font : {QFont("DejaVu Sans Mono", 9), QFont("DejaVu Sans Mono", 13),
                              QFont("DejaVu Sans Mono", 11, QFont::Bold)}) {
        SCOPED_TRACE(font.toString().toStdString());
        ASSERT_TRUE(view.SetLogFont(LogFontFromFont(font)));
        view.SetLeftColumn(0);
        QApplication::processEvents();
        const QImage picture = view.viewport()->grab().toImage();
        const int y = view.GetViewport().GetLineHeight() / 2;
        const QRgb background = picture.pixel(picture.width() - 1, y);
        std::vector<int> bars;  // the middle of each run of ink on the line
        for (int x = 0; x < picture.width();) {
            if (picture.pixel(x, y) == background) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < picture.width() && picture.pixel(x, y) != background)
                ++x;
            // x is one past the run, so ink on pixels 20 and 21 gives (20 + 22 - 1) / 2 = 20.
            bars.push_back((start + x - 1) / 2);
        }
        // Exactly three runs must be found, otherwise the loop below would pair bars with the
        // wrong columns or index past the array.
        ASSERT_EQ(bars.size(), std::size(columns));
        for (size_t i = 0; i < bars.size(); ++i)
            EXPECT_EQ(view.ColumnFromX(bars[i]), static_cast<uint32_t>(columns[i])) << "bar at x " << bars[i];
    }
}

TEST(TabWidth, Parse)
{
    uint32_t width = 0;
    EXPECT_TRUE(ParseTabWidth("1", &width));
    EXPECT_EQ(width, 1u);
    EXPECT_TRUE(ParseTabWidth(" 32 ", &width));
    EXPECT_EQ(width, 32u);
    // Refused are values outside 1 to 32, empty text, trailing or leading letters, and a number
    // too large for 64 bits. None of them may touch the output, which still holds 32 afterwards.
    for (const char* refused : {"0", "33", "-4", "", "4x", "x", "99999999999999999999"})
        EXPECT_FALSE(ParseTabWidth(refused, &width)) << refused;
    EXPECT_EQ(width, 32u);
}

}  // namespace
