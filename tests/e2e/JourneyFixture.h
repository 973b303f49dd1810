#pragma once
// What every journey shares: the fixture program built for the big-endian board, gdb's answers on
// it under qemu-sh4eb, the simulated probe on an ephemeral port, a settings file and a folder of
// the test's own, the tevrin program started as a process on the X display, and the user's hands
// (the X test extension). Pictures go to TEVRIN_JOURNEY_PICTURES when it names a folder.

#include "e2e/Desktop.h"
#include "sim/ProbeSimulator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// gdb's view of the program: stops (pc, function, frames) and values at them.
struct SGdbStop {
    uint32_t pc = 0;
    int line = 0;
    std::vector<std::string> frames;            // innermost first
    std::map<std::string, std::string> values;  // printed expressions
};

class JourneyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    // The suite's start: the tools and the X display there, then a new folder /tmp/<prefix>-XXXXXX;
    // false with the reason to skip in s_skip.
    static bool StartSuite(const std::vector<const char*>& tools, const std::string& prefix);
    void SetUp() override;
    void TearDown() override;

    // A settings file with the probe's address and the SH-4 sample CPU already set up.
    void WriteStoredSetup();
    bool StartTevrin(const std::vector<std::string>& arguments = {});

    // Waits for a dump passing test; fails the test with what the windows show on time-out.
    SDump WaitFor(const std::function<bool(const SDump&)>& test, int timeoutMs, const std::string& what);
    // Finds one widget of a dump (a window's own among several windows' alike).
    using WidgetFinder = std::function<const SShownWidget*(const SDump&)>;
    // Opens a menu of the menu bar with the mouse and clicks an entry (a path for sub-menus); the
    // menu bar findBar finds, the first one without it.
    void ChooseMenu(const std::vector<std::string>& path, const WidgetFinder& findBar = nullptr);
    // Answers the file dialog that is open by typing a path into its name field.
    void AnswerFileDialog(const std::string& path);
    // Clicks a tool bar button by its tool tip.
    void ClickToolButton(const std::string& toolTip);
    // Brings a tabbed pane to the front by a click on its tab (nothing when it is in front).
    void ShowTab(const std::string& title);
    // Picks an entry of a combo box through its drop-down list.
    void PickComboEntry(const SShownWidget& combo, const std::string& entry);
    // Types a new value into a row's value cell (a click selects the row, a second one edits); the
    // row of the view findView finds, of the first view of the pane with that row without it.
    void EditRow(const std::string& pane, const std::string& name, const std::string& value,
                 const WidgetFinder& findView = nullptr);
    // A cell of the row of a pane's list whose first cell is name.
    static std::string Cell(const SDump& dump, const std::string& pane, const std::string& name,
                            size_t column = 1);
    // Scrolls the code view with the mouse wheel until a listing line is shown.
    SDump ScrollCodeTo(int line);
    // A click in the code view's mark column on a listing line (sets or clears a breakpoint).
    SDump ClickSourceLine(int line);
    // The Call Stack pane's functions, innermost first.
    static std::vector<std::string> CallStack(const SDump& dump);
    // Every general and control register row of the Registers pane against the core's own.
    void ExpectRegistersOfTheCore(const SDump& dump);
    // A double-click on a word of a listing line in the code view (watches it).
    void DoubleClickWord(int line, const std::string& word);
    // A memory pane dumps 16 bytes from address, typed into its bar; Dump clicked.
    void ShowMemoryAt(const std::string& pane, uint32_t address);
    // The bytes a memory pane shows from address on (as far as its lines go, at most count).
    static std::vector<uint8_t> MemoryBytes(const SDump& dump, const std::string& pane, uint32_t address,
                                            size_t count);
    std::vector<uint8_t> SimBytes(uint32_t address, size_t count);
    // Whether a tool bar button (by its tool tip) is enabled.
    static bool ToolEnabled(const SDump& dump, const std::string& toolTip);
    // Presses a key once the window's command for it (its tool bar button) is enabled.
    void KeyWhenEnabled(const std::string& key, const std::string& toolTip,
                        const std::vector<std::string>& modifiers = {});
    // The program started and linked (its log says so).
    void StartAndLink();
    // The Log tab brought to the front, until its log has said "Target Link succeeded." that often.
    void WaitForLinks(size_t count, const std::string& what);
    static size_t LinkCount(const SDump& dump);
    // File > Download Program with the suite's program, until the window's title names it.
    void DownloadProgram();
    // File > Download Program, the PC typed into the Registers pane, main opened from the
    // Functions pane.
    void DownloadSetPcAndOpenMain();
    // The program's entry typed into the Registers pane's PC row (the download leaves the PC alone).
    void TypeEntryIntoPc();
    // main's source from the Functions pane: main.c opened, main clicked.
    void OpenMainSource();
    // With the stored setup: linked, downloaded, a breakpoint on line 36, Run, stopped there.
    void StartAndStopAtTheBreakpoint();
    // With main's source shown: a breakpoint on line 36, Run, stopped there.
    void RunToTheBreakpoint();
    // The main window's log pane text (the Log tab brought to the front).
    static std::string LogText(const SDump& dump);
    // Waits until the simulated core stops and the windows show the stop at this PC.
    SDump WaitForStopAt(uint32_t pc, const std::string& what);
    void Picture(const std::string& name);

    uint32_t SimPc();
    // The core's registers; bank[0] holds R0-R7 of the bank in use.
    SShRegisters SimRegisters();
    uint32_t SimRead32(uint32_t address);

    static std::string s_folder;  // suite folder: program and gdb answers
    static std::string s_program;
    static std::map<std::string, SGdbStop> s_gdb;  // "at", "next", "next2", "step", "finish"
    static std::map<std::string, uint32_t> s_symbols;
    static std::string s_skip;

    std::string folder;  // this test's folder
    std::string settingsFile;
    std::unique_ptr<CProbeSimulator> simulator;
    uint16_t port = 0;
    CTevrinProcess tevrin;
    std::unique_ptr<CDesktop> desktop;

    // Whether a widget belongs to the top-level window of that class.
    static bool InWindow(const SDump& dump, const SShownWidget& widget, const std::string& windowClass);
    // A button's text without its '&' marks.
    static std::string PlainText(const std::string& text);

    // A top-level X window of another program (one without a test probe), found by its title.
    struct SXWindowPlace {
        int x = 0, y = 0, width = 0, height = 0;
    };
    static bool FindXWindow(const std::string& title, SXWindowPlace* place);
    // The place in the window manager's stack (0 the lowest) of the shown top-level X window with
    // this title; -1 when none is shown.
    static int XStackPosition(const std::string& title);
    // Asks the window manager to minimise the shown top-level X window with this title.
    static bool IconifyXWindow(const std::string& title);
    // Waits until the window is shown (true) or time runs out.
    static bool WaitForXWindow(const std::string& title, int timeoutMs, SXWindowPlace* place = nullptr);
    // The running processes (not yet ended) of a program file.
    static std::vector<int> ProcessesOf(const std::string& program);
    // A module file read by the golden files' own reader: its header against header (boot options,
    // CPU identity 1-3, break kind, byte order, JTAG clock, system clock, PLL multiplier, key-code
    // flag, key code high and low, two cores, the three presence flags, text length) and cpuText,
    // its monitor section against the monitor block image, no command file, and every program
    // block against srec_cat's bytes of the S-record file. The reader's complaints; empty when none.
    std::string CheckModuleFile(const std::string& moduleFile, const std::vector<uint32_t>& header,
                                const std::string& cpuText, const std::string& monitor,
                                const std::string& sRecords);
};

// Lines of tests/fixtures/sh/main.c.
constexpr int kLinkChainLine = 36;  // "    link_chain();"
constexpr int kSumListLine = 37;    // "    total += sum_list(chain);"
