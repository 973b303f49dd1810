// The log pane under a burst of lines: 100 000 lines arrive while the event loop gets a turn
// after every `range(0)` lines, as it does between the worker's messages. Reported per run: the
// whole time and the longest single turn of the event loop (the longest time the window could
// not answer the user). The anchor is the plain text control the main window used before, which
// inserted every line as it came (not run line by line: at one turn per line it takes minutes).
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_log_pane

#include "BenchApplication.h"
#include "shell/controls/LogView.h"

#include <QApplication>
#include <QPlainTextEdit>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

constexpr int kLines = 100000;

QApplication& Application() { return BenchApplication("bench_log_pane"); }

std::string LineText(int i)
{
    char text[64];
    std::snprintf(text, sizeof text, "Soft Break at %08X.", 0x8C001000u + static_cast<unsigned>(i) * 2);
    return text;
}

// Each run ends when every line is on show; done() says so.
template <class Append, class Done>
void RunBurst(benchmark::State& state, QWidget& window, Append append, Done done)
{
    const int linesPerTurn = static_cast<int>(state.range(0));
    window.resize(700, 300);
    window.show();
    double longestTurn = 0;
    for (auto _ : state) {
        for (int i = 0; i < kLines; ++i) {
            append(LineText(i));
            if ((i + 1) % linesPerTurn == 0 || i + 1 == kLines) {
                const auto start = std::chrono::steady_clock::now();
                QApplication::processEvents();
                const std::chrono::duration<double, std::milli> turn =
                    std::chrono::steady_clock::now() - start;
                longestTurn = std::max(longestTurn, turn.count());
            }
        }
        while (!done()) {
            const auto start = std::chrono::steady_clock::now();
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            const std::chrono::duration<double, std::milli> turn = std::chrono::steady_clock::now() - start;
            longestTurn = std::max(longestTurn, turn.count());
        }
    }
    state.counters["longest_turn_ms"] = longestTurn;
    state.counters["lines_per_s"] =
        benchmark::Counter(static_cast<double>(kLines) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_LogPane(benchmark::State& state)
{
    Application();
    CLogView log;
    RunBurst(
        state, log, [&log](const std::string& line) { log.AppendLine(line); },
        [&log] { return log.TextEdit()->blockCount() == kLines + 1; });
}

// The anchor: every line inserted into the text at once, under the same bound.
void BM_PlainTextAnchor(benchmark::State& state)
{
    Application();
    QPlainTextEdit text;
    text.setReadOnly(true);
    text.setLineWrapMode(QPlainTextEdit::NoWrap);
    text.setMaximumBlockCount(static_cast<int>(kDefaultLogLineLimit) + 1);
    RunBurst(
        state, text, [&text](const std::string& line) { text.appendPlainText(QString::fromStdString(line)); },
        [] { return true; });
}

}  // namespace

BENCHMARK(BM_LogPane)->Arg(1)->Arg(100)->Arg(kLines)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainTextAnchor)->Arg(100)->Arg(kLines)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
