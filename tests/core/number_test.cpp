/*
 * Pins down how numbers are read from text and written back, each test running a table of texts
 * and expected results. parse_real and parse_int return an empty optional for text they refuse,
 * beyond_int64 tells whether an integer text lies outside 64 bits, and number_text writes the form
 * that parse_real must read back to the same double.
 */
#include "core/number.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace core;

TEST(NumberField, RealTexts) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // Surrounding blanks are accepted, inner ones are not. Words for infinity and NaN are refused,
    // yet digits too large for a double still count as a number and give infinity.
    const Case cases[] = {
        {"30", 30.0},
        {"30.0", 30.0},
        {" 25 ", 25.0},
        {"\t1e1\n", 10.0},
        {"-0.5", -0.5},
        {"+2", 2.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"1E-3", 0.001},
        {"2.5e+2", 250.0},
        {"0", 0.0},
        {"1e-400", 0.0}, // below the smallest real: zero
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {"1,5", std::nullopt},
        {"1_000", std::nullopt},
        {"inf", std::nullopt},
        {"-Infinity", std::nullopt},
        {"nan", std::nullopt},
        {"NaN", std::nullopt},
        {"1e", std::nullopt},
        {"e5", std::nullopt},
        {".", std::nullopt},
        {"+-1", std::nullopt},
        {"1 2", std::nullopt},
        {"0x10", std::nullopt},
        {"1e999", std::numeric_limits<double>::infinity()}, // a number, beyond every bound
        {"-1e400", -std::numeric_limits<double>::infinity()},
        {"\xd9\xa3", std::nullopt}, // an Arabic-Indic digit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = parse_real(c.text);
        // Presence is compared first, so both optionals hold a value when they are dereferenced
        // below.
        ASSERT_EQ(v.has_value(), c.value.has_value());
        if (v) {
            EXPECT_EQ(*v, *c.value);
        }
    }
}

TEST(NumberField, IntegerTexts) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    };
    // Integers out of range are clamped to the nearest end, while texts with a point or an
    // exponent are refused even when their value is whole, as in "50.0" and "1e2".
    const Case cases[] = {
        {"50", 50},
        {" 1 ", 1},
        {"-3", -3},
        {"+7", 7},
        {"0", 0},
        {"50.0", std::nullopt},
        {"1e2", std::nullopt},
        {"", std::nullopt},
        {"5 0", std::nullopt},
        {"1_0", std::nullopt},
        {"-", std::nullopt},
        {"99999999999999999999", std::numeric_limits<std::int64_t>::max()},
        {"-99999999999999999999", std::numeric_limits<std::int64_t>::min()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_int(c.text), c.value);
    }
}

// The clamped ends are told apart from the numbers that are really there.
TEST(NumberField, IntegerTextsBeyond64Bits) {
    struct Case {
        const char* text;
        bool beyond;
    };
    // The ends themselves are not beyond: ...807 and -...808 fit, one further does not. Leading
    // zeros must not count as digits of size. Text that is no integer, such as "1e30", gives
    // false.
    const Case cases[] = {
        {"99999999999999999999", true},
        {" +09223372036854775808 ", true},
        {"-9223372036854775809", true},
        {"9223372036854775807", false},
        {"+009223372036854775807", false},
        {"-9223372036854775808", false},
        {"-0009223372036854775808", false},
        {"50", false},
        {"abc", false},
        {"1e30", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(beyond_int64(c.text), c.beyond) << c.text;
}

TEST(NumberText, ShortestRoundTripForm) {
    struct Case {
        double value;
        const char* text;
    };
    // Plain notation runs from 0.0001 up to just below 1e16; outside it an exponent of at least
    // two digits is used. Whole reals keep ".0", which sets them apart from integers.
    const Case cases[] = {
        {30.0, "30.0"},
        {0.5, "0.5"},
        {100000.0, "100000.0"},
        {1e-05, "1e-05"},
        {1e16, "1e+16"},
        {2.5e-07, "2.5e-07"},
        {0.0001, "0.0001"},
        {-30.0, "-30.0"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {123456789012345.6, "123456789012345.6"},
        {9999999999999998.0, "9999999999999998.0"},
        {1.5e300, "1.5e+300"},
        {0.0, "0.0"},
        {5e-324, "5e-324"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(number_text(c.value), c.text);
        // Exact equality: a digit too few in the text would give a neighbouring double.
        EXPECT_EQ(parse_real(number_text(c.value)), c.value) << c.text;
    }
    EXPECT_EQ(number_text(std::int64_t{50}), "50");
    EXPECT_EQ(number_text(Number::of_int(30)), "30");
    EXPECT_EQ(number_text(Number::of_real(30)), "30.0");
    // The flag makes the stored double -30.0 print as an integer, without ".0".
    EXPECT_EQ(number_text(Number{-30.0, true}), "-30");
}
