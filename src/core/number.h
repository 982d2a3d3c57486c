#pragma once
// What a field may hold and how a number is written back into one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// A value read from a field or set at start-up. The kind only decides how it
// is written back: an integer start value shows as 30, the same value read
// from a field (a real) as 30.0.
struct Number {
    double value = 0.0;
    bool integer = false;

    static Number of_int(std::int64_t v) { return {static_cast<double>(v), true}; }
    static Number of_real(double v) { return {v, false}; }
    operator double() const { return value; }
};

// `text` without the ASCII white space around it, as the fields read it.
std::string_view trimmed(std::string_view text);

// x * 10^e, in two steps so that neither factor leaves the range of a
// double for any exponent a double can have (|e| up to about 640); exactly x
// for e = 0.
double times_ten_to(double x, int e);

// A real field: optional sign, digits with an optional point (at least one
// digit on either side), an optional exponent, ASCII white space around.
// Not numbers: "inf", "nan" in any case or sign, digit underscores, digits of
// other scripts. A value beyond the largest real (1e400) reads as an infinity
// of its sign, so that a range check refuses it as too large; a value below
// the smallest real reads as zero.
std::optional<double> parse_real(std::string_view text);

// An integer field: optional sign and decimal digits, white space around.
// Values beyond the 64-bit range are clamped to it; the caller's bounds then
// refuse them like any other too large value.
std::optional<std::int64_t> parse_int(std::string_view text);

// True when `text` is an integer field's text whose value lies beyond the
// 64-bit range (parse_int clamped it), so that a refusal can name the number
// as the user typed it rather than the clamped one.
bool beyond_int64(std::string_view text);

// Integers in plain decimal (50); reals in the shortest text that reads back
// to the same value, with ".0" after a whole value, in exponent form below
// 1e-4 and from 1e16 on: 30.0, 0.5, 100000.0, 1e-05, 1e+16, 2.5e-07.
std::string number_text(double value);
std::string number_text(std::int64_t value);
std::string number_text(const Number& n);

} // namespace core
