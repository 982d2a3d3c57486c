#include "core/block_ranges.h"

#include <algorithm>
#include <cmath>

namespace core {

BlockRanges empty_block_ranges(std::array<std::size_t, 3> dims, std::size_t block) {
    BlockRanges r;
    r.block = std::max<std::size_t>(block, 1);
    for (int a = 0; a < 3; ++a)
        r.count[a] = (dims[a] + r.block - 1) / r.block;
    const std::size_t blocks = r.count[0] * r.count[1] * r.count[2];
    r.lo.assign(blocks, HUGE_VAL);
    r.hi.assign(blocks, -HUGE_VAL);
    return r;
}

void take_row(BlockRanges& ranges, std::size_t i, std::size_t j, const double* row,
              std::size_t nz) {
    const std::size_t b = ranges.block;
    double* lo = ranges.lo.data() + ranges.index(i / b, j / b, 0);
    double* hi = ranges.hi.data() + ranges.index(i / b, j / b, 0);
    const auto least = [](double a, double c) { return c < a ? c : a; };
    const auto most = [](double a, double c) { return c > a ? c : a; };
    std::size_t k0 = 0, bk = 0;
    // Whole blocks of eight as trees of pairs rather than one chain of eight
    // comparisons, each waiting for the one before: a third of the time. (The
    // order may pick the other of two zeros of different sign, which compare
    // equal to any level.)
    if (b == 8)
        for (; k0 + 8 <= nz; k0 += 8, ++bk) {
            const double* v = row + k0;
            const double l = least(least(least(v[0], v[1]), least(v[2], v[3])),
                                   least(least(v[4], v[5]), least(v[6], v[7])));
            const double h = most(most(most(v[0], v[1]), most(v[2], v[3])),
                                  most(most(v[4], v[5]), most(v[6], v[7])));
            lo[bk] = least(lo[bk], l);
            hi[bk] = most(hi[bk], h);
        }
    for (; k0 < nz; k0 += b, ++bk) {
        const std::size_t k1 = std::min(k0 + b, nz);
        double l = lo[bk], h = hi[bk];
        for (std::size_t k = k0; k < k1; ++k) {
            l = row[k] < l ? row[k] : l;
            h = row[k] > h ? row[k] : h;
        }
        lo[bk] = l;
        hi[bk] = h;
    }
}

BlockRanges block_ranges(const double* volume, std::array<std::size_t, 3> dims, std::size_t block) {
    BlockRanges r = empty_block_ranges(dims, block);
    for (std::size_t i = 0; i < dims[0]; ++i)
        for (std::size_t j = 0; j < dims[1]; ++j)
            take_row(r, i, j, volume + (i * dims[1] + j) * dims[2], dims[2]);
    return r;
}

} // namespace core
