#pragma once
// The Gaussian cube file of a wave function.
//
// Like every writer of this library, it fills an output that the caller
// opened (core::OutputFile: a temporary file beside the target, or a device
// or pipe written into) and neither commits nor publishes it, so that the
// caller can publish all of a run's files together once every one is
// complete. It returns an empty string when the content is in the file,
// otherwise the reason (the output is then failed too). Lengths are in Bohr
// radii. A writer touches only its own output, so writers of different
// outputs may run on different threads at once.

#include "core/output_file.h"
#include "orbitals/sample_table.h"

#include <cstdint>
#include <string>

namespace formats {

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
// `charge` is the nucleus's (a hydrogen-like ion's Z): the atom line gives it
// as the atomic number and the nuclear charge.
std::string write_cube(core::OutputFile& out, const std::string& name,
                       const orbitals::PointValue& psi, double max_r, std::int64_t R,
                       int charge = 1);

} // namespace formats
