#include "views/chosen.h"

#include "orbitals/enclosed.h"
#include "orbitals/orbital.h"
#include "orbitals/state_numbers.h"
#include "plot/figure.h"
#include "views/phase_view.h"
#include "views/radial_view.h"
#include "views/views.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace views {

double Chosen::coarsest_step() const {
    double step = HUGE_VAL;
    for (const orbitals::Nlm& p : parts)
        step = std::min(step, orbitals::coarsest_step(p.n));
    return step / charge;
}

double Chosen::radius_holding(double share) const {
    double radius = 0.0;
    for (const orbitals::Nlm& p : parts)
        radius = std::max(radius, orbitals::radius_holding(p.n, p.l, share));
    return radius / charge;
}

namespace {

// The one real orbital of a state that is that orbital with coefficient 1.
std::optional<orbitals::Nlm> lone_orbital(const orbitals::State& s) {
    if (s.terms.size() != 1) return std::nullopt;
    const orbitals::Term& t = s.terms.front();
    if (t.basis.kind != orbitals::BasisKind::real || t.coefficient != 1.0) return std::nullopt;
    return t.basis.q;
}

} // namespace

std::string file_name_of(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        const bool keep = std::isalnum(static_cast<unsigned char>(ch)) || ch == '.' || ch == '_' ||
                          ch == '+' || ch == '-';
        if (keep)
            out += ch;
        else if (!out.empty() && out.back() != '_')
            out += '_';
    }
    while (!out.empty() && out.back() == '_')
        out.pop_back();
    return out.empty() ? std::string("state") : out;
}

std::string mesh_title(const std::string& save_name, double isovalue) {
    char iso[64];
    std::snprintf(iso, sizeof iso, "%g", isovalue);
    return "hydrogen orbital " + save_name + ", isosurfaces at +" + iso + " and -" + iso +
           " percent of the largest value";
}

Chosen chosen_of(const Asked& o) {
    Chosen c;
    const int Z = o.charge;
    // A state wins over the (n, l, m) it may have been made of (--nlm with
    // --time: the (n, l, m) evolved), and is that one orbital only at rest:
    // a moving state is drawn as a state in phase colour at every time.
    std::optional<orbitals::Nlm> nlm = o.nlm;
    if (o.state) nlm = o.moving ? std::nullopt : lone_orbital(*o.state);
    if (o.state && !nlm) {
        // A superposition or hybrid: its own values, its label as typed. A
        // hybrid alone as itself (coefficient 1, at rest) is named as its
        // set names it; with a sign, a phase or a time it is named as typed,
        // as -2p_z is, since its title must say which lobe is which colour.
        orbitals::State s = *o.state;
        s.charge = Z;
        const orbitals::Term& first = s.terms.front();
        const bool one_hybrid = s.terms.size() == 1 &&
                                first.basis.kind == orbitals::BasisKind::hybrid &&
                                first.coefficient == 1.0 && !o.moving;
        c.label = one_hybrid ? orbitals::hybrid_label(first.basis.hybrid) : o.state_typed;
        c.save_name = one_hybrid ? orbitals::hybrid_save_name(first.basis.hybrid)
                                 : file_name_of(o.state_typed);
        for (const orbitals::Term& t : s.terms)
            c.parts.push_back(t.basis.kind == orbitals::BasisKind::hybrid
                                  ? orbitals::Nlm{orbitals::basis_shell(t.basis), 0, 0}
                                  : t.basis.q);
        c.q = orbitals::eigen_subshell(s).value_or(c.parts.front());
        if (orbitals::is_real(s) && !o.moving) {
            c.psi = [s](double x, double y, double z, double r) {
                return orbitals::real_state_psi(s, x, y, z, r);
            };
            c.symmetry = orbitals::symmetry_of(s);
        } else
            c.complex_psi = [s](double x, double y, double z, double r) {
                return orbitals::state_psi(s, x, y, z, r);
            };
    } else {
        c.named = nlm ? orbitals::named_orbital_of(*nlm) : std::optional<int>(o.orbital);
        if (c.named) {
            const int no = *c.named;
            const auto* orb = orbitals::find_orbital(no);
            c.q = orbitals::nlm_of_named(no);
            c.label = orb ? std::string(orb->label) : std::string();
            c.save_name = orb ? std::string(orb->save_name) : std::string();
            c.psi = [no](double x, double y, double z, double r) {
                return orbitals::normalised_psi(no, x, y, z, r);
            };
        } else {
            const orbitals::Nlm q = *nlm;
            c.q = q;
            c.label = orbitals::nlm_label(q);
            c.save_name = orbitals::nlm_save_name(q);
            c.psi = [q](double x, double y, double z, double r) {
                return orbitals::nlm_psi(q, x, y, z, r);
            };
        }
        c.parts = {c.q};
        c.symmetry = orbitals::symmetry_of(c.q);
        // An ion's orbital is hydrogen's shrunk by Z and taller by Z^(3/2);
        // it is sampled through its own values.
        if (Z != 1) {
            c.named.reset();
            c.psi = [q = c.q, Z](double x, double y, double z, double r) {
                return orbitals::ion_psi(q, Z, x, y, z, r);
            };
        }
    }
    // Named with its charge.
    if (Z != 1) {
        c.charge = Z;
        c.label += " (Z=" + std::to_string(Z) + ")";
        c.save_name += "_Z" + std::to_string(Z);
    }
    c.shown = c.label;
    return c;
}

std::shared_ptr<plot::Figure> figure_of(const orbitals::SampleTable& table,
                                        const std::string& label, const Drawing& o,
                                        const ColourScale& scale, const orbitals::SampleTable* im) {
    ViewParams params;
    params.drange = o.drange;
    params.isovalue = o.isovalue;
    params.grid_flag = o.grid ? 1 : 0;
    params.axis_flag = o.axis ? 1 : 0;
    params.orbital_type = QString::fromStdString(label);
    params.title = o.title;
    params.camera = plot::Camera{o.elevation, o.azimuth, 1.0};

    OwnValues own;
    own.dot_size = o.dot_size;
    own.opacity = o.opacity;
    // The offset bound (within the range) keeps offset / div within the
    // resolution, so a nearest plane always exists here.
    if (core::is_plane(o.view))
        own.third_axis_rev = orbitals::snap_to_grid(o.third_axis, table.div()).value_or(0.0);
    // A complex state (its imaginary part in `im`) in phase colour, and any
    // state's density: figures of their own.
    if (core::is_plane(o.view) && (o.density || im)) {
        const Plane plane = o.view == core::ViewKind::xy   ? Plane::xy
                            : o.view == core::ViewKind::yz ? Plane::yz
                                                           : Plane::xz;
        return o.density ? make_density_plane_figure(table, im, plane, own.third_axis_rev, params)
                         : make_phase_plane_figure(table, *im, plane, own.third_axis_rev, params);
    }
    if (im)
        return o.view == core::ViewKind::surface
                   ? make_phase_surface_figure(table, *im, o.opacity, params)
                   : make_phase_dot_figure(table, *im, o.dot_size, params);
    return make_figure(table, o.view, own, params, scale);
}

std::shared_ptr<plot::Figure> chosen_figure(const orbitals::SampleTable& table,
                                            const orbitals::SampleTable* im, const Chosen& c,
                                            const Drawing& o, const ColourScale& scale) {
    if (o.radial)
        return make_radial_figure(c.q.n, c.q.l, o.drange,
                                  o.title ? QString::fromStdString(c.label + " radial distribution")
                                          : QString(),
                                  c.charge);
    return figure_of(table, c.shown, o, scale, im);
}

} // namespace views
