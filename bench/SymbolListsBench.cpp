// The Functions tree and the Global and Symbol lists of a large program: filling the models from
// the debug information (the first fill also reads every unit), filling the windows' lists, and
// sorting the Symbol list by name and back by address. The anchor is sh4-linux-gnu-nm listing the
// same image's symbols sorted by address, the same amount of work in a separate program.
// TEVRIN_PROGRAM names the unpacked kernel image (default: the fixture le_O0).
//
//   TEVRIN_PROGRAM=build/sh4-vmlinux-6.1 QT_QPA_PLATFORM=offscreen build/bench/bench_symbol_lists

#include "views/lists/FunctionView.h"
#include "views/lists/SymbolWindows.h"
#include "views/lists/core/SymbolLists.h"

#include "debuginfo/AccessLayer.h"
#include "foundation/AppMessages.h"
#include "foundation/Progress.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

QApplication& Application()
{
    static int argc = 1;
    static char name[] = "bench_symbol_lists";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
        return new QApplication(argc, argv);
    }();
    return *application;
}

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

void BM_FirstFillReadsEveryUnit(benchmark::State& state)
{
    for (auto _ : state) {
        UnloadAllPrograms();
        SelectProgramSlot(SLOT_CPU0);
        LoadProgramFile(GetNullProgressMonitor(), ProgramPath().c_str());
        CFunctionTreeModel tree;
        tree.Rebuild(true);
        CGlobalListModel globals;
        globals.Rebuild(true);
        CSymbolListModel symbols;
        symbols.Rebuild(true, globals);
        state.counters["symbols"] = static_cast<double>(symbols.Rows().size());
    }
}

void BM_FunctionTreeModel(benchmark::State& state)
{
    LoadOnce();
    size_t functions = 0;
    for (auto _ : state) {
        CFunctionTreeModel tree;
        tree.Rebuild(true);
        functions = 0;
        for (const SFunctionUnit& unit : tree.Units())
            functions += unit.functions.size();
    }
    state.counters["functions"] = static_cast<double>(functions);
}

void BM_GlobalAndSymbolModels(benchmark::State& state)
{
    LoadOnce();
    for (auto _ : state) {
        CGlobalListModel globals;
        globals.Rebuild(true);
        CSymbolListModel symbols;
        symbols.Rebuild(true, globals);
        state.counters["globals"] = static_cast<double>(globals.Rows().size());
        state.counters["symbols"] = static_cast<double>(symbols.Rows().size());
    }
}

void BM_SymbolSortNameThenAddress(benchmark::State& state)
{
    LoadOnce();
    CGlobalListModel globals;
    globals.Rebuild(true);
    CSymbolListModel symbols;
    symbols.Rebuild(true, globals);
    for (auto _ : state) {
        symbols.Sort(EListSort::Name);
        symbols.Sort(EListSort::Address);
    }
}

void BM_WindowsFill(benchmark::State& state)
{
    Application();
    LoadOnce();
    CFunctionView functions;
    auto* globals = new CGlobalView;
    CPickerFrame globalFrame(153, globals, nullptr);
    auto* symbols = new CSymbolView(globals);
    CPickerFrame symbolFrame(152, symbols, nullptr);
    for (auto _ : state) {
        const SMessage loaded{UWM_PROGRAM_LOADED, 1, 0, {}};
        globals->OnPaneMessage(loaded);
        symbols->OnPaneMessage(loaded);
        functions.OnPaneMessage(loaded);
    }
    state.counters["rows"] = symbols->GetItemCount();
}

void BM_NmAnchor(benchmark::State& state)
{
    const std::string command = "sh4-linux-gnu-nm -n -S '" + ProgramPath() + "' >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("sh4-linux-gnu-nm failed");
            break;
        }
}

}  // namespace

BENCHMARK(BM_FirstFillReadsEveryUnit)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FunctionTreeModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlobalAndSymbolModels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SymbolSortNameThenAddress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowsFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NmAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
