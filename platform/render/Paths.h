#pragma once
// What the renderer knows of one vector drawing: its paths in Cairo's form, its bounds, what
// they tell of its cost and opacity, and the gradient patterns it fills with.
#include <cairo.h>

#include <cstdint>
#include <vector>

#include "platform/display/DisplayObject.h"
#include "platform/display/Graphics.h"

namespace platform::render {

struct Drawing {
    uint64_t version = 0;  // no drawing has version 0
    bool known = false;    // bounds are finite
    bool boxes = false;    // solid fills of axis-aligned rectangles only, no strokes
    bool costly = false;   // gradients or strokes: filling costs more than copying
    bool shaded = false;   // a gradient on anything but a rectangle: costly at any size
    int curves = 0;
    Rect bounds;  // local: every point and control point, half the widest stroke
    Rect ink;     // the same for paths that paint something (a mask counts all)
    bool inked = false;
    Rect solid;                                         // the largest opaque solid rectangle among the paths
    std::vector<std::vector<cairo_path_data_t>> paths;  // one per GraphicsPath
    std::vector<cairo_pattern_t*> patterns;             // gradient fills, made at patternAlpha
    double patternAlpha = -1;
    uint64_t fingerprint = 0;  // of what the paths draw: equal drawings have equal ones

    // Reads the drawing anew (after release()).
    void build(const Graphics& g);
    // Lets go of the paths and patterns; the next use builds them again.
    void release();
    // Fills and strokes the paths onto `cr` under `m` at `alpha`. For a mask every fill counts
    // as opaque coverage and strokes are left out.
    void fill(cairo_t* cr, const Graphics& g, const Matrix& m, double alpha, bool mask);
};

// Adds a path of Cairo's form to the current path of `cr`.
void appendPath(cairo_t* cr, std::vector<cairo_path_data_t>& data);
// The rectangle of a path that outlines one axis-aligned rectangle and nothing else.
bool axisRect(const std::vector<PathSegment>& s, Rect& out);

inline bool hasFill(const GraphicsPath& p) {
    return p.fill.kind != FillStyle::Kind::None;
}
bool hasStroke(const GraphicsPath& p);

// Fills, strokes and bitmaps the subtree draws, counted up to `limit` (a mask, a filter or a
// drawing of its own count as `limit`). `weighSmoothing`: a smoothed bitmap, resampled as it
// is drawn, counts as many.
int drawOps(const DisplayObject& o, int limit, bool weighSmoothing = false);

}  // namespace platform::render
