#include "plot/depth_sort.h"
#include "plot/rasterizer.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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
    std::vector<std::uint32_t> end, index; // runs by (step, set)
    std::vector<std::size_t> set;          // each dot's set
};

// The order the contract in depth_sort.h describes, the slow way: each kept
// dot keyed by (step, set), then a stable sort.
Expected sorted_by_contract(const std::vector<DotSpan>& spans, const DotProjection& proj, float lo,
                            float hi) {
    struct Key {
        std::size_t run;
        std::uint32_t index;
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
            keys.push_back(
                {static_cast<std::size_t>(k) * spans.size() + s, static_cast<std::uint32_t>(i)});
        }
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Key& a, const Key& b) { return a.run < b.run; });
    Expected out;
    out.end.assign(kDepthSteps * spans.size(), 0);
    for (const Key& k : keys) {
        ++out.end[k.run];
        out.index.push_back(k.index);
        out.set.push_back(k.run % spans.size());
    }
    std::partial_sum(out.end.begin(), out.end.end(), out.end.begin());
    return out;
}

// The sorted dots as pixels (and depths) within the budget, else as indices.
// With more than kTaggedSets sets the runs are the steps, each dot's set
// beside it.
void expect_as(const SortedDots& got, const Expected& want, const std::vector<DotSpan>& spans,
               const DotProjection& proj, bool with_depth) {
    if (spans.size() > plot::kTaggedSets) {
        ASSERT_NE(got.set, nullptr);
        std::vector<std::uint32_t> step_end;
        for (std::size_t k = spans.size(); k <= want.end.size(); k += spans.size())
            step_end.push_back(want.end[k - 1]);
        ASSERT_EQ(got.end, step_end);
        for (std::size_t i = 0; i < want.set.size(); ++i)
            ASSERT_EQ(got.set[i], want.set[i]) << "dot " << i;
    } else {
        EXPECT_EQ(got.set, nullptr);
        ASSERT_EQ(got.end, want.end);
    }
    ASSERT_EQ(got.size(), want.index.size());
    if (got.index) {
        EXPECT_EQ(got.xy, nullptr);
        EXPECT_TRUE(std::equal(want.index.begin(), want.index.end(), got.index.get()));
        return;
    }
    for (std::size_t k = 0, i = 0; k < got.end.size(); ++k)
        for (; i < got.end[k]; ++i) {
            const float* p = spans[want.set[i]].xyz + 3 * std::size_t{want.index[i]};
            const float d = proj.depth(p);
            float x, y;
            proj.place(p, d, x, y);
            ASSERT_EQ(got.xy[2 * i], x);
            ASSERT_EQ(got.xy[2 * i + 1], y);
            if (with_depth) {
                ASSERT_EQ(got.depth[i], d);
            }
        }
    if (!with_depth) {
        EXPECT_EQ(got.depth, nullptr);
    }
}

// Far to near by quantised depth, then by set, then as given; dots outside
// the limits left out; the range given, measured, or empty (all dots equally
// far); one thread and, above the threshold, two; few sets and many.
TEST(DepthSort, OrdersAsTheContractSays) {
    struct Case {
        const char* what;
        std::vector<std::size_t> counts;
        float near, far;             // given range, or near == far to measure it
        std::array<float, 3> lo, hi; // limits
        bool flat;                   // all dots at depth 5
    };
    const std::size_t big = plot::kParallelSortDots;
    const std::array<float, 3> none_lo{-kInf, -kInf, -kInf}, none_hi{kInf, kInf, kInf};
    // The sets of a cloud coloured by phase: many, of very different sizes,
    // some empty.
    std::vector<std::size_t> many(64);
    for (std::size_t s = 0; s < many.size(); ++s)
        many[s] = (s * 37) % 11 == 0 ? 0 : 1 + (s * 97) % 400;
    std::vector<std::size_t> many_big = many;
    many_big[5] += big, many_big[40] += big / 3;
    const std::vector<Case> cases = {
        {"given range", {300, 1, 257}, 1.0f, 9.0f, none_lo, none_hi, false},
        {"two sets", {300, 257}, 1.0f, 9.0f, none_lo, none_hi, false},
        {"many sets", many, 1.0f, 9.0f, none_lo, none_hi, false},
        {"many sets, two threads", many_big, 1.0f, 9.0f, {-kInf, -kInf, 2.0f}, none_hi, false},
        {"measured range", {300, 1, 257}, 0.0f, 0.0f, none_lo, none_hi, false},
        {"narrow range clamps", {500}, 4.0f, 6.0f, none_lo, none_hi, false},
        {"limits", {400, 400}, 0.0f, 0.0f, {-kInf, -kInf, 2.5f}, {kInf, kInf, 7.0f}, false},
        {"all equally far", {100, 100}, 0.0f, 0.0f, none_lo, none_hi, true},
        {"no dots inside", {100}, 0.0f, 0.0f, {-kInf, -kInf, 20.0f}, none_hi, false},
        {"two threads",
         {big / 2 + 3, big / 2 + 1, 7},
         1.0f,
         9.0f,
         {-kInf, -kInf, 2.0f},
         {kInf, kInf, 8.5f},
         false},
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
            for (bool with_depth : {false, true})
                for (std::size_t budget : {plot::kSortedPixelBudget, std::size_t{0}})
                    expect_as(
                        plot::sort_dots(spans, proj, c.near, c.far, with_depth, threads, budget),
                        want, spans, proj, with_depth);
        }
    }
}

// The dots of a grid whose values pass a level, taken where they stand, sort
// and draw exactly as the same points listed in grid order: the same runs,
// each index giving back its point, the same picture; on one thread and two.
TEST(DepthSort, GridDotsSortAsTheirList) {
    const std::size_t n = 61; // 226981 points: above the threshold for two threads
    std::vector<float> coordinate(n);
    for (std::size_t i = 0; i < n; ++i)
        coordinate[i] = 1.0f + 8.0f * static_cast<float>(i) / static_cast<float>(n - 1);
    std::vector<double> values(n * n * n);
    for (std::size_t m = 0; m < values.size(); ++m)
        values[m] = std::sin(0.37 * static_cast<double>(m)) * 3.0; // both signs, ties at 0
    const double level = 0.5;
    std::vector<float> plus, minus;
    for (std::size_t m = 0; m < values.size(); ++m) {
        const float p[3] = {coordinate[m / (n * n)], coordinate[m / n % n], coordinate[m % n]};
        if (values[m] >= level)
            plus.insert(plus.end(), p, p + 3);
        else if (values[m] <= -level)
            minus.insert(minus.end(), p, p + 3);
    }
    const std::vector<DotSpan> lists = {{plus.data(), plus.size() / 3},
                                        {minus.data(), minus.size() / 3}};
    const std::vector<DotSpan> grids = {
        DotSpan::grid(values.data(), n, coordinate.data(), level, false, plus.size() / 3),
        DotSpan::grid(values.data(), n, coordinate.data(), level, true, minus.size() / 3)};
    // Pixel (x / z * 5, y / z * 5) at depth z: the points spread over 50 x 50.
    const DotProjection proj{
        {5, 0, 0, 0}, {0, 5, 0, 0}, {0, 0, 1, 0}, {-kInf, -kInf, 2.0f}, {kInf, kInf, 8.5f}};
    for (core::Threads threads : {core::Threads::one, core::Threads::automatic}) {
        const SortedDots a = plot::sort_dots(lists, proj, 1.0f, 9.0f, false, threads, 0);
        const SortedDots b = plot::sort_dots(grids, proj, 1.0f, 9.0f, false, threads, 0);
        ASSERT_EQ(a.end, b.end);
        for (std::size_t k = 0; k < a.end.size(); ++k)
            for (std::size_t i = a.begin_of(k); i < a.end[k]; ++i) {
                float pa[3], pb[3];
                lists[k % 2].point(a.index[i], pa);
                grids[k % 2].point(b.index[i], pb);
                ASSERT_TRUE(std::equal(pa, pa + 3, pb)) << i;
            }
    }
    // A turned view (every coefficient counts) with limits that cut rows,
    // columns and points of rows: the same pixels and depths, bit for bit,
    // as each point projected alone.
    const DotProjection turned{{4.0f, 3.1f, 0.7f, 2.3f},
                               {-1.3f, 1.7f, 4.1f, 0.9f},
                               {0.31f, -0.27f, 1.13f, 2.9f},
                               {1.5f, -kInf, 2.0f},
                               {8.7f, 7.9f, 8.5f}};
    for (core::Threads threads : {core::Threads::one, core::Threads::automatic}) {
        const SortedDots a = plot::sort_dots(lists, turned, 1.0f, 16.0f, true, threads);
        const SortedDots b = plot::sort_dots(grids, turned, 1.0f, 16.0f, true, threads);
        ASSERT_EQ(a.end, b.end);
        ASSERT_GT(a.size(), 100000u);
        EXPECT_EQ(std::memcmp(a.xy.get(), b.xy.get(), 2 * a.size() * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(a.depth.get(), b.depth.get(), a.size() * sizeof(float)), 0);
    }
    plot::DotCloud as_lists, as_grid;
    for (plot::DotCloud* c : {&as_lists, &as_grid}) {
        c->x_row = proj.x, c->y_row = proj.y, c->w_row = proj.w, c->lo = proj.lo, c->hi = proj.hi;
        c->depth_near = 1.0f, c->depth_far = 9.0f;
    }
    const plot::DotStyle red{0.6f, QColor(255, 0, 0, 150)}, blue{0.9f, QColor(0, 0, 255, 120)};
    as_lists.sets = {{plus.data(), plus.size() / 3, red}, {minus.data(), minus.size() / 3, blue}};
    as_grid.sets = {
        {nullptr, plus.size() / 3, red, values.data(), n, coordinate.data(), level, false},
        {nullptr, minus.size() / 3, blue, values.data(), n, coordinate.data(), level, true}};
    for (std::size_t sets : {1, 2}) { // one set is drawn as given, two sorted
        as_lists.sets.resize(sets), as_grid.sets.resize(sets);
        QImage one(50, 50, QImage::Format_ARGB32_Premultiplied), two(50, 50, one.format());
        one.fill(Qt::black), two.fill(Qt::black);
        plot::rasterize(one, as_lists, {});
        plot::rasterize(two, as_grid, {});
        EXPECT_EQ(one, two) << sets << " sets";
    }
}

// A cloud of many colours (more sets than kTaggedSets, as a phase cloud
// has) is drawn dot by dot in the order of the contract: the same picture as
// each dot drawn alone, one after the other in that order. Most sets share
// a size and opacity, some do not.
TEST(DepthSort, ManySetsDrawDotByDotInTheirOrder) {
    std::vector<std::size_t> counts(40);
    for (std::size_t s = 0; s < counts.size(); ++s)
        counts[s] = s % 7 == 3 ? 0 : 5 + (s * 13) % 60;
    const int w = 60, h = 50;
    const auto sets = scattered_sets(counts, w, h);
    const auto spans = spans_of(sets);
    std::vector<plot::DotStyle> styles;
    for (std::size_t s = 0; s < sets.size(); ++s) {
        const float radius = s % 9 == 4 ? 1.7f : 0.3f;
        const int alpha = s % 11 == 6 ? 90 : 255;
        styles.push_back({radius, QColor::fromHsv(static_cast<int>(s * 9), 255, 255, alpha)});
    }
    plot::DotCloud cloud;
    cloud.w_row = {0.0f, 0.0f, 1.0f, 0.0f};
    cloud.depth_near = 1.0f, cloud.depth_far = 9.0f;
    for (std::size_t s = 0; s < sets.size(); ++s)
        cloud.sets.push_back({sets[s].data(), sets[s].size() / 3, styles[s]});

    QImage want(w, h, QImage::Format_ARGB32_Premultiplied);
    want.fill(Qt::black);
    const DotProjection proj = divide_by_z({-kInf, -kInf, -kInf}, {kInf, kInf, kInf});
    const Expected order = sorted_by_contract(spans, proj, 1.0f, 9.0f);
    for (std::size_t i = 0; i < order.index.size(); ++i) {
        plot::DotCloud one = cloud;
        one.sets = {
            {sets[order.set[i]].data() + 3 * std::size_t{order.index[i]}, 1, styles[order.set[i]]}};
        plot::rasterize(want, one, {});
    }
    QImage got(w, h, QImage::Format_ARGB32_Premultiplied);
    got.fill(Qt::black);
    plot::rasterize(got, cloud, {});
    EXPECT_EQ(got, want);
}

// x / d by the Divider, against the division, over the corners of the
// 32-bit range and the divisors a grid uses.
TEST(DepthSort, DividerDividesExactly) {
    std::uint32_t seed = 99;
    for (std::uint32_t d :
         {2u, 3u, 7u, 61u, 401u, 401u * 401u, 1625u * 1625u, 65536u, 4294967291u}) {
        std::vector<std::uint32_t> xs = {0, 1, d - 1, d, d + 1, 0xffffffffu, 0xfffffffeu};
        for (int k = 0; k < 100000; ++k)
            xs.push_back(seed = seed * 1664525u + 1013904223u);
        const plot::Divider by(d);
        for (std::uint32_t x : xs)
            ASSERT_EQ(by(x), x / d) << x << " / " << d;
    }
}

// The rasterizer gives the same pixels on one thread as on two, for a cloud
// above the thresholds (of sorting and of drawing) in several translucent
// colours, alone and merged with triangles between its dots.
TEST(DepthSort, OneThreadAndTwoGiveTheSamePicture) {
    const std::size_t n = plot::kParallelSortDots + 1001;
    if (core::parts_for(n, plot::kParallelSortDots) < 2)
        GTEST_SKIP() << "one core: Threads::automatic runs on one thread too";
    // Large enough that the drawing is shared out by bands of rows too; and
    // small, with the dots outnumbering the pixels, where it is as well.
    for (const auto& [w, h] : {std::pair{1024, static_cast<int>(plot::kParallelDrawPixels / 1024)},
                               std::pair{120, 90}}) {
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
            // Across the whole picture, over the boundary of the bands.
            const float sx = static_cast<float>(w) / 300.0f, sy = static_cast<float>(h) / 240.0f;
            const float x = (20.0f + 45.0f * static_cast<float>(k)) * sx;
            soup.xy.insert(soup.xy.end(), {x, 10.0f * sy, x + 60.0f * sx, 120.0f * sy,
                                           x - 10.0f * sx, 230.0f * sy});
            for (int v = 0; v < 3; ++v)
                soup.normal.insert(soup.normal.end(), {0.0f, 0.0f, 1.0f});
            soup.triangles.insert(soup.triangles.end(), {base, base + 1, base + 2});
            soup.depth.push_back(2.0 + static_cast<double>(k));
            soup.style.push_back(0);
        }

        plot::DotCloud one_set = cloud; // drawn as given, not sorted
        one_set.sets.resize(1);
        for (const plot::DotCloud* dots : {&cloud, &one_set})
            for (const plot::TriangleSoup& triangles : {plot::TriangleSoup{}, soup}) {
                QImage one(w, h, QImage::Format_ARGB32_Premultiplied);
                one.fill(Qt::black);
                QImage two = one;
                plot::rasterize(one, *dots, triangles, {}, core::Threads::one);
                plot::rasterize(two, *dots, triangles, {}, core::Threads::automatic);
                EXPECT_EQ(one, two) << dots->sets.size() << " sets, " << triangles.size()
                                    << " triangles, " << w << " x " << h;
            }
    }
}

// A cloud too large to keep its sorted pixels is drawn from indices, on a
// small picture with the dots projected on a second thread ahead of the
// drawing: the same picture as on one thread, and as the sorted pixels give.
TEST(DepthSort, IndicesProjectedAheadGiveTheSamePicture) {
    const std::size_t n = plot::kProjectAheadDots + 300001; // five stretches and a part
    if (core::parts_for(n, plot::kProjectAheadDots) < 2)
        GTEST_SKIP() << "one core: nothing is projected ahead";
    const int w = 100, h = 80;
    const auto sets = scattered_sets({n / 2, n - n / 2}, w, h);
    plot::DotCloud cloud;
    cloud.w_row = {0.0f, 0.0f, 1.0f, 0.0f};
    cloud.depth_near = 1.0f;
    cloud.depth_far = 9.0f;
    cloud.sets = {{sets[0].data(), sets[0].size() / 3, {0.3f, QColor(255, 0, 0, 40)}},
                  {sets[1].data(), sets[1].size() / 3, {0.3f, QColor(0, 255, 255, 30)}}};
    QImage pixels(w, h, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::black);
    QImage one = pixels, two = pixels;
    plot::rasterize(pixels, cloud, {}, {}, core::Threads::one);
    cloud.sorted_pixel_budget = 0;
    plot::rasterize(one, cloud, {}, {}, core::Threads::one);
    plot::rasterize(two, cloud, {}, {}, core::Threads::automatic);
    EXPECT_EQ(one, pixels);
    EXPECT_EQ(two, pixels);
}

} // namespace
