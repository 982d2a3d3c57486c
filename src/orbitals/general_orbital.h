#pragma once
// Any real hydrogen orbital (n, l, m), from the closed form: the radial
// function R_nl (an associated Laguerre polynomial) times a real spherical
// harmonic. Lengths in Bohr radii, values in atomic units (Bohr^-3/2), psi²
// integrating to 1 over space.
//
// Conventions, the same as the 30 named orbitals': m > 0 is the cos(m phi)
// combination, m < 0 the sin(|m| phi) one, m = 0 the axial one; no
// Condon-Shortley phase, so every orbital is positive where its defining
// polynomial is (p_x where x > 0, d_z² on the z axis). For (n, l, m) of a
// named orbital the values agree with that orbital's normalised psi.
//
// Pure functions of their arguments: safe to call from any number of threads.

#include <array>
#include <optional>
#include <string>

namespace orbitals {

struct Nlm {
    int n = 1, l = 0, m = 0;
};

// The largest shell the general form is offered for.
inline constexpr int max_general_n = 7;

// Empty when 1 <= n <= 7, 0 <= l < n and -l <= m <= l; else why not, in one line.
// `shown` names the three numbers in that line (as the user wrote them, which
// may be beyond what an int holds); empty texts are written from `q`.
std::string nlm_problem(const Nlm& q, const std::array<std::string, 3>& shown = {});

// The orbital's letter for l (s, p, d, f, g, h, i).
char l_letter(int l);

// "5g (l=4, m=-2)" for titles, "5g_l4_m-2" for file names.
std::string nlm_label(const Nlm& q);
std::string nlm_save_name(const Nlm& q);

// The normalised wave function at (x, y, z), r = sqrt(x² + y² + z²). Zero
// where the exponential underflows. Expects a valid (n, l, m).
double nlm_psi(const Nlm& q, double x, double y, double z, double r);

// The radial function R_nl(r), with psi = R_nl(r) Y_lm(theta, phi) and the
// integral of r² R_nl² over r from 0 to infinity equal to 1.
double radial_function(int n, int l, double r);

// The named orbital (1 .. 30) whose (n, l, m) this is, if any.
std::optional<int> named_orbital_of(const Nlm& q);

// (n, l, m) of named orbital `number` (1 .. 30).
Nlm nlm_of_named(int number);

} // namespace orbitals
