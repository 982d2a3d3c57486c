#pragma once
// The surface textbooks draw: the level whose region |psi| >= level holds a
// given share of the probability, found in one pass over the sample table.

#include "orbitals/sample_table.h"

#include <functional>
#include <optional>

namespace orbitals {

struct EnclosedLevel {
    // The level in the table's own unit (percent of the largest value, as
    // the isovalue is): the region |value| >= level holds the share asked for
    // of the probability on the grid, to about 2.5e-4 of the level.
    double level = 0.0;
    // The grid's share of the whole probability, 0 .. 1: the sum of psi² times
    // the cell volume over every grid point, psi in atomic units.
    double grid_share = 0.0;
    // psi in atomic units per table unit (the level times it is the level
    // as a value of psi), from the point of the largest value.
    double psi_per_unit = 0.0;
};

// One pass over `table`. `share` is 0 < share < 1 of the grid's probability;
// `psi` gives the normalised wave function in atomic units at a point, used
// once, to learn how a table value converts to psi. Nothing for an empty
// table or one whose values are all zero. Safe to call from several threads
// on tables that are not being written.
std::optional<EnclosedLevel>
enclosing_level(const SampleTable& table, double share,
                const std::function<double(double, double, double)>& psi);

// The radius of the sphere that holds `share` (0 < share < 1) of the
// probability of an orbital of shell n and angular number l (the angular
// part integrates to 1 on every sphere): the data range whose cube surely
// holds that share, since the cube holds the sphere.
double radius_holding(int n, int l, double share);

} // namespace orbitals
