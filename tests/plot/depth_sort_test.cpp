#include "plot/depth_sort.h"
#include "plot/rasterizer.h"

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace {

using plot::DotProjection;
using plot::DotSpan;
using plot::kDepthSteps;
using plot::SortedDots;

// Pixel (x / z, y / z) at depth z, as the rasterizer tests use.
DotProjection divide_by_z(std::array<float, 3> lo, std::array<float, 3> hi) {
    return {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, lo, hi};
}

constexpr float kInf = std::numeric_limits<float>::infinity();

// Sets of dots scattered over a w x h picture at depths from 1 to 9; a fixed
// sequence, and counts that do not split evenly in two.
std::vector<std::vector<float>> scattered_sets(std::vector<std::size_t> counts, int w, int h) {
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f; // [0, 1)
    };
    std::vector<std::vector<float>> sets;
    for (std::size_t n : counts) {
        std::vector<float>& xyz = sets.emplace_back();
        for (std::size_t i = 0; i < n; ++i) {
            const float z = 1.0f + 8.0f * next();
            xyz.insert(xyz.end(),
                       {next() * static_cast<float>(w) * z, next() * static_cast<float>(h) * z, z});
        }
    }
    return sets;
}

std::vector<DotSpan> spans_of(const std::vector<std::vector<float>>& sets) {
    std::vector<DotSpan> spans;
    for (const auto& xyz : sets)
        spans.push_back({xyz.data(), xyz.size() / 3});
    return spans;
}

struct Expected {
    std::vector<std::uint32_t> end;
    std::vector<float> xy, depth;
};

// The order the contract in depth_sort.h describes, the slow way: each kept
// dot keyed by (step, set), then a stable sort.
Expected sorted_by_contract(const std::vector<DotSpan>& spans, const DotProjection& proj, float lo,
                            float hi) {
    struct Key {
        std::size_t run;
        float x, y, d;
    };
    std::vector<Key> keys;
    const float scale = hi > lo ? static_cast<float>(kDepthSteps - 1) / (hi - lo) : 0.0f;
    for (std::size_t s = 0; s < spans.size(); ++s) {
        for (std::size_t i = 0; i < spans[s].count; ++i) {
            const float* p = spans[s].xyz + 3 * i;
            if (!proj.inside(p)) continue;
            const float d = proj.depth(p);
            float k = (hi - d) * scale;
            k = k >= 0.0f ? std::min(k, static_cast<float>(kDepthSteps - 1)) : 0.0f;
            Key key{static_cast<std::size_t>(k) * spans.size() + s, 0, 0, d};
            proj.place(p, d, key.x, key.y);
            keys.push_back(key);
        }
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Key& a, const Key& b) { return a.run < b.run; });
    Expected out;
    out.end.assign(kDepthSteps * spans.size(), 0);
    for (const Key& k : keys) {
        ++out.end[k.run];
        out.xy.insert(out.xy.end(), {k.x, k.y});
        out.depth.push_back(k.d);
    }
    std::partial_sum(out.end.begin(), out.end.end(), out.end.begin());
    return out;
}

void expect_as(const SortedDots& got, const Expected& want, bool with_depth) {
    ASSERT_EQ(got.end, want.end);
    ASSERT_EQ(got.size(), want.depth.size());
    EXPECT_TRUE(std::equal(want.xy.begin(), want.xy.end(), got.xy.get()));
    if (with_depth)
        EXPECT_TRUE(std::equal(want.depth.begin(), want.depth.end(), got.depth.get()));
    else
        EXPECT_EQ(got.depth.get(), nullptr);
}

// Far to near by quantised depth, then by set, then as given; dots outside
// the limits left out; the range given, measured, or empty (all dots equally
// far); one thread and, above the threshold, two.
TEST(DepthSort, OrdersAsTheContractSays) {
    struct Case {
        const char* what;
        std::vector<std::size_t> counts;
        float near, far;             // given range, or near == far to measure it
        std::array<float, 3> lo, hi; // limits
        bool flat;                   // all dots at depth 5
        bool with_depth;
    };
    const std::size_t big = plot::kParallelSortDots;
    const std::vector<Case> cases = {
        {"given range",
         {300, 1, 257},
         1.0f,
         9.0f,
         {-kInf, -kInf, -kInf},
         {kInf, kInf, kInf},
         false,
         true},
        {"measured range",
         {300, 1, 257},
         0.0f,
         0.0f,
         {-kInf, -kInf, -kInf},
         {kInf, kInf, kInf},
         false,
         false},
        {"narrow range clamps",
         {500},
         4.0f,
         6.0f,
         {-kInf, -kInf, -kInf},
         {kInf, kInf, kInf},
         false,
         true},
        {"limits", {400, 400}, 0.0f, 0.0f, {-kInf, -kInf, 2.5f}, {kInf, kInf, 7.0f}, false, true},
        {"all equally far",
         {100, 100},
         0.0f,
         0.0f,
         {-kInf, -kInf, -kInf},
         {kInf, kInf, kInf},
         true,
         true},
        {"no dots inside",
         {100},
         0.0f,
         0.0f,
         {-kInf, -kInf, 20.0f},
         {kInf, kInf, kInf},
         false,
         true},
        {"two threads",
         {big / 2 + 3, big / 2 + 1, 7},
         1.0f,
         9.0f,
         {-kInf, -kInf, 2.0f},
         {kInf, kInf, 8.5f},
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto sets = scattered_sets(c.counts, 50, 40);
        if (c.flat)
            for (auto& xyz : sets)
                for (std::size_t i = 0; i < xyz.size(); i += 3)
                    xyz[i] *= 5.0f / xyz[i + 2], xyz[i + 1] *= 5.0f / xyz[i + 2], xyz[i + 2] = 5.0f;
        const auto spans = spans_of(sets);
        const DotProjection proj = divide_by_z(c.lo, c.hi);
        float lo = c.near, hi = c.far;
        if (!(hi > lo)) {
            lo = kInf, hi = -kInf;
            for (const DotSpan& s : spans)
                for (std::size_t i = 0; i < s.count; ++i)
                    if (proj.inside(s.xyz + 3 * i)) {
                        lo = std::min(lo, proj.depth(s.xyz + 3 * i));
                        hi = std::max(hi, proj.depth(s.xyz + 3 * i));
                    }
        }
        const Expected want = sorted_by_contract(spans, proj, lo, hi);
        for (core::Threads threads : {core::Threads::one, core::Threads::automatic}) {
            const SortedDots got =
                plot::sort_dots(spans, proj, c.near, c.far, c.with_depth, threads);
            expect_as(got, want, c.with_depth);
        }
    }
}

// The rasterizer gives the same pixels on one thread as on two, for a cloud
// above the threshold in several translucent colours, alone and merged with
// triangles between its dots.
TEST(DepthSort, OneThreadAndTwoGiveTheSamePicture) {
    const std::size_t n = plot::kParallelSortDots + 1001;
    if (core::parts_for(n, plot::kParallelSortDots) < 2)
        GTEST_SKIP() << "one core: Threads::automatic runs on one thread too";
    const int w = 300, h = 240;
    const auto sets = scattered_sets({n / 3, n / 3 + 1, n - 2 * (n / 3) - 1}, w, h);
    const std::vector<plot::DotStyle> styles = {{0.4f, QColor(255, 0, 0, 150)},
                                                {0.8f, QColor(0, 255, 0, 120)},
                                                {1.5f, QColor(0, 0, 255, 90)}};
    plot::DotCloud cloud;
    cloud.w_row = {0.0f, 0.0f, 1.0f, 0.0f};
    cloud.depth_near = 1.0f;
    cloud.depth_far = 9.0f;
    for (std::size_t s = 0; s < sets.size(); ++s)
        cloud.sets.push_back({sets[s].data(), sets[s].size() / 3, styles[s]});

    plot::TriangleSoup soup;
    soup.styles = {{QColor(255, 200, 0), 0.5f}};
    for (int k = 0; k < 6; ++k) {
        const auto base = static_cast<std::uint32_t>(soup.xy.size() / 2);
        const float x = 20.0f + 45.0f * static_cast<float>(k);
        soup.xy.insert(soup.xy.end(), {x, 10.0f, x + 60.0f, 120.0f, x - 10.0f, 230.0f});
        for (int v = 0; v < 3; ++v)
            soup.normal.insert(soup.normal.end(), {0.0f, 0.0f, 1.0f});
        soup.triangles.insert(soup.triangles.end(), {base, base + 1, base + 2});
        soup.depth.push_back(2.0 + static_cast<double>(k));
        soup.style.push_back(0);
    }

    for (const plot::TriangleSoup& triangles : {plot::TriangleSoup{}, soup}) {
        QImage one(w, h, QImage::Format_ARGB32_Premultiplied);
        one.fill(Qt::black);
        QImage two = one;
        plot::rasterize(one, cloud, triangles, {}, core::Threads::one);
        plot::rasterize(two, cloud, triangles, {}, core::Threads::automatic);
        EXPECT_EQ(one, two) << triangles.size() << " triangles";
    }
}

} // namespace
