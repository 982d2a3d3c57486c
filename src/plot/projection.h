#pragma once
// How the 3D axes see their box: the camera, the perspective that takes the
// box into the axes rectangle, and the transform of single points. The frame,
// the lines and texts, and the meshes are projected in double precision
// (Projection); the dots, of which there may be tens of millions, in single
// precision from the same numbers (DotProjection).
//
// Three spaces appear here. Data coordinates are those of the marks. Box
// coordinates put the centre of the box at the origin and make it [-h, h]
// along each axis, h being the relative side lengths scaled so that the
// longest side is 2 long. Screen coordinates are device pixels of the
// painter (x right, y down), less an offset when the picture is drawn into
// an image that covers only part of the device.
//
// Everything here is a plain value: safe to use from any number of threads.

#include <QPointF>
#include <QRectF>
#include <array>
#include <optional>

namespace plot {

// Where the viewer stands: elevation above the x-y plane and azimuth about
// the z axis, in degrees, and a zoom that scales the picture of the box.
struct Camera {
    double elevation_deg = 30.0;
    double azimuth_deg = -60.0;
    double zoom = 1.0;

    bool operator==(const Camera&) const = default;
};

// One draw's perspective projection. Data coordinates p map to box
// coordinates q = (p - mid) * s; the eye looks at the origin from direction
// e at distance `dist`, with u pointing right and v up on the screen. The
// screen position is (X / W, Y / W), with X, Y and W linear in q (rows rx,
// ry, rw) and so in p (rows dx, dy, dw); W is the depth, the distance from
// the eye along the view.
struct Projection {
    using Vec = std::array<double, 3>;
    using Row = std::array<double, 4>; // a row applied to (x, y, z, 1)
    using Limits = std::array<std::array<double, 2>, 3>;

    // False when a limit pair or a side length cannot make a box (not finite,
    // no extent, not positive) or the rectangle has no area; then nothing
    // else may be used.
    bool valid = false;
    Vec h{}, mid{}, s{};
    Vec u{}, v{}, e{};
    double dist = 0.0;
    // Everything inside the box lies within this distance of its centre.
    double radius = 0.0;
    Row rx{}, ry{}, rw{}; // for box coordinates
    Row dx{}, dy{}, dw{}; // for data coordinates

    // `lim` are the data limits {lo, hi} of x, y and z (hi < lo allowed),
    // `aspect` the relative side lengths of the box as drawn, `rect` the axes
    // rectangle in device pixels. The box's circumscribed sphere fills the
    // same share of `rect` at every angle, times the camera's zoom. `offset`
    // is taken off every screen position: the device position of the
    // top-left corner of an image that holds part of the picture.
    Projection(const Limits& lim, const Vec& aspect, const Camera& camera, const QRectF& rect,
               QPointF offset = {});

    // Depth of a box point.
    double depth_q(const Vec& q) const {
        return rw[0] * q[0] + rw[1] * q[1] + rw[2] * q[2] + rw[3];
    }
    QPointF screen_q(const Vec& q) const {
        const double w = depth_q(q);
        return {(rx[0] * q[0] + rx[1] * q[1] + rx[2] * q[2] + rx[3]) / w,
                (ry[0] * q[0] + ry[1] * q[1] + ry[2] * q[2] + ry[3]) / w};
    }

    // Depth of a data point.
    double depth_p(const Vec& p) const {
        return dw[0] * p[0] + dw[1] * p[1] + dw[2] * p[2] + dw[3];
    }
    // Screen position of a data point whose depth `w` is known (and positive).
    QPointF screen_at(const Vec& p, double w) const {
        return {(dx[0] * p[0] + dx[1] * p[1] + dx[2] * p[2] + dx[3]) / w,
                (dy[0] * p[0] + dy[1] * p[1] + dy[2] * p[2] + dy[3]) / w};
    }
    // Screen position of a data point, if it is in front of the eye.
    std::optional<QPointF> screen_p(const Vec& p) const {
        const double w = depth_p(p);
        if (!(w > 0.05 * dist)) return std::nullopt;
        return screen_at(p, w);
    }

    double to_box(int axis, double value) const { return (value - mid[axis]) * s[axis]; }

    // Box coordinates of corner c (0..7): bit 0 high x, bit 1 high y, bit 2 high z.
    Vec corner(int c) const {
        return {c & 1 ? h[0] : -h[0], c & 2 ? h[1] : -h[1], c & 4 ? h[2] : -h[2]};
    }
    // Side of each axis away from the viewer, where its pane stands.
    double far_side(int axis) const { return e[axis] > 0.0 ? -h[axis] : h[axis]; }
    double near_side(int axis) const { return -far_side(axis); }
};

// A projection in single precision for dots given as x, y, z floats: for a
// dot p = (x, y, z, 1) its depth is w = W.p and its pixel (X.p / w, Y.p / w).
// Only dots with lo <= p <= hi in every coordinate are to be drawn. Sorting
// and drawing both use it, so a dot lands in the same place in both.
struct DotProjection {
    std::array<float, 4> x, y, w;
    std::array<float, 3> lo, hi;

    bool inside(const float* p) const {
        return p[0] >= lo[0] && p[0] <= hi[0] && p[1] >= lo[1] && p[1] <= hi[1] && p[2] >= lo[2] &&
               p[2] <= hi[2];
    }
    float depth(const float* p) const { return w[0] * p[0] + w[1] * p[1] + w[2] * p[2] + w[3]; }
    // Pixel of the dot at p, whose depth is d.
    void place(const float* p, float d, float& sx, float& sy) const {
        const float inv = 1.0f / d;
        sx = (x[0] * p[0] + x[1] * p[1] + x[2] * p[2] + x[3]) * inv;
        sy = (y[0] * p[0] + y[1] * p[1] + y[2] * p[2] + y[3]) * inv;
    }
};

} // namespace plot
