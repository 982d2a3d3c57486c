#pragma once
// The smallest and largest value of each block of a volume's grid points: a
// summary that lets a search for a level skip every block whose range does
// not hold it, without reading its values.
//
// The volume is indexed as the sample table and marching cubes index it:
// point (i, j, k) at (i * dims[1] + j) * dims[2] + k. Blocks are `block`
// points along each axis (those at the far ends of an axis whose count is not
// a multiple of it are shorter), numbered the same way.

#include "core/big_vector.h"

#include <array>
#include <cstddef>

namespace core {

struct BlockRanges {
    std::size_t block = 0;              // points per block along each axis
    std::array<std::size_t, 3> count{}; // blocks along each axis
    // Per block: its smallest and largest value. In big blocks: at resolution
    // 200 each is a megabyte, made anew at every sampling, which the heap
    // would map 4 kB page by page (520 faults a sampling).
    core::big_vector<double> lo, hi;

    bool empty() const { return lo.empty(); }
    std::size_t index(std::size_t bi, std::size_t bj, std::size_t bk) const {
        return (bi * count[1] + bj) * count[2] + bk;
    }
};

inline constexpr std::size_t block_points = 8;

// Ranges ready to take rows (every lo +infinity, every hi -infinity).
BlockRanges empty_block_ranges(std::array<std::size_t, 3> dims, std::size_t block = block_points);

// Takes the nz = dims[2] values of row (i, j) into the ranges. Rows of
// different blocks of i may be taken from different threads at once.
void take_row(BlockRanges& ranges, std::size_t i, std::size_t j, const double* row, std::size_t nz);

// The ranges of a whole volume (for volumes that no sampler summarised).
BlockRanges block_ranges(const double* volume, std::array<std::size_t, 3> dims,
                         std::size_t block = block_points);

} // namespace core
