#pragma once
// Where the labels of marked places go (Axes2D::marker): a line rising from
// its foot to a label that names it. A pure layout in device pixels, worked
// out at the dpi of each draw before anything is drawn, since the fonts'
// sizes in pixels round differently at each dpi.
//
// Contract of place_labels:
// - Each label is placed in the order given, against everything placed
//   before it. Its box keeps its size; it goes beside its line, its bottom
//   at the wanted height: right of the line (left edge at x + gap), or as
//   far left as the room's right edge asks. From there it may move up or
//   down, and left as far as having the line `gap` beyond its right edge
//   (between those, the line meets its bottom edge), in steps of `step`
//   pixels. A step up costs one, a step left two, and a step down one more
//   than all the steps up there are (a label goes below its wanted height
//   only where nothing above is free); the free place of least cost is
//   taken, and among equals the one further right.
// - A place is free when the box lies inside `room` and no lower than the
//   line's foot, keeps `clear` pixels from every text (the given ones and
//   the labels placed before) and from the lines of the markers placed
//   before, and its own line, from the foot up to its bottom, keeps `clear`
//   from every text. The plotted `lines` are kept `clear` of too where some
//   place allows it; otherwise the label may cover them.
// - A label with no free place is left out, and its line ends at the
//   wanted height. Where a label is left out or covers a plotted line, the
//   layout is worked out again with the columns of those markers (their x,
//   from the foot up to the room's top) kept clear by the labels placed
//   before them, so that those make room for them; a marker's column once
//   kept clear stays so, round after round, for at most four rounds and
//   until a round adds none. The
//   layout that leaves out the fewest labels (then covers the fewest
//   plotted lines) wins, the first of equals.
// - More than 64 markers (hundreds, say) keep their labels in the columns
//   where they are wanted (no moves left) and get no second round, for the
//   search grows with the square of their number.
// - Same input, same output: the result depends on nothing else.

#include <QPointF>
#include <QRectF>
#include <optional>
#include <vector>

namespace plot {

// A straight line of some width, in device pixels.
struct PlacedLine {
    QPointF a, b;
    double half_width = 0;
};

// One marker to place: its line at `x` from `foot` (device pixels; y grows
// downwards, so the foot is the larger y) and its label's box where it is
// wanted: left edge at x + gap, bottom at the wanted height.
struct MarkerToPlace {
    double x = 0, foot = 0;
    double half_width = 0;
    QRectF label;
};

// What a marker becomes: its line ends at `top`; `box` is where its label
// goes, none when it is left out.
struct MarkerPlace {
    double top = 0;
    std::optional<QRectF> box;
    bool over_lines = false; // the label covers a plotted line
};

struct MarkerRoom {
    QRectF room;                   // the labels stay inside
    std::vector<QRectF> texts;     // texts in place already
    std::vector<PlacedLine> lines; // plotted lines, kept clear where there is room
    double gap = 0;                // the line to the label's left edge
    double clear = 0;              // the least distance to other texts and lines
    double step = 1;               // of the search, > 0
};

std::vector<MarkerPlace> place_labels(const MarkerRoom& room,
                                      const std::vector<MarkerToPlace>& markers);

} // namespace plot
