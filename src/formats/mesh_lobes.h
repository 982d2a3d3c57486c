#pragma once
// What the mesh writers share: the isosurfaces as a file holds them, one
// lobe a sign, and the signature of a writer of one mesh format (the formats
// are listed in mesh_formats.cpp, a writer in a file of its own).

#include "core/big_vector.h"
#include "formats/sink.h"
#include "isosurface/lobe_surfaces.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace formats {

// A surface as written: the isosurface of one sign (every lobe of that sign
// together), with float positions, outward normals and winding.
// No two vertices of a file share a float position (see lobes_of).
struct Lobe {
    const char* name; // "positive" or "negative"; "psi", the |psi| surface of a complex state
    std::array<unsigned char, 3> rgb;
    // A colour a vertex, where the colour changes over the surface (the
    // phase of a complex state, core::phase_rgb), or empty: `rgb` throughout.
    std::vector<std::array<unsigned char, 3>> vertex_rgb;
    core::big_vector<std::array<float, 3>> vertices, normals;
    core::big_vector<std::array<std::uint32_t, 3>> triangles;
    // The exact vertices, for the text formats.
    const core::big_vector<std::array<double, 3>>* exact;
};

// The lobes of `surfaces`, the positive one first, each only where it has a
// surface. The surfaces come with normals and winding from higher to lower
// values (iso::Surface): out of the positive lobe but into the negative one;
// the negative one is turned around here, normals and winding, so that both
// face out of their lobes. The lobes point into `surfaces` (Lobe::exact).
std::vector<Lobe> lobes_of(const iso::Surfaces& surfaces);

// The surface of a complex state (iso::make_phase_surface) as one lobe
// named "psi", each vertex in core::phase_rgb of its phase (grey `rgb`
// stands for them where a format keeps one colour a lobe); its normals and
// winding already face out of the region where |psi| is above the level.
// No lobe without a surface. Points into `surface` (Lobe::exact).
std::vector<Lobe> lobes_of(const std::optional<iso::PhaseSurface>& surface);

// What a mesh file says besides its lobes.
struct MeshInfo {
    std::string title;   // in the file's comment or header
    double opacity = 30; // percent, where the format keeps a material (.glb)
};

// What the colours of the lobes mean, as the text formats' comments say it.
std::string colour_meaning(const std::vector<Lobe>& lobes);

// The writer of one mesh format: puts the whole file into `s`. Returns an
// empty string, or why the lobes cannot be written in this format.
using MeshWriter = std::string(Sink& s, const std::vector<Lobe>& lobes, const MeshInfo& info);

} // namespace formats
