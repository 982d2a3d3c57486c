#include "cli/export_info.h"

#include "orbitals/state_numbers.h"

#include <cstdio>
#include <cstdlib>

namespace cli {

// What --info tells of the run's orbital or state, a line each: the
// energy, <r> and <r²> (of a state that moves, with the time they hold
// at), an eigenstate's nodes, a superposition's beats.
std::string info_text(const ExportOptions& o, const views::Chosen& c) {
    orbitals::State s;
    if (o.state) {
        s = *o.state;
    } else {
        s.terms.push_back({1.0, orbitals::Basis{orbitals::BasisKind::real, c.q, {}}});
    }
    s.charge = c.charge;
    char line[200];
    std::string out = c.label + "\n";
    const auto energy = orbitals::definite_energy_hartree(s);
    const double e = energy ? *energy : orbitals::mean_energy_hartree(s);
    std::snprintf(line, sizeof line, "%s: %.10g Hartree (%.10g eV)\n",
                  energy ? "energy" : "mean energy", e, e * orbitals::ev_per_hartree);
    out += line;
    // <r> and <r²> of a state that moves hold at one time only: the run's
    // --time as typed (the state has been evolved to it), else 0. Those of
    // a state of one shell hold at every time and are told without one.
    const auto beats = orbitals::beats(s);
    const std::string at =
        beats.empty() ? std::string() : " at t=" + (o.time_typed.empty() ? "0" : o.time_typed);
    std::snprintf(line, sizeof line, "%.10g", orbitals::mean_r(s));
    out += "<r>" + at + ": " + line + " Bohr radii\n";
    std::snprintf(line, sizeof line, "%.10g", orbitals::mean_r2(s));
    out += "<r2>" + at + ": " + line + " Bohr radii squared\n";
    const bool eigen =
        s.terms.size() == 1 && s.terms.front().basis.kind != orbitals::BasisKind::hybrid;
    if (eigen) {
        const orbitals::Basis& b = s.terms.front().basis;
        const auto nodes = orbitals::node_counts(b.q.n, b.q.l);
        std::snprintf(line, sizeof line, "nodes: %d radial, %d angular", nodes.radial,
                      nodes.angular);
        out += line;
        // The real and imaginary parts of |n,l,m> (m != 0) have the l
        // angular nodes of the real orbitals, |m| planes through the z axis
        // and l - |m| cones (the xy plane among them when l - |m| is odd);
        // the planes of one part are not those of the other, so |psi|²
        // keeps only the cones.
        if (b.kind == orbitals::BasisKind::complex && b.q.m != 0) {
            std::snprintf(line, sizeof line,
                          " of the real and imaginary parts, %d angular of |psi|^2",
                          b.q.l - std::abs(b.q.m));
            out += line;
        }
        out += "\n";
    }
    if (!beats.empty()) {
        out += "beat periods:";
        for (std::size_t k = 0; k < beats.size(); ++k) {
            std::snprintf(line, sizeof line, "%s %.6g fs (shells %d and %d)", k ? "," : "",
                          beats[k].period_fs, beats[k].n1, beats[k].n2);
            out += line;
        }
        out += "\n";
    }
    return out;
}

} // namespace cli
