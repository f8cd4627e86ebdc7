/*
 * Hands out Cairo surfaces on bitmaps, keeping one per owned bitmap, keyed by address, until its
 * owner expires and prune() runs, or the bitmap's storage changes.
 */
#include "platform/render/SurfaceCache.h"

#include "platform/render/Basics.h"

namespace platform::render {

SurfaceCache::~SurfaceCache() {
    for (auto& [key, e] : surfaces_) cairo_surface_destroy(e.surface);
}

cairo_surface_t* SurfaceCache::surfaceFor(const BitmapData& data, const std::shared_ptr<BitmapData>& owner,
                                          bool& temporary) {
    temporary = false;
    // Without an owner its end could not be noticed, so the surface is never stored and nothing
    // here destroys it.
    if (!owner) {
        temporary = true;
        return wrap(data);
    }
    auto it = surfaces_.find(&data);
    if (it != surfaces_.end()) {
        Entry& e = it->second;
        // An address can be reused by a later bitmap; comparing control blocks tells them apart,
        // even once the old owner has expired.
        bool same = !e.owner.owner_before(owner) && !owner.owner_before(e.owner) && e.pixels == data.data() &&
                    e.width == data.width() && e.height == data.height();
        if (same) {
            cairo_surface_mark_dirty(e.surface);  // pixels may have changed since the last frame
            return e.surface;
        }
        cairo_surface_destroy(e.surface);
        surfaces_.erase(it);
    }
    cairo_surface_t* s = wrap(data);
    // A failure is not stored, so the next call tries again.
    if (!s) return nullptr;
    surfaces_.emplace(&data, Entry{owner, s, data.data(), data.width(), data.height()});
    return s;
}

void SurfaceCache::prune() {
    for (auto it = surfaces_.begin(); it != surfaces_.end();) {
        if (it->second.owner.expired()) {
            cairo_surface_destroy(it->second.surface);
            it = surfaces_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace platform::render
