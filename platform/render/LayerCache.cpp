/*
 * Keeps the drawn pixels of subtrees from frame to frame and decides when they may stand in for a
 * new drawing. use() compares an object with its entry from the last frame and hands out a layer
 * to paint, to mend or to draw anew. A new drawing runs through open(), close() and record() in
 * that order, since close() sets the matrix under which record() notes the subtree for damage().
 * prune() sets undrawn layers aside in retired_, where adopt() can find them for an equal subtree.
 * bytes_ counts the pixels with a surface, retired ones included, while cleared memory waiting in
 * spare_ is counted in spareBytes_.
 */
#include "platform/render/LayerCache.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/display/Container.h"
#include "platform/display/DisplayVersion.h"
#include "platform/render/Basics.h"

namespace platform::render {

LayerCache::~LayerCache() {
    for (auto& [key, l] : layers_) drop(l);
    for (Layer& l : retired_) drop(l);
}

void LayerCache::setOn(bool on) {
    on_ = on;
    if (on) return;
    for (auto& [key, l] : layers_) drop(l);
    layers_.clear();
    for (Layer& l : retired_) drop(l);
    retired_.clear();
    // Emptied last, because the drop() calls above put their buffers here.
    spare_.clear();
    spareBytes_ = 0;
}

// Lets go of pixels and notes but leaves serial, matrix and frame alone, so use() can still
// compare the entry next frame. bytes_ shrinks only if there is a surface: close() is what counts
// them, so a buffer from an open() that failed was not counted.
void LayerCache::drop(Layer& l) {
    l.nodes.clear();
    l.stale = false;
    l.prints.clear();
    const size_t used = size_t(l.w) * size_t(l.h) * 4;
    if (l.surface) {
        cairo_surface_destroy(l.surface);
        bytes_ -= used;
        l.surface = nullptr;
    }
    if (!l.buffer.bytes) return;
    if (spareBytes_ + l.buffer.size <= kSpareBytes) {
        // Clearing the used part is enough, as the rest is still zero. A 100 by 50 layer in a
        // 40000 byte buffer clears 20000 bytes.
        std::memset(l.buffer.bytes.get(), 0, std::min(used, l.buffer.size));
        spareBytes_ += l.buffer.size;
        spare_.push_back(std::move(l.buffer));
    }
    // Frees the memory when the spare list had no room for it; after a move it resets the size
    // left behind.
    l.buffer = {};
}

void LayerCache::retire(Layer& l) {
    // Its pixels still show what its prints tell (a change would have let them go or left it
    // stale).
    if (!l.surface || l.prints.empty() || l.stale) {
        drop(l);
        return;
    }
    Layer r;
    // Taking the surface out first keeps the drop() below from destroying it or lowering bytes_,
    // so pixels set aside still count toward kBudget.
    r.surface = std::exchange(l.surface, nullptr);
    r.buffer = std::move(l.buffer);
    r.keptM = l.keptM;
    r.x = l.x;
    r.y = l.y;
    r.w = l.w;
    r.h = l.h;
    r.prints = std::move(l.prints);
    drop(l);
    retired_.push_back(std::move(r));
    size_t aside = 0;
    for (const Layer& k : retired_) aside += size_t(k.w) * size_t(k.h) * 4;
    // With 10, 12 and 8 MB set aside, oldest first, the 10 goes and 20 stay. The newest survives,
    // since one layer is at most kMaxBytes, which equals kRetiredBytes.
    while (aside > kRetiredBytes) {
        aside -= size_t(retired_.front().w) * size_t(retired_.front().h) * 4;
        drop(retired_.front());
        retired_.erase(retired_.begin());
    }
}

LayerBuffer LayerCache::buffer(size_t size) {
    // The smallest spare that holds it.
    auto best = spare_.end();
    for (auto it = spare_.begin(); it != spare_.end(); ++it)
        if (it->size >= size && (best == spare_.end() || it->size < best->size)) best = it;
    // Both sources give zeroed memory. If calloc fails, bytes is null, which open() checks.
    if (best == spare_.end())
        return {std::unique_ptr<unsigned char, LayerBuffer::Free>(
                    static_cast<unsigned char*>(std::calloc(size, 1))),
                size};
    LayerBuffer b = std::move(*best);
    spare_.erase(best);
    // A spare keeps its full size, which may exceed what was asked for: a request for 3 MB may
    // take a 4 MB spare, and 4 MB leave the count.
    spareBytes_ -= b.size;
    return b;
}

void LayerCache::prune(unsigned frame) {
    for (auto it = layers_.begin(); it != layers_.end();) {
        if (it->second.drawn != frame) {
            // Must come before the erase: a Layer does not destroy its surface by itself.
            retire(it->second);
            it = layers_.erase(it);
        } else {
            ++it;
        }
    }
}

Layer* LayerCache::use(const DisplayObject& o, const Matrix& m, double a, unsigned frame, bool grouped,
                       bool atRest) {
    // The key is an address, which a later object may reuse; the serial tells the two apart.
    auto [it, added] = layers_.try_emplace(&o);
    Layer& l = it->second;
    if (!added && l.serial != o.serial()) retire(l);  // another object where one let go was
    const uint64_t loose = looseChangesVersion();
    // Drawn in the last frame with the same content, scale and turn: only its place or alpha
    // may differ. Changed inside only, with the pixels of the last frame, it may be mended.
    // A stale layer left unmended shows what its subtree was before: never trusted again.
    const bool unmended = l.stale;
    l.stale = false;
    // A layer drawn in frame 7 compares in frame 8 only. A skipped frame, or a second call within
    // one frame, fails here and the pixels are dropped below.
    const bool inside = !added && !unmended && l.serial == o.serial() && l.loose == loose &&
                        l.drawn + 1 == frame && sameLinear(m, l.m);
    const bool same = inside && l.content == o.contentVersion();
    const bool mend = inside && !same && l.surface && !l.nodes.empty() && !atRest;
    const bool still = same && m.tx == l.m.tx && m.ty == l.m.ty && a == l.alpha;

    // Read before the reset, as the caller sets it again when it paints from the pixels. The
    // fields below are renewed ahead of every return, so the next frame compares with this one
    // even after nullptr.
    const bool painted = l.painted;
    l.painted = false;
    l.serial = o.serial();
    l.content = o.contentVersion();
    l.loose = loose;
    l.m = m;
    l.alpha = a;
    l.drawn = frame;
    if (mend) {
        l.stale = true;
        return &l;
    }
    if (!same) {
        drop(l);
        // Kept anew only where its group costs the drawing anyway.
        return grouped && !atRest ? &l : nullptr;
    }
    if (atRest) return nullptr;
    // Standing still, it is painted from its pixels only while the stage moves on around it.
    return still && !(l.surface && painted) ? nullptr : &l;
}

// Appends the subtree in drawing order, `m` being the device matrix of `o` itself. On false `out`
// is left partly filled, and record() clears it.
bool LayerCache::noteSubtree(const DisplayObject& o, const Matrix& m, std::vector<LayerNode>& out) const {
    if (out.size() >= kMaxNodes) return false;
    const size_t at = out.size();
    out.emplace_back();
    {
        LayerNode& n = out.back();
        n.o = &o;
        n.serial = o.serial();
        n.content = o.contentVersion();
        n.m = o.matrix();
        n.alpha = o.alpha();
        n.visible = o.visible();
        n.mask = o.mask().get();
        n.device = subtreeBox(o, m);
    }
    auto* c = dynamic_cast<const Container*>(&o);
    // Indexed through `at`, not a reference, because the recursion below can reallocate the
    // vector.
    if (c) out[at].graphics = c->graphics().version();
    if (c && !o.drawsItself() && o.visible()) {
        uint32_t kids = 0;
        for (const auto& ch : c->children()) {
            if (!ch) return false;
            if (!noteSubtree(*ch, ch->matrix().then(m), out)) return false;
            ++kids;
        }
        out[at].kids = kids;
    }
    // For a container with two leaves the sizes are 3, 1, 1; adding a node's size to its index
    // skips to its next sibling.
    out[at].size = uint32_t(out.size() - at);
    return true;
}

void LayerCache::record(const DisplayObject& o, Layer& l, const std::vector<PrintNode>& prints) {
    l.nodes.clear();
    l.stale = false;
    l.prints = prints;
    if (!noteSubtree(o, l.keptM, l.nodes)) l.nodes.clear();
}

namespace {

// Unites in `out` the old and new boxes of what differs between two print trees (the new one
// moved by dx, dy onto the old one's pixels); false when that cannot be told.
bool differences(const std::vector<PrintNode>& a, size_t i, const std::vector<PrintNode>& b, size_t j, double dx,
                 double dy, Rect& out) {
    const PrintNode &x = a[i], &y = b[j];
    if (x.print == y.print) return true;
    // The object itself is unchanged, so the difference lies below it and only the differing
    // children add their boxes. Otherwise both whole boxes are taken.
    if (x.own == y.own && x.kids == y.kids && x.kids > 0) {
        size_t p = i + 1, q = j + 1;
        for (uint32_t k = 0; k < x.kids; ++k) {
            if (!differences(a, p, b, q, dx, dy, out)) return false;
            p += a[p].size;
            q += b[q].size;
        }
        return true;
    }
    // A missing box gives no place to repair.
    if (x.device.isEmpty() || y.device.isEmpty()) return false;
    out = out.unite(x.device).unite({y.device.x + dx, y.device.y + dy, y.device.width, y.device.height});
    return true;
}

}  // namespace

bool LayerCache::adopt(Layer& l, const std::vector<PrintNode>& prints, const Matrix& m, Rect& damage) {
    if (prints.empty()) return false;
    for (auto it = retired_.begin(); it != retired_.end(); ++it) {
        if (it->prints.empty() || !sameLinear(m, it->keptM)) continue;
        Rect changed;
        // The shift brings new boxes onto old pixels: kept at tx 100 and now at 160, they move by
        // -60.
        if (!differences(it->prints, 0, prints, 0, it->keptM.tx - m.tx, it->keptM.ty - m.ty, changed)) continue;
        const Rect box{double(it->x), double(it->y), double(it->w), double(it->h)};
        const Rect px = outerPixels(changed).intersection(box);
        // On a 200 by 100 box, 10000 changed pixels are still accepted and more are not.
        if (px.width * px.height * 2 > box.width * box.height) continue;
        drop(l);
        // The surface only changes owner, so bytes_ stays as it is. The notes are not taken over,
        // and damage() returns false until record() is called.
        l.surface = std::exchange(it->surface, nullptr);
        l.buffer = std::move(it->buffer);
        l.keptM = it->keptM;
        l.x = it->x;
        l.y = it->y;
        l.w = it->w;
        l.h = it->h;
        retired_.erase(it);
        damage = px;
        return true;
    }
    return false;
}

bool LayerCache::changes(const DisplayObject& o, const Matrix& m, const std::vector<LayerNode>& nodes, size_t at,
                         Rect& out) const {
    const LayerNode& n = nodes[at];
    // The recorded pointer is compared, not followed, since its object may be gone.
    if (n.o != &o || n.serial != o.serial()) return false;
    // The layer's own place and alpha are not its pixels'.
    const bool own = at != 0 && (!(o.matrix() == n.m) || o.alpha() != n.alpha || o.visible() != n.visible);
    if (!own && o.contentVersion() == n.content && o.mask().get() == n.mask) return true;
    if (o.isMask() || o.mask() || n.mask) return false;  // what a mask shows lies elsewhere
    if (at != 0 && !n.visible && !o.visible()) return true;
    // Takes the old and the new box of the whole subtree: the old place must be cleared and the
    // new one drawn.
    auto whole = [&] {
        const DisplayObject::SubtreeBounds& sb = o.subtreeBounds();
        if (sb.filtered || !sb.any || n.device.isEmpty()) return false;
        out = out.unite(n.device).unite(subtreeBox(o, m));
        return true;
    };
    auto* c = dynamic_cast<const Container*>(&o);
    if (own || !c || o.drawsItself() || c->graphics().version() != n.graphics ||
        c->children().size() != n.kids)
        return whole();
    // Only inside: the same children, each looked into.
    size_t k = at + 1;
    for (const auto& ch : c->children()) {
        // `k` stays in range because the child count matched above. A replaced or reordered child
        // makes the whole container count as changed.
        if (!ch || nodes[k].o != ch.get() || nodes[k].serial != ch->serial()) return whole();
        if (!changes(*ch, ch->matrix().then(m), nodes, k, out)) return false;
        k += nodes[k].size;
    }
    return true;
}

bool LayerCache::damage(const DisplayObject& o, const Layer& l, Rect& out) const {
    // True with an empty box means nothing that shows has changed; on false the box may be half
    // gathered.
    out = {};
    return !l.nodes.empty() && changes(o, l.keptM, l.nodes, 0, out);
}

bool LayerCache::place(Layer& l, const Matrix& m, const Rect& need, int& x, int& y) {
    if (!l.surface) return false;
    const double fx = m.tx - l.keptM.tx, fy = m.ty - l.keptM.ty;
    // Keeps the casts to int in range, and written this way it refuses NaN too.
    if (!(std::abs(fx) < 1e6 && std::abs(fy) < 1e6)) return false;
    // A move of 10.4 places the pixels at 10, so `need` is tested 0.4 further left, where they
    // really show it.
    const double dx = std::nearbyint(fx), dy = std::nearbyint(fy);
    x = l.x + int(dx);
    y = l.y + int(dy);
    // The part of it that must show, where the kept pixels put it.
    const Rect r{need.x + dx - fx, need.y + dy - fy, need.width, need.height};
    return r.x >= x && r.y >= y && r.right() <= x + l.w && r.bottom() <= y + l.h;
}

cairo_t* LayerCache::open(Layer& l, const Rect& need, cairo_surface_t*& s) {
    drop(l);
    // What shows of it now, in whole pixels.
    const Rect px = outerPixels(need);
    const int w = int(px.width), h = int(px.height);
    const size_t bytes = size_t(w) * size_t(h) * 4;
    if (w <= 0 || h <= 0 || bytes > kMaxBytes) return nullptr;
    // Pixels set aside give way before a layer in use is refused.
    while (bytes_ + bytes > kBudget && !retired_.empty()) {
        drop(retired_.front());
        retired_.erase(retired_.begin());
    }
    if (bytes_ + bytes > kBudget) return nullptr;
    l.buffer = buffer(bytes);
    if (!l.buffer.bytes) return nullptr;
    cairo_t* rc = openOffscreen(int(px.x), int(px.y), w, h, s, l.buffer.bytes.get());
    if (!rc) {
        drop(l);
        return nullptr;
    }
    l.x = int(px.x);
    l.y = int(px.y);
    l.w = w;
    l.h = h;
    return rc;
}

// Counts the bytes only once a surface exists, matching what drop() takes off; on failure the
// buffer goes back through drop().
bool LayerCache::close(Layer& l, cairo_t* rc, cairo_surface_t* s, const Matrix& m) {
    l.surface = closeOffscreen(rc, s);
    if (!l.surface) {
        drop(l);
        return false;
    }
    l.keptM = m;
    bytes_ += size_t(l.w) * size_t(l.h) * 4;
    return true;
}

}  // namespace platform::render
