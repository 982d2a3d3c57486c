#pragma once
// Any real hydrogen orbital (n, l, m) up to shell 30, and the same orbitals
// around a nucleus of charge Z: the radial function R_nl (an associated
// Laguerre polynomial) times a real spherical harmonic. Lengths in Bohr
// radii, values in atomic units (Bohr^-3/2), psi² integrating to 1 over space.
//
// Conventions, the same as the 30 named orbitals': m > 0 is the cos(m phi)
// combination, m < 0 the sin(|m| phi) one, m = 0 the axial one; no
// Condon-Shortley phase, so every orbital is positive where its defining
// polynomial is (p_x where x > 0, d_z² on the z axis). For (n, l, m) of a
// named orbital the values agree with that orbital's normalised psi.
//
// Two evaluations, one function: up to shell 7 the closed form with its
// factorials (whose values every picture and file of those shells is made
// of, kept to the last bit), beyond it a form that cannot overflow: the
// normalisation as a sum of logarithms, the Laguerre polynomial scaled by
// rho^k as it is built up, and the spherical harmonic from the recurrence of
// the normalised Legendre functions. Both agree to rounding where both apply.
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
inline constexpr int max_general_n = 30;

// Empty when 1 <= n <= 30, 0 <= l < n and -l <= m <= l; else why not, in one line.
// `shown` names the three numbers in that line (as the user wrote them, which
// may be beyond what an int holds); empty texts are written from `q`.
std::string nlm_problem(const Nlm& q, const std::array<std::string, 3>& shown = {});

// The spectroscopic letter for l: s, p, d, f, then alphabetically from g on,
// leaving out j (and s and p, already taken): g h i k l m n o q r t u v w x y
// z for l = 4 .. 20. There is no letter beyond z: '?' for l > 20 (and l < 0).
char l_letter(int l);

// "5g (l=4, m=-2)" for titles, "5g_l4_m-2" for file names. An l beyond the
// letters (21 .. 29) is written as its number alone, with the n marked so
// that the numbers cannot run together: "n=30, l=25, m=-3" and
// "n30_l25_m-3" (letters, digits, '_' and '-' only, as every save name).
std::string nlm_label(const Nlm& q);
std::string nlm_save_name(const Nlm& q);

// The normalised wave function at (x, y, z), r = sqrt(x² + y² + z²). Zero
// where it underflows. Expects a valid (n, l, m).
double nlm_psi(const Nlm& q, double x, double y, double z, double r);

// The radial function R_nl(r), with psi = R_nl(r) Y_lm(theta, phi) and the
// integral of r² R_nl² over r from 0 to infinity equal to 1.
double radial_function(int n, int l, double r);

// The named orbital (1 .. 30) whose (n, l, m) this is, if any.
std::optional<int> named_orbital_of(const Nlm& q);

// (n, l, m) of named orbital `number` (1 .. 30).
Nlm nlm_of_named(int number);

// Hydrogen-like ions: one electron around a nucleus of charge Z (in units of
// the proton's, 1 .. 100; Z = 1 is hydrogen). Lengths shrink by Z, so that
// psi_Z(r) = Z^(3/2) psi_1(Z r) stays normalised, and energies grow by Z².
// A nucleus infinitely heavy, as for hydrogen itself (no reduced mass).
inline constexpr int max_charge = 100;

// Empty when 1 <= Z <= 100; else why not, in one line. `shown` is Z as the
// user wrote it (empty: written from `charge`).
std::string charge_problem(int charge, const std::string& shown = {});

// psi and R_nl of the ion of charge Z: for Z = 1 the very values of nlm_psi
// and radial_function (the scaling by 1 is exact). Expects a valid charge.
double ion_psi(const Nlm& q, int charge, double x, double y, double z, double r);
double ion_radial_function(int n, int l, int charge, double r);

// The energy of shell n in Hartree, -Z² / (2 n²) (times 27.211386245988 for
// electronvolts): the same for every l and m.
double energy_hartree(int n, int charge = 1);

namespace detail {
// The overflow-free form that nlm_psi and radial_function use beyond shell 7,
// for any shell: open to tests, to hold it against the closed form of the
// shells where both apply.
double radial_by_logs(int n, int l, double r);
double psi_by_recurrence(const Nlm& q, double x, double y, double z, double r);
} // namespace detail

} // namespace orbitals
