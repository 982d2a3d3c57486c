#include "core/number.h"
#include "plot/axes2d.h"
#include "plot/figure.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <stdexcept>

namespace {

using plot::Axes2D;
using plot::BoundaryColormap;
using plot::Extent;
using plot::Figure;

QImage render(const Figure& fig, double dpi = 100.0) {
    QImage img(fig.pixel_size(dpi), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    fig.render(p, dpi);
    p.end();
    static int k = 0;
    if (qEnvironmentVariableIsSet("PLOT_DUMP")) img.save(QString("/tmp/ax_%1.png").arg(k++));
    return img;
}

// Box of the axes in a figure rendered at `dpi`.
QRectF axes_box(const Figure& fig, const Axes2D& ax, double dpi = 100.0) {
    return ax.box(fig.placed_axes_rect(dpi));
}

// Pixel whose centre is nearest to the data point (x, y).
QPoint pixel_at(const QRectF& box, std::pair<double, double> xl, std::pair<double, double> yl,
                double x, double y) {
    const double px = box.left() + (x - xl.first) / (xl.second - xl.first) * box.width();
    const double py = box.bottom() - (y - yl.first) / (yl.second - yl.first) * box.height();
    return {static_cast<int>(std::floor(px)), static_cast<int>(std::floor(py))};
}

QRgb rgb(const QImage& img, QPoint p) {
    return img.pixel(p) | 0xff000000u;
}

// Colours 0..n-1 that are all different and easy to tell apart.
std::vector<QRgb> distinct_colours(int n) {
    std::vector<QRgb> c;
    for (int i = 0; i < n; ++i)
        c.push_back(qRgb(40 + (i * 37) % 200, (i * 11) % 256, 255 - i % 200));
    return c;
}

BoundaryColormap uniform_map(double lo, double step, int n) {
    BoundaryColormap m;
    for (int i = 0; i <= n; ++i)
        m.edges.push_back(lo + step * i);
    m.colors = distinct_colours(n);
    return m;
}

TEST(BoundaryColormap, BinsFollowTheEdges) {
    BoundaryColormap m;
    m.edges = {-2, -1, 1, 2};
    m.colors = {qRgb(0, 255, 255), qRgb(0, 0, 0), qRgb(255, 0, 255)};
    struct Case {
        double v;
        std::size_t bin;
    } cases[] = {{-5, 0},    {-2, 0}, {-1.5, 0}, {-1, 1}, {0, 1},
                 {0.999, 1}, {1, 2},  {2, 2},    {7, 2},  {std::nan(""), 1}};
    for (const Case& c : cases)
        EXPECT_EQ(m.bin_of(c.v), c.bin) << "value " << c.v;
}

// A grid whose values sit in the middles of their bins: the pixel at each cell
// centre must show that cell's colour, with row 0 at the bottom.
TEST(Axes2DImage, CellCentresShowTheirBinRowZeroAtTheBottom) {
    constexpr int nx = 4, ny = 3;
    std::vector<double> v(nx * ny);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            v[j * nx + i] = (j * nx + i) + 0.5; // bin j*nx+i
    Figure fig;
    auto& ax = fig.add_axes<Axes2D>();
    const BoundaryColormap m = uniform_map(0.0, 1.0, nx * ny);
    ax.image(v, nx, ny, Extent{0, nx, 0, ny}, m);
    const QImage img = render(fig);
    const QRectF box = axes_box(fig, ax);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            EXPECT_EQ(rgb(img, pixel_at(box, ax.xlim(), ax.ylim(), i + 0.5, j + 0.5)),
                      m.colors[j * nx + i])
                << "cell " << i << "," << j;
}

// Values are resampled first and coloured afterwards: every pixel of the image
// is exactly one of the map's colours (no blends at bin borders), and between
// two samples the colour is the bin of the bicubic value, not of a neighbour.
TEST(Axes2DImage, ColouredAfterBicubicResamplingBinsStayCrisp) {
    constexpr int nx = 8;
    std::vector<double> v(nx * 2);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < nx; ++i)
            v[j * nx + i] = double(i) * i; // a parabola along x
    // Bins 0.3 wide from 0.1: 12.25 (the parabola at 3.5) and 12.5 (a straight
    // line between the samples at 3 and 4) fall in different bins.
    const BoundaryColormap m = uniform_map(0.1, 0.3, 170);
    for (double dpi : {100.0, 250.0}) {
        Figure fig;
        auto& ax = fig.add_axes<Axes2D>();
        ax.image(v, nx, 2, Extent{-0.5, nx - 0.5, 0, 2}, m);
        const QImage img = render(fig, dpi);
        const QRectF box = axes_box(fig, ax, dpi);
        EXPECT_EQ(rgb(img, pixel_at(box, ax.xlim(), ax.ylim(), 3.5, 1.0)), m.color_of(12.25))
            << "dpi " << dpi;
        const std::set<QRgb> allowed(m.colors.begin(), m.colors.end());
        const QRect inner = box.toAlignedRect().adjusted(3, 3, -3, -3);
        int foreign = 0;
        for (int y = inner.top(); y <= inner.bottom(); ++y)
            for (int x = inner.left(); x <= inner.right(); ++x)
                foreign += allowed.count(rgb(img, {x, y})) == 0;
        EXPECT_EQ(foreign, 0) << "pixels not of the map at dpi " << dpi;
    }
}

// An image of colours: each cell's centre shows its own colour, row 0 at the
// bottom, and where neighbours differ each channel goes between theirs on its
// own (a red cell next to a blue one passes through purple, never through
// green); a wrong length is refused.
TEST(Axes2DRgbImage, CellCentresShowTheirColourChannelsResampledApart) {
    constexpr int nx = 4, ny = 3;
    const std::vector<QRgb> cells = distinct_colours(nx * ny);
    for (const double dpi : {100.0, 250.0}) {
        Figure fig;
        auto& ax = fig.add_axes<Axes2D>();
        ax.rgb_image(cells, nx, ny, Extent{0, nx, 0, ny});
        const QImage img = render(fig, dpi);
        const QRectF box = axes_box(fig, ax, dpi);
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const QRgb got = rgb(img, pixel_at(box, ax.xlim(), ax.ylim(), i + 0.5, j + 0.5));
                const QRgb want = cells[j * nx + i];
                // A pixel centre lies within half a pixel of the sample.
                EXPECT_NEAR(qRed(got), qRed(want), 12) << i << "," << j << " dpi " << dpi;
                EXPECT_NEAR(qGreen(got), qGreen(want), 12) << i << "," << j << " dpi " << dpi;
                EXPECT_NEAR(qBlue(got), qBlue(want), 12) << i << "," << j << " dpi " << dpi;
            }
    }
    Figure fig;
    auto& ax = fig.add_axes<Axes2D>();
    ax.rgb_image({qRgb(255, 0, 0), qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 0, 255)}, 4, 1,
                 Extent{0, 4, 0, 1});
    const QImage img = render(fig);
    const QRectF box = axes_box(fig, ax);
    for (double x = 0.5; x < 3.5; x += 0.05) {
        const QRgb c = rgb(img, pixel_at(box, ax.xlim(), ax.ylim(), x, 0.5));
        EXPECT_EQ(qGreen(c), 0) << x;
        EXPECT_NEAR(qRed(c) + qBlue(c), 255, 30) << x;
    }
    EXPECT_THROW(ax.rgb_image(std::vector<QRgb>(5), 2, 2, Extent{}), std::invalid_argument);
}

// Zero everywhere but a block in the middle, zero coloured black: the ripples
// of the cubic kernel next to the block stay inside the zero bin.
TEST(Axes2DImage, ZeroAreaStaysBlack) {
    constexpr int n = 9;
    std::vector<double> v(n * n, 0.0);
    for (int j = 3; j < 6; ++j)
        for (int i = 3; i < 6; ++i)
            v[j * n + i] = 5.0;
    BoundaryColormap m;
    m.edges = {-10, -1, 1, 10};
    m.colors = {qRgb(0, 255, 255), qRgb(0, 0, 0), qRgb(255, 0, 255)};
    Figure fig(Qt::white);
    auto& ax = fig.add_axes<Axes2D>();
    ax.image(v, n, n, Extent{0, n, 0, n}, m);
    const QImage img = render(fig);
    const QRectF box = axes_box(fig, ax);
    int black = 0, other = 0;
    for (double y = 0.1; y < n; y += 0.2)
        for (double x = 0.1; x < n; x += 0.2) {
            const bool in_block = x > 3 && x < 6 && y > 3 && y < 6;
            const bool near_block = x > 2.5 && x < 6.5 && y > 2.5 && y < 6.5;
            if (near_block && !in_block) continue; // the border itself may go either way
            const QRgb c = rgb(img, pixel_at(box, ax.xlim(), ax.ylim(), x, y));
            if (in_block ? c == qRgb(255, 0, 255) : c == qRgb(0, 0, 0))
                ++black;
            else
                ++other;
        }
    EXPECT_EQ(other, 0);
    EXPECT_GT(black, 1000);
}

// The extent is the outer edge of the outer cells; the image stops there, and
// at the axes box when the limits are narrower.
TEST(Axes2DImage, EndsAtItsExtentAndAtTheBox) {
    constexpr int n = 5;
    const std::vector<double> v(n * n, 0.5);
    const BoundaryColormap m = uniform_map(0.0, 1.0, 1);
    const QRgb face = qRgb(90, 90, 90);
    {
        Figure fig;
        auto& ax = fig.add_axes<Axes2D>();
        ax.set_facecolor(face);
        ax.image(v, n, n, Extent{-0.5, n - 0.5, -0.5, n - 0.5}, m); // samples at 0..4
        ax.set_xlim(-2, n + 1);
        ax.set_ylim(-2, n + 1);
        const QImage img = render(fig);
        const QRectF box = axes_box(fig, ax);
        const double px = box.width() / (n + 3); // pixels per data unit
        const QPoint left = pixel_at(box, ax.xlim(), ax.ylim(), -0.5, 2);
        const QPoint bottom = pixel_at(box, ax.xlim(), ax.ylim(), 2, -0.5);
        const QPoint right = pixel_at(box, ax.xlim(), ax.ylim(), n - 0.5, 2);
        const QPoint top = pixel_at(box, ax.xlim(), ax.ylim(), 2, n - 0.5);
        ASSERT_GT(px, 10);
        struct Probe {
            QPoint at;
            QRgb want;
        } probes[] = {
            {left + QPoint(2, 0), m.colors[0]},   {left - QPoint(2, 0), face},
            {right - QPoint(2, 0), m.colors[0]},  {right + QPoint(2, 0), face},
            {bottom - QPoint(0, 2), m.colors[0]}, {bottom + QPoint(0, 2), face},
            {top + QPoint(0, 2), m.colors[0]},    {top - QPoint(0, 2), face},
        };
        for (const Probe& p : probes)
            EXPECT_EQ(rgb(img, p.at), p.want) << p.at.x() << "," << p.at.y();
    }
    {
        Figure fig(Qt::white);
        auto& ax = fig.add_axes<Axes2D>();
        ax.image(v, n, n, Extent{0, 10, 0, 10}, m);
        ax.set_xlim(2, 8);
        ax.set_ylim(2, 8);
        const QImage img = render(fig);
        const QRect box = axes_box(fig, ax).toAlignedRect();
        // Above and to the right of the box there are no ticks: only background.
        for (int x = box.left(); x <= box.right(); x += 7)
            EXPECT_EQ(rgb(img, {x, box.top() - 3}), qRgb(255, 255, 255));
        for (int y = box.top(); y <= box.bottom(); y += 7)
            EXPECT_EQ(rgb(img, {box.right() + 3, y}), qRgb(255, 255, 255));
        EXPECT_EQ(rgb(img, box.center()), m.colors[0]);
    }
}

// Edges of the frame found along the middle row and column, by colour.
QRect frame_of(const QImage& img, QRgb colour) {
    const auto is = [&](int x, int y) {
        const QColor c = QColor::fromRgb(img.pixel(x, y));
        const QColor w = QColor::fromRgb(colour);
        return std::abs(c.red() - w.red()) + std::abs(c.green() - w.green()) +
                   std::abs(c.blue() - w.blue()) <
               120;
    };
    int l = -1, r = -1, t = -1, b = -1;
    const int my = img.height() / 2, mx = img.width() / 2;
    for (int x = 0; x < img.width(); ++x)
        if (is(x, my)) {
            if (l < 0) l = x;
            r = x;
        }
    for (int y = 0; y < img.height(); ++y)
        if (is(mx, y)) {
            if (t < 0) t = y;
            b = y;
        }
    return QRect(QPoint(l, t), QPoint(r, b));
}

TEST(Axes2DLayout, EqualAspectMakesTheBoxSquareForSquareLimits) {
    for (bool equal : {false, true}) {
        Figure fig(Qt::white);
        fig.set_size_inches({6.0, 4.0});
        auto& ax = fig.add_axes<Axes2D>();
        ax.set_frame_color(Qt::red);
        ax.set_tick_color(Qt::white); // only the frame is red
        ax.set_xlim(-1, 1);
        ax.set_ylim(-1, 1);
        ax.set_aspect_equal(equal);
        const QRect f = frame_of(render(fig), qRgb(255, 0, 0));
        const QRectF layout = fig.axes_rect(QSizeF(fig.pixel_size(100)));
        if (equal) {
            EXPECT_NEAR(f.width(), f.height(), 1) << "equal aspect";
            EXPECT_NEAR(f.center().x(), layout.center().x(), 1.5) << "centred";
        } else {
            EXPECT_NEAR(f.width(), layout.width(), 2);
            EXPECT_NEAR(f.height(), layout.height(), 2);
        }
    }
}

TEST(Axes2DLayout, ZeroWidthLimitsDrawOnlyTheFrame) {
    Figure fig(Qt::white);
    auto& ax = fig.add_axes<Axes2D>();
    ax.set_facecolor(Qt::gray);
    ax.image(std::vector<double>(4, 0.5), 2, 2, Extent{0, 1, 0, 1}, uniform_map(0, 1, 1));
    ax.plot(0, 0, 1, 1, Qt::green, 3);
    ax.text(0.5, 0.5, QStringLiteral("x"));
    ax.set_xlim(0.5, 0.5);
    QImage img(fig.pixel_size(100), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    const QRectF bounds = fig.render(p, 100);
    p.end();
    EXPECT_TRUE(std::isfinite(bounds.width()) && std::isfinite(bounds.height()));
    const QRect box = axes_box(fig, ax).toAlignedRect();
    EXPECT_EQ(rgb(img, box.center()), QColor(Qt::gray).rgb()) << "no image, line or text";
    const QRectF exact = axes_box(fig, ax);
    const int y = int(exact.top()) + 10;
    EXPECT_EQ(rgb(img, {int(exact.left()), y}), qRgb(0, 0, 0)) << "left frame";
    EXPECT_EQ(rgb(img, {int(exact.right()), y}), qRgb(0, 0, 0)) << "right frame";
}

// Title baseline at 1.07 axes units, centred over the box, above it.
TEST(Axes2DLayout, TitleStandsAboveTheAxes) {
    Figure fig(Qt::black);
    auto& ax = fig.add_axes<Axes2D>();
    plot::TextStyle style;
    style.size_pt = 14;
    style.color = Qt::red;
    ax.set_title(QStringLiteral("HITLE"), style, 1.07); // no descenders: ink ends at the baseline
    const QImage img = render(fig);
    const QRectF box = axes_box(fig, ax);
    int lowest = -1, left = img.width(), right = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = QColor::fromRgb(img.pixel(x, y));
            if (c.red() > 128 && c.green() < 60) {
                lowest = y;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    ASSERT_GE(lowest, 0) << "title not drawn";
    EXPECT_NEAR(lowest + 1, box.top() - 0.07 * box.height(), 1.5);
    EXPECT_NEAR((left + right + 1) / 2.0, box.center().x(), 2);
}

// Each colour setting shows where it should; the defaults are black and
// vanish on a black figure.
TEST(Axes2DLayout, ColoursOfGridFrameAndTicks) {
    const auto near = [](const QImage& img, QPoint at, QColor want) {
        int best = 1000;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const QColor c = QColor::fromRgb(img.pixel(at + QPoint(dx, dy)));
                best = std::min(best, std::abs(c.red() - want.red()) +
                                          std::abs(c.green() - want.green()) +
                                          std::abs(c.blue() - want.blue()));
            }
        return best < 90;
    };
    Figure plain(Qt::black);
    plain.add_axes<Axes2D>().set_xlim(-1, 1);
    const QImage dark = render(plain);
    int lit = 0;
    for (int y = 0; y < dark.height(); ++y)
        for (int x = 0; x < dark.width(); ++x)
            lit += rgb(dark, {x, y}) != qRgb(0, 0, 0);
    EXPECT_EQ(lit, 0) << "default frame, ticks and labels are black";

    Figure fig(Qt::black);
    auto& ax = fig.add_axes<Axes2D>();
    ax.set_xlim(-1, 1);
    ax.set_ylim(-1, 1);
    ax.grid(true, Qt::green);
    ax.set_frame_color(Qt::red);
    ax.set_tick_color(Qt::cyan);
    const QImage img = render(fig);
    const QRectF box = axes_box(fig, ax);
    const QPoint mid = pixel_at(box, ax.xlim(), ax.ylim(), 0, 0); // 0 is a tick on both axes
    struct Probe {
        const char* what;
        QPoint at;
        QColor want;
    } probes[] = {
        {"vertical grid line", {mid.x(), int(box.top() + box.height() / 4)}, Qt::green},
        {"horizontal grid line", {int(box.left() + box.width() / 4), mid.y()}, Qt::green},
        {"left frame", {int(box.left()), int(box.top() + box.height() / 3)}, Qt::red},
        {"top frame", {int(box.left() + box.width() / 3), int(box.top())}, Qt::red},
        {"x tick", {mid.x(), int(box.bottom() + 3)}, Qt::cyan},
        {"y tick", {int(box.left() - 3), mid.y()}, Qt::cyan},
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(near(img, p.at, p.want)) << p.what;
    // Tick labels below the box are drawn in the tick colour too.
    int label_px = 0;
    for (int y = int(box.bottom()) + 8; y < int(box.bottom()) + 25; ++y)
        for (int x = int(box.left()); x < int(box.right()); ++x)
            label_px += QColor::fromRgb(img.pixel(x, y)) == QColor(Qt::cyan);
    EXPECT_GT(label_px, 10);
}

// What the figure moves the axes by, found without drawing, is what a draw
// covers: the texts measured ahead of the draw by twin fonts measure as the
// drawn ones.
TEST(Axes2DLayout, ReachIsWhatADrawCovers) {
    for (const double d : {30.0, 0.75, 1e-300}) {
        for (const double dpi : {100.0, 400.0}) {
            for (const bool keyed : {false, true}) {
                Figure fig(Qt::black);
                auto& ax = fig.add_axes<Axes2D>();
                ax.set_xlim(-d, d);
                ax.set_ylim(-d, d);
                ax.set_aspect_equal(true);
                ax.set_tick_color(Qt::cyan);
                plot::TextStyle label;
                label.size_pt = 12;
                label.bold = true;
                ax.set_xlabel("Y", label);
                ax.set_ylabel("Z", label);
                ax.text(d, 0, "Y", label);
                ax.set_title("3d_z2 : (x=0.00)", label, 1.07);
                if (keyed) {
                    // A key whose widest label passes the figure's right edge.
                    plot::ColourKey key;
                    key.colours = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
                    key.labels = {{0.0, "0"}, {1.0, "a long label, 100 percent"}};
                    key.caption = "|\u03c8|\u00b2";
                    ax.set_colour_key(key);
                }
                const QRectF rect = fig.axes_rect(QSizeF(fig.pixel_size(dpi)));
                QImage img(fig.pixel_size(dpi), QImage::Format_ARGB32_Premultiplied);
                QPainter p(&img);
                EXPECT_EQ(ax.reach(rect, dpi), ax.draw(p, rect, dpi))
                    << d << " " << dpi << " key " << keyed;
            }
        }
    }
}

// Neighbouring tick labels never run together: where written out they
// would come closer than a space (-0.100-0.075 at limits of 0.1 in a square
// picture), the ticks are labelled in a power of ten. Below the box every
// tick's label stands apart, as many clusters of ink as tick marks.
TEST(Axes2DLayout, NeighbouringTickLabelsStayApart) {
    constexpr double dpi = 400.0;
    // Pixels without ink between two labels (a space, 14 pixels, and the
    // glyphs' side bearings); the gaps within a label are narrower.
    const double gap = 20.0;
    for (const double d : {30.0, 1000.0, 0.75, 0.1, 0.01, 1e-5}) {
        SCOPED_TRACE(d);
        Figure fig(Qt::black);
        auto& ax = fig.add_axes<Axes2D>();
        ax.set_xlim(-d, d);
        ax.set_ylim(-d, d);
        ax.set_aspect_equal(true);
        ax.set_tick_color(Qt::cyan);
        const QImage img = render(fig, dpi);
        const QRectF box = ax.box(fig.placed_axes_rect(dpi));
        const auto cyan = [&](int x, int y) { return qGreen(img.pixel(x, y)) > 100; };
        const int x0 = int(box.left()) - 100, x1 = int(box.right()) + 100;
        int marks = 0;
        const int mark_row = int(box.bottom()) + 10; // within the 3.5 point tick marks
        for (int x = int(box.left()) - 2; x < int(box.right()) + 2; ++x) // not the y labels
            marks += cyan(x, mark_row) && !cyan(x - 1, mark_row);
        int clusters = 0, blank = int(gap);
        for (int x = x0; x < x1; ++x) {
            bool ink = false;
            for (int y = int(box.bottom()) + 25; y < int(box.bottom()) + 100 && !ink; ++y)
                ink = cyan(x, y);
            if (ink && blank >= gap) ++clusters;
            blank = ink ? 0 : blank + 1;
        }
        EXPECT_GE(marks, 3);
        EXPECT_EQ(clusters, marks);
    }
}

// Limits near the smallest reals, and limits whose labels would have seven
// digits or more (up to 1e200, the radial view of a huge range), are
// ticked and labelled as their twin limits in units of a power of ten
// (short labels such as "2.5" rather than "2.49e-321" or
// "20000000000000000000" running into each other), with the power written
// once: over the y axis and at the right end of the x axis.
TEST(Axes2DLayout, TinyAndHugeLimitsAreLabelledInAPowerOfTen) {
    for (const auto& [tiny, exponent] : {std::pair{1e-300, 300}, std::pair{1e-320, 321},
                                         std::pair{1e7, -7}, std::pair{1e200, -200}}) {
        SCOPED_TRACE(tiny);
        auto shoot = [](double d) {
            Figure fig(Qt::black);
            auto& ax = fig.add_axes<Axes2D>();
            ax.set_xlim(-d, d);
            ax.set_ylim(-d, d);
            ax.set_tick_color(Qt::cyan);
            return std::pair{render(fig), axes_box(fig, ax)};
        };
        const auto [img, box] = shoot(tiny);
        const auto [twin, twin_box] = shoot(core::times_ten_to(tiny, exponent));
        ASSERT_EQ(box, twin_box);
        auto cyan_in = [](const QImage& im, QRect r) {
            int n = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    n += qGreen(im.pixel(x, y)) > 100 && qRed(im.pixel(x, y)) < 100;
            return n;
        };
        // The box, its ticks and their labels: as the twin's.
        const QRect labelled = box.toRect().adjusted(-60, 0, 0, 25);
        for (int y = labelled.top(); y <= labelled.bottom(); ++y)
            for (int x = labelled.left(); x <= labelled.right(); ++x)
                ASSERT_EQ(img.pixel(x, y), twin.pixel(x, y)) << x << ',' << y;
        // The power of ten: over the top left corner, and under the right end.
        const QRect over(int(box.left()), int(box.top()) - 20, 60, 19);
        const QRect under(int(box.right()) - 60, int(box.bottom()) + 26, 60, 20);
        for (const QRect& r : {over, under}) {
            EXPECT_GT(cyan_in(img, r), 10);
            EXPECT_EQ(cyan_in(twin, r), 0);
        }
    }
}

// text_boxes reports every text a draw shows, where it shows it: each
// text's ink (a colour of its own) lies inside its reported box, and each box
// holds ink. The tick marks share the tick labels' colour and are left aside.
TEST(Axes2DLayout, TextBoxesAreWhereTheTextsAreDrawn) {
    Figure fig(Qt::black);
    auto& ax = fig.add_axes<Axes2D>();
    ax.set_xlim(0, 3e-300); // tick labels in a power of ten, written once at the end
    ax.set_ylim(-1, 1);
    ax.set_tick_color(Qt::red);
    plot::TextStyle style;
    style.color = Qt::green;
    ax.set_title(QStringLiteral("Title"), style, 1.07);
    style.color = Qt::blue;
    ax.set_xlabel(QStringLiteral("x label"), style);
    style.color = Qt::yellow;
    ax.set_ylabel(QStringLiteral("y label"), style);
    style.color = Qt::magenta;
    ax.text(1e-300, 0.5, QStringLiteral("a note"), style);
    const auto hue = [](QRgb c) -> QRgb {
        const auto on = [](int v) { return v > 100 ? 255 : v < 70 ? 0 : -1; };
        const int r = on(qRed(c)), g = on(qGreen(c)), b = on(qBlue(c));
        return r < 0 || g < 0 || b < 0 ? qRgb(0, 0, 0) : qRgb(r, g, b);
    };
    for (const double dpi : {50.0, 100.0, 200.0}) {
        SCOPED_TRACE(dpi);
        const QImage img = render(fig, dpi);
        const QRectF box = axes_box(fig, ax, dpi);
        const std::vector<plot::TextBox> texts = ax.text_boxes(fig.placed_axes_rect(dpi), dpi);
        std::set<QString> said;
        for (const auto& t : texts)
            said.insert(t.text);
        for (const char* want :
             {"Title", "x label", "y label", "a note", "\u00d710\u207b\u00b3\u2070\u2070"})
            EXPECT_TRUE(said.count(QString::fromUtf8(want))) << want;
        const double ticks = plot::points_to_px(3.5, dpi) + 1.0;
        std::vector<int> ink(texts.size());
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb c = hue(img.pixel(x, y));
                if (c == qRgb(0, 0, 0) || c == qRgb(255, 255, 255)) continue;
                const QPointF at(x + 0.5, y + 0.5);
                if (c == qRgb(255, 0, 0) && box.adjusted(-ticks, -1, 1, ticks).contains(at))
                    continue; // a tick mark
                bool inside = false;
                for (std::size_t k = 0; k < texts.size(); ++k)
                    if (texts[k].box.adjusted(-1, -1, 1, 1).contains(at)) {
                        inside = true;
                        ++ink[k];
                    }
                EXPECT_TRUE(inside) << "ink outside every text box at " << x << "," << y;
            }
        for (std::size_t k = 0; k < texts.size(); ++k)
            EXPECT_GT(ink[k], 0) << texts[k].text.toStdString() << ": no ink in its box";
    }
}

// A marker's label goes beside its line with its bottom at the wanted
// height, and moves only as far as it must to stay inside the box and clear
// of the other texts and lines: each row a scene and where its labels go.
TEST(Axes2DMarkers, LabelsGoBesideTheirLinesAndKeepClear) {
    enum class Where {
        right_at_height, // left edge just right of the line, bottom at the height
        over_the_line,   // moved left: the line meets the label's bottom edge
        above_previous,  // above the label of the marker added just before
        above_the_line,  // moved up off the plotted line
        left_out,        // no room in the box at all
    };
    struct Mark {
        double x;
        const char* label;
        Where where;
    };
    struct Case {
        const char* name;
        std::vector<Mark> marks;
        bool plotted_line = false; // a thick line across the box at y = 5.5
    };
    const Case cases[] = {
        {"alone", {{2, "alone", Where::right_at_height}}},
        {"at the right edge", {{9.8, "near the edge", Where::over_the_line}}},
        {"crowded, the right one first",
         {{3.0, "right one", Where::right_at_height}, {2.8, "left one", Where::above_previous}}},
        {"apart", {{7, "seven", Where::right_at_height}, {1, "one", Where::right_at_height}}},
        {"over a plotted line", {{2, "lifted", Where::above_the_line}}, true},
        {"wider than the box",
         {{2, "a label far wider than the whole box of the axes is, so it is left out",
           Where::left_out}}},
    };
    for (const double dpi : {50.0, 100.0, 400.0})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(dpi) + " dpi");
            Figure fig(Qt::black);
            auto& ax = fig.add_axes<Axes2D>();
            ax.set_xlim(0, 10);
            ax.set_ylim(0, 10);
            if (c.plotted_line) ax.plot(0, 5.5, 10, 5.5, Qt::white, 3.0);
            plot::TextStyle style;
            style.color = Qt::yellow;
            for (const Mark& m : c.marks)
                ax.marker(m.x, 0, 5, QString::fromUtf8(m.label), style);
            const QRectF rect = fig.placed_axes_rect(dpi);
            const QRectF box = ax.box(rect);
            const auto px = [&](double x) { return box.left() + x / 10 * box.width(); };
            const auto py = [&](double y) { return box.bottom() - y / 10 * box.height(); };
            const double gap = plot::points_to_px(2.0, dpi);
            std::vector<std::optional<QRectF>> label(c.marks.size());
            for (const plot::TextBox& t : ax.text_boxes(rect, dpi))
                for (std::size_t k = 0; k < c.marks.size(); ++k)
                    if (t.text == QString::fromUtf8(c.marks[k].label)) label[k] = t.box;
            for (std::size_t k = 0; k < c.marks.size(); ++k) {
                const Mark& m = c.marks[k];
                SCOPED_TRACE(m.label);
                if (m.where == Where::left_out) {
                    EXPECT_FALSE(label[k]);
                    continue;
                }
                ASSERT_TRUE(label[k]);
                const QRectF& l = *label[k];
                EXPECT_TRUE(box.contains(l));
                switch (m.where) {
                case Where::right_at_height:
                    EXPECT_NEAR(l.left(), px(m.x) + gap, 0.01);
                    EXPECT_NEAR(l.bottom(), py(5), 0.01);
                    break;
                case Where::over_the_line:
                    EXPECT_LT(l.left(), px(m.x));
                    EXPECT_GT(l.right(), px(m.x));
                    EXPECT_NEAR(l.bottom(), py(5), 0.01);
                    break;
                case Where::above_previous:
                    ASSERT_TRUE(label[k - 1]);
                    EXPECT_LE(l.bottom(), label[k - 1]->top());
                    EXPECT_NEAR(l.left(), px(m.x) + gap, 0.01);
                    break;
                case Where::above_the_line:
                    EXPECT_LT(l.bottom(), py(5.5) - plot::points_to_px(1.5, dpi));
                    break;
                case Where::left_out:
                    break;
                }
                // No label crosses another marker's line, which rises from
                // the foot to that marker's label.
                for (std::size_t j = 0; j < c.marks.size(); ++j) {
                    const double xj = px(c.marks[j].x);
                    if (j != k && label[j] && l.left() <= xj && xj <= l.right()) {
                        EXPECT_LE(l.bottom(), label[j]->bottom())
                            << "crossed by " << c.marks[j].label;
                    }
                }
            }
        }
}

// The line of a marker ends where its label begins, wherever the label had
// to go; one whose label has no room ends at the wanted height.
TEST(Axes2DMarkers, LinesEndAtTheirLabels) {
    struct Case {
        const char* label;
        bool plotted_line; // across the wanted place: the label moves up
    };
    for (const Case& c : {Case{"named", false}, Case{"lifted", true},
                          Case{"a label far wider than the whole box of the axes is, so it is "
                               "left out",
                               false}}) {
        SCOPED_TRACE(c.label);
        Figure fig(Qt::black);
        auto& ax = fig.add_axes<Axes2D>();
        ax.set_xlim(0, 10);
        ax.set_ylim(0, 10);
        if (c.plotted_line) ax.plot(0, 5.5, 10, 5.5, Qt::white, 3.0);
        plot::TextStyle style;
        style.color = Qt::yellow;
        ax.marker(5, 0, 5, QString::fromUtf8(c.label), style, 2.0);
        const QImage img = render(fig);
        const QRectF box = axes_box(fig, ax);
        double want = box.bottom() - box.height() / 2;
        for (const plot::TextBox& t : ax.text_boxes(fig.placed_axes_rect(100), 100))
            if (t.text == QString::fromUtf8(c.label)) want = t.box.bottom();
        if (c.plotted_line) {
            EXPECT_LT(want, box.bottom() - box.height() * 0.55);
        }
        const int x = static_cast<int>(std::floor(box.left() + box.width() / 2));
        int top = -1;
        for (int y = static_cast<int>(box.bottom()) - 2; y > box.top(); --y) {
            const QRgb p = img.pixel(x, y);
            const bool yellow = qRed(p) > 150 && qGreen(p) > 150 && qBlue(p) < 80;
            const bool white = qRed(p) > 150 && qBlue(p) > 150;
            if (!yellow && !white) break;
            top = y;
        }
        EXPECT_NEAR(top, want, 1.5);
    }
}

// Tick labels longer than six characters ("−0.0025", "0.000004", "−100000")
// would run out of the margin beside the y axis: such an axis is labelled
// in units of a power of ten, written over it, as tiny limits are.
TEST(Axes2DLayout, LongTickLabelsGoInAPowerOfTen) {
    struct Case {
        double lo, hi;
        const char* power; // "" for labels of the values themselves
    };
    const Case cases[] = {
        {-0.0041, 0.0143, "\u00d710\u207b\u00b2"},
        {0, 6.4e-7, "\u00d710\u207b\u2077"},
        {-100000, 100000, "\u00d710\u2075"},
        {-0.005, 0.04, ""},
        {0, 0.35, ""},
        {-30, 30, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lo) + " .. " + std::to_string(c.hi));
        Figure fig(Qt::black);
        auto& ax = fig.add_axes<Axes2D>();
        ax.set_xlim(0, 1);
        ax.set_ylim(c.lo, c.hi);
        const QRectF rect = fig.axes_rect(QSizeF(fig.pixel_size(100)));
        bool power = false;
        for (const plot::TextBox& t : ax.text_boxes(rect, 100)) {
            EXPECT_LE(t.text.size(), 6) << t.text.toStdString();
            power |= t.text == QString::fromUtf8(c.power);
        }
        EXPECT_EQ(power, *c.power != '\0');
    }
}

TEST(Axes2DLayout, LinesAreClippedTextsAreNot) {
    Figure fig(Qt::black);
    auto& ax = fig.add_axes<Axes2D>();
    ax.set_xlim(0, 1);
    ax.set_ylim(0, 1);
    ax.plot(-1, 0.5, 2, 0.5, Qt::yellow, 2); // crosses the whole figure
    plot::TextStyle style;
    style.color = Qt::white;
    ax.text(1.02, 0.5, QStringLiteral("outside"), style, plot::HAlign::Left, plot::VAlign::Center);
    const QImage img = render(fig);
    const QRectF box = axes_box(fig, ax);
    const int y = int(box.center().y());
    EXPECT_EQ(rgb(img, {int(box.center().x()), y}), qRgb(255, 255, 0));
    EXPECT_EQ(rgb(img, {int(box.left()) - 20, y}), qRgb(0, 0, 0)) << "line leaks left";
    int text_px = 0;
    for (int x = int(box.right()) + 3; x < img.width(); ++x)
        for (int dy = -6; dy <= 6; ++dy) {
            const QRgb c = rgb(img, {x, y + dy});
            EXPECT_NE(c, qRgb(255, 255, 0)) << "line leaks right";
            text_px += c == qRgb(255, 255, 255);
        }
    EXPECT_GT(text_px, 5) << "text beyond the box is drawn";
}

} // namespace
