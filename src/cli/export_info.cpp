#include "cli/export_info.h"

#include "orbitals/state_numbers.h"

#include <cstdio>

namespace cli {

// What --info tells of the run's orbital or state, a line each: the
// energy, <r> and <r²>, an eigenstate's nodes, a superposition's beats.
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
    std::snprintf(line, sizeof line, "<r>: %.10g Bohr radii\n<r2>: %.10g Bohr radii squared\n",
                  orbitals::mean_r(s), orbitals::mean_r2(s));
    out += line;
    const bool eigen =
        s.terms.size() == 1 && s.terms.front().basis.kind != orbitals::BasisKind::hybrid;
    if (eigen) {
        const orbitals::Nlm q = s.terms.front().basis.q;
        const auto nodes = orbitals::node_counts(q.n, q.l);
        std::snprintf(line, sizeof line, "nodes: %d radial, %d angular\n", nodes.radial,
                      nodes.angular);
        out += line;
    }
    const auto beats = orbitals::beats(s);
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
