#include "views/radial_view.h"

#include "orbitals/general_orbital.h"
#include "plot/axes2d.h"
#include "plot/figure.h"
#include "views/views.h"

#include <algorithm>
#include <cmath>

namespace views {

namespace {
// Bisection on f between a and b, where f changes sign: 200 halvings reach
// the double next to the root.
template <class F> double root_between(const F& f, double a, double b) {
    double fa = f(a);
    for (int i = 0; i < 200 && b - a > 1e-13; ++i) {
        const double m = 0.5 * (a + b), fm = f(m);
        if ((fm < 0) == (fa < 0)) {
            a = m;
            fa = fm;
        } else {
            b = m;
        }
    }
    return 0.5 * (a + b);
}

QString number(double v, int decimals) {
    return QString::number(v, 'f', decimals);
}
} // namespace

RadialCurve radial_curve(int n, int l, double drange, int samples) {
    RadialCurve c;
    auto R = [&](double r) { return orbitals::radial_function(n, l, r); };
    // Zero where R is: far out R underflows to zero while r² would
    // overflow (beyond some 1e154 Bohr radii), and zero times infinity is
    // not a number.
    auto P = [&](double r) {
        const double v = R(r);
        return v == 0.0 ? 0.0 : r * r * v * v;
    };
    samples = std::max(samples, 2);
    for (int k = 0; k <= samples; ++k) {
        const double r = drange * k / samples;
        c.r.push_back(r);
        c.R.push_back(R(r));
        c.P.push_back(P(r));
    }
    // Nodes: sign changes of R between samples (R is zero at r = 0 itself
    // for l > 0, which is no radial node, and zero far out where it has
    // underflowed, which is none either).
    for (int k = 1; k < samples; ++k) {
        const auto at = static_cast<std::size_t>(k);
        const double a = c.r[at], b = c.r[at + 1];
        if (R(a) == 0.0) {
            const double before = c.R[at - 1], after = c.R[at + 1];
            if (before != 0.0 && after != 0.0 && (before < 0) != (after < 0)) c.nodes.push_back(a);
        } else if ((R(a) < 0) != (R(b) < 0) && R(b) != 0.0) {
            c.nodes.push_back(root_between(R, a, b));
        }
    }
    // The largest P: the best sample, then the zero of P's slope beside it.
    // Samples farther apart than n/8 Bohr radii (a shown range of more than
    // 125 n) can step over the lobes, or over the whole orbital, so the
    // best point is then sought in steps of n/200 up to 800 n, beyond which
    // P has underflowed.
    double h = drange / samples, best_r = 0.0;
    if (h <= n / 8.0) {
        best_r =
            c.r[static_cast<std::size_t>(std::max_element(c.P.begin(), c.P.end()) - c.P.begin())];
    } else {
        h = n / 200.0;
        double best = -1.0;
        const double end = std::min(drange, 800.0 * n);
        for (int k = 0; k * h <= end; ++k)
            if (const double p = P(k * h); p > best) {
                best = p;
                best_r = k * h;
            }
    }
    auto slope = [&](double r) { return P(r + 1e-7) - P(r - 1e-7); };
    const double lo = std::max(1e-7, best_r - h), hi = std::min(drange, best_r + h);
    c.peak_r = (slope(lo) > 0 && slope(hi) < 0) ? root_between(slope, lo, hi) : best_r;
    return c;
}

std::shared_ptr<plot::Figure> make_radial_figure(int n, int l, double drange,
                                                 const QString& title) {
    const RadialCurve c = radial_curve(n, l, drange);
    auto fig = std::make_shared<plot::Figure>(QColor(Qt::black));
    auto& ax = fig->add_axes<plot::Axes2D>();
    ax.set_facecolor(Qt::black);
    const double top = *std::max_element(c.P.begin(), c.P.end());
    double r_size = 0.0;
    for (const double v : c.R)
        r_size = std::max(r_size, std::abs(v));
    // Headroom over the curve for the labels and the legend.
    const double y_top = top > 0 ? top * 1.4 : 1.0;
    // R is drawn in P's units times a factor that makes its largest size
    // reach P's largest value; the legend says the factor.
    const double factor = r_size > 0 && top > 0 ? top / r_size : 1.0;
    const double R_low = factor * *std::min_element(c.R.begin(), c.R.end());
    const double y_low = R_low < 0 ? R_low * 1.15 : 0.0;
    ax.set_xlim(0, drange);
    ax.set_ylim(y_low, y_top);

    const QColor magenta(0xff, 0x00, 0xff), cyan(0x00, 0xff, 0xff), yellow(0xcc, 0xcc, 0x00),
        grey(0x99, 0x99, 0x99);
    for (std::size_t k = 0; k + 1 < c.r.size(); ++k) {
        ax.plot(c.r[k], factor * c.R[k], c.r[k + 1], factor * c.R[k + 1], cyan, 1.0);
        ax.plot(c.r[k], c.P[k], c.r[k + 1], c.P[k + 1], magenta, 1.5);
    }
    if (R_low < 0) ax.plot(0, 0, drange, 0, grey, 0.5);

    plot::TextStyle small;
    small.size_pt = 9;
    small.color = yellow;
    for (const double node : c.nodes) {
        ax.plot(node, y_low, node, top * 1.08, yellow, 0.75);
        ax.text(node, top * 1.1, QStringLiteral(" node %1").arg(number(node, 3)), small);
    }
    small.color = magenta;
    ax.plot(c.peak_r, 0, c.peak_r, top, magenta, 0.5);
    ax.text(c.peak_r, top * 1.02, QStringLiteral(" largest at r = %1").arg(number(c.peak_r, 3)),
            small);

    plot::TextStyle legend;
    legend.size_pt = 10;
    legend.color = magenta;
    ax.text(drange * 0.6, y_top * 0.93, QStringLiteral("r\u00b2R(r)\u00b2  (1/Bohr)"), legend);
    legend.color = cyan;
    ax.text(drange * 0.6, y_top * 0.86,
            QStringLiteral("R(r) \u00d7 %1").arg(QString::number(factor, 'g', 3)), legend);

    ax.set_frame_color(grey);
    ax.set_tick_color(grey);
    plot::TextStyle label;
    label.size_pt = 12;
    label.bold = true;
    label.color = grey;
    ax.set_xlabel(QStringLiteral("r (Bohr)"), label);
    if (!title.isEmpty()) {
        plot::TextStyle t;
        t.family = QStringLiteral("Arial");
        t.size_pt = 14;
        t.bold = true;
        t.color = Qt::white;
        ax.set_title(title, t, title_y);
    }
    return fig;
}

} // namespace views
