#include "core/block_ranges.h"
#include "isosurface/marching_cubes.h"
#include "loop_cost.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstddef>
#include <map>
#include <vector>

namespace {

// The 3d_z2 orbital as the program samples it: N = 2R + 1 points per axis over
// a data range of 30, scaled so that its largest value is 100. The constant
// factor of the wave function does not matter after scaling, so it is built
// here rather than taken from the orbital library.
const std::vector<double>& orbital_3dz2(std::size_t n) {
    static std::map<std::size_t, std::vector<double>> cache;
    auto& v = cache[n];
    if (!v.empty()) return v;
    const auto r_steps = static_cast<double>((n - 1) / 2);
    const double div = 30.0 / r_steps;
    v.resize(n * n * n);
    std::size_t q = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = div * (double(i) - r_steps);
        for (std::size_t j = 0; j < n; ++j) {
            const double y = div * (double(j) - r_steps);
            for (std::size_t k = 0; k < n; ++k) {
                const double z = div * (double(k) - r_steps);
                const double r2 = x * x + y * y + z * z;
                v[q++] = (3 * z * z - r2) * std::exp(-std::sqrt(r2) / 3);
            }
        }
    }
    const double top = *std::max_element(v.begin(), v.end());
    for (double& value : v)
        value *= 100 / top;
    return v;
}

// The block ranges the sampler leaves with its table (made here in a pass of
// their own, as the sampler makes them while it scales).
const core::BlockRanges& ranges_3dz2(std::size_t n) {
    static std::map<std::size_t, core::BlockRanges> cache;
    auto& r = cache[n];
    if (r.empty()) r = core::block_ranges(orbital_3dz2(n).data(), {n, n, n});
    return r;
}

// One extraction of the +2 surface per iteration, from the blocks whose
// range holds the level (the sampler's ranges at hand, as in the program),
// into new arrays as every extraction of the program does, its page faults
// counted.
void BM_MarchingCubes(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<double>& volume = orbital_3dz2(n);
    const core::BlockRanges& ranges = ranges_3dz2(n);
    const double div = 30.0 / static_cast<double>((n - 1) / 2);
    std::size_t triangles = 0;
    const bench::LoopCost cost;
    for (auto _ : state) {
        iso::Mesh mesh =
            iso::marching_cubes(volume.data(), {n, n, n}, 2.0, {div, div, div}, nullptr, &ranges);
        triangles = mesh.triangles.size();
        benchmark::DoNotOptimize(mesh);
    }
    cost.report(state);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n * n * n));
    state.counters["triangles"] = static_cast<double>(triangles);
}

// The block ranges as a pass of their own over the volume: what gathering
// them costs at most (the sampler gathers them in its scaling pass, where the
// values are in cache already).
void BM_BlockRanges(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<double>& volume = orbital_3dz2(n);
    for (auto _ : state) {
        core::BlockRanges r = core::block_ranges(volume.data(), {n, n, n});
        benchmark::DoNotOptimize(r.lo.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n * n * n));
}

} // namespace

BENCHMARK(BM_BlockRanges)
    ->Name("block_ranges")
    ->Arg(101)
    ->Arg(201)
    ->Arg(301)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_MarchingCubes)
    ->Name("marching_cubes")
    ->Arg(101)
    ->Arg(201)
    ->Arg(301)
    ->Unit(benchmark::kMillisecond);
