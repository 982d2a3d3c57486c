#include "isosurface/lobe_surfaces.h"

#include "isosurface/closed_surface.h"
#include "isosurface/marching_cubes.h"

#include <algorithm>
#include <cmath>

namespace iso {

Surfaces make_surfaces(const orbitals::SampleTable& table, double isovalue, SurfaceEnds ends,
                       core::Threads threads) {
    Surfaces out;
    if (table.empty()) return out;
    // The value array is already the (x, y, z) volume; its axis lists are the
    // grid coordinates in ascending order, spaced by their first difference.
    const auto values = table.values();
    const double origin = table.coordinate(0);
    const double spacing = table.coordinate(1) - table.coordinate(0);
    if (!(spacing > 0) || !std::isfinite(spacing)) return out;
    // The sampler knows the extremes; a pass over millions of values is
    // needed only for a table that was changed since.
    // (Plain variables, not a structured binding: the lambda below reads
    // them, which not every compiler of C++20 takes from a binding.)
    double low = 0.0, high = 0.0;
    if (const auto known = table.extremes()) {
        low = known->first;
        high = known->second;
    } else {
        const auto [lo_it, hi_it] = std::minmax_element(values.begin(), values.end());
        low = *lo_it, high = *hi_it;
    }
    const std::size_t n = table.n();

    auto surface = [&](double level, bool positive) -> std::optional<Surface> {
        Mesh mesh;
        if (ends == SurfaceEnds::open) {
            if (!(low <= level && level <= high)) return std::nullopt;
            mesh = marching_cubes(values.data(), {n, n, n}, level, {spacing, spacing, spacing},
                                  &table.block_ranges());
        } else {
            // The positive lobe holds the values >= its level, the negative one
            // those below its level: the space around the box counts as outside
            // each.
            if (positive ? !(level <= high) : !(low < level)) return std::nullopt;
            mesh = closed_surface(values.data(), {n, n, n}, level, {spacing, spacing, spacing},
                                  positive ? Beyond::below : Beyond::above, &table.block_ranges());
        }
        // Moved to Bohr radii in place: a surface can hold millions of vertices.
        Surface s;
        for (auto& v : mesh.vertices)
            for (double& c : v)
                c += origin;
        s.vertices = std::move(mesh.vertices);
        s.normals.resize(mesh.normals.size());
        for (std::size_t v = 0; v < mesh.normals.size(); ++v)
            for (int a = 0; a < 3; ++a)
                s.normals[v][a] = mesh.normals[v][a];
        mesh.normals = {};
        s.triangles = std::move(mesh.triangles);
        return s;
    };
    // The two surfaces are independent: on a large grid the negative one is
    // extracted on a second thread meanwhile. Each is the same mesh either way.
    const std::size_t parts =
        core::parts_for(values.size(), surface_values_for_two_threads, threads);
    core::parallel_parts(parts, [&](std::size_t p) {
        if (p == 0) out.plus = surface(isovalue, true);
        if (p == 1 || parts == 1) out.minus = surface(-isovalue, false);
    });
    return out;
}

} // namespace iso
