#include "plot/axes3d.h"

#include "core/number.h"
#include "core/vector_state.h"
#include "plot/big_image.h"
#include "plot/rasterizer.h"
#include "plot/ticks.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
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
    const std::size_t count = xyz.size() / 3;
    auto owned = std::make_shared<core::big_vector<float>>(std::move(xyz));
    scatter(std::shared_ptr<const float[]>(owned, owned->data()), count, area_pt2, color);
}

void Axes3D::scatter(std::shared_ptr<const float[]> xyz, std::size_t count, double area_pt2,
                     QColor color) {
    if (!xyz) count = 0;
    scatters_.push_back({std::move(xyz), count, area_pt2, color, {}});
}

void Axes3D::scatter(GridDots dots, double area_pt2, QColor color) {
    const std::size_t n = dots.coordinate.size();
    if (!dots.values || n < 2 || dots.count == 0) return;
    scatters_.push_back({{}, 0, area_pt2, color, std::move(dots)});
}

void Axes3D::add_mesh(core::big_vector<Point> vertices,
                      core::big_vector<std::array<std::uint32_t, 3>> triangles, QColor face,
                      double alpha, core::big_vector<Point> normals) {
    push_mesh(std::move(vertices), std::move(triangles), {}, face, alpha, std::move(normals));
}

void Axes3D::add_mesh(core::big_vector<Point> vertices,
                      core::big_vector<std::array<std::uint32_t, 3>> triangles,
                      std::vector<QRgb> colours, double alpha, core::big_vector<Point> normals) {
    const QColor grey(0x80, 0x80, 0x80);
    if (colours.size() != vertices.size() || colours.empty()) {
        push_mesh(std::move(vertices), std::move(triangles), {}, grey, alpha, std::move(normals));
        return;
    }
    push_mesh(std::move(vertices), std::move(triangles), std::move(colours), grey, alpha,
              std::move(normals));
}

void Axes3D::push_mesh(core::big_vector<Point> vertices,
                       core::big_vector<std::array<std::uint32_t, 3>> triangles,
                       std::vector<QRgb> colours, QColor face, double alpha,
                       core::big_vector<Point> normals) {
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
    meshes_.push_back({std::move(vertices), std::move(triangles), std::move(normals),
                       std::move(colours), face,
                       std::clamp(std::isfinite(alpha) ? alpha : 0.0, 0.0, 1.0)});
    const std::lock_guard lock(draft_mutex_);
    drafts_made_ = false;
    draft_meshes_.clear();
}

const std::vector<Axes3D::Mesh>& Axes3D::draft_meshes() const {
    const std::lock_guard lock(draft_mutex_);
    if (!drafts_made_) {
        draft_meshes_.clear();
        for (const Mesh& m : meshes_)
            draft_meshes_.push_back(coarse_copy(m));
        drafts_made_ = true;
    }
    return draft_meshes_;
}

// Vertex clustering: the vertices in each cube of twice the mean edge length
// become one, at their mean and with their normals summed; triangles left
// with fewer than three corners go. Some four times fewer triangles, the
// same shape to the eye while the view is turning.
Axes3D::Mesh Axes3D::coarse_copy(const Mesh& m) {
    // A mesh this small draws fast as it is, and its big triangles would
    // merge away.
    if (m.triangles.size() < 20000) return m;
    Mesh out{{}, {}, {}, {}, m.face, m.alpha};
    const bool coloured = m.colours.size() == m.vertices.size() && !m.colours.empty();
    std::vector<std::array<double, 3>> colour_sum; // of the members, when coloured
    double edges = 0.0;
    for (const auto& t : m.triangles)
        for (int k = 0; k < 3; ++k) {
            const Point& a = m.vertices[t[k]];
            const Point& b = m.vertices[t[(k + 1) % 3]];
            edges += std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                               (a[2] - b[2]) * (a[2] - b[2]));
        }
    const double cube = 2.0 * edges / (3.0 * static_cast<double>(m.triangles.size()));
    if (!(cube > 0.0) || !std::isfinite(cube)) return m;
    std::unordered_map<std::uint64_t, std::uint32_t> cell_of;
    cell_of.reserve(m.vertices.size() / 2);
    std::vector<std::uint32_t> to(m.vertices.size());
    std::vector<double> members;
    for (std::size_t v = 0; v < m.vertices.size(); ++v) {
        std::uint64_t key = 0;
        for (int k = 0; k < 3; ++k)
            key = key << 21 | (static_cast<std::uint64_t>(
                                   static_cast<std::int64_t>(std::floor(m.vertices[v][k] / cube))) &
                               0x1fffff);
        const auto [it, fresh] =
            cell_of.try_emplace(key, static_cast<std::uint32_t>(out.vertices.size()));
        if (fresh) {
            out.vertices.push_back({0.0, 0.0, 0.0});
            out.normals.push_back({0.0, 0.0, 0.0});
            members.push_back(0.0);
            if (coloured) colour_sum.push_back({0.0, 0.0, 0.0});
        }
        const std::uint32_t c = to[v] = it->second;
        for (int k = 0; k < 3; ++k) {
            out.vertices[c][k] += m.vertices[v][k];
            out.normals[c][k] += v < m.normals.size() ? m.normals[v][k] : 0.0;
        }
        if (coloured) {
            colour_sum[c][0] += qRed(m.colours[v]);
            colour_sum[c][1] += qGreen(m.colours[v]);
            colour_sum[c][2] += qBlue(m.colours[v]);
        }
        members[c] += 1.0;
    }
    for (std::size_t c = 0; c < out.vertices.size(); ++c)
        for (double& x : out.vertices[c])
            x /= members[c];
    // A merged vertex takes the mean colour of its members.
    for (std::size_t c = 0; c < colour_sum.size(); ++c) {
        const auto mean = [&](int k) {
            return static_cast<int>(std::lround(colour_sum[c][k] / members[c]));
        };
        out.colours.push_back(qRgb(mean(0), mean(1), mean(2)));
    }
    for (const auto& t : m.triangles) {
        const std::array<std::uint32_t, 3> u{to[t[0]], to[t[1]], to[t[2]]};
        if (u[0] != u[1] && u[1] != u[2] && u[0] != u[2]) out.triangles.push_back(u);
    }
    return out;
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

// The ticks of the axis with limits `lim`: automatic or the fixed ones.
Ticks auto_or_fixed_ticks(const std::array<double, 2>& lim, bool auto_ticks,
                          const std::vector<double>& fixed) {
    const double lo = std::min(lim[0], lim[1]);
    const double hi = std::max(lim[0], lim[1]);
    return ticks_within(lo, hi, auto_ticks ? nice_ticks(lo, hi, kAutoTicks) : fixed);
}

// A tick at either end of its limits sits on a box corner, where the edge of
// another axis may end too.
bool at_corner(const std::array<double, 2>& lim, double t) {
    const double lo = std::min(lim[0], lim[1]);
    const double hi = std::max(lim[0], lim[1]);
    const double slack = (hi - lo) * 1e-9;
    return std::abs(t - lo) <= slack || std::abs(t - hi) <= slack;
}

// Who a text of the axes belongs to: texts of one owner are read together,
// texts of two owners apart. The tick labels of one axis are one owner (read
// one by one along their edge); every other text is an owner of its own.
constexpr int kTitleOwner = -1;
int tick_labels_owner(int axis) {
    return -2 - axis;
}
int axis_label_owner(int axis) {
    return -5 - axis;
}
int text3d_owner(std::size_t index) {
    return static_cast<int>(std::min<std::size_t>(index, std::numeric_limits<int>::max()));
}

// The texts placed so far. A new one may overlap none of them, and keeps
// `gap` clear of those of other owners: closer than about a space, two texts
// read as one ("X" beside "−10" as "X−10", "10" sitting on "30").
class PlacedTexts {
  public:
    explicit PlacedTexts(double gap) : gap_(gap) {}

    bool fits(const QRectF& box, int owner) const {
        const QRectF wide = box.adjusted(-gap_, -gap_, gap_, gap_);
        return std::none_of(placed_.begin(), placed_.end(), [&](const Placed& p) {
            return p.box.intersects(p.owner == owner ? box : wide);
        });
    }
    void add(const QRectF& box, int owner) { placed_.push_back({box, owner}); }

  private:
    struct Placed {
        QRectF box;
        int owner;
    };
    double gap_;
    std::vector<Placed> placed_;
};

// The box edge that carries an axis: its ends in box coordinates and on the
// screen, and on the screen the unit normal pointing away from the box.
struct AxisEdge {
    Vec q0{}, q1{};
    QPointF s0, s1;
    QPointF out;
    bool end_on = false; // seen end on: nowhere to put ticks, `out` unset

    QPointF mid() const { return 0.5 * (s0 + s1); }
};

// An x or y edge and the z edge that leave a shared corner within this
// angle of each other on the screen run side by side: their labels would
// fall into one column.
constexpr double kSideBySideDeg = 45.0;

// The box edge along axis `a` through the box point `at` (its own
// coordinate ignored), with its ends on the screen and the outward normal.
AxisEdge edge_through(const Projection& view, int a, Vec at) {
    AxisEdge edge;
    edge.q0 = edge.q1 = at;
    edge.q0[a] = -view.h[a];
    edge.q1[a] = view.h[a];
    edge.s0 = view.screen_q(edge.q0);
    edge.s1 = view.screen_q(edge.q1);
    const QPointF along = edge.s1 - edge.s0;
    const double len = std::hypot(along.x(), along.y());
    edge.end_on = len < 1e-6;
    if (edge.end_on) return edge;
    edge.out = QPointF(-along.y() / len, along.x() / len);
    const QPointF centre = view.screen_q({0.0, 0.0, 0.0});
    if (QPointF::dotProduct(edge.out, edge.mid() - centre) < 0.0) edge.out = -edge.out;
    return edge;
}

// Unit screen direction in which `edge` leaves its end `q` (one of q0, q1).
QPointF leaving(const AxisEdge& edge, const Vec& q) {
    const QPointF d = q == edge.q0 ? edge.s1 - edge.s0 : edge.s0 - edge.s1;
    const double len = std::hypot(d.x(), d.y());
    return len > 0.0 ? d / len : QPointF();
}

// The edge carrying an axis lies on the outline of the box, so its labels
// fall outside: for x and y the lower of the two outline edges (the near one
// at the bottom when seen from above, the far one at the bottom when seen
// from below), for z the vertical edge farthest left on the screen. Seen
// (nearly) along x or y, though, that axis's edge climbs the screen too, and
// where it leaves the corner at the foot (or head) of the z edge in about
// the same direction, the two sets of labels would pile into one column.
// Then z goes to the vertical edge at the other end of that edge, from
// which the two part, one column above the other.
AxisEdge axis_edge(const Projection& view, int a) {
    if (a < 2) {
        const int other = 1 - a;
        Vec m0{}, m1{};
        m0[other] = view.near_side(other);
        m0[2] = view.far_side(2);
        m1[other] = view.far_side(other);
        m1[2] = view.near_side(2);
        return edge_through(view, a, view.screen_q(m0).y() >= view.screen_q(m1).y() ? m0 : m1);
    }
    Vec column{};
    double best = std::numeric_limits<double>::infinity();
    for (int c = 0; c < 4; ++c) {
        const double qx = c & 1 ? view.h[0] : -view.h[0];
        const double qy = c & 2 ? view.h[1] : -view.h[1];
        const double sx = view.screen_q({qx, qy, 0.0}).x();
        if (sx < best - 1e-9) {
            best = sx;
            column = {qx, qy, 0.0};
        }
    }
    AxisEdge z = edge_through(view, 2, column);
    if (z.end_on) return z;
    const double side_by_side = std::cos(kSideBySideDeg * std::numbers::pi / 180.0);
    for (int b = 0; b < 2; ++b) {
        const AxisEdge e = axis_edge(view, b);
        if (e.end_on) continue;
        for (const Vec* shared : {&e.q0, &e.q1}) {
            const Vec& q = *shared;
            if (q[0] != column[0] || q[1] != column[1]) continue;
            if (QPointF::dotProduct(leaving(z, q), leaving(e, q)) < side_by_side) continue;
            const Vec& other_end = shared == &e.q0 ? e.q1 : e.q0;
            return edge_through(view, 2, {other_end[0], other_end[1], 0.0});
        }
    }
    return z;
}

// Screen bounds of the box's eight corners: the outline of the box.
QRectF outline_bounds(const Projection& view) {
    Extent hull;
    for (int c = 0; c < 8; ++c) {
        const QPointF s = view.screen_q(view.corner(c));
        hull.add(QRectF(s, s));
    }
    return hull.rect();
}

// Device pixels of the image the marks are drawn into: the part of `area`
// (device coordinates) out to whole pixels.
QRect pixels_of(const QRectF& area) {
    const int x0 = static_cast<int>(std::floor(area.left()));
    const int y0 = static_cast<int>(std::floor(area.top()));
    const int x1 = static_cast<int>(std::ceil(area.right()));
    const int y1 = static_cast<int>(std::ceil(area.bottom()));
    if (!area.isValid() || x1 <= x0 || y1 <= y0) return {};
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

// A vertex of a mesh being clipped to the box: data position, normal,
// colour (when the soup has vertex colours) and its index among the soup's
// vertices.
struct ClipVertex {
    Vec p;
    Vec n;
    std::array<float, 3> rgb;
    std::uint32_t id;
};

// Clips a convex polygon to lo <= p[axis] (sign +1) or p[axis] <= hi (sign
// -1); `cut(a, b, t)` gives the vertex a fraction t of the way from a to b.
template <class Cut>
void clip_polygon(std::vector<ClipVertex>& poly, std::vector<ClipVertex>& scratch, int axis,
                  double bound, double sign, const Cut& cut) {
    scratch.clear();
    const std::size_t n = poly.size();
    for (std::size_t i = 0; i < n; ++i) {
        const ClipVertex& a = poly[i];
        const ClipVertex& b = poly[(i + 1) % n];
        const double da = sign * (a.p[axis] - bound);
        const double db = sign * (b.p[axis] - bound);
        if (da >= 0.0) scratch.push_back(a);
        if ((da >= 0.0) != (db >= 0.0)) scratch.push_back(cut(a, b, da / (da - db)));
    }
    poly.swap(scratch);
}

// Fills a TriangleSoup from meshes in data coordinates: vertices projected
// to pixels, normals turned into view space, and triangles that cross the
// limits clipped to them (the pieces fanned into triangles).
class SoupBuilder {
  public:
    using Triangle = std::array<std::uint32_t, 3>;

    // `coloured`: the soup gets a colour at every vertex (TriangleSoup::rgb),
    // as some mesh has vertex colours.
    SoupBuilder(const Projection& view, const Vec& lo, const Vec& hi, TriangleSoup& soup,
                bool coloured)
        : view_(view), lo_(lo), hi_(hi), soup_(soup), coloured_(coloured) {}

    // `colours`: one a vertex, or empty for `face` at every vertex (read
    // only when the soup is coloured).
    void add_mesh(const core::big_vector<Vec>& vertices, const core::big_vector<Vec>& normals,
                  const std::vector<QRgb>& colours, QRgb face,
                  const core::big_vector<Triangle>& triangles, std::uint16_t style) {
        const auto base = static_cast<std::uint32_t>(vertex_depth_.size());
        codes_.resize(vertices.size());
        colours_ = colours.size() == vertices.size() ? &colours : nullptr;
        face_ = face;
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            codes_[i] = outcode(vertices[i]);
            add_vertex(vertices[i], normals[i], rgb_of(i));
        }
        for (const Triangle& t : triangles) {
            const unsigned c0 = codes_[t[0]], c1 = codes_[t[1]], c2 = codes_[t[2]];
            if ((c0 | c1 | c2) == 0)
                add_triangle(base + t[0], base + t[1], base + t[2], style);
            else if ((c0 & c1 & c2) == 0) // not wholly beyond one face
                add_clipped(vertices, normals, t, style, base);
        }
    }

  private:
    // Bits 2i and 2i+1: below the low and above the high limit of axis i.
    unsigned outcode(const Vec& p) const {
        unsigned c = 0;
        for (int i = 0; i < 3; ++i) {
            if (!(p[i] >= lo_[i])) c |= 1u << (2 * i);
            if (!(p[i] <= hi_[i])) c |= 2u << (2 * i);
        }
        return c;
    }

    std::array<float, 3> rgb_of(std::size_t vertex) const {
        const QRgb c = colours_ ? (*colours_)[vertex] : face_;
        return {static_cast<float>(qRed(c)), static_cast<float>(qGreen(c)),
                static_cast<float>(qBlue(c))};
    }

    std::uint32_t add_vertex(const Vec& p, const Vec& n, const std::array<float, 3>& rgb) {
        if (coloured_) soup_.rgb.insert(soup_.rgb.end(), rgb.begin(), rgb.end());
        const double w = view_.depth_p(p);
        const QPointF at = view_.screen_at(p, w);
        soup_.xy.push_back(static_cast<float>(at.x()));
        soup_.xy.push_back(static_cast<float>(at.y()));
        // A normal goes to box space by the inverse of the scaling, then into
        // view space; the screen flips y, the lighting does not care.
        const Vec nb{n[0] / view_.s[0], n[1] / view_.s[1], n[2] / view_.s[2]};
        soup_.normal.push_back(static_cast<float>(dot(nb, view_.u)));
        soup_.normal.push_back(static_cast<float>(dot(nb, view_.v)));
        soup_.normal.push_back(static_cast<float>(dot(nb, view_.e)));
        vertex_depth_.push_back(w);
        return static_cast<std::uint32_t>(vertex_depth_.size() - 1);
    }

    void add_triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint16_t style) {
        soup_.triangles.insert(soup_.triangles.end(), {a, b, c});
        soup_.depth.push_back((vertex_depth_[a] + vertex_depth_[b] + vertex_depth_[c]) / 3.0);
        soup_.style.push_back(style);
    }

    // The part of a triangle inside the box, fanned into triangles. Its
    // corners inside keep their vertices, and a cut is made once for both
    // triangles that share the cut edge: the pieces share their edges with
    // their neighbours as the whole triangles did, which is what keeps a
    // translucent surface free of seams (see rasterize).
    void add_clipped(const core::big_vector<Vec>& vertices, const core::big_vector<Vec>& normals,
                     const Triangle& t, std::uint16_t style, std::uint32_t base) {
        poly_.clear();
        for (std::uint32_t idx : t)
            poly_.push_back({vertices[idx], normals[idx], rgb_of(idx), base + idx});
        for (int i = 0; i < 3 && poly_.size() >= 3; ++i) {
            for (int side = 0; side < 2 && poly_.size() >= 3; ++side) {
                const auto plane = static_cast<std::uint32_t>(2 * i + side);
                auto cut = [&](const ClipVertex& a, const ClipVertex& b, double f) {
                    const std::array<std::uint32_t, 3> key{std::min(a.id, b.id),
                                                           std::max(a.id, b.id), plane};
                    const auto found = cuts_.find(key);
                    if (found != cuts_.end()) return found->second;
                    ClipVertex c;
                    for (int k = 0; k < 3; ++k) {
                        c.p[k] = a.p[k] + f * (b.p[k] - a.p[k]);
                        c.n[k] = a.n[k] + f * (b.n[k] - a.n[k]);
                        c.rgb[k] = static_cast<float>(a.rgb[k] + f * (b.rgb[k] - a.rgb[k]));
                    }
                    c.p[i] = side == 0 ? lo_[i] : hi_[i];
                    c.id = add_vertex(c.p, c.n, c.rgb);
                    cuts_.emplace(key, c);
                    return c;
                };
                clip_polygon(poly_, scratch_, i, side == 0 ? lo_[i] : hi_[i],
                             side == 0 ? 1.0 : -1.0, cut);
            }
        }
        if (poly_.size() < 3) return;
        for (std::size_t k = 2; k < poly_.size(); ++k)
            add_triangle(poly_[0].id, poly_[k - 1].id, poly_[k].id, style);
    }

    const Projection& view_;
    Vec lo_, hi_;
    TriangleSoup& soup_;
    bool coloured_;
    const std::vector<QRgb>* colours_ = nullptr;
    QRgb face_ = 0;
    std::vector<double> vertex_depth_;
    std::vector<unsigned> codes_;
    std::vector<ClipVertex> poly_, scratch_;
    // Cuts made so far, by the edge's two vertices and the plane.
    std::map<std::array<std::uint32_t, 3>, ClipVertex> cuts_;
};

} // namespace

// A text of the frame as it will be drawn, centred on `anchor`.
struct Axes3D::PlacedText {
    QPointF anchor;
    QString text;
    TextStyle style;
    QRectF box;
};

// For each axis, the label of each of its ticks (nothing where it is left
// out) and its title.
struct Axes3D::FrameTexts {
    std::array<std::vector<std::optional<PlacedText>>, 3> tick_labels;
    std::array<std::optional<PlacedText>, 3> labels;
};

std::optional<QRectF> Axes3D::title_box(const QRectF& rect, double dpi) const {
    if (title_.isEmpty()) return std::nullopt;
    const QPointF anchor(rect.center().x(), rect.bottom() - title_y_ * rect.height());
    return text_bounds(anchor, title_, title_style_, dpi, HAlign::Center, VAlign::Bottom);
}

// Texts of the frame are placed one by one, each against all placed before
// (PlacedTexts: not on any, and a gap clear of other owners' texts): first
// the title and the texts added with text3d, which stay near where they were
// put; then the tick labels inside the edges, axis by axis along each edge,
// so that a foreshortened edge keeps every label that has room; then the
// labels at the box corners, where the ends of two axes meet and their labels
// would read as one; a tick label that does not fit is left out. Last each
// axis title goes out from its edge, beyond its own tick labels, and further
// out until it fits.
std::vector<std::optional<Axes3D::TextAnchor>>
Axes3D::text_anchors(const Projection& view, const QRectF& rect, double dpi) const {
    std::vector<std::optional<TextAnchor>> out;
    PlacedTexts taken(points_to_px(kTextGapPt, dpi));
    if (const auto t = title_box(rect, dpi)) taken.add(*t, kTitleOwner);
    const QPointF centre = view.screen_q({0.0, 0.0, 0.0});
    const double step = points_to_px(1.0, dpi);
    for (std::size_t i = 0; i < texts_.size(); ++i) {
        const Text& t = texts_[i];
        const auto a = view.screen_p(t.p);
        if (!a || t.text.isEmpty()) {
            out.emplace_back();
            continue;
        }
        TextAnchor placed{*a, text_bounds(*a, t.text, t.style, dpi, t.h, t.v)};
        QPointF away = *a - centre;
        const double len = std::hypot(away.x(), away.y());
        away = len > 1e-9 ? away / len : QPointF(0.0, -1.0);
        for (int k = 0; k < 400 && !taken.fits(placed.box, text3d_owner(i)); ++k) {
            placed.at += step * away;
            placed.box.translate(step * away);
        }
        taken.add(placed.box, text3d_owner(i));
        out.emplace_back(placed);
    }
    return out;
}

Axes3D::FrameTexts Axes3D::frame_texts(const Projection& view, const QRectF& rect,
                                       double dpi) const {
    FrameTexts out;
    PlacedTexts taken(points_to_px(kTextGapPt, dpi));
    if (const auto t = title_box(rect, dpi)) taken.add(*t, kTitleOwner);
    const auto anchors = text_anchors(view, rect, dpi);
    for (std::size_t i = 0; i < anchors.size(); ++i)
        if (anchors[i]) taken.add(anchors[i]->box, text3d_owner(i));
    const auto keep = [&](std::optional<PlacedText>& slot, const PlacedText& text, int owner) {
        if (!taken.fits(text.box, owner)) return;
        taken.add(text.box, owner);
        slot = text;
    };

    const double tick_len = points_to_px(kTickLengthPt, dpi);
    const double pad = points_to_px(kTickPadPt, dpi);
    std::array<AxisEdge, 3> edges;
    // Each tick label as it would go, and how far out from the edge it reaches.
    std::array<std::vector<PlacedText>, 3> wanted;
    std::array<std::vector<double>, 3> reach_of;
    std::vector<std::pair<int, std::size_t>> corners;
    for (int a = 0; a < 3; ++a) {
        const AxisLook& look = axis_[a];
        const Ticks ticks = auto_or_fixed_ticks(lim_[a], look.auto_ticks, look.ticks);
        out.tick_labels[a].resize(ticks.at.size());
        edges[a] = axis_edge(view, a);
        const AxisEdge& edge = edges[a];
        if (edge.end_on || look.tick_color.alpha() == 0) continue;
        TextStyle style;
        style.size_pt = kTickLabelPt;
        style.color = look.tick_color;
        for (double t : ticks.at) {
            Vec q = edge.q0;
            q[a] = view.to_box(a, t);
            const QPointF p = view.screen_q(q);
            const QString text = format_tick(t, ticks.step, tick_exponent_);
            const QRectF box = text_bounds({}, text, style, dpi, HAlign::Center, VAlign::Center);
            const double ext = half_extent_along(box.width(), box.height(), edge.out);
            const QPointF anchor = p + (tick_len + pad + ext) * edge.out;
            wanted[a].push_back(
                {anchor, text, style,
                 text_bounds(anchor, text, style, dpi, HAlign::Center, VAlign::Center)});
            reach_of[a].push_back(tick_len + pad + 2.0 * ext);
        }
        for (std::size_t i = 0; i < wanted[a].size(); ++i) {
            if (at_corner(lim_[a], ticks.at[i]))
                corners.emplace_back(a, i);
            else
                keep(out.tick_labels[a][i], wanted[a][i], tick_labels_owner(a));
        }
    }
    for (const auto& [a, i] : corners)
        keep(out.tick_labels[a][i], wanted[a][i], tick_labels_owner(a));

    const double step = std::max(1.0, points_to_px(1.0, dpi));
    const double far = std::hypot(rect.width(), rect.height());
    for (int a = 0; a < 3; ++a) {
        const AxisLook& look = axis_[a];
        const AxisEdge& edge = edges[a];
        if (edge.end_on || look.label.isEmpty()) continue;
        double reach = tick_len;
        for (std::size_t i = 0; i < wanted[a].size(); ++i)
            if (out.tick_labels[a][i]) reach = std::max(reach, reach_of[a][i]);
        const QRectF box =
            text_bounds({}, look.label, look.label_style, dpi, HAlign::Center, VAlign::Center);
        const double ext = half_extent_along(box.width(), box.height(), edge.out);
        for (double d = reach + points_to_px(kLabelPadPt, dpi) + ext; d < far; d += step) {
            const QPointF anchor = edge.mid() + d * edge.out;
            const QRectF where = text_bounds(anchor, look.label, look.label_style, dpi,
                                             HAlign::Center, VAlign::Center);
            if (!taken.fits(where, axis_label_owner(a))) continue;
            taken.add(where, axis_label_owner(a));
            out.labels[a] = PlacedText{anchor, look.label, look.label_style, where};
            break;
        }
    }
    return out;
}

std::vector<Axes3D::TextBox> Axes3D::text_boxes(const QRectF& rect, double dpi) const {
    std::vector<TextBox> boxes;
    if (const auto t = title_box(rect, dpi)) boxes.push_back({TextBox::Kind::Title, 0, *t});
    const Projection view(lim_, aspect_, camera_, rect);
    if (!view.valid) return boxes;
    const auto anchors = text_anchors(view, rect, dpi);
    for (std::size_t i = 0; i < anchors.size(); ++i)
        if (anchors[i])
            boxes.push_back({TextBox::Kind::Text, static_cast<int>(i), anchors[i]->box});
    const FrameTexts frame = frame_texts(view, rect, dpi);
    for (int a = 0; a < 3; ++a) {
        for (const auto& label : frame.tick_labels[a])
            if (label) boxes.push_back({TextBox::Kind::TickLabel, a, label->box});
        if (frame.labels[a]) boxes.push_back({TextBox::Kind::AxisLabel, a, frame.labels[a]->box});
    }
    return boxes;
}

// One draw of the axes: where it goes, how the box is seen there, and the
// bounds of everything drawn so far. Each member draws one part of the
// picture, in the order draw_parts calls them (later parts cover earlier).
struct Axes3D::Drawing {
    const Axes3D& axes;
    QPainter& painter;
    QRectF rect;
    double dpi;
    Projection view;
    // QRectF::united skips rectangles without area; a horizontal tick has none.
    Extent bounds;

    Drawing(const Axes3D& a, QPainter& p, const QRectF& r, double d)
        : axes(a), painter(p), rect(r), dpi(d), view(a.lim_, a.aspect_, a.camera_, r) {}

    void grow(const QRectF& r) { bounds.add(r); }

    Ticks ticks_of(int a) const {
        const AxisLook& look = axes.axis_[a];
        return auto_or_fixed_ticks(axes.lim_[a], look.auto_ticks, look.ticks);
    }

    // The pane on the far side of each axis.
    void panes() {
        painter.setPen(Qt::NoPen);
        for (int a = 0; a < 3; ++a) {
            if (axes.axis_[a].pane.alpha() == 0) continue;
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
            painter.setBrush(axes.axis_[a].pane);
            painter.drawPolygon(poly);
        }
        painter.setBrush(Qt::NoBrush);
    }

    // Grid lines across the two panes that each axis's ticks cross, and
    // where no tick stands at an end of the axis, a line there too: those
    // are the panes' borders, so the box is whole whatever its ticks (a
    // range of 7 has its ticks at -5 and 5).
    void grid(const std::array<Ticks, 3>& ticks) {
        painter.setPen(pen(kGridColor, kGridLinePt, dpi));
        for (int a = 0; a < 3; ++a) {
            std::vector<double> at; // in box coordinates
            for (double t : ticks[a].at)
                at.push_back(view.to_box(a, t));
            for (double end : {-view.h[a], view.h[a]})
                if (std::none_of(at.begin(), at.end(),
                                 [&](double q) { return std::abs(q - end) <= 1e-9 * view.h[a]; }))
                    at.push_back(end);
            for (double q : at) {
                for (int b = 0; b < 3; ++b) {
                    if (b == a) continue;
                    const int c = 3 - a - b;
                    Vec q0{}, q1{};
                    q0[a] = q1[a] = q;
                    q0[b] = q1[b] = view.far_side(b);
                    q0[c] = -view.h[c];
                    q1[c] = view.h[c];
                    painter.drawLine(view.screen_q(q0), view.screen_q(q1));
                }
            }
        }
    }

    // The axis line, its ticks with their labels, and its title, the texts
    // where frame_texts placed them.
    void axis(int a, const Ticks& ticks, const FrameTexts& texts) {
        const AxisEdge edge = axis_edge(view, a);
        axis_line(a, edge);
        if (edge.end_on) return;
        tick_marks(a, edge, ticks, texts.tick_labels[a]);
        if (texts.labels[a]) text(*texts.labels[a]);
    }

    void axis_line(int a, const AxisEdge& edge) {
        const AxisLook& look = axes.axis_[a];
        if (!look.line_visible || look.line.alpha() == 0) return;
        painter.setPen(pen(look.line, kAxisLinePt, dpi));
        painter.drawLine(edge.s0, edge.s1);
    }

    // Draws the ticks of axis `a`, each followed by its label if it has one.
    void tick_marks(int a, const AxisEdge& edge, const Ticks& ticks,
                    const std::vector<std::optional<PlacedText>>& labels) {
        const AxisLook& look = axes.axis_[a];
        if (look.tick_color.alpha() == 0) return;
        const double tick_len = points_to_px(kTickLengthPt, dpi);
        for (std::size_t i = 0; i < ticks.at.size(); ++i) {
            Vec q = edge.q0;
            q[a] = view.to_box(a, ticks.at[i]);
            const QPointF p = view.screen_q(q);
            painter.setPen(pen(look.tick_color, kTickLinePt, dpi));
            painter.drawLine(p, p + tick_len * edge.out);
            grow(QRectF(p, p + tick_len * edge.out));
            if (i < labels.size() && labels[i]) text(*labels[i]);
        }
    }

    void text(const PlacedText& t) {
        grow(draw_text(painter, t.anchor, t.text, t.style, dpi, HAlign::Center, VAlign::Center));
    }

    // Dots and meshes, rasterized into an image over the box's outline
    // (`hull`) as far as it can be seen. They lie inside the box, whose
    // outline is in the bounds already. The lines and texts go into the same
    // image in depth with them, so that what is in front hides them; their
    // parts beyond the image are painted straight on. Returns whether the
    // lines and texts were drawn.
    bool marks(const QRectF& hull) {
        if (axes.scatters_.empty() && axes.meshes_.empty()) return false;
        const QRect pixels = pixels_of(hull.intersected(visible_area(painter)));
        if (pixels.isEmpty()) return false;
        if (axes.draft_) {
            draft_marks(pixels);
            return false;
        }
        // The image of the marks goes with the draw, like their own buffers:
        // kept for the next frame it would hold on to 16 MB after a 400 dpi
        // save, and a new one costs little next to filling it.
        QImage image = big_image(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) return false;
        image.fill(Qt::transparent);
        const std::vector<OverlayPixel> over = overlay_pixels(pixels);
        const Projection local(axes.lim_, axes.aspect_, axes.camera_, rect,
                               QPointF(pixels.topLeft()));
        core::clear_upper_vector_state();
        rasterize(image, axes.dot_cloud(local, dpi), axes.triangle_soup(local, axes.meshes_), over);
        painter.drawImage(QPointF(pixels.topLeft()), image);
        // What of the lines and texts lies beyond the image.
        painter.save();
        painter.setClipRegion(
            QRegion(pixels_of(visible_area(painter)).united(pixels)).subtracted(QRegion(pixels)),
            Qt::IntersectClip);
        overlays(true);
        painter.restore();
        return true;
    }

    // The marks of a draft: meshes at half the resolution, scaled up, and a
    // thinned cloud; the lines and texts are left to go over them.
    void draft_marks(const QRect& pixels) {
        const double s = axes.meshes_.empty() ? 1.0 : 0.5;
        QImage image(static_cast<int>(std::ceil(pixels.width() * s)),
                     static_cast<int>(std::ceil(pixels.height() * s)),
                     QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) return;
        image.fill(Qt::transparent);
        const QRectF scaled(rect.topLeft() * s, rect.size() * s);
        const Projection local(axes.lim_, axes.aspect_, axes.camera_, scaled,
                               QPointF(pixels.topLeft()) * s);
        core::clear_upper_vector_state();
        TriangleSoup soup = axes.triangle_soup(local, axes.draft_meshes());
        // Scaled up smoothly, a draft's outline looks soft enough; finding
        // it would cost a draft more than drawing it.
        soup.anti_alias = false;
        rasterize(image, axes.dot_cloud(local, dpi * s), soup);
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRectF(QPointF(pixels.topLeft()), QSizeF(image.size()) / s), image);
        painter.restore();
    }

    // Lines and texts, over everything else; with `paint` false only their
    // bounds are taken.
    void overlays(bool paint) {
        for (const Line& l : axes.lines_) {
            const auto a = view.screen_p(l.p0);
            const auto b = view.screen_p(l.p1);
            if (!a || !b || l.color.alpha() == 0) continue;
            if (paint) {
                painter.setPen(pen(l.color, l.width_pt, dpi));
                painter.drawLine(*a, *b);
            }
            const double half = 0.5 * points_to_px(l.width_pt, dpi);
            grow(QRectF(*a, *b).normalized().adjusted(-half, -half, half, half));
        }
        const auto anchors = axes.text_anchors(view, rect, dpi);
        for (std::size_t i = 0; i < anchors.size(); ++i) {
            if (!anchors[i]) continue;
            const Text& t = axes.texts_[i];
            grow(paint ? draw_text(painter, anchors[i]->at, t.text, t.style, dpi, t.h, t.v)
                       : anchors[i]->box);
        }
    }

    // The pixels of the lines and texts within `pixels`, each painted alone
    // as `painter` would paint it onto a transparent layer, with its depth
    // there: a line's depth varies along it, a text has its anchor's.
    std::vector<OverlayPixel> overlay_pixels(const QRect& pixels) const {
        std::vector<OverlayPixel> out;
        if (axes.lines_.empty() && axes.texts_.empty()) return out;
        // A zeroed layer from calloc: only the pages a line or text touches
        // are ever written, and each is cleared again as it is read.
        const auto bpl = static_cast<qsizetype>(pixels.width()) * 4;
        void* memory = std::calloc(static_cast<std::size_t>(bpl) * pixels.height(), 1);
        if (!memory) return out;
        QImage layer(static_cast<uchar*>(memory), pixels.width(), pixels.height(), bpl,
                     QImage::Format_ARGB32_Premultiplied, std::free, memory);
        QPainter lp(&layer);
        lp.setRenderHints(painter.renderHints());
        lp.translate(-QPointF(pixels.topLeft()));
        const QPointF origin(pixels.topLeft());
        auto take = [&](int y, int x0, int x1, auto depth_at) {
            auto* row = reinterpret_cast<std::uint32_t*>(layer.scanLine(y));
            for (int x = std::max(0, x0); x <= std::min(layer.width() - 1, x1); ++x) {
                if (row[x] == 0) continue;
                out.push_back({x, y, row[x], depth_at(x, y)});
                row[x] = 0;
            }
        };
        for (const Line& l : axes.lines_) {
            const auto a = view.screen_p(l.p0);
            const auto b = view.screen_p(l.p1);
            if (!a || !b || l.color.alpha() == 0) continue;
            lp.setPen(pen(l.color, l.width_pt, dpi));
            lp.drawLine(*a, *b);
            line_pixels(*a - origin, *b - origin, view.depth_p(l.p0), view.depth_p(l.p1),
                        0.5 * points_to_px(l.width_pt, dpi) + 2.0, layer.height(), take);
        }
        const auto anchors = axes.text_anchors(view, rect, dpi);
        for (std::size_t i = 0; i < anchors.size(); ++i) {
            if (!anchors[i]) continue;
            const Text& t = axes.texts_[i];
            const QRectF box =
                draw_text(lp, anchors[i]->at, t.text, t.style, dpi, t.h, t.v).translated(-origin);
            const double pad = 2.0 + 0.25 * box.height();
            const QRect scan = pixels_of(box.adjusted(-pad, -pad, pad, pad));
            const double depth = view.depth_p(t.p);
            for (int y = std::max(0, scan.top()); y <= std::min(layer.height() - 1, scan.bottom());
                 ++y)
                take(y, scan.left(), scan.right(), [depth](int, int) { return depth; });
        }
        return out;
    }

    // Reads the pixels of a line from a to b (layer pixels) row by row, each
    // row only where the line, `reach` pixels wide each side, can be. Depth
    // along it is interpolated as the projection does: 1 / w is linear on
    // the screen.
    template <class Take>
    static void line_pixels(QPointF a, QPointF b, double w0, double w1, double reach, int height,
                            Take& take) {
        const QPointF ab = b - a;
        const double len2 = QPointF::dotProduct(ab, ab);
        auto depth_at = [&](int x, int y) {
            const QPointF c(x + 0.5, y + 0.5);
            const double s =
                len2 > 0 ? std::clamp(QPointF::dotProduct(c - a, ab) / len2, 0.0, 1.0) : 0.0;
            return 1.0 / ((1.0 - s) / w0 + s / w1);
        };
        const int y_lo = std::max(0, static_cast<int>(std::floor(std::min(a.y(), b.y()) - reach)));
        const int y_hi =
            std::min(height - 1, static_cast<int>(std::ceil(std::max(a.y(), b.y()) + reach)));
        for (int y = y_lo; y <= y_hi; ++y) {
            double t0 = 0.0, t1 = 1.0;
            if (std::abs(ab.y()) > 1e-12) {
                const double ta = (y - reach - a.y()) / ab.y();
                const double tb = (y + 1 + reach - a.y()) / ab.y();
                t0 = std::max(0.0, std::min(ta, tb));
                t1 = std::min(1.0, std::max(ta, tb));
                if (t0 > t1) continue;
            }
            const double xa = a.x() + t0 * ab.x(), xb = a.x() + t1 * ab.x();
            take(y, static_cast<int>(std::floor(std::min(xa, xb) - reach)),
                 static_cast<int>(std::ceil(std::max(xa, xb) + reach)), depth_at);
        }
    }

    void title() {
        if (axes.title_.isEmpty()) return;
        const QPointF anchor(rect.center().x(), rect.bottom() - axes.title_y_ * rect.height());
        grow(draw_text(painter, anchor, axes.title_, axes.title_style_, dpi, HAlign::Center,
                       VAlign::Bottom));
    }
};

QRectF Axes3D::draw(QPainter& painter, const QRectF& rect, double dpi) const {
    return draw_parts(painter, rect, dpi, true);
}

QRectF Axes3D::measure(QPainter& painter, const QRectF& rect, double dpi) const {
    return draw_parts(painter, rect, dpi, false);
}

QRectF Axes3D::draw_parts(QPainter& painter, const QRectF& rect, double dpi,
                          bool with_marks) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    if (facecolor_.alpha() > 0) painter.fillRect(rect, facecolor_);

    Drawing d(*this, painter, rect, dpi);
    if (d.view.valid) {
        const QRectF hull = outline_bounds(d.view);
        d.grow(hull);
        d.panes();
        const std::array<Ticks, 3> ticks{d.ticks_of(0), d.ticks_of(1), d.ticks_of(2)};
        if (grid_) d.grid(ticks);
        const FrameTexts texts = frame_texts(d.view, rect, dpi);
        for (int a = 0; a < 3; ++a)
            d.axis(a, ticks[a], texts);
        // Measuring leaves the marks out: they cannot reach past the outline.
        if (!(with_marks && d.marks(hull))) d.overlays(true);
    }
    d.title();
    if (key_) d.grow(draw_colour_key(painter, *key_, rect, dpi));
    painter.restore();
    return d.bounds.rect();
}

DotCloud Axes3D::dot_cloud(const Projection& view, double dpi) const {
    // The rasterizer projects the dots (in single precision) as it draws
    // them, only those inside the limits.
    DotCloud dots;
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
    // A draft takes every stride-th dot, each standing for `stride` dots.
    std::size_t total = 0;
    for (const Scatter& s : scatters_)
        total += s.grid.values ? s.grid.count : s.count;
    const std::size_t stride = draft_ ? std::max<std::size_t>(1, total / kDraftDots + 1) : 1;
    for (const Scatter& s : scatters_) {
        const double radius_pt = std::sqrt(std::max(0.0, s.area_pt2) / std::numbers::pi);
        const DotStyle style{static_cast<float>(points_to_px(radius_pt, dpi)), s.color,
                             static_cast<float>(stride)};
        if (s.grid.values)
            dots.sets.push_back({nullptr, s.grid.count, style, s.grid.values.get(),
                                 s.grid.coordinate.size(), s.grid.coordinate.data(), s.grid.level,
                                 s.grid.negative, stride});
        else
            dots.sets.push_back(
                {s.xyz.get(), s.count, style, nullptr, 0, nullptr, 0.0, false, stride});
    }
    return dots;
}

TriangleSoup Axes3D::triangle_soup(const Projection& view, const std::vector<Mesh>& meshes) const {
    TriangleSoup soup;
    Vec lo{}, hi{};
    for (int i = 0; i < 3; ++i) {
        lo[i] = std::min(lim_[i][0], lim_[i][1]);
        hi[i] = std::max(lim_[i][0], lim_[i][1]);
    }
    // A triangle's style is the index of its mesh, 16 bits wide.
    const std::size_t mesh_count = std::min<std::size_t>(meshes.size(), 65535);
    // Colours at the vertices only where some mesh has them: the soups of
    // meshes of one colour each stay as they always were.
    const bool coloured = std::any_of(meshes.begin(), meshes.begin() + mesh_count,
                                      [](const Mesh& m) { return !m.colours.empty(); });
    SoupBuilder builder(view, lo, hi, soup, coloured);
    for (std::size_t mi = 0; mi < mesh_count; ++mi) {
        const Mesh& m = meshes[mi];
        soup.styles.push_back({m.face, static_cast<float>(m.alpha), !m.colours.empty()});
        if (m.alpha > 0.0)
            builder.add_mesh(m.vertices, m.normals, m.colours, m.face.rgb(), m.triangles,
                             static_cast<std::uint16_t>(mi));
    }
    return soup;
}

} // namespace plot
