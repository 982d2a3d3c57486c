#pragma once
// A state's terms sampled once on a grid, and the state at any time formed
// from them without sampling again. A state moving in time is the same sum
// of the same basis states at every time, only the coefficients turn
// (state.h: c_k e^{-i E_n t}); so each term's values are worked out once,
// and a frame is a sum over the terms at each point.
//
// Each frame equals, bit for bit, sample_complex of state_psi(evolved(s, t))
// on the same grid: each term's values are the very numbers basis_psi gives,
// they are summed in the order state_psi sums them, with its rules for the
// first term and for real coefficients, and scaled as sample_complex scales.
//
// Memory: one value a point for a real orbital or a hybrid, two for a complex
// eigenstate of m != 0 (grid_bytes tells it before anything is allocated);
// the frame's tables are reused from frame to frame.

#include "orbitals/sample_table.h"
#include "orbitals/state.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace orbitals {

class StateGrids {
  public:
    StateGrids() = default;
    StateGrids(StateGrids&&) = default;
    StateGrids& operator=(StateGrids&&) = default;

    // Bytes the term grids of `s` at resolution R take, or nothing when the
    // count does not fit in 64 bits or R < 1.
    static std::optional<std::uint64_t> grid_bytes(const State& s, std::int64_t R);

    // Samples every term of `s` (state_problem(s) empty) on the grid of
    // data range max_r and resolution R, x-slice by x-slice, on_slice told
    // after each as sample() tells it; returning false there cancels, and
    // leaves this empty. Throws std::invalid_argument for R < 1 or a state
    // with problems, std::bad_alloc when out of memory.
    SampleResult sample(const State& s, double max_r, std::int64_t R,
                        const SliceCallback& on_slice = {});

    bool empty() const { return n_ == 0; }
    const State& state() const { return state_; }
    std::int64_t R() const { return R_; }
    double div() const { return div_; }

    // The state at time t (atomic units; 0 is the coefficients as they
    // stand) into `re` and `im`, scaled so that the largest |psi| is 100, as
    // sample_complex fills them. Tables already of this grid are written in
    // place, without allocating. Several threads may call this at once, each
    // with tables of its own.
    void at_time(double t, SampleTable& re, SampleTable& im) const;

  private:
    State state_;
    std::int64_t R_ = 0;
    double div_ = 0.0;
    std::size_t n_ = 0; // points
    // Per term: its values (a real orbital's or a hybrid's, or a complex
    // eigenstate's real part) and, for a complex one, its imaginary part.
    struct TermGrid {
        std::vector<double> re, im;
        bool complex = false;
    };
    std::vector<TermGrid> terms_;
};

} // namespace orbitals
