#pragma once
// The kept pixels of subtrees that fade or move while nothing in them changes (a page fading
// out): a subtree drawn in the last frame as it is now, but for its place or alpha, is painted
// from the pixels it was drawn to, at the nearest whole device pixel (at most half a pixel
// off), also once it stands still while the rest of the stage moves on. A subtree drawn into a
// group for its alpha keeps that group's pixels at once. Bounded in bytes, in all and for one
// subtree; a subtree that changed, or was not drawn in a frame, lets its pixels go. The renderer
// draws the stage again without them once it stands still.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/display/DisplayObject.h"
#include "platform/display/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform::render {

// Pixel memory for layers, clear when handed out. Freed memory is cleared and kept for the next
// layer: memory fresh from the system costs a page fault per page on its first use, more than
// drawing the layer, and clearing it as it is let go keeps that cost out of the frame that
// starts a move.
struct LayerBuffer {
    struct Free {
        void operator()(unsigned char* p) const { std::free(p); }
    };
    std::unique_ptr<unsigned char, Free> bytes;
    size_t size = 0;
};

struct Layer {
    uint64_t serial = 0, content = 0, loose = 0;  // what it showed in the last frame
    Matrix m;                                     // its device matrix then
    double alpha = 1;
    unsigned drawn = 0;    // that frame
    bool painted = false;  // from its kept pixels, then
    cairo_surface_t* surface = nullptr;
    LayerBuffer buffer;              // the surface's pixels
    Matrix keptM;                    // device matrix the pixels were drawn with
    int x = 0, y = 0, w = 0, h = 0;  // their device rectangle under keptM
};

class LayerCache {
  public:
    static constexpr size_t kBudget = 48u << 20;    // bytes in all
    static constexpr size_t kMaxBytes = 24u << 20;  // bytes for one subtree
    // Device pixels kept beyond the clip on every side, for what slides into view.
    static constexpr int kMargin = 96;
    static constexpr size_t kSpareBytes = 16u << 20;  // freed pixel memory kept for reuse

    LayerCache() = default;
    ~LayerCache();
    LayerCache(const LayerCache&) = delete;
    LayerCache& operator=(const LayerCache&) = delete;

    bool on() const { return on_; }
    void setOn(bool on);
    size_t bytes() const { return bytes_; }
    size_t spareBytes() const { return spareBytes_; }

    // The subtree's layer in `frame` when, since the last frame, it has only moved or faded,
    // or stood still after being painted from its pixels, or when it is drawn into a group
    // anyway (`grouped`); nullptr when it is to be drawn as it is (changed, or standing still
    // otherwise), or when the frame draws everything as it is (`atRest`, which keeps what
    // still holds). The caller marks the layer painted when it paints it.
    Layer* use(const DisplayObject& o, const Matrix& m, double alpha, unsigned frame, bool grouped,
               bool atRest);
    // Whether the kept pixels, placed for `m` at the nearest whole device pixel, cover `need`;
    // their place in x, y.
    bool place(Layer& l, const Matrix& m, const Rect& need, int& x, int& y);
    // A context on new pixels for the layer over the whole pixels of `need`, in device
    // coordinates (nullptr beyond the budget); close() keeps what was drawn on it.
    cairo_t* open(Layer& l, const Rect& need, cairo_surface_t*& s);
    bool close(Layer& l, cairo_t* rc, cairo_surface_t* s, const Matrix& m);
    // Lets go of the layers not drawn in `frame`: they have no last frame to compare with.
    void prune(unsigned frame);
    bool empty() const { return layers_.empty(); }

  private:
    void drop(Layer& l);
    LayerBuffer buffer(size_t size);

    std::unordered_map<const DisplayObject*, Layer> layers_;
    size_t bytes_ = 0;
    std::vector<LayerBuffer> spare_;
    size_t spareBytes_ = 0;
    bool on_ = true;
};

}  // namespace platform::render
