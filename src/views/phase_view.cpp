/*
 * Turns the real and imaginary sample tables of psi into finished figures with their colour keys.
 * The 3D builders pick dots or a surface by the level of |psi| and colour them by phase; the plane
 * builders cut the tables with plane_section and colour the section by phase or density. The two
 * parts are read with one shared index, so their grids are compared before any sample is used.
 * PhaseDots keeps state between calls: select() must run before points() has anything to give, and
 * its point buffer is shared with the figures drawn from it.
 */
#include "views/phase_view.h"

#include "core/number.h"
#include "core/phase_colour.h"
#include "isosurface/lobe_surfaces.h"
#include "plot/axes2d.h"
#include "plot/axes3d.h"
#include "views/view_axes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <stdexcept>

namespace views {

namespace {

constexpr double pi = std::numbers::pi;

// The callers use one index for both tables' values, so a smaller second table would be read past
// its end. R and div are compared exactly, with no tolerance. The callers run this first, so a
// throw leaves nothing half built or half changed.
void check_same_grid(const orbitals::SampleTable& re, const orbitals::SampleTable& im,
                     const char* who) {
    if (re.R() != im.R() || re.div() != im.div() || re.size() != im.size())
        throw std::invalid_argument(std::string(who) +
                                    ": the real and imaginary parts must share one grid");
}

// The public-domain (CC0) viridis map at sixteenths of its length, as
// near as two hex digits a channel hold it.
constexpr std::array<QRgb, 17> density_points{
    0x440154, 0x48186a, 0x472d7b, 0x424086, 0x3b528b, 0x33638d, 0x2c728e, 0x26828e, 0x21908c,
    0x1f9e89, 0x27ad81, 0x3fbc73, 0x5dc863, 0x84d44b, 0xaadc32, 0xd8e219, 0xfde725};

// The keys' texts: small, in the grey of the axes' own.
plot::ColourKey key_frame() {
    // Sets what the two keys have in common; the colours, labels and caption are left for
    // phase_key and density_key to fill in.
    plot::ColourKey key;
    key.style.size_pt = 8;
    key.style.color = QColor(0x99, 0x99, 0x99);
    key.bar_width_pt = 6;
    key.gap_pt = 4;
    return key;
}

} // namespace

QRgb phase_colour(double phase) {
    const core::Rgb c = core::phase_rgb(phase);
    return qRgb(c.r, c.g, c.b);
}

// Shifts the phase to 0 .. 2 pi, scales it to bins and rounds down. With 64 bins, phase 0 gives pi
// / (2 pi) * 64 = bin 32; phase 7 first becomes 7 - 2 pi = 0.717 and then gives bin 39.
int phase_bin(double phase, int bins) {
    if (bins < 1) throw std::invalid_argument("phase_bin: at least one bin");
    // NaN and the infinities have no place on the circle, and converting a NaN to int further down
    // would be undefined, so they count as phase 0.
    if (!std::isfinite(phase)) phase = 0.0;
    // Into -pi .. pi first, so that any phase finds its bin. A phase already
    // there (as every atan2 is) is what remainder would give back: its
    // quotient by 2 pi is at most 1/2, which rounds to 0 (ties to even).
    if (!(std::abs(phase) <= pi)) phase = std::remainder(phase, 2.0 * pi);
    // Phase pi itself gives k = bins, one past the end; the clamp puts it into the last bin, 63 of
    // 64, and also catches rounding at either end.
    const int k = static_cast<int>(std::floor((phase + pi) / (2.0 * pi) * bins));
    return std::clamp(k, 0, bins - 1);
}

// Half a bin above the bin's lower edge: bin 32 of 64 gives -pi + 32.5 * 2 pi / 64 = pi / 64,
// about 0.049. Neither argument is checked here.
double phase_bin_centre(int bin, int bins) {
    return -pi + (bin + 0.5) * 2.0 * pi / bins;
}

// A counting sort by bin. The first pass walks the grid, notes the dots and counts them by bin;
// running sums of the counts give each bin's start; the second pass writes the coordinates
// straight to their final places. Dots of one bin stay in table order. Unequal grids throw before
// the former selection is touched.
void PhaseDots::select(const orbitals::SampleTable& re, const orbitals::SampleTable& im,
                       double isovalue, int exponent) {
    check_same_grid(re, im, "select_phase_dots");
    const std::size_t n = re.n();
    // The three axes share one set of n coordinates, so the scaling is done once per grid line and
    // not once per dot.
    coordinate_.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        coordinate_[i] = static_cast<float>(
            core::times_ten_to(re.coordinate(static_cast<std::int64_t>(i)), exponent));
    const double* const vr = re.values().data();
    const double* const vi = im.values().data();
    // The dots in table order, each as its place in its x-slice (y and z
    // index, 16 bits each: a table of 65536 points a side would take
    // petabytes) and its bin, and counted by slice and by bin; so the whole
    // grid is read once, and the dots' places are kept in a third of the
    // memory of their points. The square first, cheap, for the many samples
    // far below the level; hypot decides near it, as the contract says.
    const double below = isovalue > 0.0 ? isovalue * isovalue * (1.0 - 1e-9) : -1.0;
    // At isovalue 50, `below` is 2500 less one part in 10^9, so rounding in the sum of squares
    // cannot drop a sample that hypot would put at the level. For a level of 0 or less it is -1,
    // and the samples go on to hypot. A NaN in either part fails the comparison and is no dot.
    const auto is_dot = [&](std::size_t m) {
        return vr[m] * vr[m] + vi[m] * vi[m] >= below && std::hypot(vr[m], vi[m]) >= isovalue;
    };
    // clear() keeps the capacity, and the test below relies on that: a capacity of 0 means that no
    // dots have been kept so far.
    picked_.clear();
    picked_bin_.clear();
    if (picked_.capacity() == 0) {
        // A first selection counts its dots before it keeps them: growing
        // the lists as they fill would touch each page of memory twice or
        // more. Later ones find the room the frame before left.
        std::size_t dots = 0;
        for (std::size_t m = 0; m < re.size(); ++m)
            dots += is_dot(m) ? 1 : 0;
        picked_.reserve(dots);
        picked_bin_.reserve(dots);
    }
    slice_count_.assign(n, 0);
    std::array<std::size_t, phase_bins> count{};
    std::size_t m = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // A packed place holds the y and z index but not the x index. The growth of the list over
        // this slice is recorded so that the second pass can recover i.
        const std::size_t before = picked_.size();
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t k = 0; k < n; ++k, ++m)
                if (is_dot(m)) {
                    const int bin = phase_bin(std::atan2(vi[m], vr[m]));
                    // For j = 3 and k = 5 the packed place is 3 * 65536 + 5 = 196613. Both lists
                    // must grow together, since entry d of one belongs to entry d of the other; a
                    // bin is below 64 and fits a byte.
                    picked_.push_back(static_cast<std::uint32_t>(j << 16 | k));
                    picked_bin_.push_back(static_cast<std::uint8_t>(bin));
                    ++count[static_cast<std::size_t>(bin)];
                }
        slice_count_[i] = picked_.size() - before;
    }
    // Running sums: counts 2, 0, 3 give the starts 0, 2, 2, 5. first_[0] stays 0 from
    // construction, and the last entry is the total number of dots.
    for (int k = 0; k < phase_bins; ++k)
        first_[k + 1] = first_[k] + count[static_cast<std::size_t>(k)];
    // The points bin after bin, in the buffer of the frame before unless a
    // figure still shares it.
    if (!points_ || points_.use_count() > 1) points_ = std::make_shared<core::big_vector<float>>();
    // Three floats a dot. The raw pointer is taken after the resize, which may move the buffer.
    points_->resize(3 * first_[phase_bins]);
    float* const out = points_->data();
    const float* const c = coordinate_.data();
    // next[k] is the place of bin k's next dot: it starts at first_[k] and ends at first_[k + 1].
    // It is a copy because first_ must keep the starts for first() and count().
    std::array<std::size_t, phase_bins> next{};
    std::copy(first_.begin(), first_.end() - 1, next.begin());
    // d runs on through the lists from slice to slice, and slice_count_ says how many entries
    // belong to slice i. Unpacking undoes the packing: 196613 >> 16 is 3, 196613 & 0xffff is 5.
    for (std::size_t i = 0, d = 0; i < n; ++i)
        for (const std::size_t end = d + slice_count_[i]; d < end; ++d) {
            float* const to = out + 3 * next[picked_bin_[d]]++;
            to[0] = c[i], to[1] = c[picked_[d] >> 16], to[2] = c[picked_[d] & 0xffffu];
        }
}

// The result points at the floats but shares ownership of the whole buffer. So the points can
// outlive this object, and the use_count test in select() notices whoever still holds them. Empty
// before the first selection.
std::shared_ptr<const float[]> PhaseDots::points() const {
    if (!points_) return {};
    return std::shared_ptr<const float[]>(points_, points_->data());
}

// Copies the bins out of a temporary PhaseDots; a bin without dots gives an empty list, so the
// result has phase_bins entries whatever the level.
std::vector<std::vector<float>> select_phase_dots(const orbitals::SampleTable& re,
                                                  const orbitals::SampleTable& im, double isovalue,
                                                  int exponent) {
    PhaseDots dots;
    dots.select(re, im, isovalue, exponent);
    const auto points = dots.points();
    std::vector<std::vector<float>> sets(phase_bins);
    for (int k = 0; k < phase_bins; ++k)
        sets[k].assign(points.get() + 3 * dots.first(k),
                       points.get() + 3 * (dots.first(k) + dots.count(k)));
    return sets;
}

std::shared_ptr<plot::Figure> make_phase_dot_figure(const orbitals::SampleTable& re,
                                                    const orbitals::SampleTable& im,
                                                    double dot_size, const ViewParams& params) {
    PhaseDots dots;
    return make_phase_dot_figure(re, im, dot_size, params, dots);
}

std::shared_ptr<plot::Figure> make_phase_dot_figure(const orbitals::SampleTable& re,
                                                    const orbitals::SampleTable& im,
                                                    double dot_size, const ViewParams& params,
                                                    PhaseDots& dots) {
    dots.select(re, im, params.isovalue, detail::drawing_exponent(params.drange));
    const auto points = dots.points();
    auto fig = std::make_shared<plot::Figure>(QColor(Qt::black));
    auto& ax = fig->add_axes<plot::Axes3D>();
    // scatter gets the bin's start together with a share in the whole buffer; bins without dots
    // add no set. The hue is that of the bin's centre, at most half a bin (pi / 64) from the dot's
    // own phase.
    for (int k = 0; k < phase_bins; ++k)
        if (dots.count(k) != 0)
            ax.scatter(std::shared_ptr<const float[]>(points, points.get() + 3 * dots.first(k)),
                       dots.count(k), dot_size / 10.0, QColor(phase_colour(phase_bin_centre(k))));
    detail::style_3d(ax, params);
    ax.set_colour_key(phase_key());
    return fig;
}

std::shared_ptr<plot::Figure> make_phase_surface_figure(const orbitals::SampleTable& re,
                                                        const orbitals::SampleTable& im,
                                                        double opacity, const ViewParams& params) {
    check_same_grid(re, im, "make_phase_surface_figure");
    std::optional<iso::PhaseSurface> surface = iso::make_phase_surface(re, im, params.isovalue);
    auto fig = std::make_shared<plot::Figure>(QColor(Qt::black));
    auto& ax = fig->add_axes<plot::Axes3D>();
    if (surface) {
        iso::Surface& s = surface->surface;
        // One power of ten scales x, y and z alike, so the normals keep their directions and are
        // handed on unscaled.
        if (const int exponent = detail::drawing_exponent(params.drange); exponent != 0)
            for (auto& v : s.vertices)
                for (double& x : v)
                    x = core::times_ten_to(x, exponent);
        std::vector<QRgb> colours(surface->phase.size());
        for (std::size_t v = 0; v < colours.size(); ++v)
            colours[v] = phase_colour(surface->phase[v]);
        ax.add_mesh(std::move(s.vertices), std::move(s.triangles), std::move(colours),
                    opacity / 100.0, std::move(s.normals));
    }
    detail::style_3d(ax, params);
    ax.set_colour_key(phase_key());
    return fig;
}

std::vector<QRgb> phase_plane_colours(const orbitals::SampleTable& re,
                                      const orbitals::SampleTable& im, Plane plane,
                                      double third_axis_rev, double isovalue) {
    check_same_grid(re, im, "phase_plane_colours");
    // Cut with isovalue 0 so that neither part is blanked on its own: the level applies to |psi|.
    // With re = 30, im = 40 and isovalue 45, both parts lie below the level, yet |psi| = 50 is
    // shown.
    const Section r = plane_section(re, plane, third_axis_rev, 0.0);
    const Section i = plane_section(im, plane, third_axis_rev, 0.0);
    std::vector<QRgb> out(r.image.size(), qRgb(0, 0, 0));
    for (std::size_t m = 0; m < out.size(); ++m) {
        const double size = std::hypot(r.image[m], i.image[m]);
        // Written as a negated >= so that a NaN size stays black too. A size of 0 has no phase and
        // is skipped even at isovalue 0.
        if (!(size >= isovalue) || size == 0.0) continue;
        const QRgb hue = phase_colour(std::atan2(i.image[m], r.image[m]));
        // A size of 25 gives sqrt(0.25) = 0.5, half the hue's channels; the cap keeps sizes over
        // 100 from pushing a channel past 255.
        const double bright = std::min(1.0, std::sqrt(size / 100.0));
        out[m] = qRgb(static_cast<int>(std::lround(qRed(hue) * bright)),
                      static_cast<int>(std::lround(qGreen(hue) * bright)),
                      static_cast<int>(std::lround(qBlue(hue) * bright)));
    }
    return out;
}

std::shared_ptr<plot::Figure> make_phase_plane_figure(const orbitals::SampleTable& re,
                                                      const orbitals::SampleTable& im, Plane plane,
                                                      double third_axis_rev,
                                                      const ViewParams& params) {
    const std::vector<QRgb> colours =
        phase_plane_colours(re, im, plane, third_axis_rev, params.isovalue);
    // Cut again for its axes alone: the colours were made from the same plane, so they have this
    // section's rows and columns.
    const Section s = plane_section(re, plane, third_axis_rev, 0.0);
    auto fig = std::make_shared<plot::Figure>(QColor(Qt::black));
    auto& ax = fig->add_axes<plot::Axes2D>();
    ax.set_facecolor(Qt::black);
    if (!s.xs.empty() && !s.ys.empty())
        ax.rgb_image(colours, static_cast<int>(s.xs.size()), static_cast<int>(s.ys.size()),
                     detail::section_extent(s, re.div()));
    detail::style_plane(ax, plane, third_axis_rev, params);
    ax.set_colour_key(phase_key());
    return fig;
}

QRgb density_colour(double fraction) {
    // clamp would let a NaN through, and its conversion to an index would be undefined.
    if (std::isnan(fraction)) fraction = 0.0;
    // 0.5 gives u = 8, exactly point 8. At 1, u = 16, and k is held at 15 so that k + 1 still
    // exists; t = 1 then yields the last point.
    const double u = std::clamp(fraction, 0.0, 1.0) * (density_points.size() - 1);
    const std::size_t k =
        std::min<std::size_t>(static_cast<std::size_t>(u), density_points.size() - 2);
    const double t = u - static_cast<double>(k);
    const QRgb a = density_points[k], b = density_points[k + 1];
    const auto mix = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return qRgb(mix(qRed(a), qRed(b)), mix(qGreen(a), qGreen(b)), mix(qBlue(a), qBlue(b)));
}

std::shared_ptr<plot::Figure> make_density_plane_figure(const orbitals::SampleTable& re,
                                                        const orbitals::SampleTable* im,
                                                        Plane plane, double third_axis_rev,
                                                        const ViewParams& params) {
    if (im) check_same_grid(re, *im, "make_density_plane_figure");
    const Section r = plane_section(re, plane, third_axis_rev, 0.0);
    std::vector<double> density(r.image.size(), 0.0);
    if (im) {
        const Section i = plane_section(*im, plane, third_axis_rev, 0.0);
        for (std::size_t m = 0; m < density.size(); ++m)
            density[m] = r.image[m] * r.image[m] + i.image[m] * i.image[m];
    } else {
        for (std::size_t m = 0; m < density.size(); ++m)
            density[m] = r.image[m] * r.image[m];
    }
    // The level is compared with |psi|, hence the root, while the stored value is the density:
    // |psi| = 50 has d = 2500 and becomes 25 percent.
    for (double& d : density)
        d = std::sqrt(d) >= params.isovalue ? d / 100.0 : 0.0; // percent of 100^2

    auto fig = std::make_shared<plot::Figure>(QColor(Qt::black));
    auto& ax = fig->add_axes<plot::Axes2D>();
    ax.set_facecolor(Qt::black);
    if (!r.xs.empty() && !r.ys.empty()) {
        // Fine bins, coloured after resampling, so the map stays the map
        // between the samples.
        constexpr int steps = 256;
        // 257 edges from 0 to 100 enclose 256 colours, each taken at its bin's middle: bin 128
        // starts at 50 percent and has the colour of 128.5 / 256.
        plot::BoundaryColormap cmap;
        for (int k = 0; k <= steps; ++k)
            cmap.edges.push_back(100.0 * k / steps);
        for (int k = 0; k < steps; ++k)
            cmap.colors.push_back(density_colour((k + 0.5) / steps));
        ax.image(std::move(density), static_cast<int>(r.xs.size()), static_cast<int>(r.ys.size()),
                 detail::section_extent(r, re.div()), std::move(cmap));
    }
    detail::style_plane(ax, plane, third_axis_rev, params);
    ax.set_colour_key(density_key());
    return fig;
}

plot::ColourKey phase_key() {
    plot::ColourKey key = key_frame();
    for (int k = 0; k < phase_bins; ++k)
        key.colours.push_back(phase_colour(phase_bin_centre(k)));
    const QString minus = QStringLiteral("\u2212"), p = QStringLiteral("\u03c0");
    // A label's place is (phase + pi) / (2 pi), so -pi / 2 stands at 0.25.
    key.labels = {{0.0, minus + p},
                  {0.25, minus + p + QStringLiteral("/2")},
                  {0.5, QStringLiteral("0")},
                  {0.75, p + QStringLiteral("/2")},
                  {1.0, p}};
    key.caption = QStringLiteral("phase");
    return key;
}

plot::ColourKey density_key() {
    plot::ColourKey key = key_frame();
    constexpr int steps = 64;
    for (int k = 0; k < steps; ++k)
        key.colours.push_back(density_colour((k + 0.5) / steps));
    key.labels = {
        {0.0, QStringLiteral("0")}, {0.5, QStringLiteral("50%")}, {1.0, QStringLiteral("100%")}};
    key.caption = QStringLiteral("|\u03c8|\u00b2");
    return key;
}

} // namespace views
