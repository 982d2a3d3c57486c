#include "plot/style.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace plot {

QFont make_font(const TextStyle& style, double dpi) {
    QFont f(style.family);
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(points_to_px(style.size_pt, dpi)))));
    f.setBold(style.bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

namespace {
// The font measured as `m` says: for Measure::Ahead a twin that differs only
// in a strategy without effect on scalable fonts, which gives it an engine
// of its own.
QFont measured_font(const TextStyle& style, double dpi, Measure m) {
    QFont f = make_font(style, dpi);
    if (m == Measure::Ahead)
        f.setStyleStrategy(QFont::StyleStrategy(f.styleStrategy() | QFont::PreferQuality));
    return f;
}

QPointF origin_for(const QFontMetricsF& fm, QPointF anchor, const QString& text, HAlign h,
                   VAlign v) {
    const double w = fm.horizontalAdvance(text);
    double x = anchor.x();
    if (h == HAlign::Center) x -= w / 2.0;
    if (h == HAlign::Right) x -= w;
    double y = anchor.y(); // baseline
    switch (v) {
    case VAlign::Top:
        y += fm.ascent();
        break;
    case VAlign::Center:
        y += (fm.ascent() - fm.descent()) / 2.0;
        break;
    case VAlign::Bottom:
        y -= fm.descent();
        break;
    case VAlign::Baseline:
        break;
    }
    return {x, y};
}
} // namespace

QRectF text_bounds(QPointF anchor, const QString& text, const TextStyle& style, double dpi,
                   HAlign h, VAlign v, Measure m) {
    const QFontMetricsF fm(measured_font(style, dpi, m));
    const QPointF o = origin_for(fm, anchor, text, h, v);
    return QRectF(o.x(), o.y() - fm.ascent(), fm.horizontalAdvance(text), fm.height());
}

QRectF text_ink_bounds(QPointF anchor, const QString& text, const TextStyle& style, double dpi,
                       HAlign h, VAlign v, Measure m) {
    const QFontMetricsF fm(measured_font(style, dpi, m));
    const QPointF o = origin_for(fm, anchor, text, h, v);
    return fm.tightBoundingRect(text).translated(o);
}

QRectF draw_text(QPainter& painter, QPointF anchor, const QString& text, const TextStyle& style,
                 double dpi, HAlign h, VAlign v) {
    const QFont font = make_font(style, dpi);
    const QFontMetricsF fm(font);
    const QPointF o = origin_for(fm, anchor, text, h, v);
    painter.save();
    painter.setFont(font);
    painter.setPen(style.color);
    painter.drawText(o, text);
    painter.restore();
    return QRectF(o.x(), o.y() - fm.ascent(), fm.horizontalAdvance(text), fm.height());
}

std::vector<double> nice_ticks(double lo, double hi, int max_ticks) {
    std::vector<double> ticks;
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo) || max_ticks < 1) return ticks;
    const double raw = (hi - lo) / max_ticks;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10.0 * mag;
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (m * mag >= raw * (1 - 1e-9)) {
            step = m * mag;
            break;
        }
    }
    if (!(step > 0) || !std::isfinite(step)) return ticks;
    const double first = std::ceil(lo / step - 1e-9);
    const double last = std::floor(hi / step + 1e-9);
    for (double k = first; k <= last && ticks.size() < 1000; k += 1.0) {
        double t = k * step;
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

} // namespace plot
