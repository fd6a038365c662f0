#pragma once
// Shared by the benchmark programs that print figures and ratios.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// Prints the runs as usual and remembers each benchmark's time per iteration
// (CPU or wall time) and its counters: the median of the repetitions when
// there are several.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    explicit CollectingReporter(bool cpuTime) : cpuTime_(cpuTime) {}

    std::map<std::string, double> seconds;
    std::map<std::string, double> counters;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const std::string name = r.run_name.str();
            const double t = cpuTime_ ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                seconds[name] = t;
            else if (r.run_type == Run::RT_Iteration && !seconds.count(name))
                seconds[name] = t;
            for (const auto& [k, v] : r.counters) counters[name + "." + k] = v.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    bool cpuTime_;
};

// Runs the registered benchmarks into `reporter`. Figures from one short run
// swing with the machine's load, so they repeat five times and report medians
// unless the caller chose the repetitions. False on unknown arguments.
inline bool runBenchmarksWithMedians(int argc, char** argv, benchmark::BenchmarkReporter& reporter) {
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5", aggregates = "--benchmark_display_aggregates_only=true";
    bool chosen = false;
    for (int i = 1; i < argc; ++i) chosen |= std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    if (!chosen) {
        args.push_back(repetitions.data());
        args.push_back(aggregates.data());
    }
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}
