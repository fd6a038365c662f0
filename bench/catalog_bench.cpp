// Lookups on the receive path (is this id indexed?) and the source naming
// every drawn key does. Goal: under 50 ns per lookup.
#include <benchmark/benchmark.h>

#include <QHash>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/L10n.h"
#include "connection/Catalog.h"
#include "connection/NameBook.h"

namespace {

// A realistic mix of received ids: indexed catalog ids, pushed-indexed ids
// and plain ones.
const QStringList& receivedIds() {
    // Built on the first call and shared afterwards. The benchmarks take the reference before
    // their timed loop, so building the list is not in the figures.
    static const QStringList ids{
        "pgmIndex",       "multiSourceWindowSize", "audioMixerFader", "keyOnAir",   "recordDuration",
        "playProgress",   "transitionStatus",      "dskOnAir",        "ndiSource",  "liveStreamOutputStatus",
        "lumaFillSource", "hdmiScalingXPosition",  "recordFree",      "macroInfos", "auxType",
        "ptzInfo",
    };
    return ids;
}

// Baseline: one lookup in a plain QHash of the same shape, built here.
void BM_BaselineQHashLookup(benchmark::State& state) {
    QHash<QString, int> h;
    int i = 0;
    // The values are just running numbers. What counts is that the hash has the catalog's ids as
    // keys, so its size and string hashing are comparable.
    for (const Param& p : Catalog::allParams()) h.insert(p.id, i++);
    const QStringList& ids = receivedIds();
    size_t k = 0;
    for (auto _ : state) {
        // `k` only grows and the modulo wraps it: with 16 ids, k = 16 starts again at the first.
        // An id the catalog lacks yields -1, so hits and misses are both timed.
        benchmark::DoNotOptimize(h.value(ids[k++ % ids.size()], -1));
    }
}
BENCHMARK(BM_BaselineQHashLookup);

void BM_ScopeOfLookup(benchmark::State& state) {
    // Fetched once outside the loop, so only the search in the table is timed.
    const auto& scopeOf = Catalog::scopeOf();
    const QStringList& ids = receivedIds();
    size_t k = 0;
    for (auto _ : state) {
        auto it = scopeOf.constFind(ids[k++ % ids.size()]);
        benchmark::DoNotOptimize(it);
    }
}
BENCHMARK(BM_ScopeOfLookup);

void BM_PushIndexedLookup(benchmark::State& state) {
    const auto& push = Catalog::pushIndexed();
    const QStringList& ids = receivedIds();
    size_t k = 0;
    for (auto _ : state) benchmark::DoNotOptimize(push.contains(ids[k++ % ids.size()]));
}
BENCHMARK(BM_PushIndexedLookup);

// What the receive path does per command: both tables.
void BM_IsIndexed(benchmark::State& state) {
    const QStringList& ids = receivedIds();
    size_t k = 0;
    // Unlike the two lookups above, the whole call is timed, including how it gets at its tables.
    for (auto _ : state) benchmark::DoNotOptimize(Catalog::isIndexed(ids[k++ % ids.size()]));
}
BENCHMARK(BM_IsIndexed);

const qint64 kSources[] = {1,    2,    3,    4,    5,    6,    7,    8,    4001, 4002,
                           4003, 4004, 3010, 3020, 5001, 2001, 2002, 1000, 0,    10010};

void BM_DisplayNameOperatorName(benchmark::State& state) {
    // Every id in kSources gets a name here, so no lookup in the loop misses the table.
    NameBook::Table t;
    for (qint64 id : kSources) t.insert(id, QStringLiteral("Name %1").arg(id));
    NameBook::replace(t);
    size_t k = 0;
    for (auto _ : state) benchmark::DoNotOptimize(NameBook::displayName(kSources[k++ % std::size(kSources)]));
    NameBook::replace({});
}
BENCHMARK(BM_DisplayNameOperatorName);

void BM_DisplayNameDefault(benchmark::State& state) {
    const Lang lang = Lang(state.range(0));
    L10n::set(lang);
    // 99999 is not in kSources: the table is filled, yet each lookup misses it and has to produce
    // a default name.
    NameBook::replace({{99999, QStringLiteral("elsewhere")}});
    size_t k = 0;
    for (auto _ : state) benchmark::DoNotOptimize(NameBook::displayName(kSources[k++ % std::size(kSources)]));
    state.SetLabel(LangInfo::code(lang).toStdString());
    NameBook::replace({});
}
// Each Arg registers a separate run, whose value comes back as `state.range(0)`.
BENCHMARK(BM_DisplayNameDefault)->Arg(int(Lang::de))->Arg(int(Lang::en))->Arg(int(Lang::zh));

void BM_DefaultNameRaw(benchmark::State& state) {
    size_t k = 0;
    for (auto _ : state) benchmark::DoNotOptimize(Catalog::defaultNameRaw(kSources[k++ % std::size(kSources)]));
}
BENCHMARK(BM_DefaultNameRaw);

// Prints every result against the plain QHash lookup of the same run and
// against the 50 ns goal.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            // Single runs, or the median when repetitions are asked for.
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            // With repetitions the library also reports mean, deviation and the like; those must
            // not enter the table.
            if (r.run_type != Run::RT_Iteration && !median) continue;
            const std::string name = r.run_name.str() + (r.report_label.empty() ? "" : " " + r.report_label);
            // The adjusted time is in the benchmark's own unit, so 0.045 in microseconds becomes
            // 45 ns here.
            const double ns = r.GetAdjustedRealTime() * timeUnitToNs(r.time_unit);
            // A searched vector rather than a map keeps the table in the order the benchmarks ran.
            auto it = std::find_if(results_.begin(), results_.end(), [&](const auto& e) { return e.first == name; });
            // The first repetition is stored and later ones are ignored until the median replaces
            // it: runs of 41, 47 and 44 ns leave 41, then 44.
            if (it == results_.end())
                results_.push_back({name, ns});
            else if (median)
                it->second = ns;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        // Stays 0 when a filter leaves the baseline out; the ratio column then prints 0.00 instead
        // of dividing by zero.
        double base = 0;
        for (const auto& [name, ns] : results_)
            if (name.rfind("BM_BaselineQHashLookup", 0) == 0) base = ns;
        std::printf("\n%-40s %10s %12s %8s\n", "lookup", "ns", "x baseline", "<50 ns");
        for (const auto& [name, ns] : results_)
            std::printf("%-40s %10.1f %12.2f %8s\n", name.c_str(), ns, base > 0 ? ns / base : 0.0,
                        ns < 50 ? "yes" : "NO");
    }

private:
    static double timeUnitToNs(benchmark::TimeUnit u) {
        switch (u) {
            case benchmark::kNanosecond:
                return 1;
            case benchmark::kMicrosecond:
                return 1e3;
            case benchmark::kMillisecond:
                return 1e6;
            case benchmark::kSecond:
                return 1e9;
        }
        return 1;
    }
    std::vector<std::pair<std::string, double>> results_;
};

}  // namespace

int main(int argc, char** argv) {
    // The language switches below store the "lang" setting: keep them away
    // from the user's own settings.
    QTemporaryDir home;
    // Has to come before the first `L10n::set`, which stores the language.
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
