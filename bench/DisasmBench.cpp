// Disassembly throughput: lines per second over a megabyte of SH-4 code, the way the code view
// walks a range (fetch, then format one line).

#include "disasm/Disassembler.h"
#include "foundation/MemoryChunk.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

namespace {

constexpr uint32_t kBase = 0x8C001000;
constexpr uint32_t kSize = 1u << 20;

void DisassembleMegabyte(benchmark::State& benchState, bool bigEndian)
{
    // Random words cover every decode row, including the rarely used ones.
    CMemoryChunk image;
    uint8_t* data = image.InsertRange(kBase, kSize);
    std::mt19937 random(1);
    for (uint32_t i = 0; i < kSize; i += 4) {
        const uint32_t word = static_cast<uint32_t>(random());
        std::memcpy(data + i, &word, 4);
    }
    DisasmState state;
    state.SetDisasmCpu(SDisasmCpu{2, 0, true, false, bigEndian});
    state.SetCoreCodeImage(0, &image);
    state.SelectDisasmCore(0);
    state.BuildDecodeTable();
    char line[DISASM_LINE_SIZE];
    uint64_t lines = 0;
    for (auto _ : benchState) {
        state.SetDisasmRange(kBase, kSize);
        while (state.FetchNextOpcode()) {
            state.DisassembleLine(line);
            ++lines;
        }
        benchmark::DoNotOptimize(line);
    }
    benchState.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}

void BM_DisassembleSh4BigEndian(benchmark::State& state) { DisassembleMegabyte(state, true); }
void BM_DisassembleSh4LittleEndian(benchmark::State& state) { DisassembleMegabyte(state, false); }

BENCHMARK(BM_DisassembleSh4BigEndian)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisassembleSh4LittleEndian)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
