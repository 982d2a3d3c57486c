/*
 * Turns a Request into samples, a figure, a rendered picture and the texts of the readouts.
 * sample_request makes the Sampled that the later steps read. For another time of a complex state,
 * set_time has to run before build_figure, which takes the table and the chosen state as they
 * stand. A grid that cannot give the enclosed level leaves words in `problem` and stays drawable.
 */
#include "explorer/scene.h"

#include "core/number.h"
#include "core/text.h"
#include "orbitals/state_numbers.h"
#include "outputs/fill.h"
#include "plot/axes3d.h"
#include "plot/figure.h"

#include <QPainter>
#include <cmath>
#include <cstdio>
#include <span>

namespace explorer {

std::string shortest(double v) {
    return core::shortest_text(v);
}

// The request's charge replaces the state's own before evolving, because the phases turn at
// energies that depend on it.
orbitals::State state_at_time(const Request& r) {
    orbitals::State s = r.state;
    s.charge = r.charge;
    return r.moving ? orbitals::evolved(s, r.time) : s;
}

views::Asked asked_of(const Request& r) {
    views::Asked a;
    a.state = state_at_time(r);
    a.state_typed = std::string(core::trimmed(r.state_text));
    // A moving state is named as psicloud-export's --time names it.
    if (r.moving) a.state_typed += " at t=" + shortest(r.time);
    a.charge = r.charge;
    a.moving = r.moving;
    return a;
}

// Time is left out because set_time moves terms already sampled. The enclosed share is compared
// because its level and title are stored with the samples.
bool same_samples(const Request& a, const Request& b) {
    return core::trimmed(a.state_text) == core::trimmed(b.state_text) && a.charge == b.charge &&
           a.max_r == b.max_r && a.resolution == b.resolution && a.moving == b.moving &&
           a.enclose == b.enclose;
}

namespace {

// "90", "99.5": a share in percent as typed.
std::string percent_text(double share) {
    char text[32];
    // The cap hides a sum that comes out slightly above 1; 0.8764 gives "87.6".
    std::snprintf(text, sizeof text, "%.1f", std::min(share, 1.0) * 100.0);
    return text;
}

// The enclosed level of r.enclose, as psicloud-export finds it; a problem
// in words when the grid cannot hold or weigh it.
void find_enclosed(Sampled& s) {
    const Request& r = s.request;
    if (!s.chosen.psi) {
        s.problem = "the enclosed share is weighed for real states; this one is complex";
        return;
    }
    const double step = r.max_r / static_cast<double>(r.resolution);
    if (step > s.chosen.coarsest_step()) {
        s.problem = "steps of " + shortest(step) + " Bohr radii are too coarse to weigh the " +
                    "probability; raise the resolution or narrow the data range";
        return;
    }
    // The request holds percent and the grid a fraction: 90 becomes 0.9.
    const double share = r.enclose / 100.0;
    const auto found = outputs::enclosed_level(s.chosen, s.table, r.enclose);
    if (!found) {
        s.problem = "the sampled values are all zero";
        return;
    }
    // Kept even when it proves too small, so that the readouts can show it without weighing the
    // grid again.
    s.grid_share = found->grid_share;
    if (found->grid_share < share) {
        s.problem = "the grid holds only " + percent_text(found->grid_share) +
                    " percent of the probability; widen the data range";
        return;
    }
    // Reached only when every check passed; otherwise the level stays empty and build_figure keeps
    // the drawing's own isovalue.
    s.enclosed_level = found->level;
    s.chosen.shown = outputs::enclosed_title(s.chosen.label, r.enclose);
}

} // namespace

// Null means only that `on_slice` stopped the sampling; a failed enclosed level still returns the
// samples.
std::shared_ptr<Sampled> sample_request(const Request& r, const orbitals::SliceCallback& on_slice) {
    auto s = std::make_shared<Sampled>();
    s->request = r;
    s->chosen = views::chosen_of(asked_of(r));
    const views::Chosen& c = s->chosen;
    // The table stays empty, by which Pipeline::sampled_for knows that these samples cannot serve
    // a view that needs the grid.
    if (r.drawing.radial) return s; // the radial picture needs no grid
    if (c.complex_psi) {
        // The terms once, then their sum at the time: bit for bit the state
        // sampled at that time (orbitals::sample_complex), as psicloud-export
        // samples it, and every other time without sampling again.
        orbitals::State at_zero = r.state;
        // This state is not evolved: at_time below applies the time, and evolving here too would
        // count it twice.
        at_zero.charge = r.charge;
        if (s->grids.sample(at_zero, r.max_r, r.resolution, on_slice) ==
            orbitals::SampleResult::cancelled)
            return nullptr;
        s->grids.at_time(r.time, s->table, s->im);
    } else {
        const orbitals::SampleResult done =
            c.named
                ? orbitals::sample(s->table, *c.named, r.max_r, r.resolution, on_slice)
                : orbitals::sample(s->table, c.psi, c.symmetry, r.max_r, r.resolution, on_slice);
        if (done == orbitals::SampleResult::cancelled) return nullptr;
    }
    if (r.enclose > 0) find_enclosed(*s);
    return s;
}

void set_time(Sampled& s, const Request& r) {
    // Real and radial samples hold no terms, so there is nothing to move.
    if (s.grids.empty() || s.request.time == r.time) return;
    s.grids.at_time(r.time, s.table, s.im);
    // Records the time the table now holds, which the next call compares with.
    s.request.time = r.time;
    s.grid_share.reset(); // the density moved
    // weigh_grid scales the table by the chosen function, so both must be at the same time.
    s.chosen = views::chosen_of(asked_of(r));
}

std::shared_ptr<plot::Figure> build_figure(const Sampled& s, const Request& r,
                                           const views::ColourScale& scale) {
    views::Drawing d = r.drawing;
    // Only the copy changes; the request keeps the isovalue that was set.
    if (r.enclose > 0 && s.enclosed_level) d.isovalue = *s.enclosed_level;
    auto fig = views::chosen_figure(s.table, s.complex() ? &s.im : nullptr, s.chosen, d, scale);
    if (r.zoom != 1.0 && fig->axes() && fig->axes()->can_turn()) fig->axes()->zoom(r.zoom);
    return fig;
}

QImage render_picture(const plot::Figure& fig, QSize size, double ratio) {
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(fig.background());
    QPainter painter(&picture);
    // Pipeline::run sizes the figure at 100 logical pixels an inch, so 800 pixels at ratio 2 are 8
    // inches at 200 dpi, 1600 physical pixels.
    fig.render(painter, 100.0 * ratio);
    return picture;
}

std::optional<double> weigh_grid(const Sampled& s) {
    if (s.table.empty()) return std::nullopt;
    if (s.grid_share) return s.grid_share;
    // |psi|² summed over the points, each standing for its cell (the
    // midpoint rule), in atomic units through the point of the largest
    // |psi|. One pass over the values, so that the numbers never keep the
    // worker from the next picture long; good to a few parts in a thousand
    // on the grids that draw a state well.
    const auto re = s.table.values();
    const auto im = s.complex() ? s.im.values() : std::span<const double>();
    std::size_t top = 0;
    double sum = 0, top2 = 0;
    for (std::size_t k = 0; k < re.size(); ++k) {
        const double a2 = re[k] * re[k] + (im.empty() ? 0.0 : im[k] * im[k]);
        sum += a2;
        if (a2 > top2) top2 = a2, top = k;
    }
    // Written as a negation so that a NaN is refused too, along with a grid of zeros, which would
    // divide by zero below.
    if (!(top2 > 0)) return std::nullopt;
    const orbitals::Row row = s.table.row(top);
    const double rr = std::sqrt(row.x * row.x + row.y * row.y + row.z * row.z);
    const double psi_top = s.chosen.psi ? std::abs(s.chosen.psi(row.x, row.y, row.z, rr))
                                        : std::abs(s.chosen.complex_psi(row.x, row.y, row.z, rr));
    // Turns squared table values into true densities. If the largest square is 1 and |psi| there
    // is 0.5, the factor is 0.25; a sum of 40 with steps of 0.2 then gives 40 * 0.25 * 0.008 =
    // 0.08.
    const double per_unit2 = psi_top * psi_top / top2;
    const double cell = s.table.div() * s.table.div() * s.table.div();
    return sum * per_unit2 * cell;
}

Readouts readouts_of(const Request& r, const Sampled* s) {
    Readouts out;
    orbitals::State st = r.state;
    st.charge = r.charge;
    char line[160];
    // Without one definite energy the mean is shown, and the text says so.
    const auto energy = orbitals::definite_energy_hartree(st);
    const double e = energy ? *energy : orbitals::mean_energy_hartree(st);
    std::snprintf(line, sizeof line, "%s%.6g Hartree (%.6g eV)", energy ? "" : "mean ", e,
                  e * orbitals::ev_per_hartree);
    out.energy = QString::fromUtf8(line);
    std::snprintf(line, sizeof line, "%.6g a\u2080 (\u27e8r\u00b2\u27e9 = %.6g a\u2080\u00b2)",
                  orbitals::mean_r(st, r.time), orbitals::mean_r2(st, r.time));
    out.mean_r = QString::fromUtf8(line);
    if (const auto q = orbitals::eigen_subshell(st)) {
        const auto nodes = orbitals::node_counts(q->n, q->l);
        std::snprintf(line, sizeof line, "%d radial, %d angular", nodes.radial, nodes.angular);
        out.nodes = QString::fromUtf8(line);
    } else {
        out.nodes = QStringLiteral("\u2013 (not one subshell)");
    }
    const auto beats = orbitals::beats(st);
    if (beats.empty()) {
        out.beats = QStringLiteral("none (one shell: the density stands still)");
    } else {
        QStringList parts;
        for (const auto& b : beats) {
            std::snprintf(line, sizeof line, "%.4g fs (n = %d, %d)", b.period_fs, b.n1, b.n2);
            parts << QString::fromUtf8(line);
        }
        out.beats = parts.join(QStringLiteral(", "));
    }
    // After Pipeline::run has stored the share, this returns it without a second pass over the
    // grid. No samples, or an empty table, give a dash.
    const std::optional<double> share = s ? weigh_grid(*s) : std::nullopt;
    if (share) {
        std::snprintf(line, sizeof line, "%.1f %% of the probability", std::min(*share, 1.0) * 100);
        out.grid_share = QString::fromUtf8(line);
    } else {
        out.grid_share = QStringLiteral("\u2013");
    }
    return out;
}

} // namespace explorer
