#pragma once
// 3D axes: a box seen in perspective with three grey panes on its far sides,
// grid lines on them, ticked axis lines on the near lower edges, and marks
// (dots, translucent lit meshes, lines, texts) inside. The marks are drawn by
// the rasterizer into one image; the frame and texts with QPainter.
//
// Marks are given in data coordinates (the units of the limits); widths, font
// sizes and marker areas in points. Drawing only reads the axes (see
// figure.h for threads); the setters must not run while a draw does.

#include "core/big_vector.h"
#include "plot/colour_key.h"
#include "plot/figure.h"
#include "plot/projection.h"
#include "plot/style.h"

#include <QColor>
#include <QPointF>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace plot {

struct DotCloud;
struct TriangleSoup;

class Axes3D : public Axes {
  public:
    using Point = std::array<double, 3>;

    Axes3D();

    QRectF draw(QPainter& painter, const QRectF& rect, double dpi) const override;
    // The same bounds without rasterizing the marks.
    QRectF measure(QPainter& painter, const QRectF& rect, double dpi) const override;

    // --- camera -----------------------------------------------------------
    bool can_turn() const override { return true; }
    // Adds to azimuth (kept in (-180, 180]) and elevation (clamped to ±90).
    void turn(double d_azimuth_deg, double d_elevation_deg) override;
    // Multiplies the zoom, kept within [kMinZoom, kMaxZoom].
    void zoom(double factor) override;
    const Camera& camera() const { return camera_; }
    // A draft, drawn while the view is being turned, shows at most about
    // kDraftDots dots (every k-th of each set, each standing for k, so the
    // cloud keeps its density), meshes coarsened and at half the resolution,
    // and the lines and texts over the marks. The frame is drawn as ever.
    void set_draft(bool on) override { draft_ = on; }
    bool draft() const { return draft_; }
    static constexpr std::size_t kDraftDots = 400000;
    void set_camera(const Camera& c);
    static constexpr double kMinZoom = 0.25;
    static constexpr double kMaxZoom = 8.0;

    // --- box ----------------------------------------------------------------
    // Data limits of each axis; marks outside them are clipped away. A limit
    // pair with no extent draws an empty axes (no box, no marks).
    void set_xlim(double lo, double hi) { set_lim(0, lo, hi); }
    void set_ylim(double lo, double hi) { set_lim(1, lo, hi); }
    void set_zlim(double lo, double hi) { set_lim(2, lo, hi); }
    void set_lim(int axis, double lo, double hi);
    std::array<double, 2> lim(int axis) const { return lim_[clamp_axis(axis)]; }
    // Relative side lengths of the box as drawn, whatever the limits; 4:4:3
    // unless set. (1, 1, 1) shows a cube.
    void set_box_aspect(double x, double y, double z);

    // --- look of the frame ----------------------------------------------------
    // Fill of the whole axes rectangle behind the box.
    void set_facecolor(QColor c) { facecolor_ = c; }
    // Fill of the pane on the far side of `axis` (0 x, 1 y, 2 z); alpha allowed.
    void set_pane_color(int axis, QColor c) { axis_[clamp_axis(axis)].pane = c; }
    // Grid lines on the panes at the major ticks.
    void grid(bool on) { grid_ = on; }
    // The axis line is the box edge carrying the ticks and tick labels.
    void set_axis_line_color(int axis, QColor c) { axis_[clamp_axis(axis)].line = c; }
    void set_axis_line_visible(int axis, bool on) { axis_[clamp_axis(axis)].line_visible = on; }
    // Fixed tick positions; an empty list shows no ticks and no tick labels.
    void set_ticks(int axis, std::vector<double> ticks);
    // Tick labels show the tick times 10^exponent: data drawn in units of a
    // power of ten keeps its own numbers on the axes.
    void set_tick_exponent(int exponent) { tick_exponent_ = exponent; }
    // Colour of the tick marks and their labels.
    void set_tick_color(int axis, QColor c) { axis_[clamp_axis(axis)].tick_color = c; }
    // Axis title, placed beyond the tick labels.
    void set_label(int axis, const QString& text, const TextStyle& style);

    // --- marks ----------------------------------------------------------------
    // Round dots without outline, `area_pt2` the marker area in points squared
    // (diameter 2 * sqrt(area / pi) pt). Dots keep their colour at any depth.
    // `xyz` is a flat x, y, z, x, y, z, ... buffer of 3n floats (a partial
    // point at the end is dropped). Each call adds one set of dots; where dots
    // of several sets are equally far, the set added first is drawn first.
    void scatter(std::vector<float> xyz, double area_pt2, QColor color);
    // The same, taking over a large buffer without a copy.
    void scatter(core::big_vector<float> xyz, double area_pt2, QColor color);
    // The same for `count` points at `xyz` that the axes share with others
    // (several sets may be parts of one buffer); nothing is copied, and the
    // points must not change while shared.
    void scatter(std::shared_ptr<const float[]> xyz, std::size_t count, double area_pt2,
                 QColor color);
    // Dots at the points of a cubic grid whose value passes a level, in grid
    // order, drawn as scatter() draws the same points listed in that order;
    // but nothing is copied: the axes share the grid's values (which must not
    // change while shared) and work each point out as they draw it.
    struct GridDots {
        std::shared_ptr<const double[]> values; // n^3 values, x index slowest, z fastest
        std::vector<float> coordinate;          // the n coordinates of every axis
        double level = 0.0;                     // a dot has value >= level; in the negative set,
        bool negative = false;                  // a dot has not, and has value <= -level
        std::size_t count = 0;                  // how many points pass
    };
    void scatter(GridDots dots, double area_pt2, QColor color);
    // A triangle mesh of colour `face` at opacity `alpha` (0..1, clamped), lit
    // from the front. `triangles` index `vertices` (from 0; a triangle naming
    // a missing vertex is dropped); `normals`, one per vertex, need not be of
    // unit length. Without them (or with any other count) they are made from
    // the faces, weighted by area.
    void add_mesh(core::big_vector<Point> vertices,
                  core::big_vector<std::array<std::uint32_t, 3>> triangles, QColor face,
                  double alpha, core::big_vector<Point> normals = {});
    // The same with a colour at each vertex (`colours`, one a vertex, their
    // alpha ignored), blended across each triangle between its corners and
    // lit as a face colour is; a count other than the vertices' draws the
    // whole mesh grey.
    void add_mesh(core::big_vector<Point> vertices,
                  core::big_vector<std::array<std::uint32_t, 3>> triangles,
                  std::vector<QRgb> colours, double alpha, core::big_vector<Point> normals = {});
    // Lines and texts are drawn over the dots and meshes and are not clipped;
    // the line width is in points.
    void line3d(const Point& p0, const Point& p1, QColor color, double width_pt);
    void text3d(const Point& p, const QString& text, const TextStyle& style,
                HAlign h = HAlign::Center, VAlign v = VAlign::Center);
    // Title centred over the axes, its bottom at `y` in axes units (0 is the
    // bottom of the axes rectangle, 1 its top).
    void set_title(const QString& text, const TextStyle& style, double y = 1.07);
    // A colour key right of the axes rectangle's top corner (colour_key.h),
    // in the figure's margin, where neither the box nor its texts go; drawn
    // after everything else. Not among text_boxes: colour_key_layout with
    // the axes rectangle gives its place.
    void set_colour_key(ColourKey key) { key_ = std::move(key); }

    // Where `p` (data coordinates) appears, in device pixels, when the axes
    // are drawn into `rect`; nothing when the limits have no extent or p is
    // behind the eye.
    std::optional<QPointF> project(const Point& p, const QRectF& rect) const;

    // A text that a draw shows: what it is, and its box in device pixels.
    struct TextBox {
        enum class Kind { Title, Text, TickLabel, AxisLabel };
        Kind kind;
        int of; // the text3d text's index (Text), or the axis 0..2 (TickLabel, AxisLabel)
        QRectF box;
    };
    // Every text a draw into `rect` shows: the title, the texts added with
    // text3d, and the tick labels and axis titles that were kept, in that
    // order. No two overlap, and texts of different things (two axes, an
    // axis and its title, a letter and a tick label) stay kTextGapPt apart,
    // so that they never read as one: the texts added with text3d are moved
    // out from the box's centre as far as that takes, a tick label that
    // cannot keep clear is left out, and an axis title goes further out.
    std::vector<TextBox> text_boxes(const QRectF& rect, double dpi) const;
    // About the width of a space in the tick labels' font.
    static constexpr double kTextGapPt = 2.5;

  private:
    static int clamp_axis(int axis) { return axis < 0 ? 0 : (axis > 2 ? 2 : axis); }
    void push_mesh(core::big_vector<Point> vertices,
                   core::big_vector<std::array<std::uint32_t, 3>> triangles,
                   std::vector<QRgb> colours, QColor face, double alpha,
                   core::big_vector<Point> normals);

    struct AxisLook {
        QColor pane;
        QColor line = QColor(Qt::black);
        bool line_visible = true;
        bool auto_ticks = true;
        std::vector<double> ticks;
        QColor tick_color = QColor(Qt::black);
        QString label;
        TextStyle label_style;
    };
    struct Scatter {
        std::shared_ptr<const float[]> xyz; // count points, x, y, z each
        std::size_t count = 0;
        double area_pt2;
        QColor color;
        GridDots grid; // used when it has values
    };
    struct Mesh {
        core::big_vector<Point> vertices;
        core::big_vector<std::array<std::uint32_t, 3>> triangles;
        core::big_vector<Point> normals;
        std::vector<QRgb> colours; // one a vertex, or none: `face` throughout
        QColor face;
        double alpha;
    };
    struct Line {
        Point p0, p1;
        QColor color;
        double width_pt;
    };
    struct Text {
        Point p;
        QString text;
        TextStyle style;
        HAlign h;
        VAlign v;
    };
    // Where the texts of the frame go (axes3d.cpp).
    struct PlacedText;
    struct FrameTexts;
    FrameTexts frame_texts(const Projection& view, const QRectF& rect, double dpi) const;
    std::optional<QRectF> title_box(const QRectF& rect, double dpi) const;
    // Where each text3d text is drawn (device pixels; nothing when it is not
    // drawn) and its box: at its point, or where that would overlap the title
    // or an earlier text or come within kTextGapPt of one, moved out from the
    // box's centre until it does not.
    struct TextAnchor {
        QPointF at;
        QRectF box;
    };
    std::vector<std::optional<TextAnchor>> text_anchors(const Projection& view, const QRectF& rect,
                                                        double dpi) const;
    // Draws the frame, and the marks too if `with_marks`; returns the bounds.
    QRectF draw_parts(QPainter& painter, const QRectF& rect, double dpi, bool with_marks) const;
    struct Drawing; // one draw, part by part (axes3d.cpp)
    // The marks as the rasterizer takes them: the dots with their projection
    // and the limits, the triangles projected and clipped to the limits.
    DotCloud dot_cloud(const Projection& view, double dpi) const;
    // The triangles of `meshes` (meshes_ or their drafts).
    TriangleSoup triangle_soup(const Projection& view, const std::vector<Mesh>& meshes) const;
    // Coarser likenesses of the meshes for drafts, made at the first draft
    // that needs them and kept until a mesh is added.
    const std::vector<Mesh>& draft_meshes() const;
    static Mesh coarse_copy(const Mesh& m);

    Camera camera_;
    std::array<std::array<double, 2>, 3> lim_{{{0.0, 1.0}, {0.0, 1.0}, {0.0, 1.0}}};
    std::array<double, 3> aspect_{4.0, 4.0, 3.0};
    QColor facecolor_ = QColor(Qt::white);
    std::array<AxisLook, 3> axis_;
    bool grid_ = true;
    int tick_exponent_ = 0;
    bool draft_ = false;

    std::vector<Scatter> scatters_;
    std::vector<Mesh> meshes_;
    mutable std::mutex draft_mutex_;
    mutable std::vector<Mesh> draft_meshes_;
    mutable bool drafts_made_ = false;
    std::vector<Line> lines_;
    std::vector<Text> texts_;

    QString title_;
    TextStyle title_style_;
    double title_y_ = 1.07;
    std::optional<ColourKey> key_;
};

} // namespace plot
