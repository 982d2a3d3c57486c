#pragma once
// The 30 real hydrogen orbitals, 1s to the seven 4f ones: number, label, save
// name and wave function. Lengths are in Bohr radii, values in atomic units.
// Everything here is a pure function or a constant table: safe to call from
// any number of threads at once.

#include <array>
#include <string_view>

namespace orbitals {

inline constexpr int orbital_count = 30;

struct Orbital {
    int number;                 // 1 .. 30, the value of `orbital_No`
    std::string_view label;     // display label, UTF-8 with superscript digits
    std::string_view save_name; // the label with plain digits, for file names
    // What psi() is multiplied by to integrate psi² over space to 1. The
    // pictures and the sample table are in percent of the largest value, so
    // they never see it; 4d_x²-y² and 4d_z² have constant factors 2 and
    // 2*sqrt(3) times the normalised ones, everything else is normalised.
    double normalisation;
};

// All entries in number order.
const std::array<Orbital, orbital_count>& orbital_table();

// The entry of `number`, or nullptr outside 1 .. 30.
const Orbital* find_orbital(int number);

// psi of orbital `number` at (x, y, z) with radius r = sqrt(x*x + y*y + z*z),
// all in Bohr radii, evaluated factor by factor in a fixed order, so the last
// bits are the same on every run. Not normalised: times the orbital's
// `normalisation` it is in Bohr^-3/2. Zero where exp(r / n) overflows (n the
// shell), and for a number outside 1 .. 30.
double psi(int number, double x, double y, double z, double r);

// psi() times the orbital's normalisation: the wave function in atomic units
// (Bohr^-3/2), psi² integrating to 1 over space. Zero for a number outside 1 .. 30.
double normalised_psi(int number, double x, double y, double z, double r);

} // namespace orbitals
