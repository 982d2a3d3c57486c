#include "app/view_frame.h"

#include "app/dialogs.h"
#include "core/number.h"
#include "app/state.h"

namespace app {

namespace {
bool within(double v, double lo, double hi) { return lo <= v && v <= hi; }
std::optional<double> real(const QString& text) { return parse_real(text.toStdString()); }
} // namespace

const char* visual_type_of(ViewKind kind) {
    switch (kind) {
    case ViewKind::dot:
    case ViewKind::surface: return "3D";
    case ViewKind::xy: return "xy";
    case ViewKind::yz: return "yz";
    case ViewKind::xz: return "xz";
    }
    return "3D";
}

std::optional<double> run_view_frame(State& s, ViewKind kind, const ViewFields& f,
                                     Dialogs& dialogs, QWidget* parent) {
    // 1. The view kind, before any field: "Save Fig" names the last view pressed.
    s.visual_type = visual_type_of(kind);

    // 2. Data Range: this run's own, of which only the remembered value stays.
    const auto drange = real(f.drange);
    if (!drange) return std::nullopt;
    s.drange_last = Number::of_real(*drange);

    // 3. min.Isovalue.
    const auto isovalue = real(f.isovalue);
    if (!isovalue) return std::nullopt;
    s.isovalue = s.isovalue_last = Number::of_real(*isovalue);

    // 4. The view's own field; the plane views snap the 3rd Axis at once.
    const bool plane = kind == ViewKind::xy || kind == ViewKind::yz || kind == ViewKind::xz;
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
        const auto snapped = orbitals::snap_to_grid(*v, s.div);
        if (!snapped) return std::nullopt; // no nearest plane: ends like a text that is no number
        s.third_axis_rev = *snapped;
    }

    // 5. The two choices.
    s.grid_flag = f.selectionG;
    s.axis_flag = f.selectionA;

    // 6. The range check, bounds included; each view tests only its own third value.
    const double max_r = s.max_r.value;
    bool ok = within(*isovalue, 1, 10) && within(*drange, 0, max_r);
    if (kind == ViewKind::dot) ok = ok && within(s.dot_size.value, 0.1, 10);
    if (kind == ViewKind::surface) ok = ok && within(s.opacity.value, 0, 100);
    if (plane) ok = ok && within(s.third_axis.value, -max_r, max_r);
    if (!ok) {
        out_of_range(dialogs, parent);
        return std::nullopt;
    }
    return *drange;
}

} // namespace app
