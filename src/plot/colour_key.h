#pragma once
// A colour key: a narrow upright bar of colours with labels beside it and a
// caption over it, drawn beside an axes box, to the right of its top corner,
// where the box, its tick labels (left and below) and its title (centred
// above) leave the figure free. Sizes in points, places in device pixels.

#include "plot/style.h"

#include <QRectF>
#include <QRgb>
#include <QString>
#include <utility>
#include <vector>

class QPainter;

namespace plot {

struct ColourKey {
    // The bar's colours from its bottom up, each over an equal stretch.
    std::vector<QRgb> colours;
    // Labels at places along the bar, 0 its bottom edge and 1 its top edge.
    std::vector<std::pair<double, QString>> labels;
    QString caption; // over the bar; may be empty
    TextStyle style; // of the labels, the caption and the bar's outline
    double bar_width_pt = 8.0;
    double bar_height_pt = 96.0;
    double gap_pt = 6.0; // from the box to the bar, and the caption to the box's top
};

// Where a key goes beside `box` at `dpi`: the bar, each label's box (in the
// order of key.labels), the caption's box (empty without one) and the
// bounds of them all (the texts by their full boxes).
struct KeyLayout {
    QRectF bar;
    std::vector<QRectF> labels;
    QRectF caption;
    QRectF bounds;
};
KeyLayout colour_key_layout(const ColourKey& key, const QRectF& box, double dpi,
                            Measure m = Measure::AsDrawn);

// Draws the key where colour_key_layout puts it; returns the box it covers,
// the texts by their ink, as the axes count their own texts.
QRectF draw_colour_key(QPainter& painter, const ColourKey& key, const QRectF& box, double dpi);
// The box draw_colour_key returns, found ahead of any draw.
QRectF colour_key_reach(const ColourKey& key, const QRectF& box, double dpi);

} // namespace plot
