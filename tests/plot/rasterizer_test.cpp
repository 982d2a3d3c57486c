#include "plot/rasterizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

namespace {

using plot::DotCloud;
using plot::TriangleSoup;

QImage blank(int w, int h, QColor fill = Qt::transparent) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

int count_if_not(const QImage& img, QRgb colour) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixel(x, y) != colour ? 1 : 0;
    return n;
}

double summed_alpha(const QImage& img) {
    double sum = 0.0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            sum += qAlpha(img.pixel(x, y)) / 255.0;
    return sum;
}

// Dots given by pixel and depth. The cloud's projection divides by z, so a
// dot at pixel (x, y) and depth d is kept as the point (x d, y d, d). Dots in
// a row of one style make one set; the sets keep the order they were added in.
struct Dots {
    std::vector<plot::DotStyle> styles;
    std::vector<std::pair<std::uint16_t, std::vector<float>>> runs;
    float near = 0.0f, far = 0.0f;

    DotCloud cloud() const {
        DotCloud c;
        c.w_row = {0.0f, 0.0f, 1.0f, 0.0f};
        for (const auto& [style, xyz] : runs)
            c.sets.push_back({xyz.data(), xyz.size() / 3, styles[style]});
        c.depth_near = near;
        c.depth_far = far;
        return c;
    }
};

Dots one_style(float radius, QColor color) {
    Dots d;
    d.styles.push_back({radius, color});
    return d;
}

void add_dot(Dots& d, float x, float y, float depth, std::uint16_t style = 0) {
    if (d.runs.empty() || d.runs.back().first != style) d.runs.push_back({style, {}});
    d.runs.back().second.insert(d.runs.back().second.end(), {x * depth, y * depth, depth});
}

// A flat triangle whose normals all point along `n` (view space).
void add_triangle(TriangleSoup& s, std::array<float, 6> xy, std::array<float, 3> n, double depth,
                  std::uint16_t style) {
    const auto base = static_cast<std::uint32_t>(s.xy.size() / 2);
    s.xy.insert(s.xy.end(), xy.begin(), xy.end());
    for (int k = 0; k < 3; ++k)
        s.normal.insert(s.normal.end(), n.begin(), n.end());
    s.triangles.insert(s.triangles.end(), {base, base + 1, base + 2});
    s.depth.push_back(depth);
    s.style.push_back(style);
}

const std::array<float, 3> kTowardLight = {-0.3f, 0.45f, 1.0f}; // the default light

// The coverage of a dot is its area, from a tenth of a pixel to big discs,
// wherever it falls on the pixel grid.
TEST(Rasterizer, DotCoverageSumsToItsArea) {
    for (float r : {0.1f, 0.178f, 0.4f, 0.6f, 1.0f, 2.5f, 7.0f}) {
        SCOPED_TRACE(r);
        Dots d = one_style(r, Qt::white);
        const float spacing = 2.0f * r + 4.0f;
        int n = 0;
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j, ++n)
                add_dot(d, 3.0f + r + i * spacing + 0.137f * static_cast<float>((7 * n) % 11),
                        3.0f + r + j * spacing + 0.091f * static_cast<float>((5 * n) % 13), 1.0f);
        const int size = static_cast<int>(8.0f + 6.0f * spacing + 2.0f * r);
        QImage img = blank(size, size);
        plot::rasterize(img, d.cloud(), {});
        const double area = n * std::numbers::pi * r * r;
        EXPECT_NEAR(summed_alpha(img), area, 0.03 * area + 0.05);
    }
}

// The weight (of 256) that blending white onto a transparent pixel left
// there: the pixel's alpha is 255 a / 256 rounded, which is a itself up to
// 128 and one less above (128 could also have been 129).
int weight_of(QRgb pixel) {
    const int alpha = qAlpha(pixel);
    return alpha <= 128 ? alpha : alpha + 1;
}

// A dot deposits exactly its area, rounded to whole weights, wherever its
// centre falls within a pixel: no place on the pixel grid draws a dot
// heavier or lighter than another (which a regular grid of dots would show
// as bands). From the tenth of a pixel of a speck to discs of many pixels.
TEST(Rasterizer, DotsDepositTheirAreaWhereverTheyFall) {
    const float offsets[][2] = {{0.0f, 0.0f},     {0.5f, 0.5f},  {0.25f, 0.75f}, {0.37f, 0.91f},
                                {0.999f, 0.001f}, {0.13f, 0.5f}, {0.71f, 0.29f}, {0.05f, 0.62f}};
    for (float r : {0.1f, 0.178f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 1.0f, 1.7f, 2.5f, 7.0f}) {
        const int expected =
            static_cast<int>(std::lround(std::numbers::pi * static_cast<double>(r * r) * 256.0));
        for (const auto& o : offsets) {
            SCOPED_TRACE(testing::Message() << "radius " << r << " at +" << o[0] << ", +" << o[1]);
            Dots d = one_style(r, Qt::white);
            add_dot(d, 16.0f + o[0], 16.0f + o[1], 1.0f);
            QImage img = blank(32, 32);
            plot::rasterize(img, d.cloud(), {});
            int sum = 0, unsure = 0;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                    sum += weight_of(img.pixel(x, y));
                    unsure += qAlpha(img.pixel(x, y)) == 128 ? 1 : 0;
                }
            EXPECT_LE(std::abs(sum - expected), unsure);
        }
    }
}

// Dots at steps that are no whole number of pixels (a grid seen at an
// angle): the weight each column of pixels receives varies smoothly with
// the dots' places, far less than where each dot went whole into the pixel
// under its centre, which beats with the pixel grid (moire). Each dot is on
// a row of its own, so that the weights only add up.
TEST(Rasterizer, DotsAtFractionalStepsDoNotBeatWithThePixels) {
    for (float r : {0.178f, 0.4f, 0.7f}) {
        for (float step : {1.37f, 0.73f, 1.13f}) {
            SCOPED_TRACE(testing::Message() << "radius " << r << " step " << step);
            const int w = 64;
            const int n = static_cast<int>(static_cast<float>(w - 8) / step);
            Dots d = one_style(r, Qt::white);
            for (int k = 0; k < n; ++k)
                add_dot(d, 4.3f + step * static_cast<float>(k), 3.5f + 4.0f * static_cast<float>(k),
                        1.0f);
            QImage img = blank(w, 4 * n + 8);
            plot::rasterize(img, d.cloud(), {});
            const double whole = std::round(std::numbers::pi * r * r * 256.0);
            std::vector<double> drawn(w, 0.0), snapped(w, 0.0);
            for (int x = 0; x < w; ++x)
                for (int y = 0; y < img.height(); ++y)
                    drawn[static_cast<std::size_t>(x)] += weight_of(img.pixel(x, y));
            for (int k = 0; k < n; ++k)
                snapped[static_cast<std::size_t>(4.3f + step * static_cast<float>(k))] += whole;
            // Away from the ends of the row.
            auto variance = [&](const std::vector<double>& v) {
                double s = 0.0, s2 = 0.0;
                int m = 0;
                for (int x = 8; x < 4 + static_cast<int>(step * static_cast<float>(n - 1)) - 4;
                     ++x, ++m) {
                    s += v[static_cast<std::size_t>(x)];
                    s2 += v[static_cast<std::size_t>(x)] * v[static_cast<std::size_t>(x)];
                }
                return s2 / m - (s / m) * (s / m);
            };
            EXPECT_LT(variance(drawn), variance(snapped) / 4.0);
        }
    }
}

// Faint sub-pixel dots piling up on one spot must build up to the full
// colour: this is the haze of a dense cloud at screen resolution.
TEST(Rasterizer, FaintDotsAccumulateToHaze) {
    Dots d = one_style(0.178f, QColor(0, 255, 255));
    for (int i = 0; i < 100; ++i)
        add_dot(d, 5.5f, 5.5f, 1.0f);
    QImage img = blank(11, 11, Qt::black);
    plot::rasterize(img, d.cloud(), {});
    const QRgb p = img.pixel(5, 5);
    EXPECT_EQ(qRed(p), 0);
    EXPECT_GE(qGreen(p), 240);
    EXPECT_GE(qBlue(p), 240);
    EXPECT_EQ(img.pixel(3, 5), qRgb(0, 0, 0));
}

// Whatever the order marks come in, the nearer one ends up on top, for dots
// and triangles and both mixed.
TEST(Rasterizer, NearMarksCoverFarOnesInAnyOrder) {
    enum Kind { Dot, Tri };
    struct Case {
        Kind first, second;
    };
    for (Case c : {Case{Dot, Dot}, Case{Tri, Tri}, Case{Dot, Tri}, Case{Tri, Dot}}) {
        for (bool near_first : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.first << c.second << near_first);
            Dots dots;
            dots.styles = {{6.0f, Qt::red}, {6.0f, Qt::blue}};
            TriangleSoup soup;
            soup.styles = {{Qt::red, 1.0f}, {Qt::blue, 1.0f}};
            // Mark 0 is red and far (depth 10), mark 1 blue and near (depth 2).
            auto add = [&](Kind k, int which) {
                const double depth = which == 0 ? 10.0 : 2.0;
                const auto style = static_cast<std::uint16_t>(which);
                if (k == Dot)
                    add_dot(dots, 10.0f, 10.0f, static_cast<float>(depth), style);
                else
                    add_triangle(soup, {0, 0, 20, 0, 10, 20}, kTowardLight, depth, style);
            };
            if (near_first) {
                add(c.second, 1);
                add(c.first, 0);
            } else {
                add(c.first, 0);
                add(c.second, 1);
            }
            QImage img = blank(20, 20, Qt::black);
            plot::rasterize(img, dots.cloud(), soup);
            EXPECT_EQ(img.pixel(10, 9), qRgb(0, 0, 255));
        }
    }
}

// Opaque triangles over one pixel, given in any order: the nearest shows,
// and of equally near ones the one given last (drawn last). Depths of both
// signs, zeros of both signs and not-a-number (counted as 0) included.
TEST(Rasterizer, TheNearestTriangleShowsTiesByOrder) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<double> depths;
        std::size_t shows;
    };
    const Case cases[] = {
        {{5.0, 2.0, 9.0}, 1},
        {{2.0, 5.0, 2.0, 9.0}, 2},
        {{3.0, 1e-300, 4.0, 1e300}, 1},
        {{-1.0, 2.0, -3.0}, 2},
        {{0.0, 1.0, -0.0}, 2},
        {{1.0, nan, 0.0, 2.0}, 2},
        {{7.0, 7.0, 7.0, 7.0, 7.0}, 4},
        {{std::nextafter(4.0, 5.0), 4.0, std::nextafter(4.0, 3.0), 4.0}, 2},
    };
    for (const Case& c : cases) {
        TriangleSoup soup;
        for (std::size_t i = 0; i < c.depths.size(); ++i) {
            soup.styles.push_back({QColor::fromRgb(qRgb(10 * int(i) + 5, 0, 0)), 1.0f});
            add_triangle(soup, {0, 0, 20, 0, 10, 20}, {0, 0, 0}, c.depths[i],
                         static_cast<std::uint16_t>(i));
        }
        QImage img = blank(20, 20, Qt::black);
        plot::rasterize(img, {}, soup);
        // Ambient light only: the face colour at 0.45.
        EXPECT_EQ(qRed(img.pixel(10, 9)), std::lround((10 * int(c.shows) + 5) * 0.45)) << c.shows;
    }
}

// Overlay pixels (a line across the picture) go in among the marks by depth
// on every way of drawing: one style of dot drawn as given, several styles
// sorted, dots with triangles merged, triangles alone. An opaque mark in
// front hides the line, one behind it leaves it showing; where two overlay
// pixels share a place, the nearer shows. Every pixel the line does not
// touch is exactly as without it.
TEST(Rasterizer, OverlayPixelsGoInAmongTheMarksByDepth) {
    enum Marks { OneStyle, TwoStyles, DotsAndTriangles, Triangles };
    const QRgb yellow = qRgb(204, 204, 0), green = qRgb(0, 200, 0);
    for (Marks marks : {OneStyle, TwoStyles, DotsAndTriangles, Triangles}) {
        for (double line_depth : {2.0, 5.0, 9.0}) {
            for (bool crossing : {false, true}) {
                SCOPED_TRACE(testing::Message() << "marks " << marks << " line at " << line_depth
                                                << " crossing " << crossing);
                // The mark: red, opaque, depth 5, covering (10, 10).
                Dots dots;
                dots.styles = {{6.0f, Qt::red}, {1.0f, Qt::blue}};
                TriangleSoup soup;
                soup.styles = {{Qt::red, 1.0f}};
                if (marks == Triangles)
                    add_triangle(soup, {0, 0, 20, 0, 10, 20}, {0, 0, 0}, 5.0, 0);
                else
                    add_dot(dots, 10.0f, 10.0f, 5.0f);
                if (marks == TwoStyles) add_dot(dots, 50.0f, 50.0f, 3.0f, 1); // off the picture
                if (marks == DotsAndTriangles)
                    add_triangle(soup, {100, 100, 120, 100, 110, 120}, {0, 0, 0}, 3.0, 0);
                std::vector<plot::OverlayPixel> line;
                for (int x = 0; x < 20; ++x)
                    line.push_back({x, 10, yellow, line_depth});
                // A second line crossing at (10, 10), always behind the mark.
                if (crossing) line.push_back({10, 10, green, 8.0});

                QImage without = blank(20, 20, Qt::black);
                plot::rasterize(without, dots.cloud(), soup);
                QImage img = blank(20, 20, Qt::black);
                plot::rasterize(img, dots.cloud(), soup, line);
                const QRgb red = without.pixel(10, 10);
                // Equally far, the mark goes first.
                EXPECT_EQ(img.pixel(10, 10), line_depth <= 5.0 ? yellow : red);
                EXPECT_EQ(img.pixel(0, 10), yellow); // beyond the mark
                for (int y = 0; y < 20; ++y) {
                    if (y == 10) continue;
                    for (int x = 0; x < 20; ++x)
                        ASSERT_EQ(img.pixel(x, y), without.pixel(x, y)) << x << ',' << y;
                }
            }
        }
    }
}

// Two colours of translucent dots at eight distinct depths: the picture must
// be the one of drawing them far to near, and at equal depth the first set
// before the second, each set in its own order. Given one dot per set in
// exactly that order (no sorting needed) it must come out the same, with or
// without a triangle (off the picture) to merge them with.
TEST(Rasterizer, DotsAreDrawnFarToNearThenBySet) {
    const std::vector<plot::DotStyle> styles = {{0.4f, QColor(255, 0, 0, 160)},
                                                {1.6f, QColor(0, 80, 255, 200)}};
    struct Dot {
        float x, y, depth;
        std::uint16_t style;
    };
    std::vector<Dot> all;
    std::uint32_t seed = 7;
    auto next = [&seed](int m) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(m));
    };
    for (int i = 0; i < 600; ++i)
        all.push_back({2.0f + 0.37f * static_cast<float>(next(64)),
                       2.0f + 0.41f * static_cast<float>(next(60)), static_cast<float>(1 + next(8)),
                       static_cast<std::uint16_t>(next(2))});
    Dots two_sets;
    two_sets.styles = styles;
    two_sets.near = 1.0f;
    two_sets.far = 8.0f;
    for (std::uint16_t style : {0, 1})
        for (const Dot& d : all)
            if (d.style == style) add_dot(two_sets, d.x, d.y, d.depth, style);
    Dots in_order = two_sets;
    in_order.runs.clear();
    std::stable_sort(all.begin(), all.end(), [](const Dot& a, const Dot& b) {
        return a.depth > b.depth || (a.depth == b.depth && a.style < b.style);
    });
    for (const Dot& d : all) {
        in_order.runs.push_back({d.style, {}}); // one set a dot: drawn as given
        in_order.runs.back().second = {d.x * d.depth, d.y * d.depth, d.depth};
    }
    TriangleSoup aside;
    aside.styles = {{Qt::green, 1.0f}};
    add_triangle(aside, {-9, -9, -5, -9, -7, -5}, kTowardLight, 4.5, 0);

    QImage expected = blank(30, 30, Qt::black);
    plot::rasterize(expected, in_order.cloud(), {});
    EXPECT_GT(count_if_not(expected, qRgb(0, 0, 0)), 300);
    for (const TriangleSoup& soup : {TriangleSoup{}, aside}) {
        QImage img = blank(30, 30, Qt::black);
        plot::rasterize(img, two_sets.cloud(), soup);
        EXPECT_EQ(img, expected) << soup.size();
    }
}

// Dots outside the limits are left out, whether one set alone is drawn as
// given, two are sorted, or they are merged with triangles.
TEST(Rasterizer, DotsOutsideTheLimitsAreLeftOut) {
    for (int sets : {1, 2}) {
        for (bool with_triangle : {false, true}) {
            SCOPED_TRACE(testing::Message() << sets << with_triangle);
            Dots d;
            d.styles = {{2.0f, Qt::white}, {2.0f, Qt::white}};
            add_dot(d, 5.0f, 5.0f, 2.0f, 0);  // z = 2: inside
            add_dot(d, 15.0f, 5.0f, 3.0f, 0); // z = 3: beyond
            if (sets == 2) {
                add_dot(d, 5.0f, 15.0f, 0.5f, 1);  // z = 0.5: short of it
                add_dot(d, 15.0f, 15.0f, 1.5f, 1); // inside
            }
            TriangleSoup soup;
            soup.styles = {{Qt::green, 1.0f}};
            if (with_triangle) add_triangle(soup, {-9, -9, -5, -9, -7, -5}, kTowardLight, 1.0, 0);
            DotCloud cloud = d.cloud();
            cloud.lo[2] = 1.0f;
            cloud.hi[2] = 2.5f;
            QImage img = blank(20, 20, Qt::black);
            plot::rasterize(img, cloud, soup);
            EXPECT_EQ(img.pixel(5, 5), qRgb(255, 255, 255));
            EXPECT_EQ(img.pixel(15, 5), qRgb(0, 0, 0));
            EXPECT_EQ(img.pixel(5, 15), qRgb(0, 0, 0));
            EXPECT_EQ(img.pixel(15, 15), sets == 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        }
    }
}

// Inside a triangle: the face colour times ambient + diffuse |n.l|, blended
// at the mesh's opacity over what is beneath. Facing the light gives the full
// colour; edge-on only the ambient share; the back face is lit like the front.
TEST(Rasterizer, TriangleInteriorIsShadedFaceOverBackground) {
    const std::array<float, 3> toward = kTowardLight;
    const std::array<float, 3> away = {0.3f, -0.45f, -1.0f};
    const std::array<float, 3> edge_on = {1.0f, 0.0f, 0.3f}; // perpendicular to the light
    struct Case {
        std::array<float, 3> normal;
        float alpha;
        double shade;
    };
    for (const Case& c :
         {Case{toward, 1.0f, 1.0}, Case{away, 1.0f, 1.0}, Case{edge_on, 1.0f, 0.45},
          Case{toward, 0.5f, 1.0}, Case{edge_on, 0.3f, 0.45}, Case{toward, 0.0f, 1.0}}) {
        SCOPED_TRACE(testing::Message() << c.alpha << " " << c.shade);
        TriangleSoup soup;
        soup.styles = {{QColor(0xff, 0x00, 0xff), c.alpha}};
        add_triangle(soup, {2, 2, 30, 4, 12, 28}, c.normal, 1.0, 0);
        const QColor under(40, 200, 60);
        QImage img = blank(32, 32, under);
        plot::rasterize(img, {}, soup);
        const QRgb p = img.pixel(14, 12);
        const double a = c.alpha;
        EXPECT_NEAR(qRed(p), 255 * c.shade * a + under.red() * (1 - a), 1.5);
        EXPECT_NEAR(qGreen(p), under.green() * (1 - a), 1.5);
        EXPECT_NEAR(qBlue(p), 255 * c.shade * a + under.blue() * (1 - a), 1.5);
        EXPECT_EQ(qAlpha(p), 255);
        EXPECT_EQ(img.pixel(30, 30), under.rgb()); // outside is untouched
    }
}

// A triangle of vertex colours blends them by the barycentric weights of
// each pixel, then lights the blend as a face colour; a style without
// vertex colours, or a soup without them, keeps its face colour.
TEST(Rasterizer, VertexColoursBlendAcrossTheTriangle) {
    struct Case {
        bool style_coloured, soup_coloured;
    };
    for (const Case c : {Case{true, true}, Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(testing::Message() << c.style_coloured << " " << c.soup_coloured);
        TriangleSoup soup;
        soup.styles = {{QColor(0x10, 0x20, 0x30), 1.0f, c.style_coloured}};
        // Corners (2, 2) red, (62, 2) green, (2, 62) blue.
        add_triangle(soup, {2, 2, 62, 2, 2, 62}, kTowardLight, 1.0, 0);
        if (c.soup_coloured) soup.rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255};
        QImage img = blank(64, 64, Qt::black);
        // Light that is the same everywhere: the colour shows as it is.
        plot::rasterize(img, {}, soup, plot::Lighting{1.0f, 0.0f, {0.0f, 0.0f, 1.0f}});
        const auto expect_at = [&](int x, int y) {
            // The weights of the pixel's centre.
            const double green = (x + 0.5 - 2) / 60, blue = (y + 0.5 - 2) / 60;
            const double red = 1 - green - blue;
            const QRgb p = img.pixel(x, y);
            if (c.style_coloured && c.soup_coloured) {
                EXPECT_NEAR(qRed(p), 255 * red, 1.0) << x << "," << y;
                EXPECT_NEAR(qGreen(p), 255 * green, 1.0) << x << "," << y;
                EXPECT_NEAR(qBlue(p), 255 * blue, 1.0) << x << "," << y;
            } else {
                EXPECT_EQ(p, qRgb(0x10, 0x20, 0x30)) << x << "," << y;
            }
        };
        for (const auto& [x, y] : {std::pair{3, 3}, {58, 3}, {3, 58}, {21, 21}, {40, 10}, {12, 30}})
            expect_at(x, y);
        EXPECT_EQ(img.pixel(60, 60), qRgb(0, 0, 0)); // outside is untouched
    }
}

// A convex outline on the picture, counter-clockwise as y goes down, and
// where a pixel box lies against it.
struct ConvexOutline {
    std::vector<std::array<double, 2>> corners;

    // The outline of a set of points: their convex hull (gift wrapping).
    explicit ConvexOutline(const std::vector<std::array<double, 2>>& points) {
        std::size_t start = 0;
        for (std::size_t i = 1; i < points.size(); ++i)
            if (points[i][0] < points[start][0]) start = i;
        std::size_t at = start;
        do {
            corners.push_back(points[at]);
            std::size_t next = (at + 1) % points.size();
            for (std::size_t i = 0; i < points.size(); ++i)
                if (cross(points[at], points[next], points[i]) < 0) next = i;
            at = next;
        } while (at != start);
    }
    static double cross(const std::array<double, 2>& a, const std::array<double, 2>& b,
                        const std::array<double, 2>& c) {
        return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    }
    enum Place { Inside, Outside, Across };
    Place place(int x, int y) const {
        const std::array<double, 2> box[4] = {
            {double(x), double(y)}, {x + 1.0, double(y)}, {double(x), y + 1.0}, {x + 1.0, y + 1.0}};
        bool all_in = true;
        for (std::size_t k = 0; k < corners.size(); ++k) {
            const auto& a = corners[k];
            const auto& b = corners[(k + 1) % corners.size()];
            int in = 0;
            for (const auto& c : box)
                in += cross(a, b, c) >= 0 ? 1 : 0;
            if (in == 0) return Outside;
            all_in = all_in && in == 4;
        }
        return all_in ? Inside : Across;
    }
    double area() const {
        double a = 0.0;
        for (std::size_t k = 0; k < corners.size(); ++k)
            a += cross(corners[0], corners[k], corners[(k + 1) % corners.size()]);
        return a / 2.0;
    }
    double perimeter() const {
        double p = 0.0;
        for (std::size_t k = 0; k < corners.size(); ++k) {
            const auto& a = corners[k];
            const auto& b = corners[(k + 1) % corners.size()];
            p += std::hypot(b[0] - a[0], b[1] - a[1]);
        }
        return p;
    }
};

// Triangles lit by the ambient light alone (no normals): every face shows
// one colour, so whatever lies wholly inside a surface has a single colour.
TriangleSoup flat_soup(std::vector<std::array<double, 2>> xy,
                       std::vector<std::array<std::uint32_t, 3>> triangles,
                       std::vector<double> depth, float alpha) {
    TriangleSoup s;
    for (const auto& p : xy)
        s.xy.insert(s.xy.end(), {static_cast<float>(p[0]), static_cast<float>(p[1])});
    s.normal.assign(3 * xy.size(), 0.0f);
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        s.triangles.insert(s.triangles.end(), triangles[t].begin(), triangles[t].end());
        s.depth.push_back(depth[t]);
        s.style.push_back(0);
    }
    s.styles = {{QColor(255, 0, 255), alpha}};
    return s;
}

// An octahedron turned so that six corners show, seen from the side of +z
// without perspective: a closed mesh whose outline is made of folds (the
// edges between the faces turned toward the eye and those turned away).
TriangleSoup octahedron(double cx, double cy, double size, float alpha,
                        std::vector<std::array<double, 2>>& outline_points) {
    const double yaw = 0.45, pitch = 0.6;
    std::vector<std::array<double, 3>> p = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                            {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    std::vector<std::array<double, 2>> xy;
    std::vector<double> z;
    for (auto& v : p) {
        const double x1 = v[0] * std::cos(yaw) + v[2] * std::sin(yaw);
        const double z1 = -v[0] * std::sin(yaw) + v[2] * std::cos(yaw);
        const double y2 = v[1] * std::cos(pitch) - z1 * std::sin(pitch);
        const double z2 = v[1] * std::sin(pitch) + z1 * std::cos(pitch);
        xy.push_back({cx + size * x1, cy - size * y2});
        z.push_back(z2);
    }
    outline_points = xy;
    std::vector<std::array<std::uint32_t, 3>> faces;
    std::vector<double> depth;
    for (std::uint32_t a : {0u, 1u})
        for (std::uint32_t b : {2u, 3u})
            for (std::uint32_t c : {4u, 5u}) {
                faces.push_back({a, b, c});
                depth.push_back(10.0 - (z[a] + z[b] + z[c]) / 3.0); // larger is farther
            }
    return flat_soup(xy, faces, depth, alpha);
}

// The outline of a surface is anti-aliased against what lies behind it: a
// pixel the outline crosses shows the surface in proportion to how much of
// the pixel it covers, so the rim has shades between the surface and the
// background, and the surface neither grows nor shrinks. Everything else is
// as it always was: a pixel wholly inside shows the surface's one colour
// exactly, with no seam along the edges the triangles of one mesh share
// (where a partial coverage drawn twice or missed would show as a line in
// a translucent surface), and one wholly outside is untouched. For a lone
// triangle, a two-triangle quad and a closed octahedron (seen through: two
// layers inside, its outline the folds between them).
TEST(Rasterizer, OutlinesAreAntiAliasedAndInsidesUntouched) {
    struct Case {
        const char* name;
        TriangleSoup soup;
        std::vector<std::array<double, 2>> outline;
        bool one_layer; // coverage shows linearly in the colour
    };
    std::vector<Case> cases;
    {
        const std::vector<std::array<double, 2>> xy = {{6.3, 5.2}, {41.7, 11.4}, {14.2, 42.6}};
        cases.push_back({"triangle", flat_soup(xy, {{0, 1, 2}}, {1.0}, 1.0f), xy, true});
    }
    {
        const std::vector<std::array<double, 2>> xy = {
            {5.2, 6.1}, {42.3, 4.7}, {40.8, 41.9}, {7.4, 43.3}};
        cases.push_back(
            {"quad", flat_soup(xy, {{0, 1, 2}, {0, 2, 3}}, {1.0, 1.0}, 0.5f), xy, true});
    }
    {
        std::vector<std::array<double, 2>> points;
        TriangleSoup soup = octahedron(24.3, 23.8, 19.0, 0.5f, points);
        cases.push_back({"octahedron", soup, points, false});
    }
    {
        // Seen from its pole, the rings next to the rim are slivers a
        // fifth of a pixel wide: the half pixel inside the rim is covered by
        // triangles farther up the mesh.
        const int rings = 12, segments = 48;
        std::vector<std::array<double, 2>> xy = {{24.3, 23.8}}, rim;
        std::vector<std::array<std::uint32_t, 3>> faces;
        for (int i = 1; i <= rings; ++i) {
            const double r = 20.0 * std::sin(std::numbers::pi / 2 * i / rings);
            for (int j = 0; j < segments; ++j) {
                const double a = 2 * std::numbers::pi * (j + 0.5 * i) / segments;
                xy.push_back({24.3 + r * std::cos(a), 23.8 + r * std::sin(a)});
                if (i == rings) rim.push_back(xy.back());
            }
        }
        auto at = [&](int i, int j) {
            return i == 0 ? 0u
                          : static_cast<std::uint32_t>(1 + (i - 1) * segments + (j % segments));
        };
        for (int j = 0; j < segments; ++j)
            faces.push_back({at(0, 0), at(1, j), at(1, j + 1)});
        for (int i = 1; i < rings; ++i)
            for (int j = 0; j < segments; ++j) {
                faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
                faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
            }
        cases.push_back({"hemisphere",
                         flat_soup(xy, faces, std::vector<double>(faces.size(), 1.0), 1.0f), rim,
                         true});
    }
    const QColor background(40, 160, 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConvexOutline outline(c.outline);
        QImage img = blank(48, 48, background);
        plot::rasterize(img, {}, c.soup);
        const QRgb fill = img.pixel(24, 24);
        ASSERT_NE(fill, background.rgb());
        int rim = 0, shaded = 0;
        double covered = 0.0;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 48; ++x) {
                const QRgb p = img.pixel(x, y);
                // The share of the surface in the pixel, from the red
                // channel, which the surface raises.
                covered += (qRed(p) - background.red()) / double(qRed(fill) - background.red());
                switch (outline.place(x, y)) {
                case ConvexOutline::Inside:
                    ASSERT_EQ(p, fill) << x << ',' << y;
                    break;
                case ConvexOutline::Outside:
                    ASSERT_EQ(p, background.rgb()) << x << ',' << y;
                    break;
                case ConvexOutline::Across:
                    ++rim;
                    shaded += p != fill && p != background.rgb() ? 1 : 0;
                    break;
                }
            }
        }
        EXPECT_GT(shaded, rim / 2) << "of " << rim << " pixels on the rim";
        if (c.one_layer) {
            EXPECT_NEAR(covered, outline.area(), 0.02 * outline.perimeter());
        }
    }
}

// Two translucent triangles sharing a diagonal that runs through pixel
// centres: every pixel of the square is blended exactly once, so the diagonal
// shows neither a bright nor a dark seam.
TEST(Rasterizer, SharedEdgesBlendOnce) {
    TriangleSoup soup;
    soup.styles = {{QColor(0, 255, 255), 0.5f}};
    soup.xy = {0.2f, 0.2f, 31.8f, 0.2f, 31.8f, 31.8f, 0.2f, 31.8f};
    soup.normal.assign(12, 0.0f);
    for (int i = 0; i < 4; ++i)
        std::copy(kTowardLight.begin(), kTowardLight.end(), &soup.normal[3 * i]);
    soup.triangles = {0, 1, 2, 0, 2, 3};
    soup.depth = {1.0, 1.0};
    soup.style = {0, 0};
    QImage img = blank(32, 32, Qt::black);
    plot::rasterize(img, {}, soup);
    const QRgb inside = img.pixel(16, 16);
    EXPECT_NE(inside, qRgb(0, 0, 0));
    for (int y = 4; y < 28; ++y)
        for (int x = 4; x < 28; ++x)
            ASSERT_EQ(img.pixel(x, y), inside) << x << "," << y;
}

} // namespace
