// Lookups on the receive path (is this id indexed?) and the source naming
// every drawn key does. Goal: under 50 ns per lookup.
#include <benchmark/benchmark.h>

#include <QHash>
#include <QStringList>

#include "connection/Catalog.h"
#include "connection/NameBook.h"
#include "shell/L10n.h"

namespace {

// A realistic mix of received ids: indexed catalog ids, pushed-indexed ids
// and plain ones.
const QStringList& receivedIds() {
    static const QStringList ids{
        "pgmIndex",         "multiSourceWindowSize", "audioMixerFader", "keyOnAir",   "recordDuration",
        "playProgress",     "transitionStatus",      "dskOnAir",        "ndiSource",  "liveStreamOutputStatus",
        "lumaFillSource",   "hdmiScalingXPosition",  "recordFree",      "macroInfos", "auxType",
        "ptzInfo",
    };
    return ids;
}

// Baseline: one lookup in a plain QHash of the same shape, built here.
void BM_BaselineQHashLookup(benchmark::State& state) {
    QHash<QString, int> h;
    int i = 0;
    for (const Param& p : Catalog::allParams()) h.insert(p.id, i++);
    const QStringList& ids = receivedIds();
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(h.value(ids[k++ % ids.size()], -1));
    }
}
BENCHMARK(BM_BaselineQHashLookup);

void BM_ScopeOfLookup(benchmark::State& state) {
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
    for (auto _ : state) benchmark::DoNotOptimize(Catalog::isIndexed(ids[k++ % ids.size()]));
}
BENCHMARK(BM_IsIndexed);

const qint64 kSources[] = {1, 2, 3, 4, 5, 6, 7, 8, 4001, 4002, 4003, 4004, 3010, 3020, 5001, 2001, 2002, 1000, 0, 10010};

void BM_DisplayNameOperatorName(benchmark::State& state) {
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
    NameBook::replace({{99999, QStringLiteral("elsewhere")}});
    size_t k = 0;
    for (auto _ : state) benchmark::DoNotOptimize(NameBook::displayName(kSources[k++ % std::size(kSources)]));
    state.SetLabel(LangInfo::code(lang).toStdString());
    NameBook::replace({});
}
BENCHMARK(BM_DisplayNameDefault)->Arg(int(Lang::de))->Arg(int(Lang::en))->Arg(int(Lang::zh));

void BM_DefaultNameRaw(benchmark::State& state) {
    size_t k = 0;
    for (auto _ : state) benchmark::DoNotOptimize(Catalog::defaultNameRaw(kSources[k++ % std::size(kSources)]));
}
BENCHMARK(BM_DefaultNameRaw);

}  // namespace

BENCHMARK_MAIN();
