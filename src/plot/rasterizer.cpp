#include "plot/rasterizer.h"

#include "core/vector_state.h"
#include "plot/depth_sort.h"
#include "plot/projection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace plot {
namespace {

// A source colour split for two-channels-at-a-time blending: 0x00RR00BB and
// 0x00AA00GG (alpha 255; coverage and opacity come in as a separate weight).
struct Src {
    std::uint32_t rb;
    std::uint32_t ag;
};

inline Src pack(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return {(r << 16) | b, (255u << 16) | g};
}

// Source-over of a colour with weight a8/256 onto a premultiplied pixel:
// d = s * a + d * (1 - a), rounded, each 8-bit channel in its own 16-bit lane.
inline void blend(std::uint32_t& d, Src s, std::uint32_t a8) {
    const std::uint32_t inv = 256u - a8;
    const std::uint32_t rb =
        ((s.rb * a8 + (d & 0x00ff00ffu) * inv + 0x00800080u) >> 8) & 0x00ff00ffu;
    const std::uint32_t ag =
        (s.ag * a8 + ((d >> 8) & 0x00ff00ffu) * inv + 0x00800080u) & 0xff00ff00u;
    d = rb | ag;
}

struct Target {
    std::uint32_t* bits;
    std::ptrdiff_t stride; // in pixels
    int w;
    int h;

    std::uint32_t& at(int x, int y) const { return bits[y * stride + x]; }
};

// Draws one style of dot. A dot whose disc covers less than a pixel adds its
// area as alpha, so a million faint dots still add up to a haze of the right
// density: the tiniest all into the pixel under them, the rest as the
// box-filtered coverage of a square of the same area. Larger dots are anti-aliased discs whose
// coverage ramps over one pixel at the rim; the ramp alone would add pi/12 px^2 to the area, which
// the slightly smaller radius takes back.
class DotPainter {
  public:
    // Below this area (px^2) a dot goes into a single pixel.
    static constexpr float kSpeckArea = 0.25f;

    DotPainter(const Target& t, const DotStyle& style) : t_(t) {
        const QColor c = style.color.toRgb();
        src_ = pack(static_cast<std::uint32_t>(c.red()), static_cast<std::uint32_t>(c.green()),
                    static_cast<std::uint32_t>(c.blue()));
        const float r = std::max(0.0f, style.radius_px);
        weight_ = static_cast<float>(c.alphaF()) * 256.0f;
        const float area = std::numbers::pi_v<float> * r * r;
        visible_ = weight_ > 0.0f && area > 0.0f && std::isfinite(area);
        small_ = area < 1.0f;
        speck_ = area < kSpeckArea;
        side_ = std::sqrt(area);
        reach_ = small_ ? side_ : std::sqrt(r * r - 1.0f / 12.0f) + 0.5f;
        speck_a8_ = static_cast<std::uint32_t>(std::min(area, 1.0f) * weight_ + 0.5f);
    }

    bool visible() const { return visible_; }

    enum class Kind { Speck, Square, Disc };
    Kind kind() const { return speck_ ? Kind::Speck : small_ ? Kind::Square : Kind::Disc; }

    // For runs of dots of one style: the kind is chosen once, not per dot.
    template <Kind K> void draw(float x, float y) const {
        if (!(x > -reach_ - 1.0f && y > -reach_ - 1.0f && x < static_cast<float>(t_.w) + reach_ &&
              y < static_cast<float>(t_.h) + reach_))
            return;
        if constexpr (K == Kind::Speck)
            speck(x, y);
        else if constexpr (K == Kind::Square)
            square(x, y);
        else
            disc(x, y);
    }

    void operator()(float x, float y) const {
        switch (kind()) {
        case Kind::Speck:
            draw<Kind::Speck>(x, y);
            break;
        case Kind::Square:
            draw<Kind::Square>(x, y);
            break;
        case Kind::Disc:
            draw<Kind::Disc>(x, y);
            break;
        }
    }

  private:
    // floor() of a value known to be within int range; std::floor is a
    // library call on the baseline x86-64 instruction set.
    static int ifloor(float v) {
        const int i = static_cast<int>(v);
        return i - (v < static_cast<float>(i) ? 1 : 0);
    }

    void put(int x, int y, float cov) const {
        const auto a8 = static_cast<std::uint32_t>(cov * weight_ + 0.5f);
        if (a8 != 0 && x >= 0 && y >= 0 && x < t_.w && y < t_.h) blend(t_.at(x, y), src_, a8);
    }

    // The whole coverage into the pixel under the centre. Splitting it over
    // neighbours would cost four blends instead of one, and a dot a quarter
    // of a pixel in area shows only as part of a haze anyway.
    void speck(float x, float y) const {
        const int ix = ifloor(x);
        const int iy = ifloor(y);
        if (ix >= 0 && iy >= 0 && ix < t_.w && iy < t_.h) blend(t_.at(ix, iy), src_, speck_a8_);
    }

    void square(float x, float y) const {
        const float x0 = x - 0.5f * side_;
        const float y0 = y - 0.5f * side_;
        const int ix = ifloor(x0);
        const int iy = ifloor(y0);
        // Share of the square in the first column and row; the rest spills
        // into the next (a square narrower than a pixel spans at most two).
        const float wx0 = std::min(static_cast<float>(ix + 1) - x0, side_);
        const float wy0 = std::min(static_cast<float>(iy + 1) - y0, side_);
        const float wx1 = side_ - wx0;
        const float wy1 = side_ - wy0;
        if (ix >= 0 && iy >= 0 && ix + 1 < t_.w && iy + 1 < t_.h) {
            // All four pixels unconditionally: a zero weight leaves a pixel as
            // it was, and whether a dot straddles is a coin toss the branch
            // predictor would lose.
            std::uint32_t* p = &t_.at(ix, iy);
            const float w0 = wy0 * weight_;
            const float w1 = wy1 * weight_;
            blend(p[0], src_, static_cast<std::uint32_t>(wx0 * w0 + 0.5f));
            blend(p[1], src_, static_cast<std::uint32_t>(wx1 * w0 + 0.5f));
            p += t_.stride;
            blend(p[0], src_, static_cast<std::uint32_t>(wx0 * w1 + 0.5f));
            blend(p[1], src_, static_cast<std::uint32_t>(wx1 * w1 + 0.5f));
            return;
        }
        put(ix, iy, wx0 * wy0);
        if (wx1 > 0.0f) put(ix + 1, iy, wx1 * wy0);
        if (wy1 > 0.0f) {
            put(ix, iy + 1, wx0 * wy1);
            if (wx1 > 0.0f) put(ix + 1, iy + 1, wx1 * wy1);
        }
    }

    // floor() of a coordinate that lies within the picture or a little
    // outside it; without SSE4.1 std::floor is a library call per use, and a
    // 400 dpi cloud asks for millions of them.
    static int floor_of(float v) {
        v = std::clamp(v, -1.0e6f, 1.0e6f);
        const int i = static_cast<int>(v);
        return i - (static_cast<float>(i) > v ? 1 : 0);
    }

    void disc(float x, float y) const {
        const int x_lo = std::max(0, floor_of(x - reach_));
        const int x_hi = std::min(t_.w - 1, floor_of(x + reach_));
        const int y_lo = std::max(0, floor_of(y - reach_));
        const int y_hi = std::min(t_.h - 1, floor_of(y + reach_));
        for (int py = y_lo; py <= y_hi; ++py) {
            const float dy = static_cast<float>(py) + 0.5f - y;
            std::uint32_t* row = &t_.at(0, py);
            for (int px = x_lo; px <= x_hi; ++px) {
                const float dx = static_cast<float>(px) + 0.5f - x;
                const float cov = std::min(1.0f, reach_ - std::sqrt(dx * dx + dy * dy));
                if (cov <= 0.0f) continue;
                const auto a8 = static_cast<std::uint32_t>(cov * weight_ + 0.5f);
                if (a8 != 0) blend(row[px], src_, a8);
            }
        }
    }

    Target t_;
    Src src_{};
    std::uint32_t speck_a8_ = 0;
    float weight_ = 0.0f;
    float side_ = 0.0f;
    float reach_ = 0.0f;
    bool small_ = true;
    bool speck_ = true;
    bool visible_ = false;
};

// Fills triangles with the pixel-centre rule on 1/256 px fixed point, so
// neighbours sharing an edge never both cover (or both miss) a pixel: a
// translucent surface shows no seams along its mesh lines.
class TrianglePainter {
  public:
    TrianglePainter(const Target& t, const TriangleSoup& soup, const Lighting& light)
        : t_(t), soup_(soup), vertices_(soup.xy.size() / 2),
          normals_(soup.normal.size() >= 3 * vertices_), ambient_(light.ambient),
          diffuse_(light.diffuse) {
        const float lx = light.direction[0], ly = light.direction[1], lz = light.direction[2];
        const float len = std::sqrt(lx * lx + ly * ly + lz * lz);
        if (len > 0.0f) {
            light_ = {lx / len, ly / len, lz / len};
        }
        for (const MeshStyle& s : soup.styles) {
            const QColor c = s.face.toRgb();
            Face f;
            f.r = static_cast<float>(c.red());
            f.g = static_cast<float>(c.green());
            f.b = static_cast<float>(c.blue());
            f.a8 = static_cast<std::uint32_t>(std::clamp(s.alpha, 0.0f, 1.0f) * 256.0f + 0.5f);
            faces_.push_back(f);
        }
    }

    void operator()(std::size_t tri) const {
        const std::size_t si = tri < soup_.style.size() ? soup_.style[tri] : 0;
        if (si >= faces_.size()) return;
        const Face& face = faces_[si];
        if (face.a8 == 0) return;
        Edges e;
        if (!corners(tri, e) || !edges(e)) return;

        static constexpr float kNone[3] = {0.0f, 0.0f, 0.0f}; // ambient light only
        const float* n0 = normals_ ? &soup_.normal[3 * e.v[0]] : kNone;
        const float* n1 = normals_ ? &soup_.normal[3 * e.v[1]] : kNone;
        const float* n2 = normals_ ? &soup_.normal[3 * e.v[2]] : kNone;
        for (std::int64_t j = e.j_lo; j <= e.j_hi; ++j) {
            const std::int64_t py = j * 256 + 128;
            const std::int64_t px0 = e.i_lo * 256 + 128;
            std::int64_t e0 = e.at(0, px0, py), e1 = e.at(1, px0, py), e2 = e.at(2, px0, py);
            const std::int64_t s0 = -e.dy[0] * 256, s1 = -e.dy[1] * 256, s2 = -e.dy[2] * 256;
            std::uint32_t* row = &t_.at(0, static_cast<int>(j));
            for (std::int64_t i = e.i_lo; i <= e.i_hi; ++i, e0 += s0, e1 += s1, e2 += s2) {
                if ((e0 + e.bias[0]) < 0 || (e1 + e.bias[1]) < 0 || (e2 + e.bias[2]) < 0) continue;
                const float w0 = static_cast<float>(e0) * e.inv_area;
                const float w1 = static_cast<float>(e1) * e.inv_area;
                const float w2 = static_cast<float>(e2) * e.inv_area;
                const float shade = shade_at(w0, w1, w2, n0, n1, n2);
                const Src src = pack(static_cast<std::uint32_t>(face.r * shade + 0.5f),
                                     static_cast<std::uint32_t>(face.g * shade + 0.5f),
                                     static_cast<std::uint32_t>(face.b * shade + 0.5f));
                blend(row[i], src, face.a8);
            }
        }
    }

  private:
    struct Face {
        float r, g, b;
        std::uint32_t a8;
    };

    // A triangle on 1/256 px fixed point, its corners turned so that its
    // area is positive, and the pixels whose centres may lie in it.
    struct Edges {
        std::uint32_t v[3];      // vertex indices, in that order
        std::int64_t X[3], Y[3]; // corners
        std::int64_t area;
        // Edge k runs from corner k+1 to k+2, so its function is zero on that
        // edge and `area` at corner k: the barycentric weight of corner k.
        std::int64_t dx[3], dy[3], bias[3];
        std::int64_t i_lo, i_hi, j_lo, j_hi;
        float inv_area;

        std::int64_t at(int k, std::int64_t px, std::int64_t py) const {
            const int a = (k + 1) % 3;
            return dx[k] * (py - Y[a]) - dy[k] * (px - X[a]);
        }
    };

    // The corners of triangle `tri` in fixed point, counter-clockwise; false
    // when it names missing vertices, lies far off the picture or has no area.
    bool corners(std::size_t tri, Edges& e) const {
        for (int k = 0; k < 3; ++k) {
            e.v[k] = soup_.triangles[3 * tri + static_cast<std::size_t>(k)];
            if (e.v[k] >= vertices_) return false;
        }
        for (int k = 0; k < 3; ++k) {
            const float x = soup_.xy[2 * e.v[k]];
            const float y = soup_.xy[2 * e.v[k] + 1];
            // Beyond a million pixels it cannot be on the picture; also stops NaN.
            if (!(std::abs(x) < 1e6f && std::abs(y) < 1e6f)) return false;
            e.X[k] = std::llround(static_cast<double>(x) * 256.0);
            e.Y[k] = std::llround(static_cast<double>(y) * 256.0);
        }
        e.area = (e.X[1] - e.X[0]) * (e.Y[2] - e.Y[0]) - (e.Y[1] - e.Y[0]) * (e.X[2] - e.X[0]);
        if (e.area == 0) return false;
        if (e.area < 0) {
            std::swap(e.X[1], e.X[2]);
            std::swap(e.Y[1], e.Y[2]);
            std::swap(e.v[1], e.v[2]);
            e.area = -e.area;
        }
        e.inv_area = static_cast<float>(1.0 / static_cast<double>(e.area));
        return true;
    }

    // The pixel box and the edge functions; false when no pixel centre is
    // in the box.
    bool edges(Edges& e) const {
        const std::int64_t min_x = std::min({e.X[0], e.X[1], e.X[2]});
        const std::int64_t max_x = std::max({e.X[0], e.X[1], e.X[2]});
        const std::int64_t min_y = std::min({e.Y[0], e.Y[1], e.Y[2]});
        const std::int64_t max_y = std::max({e.Y[0], e.Y[1], e.Y[2]});
        // Pixels whose centre (i * 256 + 128) lies in the box.
        e.i_lo = std::max<std::int64_t>(0, -((128 - min_x) >> 8));
        e.i_hi = std::min<std::int64_t>(t_.w - 1, (max_x - 128) >> 8);
        e.j_lo = std::max<std::int64_t>(0, -((128 - min_y) >> 8));
        e.j_hi = std::min<std::int64_t>(t_.h - 1, (max_y - 128) >> 8);
        if (e.i_lo > e.i_hi || e.j_lo > e.j_hi) return false;
        for (int k = 0; k < 3; ++k) {
            const int a = (k + 1) % 3, b = (k + 2) % 3;
            e.dx[k] = e.X[b] - e.X[a];
            e.dy[k] = e.Y[b] - e.Y[a];
            // A pixel centre exactly on an edge belongs to one side only.
            const bool owns = e.dy[k] > 0 || (e.dy[k] == 0 && e.dx[k] > 0);
            e.bias[k] = owns ? 0 : -1;
        }
        return true;
    }

    // Brightness at the point with barycentric weights w0..w2, from the
    // normals interpolated there.
    float shade_at(float w0, float w1, float w2, const float* n0, const float* n1,
                   const float* n2) const {
        const float nx = w0 * n0[0] + w1 * n1[0] + w2 * n2[0];
        const float ny = w0 * n0[1] + w1 * n1[1] + w2 * n2[1];
        const float nz = w0 * n0[2] + w1 * n1[2] + w2 * n2[2];
        const float len2 = nx * nx + ny * ny + nz * nz;
        float shade = ambient_;
        if (len2 > 1e-30f)
            shade += diffuse_ * std::abs(nx * light_[0] + ny * light_[1] + nz * light_[2]) /
                     std::sqrt(len2);
        return std::min(shade, 1.0f);
    }

    Target t_;
    const TriangleSoup& soup_;
    std::size_t vertices_;
    bool normals_;
    std::vector<Face> faces_;
    std::array<float, 3> light_{0.0f, 0.0f, 1.0f};
    float ambient_;
    float diffuse_;
};

// The projection of a DotCloud as the loops use it.
DotProjection projection_of(const DotCloud& c) {
    return {c.x_row, c.y_row, c.w_row, c.lo, c.hi};
}

// The sets that draw anything, with their painters.
struct ActiveSets {
    std::vector<DotSpan> spans;
    std::vector<DotPainter> painters;

    ActiveSets(const DotCloud& dots, const Target& t) {
        // The sort counts in 32 bits. Four thousand million dots would take
        // 48 GB of points, so a cloud that large is cut short rather than
        // paying for wider counts on every frame.
        std::size_t room = std::numeric_limits<std::uint32_t>::max();
        for (const DotSet& s : dots.sets) {
            DotPainter p(t, s.style);
            if (s.xyz == nullptr || s.count == 0 || !p.visible() || room == 0) continue;
            spans.push_back({s.xyz, std::min(s.count, room)});
            room -= spans.back().count;
            painters.push_back(p);
        }
    }
    std::size_t size() const { return spans.size(); }
};

template <DotPainter::Kind K>
void draw_run(const DotPainter& paint, const float* xy, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        paint.draw<K>(xy[2 * i], xy[2 * i + 1]);
}

void draw_run(const DotPainter& paint, const float* xy, std::size_t n) {
    using Kind = DotPainter::Kind;
    switch (paint.kind()) {
    case Kind::Speck:
        draw_run<Kind::Speck>(paint, xy, n);
        break;
    case Kind::Square:
        draw_run<Kind::Square>(paint, xy, n);
        break;
    case Kind::Disc:
        draw_run<Kind::Disc>(paint, xy, n);
        break;
    }
}

// Triangle indices far to near; equal depths keep their order.
std::vector<std::uint32_t> sort_triangles(const TriangleSoup& soup) {
    const std::size_t n = soup.size();
    std::vector<std::pair<double, std::uint32_t>> keyed(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double d = soup.depth[i];
        keyed[i] = {std::isnan(d) ? 0.0 : d, static_cast<std::uint32_t>(i)};
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return a.first > b.first || (a.first == b.first && a.second < b.second);
    });
    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = keyed[i].second;
    return order;
}

template <DotPainter::Kind K>
void draw_as_given(const DotPainter& paint, const DotSpan& span, const DotProjection& proj) {
    const float* p = span.xyz;
    for (std::size_t i = 0; i < span.count; ++i, p += 3) {
        if (!proj.inside(p)) continue;
        const float d = proj.depth(p);
        float x, y;
        proj.place(p, d, x, y);
        paint.draw<K>(x, y);
    }
}

// Dots of one colour alone need no sorting: blending a colour over itself
// gives the same result in any order (up to rounding), and the sort would be
// a good part of the time of a million-dot frame.
void draw_one_set(const ActiveSets& active, const DotProjection& proj) {
    const DotPainter& paint = active.painters[0];
    using Kind = DotPainter::Kind;
    switch (paint.kind()) {
    case Kind::Speck:
        draw_as_given<Kind::Speck>(paint, active.spans[0], proj);
        break;
    case Kind::Square:
        draw_as_given<Kind::Square>(paint, active.spans[0], proj);
        break;
    case Kind::Disc:
        draw_as_given<Kind::Disc>(paint, active.spans[0], proj);
        break;
    }
}

// Sorted dots run by run, each run with its set's painter.
void draw_runs(const SortedDots& sorted, const ActiveSets& active) {
    const float* xy = sorted.xy.get();
    for (std::size_t k = 0; k < sorted.end.size(); ++k) {
        const std::size_t from = sorted.begin_of(k);
        draw_run(active.painters[k % sorted.sets], xy + 2 * from, sorted.end[k] - from);
    }
}

// Sorted dots and triangles merged far to near; where a dot and a triangle
// are equally far the dot goes first.
void draw_merged(const SortedDots& sorted, const ActiveSets& active, const TriangleSoup& triangles,
                 const TrianglePainter& paint_triangle) {
    const std::vector<std::uint32_t> order = sort_triangles(triangles);
    core::clear_upper_vector_state();
    const float* xy = sorted.xy.get();
    const std::size_t nd = sorted.size();
    std::size_t i = 0, run = 0;
    auto draw_dot = [&]() {
        while (sorted.end[run] <= i)
            ++run;
        active.painters[run % sorted.sets](xy[2 * i], xy[2 * i + 1]);
        ++i;
    };
    for (std::uint32_t tri : order) {
        const double d = triangles.depth[tri];
        while (i < nd && sorted.depth[i] >= d)
            draw_dot();
        paint_triangle(tri);
    }
    while (i < nd)
        draw_dot();
}

} // namespace

void rasterize(QImage& target, const DotCloud& dots, const TriangleSoup& triangles,
               const Lighting& light, core::Threads threads) {
    if (target.isNull() || target.format() != QImage::Format_ARGB32_Premultiplied) return;
    const Target t{reinterpret_cast<std::uint32_t*>(target.bits()), target.bytesPerLine() / 4,
                   target.width(), target.height()};
    const ActiveSets active(dots, t);
    const DotProjection proj = projection_of(dots);
    const bool have_triangles = triangles.size() > 0 && !triangles.styles.empty();
    if (active.size() == 0 && !have_triangles) return;
    core::clear_upper_vector_state();
    if (active.size() == 1 && !have_triangles) {
        draw_one_set(active, proj);
        return;
    }
    const SortedDots sorted =
        sort_dots(active.spans, proj, dots.depth_near, dots.depth_far, have_triangles, threads);
    core::clear_upper_vector_state();
    if (have_triangles)
        draw_merged(sorted, active, triangles, TrianglePainter(t, triangles, light));
    else
        draw_runs(sorted, active);
}

} // namespace plot
