#include "platform/render/LayerCache.h"

#include "platform/display/DisplayVersion.h"
#include "platform/render/Basics.h"

namespace platform::render {

LayerCache::~LayerCache() {
    for (auto& [key, l] : layers_) drop(l);
}

void LayerCache::setOn(bool on) {
    on_ = on;
    if (on) return;
    for (auto& [key, l] : layers_) drop(l);
    layers_.clear();
}

void LayerCache::drop(Layer& l) {
    if (!l.surface) return;
    cairo_surface_destroy(l.surface);
    bytes_ -= size_t(l.w) * size_t(l.h) * 4;
    l.surface = nullptr;
}

void LayerCache::prune(unsigned frame) {
    for (auto it = layers_.begin(); it != layers_.end();) {
        if (it->second.drawn != frame) {
            drop(it->second);
            it = layers_.erase(it);
        } else {
            ++it;
        }
    }
}

Layer* LayerCache::moving(const DisplayObject& o, const Matrix& m, double a, unsigned frame) {
    auto [it, added] = layers_.try_emplace(&o);
    Layer& l = it->second;
    const uint64_t loose = looseChangesVersion();
    // Drawn in the last frame with the same content, scale and turn: only its place or alpha
    // may differ.
    const bool same = !added && l.serial == o.serial() && l.content == o.contentVersion() &&
                      l.loose == loose && l.drawn + 1 == frame && sameLinear(m, l.m);
    const bool still = same && m.tx == l.m.tx && m.ty == l.m.ty && a == l.alpha;
    // Moving by parts of a pixel (a fling, a slide) it is drawn afresh: see place().
    const double stepX = m.tx - l.m.tx, stepY = m.ty - l.m.ty;
    const bool whole = stepX == std::nearbyint(stepX) && stepY == std::nearbyint(stepY);

    l.serial = o.serial();
    l.content = o.contentVersion();
    l.loose = loose;
    l.m = m;
    l.alpha = a;
    l.drawn = frame;
    if (!same || still || !whole) {
        drop(l);
        return nullptr;
    }
    return &l;
}

LayerCache::Kept LayerCache::place(Layer& l, const Matrix& m, const Rect& need, int& x, int& y) {
    if (!l.surface) return Kept::Short;
    // Pixels moved by whole device pixels are the same pixels; by part of a pixel they would
    // have to be resampled, which costs more than drawing them afresh.
    const double fx = m.tx - l.keptM.tx, fy = m.ty - l.keptM.ty;
    if (!wholeStep(fx, fy)) {
        drop(l);
        return Kept::Lost;
    }
    x = l.x + int(fx);
    y = l.y + int(fy);
    const bool covers = need.x >= x && need.y >= y && need.right() <= x + l.w && need.bottom() <= y + l.h;
    return covers ? Kept::Covers : Kept::Short;
}

cairo_t* LayerCache::open(Layer& l, const Rect& need, cairo_surface_t*& s) {
    drop(l);
    // What shows of it now, in whole pixels.
    const Rect px = outerPixels(need);
    const int w = int(px.width), h = int(px.height);
    const size_t bytes = size_t(w) * size_t(h) * 4;
    if (w <= 0 || h <= 0 || bytes > kMaxBytes || bytes_ + bytes > kBudget) return nullptr;
    cairo_t* rc = openOffscreen(int(px.x), int(px.y), w, h, s);
    if (!rc) return nullptr;
    l.x = int(px.x);
    l.y = int(px.y);
    l.w = w;
    l.h = h;
    return rc;
}

bool LayerCache::close(Layer& l, cairo_t* rc, cairo_surface_t* s, const Matrix& m) {
    l.surface = closeOffscreen(rc, s);
    if (!l.surface) return false;
    l.keptM = m;
    bytes_ += size_t(l.w) * size_t(l.h) * 4;
    return true;
}

}  // namespace platform::render
