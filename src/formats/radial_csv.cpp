/*
 * Writes a radial curve as CSV through write_file, one row per entry of r; R and P are read at the
 * same index, so neither may be shorter.
 */
#include "formats/radial_csv.h"

#include "formats/sink.h"

namespace formats {

std::string write_radial_csv(core::OutputFile& out, const orbitals::RadialCurve& curve) {
    return write_file(out, [&](Sink& s) {
        s.put("r,R,r2R2\n");
        for (std::size_t m = 0; m < curve.r.size(); ++m) {
            put_shortest(s, curve.r[m]);
            s.put(',');
            put_shortest(s, curve.R[m]);
            s.put(',');
            put_shortest(s, curve.P[m]);
            s.put('\n');
        }
        return std::string();
    });
}

} // namespace formats
