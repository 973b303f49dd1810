// Program load: everything the loader reads from one ELF file (headers, sections, symbols,
// abbreviations, compilation units, code ranges), once as the loader does (a large program's units
// are left for their first query) and once with every unit's entries read at load. TEVRIN_PROGRAM names a
// large program to measure, for example an unpacked Linux kernel image; without it a fixture is used. The
// peak resident size is reported beside the time.

#include "debuginfo/AttributeReader.h"
#include "debuginfo/CompilationUnit.h"
#include "debuginfo/ElfReader.h"
#include "foundation/Progress.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/resource.h>

namespace {

std::string ProgramPath()
{
    if (const char* path = std::getenv("TEVRIN_PROGRAM"))
        return path;
    return std::string(TEVRIN_FIXTURES) + "/sh/le_O0";
}

void BM_LoadProgram(benchmark::State& state)
{
    const auto reading = static_cast<EUnitReading>(state.range(0));
    const std::string path = ProgramPath();
    for (auto _ : state) {
        CELFFileReader reader(GetNullProgressMonitor(), path.c_str());
        CELFHeader header(reader);
        CProgramHeaderList segments(reader, header);
        CSectionHeaderList sections(reader, header);
        CELFSymbolList symbols(reader, sections);
        CAbbreviationList abbreviations(reader, sections);
        CCompilationUnitList units(reader, sections, abbreviations, reading);
        CAddressRangeList executable;
        sections.CollectExecutableRanges(executable);
        units.BuildCodeRanges(executable);
        benchmark::DoNotOptimize(units);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.SetLabel(path);
}

BENCHMARK(BM_LoadProgram)->Arg(UNITS_BY_SIZE)->Arg(UNITS_AT_LOAD)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
