#include "loop_cost.h"
#include "orbitals/enclosed.h"
#include "orbitals/orbital.h"
#include "orbitals/sample_table.h"

#include <benchmark/benchmark.h>
#include <cmath>

// One whole sampling, fill and scale, without a window: 3d_z2 at data range 30,
// into the table of the iteration before (as a press at the same resolution
// reuses it), its page faults counted.
static void sample(benchmark::State& st) {
    const auto R = st.range(0);
    orbitals::SampleTable table;
    const bench::LoopCost cost;
    for (auto _ : st) {
        orbitals::sample(table, 14, 30.0, R);
        benchmark::DoNotOptimize(table.values().data());
    }
    cost.report(st);
    const auto n = 2 * R + 1;
    st.SetItemsProcessed(st.iterations() * n * n * n);
}
BENCHMARK(sample)->Name("sample")->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// The level of --enclose 90 on a sampled table: 3d_z2 at data range 30 (light
// cells only at 100, cut cells near the lobes at 50), and 1s at range 10,
// whose cusp makes many cells heavy.
static void enclose(benchmark::State& st, int orbital, double range) {
    const auto R = st.range(0);
    orbitals::SampleTable table;
    orbitals::sample(table, orbital, range, R);
    const auto psi = [orbital](double x, double y, double z) {
        return orbitals::normalised_psi(orbital, x, y, z, std::sqrt(x * x + y * y + z * z));
    };
    for (auto _ : st)
        benchmark::DoNotOptimize(orbitals::enclosing_level(table, 0.9, psi));
    const auto n = 2 * R + 1;
    st.SetItemsProcessed(st.iterations() * n * n * n);
}
BENCHMARK_CAPTURE(enclose, 3d_z2, 14, 30.0)
    ->Name("enclose/3d_z2")
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(enclose, 1s, 1, 10.0)
    ->Name("enclose/1s")
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond);
