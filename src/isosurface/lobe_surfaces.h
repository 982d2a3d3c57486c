#pragma once

// The two surfaces of an orbital's sample table, at +isovalue and -isovalue:
// what the 3D surface view draws and the mesh files hold.
//
// Threads: make_surfaces only reads the table; it starts a second thread of
// its own on large tables (core::Threads::one keeps it on the caller's).

#include "core/big_vector.h"
#include "core/parallel.h"
#include "orbitals/sample_table.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace iso {

// The surfaces at +isovalue and -isovalue, vertices in Bohr radii; a surface
// whose level lies outside the sampled values is left out. As the 3D view
// draws them, they end open where a lobe runs into the border of the sampled
// box. Closed, for mesh files that must be solids, each lobe is cut off by the
// box and closed by caps on its faces (closed_surface), and a surface is
// left out only when no sample lies in its lobe.
//
// Which way they face: the normals and the winding of both surfaces point
// from higher towards lower values (marching_cubes). So the positive
// surface's normals point out of its lobe, but the negative surface's point
// INTO its lobe, towards the more negative values; the 3D view draws them so,
// and the mesh writer (the mesh writers) turns the negative one around so that
// a file's normals all point out of their lobes.
// (In 2 MB pages when large, as the mesh it comes from.)
struct Surface {
    core::big_vector<std::array<double, 3>> vertices;         // Bohr radii
    core::big_vector<std::array<std::uint32_t, 3>> triangles; // vertex indices, counter-clockwise
                                                              // seen from where the normals point
    core::big_vector<std::array<double, 3>> normals;          // one a vertex, unit length
};
struct Surfaces {
    std::optional<Surface> plus, minus;
};
enum class SurfaceEnds { open, closed };
// The two surfaces are extracted on two threads from this many samples on,
// that is from resolution 29 (59^3 samples). Both take some 2 ms on one thread
// there, of which the second thread saves up to half for a start of some
// 10 us; on smaller tables they take a millisecond or less, too little
// beside drawing the picture to be worth a thread.
inline constexpr std::size_t surface_values_for_two_threads = 200000;
Surfaces make_surfaces(const orbitals::SampleTable& table, double isovalue,
                       SurfaceEnds ends = SurfaceEnds::open,
                       core::Threads threads = core::Threads::automatic);

// |psi| = hypot(re, im) of a complex state's two tables (orbitals::
// sample_complex), as a volume of the same grid and order. Tables of
// different grids throw std::invalid_argument.
std::vector<double> magnitude_volume(const orbitals::SampleTable& re,
                                     const orbitals::SampleTable& im);

// The surface of a complex state: |psi| = isovalue (percent of the largest
// |psi|, as the tables hold it), facing out of the region where |psi| is at
// or above it; and at each vertex the phase of psi there, arg psi in
// radians (-pi..pi, std::atan2(im, re)), with re and im carried along the
// vertex's grid edge by the parameter that placed it (iso::GridPlace), so
// the phase is that of the same linear interpolation the position is.
// Open ends: marching_cubes of magnitude_volume, nothing when the level lies
// outside its values. Closed ends: closed_surface with the space around the
// box below the level (the caps' vertices take the phase of their grid
// point), nothing when no sample reaches the level. Vertices in Bohr radii,
// normals of unit length, as Surface.
struct PhaseSurface {
    Surface surface;
    std::vector<double> phase; // one a vertex
};
std::optional<PhaseSurface> make_phase_surface(const orbitals::SampleTable& re,
                                               const orbitals::SampleTable& im, double isovalue,
                                               SurfaceEnds ends = SurfaceEnds::open);

} // namespace iso
