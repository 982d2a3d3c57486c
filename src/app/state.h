#pragma once
// Every named value of the program in one place, owned by the retry loop and
// passed by reference: the conditions, the values that refill the fields, the
// pass's sample table and colour scale, the current figure and the view kind.

#include "core/number.h"
#include "core/view_fields.h"
#include "orbitals/sample_table.h"
#include "views/colour_scale.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace plot {
class Figure;
}

namespace app {

// Field values and their text follow the rules both programs share.
using core::Number;
using core::number_text;
using core::parse_int;
using core::parse_real;

struct State {
    // Conditions, set by the condition window's "Calculation".
    int orbital_No = core::start::orbital;
    std::string orbital_type = "1s";              // the label of core::start::orbital
    std::optional<std::string> orbital_type_save; // first set by get_condition
    Number max_r = Number::of_int(core::start::max_r);
    std::int64_t resolution = core::start::resolution;

    // Conditions set by the views.
    Number isovalue = Number::of_int(core::start::isovalue);
    Number dot_size = Number::of_real(core::start::dot_size);
    Number opacity = Number::of_int(core::start::opacity);
    Number third_axis = Number::of_int(core::start::third_axis);
    int grid_flag = core::start::grid_flag;
    int axis_flag = core::start::axis_flag;

    // Remembered values that refill the fields when their window is built.
    Number max_r_last = Number::of_int(core::start::max_r);
    std::int64_t resolution_last = core::start::resolution;
    std::optional<Number> drange_last; // first set by get_condition
    Number isovalue_last = Number::of_int(core::start::isovalue);
    Number dot_size_last = Number::of_real(core::start::dot_size);
    Number opacity_last = Number::of_int(core::start::opacity);
    Number third_axis_last = Number::of_int(core::start::third_axis);

    std::string visual_type = "3D";
    int RetryFlag = 1;

    // The 3rd Axis snapped to a grid plane by the last plane view.
    double third_axis_rev = 0.0;

    // Of the pass: the samples with their grid step, and the colour scale.
    orbitals::SampleTable array;
    double div = 0.0;
    std::optional<views::ColourScale> colour_scale; // cmap and norm

    // The figure last drawn in the present output window, or none.
    std::shared_ptr<plot::Figure> current_fig;
};

} // namespace app
