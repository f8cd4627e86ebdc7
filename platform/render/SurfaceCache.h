#pragma once
// Cairo surfaces on the pixels of the bitmaps drawn, kept while their bitmap lives. They hold no
// pixels of their own: the budget is the bitmaps'.
#include <memory>
#include <unordered_map>

#include "platform/display/BitmapData.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform::render {

class SurfaceCache {
  public:
    SurfaceCache() = default;
    ~SurfaceCache();
    SurfaceCache(const SurfaceCache&) = delete;
    SurfaceCache& operator=(const SurfaceCache&) = delete;

    // A surface on the bitmap's pixels. Without an owner to watch, one for this draw only
    // (`temporary`: destroy it after use).
    cairo_surface_t* surfaceFor(const BitmapData& data, const std::shared_ptr<BitmapData>& owner,
                                bool& temporary);
    // Lets go of the surfaces whose bitmaps are gone.
    void prune();

  private:
    struct Entry {
        std::weak_ptr<BitmapData> owner;
        cairo_surface_t* surface = nullptr;
        const uint32_t* pixels = nullptr;
        int width = 0, height = 0;
    };
    std::unordered_map<const BitmapData*, Entry> surfaces_;
};

}  // namespace platform::render
