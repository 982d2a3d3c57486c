#include "plot/ticks.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

using plot::Ticks;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// Near to a billionth of the larger size: nice ticks are whole multiples of
// a step that is itself rounded, so the last digits may differ; among the
// subnormal reals, which have fewer digits, by a few of the smallest reals.
void expect_values(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-9 * std::max(std::abs(got[i]), std::abs(want[i])) + 1e-322)
            << "tick " << i;
}

// The labels as drawn, one space apart.
std::string labels_of(const Ticks& t) {
    std::string out;
    for (double v : t.label)
        out += (out.empty() ? "" : " ") + plot::format_tick(v, t.step).toStdString();
    return out;
}

} // namespace

TEST(NiceTicks, StepsOfOneTwoTwoAndAHalfOrFiveTimesAPowerOfTen) {
    struct Case {
        double lo, hi;
        int max_ticks;
        std::vector<double> ticks;
    };
    const Case cases[] = {
        {0, 10, 9, {0, 2, 4, 6, 8, 10}},
        {-10, 10, 9, {-10, -7.5, -5, -2.5, 0, 2.5, 5, 7.5, 10}},
        {-1, 1, 4, {-1, -0.5, 0, 0.5, 1}},
        {-3, 7, 5, {-2, 0, 2, 4, 6}},
        {0.3, 0.9, 3, {0.4, 0.6, 0.8}},
        {-1e300, 1e300, 4, {-1e300, -5e299, 0, 5e299, 1e300}},
        // Among the subnormal reals the power of ten is itself rounded
        // (1e-321 is 9.88e-322), so that five of it fall short of the
        // quarter of the range and the step becomes ten: what the axes draw
        // at such ranges they tick in units of a power of ten (AxisTicks).
        {-1e-320, 1e-320, 4, {-1e-320, 0, 1e-320}},
        // Nothing to tick: an empty, turned or endless range, or no ticks wanted.
        {0, 0, 9, {}},
        {1, 0, 9, {}},
        {0, inf, 9, {}},
        {not_a_number, 1, 9, {}},
        {0, 1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << " .. " << c.hi << " max " << c.max_ticks);
        expect_values(plot::nice_ticks(c.lo, c.hi, c.max_ticks), c.ticks);
    }
}

// Ticks the caller gives: those within the limits, the step of the whole set.
TEST(TicksWithin, KeepsTheTicksWithinTheLimitsAndTheStepOfAll) {
    struct Case {
        const char* what;
        double a, b;
        std::vector<double> all;
        std::vector<double> at;
        double step;
    };
    const Case cases[] = {
        {"in order", -2, 2, {-2, -1, 0, 1, 2}, {-2, -1, 0, 1, 2}, 1},
        {"any order", 0, 2, {2, 0, 1}, {0, 1, 2}, 1},
        {"turned limits", 2, -2, {-2, -1, 0, 1, 2}, {-2, -1, 0, 1, 2}, 1},
        {"cut by the limits", 0.5, 3, {0, 0.25, 1, 2, 4}, {1, 2}, 0.25},
        {"end a hair outside", 0, 0.3, {0, 0.1, 0.2, 0.1 + 0.2}, {0, 0.1, 0.2, 0.1 + 0.2}, 0.1},
        {"repeated tick", 0, 3, {1, 1, 2}, {1, 1, 2}, 1},
        {"one tick", 0, 3, {1}, {1}, 0},
        {"none", 0, 3, {}, {}, 0},
        {"none within", 0, 1, {2, 3}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Ticks t = plot::ticks_within(c.a, c.b, c.all);
        EXPECT_EQ(t.at, c.at);
        EXPECT_EQ(t.label, c.at);
        EXPECT_DOUBLE_EQ(t.step, c.step);
        EXPECT_EQ(t.exponent, 0);
    }
}

// The ticks of an axis: the values themselves where their labels are short
// and far enough apart, else nice numbers in units of a power of ten.
TEST(AxisTicks, LabelsOfTheValuesOrInUnitsOfAPowerOfTen) {
    struct Case {
        const char* what;
        double a, b;
        int max_ticks;
        bool crowded;
        int exponent;
        const char* labels; // one space apart
    };
    const Case cases[] = {
        {"plain", -10, 10, 9, false, 0,
         "\u221210.0 \u22127.5 \u22125.0 \u22122.5 0.0 2.5 5.0 7.5 10.0"},
        {"turned", 10, -10, 5, false, 0, "\u221210 \u22125 0 5 10"},
        {"fractions", 0, 1, 5, false, 0, "0.0 0.2 0.4 0.6 0.8 1.0"},
        {"six characters", 0, 1e5, 5, false, 0, "0 20000 40000 60000 80000 100000"},
        {"six with decimals", 0, 1e-3, 5, false, 0, "0.0000 0.0002 0.0004 0.0006 0.0008 0.0010"},
        {"seven characters", 0, 1e6, 5, false, 6, "0.0 0.2 0.4 0.6 0.8 1.0"},
        {"seven with the minus", -1e5, 0, 5, false, 5,
         "\u22121.0 \u22120.8 \u22120.6 \u22120.4 \u22120.2 0.0"},
        {"seven with decimals", 0, 1e-4, 5, false, -4, "0.0 0.2 0.4 0.6 0.8 1.0"},
        {"huge", -1e300, 1e300, 5, false, 300, "\u22121.0 \u22120.5 0.0 0.5 1.0"},
        {"step below 1e-11", -3e-12, 3e-12, 4, false, -12, "\u22122 0 2"},
        // 1e-320 is no real: the nearest one is 9.99989e-321.
        {"subnormal", -1e-320, 1e-320, 5, false, -321, "\u22125 0 5"},
        {"turned subnormal", 1e-320, -1e-320, 5, false, -321, "\u22125 0 5"},
        {"smallest reals", 0, 2e-323, 3, false, -323, "0 1"},
        {"crowded", -0.1, 0.1, 9, true, -1,
         "\u22121.00 \u22120.75 \u22120.50 \u22120.25 0.00 0.25 0.50 0.75 1.00"},
        {"not crowded", -0.1, 0.1, 9, false, 0,
         "\u22120.100 \u22120.075 \u22120.050 \u22120.025 0.000 0.025 0.050 0.075 0.100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int asked = 0;
        const Ticks t = plot::axis_ticks(c.a, c.b, c.max_ticks, [&](const Ticks& plain) {
            ++asked;
            // Asked about the labels of the values themselves, written out.
            EXPECT_EQ(plain.exponent, 0);
            EXPECT_EQ(plain.at, plain.label);
            return c.crowded;
        });
        EXPECT_EQ(labels_of(t), c.labels);
        EXPECT_EQ(t.exponent, c.exponent);
        EXPECT_LE(asked, 1);
        // Each tick stands where its label says, within the limits.
        std::vector<double> said;
        for (double v : t.label)
            said.push_back(v * std::pow(10.0, t.exponent));
        expect_values(t.at, said);
        const double lo = std::min(c.a, c.b), hi = std::max(c.a, c.b);
        for (double v : t.at) {
            EXPECT_GE(v, lo - 1e-9 * (hi - lo));
            EXPECT_LE(v, hi + 1e-9 * (hi - lo));
        }
    }
    // Without a question about crowding, short labels stay the values'.
    EXPECT_EQ(plot::axis_ticks(-0.1, 0.1, 9).exponent, 0);
}

TEST(FormatTick, DecimalsOfTheStepATrueMinusAndNoMinusZero) {
    struct Case {
        double value, step;
        const char* label;
    };
    const Case cases[] = {
        {3, 1, "3"},
        {0.5, 0.25, "0.50"},
        {-2.5, 2.5, "\u22122.5"},
        {-0.0, 1, "0"},
        {-1e-13, 0.1, "0.0"}, // rounds to zero: no "−0.0"
        {1234567, 1e6, "1234567"},
        {0.3, 0.1, "0.3"},
        {1e-20, 1e-20, "1e-20"}, // beyond twelve decimals: exponent form
        {-2e-20, 1e-20, "\u22122e-20"},
        {0.0, 0.0, "0"}, // no step: no decimals
    };
    for (const Case& c : cases)
        EXPECT_EQ(plot::format_tick(c.value, c.step).toStdString(), c.label)
            << c.value << " step " << c.step;
}

// A tiny range in the 3D views is drawn in units of a power of ten; its
// tick labels are the true numbers, written from the ticks' decimals: down
// among the subnormal reals, where 2e-324 is no real and times the power
// would read 0, too.
TEST(FormatTick, InUnitsOfAPowerOfTenTheTrueNumbers) {
    struct Case {
        double value, step;
        int exponent;
        const char* label;
    };
    for (const Case& c : {Case{0.5, 0.5, -300, "5e-301"}, Case{-5.0, 5.0, -321, "\u22125e-321"},
                          Case{1.0, 0.5, -320, "1e-320"}, Case{2.0, 2.0, -324, "2e-324"},
                          Case{-4.0, 2.0, -324, "\u22124e-324"}, Case{0.0, 2.0, -324, "0"},
                          Case{-2.5, 2.5, -41, "\u22122.5e-41"}, Case{12.5, 2.5, -35, "1.25e-34"},
                          Case{10.0, 5.0, -320, "1e-319"}, Case{-0.75, 0.25, -31, "\u22127.5e-32"},
                          Case{3.0, 1.0, 0, "3"}, Case{0.25, 0.25, 0, "0.25"}})
        EXPECT_EQ(plot::format_tick(c.value, c.step, c.exponent).toStdString(), c.label)
            << c.value << " " << c.exponent;
}

TEST(PowerOfTen, TheUnitInSuperscripts) {
    struct Case {
        int exponent;
        const char* text;
    };
    const Case cases[] = {
        {-321, "\u00d710\u207b\u00b3\u00b2\u00b9"},
        {-1, "\u00d710\u207b\u00b9"},
        {0, "\u00d710\u2070"},
        {6, "\u00d710\u2076"},
        {300, "\u00d710\u00b3\u2070\u2070"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plot::power_of_ten(c.exponent).toStdString(), c.text) << c.exponent;
}
