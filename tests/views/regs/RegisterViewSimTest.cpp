// The register pane against the simulated probe, for every sample CPU with a simulated board: each
// stop costs exactly one read-all request, and every row shows the value the simulated core holds;
// a register, a bit field and a 64-bit register edited in place send exactly the requests of the
// register model's own write (a bit field: the read of its register, then the merged write).

#include "RegisterPaneSim.h"

#include "execution/RunCommands.h"
#include "probe/TargetRegister.h"
#include "shell/controls/PaneFont.h"
#include "shell/controls/ValueEdit.h"
#include "support/PaneRelay.h"
#include "support/SimRegisterByName.h"
#include "views/regs/RegisterView.h"
#include "views/regs/core/RegisterItems.h"

#include <QAbstractItemDelegate>
#include <QFontDatabase>
#include <QHeaderView>
#include <QStyleOptionViewItem>
#include <QTest>

#include <cctype>
#include <functional>

using namespace execution_test;

namespace {

// A main window whose only pane is the register pane.
using CRegisterFrame = COnePaneFrame<CRegisterView>;

class RegisterViewSim : public CRegisterPaneSim<CRegisterView, CRegisterFrame> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenPaneLinked(320, 600));

        // A loop to run: "bra ." and its delay slot, at the start of the RAM.
        loop = GetParam().ram + 0x1000;
        const bool big = simulator->Board().bigEndian;
        const uint8_t code[] = {uint8_t(big ? 0xAF : 0xFE), uint8_t(big ? 0xFE : 0xAF),
                                uint8_t(big ? 0x00 : 0x09), uint8_t(big ? 0x09 : 0x00)};
        simulator->WithTarget([&](CSimTarget& target) { target.Memory().Load(loop, code, sizeof code); });
        WritePcAsAPane(loop);
    }

    CRegisterTreeCtrl& Tree() { return *view->Tree(); }

    // Every register row in tree order, with the value the simulated core holds.
    void ForEachRegisterRow(const std::function<void(CTreeListItem*, _CRegisterItem&, uint64_t)>& visit)
    {
        auto value = [&](const _CRegisterItem& data) {
            uint64_t result = 0;
            simulator->WithTarget([&](CSimTarget& target) {
                CShCpu& core = target.Core(0);
                const std::string name = data.GetText(0);
                if (name == "A0G" || name == "A1G") {
                    result = name == "A0G" ? core.Regs().a0g : core.Regs().a1g;
                    return;
                }
                if (!data.Is64()) {
                    result = SimRegister(core, name);
                    return;
                }
                const int n = std::stoi(name.substr(2));
                const std::string single = name[0] == 'D' ? "FR" : "XF";
                result = uint64_t(SimRegister(core, single + std::to_string(n))) << 32 |
                    SimRegister(core, single + std::to_string(n + 1));
            });
            return result;
        };
        for (int i = 0; i < Tree().TopLevelCount(); ++i) {
            CTreeListItem* row = Tree().TopLevelItem(i);
            _CRegisterItem* data = CRegisterTreeCtrl::RowData(row);
            if (!data->IsGroup()) {
                visit(row, *data, value(*data));
                continue;
            }
            for (int k = 0; k < row->ChildCount(); ++k)
                visit(row->Child(k), *CRegisterTreeCtrl::RowData(row->Child(k)),
                      value(*CRegisterTreeCtrl::RowData(row->Child(k))));
        }
    }

    CTreeListItem* Row(const std::string& name, CTreeListItem* parent = nullptr)
    {
        const int count = parent ? parent->ChildCount() : Tree().TopLevelCount();
        for (int i = 0; i < count; ++i) {
            CTreeListItem* item = parent ? parent->Child(i) : Tree().TopLevelItem(i);
            if (CRegisterTreeCtrl::RowData(item)->GetText(0) == name)
                return item;
        }
        return nullptr;
    }

    static std::string Hex(uint64_t value, int digits)
    {
        return QString::asprintf("%0*llX", digits, static_cast<unsigned long long>(value)).toStdString();
    }

    // The requests the probe carried out since the log was cleared.
    std::vector<SSimRequest> Requests()
    {
        CLinkGuard link(ELinkOnError::Release);
        QueryProbeStatus();
        link.Release();
        std::vector<SSimRequest> log = simulator->RequestLog();
        log.pop_back();  // the status query
        return log;
    }

    static size_t ReadAllCount(const std::vector<SSimRequest>& log)
    {
        return static_cast<size_t>(std::count_if(log.begin(), log.end(), [](const SSimRequest& r) {
            return r.opcode == 0xB1 || r.opcode == 0xB3;
        }));
    }

    // The requests up to the first read-all (the refresh that follows a write).
    static std::vector<std::vector<uint8_t>> BeforeReadAll(const std::vector<SSimRequest>& log)
    {
        std::vector<std::vector<uint8_t>> bytes;
        for (const SSimRequest& request : log) {
            if (request.opcode == 0xB1 || request.opcode == 0xB3)
                break;
            if (request.opcode == 0xFE)
                continue;  // status queries of the link hand-over
            bytes.push_back(request.bytes);
        }
        return bytes;
    }

    // Selects the row, clicks its value and types the text with Enter.
    void EditRow(CTreeListItem* item, const QString& text)
    {
        Tree().SelectItem(item);
        const QPoint point = Tree().CellRect(item, 1).center();
        QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, point);
        ASSERT_TRUE(Tree().ValueEditor()->isVisible());
        QTest::keyClicks(Tree().ValueEditor(), text);
        QTest::keyClick(Tree().ValueEditor(), Qt::Key_Return);
        EXPECT_FALSE(Tree().ValueEditor()->isVisible());
    }

    // One instruction step: the core runs and stops.
    void StepToStop()
    {
        const int before = panes->stops;
        StepIn();
        ASSERT_TRUE(ServeUntil(*frame, [&] { return !IsAnyCoreRunning() && panes->stops > before; }))
            << ::testing::PrintToString(frame->log);
    }

    uint32_t loop = 0;
};

TEST_P(RegisterViewSim, EachStopReadsAllRegistersOnceAndShowsTheCoresValues)
{
    ForEachRegisterRow(
        [&](CTreeListItem*, _CRegisterItem& data, uint64_t) { EXPECT_FALSE(data.IsChanged()); });
    const int32_t macl = FindRegister("MACL", 4);
    ASSERT_GE(macl, 0);
    for (uint32_t round = 1; round <= 2; ++round) {
        SCOPED_TRACE("stop " + std::to_string(round));
        // Between the stops the core's MACL and, with an FPU, FR3 change.
        simulator->WithTarget([&](CSimTarget& target) {
            target.Core(0).Regs().macl = 0x1000 * round + 0x55;
            if (simulator->Board().fpu)
                SimRegister(target.Core(0), "FR3") = 0x3F800000 + round;
        });
        simulator->ClearRequestLog();
        StepToStop();
        const std::vector<SSimRequest> log = Requests();
        EXPECT_EQ(ReadAllCount(log), 1u);
        ForEachRegisterRow([&](CTreeListItem* row, _CRegisterItem& data, uint64_t value) {
            const int digits = data.Is64() ? 16 : (data.Flags() & REGISTER_ITEM_8BIT) ? 2 : 8;
            const uint64_t shown = (data.Flags() & REGISTER_ITEM_8BIT) ? (value & 0xFF) : value;
            EXPECT_EQ(data.GetText(1), Hex(shown, digits)) << data.GetText(0);
            const std::string name = data.GetText(0);
            if (name == "MACL" || name == "FR3" || name == "DR2") {
                EXPECT_TRUE(data.IsChanged()) << name;
            }
            for (int k = 0; k < row->ChildCount(); ++k) {
                _CRegisterItem& field = *CRegisterTreeCtrl::RowData(row->Child(k));
                const uint32_t bits = (static_cast<uint32_t>(value) & field.Mask()) >> field.Position();
                EXPECT_EQ(field.GetText(1), Hex(bits, static_cast<int>((field.Width() + 3) / 4)))
                    << field.GetText(0);
            }
        });
    }
    // A refresh while the core runs reads nothing; a refresh when stopped reads once.
    simulator->ClearRequestLog();
    RelayToPane(view.get(), SMessage{UWM_TARGET_REFRESH, 0, 0, {}});
    EXPECT_EQ(ReadAllCount(Requests()), 1u);
}

TEST_P(RegisterViewSim, EditsWriteExactlyTheRegisterModelsRequests)
{
    // A 32-bit register.
    const uint32_t gbr = static_cast<uint32_t>(FindRegister("GBR", 3));
    simulator->ClearRequestLog();
    EditRow(Row("GBR"), "CAFEF00D");
    EXPECT_TRUE(messageBox.shown.empty());
    std::vector<SSimRequest> log = Requests();
    const auto edited = BeforeReadAll(log);
    EXPECT_EQ(ReadAllCount(log), 1u);  // the pane read the registers again
    EXPECT_EQ(CRegisterTreeCtrl::RowData(Row("GBR"))->GetText(1), "CAFEF00D");
    EXPECT_TRUE(CRegisterTreeCtrl::RowData(Row("GBR"))->IsChanged());
    simulator->ClearRequestLog();
    {
        CLinkGuard link(ELinkOnError::Release);
        WriteRegister(gbr, 0xCAFEF00D);
    }
    EXPECT_EQ(edited, BeforeReadAll(Requests()));
    simulator->WithTarget([&](CSimTarget& target) { EXPECT_EQ(target.Core(0).Regs().gbr, 0xCAFEF00Du); });

    // IMASK of SR: the register is read, then written with only the field's bits changed.
    CTreeListItem* sr = Row("SR");
    ASSERT_NE(sr, nullptr);
    CTreeListItem* imask = Row("IMASK", sr);
    ASSERT_NE(imask, nullptr);
    const uint32_t srIndex = static_cast<uint32_t>(FindRegister("SR", 2));
    uint32_t before = 0;
    simulator->WithTarget([&](CSimTarget& target) { before = target.Core(0).Regs().sr; });
    const uint32_t newMask = ((before >> 4) & 0xF) == 0xA ? 0x5 : 0xA;
    simulator->ClearRequestLog();
    EditRow(imask, QString::asprintf("%X", newMask));
    EXPECT_TRUE(messageBox.shown.empty());
    const auto fieldEdit = BeforeReadAll(Requests());
    const uint32_t expected = (before & ~0xF0u) | newMask << 4;
    simulator->WithTarget([&](CSimTarget& target) { EXPECT_EQ(target.Core(0).Regs().sr, expected); });
    EXPECT_EQ(CRegisterTreeCtrl::RowData(imask)->GetText(1), Hex(newMask, 1));
    EXPECT_TRUE(CRegisterTreeCtrl::RowData(imask)->IsChanged());
    simulator->WithTarget([&](CSimTarget& target) { target.Core(0).Regs().sr = before; });
    simulator->ClearRequestLog();
    {
        CLinkGuard link(ELinkOnError::Release);
        EXPECT_EQ(ReadRegister(srIndex), before);
        WriteRegister(srIndex, expected);
    }
    EXPECT_EQ(fieldEdit, BeforeReadAll(Requests()));

    // A 64-bit register, when the CPU has them.
    CTreeListItem* group = Row("DRn");
    if (!group)
        return;
    CTreeListItem* dr2 = Row("DR2", group);
    ASSERT_NE(dr2, nullptr);
    simulator->ClearRequestLog();
    EditRow(dr2, "400921FB54442D18");
    const auto wideEdit = BeforeReadAll(Requests());
    EXPECT_EQ(CRegisterTreeCtrl::RowData(dr2)->GetText(1), "400921FB54442D18");
    simulator->WithTarget([&](CSimTarget& target) {
        EXPECT_EQ(SimRegister(target.Core(0), "FR2"), 0x400921FBu);
        EXPECT_EQ(SimRegister(target.Core(0), "FR3"), 0x54442D18u);
    });
    simulator->ClearRequestLog();
    {
        CLinkGuard link(ELinkOnError::Release);
        WriteRegister64(static_cast<uint32_t>(FindRegister64("DR2", 3)), 0x54442D18, 0x400921FB);
    }
    EXPECT_EQ(wideEdit, BeforeReadAll(Requests()));
}

TEST_P(RegisterViewSim, GroupsAreNotEditedAndTheEditorClosesWhenTheCoreRuns)
{
    if (CTreeListItem* group = Row("FRn")) {
        EXPECT_FALSE(Tree().BeginEditItem(group));
    }
    // A click on the value of a row that is not selected only selects it.
    CTreeListItem* gbr = Row("GBR");
    Tree().SelectItem(Row("PC"));
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, Tree().CellRect(gbr, 1).center());
    EXPECT_EQ(Tree().SelectedItem(), gbr);
    EXPECT_FALSE(Tree().ValueEditor()->isVisible());
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, Tree().CellRect(gbr, 1).center());
    EXPECT_TRUE(Tree().ValueEditor()->isVisible());
    // The whole value selected: what is typed replaces it.
    EXPECT_EQ(Tree().ValueEditor()->selectedText(), Tree().ValueEditor()->text());
    view->OnTargetRunning();
    EXPECT_FALSE(Tree().ValueEditor()->isVisible());
}

// At every size the font dialog offers for each fixed-pitch family (View > All View Font or the
// pane's Font...), the column titles and every register's name and value, the bit fields and the
// folders' registers among them, are shown whole.
TEST_P(RegisterViewSim, ColumnsFitTheirTextsAtEveryFontSize)
{
    Tree().expandAll();
    int fonts = 0;
    for (const QString& family : QFontDatabase::families()) {
        if (!QFontDatabase::isFixedPitch(family))
            continue;
        const QList<int> sizes = QFontDatabase::isSmoothlyScalable(family)
            ? QFontDatabase::standardSizes()
            : QFontDatabase::pointSizes(family);
        for (const int size : sizes) {
            SCOPED_TRACE(family.toStdString() + " " + std::to_string(size));
            ++fonts;
            view->SetViewFont(LogFontFromFont(QFont(family, size)));
            RelayToPane(view.get(), SMessage{UWM_TARGET_REFRESH, 0, 0, {}});
            const QHeaderView* header = Tree().header();
            for (int column = 0; column < 2; ++column)
                EXPECT_LE(header->sectionSizeHint(column), header->sectionSize(column)) << "title " << column;
            QStyleOptionViewItem option;
            option.initFrom(&Tree());
            option.font = Tree().font();
            bool whole = true;
            const auto check = [&](const auto& self, const QModelIndex& parent) -> void {
                const QAbstractItemModel* model = Tree().model();
                for (int row = 0; row < model->rowCount(parent) && whole; ++row) {
                    const QModelIndex label = model->index(row, 0, parent);
                    const QModelIndex value = model->index(row, 1, parent);
                    const int labelNeeds = Tree().itemDelegate()->sizeHint(option, label).width();
                    const int valueNeeds = Tree().itemDelegate()->sizeHint(option, value).width();
                    EXPECT_LE(labelNeeds, Tree().visualRect(label).width())
                        << label.data().toString().toStdString();
                    // The value's text keeps 4 pixels clear on the left and 1 on the right.
                    EXPECT_LE(valueNeeds + 5, Tree().visualRect(value).width())
                        << label.data().toString().toStdString() << " "
                        << value.data().toString().toStdString();
                    whole = labelNeeds <= Tree().visualRect(label).width() &&
                        valueNeeds + 5 <= Tree().visualRect(value).width();
                    self(self, label);
                }
            };
            check(check, QModelIndex());
        }
    }
    EXPECT_GT(fonts, 0) << "no fixed-pitch font installed";
}

INSTANTIATE_TEST_SUITE_P(SampleCpus, RegisterViewSim, ::testing::ValuesIn(kSampleBoards),
                         [](const auto& info) { return std::string(info.param.cpu); });

}  // namespace
