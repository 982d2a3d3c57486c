// The cube file and the two CSV files, each on a fixture small enough to
// spell out the whole file.
#include "formats/cube.h"
#include "formats/radial_csv.h"
#include "formats/table_csv.h"
#include "written.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using formats_test::written;

// Splits written text so that tests can check single lines by index. getline drops each newline,
// and a newline at the very end adds no empty last entry, so "a\nb\n" gives two lines. Empty text
// gives none, while a blank line in the middle stays as an empty string.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A field that tells the grid point by its value: x + 10 y + 100 z.
double place_value(double x, double y, double z, double) {
    return x + 10 * y + 100 * z;
}

TEST(CubeFile, HeaderAndValuesOfAThreePointGrid) {
    const std::string text = written("field.cube", [](core::OutputFile& out) {
        return formats::write_cube(out, "test", place_value, 1.0, 1);
    });
    // Resolution 1 gives 2 * 1 + 1 = 3 points an axis, from -1 to 1 in steps of 1. The first value
    // belongs to the corner (-1, -1, -1): -1 - 10 - 100 = -111.
    EXPECT_EQ(text, "Psicloud: hydrogen orbital test, normalised wave function psi in atomic "
                    "units (Bohr^-3/2)\n"
                    "data range 1 Bohr radii, resolution 1: 3 points an axis, x slowest, z "
                    "fastest\n"
                    "    1   -1.000000   -1.000000   -1.000000\n"
                    "    3    1.000000    0.000000    0.000000\n"
                    "    3    0.000000    1.000000    0.000000\n"
                    "    3    0.000000    0.000000    1.000000\n"
                    "    1    1.000000    0.000000    0.000000    0.000000\n"
                    // x slowest, z fastest: a line a z-run.
                    " -1.11000E+02 -1.10000E+01  8.90000E+01\n"
                    " -1.01000E+02 -1.00000E+00  9.90000E+01\n"
                    " -9.10000E+01  9.00000E+00  1.09000E+02\n"
                    " -1.10000E+02 -1.00000E+01  9.00000E+01\n"
                    " -1.00000E+02  0.00000E+00  1.00000E+02\n"
                    " -9.00000E+01  1.00000E+01  1.10000E+02\n"
                    " -1.09000E+02 -9.00000E+00  9.10000E+01\n"
                    " -9.90000E+01  1.00000E+00  1.01000E+02\n"
                    " -8.90000E+01  1.10000E+01  1.11000E+02\n");
}

// Seven values a z-run: six on a line, the seventh on the next, each z-run
// starting a line of its own; every value reads back to the field's.
TEST(CubeFile, SixValuesALineAndANewLineAfterEachZRun) {
    const std::string text = written("field.cube", [](core::OutputFile& out) {
        return formats::write_cube(out, "test", place_value, 3.0, 3);
    });
    const std::vector<std::string> lines = lines_of(text);
    // Seven header lines, then 49 z-runs of two lines each: 105 in all. The count is asserted
    // because the loop below indexes straight into the lines.
    ASSERT_EQ(lines.size(), 7u + 7 * 7 * 2);
    for (std::size_t run = 0; run < 7 * 7; ++run) {
        const std::string& six = lines[7 + 2 * run];
        const std::string& seventh = lines[7 + 2 * run + 1];
        // Asserted before the line is cut up, since substr throws when its start lies past the
        // end.
        ASSERT_EQ(six.size(), 6u * 13) << six;
        ASSERT_EQ(seventh.size(), 13u) << seventh;
        // The run number counts y fastest: run 10 has x = 1 - 3 = -2 and y = 3 - 3 = 0, so its
        // seventh value, at z = 3, is 298.
        const double x = static_cast<double>(run / 7) - 3, y = static_cast<double>(run % 7) - 3;
        for (std::size_t k = 0; k < 7; ++k) {
            const std::string field = k < 6 ? six.substr(13 * k, 13) : seventh;
            // The leading blank keeps neighbouring values apart, even when a minus sign takes the
            // next column.
            EXPECT_EQ(field[0], ' ');
            // Exact comparison works because the values are whole numbers of at most 333 in size,
            // which six significant digits hold without rounding.
            EXPECT_EQ(std::strtod(field.c_str(), nullptr),
                      place_value(x, y, static_cast<double>(k) - 3, 0))
                << "run " << run << " value " << k;
        }
    }
}

TEST(CubeFile, NoOrbitalOrNoGridFailsTheOutput) {
    formats_test::TempFolder folder;
    core::OutputFile unknown(folder.path() + "/a.cube");
    // The refusal is told twice: by the returned message and by the output's failed state. Here
    // the orbital number is refused on a valid grid; below, a valid field is refused for
    // resolution 0.
    EXPECT_EQ(formats::write_cube(unknown, 31, 1.0, 1), "no such orbital or grid");
    EXPECT_TRUE(unknown.failed());
    core::OutputFile no_grid(folder.path() + "/b.cube");
    EXPECT_EQ(formats::write_cube(no_grid, "test", place_value, 1.0, 0), "no such orbital or grid");
    EXPECT_TRUE(no_grid.failed());
}

// A 3 x 3 x 3 table whose values are their own row numbers, but for three
// that only the shortest round-trip text writes as they are.
TEST(TableCsv, ARowAGridPointInTableOrder) {
    orbitals::SampleTable table(1, 0.5);
    // A view into the table, not a copy: the assignments below change what the writer reads.
    const auto values = table.values();
    for (std::size_t m = 0; m < values.size(); ++m)
        values[m] = static_cast<double>(m);
    values[1] = 0.1;
    values[13] = -2.5e-300;
    values[26] = 1.0 / 3.0;
    const std::string text = written(
        "table.csv", [&](core::OutputFile& out) { return formats::write_table_csv(out, table); });

    std::string expected = "x,y,z,value\n";
    const char* coordinate[] = {"-0.5", "0", "0.5"};
    for (std::size_t m = 0; m < 27; ++m) {
        const std::string value = m == 1    ? "0.1"
                                  : m == 13 ? "-2.5e-300"
                                  : m == 26 ? "0.3333333333333333"
                                            : std::to_string(m);
        // The row number split in base 3, x slowest: row 5 is (0, 1, 2), so "-0.5,0,0.5,5", and
        // row 13 is the centre.
        expected += std::string(coordinate[m / 9]) + "," + coordinate[(m / 3) % 3] + "," +
                    coordinate[m % 3] + "," + value + "\n";
    }
    EXPECT_EQ(text, expected);
}

// A complex state's table: the real part's column, then the imaginary
// part's, row by row; tables of two grids fail the output.
TEST(TableCsv, ComplexTablesAreARowAPointWithBothParts) {
    orbitals::SampleTable re(1, 2.0), im(1, 2.0);
    for (std::size_t m = 0; m < re.size(); ++m) {
        re.values()[m] = static_cast<double>(m);
        im.values()[m] = -0.5 * static_cast<double>(m);
    }
    const std::vector<std::string> lines = lines_of(written("c.csv", [&](core::OutputFile& out) {
        return formats::write_complex_table_csv(out, re, im);
    }));
    ASSERT_EQ(lines.size(), 28u);
    EXPECT_EQ(lines[0], "x,y,z,re,im");
    // -0.5 times 0 is negative zero, and the writer keeps its sign.
    EXPECT_EQ(lines[1], "-2,-2,-2,0,-0");
    EXPECT_EQ(lines[6], "-2,0,2,5,-2.5");
    EXPECT_EQ(lines[27], "2,2,2,26,-13");
    const orbitals::SampleTable other(2, 1.0);
    core::OutputFile out(std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                         "/psicloud-complex-mismatch.csv");
    // Five points an axis against three: the values cannot be paired row by row, so a message must
    // come back.
    EXPECT_FALSE(formats::write_complex_table_csv(out, re, other).empty());
}

TEST(TableCsv, AnEmptyTableIsTheHeaderAlone) {
    const orbitals::SampleTable table;
    EXPECT_EQ(written("table.csv",
                      [&](core::OutputFile& out) { return formats::write_table_csv(out, table); }),
              "x,y,z,value\n");
}

TEST(RadialCsv, ARowAStepOfTheCurve) {
    orbitals::RadialCurve curve;
    // The radii are out of order on purpose of the check: rows follow the curve's own order,
    // unsorted. 1.0000000000000002 is the next double above 1 and needs all 17 digits to read
    // back.
    curve.r = {0, 0.5, 1e-5};
    curve.R = {2, 1.0000000000000002, -0.25};
    curve.P = {0, 0.25, 6.25e-12};
    curve.nodes = {0.75}; // not written
    curve.peak_r = 0.5;
    EXPECT_EQ(written("radial.csv",
                      [&](core::OutputFile& out) { return formats::write_radial_csv(out, curve); }),
              "r,R,r2R2\n"
              "0,2,0\n"
              "0.5,1.0000000000000002,0.25\n"
              "1e-05,-0.25,6.25e-12\n");
}

} // namespace
