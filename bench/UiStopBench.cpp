// The real tevrin program against the simulated probe with every pane on the screen: the code
// view in Mix mode, the Watch pane with a dozen rows, Registers, Memory 1 and Memory 2, Call Stack
// and Breakpoints. Reports the time from the step-over key press (which bounds the time from the
// stop) to the last pane repainted, and the step rate with the step-over key held down (key events at the desktop's
// auto-repeat rate). Run under an X display:
//   xvfb-run -a -s "-screen 0 1600x1200x24" build/bench/bench_ui_stops
// Goal: 50 ms or less per stop, 20 steps per second or more, every pane repainted at each stop.

#include "e2e/JourneyFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>
#include <thread>

namespace {

class UiStopBench : public JourneyTest {};

const char* const kPanes[] = {"Code", "Watch", "Registers", "Memory 1", "Memory 2", "Call Stack", "Breakpoints"};

TEST_F(UiStopBench, StopToLastPaneAndStepRate)
{
    StartAndStopAtTheBreakpoint();
    ASSERT_FALSE(HasFailure());

    // A dozen watches, each a double-click on a name in main.
    const std::pair<int, const char*> words[] = {{33, "total"},       {34, "w"},      {36, "chain"},        {38, "operation"},
                                                 {48, "global_shape"}, {50, "matrix"}, {50, "message"},      {51, "ticks"},
                                                 {15, "global_counter"}, {26, "colour_names"}, {33, "total"}, {34, "union"}};
    for (const auto& [line, word] : words) {
        DoubleClickWord(line, word);
        SleepMs(500);
    }
    ShowTab("Watch");
    SDump dump = tevrin.Dump();
    if (const SShownWidget* watch = dump.FindClass("CWatchTreeCtrl"))
        std::printf("watch rows: %zu\n", watch->rows.size());
    // Memory 1 at chain, Memory 2 at global_counter.
    ShowTab("Memory 1");
    ShowMemoryAt("Memory 1", s_symbols.at("chain"));
    ChooseMenu({"View", "Memory View", "Memory 2"});
    SleepMs(300);
    ShowTab("Memory 2");
    WaitFor([](const SDump& d) { return d.FindName("memoryAddress", "Memory 2") != nullptr; }, 5000, "Memory 2");
    ShowMemoryAt("Memory 2", s_symbols.at("global_counter"));
    // Tabbed panes float as windows of their own, so that every pane is on the screen.
    for (const char* pane : {"Call Stack", "Breakpoints", "Memory 1"}) {
        ShowTab(pane);
        SleepMs(200);
        dump = tevrin.Dump();
        const SShownWidget* button = dump.FindName("qt_dockwidget_floatbutton", pane);
        ASSERT_NE(button, nullptr) << pane;
        desktop->Click(button->CenterX(), button->CenterY());
        SleepMs(300);
    }
    // The code view in Mix mode (Alt+Down from Source).
    dump = tevrin.Dump();
    const SShownWidget* code = dump.FindClass("CSourceView");
    desktop->Click(code->CenterX(), code->y + 40);
    desktop->Key("Down", {"Alt_L"});
    dump = WaitFor([](const SDump& d) { return d.FindClass("CSourceView")->mode == 1; }, 5000, "Mix mode");
    // The panes measured: those on the screen.
    std::vector<std::string> shown;
    std::printf("panes on the screen:");
    for (const char* pane : kPanes)
        if (dump.Find([&](const SShownWidget& w) { return w.pane == pane; })) {
            shown.push_back(pane);
            std::printf(" %s;", pane);
        } else {
            std::printf(" (%s hidden behind a tab);", pane);
        }
    std::printf("\n");
    Picture("bench-every-pane.png");

    // Single steps: from the core's stop to the last pane's last repaint.
    std::vector<double> keyToPaint;
    std::map<std::string, int> repaintedPanes;
    std::vector<uint64_t> requests;
    for (int step = 0; step < 12; ++step) {
        WaitFor([](const SDump& d) { return ToolEnabled(d, "Step Over"); }, 5000, "Step Over enabled");
        SleepMs(150);
        const uint32_t before = SimPc();
        const uint64_t requestsBefore = simulator->RequestCount();
        const int64_t key = SteadyNowNs();
        desktop->Key("F9");
        // The stop: the core's last PC change (a line step is several instruction steps).
        int64_t stop = 0;
        uint32_t seen = before;
        const int64_t until = key + 600'000'000;
        while (SteadyNowNs() < until) {
            const uint32_t now = SimPc();
            if (now != seen) {
                seen = now;
                stop = SteadyNowNs();
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        ASSERT_NE(stop, 0) << "no stop";
        requests.push_back(simulator->RequestCount() - requestsBefore);
        dump = tevrin.Dump();
        int64_t last = 0;
        for (const std::string& pane : shown) {
            const auto it = dump.paints.find(pane);
            // A pane whose values this stop left as they were need not repaint.
            if (it == dump.paints.end() || it->second.first < key)
                continue;
            ++repaintedPanes[pane];
            last = std::max(last, it->second.first);
        }
        keyToPaint.push_back((last - key) / 1e6);
    }
    std::sort(requests.begin(), requests.end());
    std::sort(keyToPaint.begin(), keyToPaint.end());
    // The core's PC is no clean mark of the stop (the debug monitor runs on the core while the
    // host reads it), so the figure is from the key press, which bounds the time from the stop.
    const double median = keyToPaint[keyToPaint.size() / 2];
    std::printf("key press to the last pane repainted (bounds stop to last repaint): median %.1f ms, max %.1f ms "
                "(goal 50 ms, ratio %.2f)\n",
                median, keyToPaint.back(), median / 50.0);
    std::printf("probe requests per step: median %llu\n", static_cast<unsigned long long>(requests[requests.size() / 2]));
    std::printf("stops with a repaint, per pane (of 12):");
    for (const std::string& pane : shown)
        std::printf(" %s %d;", pane.c_str(), repaintedPanes[pane]);
    std::printf("\n");

    // The step-over key held down: key events at 30 per second (a usual auto-repeat rate) for
    // two seconds; steps are the PC changes the core went through, every pane counted by its
    // repaints.
    std::map<std::string, uint64_t> paintsBefore;
    for (const auto& [pane, paint] : tevrin.Dump().paints)
        paintsBefore[pane] = paint.second;
    uint32_t pc = SimPc();
    int steps = 0, keys = 0;
    const uint64_t requestsBefore = simulator->RequestCount();
    const int64_t start = SteadyNowNs();
    int64_t nextKey = start;
    desktop->KeyDown("F9");  // the first press, then the repeats
    ++keys;
    nextKey += 660'000'000;  // the usual delay before the repeats start
    while (SteadyNowNs() - start < 2'660'000'000LL) {
        if (SteadyNowNs() >= nextKey) {
            desktop->KeyUp("F9");
            desktop->KeyDown("F9");
            ++keys;
            nextKey += 33'333'333;
        }
        const uint32_t now = SimPc();
        if (now != pc) {
            ++steps;
            pc = now;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    desktop->KeyUp("F9");
    const double seconds = (SteadyNowNs() - start) / 1e9 - 0.66;
    SleepMs(500);
    const uint64_t linkRequests = simulator->RequestCount() - requestsBefore;
    // Every stop moves the PC, so the Registers pane repaints once per stop.
    std::map<std::string, uint64_t> paintsAfter;
    for (const auto& [pane, paint] : tevrin.Dump().paints)
        paintsAfter[pane] = paint.second;
    const uint64_t stops = paintsAfter["Registers"] - paintsBefore["Registers"];
    const double repeatSeconds = seconds;
    std::printf("step-over key held: %llu stops for %d key events in %.2f s; %.1f steps/s during the repeats (goal 20, ratio %.2f), "
                "%.0f probe requests per stop\n",
                static_cast<unsigned long long>(stops), keys, seconds + 0.66, (stops > 0 ? stops - 1 : 0) / repeatSeconds,
                (stops > 0 ? stops - 1 : 0) / repeatSeconds / 20.0, stops ? static_cast<double>(linkRequests) / stops : 0.0);
    std::printf("  (%d key events, repeats at 30/s after 660 ms; %d changes of the core's PC seen)\n", keys, steps);
    for (const auto& [pane, count] : paintsAfter)
        std::printf("  %-12s repainted %llu times while the key was held\n", pane.c_str(),
                    static_cast<unsigned long long>(count - paintsBefore[pane]));
}

}  // namespace
