#include "orbitals/sample_table.h"
#include "plot/axes2d.h"
#include "plot/figure.h"
#include "views/views.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace views;

namespace {

constexpr double dpi = 100.0;

QImage render(const plot::Figure& fig) {
    QImage img(fig.pixel_size(dpi), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    fig.render(p, dpi);
    return img;
}

// Pixel of data point (x, y) in a rendered plane picture with limits +-d.
QPoint pixel_of(const plot::Figure& fig, double x, double y, double d) {
    const auto* ax = dynamic_cast<const plot::Axes2D*>(fig.axes());
    const QRectF box = ax->box(fig.axes_rect(QSizeF(fig.pixel_size(dpi))));
    return QPoint(static_cast<int>(box.left() + (x + d) / (2 * d) * box.width()),
                  static_cast<int>(box.bottom() - (y + d) / (2 * d) * box.height()));
}

bool has_colour(const QImage& img, QRgb c, QRect where = {}) {
    if (where.isNull()) where = img.rect();
    for (int y = where.top(); y <= where.bottom(); ++y)
        for (int x = where.left(); x <= where.right(); ++x)
            if ((img.pixel(x, y) & 0xffffff) == (c & 0xffffff)) return true;
    return false;
}

orbitals::SampleTable sampled(int no, double max_r, std::int64_t R) {
    orbitals::SampleTable t;
    orbitals::sample(t, no, max_r, R);
    return t;
}

views::ViewParams params(double drange, int grid = 0, int axis = 1) {
    views::ViewParams c;
    c.drange = drange;
    c.isovalue = 2.0;
    c.grid_flag = grid;
    c.axis_flag = axis;
    c.orbital_type = QStringLiteral("2p_x");
    return c;
}

} // namespace

TEST(PlaneView, PixelsTakeTheColourOfTheirSampleBinAndHiddenValuesAreBlack) {
    const auto table = sampled(3, 25.0, 50); // 2p_x, grid step 0.5
    const auto scale = make_colour_scale();
    const auto fig = make_plane_figure(table, Plane::xy, 0.0, params(25.0, 0, 0), scale);
    const QImage img = render(*fig);
    const auto s = plane_section(table, Plane::xy, 0.0, 2.0);
    // Samples near the lobe's peak (x = 2, y = 0 and its mirror) and one far
    // out whose size is below the isovalue.
    for (double x : {2.0, -2.0, 3.0}) {
        const std::size_t col = static_cast<std::size_t>((x + 25.0) / 0.5);
        const double v = s.image[50 * s.xs.size() + col];
        ASSERT_GE(std::abs(v), 2.0);
        EXPECT_EQ(img.pixel(pixel_of(*fig, x, 0.0, 25.0)) & 0xffffff, scale.colour_of(v) & 0xffffff)
            << x;
    }
    EXPECT_EQ(img.pixel(pixel_of(*fig, 20.0, 10.0, 25.0)) & 0xffffff, 0u);
}

TEST(PlaneView, SectionPicksTheFixedCoordinateOfEachPlaneAndLeavesTheTableAlone) {
    const auto table = sampled(5, 10.0, 4); // 2p_z: zero on z = 0, not on x = 0 or y = 0
    const std::vector<double> before(table.values().begin(), table.values().end());
    const auto any_nonzero = [](const Section& s) {
        for (double v : s.image)
            if (v != 0.0) return true;
        return false;
    };
    EXPECT_FALSE(any_nonzero(plane_section(table, Plane::xy, 0.0, 1.0)));
    EXPECT_TRUE(any_nonzero(plane_section(table, Plane::yz, 0.0, 1.0)));
    EXPECT_TRUE(any_nonzero(plane_section(table, Plane::xz, 0.0, 1.0)));
    // Off the middle plane, z = 2.5 is a grid plane of the xy view.
    const auto s = plane_section(table, Plane::xy, table.coordinate(5), 1.0);
    EXPECT_TRUE(any_nonzero(s));
    EXPECT_EQ(s.xs.size(), 9u);
    EXPECT_EQ(s.ys.size(), 9u);
    make_plane_figure(table, Plane::yz, 0.0, params(10.0), make_colour_scale());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), table.values().begin()));
}

TEST(PlaneView, ImageRowsGoUpAndCellsReachHalfAStepBeyondTheOuterSamples) {
    // Resolution 1: a 3 x 3 image from -1.5 to 1.5 grid steps. One bright
    // sample at the top-left (x = -1, y = +1) of the z = 0 plane.
    orbitals::SampleTable t(1, 1.0);
    t.values()[t.index(0, 2, 1)] = 50.0;
    const auto scale = make_colour_scale();
    const auto fig = make_plane_figure(t, Plane::xy, 0.0, params(1.5, 0, 0), scale);
    const QImage img = render(*fig);
    const QRgb bright = scale.colour_of(50.0) & 0xffffff;
    EXPECT_EQ(img.pixel(pixel_of(*fig, -1.0, 1.0, 1.5)) & 0xffffff, bright);
    EXPECT_EQ(img.pixel(pixel_of(*fig, -1.0, -1.0, 1.5)) & 0xffffff, 0u);
    // Well inside the outer half cell, beyond the outer sample.
    EXPECT_NE(img.pixel(pixel_of(*fig, -1.2, 1.2, 1.5)) & 0xffffff, 0u);
}

TEST(PlaneView, GridAndAxisChoices) {
    const auto table = sampled(3, 25.0, 10);
    const auto scale = make_colour_scale();
    const QRgb grey = qRgb(0x99, 0x99, 0x99), yellow = qRgb(0xcc, 0xcc, 0x00);
    struct Case {
        int grid, axis;
        bool grey_shown, yellow_shown;
    };
    for (const Case c : {Case{0, 0, false, false}, Case{1, 0, true, false}, Case{0, 1, false, true},
                         Case{1, 1, true, true}}) {
        const auto fig =
            make_plane_figure(table, Plane::xz, 0.0, params(25.0, c.grid, c.axis), scale);
        const QImage img = render(*fig);
        EXPECT_EQ(has_colour(img, grey), c.grey_shown) << c.grid << c.axis;
        EXPECT_EQ(has_colour(img, yellow), c.yellow_shown) << c.grid << c.axis;
    }
}

TEST(PlaneView, TitleAboveTheAxes) {
    const auto table = sampled(3, 25.0, 10);
    const auto fig = make_plane_figure(table, Plane::xy, 0.0, params(25.0), make_colour_scale());
    const QImage img = render(*fig);
    const QRect above(0, 0, img.width(), pixel_of(*fig, 0, 25.0, 25.0).y() - 2);
    EXPECT_TRUE(has_colour(img, qRgb(255, 255, 255), above));
}

TEST(PlaneView, TitleTexts) {
    struct Case {
        Plane plane;
        double rev;
        const char* text;
    };
    const Case cases[] = {
        {Plane::xy, 0.0, "2p_x : (z=0.00)"},   {Plane::yz, 1.0, "2p_x : (x=1.00)"},
        {Plane::xz, -2.5, "2p_x : (y=-2.50)"}, {Plane::xy, 0.125, "2p_x : (z=0.12)"},
        {Plane::xy, 0.375, "2p_x : (z=0.38)"}, {Plane::xy, -0.004, "2p_x : (z=-0.00)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plane_title(QStringLiteral("2p_x"), c.plane, c.rev).toStdString(), c.text);
}

// A data range of 1e-320 (the condition window takes any positive range) is
// drawn like any other: the title, the frame and the sampled values. Pixels
// per Bohr radius overflow there, which left the picture all black.
TEST(PlaneView, ATinyDataRangeIsDrawnLikeAnyOther) {
    for (const double range : {1e-320, 1e-300}) {
        orbitals::SampleTable table;
        orbitals::sample(table, 1, range, 4);
        const auto fig = views::make_plane_figure(table, views::Plane::xy, 0.0, params(range, 1, 1),
                                                  views::make_colour_scale());
        const QImage img = render(*fig);
        const QRgb magenta = qRgb(255, 0, 255);
        EXPECT_TRUE(has_colour(img, magenta)) << range; // 1s is 100 percent near the nucleus
        // The title: white in the top tenth of the picture.
        EXPECT_TRUE(
            has_colour(img, qRgb(255, 255, 255), QRect(0, 0, img.width(), img.height() / 10)))
            << range;
    }
}

// Wide tick labels (ranges below 1, tiny ranges) push the vertical axis
// letter out to the left; it, and every other text, stays inside the
// picture: drawn into a larger black image, the figure leaves nothing
// beyond its own pixels. On screen (100 dpi) and in files (400 dpi), with
// the grid's grey labels and letters and the yellow axis letters.
TEST(PlaneView, EveryTextStaysInsideThePicture) {
    const auto scale = make_colour_scale();
    for (const double range : {30.0, 1.0, 0.75, 0.1, 1e-5, 1e-300}) {
        orbitals::SampleTable table;
        orbitals::sample(table, 14, range, 4); // 3d_z2: both signs
        for (const Plane plane : {Plane::xy, Plane::yz, Plane::xz}) {
            const auto fig = make_plane_figure(table, plane, 0.0, params(range, 1, 1), scale);
            for (const double dots : {100.0, 400.0}) {
                const QSize px = fig->pixel_size(dots);
                const int margin = static_cast<int>(dots / 2);
                QImage img(px + QSize(2 * margin, 2 * margin), QImage::Format_RGB32);
                img.fill(Qt::black);
                {
                    QPainter p(&img);
                    p.translate(margin, margin);
                    fig->render(p, dots);
                }
                const QRect inside(QPoint(margin, margin), px);
                int outside = 0;
                for (int y = 0; y < img.height(); ++y) {
                    const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
                    for (int x = 0; x < img.width(); ++x) {
                        if (inside.contains(x, y)) x = inside.right() + 1;
                        if (x < img.width()) outside += (row[x] & 0xffffff) != 0;
                    }
                }
                EXPECT_EQ(outside, 0)
                    << "range " << range << " plane " << static_cast<int>(plane) << " dpi " << dots;
                // Where nothing reaches out, the picture is drawn where it always was.
                if (range == 30.0) {
                    EXPECT_EQ(fig->placed_axes_rect(dots), fig->axes_rect(QSizeF(px)));
                }
            }
        }
    }
}
