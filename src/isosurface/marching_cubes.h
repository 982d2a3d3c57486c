#pragma once

// Isosurface extraction from a regular grid of samples.
//
// Plain C++ on purpose (no Qt): the 3D view hands us the sampled orbital and
// uploads the resulting mesh, and the tests and benchmarks drive it directly.

#include "core/big_vector.h"
#include "core/block_ranges.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace iso {

// An indexed triangle mesh.
//
// Positions are measured from the volume's first grid point (index 0, 0, 0) in
// the units of the spacing: a vertex at index position p along an axis has the
// coordinate p * spacing of that axis. The caller adds the origin.
//
// Every grid edge the surface crosses contributes exactly one vertex, shared by
// all triangles that touch it, so wherever the surface is closed inside the
// volume the mesh is closed too: every edge belongs to exactly two triangles,
// once in each direction.
//
// Orientation: each normal points from higher towards lower values, i.e. out of
// the region whose values are >= the level ("outward" for a blob whose inside is
// above the level). Triangles are wound counter-clockwise when seen from that
// side, so the geometric normal (b - a) x (c - a) agrees with the vertex normals.
//
// The arrays are core::big_vectors: a surface of a large grid holds tens of
// megabytes, and in 2 MB pages its first filling costs a page fault every
// 2 MB rather than every 4 kB.
struct Mesh {
    core::big_vector<std::array<double, 3>> vertices;
    core::big_vector<std::array<std::uint32_t, 3>> triangles;
    // One per vertex, unit length: minus the volume's gradient (central
    // differences inside, one-sided differences on the border), interpolated
    // along the crossed edge. Where that gradient vanishes, the direction of the
    // crossed edge from its inside end to its outside end is used instead.
    core::big_vector<std::array<float, 3>> normals;
};

// Where a vertex lies on the grid: a fraction t of the way from grid point
// `from` to grid point `to` (flat indices into the volume, neighbours along
// one axis), the same t that placed it. Any other field sampled on the same
// grid is carried to the vertex as f[from] + t * (f[to] - f[from]): a
// complex wave function's phase, say, whose magnitude the surface is of.
struct GridPlace {
    std::size_t from = 0;
    std::size_t to = 0;
    double t = 0.0;
};

// Extracts the surface volume == level.
//
// volume holds dims[0] * dims[1] * dims[2] values, where grid point (i, j, k)
// is volume[(i * dims[1] + j) * dims[2] + k]: the x index i varies slowest and
// the z index k fastest. spacing is the grid step along x, y and z.
//
// A value >= level counts as inside. A level below the smallest value or above
// the largest gives an empty mesh, and so does a level equal to the smallest
// value (everything is inside). A level equal to the largest value gives the
// degenerate surface around the points holding that value: all its vertices lie
// on those points. Such zero-area triangles, which also appear wherever a grid
// value equals the level exactly, are kept rather than dropped, so that the
// mesh stays closed by its indices.
//
// Memory beyond the result is a few slices of the grid, never a copy or index
// of the whole volume. Single-threaded and deterministic: the same input gives
// the same mesh, bit for bit and in the same order.
//
// Throws std::invalid_argument if a dimension is below 2, volume is null, a
// spacing is not finite and positive, or level is not finite; and
// std::length_error if the mesh would need more vertices than 32-bit indices
// can address. Non-finite values in the volume are not supported.
//
// With `places`, it is filled with the GridPlace of every vertex, in the
// order of mesh.vertices; the mesh is the same either way.
//
// With `ranges`, the volume's block ranges (core/block_ranges.h; ignored when
// they are not of these dims), a row of points whose blocks all lie on one
// side of the level is known to be so without reading it: the same mesh, bit
// for bit, from reading only the blocks whose range holds the level.
Mesh marching_cubes(const double* volume, std::array<std::size_t, 3> dims, double level,
                    std::array<double, 3> spacing, std::vector<GridPlace>* places = nullptr,
                    const core::BlockRanges* ranges = nullptr);

namespace detail {
// For each column of blocks (bi, bj) of `ranges`, at index bi * count[1] + bj:
// 0 when every block of it lies below `level`, 1 when every one lies at or
// above it, 2 otherwise. Empty when the ranges are not of `dims`.
std::vector<std::uint8_t> column_sides(const core::BlockRanges* ranges,
                                       std::array<std::size_t, 3> dims, double level);
} // namespace detail

} // namespace iso
