#pragma once
// What the renderer keeps of each vector drawing it draws, looked up by the Graphics: its paths
// and bounds, built again when the drawing changes, and its kept pixels. An entry not used for
// kKeepFrames frames is let go. A new drawing that draws what another one keeps pixels of (the
// home screen made anew on the way back to it) takes those pixels over.
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/render/Paths.h"
#include "platform/render/PixelCache.h"

namespace platform::render {

struct DrawingEntry {
    Drawing drawing;
    KeptPixels kept;
    unsigned used = 0;  // frame of the last use
};

class DrawingCache {
  public:
    static constexpr unsigned kKeepFrames = 30;

    explicit DrawingCache(PixelCache& pixels) : pixels_(pixels) {}
    ~DrawingCache();
    DrawingCache(const DrawingCache&) = delete;
    DrawingCache& operator=(const DrawingCache&) = delete;

    // The frame that uses the entries looked up from now on.
    void setFrame(unsigned frame) { frame_ = frame; }
    // The entry of `g`, up to date with it.
    DrawingEntry& entryFor(const Graphics& g);
    // Lets go of entries unused for kKeepFrames frames and, while the kept pixels are over their
    // budget, of the pixels of drawings not drawn in this frame.
    void prune();
    // Draws the entry from its kept pixels (PixelCache::draw).
    bool drawKept(cairo_t* cr, const Graphics& g, DrawingEntry& e, const Matrix& m, double alpha, int targetW,
                  int targetH, bool keepNone);
    // Lets go of every kept pixel.
    void dropPixels();

  private:
    void drop(DrawingEntry& e);

    PixelCache& pixels_;
    unsigned frame_ = 0;
    std::unordered_map<const Graphics*, std::unique_ptr<DrawingEntry>> entries_;
    // By fingerprint, the entry that last kept pixels of such a drawing.
    std::unordered_map<uint64_t, DrawingEntry*> donors_;
    // A small table in front of the map: a frame looks each drawing up several times.
    struct FrontSlot {
        const Graphics* key = nullptr;
        DrawingEntry* entry = nullptr;
    };
    static constexpr size_t kFrontSlots = 4093;
    static size_t frontSlot(const Graphics* g);
    std::vector<FrontSlot> front_ = std::vector<FrontSlot>(kFrontSlots);
};

}  // namespace platform::render
