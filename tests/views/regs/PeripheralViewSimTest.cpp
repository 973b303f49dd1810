// The peripheral pane against the simulated probe, for every sample CPU: its peripheral file is
// shown, the board's free-running timer counter shows a new value after each run once it is read
// active and is not read while it is not, a click on the icon reads an inactive register at once,
// and edits of registers and bit fields send exactly the requests of the memory writes they stand
// for (with read-back and a fresh read for an active register, a plain write for an inactive one).

#include "RegisterPaneSim.h"

#include "execution/RunCommands.h"
#include "probe/MemoryPages.h"
#include "probe/TargetMemory.h"
#include "probe/TargetRegister.h"
#include "shell/controls/ValueEdit.h"
#include "support/PaneRelay.h"
#include "views/regs/PeripheralView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <map>

using namespace execution_test;

namespace {

// A main window whose only pane is the peripheral pane. It also serves the run notices of the
// dual-core run loop, as the main window does.
class CPeripheralFrame : public COnePaneFrame<CPeripheralView> {
public:
    explicit CPeripheralFrame(int cpu) : COnePaneFrame(cpu)
    {
        GetMessageQueue()->SetHandler([this](const SMessage& message) -> intptr_t {
            switch (message.message) {
            case UWM_CPU0_RUNNING: return OnCpu0Running();
            case UWM_CPU1_RUNNING: return OnCpu1Running();
            case UWM_CPUS_RUNNING: return OnAllCpusRunning();
            case UWM_CPU0_STOPPED: return OnCpu0Stopped();
            case UWM_CPU1_STOPPED: return OnCpu1Stopped();
            case UWM_CPUS_STOPPED: return OnAllCpusStopped();
            default: return Handle(message);
            }
        });
    }
};

class PeripheralViewSim : public CRegisterPaneSim<CPeripheralView, CPeripheralFrame> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenPaneLinked(420, 700));
        EXPECT_TRUE(messageBox.shown.empty());

        ASSERT_FALSE(simulator->Board().timers.empty());
        timer = simulator->Board().timers[0];
        // A counted loop that ends on "bra .": mov #100,r0 / dt r0 / bf back to dt / bra . / nop.
        start = GetParam().ram + 0x1000;
        end = start + 6;
        simulator->WithTarget([&](CSimTarget& target) {
            const uint16_t code[] = {0xE064, 0x4010, 0x8BFD, 0xAFFE, 0x0009};
            for (size_t i = 0; i < std::size(code); ++i)
                target.Memory().WriteValue(start + 2 * static_cast<uint32_t>(i), 2, code[i]);
        });
    }

    CPeripheralTreeCtrl& Tree() { return *view->Tree(); }
    static _CPeripheralItem* Data(CTreeListItem* item) { return CPeripheralTreeCtrl::RowData(item); }

    // The register row at an address, and the field of a register row that covers a mask.
    CTreeListItem* RegisterAt(uint32_t address)
    {
        for (int m = 0; m < Tree().TopLevelCount(); ++m) {
            CTreeListItem* module = Tree().TopLevelItem(m);
            for (int r = 0; r < module->ChildCount(); ++r)
                if (Data(module->Child(r))->Address() == address)
                    return module->Child(r);
        }
        ADD_FAILURE() << "no register at " << std::hex << address;
        return nullptr;
    }
    static CTreeListItem* FieldOf(CTreeListItem* reg, uint32_t mask)
    {
        for (int f = 0; reg && f < reg->ChildCount(); ++f)
            if (Data(reg->Child(f))->Mask() == mask)
                return reg->Child(f);
        ADD_FAILURE() << "no field of mask " << std::hex << mask;
        return nullptr;
    }

    uint32_t SimValue(uint32_t address, unsigned size)
    {
        uint32_t value = 0;
        simulator->WithTarget([&](CSimTarget& target) { value = target.Memory().ReadValue(address, size); });
        return value;
    }
    static std::string Hex(uint32_t value, unsigned size)
    {
        return QString::asprintf("%0*X", static_cast<int>(2 * size), value).toStdString();
    }

    // The requests the probe carried out since the log was cleared, without the status queries of
    // the link hand-over and the core selections with which a write notice on a dual-core CPU
    // reaches the other core's window.
    std::vector<SSimRequest> Requests()
    {
        CLinkGuard link(ELinkOnError::Release);
        QueryProbeStatus();
        link.Release();
        std::vector<SSimRequest> log;
        for (const SSimRequest& request : simulator->RequestLog())
            if (request.opcode != 0xFE && request.opcode != 0x50 && request.opcode != 0x51)
                log.push_back(request);
        return log;
    }
    static std::vector<std::vector<uint8_t>> Bytes(const std::vector<SSimRequest>& log)
    {
        std::vector<std::vector<uint8_t>> bytes;
        for (const SSimRequest& request : log)
            bytes.push_back(request.bytes);
        return bytes;
    }
    static size_t ReadsOf(const std::vector<SSimRequest>& log, uint32_t address)
    {
        return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const SSimRequest& r) {
            return r.name.rfind("read", 0) == 0 && r.Field("address", ~address) == address;
        }));
    }
    // The requests of a direct use of the memory primitives, for comparison.
    template <class Access> std::vector<std::vector<uint8_t>> RequestsOf(Access access)
    {
        simulator->ClearRequestLog();
        CLinkGuard link(ELinkOnError::Release);
        access();
        link.Release();
        return Bytes(Requests());
    }

    // Selects the row, clicks its value and types the text with Enter.
    void EditRow(CTreeListItem* item, const QString& text, bool taken = true)
    {
        Tree().SelectItem(item);
        QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, Tree().CellRect(item, 1).center());
        ASSERT_TRUE(Tree().ValueEditor()->isVisible());
        // The whole value is selected: typing replaces it.
        QTest::keyClicks(Tree().ValueEditor(), text);
        QTest::keyClick(Tree().ValueEditor(), Qt::Key_Return);
        EXPECT_EQ(Tree().ValueEditor()->isVisible(), !taken);
    }

    void ClickIcon(CTreeListItem* item)
    {
        QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, Tree().IconRect(item).center());
    }

    // One run of the counted loop up to its end.
    void RunLoop()
    {
        WritePcAsAPane(start);
        const int before = panes->stops;
        RunToAddress(end);
        ASSERT_TRUE(ServeUntil(*frame, [&] { return !IsAnyCoreRunning() && panes->stops > before; }))
            << ::testing::PrintToString(frame->log);
        simulator->WithTarget([&](CSimTarget& target) { EXPECT_EQ(target.Core(0).Regs().pc, end); });
    }

    // Opens the pane's menu on the row as a right click does; the entries with their enable
    // states, and the one named `choose` triggered while the menu is open.
    std::map<std::string, bool> Menu(CTreeListItem* item, const std::string& choose = {},
                                     std::map<std::string, bool>* checked = nullptr)
    {
        Tree().SelectItem(item);
        const std::map<std::string, bool> entries =
            ContextMenuEntries(Tree().viewport(), Tree().CellRect(item, 0).center(), choose, checked);
        EXPECT_FALSE(entries.empty()) << "no menu";
        return entries;
    }

    SSimTimer timer;
    uint32_t start = 0;
    uint32_t end = 0;
};

TEST_P(PeripheralViewSim, TheTimerCounterShowsANewValueAfterEachRunAndIsReadOnlyWhenActive)
{
    CTreeListItem* counter = RegisterAt(timer.counter);
    CTreeListItem* startRegister = RegisterAt(timer.start);
    CTreeListItem* startField = FieldOf(startRegister, timer.startMask);
    ASSERT_TRUE(counter && startField);
    CTreeListItem* module = counter->Parent();
    EXPECT_FALSE(Data(module)->IsActive());

    // Starting the channel: the start register is not active, so its field goes into the value
    // last shown (0) and is written without a read before or after.
    simulator->ClearRequestLog();
    EditRow(startField, "1");
    EXPECT_TRUE(messageBox.shown.empty());
    const auto started = Bytes(Requests());
    EXPECT_EQ(SimValue(timer.start, timer.startSize), timer.startMask);
    EXPECT_EQ(Data(startRegister)->GetText(1), Hex(timer.startMask, timer.startSize));
    EXPECT_EQ(started, RequestsOf([&] {
                  if (timer.startSize == 1)
                      WriteMemoryByteAndFlush(timer.start, static_cast<uint8_t>(timer.startMask));
                  else
                      WriteMemoryWordAndFlush(timer.start, static_cast<uint16_t>(timer.startMask));
              }));

    // An inactive counter is not read after a stop.
    simulator->ClearRequestLog();
    RunLoop();
    EXPECT_EQ(ReadsOf(Requests(), timer.counter), 0u);
    EXPECT_EQ(Data(counter)->GetText(1), std::string(2 * timer.counterSize, '0'));

    // A click on its icon while the core is halted reads it at once and makes the module active.
    simulator->ClearRequestLog();
    ClickIcon(counter);
    EXPECT_TRUE(Data(counter)->IsActive());
    EXPECT_TRUE(Data(module)->IsActive());
    EXPECT_EQ(ReadsOf(Requests(), timer.counter), 1u);
    std::string shown = Data(counter)->GetText(1);
    EXPECT_EQ(shown, Hex(SimValue(timer.counter, timer.counterSize), timer.counterSize));

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        simulator->ClearRequestLog();
        RunLoop();
        const std::vector<SSimRequest> log = Requests();
        EXPECT_EQ(ReadsOf(log, timer.counter), 1u);
        EXPECT_EQ(ReadsOf(log, timer.start), 0u);  // not active
        const std::string now = Data(counter)->GetText(1);
        EXPECT_NE(now, shown);
        EXPECT_EQ(now, Hex(SimValue(timer.counter, timer.counterSize), timer.counterSize));
        EXPECT_TRUE(Data(counter)->IsChanged());
        shown = now;
    }

    // A second click makes it inactive, and the module with it; the next stop reads nothing.
    ClickIcon(counter);
    EXPECT_FALSE(Data(counter)->IsActive());
    EXPECT_FALSE(Data(module)->IsActive());
    simulator->ClearRequestLog();
    RunLoop();
    EXPECT_EQ(ReadsOf(Requests(), timer.counter), 0u);
    EXPECT_EQ(Data(counter)->GetText(1), shown);
}

TEST_P(PeripheralViewSim, EditsWriteExactlyTheRequestsOfTheirMemoryWrites)
{
    const unsigned size = timer.counterSize;
    auto verifyWrite = [&](uint32_t address, unsigned bytes, uint32_t value) {
        if (bytes == 4)
            WriteVerifyLong(address, value);
        else if (bytes == 2)
            WriteVerifyWord(address, static_cast<uint16_t>(value));
        else
            WriteVerifyByte(address, static_cast<uint8_t>(value));
    };
    auto read = [&](uint32_t address, unsigned bytes) {
        if (bytes == 4)
            ReadMemoryLong(address);
        else if (bytes == 2)
            ReadMemoryWord(address);
        else
            ReadMemoryByte(address);
    };

    // An active register: written with read-back, then read again by the refresh the write
    // notice brings.
    CTreeListItem* counter = RegisterAt(timer.counter);
    CPeripheralItems::ReadActivate(Data(counter), true);
    simulator->ClearRequestLog();
    EditRow(counter, "1234");
    EXPECT_TRUE(messageBox.shown.empty());
    auto edited = Bytes(Requests());
    EXPECT_EQ(SimValue(timer.counter, size), 0x1234u);
    EXPECT_EQ(Data(counter)->GetText(1), Hex(0x1234, size));
    EXPECT_EQ(edited, RequestsOf([&] {
                  verifyWrite(timer.counter, size, 0x1234);
                  read(timer.counter, size);
              }));

    // An inactive register: one plain write, nothing read.
    CTreeListItem* constant = RegisterAt(timer.constant);
    simulator->ClearRequestLog();
    EditRow(constant, "BEEF");
    edited = Bytes(Requests());
    EXPECT_EQ(SimValue(timer.constant, size), 0xBEEFu);
    EXPECT_EQ(Data(constant)->GetText(1), Hex(0xBEEF, size));
    EXPECT_TRUE(Data(constant)->IsChanged());
    EXPECT_EQ(edited, RequestsOf([&] {
                  if (size == 4)
                      WriteMemoryLongAndFlush(timer.constant, 0xBEEF);
                  else
                      WriteMemoryWordAndFlush(timer.constant, 0xBEEF);
              }));

    // A bit field of an active register: the register is read, the field merged into it, the
    // result written with read-back and read again by the refresh.
    CTreeListItem* control = RegisterAt(timer.control);
    CTreeListItem* flag = FieldOf(control, timer.flagMask);
    ASSERT_NE(flag, nullptr);
    simulator->WithTarget(
        [&](CSimTarget& target) { target.Memory().WriteValue(timer.control, timer.controlSize, 0x0002); });
    CPeripheralItems::ReadActivate(Data(counter), false);  // the refresh reads every active register
    CPeripheralItems::ReadActivate(Data(control), true);
    simulator->ClearRequestLog();
    EditRow(flag, "1");
    edited = Bytes(Requests());
    const uint32_t merged = 0x0002 | timer.flagMask;
    EXPECT_EQ(SimValue(timer.control, timer.controlSize), merged);
    EXPECT_EQ(Data(flag)->GetText(1), "1");
    EXPECT_EQ(Data(control)->GetText(1), Hex(merged, timer.controlSize));
    simulator->WithTarget(
        [&](CSimTarget& target) { target.Memory().WriteValue(timer.control, timer.controlSize, 0x0002); });
    EXPECT_EQ(edited, RequestsOf([&] {
                  read(timer.control, timer.controlSize);
                  verifyWrite(timer.control, timer.controlSize, merged);
                  read(timer.control, timer.controlSize);
              }));

    // A value wider than its field is refused with "Illegal Value" and writes nothing; the
    // editor stays open.
    simulator->ClearRequestLog();
    EditRow(flag, "2", false);
    ASSERT_EQ(messageBox.shown.size(), 1u);
    EXPECT_EQ(messageBox.shown[0].text, "Illegal Value");
    EXPECT_TRUE(Requests().empty());
    Tree().EndItemEdit();
}

// The read commands of the pane's menu: their enable rules while halted (a register, a module, a
// bit field) and while running, and what each reads from the target.
TEST_P(PeripheralViewSim, ReadCommandsOfTheMenuReadWhatTheySay)
{
    CTreeListItem* counter = RegisterAt(timer.counter);
    CTreeListItem* startRegister = RegisterAt(timer.start);
    CTreeListItem* startField = FieldOf(startRegister, timer.startMask);
    ASSERT_TRUE(counter && startField);
    CTreeListItem* module = counter->Parent();
    const std::vector<std::string> reads = {"Read Immdiate", "Read Immdiate All", "Read Activate All",
                                            "Read Inactiatve All"};
    for (CTreeListItem* row : {counter, module}) {
        const auto entries = Menu(row);
        for (const std::string& name : reads)
            EXPECT_TRUE(entries.at(name)) << name;
    }
    {
        const auto entries = Menu(startField);
        EXPECT_FALSE(entries.at("Read Immdiate"));
        EXPECT_TRUE(entries.at("Read Immdiate All"));
    }

    // "Read Immdiate" reads the one register now and leaves it inactive.
    const auto poke = [&](uint32_t address, unsigned size, uint32_t value) {
        simulator->WithTarget([&](CSimTarget& target) { target.Memory().WriteValue(address, size, value); });
    };
    const uint32_t counterValue = timer.counterSize == 4 ? 0x12345678u : 0x1234u;
    poke(timer.counter, timer.counterSize, counterValue);
    simulator->ClearRequestLog();
    Menu(counter, "Read Immdiate");
    EXPECT_EQ(ReadsOf(Requests(), timer.counter), 1u);
    EXPECT_EQ(Data(counter)->GetText(1), Hex(counterValue, timer.counterSize));
    EXPECT_FALSE(Data(counter)->IsActive());

    // "Read Immdiate All" reads every register, the inactive ones too.
    poke(timer.counter, timer.counterSize, counterValue + 1);
    poke(timer.start, timer.startSize, timer.startMask);
    simulator->ClearRequestLog();
    Menu(counter, "Read Immdiate All");
    const std::vector<SSimRequest> all = Requests();
    EXPECT_EQ(ReadsOf(all, timer.counter), 1u);
    EXPECT_EQ(ReadsOf(all, timer.start), 1u);
    EXPECT_EQ(Data(counter)->GetText(1), Hex(counterValue + 1, timer.counterSize));
    EXPECT_EQ(Data(startRegister)->GetText(1), Hex(timer.startMask, timer.startSize));
    poke(timer.start, timer.startSize, 0);

    // "Read Activate All": every register is read after the next stop; "Read Inactiatve All": none.
    Menu(counter, "Read Activate All");
    EXPECT_TRUE(Data(counter)->IsActive() && Data(startRegister)->IsActive() && Data(module)->IsActive());
    simulator->ClearRequestLog();
    RunLoop();
    EXPECT_EQ(ReadsOf(Requests(), timer.counter), 1u);
    Menu(counter, "Read Inactiatve All");
    EXPECT_FALSE(Data(counter)->IsActive() || Data(startRegister)->IsActive() || Data(module)->IsActive());
    simulator->ClearRequestLog();
    RunLoop();
    EXPECT_EQ(ReadsOf(Requests(), timer.counter), 0u);

    // While the core runs nothing reads at once; the marks can still be set.
    WritePcAsAPane(end);
    RunTarget();
    ASSERT_TRUE(ServeUntil(*frame, [] { return IsAnyCoreRunning() && !IsCurrentCoreHalted(); }));
    {
        const auto entries = Menu(counter);
        EXPECT_FALSE(entries.at("Read Immdiate"));
        EXPECT_FALSE(entries.at("Read Immdiate All"));
        EXPECT_TRUE(entries.at("Read Activate All"));
        EXPECT_TRUE(entries.at("Read Inactiatve All"));
    }
    const int before = panes->stops;
    BreakTarget();
    ASSERT_TRUE(ServeUntil(*frame, [&] { return !IsAnyCoreRunning() && panes->stops > before; }));
}

// The commands of the menu that act on one row: "Modify", "Read Activate", "Read Inactivate" and
// "Read Immdiate", with their enable rules (halted; a module or register, "Modify" a register or
// field) and the radio mark of the row's state, what each marks (a register's module follows its
// registers, a module marks all of them) and what "Read Immdiate" of a module reads.
TEST_P(PeripheralViewSim, RowCommandsOfTheMenuActOnTheRowAndItsModule)
{
    CTreeListItem* counter = RegisterAt(timer.counter);
    CTreeListItem* constant = RegisterAt(timer.constant);
    CTreeListItem* startField = FieldOf(RegisterAt(timer.start), timer.startMask);
    ASSERT_TRUE(counter && constant && startField);
    CTreeListItem* module = counter->Parent();
    ASSERT_EQ(constant->Parent(), module);
    const std::vector<std::string> rowReads = {"Read Activate", "Read Inactivate", "Read Immdiate"};

    // Enable rules and the mark while halted.
    struct SRow {
        CTreeListItem* row;
        bool modify, reads;
    };
    for (const SRow& r :
         {SRow{module, false, true}, SRow{counter, true, true}, SRow{startField, true, false}}) {
        SCOPED_TRACE(Data(r.row)->GetText(0));
        std::map<std::string, bool> checked;
        const auto entries = Menu(r.row, {}, &checked);
        EXPECT_EQ(entries.at("Modify"), r.modify);
        for (const std::string& name : rowReads)
            EXPECT_EQ(entries.at(name), r.reads) << name;
        EXPECT_FALSE(checked.at("Read Activate"));
        EXPECT_TRUE(checked.at("Read Inactivate"));
    }

    // "Read Activate" on a register marks it and its module, not its neighbours, and reads
    // nothing now; the mark moves to "Read Activate".
    simulator->ClearRequestLog();
    Menu(counter, "Read Activate");
    EXPECT_TRUE(Data(counter)->IsActive());
    EXPECT_TRUE(Data(module)->IsActive());
    EXPECT_FALSE(Data(constant)->IsActive());
    EXPECT_TRUE(Requests().empty());
    {
        std::map<std::string, bool> checked;
        Menu(counter, {}, &checked);
        EXPECT_TRUE(checked.at("Read Activate"));
        EXPECT_FALSE(checked.at("Read Inactivate"));
    }
    // The next stop reads it, and only it of its module.
    simulator->ClearRequestLog();
    RunLoop();
    {
        const std::vector<SSimRequest> log = Requests();
        EXPECT_EQ(ReadsOf(log, timer.counter), 1u);
        EXPECT_EQ(ReadsOf(log, timer.constant), 0u);
    }

    // "Read Activate" on the module marks every register of it; "Read Inactivate" on one register
    // keeps the module marked while another is; on the last one the module goes too.
    Menu(module, "Read Activate");
    for (int r = 0; r < module->ChildCount(); ++r)
        EXPECT_TRUE(Data(module->Child(r))->IsActive()) << Data(module->Child(r))->GetText(0);
    Menu(module, "Read Inactivate");
    for (int r = 0; r < module->ChildCount(); ++r)
        EXPECT_FALSE(Data(module->Child(r))->IsActive()) << Data(module->Child(r))->GetText(0);
    EXPECT_FALSE(Data(module)->IsActive());
    Menu(counter, "Read Activate");
    Menu(constant, "Read Activate");
    Menu(counter, "Read Inactivate");
    EXPECT_TRUE(Data(module)->IsActive());
    Menu(constant, "Read Inactivate");
    EXPECT_FALSE(Data(module)->IsActive());

    // "Read Immdiate" on the module reads each of its registers once, now, and marks nothing.
    const uint32_t constantValue = timer.counterSize == 4 ? 0x0BADF00Du : 0x0BADu;
    simulator->WithTarget([&](CSimTarget& target) {
        target.Memory().WriteValue(timer.constant, timer.counterSize, constantValue);
    });
    simulator->ClearRequestLog();
    Menu(module, "Read Immdiate");
    const std::vector<SSimRequest> log = Requests();
    for (int r = 0; r < module->ChildCount(); ++r)
        EXPECT_EQ(ReadsOf(log, Data(module->Child(r))->Address()), 1u) << Data(module->Child(r))->GetText(0);
    size_t reads = 0;
    for (const SSimRequest& request : log)
        reads += request.name.rfind("read", 0) == 0;
    EXPECT_EQ(reads, static_cast<size_t>(module->ChildCount()));
    EXPECT_EQ(Data(constant)->GetText(1), Hex(constantValue, timer.counterSize));
    EXPECT_FALSE(Data(module)->IsActive() || Data(constant)->IsActive());

    // While the core runs: no row command, no mark.
    WritePcAsAPane(end);
    RunTarget();
    ASSERT_TRUE(ServeUntil(*frame, [] { return IsAnyCoreRunning() && !IsCurrentCoreHalted(); }));
    {
        std::map<std::string, bool> checked;
        const auto entries = Menu(counter, {}, &checked);
        EXPECT_FALSE(entries.at("Modify"));
        for (const std::string& name : rowReads)
            EXPECT_FALSE(entries.at(name)) << name;
        EXPECT_FALSE(checked.at("Read Activate") || checked.at("Read Inactivate"));
    }
    const int before = panes->stops;
    BreakTarget();
    ASSERT_TRUE(ServeUntil(*frame, [&] { return !IsAnyCoreRunning() && panes->stops > before; }));
}

INSTANTIATE_TEST_SUITE_P(SampleCpus, PeripheralViewSim, ::testing::ValuesIn(kSampleBoards),
                         [](const auto& info) { return std::string(info.param.cpu); });

}  // namespace
