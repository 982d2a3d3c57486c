#pragma once

// The radial distribution of an orbital: R_nl(r) and r²R_nl(r)² sampled from
// the nucleus out, with the radial nodes and the most probable radius found
// to the precision of a double. No drawing here: the radial view and the
// radial CSV both read it.

#include <vector>

namespace orbitals {

struct RadialCurve {
    std::vector<double> r, R, P; // P = r² R², in Bohr radii and atomic units
    std::vector<double> nodes;   // radii where R changes sign, ascending
    double peak_r = 0;           // where P is largest
};

// R_nl and r²R_nl² at `samples` + 1 equal steps from 0 to `drange`, the
// nodes inside (n - l - 1 of them at most, to 1e-12 Bohr radii by bisection
// on R) and the radius of the largest P (to about 1e-7, where P's slope
// changes sign).
// For a hydrogen-like ion of nuclear charge `charge` (1 to max_charge), the
// same of R_nl^Z(r) = Z^(3/2) R_nl(Z r): every length shrinks by Z.
RadialCurve radial_curve(int n, int l, double drange, int samples = 1000, int charge = 1);

} // namespace orbitals
