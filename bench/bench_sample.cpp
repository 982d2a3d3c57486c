#include "orbitals/sample_table.h"

#include <benchmark/benchmark.h>

// One whole sampling, fill and scale, without a window: 3d_z2 at data range 30.
static void sample(benchmark::State& st) {
    const auto R = st.range(0);
    orbitals::SampleTable table;
    for (auto _ : st) {
        orbitals::sample(table, 14, 30.0, R);
        benchmark::DoNotOptimize(table.values().data());
    }
    const auto n = 2 * R + 1;
    st.SetItemsProcessed(st.iterations() * n * n * n);
}
BENCHMARK(sample)->Name("sample")->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);
