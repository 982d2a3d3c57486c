#include "views/radial_view.h"

#include "orbitals/radial_curve.h"
#include "plot/axes2d.h"
#include "plot/figure.h"
#include "views/views.h"

#include <QList>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace views {

namespace {
QString number(double v, int decimals) {
    return QString::number(v, 'f', decimals);
}
} // namespace

std::shared_ptr<plot::Figure> make_radial_figure(int n, int l, double drange, const QString& title,
                                                 int charge) {
    const orbitals::RadialCurve c = orbitals::radial_curve(n, l, drange, 1000, charge);
    auto fig = std::make_shared<plot::Figure>(QColor(Qt::black));
    auto& ax = fig->add_axes<plot::Axes2D>();
    ax.set_facecolor(Qt::black);
    const double top = *std::max_element(c.P.begin(), c.P.end());
    double r_size = 0.0;
    for (const double v : c.R)
        r_size = std::max(r_size, std::abs(v));
    // R is drawn in P's units times a factor that makes its largest size
    // reach P's largest value; the legend says the factor.
    const double factor = r_size > 0 && top > 0 ? top / r_size : 1.0;
    const double R_low = factor * *std::min_element(c.R.begin(), c.R.end());
    const double y_low = R_low < 0 ? R_low * 1.15 : 0.0;
    // Headroom over the curve for the labels and the legend. Text keeps its
    // size in points whatever the data, so it is counted in points against
    // the box's height in points: the legend's two lines at a fixed depth
    // under the top, on the right; under them the labels' rows, from just
    // over the curve. Where nodes crowd (the inner ones of an s orbital
    // always do) each label steps up a row, so on the left there is room for
    // a row a node and one for the largest value; in the legend's column,
    // where the outer nodes lie far apart, for three rows (the largest
    // value's label over the lines of two nodes). Half a row more for the
    // fonts' rounding at each dpi. At least 0.4 of the largest value.
    plot::TextStyle small;
    small.size_pt = 9;
    plot::TextStyle legend;
    legend.size_pt = 10;
    // The legend's baselines under the top, and the bottom of its second
    // line (its descent and a point clear).
    constexpr double legend_first_pt = 16.0, legend_second_pt = 31.0, note_step_pt = 14.0;
    // What the range leaves out is said under the legend, a line for the
    // largest value and one for the nodes beyond the right edge, in the
    // labels' size: the picture shows only the curve up to the range, and a
    // reader of it alone would take the best lobe shown for the best there
    // is, and count too few nodes.
    const QString range_text = QString::number(drange);
    QStringList notes;
    QList<QColor> note_colours;
    const QColor magenta(0xff, 0x00, 0xff), cyan(0x00, 0xff, 0xff), yellow(0xcc, 0xcc, 0x00),
        grey(0x99, 0x99, 0x99);
    const bool peak_beyond = c.peak_r > drange;
    if (peak_beyond) {
        notes
            << QStringLiteral("largest at r = %1, beyond %2").arg(number(c.peak_r, 3), range_text);
        note_colours << magenta;
    }
    if (c.nodes_beyond > 0) {
        notes << QStringLiteral("%1 more node%2 beyond %3")
                     .arg(QString::number(c.nodes_beyond),
                          c.nodes_beyond == 1 ? QString() : QStringLiteral("s"), range_text);
        note_colours << yellow;
    }
    const double legend_bottom_pt = 35.0 + note_step_pt * static_cast<double>(notes.size());
    const double box_pt = fig->axes_rect(fig->size_inches() * 72.0).height();
    const double label_floor = top * 1.02;
    double y_top = top > 0 ? top * 1.4 : 1.0;
    if (top > 0 && box_pt > 0) {
        const double row_pt =
            plot::text_bounds({}, QStringLiteral("node 0.0"), small, 72.0).height() + 2.5;
        const double labels = static_cast<double>(c.nodes.size() + 1);
        const double need_pt = std::max((labels + 0.5) * row_pt,
                                        (std::min(labels, 3.0) + 0.5) * row_pt + legend_bottom_pt);
        // need_pt of the box's height from the floor to the top.
        const double f = need_pt / box_pt;
        if (f < 0.9) y_top = std::max(y_top, (label_floor - f * y_low) / (1 - f));
    }
    const double data_per_pt = box_pt > 0 ? (y_top - y_low) / box_pt : 0.0;
    ax.set_xlim(0, drange);
    ax.set_ylim(y_low, y_top);

    for (std::size_t k = 0; k + 1 < c.r.size(); ++k) {
        ax.plot(c.r[k], factor * c.R[k], c.r[k + 1], factor * c.R[k + 1], cyan, 1.0);
        ax.plot(c.r[k], c.P[k], c.r[k + 1], c.P[k + 1], magenta, 1.5);
    }
    if (R_low < 0) ax.plot(0, 0, drange, 0, grey, 0.5);

    // The nodes and the largest value as markers, whose labels the axes
    // place where they can be read at the dpi drawn. Nodes from the right:
    // where nodes crowd, each label steps up over the labels to its right,
    // so that no node's line crosses another's label. The largest value
    // comes last: near the right edge its label moves left, over the lines
    // of the outer nodes, and finds its height above their labels.
    small.color = yellow;
    for (auto node = c.nodes.rbegin(); node != c.nodes.rend(); ++node)
        ax.marker(*node, y_low, label_floor, QStringLiteral("node %1").arg(number(*node, 3)), small,
                  0.75);
    small.color = magenta;
    if (!peak_beyond)
        ax.marker(c.peak_r, 0, label_floor,
                  QStringLiteral("largest at r = %1").arg(number(c.peak_r, 3)), small, 0.5);

    legend.color = magenta;
    ax.text(drange * 0.6, y_top - legend_first_pt * data_per_pt,
            QStringLiteral("r\u00b2R(r)\u00b2  (1/Bohr)"), legend);
    legend.color = cyan;
    ax.text(drange * 0.6, y_top - legend_second_pt * data_per_pt,
            QStringLiteral("R(r) \u00d7 %1").arg(QString::number(factor, 'g', 3)), legend);
    // The notes start under the legend, or further left where a long one
    // would run past the box's right side.
    const QRectF box = fig->axes_rect(fig->size_inches() * 72.0);
    for (qsizetype k = 0; k < notes.size(); ++k) {
        small.color = note_colours[k];
        const double width_pt = plot::text_bounds({}, notes[k], small, 72.0).width() + 4.0;
        const double x = box.width() > 0
                             ? std::min(drange * 0.6, drange * (1.0 - width_pt / box.width()))
                             : drange * 0.6;
        ax.text(
            x, y_top - (legend_second_pt + note_step_pt * static_cast<double>(k + 1)) * data_per_pt,
            notes[k], small);
    }

    ax.set_frame_color(grey);
    ax.set_tick_color(grey);
    plot::TextStyle label;
    label.size_pt = 12;
    label.bold = true;
    label.color = grey;
    ax.set_xlabel(QStringLiteral("r (Bohr)"), label);
    if (!title.isEmpty()) ax.set_title(title, title_style(), title_y);
    return fig;
}

} // namespace views
