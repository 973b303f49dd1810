// The memory panes and dialogs against the simulated probe: a value edited in place is written
// and read back; an edit of ROM shows "Verify Error" and keeps the ROM value; pages a memory
// access hook refuses show the markers of every display type; a save with Swap equals srec_cat's
// byte swap of the same bytes and a load of that file restores them; fill and set change exactly
// the range asked for and tell the panes.

#include "execution/ExecutionTestSupport.h"
#include "foundation/ToolRunner.h"
#include "shell/QtTestSupport.h"
#include "support/PaintCounter.h"
#include "support/RequiredTool.h"

#include "probe/TargetMemory.h"
#include "shell/controls/PaneFont.h"
#include "shell/controls/ValueEdit.h"
#include "support/PaneRelay.h"
#include "views/data/MemoryBar.h"
#include "views/data/MemoryFillDialog.h"
#include "views/data/MemoryPanes.h"
#include "views/data/MemoryRuler.h"
#include "views/data/MemorySaveDialog.h"
#include "views/data/MemoryView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include <array>
#include <cstdlib>
#include <cstring>

using namespace execution_test;

namespace {

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::string TempPath(const std::string& name)
{
    return std::string(TEVRIN_BINARY_DIR) + "/dataviews-" + name;
}

// A main window whose panes are memory panes: relayed messages reach them.
class CPaneFrame : public CScriptedFrame {
public:
    using CScriptedFrame::CScriptedFrame;
    intptr_t SendToPanes(const SMessage& message) override
    {
        CScriptedFrame::SendToPanes(message);
        CFramePanes relay;
        for (size_t i = 0; i < panes.size(); ++i)
            relay.SetPane(static_cast<EPane>(static_cast<int>(EPane::Memory1) + static_cast<int>(i)),
                          panes[i]);
        return relay.SendToPanes(message);
    }
    std::vector<CMemoryView*> panes;
};

// Refuses every page the simulated board does not map (as Linux application debugging refuses
// the pages of other processes).
class CUnmappedPagesRefused : public IMemoryAccessHook {
public:
    explicit CUnmappedPagesRefused(CProbeSimulator& simulator) : m_simulator(simulator) { }
    bool AccessAllowed(uint32_t address) override
    {
        bool mapped = false;
        m_simulator.WithTarget([&](CSimTarget& target) { mapped = target.Memory().IsMapped(address); });
        return mapped;
    }

private:
    CProbeSimulator& m_simulator;
};

struct SBoardCase {
    const char* board;
    const char* cpu;
    bool bigEndian;
    uint32_t ram;
    uint32_t ramEnd;  // the first address behind the RAM
};

class MemoryViewSim : public CExecutionTest, public ::testing::WithParamInterface<SBoardCase> {
protected:
    void SetUp() override
    {
        TestApplication();
        CExecutionTest::SetUp();
        frame.reset();
        auto paneFrame = std::make_unique<CPaneFrame>(0);
        panes = paneFrame.get();
        frame = std::move(paneFrame);
        StartSimulator(GetParam().board);
        SetCpuDirectory(TEVRIN_SOURCE_DIR "/cpu/");
        StartLinked(GetParam().cpu, GetParam().bigEndian);
        base = GetParam().ram + 0x100000;
        view = std::make_unique<CMemoryView>();
        view->resize(700, 300);
        view->show();
        panes->panes.push_back(view.get());
    }

    void TearDown() override
    {
        SetMemoryAccessHook(nullptr);
        SetMemoryFileChooser({});
        panes->panes.clear();
        view.reset();
        CExecutionTest::TearDown();
    }

    // The target's bytes as the simulated board holds them, after the probe carried out every
    // request sent so far.
    std::vector<uint8_t> TargetBytes(uint32_t address, size_t count)
    {
        CLinkGuard link(ELinkOnError::Release);
        QueryProbeStatus();
        link.Release();
        std::vector<uint8_t> bytes;
        simulator->WithTarget([&](CSimTarget& target) { bytes = target.Memory().Dump(address, count); });
        return bytes;
    }

    void PutTargetBytes(uint32_t address, const std::vector<uint8_t>& bytes)
    {
        simulator->WithTarget(
            [&](CSimTarget& target) { target.Memory().Load(address, bytes.data(), bytes.size()); });
    }

    bool Dump(CMemoryView& pane, uint32_t address, const char* bytes, MemoryDisplayType type)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(address));
        pane.Bar()->AddressCombo()->setEditText(text);
        pane.Bar()->BytesCombo()->setEditText(bytes);
        pane.Bar()->TypeCombo()->setCurrentIndex(static_cast<int>(type));
        return pane.DumpMemory();
    }

    // Puts the caret into the value at the address, types the text and presses Enter.
    void EditValue(CMemoryView& pane, uint32_t address, const QString& typed)
    {
        const CMemoryDump& model = pane.Model();
        const uint32_t offset = address - model.Address();
        const int line = static_cast<int>(offset / 16);
        const int column = static_cast<int>(offset % 16 / model.Info().elementSize);
        const int start =
            model.LineStart(line) + kFirstValueColumn + column * (model.Info().charsPerValue + 1);
        QTextCursor cursor(pane.DumpText()->document());
        cursor.setPosition(start);
        cursor.setPosition(start + model.Info().charsPerValue, QTextCursor::KeepAnchor);
        pane.DumpText()->setTextCursor(cursor);
        pane.DumpText()->setFocus();
        QTest::keyClicks(pane.DumpText(), typed.left(1));
        ASSERT_TRUE(pane.Editor()->isVisible());
        QTest::keyClicks(pane.Editor(), typed.mid(1));
        QTest::keyClick(pane.Editor(), Qt::Key_Return);
    }

    std::string Line(const CMemoryView& pane, int line)
    {
        const std::string& text = pane.Model().Text();
        const size_t start = static_cast<size_t>(pane.Model().LineStart(line));
        return text.substr(start, text.find('\n', start) - start);
    }

    CPaneFrame* panes = nullptr;
    std::unique_ptr<CMemoryView> view;
    uint32_t base = 0;
};

TEST_P(MemoryViewSim, AnEditIsWrittenReadBackAndMarked)
{
    PutTargetBytes(base, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});
    ASSERT_TRUE(IsCurrentCoreStopped());
    ASSERT_TRUE(Dump(*view, base, "10", MemoryDisplayType::Long));
    const uint32_t first = GetParam().bigEndian ? 0x11223344u : 0x44332211u;
    EXPECT_EQ(Line(*view, 0).substr(10, 8), QString::asprintf("%08X", first).toStdString());

    CMemoryView other;
    panes->panes.push_back(&other);
    ASSERT_TRUE(Dump(other, base, "8", MemoryDisplayType::Byte));

    EditValue(*view, base + 4, "CAFEF00D");
    EXPECT_TRUE(messageBox.shown.empty());
    EXPECT_FALSE(view->Editor()->isVisible());
    const std::vector<uint8_t> expected = GetParam().bigEndian ? std::vector<uint8_t>{0xCA, 0xFE, 0xF0, 0x0D}
                                                               : std::vector<uint8_t>{0x0D, 0xF0, 0xFE, 0xCA};
    EXPECT_EQ(TargetBytes(base + 4, 4), expected);
    EXPECT_EQ(Line(*view, 0).substr(19, 8), "CAFEF00D");
    EXPECT_TRUE(view->Model().IsChanged(1));
    EXPECT_FALSE(view->Model().IsChanged(0));
    EXPECT_EQ(view->DumpText()->textCursor().position(), view->Model().LineStart(0) + 10 + 2 * 9);
    // The other pane was told and read its range again; the writing pane did not re-read.
    EXPECT_TRUE(other.Model().IsChanged(4));
    EXPECT_EQ(other.Model().Values()[4], expected[0]);
    panes->panes.pop_back();

    // A text the type refuses keeps the editor open with the message.
    EditValue(*view, base, "1234567X");
    ASSERT_EQ(messageBox.shown.size(), 1u);
    EXPECT_EQ(messageBox.shown[0].text, "Illegal Value Expression");
    EXPECT_TRUE(view->Editor()->isVisible());
    view->Editor()->EndEdit();

    // A float edited with an exponent.
    ASSERT_TRUE(Dump(*view, base, "10", MemoryDisplayType::Float));
    EditValue(*view, base + 8, "-1.5e3");
    EXPECT_EQ(view->Model().Values()[2], 0xC4BB8000u);
    EXPECT_EQ(Line(*view, 0).substr(10 + 2 * 17, 16), "-1500.0000      ");
}

// The wide and fixed-point types edited in place: the bytes written are the value's bytes in the
// target's byte order, and the pane shows the typed value read back.
TEST_P(MemoryViewSim, WideAndFixedPointEditsWriteTheValuesBytes)
{
    const double doubleValue = -2.5e-3;
    uint64_t doubleBits = 0;
    std::memcpy(&doubleBits, &doubleValue, sizeof doubleBits);
    struct SEdit {
        MemoryDisplayType type;
        const char* typed;
        uint64_t value;  // as the target's element holds it
        unsigned size;
        const char* shown;
    };
    const SEdit edits[] = {
        {MemoryDisplayType::Longlong, "0123456789ABCDEF", 0x0123456789ABCDEFull, 8, "0123456789ABCDEF"},
        {MemoryDisplayType::Double, "-2.5e-3", doubleBits, 8, nullptr},
        {MemoryDisplayType::Fixed16, "+0.5", 0x4000, 2, "+0.50000"},
        {MemoryDisplayType::Fixed16, "-1", 0x8000, 2, "-1.00000"},
        {MemoryDisplayType::Fixed32, "-0.25", 0xE0000000u, 4, "-0.2500000000"},
        {MemoryDisplayType::Fixed32, "0.75", 0x60000000u, 4, "+0.7500000000"},
    };
    for (const SEdit& edit : edits) {
        SCOPED_TRACE(edit.typed);
        PutTargetBytes(base, std::vector<uint8_t>(16, 0));
        ASSERT_TRUE(Dump(*view, base, "10", edit.type));
        EditValue(*view, base + edit.size, QString::fromLatin1(edit.typed));
        EXPECT_TRUE(messageBox.shown.empty());
        EXPECT_FALSE(view->Editor()->isVisible());
        std::vector<uint8_t> expected(edit.size);
        for (unsigned i = 0; i < edit.size; ++i) {
            const unsigned shift = 8 * (GetParam().bigEndian ? edit.size - 1 - i : i);
            expected[i] = static_cast<uint8_t>(edit.value >> shift);
        }
        EXPECT_EQ(TargetBytes(base + edit.size, edit.size), expected);
        EXPECT_EQ(TargetBytes(base, edit.size), std::vector<uint8_t>(edit.size, 0));  // the neighbour
        EXPECT_TRUE(view->Model().IsChanged(1));
        if (edit.shown) {
            EXPECT_NE(Line(*view, 0).find(edit.shown), std::string::npos) << Line(*view, 0);
        }
    }
}

// A write whose read-back fails: the editor closes, the dump keeps what it showed, the error is
// shown.
TEST_P(MemoryViewSim, AFailedWriteClosesTheEditorAndKeepsTheDump)
{
    PutTargetBytes(base, {0x11, 0x22, 0x33, 0x44});
    ASSERT_TRUE(Dump(*view, base, "4", MemoryDisplayType::Long));
    const std::string before = view->Model().Text();
    simulator->InjectFault("76 close");  // the write with its read-back: the link goes instead
    EditValue(*view, base, "CAFEF00D");
    EXPECT_FALSE(view->Editor()->isVisible());
    EXPECT_EQ(view->Model().Text(), before);
    EXPECT_FALSE(view->Model().IsChanged(0));
    // The link error goes to the window as an error message.
    ASSERT_TRUE(ServeUntil(*frame, [&] { return !frame->errors.empty() || !messageBox.shown.empty(); }));
    EXPECT_EQ(view->Model().Text(), before);
}

TEST_P(MemoryViewSim, ANanReadBackVerifiesAndTheEditorClosesOnRunAndRefresh)
{
    PutTargetBytes(base, std::vector<uint8_t>(16, 0));
    ASSERT_TRUE(Dump(*view, base, "10", MemoryDisplayType::Float));
    // Enter opens the editor on the value as it is; its text is replaced by a NaN.
    QTextCursor cursor(view->DumpText()->document());
    cursor.setPosition(kFirstValueColumn + 17);
    view->DumpText()->setTextCursor(cursor);
    QTest::keyClick(view->DumpText(), Qt::Key_Return);
    ASSERT_TRUE(view->Editor()->isVisible());
    EXPECT_EQ(view->Editor()->text().toStdString(), " 0.0000000      ");
    view->Editor()->selectAll();
    QTest::keyClicks(view->Editor(), "nan");
    QTest::keyClick(view->Editor(), Qt::Key_Return);
    EXPECT_TRUE(messageBox.shown.empty());  // the NaN written is the NaN read back
    EXPECT_FALSE(view->Editor()->isVisible());
    EXPECT_EQ(Line(*view, 0).substr(10 + 17, 16), " nan            ");

    // An open editor closes when the target starts and when a target refresh comes.
    cursor.setPosition(kFirstValueColumn);
    view->DumpText()->setTextCursor(cursor);
    QTest::keyClick(view->DumpText(), Qt::Key_1);
    ASSERT_TRUE(view->Editor()->isVisible());
    view->OnTargetRunning();
    EXPECT_FALSE(view->Editor()->isVisible());
    view->Bar()->EnableControls();
    QTest::keyClick(view->DumpText(), Qt::Key_1);
    ASSERT_TRUE(view->Editor()->isVisible());
    RelayToPane(view.get(), SMessage{UWM_TARGET_REFRESH, 0, 0, {}});
    EXPECT_FALSE(view->Editor()->isVisible());
}

TEST_P(MemoryViewSim, APickedSymbolSetsTheAddressAndTheType)
{
    SetMemorySymbolPicker([](QWidget*, std::function<void(uint32_t, ESymbolValueClass)> picked) {
        picked(0x0C001234, ESymbolValueClass::Int64);
    });
    view->Bar()->SymbolButton()->click();
    SetMemorySymbolPicker({});
    EXPECT_EQ(view->Bar()->AddressCombo()->currentText(), "0C001234");
    EXPECT_EQ(view->Bar()->TypeCombo()->currentIndex(), static_cast<int>(MemoryDisplayType::Long));
    EXPECT_EQ(view->Model().Address(), 0u);  // nothing is dumped until Dump
    view->OnPaneMessage(SMessage{UWM_SYMBOL_PICKED, 0, 0x0C005678, "ticks"});
    EXPECT_EQ(view->Bar()->AddressCombo()->currentText(), "0C005678");
    EXPECT_EQ(view->Bar()->TypeCombo()->currentIndex(), static_cast<int>(MemoryDisplayType::Byte));
}

TEST_P(MemoryViewSim, AnEditOfRomShowsTheVerifyErrorAndTheRomValue)
{
    PutTargetBytes(0x100, {0xAB, 0xCD, 0x12, 0x34});
    ASSERT_TRUE(Dump(*view, 0x100, "4", MemoryDisplayType::Word));
    const std::string before = Line(*view, 0);
    EditValue(*view, 0x100, "5555");
    ASSERT_EQ(messageBox.shown.size(), 1u);
    EXPECT_EQ(messageBox.shown[0].text, "Verify Error");
    EXPECT_FALSE(view->Editor()->isVisible());
    EXPECT_EQ(Line(*view, 0), before);
    EXPECT_FALSE(view->Model().IsChanged(0));
    EXPECT_EQ(TargetBytes(0x100, 2), (std::vector<uint8_t>{0xAB, 0xCD}));
}

TEST_P(MemoryViewSim, RefusedPagesShowTheMarkersOfEveryType)
{
    CUnmappedPagesRefused hook(*simulator);
    SetMemoryAccessHook(&hook);
    const uint32_t last = GetParam().ramEnd - 0x10;  // one line of RAM, then a refused page
    const char* const markers[kMemoryDisplayTypeCount] = {"FF",
                                                          "FFFF",
                                                          "FFFFFFFF",
                                                          "FFFFFFFFFFFFFFFF",
                                                          " 4.2949673e+09  ",
                                                          " 1.844674407370955e+19 ",
                                                          "-0.00003",
                                                          "-0.0000000005"};
    PutTargetBytes(last, std::vector<uint8_t>(16, 0));
    for (int type = 0; type < kMemoryDisplayTypeCount; ++type) {
        ASSERT_TRUE(Dump(*view, last, "20", static_cast<MemoryDisplayType>(type))) << type;
        const SMemoryTypeInfo& info = MemoryTypeInfo(type);
        std::string refused = QString::asprintf("%08X:", GetParam().ramEnd).toStdString();
        for (int i = 0; i < info.valuesPerLine; ++i)
            refused += std::string(" ") + markers[type];
        if (type == 0)
            refused += "  " + std::string(16, '.');
        EXPECT_EQ(Line(*view, 1), refused) << info.comboText;
        EXPECT_NE(Line(*view, 0), refused) << info.comboText;
    }
    EXPECT_TRUE(messageBox.shown.empty());
}

TEST_P(MemoryViewSim, SaveWithSwapEqualsSrecCatAndLoadRestores)
{
    if (!HaveTool("srec_cat"))
        TEVRIN_SKIP_WITHOUT("srec_cat (srecord) is needed as the oracle of Swap");
    std::vector<uint8_t> data(0x120);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7 + 3);
    PutTargetBytes(base, data);
    const std::string plain = TempPath("plain.bin");
    const std::string swapped = TempPath("swapped.bin");
    std::ofstream(plain, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));

    std::string chosen;
    SetMemoryFileChooser([&](bool, const std::string&) -> std::optional<std::string> { return chosen; });
    CMemorySaveDlg dialog;
    for (int sizeIndex : {1, 2, 3}) {
        const int width = 2 << (sizeIndex - 1);
        std::remove(swapped.c_str());
        const std::string command = "srec_cat '" + plain + "' -binary -byte-swap " + std::to_string(width) +
            " -o '" + swapped + ".expected' -binary";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;

        chosen = swapped;
        dialog.PrepareFor(EMemoryFileMode::Save);
        dialog.StartCombo()->setEditText(QString::asprintf("%X", base));
        dialog.EndCombo()->setEditText(QString::asprintf("%X", base + uint32_t(data.size()) - 1));
        dialog.SizeRadio(sizeIndex)->setChecked(true);
        dialog.SwapCheck()->setChecked(true);
        ASSERT_TRUE(dialog.CheckAndRun());
        dialog.SaveState();
        ASSERT_TRUE(GetLastMemoryJobResult().done);
        EXPECT_EQ(ReadBytes(swapped), ReadBytes(swapped + ".expected")) << width;

        // Cleared, then loaded back from the swapped file.
        PutTargetBytes(base, std::vector<uint8_t>(data.size(), 0));
        dialog.PrepareFor(EMemoryFileMode::Load);
        EXPECT_FALSE(dialog.SwapCheck()->isChecked());  // Load keeps its own Swap setting
        EXPECT_FALSE(dialog.EndCombo()->isEnabled());
        dialog.SwapCheck()->setChecked(true);
        ASSERT_TRUE(dialog.CheckAndRun());
        dialog.SaveState();
        ASSERT_TRUE(GetLastMemoryJobResult().done);
        EXPECT_EQ(TargetBytes(base, data.size()), data) << width;
        CMemorySaveDlg::State().loadSwap = false;
    }
    EXPECT_EQ(MemoryImagePath(), swapped);
    dialog.PrepareFor(EMemoryFileMode::Save);
    EXPECT_TRUE(dialog.SwapCheck()->isChecked());
    EXPECT_EQ(dialog.StartCombo()->currentText(), QString::asprintf("%08X", base));

    // Refusals keep the dialog open and transfer nothing.
    dialog.StartCombo()->setEditText("1001");
    dialog.SizeRadio(1)->setChecked(true);
    EXPECT_FALSE(dialog.CheckAndRun());
    EXPECT_EQ(messageBox.shown.back().text, "Illegal Address Value");
    dialog.SizeRadio(0)->setChecked(true);
    dialog.EndCombo()->setEditText("1000");
    EXPECT_FALSE(dialog.CheckAndRun());
    EXPECT_EQ(messageBox.shown.back().text, "Illegal Address Value");
    SetMemoryFileChooser([](bool, const std::string&) -> std::optional<std::string> { return std::nullopt; });
    dialog.EndCombo()->setEditText("1001");
    EXPECT_FALSE(dialog.CheckAndRun());  // the file dialog was cancelled
}

TEST_P(MemoryViewSim, FillAndSetChangeExactlyTheRange)
{
    const std::vector<uint8_t> background(0x40, 0x5A);
    PutTargetBytes(base, background);
    ASSERT_TRUE(Dump(*view, base, "40", MemoryDisplayType::Byte));

    CMemoryFillDlg dialog;
    dialog.FillRadio()->setChecked(true);
    dialog.StartCombo()->setEditText(QString::asprintf("%X", base + 4));
    dialog.EndCombo()->setEditText(QString::asprintf("%X", base + 0xC));
    dialog.ValueEdit()->setText("A1B2C3D4");
    dialog.HexCheck()->setChecked(true);
    dialog.SizeRadio(2)->setChecked(true);
    frame->paneMessages.clear();
    ASSERT_TRUE(dialog.CheckAndRun());
    dialog.SaveState();
    EXPECT_EQ(dialog.StartCombo()->currentText(), QString::asprintf("%08X", base + 4));
    {
        CMemoryFillDlg reopened;  // every opening shows the state of the last OK
        EXPECT_EQ(reopened.StartCombo()->currentText(), QString::asprintf("%08X", base + 4));
        EXPECT_EQ(reopened.EndCombo()->currentText(), QString::asprintf("%08X", base + 0xC));
        EXPECT_EQ(reopened.ValueEdit()->text(), "A1B2C3D4");
        EXPECT_TRUE(reopened.SizeRadio(2)->isChecked());
        EXPECT_TRUE(reopened.FillRadio()->isChecked());
        EXPECT_TRUE(reopened.HexCheck()->isChecked());
    }

    std::vector<uint8_t> expected = background;
    const uint8_t element[4] = {0xA1, 0xB2, 0xC3, 0xD4};
    for (uint32_t offset = 4; offset <= 0xC; offset += 4)
        for (int k = 0; k < 4; ++k)
            expected[offset + k] = GetParam().bigEndian ? element[k] : element[3 - k];
    EXPECT_EQ(TargetBytes(base, 0x40), expected);
    ASSERT_FALSE(frame->paneMessages.empty());
    EXPECT_EQ(frame->paneMessages.back().message, UWM_MEMORY_CHANGED);
    EXPECT_EQ(frame->paneMessages.back().wParam, 12u);
    EXPECT_EQ(static_cast<uint32_t>(frame->paneMessages.back().lParam), base + 4);
    // The pane re-read its range: the filled bytes are red, the rest is not.
    EXPECT_TRUE(view->Model().IsChanged(4));
    EXPECT_FALSE(view->Model().IsChanged(3));
    EXPECT_FALSE(view->Model().IsChanged(0x10));

    // Set: one 8-byte element.
    dialog.SetRadio()->setChecked(true);
    EXPECT_FALSE(dialog.EndCombo()->isVisibleTo(&dialog));
    dialog.StartCombo()->setEditText(QString::asprintf("%X", base + 0x20));
    dialog.ValueEdit()->setText("0102030405060708");
    dialog.SizeRadio(3)->setChecked(true);
    ASSERT_TRUE(dialog.CheckAndRun());
    const uint8_t quad[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int k = 0; k < 8; ++k)
        expected[0x20 + k] = GetParam().bigEndian ? quad[k] : quad[7 - k];
    EXPECT_EQ(TargetBytes(base, 0x40), expected);

    // A byte value too large for its size writes nothing.
    dialog.FillRadio()->setChecked(true);
    dialog.SizeRadio(0)->setChecked(true);
    dialog.ValueEdit()->setText("100");
    dialog.EndCombo()->setEditText(QString::asprintf("%X", base + 0x30));
    EXPECT_FALSE(dialog.CheckAndRun());
    EXPECT_EQ(messageBox.shown.back().text, "Illegal Value");
    EXPECT_EQ(TargetBytes(base, 0x40), expected);

    // end - start = 0x10000 runs as the worker's job, with the same exact range.
    const uint32_t big = base + 0x20000;
    PutTargetBytes(big - 4, std::vector<uint8_t>(0x10000 + 12, 0x5A));
    dialog.StartCombo()->setEditText(QString::asprintf("%X", big));
    dialog.EndCombo()->setEditText(QString::asprintf("%X", big + 0x10000));
    dialog.ValueEdit()->setText("EE");
    ASSERT_TRUE(dialog.CheckAndRun());
    ASSERT_TRUE(GetLastMemoryJobResult().done);
    const std::vector<uint8_t> filled = TargetBytes(big - 4, 0x10000 + 12);
    EXPECT_EQ(std::count(filled.begin(), filled.end(), 0xEE), 0x10001);
    EXPECT_EQ(filled[3], 0x5A);
    EXPECT_EQ(filled[4], 0xEE);
    EXPECT_EQ(filled[4 + 0x10000], 0xEE);
    EXPECT_EQ(filled[5 + 0x10000], 0x5A);
}

TEST_P(MemoryViewSim, BarRangeAndSessionValue)
{
    PutTargetBytes(base, std::vector<uint8_t>(0x100, 0x42));
    // Misaligned: the message, and the bar back to the shown range.
    ASSERT_TRUE(Dump(*view, base, "20", MemoryDisplayType::Byte));
    EXPECT_FALSE(Dump(*view, base + 2, "20", MemoryDisplayType::Long));
    EXPECT_EQ(messageBox.shown.back().text, "Illegal Address Value");
    EXPECT_EQ(view->Bar()->TypeCombo()->currentIndex(), 0);
    EXPECT_EQ(view->Bar()->AddressCombo()->currentText(), QString::asprintf("%08X", base));
    EXPECT_FALSE(Dump(*view, base, "xyz", MemoryDisplayType::Byte));
    EXPECT_EQ(messageBox.shown.back().text, "Illegal Value Expression");

    // A Bytes text of 20000 dumps 0x10000 bytes; the history holds what was dumped.
    ASSERT_TRUE(Dump(*view, base, "20000", MemoryDisplayType::Longlong));
    EXPECT_EQ(view->Model().ByteCount(), 0x10000u);
    EXPECT_EQ(view->Model().LineCount(), 4096);
    EXPECT_EQ(view->Bar()->BytesCombo()->currentText(), "10000");
    EXPECT_EQ(view->Bar()->BuildParam(), QString::asprintf("%08X,10000,3", base).toStdString());

    view->SetViewIndex(3);
    view->OnPaneMessage(SMessage{UWM_SESSION_SAVING, 0, 0, {}});
    EXPECT_EQ(GetProfile().GetString("MemoryParam0", "3"), view->Bar()->BuildParam());
    GetProfile().WriteString("MemoryParam0", "3", QString::asprintf("%08X,10,2", base + 0x10).toStdString());
    view->OnPaneMessage(SMessage{UWM_SESSION_LOADED, 0, 0, {}});
    EXPECT_EQ(view->Model().Address(), base + 0x10);
    EXPECT_EQ(view->Model().Type(), MemoryDisplayType::Long);
    EXPECT_EQ(view->Model().Text(),
              QString::asprintf("%08X: 42424242 42424242 42424242 42424242\n", base + 0x10).toStdString());

    // Running: the bar is disabled and shows the shown range; a stop re-reads it.
    view->Bar()->AddressCombo()->setEditText("1234");
    view->OnTargetRunning();
    EXPECT_FALSE(view->Bar()->DumpButton()->isEnabled());
    EXPECT_EQ(view->Bar()->AddressCombo()->currentText(), QString::asprintf("%08X", base + 0x10));
    PutTargetBytes(base + 0x14, {0});
    {
        // The worker waits on its stop report while the window enters the stopped state.
        CLinkGuard link(ELinkOnError::Release);
        view->Refresh(CPaneRefresh(ERefreshReason::Stopped));
    }
    EXPECT_TRUE(view->Bar()->DumpButton()->isEnabled());
    EXPECT_TRUE(view->Model().IsChanged(1));
    EXPECT_FALSE(view->Model().IsChanged(0));
}

// A hidden pane (closed, or behind another tab) still reads at the stop, but its bar's controls
// are changed only when it is shown again, in the state the target is in then.
// The Address field is read as hexadecimal: a name typed behind the address it holds, then Enter or
// Dump, is refused with the message (not dropped for want of room, which dumped the address the
// field held), the focus back in the field with its text selected, and the dump stays as it was.
TEST_P(MemoryViewSim, ANameInTheAddressFieldIsRefused)
{
    PutTargetBytes(base, std::vector<uint8_t>(0x10, 0x42));
    ASSERT_TRUE(Dump(*view, base, "10", MemoryDisplayType::Byte));
    const std::string shown = view->Model().Text();
    const QString held = QString::asprintf("%08X", base);
    view->activateWindow();
    QComboBox* combo = view->Bar()->AddressCombo();
    for (const char* name : {"main", "ticks", "_start"}) {
        for (bool enter : {true, false}) {
            SCOPED_TRACE(std::string(name) + (enter ? " Enter" : " Dump"));
            messageBox.shown.clear();
            combo->setEditText(held);
            combo->setFocus();
            QTest::keyClick(combo, Qt::Key_End);
            QTest::keyClicks(combo, name);
            EXPECT_EQ(combo->currentText(), held + name);
            if (enter)
                QTest::keyClick(combo, Qt::Key_Return);
            else
                view->Bar()->DumpButton()->click();
            ASSERT_EQ(messageBox.shown.size(), 1u);
            EXPECT_EQ(messageBox.shown[0].text, "Illegal Value Expression");
            EXPECT_EQ(view->Model().Address(), base);
            EXPECT_EQ(view->Model().Text(), shown);
            EXPECT_EQ(combo->lineEdit()->selectedText(), held + name);
        }
    }
}

TEST_P(MemoryViewSim, AHiddenPaneTakesTheBarStateWhenShown)
{
    ASSERT_TRUE(Dump(*view, base, "40", MemoryDisplayType::Byte));
    CMemoryBar* bar = view->Bar();
    view->hide();
    view->OnTargetRunning();
    EXPECT_TRUE(bar->DumpButton()->isEnabled());
    view->show();
    EXPECT_FALSE(bar->DumpButton()->isEnabled());
    EXPECT_FALSE(bar->AddressCombo()->isEnabled());
    view->hide();
    PutTargetBytes(base + 2, {0x5A});
    {
        CLinkGuard link(ELinkOnError::Release);
        view->Refresh(CPaneRefresh(ERefreshReason::Stopped));
    }
    EXPECT_TRUE(view->Model().IsChanged(2));
    EXPECT_FALSE(bar->DumpButton()->isEnabled());
    view->show();
    EXPECT_TRUE(bar->DumpButton()->isEnabled());
    EXPECT_TRUE(bar->TypeCombo()->isEnabled());
}

// Memory 2 to 8 are made when their docks first show: until then a stop reads nothing for them,
// and the pane made later shows the session's settings as they were when the session loaded, in
// the state the target is in then. The session's saving and an all-views font make one at once.
TEST_P(MemoryViewSim, APaneIsMadeWhenItsDockFirstShows)
{
    PutTargetBytes(base, std::vector<uint8_t>(0x40, 0x42));
    QMainWindow window;
    std::array<CMemoryPaneSlot*, 3> made{};
    for (size_t i = 0; i < made.size(); ++i) {
        auto* dock = new QDockWidget(QString("Memory %1").arg(i + 2), &window);
        window.addDockWidget(Qt::BottomDockWidgetArea, dock);
        dock->setFloating(true);
        dock->hide();
        made[i] = new CMemoryPaneSlot(static_cast<int>(i) + 1, dock, QSize(320, 120));
        EXPECT_EQ(dock->widget()->minimumSize(), QSize(320, 120));
    }
    window.show();
    const std::string loaded = QString::asprintf("%08X,10,2", base + 0x10).toStdString();
    for (int index : {1, 2})
        GetProfile().WriteString("MemoryParam0", std::to_string(index), loaded);
    for (CMemoryPaneSlot* slot : made) {
        slot->OnPaneMessage(SMessage{UWM_SET_CPU, 0, 0, {}});
        slot->OnPaneMessage(SMessage{UWM_LOAD_SETTINGS, 0, 0, {}});
        slot->OnPaneMessage(SMessage{UWM_SESSION_LOADED, 0, 0, {}});
    }
    // Another session's value in the profile by the time the pane shows.
    GetProfile().WriteString("MemoryParam0", "1", QString::asprintf("%08X,10,0", base).toStdString());

    // Running, then stopped: nothing is made or read for a hidden dock.
    for (CMemoryPaneSlot* slot : made)
        slot->OnTargetRunning();
    made[0]->Refresh(CPaneRefresh(ERefreshReason::Stopped));
    made[1]->Refresh(CPaneRefresh(ERefreshReason::Stopped));
    for (CMemoryPaneSlot* slot : made)
        EXPECT_EQ(slot->View(), nullptr);

    auto* dock = qobject_cast<QDockWidget*>(made[0]->parent());
    dock->show();
    CMemoryView* shown = made[0]->View();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(dock->widget(), shown);
    EXPECT_EQ(shown->ViewIndex(), 1);
    EXPECT_EQ(shown->Model().Address(), base + 0x10);
    EXPECT_EQ(shown->Model().Type(), MemoryDisplayType::Long);
    EXPECT_EQ(shown->Model().Text(),
              QString::asprintf("%08X: 42424242 42424242 42424242 42424242\n", base + 0x10).toStdString());
    EXPECT_TRUE(shown->Bar()->DumpButton()->isEnabled());
    // Made, it takes the stop itself.
    PutTargetBytes(base + 0x10, {0});
    {
        CLinkGuard link(ELinkOnError::Release);
        made[0]->Refresh(CPaneRefresh(ERefreshReason::Stopped));
    }
    EXPECT_TRUE(shown->Model().IsChanged(0));

    // The session saved while Memory 3 never showed: it writes what a made pane writes.
    made[1]->OnPaneMessage(SMessage{UWM_SESSION_SAVING, 0, 0, {}});
    ASSERT_NE(made[1]->View(), nullptr);
    EXPECT_EQ(GetProfile().GetString("MemoryParam0", "2"), made[1]->View()->Bar()->BuildParam());
    EXPECT_EQ(made[1]->View()->Model().Address(), base + 0x10);

    // Memory 4 shows while the target runs: its bar is disabled.
    made[2]->OnTargetRunning();
    qobject_cast<QDockWidget*>(made[2]->parent())->show();
    ASSERT_NE(made[2]->View(), nullptr);
    EXPECT_FALSE(made[2]->View()->Bar()->DumpButton()->isEnabled());
}

TEST_P(MemoryViewSim, AStopRepaintsTheBarOnceAndOnlyWhatChanged)
{
    ASSERT_TRUE(Dump(*view, base, "40", MemoryDisplayType::Byte));
    CMemoryBar* bar = view->Bar();
    const std::vector<QWidget*> controls = {bar->AddressCombo(), bar->SymbolButton(), bar->BytesCombo(),
                                            bar->TypeCombo(), bar->DumpButton()};
    QApplication::processEvents();
    CPaintCounter painted(controls);

    // Running then stopped within one turn of the event loop (a short step): the controls are
    // painted in the window's next pass, once each, and not while the pane handles the states.
    view->OnTargetRunning();
    for (QWidget* control : controls)
        EXPECT_FALSE(control->isEnabled());
    {
        CLinkGuard link(ELinkOnError::Release);
        view->Refresh(CPaneRefresh(ERefreshReason::Stopped));
    }
    EXPECT_EQ(painted.count, 0) << "painted at once instead of in the window's pass";
    for (QWidget* control : controls)
        EXPECT_TRUE(control->isEnabled());
    QApplication::processEvents();
    EXPECT_LE(painted.count, static_cast<int>(controls.size()));

    // Enabling what is enabled changes nothing and paints nothing.
    painted.count = 0;
    bar->EnableControls();
    QApplication::processEvents();
    EXPECT_EQ(painted.count, 0);
}

TEST_P(MemoryViewSim, DoubleClickRulerAndFont)
{
    PutTargetBytes(base, std::vector<uint8_t>(0x40, 0x31));
    view->OnPaneMessage(SMessage{UWM_LOAD_SETTINGS, 0, 0, {}});  // the stock fixed font
    ASSERT_TRUE(Dump(*view, base, "40", MemoryDisplayType::Byte));
    CMemoryDumpEdit* dump = view->DumpText();
    const auto pointAt = [&](int position) {
        QTextCursor cursor(dump->document());
        cursor.setPosition(position);
        return dump->cursorRect(cursor).center() + QPoint(1, 0);
    };
    const int line = view->Model().LineStart(1);
    QTest::mouseDClick(dump->viewport(), Qt::LeftButton, {}, pointAt(line + 10 + 3 * 3));
    EXPECT_EQ(dump->textCursor().selectionStart(), line + 19);
    EXPECT_EQ(dump->textCursor().selectionEnd(), line + 21);
    EXPECT_EQ(dump->textCursor().selectedText(), "31");
    for (int position : {line + 3, line + 12, line + kByteCharColumn + 2}) {  // address, blank, characters
        dump->setTextCursor(QTextCursor(dump->document()));
        QTest::mouseDClick(dump->viewport(), Qt::LeftButton, {}, pointAt(position));
        EXPECT_FALSE(dump->textCursor().hasSelection()) << position;
    }

    // The ruler follows the dump sideways and grows with the font.
    view->resize(200, 300);
    QApplication::processEvents();
    ASSERT_GT(dump->horizontalScrollBar()->maximum(), 40);
    dump->horizontalScrollBar()->setValue(40);
    EXPECT_EQ(view->Ruler()->Offset(), -40);
    EXPECT_EQ(view->Ruler()->Text().toStdString(), MemoryTypeInfo(MemoryDisplayType::Byte).ruler);
    SLogFont large = LogFontFromFont(dump->font());
    large.height = -30;
    ASSERT_TRUE(view->SetViewFont(large));
    EXPECT_EQ(view->Ruler()->height(), QFontMetrics(dump->font()).height() + 2);
    EXPECT_GT(view->Ruler()->height(), 30);
}

TEST_P(MemoryViewSim, AFailedReadIsReportedAndLeavesTheWorkerParkedUntilTheNextCommand)
{
    PutTargetBytes(base, std::vector<uint8_t>(0x10, 0x77));
    ASSERT_TRUE(Dump(*view, base, "10", MemoryDisplayType::Byte));
    const std::string before = view->Model().Text();
    simulator->InjectFault("85 close");
    EXPECT_FALSE(Dump(*view, base + 0x10, "10", MemoryDisplayType::Byte));
    // The link is not given back after a failed read: the worker stays parked until the next job.
    EXPECT_TRUE(IsWorkerParked());
    EXPECT_EQ(view->Model().Address(), base);
    EXPECT_EQ(view->Model().Text(), before);
    EXPECT_EQ(view->Bar()->AddressCombo()->currentText(), QString::asprintf("%08X", base));
}

INSTANTIATE_TEST_SUITE_P(
    ByteOrders, MemoryViewSim,
    ::testing::Values(SBoardCase{"sh4-big", "4Big", true, 0x0C000000, 0x0D000000},
                      SBoardCase{"sh4a-little", "4ALittle", false, 0x08000000, 0x0C000000}),
    [](const auto& info) { return std::string(info.param.bigEndian ? "Big" : "Little"); });

}  // namespace
