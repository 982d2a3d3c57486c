#include "orbitals/general_orbital.h"

#include <array>
#include <cmath>
#include <numbers>

namespace orbitals {

namespace {

double factorial(int k) {
    double f = 1.0;
    for (int i = 2; i <= k; ++i)
        f *= i;
    return f;
}

// The generalised Laguerre polynomial L_k^alpha(t), by its three-term recurrence.
double laguerre(int k, int alpha, double t) {
    double prev = 1.0;
    if (k == 0) return prev;
    double cur = 1.0 + alpha - t;
    for (int j = 1; j < k; ++j) {
        const double next = ((2 * j + 1 + alpha - t) * cur - (j + alpha) * prev) / (j + 1);
        prev = cur;
        cur = next;
    }
    return cur;
}

// r^(l-m) times the m-th derivative of the Legendre polynomial P_l at z/r:
// a polynomial in z and r², by the recurrence
//   (l-m) Q_l = (2l-1) z Q_{l-1} - (l+m-1) r² Q_{l-2},
// from Q_m = (2m-1)!! and Q_{m+1} = (2m+1) z Q_m. Times the m-th power of
// x + iy it is r^l P_l^m(cos theta) e^{i m phi}, without a division by r.
double legendre_part(int l, int m, double z, double r2) {
    double qm = 1.0;
    for (int k = 1; k <= 2 * m - 1; k += 2)
        qm *= k;
    if (l == m) return qm;
    double prev = qm, cur = (2 * m + 1) * z * qm;
    for (int j = m + 2; j <= l; ++j) {
        const double next = ((2 * j - 1) * z * cur - (j + m - 1) * r2 * prev) / (j - m);
        prev = cur;
        cur = next;
    }
    return cur;
}

struct Named {
    int number;
    Nlm q;
};

// The named orbitals' (n, l, m): p_x is cos(phi) (m = +1), p_y sin(phi)
// (m = -1); d_xy sin(2 phi), d_yz sin(phi), d_zx cos(phi), d_x²-y² cos(2 phi);
// f_xz² cos(phi), f_yz² sin(phi), f_z(x²-y²) cos(2 phi), f_xyz sin(2 phi),
// f_x(x²-3y²) cos(3 phi), f_y(3x²-y²) sin(3 phi).
constexpr std::array<Named, 30> named{{
    {1, {1, 0, 0}},   {2, {2, 0, 0}},   {3, {2, 1, 1}},   {4, {2, 1, -1}},  {5, {2, 1, 0}},
    {6, {3, 0, 0}},   {7, {3, 1, 1}},   {8, {3, 1, -1}},  {9, {3, 1, 0}},   {10, {3, 2, -2}},
    {11, {3, 2, -1}}, {12, {3, 2, 1}},  {13, {3, 2, 2}},  {14, {3, 2, 0}},  {15, {4, 0, 0}},
    {16, {4, 1, 1}},  {17, {4, 1, -1}}, {18, {4, 1, 0}},  {19, {4, 2, -2}}, {20, {4, 2, -1}},
    {21, {4, 2, 1}},  {22, {4, 2, 2}},  {23, {4, 2, 0}},  {24, {4, 3, 0}},  {25, {4, 3, 1}},
    {26, {4, 3, -1}}, {27, {4, 3, 2}},  {28, {4, 3, -2}}, {29, {4, 3, 3}},  {30, {4, 3, -3}},
}};

} // namespace

std::string nlm_problem(const Nlm& q, const std::array<std::string, 3>& shown) {
    const auto text = [&](std::size_t k, int v) {
        return shown[k].empty() ? std::to_string(v) : shown[k];
    };
    const std::string n = text(0, q.n), l = text(1, q.l), m = text(2, q.m);
    const std::string given = n + "," + l + "," + m;
    if (q.n < 1 || q.n > max_general_n)
        return "N must be from 1 to 7, not " + n + " (" + given + ")";
    if (q.l < 0 || q.l >= q.n)
        return "L must be from 0 to N-1 = " + std::to_string(q.n - 1) + ", not " + l + " (" +
               given + ")";
    if (q.m < -q.l || q.m > q.l)
        return "M must be from -L to L = " + std::to_string(q.l) + ", not " + m + " (" + given +
               ")";
    return {};
}

char l_letter(int l) {
    static constexpr char letters[] = "spdfghi";
    return l >= 0 && l < 7 ? letters[l] : '?';
}

std::string nlm_label(const Nlm& q) {
    return std::to_string(q.n) + l_letter(q.l) + " (l=" + std::to_string(q.l) +
           ", m=" + std::to_string(q.m) + ")";
}

std::string nlm_save_name(const Nlm& q) {
    return std::to_string(q.n) + l_letter(q.l) + "_l" + std::to_string(q.l) + "_m" +
           std::to_string(q.m);
}

double radial_function(int n, int l, double r) {
    // Far out the exponential underflows to zero while the powers of rho
    // overflow (from some 1e154 Bohr radii on), and zero times infinity is
    // not a number: R is zero there.
    const double fall = std::exp(-r / n);
    if (fall == 0.0) return 0.0;
    const double rho = 2.0 * r / n;
    const double norm =
        std::sqrt(std::pow(2.0 / n, 3) * factorial(n - l - 1) / (2.0 * n * factorial(n + l)));
    return norm * fall * std::pow(rho, l) * laguerre(n - l - 1, 2 * l + 1, rho);
}

double nlm_psi(const Nlm& q, double x, double y, double z, double r) {
    const int l = q.l, am = std::abs(q.m);
    // Zero where the exponential underflows, before the polynomials below
    // overflow there (0 times infinity is not a number).
    const double fall = std::exp(-r / q.n);
    if (fall == 0.0) return 0.0;
    // R_nl without its rho^l, which the angular part brings as a polynomial
    // of degree l in x, y, z: no division by r anywhere, so the origin is fine.
    const double rho = 2.0 * r / q.n;
    const double radial_norm = std::sqrt(std::pow(2.0 / q.n, 3) * factorial(q.n - l - 1) /
                                         (2.0 * q.n * factorial(q.n + l)));
    const double radial =
        radial_norm * std::pow(2.0 / q.n, l) * fall * laguerre(q.n - l - 1, 2 * l + 1, rho);
    // Real spherical harmonic times r^l: N * Q_lm(z, r²) * Re or Im of (x + iy)^|m|.
    double re = 1.0, im = 0.0;
    for (int k = 0; k < am; ++k) {
        const double next_re = re * x - im * y;
        im = re * y + im * x;
        re = next_re;
    }
    const double azimuthal = q.m > 0 ? re : q.m < 0 ? im : 1.0;
    const double angular_norm =
        std::sqrt((2 * l + 1) / (4.0 * std::numbers::pi) * factorial(l - am) / factorial(l + am)) *
        (am == 0 ? 1.0 : std::numbers::sqrt2);
    return radial * angular_norm * legendre_part(l, am, z, r * r) * azimuthal;
}

std::optional<int> named_orbital_of(const Nlm& q) {
    for (const Named& e : named)
        if (e.q.n == q.n && e.q.l == q.l && e.q.m == q.m) return e.number;
    return std::nullopt;
}

Nlm nlm_of_named(int number) {
    for (const Named& e : named)
        if (e.number == number) return e.q;
    return {};
}

} // namespace orbitals
