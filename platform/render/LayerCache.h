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

// One object of what a layer's pixels show, in drawing order (each followed by its subtree):
// what it was then, to find what changed since.
struct LayerNode {
    const DisplayObject* o = nullptr;
    uint64_t serial = 0, content = 0, graphics = 0;
    Matrix m;  // its own
    double alpha = 1;
    bool visible = true;
    const DisplayObject* mask = nullptr;
    Rect device;        // its subtree on the layer's pixels
    uint32_t size = 1;  // nodes of its subtree, itself included
    uint32_t kids = 0;  // children recorded (none for a hidden one)
};

// One object of a subtree as its pixels show it, by what it draws rather than by who it is
// (Renderer::printTree), in drawing order: to know a subtree made anew, and where one that
// is nearly the same differs.
struct PrintNode {
    uint64_t own = 0;    // the object alone: its place, alpha, drawing, pixels or text
    uint64_t print = 0;  // with its subtree
    Rect device;         // its subtree on the layer's pixels
    uint32_t size = 1;   // nodes of its subtree, itself included
    uint32_t kids = 0;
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
    // The subtree as its pixels show it (empty when too large to follow); `stale`: something
    // in it changed since, and nothing else did.
    std::vector<LayerNode> nodes;
    bool stale = false;
    std::vector<PrintNode> prints;  // of what its pixels show; empty when not told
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

    static constexpr size_t kMaxNodes = 2048;  // objects of a subtree followed for repairs

    // The subtree's layer in `frame` when, since the last frame, it has only moved or faded,
    // or stood still after being painted from its pixels, or when it is drawn into a group
    // anyway (`grouped`); nullptr when it is to be drawn as it is (changed, or standing still
    // otherwise), or when the frame draws everything as it is (`atRest`, which keeps what
    // still holds). A layer whose subtree only changed inside comes `stale`, its pixels kept
    // for repair (damage(), then release() when it is not repaired). The caller marks the
    // layer painted when it paints it.
    Layer* use(const DisplayObject& o, const Matrix& m, double alpha, unsigned frame, bool grouped,
               bool atRest);
    // Whether the kept pixels, placed for `m` at the nearest whole device pixel, cover `need`;
    // their place in x, y.
    bool place(Layer& l, const Matrix& m, const Rect& need, int& x, int& y);
    // A context on new pixels for the layer over the whole pixels of `need`, in device
    // coordinates (nullptr beyond the budget); close() keeps what was drawn on it.
    cairo_t* open(Layer& l, const Rect& need, cairo_surface_t*& s);
    bool close(Layer& l, cairo_t* rc, cairo_surface_t* s, const Matrix& m);
    // Notes what the layer's pixels show of `o`, drawn under keptM, and its prints.
    void record(const DisplayObject& o, Layer& l, const std::vector<PrintNode>& prints);
    // A layer let go with a print is kept aside (kRetiredBytes at most, the oldest first to go,
    // and before any layer is refused for the budget), so that an equal subtree made anew (the
    // home screen on the way back) takes its pixels over instead of drawing them again.
    static constexpr size_t kRetiredBytes = 24u << 20;
    bool anyRetired() const { return !retired_.empty(); }
    // Hands `l` (holding no pixels) the pixels of a layer kept aside that show the subtree of
    // `prints` (taken under `m`) drawn under the same scale and turn, but for `damage` (in
    // its pixels' device box), at most half of them.
    bool adopt(Layer& l, const std::vector<PrintNode>& prints, const Matrix& m, Rect& damage);
    // The device box, under keptM, of what changed in `o` since record(): the old and the
    // new place of each object changed; false when that cannot be told (a mask changed, a
    // filter, an object that draws nothing measurable).
    bool damage(const DisplayObject& o, const Layer& l, Rect& out) const;
    // Lets go of the layer's pixels.
    void release(Layer& l) { drop(l); }
    // Lets go of the layers not drawn in `frame`: they have no last frame to compare with.
    void prune(unsigned frame);
    bool empty() const { return layers_.empty(); }

  private:
    void drop(Layer& l);
    void retire(Layer& l);
    bool noteSubtree(const DisplayObject& o, const Matrix& m, std::vector<LayerNode>& out) const;
    bool changes(const DisplayObject& o, const Matrix& m, const std::vector<LayerNode>& nodes, size_t at,
                 Rect& out) const;
    LayerBuffer buffer(size_t size);

    std::unordered_map<const DisplayObject*, Layer> layers_;
    std::vector<Layer> retired_;  // oldest first
    size_t bytes_ = 0;
    std::vector<LayerBuffer> spare_;
    size_t spareBytes_ = 0;
    bool on_ = true;
};

}  // namespace platform::render
