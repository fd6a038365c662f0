// LogBook::add with the debug log attached: lines per second on the caller's
// thread (file I/O happens on the writer thread), and end to end until the
// file holds every line. Goal: >= 200,000 lines/s without blocking the caller.
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QTemporaryDir>
#include <cstdio>

#include "connection/DebugLog.h"
#include "connection/LogBook.h"

namespace {

// Both strings are built once here, so the timed loops pay for logging and not for creating the
// text.
const QString kRx = QStringLiteral("←");
const QString kText = QStringLiteral("audioMixerFader [1003, -12.5]");

// Baseline: what a console line costs without any logging.
void BM_Baseline_ListAppend(benchmark::State& state) {
    QList<LogLine> lines;
    int next = 0;
    for (auto _ : state) {
        lines.append(LogLine{++next, QDateTime::currentMSecsSinceEpoch(), kRx, LogText::plain(kText)});
        if (lines.size() > 600) lines.remove(0, lines.size() - 500);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Baseline_ListAppend);

void BM_DebugLogOnly(benchmark::State& state) {
    for (auto _ : state) DebugLog::shared().log(QStringLiteral("rx"), kText);
    // Flushing after the loop keeps the wait for queued lines out of the measured time, and keeps
    // this backlog from running into the next benchmark.
    DebugLog::shared().flush();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DebugLogOnly);

void BM_LogBookAdd(benchmark::State& state) {
    LogBook book;
    for (auto _ : state) book.add(kRx, kText);
    DebugLog::shared().flush();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogBookAdd);

void BM_LogBookAddCmd(benchmark::State& state) {
    LogBook book;
    const Cmd cmd(QStringLiteral("audioMixerFader"), QStringLiteral("pus"), {JV(1003), JV(-12.5)});
    for (auto _ : state) book.add(kRx, cmd);
    DebugLog::shared().flush();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogBookAddCmd);

// Same loop and value count as BM_LogBookAddCmd, so the difference between the two shows what this
// command id and its text value cost.
void BM_LogBookAddSecret(benchmark::State& state) {
    LogBook book;
    const Cmd cmd(QStringLiteral("liveStreamOutputKey"), QStringLiteral("set"), {JV(1), JV("abcd-efgh")});
    for (auto _ : state) book.add(kRx, cmd);
    DebugLog::shared().flush();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogBookAddSecret);

// Returns 0 for an elapsed time of zero instead of dividing by it. 1,000,000 lines in 2e9 ns give
// 500,000.
double linesPerSecond(qint64 lines, qint64 ns) { return ns > 0 ? double(lines) * 1e9 / double(ns) : 0; }

// Lines per second through LogBook::add on the caller's thread, and end to
// end until the file holds every line.
template <class Add>
void throughput(const char* what, Add add, double baseLinesPerSecond) {
    constexpr int n = 1'000'000;
    QElapsedTimer t;
    LogBook book;
    t.start();
    for (int i = 0; i < n; ++i) add(book);
    // Read before the flush while the clock keeps running, so the end-to-end time includes the
    // caller's time plus the wait for the writer.
    const qint64 callerNs = t.nsecsElapsed();
    DebugLog::shared().flush();
    const qint64 endToEndNs = t.nsecsElapsed();
    const double caller = linesPerSecond(n, callerNs);
    const double total = linesPerSecond(n, endToEndNs);
    // The rates are divided baseline first to give a ratio of times: 2,000,000 against 500,000
    // lines/s prints 4.00x.
    std::printf("  %-28s: caller %10.0f lines/s (%.2fx the baseline's time), end to end %10.0f lines/s\n", what, caller,
                baseLinesPerSecond / caller, total);
    std::printf("  %-28s  goal >= 200000 lines/s: %s\n", "", caller >= 200'000 && total >= 200'000 ? "met" : "NOT met");
}

// Uses a fixed line count instead of the library's chosen iterations, so the baseline and both
// throughput runs compare directly.
void summary() {
    constexpr int n = 1'000'000;
    QElapsedTimer t;

    QList<LogLine> baseline;
    int next = 0;
    t.start();
    for (int i = 0; i < n; ++i) {
        baseline.append(LogLine{++next, QDateTime::currentMSecsSinceEpoch(), kRx, LogText::plain(kText)});
        if (baseline.size() > 600) baseline.remove(0, baseline.size() - 500);
    }
    const double base = linesPerSecond(n, t.nsecsElapsed());

    std::printf("\nLogBook::add with the debug log, %d lines each:\n", n);
    std::printf("  %-28s: %10.0f lines/s\n", "baseline (list append only)", base);
    throughput(
        "a text line", [](LogBook& book) { book.add(kRx, kText); }, base);
    // Built once outside the timed loop; the lambda below only borrows it, which holds because
    // throughput finishes before returning.
    const Cmd cmd(QStringLiteral("audioMixerFader"), QStringLiteral("pus"),
                  {JV(1003), JV(-12.5), JV(true), JV("name")});
    throughput(
        "a received command", [&cmd](LogBook& book) { book.add(kRx, cmd); }, base);
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir dir;
    // Has to precede the first benchmark, as they all write through this shared log.
    DebugLog::shared().resetForTesting(dir.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    summary();
    // The temporary directory is deleted when main returns, so pending lines are written out
    // first.
    DebugLog::shared().flush();
    return 0;
}
