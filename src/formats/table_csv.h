#pragma once
// The sample table as CSV. Written as formats/cube.h says of every writer.

#include "core/output_file.h"
#include "orbitals/sample_table.h"

#include <string>

namespace formats {

// The sample table as CSV, "x,y,z,value" and one row per grid point in table
// order (x slowest, z fastest), the coordinates in Bohr radii and the values
// as the table holds them (percent of the largest value after sampling),
// each number the shortest text that reads back to the same double.
std::string write_table_csv(core::OutputFile& out, const orbitals::SampleTable& table);

// A complex state's tables (orbitals::sample_complex) as CSV: "x,y,z,re,im",
// the real and imaginary parts in percent of the largest |psi|, as above.
// The two tables must be of one grid.
std::string write_complex_table_csv(core::OutputFile& out, const orbitals::SampleTable& re,
                                    const orbitals::SampleTable& im);

} // namespace formats
