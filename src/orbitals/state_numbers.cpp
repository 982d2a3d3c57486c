#include "orbitals/state_numbers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <numeric>
#include <utility>

namespace orbitals {

namespace {

// 20-point Gauss-Legendre on [-1, 1], by Newton steps on P_20 from the usual
// first guesses (exact for polynomials up to degree 39).
constexpr int gl_points = 20;
struct Legendre {
    std::array<double, gl_points> x{}, w{};
};
const Legendre& legendre_rule() {
    static const Legendre rule = [] {
        Legendre g;
        const int m = gl_points;
        for (int i = 0; i < m; ++i) {
            double x = std::cos(std::numbers::pi * (i + 0.75) / (m + 0.5)), dp = 1.0;
            for (int step = 0; step < 100; ++step) {
                double p0 = 1.0, p1 = x;
                for (int k = 2; k <= m; ++k) {
                    const double p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
                    p0 = p1;
                    p1 = p2;
                }
                dp = m * (x * p1 - p0) / (x * x - 1.0);
                const double dx = p1 / dp;
                x -= dx;
                if (std::abs(dx) < 1e-15) break;
            }
            g.x[static_cast<std::size_t>(i)] = x;
            g.w[static_cast<std::size_t>(i)] = 2.0 / ((1.0 - x * x) * dp * dp);
        }
        return g;
    }();
    return rule;
}

// Nodes and weights in r (hydrogen's lengths, Z = 1) for functions of shells
// up to n: from the nucleus to where r² R² of shell n has fallen below 1e-40
// of its peak (its outer lobe ends near 2n², beyond which it falls as
// e^(-2r/n)). A radial function swings with the local wavelength
// 2 pi / sqrt(2/r) or longer, so a panel of 0.5 sqrt(r) (at least half a
// Bohr radius) holds less than a tenth of a swing: a nearly polynomial piece
// that 20 points integrate to rounding, with a few hundred panels at n = 30.
struct Nodes {
    std::vector<double> r, w;
};
Nodes radial_nodes(int n) {
    const double far = 4.0 * n * n + 20.0 * n + 20.0;
    const Legendre& g = legendre_rule();
    Nodes out;
    double a = 0.0;
    while (a < far) {
        const double b = std::min(far, a + 0.5 * std::max(1.0, std::sqrt(a)));
        const double mid = 0.5 * (a + b), half = 0.5 * (b - a);
        for (std::size_t i = 0; i < g.x.size(); ++i) {
            out.r.push_back(mid + half * g.x[i]);
            out.w.push_back(half * g.w[i]);
        }
        a = b;
    }
    return out;
}

// <r^k> of the state at time t (k = 1, 2), through the radial integrals of
// pairs of one (l, m): each distinct R_nl sampled once on one set of nodes.
double mean_power(const State& s, double t, int k) {
    const std::vector<Amplitude> a = eigen_expansion(evolved(s, t));
    int top = 1;
    for (const Amplitude& x : a)
        top = std::max(top, x.q.n);
    const Nodes nodes = radial_nodes(top);
    std::map<std::pair<int, int>, std::vector<double>> sampled; // (n, l) -> R at nodes
    for (const Amplitude& x : a) {
        auto& v = sampled[{x.q.n, x.q.l}];
        if (!v.empty()) continue;
        v.reserve(nodes.r.size());
        for (const double r : nodes.r)
            v.push_back(radial_function(x.q.n, x.q.l, r));
    }
    double norm = 0.0, sum = 0.0;
    for (const Amplitude& x : a)
        norm += std::norm(x.c);
    for (const Amplitude& x : a)
        for (const Amplitude& y : a) {
            if (x.q.l != y.q.l || x.q.m != y.q.m) continue;
            const auto& rx = sampled[{x.q.n, x.q.l}];
            const auto& ry = sampled[{y.q.n, y.q.l}];
            double integral = 0.0;
            for (std::size_t i = 0; i < nodes.r.size(); ++i)
                integral += nodes.w[i] * rx[i] * ry[i] * std::pow(nodes.r[i], 2 + k);
            sum += (std::conj(x.c) * y.c).real() * integral;
        }
    return sum / norm / std::pow(static_cast<double>(s.charge), k);
}

} // namespace

double mean_energy_hartree(const State& s) {
    double norm = 0.0, sum = 0.0;
    for (const Amplitude& a : eigen_expansion(s)) {
        norm += std::norm(a.c);
        sum += std::norm(a.c) * energy_hartree(a.q.n, s.charge);
    }
    return sum / norm;
}

std::optional<double> definite_energy_hartree(const State& s) {
    const std::vector<Amplitude> a = eigen_expansion(s);
    if (a.empty()) return std::nullopt;
    for (const Amplitude& x : a)
        if (x.q.n != a.front().q.n) return std::nullopt;
    return energy_hartree(a.front().q.n, s.charge);
}

double mean_r(const State& s, double t) {
    return mean_power(s, t, 1);
}

double mean_r2(const State& s, double t) {
    return mean_power(s, t, 2);
}

double radial_moment(int n1, int n2, int l, int k, int charge) {
    const Nodes nodes = radial_nodes(std::max(n1, n2));
    double sum = 0.0;
    for (std::size_t i = 0; i < nodes.r.size(); ++i) {
        const double r = nodes.r[i];
        sum +=
            nodes.w[i] * radial_function(n1, l, r) * radial_function(n2, l, r) * std::pow(r, 2 + k);
    }
    return sum / std::pow(static_cast<double>(charge), k);
}

NodeCounts node_counts(int n, int l) {
    return {n - l - 1, l};
}

std::optional<Nlm> eigen_subshell(const State& s) {
    const std::vector<Amplitude> a = eigen_expansion(s);
    if (a.empty()) return std::nullopt;
    for (const Amplitude& x : a)
        if (x.q.n != a.front().q.n || x.q.l != a.front().q.l) return std::nullopt;
    return Nlm{a.front().q.n, a.front().q.l, 0};
}

std::vector<Beat> beats(const State& s) {
    std::vector<int> shells;
    for (const Amplitude& a : eigen_expansion(s))
        if (std::find(shells.begin(), shells.end(), a.q.n) == shells.end()) shells.push_back(a.q.n);
    std::sort(shells.begin(), shells.end());
    std::vector<Beat> out;
    for (std::size_t i = 0; i < shells.size(); ++i)
        for (std::size_t j = i + 1; j < shells.size(); ++j) {
            const double gap =
                std::abs(energy_hartree(shells[i], s.charge) - energy_hartree(shells[j], s.charge));
            const double period = 2.0 * std::numbers::pi / gap;
            out.push_back({shells[i], shells[j], period, period * fs_per_atomic_time});
        }
    std::stable_sort(out.begin(), out.end(),
                     [](const Beat& a, const Beat& b) { return a.period > b.period; });
    return out;
}

std::optional<Recurrence> density_period(const State& s, int most_beats) {
    const std::vector<Beat> all = beats(s);
    if (all.empty() || most_beats < 1) return std::nullopt;
    // In units of Z²/2 the gap of shells a < b is (b² - a²) / (a² b²), and
    // gap / slowest gap = (b² - a²) c² d² / ((d² - c²) a² b²) for the
    // slowest beat's shells c < d: a fraction p / q whose terms stay below
    // 900 * 810000 for n up to 30, exact in 64 bits. That beat has run a
    // whole number of periods after k slowest beats when q / gcd(p, q)
    // divides k; the least k for every beat is the least common multiple
    // of those, given up on as soon as it passes the bound.
    const auto square = [](int n) { return static_cast<std::uint64_t>(n) * n; };
    const Beat& slowest = all.front();
    const std::uint64_t c2 = square(slowest.n1), d2 = square(slowest.n2);
    std::uint64_t k = 1;
    for (const Beat& b : all) {
        const std::uint64_t a2 = square(b.n1), b2 = square(b.n2);
        const std::uint64_t p = (b2 - a2) * c2 * d2, q = (d2 - c2) * a2 * b2;
        k = std::lcm(k, q / std::gcd(p, q));
        if (k > static_cast<std::uint64_t>(most_beats)) return std::nullopt;
    }
    return Recurrence{static_cast<int>(k), static_cast<double>(k) * slowest.period};
}

} // namespace orbitals
