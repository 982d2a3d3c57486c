#include "isosurface/lobe_surfaces.h"

#include "isosurface/closed_surface.h"
#include "isosurface/marching_cubes.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace iso {

namespace {

// A mesh as a surface in Bohr radii, moved in place: a surface can hold
// millions of vertices.
Surface surface_of(Mesh&& mesh, double origin) {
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
}

} // namespace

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
                                  nullptr, &table.block_ranges());
        } else {
            // The positive lobe holds the values >= its level, the negative one
            // those below its level: the space around the box counts as outside
            // each.
            if (positive ? !(level <= high) : !(low < level)) return std::nullopt;
            mesh = closed_surface(values.data(), {n, n, n}, level, {spacing, spacing, spacing},
                                  positive ? Beyond::below : Beyond::above, nullptr,
                                  &table.block_ranges());
        }
        return surface_of(std::move(mesh), origin);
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

std::vector<double> magnitude_volume(const orbitals::SampleTable& re,
                                     const orbitals::SampleTable& im) {
    if (re.R() != im.R() || re.div() != im.div() || re.size() != im.size())
        throw std::invalid_argument(
            "magnitude_volume: the real and imaginary parts must share one grid");
    const auto a = re.values();
    const auto b = im.values();
    std::vector<double> out(a.size());
    for (std::size_t m = 0; m < out.size(); ++m)
        out[m] = std::hypot(a[m], b[m]);
    return out;
}

std::optional<PhaseSurface> make_phase_surface(const orbitals::SampleTable& re,
                                               const orbitals::SampleTable& im, double isovalue,
                                               SurfaceEnds ends) {
    const std::vector<double> size = magnitude_volume(re, im);
    if (re.empty()) return std::nullopt;
    const double origin = re.coordinate(0);
    const double spacing = re.coordinate(1) - re.coordinate(0);
    if (!(spacing > 0) || !std::isfinite(spacing) || !std::isfinite(isovalue)) return std::nullopt;
    const auto [lo, hi] = std::minmax_element(size.begin(), size.end());
    const std::size_t n = re.n();
    std::vector<GridPlace> places;
    Mesh mesh;
    if (ends == SurfaceEnds::open) {
        if (!(*lo <= isovalue && isovalue <= *hi)) return std::nullopt;
        mesh =
            marching_cubes(size.data(), {n, n, n}, isovalue, {spacing, spacing, spacing}, &places);
    } else {
        if (!(isovalue <= *hi)) return std::nullopt;
        mesh = closed_surface(size.data(), {n, n, n}, isovalue, {spacing, spacing, spacing},
                              Beyond::below, &places);
    }
    PhaseSurface out;
    const auto a = re.values();
    const auto b = im.values();
    out.phase.resize(places.size());
    for (std::size_t v = 0; v < places.size(); ++v) {
        const GridPlace& p = places[v];
        const double x = a[p.from] + p.t * (a[p.to] - a[p.from]);
        const double y = b[p.from] + p.t * (b[p.to] - b[p.from]);
        out.phase[v] = std::atan2(y, x);
    }
    out.surface = surface_of(std::move(mesh), origin);
    return out;
}

} // namespace iso
