#include "platform/render/BitmapTriangles.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

namespace platform {

namespace {

// The affine map taking the three source points onto the three corners; false when either
// triangle has no area.
bool affine(const Point (&s)[3], const Point (&d)[3], cairo_matrix_t& out) {
    const double sx1 = s[1].x - s[0].x, sy1 = s[1].y - s[0].y;
    const double sx2 = s[2].x - s[0].x, sy2 = s[2].y - s[0].y;
    const double det = sx1 * sy2 - sx2 * sy1;
    if (det == 0 || !std::isfinite(det)) return false;
    const double dx1 = d[1].x - d[0].x, dy1 = d[1].y - d[0].y;
    const double dx2 = d[2].x - d[0].x, dy2 = d[2].y - d[0].y;
    // [dx1 dx2; dy1 dy2] * inverse([sx1 sx2; sy1 sy2])
    const double ia = sy2 / det, ib = -sx2 / det, ic = -sy1 / det, id = sx1 / det;
    out.xx = dx1 * ia + dx2 * ic;
    out.xy = dx1 * ib + dx2 * id;
    out.yx = dy1 * ia + dy2 * ic;
    out.yy = dy1 * ib + dy2 * id;
    out.x0 = d[0].x - (out.xx * s[0].x + out.xy * s[0].y);
    out.y0 = d[0].y - (out.yx * s[0].x + out.yy * s[0].y);
    return std::isfinite(out.xx) && std::isfinite(out.xy) && std::isfinite(out.yx) && std::isfinite(out.yy);
}

double cross(Point a, Point b, Point c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

}  // namespace

void BitmapTriangles::clear() {
    triangles_.clear();
    bounds_ = {};
    hasBounds_ = false;
}

void BitmapTriangles::drawTriangle(std::shared_ptr<BitmapData> bitmap, const Point (&corners)[3],
                                   const Point (&source)[3]) {
    if (!bitmap || bitmap->width() <= 0 || bitmap->height() <= 0) return;
    for (const Point& p : corners)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    Triangle t{std::move(bitmap), {corners[0], corners[1], corners[2]}, {source[0], source[1], source[2]}};
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const Point& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    if (hasBounds_) {
        const double l = std::min(bounds_.x, x0), tp = std::min(bounds_.y, y0);
        const double r = std::max(bounds_.right(), x1), b = std::max(bounds_.bottom(), y1);
        bounds_ = {l, tp, r - l, b - tp};
    } else {
        bounds_ = {x0, y0, x1 - x0, y1 - y0};
        hasBounds_ = true;
    }
    triangles_.push_back(std::move(t));
}

void BitmapTriangles::drawBitmapQuad(const std::shared_ptr<BitmapData>& bitmap, Point topLeft, Point topRight,
                                     Point bottomRight, Point bottomLeft) {
    if (!bitmap) return;
    const double w = bitmap->width(), h = bitmap->height();
    drawTriangle(bitmap, {topLeft, bottomLeft, topRight}, {Point{0, 0}, Point{0, h}, Point{w, 0}});
    drawTriangle(bitmap, {bottomRight, topRight, bottomLeft}, {Point{w, h}, Point{w, 0}, Point{0, h}});
}

bool BitmapTriangles::hitContent(double x, double y) const {
    if (!hasBounds_ || !bounds_.contains(x, y)) return false;
    const Point p{x, y};
    for (const auto& t : triangles_) {
        const double a = cross(t.corner[0], t.corner[1], p), b = cross(t.corner[1], t.corner[2], p),
                     c = cross(t.corner[2], t.corner[0], p);
        // A little slack, so a point on the cut between two triangles hits one of them.
        constexpr double e = 1e-6;
        if ((a >= -e && b >= -e && c >= -e) || (a <= e && b <= e && c <= e)) return true;
    }
    return false;
}

void BitmapTriangles::drawSelf(cairo_t* cr) const {
    if (triangles_.empty()) return;
    cairo_save(cr);
    // Edges without antialiasing: neighbouring triangles meet without seams.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    const BitmapData* last = nullptr;
    cairo_surface_t* surface = nullptr;
    cairo_pattern_t* pattern = nullptr;
    for (const auto& t : triangles_) {
        // A triangle without area (a pole of a sphere) draws nothing, and its map's inverse
        // would be too large for the rasteriser.
        if (std::abs(cross(t.corner[0], t.corner[1], t.corner[2])) < 1e-6) continue;
        cairo_matrix_t m;
        if (!affine(t.source, t.corner, m)) continue;
        if (t.bitmap.get() != last) {
            if (pattern) cairo_pattern_destroy(pattern);
            if (surface) cairo_surface_destroy(surface);
            last = t.bitmap.get();
            const cairo_format_t format = t.bitmap->transparent() ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
            surface = cairo_image_surface_create_for_data(
                reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(t.bitmap->data())), format,
                t.bitmap->width(), t.bitmap->height(), t.bitmap->stride());
            pattern = cairo_pattern_create_for_surface(surface);
            cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
            // Edge pixels are held rather than fading out, so no gap opens along the cuts.
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        }
        cairo_matrix_t inverse = m;
        if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) continue;
        cairo_pattern_set_matrix(pattern, &inverse);
        cairo_set_source(cr, pattern);
        cairo_move_to(cr, t.corner[0].x, t.corner[0].y);
        cairo_line_to(cr, t.corner[1].x, t.corner[1].y);
        cairo_line_to(cr, t.corner[2].x, t.corner[2].y);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    if (pattern) cairo_pattern_destroy(pattern);
    if (surface) cairo_surface_destroy(surface);
    cairo_restore(cr);
}

}  // namespace platform
