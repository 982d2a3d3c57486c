#pragma once

// The triangle table of marching cubes, built at first use from one rule
// instead of being typed in, so that its correctness rests on a short argument
// rather than on 256 hand-checked rows.
//
// Cell corners: corner c sits at (di, dj, dk) with c = 4 di + 2 dj + dk, where
// di, dj, dk in {0, 1} step along x (i), y (j) and z (k).
// Cell edges:
//   0..3   along z, from corner 4 di + 2 dj,  number 2 di + dj
//   4..7   along y, from corner 4 di + dk,    number 4 + 2 di + dk
//   8..11  along x, from corner 2 dj + dk,    number 8 + 2 dj + dk
// Case index: bit c is set when corner c is inside (value >= level).

#include <array>
#include <cstdint>

namespace iso::detail {

// The most any case needs (one corner against the rest gives 1, the busiest
// cases 5); the builder checks it.
inline constexpr int kMaxCaseTriangles = 5;

struct CaseTable {
    std::array<std::uint8_t, 256> count{}; // triangles per case
    // Three cell edges per triangle, wound counter-clockwise seen from outside.
    std::array<std::array<std::array<std::uint8_t, 3>, kMaxCaseTriangles>, 256> triangles{};
};

// Built once, thread-safely, on first call.
const CaseTable& case_table();

} // namespace iso::detail
