#pragma once
// A state of the electron of hydrogen or of a hydrogen-like ion: a sum of up
// to 16 terms, each a complex coefficient times a basis state, moving in
// time. Lengths in Bohr radii, values in atomic units (Bohr^-3/2), time in
// atomic units of time (hbar / Hartree, about 24.19 attoseconds).
//
// Basis states:
//   real     (n, l, m): the real orbital of general_orbital.h, exactly as
//            nlm_psi and the 30 named orbitals define it: m > 0 the cos(m phi)
//            combination, m < 0 the sin(|m| phi) one, no Condon-Shortley
//            phase (positive where its defining polynomial is).
//   complex  |n, l, m> = R_nl(r) Y_l^m(theta, phi), the eigenstate of L_z of
//            physics texts: Y_l^m with e^{i m phi} and the Condon-Shortley
//            phase, Y_l^m = (-1)^m sqrt((2l+1)/(4 pi) (l-m)!/(l+m)!)
//            P_l^m(cos theta) e^{i m phi} for m >= 0 (P_l^m without a phase,
//            positive near theta = 0), Y_l^-m = (-1)^m conj(Y_l^m); so
//            Y_1^1 = -sqrt(3/(8 pi)) sin(theta) e^{i phi}.
//   hybrid   a member of a hybrid set (hybrid.h): a real combination of real
//            orbitals of one shell.
// The real orbitals in the complex basis, for m > 0:
//   (n, l, m)  = ((-1)^m |n,l,m> + |n,l,-m>) / sqrt2
//   (n, l, -m) = -i ((-1)^m |n,l,m> - |n,l,-m>) / sqrt2
//   (n, l, 0)  = |n,l,0>
// and back: |n,l,m> = (-1)^m ((n,l,m) + i (n,l,-m)) / sqrt2,
//           |n,l,-m> = ((n,l,m) - i (n,l,-m)) / sqrt2.
//
// Time: every basis state of shell n is an energy eigenstate, E_n = -Z²/(2n²)
// Hartree, and psi(t) = sum of c_k e^{-i E_n_k t} phi_k (the Schroedinger
// equation with hbar = 1).
//
// Nuclear charge Z (1 .. 100, 1 for hydrogen) applies to every term:
// phi_Z(r) = Z^(3/2) phi_1(Z r), as ion_psi.
//
// Every function here is pure: safe to call from any number of threads.

#include "orbitals/general_orbital.h"
#include "orbitals/hybrid.h"

#include <complex>
#include <string>
#include <vector>

namespace orbitals {

enum class BasisKind { real, complex, hybrid };

struct Basis {
    BasisKind kind = BasisKind::real;
    Nlm q;         // the real orbital or the complex eigenstate
    Hybrid hybrid; // the hybrid
};

struct Term {
    std::complex<double> coefficient{1.0, 0.0};
    Basis basis;
};

inline constexpr int max_state_terms = 16;

struct State {
    int charge = 1; // Z
    std::vector<Term> terms;
};

// Empty when the state can be evaluated: 1 to 16 terms, every (n, l, m) and
// hybrid within its bounds, Z from 1 to 100, finite coefficients; else why
// not, in one line (the messages of nlm_problem, hybrid_problem and
// charge_problem).
std::string state_problem(const State& s);

// The real orbital (n, l, m) of charge Z, as psicloud-export draws it: for
// the (n, l, m) of one of the 30 named orbitals its normalised_psi (the named
// orbital's own formula, to the last bit), for any other ion_psi; for
// Z = 1 exactly those functions' values. Expects a valid (n, l, m) and Z.
double real_orbital_psi(const Nlm& q, int charge, double x, double y, double z, double r);

// One basis state at (x, y, z), r = sqrt(x² + y² + z²). A real orbital or a
// hybrid is real (imaginary part 0); |n,l,0> is the real (n, l, 0) exactly.
// Expects valid bounds.
std::complex<double> basis_psi(const Basis& b, int charge, double x, double y, double z, double r);

// The shell a basis state belongs to (its energy's n).
int basis_shell(const Basis& b);

// psi at time 0 (the coefficients as they stand): sum of c_k phi_k. Each
// term is evaluated by its own function (never through the complex
// expansion), so a state of one real term with coefficient 1 gives exactly
// real_orbital_psi as its real part and 0 as its imaginary part. Expects
// state_problem(s) empty.
std::complex<double> state_psi(const State& s, double x, double y, double z, double r);

// The state at time t: each coefficient times e^{-i E_n t}. At t = 0 the
// very same coefficients. So state_psi(evolved(s, t), ...) is psi(t); the
// phases are worked out once here, not at every point.
State evolved(const State& s, double t);

// True when psi(t) is a real function times one phase factor, so that the
// picture of real_state_psi(s) is the picture of psi(t): every term a real
// orbital, a hybrid or an |n,l,0>, every coefficient real, and t = 0 or all
// terms of one shell (then psi(t) = e^{-i E_n t} real_state_psi).
bool is_real(const State& s, double t = 0.0);

// The sum of Re(c_k) phi_k over the terms: for a state that is_real, the
// real function whose picture is the state's. For one real term with
// coefficient 1 exactly real_orbital_psi.
double real_state_psi(const State& s, double x, double y, double z, double r);

// The state in the complex basis: the canonical map (n, l, m) -> amplitude,
// every term expanded (a hybrid through its real orbitals, a real orbital by
// the relation above) and equal (n, l, m) combined, in ascending (n, l, m).
// Amplitudes that cancel to below 1e-14 of the largest are left out, so that
// a sum that cancels a state does not leave a shell behind in rounding.
struct Amplitude {
    Nlm q;
    std::complex<double> c;
};
std::vector<Amplitude> eigen_expansion(const State& s);

// The squared norm <psi|psi>: the sum of |c|² over the canonical map (the
// terms may overlap: (2,1,1) and |2,1,1> do). The same at every time.
double norm_squared(const State& s);

// The state scaled to norm 1, and whether it had that norm already (within
// 1e-12). A state whose norm is within 1e-12 of 1 keeps its coefficients as
// they are, to the last bit (so 2p_z, 0.6 1s + 0.8 2p_z and the hybrids stay
// as written). Throws std::invalid_argument when state_problem is not empty,
// and for a state whose terms cancel: one whose norm is below a millionth
// of the sum of its coefficients' sizes (1s - 1s, 0 2p_z, sp3:1 - sp3:1 +
// 1e-7 1s) is refused as "the terms cancel (to a millionth of their size or
// less), which leaves no state to normalise": what is left there is mostly
// the rounding of the terms that cancel. Otherwise the norm of the result is
// 1 to about 1e-16 times (sum of |c_k|)², which is 1e-10 at worst.
struct Normalised {
    State state;
    bool was_normalised = true;
};
Normalised normalised(const State& s);

// One term of coefficient 1, normalised: the member of a hybrid set, of
// charge Z. Throws std::invalid_argument for a member outside the set.
State hybrid_state(HybridKind kind, int member, int charge = 1);

// The basis state as the state grammar writes it: "2p_z" for the (n, l, m)
// of a named orbital, "(5,4,-2)" for another real one, "|3,2,-1>", "sp3:2".
std::string basis_text(const Basis& b);

// A title for the basis state: the named orbital's label ("3d_z²"),
// nlm_label for another real one, "|3,2,-1>" for a complex one,
// hybrid_label for a hybrid.
std::string basis_label(const Basis& b);

} // namespace orbitals
