// Surfaces extracted from the blocks whose range holds the level are the
// surfaces of the full sweep, bit for bit and in the same order, and the
// ranges the sampler leaves hold every value of their blocks.
#include "core/block_ranges.h"
#include "isosurface/closed_surface.h"
#include "isosurface/marching_cubes.h"
#include "orbitals/sample_table.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

struct Volume {
    std::string name;
    std::array<std::size_t, 3> dims;
    std::vector<double> v;
};

Volume make(const std::string& name, std::array<std::size_t, 3> d,
            double (*f)(double, double, double)) {
    Volume out{name, d, std::vector<double>(d[0] * d[1] * d[2])};
    std::size_t m = 0;
    for (std::size_t i = 0; i < d[0]; ++i)
        for (std::size_t j = 0; j < d[1]; ++j)
            for (std::size_t k = 0; k < d[2]; ++k)
                out.v[m++] =
                    f(double(i) - 0.5 * double(d[0] - 1), double(j) - 0.5 * double(d[1] - 1),
                      double(k) - 0.5 * double(d[2] - 1));
    return out;
}

void expect_same_mesh(const iso::Mesh& a, const iso::Mesh& b, const std::string& what) {
    ASSERT_EQ(a.vertices.size(), b.vertices.size()) << what;
    ASSERT_EQ(a.triangles.size(), b.triangles.size()) << what;
    ASSERT_EQ(a.normals.size(), b.normals.size()) << what;
    // Bit for bit (an empty mesh has no block to compare).
    if (!a.vertices.empty()) {
        EXPECT_EQ(std::memcmp(a.vertices.data(), b.vertices.data(),
                              a.vertices.size() * sizeof a.vertices[0]),
                  0)
            << what;
    }
    if (!a.normals.empty()) {
        EXPECT_EQ(
            std::memcmp(a.normals.data(), b.normals.data(), a.normals.size() * sizeof a.normals[0]),
            0)
            << what;
    }
    EXPECT_TRUE(a.triangles == b.triangles) << what;
}

std::vector<Volume> volumes() {
    std::vector<Volume> out;
    out.push_back(make("sphere", {21, 21, 21}, [](double x, double y, double z) {
        return 10.0 - std::sqrt(x * x + y * y + z * z);
    }));
    // Dimensions no multiple of the block: the last blocks are cut short.
    out.push_back(make("two lobes", {19, 26, 33}, [](double x, double y, double z) {
        return z * std::exp(-std::sqrt(x * x + y * y + z * z) / 4.0);
    }));
    out.push_back(make("constant", {9, 10, 17}, [](double, double, double) { return 3.0; }));
    out.push_back(make("steps", {17, 17, 17}, [](double x, double, double z) {
        return std::floor(x / 3.0) + (z > 2.0 ? 1.0 : 0.0);
    }));
    Volume noise{"noise", {12, 15, 18}, std::vector<double>(12 * 15 * 18)};
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (double& v : noise.v)
        v = u(rng);
    out.push_back(noise);
    return out;
}

} // namespace

// Every value lies in its block's range, and each range is reached by some
// value of its block; blocks cut by the grid's edge included.
TEST(BlockRanges, HoldEveryValueOfTheirBlock) {
    for (const Volume& vol : volumes())
        for (const std::size_t block : {std::size_t{1}, std::size_t{4}, std::size_t{8}}) {
            const core::BlockRanges r = core::block_ranges(vol.v.data(), vol.dims, block);
            std::vector<char> lo_met(r.lo.size()), hi_met(r.hi.size());
            std::size_t m = 0;
            for (std::size_t i = 0; i < vol.dims[0]; ++i)
                for (std::size_t j = 0; j < vol.dims[1]; ++j)
                    for (std::size_t k = 0; k < vol.dims[2]; ++k, ++m) {
                        const std::size_t b = r.index(i / block, j / block, k / block);
                        ASSERT_LE(r.lo[b], vol.v[m]) << vol.name;
                        ASSERT_GE(r.hi[b], vol.v[m]) << vol.name;
                        lo_met[b] |= r.lo[b] == vol.v[m];
                        hi_met[b] |= r.hi[b] == vol.v[m];
                    }
            for (std::size_t b = 0; b < r.lo.size(); ++b)
                EXPECT_TRUE(lo_met[b] && hi_met[b]) << vol.name << " block " << b;
        }
}

// The sampler's ranges, gathered while it scales, are the ranges of the
// table it leaves, on one thread and on two.
TEST(BlockRanges, TheSamplersAreThoseOfItsTable) {
    for (const std::int64_t R : {std::int64_t{6}, std::int64_t{70}})
        for (const int no : {1, 5, 14}) {
            orbitals::SampleTable table;
            orbitals::sample(table, no, 20.0, R);
            const orbitals::SampleTable& t = table;
            const std::size_t n = t.n();
            const core::BlockRanges want = core::block_ranges(t.values().data(), {n, n, n});
            const core::BlockRanges& got = t.block_ranges();
            EXPECT_EQ(got.count, want.count);
            EXPECT_TRUE(got.lo == want.lo && got.hi == want.hi) << no << " R " << R;
        }
}

// Open and closed surfaces from the active blocks equal the full sweep's,
// levels at values, at blocks' extremes and beyond them included.
TEST(ActiveBlocks, SurfacesEqualTheFullSweeps) {
    for (const Volume& vol : volumes()) {
        const core::BlockRanges r = core::block_ranges(vol.v.data(), vol.dims);
        std::vector<double> levels = {0.0, 0.5, -0.25, 3.0, 2.0, 1.0};
        for (std::size_t b = 0; b < r.lo.size(); b += 3) {
            levels.push_back(r.lo[b]);
            levels.push_back(r.hi[b]);
        }
        for (const double level : levels) {
            const std::string what = vol.name + " at " + std::to_string(level);
            const std::array<double, 3> h{0.5, 0.5, 0.5};
            expect_same_mesh(iso::marching_cubes(vol.v.data(), vol.dims, level, h, nullptr, &r),
                             iso::marching_cubes(vol.v.data(), vol.dims, level, h), what);
            for (const iso::Beyond beyond : {iso::Beyond::below, iso::Beyond::above})
                expect_same_mesh(
                    iso::closed_surface(vol.v.data(), vol.dims, level, h, beyond, nullptr, &r),
                    iso::closed_surface(vol.v.data(), vol.dims, level, h, beyond),
                    what + " closed");
        }
        // Ranges of another grid are not used.
        const core::BlockRanges other = core::block_ranges(vol.v.data(), {1, 1, vol.v.size()});
        expect_same_mesh(
            iso::marching_cubes(vol.v.data(), vol.dims, 0.5, {1, 1, 1}, nullptr, &other),
            iso::marching_cubes(vol.v.data(), vol.dims, 0.5, {1, 1, 1}), vol.name);
    }
}
