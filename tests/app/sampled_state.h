#pragma once
// A state as a pass leaves it after an accepted "Calculation" and sampling.

#include "app/state.h"
#include "orbitals/orbital.h"

#include <string>

inline app::State sampled_state(int orbital = 1, double max_r = 30.0, std::int64_t R = 10) {
    app::State s;
    s.orbital_No = orbital;
    const auto* o = orbitals::find_orbital(orbital);
    s.orbital_type = std::string(o->label);
    s.orbital_type_save = std::string(o->save_name);
    s.max_r = s.max_r_last = core::Number::of_real(max_r);
    s.drange_last = s.max_r;
    s.resolution = s.resolution_last = R;
    orbitals::sample(s.array, orbital, max_r, R);
    s.div = s.array.div();
    s.colour_scale = views::make_colour_scale();
    return s;
}
