// The cube file's header keeps the format's fixed columns whatever the grid:
// a count of 5 characters, then fields of exactly 12 characters, each starting
// with a blank, so column readers and whitespace readers both get every value.
#include "formats/cube.h"

#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> header_of(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    while (lines.size() < 7 && std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// The whole field read as a number: a blank first, no other character left over.
bool parse_field(const std::string& field, double& value) {
    if (field.size() != 12 || field[0] != ' ') return false;
    char* end = nullptr;
    value = std::strtod(field.c_str(), &end);
    return end != field.c_str() && *end == '\0';
}

// Checks one header line: I5, then a column of 12 for each expected value,
// close to it (to the four digits of a negative E-notation with a three-digit
// exponent, the fewest that fit in 11 characters), and the same numbers when
// the line is split at whitespace.
void check_line(const std::string& line, int count, const std::vector<double>& expected) {
    SCOPED_TRACE(line);
    ASSERT_EQ(line.size(), 5 + 12 * expected.size());
    EXPECT_EQ(std::stoi(line.substr(0, 5)), count);
    std::istringstream words(line);
    std::string word;
    words >> word;
    EXPECT_EQ(word, std::to_string(count));
    for (std::size_t f = 0; f < expected.size(); ++f) {
        double v = 0.0;
        const std::string field = line.substr(5 + 12 * f, 12);
        ASSERT_TRUE(parse_field(field, v)) << "field " << f << ": \"" << field << "\"";
        EXPECT_LE(std::abs(v - expected[f]), 5e-4 * std::abs(expected[f])) << "field " << f;
        ASSERT_TRUE(words >> word) << "field " << f;
        EXPECT_EQ(std::strtod(word.c_str(), nullptr), v) << "field " << f;
    }
    EXPECT_FALSE(words >> word) << "left over: " << word;
}

} // namespace

// Origins and steps of every size: the usual %.6f where it is exact, the
// shortest exact text where that fits, else the closest text that fits.
TEST(CubeFile, HeaderKeepsItsColumnsForAnyGrid) {
    struct Case {
        double max_r;
        std::int64_t R;
        const char* origin;
        const char* step;
    };
    const Case cases[] = {
        {30.0, 2, "  -30.000000", "   15.000000"},
        {0.30000000000000004, 1, "   -0.300000", "    0.300000"}, // nothing short is exact
        {2.0, 3, "   -2.000000", " 0.666666667"},                 // more decimals are closer
        {12345.5, 1, "    -12345.5", "     12345.5"},             // %.6f is 12 characters
        {1e6, 3, "      -1e+06", " 333333.3333"},
        {123456789.123, 1, "  -123456789", " 123456789.1"},
        {1e-7, 1, "      -1e-07", "       1e-07"},
        {1.2345678901234567e-200, 1, " -1.235E-200", " 1.2346E-200"},
        {1e300, 7, "     -1e+300", " 1.4286E+299"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max_r);
        const std::string path = dir.filePath("h.cube").toStdString();
        core::OutputFile file(path);
        ASSERT_EQ(formats::write_cube(file, 1, c.max_r, c.R), "");
        ASSERT_TRUE(file.publish()) << file.error();
        const std::vector<std::string> lines = header_of(path);
        ASSERT_EQ(lines.size(), 7u);
        const double step = c.max_r / static_cast<double>(c.R),
                     origin = step * static_cast<double>(-c.R);
        const int n = static_cast<int>(2 * c.R + 1);
        check_line(lines[2], 1, {origin, origin, origin});
        check_line(lines[3], n, {step, 0.0, 0.0});
        check_line(lines[4], n, {0.0, step, 0.0});
        check_line(lines[5], n, {0.0, 0.0, step});
        check_line(lines[6], 1, {1.0, 0.0, 0.0, 0.0});
        EXPECT_EQ(lines[2].substr(5, 12), c.origin);
        EXPECT_EQ(lines[3].substr(5, 12), c.step);
    }
}
