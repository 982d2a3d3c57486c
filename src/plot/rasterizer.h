#pragma once
// The mark rasterizer of the 3D axes: dots and lit translucent triangles
// written straight into a premultiplied ARGB32 image. QPainter would be far
// too slow for a million dots, and drawing the marks as one image also keeps
// pdf and svg files small (the cloud is embedded as a picture).
//
// Triangles come projected, dots with the projection that places them:
// positions are pixels of the target image (pixel (i, j) covers
// [i, i+1) x [j, j+1)), depths are distances from the eye (larger is
// farther). Marks are drawn far to near and blended source-over; there is no
// depth buffer, so translucent surfaces look right.

#include "core/parallel.h"
#include "plot/depth_sort.h"

#include <QColor>
#include <QImage>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace plot {

struct DotStyle {
    float radius_px = 1.0f; // disc radius; the disc's area is what shows
    QColor color;           // its alpha multiplies the coverage
    // In a thinned cloud each dot drawn stands for this many: a speck adds
    // that much more alpha to its pixels, a larger dot covers that much more
    // area.
    float stands_for = 1.0f;
};

// Dots of one style, still in data coordinates. The cloud only points at
// them; whoever fills it keeps them alive while it is drawn.
struct DotSet {
    const float* xyz = nullptr; // x0, y0, z0, x1, y1, z1, ...
    std::size_t count = 0;      // number of dots (a third of the floats)
    DotStyle style;
    // Instead of a list, when `values` is set: the points of a grid whose
    // values pass a level, as DotSpan (depth_sort.h) describes; `count` of
    // them. Nothing is copied.
    const double* values = nullptr;
    std::size_t n = 0;
    const float* coordinate = nullptr;
    double level = 0.0;
    bool negative = false;
    // Only every stride-th dot (of the list, or of the grid's points) is drawn.
    std::size_t stride = 1;
};

// All dots of an axes and the projection that takes them to the image: for
// a dot p = (x, y, z, 1) its depth is w = W.p and its pixel (X.p / w, Y.p / w).
// The dots are projected as they are drawn rather than kept projected: a
// projected copy of a fine cloud (tens of millions of dots) would take more
// memory than the points themselves, and projecting is a few multiply-adds.
struct DotCloud {
    static constexpr float kNoLimit = std::numeric_limits<float>::infinity();

    std::vector<DotSet> sets; // drawn in this order where equally far
    std::array<float, 4> x_row{1.0f, 0.0f, 0.0f, 0.0f};
    std::array<float, 4> y_row{0.0f, 1.0f, 0.0f, 0.0f};
    std::array<float, 4> w_row{0.0f, 0.0f, 0.0f, 1.0f};
    // Only dots with lo <= p <= hi in every coordinate are drawn.
    std::array<float, 3> lo{-kNoLimit, -kNoLimit, -kNoLimit};
    std::array<float, 3> hi{kNoLimit, kNoLimit, kNoLimit};
    // Range the depths lie in, when the caller knows it (saves a pass over
    // the dots); left equal, it is measured. Depths outside it are clamped.
    float depth_near = 0.0f;
    float depth_far = 0.0f;
    // Bytes up to which the sorted dots keep their pixels (see sort_dots);
    // beyond it they are kept as indices and projected again as drawn.
    std::size_t sorted_pixel_budget = kSortedPixelBudget;

    std::size_t size() const {
        std::size_t n = 0;
        for (const DotSet& s : sets)
            n += s.count;
        return n;
    }
};

struct MeshStyle {
    QColor face;
    float alpha = 1.0f; // opacity of the surface (the colour's own alpha is ignored)
    // The triangles take their colour from their corners (TriangleSoup::rgb,
    // blended by the barycentric weights at each pixel) instead of `face`.
    bool vertex_colours = false;
};

// All triangles of all meshes, in the order they were added. Triangles of
// one style that share an edge (the same two vertex indices) and lie on
// either side of it on the picture continue one surface; every other edge is
// on the surface's outline (see rasterize).
struct TriangleSoup {
    std::vector<float> xy;                // per vertex, pixels
    std::vector<float> normal;            // per vertex, 3 floats in view space:
                                          // x right, y up, z toward the viewer
    std::vector<float> rgb;               // per vertex, 3 floats 0..255, or empty:
                                          // read for styles with vertex_colours
    std::vector<std::uint32_t> triangles; // 3 vertex indices per triangle
    std::vector<double> depth;            // per triangle
    std::vector<std::uint16_t> style;     // per triangle, indexes `styles`
    std::vector<MeshStyle> styles;
    // Whether the outline of the surfaces is anti-aliased (see rasterize).
    // A draft drawn while the view turns may leave it jagged.
    bool anti_alias = true;

    std::size_t size() const { return std::min(depth.size(), triangles.size() / 3); }
};

// One pixel of a line or text that is drawn in depth with the marks: its
// premultiplied ARGB32 colour (what the line or text leaves on a transparent
// pixel) and the depth of the line or text there. Pixels of several lines
// and texts may share a place; each is blended in its own turn.
struct OverlayPixel {
    int x = 0;
    int y = 0;
    std::uint32_t argb = 0;
    double depth = 0.0;
};

// Ambient plus two-sided diffuse light: a face and its back are lit alike, so
// the inside of a translucent lobe seen through its front is not black. The
// weights keep saturated colours such as #ff00ff recognisable at every angle.
struct Lighting {
    float ambient = 0.45f;
    float diffuse = 0.55f;
    float direction[3] = {-0.3f, 0.45f, 1.0f}; // view space, need not be unit
};

// Draws the dots and triangles into `target` (Format_ARGB32_Premultiplied),
// farthest first.
//
// Each dot deposits its area as alpha (times its colour's alpha), wherever
// its centre falls: one smaller than a pixel over the 2 x 2 pixels around
// it, a larger one as a disc covering each pixel by the area it holds; the
// centre is kept to 1/32 px. So a regular grid of dots does not beat with
// the pixel grid.
//
// Triangles are filled with the pixel-centre rule, so that the triangles of
// a surface cover each pixel inside it once and a translucent surface shows
// no seams. With anti_alias, the outline of each surface (its boundary, and
// its folds, where both triangles of an edge lie on one side of it: the
// silhouette of a lobe) is anti-aliased: a pixel the outline crosses gets
// the surface in proportion to the share of the pixel it covers, blended in
// the same far-to-near order, so the outline keeps its place. A pixel wholly
// inside every outline is drawn exactly as without anti-aliasing. Folds of
// a surface that only wrinkles (past which the surface nearby goes on) are
// no outline. What is worked out about the outline is kept by the calling
// thread for the next frame (memory in proportion to the triangles).
//
// Dots are sorted by quantised depth (a stable counting sort,
// so equally far dots keep the order of their sets and within them), triangles
// of all meshes together by exact depth with ties broken by their order; where
// a dot and a triangle are equally far the dot goes first. Dots of a single
// style with no triangles are drawn as given: one colour blended over itself
// comes out the same in any order.
//
// `overlays` are blended in among them by depth: after every mark at least as
// far and before every nearer one (where equally far, the mark first), so a
// line hides behind an opaque lobe and shows through a translucent one.
// Pixels that no overlay pixel shares come out exactly as without overlays.
// Where a single style of dot is drawn as given, the overlay pixels' places
// are worked out again from the dots in front of and behind each overlay
// pixel (one more pass over the dots).
//
// From kParallelDrawMarks marks (dots, and each triangle counting as eight)
// on a target of kParallelDrawPixels pixels or more, Threads::automatic also
// draws on two threads, each going through all the marks in order but
// writing only its own half of the rows. That pays where blending into a
// picture larger than the caches is the cost (a 400 dpi file), and where the
// marks outnumber a smaller picture's pixels kMarksPerPixelForBands times
// (a fine cloud on the screen: each dot's blending costs more than reading
// it twice); on a screen's picture of fewer marks both threads would mostly
// read the same marks twice. `threads` is
// passed on to the depth sort (see depth_sort.h) too. The picture is the
// same for Threads::one and Threads::automatic. Reads the marks and writes
// only `target`: calls on distinct targets may run on several threads at once.
inline constexpr std::size_t kParallelDrawMarks = 100000;
inline constexpr std::size_t kParallelDrawPixels = std::size_t{1} << 20;
inline constexpr std::size_t kMarksPerPixelForBands = 8;
// Sorted dots kept as indices (see depth_sort.h), from which a picture drawn
// on one thread has them projected on a second, a stretch ahead.
inline constexpr std::size_t kProjectAheadDots = std::size_t{1} << 21;
void rasterize(QImage& target, const DotCloud& dots, const TriangleSoup& triangles,
               std::span<const OverlayPixel> overlays, const Lighting& light = {},
               core::Threads threads = core::Threads::automatic);
void rasterize(QImage& target, const DotCloud& dots, const TriangleSoup& triangles,
               const Lighting& light = {}, core::Threads threads = core::Threads::automatic);

} // namespace plot
