/*
 * Looks up the 30 named orbitals by number and evaluates their wave functions. The evaluation
 * picks a compile-time formula from the run-time number, and the normalised variant multiplies
 * that result by the factor stored in the table. Numbers outside the table give a null entry or
 * the value zero.
 */
#include "orbitals/orbital.h"

#include "orbitals/orbital_formulas.h"

#include <cmath>

namespace orbitals {

namespace {
// The correctly rounded 1/(2*sqrt(3)), the normalisation of 4d_z².
constexpr double inv_2_sqrt3 = 0.28867513459481287;
} // namespace

// Built on the first call and kept for the rest of the program, so references and pointers into it
// stay valid. Entry i must hold number i + 1, as find_orbital indexes by position without
// comparing numbers.
const std::array<Orbital, orbital_count>& orbital_table() {
    static const std::array<Orbital, orbital_count> table{{
        {1, "1s", "1s", 1.0},
        {2, "2s", "2s", 1.0},
        {3, "2p_x", "2p_x", 1.0},
        {4, "2p_y", "2p_y", 1.0},
        {5, "2p_z", "2p_z", 1.0},
        {6, "3s", "3s", 1.0},
        {7, "3p_x", "3p_x", 1.0},
        {8, "3p_y", "3p_y", 1.0},
        {9, "3p_z", "3p_z", 1.0},
        {10, "3d_xy", "3d_xy", 1.0},
        {11, "3d_yz", "3d_yz", 1.0},
        {12, "3d_zx", "3d_zx", 1.0},
        {13, "3d_x\u00b2-y\u00b2", "3d_x2-y2", 1.0},
        {14, "3d_z\u00b2", "3d_z2", 1.0},
        {15, "4s", "4s", 1.0},
        {16, "4p_x", "4p_x", 1.0},
        {17, "4p_y", "4p_y", 1.0},
        {18, "4p_z", "4p_z", 1.0},
        {19, "4d_xy", "4d_xy", 1.0},
        {20, "4d_yz", "4d_yz", 1.0},
        {21, "4d_zx", "4d_zx", 1.0},
        {22, "4d_x\u00b2-y\u00b2", "4d_x2-y2", 0.5},
        {23, "4d_z\u00b2", "4d_z2", inv_2_sqrt3},
        {24, "4f_z\u00b3", "4f_z3", 1.0},
        {25, "4f_xz\u00b2", "4f_xz2", 1.0},
        {26, "4f_yz\u00b2", "4f_yz2", 1.0},
        {27, "4f_z(x\u00b2-y\u00b2)", "4f_z(x2-y2)", 1.0},
        {28, "4f_xyz", "4f_xyz", 1.0},
        {29, "4f_x(x\u00b2-3y\u00b2)", "4f_x(x2-3y2)", 1.0},
        {30, "4f_y(3x\u00b2-y\u00b2)", "4f_y(3x2-y2)", 1.0},
    }};
    return table;
}

const Orbital* find_orbital(int number) {
    if (number < 1 || number > orbital_count) return nullptr;
    return &orbital_table()[static_cast<std::size_t>(number - 1)];
}

// The lookup serves only as the range check; with_formula then turns the number into the template
// argument No, which selects both the polynomial and the shell in the exponential.
double psi(int number, double x, double y, double z, double r) {
    const Orbital* o = find_orbital(number);
    if (!o) return 0.0;
    return detail::with_formula(
        number, [&]<int No>() { return detail::psi<No>(detail::constant_factor(No), x, y, z, r); });
}

double normalised_psi(int number, double x, double y, double z, double r) {
    const Orbital* o = find_orbital(number);
    if (!o) return 0.0;
    // The factor matters for 22 and 23 only, which share their constant with 19 to 21. For 23,
    // sqrt3/(1536 sqrt(pi)) times 1/(2 sqrt3) gives 1/(3072 sqrt(pi)).
    return psi(number, x, y, z, r) * o->normalisation;
}

} // namespace orbitals
