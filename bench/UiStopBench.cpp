// The real tevrin program against the simulated probe with every pane in the main window at once:
// the code view in Mix mode, the Watch pane with a dozen rows, Registers, Memory 1 and Memory 2,
// Call Stack and Breakpoints, all docked side by side (the layout a user arranges by dragging the
// panes' title bars, stored in the settings file the bench writes).
//
// Twelve single steps (F9) from main.c's line 45, each timed from the key press (which bounds the
// time from the stop) to the last pane repainted, split into the key to the first probe request,
// the probe requests, and the last request to the last repaint, and also from the probe's stop
// report (its answer to the step command) to that paint; the simulated probe's requests of
// the median stop one by one beside the window's repaint passes and each pane's share in them;
// the paint events and repaint passes of each pane per stop (the program's test probe counts
// them). After each stop every pane is held against the simulated core: Registers' PC, the bytes
// of both memory panes, the watched integers, main on top of Call Stack. Then the step-over key
// held down from line 36, with key events at 30 per second (a usual auto-repeat rate) and at 100
// per second (faster than any stop: the program's own ceiling); a stop is a new PC painted in
// the Registers pane. Run under an X display:
//   xvfb-run -a -s "-screen 0 1600x1200x24" build/bench/bench_ui_stops
// (the test suite runs it once in a short form: TEVRIN_BENCH_SHORT=1, test bench_ui_stops_short).
// Goal: 20 ms or less from the key press to the last pane repainted (median), 20 steps per second
// or more, every pane repainted at each stop.

#include "e2e/JourneyFixture.h"

#include "shell/core/FramePanes.h"
#include "shell/core/LayoutSettings.h"
#include "shell/core/ProfileStore.h"
#include "shell/core/SettingsFile.h"
#include "shell/core/ToolBarTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

const char* const kPanes[] = {"Code",     "Watch",      "Registers",  "Memory 1",
                              "Memory 2", "Call Stack", "Breakpoints"};
constexpr int kScreenWidth = 1600, kScreenHeight = 1200;
constexpr int kLoopLine = 44;  // main.c's line 45 in the listing: "bytes[k] = (u8)(k + total);"

// The main window's dock layout with every pane of the benchmark docked and in front: Functions
// (with Log, Branch Trace and Peripheral as tabs behind it) on the left; Registers, Call Stack
// and Breakpoints one above the other on the right; Watch, Memory 1 and Memory 2 side by side at
// the bottom; the other memory panes floating and hidden, the toolbars as a new window has them.
SDockLayout EveryPaneLayout()
{
    struct SPlace {
        EPane pane;
        uint32_t area, group, tab, front, width, height;
    };
    static const SPlace kPlaces[] = {
        {EPane::Functions, kDockAreaLeft, 0, 0, 1, 220, 1100},
        {EPane::Log, kDockAreaLeft, 0, 1, 0, 220, 1100},
        {EPane::BranchTrace, kDockAreaLeft, 0, 2, 0, 220, 1100},
        {EPane::Peripheral, kDockAreaLeft, 0, 3, 0, 220, 1100},
        {EPane::Registers, kDockAreaRight, 0, 0, 1, 420, 420},
        {EPane::CallStack, kDockAreaRight, 1, 0, 1, 420, 160},
        {EPane::Breakpoints, kDockAreaRight, 2, 0, 1, 420, 160},
        {EPane::Watch, kDockAreaBottom, 0, 0, 1, 560, 340},
        {EPane::Memory1, kDockAreaBottom, 1, 0, 1, 500, 340},
        {EPane::Memory2, kDockAreaBottom, 2, 0, 1, 500, 340},
    };
    SDockLayout layout;
    for (const SPaneRow& row : PaneTable()) {
        SPanePlace place;
        place.paneId = row.commandId;
        place.area = kDockAreaFloating;
        for (const SPlace& wanted : kPlaces)
            if (wanted.pane == row.pane) {
                place.area = wanted.area;
                place.group = wanted.group;
                place.tab = wanted.tab;
                place.front = wanted.front;
                place.width = wanted.width;
                place.height = wanted.height;
            }
        layout.panes.push_back(place);
        if (place.area == kDockAreaFloating)
            layout.floatingFrames.push_back(
                SFloatingFrameRecord{0, 100, 100, 550, 300, 0, row.commandId, 0, 0});
    }
    uint32_t order = 0;
    for (const SToolBarRow& row : ToolBarTable())
        layout.toolBars.push_back(
            SToolBarPlace{row.controlId, kDockAreaTop, 0, order++, row.visibleAtCreation ? 0u : 1u});
    return layout;
}

// The program's test probe asked for its paint counts ("paints"): per pane, paint events and
// repaint passes; per widget (pane, class and object name), paint events.
struct SPaintCounts {
    std::map<std::string, std::pair<uint64_t, uint64_t>> panes;
    std::map<std::string, uint64_t> widgets;
    struct SPass {
        int64_t start = 0, end = 0;
        int paints = 0;
        std::string panes;
    };
    std::vector<SPass> passes;  // the last repaint passes that painted a pane
    uint64_t enables = 0;       // the times "Step Over" was enabled again
    int64_t lastEnable = 0;     // and when it last was
    uint64_t stops = 0;         // the changes of the PC the Registers pane shows: one a stop
    int64_t lastStop = 0;       // and when the last one was shown
};

SPaintCounts AskPaints(const std::string& probe)
{
    SPaintCounts counts;
    const std::string reply = probe + "/reply";
    fs::remove(reply);
    std::ofstream(probe + "/request.part") << "paints\n";
    fs::rename(probe + "/request.part", probe + "/request");
    for (int tries = 0; tries < 1000 && !fs::exists(reply); ++tries)
        SleepMs(5);
    std::ifstream in(reply);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        if (fields.size() == 4 && fields[0] == "Q")
            counts.panes[fields[1]] = {std::stoull(fields[2]), std::stoull(fields[3])};
        else if (fields.size() == 5 && fields[0] == "G")
            counts.passes.push_back(
                {std::stoll(fields[1]), std::stoll(fields[2]), std::stoi(fields[3]), fields[4]});
        else if (fields.size() == 3 && fields[0] == "S")
            counts.enables = std::stoull(fields[1]), counts.lastEnable = std::stoll(fields[2]);
        else if (fields.size() >= 3 && fields[0] == "C")
            counts.stops = std::stoull(fields[1]), counts.lastStop = std::stoll(fields[2]);
        else if (fields.size() == 5 && fields[0] == "V")
            counts.widgets[fields[1] + " " + fields[2] + (fields[3].empty() ? "" : " " + fields[3])] =
                std::stoull(fields[4]);
    }
    in.close();
    fs::remove(reply);
    return counts;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Percentile90(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, (values.size() * 9 + 9) / 10 - 1)];
}

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

class UiStopBench : public JourneyTest {
protected:
    // The stored setup and the layout with every pane in the window, then linked, downloaded,
    // a breakpoint on line 36, Run, stopped there.
    void StartWithEveryPaneAndStop()
    {
        WriteStoredSetup();
        ASSERT_TRUE(LoadSettingsFile(settingsFile));
        CLayoutSettings layout(GetProfile(), 0);
        ASSERT_TRUE(layout.SaveDockLayout(EveryPaneLayout()));
        SWindowPlacement placement;
        placement.showCommand = 1;
        placement.right = kScreenWidth;
        placement.bottom = kScreenHeight;
        layout.SaveFramePlacement(placement);
        ASSERT_TRUE(SaveSettingsFile(settingsFile));
        GetProfile().Clear();

        StartAndLink();
        ASSERT_FALSE(HasFailure());
        ShowTab("Functions");
        DownloadSetPcAndOpenMain();
        ASSERT_FALSE(HasFailure());
        RunToTheBreakpoint();
    }

    // Each pane against the simulated core: Registers' PC, the bytes of both memory panes, the
    // watched integers, main on top of the Call Stack. Empty when all agree.
    std::string PanesDisagree(const SDump& dump)
    {
        std::string out;
        char pc[16];
        std::snprintf(pc, sizeof pc, "%08X", SimPc());
        if (Cell(dump, "Registers", "PC") != pc)
            out += " Registers PC " + Cell(dump, "Registers", "PC") + " (core " + pc + ")";
        if (MemoryBytes(dump, "Memory 1", s_symbols.at("chain"), 16) != SimBytes(s_symbols.at("chain"), 16))
            out += " Memory 1";
        if (MemoryBytes(dump, "Memory 2", s_symbols.at("global_counter"), 16) !=
            SimBytes(s_symbols.at("global_counter"), 16))
            out += " Memory 2";
        // The watched integers in memory (those in scope at this stop: a location to read).
        for (const char* name : {"total", "inner", "k", "global_counter", "ticks"}) {
            const std::string location = Cell(dump, "Watch", name, 2);
            if (location.size() != 10 || location.rfind("0x", 0) != 0)
                continue;
            const auto address = static_cast<uint32_t>(std::stoul(location.substr(2), nullptr, 16));
            const std::string value = std::to_string(static_cast<int32_t>(SimRead32(address)));
            if (Cell(dump, "Watch", name) != value)
                out +=
                    std::string(" Watch ") + name + " " + Cell(dump, "Watch", name) + " (core " + value + ")";
        }
        if (CallStack(dump).empty() || CallStack(dump).front() != "main")
            out += " Call Stack";
        return out;
    }
};

TEST_F(UiStopBench, StopToLastPaneAndStepRate)
{
    StartWithEveryPaneAndStop();
    ASSERT_FALSE(HasFailure());

    // On to line 45, inside main's innermost block, where a dozen names are in scope: a second
    // breakpoint there, Run.
    ClickSourceLine(kLoopLine);
    KeyWhenEnabled("F5", "Run");
    WaitFor(
        [&](const SDump& d) {
            return d.FindClass("CSourceView")->pcLine == kLoopLine && !simulator->CoreRunning(0);
        },
        10000, "the stop on line 45");
    ASSERT_FALSE(HasFailure());

    // A dozen watches, each a double-click on a name in main.c's listing (its lines count from
    // 0), as a user picks them.
    const std::pair<int, const char*> words[] = {
        {33, "total"},    {49, "w"},     {38, "inner"},          {kLoopLine, "bytes"},
        {kLoopLine, "k"}, {36, "chain"}, {48, "global_shape"},   {50, "matrix"},
        {50, "message"},  {51, "ticks"}, {15, "global_counter"}, {26, "colour_names"}};
    for (const auto& [line, word] : words) {
        // A click past the end of the line first: it hides the tip of the last pick, which
        // may lie over the next word.
        const SDump shown = ScrollCodeTo(line);
        if (const SShownWidget* code = shown.FindClass("CSourceView"))
            for (const SShownWidget::SLine& l : code->lines)
                if (l.line == line)
                    desktop->Click(code->x + code->width - 40, l.y);
        SleepMs(100);
        DoubleClickWord(line, word);
        SleepMs(300);
    }
    SDump dump = WaitFor(
        [](const SDump& d) {
            const SShownWidget* watch = d.FindClass("CWatchTreeCtrl");
            return watch && std::count_if(watch->rows.begin(), watch->rows.end(), [](const auto& r) {
                                return r.depth == 0;
                            }) >= 12;
        },
        5000, "a dozen watches");
    std::vector<std::string> watched;
    if (const SShownWidget* watch = dump.FindClass("CWatchTreeCtrl"))
        for (const SShownWidget::SRow& row : watch->rows)
            if (row.depth == 0 && !row.cells.empty())
                watched.push_back(row.cells[0]);
    std::printf("watch rows (%zu):", watched.size());
    for (const std::string& name : watched)
        std::printf(" %s;", name.c_str());
    std::printf("\n");
    ASSERT_EQ(watched.size(), 12u);
    ASSERT_EQ(std::set<std::string>(watched.begin(), watched.end()).size(), 12u)
        << "the watches are not distinct";

    ShowMemoryAt("Memory 1", s_symbols.at("chain"));
    ShowMemoryAt("Memory 2", s_symbols.at("global_counter"));
    // The code view in Mix mode (Alt+Down from Source).
    dump = tevrin.Dump();
    const SShownWidget* code = dump.FindClass("CSourceView");
    ASSERT_NE(code, nullptr);
    desktop->Click(code->CenterX(), code->y + 40);
    desktop->Key("Down", {"Alt_L"});
    dump = WaitFor([](const SDump& d) { return d.FindClass("CSourceView")->mode == 1; }, 5000, "Mix mode");
    dump = WaitFor([&](const SDump& d) { return PanesDisagree(d).empty(); }, 5000,
                   "every pane showing the core");

    // Every pane on the screen, in the main window, and no two overlapping.
    const SShownWidget* frame = dump.FindClass("CMainFrame");
    ASSERT_NE(frame, nullptr);
    std::map<std::string, const SShownWidget*> paneWidgets;
    for (const SShownWidget& w : dump.widgets)
        if (w.top == frame->top && (w.className == "CDockablePaneEx" || w.className == "CSourceView") &&
            std::find(std::begin(kPanes), std::end(kPanes), w.pane) != std::end(kPanes))
            paneWidgets[w.pane] = &w;
    std::printf("panes in the main window (x y width height):");
    for (const char* pane : kPanes) {
        const SShownWidget* w = paneWidgets[pane];
        ASSERT_NE(w, nullptr) << pane << " is not shown in the main window\n" << dump.Summary();
        std::printf(" %s %d %d %d %d;", pane, w->x, w->y, w->width, w->height);
        EXPECT_TRUE(w->x >= 0 && w->y >= 0 && w->x + w->width <= kScreenWidth &&
                    w->y + w->height <= kScreenHeight && w->width > 100 && w->height > 100)
            << pane << " is not on the screen";
        for (const char* other : kPanes) {
            const SShownWidget* o = paneWidgets[other];
            if (o && o != w && std::string(pane) != "Code" && std::string(other) != "Code") {
                EXPECT_TRUE(w->x + w->width <= o->x || o->x + o->width <= w->x || w->y + w->height <= o->y ||
                            o->y + o->height <= w->y)
                    << pane << " overlaps " << other;
            }
        }
    }
    std::printf("\n");
    Picture("bench-every-pane.png");
    ASSERT_FALSE(HasFailure());

    // Single steps: from the key press to the last pane's last repaint.
    const std::string probe = folder + "/probe";
    // TEVRIN_BENCH_SHORT (the test suite's run): three steps and no held key, so that the bench
    // cannot rot unseen; its figures are then only a check that it runs.
    const bool shortForm = std::getenv("TEVRIN_BENCH_SHORT") != nullptr;
    const int kSteps = shortForm ? 3 : 12;
    std::vector<double> keyToPaint, keyToRequest, requestSpan, requestToPaint, requestCounts, keyToStopShown,
        keyToPcShown, pollCounts, stopToPaint;
    std::vector<std::vector<std::pair<double, std::string>>> timelines;
    std::vector<std::vector<SPaintCounts::SPass>> stepPasses;  // relative to the key press
    std::map<std::string, std::vector<double>> paneEvents, panePasses;
    std::map<std::string, uint64_t> widgetEvents;
    std::map<std::string, uint64_t> requestNames;
    std::map<std::string, int> repaintedPanes;
    int disagreements = 0;
    for (int step = 0; step < kSteps; ++step) {
        WaitFor([](const SDump& d) { return ToolEnabled(d, "Step Over"); }, 5000, "Step Over enabled");
        SleepMs(150);
        const SPaintCounts before = AskPaints(probe);
        simulator->ClearRequestLog();
        const uint64_t requestsBefore = simulator->RequestCount();
        const int64_t key = SteadyNowNs();
        desktop->KeyDown("F9");
        // When the bench saw the simulated probe's request count change (polled every 0.1 ms).
        std::vector<std::pair<int64_t, uint64_t>> seenCounts;
        uint64_t seen = requestsBefore;
        bool released = false;
        const int64_t until = key + 400'000'000;
        while (SteadyNowNs() < until) {
            if (!released && SteadyNowNs() - key > 10'000'000) {
                desktop->KeyUp("F9");
                released = true;
            }
            const uint64_t now = simulator->RequestCount();
            if (now != seen) {
                seen = now;
                seenCounts.emplace_back(SteadyNowNs(), now);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        ASSERT_FALSE(seenCounts.empty()) << "no probe request after the key";
        const SPaintCounts after = AskPaints(probe);
        dump = tevrin.Dump();
        int64_t last = 0;
        for (const char* pane : kPanes) {
            const auto it = dump.paints.find(pane);
            const auto b = before.panes.find(pane);
            const auto a = after.panes.find(pane);
            const uint64_t events = (a == after.panes.end() ? 0 : a->second.first) -
                (b == before.panes.end() ? 0 : b->second.first);
            const uint64_t passes = (a == after.panes.end() ? 0 : a->second.second) -
                (b == before.panes.end() ? 0 : b->second.second);
            paneEvents[pane].push_back(static_cast<double>(events));
            panePasses[pane].push_back(static_cast<double>(passes));
            if (it == dump.paints.end() || it->second.first < key)
                continue;
            ++repaintedPanes[pane];
            last = std::max(last, it->second.first);
        }
        for (const auto& [widget, count] : after.widgets) {
            const auto b = before.widgets.find(widget);
            widgetEvents[widget] += count - (b == before.widgets.end() ? 0 : b->second);
        }
        keyToPaint.push_back((last - key) / 1e6);
        // The step's requests: those made before the last repaint; the rest of the window are the
        // program's polls of the stopped target.
        const auto timeOf = [&](uint64_t sequence) {
            for (const auto& [time, count] : seenCounts)
                if (count >= sequence)
                    return time;
            return int64_t{0};
        };
        int64_t firstRequest = 0, lastRequest = 0;
        // The stop: the run command the probe answered with its stop report (a step stops in the
        // probe's first slice, so the report goes out with the answer to the command itself).
        int64_t stopReply = 0;
        int stepRequests = 0, laterRequests = 0;
        std::vector<std::pair<double, std::string>> timeline;
        for (const SSimRequest& request : simulator->RequestLog()) {
            const int64_t at = timeOf(request.sequence);
            if (at == 0 || at > last) {
                ++laterRequests;
                continue;
            }
            ++stepRequests;
            ++requestNames[request.name];
            if (!firstRequest)
                firstRequest = at;
            lastRequest = at;
            if ((request.name == "go" || request.name.rfind("step-go", 0) == 0) &&
                request.note.find("running") == std::string::npos)
                stopReply = at;
            timeline.emplace_back((at - key) / 1e6, request.name);
        }
        timelines.push_back(timeline);
        stepPasses.emplace_back();
        for (SPaintCounts::SPass pass : after.passes)
            if (pass.start >= key && pass.start <= last) {
                pass.start -= key;
                pass.end = pass.end ? pass.end - key : 0;
                stepPasses.back().push_back(pass);
            }
        requestCounts.push_back(stepRequests);
        pollCounts.push_back(laterRequests);
        EXPECT_EQ(after.stops, before.stops + 1) << "stop " << step + 1;
        keyToPcShown.push_back((after.lastStop - key) / 1e6);
        if (after.enables > before.enables)
            keyToStopShown.push_back((after.lastEnable - key) / 1e6);
        keyToRequest.push_back((firstRequest - key) / 1e6);
        requestSpan.push_back((lastRequest - firstRequest) / 1e6);
        requestToPaint.push_back((last - lastRequest) / 1e6);
        if (stopReply)
            stopToPaint.push_back((last - stopReply) / 1e6);
        const std::string disagree = PanesDisagree(dump);
        if (!disagree.empty()) {
            ++disagreements;
            std::printf("stop %d: panes not showing the core's values:%s\n", step + 1, disagree.c_str());
        }
    }
    EXPECT_EQ(disagreements, 0);

    std::printf("\nmachine load (1, 5, 15 min): %s on %u cores\n", LoadAverage().c_str(),
                std::thread::hardware_concurrency());
    std::printf("\n%d single steps (F9), each from the key press:\n", kSteps);
    std::printf("  %-44s %9s %9s\n", "", "median", "p90");
    const auto row = [](const char* what, const std::vector<double>& values, const char* unit) {
        std::printf("  %-44s %7.1f%-2s %7.1f%-2s\n", what, Median(values), unit, Percentile90(values), unit);
    };
    row("key press to the last pane repainted", keyToPaint, "ms");
    row("the probe's stop report to the last pane repainted", stopToPaint, "ms");
    row("  key press to the first probe request", keyToRequest, "ms");
    row("  first to last probe request", requestSpan, "ms");
    row("  last probe request to the last repaint", requestToPaint, "ms");
    row("key press to the new PC in the Registers pane", keyToPcShown, "ms");
    row("key press to Step Over enabled again", keyToStopShown, "ms");
    row("probe requests per stop (up to the last repaint)", requestCounts, "");
    row("  then, in the rest of the 400 ms after the key", pollCounts, "");
    std::printf("  goal 20 ms from the key press: ratio %.2f (median / goal)\n", Median(keyToPaint) / 20.0);
    std::printf("\n  %-12s %16s %16s %18s\n", "pane", "stops repainted", "paint events", "repaint passes");
    for (const char* pane : kPanes)
        std::printf("  %-12s %13d/%-2d %9.0f /stop %11.0f /stop\n", pane, repaintedPanes[pane], kSteps,
                    Median(paneEvents[pane]), Median(panePasses[pane]));
    std::printf("\n  paint events per stop by widget (over %d stops):\n", kSteps);
    for (const auto& [widget, count] : widgetEvents)
        if (count > 0)
            std::printf("    %-60s %6.1f\n", widget.c_str(), static_cast<double>(count) / kSteps);
    std::printf("\n  probe requests per stop by kind:\n");
    for (const auto& [name, count] : requestNames)
        std::printf("    %-40s %6.1f\n", name.c_str(), static_cast<double>(count) / kSteps);

    // The requests of the step whose time is the median, as the simulated probe saw them.
    {
        std::vector<size_t> order(keyToPaint.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(),
                  [&](size_t x, size_t y) { return keyToPaint[x] < keyToPaint[y]; });
        const size_t median = order[order.size() / 2];
        std::printf("\n  the median stop (%.1f ms to the last repaint, the new PC shown at %.1f ms), request "
                    "by request:\n",
                    keyToPaint[median], keyToPcShown[median]);
        for (const auto& [at, name] : timelines[median])
            std::printf("    %7.2f ms  %s\n", at, name.c_str());
        std::printf(
            "  and its repaint passes (from the update request to the first event after its last paint,\n"
            "  which bounds the pass's end):\n");
        // Each pane with the milliseconds its paints took; a pass whose end was not seen before
        // the next one began shows none.
        for (const SPaintCounts::SPass& pass : stepPasses[median]) {
            char end[32] = "      -";
            if (pass.end > pass.start)
                std::snprintf(end, sizeof end, "%7.2f", pass.end / 1e6);
            std::printf("    %7.2f ms to %s ms  %3d paint events  %s\n", pass.start / 1e6, end, pass.paints,
                        pass.panes.c_str());
        }
        // Over all the steps: the time the stop's last pass took.
        std::vector<double> lastPass;
        for (const auto& passes : stepPasses)
            if (!passes.empty() && passes.back().end > passes.back().start)
                lastPass.push_back((passes.back().end - passes.back().start) / 1e6);
        std::printf("  the stop's last repaint pass took: median %.1f ms, p90 %.1f ms\n", Median(lastPass),
                    Percentile90(lastPass));
    }

    // Back to the breakpoint, then the step-over key held down: the first press, the usual delay
    // of 660 ms, then key events at a repeat rate until 24 stops or three seconds, so that the
    // steps stay in main. A stop is a new PC in the Registers pane; the rate counts the stops
    // made during the repeats. First at 30 key events per second, a usual auto-repeat
    // rate; then at 100 per second, faster than any stop, which shows the program's own ceiling.
    for (const int repeatsPerSecond : {30, 100}) {
        if (shortForm)
            break;
        TypeEntryIntoPc();
        KeyWhenEnabled("F5", "Run");
        WaitForStopAt(s_gdb.at("at").pc, "the breakpoint again");
        WaitFor([](const SDump& d) { return ToolEnabled(d, "Step Over"); }, 5000, "Step Over enabled");
        SleepMs(300);
        const SPaintCounts heldBefore = AskPaints(probe);
        std::vector<int64_t> stops;
        int keys = 0;
        const uint64_t requestsBefore = simulator->RequestCount();
        const int64_t start = SteadyNowNs();
        const int64_t repeatsFrom = start + 660'000'000;
        int64_t nextKey = repeatsFrom;
        desktop->KeyDown("F9");
        ++keys;
        uint64_t shown = heldBefore.stops;
        while (SteadyNowNs() - start < 3'660'000'000LL && stops.size() < 24) {
            if (SteadyNowNs() >= nextKey) {
                desktop->KeyUp("F9");
                desktop->KeyDown("F9");
                ++keys;
                nextKey += 1'000'000'000 / repeatsPerSecond;
            }
            const SPaintCounts now = AskPaints(probe);
            for (; shown < now.stops; ++shown)
                stops.push_back(now.lastStop);
            SleepMs(1);
        }
        desktop->KeyUp("F9");
        const int64_t end = SteadyNowNs();
        SleepMs(500);
        const SPaintCounts heldAfter = AskPaints(probe);
        const uint64_t heldRequests = simulator->RequestCount() - requestsBefore;
        // The rate over the repeats: from the first stop after the repeats began to the last.
        const auto first =
            std::find_if(stops.begin(), stops.end(), [&](int64_t t) { return t >= repeatsFrom; });
        const double rate =
            stops.end() - first > 1 ? (stops.end() - first - 1) / ((stops.back() - *first) / 1e9) : 0.0;
        std::printf("\nstep-over key held, repeats at %d/s: %zu stops for %d key events in %.2f s\n",
                    repeatsPerSecond, stops.size(), keys, (end - start) / 1e9);
        std::printf("  %.1f steps/s during the repeats (goal 20, ratio %.2f); %.1f probe requests per stop\n",
                    rate, rate / 20.0,
                    stops.empty() ? 0.0 : static_cast<double>(heldRequests) / stops.size());
        if (stops.end() - first > 2) {
            std::vector<double> gaps;
            for (auto it = first + 1; it != stops.end(); ++it)
                gaps.push_back((*it - *(it - 1)) / 1e6);
            std::printf("  time between stops: median %.1f ms, p90 %.1f ms\n", Median(gaps),
                        Percentile90(gaps));
        }
        std::printf("  %-12s %14s %16s  (per stop)\n", "pane", "paint events", "repaint passes");
        for (const auto& [pane, counts] : heldAfter.panes) {
            const auto b = heldBefore.panes.find(pane);
            const auto base = b == heldBefore.panes.end() ? std::pair<uint64_t, uint64_t>{0, 0} : b->second;
            const double n = stops.empty() ? 1.0 : static_cast<double>(stops.size());
            if (counts.first > base.first)
                std::printf("  %-12s %14.1f %16.1f\n", pane.c_str(), (counts.first - base.first) / n,
                            (counts.second - base.second) / n);
        }
        WaitFor([&](const SDump& d) { return PanesDisagree(d).empty(); }, 5000,
                "every pane showing the core after the held key");
    }
}

}  // namespace
