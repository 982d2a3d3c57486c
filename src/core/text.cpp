/*
 * Turns doubles into round-trip text and escapes ASCII control bytes, keeping no state.
 */
#include "core/text.h"

#include <charconv>

namespace core {

std::string shortest_text(double v) {
    char text[32];
    // The longest result has 24 characters, so the buffer suffices; no terminator is written.
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    return std::string(text, end);
}

std::string one_line(std::string_view text) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes would otherwise test below 0x20 and be escaped.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace core
