/*
 * Turns the limits of an axis into tick positions and the text of their labels. axis_ticks picks
 * round positions with nice_ticks, tries their plain labels through format_tick, and picks again
 * in units of a power of ten when those will not do. ticks_within instead filters positions its
 * caller brings. Both return a Ticks whose step goes back into format_tick, where it sets the
 * number of decimals. Nothing is kept between calls.
 */
#include "plot/ticks.h"

#include "core/number.h"

#include <algorithm>
#include <cmath>

namespace plot {

namespace {

// The gap the labels of `labels` are written for: between the first two, or
// `span` where there are fewer.
double first_gap(const std::vector<double>& labels, double span) {
    return labels.size() >= 2 ? labels[1] - labels[0] : span;
}

} // namespace

std::vector<double> nice_ticks(double lo, double hi, int max_ticks) {
    std::vector<double> ticks;
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo) || max_ticks < 1) return ticks;
    // The step is the first round number not below this gap: 0 to 7 with 9 ticks gives 0.778, so
    // mag is 0.1 and the step 1. Limits that are both multiples of the step can give max_ticks + 1
    // ticks.
    const double raw = (hi - lo) / max_ticks;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10.0 * mag;
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (m * mag >= raw * (1 - 1e-9)) {
            step = m * mag;
            break;
        }
    }
    // A range whose width overflows, or whose gap underflows to 0, ends here without ticks.
    if (!(step > 0) || !std::isfinite(step)) return ticks;
    const double first = std::ceil(lo / step - 1e-9);
    const double last = std::floor(hi / step + 1e-9);
    // Multiplying a whole k keeps rounding errors from adding up. The cap also ends the loop where
    // k is so large that adding 1 leaves it unchanged.
    for (double k = first; k <= last && ticks.size() < 1000; k += 1.0) {
        double t = k * step;
        // Also turns the -0.0 that ceil gives for lo = 0 into a plain 0.
        if (std::abs(t) < step * 1e-9) t = 0.0;
        ticks.push_back(t);
    }
    return ticks;
}

QString format_tick(double value, double step) {
    int decimals = 0;
    if (step > 0 && std::isfinite(step)) {
        // Enough decimals that neighbouring ticks read differently (2.5 needs one).
        while (decimals < 12 &&
               std::abs(std::round(step * std::pow(10.0, decimals)) -
                        step * std::pow(10.0, decimals)) > 1e-6 * step * std::pow(10.0, decimals))
            ++decimals;
    }
    // A step so small that 12 decimals cannot tell neighbouring ticks apart
    // (a data range of 1e-20, say) is written in exponent form instead.
    const bool tiny = decimals == 12 && step > 0 && step < 1e-11;
    QString s = tiny ? QString::number(value, 'g', 3) : QString::number(value, 'f', decimals);
    // A small negative value can round to "-0.00"; with no other digit than 0 it loses its sign.
    bool all_zero = true;
    for (QChar c : s)
        if (c.isDigit() && c != QLatin1Char('0')) all_zero = false;
    if (all_zero && s.startsWith(QLatin1Char('-'))) s.remove(0, 1);
    if (s.startsWith(QLatin1Char('-'))) s.replace(0, 1, QChar(0x2212));
    return s;
}

QString format_tick(double value, double step, int exponent) {
    const QString plain = format_tick(value, step);
    if (exponent == 0) return plain;
    const bool negative = plain.startsWith(QChar(0x2212));
    const QString body = negative ? plain.mid(1) : plain;
    const qsizetype point = body.indexOf(QLatin1Char('.'));
    QString digits = point < 0 ? body : body.left(point) + body.mid(point + 1);
    // The power follows from where the point stood: "12.5" with exponent -3 has two digits before
    // it, so 2 - 1 - 3 gives "1.25e-02". Each leading zero dropped lowers it by one; trailing
    // zeros leave it alone.
    qsizetype at = point < 0 ? body.size() : point; // digits before the point
    while (!digits.isEmpty() && digits.front() == QLatin1Char('0')) {
        digits.remove(0, 1);
        --at;
    }
    while (!digits.isEmpty() && digits.back() == QLatin1Char('0'))
        digits.chop(1);
    if (digits.isEmpty()) return QStringLiteral("0");
    const qsizetype power = at - 1 + exponent;
    QString out = negative ? QString(QChar(0x2212)) : QString();
    out += digits.front();
    if (digits.size() > 1) out += QLatin1Char('.') + digits.mid(1);
    out += QLatin1Char('e');
    out += QLatin1Char(power < 0 ? '-' : '+');
    const QString magnitude = QString::number(std::abs(power));
    if (magnitude.size() < 2) out += QLatin1Char('0');
    return out + magnitude;
}

Ticks ticks_within(double a, double b, std::vector<double> all) {
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    std::sort(all.begin(), all.end());
    Ticks ticks;
    const double slack = (hi - lo) * 1e-9;
    for (double t : all)
        if (t >= lo - slack && t <= hi + slack) ticks.at.push_back(t);
    // Runs over the whole sorted set, not the ticks kept; duplicates have gap 0 and are skipped.
    for (std::size_t i = 1; i < all.size(); ++i) {
        const double d = all[i] - all[i - 1];
        if (d > 0.0 && (ticks.step == 0.0 || d < ticks.step)) ticks.step = d;
    }
    ticks.label = ticks.at;
    return ticks;
}

Ticks axis_ticks(double a, double b, int max_ticks,
                 const std::function<bool(const Ticks&)>& crowded) {
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    Ticks t;
    t.at = nice_ticks(lo, hi, max_ticks);
    t.label = t.at;
    t.step = first_gap(t.label, hi - lo);
    const bool long_labels = std::any_of(t.at.begin(), t.at.end(), [&](double v) {
        return format_tick(v, t.step).size() > longest_tick_label;
    });
    // Whether they are crowded is asked last: it takes measuring every label.
    if (!(t.step < 1e-11) && !long_labels && !(crowded && crowded(t))) return t;
    // For 0 to 0.00004 the exponent is -5: ticks are picked between 0 and 4, and label 0.5 stands
    // at 0.000005.
    t.exponent = static_cast<int>(std::floor(std::log10(std::max(std::abs(lo), std::abs(hi)))));
    t.label = nice_ticks(core::times_ten_to(lo, -t.exponent), core::times_ten_to(hi, -t.exponent),
                         max_ticks);
    // Positions are rebuilt from the labels, so both lists match index by index.
    t.at.clear();
    for (double v : t.label)
        t.at.push_back(core::times_ten_to(v, t.exponent));
    t.step = first_gap(t.label, hi - lo);
    return t;
}

QString power_of_ten(int exponent) {
    // Each superscript is one UTF-16 unit, so a digit's value is its index.
    static const char16_t digits[] = u"⁰¹²³⁴⁵⁶⁷⁸⁹";
    QString s = QStringLiteral("\u00d710");
    if (exponent < 0) s += QChar(0x207b);
    for (QChar c : QString::number(std::abs(exponent)))
        s += QChar(digits[c.digitValue()]);
    return s;
}

} // namespace plot
