#include "core/lobe_colours.h"
#include "core/number.h"
#include "core/parallel.h"
#include "isosurface/lobe_surfaces.h"
#include "plot/axes3d.h"
#include "plot/figure.h"
#include "views/view_axes.h"
#include "views/views.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace views {

namespace {

const QColor magenta(core::plus_colour.r, core::plus_colour.g, core::plus_colour.b);
const QColor cyan(core::minus_colour.r, core::minus_colour.g, core::minus_colour.b);

// The power of ten the 3D views draw in: none for any ordinary range; for a
// range below kSmallestPlainRange, the one that brings it to between 1 and
// 10. Dot positions are single precision and the projection works with
// 1 / range, so neither can hold such a range as it is; the tick labels show
// the true numbers. The range's shortest decimal gives the power and the
// half-width of the box in its units: 1e-320, stored as the nearest
// subnormal 9.99988...e-321, is drawn as 1 in units of 1e-320, its twin of
// ordinary size, with ticks at its ends and the whole box, not as 9.99988
// with ticks at -5 and 5 only.
constexpr double kSmallestPlainRange = 1e-30;
struct DrawnRange {
    int exponent = 0; // drawn in units of 10^-exponent
    double d;         // the range in those units
};
DrawnRange drawn_range(double drange) {
    if (!(drange > 0.0 && drange < kSmallestPlainRange)) return {0, drange};
    // "1e-320": the digits before the 'e' in units of the power after it.
    char text[64];
    const auto written =
        std::to_chars(text, text + sizeof text, drange, std::chars_format::scientific);
    const char* e = written.ec == std::errc() ? std::find(text, written.ptr, 'e') : written.ptr;
    double d = 0.0;
    int power = 0;
    if (e == written.ptr || std::from_chars(text, e, d).ec != std::errc() ||
        std::from_chars(e + (e[1] == '+' ? 2 : 1), written.ptr, power).ec != std::errc()) {
        const int exponent = -static_cast<int>(std::floor(std::log10(drange)));
        return {exponent, core::times_ten_to(drange, exponent)};
    }
    return {-power, d};
}

} // namespace

int detail::drawing_exponent(double drange) {
    return drawn_range(drange).exponent;
}

// In this order: black background and panes, the limits, a cube, Grid Line,
// Axis, the title, and the camera.
void detail::style_3d(plot::Axes3D& ax, const ViewParams& c) {
    const auto [exponent, d] = drawn_range(c.drange);
    ax.set_tick_exponent(-exponent);
    ax.set_facecolor(Qt::black);
    for (int a = 0; a < 3; ++a)
        ax.set_pane_color(a, QColor(0, 0, 0, 255));
    ax.set_xlim(-d, d);
    ax.set_ylim(-d, d);
    ax.set_zlim(-d, d);
    ax.set_box_aspect(1, 1, 1);

    const QColor grey(0x99, 0x99, 0x99);
    if (c.grid_flag == 0) {
        // Only the marks, the axis lines of Axis "On" and the title remain.
        ax.grid(false);
        for (int a = 0; a < 3; ++a) {
            ax.set_axis_line_visible(a, false);
            ax.set_ticks(a, {});
        }
    } else {
        plot::TextStyle label;
        label.family = QStringLiteral("Arial");
        label.size_pt = 12;
        label.color = grey;
        const char* letters[] = {"X", "Y", "Z"};
        for (int a = 0; a < 3; ++a) {
            ax.set_axis_line_color(a, grey);
            ax.set_tick_color(a, grey);
            ax.set_label(a, QString::fromLatin1(letters[a]), label);
        }
    }

    if (c.axis_flag == 1) {
        const QColor yellow(0xcc, 0xcc, 0x00);
        ax.line3d({-d, 0, 0}, {d, 0, 0}, yellow, 0.5);
        ax.line3d({0, -d, 0}, {0, d, 0}, yellow, 0.5);
        ax.line3d({0, 0, -d}, {0, 0, d}, yellow, 0.5);
        plot::TextStyle letter;
        letter.size_pt = 12;
        letter.color = yellow;
        ax.text3d({d, 0, 0}, QStringLiteral("X"), letter);
        ax.text3d({0, d, 0}, QStringLiteral("Y"), letter);
        ax.text3d({0, 0, d}, QStringLiteral("Z"), letter);
    }
    if (c.title) ax.set_title(c.orbital_type, title_style(), title_y);
    ax.set_camera(c.camera);
}

namespace {

// The grid's coordinates as floats, once per axis (the same on every axis);
// the drawing needs no more precision.
std::vector<float> float_coordinates(const orbitals::SampleTable& table, int exponent) {
    std::vector<float> c(table.n());
    for (std::size_t i = 0; i < c.size(); ++i)
        c[i] = static_cast<float>(
            core::times_ten_to(table.coordinate(static_cast<std::int64_t>(i)), exponent));
    return c;
}

// Whether value v is a dot of the positive set, or else of the negative one.
bool positive_dot(double v, double isovalue) {
    return v >= isovalue;
}
bool negative_dot(double v, double isovalue) {
    return !(v >= isovalue) && v <= -isovalue;
}

// The x-slices cut into consecutive pieces, one thread each, with the number
// of dots of each set in each piece.
struct Piece {
    std::size_t i0, i1, plus = 0, minus = 0;
};
std::vector<Piece> counted_pieces(const orbitals::SampleTable& table, double isovalue,
                                  core::Threads threads) {
    const std::size_t n = table.n();
    const auto values = table.values();
    const std::size_t parts = core::parts_for(values.size(), dot_values_for_two_threads, threads);
    std::vector<Piece> pieces;
    for (std::size_t p = 0; p < parts; ++p) {
        const auto [i0, i1] = core::part_range(n, parts, p);
        pieces.push_back({i0, i1});
    }
    core::parallel_parts(parts, [&](std::size_t p) {
        Piece& piece = pieces[p];
        const double* v = values.data() + piece.i0 * n * n;
        const double* end = values.data() + piece.i1 * n * n;
        std::size_t plus = 0, minus = 0;
        for (; v != end; ++v) {
            plus += positive_dot(*v, isovalue) ? 1 : 0;
            minus += negative_dot(*v, isovalue) ? 1 : 0;
        }
        piece.plus = plus;
        piece.minus = minus;
    });
    return pieces;
}

// The sets from pieces already counted, each allocated once at its final size
// (growing would copy millions of points over and over) and filled piece by
// piece into its own stretch: the sets come out in table order.
DotSets fill_dot_sets(const orbitals::SampleTable& table, double isovalue,
                      const std::vector<Piece>& pieces, const std::vector<float>& c) {
    DotSets sets;
    const std::size_t n = table.n();
    const auto values = table.values();
    std::size_t plus = 0, minus = 0;
    for (const Piece& piece : pieces)
        plus += piece.plus, minus += piece.minus;
    sets.plus.resize(3 * plus);
    sets.minus.resize(3 * minus);

    core::parallel_parts(pieces.size(), [&](std::size_t p) {
        float* q_plus = sets.plus.data();
        float* q_minus = sets.minus.data();
        for (std::size_t before = 0; before < p; ++before) {
            q_plus += 3 * pieces[before].plus;
            q_minus += 3 * pieces[before].minus;
        }
        std::size_t m = pieces[p].i0 * n * n;
        for (std::size_t i = pieces[p].i0; i < pieces[p].i1; ++i)
            for (std::size_t j = 0; j < n; ++j)
                for (std::size_t k = 0; k < n; ++k, ++m) {
                    const double v = values[m];
                    if (positive_dot(v, isovalue)) {
                        q_plus[0] = c[i], q_plus[1] = c[j], q_plus[2] = c[k];
                        q_plus += 3;
                    } else if (negative_dot(v, isovalue)) {
                        q_minus[0] = c[i], q_minus[1] = c[j], q_minus[2] = c[k];
                        q_minus += 3;
                    }
                }
    });
    return sets;
}

} // namespace

DotSets select_dot_sets(const orbitals::SampleTable& table, double isovalue, core::Threads threads,
                        int exponent) {
    return fill_dot_sets(table, isovalue, counted_pieces(table, isovalue, threads),
                         float_coordinates(table, exponent));
}

std::shared_ptr<plot::Figure> make_dot_cloud_figure(const orbitals::SampleTable& table,
                                                    double dot_size, const ViewParams& params) {
    const double area = dot_size / 10.0;
    const int exponent = detail::drawing_exponent(params.drange);
    auto fig = std::make_shared<plot::Figure>(QColor(Qt::black));
    auto& ax = fig->add_axes<plot::Axes3D>();
    // The positive set first. The axes draw the dots from the table's own
    // values, shared rather than copied: lists of their points would take 12
    // bytes a dot, more than the table's 8 a point in a dense cloud, and
    // filling them (fresh memory the system must clear first) would cost a
    // press more than finding the dots again as they are drawn. Only a table
    // too large to number its points in 32 bits gets the lists.
    const std::vector<Piece> pieces =
        counted_pieces(table, params.isovalue, core::Threads::automatic);
    std::size_t plus = 0, minus = 0;
    for (const Piece& piece : pieces)
        plus += piece.plus, minus += piece.minus;
    const std::vector<float> c = float_coordinates(table, exponent);
    if (table.size() < (std::size_t{1} << 32)) {
        ax.scatter(plot::Axes3D::GridDots{table.shared_values(), c, params.isovalue, false, plus},
                   area, magenta);
        ax.scatter(plot::Axes3D::GridDots{table.shared_values(), c, params.isovalue, true, minus},
                   area, cyan);
    } else {
        DotSets sets = fill_dot_sets(table, params.isovalue, pieces, c);
        ax.scatter(std::move(sets.plus), area, magenta);
        ax.scatter(std::move(sets.minus), area, cyan);
    }
    detail::style_3d(ax, params);
    return fig;
}

std::shared_ptr<plot::Figure> make_isosurface_figure(const orbitals::SampleTable& table,
                                                     double opacity, const ViewParams& params) {
    const double alpha = opacity / 100.0;
    iso::Surfaces surfaces = iso::make_surfaces(table, params.isovalue);
    if (const int exponent = detail::drawing_exponent(params.drange); exponent != 0)
        for (auto* s : {&surfaces.plus, &surfaces.minus})
            if (*s)
                for (auto& v : (*s)->vertices)
                    for (double& x : v)
                        x = core::times_ten_to(x, exponent);
    auto fig = std::make_shared<plot::Figure>(QColor(Qt::black));
    auto& ax = fig->add_axes<plot::Axes3D>();
    // The positive surface first.
    for (auto* s : {&surfaces.plus, &surfaces.minus}) {
        if (!*s) continue;
        ax.add_mesh(std::move((*s)->vertices), std::move((*s)->triangles),
                    s == &surfaces.plus ? magenta : cyan, alpha, std::move((*s)->normals));
    }
    detail::style_3d(ax, params);
    return fig;
}

} // namespace views
