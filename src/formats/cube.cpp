#include "formats/cube.h"

#include "formats/sink.h"
#include "orbitals/orbital.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace formats {

namespace {

// A real of the cube header: always 12 characters starting with a blank, so
// the format's fixed columns hold for any grid. The usual %.6f when it reads
// back to the very value, else the shortest exact text, so a reader's grid
// lands on the same coordinates as the samples; when neither fits, the text
// that fits and reads back closest (fixed with other decimals, or E-notation).
std::string cube_real(double v) {
    constexpr std::size_t room = 11;
    const auto field = [](std::string_view text) {
        return std::string(room + 1 - text.size(), ' ').append(text);
    };
    char buf[400]; // %.6f of the largest double is 316 characters
    int len = std::snprintf(buf, sizeof buf, "%.6f", v);
    if (static_cast<std::size_t>(len) <= room && std::strtod(buf, nullptr) == v) return field(buf);
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    const std::string_view shortest(buf, static_cast<std::size_t>(r.ptr - buf));
    if (shortest.size() <= room) return field(shortest);
    std::string best;
    double best_error = HUGE_VAL;
    const auto consider = [&](bool fixed, int precision) {
        len = fixed ? std::snprintf(buf, sizeof buf, "%.*f", precision, v)
                    : std::snprintf(buf, sizeof buf, "%.*E", precision, v);
        if (static_cast<std::size_t>(len) > room) return;
        const double error = std::abs(std::strtod(buf, nullptr) - v);
        if (error < best_error) {
            best.assign(buf);
            best_error = error;
        }
    };
    // In order of preference where they are equally close: the usual six
    // decimals first. %.0E always fits, whatever the value.
    for (int decimals = 6; decimals >= 0; --decimals)
        consider(true, decimals);
    for (int decimals = 7; decimals < static_cast<int>(room); ++decimals)
        consider(true, decimals);
    for (int digits = static_cast<int>(room); digits >= 0; --digits)
        consider(false, digits);
    return field(best);
}

} // namespace

std::string write_cube(core::OutputFile& out, int orbital, double max_r, std::int64_t R) {
    const orbitals::Orbital* o = orbitals::find_orbital(orbital);
    if (!o) {
        out.fail("no such orbital or grid");
        return out.error();
    }
    return write_cube(
        out, std::string(o->save_name),
        [orbital](double x, double y, double z, double r) {
            return orbitals::normalised_psi(orbital, x, y, z, r);
        },
        max_r, R);
}

std::string write_cube(core::OutputFile& out, const std::string& name,
                       const orbitals::PointValue& psi, double max_r, std::int64_t R, int charge) {
    if (!psi || R < 1) {
        out.fail("no such orbital or grid");
        return out.error();
    }
    // The sample table's own grid: div * (i - R), one rounding each.
    const double div = max_r / static_cast<double>(R);
    const std::size_t n = static_cast<std::size_t>(2 * R + 1);
    std::vector<double> coord(n);
    for (std::size_t i = 0; i < n; ++i)
        coord[i] = div * static_cast<double>(static_cast<std::int64_t>(i) - R);

    return write_file(out, [&](Sink& s) {
        char line[160];
        s.put((charge == 1 ? "Psicloud: hydrogen orbital " + name
                           : "Psicloud: orbital " + name +
                                 " of a hydrogen-like ion, Z = " + std::to_string(charge)) +
              ", normalised wave function psi in atomic units (Bohr^-3/2)\n");
        s.put("data range ");
        put_shortest(s, max_r);
        std::snprintf(line, sizeof line,
                      " Bohr radii, resolution %lld: %zu points an axis, x slowest, z fastest\n",
                      static_cast<long long>(R), n);
        s.put(line);
        const std::string origin = cube_real(coord[0]);
        s.put("    1" + origin + origin + origin + "\n");
        const std::string step = cube_real(div), zero = cube_real(0.0);
        std::snprintf(line, sizeof line, "%5zu", n);
        s.put(line + step + zero + zero + "\n");
        s.put(line + zero + step + zero + "\n");
        s.put(line + zero + zero + step + "\n");
        std::snprintf(line, sizeof line, "%5d%12.6f%12.6f%12.6f%12.6f\n", charge,
                      static_cast<double>(charge), 0.0, 0.0, 0.0);
        s.put(line);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) {
                for (std::size_t k = 0; k < n; ++k) {
                    const double x = coord[i], y = coord[j], z = coord[k];
                    const double r = std::sqrt(x * x + y * y + z * z);
                    const double v = psi(x, y, z, r);
                    // The same text as %13.5E, but always a blank first:
                    // a negative value below 1e-99 fills 13 columns alone.
                    const int len = std::snprintf(line, sizeof line, " %12.5E", v);
                    s.put(std::string_view(line, static_cast<std::size_t>(len)));
                    if (k % 6 == 5 || k + 1 == n) s.put('\n');
                }
            }
        return std::string();
    });
}

} // namespace formats
