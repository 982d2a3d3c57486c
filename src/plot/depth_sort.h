#pragma once
// Dots of several sets put in drawing order, far to near, for the
// rasterizer (which has no depth buffer and draws translucent marks).
//
// Contract of sort_dots:
// - Only dots inside the projection's limits (DotProjection::inside) are
//   kept; the others are left out of every count.
// - A dot's depth is proj.depth(p). The depths are quantised to
//   kDepthSteps steps over [near, far]: step = (far - d) * (kDepthSteps - 1)
//   / (far - near), truncated and clamped to [0, kDepthSteps - 1], so the
//   farthest dots get step 0 and depths outside the range land on the end
//   steps. Without a range (far not above near) it is measured over the
//   dots that are kept; if they are all equally far, all get step 0.
// - Dots come out ordered by step, then by set, then in the order they have
//   within their set: a stable counting sort. With few sets (up to
//   kTaggedSets) run k holds the dots of step k / sets of set k % sets, so a
//   run is drawn with a single style. With more sets, all of them lists
//   (no grid), there are 4096 runs a set would mostly leave empty (a cloud
//   of many colours, such as the phase of a complex state): then run k
//   holds the dots of step k, in the same order, and `set` tells each dot's
//   set. The counting then costs the same for 64 sets as for one.
// - Each dot is kept in that order in one of two forms. Where the pixels fit
//   `pixel_budget` bytes, xy holds each dot's pixel (proj.place) and depth
//   its depth when asked for (for merging with triangles), so the drawing
//   only reads them. Beyond it, index holds each dot as its set's
//   DotSpan::point takes it back, 4 bytes a dot, the least a sorted cloud of
//   tens of millions of dots can take; the drawing then projects each dot
//   again, with the same arithmetic and so to the same pixel and depth.
// - The counts are 32 bits wide: the caller keeps the total below 2^32.
// - The result is the same whatever `threads` says; above kParallelSortDots
//   dots Threads::automatic counts and places on two threads.
// - Reads the points and writes only its result: safe to call from several
//   threads at once, and the points may be shared by them.

#include "core/big_vector.h"
#include "core/parallel.h"
#include "plot/projection.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace plot {

// Steps of quantised depth; dots within one step keep the order they were
// given in.
inline constexpr std::size_t kDepthSteps = 4096;

// Up to this many sets a run holds one set's dots of one step; beyond it,
// when every set is a list of at most 256 sets, one step's dots with their
// sets beside them (see the contract above).
inline constexpr std::size_t kTaggedSets = 2;
inline constexpr std::size_t kMostTaggedSets = 256;

// Dots from which the sort counts and places on a second thread. Both
// passes together take about 7 ns a dot on one core of the machines this is built on:
// 200 000 dots sort in some 1.4 ms on one thread and 1.1 ms on two, 400 000
// in 2.8 ms and 1.8 ms. Below it the fixed costs of the second thread
// (starting and joining it twice, zeroing and merging a second set of
// counts, 4096 per set) and the chance that the other core is busy eat most
// of what it saves.
inline constexpr std::size_t kParallelSortDots = 200000;

// Four floats or ints worked on lane by lane: each lane's arithmetic is
// exactly the scalar's.
using Float4 = float __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16)));

// Depth to step as the contract above says: the farthest step 0.
class DepthSteps {
  public:
    DepthSteps(float lo, float hi)
        : hi_(hi), scale_(hi > lo ? static_cast<float>(kDepthSteps - 1) / (hi - lo) : 0.0f) {}
    std::size_t operator()(float d) const {
        float k = (hi_ - d) * scale_;
        k = k >= 0.0f ? std::min(k, static_cast<float>(kDepthSteps - 1)) : 0.0f;
        return static_cast<std::size_t>(static_cast<int>(k));
    }
    // The steps of four depths, each as the scalar form gives it.
    Int4 operator()(Float4 d) const {
        const Float4 k = (Float4{hi_, hi_, hi_, hi_} - d) * Float4{scale_, scale_, scale_, scale_};
        constexpr float top = static_cast<float>(kDepthSteps - 1);
        const Int4 over = k > Float4{top, top, top, top}; // where std::min takes the top
        const Int4 kept = k >= Float4{};                  // false for not-a-number too
        const Int4 bits = ((over & std::bit_cast<Int4>(Float4{top, top, top, top})) |
                           (~over & std::bit_cast<Int4>(k))) &
                          kept;
        return __builtin_convertvector(std::bit_cast<Float4>(bits), Int4);
    }
    // Whether d lies beyond the farthest step (which it would be clamped to).
    bool beyond(float d) const { return d > hi_; }

  private:
    float hi_;
    float scale_;
};

// x / d for any 32-bit x and a divisor 2 <= d < 2^32 fixed beforehand, by a
// multiplication: q = floor(x * ceil(2^64 / d) / 2^64), which is exact since
// the error of the rounded-up reciprocal, below x / 2^64 < 1 / d, can never
// carry x / d past a whole number.
class Divider {
  public:
    Divider() = default;
    explicit Divider(std::uint32_t d) : magic_(~std::uint64_t{0} / d + 1) {}
    std::uint32_t operator()(std::uint32_t x) const {
        const std::uint64_t hi = magic_ >> 32, lo = magic_ & 0xffffffffu;
        return static_cast<std::uint32_t>((x * hi + ((x * lo) >> 32)) >> 32);
    }

  private:
    std::uint64_t magic_ = 0;
};

// The dots of one set in data coordinates: either a list x0, y0, z0, x1, ...
// of `count` points, or the points of a cubic grid whose values pass a
// level, taken in grid order where they stand rather than copied.
struct DotSpan {
    const float* xyz = nullptr;
    std::size_t count = 0; // dots in the set (on a grid: the points that pass)

    // The grid, when `values` is set: n^3 values (n >= 2, n^3 < 2^32), x
    // index slowest and z fastest, the point (i, j, k) at (coordinate[i],
    // coordinate[j], coordinate[k]). A point is a dot when its value v has
    // v >= level, or for the negative set when it has not and v <= -level.
    const double* values = nullptr;
    std::size_t n = 0;
    const float* coordinate = nullptr;
    double level = 0.0;
    bool negative = false;
    Divider per_row{}, per_slice{}; // by n and by n^2, set by grid()
    // With a stride above 1 only one point (of the list, or of the grid) in
    // each block of `stride` is taken, at a place within the block that
    // varies from block to block: a fixed step would pick a regular lattice
    // out of the grid, which shows as moire.
    std::size_t stride = 1;

    // Whether a grid value v is a dot of the positive set at `level`, or of
    // the negative one: the rule above, for every walk over a grid's values.
    static bool positive_at(double v, double level) { return v >= level; }
    static bool negative_at(double v, double level) { return !(v >= level) && v <= -level; }

    static DotSpan grid(const double* values, std::size_t n, const float* coordinate, double level,
                        bool negative, std::size_t count) {
        DotSpan s;
        s.values = values, s.n = n, s.coordinate = coordinate, s.level = level;
        s.negative = negative;
        s.count = count;
        s.per_row = Divider(static_cast<std::uint32_t>(n));
        s.per_slice = Divider(static_cast<std::uint32_t>(n * n));
        return s;
    }

    // Calls f(p, index) for each dot of piece `part` of `parts` in order, p
    // its point (three floats, valid during the call) and index what point()
    // takes back. The pieces, one after the other, are the whole set in order.
    template <class F> void for_each(std::size_t part, std::size_t parts, F&& f) const {
        if (!values) {
            const auto [b, e] = core::part_range(count, parts, part);
            for_taken(b, e, [&](std::size_t i) { f(xyz + 3 * i, static_cast<std::uint32_t>(i)); });
            return;
        }
        if (negative)
            grid_dots(part, parts, f, [l = level](double v) { return negative_at(v, l); });
        else
            grid_dots(part, parts, f, [l = level](double v) { return positive_at(v, l); });
    }

    // The point of the dot `index` (from for_each) into p[0..2].
    void point(std::uint32_t index, float* p) const {
        if (!values) {
            p[0] = xyz[3 * std::size_t{index}];
            p[1] = xyz[3 * std::size_t{index} + 1];
            p[2] = xyz[3 * std::size_t{index} + 2];
            return;
        }
        const std::uint32_t i = per_slice(index);
        const std::uint32_t rest = index - i * static_cast<std::uint32_t>(n * n);
        const std::uint32_t j = per_row(rest);
        p[0] = coordinate[i];
        p[1] = coordinate[j];
        p[2] = coordinate[rest - j * static_cast<std::uint32_t>(n)];
    }

    // g(i) for the indices in [b, e) that the stride takes (all with stride 1).
    template <class G> void for_taken(std::size_t b, std::size_t e, G&& g) const {
        if (stride <= 1) {
            for (std::size_t i = b; i < e; ++i)
                g(i);
            return;
        }
        for (std::size_t block = b / stride;; ++block) {
            const std::uint64_t mix = (block + 1) * 0x9e3779b97f4a7c15ull;
            const std::size_t i = block * stride + (mix >> 32) % stride;
            if (i >= e) {
                if (block * stride >= e) break;
                continue;
            }
            if (i >= b) g(i);
        }
    }

    // f(p, index) for the dots of the list with indices in [b, e) (a list
    // only), in order.
    template <class F> void for_range(std::size_t b, std::size_t e, F&& f) const {
        for_taken(b, e, [&](std::size_t i) { f(xyz + 3 * i, static_cast<std::uint32_t>(i)); });
    }

    // Whether `neg` is the negative set of the same grid and level as this
    // positive one, so that one pass over the values finds the dots of both.
    bool pairs_with(const DotSpan& neg) const {
        return values && !negative && neg.values == values && neg.negative && neg.n == n &&
               neg.coordinate == coordinate && neg.level == level && neg.stride == stride;
    }

    // for_each over this set and its negative partner at once: f(p, index,
    // 0) for a dot of this set, f(p, index, 1) for one of the other; each
    // set's dots come in their order.
    template <class F> void for_each_pair(std::size_t part, std::size_t parts, F&& f) const {
        const auto [i0, i1] = core::part_range(n, parts, part);
        if (stride != 1) {
            for_taken(i0 * n * n, i1 * n * n, [&](std::size_t m) {
                const double v = values[m];
                const bool plus = positive_at(v, level);
                if (plus || negative_at(v, level)) {
                    float p[3];
                    point(static_cast<std::uint32_t>(m), p);
                    f(p, static_cast<std::uint32_t>(m), plus ? 0 : 1);
                }
            });
            return;
        }
        std::size_t m = i0 * n * n;
        for (std::size_t i = i0; i < i1; ++i)
            for (std::size_t j = 0; j < n; ++j)
                for (std::size_t k = 0; k < n; ++k, ++m) {
                    const double v = values[m];
                    const bool plus = positive_at(v, level);
                    if (plus || negative_at(v, level)) {
                        const float p[3] = {coordinate[i], coordinate[j], coordinate[k]};
                        f(p, static_cast<std::uint32_t>(m), plus ? 0 : 1);
                    }
                }
    }

    template <class F, class Pass>
    void grid_dots(std::size_t part, std::size_t parts, F& f, Pass pass) const {
        const auto [i0, i1] = core::part_range(n, parts, part);
        if (stride != 1) {
            for_taken(i0 * n * n, i1 * n * n, [&](std::size_t m) {
                if (pass(values[m])) {
                    float p[3];
                    point(static_cast<std::uint32_t>(m), p);
                    f(p, static_cast<std::uint32_t>(m));
                }
            });
            return;
        }
        std::size_t m = i0 * n * n;
        for (std::size_t i = i0; i < i1; ++i)
            for (std::size_t j = 0; j < n; ++j)
                for (std::size_t k = 0; k < n; ++k, ++m)
                    if (pass(values[m])) {
                        const float p[3] = {coordinate[i], coordinate[j], coordinate[k]};
                        f(p, static_cast<std::uint32_t>(m));
                    }
    }
};

struct SortedDots {
    std::size_t sets = 0;
    std::vector<std::uint32_t> end;       // run k (step k / sets, set k % sets) ends here,
                                          // or run k (step k) when `set` is given
    core::big_array<float> xy;            // x0, y0, x1, y1, ... pixels, far to near; or
    core::big_array<float> depth;         // (with xy, only when asked for)
    core::big_array<std::uint32_t> index; // each dot as DotSpan::point takes it
    core::big_array<std::uint8_t> set;    // each dot's set, with more than kTaggedSets sets
    DepthSteps steps{0.0f, 0.0f};         // the steps the dots were put in
    std::size_t size() const { return end.empty() ? 0 : end.back(); }
    std::size_t begin_of(std::size_t k) const { return k == 0 ? 0 : end[k - 1]; }
    // The depth step of run k.
    std::size_t step_of(std::size_t k) const { return set ? k : k / sets; }
    // The set of dot i, which lies in run k.
    std::size_t set_of(std::size_t i, std::size_t k) const { return set ? set[i] : k % sets; }
};

// Bytes of sorted pixels (8 a dot, 12 with depths) up to which the sort
// keeps pixels: some 16 million dots, a resolution-100 cloud with room to
// spare. A larger cloud is kept as indices, so that its sorted form takes
// half the memory of its table at most.
inline constexpr std::size_t kSortedPixelBudget = std::size_t{128} << 20;

// Whether `dots` sorted dots keep their pixels (8 bytes a dot, 12 with
// depths) within `pixel_budget` bytes, rather than indices.
inline bool keeps_pixels(std::size_t dots, bool with_depth, std::size_t pixel_budget) {
    return dots * (with_depth ? 12 : 8) <= pixel_budget;
}

// Sorts the dots of `sets` as the contract above says; `depth_near` and
// `depth_far` are the depth range when the caller knows it (saves a pass).
SortedDots sort_dots(std::span<const DotSpan> sets, const DotProjection& proj, float depth_near,
                     float depth_far, bool with_depth,
                     core::Threads threads = core::Threads::automatic,
                     std::size_t pixel_budget = kSortedPixelBudget);

} // namespace plot
