/*
 * Finds or makes the entry for a Graphics, rebuilds it when the version differs, and passes kept
 * pixels between entries with equal fingerprints. drawKept() registers an entry as donor when it
 * gets a new surface, and entryFor() lets another entry take that surface over. Lookups stamp
 * entries with the current frame, and prune() goes by those stamps.
 */
#include "platform/render/DrawingCache.h"

#include <utility>

namespace platform::render {

// The PixelCache must still be alive here, as the pixels are let go through it.
DrawingCache::~DrawingCache() {
    for (auto& [key, e] : entries_) drop(*e);
}

void DrawingCache::drop(DrawingEntry& e) {
    pixels_.drop(e.kept);
    e.kept.seen = false;
    e.drawing.release();
}

size_t DrawingCache::frontSlot(const Graphics* g) {
    return (reinterpret_cast<uintptr_t>(g) >> 4) % kFrontSlots;
}

DrawingEntry& DrawingCache::entryFor(const Graphics& g) {
    FrontSlot& f = front_[frontSlot(&g)];
    if (f.key != &g) {
        auto& slot = entries_[&g];
        if (!slot) slot = std::make_unique<DrawingEntry>();
        // The map holds entries by pointer, so this address survives a rehash; a colliding drawing
        // just overwrites the slot.
        f = {&g, slot.get()};
    }
    DrawingEntry& e = *f.entry;
    e.used = frame_;
    if (e.drawing.version == g.version()) return e;
    drop(e);
    e.drawing.build(g);
    auto it = donors_.find(e.drawing.fingerprint);
    if (it != donors_.end() && it->second != &e && it->second->kept.surface &&
        it->second->drawing.fingerprint == e.drawing.fingerprint) {
        // Moved, not copied: the old donor is left empty and this entry becomes the donor.
        e.kept = std::exchange(it->second->kept, {});
        it->second = &e;
    }
    return e;
}

bool DrawingCache::drawKept(cairo_t* cr, const Graphics& g, DrawingEntry& e, const Matrix& m, double alpha,
                            int targetW, int targetH, bool keepNone) {
    const cairo_surface_t* had = e.kept.surface;
    const bool drawn = pixels_.draw(cr, g, e.drawing, e.kept, m, alpha, targetW, targetH, keepNone);
    if (e.kept.surface && e.kept.surface != had) donors_[e.drawing.fingerprint] = &e;
    return drawn;
}

void DrawingCache::prune() {
    const bool over = pixels_.over();
    for (auto it = entries_.begin(); it != entries_.end();) {
        DrawingEntry& e = *it->second;
        // An entry last used in frame 100 survives frame 130 and goes in 131.
        if (frame_ - e.used > kKeepFrames) {
            if (auto d = donors_.find(e.drawing.fingerprint); d != donors_.end() && d->second == &e)
                donors_.erase(d);
            drop(e);
            // The front table holds a bare pointer, so the slot is cleared before the entry is
            // freed.
            FrontSlot& f = front_[frontSlot(it->first)];
            if (f.key == it->first) f = {};
            it = entries_.erase(it);
            continue;
        }
        if (over && e.used != frame_) pixels_.drop(e.kept);
        ++it;
    }
}

void DrawingCache::dropPixels() {
    for (auto& [key, e] : entries_) pixels_.drop(e->kept);
}

}  // namespace platform::render
