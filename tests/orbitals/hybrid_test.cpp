// The hybrid sets: orthonormal as wave functions (overlap integrals over
// space by quadrature, not by the coefficients), each member's large lobe
// along its stated direction and positive there, and the names, labels and
// refusals the state grammar and titles use.
#include "orbitals/hybrid.h"
#include "orbitals/state.h"
#include "support/quadrature.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

using orbitals::Hybrid;
using orbitals::HybridKind;

namespace {

double hybrid_psi(const Hybrid& h, double x, double y, double z) {
    const orbitals::State s = orbitals::hybrid_state(h.kind, h.member);
    return orbitals::state_psi(s, x, y, z, std::sqrt(x * x + y * y + z * z)).real();
}

// The integral over space of f g for functions of shell n (falling as
// e^(-r/n) each): Gauss-Laguerre in r = t n / 2 (the weight e^-t is the two
// exponentials), Gauss-Legendre in cos(theta), equal steps in phi. The
// integrands are polynomials of degree at most 8 in r and in cos(theta)
// and trigonometric ones of degree at most 4 in phi, so these rules are
// exact to rounding.
template <class F, class G> double overlap(const F& f, const G& g, int n) {
    return test_support::integral_over_space(
        [&](double x, double y, double z, double) { return f(x, y, z) * g(x, y, z); }, n, 12, 12,
        16);
}

struct Direction {
    double theta, phi;
};

std::array<double, 3> unit(const Direction& d) {
    return {std::sin(d.theta) * std::cos(d.phi), std::sin(d.theta) * std::sin(d.phi),
            std::cos(d.theta)};
}

// The direction of the largest |psi| on the sphere of radius r: the best of
// a 2-degree grid, then a pattern search down to 1e-7 radians.
Direction largest_on_sphere(const Hybrid& h, double r) {
    const auto size = [&](const Direction& d) {
        const auto e = unit(d);
        return std::abs(hybrid_psi(h, r * e[0], r * e[1], r * e[2]));
    };
    const double step = std::numbers::pi / 90.0;
    Direction best{0.0, 0.0};
    double top = -1.0;
    for (int i = 0; i <= 90; ++i)
        for (int j = 0; j < 180; ++j) {
            const Direction d{step * i, step * j};
            if (const double v = size(d); v > top) top = v, best = d;
        }
    for (double s = step; s > 1e-7; s /= 2.0) {
        bool moved = true;
        while (moved) {
            moved = false;
            for (const auto& [dt, dp] : {std::pair{s, 0.0}, {-s, 0.0}, {0.0, s}, {0.0, -s}}) {
                const Direction d{best.theta + dt, best.phi + dp};
                if (const double v = size(d); v > top) top = v, best = d, moved = true;
            }
        }
    }
    return best;
}

double degrees_between(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    return std::acos(std::clamp(dot, -1.0, 1.0)) * 180.0 / std::numbers::pi;
}

} // namespace

TEST(Hybrid, MembersOfEachSetAreOrthonormalAsWaveFunctions) {
    for (const HybridKind kind : orbitals::hybrid_kinds) {
        const int count = orbitals::hybrid_count(kind), n = orbitals::hybrid_shell(kind);
        for (int a = 1; a <= count; ++a)
            for (int b = a; b <= count; ++b) {
                const double s = overlap(
                    [&](double x, double y, double z) {
                        return hybrid_psi({kind, a}, x, y, z);
                    },
                    [&](double x, double y, double z) {
                        return hybrid_psi({kind, b}, x, y, z);
                    },
                    n);
                EXPECT_NEAR(s, a == b ? 1.0 : 0.0, 1e-9)
                    << orbitals::hybrid_name(kind) << " members " << a << ", " << b;
            }
    }
}

// On a sphere through the outer lobes (n² and 2n² Bohr radii; 2s and 3p
// change sign inside, so nearer the nucleus the small inner lobes point the
// other way), |psi| is largest along the stated direction, and psi is
// positive there.
TEST(Hybrid, LargestLobePointsAlongItsDirectionAndIsPositive) {
    for (const HybridKind kind : orbitals::hybrid_kinds) {
        const int n = orbitals::hybrid_shell(kind);
        for (int k = 1; k <= orbitals::hybrid_count(kind); ++k) {
            const Hybrid h{kind, k};
            const auto e = orbitals::hybrid_direction(h);
            EXPECT_NEAR(std::hypot(e[0], e[1], e[2]), 1.0, 1e-15);
            for (const double r : {1.0 * n * n, 2.0 * n * n}) {
                const auto found = unit(largest_on_sphere(h, r));
                EXPECT_LT(degrees_between(found, e), 1.0)
                    << orbitals::hybrid_label(h) << " at r = " << r << ": (" << found[0] << ", "
                    << found[1] << ", " << found[2] << ")";
                EXPECT_GT(hybrid_psi(h, r * e[0], r * e[1], r * e[2]), 0.0)
                    << orbitals::hybrid_label(h) << " at r = " << r;
            }
        }
    }
}

// The directions the textbooks give, written out.
TEST(Hybrid, DirectionsAreTheTextbookOnes) {
    const double c = 1.0 / std::sqrt(3.0), h = std::sqrt(3.0) / 2.0;
    struct Case {
        Hybrid hybrid;
        std::array<double, 3> direction;
    };
    const std::vector<Case> cases{
        {{HybridKind::sp, 1}, {0, 0, 1}},      {{HybridKind::sp, 2}, {0, 0, -1}},
        {{HybridKind::sp2, 1}, {1, 0, 0}},     {{HybridKind::sp2, 2}, {-0.5, h, 0}},
        {{HybridKind::sp2, 3}, {-0.5, -h, 0}}, {{HybridKind::sp3, 1}, {c, c, c}},
        {{HybridKind::sp3, 2}, {c, -c, -c}},   {{HybridKind::sp3, 3}, {-c, c, -c}},
        {{HybridKind::sp3, 4}, {-c, -c, c}},   {{HybridKind::sp3d, 1}, {0, 0, 1}},
        {{HybridKind::sp3d, 2}, {0, 0, -1}},   {{HybridKind::sp3d, 3}, {1, 0, 0}},
        {{HybridKind::sp3d, 4}, {-0.5, h, 0}}, {{HybridKind::sp3d, 5}, {-0.5, -h, 0}},
        {{HybridKind::sp3d2, 1}, {1, 0, 0}},   {{HybridKind::sp3d2, 2}, {-1, 0, 0}},
        {{HybridKind::sp3d2, 3}, {0, 1, 0}},   {{HybridKind::sp3d2, 4}, {0, -1, 0}},
        {{HybridKind::sp3d2, 5}, {0, 0, 1}},   {{HybridKind::sp3d2, 6}, {0, 0, -1}},
    };
    for (const Case& k : cases) {
        const auto e = orbitals::hybrid_direction(k.hybrid);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(e[i], k.direction[i], 1e-15) << orbitals::hybrid_label(k.hybrid);
    }
}

TEST(Hybrid, NamesLabelsAndRefusals) {
    EXPECT_EQ(orbitals::hybrid_label({HybridKind::sp3, 2}), "sp\u00b3 hybrid 2");
    EXPECT_EQ(orbitals::hybrid_label({HybridKind::sp3d2, 6}), "sp\u00b3d\u00b2 hybrid 6");
    EXPECT_EQ(orbitals::hybrid_save_name({HybridKind::sp3d, 5}), "sp3d_5");
    EXPECT_EQ(orbitals::hybrid_text({HybridKind::sp2, 3}), "sp2:3");
    EXPECT_EQ(orbitals::hybrid_kind_of("sp\u00b3d"), HybridKind::sp3d);
    EXPECT_EQ(orbitals::hybrid_kind_of("sp3d2"), HybridKind::sp3d2);
    EXPECT_FALSE(orbitals::hybrid_kind_of("sp4"));
    EXPECT_EQ(orbitals::hybrid_problem({HybridKind::sp3, 5}), "sp3 has the hybrids 1 to 4, not 5");
    EXPECT_EQ(orbitals::hybrid_problem({HybridKind::sp, 0}, "00"),
              "sp has the hybrids 1 to 2, not 00");
    EXPECT_TRUE(orbitals::hybrid_problem({HybridKind::sp3d2, 6}).empty());
    EXPECT_THROW(orbitals::hybrid_parts({HybridKind::sp2, 4}), std::invalid_argument);
    EXPECT_THROW(orbitals::hybrid_state(HybridKind::sp3d, 0), std::invalid_argument);
}

TEST(Hybrid, ParsedAsTheHybridOptionTakesIt) {
    struct Case {
        const char* text;
        HybridKind kind;
        int member; // 0: refused with `error`
        const char* error;
    };
    const char* expected =
        "expected sp, sp2, sp3, sp3d or sp3d2, ':' and the hybrid's number, as in sp3:2";
    for (const Case& c : {
             Case{"sp3:2", HybridKind::sp3, 2, ""},
             Case{"sp:1", HybridKind::sp, 1, ""},
             Case{"sp\u00b3d\u00b2:6", HybridKind::sp3d2, 6, ""},
             Case{"sp3d:05", HybridKind::sp3d, 5, ""},
             Case{"sp3:5", HybridKind::sp3, 0, "sp3 has the hybrids 1 to 4, not 5"},
             Case{"sp2:99999999999999999999", HybridKind::sp2, 0,
                  "sp2 has the hybrids 1 to 3, not 99999999999999999999"},
             Case{"sp3", HybridKind::sp3, 0, expected},
             Case{"sp3:", HybridKind::sp3, 0, expected},
             Case{"sp3:-1", HybridKind::sp3, 0, expected},
             Case{" sp3:1", HybridKind::sp3, 0, expected},
             Case{"sp4:1", HybridKind::sp3, 0, expected},
             Case{"", HybridKind::sp3, 0, expected},
         }) {
        const auto p = orbitals::parse_hybrid(c.text);
        EXPECT_EQ(p.hybrid.has_value(), c.member != 0) << c.text;
        EXPECT_EQ(p.error, c.error) << c.text;
        if (p.hybrid) {
            EXPECT_EQ(p.hybrid->kind, c.kind) << c.text;
            EXPECT_EQ(p.hybrid->member, c.member) << c.text;
        }
    }
}
