// The number fields against a plain reference: every text the parser takes
// must read back as the same number that strtod gives, and every text it
// refuses must be one the field rules refuse.
#include "core/number.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool digit(char c) {
    return c >= '0' && c <= '9';
}

// The rules written out a second time, as simply as possible.
std::string trimmed(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && space(s[a]))
        ++a;
    while (b > a && space(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

bool real_syntax(const std::string& t) {
    std::size_t i = 0, n = t.size(), digits = 0;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    while (i < n && digit(t[i]))
        ++i, ++digits;
    if (i < n && t[i] == '.') {
        ++i;
        while (i < n && digit(t[i]))
            ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t e = 0;
        while (i < n && digit(t[i]))
            ++i, ++e;
        if (e == 0) return false;
    }
    return i == n;
}

bool int_syntax(const std::string& t) {
    std::size_t i = 0, n = t.size();
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    if (i == n) return false;
    for (; i < n; ++i)
        if (!digit(t[i])) return false;
    return true;
}

[[noreturn]] void fail() {
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string t = trimmed(text);
    const bool nul = text.find('\0') != std::string::npos;

    const auto real = core::parse_real(text);
    if (real) {
        if (nul || !real_syntax(t)) fail();
        const double ref = std::strtod(t.c_str(), nullptr);
        if (std::memcmp(&ref, &*real, sizeof ref) != 0) fail();
        if (std::isnan(*real)) fail();
    } else if (!nul && real_syntax(t)) {
        fail(); // well formed, so a number, however large
    }

    const auto integer = core::parse_int(text);
    if (integer) {
        if (nul || !int_syntax(t)) fail();
        const long long ref = std::strtoll(t.c_str(), nullptr, 10); // saturates alike
        if (ref != *integer) fail();
    } else if (!nul && int_syntax(t)) {
        fail();
    }
    return 0;
}
