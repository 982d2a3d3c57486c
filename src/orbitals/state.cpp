#include "orbitals/state.h"

#include "orbitals/orbital.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numbers>
#include <stdexcept>
#include <tuple>

namespace orbitals {

namespace {

constexpr double inv_sqrt2 = std::numbers::sqrt2 / 2.0;

// (-1)^m
double parity(int m) {
    return std::abs(m) % 2 == 0 ? 1.0 : -1.0;
}

// Adds c times the real orbital q to the canonical map, by the relation in
// the header.
using Map = std::map<std::tuple<int, int, int>, std::complex<double>>;
void add_real(Map& map, const Nlm& q, std::complex<double> c) {
    if (q.m == 0) {
        map[{q.n, q.l, 0}] += c;
        return;
    }
    const int m = std::abs(q.m);
    const std::complex<double> i{0.0, 1.0};
    if (q.m > 0) {
        map[{q.n, q.l, m}] += c * (parity(m) * inv_sqrt2);
        map[{q.n, q.l, -m}] += c * inv_sqrt2;
    } else {
        map[{q.n, q.l, m}] += c * (-i * (parity(m) * inv_sqrt2));
        map[{q.n, q.l, -m}] += c * (i * inv_sqrt2);
    }
}

Map canonical_map(const State& s) {
    Map map;
    for (const Term& t : s.terms) {
        switch (t.basis.kind) {
        case BasisKind::real:
            add_real(map, t.basis.q, t.coefficient);
            break;
        case BasisKind::complex:
            map[{t.basis.q.n, t.basis.q.l, t.basis.q.m}] += t.coefficient;
            break;
        case BasisKind::hybrid: {
            const HybridParts h = hybrid_parts(t.basis.hybrid);
            for (int k = 0; k < h.count; ++k) {
                const HybridPart& p = h.parts[static_cast<std::size_t>(k)];
                add_real(map, p.q, t.coefficient * p.coefficient);
            }
            break;
        }
        }
    }
    return map;
}

bool real_basis(const Basis& b) {
    return b.kind != BasisKind::complex || b.q.m == 0;
}

} // namespace

std::string state_problem(const State& s) {
    if (const std::string p = charge_problem(s.charge); !p.empty()) return p;
    if (s.terms.empty()) return "a state needs at least one term";
    if (s.terms.size() > static_cast<std::size_t>(max_state_terms))
        return "a state has at most " + std::to_string(max_state_terms) + " terms, not " +
               std::to_string(s.terms.size());
    for (const Term& t : s.terms) {
        if (!std::isfinite(t.coefficient.real()) || !std::isfinite(t.coefficient.imag()))
            return "a coefficient is not a finite number";
        const std::string p = t.basis.kind == BasisKind::hybrid ? hybrid_problem(t.basis.hybrid)
                                                                : nlm_problem(t.basis.q);
        if (!p.empty()) return p;
    }
    return {};
}

double real_orbital_psi(const Nlm& q, int charge, double x, double y, double z, double r) {
    if (const auto named = named_orbital_of(q)) {
        // The same scaling as ion_psi: exact for Z = 1.
        const double Z = charge;
        return Z * std::sqrt(Z) * normalised_psi(*named, Z * x, Z * y, Z * z, Z * r);
    }
    return ion_psi(q, charge, x, y, z, r);
}

std::complex<double> basis_psi(const Basis& b, int charge, double x, double y, double z, double r) {
    switch (b.kind) {
    case BasisKind::real:
        return {real_orbital_psi(b.q, charge, x, y, z, r), 0.0};
    case BasisKind::complex: {
        if (b.q.m == 0) return {real_orbital_psi(b.q, charge, x, y, z, r), 0.0};
        const int m = std::abs(b.q.m);
        const double c = real_orbital_psi({b.q.n, b.q.l, m}, charge, x, y, z, r);
        const double s = real_orbital_psi({b.q.n, b.q.l, -m}, charge, x, y, z, r);
        if (b.q.m > 0) return {parity(m) * inv_sqrt2 * c, parity(m) * inv_sqrt2 * s};
        return {inv_sqrt2 * c, -inv_sqrt2 * s};
    }
    case BasisKind::hybrid: {
        const HybridParts h = hybrid_parts(b.hybrid);
        double v = 0.0;
        for (int k = 0; k < h.count; ++k) {
            const HybridPart& p = h.parts[static_cast<std::size_t>(k)];
            v += p.coefficient * real_orbital_psi(p.q, charge, x, y, z, r);
        }
        return {v, 0.0};
    }
    }
    return {};
}

int basis_shell(const Basis& b) {
    return b.kind == BasisKind::hybrid ? hybrid_shell(b.hybrid.kind) : b.q.n;
}

std::complex<double> state_psi(const State& s, double x, double y, double z, double r) {
    // The first term is taken as it is, not added to a zero: 0 + (-0) is +0,
    // and a real orbital's zeros of either sign must come through as they
    // are. A real coefficient adds no imaginary part at all (0 times a
    // negative value would be -0).
    std::complex<double> sum{0.0, 0.0};
    bool first = true;
    for (const Term& t : s.terms) {
        const Basis& b = t.basis;
        const std::complex<double> c = t.coefficient;
        std::complex<double> term;
        if (real_basis(b)) {
            const double v = basis_psi(b, s.charge, x, y, z, r).real();
            term = {c.real() * v, c.imag() == 0.0 ? 0.0 : c.imag() * v};
        } else {
            const std::complex<double> v = basis_psi(b, s.charge, x, y, z, r);
            term = {c.real() * v.real() - c.imag() * v.imag(),
                    c.real() * v.imag() + c.imag() * v.real()};
        }
        sum = first ? term : sum + term;
        first = false;
    }
    return sum;
}

State evolved(const State& s, double t) {
    State out = s;
    if (t == 0.0) return out;
    for (Term& term : out.terms) {
        const double angle = -energy_hartree(basis_shell(term.basis), s.charge) * t;
        const std::complex<double> phase{std::cos(angle), std::sin(angle)};
        term.coefficient *= phase;
    }
    return out;
}

bool is_real(const State& s, double t) {
    if (s.terms.empty()) return true;
    const int shell = basis_shell(s.terms.front().basis);
    for (const Term& term : s.terms) {
        if (!real_basis(term.basis) || term.coefficient.imag() != 0.0) return false;
        if (t != 0.0 && basis_shell(term.basis) != shell) return false;
    }
    return true;
}

double real_state_psi(const State& s, double x, double y, double z, double r) {
    // The first term as it is, as in state_psi.
    double sum = 0.0;
    bool first = true;
    for (const Term& t : s.terms) {
        const double v = t.coefficient.real() * basis_psi(t.basis, s.charge, x, y, z, r).real();
        sum = first ? v : sum + v;
        first = false;
    }
    return sum;
}

std::vector<Amplitude> eigen_expansion(const State& s) {
    const Map map = canonical_map(s);
    double largest = 0.0;
    for (const auto& [key, c] : map)
        largest = std::max(largest, std::abs(c));
    std::vector<Amplitude> out;
    for (const auto& [key, c] : map) {
        if (std::abs(c) <= 1e-14 * largest) continue;
        const auto& [n, l, m] = key;
        out.push_back({{n, l, m}, c});
    }
    return out;
}

namespace {

constexpr const char* zero_state =
    "the terms cancel (to a millionth of their size or less), which leaves no state to "
    "normalise";

// The largest real or imaginary part of a coefficient: the scale a state is
// measured against, so that neither huge nor tiny coefficients leave the
// range of a double when squared, and a state that cancels is told from
// one that is merely small.
double coefficient_scale(const State& s) {
    double largest = 0.0;
    for (const Term& t : s.terms)
        largest =
            std::max({largest, std::abs(t.coefficient.real()), std::abs(t.coefficient.imag())});
    return largest;
}

// The squared norm of s with every coefficient divided by `scale`.
double scaled_norm_squared(const State& s, double scale) {
    State scaled = s;
    for (Term& t : scaled.terms)
        t.coefficient /= scale;
    double sum = 0.0;
    for (const auto& [key, c] : canonical_map(scaled))
        sum += std::norm(c);
    return sum;
}

} // namespace

double norm_squared(const State& s) {
    const double scale = coefficient_scale(s);
    if (scale == 0.0) return 0.0;
    return scaled_norm_squared(s, scale) * scale * scale;
}

Normalised normalised(const State& s) {
    if (const std::string p = state_problem(s); !p.empty()) throw std::invalid_argument(p);
    const double scale = coefficient_scale(s);
    // What is left where terms cancel carries the rounding of the terms
    // themselves (1s - 1s is zero; 2p_x written out in |2,1,±1> and taken
    // away leaves rounding): a norm below a millionth of the sum of the
    // coefficients' sizes is taken for zero, so that every state accepted
    // is known to about 1e-10 or better.
    double size = 0.0;
    if (scale > 0.0)
        for (const Term& t : s.terms)
            size += std::abs(t.coefficient / scale);
    const double scaled = scale == 0.0 ? 0.0 : scaled_norm_squared(s, scale);
    if (scale == 0.0 || !(scaled >= 1e-12 * size * size)) throw std::invalid_argument(zero_state);
    Normalised out{s, true};
    if (std::abs(scaled * scale * scale - 1.0) <= 1e-12) return out;
    out.was_normalised = false;
    // Divided in two steps, by the scale and then by the scaled norm, so
    // that neither leaves the range of a double.
    const double root = std::sqrt(scaled);
    for (Term& t : out.state.terms)
        t.coefficient = (t.coefficient / scale) / root;
    return out;
}

State hybrid_state(HybridKind kind, int member, int charge) {
    const Hybrid h{kind, member};
    if (const std::string p = hybrid_problem(h); !p.empty()) throw std::invalid_argument(p);
    State s;
    s.charge = charge;
    s.terms.push_back({{1.0, 0.0}, {BasisKind::hybrid, {}, h}});
    return s;
}

std::string basis_text(const Basis& b) {
    switch (b.kind) {
    case BasisKind::real:
        if (const auto named = named_orbital_of(b.q))
            return std::string(find_orbital(*named)->save_name);
        return "(" + std::to_string(b.q.n) + "," + std::to_string(b.q.l) + "," +
               std::to_string(b.q.m) + ")";
    case BasisKind::complex:
        return "|" + std::to_string(b.q.n) + "," + std::to_string(b.q.l) + "," +
               std::to_string(b.q.m) + ">";
    case BasisKind::hybrid:
        return hybrid_text(b.hybrid);
    }
    return {};
}

std::string basis_label(const Basis& b) {
    switch (b.kind) {
    case BasisKind::real:
        if (const auto named = named_orbital_of(b.q))
            return std::string(find_orbital(*named)->label);
        return nlm_label(b.q);
    case BasisKind::complex:
        return basis_text(b);
    case BasisKind::hybrid:
        return hybrid_label(b.hybrid);
    }
    return {};
}

} // namespace orbitals
