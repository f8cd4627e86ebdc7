// The runtime's BitmapData.draw: display objects and bitmaps drawn into a bitmap's own pixels.
#include "platform/render/Basics.h"
#include "platform/render/Renderer.h"

namespace platform {

using namespace render;

namespace {

// One renderer per thread, kept between calls, so what it holds carries over to the next draw.
Renderer& scratchRenderer() {
    thread_local Renderer r;
    return r;
}

// A context on the target's own pixels for one scope. cr stays null when the bitmap cannot be
// wrapped, which callers test. The clip is set under the identity matrix, so it is in target
// pixels whatever matrix follows.
struct TargetContext {
    const BitmapData& target;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    TargetContext(BitmapData& target, const Rect* clip) : target(target) {
        surface = wrap(target);
        if (!surface) return;
        cr = cairo_create(surface);
        if (clip) {
            cairo_rectangle(cr, clip->x, clip->y, clip->width, clip->height);
            cairo_clip(cr);
        }
    }
    ~TargetContext() {
        if (cr) cairo_destroy(cr);
        if (surface) {
            cairo_surface_flush(surface);
            cairo_surface_destroy(surface);
            target.changed();  // the target bitmap's pixels were drawn on
        }
    }
};

// The square root of the area factor: scales of 2 and 8 give 4. A singular matrix gives the lower
// limit, 0.01, and a non-finite one gives 1.
double matrixScale(const Matrix& m) {
    double s = std::sqrt(std::abs(m.a * m.d - m.b * m.c));
    return std::isfinite(s) ? std::clamp(s, 0.01, 100.0) : 1;
}

}  // namespace

void drawInto(BitmapData& target, const DisplayObject& source, const Matrix& m, double alpha,
              const Rect* clip, bool smoothing) {
    TargetContext t(target, clip);
    if (!t.cr) return;
    scratchRenderer().drawOnto(t.cr, source, m, alpha, smoothing, matrixScale(m));
}

void drawBitmapInto(BitmapData& target, const BitmapData& source, const Matrix& m, double alpha,
                    const Rect* clip, bool smoothing) {
    // Written as a negation so that a NaN alpha is turned away too.
    if (!(alpha >= kMinAlpha) || !usable(m)) return;
    // Drawing a bitmap into itself reads a copy.
    std::shared_ptr<BitmapData> copy;
    const BitmapData* src = &source;
    if (&source == &target || source.data() == target.data()) {
        copy = source.clone();
        src = copy.get();
    }
    cairo_surface_t* s = wrap(*src);
    if (!s) return;
    {
        TargetContext t(target, clip);
        if (t.cr) {
            setMatrix(t.cr, m);
            // The source repeats its edge pixels outwards, so this clip, in bitmap coordinates
            // under m, is what ends the paint at the picture's edge.
            cairo_rectangle(t.cr, 0, 0, src->width(), src->height());
            cairo_clip(t.cr);
            setBitmapSource(t.cr, s, smoothing);
            if (alpha < 1)
                cairo_paint_with_alpha(t.cr, alpha);
            else
                cairo_paint(t.cr);
        }
    }
    // Released once the inner scope has ended the context using it, while copy still holds its
    // pixels.
    cairo_surface_destroy(s);
}

}  // namespace platform
