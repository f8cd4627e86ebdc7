// Cairo paths and bounds of vector drawings, and their filling.
#include "platform/render/Paths.h"

#include <cmath>
#include <limits>

#include "platform/display/BitmapData.h"
#include "platform/display/Container.h"
#include "platform/render/Basics.h"

namespace platform::render {

namespace {

// Turns the segments of a vector drawing into Cairo path data, sums up what they cover and how
// costly they are, and paints them. Drawing::build reads a Graphics once and leaves one data list
// per path, in the same order, so that Drawing::fill can walk both by one index. Gradient patterns
// are made late, at the first fill that needs them, and stay until the alpha changes or release
// lets them go. The order is therefore release, build, then any number of fills with the Graphics
// that was built. The free functions answer questions about shape and cost for the rest of the
// renderer.
constexpr double kGradientBox = 819.2;  // half side of the runtime's unit gradient square

// Cairo path data of the segments (quadratics raised to cubics), in the drawing's own units.
void buildPath(const std::vector<PathSegment>& segments, std::vector<cairo_path_data_t>& out) {
    // A header's length counts itself and its points: 2 for a move or a line, 4 for a curve, 1 for
    // a close. Cairo steps through the data by it, so it must match the points pushed after it.
    out.clear();
    auto header = [&](cairo_path_data_type_t type, int length) {
        cairo_path_data_t d;
        d.header.type = type;
        d.header.length = length;
        out.push_back(d);
    };
    auto point = [&](double x, double y) {
        cairo_path_data_t d;
        d.point.x = x;
        d.point.y = y;
        out.push_back(d);
    };
    double cx = 0, cy = 0, sx = 0, sy = 0;
    for (const auto& s : segments) {
        switch (s.op) {
            case PathSegment::Op::MoveTo:
                header(CAIRO_PATH_MOVE_TO, 2);
                point(s.x, s.y);
                cx = sx = s.x;
                cy = sy = s.y;
                break;
            case PathSegment::Op::LineTo:
                header(CAIRO_PATH_LINE_TO, 2);
                point(s.x, s.y);
                cx = s.x;
                cy = s.y;
                break;
            case PathSegment::Op::CurveTo: {  // quadratic: raise to a cubic
                // Each cubic control point lies two thirds of the way from an end to the quadratic
                // one. In one axis, from 0 to 9 with control 3: c1 = 0 + 2/3 * 3 = 2 and c2 = 9 +
                // 2/3 * (3 - 9) = 5. This needs the pen position, which is why every case keeps cx
                // and cy up to date.
                double c1x = cx + 2.0 / 3.0 * (s.cx1 - cx), c1y = cy + 2.0 / 3.0 * (s.cy1 - cy);
                double c2x = s.x + 2.0 / 3.0 * (s.cx1 - s.x), c2y = s.y + 2.0 / 3.0 * (s.cy1 - s.y);
                header(CAIRO_PATH_CURVE_TO, 4);
                point(c1x, c1y);
                point(c2x, c2y);
                point(s.x, s.y);
                cx = s.x;
                cy = s.y;
                break;
            }
            case PathSegment::Op::CubicTo:
                header(CAIRO_PATH_CURVE_TO, 4);
                point(s.cx1, s.cy1);
                point(s.cx2, s.cy2);
                point(s.x, s.y);
                cx = s.x;
                cy = s.y;
                break;
            case PathSegment::Op::Close:
                header(CAIRO_PATH_CLOSE_PATH, 1);
                // Closing puts the pen back at the start of the subpath; a quadratic that follows
                // without a move is raised from there.
                cx = sx;
                cy = sy;
                break;
        }
    }
}

// Bounds being gathered.
struct Extent {
    // Starts inside out (l above r, t above b), so the first point sets all four sides and any()
    // stays false until then.
    double l = std::numeric_limits<double>::infinity(), t = l, r = -l, b = -l;
    bool finite = true;
    void add(double x, double y, double half) {
        // std::min and std::max as called here pass over a NaN without a trace, so the flag is
        // what records that a coordinate was unusable.
        finite = finite && std::isfinite(x) && std::isfinite(y);
        l = std::min(l, x - half);
        r = std::max(r, x + half);
        t = std::min(t, y - half);
        b = std::max(b, y + half);
    }
    bool any() const { return l <= r && t <= b; }
    Rect rect() const { return any() ? Rect{l, t, r - l, b - t} : Rect{}; }
};

// A curve stays inside its control points. A move counts only once something is drawn from
// it: every path starts with one at wherever the pen stood.
void addPathExtent(const std::vector<PathSegment>& segments, double half, Extent& out) {
    Point pen;
    bool pending = false;
    for (const auto& s : segments) {
        switch (s.op) {
            case PathSegment::Op::MoveTo:
                pen = {s.x, s.y};
                pending = true;
                continue;
            case PathSegment::Op::Close:
                continue;
            case PathSegment::Op::CubicTo:
                out.add(s.cx2, s.cy2, half);
                [[fallthrough]];
            case PathSegment::Op::CurveTo:
                out.add(s.cx1, s.cy1, half);
                [[fallthrough]];
            case PathSegment::Op::LineTo:
                // Moves to (0,0) and then (50,50) before a line to (60,50) give x from 50 to 60:
                // the first move was replaced before anything was drawn from it.
                if (pending) out.add(pen.x, pen.y, half);
                pending = false;
                out.add(s.x, s.y, half);
                break;
        }
    }
}

// A fill that changes some pixel: alpha 0 leaves them as they are.
bool paintsFill(const FillStyle& f) {
    if (f.kind == FillStyle::Kind::Solid) return f.alpha > 0;
    if (f.kind != FillStyle::Kind::Gradient) return false;
    const GradientFill& g = f.gradient;
    // Only stops that have a colour, an alpha and a ratio count; the surplus of a longer list is
    // ignored, here as in makeGradient and fill.
    size_t n = std::min({g.colors.size(), g.alphas.size(), g.ratios.size()});
    for (size_t i = 0; i < n; ++i)
        if (!(g.alphas[i] <= 0)) return true;
    return false;
}

// The caller owns the pattern. The gradient's matrix must be invertible and have at least one
// stop, which fill checks first. The alpha `a` is baked into the stops, so a pattern serves that
// one alpha only.
cairo_pattern_t* makeGradient(const GradientFill& g, double a) {
    size_t n = std::min({g.colors.size(), g.alphas.size(), g.ratios.size()});
    cairo_pattern_t* pat = g.radial ? cairo_pattern_create_radial(0, 0, 0, 0, 0, kGradientBox)
                                    : cairo_pattern_create_linear(-kGradientBox, 0, kGradientBox, 0);
    for (size_t i = 0; i < n; ++i) {
        // Ratios run from 0 to 255: 51 becomes offset 0.2. The clamp handles infinities but lets a
        // NaN through, which the next line turns into 0.
        double off = std::clamp(g.ratios[i] / 255.0, 0.0, 1.0);
        if (!std::isfinite(off)) off = 0;
        cairo_pattern_add_color_stop_rgba(pat, off, channel(g.colors[i], 16), channel(g.colors[i], 8),
                                          channel(g.colors[i], 0), std::clamp(g.alphas[i] * a, 0.0, 1.0));
    }
    cairo_matrix_t pm = toCairo(g.matrix);
    if (!g.radial) {
        // Only the gradient's own axis matters to a linear gradient. Across it, the small box
        // scale would carry device distances into the pattern's fixed-point range (a narrow
        // gradient over a tall shape then drew nothing): give that axis unit length.
        double across = std::hypot(pm.xy, pm.yy);
        if (across > 0 && std::isfinite(across)) {
            pm.xy /= across;
            pm.yy /= across;
        }
    }
    // The gradient's matrix leads from its box to the drawing, while Cairo wants the way from the
    // drawing to the pattern.
    cairo_matrix_invert(&pm);
    cairo_pattern_set_matrix(pat, &pm);
    return pat;
}

}  // namespace

void appendPath(cairo_t* cr, std::vector<cairo_path_data_t>& data) {
    // Only borrows the vector's memory for the call, so this path must not go to
    // cairo_path_destroy.
    cairo_path_t path{CAIRO_STATUS_SUCCESS, data.data(), static_cast<int>(data.size())};
    cairo_append_path(cr, &path);
}

bool axisRect(const std::vector<PathSegment>& s, Rect& out) {
    size_t i = 0;
    while (i < s.size() && s[i].op == PathSegment::Op::MoveTo) ++i;
    // The last of the leading moves is the first corner; without a move there is no outline to
    // test.
    if (i == 0) return false;
    Point p[5];
    int n = 0;
    p[n++] = {s[i - 1].x, s[i - 1].y};
    // Takes at most four lines after the start. A further line is left for the loop below, which
    // rejects everything but trailing moves.
    for (; i < s.size() && s[i].op == PathSegment::Op::LineTo && n < 5; ++i) p[n++] = {s[i].x, s[i].y};
    if (i < s.size() && s[i].op == PathSegment::Op::Close) ++i;
    for (; i < s.size(); ++i)
        if (s[i].op != PathSegment::Op::MoveTo) return false;
    // A fifth point must return to the first. With four points the last side may be missing, since
    // a fill closes it anyway.
    if (n == 5 && p[4] == p[0]) n = 4;
    if (n != 4) return false;
    // The corners may run round either way, starting along x (across) or along y (down). (0,0),
    // (10,0), (10,5), (0,5) is `across` and gives 10 x 5. Comparison is exact, so a slightly
    // tilted side fails.
    bool across = p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
    bool down = p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y;
    if (!across && !down) return false;
    double l = std::min(p[0].x, p[2].x), r = std::max(p[0].x, p[2].x);
    double t = std::min(p[0].y, p[2].y), b = std::max(p[0].y, p[2].y);
    if (!std::isfinite(l) || !std::isfinite(r) || !std::isfinite(t) || !std::isfinite(b)) return false;
    out = {l, t, r - l, b - t};
    return !out.isEmpty();
}

bool hasStroke(const GraphicsPath& p) {
    // Zero is a valid thickness, the hairline; a negative one means no stroke, and NaN fails the
    // comparison.
    return p.line.thickness >= 0 && std::isfinite(p.line.thickness);
}

int drawOps(const DisplayObject& o, int limit, bool weighSmoothing) {
    if (o.drawsItself() || !o.filters().empty() || o.mask()) return limit;
    int ops = 0;
    const Graphics* g = nullptr;
    if (auto* c = dynamic_cast<const Container*>(&o))
        g = &c->graphics();
    else if (auto* s = dynamic_cast<const Shape*>(&o))
        g = &s->graphics();
    else if (auto* b = dynamic_cast<const Bitmap*>(&o))
        ops += !b->bitmapData ? 0 : weighSmoothing && b->smoothing ? limit : 1;
    if (g) {
        for (const auto& p : g->paths()) {
            ops += (hasFill(p) ? 1 : 0) + (hasStroke(p) ? 1 : 0);
            if (ops >= limit) return limit;
        }
    }
    if (auto* c = dynamic_cast<const Container*>(&o)) {
        for (const auto& ch : c->children()) {
            if (!ch || !ch->visible() || ch->isMask()) continue;
            // The child gets only what is left of the limit, so the walk stops as soon as the
            // answer is settled. drawObject asks with limit 2 merely to learn whether there is
            // more than one operation.
            ops += drawOps(*ch, limit - ops, weighSmoothing);
            if (ops >= limit) return limit;
        }
    }
    return ops;
}

namespace {

uint64_t fingerprintOf(const std::vector<GraphicsPath>& paths) {
    Print f;
    for (const GraphicsPath& p : paths) {
        f.add(int(p.fill.kind));
        f.add(p.fill.color);
        f.add(p.fill.alpha);
        const GradientFill& g = p.fill.gradient;
        f.add(g.radial);
        f.add(g.matrix);
        for (uint32_t c : g.colors) f.add(c);
        for (double a : g.alphas) f.add(a);
        for (double r : g.ratios) f.add(r);
        f.add(p.line.thickness);
        f.add(p.line.color);
        f.add(p.line.alpha);
        for (const PathSegment& s : p.segments) {
            f.add(int(s.op));
            f.add(s.x);
            f.add(s.y);
            f.add(s.cx1);
            f.add(s.cy1);
            f.add(s.cx2);
            f.add(s.cy2);
        }
        f.add(-1);
    }
    return f.h;
}

}  // namespace

// Leaves `patterns` alone: those of an earlier drawing would still be used at the same alpha,
// hence the release() beforehand.
void Drawing::build(const Graphics& g) {
    version = g.version();
    fingerprint = fingerprintOf(g.paths());
    solid = {};
    const auto& all = g.paths();
    paths.resize(all.size());
    boxes = true;
    costly = shaded = false;
    curves = 0;
    Extent every, painted;
    for (size_t i = 0; i < all.size(); ++i) {
        const GraphicsPath& p = all[i];
        const bool fill = hasFill(p), stroke = hasStroke(p);
        if ((!fill && !stroke) || p.segments.empty()) {
            // The emptied entry keeps the indices in step with g.paths(), and fill skips it.
            paths[i].clear();
            continue;
        }
        buildPath(p.segments, paths[i]);
        Rect box;
        bool isBox = p.fill.kind == FillStyle::Kind::Solid && axisRect(p.segments, box);
        if (stroke || !isBox) boxes = false;
        if (fill && paintsFill(p.fill) && p.fill.kind == FillStyle::Kind::Gradient) {
            costly = true;
            shaded = shaded || !axisRect(p.segments, box);
        }
        if (stroke && p.line.alpha > 0) costly = true;
        for (const auto& seg : p.segments)
            curves += seg.op == PathSegment::Op::CurveTo || seg.op == PathSegment::Op::CubicTo;
        // The strict comparison keeps the first of equally large rectangles.
        if (isBox && p.fill.alpha >= 1 && box.width * box.height > solid.width * solid.height) solid = box;
        // A stroke reaches half its width beyond the path.
        double half = stroke ? p.line.thickness / 2 : 0;
        addPathExtent(p.segments, half, every);
        if ((fill && paintsFill(p.fill)) || (stroke && p.line.alpha > 0))
            addPathExtent(p.segments, half, painted);
    }
    // One coordinate that is not finite makes both rectangles empty. Callers must then look at
    // `known` before they leave anything out by bounds.
    known = every.finite && painted.finite;
    bounds = known ? every.rect() : Rect{};
    ink = known ? painted.rect() : Rect{};
    inked = known && painted.any();
}

void Drawing::release() {
    for (cairo_pattern_t* p : patterns)
        if (p) cairo_pattern_destroy(p);
    patterns.clear();
    // No alpha that is drawn equals -1, so the next gradient fill sizes `patterns` again before it
    // indexes them.
    patternAlpha = -1;
    paths.clear();
    version = 0;
}

void Drawing::fill(cairo_t* cr, const Graphics& g, const Matrix& m, double a, bool mask) {
    setMatrix(cr, m);
    const auto& all = g.paths();
    for (size_t i = 0; i < all.size(); ++i) {
        const GraphicsPath& p = all[i];
        const bool filled = hasFill(p), stroke = !mask && hasStroke(p);
        if ((!filled && !stroke) || paths[i].empty()) continue;
        cairo_new_path(cr);
        appendPath(cr, paths[i]);
        if (filled) {
            bool ready = true;
            if (mask) {
                cairo_set_source_rgba(cr, 0, 0, 0, 1);  // a mask's fills count whatever their alpha
            } else if (p.fill.kind == FillStyle::Kind::Solid) {
                setRgba(cr, p.fill.color, p.fill.alpha * a);
            } else {
                const GradientFill& gf = p.fill.gradient;
                size_t n = std::min({gf.colors.size(), gf.alphas.size(), gf.ratios.size()});
                if (n == 0) {
                    ready = false;
                } else if (!usable(gf.matrix)) {  // a collapsed gradient box shows its last colour
                    setRgba(cr, gf.colors[n - 1], gf.alphas[n - 1] * a);
                } else {
                    // A new alpha discards the patterns of all paths, as their stops hold the old
                    // one: 0.8 at alpha 0.5 was stored as 0.4.
                    if (patternAlpha != a) {
                        for (cairo_pattern_t* old : patterns)
                            if (old) cairo_pattern_destroy(old);
                        patterns.assign(all.size(), nullptr);
                        patternAlpha = a;
                    }
                    if (!patterns[i]) patterns[i] = makeGradient(gf, a);
                    cairo_set_source(cr, patterns[i]);
                }
            }
            if (ready) {
                // The stroke below needs the same path, which a plain cairo_fill would clear.
                if (stroke)
                    cairo_fill_preserve(cr);
                else
                    cairo_fill(cr);
            }
        }
        if (stroke) {
            double w = p.line.thickness;
            if (w == 0) {  // hairline: one device pixel whatever the scale
                double dx = 1, dy = 0;
                // At a scale of 4, one device pixel is 0.25 units long, and that becomes the line
                // width.
                cairo_device_to_user_distance(cr, &dx, &dy);
                w = std::hypot(dx, dy);
            }
            cairo_set_line_width(cr, w);
            setRgba(cr, p.line.color, p.line.alpha * a);
            cairo_stroke(cr);
        }
        // Cairo's save and restore do not cover the current path, so one left by a skipped fill
        // would join whatever the caller draws next.
        cairo_new_path(cr);
    }
}

}  // namespace platform::render
