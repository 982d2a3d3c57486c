/*
 * Writes sampled grids as CSV, one line per grid point, through a row helper shared by the real
 * and complex forms. Each writer puts its header, then walks the table by flat index inside
 * write_file.
 */
#include "formats/table_csv.h"

#include "formats/sink.h"

#include <initializer_list>

namespace formats {

namespace {

// One row: the point's coordinates, then its values, each the shortest text
// that reads back to the same double.
void put_row(Sink& s, const orbitals::Row& r, std::initializer_list<double> values) {
    put_shortest(s, r.x);
    s.put(',');
    put_shortest(s, r.y);
    s.put(',');
    put_shortest(s, r.z);
    for (const double v : values) {
        s.put(',');
        put_shortest(s, v);
    }
    s.put('\n');
}

} // namespace

std::string write_table_csv(core::OutputFile& out, const orbitals::SampleTable& table) {
    return write_file(out, [&](Sink& s) {
        s.put("x,y,z,value\n");
        for (std::size_t m = 0; m < table.size(); ++m) {
            const orbitals::Row r = table.row(m);
            put_row(s, r, {r.value});
        }
        return std::string();
    });
}

std::string write_complex_table_csv(core::OutputFile& out, const orbitals::SampleTable& re,
                                    const orbitals::SampleTable& im) {
    // Coordinates come from re alone and im is read by index, so index m must mean the same point
    // in both. Equal sizes alone would not show that, hence the comparison of div. Checking before
    // write_file means no header is put for a mismatched pair.
    if (re.size() != im.size() || re.div() != im.div()) {
        out.fail("the real and imaginary parts are of different grids");
        return out.error();
    }
    return write_file(out, [&](Sink& s) {
        s.put("x,y,z,re,im\n");
        for (std::size_t m = 0; m < re.size(); ++m) {
            const orbitals::Row r = re.row(m);
            put_row(s, r, {r.value, im.values()[m]});
        }
        return std::string();
    });
}

} // namespace formats
