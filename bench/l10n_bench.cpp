// Translation lookup: tr() runs for every text of every view on each rebuild,
// so a lookup should stay well under 100 ns. The baseline is the cheapest way
// to produce the same QString without any table: decoding the UTF-8 literal.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <string>

#include "base/L10n.h"
#include "base/Translations.h"

namespace {

// A typical short label, a long help text and one from the extra table.
const char* const kShort = "Mischer";
const char* const kLong =
    "Kameras aus der Suche oder aus der Mischer-Liste auf eine Nummer ziehen. Zum Umsortieren eine belegte "
    "Nummer auf eine andere ziehen.";
const char* const kExtra = "Szenen bauen";
const char* const kMissing = "Kein solcher Text in den Tabellen";

void warmUp(Lang lang) {
    Translations::table();
    TranslationsExtra::table();
    // set() also stores "lang"; main() points the settings at a temporary home.
    if (L10n::current() != lang) L10n::set(lang);
}

void BM_Baseline_FromUtf8(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(QString::fromUtf8(kShort));
}
BENCHMARK(BM_Baseline_FromUtf8);

void BM_Tr_Literal_Short(benchmark::State& state) {
    warmUp(Lang::fr);
    for (auto _ : state) benchmark::DoNotOptimize(L10n::tr(kShort));
}
BENCHMARK(BM_Tr_Literal_Short);

void BM_Tr_Literal_Long(benchmark::State& state) {
    warmUp(Lang::fr);
    for (auto _ : state) benchmark::DoNotOptimize(L10n::tr(kLong));
}
BENCHMARK(BM_Tr_Literal_Long);

void BM_Tr_Literal_ExtraTable(benchmark::State& state) {
    warmUp(Lang::zh);
    for (auto _ : state) benchmark::DoNotOptimize(L10n::tr(kExtra));
}
BENCHMARK(BM_Tr_Literal_ExtraTable);

void BM_Tr_Literal_Missing(benchmark::State& state) {
    warmUp(Lang::ru);
    for (auto _ : state) benchmark::DoNotOptimize(L10n::tr(kMissing));
}
BENCHMARK(BM_Tr_Literal_Missing);

void BM_Tr_QString_Short(benchmark::State& state) {
    warmUp(Lang::fr);
    const QString key = QString::fromUtf8(kShort);
    for (auto _ : state) benchmark::DoNotOptimize(L10n::tr(key));
}
BENCHMARK(BM_Tr_QString_Short);

void BM_Tr_QString_Long(benchmark::State& state) {
    warmUp(Lang::fr);
    const QString key = QString::fromUtf8(kLong);
    for (auto _ : state) benchmark::DoNotOptimize(L10n::tr(key));
}
BENCHMARK(BM_Tr_QString_Long);

void BM_Tr_German(benchmark::State& state) {
    warmUp(Lang::de);
    for (auto _ : state) benchmark::DoNotOptimize(L10n::tr(kShort));
}
BENCHMARK(BM_Tr_German);

void BM_TrFormat_TwoArgs(benchmark::State& state) {
    warmUp(Lang::fr);
    const QStringList args{"192.168.1.80", "timeout"};
    for (auto _ : state) benchmark::DoNotOptimize(L10n::trFormat("{0}: {1} – neuer Versuch läuft", args));
}
BENCHMARK(BM_TrFormat_TwoArgs);

// Prints each lookup's time and its ratio to the baseline after the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration) continue;
            ns_[r.benchmark_name()] = r.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto base = ns_.find("BM_Baseline_FromUtf8");
        if (base == ns_.end() || base->second <= 0) return;
        std::printf("\nL10n::tr lookup (goal < 100 ns), ratio to decoding the literal (%.1f ns):\n", base->second);
        for (const auto& [name, ns] : ns_) {
            if (name == base->first) continue;
            std::printf("  %-28s %8.1f ns  %5.2fx%s\n", name.c_str(), ns, ns / base->second,
                        name.rfind("BM_Tr_", 0) == 0 && ns >= 100 ? "  (over goal)" : "");
        }
    }

private:
    std::map<std::string, double> ns_;
};

}  // namespace

int main(int argc, char** argv) {
    // Switching languages stores "lang": keep the user's own settings untouched.
    QTemporaryDir home(QDir::tempPath() + "/tavinor-bench-XXXXXX");
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
