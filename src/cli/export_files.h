#pragma once
// The data files of psicloud-export: the cube file of the wave function, the
// CSV of the sample table and the isosurface meshes. Each writer fills an
// output that the caller opened (core::OutputFile: a temporary file beside
// the target, or a device or pipe written into) and neither commits nor
// publishes it, so that the caller can publish all of a run's files together
// once every one is complete. Each returns an empty string when the content
// is in the file, otherwise the reason (the output is then failed too).
// Lengths are in Bohr radii. Each writer touches only its own output and
// reads its table, so writers of different outputs may run on different
// threads at once.

#include "core/output_file.h"
#include "isosurface/lobe_surfaces.h"
#include "orbitals/radial_curve.h"
#include "orbitals/sample_table.h"

#include <cstdint>
#include <string>

namespace cli {

// The Gaussian cube file of orbital `orbital` on the grid of data range max_r
// and resolution R (the sample table's grid, coordinate div * (i - R)): the
// normalised wave function (orbitals::normalised_psi, Bohr^-3/2) at every grid
// point, x slowest and z fastest, six values a line in " %12.5E" and a new
// line after each z-run. Header numbers take 12 columns each, whatever the grid.
// Computed here point by point, so it needs no sample table and no more memory
// than a line.
std::string write_cube(core::OutputFile& out, int orbital, double max_r, std::int64_t R);

// The same for any wave function: `psi` gives the normalised values
// (orbitals::nlm_psi for --nlm), `name` names the orbital in the first line.
std::string write_cube(core::OutputFile& out, const std::string& name,
                       const orbitals::PointValue& psi, double max_r, std::int64_t R);

// The sample table as CSV, "x,y,z,value" and one row per grid point in table
// order (x slowest, z fastest), the coordinates in Bohr radii and the values
// as the table holds them (percent of the largest value after sampling),
// each number the shortest text that reads back to the same double.
std::string write_table_csv(core::OutputFile& out, const orbitals::SampleTable& table);

// The radial distribution as CSV, "r,R,r2R2" and a row per step of `curve`,
// each number the shortest text that reads back to the same double.
std::string write_radial_csv(core::OutputFile& out, const orbitals::RadialCurve& curve);

// The isosurfaces as .obj, .ply (binary little-endian, vertex colours) or
// binary .stl, chosen by the extension of the output's path, positions and
// normals as floats. `title` goes in the file's comment or header. The
// surfaces come with normals and winding from higher to lower values
// (iso::Surface): out of the positive lobe but into the negative one. The
// negative surface is turned around here, normals and winding, so that in the
// file both face out of their lobes. No two vertices of a file share a
// position, so a closed surface reads closed in STL too, where corners are
// matched by position.
// .glb is binary glTF 2.0: one mesh a lobe with unit normals and a material
// of its own (magenta or cyan, `opacity` percent as alpha, blended), under
// one node that scales Bohr radii to metres (1 Bohr radius = 5 mm).
std::string write_mesh(core::OutputFile& out, const iso::Surfaces& surfaces,
                       const std::string& title, double opacity = 30.0);

// The extension of the file name in `path`, in lower case ("PNG" -> "png"),
// or empty. Bytes other than ASCII letters are left as they are.
std::string lower_extension(const std::string& path);

} // namespace cli
