// The dual-core journey through the real tevrin program (see JourneyFixture.h): the two-core
// sample CPU on the two-core simulated board, CPU0's and CPU1's windows side by side, a program
// downloaded into each core from its own window's File menu, Master Control run and break, then
// CPU1 run from its own window while CPU0 is stepped in its window, CPU1 broken again, then Master
// Step Over and Master Step In in source mode, which stop both cores at their next lines. What
// each window shows is held against the simulated cores and gdb's line table of each program.

#include "e2e/JourneyFixture.h"

#include "foundation/ToolRunner.h"
#include "shell/core/ProfileStore.h"
#include "shell/core/SettingsFile.h"
#include "support/HexText.h"
#include "support/RequiredTool.h"
#include "support/StoredProbeSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>

namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The display's size (the test's xvfb-run screen) and the windows' places on it.
constexpr int kScreenWidth = 1400, kScreenHeight = 900;
// Where the floating Master Control frame is dragged to: over CPU0's lower panes.
constexpr int kMasterFrameX = 310, kMasterFrameY = 700;

std::string RunCommand(const std::vector<std::string>& command, const std::string& log)
{
    RunTool(command, log);
    return ReadTextFile(log);
}

class DualCoreJourneyTest : public JourneyTest {
protected:
    static void SetUpTestSuite()
    {
        if (!StartSuite({"sh4-linux-gnu-gcc", "sh-elf-ld", "gdb-multiarch"}, "tevrin-dualjourney"))
            return;
        for (int core : {0, 1}) {
            s_programs[core] = BuildProgram(kDualCorePrograms[core]);
            if (!fs::exists(s_programs[core])) {
                s_skip = "build failed: " + s_programs[core];
                return;
            }
            // gdb names each program's entry.
            const std::string info = RunCommand(
                {"gdb-multiarch", "-q", "-batch", "-nx", "-ex", "info address _start", s_programs[core]},
                s_folder + "/gdb.log");
            std::smatch m;
            if (!std::regex_search(info, m, std::regex(R"(at (?:address )?0x([0-9a-fA-F]+))"))) {
                s_skip = "gdb answered: " + info;
                return;
            }
            s_entries[core] = static_cast<uint32_t>(std::stoul(m[1].str(), nullptr, 16));
        }
    }

    static void TearDownTestSuite()
    {
        JourneyTest::TearDownTestSuite();
        s_lines.clear();
    }

    static std::string BuildProgram(const SDualCoreProgram& program)
    {
        const std::string base = s_folder + "/" + program.name;
        const std::string log = base + ".log", start = base + "-crt0.o";
        std::ofstream(base + ".c") << program.text;
        std::string layout = ReadTextFile(TEVRIN_FIXTURES "/sh/fixture.ld");
        layout.replace(layout.find("0x8C001000"), 10, "0x" + Hex8(program.address));
        std::ofstream(base + ".ld") << layout;
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"sh4-linux-gnu-gcc", "-ml", "-O0", "-gdwarf-2", "-ffreestanding",
                                       "-nostdlib", "-c", base + ".c", "-o", base + ".o"},
              {"sh4-linux-gnu-gcc", "-ml", "-c", TEVRIN_FIXTURES "/sh/crt0.S", "-o", start},
              {"sh-elf-ld", "-EL", "--no-warn-rwx-segments", "-T", base + ".ld", start, base + ".o", "-o",
               base + ".elf"}})
            if (RunTool(command, log) != 0)
                return ReadTextFile(log);
        return base + ".elf";
    }

    void SetUp() override
    {
        JourneyTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The two-core board in place of the fixture's one-core board.
        simulator->StopServer();
        std::string error;
        simulator = CProbeSimulator::Create("sh4a-dual", error);
        ASSERT_TRUE(simulator) << error;
        port = simulator->StartServer(0, &error);
        ASSERT_NE(port, 0) << error;
    }

    // The settings: the two-core CPU on the simulated probe, one program per core, CPU0's window
    // on the left and CPU1's (visible when last closed) on the right.
    void WriteDualCoreSetup()
    {
        CProfileStore& profile = GetProfile();
        profile.Clear();
        WriteDualCoreProbeSetup(profile, port);
        profile.WriteString("Workspace", "WindowPlacement", "0,1,-1,-1,-1,-1,0,30,690,850");
        profile.WriteString("Workspace1", "WindowPlacement", "0,1,-1,-1,-1,-1,700,30,1390,850");
        profile.WriteInt("WindowPos1", "Visible", 1);
        ASSERT_TRUE(SaveSettingsFile(settingsFile));
        profile.Clear();
    }

    // --- Each window by its core -----------------------------------------------------------------

    // The dump's top-level window that is the core's main window, or -1.
    static int WindowOf(const SDump& dump, int cpu)
    {
        const std::string mark = "[CPU" + std::to_string(cpu) + "]";
        const SShownWidget* frame = dump.Find(
            [&](const SShownWidget& w) { return w.className == "CMainFrame" && Contains(w.text, mark); });
        return frame ? frame->top : -1;
    }

    static const SShownWidget* FindIn(const SDump& dump, int cpu,
                                      const std::function<bool(const SShownWidget&)>& test)
    {
        const int top = WindowOf(dump, cpu);
        return top < 0 ? nullptr : dump.Find([&](const SShownWidget& w) { return w.top == top && test(w); });
    }

    static const SShownWidget* ClassIn(const SDump& dump, int cpu, const std::string& className)
    {
        return FindIn(dump, cpu, [&](const SShownWidget& w) { return w.className == className; });
    }

    static std::string TitleOf(const SDump& dump, int cpu)
    {
        const SShownWidget* frame = ClassIn(dump, cpu, "CMainFrame");
        return frame ? frame->text : std::string();
    }

    static std::string StatusOf(const SDump& dump, int cpu)
    {
        const SShownWidget* status =
            FindIn(dump, cpu, [](const SShownWidget& w) { return w.name == "statusMessage"; });
        return status ? status->text : std::string();
    }

    static const SShownWidget::SAction* ToolIn(const SDump& dump, int cpu, const std::string& toolTip)
    {
        const int top = WindowOf(dump, cpu);
        for (const SShownWidget& w : dump.widgets)
            if (w.top == top && w.className.find("ToolBar") != std::string::npos)
                for (const SShownWidget::SAction& action : w.actions)
                    if (action.text == toolTip)
                        return &action;
        return nullptr;
    }

    static bool ToolEnabledIn(const SDump& dump, int cpu, const std::string& toolTip)
    {
        const SShownWidget::SAction* action = ToolIn(dump, cpu, toolTip);
        return action && action->enabled;
    }

    static std::string CellIn(const SDump& dump, int cpu, const std::string& pane, const std::string& name)
    {
        const SShownWidget* view =
            FindIn(dump, cpu, [&](const SShownWidget& w) { return w.pane == pane && w.FindRow(name); });
        if (!view)
            return "(no row " + name + " in " + pane + ")";
        const SShownWidget::SRow* row = view->FindRow(name);
        return row->cells.size() > 1 ? row->cells[1] : std::string();
    }

    static int PcLineIn(const SDump& dump, int cpu)
    {
        const SShownWidget* code = ClassIn(dump, cpu, "CSourceView");
        return code ? code->pcLine : -2;
    }

    // A click on a tool bar button of the core's window, once it is enabled.
    void ClickToolIn(int cpu, const std::string& toolTip)
    {
        const SDump dump = WaitFor([&](const SDump& d) { return ToolEnabledIn(d, cpu, toolTip); }, 10000,
                                   toolTip + " enabled in CPU" + std::to_string(cpu) + "'s window");
        const SShownWidget::SAction* action = ToolIn(dump, cpu, toolTip);
        ASSERT_TRUE(action && action->enabled) << toolTip;
        desktop->Click(action->x + action->width / 2, action->y + action->height / 2);
        // The pointer off the button, below the windows: its prompt leaves the status bar.
        desktop->MoveTo(kScreenWidth - 4, kScreenHeight - 4);
    }

    // --- Master Control, floating above the windows --------------------------------------------

    // The visible floating Master Control frames.
    static std::vector<const SShownWidget*> MasterFrames(const SDump& dump)
    {
        std::vector<const SShownWidget*> frames;
        for (const SShownWidget& w : dump.widgets)
            if (w.name == "MasterControlFrame")
                frames.push_back(&w);
        return frames;
    }

    // A button of the floating Master Control toolbar by its tool tip.
    static const SShownWidget::SAction* MasterButton(const SDump& dump, const std::string& toolTip)
    {
        const std::vector<const SShownWidget*> frames = MasterFrames(dump);
        if (frames.size() != 1)
            return nullptr;
        for (const SShownWidget& w : dump.widgets)
            if (w.top == frames[0]->top && w.className == "CMasterToolBar")
                return w.FindAction(toolTip);
        return nullptr;
    }

    // CPU0's docked Master Control toolbar floated by a double click on its handle, its frame
    // dragged by the caption to the lower left, away from both windows' menus and toolbars.
    void FloatMasterControl()
    {
        SDump dump = tevrin.Dump();
        const SShownWidget* bar =
            FindIn(dump, 0, [](const SShownWidget& w) { return w.className == "CMasterToolBar"; });
        ASSERT_NE(bar, nullptr) << "no Master Control toolbar in CPU0's window\n" << dump.Summary();
        desktop->DoubleClick(bar->x + 3, bar->CenterY());
        dump = WaitFor([](const SDump& d) { return MasterFrames(d).size() == 1; }, 5000,
                       "the floating Master Control");
        ASSERT_FALSE(HasFailure());
        const SShownWidget frame = *MasterFrames(dump)[0];
        const int fromX = frame.x + 60, fromY = frame.y + 8, toX = kMasterFrameX + 60,
                  toY = kMasterFrameY + 8;
        desktop->MoveTo(fromX, fromY);
        desktop->Press(1);
        for (int step = 1; step <= 10; ++step)
            desktop->MoveTo(fromX + (toX - fromX) * step / 10, fromY + (toY - fromY) * step / 10);
        desktop->Release(1);
        WaitFor(
            [](const SDump& d) {
                const std::vector<const SShownWidget*> frames = MasterFrames(d);
                return frames.size() == 1 && frames[0]->x == kMasterFrameX && frames[0]->y == kMasterFrameY;
            },
            5000, "the Master Control frame at the lower left");
    }

    // A click on a button of the floating Master Control, once it is enabled.
    void ClickMaster(const std::string& toolTip)
    {
        const SDump dump = WaitFor(
            [&](const SDump& d) {
                const SShownWidget::SAction* button = MasterButton(d, toolTip);
                return button && button->enabled;
            },
            10000, toolTip + " enabled in the floating Master Control");
        const SShownWidget::SAction* button = MasterButton(dump, toolTip);
        ASSERT_TRUE(button && button->enabled) << toolTip;
        desktop->Click(button->x + button->width / 2, button->y + button->height / 2);
        desktop->MoveTo(kScreenWidth - 4, kScreenHeight - 4);
    }

    // A menu of the core's window's menu bar opened with the mouse, an entry clicked.
    void ChooseMenuIn(int cpu, const std::vector<std::string>& path)
    {
        ChooseMenu(path, [cpu](const SDump& d) { return ClassIn(d, cpu, "QMenuBar"); });
    }

    // A new value typed into a row of a pane of the core's window.
    void EditRowIn(int cpu, const std::string& pane, const std::string& name, const std::string& value)
    {
        EditRow(pane, name, value, [&](const SDump& d) {
            return FindIn(d, cpu, [&](const SShownWidget& w) { return w.pane == pane && w.FindRow(name); });
        });
    }

    // The core's program downloaded from its window's File menu, the entry typed into its PC
    // row, main's source opened from its Functions pane.
    void DownloadInto(int cpu)
    {
        const std::string& program = s_programs[cpu];
        ChooseMenuIn(cpu, {"File", "Download Program..."});
        AnswerFileDialog(program);
        WaitFor([&](const SDump& d) { return Contains(TitleOf(d, cpu), program); }, 20000,
                "the program in CPU" + std::to_string(cpu) + "'s title");
        ASSERT_FALSE(HasFailure());
        const std::string entry = Hex8(s_entries[cpu]);
        EditRowIn(cpu, "Registers", "PC", entry);
        WaitFor([&](const SDump& d) { return CellIn(d, cpu, "Registers", "PC") == entry; }, 5000,
                "PC at the entry");
        EXPECT_EQ(SimPcOf(cpu), s_entries[cpu]) << "the entry went to another core";

        const std::string source = std::string(kDualCorePrograms[cpu].name) + ".c";
        SDump dump = tevrin.Dump();
        const SShownWidget* functions = ClassIn(dump, cpu, "CFunctionTreeCtrl");
        ASSERT_TRUE(functions && functions->FindRow(source)) << dump.Summary();
        if (!functions->FindRow("main"))
            desktop->DoubleClick(functions->FindRow(source)->x, functions->FindRow(source)->y);
        dump = WaitFor(
            [&](const SDump& d) {
                const SShownWidget* f = ClassIn(d, cpu, "CFunctionTreeCtrl");
                return f && f->FindRow("main");
            },
            5000, "main in the Functions pane");
        const SShownWidget::SRow* mainRow = ClassIn(dump, cpu, "CFunctionTreeCtrl")->FindRow("main");
        desktop->DoubleClick(mainRow->x, mainRow->y);
        WaitFor(
            [&](const SDump& d) {
                const SShownWidget* code = ClassIn(d, cpu, "CSourceView");
                return code &&
                    std::any_of(code->lines.begin(), code->lines.end(), [&](const SShownWidget::SLine& l) {
                           return Contains(l.text, "counter" + std::to_string(cpu));
                       });
            },
            5000, source + " in the code view");
    }

    // --- The simulated cores and gdb -------------------------------------------------------------

    SShRegisters SimRegistersOf(int core)
    {
        SShRegisters registers;
        simulator->WithTarget([&](CSimTarget& target) {
            registers = target.Core(core).Regs();
            for (unsigned n = 0; n < 8; ++n)
                registers.bank[0][n] = target.Core(core).R(n);  // the bank in use first
        });
        return registers;
    }

    uint32_t SimPcOf(int core) { return SimRegistersOf(core).pc; }

    // Waits until the simulated core is stopped or running.
    bool WaitForCore(int core, bool running, int timeoutMs = 15000)
    {
        const auto end = WaitDeadline(timeoutMs);
        while (simulator->CoreRunning(core) != running && std::chrono::steady_clock::now() < end)
            SleepMs(20);
        return simulator->CoreRunning(core) == running;
    }

    // gdb's line table row of an address of a core's program: the source line and the row's
    // first address.
    struct SGdbLine {
        int line = -1;
        uint32_t start = 0;
    };
    static SGdbLine GdbLineOf(int core, uint32_t pc)
    {
        const auto key = std::make_pair(core, pc);
        if (const auto found = s_lines.find(key); found != s_lines.end())
            return found->second;
        const std::string out = RunCommand(
            {"gdb-multiarch", "-q", "-batch", "-nx", "-ex", "info line *0x" + Hex8(pc), s_programs[core]},
            s_folder + "/line.log");
        SGdbLine row;
        std::smatch m;
        if (std::regex_search(out, m,
                              std::regex(R"(Line (\d+) of \S+ starts at address 0x([0-9a-fA-F]+))"))) {
            row.line = std::stoi(m[1]);
            row.start = static_cast<uint32_t>(std::stoul(m[2].str(), nullptr, 16));
        }
        s_lines[key] = row;
        return row;
    }

    // The core's window shows its stop: the PC mark on gdb's line of the core's PC, every general
    // and control register row the core's own, the state "Ready".
    void ExpectWindowShowsStop(int cpu, const std::string& what)
    {
        int line = -1;
        const SDump dump = WaitFor(
            [&](const SDump& d) {
                const uint32_t pc = SimPcOf(cpu);
                line = GdbLineOf(cpu, pc).line;
                return !simulator->CoreRunning(cpu) && line > 0 && PcLineIn(d, cpu) == line - 1 &&
                    CellIn(d, cpu, "Registers", "PC") == Hex8(pc) && StatusOf(d, cpu) == "Ready";
            },
            10000, "CPU" + std::to_string(cpu) + "'s window at gdb's line of its core's PC (" + what + ")");
        ASSERT_GT(line, 0) << "gdb knows no line of " << Hex8(SimPcOf(cpu));
        const SShRegisters core = SimRegistersOf(cpu);
        std::map<std::string, uint32_t> expected = {
            {"PC", core.pc},   {"PR", core.pr},     {"SR", core.sr},    {"GBR", core.gbr},
            {"VBR", core.vbr}, {"MACH", core.mach}, {"MACL", core.macl}};
        for (unsigned n = 0; n < 16; ++n)
            expected["R" + std::to_string(n)] = n < 8 ? core.bank[0][n] : core.high[n - 8];
        for (const auto& [name, value] : expected)
            EXPECT_EQ(CellIn(dump, cpu, "Registers", name), Hex8(value))
                << "CPU" << cpu << " " << name << " (" << what << ")";
    }

    static std::string s_programs[2];
    static uint32_t s_entries[2];
    static std::map<std::pair<int, uint32_t>, SGdbLine> s_lines;
};

std::string DualCoreJourneyTest::s_programs[2];
uint32_t DualCoreJourneyTest::s_entries[2] = {};
std::map<std::pair<int, uint32_t>, DualCoreJourneyTest::SGdbLine> DualCoreJourneyTest::s_lines;

// 3. The two-core CPU: both windows up, a program per core, Master Control run and break, CPU1
// run from its window while CPU0 steps in its own, CPU1 broken; each window follows its own core.
TEST_F(DualCoreJourneyTest, DualCore)
{
    WriteDualCoreSetup();
    ASSERT_TRUE(StartTevrin());
    SDump dump = WaitFor(
        [](const SDump& d) {
            return WindowOf(d, 0) >= 0 && WindowOf(d, 1) >= 0 && WindowOf(d, 0) != WindowOf(d, 1);
        },
        20000, "the windows [CPU0] and [CPU1]");
    ASSERT_FALSE(HasFailure());
    WaitForLinks(1, "the link");
    ASSERT_FALSE(HasFailure());

    // A program per core, each from its own window.
    for (int cpu : {0, 1}) {
        DownloadInto(cpu);
        ASSERT_FALSE(HasFailure()) << "CPU" << cpu << "'s download";
    }
    EXPECT_EQ(SimPcOf(0), s_entries[0]);
    EXPECT_EQ(SimPcOf(1), s_entries[1]);
    dump = tevrin.Dump();
    EXPECT_FALSE(Contains(TitleOf(dump, 0), s_programs[1])) << TitleOf(dump, 0);
    EXPECT_FALSE(Contains(TitleOf(dump, 1), s_programs[0])) << TitleOf(dump, 1);

    // Master Control floated out of CPU0's window; All CPU Control, Master Run: both cores run,
    // both windows say so.
    FloatMasterControl();
    ASSERT_FALSE(HasFailure());
    ClickMaster("All CPU Control");
    WaitFor(
        [](const SDump& d) {
            const SShownWidget::SAction* all = MasterButton(d, "All CPU Control");
            return all && all->checked;
        },
        5000, "All CPU Control checked");
    ClickMaster("Master Run");
    EXPECT_TRUE(WaitForCore(0, true)) << "CPU0 does not run";
    EXPECT_TRUE(WaitForCore(1, true)) << "CPU1 does not run";
    WaitFor(
        [](const SDump& d) {
            const SShownWidget::SAction* masterBreak = MasterButton(d, "Master Break");
            return StatusOf(d, 0) == "Running" && StatusOf(d, 1) == "Running" && masterBreak &&
                masterBreak->enabled;
        },
        10000, "both windows running");
    ASSERT_FALSE(HasFailure());

    // Master Break: both cores stop; each window shows its own core's stop.
    ClickMaster("Master Break");
    EXPECT_TRUE(WaitForCore(0, false)) << "CPU0 runs on";
    EXPECT_TRUE(WaitForCore(1, false)) << "CPU1 runs on";
    ExpectWindowShowsStop(0, "Master Break");
    ExpectWindowShowsStop(1, "Master Break");
    ASSERT_FALSE(HasFailure());

    // CPU1 run from its own window: it runs, CPU0 stays where it stopped.
    const uint32_t cpu0Stop = SimPcOf(0);
    ClickToolIn(1, "Run");
    EXPECT_TRUE(WaitForCore(1, true)) << "CPU1 does not run";
    WaitFor([](const SDump& d) { return StatusOf(d, 1) == "Running" && ToolEnabledIn(d, 1, "Break"); }, 10000,
            "CPU1's window running");
    EXPECT_FALSE(simulator->CoreRunning(0));
    EXPECT_EQ(SimPcOf(0), cpu0Stop);
    ExpectWindowShowsStop(0, "CPU1 runs");

    // CPU0 stepped over in its window while CPU1 runs: CPU0's window shows the new stop, CPU1's
    // still shows it running.
    // (A line step stops the core on its way: the step's end is the window's new stop.)
    ClickToolIn(0, "Step Over");
    WaitFor(
        [&](const SDump& d) {
            const std::string pc = CellIn(d, 0, "Registers", "PC");
            return pc.size() == 8 && pc != Hex8(cpu0Stop) && StatusOf(d, 0) == "Ready" &&
                ToolEnabledIn(d, 0, "Step Over");
        },
        15000, "the step's stop in CPU0's window");
    ExpectWindowShowsStop(0, "Step Over");
    // The step stops at the first address of a row of gdb's line table (a statement).
    const uint32_t stepped = SimPcOf(0);
    EXPECT_NE(stepped, cpu0Stop) << "the step over did not move CPU0";
    EXPECT_EQ(stepped, GdbLineOf(0, stepped).start)
        << "the step over stopped inside a statement at " << Hex8(stepped);
    EXPECT_TRUE(simulator->CoreRunning(1)) << "CPU1 stopped with CPU0's step";
    dump = tevrin.Dump();
    EXPECT_EQ(StatusOf(dump, 1), "Running");
    EXPECT_TRUE(ToolEnabledIn(dump, 1, "Break"));
    EXPECT_FALSE(ToolEnabledIn(dump, 1, "Run"));
    ASSERT_FALSE(HasFailure());

    // CPU1 broken from its window: it shows its own stop; CPU0's window keeps its step's stop.
    const uint32_t cpu0Stepped = SimPcOf(0);
    ClickToolIn(1, "Break");
    EXPECT_TRUE(WaitForCore(1, false)) << "CPU1 runs on";
    ExpectWindowShowsStop(1, "CPU1's Break");
    EXPECT_EQ(SimPcOf(0), cpu0Stepped);
    ExpectWindowShowsStop(0, "after CPU1's Break");
    // One floating Master Control frame on the screen across the switches between the windows.
    WaitFor([](const SDump& d) { return MasterFrames(d).size() == 1; }, 5000,
            "one floating Master Control frame");
    Picture("j3-dual-core.png");

    // Master Step Over and Master Step In, both windows in source mode, CPU1's window used last:
    // each core stops at the start of its program's next line, and each window shows its stop.
    for (const char* command : {"Master Step Over", "Master Step In", "Master Step Over"}) {
        SCOPED_TRACE(command);
        const uint32_t before[2] = {SimPcOf(0), SimPcOf(1)};
        ClickMaster(command);
        WaitFor(
            [&](const SDump& d) {
                for (int cpu : {0, 1})
                    if (simulator->CoreRunning(cpu) || SimPcOf(cpu) == before[cpu] ||
                        StatusOf(d, cpu) != "Ready")
                        return false;
                return true;
            },
            10000, std::string("both cores stopped after ") + command);
        for (int cpu : {0, 1}) {
            EXPECT_FALSE(simulator->CoreRunning(cpu)) << "CPU" << cpu << " runs on after " << command;
            const uint32_t stop = SimPcOf(cpu);
            EXPECT_EQ(stop, GdbLineOf(cpu, stop).start)
                << "CPU" << cpu << " stopped inside a line at " << Hex8(stop);
            EXPECT_NE(GdbLineOf(cpu, stop).line, GdbLineOf(cpu, before[cpu]).line)
                << "CPU" << cpu << " stopped on the line it started from";
            ExpectWindowShowsStop(cpu, command);
        }
        if (HasFailure()) {
            ClickMaster("Master Break");
            break;
        }
    }
}

}  // namespace
