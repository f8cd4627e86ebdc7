/*
 * Collects bitmap triangles and paints them in the order they were added. drawTriangle and
 * drawBitmapQuad fill triangles_ and widen bounds_, which hitContent uses as a quick reject. When
 * drawing, drawSelf first offers the whole list to fillDirect, which writes into the target's
 * memory; if that declines, it does so before touching a pixel, and fillWithCairo draws the same
 * list with patterns. Both get their source-to-corner map from affine.
 */
#include "platform/render/BitmapTriangles.h"

#include <cairo.h>
#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// The affine map taking the three source points onto the three corners; false when either
// triangle has no area.
bool affine(const Point (&s)[3], const Point (&d)[3], cairo_matrix_t& out) {
    // Measured from the first point, so the 2 x 2 part is solved without the translation. Source
    // (0,0), (0,10), (20,0) onto (5,5), (5,25), (45,5) gives det -200, xx = 40 * 0.05 = 2, yy = 20
    // * 0.1 = 2 and an offset of 5, 5.
    const double sx1 = s[1].x - s[0].x, sy1 = s[1].y - s[0].y;
    const double sx2 = s[2].x - s[0].x, sy2 = s[2].y - s[0].y;
    const double det = sx1 * sy2 - sx2 * sy1;
    // det is twice the signed source area and the divisor below. Flat corners pass this test, so
    // the callers check those themselves.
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
    if (!triangles_.empty()) displayChanged();
    // Emptied before the sweep below, so a bitmap held by nothing but these triangles has expired
    // by then and its reduced copies go too.
    triangles_.clear();
    for (auto it = reduced_.begin(); it != reduced_.end();)
        it = it->second.of.expired() ? reduced_.erase(it) : std::next(it);
    bounds_ = {};
    hasBounds_ = false;
    boundsChanged();
}

void BitmapTriangles::drawTriangle(std::shared_ptr<BitmapData> bitmap, const Point (&corners)[3],
                                   const Point (&source)[3]) {
    if (!bitmap || bitmap->width() <= 0 || bitmap->height() <= 0) return;
    displayChanged();
    // A NaN or infinite corner would spoil bounds_ for the whole drawing and has no valid
    // conversion to a pixel index later.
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
    // Without the flag the first triangle would be joined with an empty rectangle at 0, 0 and its
    // bounds would stretch to there.
    if (hasBounds_) {
        const double l = std::min(bounds_.x, x0), tp = std::min(bounds_.y, y0);
        const double r = std::max(bounds_.right(), x1), b = std::max(bounds_.bottom(), y1);
        bounds_ = {l, tp, r - l, b - tp};
    } else {
        bounds_ = {x0, y0, x1 - x0, y1 - y0};
        hasBounds_ = true;
    }
    boundsChanged();
    triangles_.push_back(std::move(t));
}

void BitmapTriangles::drawBitmapQuad(const std::shared_ptr<BitmapData>& bitmap, Point topLeft, Point topRight,
                                     Point bottomRight, Point bottomLeft) {
    if (!bitmap) return;
    const double w = bitmap->width(), h = bitmap->height();
    // Corners and source points correspond by index. Both halves have the same source points on
    // the shared diagonal, so their maps agree along the cut even where they differ elsewhere.
    drawTriangle(bitmap, {topLeft, bottomLeft, topRight}, {Point{0, 0}, Point{0, h}, Point{w, 0}});
    drawTriangle(bitmap, {bottomRight, topRight, bottomLeft}, {Point{w, h}, Point{w, 0}, Point{0, h}});
}

bool BitmapTriangles::hitContent(double x, double y) const {
    if (!hasBounds_ || !bounds_.contains(x, y)) return false;
    const Point p{x, y};
    for (const auto& t : triangles_) {
        // Inside, the three products share one sign, which depends on the winding, so both signs
        // are accepted. For (0,0), (4,0), (0,3) the point (1,1) gives 4, 5, 3 and hits; (3,3)
        // gives 12, -9, 9 and misses.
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
    if (!fillDirect(cr)) fillWithCairo(cr);
}

namespace {

struct PixelRect {
    int x0, y0, x1, y1;  // [x0, x1) x [y0, y1)
};

// One triangle into the pixels inside `clip`: pixel centres inside it take the nearest source
// pixel (held at the source's edges). Edges are cut with their ends in top-to-bottom order, so
// two triangles sharing an edge split its pixels without gaps or overlaps.
void fillTriangle(uint32_t* dst, int stride, const PixelRect& clip, const Point (&p)[3],
                  const cairo_matrix_t& toSource, const BitmapData& src) {
    const double minY = std::min({p[0].y, p[1].y, p[2].y}), maxY = std::max({p[0].y, p[1].y, p[2].y});
    // Rows whose centre lies in [minY, maxY). With minY 2.3 and maxY 5.5 these are rows 2 to 4;
    // the centre of row 5 is right on the lower end and is left to a triangle below.
    int yStart = std::max(clip.y0, int(std::ceil(minY - 0.5)));
    int yEnd = std::min(clip.y1, int(std::ceil(maxY - 0.5)));
    if (yStart >= yEnd) return;
    const int sw = src.width(), sh = src.height();
    const uint32_t* sp = src.data();
    for (int y = yStart; y < yEnd; ++y) {
        const double yc = y + 0.5;
        double xs[2];
        int n = 0;
        for (int e = 0; e < 3 && n < 2; ++e) {
            Point a = p[e], b = p[(e + 1) % 3];
            // Two triangles may run along a shared edge in opposite directions; ordered ends make
            // both compute the crossing from the same operands, so it rounds to the same x.
            if (a.y > b.y || (a.y == b.y && a.x > b.x)) std::swap(a, b);
            // Half-open in y, so a vertex on the line counts for one of its edges only.
            if (!(yc >= a.y && yc < b.y)) continue;
            xs[n++] = a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y);
        }
        if (n < 2) continue;
        if (xs[0] > xs[1]) std::swap(xs[0], xs[1]);
        const int xStart = std::max(clip.x0, int(std::ceil(xs[0] - 0.5)));
        const int xEnd = std::min(clip.x1, int(std::ceil(xs[1] - 0.5)));
        if (xStart >= xEnd) continue;
        uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + size_t(y) * stride);
        // Source positions in 16.16 fixed point, stepped along the span.
        const double u0 = toSource.xx * (xStart + 0.5) + toSource.xy * yc + toSource.x0;
        const double v0 = toSource.yx * (xStart + 0.5) + toSource.yy * yc + toSource.y0;
        // The shift by 16 further down takes the whole part: 3.75 becomes 245760, and 245760 >> 16
        // is column 3.
        int64_t u = std::llround(u0 * 65536), v = std::llround(v0 * 65536);
        const int64_t du = std::llround(toSource.xx * 65536), dv = std::llround(toSource.yx * 65536);
        const int64_t maxU = int64_t(sw - 1) << 16, maxV = int64_t(sh - 1) << 16;
        // Computed with the rounded step, so these are the very values the loop reaches at the
        // last pixel, rounding drift included.
        const int64_t lastU = u + du * (xEnd - 1 - xStart), lastV = v + dv * (xEnd - 1 - xStart);
        auto inside = [&](int64_t a, int64_t b, int64_t hi) {
            return a >= 0 && a <= hi && b >= 0 && b <= hi;
        };
        if (inside(u, lastU, maxU) && inside(v, lastV, maxV)) {
            // The span's ends are inside the source, so everything between them is too.
            for (int x = xStart; x < xEnd; ++x, u += du, v += dv)
                row[x] = sp[size_t(v >> 16) * sw + size_t(u >> 16)] | 0xFF000000u;
            continue;
        }
        // Also taken for positions within the last column or row, since maxU marks where that
        // column begins. With sw 4, u = 3.5 is 229376, held to 196608, which is still column 3.
        for (int x = xStart; x < xEnd; ++x, u += du, v += dv) {
            const int64_t cu = u < 0 ? 0 : u > maxU ? maxU : u;
            const int64_t cv = v < 0 ? 0 : v > maxV ? maxV : v;
            row[x] = sp[size_t(cv >> 16) * sw + size_t(cu >> 16)] | 0xFF000000u;
        }
    }
}

// Each 2 x 2 block of an opaque bitmap averaged into one pixel.
std::shared_ptr<BitmapData> halved(const BitmapData& b) {
    // An odd last column or row is left out: width 5 gives 2, from columns 0-1 and 2-3.
    const int w = std::max(1, b.width() / 2), h = std::max(1, b.height() / 2);
    auto out = BitmapData::create(w, h, false, 0xFF000000);
    const uint32_t* in = b.data();
    uint32_t* o = out->data();
    const int bw = b.width(), bh = b.height();
    for (int y = 0; y < h; ++y) {
        const uint32_t* r0 = in + size_t(std::min(2 * y, bh - 1)) * bw;
        const uint32_t* r1 = in + size_t(std::min(2 * y + 1, bh - 1)) * bw;
        for (int x = 0; x < w; ++x) {
            const int x0 = std::min(2 * x, bw - 1), x1 = std::min(2 * x + 1, bw - 1);
            uint32_t px = 0xFF000000u;
            for (int sh = 0; sh < 24; sh += 8) {
                const uint32_t sum = ((r0[x0] >> sh) & 0xFF) + ((r0[x1] >> sh) & 0xFF) +
                                     ((r1[x0] >> sh) & 0xFF) + ((r1[x1] >> sh) & 0xFF);
                // Adding 2 rounds to nearest: 10, 10, 11, 11 sum to 42 and give 11. Four times 255
                // gives 255, so no channel spills into the next.
                px |= ((sum + 2) / 4) << sh;
            }
            o[size_t(y) * w + x] = px;
        }
    }
    return out;
}

}  // namespace

const BitmapData& BitmapTriangles::reduced(const std::shared_ptr<BitmapData>& bitmap, int level) const {
    if (level <= 0) return *bitmap;
    auto& entry = reduced_[bitmap.get()];
    // The map is keyed by address, and a new bitmap may get the address of a freed one. The weak
    // pointer tells them apart, and a fresh entry is filled in here too.
    if (entry.of.lock() != bitmap) entry = Reduced{bitmap, {}};
    while (int(entry.levels.size()) < level) {
        const BitmapData& from = entry.levels.empty() ? *bitmap : *entry.levels.back();
        // A side of one pixel is not halved further, so the return below may give a lower level
        // than asked for, or the bitmap itself.
        if (from.width() < 2 || from.height() < 2) break;
        entry.levels.push_back(halved(from));
    }
    return entry.levels.empty() ? *bitmap : *entry.levels[std::min<size_t>(level, entry.levels.size()) - 1];
}

bool BitmapTriangles::fillDirect(cairo_t* cr) const {
    // One transparent bitmap sends the whole list to Cairo: spans written here replace pixels
    // without blending, and splitting the list would upset the painting order.
    for (const auto& t : triangles_)
        if (t.bitmap->transparent()) return false;
    cairo_surface_t* target = cairo_get_group_target(cr);
    if (!target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    const cairo_format_t format = cairo_image_surface_get_format(target);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    double ox = 0, oy = 0;
    // A group's image need not start at device 0, 0. One that begins at device x 100 has offset
    // -100, so x 130 lands in column 30.
    cairo_surface_get_device_offset(target, &ox, &oy);
    ctm.x0 += ox;
    ctm.y0 += oy;
    // The clip, as whole pixels of the target.
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
    // Cairo reports an error status when the clip is not a set of rectangles in user space. Under
    // rotation or skew, two converted corners would not describe a clip rectangle.
    if (!list || list->status != CAIRO_STATUS_SUCCESS || ctm.xy != 0 || ctm.yx != 0) {
        if (list) cairo_rectangle_list_destroy(list);
        return false;
    }
    const int tw = cairo_image_surface_get_width(target), th = cairo_image_surface_get_height(target);
    std::vector<PixelRect> clips;
    for (int i = 0; i < list->num_rectangles; ++i) {
        const cairo_rectangle_t& r = list->rectangles[i];
        // The list is in user space and cairo_user_to_device leaves out the device offset, so it
        // is added by hand. min and max reorder the edges under a mirroring scale.
        double x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
        cairo_user_to_device(cr, &x0, &y0);
        cairo_user_to_device(cr, &x1, &y1);
        PixelRect c{int(std::lround(std::min(x0, x1) + ox)), int(std::lround(std::min(y0, y1) + oy)),
                    int(std::lround(std::max(x0, x1) + ox)), int(std::lround(std::max(y0, y1) + oy))};
        // fillTriangle relies on this cut for its array bounds: it writes wherever the clip
        // allows.
        c.x0 = std::max(c.x0, 0);
        c.y0 = std::max(c.y0, 0);
        c.x1 = std::min(c.x1, tw);
        c.y1 = std::min(c.y1, th);
        if (c.x0 < c.x1 && c.y0 < c.y1) clips.push_back(c);
    }
    cairo_rectangle_list_destroy(list);
    // Cairo must finish pending drawing before its pixels are accessed directly, and be told of
    // the change afterwards by cairo_surface_mark_dirty.
    cairo_surface_flush(target);
    uint32_t* dst = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(target));
    const int stride = cairo_image_surface_get_stride(target);
    if (!dst) return false;
    for (const auto& t : triangles_) {
        if (std::abs(cross(t.corner[0], t.corner[1], t.corner[2])) < 1e-6) continue;
        cairo_matrix_t m;
        if (!affine(t.source, t.corner, m)) continue;
        cairo_matrix_t full;
        cairo_matrix_multiply(&full, &m, &ctm);
        // Where the bitmap shows at half its size or less, a reduced copy is read instead:
        // far fewer source pixels to fetch, and less shimmer than skipping over them.
        const double shrink = std::abs(full.xx * full.yy - full.xy * full.yx);
        int level = 0;
        // shrink is the target area covered by one source pixel. Below 1 takes level 1, below 1/4
        // level 2: 0.5 stops after one step, at 2, while 0.1 goes on through 0.4.
        for (double area = shrink; area < 1 && level < 2; area *= 4) ++level;
        const BitmapData& src = reduced(t.bitmap, level);
        // Real ratios, not powers of two: a width of 5 halves to 2, so fx is 0.4. Where no copy
        // could be made they are 1.
        const double fx = double(src.width()) / t.bitmap->width(),
                     fy = double(src.height()) / t.bitmap->height();
        cairo_matrix_t toReduced;
        cairo_matrix_init_scale(&toReduced, 1 / fx, 1 / fy);
        // The first factor applies first: reduced pixels to bitmap pixels, then to the target.
        // fillTriangle needs the inverse of that.
        cairo_matrix_multiply(&full, &toReduced, &full);
        cairo_matrix_t toSource = full;
        if (cairo_matrix_invert(&toSource) != CAIRO_STATUS_SUCCESS) continue;
        Point p[3];
        for (int k = 0; k < 3; ++k) {
            double x = t.corner[k].x, y = t.corner[k].y;
            cairo_matrix_transform_point(&ctm, &x, &y);
            p[k] = {x, y};
        }
        for (const auto& c : clips) fillTriangle(dst, stride, c, p, toSource, src);
    }
    cairo_surface_mark_dirty(target);
    return true;
}

void BitmapTriangles::fillWithCairo(cairo_t* cr) const {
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
        // Neighbours in the list with the same bitmap share one surface and pattern. The surface
        // uses the bitmap's memory without copying; triangles_ keeps it alive.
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
        // A Cairo pattern matrix leads from user space to the pattern, the opposite way to m.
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
