#include "plot/projection.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plot {

namespace {

// The eye stands this many box radii (half diagonals) from the box centre:
// enough perspective that the box reads as a solid, little enough that the
// near corner does not balloon (the near and far corners differ by ~30 %).
constexpr double kEyeDistance = 8.0;
// Share of the axes rectangle (its smaller side) taken by the box's
// circumscribed sphere; the rest is room for tick labels.
constexpr double kFill = 0.95;

double dot(const Projection::Vec& a, const Projection::Vec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

bool can_make_box(const Projection::Limits& lim, const Projection::Vec& aspect) {
    for (int i = 0; i < 3; ++i) {
        const double lo = lim[i][0], hi = lim[i][1];
        if (!std::isfinite(lo) || !std::isfinite(hi) || hi == lo) return false;
        if (!(aspect[i] > 0.0) || !std::isfinite(aspect[i])) return false;
    }
    return true;
}

// A row for box coordinates q turned into one for data coordinates p,
// q = (p - mid) * s.
Projection::Row data_row(const Projection::Row& r, const Projection::Vec& s,
                         const Projection::Vec& mid) {
    Projection::Row out{};
    out[3] = r[3];
    for (int i = 0; i < 3; ++i) {
        out[i] = r[i] * s[i];
        out[3] -= r[i] * s[i] * mid[i];
    }
    return out;
}

} // namespace

Projection::Projection(const Limits& lim, const Vec& aspect, const Camera& camera,
                       const QRectF& rect, QPointF offset) {
    if (!can_make_box(lim, aspect)) return;
    if (!(rect.width() > 0.0 && rect.height() > 0.0)) return;
    const double amax = std::max({aspect[0], aspect[1], aspect[2]});
    for (int i = 0; i < 3; ++i) {
        h[i] = aspect[i] / amax;
        mid[i] = 0.5 * (lim[i][0] + lim[i][1]);
        s[i] = 2.0 * h[i] / (lim[i][1] - lim[i][0]);
    }
    const double el = camera.elevation_deg * std::numbers::pi / 180.0;
    const double az = camera.azimuth_deg * std::numbers::pi / 180.0;
    const double ce = std::cos(el), se = std::sin(el), ca = std::cos(az), sa = std::sin(az);
    e = {ce * ca, ce * sa, se};
    u = {-sa, ca, 0.0};
    v = {-se * ca, -se * sa, ce};

    // The box's circumscribed sphere fits the rectangle at every angle, so
    // turning never changes the size of the picture.
    radius = std::sqrt(dot(h, h));
    dist = kEyeDistance * radius;
    const double tan_half = radius / std::sqrt(dist * dist - radius * radius);
    const double k = 0.5 * kFill * std::min(rect.width(), rect.height()) * camera.zoom / tan_half;
    const double cx = rect.center().x() - offset.x();
    const double cy = rect.center().y() - offset.y();
    for (int i = 0; i < 3; ++i) {
        rw[i] = -e[i];
        rx[i] = k * u[i] + cx * rw[i];
        ry[i] = -k * v[i] + cy * rw[i];
    }
    rw[3] = dist;
    rx[3] = cx * dist;
    ry[3] = cy * dist;
    dx = data_row(rx, s, mid);
    dy = data_row(ry, s, mid);
    dw = data_row(rw, s, mid);
    valid = true;
}

} // namespace plot
