#pragma once
// What the renderer's parts share: limits, tests on matrices and device rectangles, Cairo
// conversions, and offscreen images in device pixels.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/display/BitmapData.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/Geometry.h"

namespace platform::render {

constexpr double kMinAlpha = 1.0 / 512;  // below this nothing would reach a pixel
constexpr double kEdge = 2;              // device pixels beyond a drawing's bounds: antialiasing, hairlines

// What a drawing or a subtree shows, hashed: equal inputs give equal prints. Pixels go word by
// word in four lanes, which keeps hashing a large bitmap cheap.
struct Print {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    void add(uint64_t v) { h = (h ^ v) * 0xBF58476D1CE4E5B9ull ^ (h >> 29); }
    template <class T>
        requires std::is_arithmetic_v<T>
    void add(T v) {
        if constexpr (std::is_floating_point_v<T>) {
            const double d = v;
            uint64_t u;
            std::memcpy(&u, &d, sizeof u);
            add(u);
        } else {
            add(uint64_t(v));
        }
    }
    void add(const Matrix& m) {
        for (double v : {m.a, m.b, m.c, m.d, m.tx, m.ty}) add(v);
    }
    void pixels(const uint32_t* p, size_t n) {
        uint64_t lane[4] = {h, h + 1, h + 2, h + 3};
        size_t i = 0;
        for (; i + 8 <= n; i += 8)
            for (int k = 0; k < 4; ++k) {
                uint64_t w;
                std::memcpy(&w, p + i + 2 * k, sizeof w);
                lane[k] = (lane[k] ^ w) * 0x94D049BB133111EBull;
                lane[k] ^= lane[k] >> 31;
            }
        for (uint64_t l : lane) add(l);
        for (; i < n; ++i) add(uint64_t(p[i]));
        add(uint64_t(n));
    }
};

inline bool usable(const Matrix& m) {
    double det = m.a * m.d - m.b * m.c;
    return std::isfinite(det) && std::abs(det) > 1e-12 && std::isfinite(m.tx) && std::isfinite(m.ty);
}

inline bool axisAligned(const Matrix& m) {
    return m.b == 0 && m.c == 0;
}

inline bool sameLinear(const Matrix& m, const Matrix& k) {
    return m.a == k.a && m.b == k.b && m.c == k.c && m.d == k.d;
}

// A step of whole device pixels, small enough to hold in an int.
inline bool wholeStep(double dx, double dy) {
    return dx == std::nearbyint(dx) && dy == std::nearbyint(dy) && std::abs(dx) < 1e6 && std::abs(dy) < 1e6;
}

inline Rect grown(const Rect& r, double by) {
    return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by};
}

inline bool contains(const Rect& outer, const Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() &&
           inner.bottom() <= outer.bottom();
}

// The whole pixels inside a device rectangle.
inline Rect innerPixels(const Rect& d) {
    double l = std::ceil(d.x), t = std::ceil(d.y), r = std::floor(d.right()), b = std::floor(d.bottom());
    return r > l && b > t ? Rect{l, t, r - l, b - t} : Rect{};
}

// The whole pixels that a device rectangle touches.
inline Rect outerPixels(const Rect& d) {
    double l = std::floor(d.x), t = std::floor(d.y);
    return {l, t, std::ceil(d.right()) - l, std::ceil(d.bottom()) - t};
}

// A subtree's box in device pixels under `m`, with room for antialiasing; empty when it draws
// nothing measurable.
inline Rect subtreeBox(const DisplayObject& o, const Matrix& m) {
    const DisplayObject::SubtreeBounds& sb = o.subtreeBounds();
    if (!sb.any) return {};
    return grown(axisAligned(m) ? m.applyBounds(sb.rect) : o.boundsIn(m), kEdge);
}

inline double channel(uint32_t rgb, int shift) {
    return ((rgb >> shift) & 0xFF) / 255.0;
}

inline void setRgba(cairo_t* cr, uint32_t rgb, double a) {
    cairo_set_source_rgba(cr, channel(rgb, 16), channel(rgb, 8), channel(rgb, 0), std::clamp(a, 0.0, 1.0));
}

inline cairo_matrix_t toCairo(const Matrix& m) {
    return {m.a, m.b, m.c, m.d, m.tx, m.ty};
}

inline void setMatrix(cairo_t* cr, const Matrix& m) {
    cairo_matrix_t cm = toCairo(m);
    cairo_set_matrix(cr, &cm);
}

// An image of the device pixels l, t .. l + w, t + h and a context on it that draws in device
// coordinates, as one on the target does; nullptr when there is no memory for it. `pixels`:
// memory of the caller's, cleared, for w x h pixels (else the image has its own).
cairo_t* openOffscreen(int l, int t, int w, int h, cairo_surface_t*& s, unsigned char* pixels = nullptr);
// The drawn image, placed at 0, 0 for painting; nullptr when the drawing failed.
cairo_surface_t* closeOffscreen(cairo_t* rc, cairo_surface_t* s);

// The smallest rectangle of the bitmap holding every pixel that is not wholly clear (empty when
// none are): a clear pixel resampled onto a target leaves it as it was.
Rect inkedRect(const BitmapData& d);

// A Cairo surface on the bitmap's own pixels; nullptr for an empty bitmap.
cairo_surface_t* wrap(const BitmapData& d);
void setBitmapSource(cairo_t* cr, cairo_surface_t* s, bool smoothing);

}  // namespace platform::render
