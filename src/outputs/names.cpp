// The names of the outputs: extensions, the parts of a complex cube, the
// frames of a pattern; and the turn of a turntable.
#include "outputs/names.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

namespace outputs {

// The list is built on the first call and lives until the program ends, so the reference may be
// kept.
const std::vector<std::string>& picture_extensions() {
    static const std::vector<std::string> list{"png", "jpg", "jpeg", "tif", "tiff", "pdf", "svg"};
    return list;
}

// Compares exactly, so "PNG" is not found unless the caller lowers it first.
bool is_picture_extension(std::string_view lower_extension) {
    const auto& list = picture_extensions();
    return std::find(list.begin(), list.end(), lower_extension) != list.end();
}

std::vector<std::string> complex_cube_names(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.find_last_of('.');
    // A dot counts only after the first character of the file name: "a/psi.cube" gives
    // "a/psi_re.cube", but "out.d/psi" gives "out.d/psi_re" and ".cube" gives ".cube_re".
    const std::size_t at = dot != std::string::npos && dot > name ? dot : path.size();
    return {path.substr(0, at) + "_re" + path.substr(at),
            path.substr(0, at) + "_im" + path.substr(at)};
}

double turntable_azimuth(double start, int k, int frames) {
    // The last frame stops one step short of the start, so a loop shows no angle twice: of 36
    // frames, frame 35 adds 350 degrees. frames must not be 0.
    return start + 360.0 * k / frames;
}

namespace {
// The one conversion of a pattern: where it starts and ends, its width and
// whether it pads with zeros.
struct Conversion {
    std::size_t begin = 0, end = 0;
    int width = 0;
    bool zeros = false;
};

// Expects p[at] to be the percent sign; `end` is one past the 'd'.
std::optional<Conversion> conversion_at(std::string_view p, std::size_t at) {
    Conversion c;
    c.begin = at;
    std::size_t i = at + 1;
    if (i < p.size() && p[i] == '0') {
        c.zeros = true;
        ++i;
    }
    // Stopping at 100 keeps a long run of digits from overflowing the width; the test below then
    // refuses it.
    while (i < p.size() && std::isdigit(static_cast<unsigned char>(p[i])) && c.width < 100)
        c.width = c.width * 10 + (p[i++] - '0');
    if (i >= p.size() || p[i] != 'd' || c.width > 9) return std::nullopt;
    c.end = i + 1;
    return c;
}
} // namespace

std::string frame_pattern_problem(std::string_view pattern) {
    int numbers = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            // Skips both signs, so "%%d" is a literal percent and a 'd', not a frame number.
            ++i;
            continue;
        }
        const auto c = conversion_at(pattern, i);
        if (!c) return "the frame pattern may hold only %d, %0Nd or %Nd (N up to 9) and %%";
        ++numbers;
        // The loop's own ++i then lands just after the conversion.
        i = c->end - 1;
    }
    if (numbers != 1) return "the frame pattern needs exactly one frame number such as %03d";
    return {};
}

std::string frame_name(std::string_view pattern, int k) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        const auto c = conversion_at(pattern, i);
        if (!c) return out;
        std::string digits = std::to_string(k);
        // The width is a minimum: with %03d, 7 becomes "007" and 1234 stays whole.
        if (static_cast<int>(digits.size()) < c->width)
            digits.insert(0, static_cast<std::size_t>(c->width) - digits.size(),
                          c->zeros ? '0' : ' ');
        out += digits;
        i = c->end - 1;
    }
    return out;
}

} // namespace outputs
