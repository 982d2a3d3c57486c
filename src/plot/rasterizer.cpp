#include "plot/rasterizer.h"

#include "core/vector_state.h"
#include "plot/depth_sort.h"
#include "plot/projection.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <type_traits>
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

// Source-over of a premultiplied pixel s onto d, rounded as QPainter rounds
// it, so a line that nothing covers looks as if painted straight on.
inline std::uint32_t byte_mul(std::uint32_t x, std::uint32_t a) {
    std::uint32_t t = (x & 0x00ff00ffu) * a;
    t = ((t + ((t >> 8) & 0x00ff00ffu) + 0x00800080u) >> 8) & 0x00ff00ffu;
    x = ((x >> 8) & 0x00ff00ffu) * a;
    x = (x + ((x >> 8) & 0x00ff00ffu) + 0x00800080u) & 0xff00ff00u;
    return x | t;
}

inline void blend_premultiplied(std::uint32_t& d, std::uint32_t s) {
    d = s + byte_mul(d, 255u - (s >> 24));
}

// What a dot does to a pixel it covers: blends its colour in with weight
// a8/256.
struct BlendInto {
    Src src;
    void operator()(std::uint32_t& d, std::uint32_t a8) const { blend(d, src, a8); }
};

// The picture, and the band of rows [y_lo, y_hi) a painter may write: two
// threads draw the same marks in the same order, each into its own band, so
// every pixel sees exactly the blends it would on one thread.
struct Target {
    std::uint32_t* bits;
    std::ptrdiff_t stride; // in pixels
    int w;
    int h;
    int y_lo = 0;
    int y_hi = 0;

    Target band(int lo, int hi) const {
        Target b = *this;
        b.y_lo = lo, b.y_hi = hi;
        return b;
    }
    bool row_in(int y) const { return y >= y_lo && y < y_hi; }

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
        const float gain = std::max(1.0f, style.stands_for);
        float r = std::max(0.0f, style.radius_px);
        weight_ = static_cast<float>(c.alphaF()) * 256.0f;
        // A speck stays a speck however many it stands for: its alpha grows.
        speck_ = std::numbers::pi_v<float> * r * r < kSpeckArea;
        if (!speck_) r *= std::sqrt(gain);
        const float area = std::numbers::pi_v<float> * r * r;
        visible_ = weight_ > 0.0f && area > 0.0f && std::isfinite(area);
        small_ = area < 1.0f;
        side_ = std::sqrt(area);
        reach_ = small_ ? side_ : std::sqrt(r * r - 1.0f / 12.0f) + 0.5f;
        const float speck_area = speck_ ? area * gain : area;
        speck_a8_ = static_cast<std::uint32_t>(std::min(speck_area, 1.0f) * weight_ + 0.5f);
    }

    bool visible() const { return visible_; }
    // The colour as an opaque premultiplied pixel; its alpha is in the weights.
    std::uint32_t opaque_argb() const { return (src_.ag << 8) | src_.rb; }

    enum class Kind { Speck, Square, Disc };
    Kind kind() const { return speck_ ? Kind::Speck : small_ ? Kind::Square : Kind::Disc; }

    // For runs of dots of one style: the kind is chosen once, not per dot.
    template <Kind K> void draw(float x, float y) const { draw<K>(x, y, BlendInto{src_}); }

    // The same walk over the pixels the dot covers, handing each pixel and
    // its weight (a8 / 256) to `sink` instead of blending.
    template <Kind K, class Sink> void draw(float x, float y, const Sink& sink) const {
        if (!(x > -reach_ - 1.0f && y > -reach_ - 1.0f && x < static_cast<float>(t_.w) + reach_ &&
              y < static_cast<float>(t_.h) + reach_))
            return;
        if constexpr (K == Kind::Speck)
            speck(x, y, sink);
        else if constexpr (K == Kind::Square)
            square(x, y, sink);
        else
            disc(x, y, sink);
    }

    // Farthest a covered pixel's centre lies from the dot's centre, in pixels.
    float reach() const { return reach_; }

    // f(std::integral_constant<Kind, K>{}) for this painter's kind K: the
    // loops over many dots are instantiated per kind and choose once.
    template <class F> void with_kind(F&& f) const {
        switch (kind()) {
        case Kind::Speck:
            f(std::integral_constant<Kind, Kind::Speck>{});
            break;
        case Kind::Square:
            f(std::integral_constant<Kind, Kind::Square>{});
            break;
        case Kind::Disc:
            f(std::integral_constant<Kind, Kind::Disc>{});
            break;
        }
    }

    void operator()(float x, float y) const {
        with_kind([&](auto k) { draw<decltype(k)::value>(x, y); });
    }

  private:
    // floor() of a value known to be within int range; std::floor is a
    // library call on the baseline x86-64 instruction set.
    static int ifloor(float v) {
        const int i = static_cast<int>(v);
        return i - (v < static_cast<float>(i) ? 1 : 0);
    }

    template <class Sink> void put(int x, int y, float cov, const Sink& sink) const {
        const auto a8 = static_cast<std::uint32_t>(cov * weight_ + 0.5f);
        if (a8 != 0 && x >= 0 && x < t_.w && t_.row_in(y)) sink(t_.at(x, y), a8);
    }

    // The whole coverage into the pixel under the centre. Splitting it over
    // neighbours would cost four blends instead of one, and a dot a quarter
    // of a pixel in area shows only as part of a haze anyway.
    template <class Sink> void speck(float x, float y, const Sink& sink) const {
        const int ix = ifloor(x);
        const int iy = ifloor(y);
        if (ix >= 0 && ix < t_.w && t_.row_in(iy)) sink(t_.at(ix, iy), speck_a8_);
    }

    template <class Sink> void square(float x, float y, const Sink& sink) const {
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
            const bool row0 = t_.row_in(iy), row1 = t_.row_in(iy + 1);
            if (row0) {
                sink(p[0], static_cast<std::uint32_t>(wx0 * w0 + 0.5f));
                sink(p[1], static_cast<std::uint32_t>(wx1 * w0 + 0.5f));
            }
            p += t_.stride;
            if (row1) {
                sink(p[0], static_cast<std::uint32_t>(wx0 * w1 + 0.5f));
                sink(p[1], static_cast<std::uint32_t>(wx1 * w1 + 0.5f));
            }
            return;
        }
        put(ix, iy, wx0 * wy0, sink);
        if (wx1 > 0.0f) put(ix + 1, iy, wx1 * wy0, sink);
        if (wy1 > 0.0f) {
            put(ix, iy + 1, wx0 * wy1, sink);
            if (wx1 > 0.0f) put(ix + 1, iy + 1, wx1 * wy1, sink);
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

    template <class Sink> void disc(float x, float y, const Sink& sink) const {
        const int x_lo = std::max(0, floor_of(x - reach_));
        const int x_hi = std::min(t_.w - 1, floor_of(x + reach_));
        const int y_lo = std::max(t_.y_lo, floor_of(y - reach_));
        const int y_hi = std::min(t_.y_hi - 1, floor_of(y + reach_));
        for (int py = y_lo; py <= y_hi; ++py) {
            const float dy = static_cast<float>(py) + 0.5f - y;
            std::uint32_t* row = &t_.at(0, py);
            for (int px = x_lo; px <= x_hi; ++px) {
                const float dx = static_cast<float>(px) + 0.5f - x;
                const float cov = std::min(1.0f, reach_ - std::sqrt(dx * dx + dy * dy));
                if (cov <= 0.0f) continue;
                const auto a8 = static_cast<std::uint32_t>(cov * weight_ + 0.5f);
                if (a8 != 0) sink(row[px], a8);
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
        e.j_lo = std::max<std::int64_t>(t_.y_lo, -((128 - min_y) >> 8));
        e.j_hi = std::min<std::int64_t>(t_.y_hi - 1, (max_y - 128) >> 8);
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

// The overlay pixels that land on the target and show, far to near; equally
// far ones keep the order they were given in.
class Overlays {
  public:
    Overlays(std::span<const OverlayPixel> pixels, const Target& t) : pixels_(pixels), t_(t) {
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const OverlayPixel& o = pixels[i];
            if (o.argb >> 24 == 0 || std::isnan(o.depth)) continue;
            if (o.x < 0 || o.y < 0 || o.x >= t.w || o.y >= t.h) continue;
            order_.push_back(static_cast<std::uint32_t>(i));
        }
        std::stable_sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) {
            return pixels[a].depth > pixels[b].depth;
        });
    }

    std::size_t size() const { return order_.size(); }
    bool empty() const { return order_.empty(); }
    const OverlayPixel& operator[](std::size_t k) const { return pixels_[order_[k]]; }
    double depth(std::size_t k) const { return (*this)[k].depth; }
    std::uint32_t& pixel(std::size_t k) const { return t_.at((*this)[k].x, (*this)[k].y); }
    // Blends overlay pixel k in, if it lies in the band of `band`.
    void draw(std::size_t k, const Target& band) const {
        if (band.row_in((*this)[k].y)) blend_premultiplied(pixel(k), (*this)[k].argb);
    }

  private:
    std::span<const OverlayPixel> pixels_;
    Target t_;
    std::vector<std::uint32_t> order_;
};

// Puts the overlays into a picture whose dots, all of one style, were drawn
// as given rather than by depth. Only the places the overlays cover are
// redone: at each, the dots that cover it fall into groups between the
// overlay pixels there (behind the farthest, between two, in front of the
// nearest), found by one more pass over the dots. One colour blended over
// itself gives the same result in any order, so each group is its colour at
// the group's combined opacity; the groups and the overlay pixels are then
// blended far to near over what the place held before the dots.
class OneStyleOverlays {
  public:
    // Call before the dots are drawn: keeps what the places hold.
    OneStyleOverlays(const Overlays& ov, const Target& t) : ov_(ov), t_(t) {
        for (std::size_t k = 0; k < ov.size(); ++k)
            places_.push_back(index_of(ov[k].x, ov[k].y));
        std::sort(places_.begin(), places_.end());
        places_.erase(std::unique(places_.begin(), places_.end()), places_.end());
        // Each place's overlay pixels, far to near (the order of `ov`).
        first_.assign(places_.size() + 1, 0);
        std::vector<std::uint32_t> place_of(ov.size());
        for (std::size_t k = 0; k < ov.size(); ++k) {
            place_of[k] = place(index_of(ov[k].x, ov[k].y));
            ++first_[place_of[k] + 1];
        }
        for (std::size_t p = 0; p < places_.size(); ++p)
            first_[p + 1] += first_[p];
        entries_.resize(ov.size());
        std::vector<std::uint32_t> next(first_.begin(), first_.end() - 1);
        for (std::size_t k = 0; k < ov.size(); ++k)
            entries_[next[place_of[k]]++] = static_cast<std::uint32_t>(k);
        // One group more than overlay pixels at each place.
        through_.assign(entries_.size() + places_.size(), 1.0f);
        marked_.assign((static_cast<std::size_t>(t.stride) * t.h + 63) / 64, 0);
        before_.reserve(places_.size());
        for (std::uint64_t i : places_) {
            marked_[i / 64] |= std::uint64_t{1} << (i % 64);
            before_.push_back(t.bits[i]);
            const int x = static_cast<int>(i % static_cast<std::uint64_t>(t.stride));
            const int y = static_cast<int>(i / static_cast<std::uint64_t>(t.stride));
            x_lo_ = std::min(x_lo_, x), x_hi_ = std::max(x_hi_, x);
            y_lo_ = std::min(y_lo_, y), y_hi_ = std::max(y_hi_, y);
        }
    }

    // Call after the dots are drawn as given, with the same painter.
    void draw(const DotPainter& paint, const DotSpan& span, const DotProjection& proj) {
        paint.with_kind([&](auto k) { collect<decltype(k)::value>(paint, span, proj); });
        compose(paint.opaque_argb());
    }

  private:
    std::uint64_t index_of(int x, int y) const {
        return static_cast<std::uint64_t>(y) * static_cast<std::uint64_t>(t_.stride) +
               static_cast<std::uint64_t>(x);
    }
    std::uint32_t place(std::uint64_t i) const {
        return static_cast<std::uint32_t>(std::lower_bound(places_.begin(), places_.end(), i) -
                                          places_.begin());
    }

    // How much of what lies behind shows through each group of dots.
    template <DotPainter::Kind K>
    void collect(const DotPainter& paint, const DotSpan& span, const DotProjection& proj) {
        const float reach = paint.reach() + 1.0f;
        const float x_lo = static_cast<float>(x_lo_) - reach,
                    x_hi = static_cast<float>(x_hi_) + reach;
        const float y_lo = static_cast<float>(y_lo_) - reach,
                    y_hi = static_cast<float>(y_hi_) + reach;
        span.for_each(0, 1, [&](const float* p, std::uint32_t) {
            if (!proj.inside(p)) return;
            const float d = proj.depth(p);
            float x, y;
            proj.place(p, d, x, y);
            if (!(x >= x_lo && x <= x_hi && y >= y_lo && y <= y_hi)) return;
            paint.draw<K>(x, y, [&](std::uint32_t& pixel, std::uint32_t a8) {
                const auto at = static_cast<std::uint64_t>(&pixel - t_.bits);
                if (!(marked_[at / 64] >> (at % 64) & 1u)) return;
                const std::uint32_t pl = place(at);
                // The dot goes after every overlay pixel farther than it.
                std::uint32_t e = first_[pl];
                while (e < first_[pl + 1] && ov_.depth(entries_[e]) > d)
                    ++e;
                through_[e + pl] *= static_cast<float>(256u - a8) * (1.0f / 256.0f);
            });
        });
    }

    void compose(std::uint32_t colour) {
        for (std::size_t pl = 0; pl < places_.size(); ++pl) {
            std::uint32_t v = before_[pl];
            for (std::uint32_t e = first_[pl];; ++e) {
                v = mix(colour, v, through_[e + pl]);
                if (e == first_[pl + 1]) break;
                blend_premultiplied(v, ov_[entries_[e]].argb);
            }
            t_.bits[places_[pl]] = v;
        }
    }

    // colour * (1 - f) + v * f, channel by channel, rounded.
    static std::uint32_t mix(std::uint32_t colour, std::uint32_t v, float f) {
        if (f == 1.0f) return v;
        std::uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const float c = static_cast<float>((colour >> shift) & 0xffu);
            const float w = static_cast<float>((v >> shift) & 0xffu);
            const float m = std::clamp(c + (w - c) * f + 0.5f, 0.0f, 255.0f);
            out |= static_cast<std::uint32_t>(m) << shift;
        }
        return out;
    }

    const Overlays& ov_;
    Target t_;
    std::vector<std::uint64_t> places_; // pixel indices, ascending
    std::vector<std::uint32_t> first_; // place p's overlay pixels: entries_[first_[p], first_[p+1])
    std::vector<std::uint32_t> entries_; // indices into ov_
    std::vector<float> through_;         // group g of place p at first_[p] + p + g
    std::vector<std::uint64_t> marked_;  // one bit per pixel: a place?
    std::vector<std::uint32_t> before_;
    int x_lo_ = std::numeric_limits<int>::max(), x_hi_ = std::numeric_limits<int>::min();
    int y_lo_ = std::numeric_limits<int>::max(), y_hi_ = std::numeric_limits<int>::min();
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
            if (s.count == 0 || !p.visible() || room == 0) continue;
            if (s.values) {
                // A grid's dots cannot be cut short; n^3 < 2^32 keeps its
                // indices in 32 bits.
                const std::size_t n = s.n;
                if (n < 2 || n > 1625 || !s.coordinate || s.count > room) continue;
                spans.push_back(
                    DotSpan::grid(s.values, n, s.coordinate, s.level, s.negative, s.count));
            } else {
                if (s.xyz == nullptr) continue;
                spans.push_back({s.xyz, std::min(s.count, room)});
            }
            spans.back().stride = std::max<std::size_t>(1, s.stride);
            room -= spans.back().count;
            painters.push_back(p);
        }
    }
    std::size_t size() const { return spans.size(); }
};

// Sorted dots of one set at their pixels.
template <DotPainter::Kind K>
void draw_run(const DotPainter& paint, const float* xy, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        paint.draw<K>(xy[2 * i], xy[2 * i + 1]);
}

void draw_run(const DotPainter& paint, const float* xy, std::size_t n) {
    paint.with_kind([&](auto k) { draw_run<decltype(k)::value>(paint, xy, n); });
}

// Sorted dots of one set by index, projected again as they are drawn.
template <DotPainter::Kind K>
void draw_run(const DotPainter& paint, const DotSpan& span, const DotProjection& proj,
              const std::uint32_t* index, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        float p[3];
        span.point(index[i], p);
        const float d = proj.depth(p);
        float x, y;
        proj.place(p, d, x, y);
        paint.draw<K>(x, y);
    }
}

void draw_run(const DotPainter& paint, const DotSpan& span, const DotProjection& proj,
              const std::uint32_t* index, std::size_t n) {
    paint.with_kind([&](auto k) { draw_run<decltype(k)::value>(paint, span, proj, index, n); });
}

// Triangle indices far to near; equal depths keep their order. A stable
// radix sort on the bits of the depths: mapped as below, the bits of doubles
// order as their values, so this is exactly the order of comparing depths
// (not-a-number and -0 counting as 0) with ties by index, in a handful of
// passes instead of n log n comparisons. Digits that all triangles share,
// such as the exponent of depths in a narrow range, cost no pass.
std::vector<std::uint32_t> sort_triangles(const TriangleSoup& soup) {
    const std::size_t n = soup.size();
    struct Item {
        std::uint64_t key; // ascending key = descending depth
        std::uint32_t index;
    };
    constexpr int kBits = 11;
    constexpr int kPasses = (64 + kBits - 1) / kBits;
    constexpr std::size_t kBuckets = std::size_t{1} << kBits;
    std::vector<Item> a(n), b(n);
    std::vector<std::array<std::uint32_t, kBuckets>> count(kPasses);
    for (auto& c : count)
        c.fill(0);
    for (std::size_t i = 0; i < n; ++i) {
        double d = soup.depth[i];
        if (std::isnan(d) || d == 0.0) d = 0.0;
        const auto bits = std::bit_cast<std::uint64_t>(d);
        const std::uint64_t rising = (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
        a[i] = {~rising, static_cast<std::uint32_t>(i)};
        for (int p = 0; p < kPasses; ++p)
            ++count[p][(a[i].key >> (p * kBits)) & (kBuckets - 1)];
    }
    for (int p = 0; p < kPasses; ++p) {
        auto& c = count[p];
        if (std::find(c.begin(), c.end(), static_cast<std::uint32_t>(n)) != c.end()) continue;
        std::uint32_t running = 0;
        for (auto& slot : c) {
            const std::uint32_t here = slot;
            slot = running;
            running += here;
        }
        for (const Item& item : a)
            b[c[(item.key >> (p * kBits)) & (kBuckets - 1)]++] = item;
        a.swap(b);
    }
    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = a[i].index;
    return order;
}

template <DotPainter::Kind K>
void draw_as_given(const DotPainter& paint, const DotSpan& span, const DotProjection& proj) {
    span.for_each(0, 1, [&](const float* p, std::uint32_t) {
        if (!proj.inside(p)) return;
        const float d = proj.depth(p);
        float x, y;
        proj.place(p, d, x, y);
        paint.draw<K>(x, y);
    });
}

// Dots of one colour alone need no sorting: blending a colour over itself
// gives the same result in any order (up to rounding), and the sort would be
// a good part of the time of a million-dot frame.
void draw_one_set(const ActiveSets& active, const DotProjection& proj) {
    const DotPainter& paint = active.painters[0];
    paint.with_kind(
        [&](auto k) { draw_as_given<decltype(k)::value>(paint, active.spans[0], proj); });
}

// Sorted dots run by run, each run with its set's painter; an overlay pixel
// after the runs of its depth step and the farther ones.
void draw_runs(const SortedDots& sorted, const ActiveSets& active, const DotProjection& proj,
               const Overlays& ov, const Target& band) {
    const float* xy = sorted.xy.get();
    const std::uint32_t* index = sorted.index.get();
    std::size_t o = 0;
    for (std::size_t k = 0; k < sorted.end.size(); ++k) {
        const std::size_t step = k / sorted.sets;
        auto farther = [&](float d) { return sorted.steps.beyond(d) || sorted.steps(d) < step; };
        while (o < ov.size() && farther(static_cast<float>(ov.depth(o))))
            ov.draw(o++, band);
        const std::size_t from = sorted.begin_of(k);
        if (xy)
            draw_run(active.painters[k % sorted.sets], xy + 2 * from, sorted.end[k] - from);
        else
            draw_run(active.painters[k % sorted.sets], active.spans[k % sorted.sets], proj,
                     index + from, sorted.end[k] - from);
    }
    while (o < ov.size())
        ov.draw(o++, band);
}

// Sorted dots, triangles and overlay pixels merged far to near; where equally
// far, a dot goes first, then a triangle, then an overlay pixel.
void draw_merged(const SortedDots& sorted, const ActiveSets& active, const DotProjection& proj,
                 const TriangleSoup& triangles, const std::vector<std::uint32_t>& order,
                 const TrianglePainter& paint_triangle, const Overlays& ov, const Target& band) {
    const std::uint32_t* index = sorted.index.get();
    const std::size_t nd = sorted.size();
    std::size_t i = 0, run = 0;
    // The next dot, projected: its pixel and depth.
    float x = 0.0f, y = 0.0f, depth = 0.0f;
    auto project_next = [&]() {
        if (i >= nd) return;
        while (sorted.end[run] <= i)
            ++run;
        if (!index) {
            x = sorted.xy[2 * i], y = sorted.xy[2 * i + 1], depth = sorted.depth[i];
            return;
        }
        float p[3];
        active.spans[run % sorted.sets].point(index[i], p);
        depth = proj.depth(p);
        proj.place(p, depth, x, y);
    };
    project_next();
    auto draw_dot = [&]() {
        active.painters[run % sorted.sets](x, y);
        ++i;
        project_next();
    };
    std::size_t o = 0;
    // The dots at least as far as `d` and the overlay pixels farther.
    auto draw_behind = [&](double d) {
        for (;;) {
            const bool dot = i < nd && depth >= d;
            const bool over = o < ov.size() && ov.depth(o) > d;
            if (dot && (!over || depth >= ov.depth(o)))
                draw_dot();
            else if (over)
                ov.draw(o++, band);
            else
                break;
        }
    };
    for (std::uint32_t tri : order) {
        draw_behind(triangles.depth[tri]);
        paint_triangle(tri);
    }
    draw_behind(-std::numeric_limits<double>::infinity());
}

} // namespace

void rasterize(QImage& target, const DotCloud& dots, const TriangleSoup& triangles,
               std::span<const OverlayPixel> overlays, const Lighting& light,
               core::Threads threads) {
    if (target.isNull() || target.format() != QImage::Format_ARGB32_Premultiplied) return;
    const Target t{reinterpret_cast<std::uint32_t*>(target.bits()),
                   target.bytesPerLine() / 4,
                   target.width(),
                   target.height(),
                   0,
                   target.height()};
    const ActiveSets active(dots, t);
    const DotProjection proj = projection_of(dots);
    const Overlays ov(overlays, t);
    const bool have_triangles = triangles.size() > 0 && !triangles.styles.empty();
    if (active.size() == 0 && !have_triangles) {
        for (std::size_t o = 0; o < ov.size(); ++o)
            ov.draw(o, t);
        return;
    }
    // The drawing is shared out by bands of rows (see Target): each thread
    // goes through all the marks in order and writes only its own rows.
    std::size_t work = 8 * triangles.size();
    for (const DotSpan& s : active.spans)
        work += s.count / s.stride;
    const bool large =
        static_cast<std::size_t>(t.w) * static_cast<std::size_t>(t.h) >= kParallelDrawPixels;
    const std::size_t parts =
        large ? core::parts_for(work, kParallelDrawMarks, threads) : std::size_t{1};
    auto in_bands = [&](const auto& draw) {
        core::parallel_parts(parts, [&](std::size_t p) {
            const auto [lo, hi] = core::part_range(static_cast<std::size_t>(t.h), parts, p);
            const Target band = t.band(static_cast<int>(lo), static_cast<int>(hi));
            core::clear_upper_vector_state();
            draw(band, ActiveSets(dots, band));
        });
    };
    core::clear_upper_vector_state();
    if (active.size() == 1 && !have_triangles) {
        std::optional<OneStyleOverlays> places;
        if (!ov.empty()) places.emplace(ov, t);
        in_bands([&](const Target&, const ActiveSets& a) { draw_one_set(a, proj); });
        if (places) places->draw(active.painters[0], active.spans[0], proj);
        return;
    }
    const SortedDots sorted =
        sort_dots(active.spans, proj, dots.depth_near, dots.depth_far, have_triangles, threads);
    core::clear_upper_vector_state();
    if (have_triangles) {
        const std::vector<std::uint32_t> order = sort_triangles(triangles);
        in_bands([&](const Target& band, const ActiveSets& a) {
            draw_merged(sorted, a, proj, triangles, order, TrianglePainter(band, triangles, light),
                        ov, band);
        });
    } else {
        in_bands(
            [&](const Target& band, const ActiveSets& a) { draw_runs(sorted, a, proj, ov, band); });
    }
}

void rasterize(QImage& target, const DotCloud& dots, const TriangleSoup& triangles,
               const Lighting& light, core::Threads threads) {
    rasterize(target, dots, triangles, {}, light, threads);
}

} // namespace plot
