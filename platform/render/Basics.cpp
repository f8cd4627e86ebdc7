/*
 * Opens and closes offscreen Cairo images, puts Cairo surfaces on bitmap memory, and finds a
 * bitmap's inked box. An image from openOffscreen() is drawn on and then given to
 * closeOffscreen(), which uses up the context and either returns the surface or destroys it.
 * wrap() copies nothing, so its surface relies on the bitmap's pixels staying in place.
 */
#include "platform/render/Basics.h"

namespace platform::render {

cairo_t* openOffscreen(int l, int t, int w, int h, cairo_surface_t*& s, unsigned char* pixels) {
    s = pixels ? cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, w, h, w * 4)
               : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        s = nullptr;
        return nullptr;
    }
    // Device point l, t lands on pixel 0, 0: with l = 100, a mark at x = 103 goes to column 3.
    cairo_surface_set_device_offset(s, -l, -t);
    cairo_t* rc = cairo_create(s);
    cairo_set_line_cap(rc, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(rc, CAIRO_LINE_JOIN_ROUND);
    return rc;
}

cairo_surface_t* closeOffscreen(cairo_t* rc, cairo_surface_t* s) {
    // The context holds any drawing error, so its status is read before it is destroyed.
    const bool ok = cairo_status(rc) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(rc);
    cairo_surface_flush(s);
    cairo_surface_set_device_offset(s, 0, 0);
    if (ok) return s;
    cairo_surface_destroy(s);
    return nullptr;
}

cairo_surface_t* wrap(const BitmapData& d) {
    if (d.width() <= 0 || d.height() <= 0 || !d.data()) return nullptr;
    auto* s =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(d.data())),
                                            CAIRO_FORMAT_ARGB32, d.width(), d.height(), d.stride());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

Rect inkedRect(const BitmapData& d) {
    const int w = d.width(), h = d.height();
    const uint32_t* px = d.data();
    if (w <= 0 || h <= 0 || !px) return {};
    auto row = [&](int y) { return px + size_t(y) * size_t(w); };
    auto clearRow = [&](int y) {
        const uint32_t* r = row(y);
        for (int x = 0; x < w; ++x)
            if (r[x]) return false;
        return true;
    };
    // Clear rows from the top and the bottom, then the clear columns at either end: an opaque
    // picture answers at its first pixels.
    int top = 0, bottom = h;
    while (top < h && clearRow(top)) ++top;
    // Past this point some row has ink, so the scan up from the bottom needs no bound.
    if (top == h) return {};
    while (clearRow(bottom - 1)) --bottom;
    int left = w, right = 0;
    // A row is tested only outside the columns found so far: after ink in columns 4 to 6 (left =
    // 4, right = 7), later rows look at 0..3 and from the end down to 7.
    for (int y = top; y < bottom; ++y) {
        const uint32_t* r = row(y);
        int x = 0;
        while (x < left && !r[x]) ++x;
        left = std::min(left, x);
        int e = w;
        while (e > right && !r[e - 1]) --e;
        right = std::max(right, e);
    }
    return {double(left), double(top), double(right - left), double(bottom - top)};
}

void setBitmapSource(cairo_t* cr, cairo_surface_t* s, bool smoothing) {
    // Cairo ties a source to the matrix in force at this call, so the caller sets its matrix
    // first.
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_pattern_t* p = cairo_get_source(cr);
    cairo_pattern_set_filter(p, smoothing ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);  // crisp edges: the clip cuts, not the filter
}

}  // namespace platform::render
