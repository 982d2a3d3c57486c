#pragma once

// The radial distribution of an orbital: R_nl(r) and r²R_nl(r)² sampled from
// the nucleus out, with the radial nodes and the most probable radius found
// to the precision of a double. No drawing here: the radial view and the
// radial CSV both read it.

#include <vector>

namespace orbitals {

struct RadialCurve {
    std::vector<double> r, R, P; // P = r² R², in Bohr radii and atomic units
    std::vector<double> nodes;   // radii up to the range where R changes sign, ascending
    int nodes_beyond = 0;        // the orbital's other nodes, beyond the range
    double peak_r = 0;           // where P is largest over all r, inside the range or not
};

// R_nl and r²R_nl² at `samples` + 1 equal steps from 0 to `drange`; the
// nodes inside (of the n - l - 1 the orbital has, to 1e-12 Bohr radii by
// bisection on R) and how many lie beyond; and the most probable radius of
// the whole curve, which may lie beyond the range (to about 1e-7, where P's
// slope changes sign). The nodes and the largest P are found on R itself,
// never on the samples, so that no range can hide or move them.
// For a hydrogen-like ion of nuclear charge `charge` (1 to max_charge), the
// same of R_nl^Z(r) = Z^(3/2) R_nl(Z r): every length shrinks by Z.
RadialCurve radial_curve(int n, int l, double drange, int samples = 1000, int charge = 1);

} // namespace orbitals
