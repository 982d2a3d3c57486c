#pragma once
// The normal at a vertex on a grid edge, shared by the extractors of this
// library so that their meshes agree where they meet.

#include <array>
#include <cmath>

namespace iso::detail {

// The gradients at the edge's two ends, ga and gb, interpolated at t (0 at
// the first end) and turned into a unit normal pointing from higher towards
// lower values. Where the gradient vanishes (a flat spot of the field), the
// edge itself along `axis`, pointing out of its inside end (`first_inside`:
// the first end's value is at or above the level).
inline std::array<float, 3> edge_normal(const std::array<double, 3>& ga,
                                        const std::array<double, 3>& gb, double t, int axis,
                                        bool first_inside) {
    std::array<double, 3> g;
    for (int d = 0; d < 3; ++d)
        g[d] = ga[d] + t * (gb[d] - ga[d]);
    const double len = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
    std::array<float, 3> n = {0.0f, 0.0f, 0.0f};
    if (len > 0 && std::isfinite(len)) {
        const double scale = -1.0 / len;
        for (int d = 0; d < 3; ++d)
            n[d] = static_cast<float>(g[d] * scale);
    } else {
        n[axis] = first_inside ? 1.0f : -1.0f;
    }
    return n;
}

} // namespace iso::detail
