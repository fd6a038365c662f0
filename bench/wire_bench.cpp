#include <benchmark/benchmark.h>

#include "connection/Wire.h"

static void BM_Crc1MiB(benchmark::State& state) {
    QByteArray data(1 << 20, 'x');
    for (auto _ : state) benchmark::DoNotOptimize(Wire::crc16modbus(data));
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_Crc1MiB);

BENCHMARK_MAIN();
