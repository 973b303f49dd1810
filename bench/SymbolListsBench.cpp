// The Functions tree and the Global and Symbol lists of a large program: the program's load (which
// builds the lists' index for a large program), the one walk over the debug information that the
// index is, each list's fill (with its sort) from the index, all three fills after a load as the
// windows meet them, filling the windows' lists, and sorting each list by name and back by address. The
// anchor is sh4-linux-gnu-nm listing the same image's symbols sorted by address, the same amount of work in a
// separate program: every measurement also reports its time as a multiple of that (vs_nm). TEVRIN_PROGRAM
// names the unpacked kernel image (default: the fixture le_O0).
//
//   TEVRIN_PROGRAM=build/sh4-vmlinux-6.1 QT_QPA_PLATFORM=offscreen build/bench/bench_symbol_lists

#include "BenchApplication.h"
#include "views/lists/FunctionView.h"
#include "views/lists/SymbolWindows.h"
#include "views/lists/core/SymbolLists.h"

#include "debuginfo/AccessLayer.h"
#include "debuginfo/SymbolIndex.h"
#include "foundation/AppMessages.h"
#include "foundation/Progress.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

QApplication& Application() { return BenchApplication("bench_symbol_lists"); }

std::string ProgramPath()
{
    if (const char* path = std::getenv("TEVRIN_PROGRAM"))
        return path;
    return std::string(TEVRIN_FIXTURES) + "/sh/le_O0";
}

void LoadOnce()
{
    static const bool loaded = [] {
        SelectProgramSlot(SLOT_CPU0);
        LoadProgramFile(GetNullProgressMonitor(), ProgramPath().c_str());
        return true;
    }();
    benchmark::DoNotOptimize(loaded);
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The wall time of one run of nm over the program (the best of three).
double NmSeconds()
{
    static const double seconds = [] {
        const std::string command = "sh4-linux-gnu-nm -n -S '" + ProgramPath() + "' >/dev/null 2>&1";
        double best = 0;
        for (int i = 0; i < 3; ++i) {
            const auto start = std::chrono::steady_clock::now();
            if (std::system(command.c_str()) != 0)
                return 0.0;
            const double taken = Seconds(start);
            best = i == 0 ? taken : std::min(best, taken);
        }
        return best;
    }();
    return seconds;
}

// Runs the body per iteration (it answers the seconds of its measured part) and reports the
// milliseconds per iteration and their ratio to nm's run.
template <class Body> void Measure(benchmark::State& state, Body body)
{
    double total = 0;
    for (auto _ : state)
        total += body();
    const double perIteration = total / static_cast<double>(state.iterations());
    state.counters["ms"] = perIteration * 1000;
    if (NmSeconds() > 0)
        state.counters["vs_nm"] = perIteration / NmSeconds();
}

template <class Work> double Timed(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return Seconds(start);
}

// The program's load, which for a large program includes the walk for the lists' index.
void BM_ProgramLoad(benchmark::State& state)
{
    Measure(state, [] {
        UnloadAllPrograms();
        SelectProgramSlot(SLOT_CPU0);
        return Timed([] { LoadProgramFile(GetNullProgressMonitor(), ProgramPath().c_str()); });
    });
}

// The walk that all three lists are filled from, every unit read again.
void BM_OneWalkForAllLists(benchmark::State& state)
{
    LoadOnce();
    Measure(state, [] {
        DropProgramSymbolIndex();
        return Timed([] { benchmark::DoNotOptimize(GetProgramSymbolIndex().units.data()); });
    });
}

// All three fills as the windows meet them after a load.
void BM_AllThreeFillsAfterLoad(benchmark::State& state)
{
    LoadOnce();
    GetProgramSymbolIndex();
    size_t rows = 0;
    Measure(state, [&] {
        return Timed([&] {
            CGlobalListModel globals;
            globals.Rebuild(true);
            CSymbolListModel symbols;
            symbols.Rebuild(true, globals);
            CFunctionTreeModel tree;
            tree.Rebuild(true);
            rows = symbols.Rows().size();
        });
    });
    state.counters["symbols"] = static_cast<double>(rows);
}

// Each list's own fill and sort, from the walk.
void BM_FunctionTreeFill(benchmark::State& state)
{
    LoadOnce();
    size_t functions = 0;
    Measure(state, [&] {
        return Timed([&] {
            CFunctionTreeModel tree;
            tree.Rebuild(true);
            functions = 0;
            for (const SFunctionUnit& unit : tree.Units())
                functions += unit.functions.size();
        });
    });
    state.counters["functions"] = static_cast<double>(functions);
}

void BM_GlobalListFill(benchmark::State& state)
{
    LoadOnce();
    size_t rows = 0;
    Measure(state, [&] {
        return Timed([&] {
            CGlobalListModel globals;
            globals.Rebuild(true);
            rows = globals.Rows().size();
        });
    });
    state.counters["globals"] = static_cast<double>(rows);
}

void BM_SymbolListFill(benchmark::State& state)
{
    LoadOnce();
    CGlobalListModel globals;
    globals.Rebuild(true);
    size_t rows = 0;
    Measure(state, [&] {
        return Timed([&] {
            CSymbolListModel symbols;
            symbols.Rebuild(true, globals);
            rows = symbols.Rows().size();
        });
    });
    state.counters["symbols"] = static_cast<double>(rows);
}

// Sorting by name and back by address (a click on each column title).
void BM_GlobalSortNameThenAddress(benchmark::State& state)
{
    LoadOnce();
    CGlobalListModel globals;
    globals.Rebuild(true);
    Measure(state, [&] {
        return Timed([&] {
            globals.Sort(EListSort::Name);
            globals.Sort(EListSort::Address);
        });
    });
}

void BM_SymbolSortNameThenAddress(benchmark::State& state)
{
    LoadOnce();
    CGlobalListModel globals;
    globals.Rebuild(true);
    CSymbolListModel symbols;
    symbols.Rebuild(true, globals);
    Measure(state, [&] {
        return Timed([&] {
            symbols.Sort(EListSort::Name);
            symbols.Sort(EListSort::Address);
        });
    });
}

// The three windows rebuilt on a program load.
void BM_WindowsFill(benchmark::State& state)
{
    Application();
    LoadOnce();
    CFunctionView functions;
    auto* globals = new CGlobalView;
    CPickerFrame globalFrame(153, globals, nullptr);
    auto* symbols = new CSymbolView(globals);
    CPickerFrame symbolFrame(152, symbols, nullptr);
    GetProgramSymbolIndex();
    Measure(state, [&] {
        return Timed([&] {
            const SMessage loaded{UWM_PROGRAM_LOADED, 1, 0, {}};
            globals->OnPaneMessage(loaded);
            symbols->OnPaneMessage(loaded);
            functions.OnPaneMessage(loaded);
        });
    });
    state.counters["rows"] = symbols->GetItemCount();
}

void BM_NmAnchor(benchmark::State& state)
{
    const std::string command = "sh4-linux-gnu-nm -n -S '" + ProgramPath() + "' >/dev/null 2>&1";
    Measure(state, [&] {
        return Timed([&] {
            if (std::system(command.c_str()) != 0)
                state.SkipWithError("sh4-linux-gnu-nm failed");
        });
    });
}

}  // namespace

BENCHMARK(BM_ProgramLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneWalkForAllLists)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AllThreeFillsAfterLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FunctionTreeFill)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlobalListFill)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SymbolListFill)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlobalSortNameThenAddress)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SymbolSortNameThenAddress)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WindowsFill)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NmAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
