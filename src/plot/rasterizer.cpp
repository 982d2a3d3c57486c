#include "plot/rasterizer.h"

#include "core/vector_state.h"
#include "plot/depth_sort.h"
#include "plot/projection.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <thread>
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

    // blend() into the 2 x 2 pixels p[0], p[1], p[stride], p[stride + 1]
    // with the weights w[0..3], in that order: the same arithmetic, the four
    // pixels at once where the processor has SSE2 (every x86-64 does). A
    // cloud spreads each of its million dots over four pixels.
    void square(std::uint32_t* p, std::ptrdiff_t stride, const std::uint16_t* w) const {
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i top = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        const __m128i bottom = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + stride));
        // Each channel in a 16-bit lane, B G R A of one pixel after another.
        const __m128i d_top = _mm_unpacklo_epi8(top, zero);
        const __m128i d_bottom = _mm_unpacklo_epi8(bottom, zero);
        const std::uint32_t argb = (src.ag << 8) | src.rb;
        const __m128i s =
            _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(argb)), zero); // two pixels' worth
        const __m128i pairs = _mm_unpacklo_epi16(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(w)),
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(w))); // w0 w0 w1 w1 w2 w2 w3 w3
        const __m128i a_top = _mm_unpacklo_epi32(pairs, pairs);    // w0 x4, w1 x4
        const __m128i a_bottom = _mm_unpackhi_epi32(pairs, pairs); // w2 x4, w3 x4
        const __m128i full = _mm_set1_epi16(256), half = _mm_set1_epi16(128);
        // s * a + d * (256 - a) + 128 stays below 2^16 in every lane.
        auto mix = [&](__m128i d, __m128i a) {
            const __m128i sum = _mm_add_epi16(
                _mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, _mm_sub_epi16(full, a))),
                half);
            return _mm_srli_epi16(sum, 8);
        };
        const __m128i out = _mm_packus_epi16(mix(d_top, a_top), mix(d_bottom, a_bottom));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), out);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + stride), _mm_unpackhi_epi64(out, out));
#else
        blend(p[0], src, w[0]);
        blend(p[1], src, w[1]);
        blend(p[stride], src, w[2]);
        blend(p[stride + 1], src, w[3]);
#endif
    }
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

// floor() of a value known to be within int range; std::floor is a library
// call on the baseline x86-64 instruction set, and a 400 dpi cloud asks for
// millions of them.
inline int ifloor(float v) {
    const int i = static_cast<int>(v);
    return i - (v < static_cast<float>(i) ? 1 : 0);
}

// What one dot leaves on the pixels around it, worked out once for each of
// kSteps x kSteps places of its centre within a pixel: the weights (a8, of
// 256) it gives a k x k block of pixels. A dot at (x, y) goes to the place
// nearest (x - shift, y - shift) on the 1/kSteps px lattice; the block
// starts at that place's pixel. Positions are thus kept to within 1/32 px, finer
// than any moire the pixel grid could beat with, and the weights of every
// place add up to the same whole number: a dot deposits the same amount
// wherever it falls.
struct DotFootprint {
    static constexpr int kSteps = 16;
    static_assert(kSteps == 16, "at() divides by shifting");
    int k = 2;
    int kk = 4; // k * k
    float shift = 0.5f;
    std::vector<std::uint16_t> a8; // [place y][place x][row][column]

    // Whole pixels added before rounding, so that every dot drawn (its
    // centre less than k pixels before the picture) rounds from a positive
    // number, which a conversion to int rounds down.
    int margin = 3;
    float bias = 48.0f - 8.0f + 0.5f; // kSteps * (margin - shift) + 0.5

    void set_shift(float s) {
        shift = s;
        margin = k + static_cast<int>(std::ceil(s)) + 1;
        bias = static_cast<float>(kSteps) * (static_cast<float>(margin) - s) + 0.5f;
    }

    // The block of the place nearest (x - shift, y - shift), and its first
    // pixel. The dot's centre lies less than k pixels before the picture.
    const std::uint16_t* at(float x, float y, int& ix, int& iy) const {
        const int qx = static_cast<int>(x * static_cast<float>(kSteps) + bias);
        const int qy = static_cast<int>(y * static_cast<float>(kSteps) + bias);
        ix = (qx >> 4) - margin, iy = (qy >> 4) - margin; // kSteps = 16
        const auto place =
            static_cast<std::size_t>((qy & (kSteps - 1)) * kSteps + (qx & (kSteps - 1)));
        return &a8[place * static_cast<std::size_t>(kk)];
    }
};
// Whole weights for the real ones in `w` that add up to `total`: each rounded
// down, and the ones short of the total go to the largest remainders.
void share_out(const std::vector<double>& w, std::uint32_t total, std::uint16_t* out) {
    std::vector<std::pair<double, std::size_t>> rest;
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        const double f = std::floor(w[i]);
        out[i] = static_cast<std::uint16_t>(std::min(f, 256.0));
        sum += out[i];
        rest.push_back({w[i] - f, i});
    }
    std::stable_sort(rest.begin(), rest.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t j = 0; sum < total && j < rest.size(); ++j) {
        if (out[rest[j].second] >= 256) continue;
        ++out[rest[j].second];
        ++sum;
    }
}

// A dot smaller than a pixel: its `total` weight spread over the 2 x 2
// pixels that a one-pixel square at its centre overlaps, by the area of
// each (bilinearly). A dot snapped to the pixel under it would beat with the
// pixel grid: a grid of dots seen at an angle shows bands (moire).
DotFootprint splat_footprint(double total) {
    constexpr int S = DotFootprint::kSteps;
    DotFootprint f;
    f.k = 2;
    f.kk = 4;
    f.set_shift(0.5f);
    f.a8.resize(static_cast<std::size_t>(S * S * 4));
    const auto whole = static_cast<std::uint32_t>(std::lround(total));
    std::vector<double> w(4);
    for (int qy = 0; qy < S; ++qy) {
        for (int qx = 0; qx < S; ++qx) {
            const double fx = static_cast<double>(qx) / S, fy = static_cast<double>(qy) / S;
            w = {total * (1 - fx) * (1 - fy), total * fx * (1 - fy), total * (1 - fx) * fy,
                 total * fx * fy};
            share_out(w, whole, &f.a8[static_cast<std::size_t>((qy * S + qx) * 4)]);
        }
    }
    return f;
}

// Area of the part of the disc of radius r about the origin with u <= x and
// v <= y.
double disc_below_left(double r, double x, double y) {
    // Area of the disc left of u, less the half below v = 0.
    auto H = [r](double u) {
        return 0.5 * (u * std::sqrt(std::max(0.0, r * r - u * u)) + r * r * std::asin(u / r));
    };
    const double xc = std::clamp(x, -r, r);
    if (y <= -r) return 0.0;
    if (y >= r) return 2.0 * (H(xc) - H(-r));
    // Where |u| < s the line v = y crosses the disc; beyond, the column is
    // wholly below it (y > 0) or wholly above it.
    const double s = std::sqrt(r * r - y * y);
    const double xm = std::clamp(xc, -s, s);
    double a = H(xm) - H(-s) + y * (xm + s);
    if (y > 0.0) a += 2.0 * (H(std::min(xc, -s)) - H(-r)) + 2.0 * (H(std::max(xc, s)) - H(s));
    return a;
}

// A disc of radius r: each pixel weighed by the exact area of the disc
// that it holds.
DotFootprint disc_footprint(double r, double weight) {
    constexpr int S = DotFootprint::kSteps;
    const int reach = static_cast<int>(std::ceil(r));
    DotFootprint f;
    f.k = 2 * reach + 1;
    f.kk = f.k * f.k;
    f.set_shift(static_cast<float>(reach));
    const auto kk = static_cast<std::size_t>(f.k * f.k);
    f.a8.resize(static_cast<std::size_t>(S * S) * kk);
    const auto whole = static_cast<std::uint32_t>(std::lround(std::numbers::pi * r * r * weight));
    std::vector<double> corner(static_cast<std::size_t>((f.k + 1) * (f.k + 1)));
    std::vector<double> w(kk);
    for (int qy = 0; qy < S; ++qy) {
        for (int qx = 0; qx < S; ++qx) {
            // The centre within the block.
            const double cx = reach + static_cast<double>(qx) / S;
            const double cy = reach + static_cast<double>(qy) / S;
            for (int j = 0; j <= f.k; ++j)
                for (int i = 0; i <= f.k; ++i)
                    corner[static_cast<std::size_t>(j * (f.k + 1) + i)] =
                        disc_below_left(r, i - cx, j - cy);
            for (int j = 0; j < f.k; ++j) {
                for (int i = 0; i < f.k; ++i) {
                    auto c = [&](int a, int b) {
                        return corner[static_cast<std::size_t>(b * (f.k + 1) + a)];
                    };
                    const double area = c(i + 1, j + 1) - c(i, j + 1) - c(i + 1, j) + c(i, j);
                    w[static_cast<std::size_t>(j * f.k + i)] = std::max(0.0, area) * weight;
                }
            }
            share_out(w, whole, &f.a8[static_cast<std::size_t>(qy * S + qx) * kk]);
        }
    }
    return f;
}

// Draws one style of dot. Every dot deposits its area as alpha, wherever it
// falls, so a million faint dots add up to a haze of the right density and a
// regular grid of them seen at an angle shows no bands: a dot smaller than a
// pixel is spread over the 2 x 2 pixels around it (see splat_footprint);
// a larger one is a disc, each pixel covered by the share of its area that
// lies in it (disc_footprint). Both are tabulated per style. Discs too large
// for a table (radius above kLargeRadius, far beyond any screen's dot) are
// anti-aliased with a coverage ramp of one pixel at their rim, whose sum
// differs from the area by a few parts in a thousand at that size.
class DotPainter {
  public:
    // Below this area (px^2) a dot stays a speck in a thinned cloud.
    static constexpr float kSpeckArea = 0.25f;
    static constexpr float kLargeRadius = 8.0f;

    DotPainter(const Target& t, const DotStyle& style) : radius_px_(style.radius_px) {
        set_target(t);
        const QColor c = style.color.toRgb();
        src_ = pack(static_cast<std::uint32_t>(c.red()), static_cast<std::uint32_t>(c.green()),
                    static_cast<std::uint32_t>(c.blue()));
        stands_for_ = style.stands_for;
        const float gain = std::max(1.0f, style.stands_for);
        float r = std::max(0.0f, style.radius_px);
        weight_ = static_cast<float>(c.alphaF()) * 256.0f;
        // A speck stays a speck however many it stands for: its alpha grows.
        const bool speck = std::numbers::pi_v<float> * r * r < kSpeckArea;
        if (!speck) r *= std::sqrt(gain);
        const float area = std::numbers::pi_v<float> * r * r;
        visible_ = weight_ > 0.0f && area > 0.0f && std::isfinite(area);
        if (!visible_) return;
        if (area < 1.0f) {
            kind_ = Kind::Splat;
            const float deposit = std::min(speck ? area * gain : area, 1.0f);
            footprint_ = std::make_shared<const DotFootprint>(
                splat_footprint(static_cast<double>(deposit) * weight_));
        } else if (r <= kLargeRadius) {
            kind_ = Kind::Disc;
            footprint_ = std::make_shared<const DotFootprint>(
                disc_footprint(r, static_cast<double>(weight_)));
        } else {
            kind_ = Kind::Large;
            // The ramp alone would add pi/12 px^2 to the area, which the
            // slightly smaller radius takes back.
            ramp_reach_ = std::sqrt(r * r - 1.0f / 12.0f) + 0.5f;
        }
        reach_ = footprint_ ? static_cast<float>(footprint_->k) : ramp_reach_ + 1.0f;
        set_band();
    }

    // Whether `style` differs from this painter's only in the red, green and
    // blue of its colour: then recoloured() paints it.
    bool same_shape(const DotStyle& style) const {
        return style.radius_px == radius_px_ && style.stands_for == stands_for_ &&
               static_cast<float>(style.color.toRgb().alphaF()) * 256.0f == weight_;
    }
    // This painter in the colour of `c` (of the same alpha): what the
    // constructor makes of a style that same_shape accepts, without working
    // its tables out again (they take longer than drawing a few thousand dots).
    DotPainter recoloured(const QColor& colour) const {
        DotPainter p = *this;
        const QColor c = colour.toRgb();
        p.src_ = pack(static_cast<std::uint32_t>(c.red()), static_cast<std::uint32_t>(c.green()),
                      static_cast<std::uint32_t>(c.blue()));
        return p;
    }

    // The same painter drawing into another band of the picture.
    DotPainter on(const Target& t) const {
        DotPainter p = *this;
        p.set_target(t);
        return p;
    }

    bool visible() const { return visible_; }
    // The colour as an opaque premultiplied pixel; its alpha is in the weights.
    std::uint32_t opaque_argb() const { return (src_.ag << 8) | src_.rb; }

    enum class Kind { Splat, Disc, Large };
    Kind kind() const { return kind_; }

    // For runs of dots of one style: the kind is chosen once, not per dot.
    template <Kind K> [[gnu::always_inline]] void draw(float x, float y) const {
        draw<K>(x, y, BlendInto{src_});
    }

    // The same walk over the pixels the dot covers, handing each pixel and
    // its weight (a8 / 256) to `sink` instead of blending.
    template <Kind K, class Sink>
    [[gnu::always_inline]] void draw(float x, float y, const Sink& sink) const {
        if (!(x > -reach_ && y > -reach_ && x < static_cast<float>(t_.w) + reach_ &&
              y < static_cast<float>(t_.h) + reach_))
            return;
        // Each band's thread goes through every dot; those far from its rows
        // leave at once instead of testing each pixel.
        if (!(y > band_lo_ && y < band_hi_)) return;
        if constexpr (K == Kind::Splat)
            splat(x, y, sink);
        else if constexpr (K == Kind::Disc)
            block(x, y, sink);
        else
            ramp(x, y, sink);
    }

    // No pixel whose centre lies farther than this from the dot's centre,
    // across or down, is touched.
    float reach() const { return reach_; }

    // f(std::integral_constant<Kind, K>{}) for this painter's kind K: the
    // loops over many dots are instantiated per kind and choose once.
    template <class F> void with_kind(F&& f) const {
        switch (kind()) {
        case Kind::Splat:
            f(std::integral_constant<Kind, Kind::Splat>{});
            break;
        case Kind::Disc:
            f(std::integral_constant<Kind, Kind::Disc>{});
            break;
        case Kind::Large:
            f(std::integral_constant<Kind, Kind::Large>{});
            break;
        }
    }

    void operator()(float x, float y) const {
        with_kind([&](auto k) { draw<decltype(k)::value>(x, y); });
    }

  private:
    void set_target(const Target& t) {
        t_ = t;
        inner_w_ = static_cast<unsigned>(std::max(0, t.w - 1));
        inner_h_ = static_cast<unsigned>(std::max(0, t.y_hi - t.y_lo - 1));
        set_band();
    }
    // A pixel of a dot lies within reach_ of its centre; a pixel more keeps
    // the rounding of the sums clear of the band's edge.
    void set_band() {
        band_lo_ = static_cast<float>(t_.y_lo) - reach_ - 1.0f;
        band_hi_ = static_cast<float>(t_.y_hi) + reach_ + 1.0f;
    }

    template <class Sink> void put(int x, int y, std::uint32_t a8, const Sink& sink) const {
        if (a8 != 0 && x >= 0 && x < t_.w && t_.row_in(y)) sink(t_.at(x, y), a8);
    }

    template <class Sink>
    [[gnu::always_inline]] void splat(float x, float y, const Sink& sink) const {
        int ix, iy;
        const std::uint16_t* w = footprint_->at(x, y, ix, iy);
        // Both columns and both rows inside, in one unsigned comparison each.
        if (static_cast<unsigned>(ix) < inner_w_ &&
            static_cast<unsigned>(iy - t_.y_lo) < inner_h_) {
            // All four pixels unconditionally: a zero weight leaves a pixel as
            // it was, and which of them a dot reaches is a coin toss the
            // branch predictor would lose.
            std::uint32_t* p = &t_.at(ix, iy);
            if constexpr (std::is_same_v<Sink, BlendInto>) {
                sink.square(p, t_.stride, w);
            } else {
                sink(p[0], w[0]);
                sink(p[1], w[1]);
                sink(p[t_.stride], w[2]);
                sink(p[t_.stride + 1], w[3]);
            }
            return;
        }
        put(ix, iy, w[0], sink);
        put(ix + 1, iy, w[1], sink);
        put(ix, iy + 1, w[2], sink);
        put(ix + 1, iy + 1, w[3], sink);
    }

    template <class Sink> void block(float x, float y, const Sink& sink) const {
        const DotFootprint& f = *footprint_;
        int ix, iy;
        const std::uint16_t* w = f.at(x, y, ix, iy);
        if (ix >= 0 && ix + f.k <= t_.w && iy >= t_.y_lo && iy + f.k <= t_.y_hi) {
            std::uint32_t* row = &t_.at(ix, iy);
            for (int j = 0; j < f.k; ++j, row += t_.stride, w += f.k)
                for (int i = 0; i < f.k; ++i)
                    if (w[i] != 0) sink(row[i], w[i]);
            return;
        }
        for (int j = 0; j < f.k; ++j, w += f.k)
            for (int i = 0; i < f.k; ++i)
                put(ix + i, iy + j, w[i], sink);
    }

    // floor() of a coordinate that lies within the picture or a little
    // outside it.
    static int floor_of(float v) { return ifloor(std::clamp(v, -1.0e6f, 1.0e6f)); }

    template <class Sink> void ramp(float x, float y, const Sink& sink) const {
        const float reach = ramp_reach_;
        const int x_lo = std::max(0, floor_of(x - reach));
        const int x_hi = std::min(t_.w - 1, floor_of(x + reach));
        const int y_lo = std::max(t_.y_lo, floor_of(y - reach));
        const int y_hi = std::min(t_.y_hi - 1, floor_of(y + reach));
        for (int py = y_lo; py <= y_hi; ++py) {
            const float dy = static_cast<float>(py) + 0.5f - y;
            std::uint32_t* row = &t_.at(0, py);
            for (int px = x_lo; px <= x_hi; ++px) {
                const float dx = static_cast<float>(px) + 0.5f - x;
                const float cov = std::min(1.0f, reach - std::sqrt(dx * dx + dy * dy));
                if (cov <= 0.0f) continue;
                const auto a8 = static_cast<std::uint32_t>(cov * weight_ + 0.5f);
                if (a8 != 0) sink(row[px], a8);
            }
        }
    }

    Target t_{};
    // Where a splat's first pixel may lie with all four in the band: x below
    // inner_w_, y - y_lo below inner_h_.
    unsigned inner_w_ = 0;
    unsigned inner_h_ = 0;
    Src src_{};
    std::shared_ptr<const DotFootprint> footprint_; // shared by the bands' painters
    float radius_px_ = 0.0f, stands_for_ = 1.0f;    // as the style gave them
    float weight_ = 0.0f;
    float ramp_reach_ = 0.0f;
    float reach_ = 0.0f;
    float band_lo_ = 0.0f, band_hi_ = 0.0f; // dots with y outside leave this band alone
    Kind kind_ = Kind::Splat;
    bool visible_ = false;
};

// A position in pixels on the 1/256 px fixed point of the triangles,
// rounded half away from zero as std::llround does (without its library
// call). |v| < 1e6.
inline std::int64_t fixed(float v) {
    const double f = static_cast<double>(v) * 256.0;
    return static_cast<std::int64_t>(f < 0.0 ? f - 0.5 : f + 0.5);
}

// An edge of the outline of a surface, on the fixed point, turned so that
// its function E(p) = dx (py - y0) - dy (px - x0) is positive on the
// surface's side.
struct RimEdge {
    std::int64_t x0, y0, dx, dy;
    float ramp;           // 1 / (256 (|dx| + |dy|)): E to coverage, see TrianglePainter::fill
    std::int64_t length2; // dx^2 + dy^2: the far end of the edge along it
    // Beyond the outline the pixels off a corner are shared out between the
    // two outline edges meeting there by the line halving the angle between
    // them: this edge takes p off its start where (p - start) . split[0] > 0
    // (or == 0 and first[0]), off its end likewise with split[1]. The edge
    // on the other side tests the same numbers negated, so no pixel is
    // taken twice or left out.
    double split[2][2];
    bool first[2];

    bool claims(std::int64_t px, std::int64_t py) const {
        const double s0 =
            static_cast<double>(px - x0) * split[0][0] + static_cast<double>(py - y0) * split[0][1];
        const double s1 = static_cast<double>(px - x0 - dx) * split[1][0] +
                          static_cast<double>(py - y0 - dy) * split[1][1];
        return (s0 > 0.0 || (s0 == 0.0 && first[0])) && (s1 > 0.0 || (s1 == 0.0 && first[1]));
    }
};

// The outline of the surfaces of a frame, for anti-aliasing their edges.
//
// An edge shared by exactly two triangles of one style (the same two vertex
// indices) whose third corners lie on opposite sides of it on the picture
// is inside the surface; every other edge is on its outline: the mesh's
// boundary, or a fold where the surface turns away from the eye (both
// triangles on one side: the silhouette of a lobe). Where a third corner
// lies on the edge the surface is taken to go on, so that no seam can open.
//
// Near a silhouette the surface is seen edge-on: the triangles along the
// fold are slivers, and the half pixel inside the outline is mostly covered
// by triangles farther from it on the mesh. So each outline edge is also
// handed on, through the inside edges, to the triangles of its surface that
// reach within a pixel inside it; they fade the pixels near it as the
// triangle on the outline does.
struct Outlines {
    // Per triangle, bit k: the edge opposite corner k (in the soup's order)
    // is on the outline; kHanded: outline edges were handed to it.
    static constexpr std::uint8_t kHanded = 8;
    std::vector<std::uint8_t> own;
    // Per vertex x and y on the fixed point (clamped to a million pixels),
    // for the drawing too.
    std::vector<std::int32_t> fixed_xy;
    // Per triangle, its first own outline edge in `edges`; the others follow
    // in the order of k.
    std::vector<std::uint32_t> own_first;
    // Per triangle t, the outline edges handed to it (not its own):
    // edges[rim[i]] for i in [first[t], first[t + 1]). Empty: none anywhere.
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> rim;
    std::vector<RimEdge> edges;
};

// Triangles one outline edge is handed to at most: the band it fades is a
// pixel wide, and a mesh fine enough to put more triangles there than this
// would be finer than the picture anyway.
inline constexpr std::size_t kRimReach = 64;

// How far from a fold, in steps from triangle to neighbouring triangle, the
// surface is searched for a wrinkle's going on past it.
inline constexpr int kWrinkleSteps = 3;

// Working space of outline_edges. A turning view asks for the outline every
// frame, and memory given back and asked for again costs a page fault a
// page, so each thread keeps its own from one frame to the next (in
// proportion to the largest surface drawn on it).
struct OutlineScratch {
    // The matching of the edges depends only on the vertex indices and
    // styles, which stay the same while a view turns: it is kept with a copy
    // of what it was made for and made again only when that changes.
    std::vector<std::uint32_t> triangles;
    std::vector<std::uint16_t> styles;
    std::size_t vertices = 0;
    std::vector<std::uint32_t> mate; // per half-edge: its other half, or none
    struct Pair {
        std::uint32_t h, m; // the halves, h < m
        std::int32_t way;   // 1: both run from the same vertex to the same vertex; -1: not
    };
    std::vector<Pair> pairs;
    std::vector<std::uint8_t> boundary; // per triangle: bit k, its edge k has no other half
    std::vector<std::int8_t> facing;    // per triangle: the sign of its area on the picture
    std::vector<std::uint32_t> folds;   // pairs whose triangles lie on one side

    std::vector<std::uint32_t> first; // per vertex: its half-edges in `slot`
    std::vector<std::uint32_t> slot;  // half-edges by lower vertex
    std::vector<std::uint64_t> keys;  // one vertex's half-edges by higher vertex
    std::vector<std::uint32_t> seen;  // per triangle: the last search that visited it
    std::vector<std::pair<std::uint32_t, int>> ring;
    std::vector<std::uint32_t> queue;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> handed; // (triangle, edge)
};

// The other half of each edge two triangles of one style share (the same
// two vertex indices, and no third triangle), or kNone; by a counting sort on
// the edges' lower vertex index, so the work grows with the triangles and
// not with their product.
void match_edges(const TriangleSoup& soup, OutlineScratch& scratch) {
    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    const std::size_t n = soup.size();
    const std::size_t nv = soup.xy.size() / 2;
    auto valid = [&](std::size_t t) {
        const std::uint32_t* v = &soup.triangles[3 * t];
        return v[0] < nv && v[1] < nv && v[2] < nv;
    };
    auto style_of = [&](std::size_t t) -> std::uint16_t {
        return t < soup.style.size() ? soup.style[t] : 0;
    };
    auto ends = [&](std::uint32_t h) {
        const std::uint32_t* v = &soup.triangles[h - h % 3];
        const std::uint32_t k = h % 3;
        return std::pair{v[(k + 1) % 3], v[(k + 2) % 3]};
    };
    std::vector<std::uint32_t>& first = scratch.first;
    first.assign(nv + 1, 0);
    for (std::size_t t = 0; t < n; ++t) {
        if (!valid(t)) continue;
        for (std::uint32_t k = 0; k < 3; ++k) {
            const auto [a, b] = ends(static_cast<std::uint32_t>(3 * t + k));
            ++first[std::min(a, b) + 1];
        }
    }
    for (std::size_t v = 0; v < nv; ++v)
        first[v + 1] += first[v];
    std::vector<std::uint32_t>& slot = scratch.slot;
    slot.resize(first[nv]);
    for (std::size_t t = 0; t < n; ++t) {
        if (!valid(t)) continue;
        for (std::uint32_t k = 0; k < 3; ++k) {
            const auto h = static_cast<std::uint32_t>(3 * t + k);
            const auto [a, b] = ends(h);
            slot[first[std::min(a, b)]++] = h;
        }
    }
    // Each start moved on to the next vertex's: step them back.
    for (std::size_t v = nv; v > 0; --v)
        first[v] = first[v - 1];
    first[0] = 0;
    std::vector<std::uint32_t>& mate = scratch.mate;
    mate.assign(3 * n, kNone);
    scratch.pairs.clear();
    std::vector<std::uint64_t>& keys = scratch.keys;
    for (std::size_t v = 0; v < nv; ++v) {
        // Few edges meet at a vertex: a small sort by their other vertex
        // brings the two halves of each edge together.
        keys.clear();
        for (std::uint32_t i = first[v]; i < first[v + 1]; ++i) {
            const auto [a, b] = ends(slot[i]);
            keys.push_back((std::uint64_t{std::max(a, b)} << 32) | slot[i]);
        }
        std::sort(keys.begin(), keys.end());
        for (auto it = keys.begin(); it != keys.end();) {
            auto run = it + 1;
            while (run != keys.end() && (*run >> 32) == (*it >> 32))
                ++run;
            if (run - it == 2) {
                const auto h1 = static_cast<std::uint32_t>(it[0]);
                const auto h2 = static_cast<std::uint32_t>(it[1]);
                if (style_of(h1 / 3) == style_of(h2 / 3)) {
                    mate[h1] = h2, mate[h2] = h1;
                    scratch.pairs.push_back({std::min(h1, h2), std::max(h1, h2),
                                             ends(h1).first == ends(h2).first ? 1 : -1});
                }
            }
            it = run;
        }
    }
    scratch.boundary.assign(n, 0);
    for (std::size_t h = 0; h < 3 * n; ++h)
        if (mate[h] == kNone) scratch.boundary[h / 3] |= static_cast<std::uint8_t>(1u << (h % 3));
    scratch.triangles = soup.triangles;
    scratch.styles = soup.style;
    scratch.vertices = nv;
}

// The outline of the triangles of `soup`, into `out`. The searches after
// the matching visit only the triangles near the outline.
void outline_edges(const TriangleSoup& soup, Outlines& out, OutlineScratch& scratch) {
    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    const std::size_t n = soup.size();
    const std::size_t nv = soup.xy.size() / 2;
    out.own_first.assign(n, kNone);
    out.first.clear();
    out.rim.clear();
    out.edges.clear();
    if (3 * n >= kNone || nv >= kNone) { // more than memory holds: drawn as is
        out.own.assign(n, 0);
        out.fixed_xy.clear();
        return;
    }
    auto same = [](const auto& a, const auto& b) {
        return a.size() == b.size() &&
               (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
    };
    if (scratch.vertices != nv || scratch.mate.size() != 3 * n ||
        !same(scratch.triangles, soup.triangles) || !same(scratch.styles, soup.style))
        match_edges(soup, scratch);
    const std::vector<std::uint32_t>& mate = scratch.mate;
    // Positions on the fixed point of the triangles. Beyond a million
    // pixels no triangle is drawn (see TrianglePainter::corners); clamped
    // there, the products below stay within 64 bits.
    out.fixed_xy.resize(2 * nv);
    std::int32_t* const fxy = out.fixed_xy.data(); // (raw pointers: byte stores below
    const float* const xy = soup.xy.data();        // would make every vector reload)
    for (std::size_t i = 0; i < 2 * nv; ++i) {
        const float v = xy[i] > -1.0e6f ? (xy[i] < 1.0e6f ? xy[i] : 1.0e6f) : -1.0e6f; // NaN too
        fxy[i] = static_cast<std::int32_t>(fixed(v));
    }
    auto X = [fxy](std::uint32_t v) { return std::int64_t{fxy[2 * v]}; };
    auto Y = [fxy](std::uint32_t v) { return std::int64_t{fxy[2 * v + 1]}; };
    auto orient = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        return (X(b) - X(a)) * (Y(c) - Y(a)) - (Y(b) - Y(a)) * (X(c) - X(a));
    };
    auto valid = [&](std::size_t t) {
        const std::uint32_t* v = &soup.triangles[3 * t];
        return v[0] < nv && v[1] < nv && v[2] < nv;
    };
    // Half-edge h = 3 t + k: the edge of triangle t opposite its corner k.
    auto ends = [&](std::uint32_t h) {
        const std::uint32_t* v = &soup.triangles[h - h % 3];
        const std::uint32_t k = h % 3;
        return std::pair{v[(k + 1) % 3], v[(k + 2) % 3]};
    };
    // An edge is a fold where its two triangles lie on one side of it: their
    // areas on the picture have one sign if they run it the same way, and
    // opposite signs if they run it opposite ways (as the triangles of a
    // mesh wound one way do).
    scratch.facing.resize(n);
    std::int8_t* const facing = scratch.facing.data();
    const std::uint32_t* const corner = soup.triangles.data();
    for (std::size_t t = 0; t < n; ++t) {
        const std::uint32_t* v = corner + 3 * t;
        if (!(v[0] < nv && v[1] < nv && v[2] < nv)) {
            facing[t] = 0;
            continue;
        }
        const std::int64_t o = orient(v[0], v[1], v[2]);
        facing[t] = static_cast<std::int8_t>((o > 0) - (o < 0));
    }
    // Only the boundary and the folds are on the outline.
    out.own = scratch.boundary;
    scratch.folds.clear();
    const OutlineScratch::Pair* const pairs = scratch.pairs.data();
    for (std::size_t i = 0, np = scratch.pairs.size(); i < np; ++i) {
        const OutlineScratch::Pair& p = pairs[i];
        if (facing[p.h / 3] * facing[p.m / 3] * p.way <= 0) continue;
        scratch.folds.push_back(static_cast<std::uint32_t>(i));
        out.own[p.h / 3] |= static_cast<std::uint8_t>(1u << (p.h % 3));
        out.own[p.m / 3] |= static_cast<std::uint8_t>(1u << (p.m % 3));
    }
    // The other half of an inside edge (not on the outline), or none.
    auto across = [&](std::uint32_t h) { return out.own[h / 3] >> (h % 3) & 1u ? kNone : mate[h]; };

    // Folds where the mesh only wrinkles: seen nearly edge-on, a bumpy
    // surface folds back and forth within a pixel or two and goes on whole
    // past the folds. They are no outline: faded, they would show as specks
    // (two partial layers blended where one whole layer was). Such a fold
    // is told by the surface near it on the mesh, a few triangles away
    // around the end of the fold, covering the point just past its middle;
    // past a lobe's outline no part of the surface near it lies. Drawn with
    // the pixel-centre rule like any inside edge, the wrinkle looks as it
    // always did.
    std::vector<std::uint32_t>& seen = scratch.seen;
    seen.assign(n, kNone);
    auto& ring = scratch.ring; // (triangle, steps from the fold)
    auto covers = [&](std::uint32_t t, std::int64_t qx, std::int64_t qy) {
        const std::uint32_t* v = &soup.triangles[3 * t];
        if ((qx < X(v[0]) && qx < X(v[1]) && qx < X(v[2])) ||
            (qx > X(v[0]) && qx > X(v[1]) && qx > X(v[2])) ||
            (qy < Y(v[0]) && qy < Y(v[1]) && qy < Y(v[2])) ||
            (qy > Y(v[0]) && qy > Y(v[1]) && qy > Y(v[2])))
            return false;
        std::int64_t sign = 0;
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t a = v[(k + 1) % 3], b = v[(k + 2) % 3];
            const std::int64_t e = (X(b) - X(a)) * (qy - Y(a)) - (Y(b) - Y(a)) * (qx - X(a));
            if (e == 0) continue;
            if (sign == 0)
                sign = e;
            else if ((e > 0) != (sign > 0))
                return false;
        }
        return sign != 0;
    };
    for (std::uint32_t fold : scratch.folds) {
        const std::uint32_t h = scratch.pairs[fold].h, m = scratch.pairs[fold].m;
        // 3/4 px past the middle of the fold, away from both triangles.
        const auto [a, b] = ends(h);
        const std::int64_t ax = X(a), ay = Y(a), dx = X(b) - ax, dy = Y(b) - ay;
        const double len = std::sqrt(static_cast<double>(dx * dx + dy * dy));
        if (len == 0.0) continue;
        const double out_side = orient(a, b, soup.triangles[h]) > 0 ? -1.0 : 1.0;
        const double step = 0.75 * 256.0 / len * out_side;
        const auto qx = static_cast<std::int64_t>(std::llround(static_cast<double>(ax) +
                                                               0.5 * static_cast<double>(dx) -
                                                               step * static_cast<double>(dy)));
        const auto qy = static_cast<std::int64_t>(std::llround(static_cast<double>(ay) +
                                                               0.5 * static_cast<double>(dy) +
                                                               step * static_cast<double>(dx)));
        ring.assign({{h / 3, 0}, {m / 3, 0}});
        seen[h / 3] = seen[m / 3] = h;
        bool wrinkle = false;
        for (std::size_t q = 0; q < ring.size() && !wrinkle; ++q) {
            const auto [t, steps] = ring[q];
            if (q >= 2 && covers(t, qx, qy)) wrinkle = true;
            if (steps == kWrinkleSteps) continue;
            for (std::uint32_t j = 0; j < 3; ++j) {
                const std::uint32_t o = mate[3 * t + j];
                if (o == kNone || seen[o / 3] == h) continue;
                seen[o / 3] = h;
                ring.push_back({o / 3, steps + 1});
            }
        }
        if (wrinkle) {
            out.own[h / 3] &= static_cast<std::uint8_t>(~(1u << (h % 3)));
            out.own[m / 3] &= static_cast<std::uint8_t>(~(1u << (m % 3)));
        }
    }

    // Hand each outline edge on to the triangles near it, breadth first
    // through the inside edges from its own triangle.
    auto& handed = scratch.handed;
    handed.clear();
    std::fill(seen.begin(), seen.end(), kNone);
    std::vector<std::uint32_t>& queue = scratch.queue;
    // The outline half-edge next to outline half-edge h at its vertex p:
    // found by turning about p through the inside edges. kNone if the turn
    // does not end (a vertex where the surface does not lie flat).
    auto next_at = [&](std::uint32_t h, std::uint32_t p) {
        std::uint32_t from = h;
        for (int step = 0; step < 256; ++step) {
            const std::uint32_t t = from / 3;
            const std::uint32_t* v = &soup.triangles[3 * t];
            // The other edge of t at p: opposite the corner that is neither
            // p nor opposite `from`.
            std::uint32_t k = 0;
            while (k < 3 && (k == from % 3 || v[k] == p))
                ++k;
            if (k == 3) return kNone;
            const std::uint32_t g = 3 * t + k;
            if (out.own[t] >> k & 1u) return g;
            from = across(g);
            if (from == kNone) return kNone;
        }
        return kNone;
    };
    // Unit vector from vertex p toward vertex q.
    auto toward = [&](std::uint32_t p, std::uint32_t q) {
        const auto x = static_cast<double>(X(q) - X(p));
        const auto y = static_cast<double>(Y(q) - Y(p));
        const double len = std::sqrt(x * x + y * y);
        return len > 0.0 ? std::array<double, 2>{x / len, y / len}
                         : std::array<double, 2>{0.0, 0.0};
    };
    for (std::size_t t0 = 0; t0 < n; ++t0) {
        if (!valid(t0) || out.own[t0] == 0) continue;
        out.own_first[t0] = static_cast<std::uint32_t>(out.edges.size());
        for (std::uint32_t k = 0; k < 3; ++k) {
            if (!(out.own[t0] >> k & 1u)) continue;
            const auto h = static_cast<std::uint32_t>(3 * t0 + k);
            auto [a, b] = ends(h);
            if (orient(a, b, soup.triangles[h]) < 0) std::swap(a, b);
            RimEdge r;
            r.x0 = X(a), r.y0 = Y(a), r.dx = X(b) - r.x0, r.dy = Y(b) - r.y0;
            const std::int64_t l1 = std::abs(r.dx) + std::abs(r.dy);
            r.ramp = l1 > 0 ? 1.0f / (256.0f * static_cast<float>(l1)) : 0.0f;
            r.length2 = r.dx * r.dx + r.dy * r.dy;
            for (int end = 0; end < 2; ++end) {
                const std::uint32_t p = end == 0 ? a : b, q = end == 0 ? b : a;
                const std::array<double, 2> u = toward(p, q);
                const std::uint32_t g = next_at(h, p);
                // Without a neighbour, the edge ends square.
                std::array<double, 2> w = {-u[0], -u[1]};
                if (g != kNone) {
                    const auto [ga, gb] = ends(g);
                    w = toward(p, ga == p ? gb : ga);
                }
                r.split[end][0] = u[0] - w[0];
                r.split[end][1] = u[1] - w[1];
                r.first[end] = g == kNone || h < g;
            }
            const auto id = static_cast<std::uint32_t>(out.edges.size());
            out.edges.push_back(r);
            if (l1 == 0) continue;
            // Whether triangle t comes within the pixel the edge fades (some
            // corner short of full coverage), along the edge not wholly
            // before or beyond it, and lies wholly on its inner side. A
            // triangle across the line is no part of the surface that ends
            // there, but of one going on past it: where the mesh wrinkles,
            // the surface folds back and forth within a pixel, and past the
            // folds it goes on whole.
            auto near = [&](std::uint32_t t) {
                float c_lo = 2.0f;
                std::int64_t p_lo = std::numeric_limits<std::int64_t>::max();
                std::int64_t p_hi = std::numeric_limits<std::int64_t>::min();
                for (int c = 0; c < 3; ++c) {
                    const std::uint32_t v = soup.triangles[3 * t + static_cast<std::size_t>(c)];
                    const std::int64_t px = X(v) - r.x0, py = Y(v) - r.y0;
                    const float cover = 0.5f + static_cast<float>(r.dx * py - r.dy * px) * r.ramp;
                    c_lo = std::min(c_lo, cover);
                    const std::int64_t along = r.dx * px + r.dy * py;
                    p_lo = std::min(p_lo, along), p_hi = std::max(p_hi, along);
                }
                return c_lo < 1.0f && c_lo >= 0.5f && p_hi >= 0 && p_lo <= r.length2;
            };
            queue.assign(1, static_cast<std::uint32_t>(t0));
            seen[t0] = id;
            for (std::size_t q = 0; q < queue.size() && q <= kRimReach; ++q) {
                const std::uint32_t t = queue[q];
                if (q > 0) handed.push_back({t, id});
                for (std::uint32_t j = 0; j < 3; ++j) {
                    const std::uint32_t other = across(3 * t + j);
                    if (other == kNone) continue;
                    const std::uint32_t u = other / 3;
                    if (seen[u] == id || !near(u)) continue;
                    seen[u] = id;
                    queue.push_back(u);
                }
            }
        }
    }
    if (handed.empty()) return;
    out.first.assign(n + 1, 0);
    for (const auto& [t, id] : handed)
        ++out.first[t + 1];
    for (std::size_t t = 0; t < n; ++t)
        out.first[t + 1] += out.first[t];
    out.rim.resize(handed.size());
    for (const auto& [t, id] : handed) {
        out.rim[out.first[t]++] = id;
        out.own[t] |= Outlines::kHanded;
    }
    for (std::size_t t = n; t > 0; --t)
        out.first[t] = out.first[t - 1];
    out.first[0] = 0;
}

// Fills triangles with the pixel-centre rule on 1/256 px fixed point, so
// neighbours sharing an edge never both cover (or both miss) a pixel: a
// translucent surface shows no seams along its mesh lines. Only the outline
// of a surface is anti-aliased (see fill).
class TrianglePainter {
  public:
    // `outlines` as outline_edges() gives them for `soup`, or null: no edge
    // anti-aliased.
    TrianglePainter(const Target& t, const TriangleSoup& soup, const Lighting& light,
                    const Outlines* outlines = nullptr)
        : t_(t), soup_(soup), outlines_(outlines),
          fixed_xy_(outlines && outlines->fixed_xy.size() == soup.xy.size()
                        ? outlines->fixed_xy.data()
                        : nullptr),
          vertices_(soup.xy.size() / 2), normals_(soup.normal.size() >= 3 * vertices_),
          rgb_(soup.rgb.size() >= 3 * vertices_), ambient_(light.ambient), diffuse_(light.diffuse) {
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
            // Without the colours, the face colour stands in.
            f.vertex_colours = s.vertex_colours && rgb_;
            faces_.push_back(f);
        }
    }

    void operator()(std::size_t tri) const {
        const std::size_t si = tri < soup_.style.size() ? soup_.style[tri] : 0;
        if (si >= faces_.size()) return;
        const Face& face = faces_[si];
        if (face.a8 == 0) return;
        Edges e;
        if (!corners(tri, e)) return;
        unsigned own = 0;
        std::span<const std::uint32_t> rim;
        if (outlines_ && tri < outlines_->own.size() && outlines_->own[tri] != 0) {
            const unsigned bits = outlines_->own[tri];
            own = bits & 7u;
            // Corners 1 and 2 swapped swap the edges opposite them.
            if (e.turned) own = (own & 1u) | ((own & 2u) << 1) | ((own & 4u) >> 1);
            if (bits & Outlines::kHanded)
                rim = std::span(outlines_->rim)
                          .subspan(outlines_->first[tri],
                                   outlines_->first[tri + 1] - outlines_->first[tri]);
        }
        if (!edges(e, own != 0)) return;
        const bool plain = own == 0 && rim.empty();
        if (face.vertex_colours)
            plain ? fill<false, true>(e, face, 0, rim) : fill<true, true>(e, face, own, rim);
        else
            plain ? fill<false, false>(e, face, 0, rim) : fill<true, false>(e, face, own, rim);
    }

  private:
    struct Face {
        float r, g, b;
        std::uint32_t a8;
        bool vertex_colours;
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
        std::size_t tri;
        bool turned = false; // corners 1 and 2 swapped

        std::int64_t at(int k, std::int64_t px, std::int64_t py) const {
            const int a = (k + 1) % 3;
            return dx[k] * (py - Y[a]) - dy[k] * (px - X[a]);
        }
    };

    // The corners of triangle `tri` in fixed point, counter-clockwise; false
    // when it names missing vertices, lies far off the picture or has no area.
    bool corners(std::size_t tri, Edges& e) const {
        e.tri = tri;
        for (int k = 0; k < 3; ++k) {
            e.v[k] = soup_.triangles[3 * tri + static_cast<std::size_t>(k)];
            if (e.v[k] >= vertices_) return false;
        }
        for (int k = 0; k < 3; ++k) {
            const float x = soup_.xy[2 * e.v[k]];
            const float y = soup_.xy[2 * e.v[k] + 1];
            // Beyond a million pixels it cannot be on the picture; also stops NaN.
            if (!(std::abs(x) < 1e6f && std::abs(y) < 1e6f)) return false;
            if (fixed_xy_) {
                e.X[k] = fixed_xy_[2 * e.v[k]];
                e.Y[k] = fixed_xy_[2 * e.v[k] + 1];
            } else {
                e.X[k] = fixed(x);
                e.Y[k] = fixed(y);
            }
        }
        e.area = (e.X[1] - e.X[0]) * (e.Y[2] - e.Y[0]) - (e.Y[1] - e.Y[0]) * (e.X[2] - e.X[0]);
        if (e.area == 0) return false;
        if (e.area < 0) {
            std::swap(e.X[1], e.X[2]);
            std::swap(e.Y[1], e.Y[2]);
            std::swap(e.v[1], e.v[2]);
            e.area = -e.area;
            e.turned = true;
        }
        e.inv_area = static_cast<float>(1.0 / static_cast<double>(e.area));
        return true;
    }

    // The pixel box and the edge functions; false when no pixel centre is
    // in the box. With `grown`, the box takes in the pixels an outline
    // edge's ramp reaches beyond the triangle (|nx| + |ny|) / 2 <= 0.71 px.
    bool edges(Edges& e, bool grown) const {
        const std::int64_t grow = grown ? 182 : 0;
        const std::int64_t min_x = std::min({e.X[0], e.X[1], e.X[2]}) - grow;
        const std::int64_t max_x = std::max({e.X[0], e.X[1], e.X[2]}) + grow;
        const std::int64_t min_y = std::min({e.Y[0], e.Y[1], e.Y[2]}) - grow;
        const std::int64_t max_y = std::max({e.Y[0], e.Y[1], e.Y[2]}) + grow;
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

    // The pixels of the triangle. With Outline, the edges in `outline` (its
    // own outline edges) and those in `rim` (handed to it by the triangles
    // along them, see Outlines) are anti-aliased: a pixel's coverage falls
    // linearly from 1 where the pixel lies wholly inside such an edge to 0
    // where it lies wholly outside, over |nx| + |ny| pixels across the edge
    // (n its unit normal), which is what the area of a pixel cut by a
    // straight edge does on average. Half covered is thus a pixel whose
    // centre lies on the edge, so the outline keeps its place: the coverage
    // added outside the edge is what is taken inside it, and the lobe
    // neither grows nor shrinks. Where several edges bear on a pixel the
    // nearest counts, except at an acute corner between two own outline
    // edges, where the shortfalls add up (1 - sum of 1 - c): a sliver
    // between them covers about its own area instead of a pixel's width.
    // Handed edges count only along their length. Pixels beyond an own
    // outline edge are drawn where that edge claims them (RimEdge::claims);
    // the other edges keep the pixel-centre rule. A pixel whose box lies
    // inside every such edge is blended exactly as without them.
    //
    // With Coloured, the colour at a pixel is that of the corners blended by
    // its barycentric weights (those of the nearest part of the triangle
    // for a pixel of the outline outside it), then lit as a face colour.
    template <bool Outline, bool Coloured>
    void fill(const Edges& e, const Face& face, unsigned outline,
              std::span<const std::uint32_t> rim) const {
        static constexpr float kNone[3] = {0.0f, 0.0f, 0.0f}; // ambient light only
        const float* n0 = normals_ ? &soup_.normal[3 * e.v[0]] : kNone;
        const float* n1 = normals_ ? &soup_.normal[3 * e.v[1]] : kNone;
        const float* n2 = normals_ ? &soup_.normal[3 * e.v[2]] : kNone;
        const float* c0 = Coloured ? &soup_.rgb[3 * e.v[0]] : nullptr;
        const float* c1 = Coloured ? &soup_.rgb[3 * e.v[1]] : nullptr;
        const float* c2 = Coloured ? &soup_.rgb[3 * e.v[2]] : nullptr;
        // Edge function to ramp: 0.5 + E / (256 (|dx| + |dy|)) for the
        // outline edges; hard edges' ramps are never looked at.
        float ramp[3] = {0.0f, 0.0f, 0.0f};
        const RimEdge* own[3] = {nullptr, nullptr, nullptr};
        unsigned acute = 0;
        std::int64_t hard[3] = {e.bias[0], e.bias[1], e.bias[2]};
        if constexpr (Outline) {
            // The records of the own outline edges, in the soup's order of
            // the corners (which swapped corners 1 and 2 here).
            std::uint32_t id = outline != 0 ? outlines_->own_first[e.tri] : 0;
            for (int c = 0; c < 3; ++c) {
                const int k = e.turned && c > 0 ? 3 - c : c;
                if (outline >> k & 1u) own[k] = &outlines_->edges[id++];
            }
            // Bit k: the corner k lies between two outline edges and is
            // acute, so that a sliver ends there.
            for (int k = 0; k < 3; ++k) {
                const int a = (k + 1) % 3, b = (k + 2) % 3;
                if ((outline >> a & 1u) && (outline >> b & 1u) &&
                    e.dx[a] * e.dx[b] + e.dy[a] * e.dy[b] < 0)
                    acute |= 1u << k;
            }
            for (int k = 0; k < 3; ++k) {
                if (!(outline >> k & 1u)) continue;
                ramp[k] =
                    1.0f / (256.0f * static_cast<float>(std::abs(e.dx[k]) + std::abs(e.dy[k])));
                // No pixel-centre test on this edge: far enough out the
                // ramp leaves the pixel.
                hard[k] = std::numeric_limits<std::int64_t>::max() / 2;
            }
        }
        for (std::int64_t j = e.j_lo; j <= e.j_hi; ++j) {
            const std::int64_t py = j * 256 + 128;
            const std::int64_t px0 = e.i_lo * 256 + 128;
            std::int64_t e0 = e.at(0, px0, py), e1 = e.at(1, px0, py), e2 = e.at(2, px0, py);
            const std::int64_t s0 = -e.dy[0] * 256, s1 = -e.dy[1] * 256, s2 = -e.dy[2] * 256;
            std::uint32_t* row = &t_.at(0, static_cast<int>(j));
            for (std::int64_t i = e.i_lo; i <= e.i_hi; ++i, e0 += s0, e1 += s1, e2 += s2) {
                bool outside = false;
                if constexpr (Outline) {
                    // Beyond an outline edge the pixel is the triangle's
                    // if that edge claims it (see RimEdge), whatever its
                    // other edges say: were they to bound it there, the
                    // pixels off a corner of the outline would fall between
                    // the triangles meeting at it, and the rim would show
                    // notches.
                    const std::int64_t ek[3] = {e0, e1, e2};
                    for (int k = 0; k < 3 && !outside; ++k)
                        outside = (outline >> k & 1u) && ek[k] < 0;
                    if (outside) {
                        bool claimed = false;
                        for (int k = 0; k < 3 && !claimed; ++k)
                            claimed = (outline >> k & 1u) && ek[k] < 0 &&
                                      own[k]->claims(i * 256 + 128, py);
                        if (!claimed) continue;
                    }
                }
                if (!outside && ((e0 + hard[0]) < 0 || (e1 + hard[1]) < 0 || (e2 + hard[2]) < 0))
                    continue;
                std::uint32_t a8 = face.a8;
                float w0 = static_cast<float>(e0) * e.inv_area;
                float w1 = static_cast<float>(e1) * e.inv_area;
                float w2 = static_cast<float>(e2) * e.inv_area;
                if constexpr (Outline) {
                    float c[3] = {1.0f, 1.0f, 1.0f};
                    const std::int64_t ek[3] = {e0, e1, e2};
                    float cover = 1.0f;
                    for (int k = 0; k < 3; ++k) {
                        if (!(outline >> k & 1u)) continue;
                        c[k] = 0.5f + static_cast<float>(ek[k]) * ramp[k];
                        cover = std::min(cover, c[k]);
                    }
                    for (int k = 0; k < 3; ++k)
                        if (acute >> k & 1u)
                            cover = std::min(cover, c[(k + 1) % 3] + c[(k + 2) % 3] - 1.0f);
                    // The outline edges handed on from the triangles along
                    // them fade the pixels within their length; where
                    // several do, the nearest counts.
                    for (std::uint32_t id : rim) {
                        const RimEdge& r = outlines_->edges[id];
                        const std::int64_t px = i * 256 + 128 - r.x0, qy = py - r.y0;
                        const std::int64_t along = r.dx * px + r.dy * qy;
                        if (along < 0 || along > r.length2) continue;
                        const float c = 0.5f + static_cast<float>(r.dx * qy - r.dy * px) * r.ramp;
                        cover = std::min(cover, c);
                    }
                    if (cover <= 0.0f) continue;
                    if (cover < 1.0f) {
                        a8 = static_cast<std::uint32_t>(cover * static_cast<float>(face.a8) + 0.5f);
                        if (a8 == 0) continue;
                        // Outside the triangle the shade is the one at its
                        // nearest part, not an extrapolation.
                        w0 = std::max(w0, 0.0f), w1 = std::max(w1, 0.0f), w2 = std::max(w2, 0.0f);
                    }
                }
                const float shade = shade_at(w0, w1, w2, n0, n1, n2);
                if constexpr (Coloured) {
                    // The weights sum to 1 inside; outside, clamped, they
                    // are scaled back to a sum of 1.
                    const float sum = w0 + w1 + w2;
                    const float k = sum > 0.0f ? shade / sum : 0.0f;
                    const auto lit = [&](int ch) {
                        const float v = (w0 * c0[ch] + w1 * c1[ch] + w2 * c2[ch]) * k;
                        return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f);
                    };
                    blend(row[i], pack(lit(0), lit(1), lit(2)), a8);
                } else {
                    const Src src = pack(static_cast<std::uint32_t>(face.r * shade + 0.5f),
                                         static_cast<std::uint32_t>(face.g * shade + 0.5f),
                                         static_cast<std::uint32_t>(face.b * shade + 0.5f));
                    blend(row[i], src, a8);
                }
            }
        }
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
    const Outlines* outlines_;
    const std::int32_t* fixed_xy_ = nullptr; // the outlines' fixed point, if given
    std::size_t vertices_;
    bool normals_;
    bool rgb_;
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
            if (s.count == 0 || room == 0) continue;
            // Sets of many colours (a cloud coloured by phase) mostly follow
            // one of the same size.
            const DotPainter p = !painters.empty() && painters.back().same_shape(s.style)
                                     ? painters.back().recoloured(s.style.color)
                                     : DotPainter(t, s.style);
            if (!p.visible()) continue;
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
    // The same sets drawn into a band of the picture; the painters' tables
    // are shared, not made again.
    ActiveSets on(const Target& band) const {
        ActiveSets a = *this;
        for (DotPainter& p : a.painters)
            p = p.on(band);
        return a;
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

// The pixel of the sorted dot `index` of `span`, and its depth: the
// arithmetic the sort used for it, so that every drawing of dots kept as
// indices puts them where the sort did.
[[gnu::always_inline]] inline float project_indexed(const DotSpan& span, const DotProjection& proj,
                                                    std::uint32_t index, float& x, float& y) {
    float p[3];
    span.point(index, p);
    const float d = proj.depth(p);
    proj.place(p, d, x, y);
    return d;
}

// Sorted dots of one set by index, projected again as they are drawn.
template <DotPainter::Kind K>
void draw_run(const DotPainter& paint, const DotSpan& span, const DotProjection& proj,
              const std::uint32_t* index, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        float x, y;
        project_indexed(span, proj, index[i], x, y);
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

// Sorted dots kept as indices, projected on a second thread a stretch ahead
// of the drawing: projecting a dot costs about what blending it does, so
// on a picture too small to share out by bands the two overlap instead of
// taking turns on one core. The pixels are those draw_run works out, by the
// same arithmetic, and the dots are drawn in the same order.
class ProjectedAhead {
  public:
    static constexpr std::size_t kStretch = std::size_t{1} << 19; // dots

    ProjectedAhead(const SortedDots& sorted, const ActiveSets& active, const DotProjection& proj)
        : sorted_(sorted), active_(active), proj_(proj),
          stretches_((sorted.size() + kStretch - 1) / kStretch) {
        for (auto& b : buffer_)
            b = core::make_big_array<float>(2 * kStretch);
        worker_ = std::thread([this] { project_all(); });
    }
    ~ProjectedAhead() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }
    ProjectedAhead(const ProjectedAhead&) = delete;
    ProjectedAhead& operator=(const ProjectedAhead&) = delete;

    // Draws dots [from, to), all of one set, with `paint`.
    void draw(const DotPainter& paint, std::size_t from, std::size_t to) {
        while (from < to) {
            const std::size_t s = from / kStretch;
            const float* xy = wait_for(s);
            const std::size_t end = std::min(to, (s + 1) * kStretch);
            draw_run(paint, xy + 2 * (from - s * kStretch), end - from);
            from = end;
            if (from == (s + 1) * kStretch) done_with(s);
        }
    }

  private:
    void project_all() {
        core::clear_upper_vector_state();
        const std::uint32_t* index = sorted_.index.get();
        std::size_t run = 0;
        for (std::size_t s = 0; s < stretches_; ++s) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // Room for stretch s: the drawing is done with s - 2.
                changed_.wait(lock, [&] { return stop_ || s < drawn_ + 2; });
                if (stop_) return;
            }
            float* xy = buffer_[s % 2].get();
            const std::size_t b = s * kStretch, e = std::min(sorted_.size(), b + kStretch);
            for (std::size_t i = b; i < e; ++i) {
                while (sorted_.end[run] <= i)
                    ++run;
                project_indexed(active_.spans[sorted_.set_of(i, run)], proj_, index[i],
                                xy[2 * (i - b)], xy[2 * (i - b) + 1]);
            }
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                projected_ = s + 1;
            }
            changed_.notify_all();
        }
    }
    const float* wait_for(std::size_t s) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return s < projected_; });
        return buffer_[s % 2].get();
    }
    void done_with(std::size_t s) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            drawn_ = s + 1;
        }
        changed_.notify_all();
    }

    const SortedDots& sorted_;
    const ActiveSets& active_;
    const DotProjection proj_;
    const std::size_t stretches_;
    std::array<core::big_array<float>, 2> buffer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t projected_ = 0; // stretches projected
    std::size_t drawn_ = 0;     // stretches drawn (their buffer free again)
    bool stop_ = false;
    std::thread worker_;
};

// Sorted dots run by run, each run with its set's painter; an overlay pixel
// after the runs of its depth step and the farther ones.
void draw_runs(const SortedDots& sorted, const ActiveSets& active, const DotProjection& proj,
               const Overlays& ov, const Target& band, ProjectedAhead* ahead = nullptr) {
    const float* xy = sorted.xy.get();
    const std::uint32_t* index = sorted.index.get();
    std::size_t o = 0;
    // Dots [from, to) of one set.
    const auto draw = [&](std::size_t set, std::size_t from, std::size_t to) {
        if (xy)
            draw_run(active.painters[set], xy + 2 * from, to - from);
        else if (ahead)
            ahead->draw(active.painters[set], from, to);
        else
            draw_run(active.painters[set], active.spans[set], proj, index + from, to - from);
    };
    for (std::size_t k = 0; k < sorted.end.size(); ++k) {
        const std::size_t step = sorted.step_of(k);
        auto farther = [&](float d) { return sorted.steps.beyond(d) || sorted.steps(d) < step; };
        while (o < ov.size() && farther(static_cast<float>(ov.depth(o))))
            ov.draw(o++, band);
        const std::size_t from = sorted.begin_of(k);
        if (!sorted.set) {
            draw(k % sorted.sets, from, sorted.end[k]);
            continue;
        }
        // A step's dots come set by set: each stretch of one set at once.
        for (std::size_t i = from, j = from; i < sorted.end[k]; i = j) {
            const std::uint8_t set = sorted.set[i];
            while (j < sorted.end[k] && sorted.set[j] == set)
                ++j;
            draw(set, i, j);
        }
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
        depth = project_indexed(active.spans[sorted.set_of(i, run)], proj, index[i], x, y);
    };
    project_next();
    auto draw_dot = [&]() {
        active.painters[sorted.set_of(i, run)](x, y);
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
    std::size_t work = 8 * triangles.size(), dot_count = 0;
    for (const DotSpan& s : active.spans) {
        work += s.count / s.stride;
        dot_count += s.count;
    }
    const std::size_t pixels = static_cast<std::size_t>(t.w) * static_cast<std::size_t>(t.h);
    // Sorted dots kept as indices are projected again by each band's thread:
    // on a small picture that costs what the second thread saves.
    const bool dense = work >= kMarksPerPixelForBands * pixels &&
                       keeps_pixels(dot_count, have_triangles, dots.sorted_pixel_budget);
    const bool large = pixels >= kParallelDrawPixels || dense;
    const std::size_t parts =
        large ? core::parts_for(work, kParallelDrawMarks, threads) : std::size_t{1};
    auto in_bands = [&](const auto& draw) {
        core::parallel_parts(parts, [&](std::size_t p) {
            const auto [lo, hi] = core::part_range(static_cast<std::size_t>(t.h), parts, p);
            const Target band = t.band(static_cast<int>(lo), static_cast<int>(hi));
            core::clear_upper_vector_state();
            draw(band, active.on(band));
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
    const SortedDots sorted = sort_dots(active.spans, proj, dots.depth_near, dots.depth_far,
                                        have_triangles, threads, dots.sorted_pixel_budget);
    core::clear_upper_vector_state();
    if (have_triangles) {
        const std::vector<std::uint32_t> order = sort_triangles(triangles);
        // Kept by this thread, like the working space (see OutlineScratch).
        // The bands see them through the pointer: inside the lambda the
        // names would be the drawing thread's own.
        thread_local Outlines kept;
        thread_local OutlineScratch scratch;
        const Outlines* outlines = nullptr;
        if (triangles.anti_alias) {
            outline_edges(triangles, kept, scratch);
            outlines = &kept;
        }
        in_bands([&](const Target& band, const ActiveSets& a) {
            draw_merged(sorted, a, proj, triangles, order,
                        TrianglePainter(band, triangles, light, outlines), ov, band);
        });
    } else {
        if (parts == 1 && sorted.index &&
            core::parts_for(sorted.size(), kProjectAheadDots, threads) > 1) {
            ProjectedAhead ahead(sorted, active, proj);
            draw_runs(sorted, active, proj, ov, t, &ahead);
            return;
        }
        in_bands(
            [&](const Target& band, const ActiveSets& a) { draw_runs(sorted, a, proj, ov, band); });
    }
}

void rasterize(QImage& target, const DotCloud& dots, const TriangleSoup& triangles,
               const Lighting& light, core::Threads threads) {
    rasterize(target, dots, triangles, {}, light, threads);
}

} // namespace plot
