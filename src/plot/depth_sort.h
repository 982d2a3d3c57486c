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
//   within their set: a stable counting sort. Run k holds the dots of step
//   k / sets of set k % sets, so a run is drawn with a single style.
// - xy holds each dot's pixel (proj.place) in that order, depth its depth
//   when asked for (for merging with triangles), otherwise nothing.
// - The counts are 32 bits wide: the caller keeps the total below 2^32.
// - The result is the same whatever `threads` says; above kParallelSortDots
//   dots Threads::automatic counts and places on two threads.
// - Reads the points and writes only its result: safe to call from several
//   threads at once, and the points may be shared by them.

#include "core/big_vector.h"
#include "core/parallel.h"
#include "plot/projection.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace plot {

// Steps of quantised depth; dots within one step keep the order they were
// given in.
inline constexpr std::size_t kDepthSteps = 4096;

// Dots from which the sort counts and places on a second thread. Both
// passes together take about 7 ns a dot on one core of the machines this is built on:
// 200 000 dots sort in some 1.4 ms on one thread and 1.1 ms on two, 400 000
// in 2.8 ms and 1.8 ms. Below it the fixed costs of the second thread
// (starting and joining it twice, zeroing and merging a second set of
// counts, 4096 per set) and the chance that the other core is busy eat most
// of what it saves.
inline constexpr std::size_t kParallelSortDots = 200000;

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
    // Whether d lies beyond the farthest step (which it would be clamped to).
    bool beyond(float d) const { return d > hi_; }

  private:
    float hi_;
    float scale_;
};

// `count` dots of one set in data coordinates: x0, y0, z0, x1, y1, z1, ...
struct DotSpan {
    const float* xyz = nullptr;
    std::size_t count = 0;
};

struct SortedDots {
    std::size_t sets = 0;
    std::vector<std::uint32_t> end; // run k (step k / sets, set k % sets) ends here
    core::big_array<float> xy;      // x0, y0, x1, y1, ... pixels, far to near
    core::big_array<float> depth;   // only when asked for
    DepthSteps steps{0.0f, 0.0f};   // the steps the dots were put in
    std::size_t size() const { return end.empty() ? 0 : end.back(); }
    std::size_t begin_of(std::size_t k) const { return k == 0 ? 0 : end[k - 1]; }
};

// Sorts the dots of `sets` as the contract above says; `depth_near` and
// `depth_far` are the depth range when the caller knows it (saves a pass).
SortedDots sort_dots(std::span<const DotSpan> sets, const DotProjection& proj, float depth_near,
                     float depth_far, bool with_depth,
                     core::Threads threads = core::Threads::automatic);

} // namespace plot
