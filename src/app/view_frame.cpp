#include "app/view_frame.h"

#include "app/dialogs.h"
#include "app/state.h"
#include "core/number.h"

#include <cmath>

namespace app {

namespace {
std::optional<double> real(const QString& text) {
    return parse_real(text.toStdString());
}
} // namespace

std::optional<double> run_view_frame(State& s, ViewKind kind, const ViewFields& f, Dialogs& dialogs,
                                     QWidget* parent) {
    // 1. The view kind, before any field: "Save Fig" names the last view pressed.
    s.visual_type = std::string(core::visual_type(kind));

    // 2. Data Range: this run's own, of which only the remembered value stays.
    const auto drange = real(f.drange);
    if (!drange) return std::nullopt;
    s.drange_last = Number::of_real(*drange);

    // 3. min.Isovalue.
    const auto isovalue = real(f.isovalue);
    if (!isovalue) return std::nullopt;
    s.isovalue = s.isovalue_last = Number::of_real(*isovalue);

    // 4. The view's own field; the plane views snap the 3rd Axis at once.
    const bool plane = core::is_plane(kind);
    if (kind == ViewKind::dot) {
        const auto v = real(f.dot_size);
        if (!v) return std::nullopt;
        s.dot_size = s.dot_size_last = Number::of_real(*v);
    } else if (kind == ViewKind::surface) {
        const auto v = real(f.opacity);
        if (!v) return std::nullopt;
        s.opacity = s.opacity_last = Number::of_real(*v);
    } else {
        const auto v = real(f.third_axis);
        if (!v) return std::nullopt;
        s.third_axis = s.third_axis_last = Number::of_real(*v);
        // A value beyond the largest real has no plane either, but it was
        // typed as a number: the range check below refuses it with its box.
        if (std::isfinite(*v)) {
            const auto snapped = orbitals::snap_to_grid(*v, s.div);
            if (!snapped)
                return std::nullopt; // no nearest plane: ends like a text that is no number
            s.third_axis_rev = *snapped;
        }
    }

    // 5. The two choices.
    s.grid_flag = f.selectionG;
    s.axis_flag = f.selectionA;

    // 6. The range check, bounds included; each view tests only its own third value.
    const double max_r = s.max_r.value;
    namespace field = core::field;
    bool ok = field::isovalue.contains(*isovalue) && field::drange(max_r).contains(*drange);
    if (kind == ViewKind::dot) ok = ok && field::dot_size.contains(s.dot_size.value);
    if (kind == ViewKind::surface) ok = ok && field::opacity.contains(s.opacity.value);
    if (plane) ok = ok && field::third_axis(max_r).contains(s.third_axis.value);
    if (!ok) {
        out_of_range(dialogs, parent);
        return std::nullopt;
    }
    return *drange;
}

} // namespace app
