#pragma once
// The radial distribution as CSV. Written as formats/cube.h says of every
// writer.

#include "core/output_file.h"
#include "orbitals/radial_curve.h"

#include <string>

namespace formats {

// The radial distribution as CSV, "r,R,r2R2" and a row per step of `curve`,
// each number the shortest text that reads back to the same double.
std::string write_radial_csv(core::OutputFile& out, const orbitals::RadialCurve& curve);

} // namespace formats
