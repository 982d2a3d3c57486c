// The state parser against its contract: no text crashes it; a text it
// takes is a state within every bound, of at most 16 terms and norm 1, whose
// values are finite and whose written form reads back to the same state; a
// text it refuses gets one line, naming the column unless the terms cancel
// or every coefficient is 0 (an underflowed one is named by its column).
#include "orbitals/state_parse.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

[[noreturn]] void fail() {
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const orbitals::StateParse p = orbitals::parse_state(text);
    if (!p.state) {
        if (p.error.empty() || p.error.find('\n') != std::string::npos) fail();
        if (!p.error.starts_with("column ") &&
            p.error !=
                "the terms cancel (to a millionth of their size or less), which leaves no state to "
                "normalise" &&
            p.error != "every coefficient is 0, which leaves no state")
            fail();
        return 0;
    }
    const orbitals::State& s = *p.state;
    if (!p.error.empty()) fail();
    if (!orbitals::state_problem(s).empty()) fail();
    if (s.terms.empty() || s.terms.size() > orbitals::max_state_terms) fail();
    // Terms that nearly cancel leave a norm known only to the rounding of
    // their own sizes: (sum of |c_k|)² times a few ulps.
    double gross = 0.0;
    for (const auto& t : s.terms)
        gross += std::abs(t.coefficient);
    gross *= gross;
    const double norm_error = std::abs(orbitals::norm_squared(s) - 1.0);
    if (norm_error > 1e-12 + 1e-14 * gross) fail();
    for (const double x : {0.0, 0.5, -3.0}) {
        const double r = std::sqrt(3.0) * std::abs(x);
        const std::complex<double> v = orbitals::state_psi(s, x, x, x, r);
        if (!std::isfinite(v.real()) || !std::isfinite(v.imag())) fail();
    }
    // Written and read again: the same terms, and the same coefficients to
    // the last bit where the norm was found within 1e-12 (so left as is).
    const orbitals::StateParse again = orbitals::parse_state(orbitals::state_text(s));
    if (!again.state || again.state->terms.size() != s.terms.size()) fail();
    const bool exact = norm_error <= 1e-12;
    if (exact && !again.was_normalised) fail();
    for (std::size_t k = 0; k < s.terms.size(); ++k) {
        const std::complex<double> a = again.state->terms[k].coefficient,
                                   b = s.terms[k].coefficient;
        if (exact ? a != b : std::abs(a - b) > 1e-13 * gross * std::abs(b)) fail();
        if (orbitals::basis_text(again.state->terms[k].basis) !=
            orbitals::basis_text(s.terms[k].basis))
            fail();
    }
    return 0;
}
