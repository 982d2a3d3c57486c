#include "orbitals/sample_table.h"
#include "plot/axes2d.h"
#include "plot/axes3d.h"
#include "plot/colour_key.h"
#include "plot/figure.h"
#include "views/phase_view.h"
#include "views/views.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <stdexcept>
#include <tuple>
#include <vector>

using namespace views;

namespace {

constexpr double pi = std::numbers::pi;
constexpr double dpi = 100.0;

// The two tables of a complex state psi(x, y, z) on a grid of 2R + 1 points
// a side, scaled as the sampler scales them: the largest |psi| is 100.
struct ComplexTables {
    orbitals::SampleTable re, im;
};
using State = std::function<std::complex<double>(double, double, double)>;
ComplexTables sample(const State& psi, std::int64_t R, double div) {
    ComplexTables t{orbitals::SampleTable(R, div), orbitals::SampleTable(R, div)};
    const std::size_t n = t.re.n();
    std::vector<std::complex<double>> v(t.re.size());
    double largest = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t k = 0; k < n; ++k) {
                const auto& c = t.re;
                const auto z = psi(c.coordinate(i), c.coordinate(j), c.coordinate(k));
                v[c.index(i, j, k)] = z;
                largest = std::max(largest, std::abs(z));
            }
    auto re = t.re.values();
    auto im = t.im.values();
    for (std::size_t m = 0; m < v.size(); ++m) {
        re[m] = 100.0 * v[m].real() / largest;
        im[m] = 100.0 * v[m].imag() / largest;
    }
    return t;
}

// 2p with m = +1, -1 and 3d with m = +2, up to constants: (x +- i y)^|m| e^{-r/2}.
std::complex<double> p_plus(double x, double y, double z) {
    return std::complex<double>(x, y) * std::exp(-std::sqrt(x * x + y * y + z * z) / 2);
}
std::complex<double> p_minus(double x, double y, double z) {
    return std::complex<double>(x, -y) * std::exp(-std::sqrt(x * x + y * y + z * z) / 2);
}
std::complex<double> d_plus2(double x, double y, double z) {
    const std::complex<double> w(x, y);
    return w * w * std::exp(-std::sqrt(x * x + y * y + z * z) / 3);
}

QImage render(const plot::Figure& fig) {
    QImage img(fig.pixel_size(dpi), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    fig.render(p, dpi);
    return img;
}

// The phase whose wheel colour is nearest the hue of `c` (brightness divided
// out), to a degree.
double phase_of_colour(QRgb c) {
    const double sum = qRed(c) + qGreen(c) + qBlue(c);
    double best = 0.0, best_d = 1e300;
    for (int deg = -180; deg < 180; ++deg) {
        const QRgb w = phase_colour(deg * pi / 180);
        const double ws = qRed(w) + qGreen(w) + qBlue(w);
        const double d = std::pow(qRed(c) / sum - qRed(w) / ws, 2) +
                         std::pow(qGreen(c) / sum - qGreen(w) / ws, 2) +
                         std::pow(qBlue(c) / sum - qBlue(w) / ws, 2);
        if (d < best_d) best_d = d, best = deg * pi / 180;
    }
    return best;
}

double wrapped(double a) {
    return std::remainder(a, 2 * pi);
}

} // namespace

// The wheel at the quarter turns, worked out by hand from its three cosines,
// and its continuity: across +-pi and everywhere in steps of a degree no
// channel jumps.
TEST(PhaseColour, QuarterTurnsAndContinuity) {
    struct Case {
        double phase;
        QRgb want;
    };
    const Case cases[] = {
        {0.0, qRgb(255, 64, 64)},      // red
        {pi / 2, qRgb(128, 238, 17)},  // yellow-green
        {pi, qRgb(0, 191, 191)},       // cyan
        {-pi, qRgb(0, 191, 191)},      // the same phase
        {-pi / 2, qRgb(128, 17, 238)}, // violet
        {2 * pi, qRgb(255, 64, 64)},   // a whole turn on
        {std::nan(""), qRgb(255, 64, 64)},
    };
    for (const Case& c : cases) {
        const QRgb got = phase_colour(c.phase);
        EXPECT_EQ(qRed(got), qRed(c.want)) << c.phase;
        EXPECT_EQ(qGreen(got), qGreen(c.want)) << c.phase;
        EXPECT_EQ(qBlue(got), qBlue(c.want)) << c.phase;
    }
    for (int deg = -360; deg <= 360; ++deg) {
        const QRgb a = phase_colour(deg * pi / 180), b = phase_colour((deg + 1) * pi / 180);
        EXPECT_LE(std::abs(qRed(a) - qRed(b)), 3) << deg;
        EXPECT_LE(std::abs(qGreen(a) - qGreen(b)), 3) << deg;
        EXPECT_LE(std::abs(qBlue(a) - qBlue(b)), 3) << deg;
    }
    const QRgb below = phase_colour(pi - 1e-9), above = phase_colour(-pi + 1e-9);
    EXPECT_EQ(below, above);
}

TEST(PhaseColour, BinsCoverTheTurnInOrder) {
    struct Case {
        double phase;
        int bin;
    };
    const Case cases[] = {{-pi, 0},
                          {-pi + 2 * pi / 64 - 1e-12, 0},
                          {-pi + 2 * pi / 64, 1},
                          {-1e-12, 31},
                          {0.0, 32},
                          {pi - 1e-12, 63},
                          {pi, 63},
                          {3 * pi / 2, 16}};
    for (const Case& c : cases)
        EXPECT_EQ(phase_bin(c.phase), c.bin) << c.phase;
    for (int k = 0; k < phase_bins; ++k)
        EXPECT_EQ(phase_bin(phase_bin_centre(k)), k);
}

// Each set holds exactly the samples with |psi| >= isovalue whose phase is in
// its bin, in table order. For these states the phase of a point is known in
// closed form (m phi, with phi the azimuth of the point), so the bin is
// checked against the point's place, not against the table's values.
TEST(PhaseDots, EachSampleAtLeastTheIsovalueInTheBinOfItsPhase) {
    struct Case {
        const char* name;
        State psi;
        int m;
        double isovalue;
    };
    const Case cases[] = {
        {"2p+1", p_plus, 1, 2.0}, {"2p-1", p_minus, -1, 10.0}, {"3d+2", d_plus2, 2, 30.0}};
    for (const Case& c : cases) {
        const ComplexTables t = sample(c.psi, 10, 0.8);
        std::size_t expected = 0;
        for (std::size_t m = 0; m < t.re.size(); ++m)
            expected += std::hypot(t.re.values()[m], t.im.values()[m]) >= c.isovalue;
        const auto sets = select_phase_dots(t.re, t.im, c.isovalue);
        ASSERT_EQ(sets.size(), static_cast<std::size_t>(phase_bins)) << c.name;
        std::size_t got = 0;
        for (int k = 0; k < phase_bins; ++k) {
            const auto& s = sets[k];
            ASSERT_EQ(s.size() % 3, 0u);
            got += s.size() / 3;
            for (std::size_t d = 0; d < s.size(); d += 3) {
                const double phase = c.m * std::atan2(s[d + 1], s[d]);
                const double lo = -pi + 2 * pi * k / phase_bins;
                // The point's phase lies in the bin, a turn either way.
                const double into = wrapped(phase - lo - pi / phase_bins);
                EXPECT_LE(std::abs(into), pi / phase_bins + 1e-6)
                    << c.name << " bin " << k << " at " << s[d] << "," << s[d + 1];
                if (d > 0) { // table order: x slowest, then y, then z
                    EXPECT_TRUE(std::tie(s[d - 3], s[d - 2], s[d - 1]) <
                                std::tie(s[d], s[d + 1], s[d + 2]))
                        << c.name;
                }
                const auto z = c.psi(s[d], s[d + 1], s[d + 2]);
                EXPECT_GT(std::abs(z), 0.0);
            }
        }
        EXPECT_EQ(got, expected) << c.name;
    }
    orbitals::SampleTable other(9, 0.8);
    const ComplexTables t = sample(p_plus, 10, 0.8);
    EXPECT_THROW(select_phase_dots(t.re, other, 2.0), std::invalid_argument);
}

TEST(PhaseDots, FigureHasASetPerUsedBinAndTheKey) {
    const ComplexTables t = sample(p_plus, 8, 1.0);
    ViewParams params;
    params.drange = 8;
    params.orbital_type = "2p+1";
    const auto fig = make_phase_dot_figure(t.re, t.im, 5.0, params);
    const QImage img = render(*fig);
    // Colours of all four quarter turns appear among the dots.
    int found = 0;
    for (double phase : {0.0, pi / 2, pi, -pi / 2}) {
        const QRgb want = phase_colour(phase_bin_centre(phase_bin(phase)));
        bool seen = false;
        for (int y = 0; y < img.height() && !seen; ++y)
            for (int x = 0; x < img.width() && !seen; ++x) {
                const QRgb c = img.pixel(x, y);
                seen = std::abs(qRed(c) - qRed(want)) < 20 &&
                       std::abs(qGreen(c) - qGreen(want)) < 20 &&
                       std::abs(qBlue(c) - qBlue(want)) < 20;
            }
        found += seen;
    }
    EXPECT_EQ(found, 4);
}

// In the xy plane the hue of a state e^{i m phi} turns m times around the
// origin, in the sense of m; where |psi| is below the isovalue (far out, and
// at the origin itself) the picture is black.
TEST(PhasePlane, HueTurnsWithThePhaseAndIsBlackWherePsiVanishes) {
    struct Case {
        const char* name;
        State psi;
        int m;
        double r;     // radius of the circle looked at, Bohr radii
        bool far_out; // |psi| at (11.5, 11.5) below 1 percent of its largest
    };
    const Case cases[] = {{"2p+1", p_plus, 1, 2.5, true},
                          {"2p-1", p_minus, -1, 2.5, true},
                          {"3d+2", d_plus2, 2, 4.0, false}};
    for (const Case& c : cases) {
        const ComplexTables t = sample(c.psi, 24, 0.5);
        ViewParams params;
        params.drange = 12;
        params.isovalue = 2;
        params.grid_flag = 0; // no lines over the pixels looked at
        params.axis_flag = 0;
        params.orbital_type = c.name;
        const auto fig = make_phase_plane_figure(t.re, t.im, Plane::xy, 0.0, params);
        const QImage img = render(*fig);
        const auto* ax = dynamic_cast<const plot::Axes2D*>(fig->axes());
        const QRectF box = ax->box(fig->placed_axes_rect(dpi));
        const auto pixel = [&](double x, double y) {
            return img.pixel(static_cast<int>(box.left() + (x + 12) / 24 * box.width()),
                             static_cast<int>(box.bottom() - (y + 12) / 24 * box.height()));
        };
        double turned = 0.0, last = 0.0;
        for (int s = 0; s <= 72; ++s) {
            const double a = 2 * pi * s / 72;
            const double phase = phase_of_colour(pixel(c.r * std::cos(a), c.r * std::sin(a)));
            EXPECT_LE(std::abs(wrapped(phase - c.m * a)), 12 * pi / 180)
                << c.name << " at " << s * 5 << " degrees";
            if (s > 0) turned += wrapped(phase - last);
            last = phase;
        }
        EXPECT_NEAR(turned / (2 * pi), c.m, 0.01) << c.name;
        if (c.far_out) {
            EXPECT_EQ(pixel(11.5, 11.5) & 0xffffff, 0u) << c.name;
        }
        // The cell at the origin, where psi = 0, before resampling.
        const auto colours = phase_plane_colours(t.re, t.im, Plane::xy, 0.0, 2.0);
        EXPECT_EQ(colours[24 * 49 + 24] & 0xffffff, 0u) << c.name;
    }
}

// The surface of |psi| in the colour of the phase at each point: seen
// from above (along rays of one azimuth each) a state e^{i m phi} turns m
// times around the axis; i times 2p_z, seen from the side, is a quarter
// turn forward above and back below; a real state times -1 is cyan all
// over. The key is drawn beside the box.
TEST(PhaseSurface, HueIsThePhaseOfPsiOnTheSurface) {
    struct Look {
        plot::Axes3D::Point at;
        double phase;
    };
    struct Case {
        const char* name;
        State psi;
        double elevation;
        std::vector<Look> looks;
    };
    std::vector<Case> cases;
    for (const int m : {1, -1, 2}) {
        Case c{m == 1    ? "2p+1"
               : m == -1 ? "2p-1"
                         : "3d+2",
               m == 1    ? State(p_plus)
               : m == -1 ? State(p_minus)
                         : State(d_plus2),
               90.0,
               {}};
        for (int s = 0; s < 36; ++s) {
            const double a = 2 * pi * s / 36, r = m == 2 ? 5.0 : 3.0;
            c.looks.push_back({{r * std::cos(a), r * std::sin(a), 0.0}, m * a});
        }
        cases.push_back(c);
    }
    cases.push_back({"i 2p_z",
                     [](double x, double y, double z) {
                         return std::complex<double>(0, z * std::exp(-std::hypot(x, y, z) / 2));
                     },
                     0.0,
                     {{{0, 0, 3}, pi / 2}, {{0, 0, -3}, -pi / 2}, {{1, 1, 2}, pi / 2}}});
    cases.push_back({"-1s",
                     [](double x, double y, double z) {
                         return std::complex<double>(-std::exp(-std::hypot(x, y, z)), 0);
                     },
                     30.0,
                     {{{0, 0, 0}, pi}, {{0.5, 0, 0.3}, pi}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ComplexTables t = sample(c.psi, 24, 0.5);
        ViewParams params;
        params.drange = 12;
        params.isovalue = 10;
        params.grid_flag = 0;
        params.axis_flag = 0;
        params.title = false;
        params.camera = plot::Camera{c.elevation, -60.0, 1.0};
        const auto fig = make_phase_surface_figure(t.re, t.im, 100.0, params);
        const QImage img = render(*fig);
        const auto* ax = dynamic_cast<const plot::Axes3D*>(fig->axes());
        ASSERT_NE(ax, nullptr);
        const QRectF rect = fig->placed_axes_rect(dpi);
        for (const Look& l : c.looks) {
            const QPointF at = ax->project(l.at, rect).value();
            const QRgb p = img.pixel(static_cast<int>(at.x()), static_cast<int>(at.y()));
            ASSERT_GT(qRed(p) + qGreen(p) + qBlue(p), 100)
                << "no surface at " << l.at[0] << "," << l.at[1] << "," << l.at[2];
            EXPECT_LE(std::abs(wrapped(phase_of_colour(p) - l.phase)), 8 * pi / 180)
                << l.at[0] << "," << l.at[1] << "," << l.at[2];
        }
        // The key's bar: a quarter turn forward at three quarters of its height.
        const plot::KeyLayout key = plot::colour_key_layout(phase_key(), rect, dpi);
        const QRgb bar = img.pixel(static_cast<int>(key.bar.center().x()),
                                   static_cast<int>(key.bar.bottom() - 0.75 * key.bar.height()));
        EXPECT_LE(std::abs(wrapped(phase_of_colour(bar) - pi / 2)), 8 * pi / 180);
    }
    // Nothing to draw where |psi| never reaches the level: the box and key.
    const ComplexTables t = sample(p_plus, 4, 1.0);
    ViewParams params;
    params.isovalue = 150;
    EXPECT_NO_THROW(render(*make_phase_surface_figure(t.re, t.im, 30.0, params)));
}

// The density of 2p+1 is |x + i y|^2 e^{-r}: the same at every azimuth, and
// the same whether its complex tables are given or, for a real state of that
// density, the one table of |psi|.
TEST(DensityPlane, FollowsPsiSquaredThroughTheMap) {
    const ComplexTables t = sample(p_plus, 24, 0.5);
    ViewParams params;
    params.drange = 12;
    params.grid_flag = 0; // no lines over the pixels looked at
    params.axis_flag = 0;
    params.orbital_type = "2p+1";
    const auto fig = make_density_plane_figure(t.re, &t.im, Plane::xy, 0.0, params);
    const QImage img = render(*fig);
    const auto* ax = dynamic_cast<const plot::Axes2D*>(fig->axes());
    const QRectF box = ax->box(fig->placed_axes_rect(dpi));
    const auto pixel = [&](double x, double y) {
        return img.pixel(static_cast<int>(box.left() + (x + 12) / 24 * box.width()),
                         static_cast<int>(box.bottom() - (y + 12) / 24 * box.height()));
    };
    // The largest density at r = 2 is the map's top.
    const QRgb top = pixel(2.0, 0.0);
    EXPECT_NEAR(qRed(top), 0xfd, 12);
    EXPECT_NEAR(qGreen(top), 0xe7, 12);
    for (double a = 0; a < 2 * pi; a += pi / 7) {
        const QRgb c = pixel(3.0 * std::cos(a), 3.0 * std::sin(a));
        const QRgb c0 = pixel(3.0, 0.0);
        EXPECT_NEAR(qGreen(c), qGreen(c0), 16) << a;
        EXPECT_NEAR(qBlue(c), qBlue(c0), 16) << a;
    }
    // |psi| as a real table: the same picture.
    orbitals::SampleTable size(24, 0.5);
    auto v = size.values();
    for (std::size_t m = 0; m < v.size(); ++m)
        v[m] = std::hypot(t.re.values()[m], t.im.values()[m]);
    EXPECT_EQ(render(*make_density_plane_figure(size, nullptr, Plane::xy, 0.0, params)), img);
}

// The map darkest at 0 and lightest at 1, its CIELAB lightness rising
// all the way (a sequential map must not dip), from the control points.
TEST(DensityPlane, MapLightnessRisesFromEndToEnd) {
    const auto lightness = [](QRgb c) {
        const auto lin = [](int v) {
            const double s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        const double y = 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
        return y > 216.0 / 24389 ? 116 * std::cbrt(y) - 16 : y * 24389.0 / 27;
    };
    EXPECT_EQ(density_colour(0.0) & 0xffffff, 0x440154u);
    EXPECT_EQ(density_colour(1.0) & 0xffffff, 0xfde725u);
    EXPECT_EQ(density_colour(-3.0), density_colour(0.0));
    EXPECT_EQ(density_colour(7.0), density_colour(1.0));
    double last = -1.0;
    for (int k = 0; k <= 64; ++k) {
        const double l = lightness(density_colour(k / 64.0));
        EXPECT_GT(l, last) << k;
        last = l;
    }
}

// Each key lies inside the picture, overlaps none of the picture's texts, and
// keeps off the axes box, with and without grid, axes and title.
TEST(ColourKeys, InsideThePictureClearOfEveryText) {
    const ComplexTables t = sample(p_plus, 8, 1.0);
    for (const int grid : {0, 1})
        for (const int axis : {0, 1})
            for (const bool title : {false, true}) {
                ViewParams params;
                params.drange = 8;
                params.grid_flag = grid;
                params.axis_flag = axis;
                params.title = title;
                params.orbital_type = "2p+1 (complex)";
                const std::string where = "grid " + std::to_string(grid) + " axis " +
                                          std::to_string(axis) + " title " + std::to_string(title);
                for (const bool density : {false, true}) {
                    const auto fig =
                        density ? make_density_plane_figure(t.re, &t.im, Plane::xz, 0.0, params)
                                : make_phase_plane_figure(t.re, t.im, Plane::xz, 0.0, params);
                    const QRectF whole(QPointF(0, 0), QSizeF(fig->pixel_size(dpi)));
                    const auto* ax = dynamic_cast<const plot::Axes2D*>(fig->axes());
                    const QRectF rect = fig->placed_axes_rect(dpi);
                    const plot::ColourKey key = density ? density_key() : phase_key();
                    const plot::KeyLayout at = plot::colour_key_layout(key, ax->box(rect), dpi);
                    EXPECT_TRUE(whole.contains(at.bounds)) << where;
                    EXPECT_FALSE(at.bounds.intersects(ax->box(rect))) << where;
                    std::vector<QRectF> keys = at.labels;
                    keys.push_back(at.caption);
                    keys.push_back(at.bar);
                    int of_key = 0;
                    for (const auto& tb : ax->text_boxes(rect, dpi)) {
                        if (std::find(keys.begin(), keys.end(), tb.box) != keys.end()) {
                            ++of_key;
                            continue;
                        }
                        for (const QRectF& k : keys)
                            EXPECT_FALSE(k.intersects(tb.box))
                                << where << " key over " << tb.text.toStdString();
                    }
                    EXPECT_EQ(of_key, static_cast<int>(key.labels.size()) + 1) << where;
                }
                const auto fig = make_phase_dot_figure(t.re, t.im, 5.0, params);
                const QRectF whole(QPointF(0, 0), QSizeF(fig->pixel_size(dpi)));
                const auto* ax = dynamic_cast<const plot::Axes3D*>(fig->axes());
                const QRectF rect = fig->placed_axes_rect(dpi);
                const plot::KeyLayout at = plot::colour_key_layout(phase_key(), rect, dpi);
                EXPECT_TRUE(whole.contains(at.bounds)) << where;
                for (const auto& tb : ax->text_boxes(rect, dpi))
                    EXPECT_FALSE(at.bounds.intersects(tb.box)) << where << " dots";
            }
}
