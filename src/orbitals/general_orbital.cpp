#include "orbitals/general_orbital.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace orbitals {

namespace {

// The last shell evaluated by the closed form with its factorials. Every
// value of these shells stays what it always was (pictures, files, the 30
// named orbitals); the shells beyond take the form that cannot overflow.
constexpr int closed_form_max_n = 7;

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

// The logarithm of R_nl's normalisation sqrt((2/n)³ (n-l-1)! / (2n (n+l)!)),
// the ratio of factorials as a sum of logarithms of the 2l + 1 numbers that
// do not cancel: no factorial is formed, so nothing can overflow, and the
// error stays that of a few dozen rounded logarithms. (Not lgamma, which
// writes a global sign in some C libraries and so is not thread-safe.)
double log_radial_norm_uncached(int n, int l) {
    double log_ratio = 0.0;
    for (int j = n - l; j <= n + l; ++j)
        log_ratio -= std::log(static_cast<double>(j));
    return 0.5 * (3.0 * std::log(2.0 / n) - std::log(2.0 * n) + log_ratio);
}

// The same, worked out once for every shell offered: a grid of a million
// points would otherwise take up to 59 logarithms at each.
double log_radial_norm(int n, int l) {
    using Row = std::array<double, max_general_n>;
    static const std::array<Row, max_general_n + 1> table = [] {
        std::array<Row, max_general_n + 1> t{};
        for (int nn = 1; nn <= max_general_n; ++nn)
            for (int ll = 0; ll < nn; ++ll)
                t[static_cast<std::size_t>(nn)][static_cast<std::size_t>(ll)] =
                    log_radial_norm_uncached(nn, ll);
        return t;
    }();
    if (n >= 1 && n <= max_general_n && l >= 0 && l < n)
        return table[static_cast<std::size_t>(n)][static_cast<std::size_t>(l)];
    return log_radial_norm_uncached(n, l);
}

// L_k^alpha(t) / s^k with s = max(1, t), by the three-term recurrence with
// every term divided by s^j as it is made: the values stay within the
// binomial coefficients' range (below 1e17 for k + alpha < 60) however large
// t is, where L itself grows as t^k. The log of s^k comes back beside it.
struct Scaled {
    double value, log_scale;
};
Scaled scaled_laguerre(int k, int alpha, double t) {
    if (k == 0) return {1.0, 0.0};
    const double s = std::max(1.0, t);
    double prev = 1.0, cur = (1.0 + alpha - t) / s;
    for (int j = 1; j < k; ++j) {
        const double next =
            ((2 * j + 1 + alpha - t) / s * cur - (j + alpha) / (s * s) * prev) / (j + 1);
        prev = cur;
        cur = next;
    }
    return {cur, k * std::log(s)};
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
        return "N must be from 1 to " + std::to_string(max_general_n) + ", not " + n + " (" +
               given + ")";
    if (q.l < 0 || q.l >= q.n)
        return "L must be from 0 to N-1 = " + std::to_string(q.n - 1) + ", not " + l + " (" +
               given + ")";
    if (q.m < -q.l || q.m > q.l)
        return "M must be from -L to L = " + std::to_string(q.l) + ", not " + m + " (" + given +
               ")";
    return {};
}

char l_letter(int l) {
    static constexpr char letters[] = "spdfghiklmnoqrtuvwxyz";
    constexpr int count = static_cast<int>(sizeof letters) - 1;
    return l >= 0 && l < count ? letters[l] : '?';
}

std::string nlm_label(const Nlm& q) {
    const std::string l = std::to_string(q.l), m = std::to_string(q.m);
    if (l_letter(q.l) == '?') return "n=" + std::to_string(q.n) + ", l=" + l + ", m=" + m;
    return std::to_string(q.n) + l_letter(q.l) + " (l=" + l + ", m=" + m + ")";
}

std::string nlm_save_name(const Nlm& q) {
    const std::string rest = "_l" + std::to_string(q.l) + "_m" + std::to_string(q.m);
    if (l_letter(q.l) == '?') return "n" + std::to_string(q.n) + rest;
    return std::to_string(q.n) + l_letter(q.l) + rest;
}

double radial_function(int n, int l, double r) {
    if (n > closed_form_max_n) return detail::radial_by_logs(n, l, r);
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
    if (q.n > closed_form_max_n) return detail::psi_by_recurrence(q, x, y, z, r);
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

std::string charge_problem(int charge, const std::string& shown) {
    if (charge >= 1 && charge <= max_charge) return {};
    return "Z must be from 1 to " + std::to_string(max_charge) + ", not " +
           (shown.empty() ? std::to_string(charge) : shown);
}

// Multiplying by Z = 1 and by 1^(3/2) = 1 is exact, so hydrogen's values
// come through unchanged.
double ion_psi(const Nlm& q, int charge, double x, double y, double z, double r) {
    const double Z = charge;
    return Z * std::sqrt(Z) * nlm_psi(q, Z * x, Z * y, Z * z, Z * r);
}

double ion_radial_function(int n, int l, int charge, double r) {
    const double Z = charge;
    return Z * std::sqrt(Z) * radial_function(n, l, Z * r);
}

double energy_hartree(int n, int charge) {
    const double Z = charge;
    return -Z * Z / (2.0 * n * n);
}

namespace detail {

double radial_by_logs(int n, int l, double r) {
    // Beyond 1e5 shell radii e^(-r/n) outweighs every power of rho the
    // polynomial brings (by hundreds of orders of magnitude for any shell
    // up to some thousands), and 2r itself would overflow near the largest
    // double: R is zero there.
    if (r > 1e5 * n) return 0.0;
    const double rho = 2.0 * r / n;
    const Scaled lag = scaled_laguerre(n - l - 1, 2 * l + 1, rho);
    if (lag.value == 0.0) return 0.0;
    // The magnitude as one exponent: e^(-r/n) alone may underflow where
    // rho^l times the polynomial makes up for it. At r = 0, rho^l is zero
    // for l > 0 (the log is -infinity) and 1 for l = 0.
    double log_size = log_radial_norm(n, l) - r / n + lag.log_scale + std::log(std::abs(lag.value));
    if (l > 0) log_size += l * std::log(rho);
    return std::copysign(std::exp(log_size), lag.value);
}

double psi_by_recurrence(const Nlm& q, double x, double y, double z, double r) {
    const double radial = radial_by_logs(q.n, q.l, r);
    // R is zero at the nucleus for l > 0, so r > 0 below wherever the
    // direction is needed.
    if (radial == 0.0) return 0.0;
    const int l = q.l, am = std::abs(q.m);
    // The normalised associated Legendre functions, sqrt((2l+1)/(4 pi)
    // (l-m)!/(l+m)!) P_l^m(u) without the sin^m(theta) that the azimuthal
    // factor brings, by their recurrence in l, which keeps every term near
    // 1 in size (the factorials of the closed form reach 58! at l = 29):
    //   p_mm = sqrt((2m+1)/(4 pi) prod_{k<=m} (2k-1)/(2k)),
    //   p_m+1,m = sqrt(2m+3) u p_mm,
    //   p_lm = a (u p_l-1,m - b p_l-2,m), a = sqrt((4l²-1)/(l²-m²)),
    //   b = sqrt(((l-1)²-m²)/(4(l-1)²-1)).
    double share = 1.0;
    for (int k = 1; k <= am; ++k)
        share *= (2.0 * k - 1.0) / (2.0 * k);
    double legendre = std::sqrt((2.0 * am + 1.0) / (4.0 * std::numbers::pi) * share);
    if (l > am) {
        const double u = z / r;
        double prev = legendre;
        legendre = std::sqrt(2.0 * am + 3.0) * u * prev;
        for (int j = am + 2; j <= l; ++j) {
            const double jj = j, mm = am;
            const double a = std::sqrt((4.0 * jj * jj - 1.0) / (jj * jj - mm * mm));
            const double b =
                std::sqrt(((jj - 1) * (jj - 1) - mm * mm) / (4.0 * (jj - 1) * (jj - 1) - 1.0));
            const double next = a * (u * legendre - b * prev);
            prev = legendre;
            legendre = next;
        }
    }
    // sin^m(theta) cos(m phi) and sin^m(theta) sin(m phi): the m-th power of
    // the unit (x + iy) / r, whose parts stay within 1.
    double azimuthal = 1.0;
    if (am > 0) {
        const double cx = x / r, cy = y / r;
        double re = 1.0, im = 0.0;
        for (int k = 0; k < am; ++k) {
            const double next_re = re * cx - im * cy;
            im = re * cy + im * cx;
            re = next_re;
        }
        azimuthal = std::numbers::sqrt2 * (q.m > 0 ? re : im);
    }
    return radial * legendre * azimuthal;
}

} // namespace detail

} // namespace orbitals
