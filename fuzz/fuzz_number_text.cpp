// Number text must read back through the field parser as the very same real.
#include "core/number.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < sizeof(double)) return 0;
    double v;
    std::memcpy(&v, data, sizeof v);
    if (!std::isfinite(v)) return 0; // fields never hold these
    const std::string text = core::number_text(v);
    const auto back = core::parse_real(text);
    if (!back || std::memcmp(&*back, &v, sizeof v) != 0) std::abort();
    // A whole value keeps ".0" or an exponent, so it never reads as an integer.
    if (core::parse_int(text)) std::abort();
    return 0;
}
