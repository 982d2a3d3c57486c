#include "plot/depth_sort.h"

#include "core/vector_state.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace plot {

namespace {

// The range the depths of the kept dots lie in, measured.
void measure_depths(std::span<const DotSpan> sets, const DotProjection& proj, float& lo,
                    float& hi) {
    lo = std::numeric_limits<float>::infinity();
    hi = -lo;
    for (const DotSpan& set : sets) {
        set.for_each(0, 1, [&](const float* p, std::uint32_t) {
            if (!proj.inside(p)) return;
            const float d = proj.depth(p);
            lo = d < lo ? d : lo;
            hi = d > hi ? d : hi;
        });
    }
}

// Only the projected positions (or the indices) are kept, in drawing order.
// The keys are worked out twice, once to count and once to place, rather
// than stored: that is cheaper than memory for them, and the drawing then
// reads the positions straight through instead of jumping about the points.
//
// The dots of each set are cut into `parts` consecutive pieces that are
// counted and placed side by side, one thread each. Within a run the pieces
// follow each other in order, so the result is exactly the order one thread
// gives: far to near, and by insertion where equally far.
//
// Tagged (many sets, all lists): the key is the step alone, and the dots of
// all sets one after the other, set by set, are cut into the pieces; a
// stable sort of that sequence by step is the order by step, then set, then
// place in the set, which the keyed runs would give.
class CountingSort {
  public:
    CountingSort(std::span<const DotSpan> sets, const DotProjection& proj, DepthSteps steps,
                 std::size_t parts, bool tagged)
        : sets_(sets), proj_(proj), steps_(steps), parts_(parts), tagged_(tagged),
          keys_(tagged ? 1 : sets.size()),
          at_(parts, std::vector<std::uint32_t>(kDepthSteps * keys_, 0)) {
        if (tagged)
            for (const DotSpan& set : sets)
                total_ += set.count;
    }

    // How many dots of piece `part` fall in each run.
    // Flattened: the loops over the dots and the per-dot work must be one
    // loop body, not a call per dot.
    [[gnu::flatten]] void count(std::size_t part) {
        core::clear_upper_vector_state(); // the zeroing may have used wide registers
        std::uint32_t* c = at_[part].data();
        const DotProjection proj = proj_; // local copies stay in registers
        const DepthSteps steps = steps_;
        if (tagged_) {
            each_listed(part, [&](std::size_t, const float* p, std::uint32_t) {
                if (proj.inside(p)) ++c[steps(proj.depth(p))];
            });
            return;
        }
        const std::size_t n = sets_.size();
        each_keyed<false>(part, [&](std::size_t s, std::size_t step, std::uint32_t, const Row&,
                                    std::size_t) { ++c[step * n + s]; });
    }

    // Turns the counts into where each piece of each run starts; returns
    // where each run ends.
    std::vector<std::uint32_t> starts() {
        std::vector<std::uint32_t> end(kDepthSteps * keys_);
        std::uint32_t running = 0;
        for (std::size_t k = 0; k < end.size(); ++k) {
            for (std::size_t part = 0; part < parts_; ++part) {
                const std::uint32_t c = at_[part][k];
                at_[part][k] = running;
                running += c;
            }
            end[k] = running;
        }
        return end;
    }

    // Writes the pixels (and depths, if `depth`) of piece `part` in order, or
    // their indices if `index`; and, tagged, their sets.
    [[gnu::flatten]] void place(std::size_t part, float* xy, float* depth, std::uint32_t* index,
                                std::uint8_t* set_of) {
        core::clear_upper_vector_state();
        std::uint32_t* next = at_[part].data();
        const std::size_t n = sets_.size();
        const DotProjection proj = proj_; // the stores below cannot change these
        const DepthSteps steps = steps_;
        if (tagged_) {
            each_listed(part, [&](std::size_t s, const float* p, std::uint32_t i) {
                if (!proj.inside(p)) return;
                const float d = proj.depth(p);
                const std::uint32_t to = next[steps(d)]++;
                set_of[to] = static_cast<std::uint8_t>(s);
                if (index) {
                    index[to] = i;
                    return;
                }
                proj.place(p, d, xy[2 * to], xy[2 * to + 1]);
                if (depth) depth[to] = d;
            });
            return;
        }
        if (index) {
            each_keyed<false>(part,
                              [&](std::size_t s, std::size_t step, std::uint32_t i, const Row&,
                                  std::size_t) { index[next[step * n + s]++] = i; });
            return;
        }
        each_keyed<true>(part, [&](std::size_t s, std::size_t step, std::uint32_t, const Row& row,
                                   std::size_t k) {
            const std::uint32_t to = next[step * n + s]++;
            xy[2 * to] = row.x[k];
            xy[2 * to + 1] = row.y[k];
            if (depth) depth[to] = row.depth[k];
        });
    }

  private:
    // What each_keyed hands on besides the step: one point's depth and
    // pixel, at the place k it has (in a grid's row, or 0 for a list).
    struct Row {
        const float* depth;
        const float* x;
        const float* y;
    };

    // f(s, step, index, row, k) for the kept dots of piece `part` of every
    // set s, in order; with Pixels, row holds the dot's depth and pixel at
    // k. A grid taken whole is gone through row by row: the depths, steps
    // and pixels of a row's points are worked out together, in loops without
    // branches, before its values are tested. Each number is the same sum
    // and product, in the same order, that DotProjection works out for one
    // point, with the parts that do not change along the row (x and y)
    // summed once for it.
    template <bool Pixels, class F> void each_keyed(std::size_t part, F&& f) {
        const DotProjection proj = proj_;
        const DepthSteps steps = steps_;
        for (std::size_t s = 0; s < sets_.size(); ++s) {
            const DotSpan& set = sets_[s];
            const bool pair = s + 1 < sets_.size() && set.pairs_with(sets_[s + 1]);
            if (set.values && set.stride == 1) {
                grid_rows<Pixels>(set, s, pair, part, f);
                s += pair ? 1 : 0;
                continue;
            }
            const auto one = [&](std::size_t which, const float* p, std::uint32_t i) {
                if (!proj.inside(p)) return;
                float d = proj.depth(p), x = 0.0f, y = 0.0f;
                if constexpr (Pixels) proj.place(p, d, x, y);
                f(which, steps(d), i, Row{&d, &x, &y}, 0);
            };
            if (pair) {
                set.for_each_pair(part, parts_, [&](const float* p, std::uint32_t i, int which) {
                    one(s + static_cast<std::size_t>(which), p, i);
                });
                ++s;
                continue;
            }
            set.for_each(part, parts_, [&](const float* p, std::uint32_t i) { one(s, p, i); });
        }
    }

    // Working rows of grid_rows, padded to whole blocks of four points.
    struct RowScratch {
        std::vector<float> wz, xz, yz, depth, x, y;
        std::vector<std::uint32_t> step;
        std::vector<std::uint8_t> zin;
        explicit RowScratch(std::size_t n) {
            const std::size_t padded = (n + 3) / 4 * 4;
            for (auto* v : {&wz, &xz, &yz, &depth, &x, &y})
                v->assign(padded, 0.0f);
            step.assign(padded, 0);
            zin.assign(n, 0);
        }
    };

    static Float4 splat(float v) { return Float4{v, v, v, v}; }
    static Float4 load(const float* p) {
        Float4 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    template <class V, class T> static void store(T* p, V v) { std::memcpy(p, &v, sizeof v); }

    template <bool Pixels, class F>
    void grid_rows(const DotSpan& g, std::size_t s, bool pair, std::size_t part, F& f) {
        const DotProjection proj = proj_;
        const DepthSteps steps = steps_;
        const std::size_t n = g.n, padded = (n + 3) / 4 * 4;
        const float* c = g.coordinate;
        RowScratch rows(n);
        for (std::size_t k = 0; k < n; ++k) {
            rows.wz[k] = proj.w[2] * c[k];
            rows.xz[k] = proj.x[2] * c[k];
            rows.yz[k] = proj.y[2] * c[k];
            rows.zin[k] = c[k] >= proj.lo[2] && c[k] <= proj.hi[2];
        }
        const float* wz = rows.wz.data();
        const float* xz = rows.xz.data();
        const float* yz = rows.yz.data();
        float* d = rows.depth.data();
        float* px = rows.x.data();
        float* py = rows.y.data();
        std::uint32_t* step = rows.step.data();
        const std::uint8_t* zin = rows.zin.data();
        const Row row{d, px, py};
        const Float4 w3 = splat(proj.w[3]), x3 = splat(proj.x[3]), y3 = splat(proj.y[3]);
        const double level = g.level;
        const auto [i0, i1] = core::part_range(n, parts_, part);
        for (std::size_t i = i0; i < i1; ++i) {
            const float x = c[i];
            if (!(x >= proj.lo[0] && x <= proj.hi[0])) continue;
            for (std::size_t j = 0; j < n; ++j) {
                const float y = c[j];
                if (!(y >= proj.lo[1] && y <= proj.hi[1])) continue;
                const Float4 sw = splat(proj.w[0] * x + proj.w[1] * y);
                for (std::size_t k = 0; k < padded; k += 4) {
                    const Float4 dk = sw + load(wz + k) + w3;
                    store(d + k, dk);
                    store(step + k, steps(dk));
                }
                if constexpr (Pixels) {
                    const Float4 sx = splat(proj.x[0] * x + proj.x[1] * y);
                    const Float4 sy = splat(proj.y[0] * x + proj.y[1] * y);
                    for (std::size_t k = 0; k < padded; k += 4) {
                        const Float4 inv = splat(1.0f) / load(d + k);
                        store(px + k, (sx + load(xz + k) + x3) * inv);
                        store(py + k, (sy + load(yz + k) + y3) * inv);
                    }
                }
                const std::size_t m0 = (i * n + j) * n;
                const double* v = g.values + m0;
                for (std::size_t k = 0; k < n; ++k) {
                    if (!zin[k]) continue;
                    const auto m = static_cast<std::uint32_t>(m0 + k);
                    if (pair) {
                        const bool plus = DotSpan::positive_at(v[k], level);
                        if (plus || DotSpan::negative_at(v[k], level))
                            f(plus ? s : s + 1, step[k], m, row, k);
                    } else if (g.negative ? DotSpan::negative_at(v[k], level)
                                          : DotSpan::positive_at(v[k], level)) {
                        f(s, step[k], m, row, k);
                    }
                }
            }
        }
    }

    // f(s, p, index) for the dots of piece `part` of the lists one after
    // the other (tagged).
    template <class F> void each_listed(std::size_t part, F&& f) const {
        const auto [g0, g1] = core::part_range(total_, parts_, part);
        std::size_t first = 0; // of the set, in the whole sequence
        for (std::size_t s = 0; s < sets_.size() && first < g1; ++s) {
            const std::size_t count = sets_[s].count;
            const std::size_t b = std::max(g0, first), e = std::min(g1, first + count);
            if (b < e)
                sets_[s].for_range(b - first, e - first,
                                   [&](const float* p, std::uint32_t i) { f(s, p, i); });
            first += count;
        }
    }

    std::span<const DotSpan> sets_;
    const DotProjection& proj_;
    DepthSteps steps_;
    std::size_t parts_;
    bool tagged_;
    std::size_t keys_;                           // runs a step: the sets, or one when tagged
    std::size_t total_ = 0;                      // dots of all sets (tagged)
    std::vector<std::vector<std::uint32_t>> at_; // per part, per run
};

} // namespace

SortedDots sort_dots(std::span<const DotSpan> sets, const DotProjection& proj, float depth_near,
                     float depth_far, bool with_depth, core::Threads threads,
                     std::size_t pixel_budget) {
    float lo = depth_near, hi = depth_far;
    if (!(hi > lo)) measure_depths(sets, proj, lo, hi);

    std::size_t total = 0;
    for (const DotSpan& set : sets)
        total += set.count;
    const std::size_t parts = core::parts_for(total, kParallelSortDots, threads);
    const DepthSteps steps(lo, hi);
    const bool tagged =
        sets.size() > kTaggedSets && sets.size() <= kMostTaggedSets &&
        std::all_of(sets.begin(), sets.end(), [](const DotSpan& s) { return !s.values; });
    CountingSort sort(sets, proj, steps, parts, tagged);
    core::parallel_parts(parts, [&sort](std::size_t part) { sort.count(part); });

    SortedDots out;
    out.sets = sets.size();
    out.steps = steps;
    out.end = sort.starts();
    const std::size_t n = out.size();
    if (keeps_pixels(n, with_depth, pixel_budget)) {
        out.xy = core::make_big_array<float>(2 * n);
        if (with_depth) out.depth = core::make_big_array<float>(n);
    } else {
        out.index = core::make_big_array<std::uint32_t>(n);
    }
    if (tagged) out.set = core::make_big_array<std::uint8_t>(n);
    float* xy = out.xy.get();
    float* depth = out.depth.get();
    std::uint32_t* index = out.index.get();
    std::uint8_t* set = out.set.get();
    core::parallel_parts(parts, [&](std::size_t part) { sort.place(part, xy, depth, index, set); });
    return out;
}

} // namespace plot
