#pragma once
// The surface textbooks draw: the level whose region |psi| >= level holds a
// given share of the whole probability, weighed on the sample table's grid.

#include "orbitals/sample_table.h"

#include <functional>
#include <optional>

namespace orbitals {

struct EnclosedLevel {
    // The level in the table's own unit (percent of the largest value, as
    // the isovalue is): the grid's cells where |psi| >= level hold the share
    // asked for of the whole probability, to about 2.5e-4 of the level. Zero
    // when the grid holds less than that share (grid_share < share). At most
    // the largest value: a share smaller than what the cell of the largest
    // value holds gets that value, as no smaller surface can be drawn.
    double level = 0.0;
    // The probability the grid's cells hold, 0 .. 1 up to the weighing's
    // error: the integral of psi² over the sampled cube, psi in atomic units.
    double grid_share = 0.0;
    // psi in atomic units per table unit (the level times it is the level
    // as a value of psi), from the point of the largest value.
    double psi_per_unit = 0.0;
};

// Weighs the probability of `table` cell by cell and finds the level that
// holds `share` (0 < share < 1) of the whole. `psi` is the normalised wave
// function in atomic units whose values the table holds scaled (the values
// may be psi itself or psi times one positive factor).
//
// Each grid point stands for its cell, the cube of one step around it cut
// at the sampled cube's faces (so the cells tile the cube exactly and
// nothing outside it is counted). A light cell is weighed by its point's
// value, corrected by its neighbours (the midpoint rule's error term), so
// that the grid's share is right to about 1e-4. A cell that could hold more
// than a small share of the probability (judged by the largest value among
// it and its 26 neighbours) is weighed by psi at the Gauss points of boxes,
// finer where it is heavier, and boxes that are still heavy (near the cusp
// at the nucleus of an s orbital) are halved again. Each point then also
// decides for its own part of the cell whether it lies in the region, so a
// level set passing through a few coarse cells is weighed by the parts on
// its sides. Grids of 65³ points and more are weighed in two pieces, on two
// threads where there are cores (the same sums either way): `psi` is then
// called from two threads at once.
//
// The level is good to well within a percent of the probability on grids
// whose step is at most coarsest_step(n) for an orbital of shell n. Nothing
// for an empty table, a share outside (0, 1) or a table whose values are
// all zero. Safe to call from several threads on tables that are not being
// written.
std::optional<EnclosedLevel>
enclosing_level(const SampleTable& table, double share,
                const std::function<double(double, double, double)>& psi);

// The widest grid step (Bohr radii) on which enclosing_level weighs an
// orbital of shell n (1 .. 30) to about a percent: 2n, so that at least one
// grid point falls near every lobe (the outer lobes lie some n² from the
// nucleus and are some n wide; the nucleus itself is always a grid point).
// On a coarser grid a lobe can fall between the points and go unweighed.
double coarsest_step(int n);

// The radius of the sphere that holds `share` (0 < share < 1) of the
// probability of an orbital of shell n and angular number l (the angular
// part integrates to 1 on every sphere): the data range whose cube surely
// holds that share, since the cube holds the sphere. Found from the outside
// in, on what lies beyond the sphere, so that shares a hair below 1 are
// told apart from 1.
double radius_holding(int n, int l, double share);

} // namespace orbitals
