#pragma once
// The numbers a course asks of a state (state.h): energies, mean radius and
// mean square radius at a time, node counts of an eigenstate, and the beat
// periods of a superposition.
//
// Units: energies in Hartree (and electronvolts by the CODATA 2018 factor
// below), lengths in Bohr radii, times in atomic units of time (hbar /
// Hartree; femtoseconds by the CODATA 2018 factor below). Every number is of
// the normalised state, whatever the norm of the coefficients given. A
// nucleus of charge Z as everywhere in state.h (lengths / Z, energies * Z²).
//
// Pure functions; safe to call from any number of threads. Each expects
// state_problem(s) to be empty and a state that is not zero.

#include "orbitals/state.h"

#include <optional>
#include <vector>

namespace orbitals {

inline constexpr double ev_per_hartree = 27.211386245988;              // CODATA 2018
inline constexpr double seconds_per_atomic_time = 2.4188843265857e-17; // CODATA 2018
inline constexpr double fs_per_atomic_time = 2.4188843265857e-2;

// The mean energy <H> = sum of |c|² E_n over the complex basis, in Hartree
// (constant in time).
double mean_energy_hartree(const State& s);

// The energy when the state has one (every term of one shell), else nullopt.
std::optional<double> definite_energy_hartree(const State& s);

// <r> and <r²> at time t. Basis states of different (l, m) do not mix in
// either (the angular parts are orthonormal), those of one (l, m) and
// different n do, through the radial integrals of R_nl R_n'l r³ and r⁴; so
// a superposition of 1s and 2s breathes, while 1s + 2p_z (whose density
// sloshes along z) keeps its <r> at every t.
double mean_r(const State& s, double t = 0.0);
double mean_r2(const State& s, double t = 0.0);

// The integral from 0 to infinity of R_n1,l R_n2,l r^(2+k) dr for the ion
// of charge Z (Bohr radii to the power k): 1 and 0 for k = 0, the closed
// forms (3n² - l(l+1))/(2Z) and n²(5n² + 1 - 3l(l+1))/(2Z²) on the diagonal
// for k = 1, 2. By 20-point Gauss-Legendre on panels that widen with r as the
// radial functions' swings do, to rounding. Expects valid shells, l < n1, n2
// and 0 <= k <= 2.
double radial_moment(int n1, int n2, int l, int k, int charge = 1);

// Node counts as textbooks give them for an eigenstate (n, l): n - l - 1
// radial nodes (spheres) and l angular ones (the planes and cones of the real
// orbitals; the |psi| of a complex |n,l,m> with m != 0 has l - |m| cones,
// its other nodes shrunk to the z axis).
struct NodeCounts {
    int radial = 0, angular = 0;
};
NodeCounts node_counts(int n, int l);

// The (n, l) of the state when every amplitude of its complex expansion has
// that n and l (one real orbital, one |n,l,m>, a sum of m's of one
// subshell), else nullopt: the states node_counts speaks of.
std::optional<Nlm> eigen_subshell(const State& s);

// A beat: |psi|² and every quantity of the state moves with the differences
// of its energies; shells n1 < n2 present beat with the period
// 2 pi / |E_n1 - E_n2|.
struct Beat {
    int n1 = 0, n2 = 0;
    double period = 0.0;    // atomic units of time
    double period_fs = 0.0; // femtoseconds
};

// One beat for each pair of distinct shells in the complex expansion, the
// longest period (the slowest beat) first; empty for a state of one shell,
// which does not move.
std::vector<Beat> beats(const State& s);

// When |psi|² of a state that beats first comes back as it was: after every
// beat has run a whole number of periods, the least common multiple of the
// beats' periods, 2 pi over the greatest common divisor of the energy gaps.
// The energies -Z²/(2 n²) are rational, so that time always comes, as a
// whole number of slowest beats: 1 for two shells, 5 for 1s + 2s + 3s (its
// other beats run 27/5 and 32/5 times as fast), 81 for 3s + 4s + 5s.
struct Recurrence {
    int slowest_beats = 0; // the period in periods of the slowest beat
    double period = 0.0;   // atomic units of time: slowest_beats times the slowest beat's
};

// The recurrence of `s` when it comes within `most_beats` (>= 1) slowest
// beats; nothing when it comes only later, or when the state does not beat
// (one shell).
std::optional<Recurrence> density_period(const State& s, int most_beats);

} // namespace orbitals
