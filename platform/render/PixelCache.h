#pragma once
// The kept pixels of vector drawings: a drawing that has stood still for a frame keeps what its
// paths filled, and is copied from them while it neither changes nor moves other than by whole
// device pixels. Bounded in bytes, in all and for one drawing.
#include <cstddef>

#include "platform/display/DisplayObject.h"
#include "platform/display/Geometry.h"
#include "platform/display/Graphics.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform::render {

struct Drawing;

struct KeptPixels {
    // The drawing under m at alpha, on device pixels (x, y) .. (x + w, y + h): exactly what
    // filling its paths onto a clear surface gives.
    cairo_surface_t* surface = nullptr;
    Matrix m;
    double alpha = 1;
    int x = 0, y = 0, w = 0, h = 0;
    Rect opaque;  // wholly opaque pixels of the surface, in its own pixels
    // The transform and alpha of the last frame that filled its paths directly.
    Matrix seenM;
    double seenA = 1;
    bool seen = false;
};

class PixelCache {
  public:
    static constexpr size_t kBudget = 64u << 20;    // bytes in all
    static constexpr size_t kMaxBytes = 16u << 20;  // bytes for one drawing

    bool on() const { return on_; }
    void setOn(bool on) { on_ = on; }
    size_t bytes() const { return bytes_; }
    bool over() const { return bytes_ > kBudget; }

    // Draws the drawing onto `cr` (a target of w x h device pixels) from its kept pixels,
    // keeping them first when it stood still since the last frame (unless `keepNone`); false
    // when its paths are to be filled instead.
    bool draw(cairo_t* cr, const Graphics& g, Drawing& d, KeptPixels& k, const Matrix& m, double alpha,
              int targetW, int targetH, bool keepNone);
    void drop(KeptPixels& k);

  private:
    bool worthKeeping(const Drawing& d, const Matrix& m, size_t pixels) const;

    bool on_ = true;
    size_t bytes_ = 0;
};

}  // namespace platform::render
