/*
 * Pins a scale of 258 edges and 257 colours, first as raw tables and then through the lookup from
 * value to bin to colour. Negative values run to cyan, positive ones to magenta, and those between
 * -1 and 1 share the black middle bin. Expected numbers are exact, so any rounding in the edges
 * fails.
 */
#include "views/colour_scale.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

using views::make_colour_scale;

namespace {
// Drops alpha; the buffer just holds '#', six digits and the terminating null.
std::string hex(QRgb c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", qRed(c), qGreen(c), qBlue(c));
    return buf;
}
} // namespace

TEST(ColourScale, EdgesAreTheNearestRealsAndSymmetric) {
    const auto s = make_colour_scale();
    EXPECT_EQ(s.norm[0], -100.0);
    EXPECT_EQ(s.norm[128], -1.0);
    EXPECT_EQ(s.norm[129], 1.0);
    EXPECT_EQ(s.norm[257], 100.0);
    // Each edge is the real nearest its decimal value (as a literal reads).
    EXPECT_EQ(s.norm[131], 1.2);
    EXPECT_EQ(s.norm[132], 1.3);
    EXPECT_EQ(s.norm[149], 3.0);
    EXPECT_EQ(s.norm[151], 3.4);
    EXPECT_EQ(s.norm[160], 5.5);
    EXPECT_EQ(s.norm[229], 40.0);
    EXPECT_EQ(s.norm[239], 50.0);
    EXPECT_EQ(s.norm[240], 52.0);
    EXPECT_EQ(s.norm[256], 84.0);
    for (std::size_t j = 0; j < 258; ++j)
        EXPECT_EQ(s.norm[257 - j], -s.norm[j]);
    // Strict order leaves no bin empty.
    for (std::size_t j = 1; j < 258; ++j)
        EXPECT_LT(s.norm[j - 1], s.norm[j]);
    // Every channel that is not 0 is odd; colours k and 256-k mirror.
    for (std::size_t k = 0; k < 257; ++k) {
        const QRgb c = s.cmap[k], m = s.cmap[256 - k];
        for (int ch : {qRed(c), qGreen(c), qBlue(c)})
            EXPECT_TRUE(ch == 0 || ch % 2 == 1) << k;
        // Blue is lit on both sides, so the larger of green and red picks out the one that differs
        // by sign.
        EXPECT_EQ(std::max(qGreen(c), qRed(c)), std::max(qGreen(m), qRed(m))) << k;
    }
}

TEST(ColourScale, TellingValues) {
    const auto s = make_colour_scale();
    struct Case {
        double v;
        std::size_t bin;
        const char* colour;
    };
    // Bins include their lower edge and exclude their upper, so edge values don't mirror: -1.1
    // opens bin 127, but 1.1 opens 130, not 129. Beyond ±100 the end bins hold.
    const Case cases[] = {
        {-100.0, 0, "#00ffff"},
        {-150.0, 0, "#00ffff"},
        {-90.0, 0, "#00ffff"},
        {-84.0, 1, "#00fdfd"},
        {-81.0, 2, "#00fbfb"},
        {-1.15, 126, "#000303"},
        {-1.1, 127, "#000101"},
        {-1.05, 127, "#000101"},
        {-1.0, 128, "#000000"},
        {0.0, 128, "#000000"},
        {std::nextafter(1.0, 0.0), 128, "#000000"},
        {1.0, 129, "#010001"},
        {1.1, 130, "#030003"},
        {1.15, 130, "#030003"},
        {81.0, 254, "#fb00fb"},
        {std::nextafter(84.0, 0.0), 255, "#fd00fd"},
        {84.0, 256, "#ff00ff"},
        {100.0, 256, "#ff00ff"},
        {250.0, 256, "#ff00ff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(s.bin_of(c.v), c.bin);
        EXPECT_EQ(hex(s.colour_of(c.v)), c.colour);
    }
    EXPECT_EQ(hex(s.cmap[127]), "#000101");
    EXPECT_EQ(hex(s.cmap[129]), "#010001");
}
