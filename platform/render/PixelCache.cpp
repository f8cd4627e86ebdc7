// Kept pixels of vector drawings: when to keep them, copy them and let them go.
#include "platform/render/PixelCache.h"

#include "platform/render/Basics.h"
#include "platform/render/Paths.h"

namespace platform::render {

namespace {

// A large rectangle of wholly opaque pixels: the longest opaque run of the middle row, grown
// up and down while the rows stay opaque across it.
Rect opaqueInterior(cairo_surface_t* s) {
    const unsigned char* data = cairo_image_surface_get_data(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    if (!data || w < 8 || h < 8) return {};
    auto row = [&](int y) { return reinterpret_cast<const uint32_t*>(data + size_t(y) * stride); };
    const uint32_t* mid = row(h / 2);
    int x0 = 0, x1 = 0;
    for (int x = 0; x < w;) {
        if ((mid[x] >> 24) != 0xFF) {
            ++x;
            continue;
        }
        int e = x;
        while (e < w && (mid[e] >> 24) == 0xFF) ++e;
        if (e - x > x1 - x0) x0 = x, x1 = e;
        x = e;
    }
    if (x1 - x0 < 8) return {};
    auto opaqueRow = [&](int y) {
        const uint32_t* r = row(y);
        for (int x = x0; x < x1; ++x)
            if ((r[x] >> 24) != 0xFF) return false;
        return true;
    };
    int y0 = h / 2, y1 = h / 2 + 1;
    while (y0 > 0 && opaqueRow(y0 - 1)) --y0;
    while (y1 < h && opaqueRow(y1)) ++y1;
    return {double(x0), double(y0), double(x1 - x0), double(y1 - y0)};
}

}  // namespace

void PixelCache::drop(KeptPixels& k) {
    if (!k.surface) return;
    cairo_surface_destroy(k.surface);
    bytes_ -= size_t(k.w) * k.h * 4;
    k.surface = nullptr;
}

// Copying kept pixels reads them and the target; filling a large plain shape only writes the
// target. So large drawings are kept only when shaded, and medium ones when they are costly
// (gradients, strokes, turned, many curves); small ones always, their setup outweighs copying.
bool PixelCache::worthKeeping(const Drawing& d, const Matrix& m, size_t pixels) const {
    if (d.boxes && axisAligned(m)) return false;
    if (pixels > 256 * 1024) return d.shaded;
    if (pixels <= 64 * 1024 || d.costly || !axisAligned(m)) return true;
    return d.curves >= 16;
}

bool PixelCache::draw(cairo_t* cr, const Graphics& g, Drawing& d, KeptPixels& k, const Matrix& m, double a,
                      int targetW, int targetH, bool keepNone) {
    // The device pixels of the drawing on the target.
    Rect dev = grown(m.applyBounds(d.ink), kEdge);
    double fl = std::max(std::floor(dev.x), 0.0), ft = std::max(std::floor(dev.y), 0.0);
    double fr = std::min(std::ceil(dev.right()), double(targetW)),
           fb = std::min(std::ceil(dev.bottom()), double(targetH));
    if (!(fr > fl && fb > ft)) return true;  // none of it on the target
    const int l = int(fl), t = int(ft), r = int(fr), b = int(fb);
    if (!worthKeeping(d, m, size_t(r - l) * size_t(b - t))) {
        drop(k);
        return false;
    }
    auto blit = [&](int x, int y) {
        cairo_identity_matrix(cr);
        cairo_set_source_surface(cr, k.surface, x, y);
        cairo_paint(cr);
    };
    auto seen = [&] {
        k.seen = true;
        k.seenM = m;
        k.seenA = a;
    };
    if (k.surface) {
        // The same drawing moved by whole device pixels is the same pixels moved.
        const double dx = m.tx - k.m.tx, dy = m.ty - k.m.ty;
        if (a == k.alpha && sameLinear(m, k.m) && wholeStep(dx, dy)) {
            int x = k.x + int(dx), y = k.y + int(dy);
            if (l >= x && t >= y && r <= x + k.w && b <= y + k.h) {
                blit(x, y);
                return true;
            }
        }
        drop(k);
        seen();
        return false;
    }
    // Pixels are kept once a drawing has stood still for a frame: moving and fading ones draw
    // directly.
    if (!k.seen || !(k.seenM == m) || k.seenA != a) {
        seen();
        return false;
    }
    if (keepNone) return false;
    size_t bytes = size_t(r - l) * size_t(b - t) * 4;
    if (bytes > kMaxBytes || bytes_ + bytes > kBudget) return false;
    cairo_surface_t* s = nullptr;
    cairo_t* rc = openOffscreen(l, t, r - l, b - t, s);
    if (!rc) return false;
    d.fill(rc, g, m, a, false);
    s = closeOffscreen(rc, s);
    if (!s) return false;
    k.surface = s;
    k.opaque = opaqueInterior(s);
    k.m = m;
    k.alpha = a;
    k.x = l;
    k.y = t;
    k.w = r - l;
    k.h = b - t;
    bytes_ += bytes;
    blit(l, t);
    return true;
}

}  // namespace platform::render
