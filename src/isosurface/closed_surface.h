#pragma once

// The surface of the part of a sampled box that lies on one side of a level,
// closed where that part meets the box.
//
// marching_cubes gives the open surface the 3D view draws: where a lobe runs
// into the border of the sampled box, it simply ends. A file meant for a 3D
// printer or a mesher needs a solid instead, so here the lobe is cut off by the
// box and closed with flat caps on the box's faces.

#include "isosurface/marching_cubes.h"

#include <array>
#include <cstddef>

namespace iso {

// What the space around the box counts as.
enum class Beyond {
    below, // below the level: closes the part whose values are >= level
    above, // at or above the level: closes the part whose values are < level
};

// The boundary of the solid S: the points of the box (from the first grid
// point to the last, at (dims - 1) * spacing) whose values are >= level when
// beyond == below, or < level when beyond == above.
//
// The volume, the positions and the spacing are as for marching_cubes. Inside
// the box the mesh is the surface marching_cubes extracts: in every cell the
// same triangles, with vertices on the same crossed grid edges and with the
// same normals, with one difference: a crossing nearer to a grid point than
// 2^-20 of the grid step is moved out to that distance, so that the vertices
// of the several crossed edges that meet at a grid point never coincide.
//
// Where S meets a face of the box it is closed by caps lying in that face.
// Their vertices are the crossings on the face's grid edges (shared with the
// surface) and the face's grid points that belong to S (shared with the caps
// of the neighbouring faces at the box's edges and corners). In each grid
// square of a face the caps cover what marching squares would: the inside
// corners, cut off at the crossings, where two inside corners on one diagonal
// are kept apart, the rule marching_cubes applies to the faces of its cells;
// so caps and surface meet edge to edge.
//
// Orientation as in marching_cubes: normals and winding point from higher
// towards lower values, the space around the box counting as `beyond`. With
// beyond == below that is out of S; with beyond == above it is into S, and the
// caller turns the mesh around for outward normals. A vertex on the caps only
// gets the outward normal of its face (at an edge or a corner of the box, the
// normalised sum of the normals of its faces), with the sign of that rule.
//
// The result is a closed surface: every edge belongs to exactly two
// triangles, once in each direction; no two vertices share a position; no
// triangle has two corners at one vertex; every vertex is used. So the signed
// volume it encloses, the sum over the triangles (a, b, c) of a . (b x c) / 6,
// is the volume of S for beyond == below and minus that for beyond == above.
// The mesh is empty when S is, and the surface of the whole box when S fills
// it.
//
// Memory beyond the result is a few slices of the grid and one index per
// crossed grid point on the box's edges and corners. Single-threaded and
// deterministic: the same input gives the same mesh, bit for bit and in the
// same order.
//
// Throws as marching_cubes does (std::invalid_argument for bad arguments,
// std::length_error beyond 32-bit indices), with messages that begin
// "closed_surface:".
//
// With `places`, it is filled with the GridPlace of every vertex, as
// marching_cubes fills it; a vertex on the caps lies on its grid point, so
// its place runs from that point to itself. `ranges` as for marching_cubes:
// rows of blocks all on one side of the level are not read; the same mesh.
Mesh closed_surface(const double* volume, std::array<std::size_t, 3> dims, double level,
                    std::array<double, 3> spacing, Beyond beyond,
                    std::vector<GridPlace>* places = nullptr,
                    const core::BlockRanges* ranges = nullptr);

} // namespace iso
