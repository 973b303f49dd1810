// The code view's text with a 100 000-line source file: the time to open it (against the anchor of
// reading the same file line by line with the C++ library), and the time per painted screen while
// the text view scrolls from end to end a page at a time and back a line at a time (against the
// anchor of one frame at 60 Hz).
//
//   build/bench/bench_source_text

#include "BenchApplication.h"
#include "shell/controls/PaneFont.h"
#include "views/code/SourceListing.h"
#include "views/code/TextView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kLines = 100000;
constexpr double kFrameMilliseconds = 1000.0 / 60.0;

const std::string& SourceFile()
{
    static const std::string path = [] {
        const std::filesystem::path file = std::filesystem::temp_directory_path() / "tevrin-bench-100000.c";
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < kLines; ++i) {
            if (i % 40 == 0)
                out << "static int function_" << i << "(struct record *r, int count)\r\n{\r\n";
            else if (i % 40 == 39)
                out << "}\r\n";
            else
                out << "\tfor (int k = 0; k < count; ++k)\t/* line " << i << " */\r\n";
        }
        return file.string();
    }();
    return path;
}

double PlainReadMilliseconds()
{
    const auto start = std::chrono::steady_clock::now();
    std::ifstream in(SourceFile(), std::ios::binary);
    std::string line;
    size_t lines = 0;
    while (std::getline(in, line))
        ++lines;
    benchmark::DoNotOptimize(lines);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_OpenSource(benchmark::State& state)
{
    SourceListing listing;
    double anchor = 0;
    for (int i = 0; i < 5; ++i)
        anchor += PlainReadMilliseconds() / 5;
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        listing.GetCodeMap().Clear();
        listing.LoadSource(SourceFile().c_str());
        benchmark::DoNotOptimize(listing.GetLineCount());
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double open = total / static_cast<double>(state.iterations());
    state.counters["lines"] = listing.GetLineCount();
    state.counters["open_ms"] = open;
    state.counters["getline_ms"] = anchor;
    state.counters["ratio_to_getline"] = open / anchor;
}

QApplication& Application() { return BenchApplication("bench_source_text"); }

void BM_ScrollEndToEnd(benchmark::State& state)
{
    Application();
    CTextView view;
    view.resize(900, 700);
    view.SetLogFont(StockFixedLogFont());
    view.GetListing().LoadSource(SourceFile().c_str());
    view.TextReplaced();
    QImage screen(view.viewport()->size(), QImage::Format_RGB32);
    QScrollBar* bar = view.verticalScrollBar();
    const int pageStep = bar->pageStep();
    uint64_t screens = 0;
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Down a page at a time, then back up 97 lines at a time: every step repaints a screen.
        for (int top = 0; top <= bar->maximum(); top += pageStep) {
            bar->setValue(top);
            view.viewport()->render(&screen);
            ++screens;
        }
        for (int top = bar->maximum(); top > 0; top -= 97) {
            bar->setValue(top);
            view.viewport()->render(&screen);
            ++screens;
        }
        bar->setValue(0);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double perScreen = total / static_cast<double>(screens);
    state.counters["screens"] = static_cast<double>(screens);
    state.counters["visible_lines"] = view.GetViewport().GetVisibleLines();
    state.counters["ms_per_screen"] = perScreen;
    state.counters["ratio_to_60Hz_frame"] = perScreen / kFrameMilliseconds;
}

}  // namespace

BENCHMARK(BM_OpenSource)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
