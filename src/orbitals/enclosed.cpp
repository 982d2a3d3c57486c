#include "orbitals/enclosed.h"

#include "orbitals/general_orbital.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace orbitals {

namespace {
// Bins of |value| taken straight from the bits of the double: the exponent
// and the top 12 bits of the mantissa, so a bin is 2^-12 of its values wide
// and no logarithm is taken in the pass. Only the 64 binary orders below the
// largest value are kept apart; what lies below holds less than 2^-128 of
// the probability and goes into the lowest bin.
constexpr int mantissa_bits = 12;
constexpr int orders = 64;
constexpr std::size_t bins = static_cast<std::size_t>(orders) << mantissa_bits;

std::uint64_t key_of(double a) {
    return std::bit_cast<std::uint64_t>(a) >> (52 - mantissa_bits);
}
} // namespace

std::optional<EnclosedLevel>
enclosing_level(const SampleTable& table, double share,
                const std::function<double(double, double, double)>& psi) {
    if (table.empty() || !(share > 0 && share < 1)) return std::nullopt;
    const auto values = table.values();
    // The largest size: from the sampler's extremes when it knows them, so
    // that the table is read once.
    double top = 0.0;
    if (const auto ex = table.extremes()) {
        top = std::max(std::abs(ex->first), std::abs(ex->second));
    } else {
        for (const double v : values)
            top = std::max(top, std::abs(v));
    }
    if (!(top > 0) || !std::isfinite(top)) return std::nullopt;
    const std::uint64_t top_key = key_of(top);
    const std::uint64_t low_key = top_key >= bins ? top_key - (bins - 1) : 0;
    std::vector<double> weight(bins, 0.0);
    double total = 0.0, largest = 0.0;
    std::size_t largest_at = 0;
    for (std::size_t m = 0; m < values.size(); ++m) {
        const double v = values[m], a = std::abs(v);
        const std::uint64_t k = key_of(a);
        weight[k > low_key ? k - low_key : 0] += v * v;
        total += v * v;
        if (a > largest) {
            largest = a;
            largest_at = m;
        }
    }
    // From the largest values down, until the share is reached; then within
    // that bin, linearly between its edges by the weight still missing.
    const double wanted = share * total;
    double sum = 0.0;
    double level = 0.0;
    for (std::size_t b = bins; b-- > 0;) {
        if (sum + weight[b] >= wanted && weight[b] > 0) {
            const double lo = std::bit_cast<double>((low_key + b) << (52 - mantissa_bits));
            const double hi = std::bit_cast<double>((low_key + b + 1) << (52 - mantissa_bits));
            const double part = (wanted - sum) / weight[b]; // 0 .. 1 of this bin, from its top
            level = std::min(top, hi - part * (hi - lo));
            break;
        }
        sum += weight[b];
    }
    // psi in atomic units per table unit, from the largest value's point.
    const orbitals::Row r = table.row(largest_at);
    const double unit = psi(r.x, r.y, r.z) / values[largest_at];
    const double cell = table.div() * table.div() * table.div();
    return EnclosedLevel{level, total * unit * unit * cell, std::abs(unit)};
}

double radius_holding(int n, int l, double share) {
    // Simpson's rule on r² R² in steps of n/200 Bohr radii, far finer than
    // the function's scale of n/2.
    const double h = n / 200.0;
    auto p = [&](double r) {
        const double R = radial_function(n, l, r);
        return r * r * R * R;
    };
    double held = 0.0, r = 0.0;
    while (held < share && r < 1000.0 * n) {
        held += h / 6.0 * (p(r) + 4.0 * p(r + h / 2) + p(r + h));
        r += h;
    }
    return r;
}

} // namespace orbitals
