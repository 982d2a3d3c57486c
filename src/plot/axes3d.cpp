#include "plot/axes3d.h"

#include "core/vector_state.h"

#include "plot/rasterizer.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace plot {

namespace {

using Vec = std::array<double, 3>;

double dot(const Vec& a, const Vec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Frame sizes in points.
constexpr double kAxisLinePt = 0.8;
constexpr double kTickLinePt = 0.8;
constexpr double kTickLengthPt = 4.0;
constexpr double kTickPadPt = 2.5;
constexpr double kLabelPadPt = 6.0;
constexpr double kGridLinePt = 0.6;
const QColor kGridColor(176, 176, 176);
// Tick labels: the default family at this size, in the tick colour.
constexpr double kTickLabelPt = 9.0;
// Automatic ticks per axis: few enough that labels fit along a short edge.
constexpr int kAutoTicks = 6;

double wrap_azimuth(double a) {
    a = std::fmod(a, 360.0);
    if (a > 180.0) a -= 360.0;
    if (a <= -180.0) a += 360.0;
    return a;
}

// Distance from the centre of a w x h box to its border in direction n (unit).
double half_extent_along(double w, double h, QPointF n) {
    const double ax = std::abs(n.x()), ay = std::abs(n.y());
    double d = std::numeric_limits<double>::infinity();
    if (ax > 1e-12) d = std::min(d, 0.5 * w / ax);
    if (ay > 1e-12) d = std::min(d, 0.5 * h / ay);
    return std::isfinite(d) ? d : 0.0;
}

// Smallest rectangle around everything added, lines and points included.
struct Extent {
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
    double x1 = -x0, y1 = -x0;
    void add(const QRectF& r) {
        const QRectF n = r.normalized();
        if (!(std::isfinite(n.left()) && std::isfinite(n.top()) && std::isfinite(n.right()) &&
              std::isfinite(n.bottom())))
            return;
        x0 = std::min(x0, n.left());
        y0 = std::min(y0, n.top());
        x1 = std::max(x1, n.right());
        y1 = std::max(y1, n.bottom());
    }
    QRectF rect() const { return x1 >= x0 ? QRectF(QPointF(x0, y0), QPointF(x1, y1)) : QRectF(); }
};

QPen pen(QColor c, double width_pt, double dpi) {
    QPen p(c, std::max(0.0, points_to_px(width_pt, dpi)));
    p.setCapStyle(Qt::FlatCap);
    return p;
}

// The part of the painter's coordinate space that reaches the device, so the
// mark image is never larger than what can be seen, however far one zooms in.
QRectF visible_area(const QPainter& painter) {
    QRectF area = painter.window();
    if (painter.worldMatrixEnabled() && !painter.worldTransform().isIdentity()) {
        bool ok = false;
        const QTransform inv = painter.worldTransform().inverted(&ok);
        if (ok) area = inv.mapRect(area);
    }
    return area;
}

} // namespace

Axes3D::Axes3D() {
    axis_[0].pane = QColor(242, 242, 242, 128);
    axis_[1].pane = QColor(230, 230, 230, 128);
    axis_[2].pane = QColor(236, 236, 236, 128);
}

void Axes3D::turn(double d_azimuth_deg, double d_elevation_deg) {
    Camera c = camera_;
    if (std::isfinite(d_azimuth_deg)) c.azimuth_deg += d_azimuth_deg;
    if (std::isfinite(d_elevation_deg)) c.elevation_deg += d_elevation_deg;
    set_camera(c);
}

void Axes3D::zoom(double factor) {
    if (!(factor > 0.0) || !std::isfinite(factor)) return;
    Camera c = camera_;
    c.zoom *= factor;
    set_camera(c);
}

void Axes3D::set_camera(const Camera& c) {
    if (std::isfinite(c.azimuth_deg)) camera_.azimuth_deg = wrap_azimuth(c.azimuth_deg);
    if (std::isfinite(c.elevation_deg))
        camera_.elevation_deg = std::clamp(c.elevation_deg, -90.0, 90.0);
    if (c.zoom > 0.0 && std::isfinite(c.zoom))
        camera_.zoom = std::clamp(c.zoom, kMinZoom, kMaxZoom);
}

void Axes3D::set_lim(int axis, double lo, double hi) {
    lim_[clamp_axis(axis)] = {lo, hi};
}

void Axes3D::set_box_aspect(double x, double y, double z) {
    aspect_ = {x, y, z};
}

void Axes3D::set_ticks(int axis, std::vector<double> ticks) {
    AxisLook& a = axis_[clamp_axis(axis)];
    a.auto_ticks = false;
    a.ticks = std::move(ticks);
}

void Axes3D::set_label(int axis, const QString& text, const TextStyle& style) {
    AxisLook& a = axis_[clamp_axis(axis)];
    a.label = text;
    a.label_style = style;
}

void Axes3D::scatter(std::vector<float> xyz, double area_pt2, QColor color) {
    scatter(core::big_vector<float>(xyz.begin(), xyz.end()), area_pt2, color);
}

void Axes3D::scatter(core::big_vector<float> xyz, double area_pt2, QColor color) {
    xyz.resize(xyz.size() / 3 * 3);
    scatters_.push_back({std::move(xyz), area_pt2, color});
}

void Axes3D::add_mesh(std::vector<Point> vertices,
                      std::vector<std::array<std::uint32_t, 3>> triangles, QColor face,
                      double alpha, std::vector<Point> normals) {
    // Drop triangles that name missing vertices rather than read past the end.
    std::erase_if(triangles, [n = vertices.size()](const auto& t) {
        return t[0] >= n || t[1] >= n || t[2] >= n;
    });
    if (normals.size() != vertices.size()) {
        // The cross product of two edges is twice the face area long, so the
        // plain sum weights each face by its area.
        normals.assign(vertices.size(), Point{0.0, 0.0, 0.0});
        for (const auto& t : triangles) {
            const Point& a = vertices[t[0]];
            const Point& b = vertices[t[1]];
            const Point& c = vertices[t[2]];
            const Vec ab{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const Vec ac{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            const Vec n{ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2],
                        ab[0] * ac[1] - ab[1] * ac[0]};
            for (std::uint32_t idx : t)
                for (int k = 0; k < 3; ++k)
                    normals[idx][k] += n[k];
        }
    }
    meshes_.push_back({std::move(vertices), std::move(triangles), std::move(normals), face,
                       std::clamp(std::isfinite(alpha) ? alpha : 0.0, 0.0, 1.0)});
}

void Axes3D::line3d(const Point& p0, const Point& p1, QColor color, double width_pt) {
    lines_.push_back({p0, p1, color, width_pt});
}

void Axes3D::text3d(const Point& p, const QString& text, const TextStyle& style, HAlign h,
                    VAlign v) {
    texts_.push_back({p, text, style, h, v});
}

void Axes3D::set_title(const QString& text, const TextStyle& style, double y) {
    title_ = text;
    title_style_ = style;
    title_y_ = y;
}

std::optional<QPointF> Axes3D::project(const Point& p, const QRectF& rect) const {
    const Projection view(lim_, aspect_, camera_, rect);
    if (!view.valid) return std::nullopt;
    return view.screen_p(p);
}

namespace {

// A vertex of a mesh being clipped to the box: data position and normal.
struct ClipVertex {
    Vec p;
    Vec n;
};

// Clips a convex polygon to lo <= p[axis] (sign +1) or p[axis] <= hi (sign -1).
void clip_polygon(std::vector<ClipVertex>& poly, std::vector<ClipVertex>& scratch, int axis,
                  double bound, double sign) {
    scratch.clear();
    const std::size_t n = poly.size();
    for (std::size_t i = 0; i < n; ++i) {
        const ClipVertex& a = poly[i];
        const ClipVertex& b = poly[(i + 1) % n];
        const double da = sign * (a.p[axis] - bound);
        const double db = sign * (b.p[axis] - bound);
        if (da >= 0.0) scratch.push_back(a);
        if ((da >= 0.0) != (db >= 0.0)) {
            const double t = da / (da - db);
            ClipVertex c;
            for (int k = 0; k < 3; ++k) {
                c.p[k] = a.p[k] + t * (b.p[k] - a.p[k]);
                c.n[k] = a.n[k] + t * (b.n[k] - a.n[k]);
            }
            c.p[axis] = bound;
            scratch.push_back(c);
        }
    }
    poly.swap(scratch);
}

} // namespace

QRectF Axes3D::draw(QPainter& painter, const QRectF& rect, double dpi) const {
    return draw_parts(painter, rect, dpi, true);
}

QRectF Axes3D::measure(QPainter& painter, const QRectF& rect, double dpi) const {
    return draw_parts(painter, rect, dpi, false);
}

QRectF Axes3D::draw_parts(QPainter& painter, const QRectF& rect, double dpi, bool with_marks) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // QRectF::united skips rectangles without area; a horizontal tick has none.
    Extent bounds;
    auto grow = [&bounds](const QRectF& r) { bounds.add(r); };

    if (facecolor_.alpha() > 0) painter.fillRect(rect, facecolor_);

    const Projection view(lim_, aspect_, camera_, rect);
    if (view.valid) {
        // --- panes -------------------------------------------------------------
        std::array<QPointF, 8> corners;
        for (int c = 0; c < 8; ++c)
            corners[c] = view.screen_q(view.corner(c));
        Extent hull_extent;
        for (const QPointF& c : corners)
            hull_extent.add(QRectF(c, c));
        const QRectF hull = hull_extent.rect();
        grow(hull);

        painter.setPen(Qt::NoPen);
        for (int a = 0; a < 3; ++a) {
            if (axis_[a].pane.alpha() == 0) continue;
            const int b = (a + 1) % 3, c = (a + 2) % 3;
            QPolygonF poly;
            constexpr std::array<std::array<int, 2>, 4> kRound{
                {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};
            for (const auto& [sb, sc] : kRound) {
                Vec q{};
                q[a] = view.far_side(a);
                q[b] = sb * view.h[b];
                q[c] = sc * view.h[c];
                poly << view.screen_q(q);
            }
            painter.setBrush(axis_[a].pane);
            painter.drawPolygon(poly);
        }
        painter.setBrush(Qt::NoBrush);

        // --- ticks, grid and axis lines ------------------------------------------
        std::array<std::vector<double>, 3> ticks;
        std::array<double, 3> steps{};
        for (int a = 0; a < 3; ++a) {
            const double lo = std::min(lim_[a][0], lim_[a][1]);
            const double hi = std::max(lim_[a][0], lim_[a][1]);
            std::vector<double> all =
                axis_[a].auto_ticks ? nice_ticks(lo, hi, kAutoTicks) : axis_[a].ticks;
            std::sort(all.begin(), all.end());
            const double slack = (hi - lo) * 1e-9;
            for (double t : all)
                if (t >= lo - slack && t <= hi + slack) ticks[a].push_back(t);
            for (std::size_t i = 1; i < all.size(); ++i) {
                const double d = all[i] - all[i - 1];
                if (d > 0.0 && (steps[a] == 0.0 || d < steps[a])) steps[a] = d;
            }
        }

        if (grid_) {
            painter.setPen(pen(kGridColor, kGridLinePt, dpi));
            for (int a = 0; a < 3; ++a) {
                for (double t : ticks[a]) {
                    for (int b = 0; b < 3; ++b) {
                        if (b == a) continue;
                        const int c = 3 - a - b;
                        Vec q0{}, q1{};
                        q0[a] = q1[a] = view.to_box(a, t);
                        q0[b] = q1[b] = view.far_side(b);
                        q0[c] = -view.h[c];
                        q1[c] = view.h[c];
                        painter.drawLine(view.screen_q(q0), view.screen_q(q1));
                    }
                }
            }
        }

        const QPointF centre = view.screen_q({0.0, 0.0, 0.0});
        for (int a = 0; a < 3; ++a) {
            // The edge carrying this axis lies on the outline of the box, so
            // its labels fall outside: for x and y the lower of the two outline
            // edges (the near one at the bottom when seen from above, the far
            // one at the bottom when seen from below), for z the vertical
            // edge farthest left on the screen.
            Vec q0{}, q1{};
            q0[a] = -view.h[a];
            q1[a] = view.h[a];
            if (a < 2) {
                const int other = 1 - a;
                Vec m0{}, m1{};
                m0[other] = view.near_side(other);
                m0[2] = view.far_side(2);
                m1[other] = view.far_side(other);
                m1[2] = view.near_side(2);
                const Vec& lower = view.screen_q(m0).y() >= view.screen_q(m1).y() ? m0 : m1;
                q0[other] = q1[other] = lower[other];
                q0[2] = q1[2] = lower[2];
            } else {
                double best = std::numeric_limits<double>::infinity();
                for (int c = 0; c < 4; ++c) {
                    const double qx = c & 1 ? view.h[0] : -view.h[0];
                    const double qy = c & 2 ? view.h[1] : -view.h[1];
                    const double sx = view.screen_q({qx, qy, 0.0}).x();
                    if (sx < best - 1e-9) {
                        best = sx;
                        q0[0] = q1[0] = qx;
                        q0[1] = q1[1] = qy;
                    }
                }
            }
            const QPointF s0 = view.screen_q(q0), s1 = view.screen_q(q1);
            const AxisLook& look = axis_[a];
            if (look.line_visible && look.line.alpha() > 0) {
                painter.setPen(pen(look.line, kAxisLinePt, dpi));
                painter.drawLine(s0, s1);
            }

            const QPointF along = s1 - s0;
            const double len = std::hypot(along.x(), along.y());
            if (len < 1e-6) continue; // seen end on: nowhere to put ticks
            QPointF out(-along.y() / len, along.x() / len);
            const QPointF mid = 0.5 * (s0 + s1);
            if (QPointF::dotProduct(out, mid - centre) < 0.0) out = -out;

            const double tick_len = points_to_px(kTickLengthPt, dpi);
            const double pad = points_to_px(kTickPadPt, dpi);
            TextStyle label_style;
            label_style.size_pt = kTickLabelPt;
            label_style.color = look.tick_color;
            double reach = tick_len; // how far out the tick labels go
            QRectF last_label;
            if (!ticks[a].empty() && look.tick_color.alpha() > 0)
                painter.setPen(pen(look.tick_color, kTickLinePt, dpi));
            for (double t : ticks[a]) {
                if (look.tick_color.alpha() == 0) break;
                Vec q = q0;
                q[a] = view.to_box(a, t);
                const QPointF p = view.screen_q(q);
                painter.setPen(pen(look.tick_color, kTickLinePt, dpi));
                painter.drawLine(p, p + tick_len * out);
                grow(QRectF(p, p + tick_len * out));

                const QString text = format_tick(t, steps[a]);
                const QRectF box =
                    text_bounds({}, text, label_style, dpi, HAlign::Center, VAlign::Center);
                const double ext = half_extent_along(box.width(), box.height(), out);
                const QPointF anchor = p + (tick_len + pad + ext) * out;
                const QRectF where =
                    text_bounds(anchor, text, label_style, dpi, HAlign::Center, VAlign::Center);
                // Along a foreshortened edge labels would pile up; keep every
                // one that does not run into the one before.
                if (last_label.isValid() && where.intersects(last_label)) continue;
                grow(draw_text(painter, anchor, text, label_style, dpi, HAlign::Center,
                               VAlign::Center));
                last_label = where;
                reach = std::max(reach, tick_len + pad + 2.0 * ext);
            }

            if (!look.label.isEmpty()) {
                const QRectF box = text_bounds({}, look.label, look.label_style, dpi,
                                               HAlign::Center, VAlign::Center);
                const double ext = half_extent_along(box.width(), box.height(), out);
                const QPointF anchor = mid + (reach + points_to_px(kLabelPadPt, dpi) + ext) * out;
                grow(draw_text(painter, anchor, look.label, look.label_style, dpi, HAlign::Center,
                               VAlign::Center));
            }
        }

        // --- marks ---------------------------------------------------------------
        // They lie inside the box, whose outline is in the bounds already, so
        // measuring leaves them out.
        if (with_marks && (!scatters_.empty() || !meshes_.empty())) {
            const QRectF area = hull.intersected(visible_area(painter));
            const int x0 = static_cast<int>(std::floor(area.left()));
            const int y0 = static_cast<int>(std::floor(area.top()));
            const int x1 = static_cast<int>(std::ceil(area.right()));
            const int y1 = static_cast<int>(std::ceil(area.bottom()));
            if (area.isValid() && x1 > x0 && y1 > y0) {
                // The image of the marks goes with the draw, like their own
                // buffers: kept for the next frame it would hold on to 16 MB
                // after a 400 dpi save, and a new one costs little next to
                // filling it.
                QImage image(x1 - x0, y1 - y0, QImage::Format_ARGB32_Premultiplied);
                DotCloud dots;
                TriangleSoup soup;
                if (!image.isNull()) {
                    image.fill(Qt::transparent);
                    const Projection local(lim_, aspect_, camera_, rect, QPointF(x0, y0));
                    project_marks(local, dpi, dots, soup);
                    rasterize(image, dots, soup);
                    painter.drawImage(QPointF(x0, y0), image);
                }
            }
        }

        // --- lines and texts over the marks --------------------------------------
        for (const Line& l : lines_) {
            const auto a = view.screen_p(l.p0);
            const auto b = view.screen_p(l.p1);
            if (!a || !b || l.color.alpha() == 0) continue;
            painter.setPen(pen(l.color, l.width_pt, dpi));
            painter.drawLine(*a, *b);
            const double half = 0.5 * points_to_px(l.width_pt, dpi);
            grow(QRectF(*a, *b).normalized().adjusted(-half, -half, half, half));
        }
        for (const Text& t : texts_) {
            const auto a = view.screen_p(t.p);
            if (!a || t.text.isEmpty()) continue;
            grow(draw_text(painter, *a, t.text, t.style, dpi, t.h, t.v));
        }
    }

    if (!title_.isEmpty()) {
        const QPointF anchor(rect.center().x(), rect.bottom() - title_y_ * rect.height());
        grow(draw_text(painter, anchor, title_, title_style_, dpi, HAlign::Center, VAlign::Bottom));
    }
    painter.restore();
    return bounds.rect();
}

void Axes3D::project_marks(const Projection& view, double dpi, DotCloud& dots,
                           TriangleSoup& soup) const {
    core::clear_upper_vector_state();
    // --- dots: the rasterizer projects them (in single precision) as it
    // draws them, only those inside the limits ---------------------------------
    dots = DotCloud{};
    soup = TriangleSoup{};
    for (int i = 0; i < 3; ++i) {
        dots.lo[i] = static_cast<float>(std::min(lim_[i][0], lim_[i][1]));
        dots.hi[i] = static_cast<float>(std::max(lim_[i][0], lim_[i][1]));
    }
    for (int i = 0; i < 4; ++i) {
        dots.x_row[i] = static_cast<float>(view.dx[i]);
        dots.y_row[i] = static_cast<float>(view.dy[i]);
        dots.w_row[i] = static_cast<float>(view.dw[i]);
    }
    // Everything inside the box is within one box radius of its centre.
    dots.depth_near = static_cast<float>(view.dist - view.radius);
    dots.depth_far = static_cast<float>(view.dist + view.radius);
    for (const Scatter& s : scatters_) {
        const double radius_pt = std::sqrt(std::max(0.0, s.area_pt2) / std::numbers::pi);
        dots.sets.push_back(
            {s.xyz.data(), s.xyz.size() / 3,
             {static_cast<float>(points_to_px(radius_pt, dpi)), s.color}});
    }

    // --- triangles: clipped to the box in data space ---------------------------
    std::array<double, 3> dlo{}, dhi{};
    for (int i = 0; i < 3; ++i) {
        dlo[i] = std::min(lim_[i][0], lim_[i][1]);
        dhi[i] = std::max(lim_[i][0], lim_[i][1]);
    }
    auto outcode = [&](const Point& p) {
        unsigned c = 0;
        for (int i = 0; i < 3; ++i) {
            if (!(p[i] >= dlo[i])) c |= 1u << (2 * i);
            if (!(p[i] <= dhi[i])) c |= 2u << (2 * i);
        }
        return c;
    };
    std::vector<double> vertex_depth;
    auto add_vertex = [&](const Point& p, const Point& n) {
        const double w = view.depth_p(p);
        const QPointF at = view.screen_at(p, w);
        soup.xy.push_back(static_cast<float>(at.x()));
        soup.xy.push_back(static_cast<float>(at.y()));
        // A normal goes to box space by the inverse of the scaling, then into
        // view space; the screen flips y, the lighting does not care.
        const Vec nb{n[0] / view.s[0], n[1] / view.s[1], n[2] / view.s[2]};
        soup.normal.push_back(static_cast<float>(dot(nb, view.u)));
        soup.normal.push_back(static_cast<float>(dot(nb, view.v)));
        soup.normal.push_back(static_cast<float>(dot(nb, view.e)));
        vertex_depth.push_back(w);
        return static_cast<std::uint32_t>(vertex_depth.size() - 1);
    };
    auto add_triangle = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c,
                            std::uint16_t style) {
        soup.triangles.insert(soup.triangles.end(), {a, b, c});
        soup.depth.push_back((vertex_depth[a] + vertex_depth[b] + vertex_depth[c]) / 3.0);
        soup.style.push_back(style);
    };

    std::vector<unsigned> codes;
    std::vector<ClipVertex> poly, scratch;
    const std::size_t mesh_count = std::min<std::size_t>(meshes_.size(), 65535);
    for (std::size_t mi = 0; mi < mesh_count; ++mi) {
        const Mesh& m = meshes_[mi];
        const auto style = static_cast<std::uint16_t>(mi);
        soup.styles.push_back({m.face, static_cast<float>(m.alpha)});
        if (m.alpha <= 0.0) continue;
        const auto base = static_cast<std::uint32_t>(vertex_depth.size());
        codes.resize(m.vertices.size());
        for (std::size_t i = 0; i < m.vertices.size(); ++i) {
            codes[i] = outcode(m.vertices[i]);
            add_vertex(m.vertices[i], m.normals[i]);
        }
        for (const auto& t : m.triangles) {
            const unsigned c0 = codes[t[0]], c1 = codes[t[1]], c2 = codes[t[2]];
            if ((c0 | c1 | c2) == 0) {
                add_triangle(base + t[0], base + t[1], base + t[2], style);
                continue;
            }
            if ((c0 & c1 & c2) != 0) continue; // wholly beyond one face
            poly.clear();
            for (std::uint32_t idx : t)
                poly.push_back({m.vertices[idx], m.normals[idx]});
            for (int i = 0; i < 3 && poly.size() >= 3; ++i) {
                clip_polygon(poly, scratch, i, dlo[i], 1.0);
                if (poly.size() >= 3) clip_polygon(poly, scratch, i, dhi[i], -1.0);
            }
            if (poly.size() < 3) continue;
            const std::uint32_t first = add_vertex(poly[0].p, poly[0].n);
            std::uint32_t prev = add_vertex(poly[1].p, poly[1].n);
            for (std::size_t k = 2; k < poly.size(); ++k) {
                const std::uint32_t next = add_vertex(poly[k].p, poly[k].n);
                add_triangle(first, prev, next, style);
                prev = next;
            }
        }
    }
}

} // namespace plot
