/*
 * Cuts a plane out of a sample table and draws it, and supplies the section, its extent and the
 * axes' styling that the phase and density planes use as well. axes_of decides which table axis is
 * held fixed and which two run across and up; the title, the section and the styling all ask it,
 * so they agree on the orientation. plane_section gathers the matching samples and sorts them into
 * an image with row 0 at the lowest vertical coordinate. A section may come out empty, which must
 * be tested before section_extent is called.
 */
#include "plot/axes2d.h"
#include "plot/figure.h"
#include "views/view_axes.h"
#include "views/views.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace views {

namespace {

struct PlaneAxes {
    int fixed, horizontal, vertical; // 0 = x, 1 = y, 2 = z
    const char* piece;
    const char* h_letter;
    const char* v_letter;
};

// For xz, y is fixed, x runs across and z up. The return after the switch gives a value outside
// the enum the xy plane.
PlaneAxes axes_of(Plane p) {
    switch (p) {
    case Plane::xy:
        return {2, 0, 1, " : (z=", "X", "Y"};
    case Plane::yz:
        return {0, 1, 2, " : (x=", "Y", "Z"};
    case Plane::xz:
        return {1, 0, 2, " : (y=", "X", "Z"};
    }
    return {2, 0, 1, " : (z=", "X", "Y"};
}

// Duplicates are dropped by exact equality. That is enough here, since equal grid indices give
// their coordinate from the same call.
std::vector<double> distinct_sorted(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// v must be in the list: for a missing value lower_bound gives the place where it would be
// inserted, possibly one past the end.
std::size_t position(const std::vector<double>& sorted, double v) {
    return static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), v) -
                                    sorted.begin());
}

} // namespace

// For type "A", plane xy and 1.5 this gives "A : (z=1.50)". A stored 0.125 is an exact tie and
// prints as 0.12.
QString plane_title(const QString& orbital_type, Plane plane, double third_axis_rev) {
    // printf rounds the stored value's exact decimal expansion, a true tie to even.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", third_axis_rev);
    return orbital_type + QString::fromLatin1(axes_of(plane).piece) + QString::fromLatin1(buf) +
           QLatin1Char(')');
}

Section plane_section(const orbitals::SampleTable& table, Plane plane, double third_axis_rev,
                      double isovalue) {
    const PlaneAxes a = axes_of(plane);
    const std::size_t n = table.n();
    // The section: (horizontal, vertical, value) of every row whose fixed
    // coordinate equals the snapped value exactly, in table order.
    std::vector<double> hs, vs, values;
    for (std::size_t f = 0; f < n; ++f) {
        // Exact comparison, so the caller must pass a coordinate of the grid itself. With no match
        // the lists stay empty, and so does the Section.
        if (table.coordinate(static_cast<std::int64_t>(f)) != third_axis_rev) continue;
        for (std::size_t p = 0; p < n; ++p)
            for (std::size_t q = 0; q < n; ++q) {
                // For xz, fixed is 1, slow is 0 and fast is 2, so idx becomes {p, f, q}.
                std::size_t idx[3];
                idx[a.fixed] = f;
                // The two free axes in table order: the lower axis number varies slower.
                const int slow = std::min(a.horizontal, a.vertical);
                const int fast = std::max(a.horizontal, a.vertical);
                idx[slow] = p;
                idx[fast] = q;
                hs.push_back(table.coordinate(static_cast<std::int64_t>(idx[a.horizontal])));
                vs.push_back(table.coordinate(static_cast<std::int64_t>(idx[a.vertical])));
                double v = table.values()[table.index(idx[0], idx[1], idx[2])];
                // Hide what is smaller in size than the isovalue.
                if (std::abs(v) < isovalue) v = 0.0;
                values.push_back(v);
            }
    }
    Section s;
    s.xs = distinct_sorted(hs);
    s.ys = distinct_sorted(vs);
    // Samples are placed by coordinate because table order is not image order: in xy the table
    // varies y fastest, the image x. With 3 columns, the third column of the second row goes to 1
    // * 3 + 2 = 5.
    s.image.assign(s.xs.size() * s.ys.size(), 0.0);
    for (std::size_t m = 0; m < values.size(); ++m)
        s.image[position(s.ys, vs[m]) * s.xs.size() + position(s.xs, hs[m])] = values[m];
    return s;
}

// Samples are cell centres, so the picture reaches half a cell past the outer ones: -2 .. 2 in
// steps of 1 gives -2.5 .. 2.5. The first gap stands for them all, and a single sample takes div.
// Both lists must be non-empty, since front() and back() are read.
plot::Extent detail::section_extent(const Section& s, double div) {
    const double dx = s.xs.size() > 1 ? s.xs[1] - s.xs[0] : div;
    const double dy = s.ys.size() > 1 ? s.ys[1] - s.ys[0] : div;
    return {s.xs.front() - dx / 2, s.xs.back() + dx / 2, s.ys.front() - dy / 2,
            s.ys.back() + dy / 2};
}

void detail::style_plane(plot::Axes2D& ax, Plane plane, double third_axis_rev,
                         const ViewParams& params) {
    const PlaneAxes a = axes_of(plane);
    const double d = params.drange;
    ax.set_xlim(-d, d);
    ax.set_ylim(-d, d);
    ax.set_aspect_equal(true);

    if (params.title)
        ax.set_title(plane_title(params.orbital_type, plane, third_axis_rev), title_style(),
                     title_y);

    const QColor grey(0x99, 0x99, 0x99);
    if (params.grid_flag == 0) {
        ax.grid(false);
    } else {
        ax.set_frame_color(grey);
        ax.set_tick_color(grey);
        ax.grid(true, grey);
        plot::TextStyle label;
        label.size_pt = 12;
        label.bold = true;
        label.color = grey;
        ax.set_xlabel(QString::fromLatin1(a.h_letter), label);
        ax.set_ylabel(QString::fromLatin1(a.v_letter), label);
    }

    // Lines through 0 on both axes, with the letters at their positive ends; independent of the
    // grid's labels, so both can appear.
    if (params.axis_flag == 1) {
        const QColor yellow(0xcc, 0xcc, 0x00);
        ax.plot(-d, 0, d, 0, yellow, 0.5);
        ax.plot(0, -d, 0, d, yellow, 0.5);
        plot::TextStyle letter;
        letter.size_pt = 12;
        letter.color = yellow;
        ax.text(d, 0, QString::fromLatin1(a.h_letter), letter);
        ax.text(0, d, QString::fromLatin1(a.v_letter), letter);
    }
}

std::shared_ptr<plot::Figure> make_plane_figure(const orbitals::SampleTable& table, Plane plane,
                                                double third_axis_rev, const ViewParams& params,
                                                const ColourScale& scale) {
    // With a single real table the isovalue can be applied in the cut itself, on the value's size,
    // so both signs are hidden alike.
    const Section s = plane_section(table, plane, third_axis_rev, params.isovalue);

    auto fig = std::make_shared<plot::Figure>(QColor(Qt::black));
    auto& ax = fig->add_axes<plot::Axes2D>();
    ax.set_facecolor(Qt::black);
    if (!s.xs.empty() && !s.ys.empty()) {
        plot::BoundaryColormap cmap;
        cmap.edges.assign(scale.norm.begin(), scale.norm.end());
        cmap.colors.assign(scale.cmap.begin(), scale.cmap.end());
        ax.image(s.image, static_cast<int>(s.xs.size()), static_cast<int>(s.ys.size()),
                 detail::section_extent(s, table.div()), std::move(cmap));
    }
    detail::style_plane(ax, plane, third_axis_rev, params);
    return fig;
}

} // namespace views
