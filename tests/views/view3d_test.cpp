#include "isosurface/lobe_surfaces.h"
#include "orbitals/sample_table.h"
#include "plot/axes3d.h"
#include "plot/figure.h"
#include "views/views.h"

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <numbers>
#include <thread>

using namespace views;
using iso::make_surfaces;
using iso::Surface;
using iso::surface_values_for_two_threads;
using iso::SurfaceEnds;
using iso::Surfaces;

namespace {

orbitals::SampleTable sampled(int no, double max_r, std::int64_t R) {
    orbitals::SampleTable t;
    orbitals::sample(t, no, max_r, R);
    return t;
}

views::ViewParams params(double drange, int grid = 0, int axis = 1, const char* label = "2p_z") {
    views::ViewParams c;
    c.drange = drange;
    c.isovalue = 2.0;
    c.grid_flag = grid;
    c.axis_flag = axis;
    c.orbital_type = QString::fromUtf8(label);
    return c;
}

QImage render(const plot::Figure& fig) {
    QImage img(fig.pixel_size(100.0), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    fig.render(p, 100.0);
    return img;
}

// Counts pixels whose colour passes `pred`.
template <class P> int count(const QImage& img, P pred) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += pred(img.pixel(x, y)) ? 1 : 0;
    return n;
}

bool is(QRgb c, int r, int g, int b) {
    return qRed(c) == r && qGreen(c) == g && qBlue(c) == b;
}
bool cyanish(QRgb c) {
    return qRed(c) < qGreen(c) / 2 && qGreen(c) > 40 && qBlue(c) > 40;
}
bool magentaish(QRgb c) {
    return qGreen(c) < qRed(c) / 2 && qRed(c) > 40 && qBlue(c) > 40;
}

} // namespace

TEST(DotCloud, SetsAreSelectedInclusivelyInTableOrder) {
    orbitals::SampleTable t(1, 1.0);
    t.values()[t.index(0, 0, 0)] = 2.0;  // exactly the isovalue: positive set
    t.values()[t.index(2, 2, 2)] = -2.0; // exactly minus it: negative set
    t.values()[t.index(1, 1, 1)] = 1.99; // in between: neither
    t.values()[t.index(0, 0, 2)] = 50.0;
    const auto sets = select_dot_sets(t, 2.0);
    EXPECT_EQ(std::vector<float>(sets.plus.begin(), sets.plus.end()),
              (std::vector<float>{-1, -1, -1, -1, -1, 1}));
    EXPECT_EQ(std::vector<float>(sets.minus.begin(), sets.minus.end()),
              (std::vector<float>{1, 1, 1}));
    // 1s has no negative values.
    EXPECT_TRUE(select_dot_sets(sampled(1, 30.0, 20), 2.0).minus.empty());
}

TEST(DotCloud, PictureShowsBothSignsOnBlack) {
    const auto fig = make_dot_cloud_figure(sampled(5, 15.0, 25), 10.0, params(15.0));
    const QImage img = render(*fig);
    EXPECT_GT(count(img, magentaish), 50);
    EXPECT_GT(count(img, cyanish), 50);
    // Everything else is black, but for the yellow axis lines and white title.
    const int other = count(img, [](QRgb c) {
        return !is(c, 0, 0, 0) && !magentaish(c) && !cyanish(c) &&
               !(qRed(c) == qGreen(c) && qBlue(c) < qRed(c) / 2) && // #cccc00 and its fringes
               !(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c));    // white, grey text edges
    });
    EXPECT_LT(other, img.width() * img.height() / 200);
    const auto one_s = make_dot_cloud_figure(sampled(1, 15.0, 25), 10.0, params(15.0));
    EXPECT_EQ(count(render(*one_s), cyanish), 0);
}

TEST(Isosurface, EmptyBoxStillHasItsTitle) {
    const auto fig = make_isosurface_figure(sampled(1, 1.0, 10), 30.0, params(1.0, 1, 1, "1s"));
    const QImage img = render(*fig);
    EXPECT_GT(count(img, [](QRgb c) { return is(c, 255, 255, 255); }), 20);
    EXPECT_GT(count(img, [](QRgb c) { return is(c, 0x99, 0x99, 0x99); }), 20);
    EXPECT_EQ(count(img, magentaish), 0);
}

TEST(Isosurface, TwoPzShowsMagentaAndCyanLobes) {
    const auto fig = make_isosurface_figure(sampled(5, 20.0, 20), 100.0, params(20.0));
    const QImage img = render(*fig);
    EXPECT_GT(count(img, magentaish), 500);
    EXPECT_GT(count(img, cyanish), 500);
}

// Data ranges below what single-precision dot positions (1e-40) or the
// projection's 1 / range (1e-320) can hold are drawn like any other: both
// lobes, as dots and as surfaces, with the box's tick labels.
TEST(View3D, TinyDataRangesAreDrawnLikeAnyOther) {
    const QRgb grey = qRgb(0x99, 0x99, 0x99);
    for (const double range : {1e-40, 1e-320}) {
        SCOPED_TRACE(range);
        const auto table = sampled(5, range, 12);
        for (const auto& fig : {make_dot_cloud_figure(table, 10.0, params(range, 1)),
                                make_isosurface_figure(table, 100.0, params(range, 1))}) {
            const QImage img = render(*fig);
            EXPECT_GT(count(img, magentaish), 500);
            EXPECT_GT(count(img, cyanish), 500);
            EXPECT_GT(count(img, [&](QRgb c) { return c == grey; }), 50);
        }
    }
}

// Every range that passes the range check draws the whole box: the borders
// of the three far panes are there whatever the ticks (a range of 7 has its
// ticks at -5 and 5). A tiny range is drawn as its twin of ordinary size,
// the digits of its shortest decimal (1e-320, stored as 9.99988...e-321, as
// 1; 4.9e-324 as 5): the same pixels, ticks at the ends included, its tick
// labels and axis letters aside.
TEST(View3D, EveryRangeDrawsTheWholeBox) {
    const auto table = sampled(1, 1.0, 2); // no surfaces are drawn: opacity 0
    const auto figure = [&](double range) {
        return make_isosurface_figure(table, 0.0, params(range, 1, 0));
    };
    struct Case {
        double range, twin; // twin 0: none
    };
    for (const Case c :
         {Case{1e-320, 1.0}, Case{4.9e-324, 5.0}, Case{1e-310, 1.0}, Case{1e-300, 1.0},
          Case{1.0, 0.0}, Case{5.0, 0.0}, Case{7.0, 0.0}, Case{0.75, 0.0}, Case{30.0, 0.0}}) {
        SCOPED_TRACE(c.range);
        const auto fig = figure(c.range);
        const QImage img = render(*fig);
        const auto& ax = dynamic_cast<const plot::Axes3D&>(*fig->axes());
        const QRectF rect = fig->axes_rect(QSizeF(fig->pixel_size(100.0)));
        // The borders of the far panes, each at two places along it, away
        // from the grid lines that cross it.
        const plot::Camera cam = ax.camera();
        const double el = cam.elevation_deg * std::numbers::pi / 180.0;
        const double az = cam.azimuth_deg * std::numbers::pi / 180.0;
        const double e[3] = {std::cos(el) * std::cos(az), std::cos(el) * std::sin(az),
                             std::sin(el)};
        const auto lo = [&](int a) { return std::min(ax.lim(a)[0], ax.lim(a)[1]); };
        const auto hi = [&](int a) { return std::max(ax.lim(a)[0], ax.lim(a)[1]); };
        int borders = 0;
        for (int a = 0; a < 3; ++a)
            for (int along = 0; along < 3; ++along) {
                if (along == a) continue;
                const int across = 3 - a - along;
                for (const bool high : {false, true})
                    for (const double f : {0.37, 0.81}) { // off the ticks
                        plot::Axes3D::Point p{};
                        p[a] = e[a] > 0 ? lo(a) : hi(a);
                        p[across] = high ? hi(across) : lo(across);
                        p[along] = lo(along) + f * (hi(along) - lo(along));
                        const QPointF s = ax.project(p, rect).value();
                        bool grey = false;
                        for (int dy = -1; dy <= 1; ++dy)
                            for (int dx = -1; dx <= 1; ++dx) {
                                const QRgb q = img.pixel(int(s.x()) + dx, int(s.y()) + dy);
                                grey = grey || (qRed(q) > 60 && qRed(q) == qGreen(q) &&
                                                qGreen(q) == qBlue(q));
                            }
                        EXPECT_TRUE(grey) << "pane " << a << " border " << across << "="
                                          << (high ? "hi" : "lo") << " at " << f;
                        ++borders;
                    }
            }
        EXPECT_EQ(borders, 24);
        if (c.twin == 0.0) continue;
        const auto twin = figure(c.twin);
        const QImage twin_img = render(*twin);
        // The tick labels and axis letters of either picture are left out.
        QRegion labels;
        for (const auto* f : {fig.get(), twin.get()})
            for (const auto& t :
                 dynamic_cast<const plot::Axes3D&>(*f->axes()).text_boxes(rect, 100.0))
                if (t.kind == plot::Axes3D::TextBox::Kind::TickLabel ||
                    t.kind == plot::Axes3D::TextBox::Kind::AxisLabel)
                    labels += t.box.toAlignedRect().adjusted(-2, -2, 2, 2);
        int differ = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                differ += !labels.contains(QPoint(x, y)) && img.pixel(x, y) != twin_img.pixel(x, y);
        EXPECT_EQ(differ, 0);
    }
}

TEST(View3D, GridLineOffShowsNoTicksOrLabelsOnShowsGrey) {
    const auto t = sampled(5, 20.0, 10);
    // Below the title, whose anti-aliased white edges pass through every grey.
    const auto below_title = [](QImage img) {
        return img.copy(0, img.height() / 8, img.width(), img.height());
    };
    const auto grey = [](QRgb c) { return is(c, 0x99, 0x99, 0x99); };
    EXPECT_EQ(count(below_title(render(*make_dot_cloud_figure(t, 0.5, params(20.0, 0, 0)))), grey),
              0);
    EXPECT_GT(count(below_title(render(*make_dot_cloud_figure(t, 0.5, params(20.0, 1, 0)))), grey),
              100);
    const auto yellow = [](QRgb c) { return is(c, 0xcc, 0xcc, 0x00); };
    EXPECT_EQ(count(render(*make_isosurface_figure(t, 30, params(20.0, 0, 0))), yellow), 0);
    EXPECT_GT(count(render(*make_isosurface_figure(t, 30, params(20.0, 0, 1))), yellow), 10);
}

// The builders finish their figures: the title is there only when asked for,
// in every view, and the 3D views stand where the camera says (its azimuth
// kept in (-180, 180] as the axes keep it).
TEST(Views, TitleAndCameraComeFromTheParameters) {
    const auto t = sampled(5, 20.0, 10);
    const auto scale = make_colour_scale();
    const auto white = [](QRgb c) { return is(c, 255, 255, 255); };
    for (const bool title : {true, false}) {
        ViewParams p = params(20.0, 0, 0);
        p.title = title;
        p.camera = plot::Camera{10.0, 200.0, 1.0};
        const std::shared_ptr<plot::Figure> figures[] = {
            make_dot_cloud_figure(t, 0.5, p), make_isosurface_figure(t, 30.0, p),
            make_plane_figure(t, Plane::xz, 0.0, p, scale)};
        for (const auto& fig : figures) {
            SCOPED_TRACE(title);
            const int white_pixels = count(render(*fig), white);
            if (title) {
                EXPECT_GT(white_pixels, 20);
            } else {
                EXPECT_EQ(white_pixels, 0);
            }
            if (const auto* ax = dynamic_cast<const plot::Axes3D*>(fig->axes())) {
                EXPECT_EQ(ax->camera(), (plot::Camera{10.0, -160.0, 1.0}));
            }
        }
    }
    // Without a camera of their own the pictures start where the window's do.
    EXPECT_EQ(ViewParams().camera,
              (plot::Camera{core::start::elevation, core::start::azimuth, 1.0}));
}

// From the table size on which the dot sets and the surfaces are made on two
// threads, they are exactly those of one thread, bit for bit: both signs,
// open and closed surfaces.
namespace {
template <class V> bool same_bits(const V& a, const V& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
}
void expect_same(const std::optional<Surface>& a, const std::optional<Surface>& b) {
    ASSERT_EQ(a.has_value(), b.has_value());
    if (!a) return;
    EXPECT_GT(a->triangles.size(), 100u);
    EXPECT_TRUE(same_bits(a->vertices, b->vertices));
    EXPECT_TRUE(same_bits(a->triangles, b->triangles));
    EXPECT_TRUE(same_bits(a->normals, b->normals));
}
} // namespace

TEST(Views, TwoThreadsGiveTheDotsAndSurfacesOfOne) {
    std::int64_t R = 1;
    const auto size = [](std::int64_t r) {
        const auto n = static_cast<std::size_t>(2 * r + 1);
        return n * n * n;
    };
    while (size(R) < std::max(dot_values_for_two_threads, surface_values_for_two_threads))
        ++R;
    if (std::thread::hardware_concurrency() >= 2) {
        ASSERT_EQ(core::parts_for(size(R), dot_values_for_two_threads), 2u);
        ASSERT_EQ(core::parts_for(size(R), surface_values_for_two_threads), 2u);
    }
    for (const int no : {14, 28}) {
        SCOPED_TRACE(no);
        const auto t = sampled(no, 20.0, R);
        const DotSets one = select_dot_sets(t, 2.0, core::Threads::one);
        const DotSets two = select_dot_sets(t, 2.0, core::Threads::automatic);
        EXPECT_GT(one.plus.size(), 300u);
        EXPECT_GT(one.minus.size(), 300u);
        EXPECT_TRUE(same_bits(one.plus, two.plus));
        EXPECT_TRUE(same_bits(one.minus, two.minus));
        for (const SurfaceEnds ends : {SurfaceEnds::open, SurfaceEnds::closed}) {
            const Surfaces a = make_surfaces(t, 2.0, ends, core::Threads::one);
            const Surfaces b = make_surfaces(t, 2.0, ends, core::Threads::automatic);
            expect_same(a.plus, b.plus);
            expect_same(a.minus, b.minus);
        }
    }
}
