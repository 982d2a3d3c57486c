/*
 * Turns text into numbers and numbers back into text. Reading trims the white space and checks the
 * whole text against a grammar before converting it, so a text is taken entire or gives nothing. A
 * value that is too large is no such failure: it comes back as an infinity or as an end of the
 * 64-bit range. Only when an integer reads as one of those ends are its digits compared, to tell a
 * clamped value from an exact one. Writing takes the shortest digits of a real and places the
 * point itself.
 */
#include "core/number.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace core {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// True when s is: [sign] (digits [. digits*] | . digits) [(e|E) [sign] digits].
bool is_real_syntax(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && is_digit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i]))
            ++i, ++digits;
    }
    // Digits on both sides of the point count together, so "5." and ".5" pass while "." and "e5"
    // fail.
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < s.size() && is_digit(s[i]))
            ++i, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    return i == s.size();
}

} // namespace

// The result points into the caller's text, which must outlive it.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

std::optional<double> parse_real(std::string_view text) {
    const std::string_view s = trimmed(text);
    // This must precede strtod, which would also accept "inf", "nan" and hexadecimal.
    if (!is_real_syntax(s)) return std::nullopt;
    // strtod reads exactly this grammar and rounds correctly; it needs a
    // terminated copy, and its locale is the C one (a point, never a comma).
    const std::string copy(s);
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size()) return std::nullopt;
    // A well-formed text beyond the largest real (1e400) is still a number,
    // only too large: strtod gives it as an infinity of its sign, which every
    // bound then refuses, so the user sees the range check and not silence.
    return v;
}

std::optional<std::int64_t> parse_int(std::string_view text) {
    std::string_view s = trimmed(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    // Every character is checked before any is added up, so the early break below cannot let a bad
    // one through.
    for (char c : s)
        if (!is_digit(c)) return std::nullopt;
    std::uint64_t magnitude = 0;
    bool overflow = false;
    const auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    for (char c : s) {
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tests magnitude * 10 + d > limit without computing it. After 922337203685477580 a 7
        // still fits, as (limit - 7) / 10 is that same number; an 8 does not.
        if (magnitude > (limit - d) / 10) {
            overflow = true;
            break;
        }
        magnitude = magnitude * 10 + d;
    }
    // -9223372036854775808 also lands here, since its magnitude passes the limit by one, and the
    // minimum is its exact value.
    if (overflow)
        return negative ? std::numeric_limits<std::int64_t>::min()
                        : std::numeric_limits<std::int64_t>::max();
    const auto v = static_cast<std::int64_t>(magnitude);
    return negative ? -v : v;
}

bool beyond_int64(std::string_view text) {
    const auto v = parse_int(text);
    if (!v || (*v != std::numeric_limits<std::int64_t>::max() &&
               *v != std::numeric_limits<std::int64_t>::min()))
        return false;
    // The clamped ends are also reachable exactly; those are not beyond.
    std::string_view s = trimmed(text);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    while (s.size() > 1 && s[0] == '0')
        s.remove_prefix(1);
    // Zeros may also follow the minus sign, where the loop above stops at once.
    if (!s.empty() && s.front() == '-') {
        s.remove_prefix(1);
        while (s.size() > 1 && s[0] == '0')
            s.remove_prefix(1);
        return s != "9223372036854775808";
    }
    return s != "9223372036854775807";
}

std::string number_text(std::int64_t value) {
    return std::to_string(value);
}

std::string number_text(double value) {
    // Infinities and NaN must leave here: their text has no exponent for the code below to split
    // off.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";

    // Shortest round-trip digits and their decimal exponent.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    const auto epos = sci.find('e');
    const int exp10 = std::stoi(sci.substr(epos + 1));
    std::string mantissa = sci.substr(0, epos);
    const bool negative = mantissa.front() == '-';
    if (negative) mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;

    std::string out = negative ? "-" : "";
    if (exp10 < -4 || exp10 >= 16) {
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        char e[16];
        std::snprintf(e, sizeof e, "e%c%02d", exp10 < 0 ? '-' : '+', std::abs(exp10));
        out += e;
    } else if (exp10 < 0) {
        // 2.5e-04 has digits 25 and exponent -4: three zeros go between, giving 0.00025.
        out += "0." + std::string(static_cast<std::size_t>(-exp10 - 1), '0') + digits;
    } else {
        // 1.2345e+03 has four digits before the point and gives 1234.5; 1e+05 is padded with five
        // zeros to 100000.0.
        const auto int_len = static_cast<std::size_t>(exp10 + 1);
        if (digits.size() <= int_len) {
            out += digits + std::string(int_len - digits.size(), '0') + ".0";
        } else {
            out += digits.substr(0, int_len) + "." + digits.substr(int_len);
        }
    }
    return out;
}

std::string number_text(const Number& n) {
    if (n.integer) return number_text(static_cast<std::int64_t>(n.value));
    return number_text(n.value);
}

double times_ten_to(double x, int e) {
    if (e == 0) return x;
    // The second exponent takes the remainder of an odd e: 5 splits into 2 and 3. For e = 324 each
    // factor is 1e162, where a single power would be infinite.
    return x * std::pow(10.0, e / 2) * std::pow(10.0, e - e / 2);
}

} // namespace core
