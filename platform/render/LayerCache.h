#pragma once
// The kept pixels of subtrees that fade or move while nothing in them changes (a page fading
// out): a subtree drawn in the last frame as it is now, but for its place or alpha, is painted
// from the pixels it was drawn to. Bounded in bytes, in all and for one subtree; a subtree that
// stands still, changed, or was not drawn in a frame lets its pixels go.
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "platform/display/DisplayObject.h"
#include "platform/display/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform::render {

struct Layer {
    uint64_t serial = 0, content = 0, loose = 0;  // what it showed in the last frame
    Matrix m;                                     // its device matrix then
    double alpha = 1;
    unsigned drawn = 0;  // that frame
    cairo_surface_t* surface = nullptr;
    Matrix keptM;                    // device matrix the pixels were drawn with
    int x = 0, y = 0, w = 0, h = 0;  // their device rectangle under keptM
};

class LayerCache {
  public:
    static constexpr size_t kBudget = 48u << 20;    // bytes in all
    static constexpr size_t kMaxBytes = 24u << 20;  // bytes for one subtree

    LayerCache() = default;
    ~LayerCache();
    LayerCache(const LayerCache&) = delete;
    LayerCache& operator=(const LayerCache&) = delete;

    bool on() const { return on_; }
    void setOn(bool on);
    size_t bytes() const { return bytes_; }

    // The subtree's layer in `frame` when, since the last frame, it has only moved by whole
    // device pixels or faded; nullptr when it is to be drawn afresh, exactly as it is
    // (changed, standing still, or moved by part of a pixel).
    Layer* moving(const DisplayObject& o, const Matrix& m, double alpha, unsigned frame);
    enum class Kept { Covers, Short, Lost };
    // Whether the kept pixels, placed for `m`, cover `need` (their place in x, y); Short when
    // there are none or too few, Lost when they moved by part of a pixel since they were drawn
    // (they are let go, and the subtree is drawn afresh).
    Kept place(Layer& l, const Matrix& m, const Rect& need, int& x, int& y);
    // A context on new pixels for the layer over the whole pixels of `need`, in device
    // coordinates (nullptr beyond the budget); close() keeps what was drawn on it.
    cairo_t* open(Layer& l, const Rect& need, cairo_surface_t*& s);
    bool close(Layer& l, cairo_t* rc, cairo_surface_t* s, const Matrix& m);
    // Lets go of the layers not drawn in `frame`: they have no last frame to compare with.
    void prune(unsigned frame);
    bool empty() const { return layers_.empty(); }

  private:
    void drop(Layer& l);

    std::unordered_map<const DisplayObject*, Layer> layers_;
    size_t bytes_ = 0;
    bool on_ = true;
};

}  // namespace platform::render
