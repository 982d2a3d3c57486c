#pragma once
// The data files of psicloud-export: the cube file of the wave function, the
// CSV of the sample table and the isosurface meshes. Each is written through a
// temporary file in the target folder that replaces the target only once it is
// complete, so a failed or cut-off run never leaves half a file behind.
// Each writer returns an empty string on success, otherwise one line that says why.

#include "orbitals/sample_table.h"
#include "views/views.h"

#include <cstdint>
#include <string>

namespace cli {

// The Gaussian cube file of orbital `orbital` on the grid of data range max_r
// and resolution R (the sample table's grid, coordinate div * (i - R)): the
// unscaled wave function at every grid point, x slowest and z fastest, six
// values a line in %13.5E and a new line after each z-run. Computed here point
// by point, so it needs no sample table and no more memory than a line.
std::string write_cube(const std::string& path, int orbital, double max_r, std::int64_t R);

// The sample table as CSV, "x,y,z,value" and one row per grid point in table
// order, each number the shortest text that reads back to the same double.
std::string write_table_csv(const std::string& path, const orbitals::SampleTable& table);

// The isosurfaces as .obj, .ply (binary little-endian, vertex colours) or
// binary .stl, chosen by the extension of `path`. `title` goes in the file's
// comment or header. The negative surface is turned around so that, like the
// positive one, its normals and winding face out of its lobe. No two vertices
// of a file share a position, so a closed surface reads closed in STL too,
// where corners are matched by position.
std::string write_mesh(const std::string& path, const views::Surfaces& surfaces, const std::string& title);

} // namespace cli
