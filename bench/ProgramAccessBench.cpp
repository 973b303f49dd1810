// The kernel image in the kernel slot: load it, find the line of start_kernel and the variables of
// schedule; beside it gdb-multiarch answering the same two questions from a cold start (its symbol
// reading is lazy, so the two measure different amounts of work). TEVRIN_PROGRAM names the
// unpacked kernel image (default: the fixture le_O0, whose functions main and factorial stand in).

#include "debuginfo/AccessLayer.h"
#include "debuginfo/Entries.h"
#include "foundation/Progress.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct SQuery {
    std::string path;
    const char* lineFunction;
    const char* scopeFunction;
};

SQuery Query()
{
    if (const char* path = std::getenv("TEVRIN_PROGRAM"))
        return {path, "start_kernel", "schedule"};
    return {std::string(TEVRIN_FIXTURES) + "/sh/le_O0", "main", "factorial"};
}

void BM_LoadAndQuery(benchmark::State& state)
{
    const SQuery query = Query();
    for (auto _ : state) {
        EnterKernelSlot();
        LoadProgramFile(GetNullProgressMonitor(), query.path.c_str());
        CEntrySubProgram* function = FindFunctionByName(nullptr, query.lineFunction);
        SSourcePosition position;
        position.address = function ? function->lowAddress : 0;
        benchmark::DoNotOptimize(FindSourcePosition(position));
        int variables = 0;
        if (CEntrySubProgram* scope = FindFunctionByName(nullptr, query.scopeFunction))
            for (int32_t i = 0; i < scope->GetChildCount(); ++i)
                variables += scope->GetChild(i)->tag == DW_TAG_Variable ||
                    scope->GetChild(i)->tag == DW_TAG_FormalParameter;
        benchmark::DoNotOptimize(variables);
        state.counters["line"] = position.line;
        UnloadAllPrograms();
        LeaveKernelSlot();
    }
    state.SetLabel(query.path);
}

void BM_GdbSameQueries(benchmark::State& state)
{
    const SQuery query = Query();
    const std::string command = std::string("gdb-multiarch -q -batch -nx -ex 'info line ") +
        query.lineFunction + "' -ex 'info scope " + query.scopeFunction + "' '" + query.path +
        "' >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("gdb-multiarch failed");
            break;
        }
    state.SetLabel(query.path);
}

BENCHMARK(BM_LoadAndQuery)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GdbSameQueries)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
