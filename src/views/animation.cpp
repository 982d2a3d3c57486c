#include "views/animation.h"

#include "orbitals/sample_table.h"
#include "orbitals/state_numbers.h"
#include "plot/figure.h"
#include "plot/gif.h"

#include <QPainter>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace views {

std::vector<int> gif_delays(int frames) {
    // Each frame ends at the hundredth nearest to its share of the six
    // seconds, so the delays differ by one at most and add up exactly.
    std::vector<int> delays(static_cast<std::size_t>(std::max(frames, 0)));
    for (int k = 0; k < frames; ++k)
        delays[static_cast<std::size_t>(k)] =
            static_cast<int>(std::lround(600.0 * (k + 1) / frames)) -
            static_cast<int>(std::lround(600.0 * k / frames));
    return delays;
}

std::vector<FrameTime> animation_times(double start, double period, int frames) {
    std::vector<FrameTime> out;
    if (frames < 1 || !(period > 0.0)) return out;
    const double step = period / frames;
    // Decimals for a hundredth of a step: 2 for a step of 0.7, none from 100.
    const int decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step / 100.0))), 0, 17);
    for (int k = 0; k < frames; ++k) {
        // Written and read back without the locale: a decimal point always.
        char text[400];
        const auto end = std::to_chars(text, text + sizeof text, start + k * step,
                                       std::chars_format::fixed, decimals)
                             .ptr;
        std::string shown(text, end);
        // "-0.000" is time 0.
        if (shown.find_first_not_of("-0.") == std::string::npos) shown.assign(1, '0');
        double t = 0.0;
        std::from_chars(shown.data(), shown.data() + shown.size(), t);
        out.push_back({t, shown});
    }
    return out;
}

double animation_period(const orbitals::State& s) {
    const auto beats = orbitals::beats(s);
    if (beats.empty())
        return 2.0 * std::numbers::pi /
               std::abs(orbitals::definite_energy_hartree(s).value_or(-1.0));
    const auto loop = orbitals::density_period(s, most_loop_beats);
    return loop ? loop->period : beats.front().period;
}

std::optional<std::string> open_loop_notice(const orbitals::State& s) {
    if (orbitals::beats(s).empty() || orbitals::density_period(s, most_loop_beats))
        return std::nullopt;
    return "the density of this state repeats only after more than " +
           std::to_string(most_loop_beats) +
           " of its slowest beats: the animation runs over one slowest beat, and its loop "
           "jumps where it starts again";
}

QImage gif_frame(const plot::Figure& fig, double dpi, const QRect& crop) {
    QImage image(fig.pixel_size(dpi), QImage::Format_RGB32);
    image.fill(fig.background());
    {
        QPainter painter(&image);
        fig.render(painter, dpi);
    }
    return image.copy(crop);
}

std::string write_animation_gif(core::OutputFile& out, const AnimationGif& a,
                                const std::function<bool(int, int)>& proceed,
                                const std::string& stop_reason) {
    const int frames = static_cast<int>(a.times.size());
    // One frame at a time in these two tables.
    orbitals::SampleTable re, im;
    // Every frame cut alike, to the part any frame draws: what a figure
    // covers, measured, depends on its texts and not on its values, so the
    // first frame's values stand in for each frame's under its own title.
    a.grids.at_time(a.times.front().t, re, im);
    QRectF drawn;
    for (int k = 0; k < frames; ++k)
        drawn =
            drawn.united(figure_of(re, a.label(k), a.drawing, a.scale, &im)->tight_bounds(a.dpi));
    const auto whole = figure_of(re, a.label(0), a.drawing, a.scale, &im);
    const QRect crop = plot::crop_rect(drawn, whole->pixel_size(a.dpi), a.dpi);
    bool stopped = false;
    const std::string error = plot::write_gif(
        out, frames,
        [&](int k) {
            if (stopped || (proceed && !proceed(k, frames))) {
                stopped = true;
                return QImage(crop.size(), QImage::Format_RGB32);
            }
            a.grids.at_time(a.times[static_cast<std::size_t>(k)].t, re, im);
            return gif_frame(*figure_of(re, a.label(k), a.drawing, a.scale, &im), a.dpi, crop);
        },
        gif_delays(frames));
    if (stopped) out.fail(stop_reason);
    return stopped ? out.error() : error;
}

} // namespace views
