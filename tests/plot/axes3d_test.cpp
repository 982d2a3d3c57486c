#include "core/big_vector.h"
#include "plot/axes3d.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <numbers>
#include <set>
#include <string>

namespace {

using plot::Axes3D;

constexpr int kSize = 400;
constexpr double kDpi = 100.0;
const QRgb kBlack = qRgb(0, 0, 0);
const QColor kGrey("#999999");

// The axes box of a figure of kSize pixels, as the figure lays it out.
QRectF axes_rect() {
    return {0.125 * kSize, 0.12 * kSize, 0.775 * kSize, 0.77 * kSize};
}

struct Shot {
    QImage img;
    QRectF bounds;
};

Shot shoot(const Axes3D& ax) {
    Shot s{QImage(kSize, kSize, QImage::Format_ARGB32_Premultiplied), {}};
    s.img.fill(Qt::black);
    QPainter p(&s.img);
    s.bounds = ax.draw(p, axes_rect(), kDpi);
    return s;
}

// Everything of the frame switched off on a black background: what remains
// is only what the marks and the title draw.
void all_off(Axes3D& ax) {
    ax.set_facecolor(Qt::black);
    ax.grid(false);
    for (int a = 0; a < 3; ++a) {
        ax.set_pane_color(a, QColor(0, 0, 0));
        ax.set_axis_line_visible(a, false);
        ax.set_ticks(a, {});
    }
    ax.set_xlim(-1, 1);
    ax.set_ylim(-1, 1);
    ax.set_zlim(-1, 1);
    ax.set_box_aspect(1, 1, 1);
}

QPoint pixel(const Axes3D& ax, const Axes3D::Point& p) {
    const QPointF s = ax.project(p, axes_rect()).value();
    return {static_cast<int>(std::floor(s.x())), static_cast<int>(std::floor(s.y()))};
}

// Neutral, not black: #999999 or its anti-aliased rim on black.
bool is_grey(QRgb p) {
    return p != kBlack && std::abs(qRed(p) - qGreen(p)) < 4 && std::abs(qRed(p) - qBlue(p)) < 4;
}
bool is_full_grey(QRgb p) {
    return is_grey(p) && std::abs(qRed(p) - 0x99) < 12;
}

int count(const QImage& img, auto pred) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += pred(x, y, img.pixel(x, y)) ? 1 : 0;
    return n;
}

// With the frame off only the dot and the title show; the title sits above
// the axes with its bottom at 1.07 axes heights, and the bounds hold both.
TEST(Axes3D, AllOffShowsOnlyMarksAndTitle) {
    Axes3D ax;
    all_off(ax);
    ax.scatter(std::vector<float>{0, 0, 0}, 100.0, Qt::white); // 15.7 px across
    plot::TextStyle title;
    title.color = Qt::white;
    title.size_pt = 14;
    ax.set_title("Title", title, 1.07);
    const Shot s = shoot(ax);

    const QPoint c = pixel(ax, {0, 0, 0});
    const double title_bottom = axes_rect().bottom() - 1.07 * axes_rect().height();
    EXPECT_EQ(s.img.pixel(c), qRgb(255, 255, 255));
    EXPECT_EQ(count(s.img,
                    [&](int x, int y, QRgb p) {
                        const bool in_dot = std::hypot(x - c.x(), y - c.y()) < 10;
                        return p != kBlack && !in_dot && y > title_bottom + 2;
                    }),
              0);
    const int title_pixels = count(s.img, [&](int, int y, QRgb p) {
        return p != kBlack && y <= title_bottom + 2 && y > title_bottom - 25;
    });
    EXPECT_GT(title_pixels, 30);
    EXPECT_TRUE(s.bounds.contains(QPointF(c)));
    EXPECT_LT(s.bounds.top(), title_bottom - 10);
}

// Each element of the frame in #999999 shows when switched on, and only then.
TEST(Axes3D, StyledAxisLinesTicksAndLabelsAppear) {
    struct Case {
        const char* what;
        bool line, ticks, label;
        int min_grey;
    };
    for (const Case& c :
         {Case{"nothing", false, false, false, 0}, Case{"line", true, false, false, 30},
          Case{"ticks", false, true, false, 8}, Case{"label", false, false, true, 8}}) {
        SCOPED_TRACE(c.what);
        Axes3D ax;
        all_off(ax);
        if (c.line) {
            ax.set_axis_line_visible(0, true);
            ax.set_axis_line_color(0, kGrey);
        }
        if (c.ticks) {
            ax.set_ticks(0, {-0.5, 0.5});
            ax.set_tick_color(0, kGrey);
        }
        if (c.label) {
            plot::TextStyle style;
            style.color = kGrey;
            ax.set_label(0, "X", style);
        }
        const Shot s = shoot(ax);
        EXPECT_EQ(count(s.img, [](int, int, QRgb p) { return p != kBlack && !is_grey(p); }), 0);
        const int grey = count(s.img, [](int, int, QRgb p) { return is_full_grey(p); });
        if (c.min_grey == 0)
            EXPECT_EQ(grey, 0);
        else
            EXPECT_GE(grey, c.min_grey);
        if (c.line) {
            // The x axis runs along the lower edge nearer the viewer (y = -1 at
            // the starting view); its middle is on it.
            EXPECT_TRUE(is_grey(s.img.pixel(pixel(ax, {0.0, -1.0, -1.0}))));
        }
    }
}

// Marks beyond the limits are cut away: a dot and the part of a triangle past
// x = 1 vanish, while what is inside stays.
TEST(Axes3D, MarksOutsideTheLimitsAreClipped) {
    Axes3D ax;
    all_off(ax);
    ax.scatter(std::vector<float>{0.5f, 0, 0.6f, 1.5f, 0, 0.6f}, 200.0, Qt::red);
    ax.add_mesh({{-0.5, 0.0, -0.8}, {1.8, 0.0, -0.8}, {-0.5, 0.0, 0.2}}, {{{0, 1, 2}}}, Qt::green,
                1.0);
    const Shot s = shoot(ax);
    EXPECT_EQ(s.img.pixel(pixel(ax, {0.5, 0, 0.6})), qRgb(255, 0, 0));
    EXPECT_EQ(s.img.pixel(pixel(ax, {1.5, 0, 0.6})), kBlack);
    EXPECT_GT(qGreen(s.img.pixel(pixel(ax, {0.3, 0, -0.6}))), 50);
    EXPECT_EQ(s.img.pixel(pixel(ax, {1.3, 0, -0.7})), kBlack);
}

// A translucent surface cut by the box: its triangles across the limit are
// clipped, and the pieces still share their edges with the whole triangles
// next to them and with each other. So the cut is anti-aliased like any
// outline (shades between the surface and the background where it crosses
// a pixel), while inside the surface every pixel shows its one colour: no
// seam where a piece meets its neighbours.
TEST(Axes3D, ACutSurfaceIsSmoothAtTheCutAndSeamlessInside) {
    Axes3D ax;
    all_off(ax);
    // A flat grid in the plane y = 0 from x = -0.8 to 1.6, cut at x = 1;
    // its columns do not end on the cut.
    core::big_vector<Axes3D::Point> v;
    core::big_vector<std::array<std::uint32_t, 3>> t;
    const int nx = 7, nz = 5;
    for (int k = 0; k <= nz; ++k)
        for (int i = 0; i <= nx; ++i)
            v.push_back({-0.8 + 2.4 * i / nx, 0.0, -0.8 + 1.6 * k / nz});
    for (int k = 0; k < nz; ++k)
        for (int i = 0; i < nx; ++i) {
            const auto a = static_cast<std::uint32_t>(k * (nx + 1) + i);
            const auto b = a + static_cast<std::uint32_t>(nx + 1);
            t.push_back({a, a + 1, b + 1});
            t.push_back({a, b + 1, b});
        }
    ax.add_mesh(v, t, Qt::green, 0.5, core::big_vector<Axes3D::Point>(v.size(), {0.0, -1.0, 0.0}));
    const Shot s = shoot(ax);
    std::set<QRgb> inside;
    for (int i = 0; i <= 40; ++i)
        for (int k = 0; k <= 40; ++k)
            inside.insert(s.img.pixel(pixel(ax, {-0.7 + 1.66 * i / 40, 0.0, -0.7 + 1.4 * k / 40})));
    ASSERT_EQ(inside.size(), 1u);
    const QRgb fill = *inside.begin();
    std::set<std::pair<int, int>> cut;
    int shaded = 0;
    for (int k = 0; k <= 200; ++k) {
        const QPoint at = pixel(ax, {1.0, 0.0, -0.7 + 1.4 * k / 200});
        if (!cut.insert({at.x(), at.y()}).second) continue;
        const QRgb p = s.img.pixel(at);
        shaded += p != fill && p != kBlack ? 1 : 0;
    }
    EXPECT_GT(2 * shaded, static_cast<int>(cut.size())) << "of " << cut.size();
}

// Of two dots on one line of sight the nearer is drawn on top, whatever order
// they were added in.
TEST(Axes3D, NearDotCoversFarDot) {
    for (bool near_first : {false, true}) {
        Axes3D ax;
        all_off(ax);
        const double el = 30.0 * std::numbers::pi / 180.0, az = -60.0 * std::numbers::pi / 180.0;
        const Axes3D::Point e{0.5 * std::cos(el) * std::cos(az), 0.5 * std::cos(el) * std::sin(az),
                              0.5 * std::sin(el)};
        const std::vector<float> near{float(e[0]), float(e[1]), float(e[2])};
        const std::vector<float> far{-float(e[0]), -float(e[1]), -float(e[2])};
        if (near_first) ax.scatter(near, 100.0, Qt::blue);
        ax.scatter(far, 100.0, Qt::red);
        if (!near_first) ax.scatter(near, 100.0, Qt::blue);
        const Shot s = shoot(ax);
        EXPECT_EQ(s.img.pixel(pixel(ax, e)), qRgb(0, 0, 255)) << near_first;
    }
}

// A closed cube of half side h around the origin, as a mesh.
void add_cube(Axes3D& ax, double h, QColor colour, double alpha) {
    core::big_vector<Axes3D::Point> v;
    for (int i = 0; i < 8; ++i)
        v.push_back({i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h});
    core::big_vector<std::array<std::uint32_t, 3>> t;
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            // The four corners with this coordinate on this side, in a ring.
            const std::uint32_t bit = 1u << axis, b = 1u << ((axis + 1) % 3),
                                c = 1u << ((axis + 2) % 3), s = side ? bit : 0u;
            t.push_back({s, s | b, s | b | c});
            t.push_back({s, s | b | c, s | c});
        }
    ax.add_mesh(std::move(v), std::move(t), colour, alpha);
}

bool is_yellow(QRgb p) {
    return qRed(p) > 150 && qGreen(p) > 150 && qBlue(p) < 80;
}

// The axis lines and their letters are drawn in depth with the marks: where
// an opaque lobe (here a cube) is in front of them it hides them, where they
// are in front of it they show, and a translucent one lets them through
// blended. The eye looks at the origin along e, so every point s e lands on
// the origin's pixel.
TEST(Axes3D, LinesAndTextsAreHiddenByWhatIsInFront) {
    const double el = 30.0 * std::numbers::pi / 180.0, az = -60.0 * std::numbers::pi / 180.0;
    const Axes3D::Point e{std::cos(el) * std::cos(az), std::cos(el) * std::sin(az), std::sin(el)};
    const Axes3D::Point u{-std::sin(az), std::cos(az), 0.0}; // across the view
    const QColor yellow(0xcc, 0xcc, 0x00);
    auto point = [&](double s, double t) {
        return Axes3D::Point{s * e[0] + t * u[0], s * e[1] + t * u[1], s * e[2] + t * u[2]};
    };
    struct Case {
        const char* what;
        double line_at;    // the line crosses the origin's pixel at line_at * e
        bool text;         // a letter at the origin instead of a line
        double cube_alpha; // 0: no cube
        int expect;        // 0 the line shows, 1 the cube shows, 2 a blend of both
    };
    for (const Case& c : {Case{"line alone", 0.0, false, 0.0, 0},
                          Case{"line inside an opaque cube", 0.0, false, 1.0, 1},
                          Case{"line behind an opaque cube", -0.8, false, 1.0, 1},
                          Case{"line in front of an opaque cube", 0.8, false, 1.0, 0},
                          Case{"line inside a translucent cube", 0.0, false, 0.5, 2},
                          Case{"letter alone", 0.0, true, 0.0, 0},
                          Case{"letter inside an opaque cube", 0.0, true, 1.0, 1}}) {
        SCOPED_TRACE(c.what);
        Axes3D ax;
        all_off(ax);
        if (c.cube_alpha > 0) add_cube(ax, 0.4, Qt::magenta, c.cube_alpha);
        if (c.text) {
            plot::TextStyle letter;
            letter.size_pt = 12;
            letter.color = yellow;
            ax.text3d({0, 0, 0}, QStringLiteral("X"), letter);
        } else {
            ax.line3d(point(c.line_at, -0.15), point(c.line_at, 0.15), yellow, 3.0);
        }
        const Shot s = shoot(ax);
        const QPoint centre = pixel(ax, {0, 0, 0});
        if (c.text) {
            const int yellow_pixels = count(s.img, [&](int x, int y, QRgb p) {
                return std::abs(x - centre.x()) < 15 && std::abs(y - centre.y()) < 15 &&
                       is_yellow(p);
            });
            EXPECT_EQ(yellow_pixels > 0, c.expect == 0) << yellow_pixels;
            continue;
        }
        const QRgb p = s.img.pixel(centre);
        const bool magenta = qRed(p) > 100 && qGreen(p) == 0 && qBlue(p) > 100;
        const bool blend = qGreen(p) > 40 && qBlue(p) > 40 && !is_yellow(p);
        switch (c.expect) {
        case 0:
            EXPECT_EQ(p, yellow.rgb());
            break;
        case 1:
            EXPECT_TRUE(magenta) << std::hex << p;
            break;
        default:
            EXPECT_TRUE(blend) << std::hex << p;
        }
    }
}

// A draft of a finely divided sphere (turning draws a coarser mesh at half
// the resolution) covers about the same pixels in about the same colour.
TEST(Axes3D, ADraftLooksLikeThePicture) {
    Axes3D ax;
    all_off(ax);
    const int rings = 200, segments = 200; // 80 000 triangles
    core::big_vector<Axes3D::Point> v;
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const double th = std::numbers::pi * i / rings,
                         ph = 2 * std::numbers::pi * j / segments;
            v.push_back({0.6 * std::sin(th) * std::cos(ph), 0.6 * std::sin(th) * std::sin(ph),
                         0.6 * std::cos(th)});
        }
    core::big_vector<std::array<std::uint32_t, 3>> t;
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const auto a = static_cast<std::uint32_t>(i * segments + j);
            const auto b = static_cast<std::uint32_t>(i * segments + (j + 1) % segments);
            t.push_back({a, b, a + segments});
            t.push_back({b, b + segments, a + segments});
        }
    ax.add_mesh(std::move(v), std::move(t), Qt::magenta, 0.5);
    const QImage exact = shoot(ax).img;
    ax.set_draft(true);
    const QImage draft = shoot(ax).img;
    ASSERT_NE(draft, exact);
    const auto lit = [](int, int, QRgb p) { return qRed(p) > 20; };
    const int a = count(exact, lit), b = count(draft, lit);
    EXPECT_NEAR(b, a, 0.05 * a);
    double red_a = 0, red_b = 0;
    count(exact, [&](int, int, QRgb p) { return red_a += qRed(p), false; });
    count(draft, [&](int, int, QRgb p) { return red_b += qRed(p), false; });
    EXPECT_NEAR(red_b, red_a, 0.05 * red_a);
    ax.set_draft(false);
    EXPECT_EQ(shoot(ax).img, exact);
}

namespace {

// A sphere of radius 0.6 about the origin (80 000 triangles, enough for a
// draft to coarsen), shifted along x by `dx`.
void sphere(double dx, core::big_vector<Axes3D::Point>& v,
            core::big_vector<std::array<std::uint32_t, 3>>& t) {
    const int rings = 200, segments = 200;
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const double th = std::numbers::pi * i / rings,
                         ph = 2 * std::numbers::pi * j / segments;
            v.push_back({dx + 0.6 * std::sin(th) * std::cos(ph), 0.6 * std::sin(th) * std::sin(ph),
                         0.6 * std::cos(th)});
        }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const auto a = static_cast<std::uint32_t>(i * segments + j);
            const auto b = static_cast<std::uint32_t>(i * segments + (j + 1) % segments);
            t.push_back({a, b, a + segments});
            t.push_back({b, b + segments, a + segments});
        }
}

int largest_channel_difference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

} // namespace

// A mesh with a colour at every vertex is lit and blended as a mesh of one
// colour: all its vertices of one colour, it draws as that face colour,
// exact and as a draft, cut by the box or not (to the rounding of a
// channel). Its colours are carried to the cuts of the box and to the
// draft's merged vertices, which a face colour standing in would not match.
TEST(Axes3D, VertexColouredMeshesLookLikeTheirFaceColour) {
    for (const double dx : {0.0, 0.7}) { // inside the box, and cut by it at x = 1
        SCOPED_TRACE(dx);
        core::big_vector<Axes3D::Point> v;
        core::big_vector<std::array<std::uint32_t, 3>> t;
        sphere(dx, v, t);
        const QColor colour(0x20, 0xc0, 0x70);
        Axes3D plain, coloured;
        all_off(plain);
        all_off(coloured);
        plain.add_mesh(v, t, colour, 0.6);
        coloured.add_mesh(v, t, std::vector<QRgb>(v.size(), colour.rgb()), 0.6);
        for (const bool draft : {false, true}) {
            plain.set_draft(draft);
            coloured.set_draft(draft);
            const QImage a = shoot(plain).img, b = shoot(coloured).img;
            EXPECT_GT(count(a, [](int, int, QRgb p) { return qGreen(p) > 40; }), 1000);
            EXPECT_LE(largest_channel_difference(a, b), 1) << "draft " << draft;
        }
    }
}

// Colours run across the surface between the vertices: a strip from red at
// x = -0.5 to blue at x = 1.8, cut by the box at x = 1, is red at its left
// end, and at the cut shows the blend of 1.5 / 2.3 of the way, not either
// end's colour. A count of colours other than the vertices' draws grey.
TEST(Axes3D, VertexColoursBlendAlongTheSurfaceAndAtTheCut) {
    Axes3D ax;
    all_off(ax);
    const core::big_vector<Axes3D::Point> v{
        {-0.5, 0.0, -0.8}, {1.8, 0.0, -0.8}, {-0.5, 0.0, 0.2}, {1.8, 0.0, 0.2}};
    const core::big_vector<std::array<std::uint32_t, 3>> t{{0, 1, 2}, {1, 3, 2}};
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
    const core::big_vector<Axes3D::Point> normals(4, {0.0, -1.0, 0.0});
    ax.add_mesh(v, t, std::vector<QRgb>{red, blue, red, blue}, 1.0, normals);
    const Shot s = shoot(ax);
    const QRgb left = s.img.pixel(pixel(ax, {-0.45, 0, -0.3}));
    EXPECT_GT(qRed(left), 100);
    EXPECT_LT(qBlue(left), qRed(left) / 10);
    const QRgb at_cut = s.img.pixel(pixel(ax, {0.98, 0, -0.3}));
    const double blue_share = static_cast<double>(qBlue(at_cut)) / (qRed(at_cut) + qBlue(at_cut));
    EXPECT_NEAR(blue_share, 1.48 / 2.3, 0.03);
    EXPECT_EQ(qGreen(at_cut), 0);
    EXPECT_EQ(s.img.pixel(pixel(ax, {1.3, 0, -0.3})), kBlack); // beyond the cut

    Axes3D miscounted;
    all_off(miscounted);
    miscounted.add_mesh(v, t, std::vector<QRgb>{red, blue}, 1.0, normals);
    const QRgb grey = shoot(miscounted).img.pixel(pixel(miscounted, {0.0, 0, -0.3}));
    EXPECT_GT(qRed(grey), 30);
    EXPECT_EQ(qRed(grey), qGreen(grey));
    EXPECT_EQ(qRed(grey), qBlue(grey));
}

// Limits without extent (or not numbers) draw no box and no marks, and
// report only what was drawn: the title.
TEST(Axes3D, EmptyLimitsDrawNothingAndDoNotFail) {
    for (int axis = 0; axis < 3; ++axis) {
        for (double v : {2.0, std::nan("")}) {
            Axes3D ax;
            ax.set_facecolor(Qt::black);
            ax.set_lim(axis, v, v);
            ax.scatter(std::vector<float>{0, 0, 0}, 300.0, Qt::white);
            ax.add_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}}}, Qt::white, 1.0);
            ax.line3d({0, 0, 0}, {1, 1, 1}, Qt::white, 2.0);
            plot::TextStyle title;
            title.color = Qt::white;
            ax.set_title("T", title);
            EXPECT_FALSE(ax.project({0, 0, 0}, axes_rect()).has_value());
            const Shot s = shoot(ax);
            EXPECT_EQ(count(s.img, [](int, int y, QRgb p) { return p != kBlack && y > 60; }), 0);
            EXPECT_TRUE(std::isfinite(s.bounds.width()) && std::isfinite(s.bounds.height()));
            EXPECT_LT(s.bounds.bottom(), 60);
        }
    }
}

// The camera: turning changes the picture, the same camera gives the same
// picture again, elevation stops at the poles, azimuth wraps, zoom is bounded.
TEST(Axes3D, TurningChangesThePictureDeterministically) {
    Axes3D ax;
    ax.scatter(std::vector<float>{0.2f, 0.3f, 0.4f, 0.8f, 0.1f, 0.5f}, 20.0, Qt::blue);
    const QImage first = shoot(ax).img;
    EXPECT_EQ(shoot(ax).img, first);
    ax.turn(25.0, -10.0);
    EXPECT_NE(shoot(ax).img, first);
    ax.turn(-25.0, 10.0);
    EXPECT_EQ(shoot(ax).img, first);

    ax.turn(250.0, 200.0);
    EXPECT_DOUBLE_EQ(ax.camera().azimuth_deg, -170.0);
    EXPECT_DOUBLE_EQ(ax.camera().elevation_deg, 90.0);
    ax.zoom(1e6);
    EXPECT_DOUBLE_EQ(ax.camera().zoom, Axes3D::kMaxZoom);
    ax.zoom(-1.0);
    ax.zoom(0.0);
    EXPECT_DOUBLE_EQ(ax.camera().zoom, Axes3D::kMaxZoom);
}

// From every direction the whole box lies inside the axes rectangle and
// fills most of it: turning never makes the picture jump in size.
TEST(Axes3D, BoxFitsTheAxesAtEveryAngle) {
    Axes3D ax;
    ax.set_box_aspect(1, 1, 1);
    const QRectF r = axes_rect();
    for (double el = -90.0; el <= 90.0; el += 15.0) {
        for (double az = -180.0; az < 180.0; az += 15.0) {
            ax.set_camera({el, az, 1.0});
            double lo_x = 1e9, hi_x = -1e9, lo_y = 1e9, hi_y = -1e9;
            for (int c = 0; c < 8; ++c) {
                const QPointF p =
                    ax.project({c & 1 ? 1.0 : 0.0, c & 2 ? 1.0 : 0.0, c & 4 ? 1.0 : 0.0}, r)
                        .value();
                ASSERT_TRUE(r.contains(p)) << el << " " << az;
                lo_x = std::min(lo_x, p.x());
                hi_x = std::max(hi_x, p.x());
                lo_y = std::min(lo_y, p.y());
                hi_y = std::max(hi_y, p.y());
            }
            EXPECT_GT(std::max(hi_x - lo_x, hi_y - lo_y), 0.55 * r.height()) << el << " " << az;
        }
    }
}

} // namespace

// The 3D views' styling at data range d: with Grid Line On grey ticks and
// tick labels and axis letters, with Grid Line Off none of them; with Axis
// On yellow letters at the ends of the axis lines; and a title.
void styled_like_the_views(Axes3D& ax, double d = 10.0, bool grid = true, bool axis = true) {
    ax.set_facecolor(Qt::black);
    for (int a = 0; a < 3; ++a)
        ax.set_pane_color(a, QColor(0, 0, 0));
    ax.set_xlim(-d, d);
    ax.set_ylim(-d, d);
    ax.set_zlim(-d, d);
    ax.set_box_aspect(1, 1, 1);
    plot::TextStyle letter;
    letter.family = "Arial";
    letter.size_pt = 12;
    letter.color = kGrey;
    const char* letters[] = {"X", "Y", "Z"};
    ax.grid(grid);
    for (int a = 0; a < 3; ++a) {
        if (grid) {
            ax.set_axis_line_color(a, kGrey);
            ax.set_tick_color(a, kGrey);
            ax.set_label(a, letters[a], letter);
        } else {
            ax.set_axis_line_visible(a, false);
            ax.set_ticks(a, {});
        }
    }
    plot::TextStyle yellow;
    yellow.size_pt = 12;
    yellow.color = QColor(0xcc, 0xcc, 0x00);
    if (axis) {
        ax.text3d({d, 0, 0}, "X", yellow);
        ax.text3d({0, d, 0}, "Y", yellow);
        ax.text3d({0, 0, d}, "Z", yellow);
    }
    plot::TextStyle title;
    title.family = "Arial";
    title.size_pt = 14;
    title.bold = true;
    title.color = Qt::white;
    ax.set_title("3d_z2", title, 1.07);
}

// From every direction every text lies inside the picture and no two
// overlap; nor do texts of different things come closer than a space (2.5
// points at the tick labels' 9 points), for then they read as one: at the
// start view the labels of two axes meeting at a corner ("10-10"); turned, an
// axis letter on tick labels; looking along x or y, the labels of that axis
// in the column of the z labels ("10" sitting on "30", "X−100"). Only the
// tick labels of one axis, read one by one along their edge, may sit closer.
TEST(Axes3D, TextsNeverOverlapAtAnyView) {
    using Kind = Axes3D::TextBox::Kind;
    const double space = 2.5 * kDpi / 72.0;
    const QRectF picture(0, 0, kSize, kSize);
    std::vector<std::pair<double, double>> views;
    for (double el = -90.0; el <= 90.0; el += 15.0) {
        for (double az = -180.0; az <= 180.0; az += 5.0)
            views.emplace_back(el, az);
        for (double az : {-360.0, -300.0, -240.0, 240.0, 300.0, 360.0}) // wrapped
            views.emplace_back(el, az);
    }
    for (double d : {10.0, 30.0, 0.75}) {
        for (bool grid : {true, false}) {
            Axes3D ax;
            styled_like_the_views(ax, d, grid);
            for (const auto& [el, az] : views) {
                ax.set_camera({el, az, 1.0});
                const std::vector<Axes3D::TextBox> texts = ax.text_boxes(axes_rect(), kDpi);
                // The title and the three yellow letters, and with the grid
                // at least the three axis letters.
                ASSERT_GE(texts.size(), grid ? 7u : 4u) << el << " " << az;
                const auto where = [&](std::size_t i) {
                    const QRectF& b = texts[i].box;
                    return "text " + std::to_string(i) + " at " + std::to_string(b.x()) + "," +
                           std::to_string(b.y()) + " " + std::to_string(b.width()) + "x" +
                           std::to_string(b.height());
                };
                const std::string view = "range " + std::to_string(d) + " grid " +
                                         std::to_string(grid) + " elevation " + std::to_string(el) +
                                         " azimuth " + std::to_string(az) + ": ";
                for (std::size_t i = 0; i < texts.size(); ++i) {
                    EXPECT_TRUE(picture.contains(texts[i].box)) << view << where(i);
                    for (std::size_t j = i + 1; j < texts.size(); ++j) {
                        const QRectF& a = texts[i].box;
                        const QRectF& b = texts[j].box;
                        const bool one_row = texts[i].kind == Kind::TickLabel &&
                                             texts[j].kind == Kind::TickLabel &&
                                             texts[i].of == texts[j].of;
                        const double apart =
                            std::max(std::max(a.left() - b.right(), b.left() - a.right()),
                                     std::max(a.top() - b.bottom(), b.top() - a.bottom()));
                        EXPECT_GE(apart, one_row ? 0.0 : space - 1e-9)
                            << view << where(i) << " and " << where(j);
                    }
                }
            }
        }
    }
}

// The texts drawn are those text_boxes reports: the frame's texts' bounds
// reach exactly as far as the drawn bounds.
TEST(Axes3D, TextBoxesAreWhereTheTextsAreDrawn) {
    Axes3D ax;
    styled_like_the_views(ax);
    for (double az : {-60.0, 20.0, 200.0}) {
        ax.set_camera({30.0, az, 1.0});
        QRectF all;
        for (const Axes3D::TextBox& t : ax.text_boxes(axes_rect(), kDpi))
            all = all.united(t.box);
        const Shot s = shoot(ax);
        EXPECT_TRUE(s.bounds.contains(all)) << az;
        EXPECT_DOUBLE_EQ(s.bounds.top(), all.top()) << az;
    }
}

// Looking along x or y, the edge of that axis climbs the screen beside the
// edge of z; their labels must not share a column, where the ones placed
// first push the others out. Seen from the side (not from above or below,
// where the vertical edges shrink), z keeps every label between the box's
// corners at every azimuth (the yellow letters, which may take a label's
// place, left out).
TEST(Axes3D, SeenAlongAnAxisTheZLabelsKeepTheirColumn) {
    for (double d : {10.0, 30.0}) {
        Axes3D ax;
        styled_like_the_views(ax, d, true, false);
        const std::size_t inner = d == 10.0 ? 3 : 5; // ticks 5 or 10 apart, corners aside
        for (double el : {-45.0, -30.0, -15.0, 0.0, 15.0, 30.0, 45.0})
            for (int az = -180; az <= 180; ++az) {
                // Every degree near the directions of x and y, every fifth elsewhere.
                const int off_axis = std::abs((az + 180) % 90 - 45);
                if (off_axis < 39 && az % 5 != 0) continue;
                ax.set_camera({el, double(az), 1.0});
                std::size_t z_labels = 0;
                for (const Axes3D::TextBox& t : ax.text_boxes(axes_rect(), kDpi))
                    z_labels += t.kind == Axes3D::TextBox::Kind::TickLabel && t.of == 2;
                EXPECT_GE(z_labels, inner)
                    << "range " << d << " elevation " << el << " azimuth " << az;
            }
    }
}
