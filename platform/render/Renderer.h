#pragma once
// Cairo renderer of the display list. One Renderer keeps its target image, its Cairo context
// and a cache of bitmap surfaces from frame to frame, so a frame allocates little beyond the
// offscreen groups that alpha, masks and filters need.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/display/BitmapData.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/Graphics.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform {

class Stage;

class Renderer {
  public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Draws the stage onto an image of its surface size: the stage colour over the whole
    // surface (the spare room around the design shows what lies beyond its edges), then the
    // display list through Stage::stageToSurface. The image is reused from frame to frame.
    const BitmapData& render(const Stage& stage);
    // The last rendered image (empty before the first render).
    const BitmapData& image() const;

    // Draws `source` onto `cr` with `m` as its whole transform. As the runtime's bitmap draw,
    // the source's own transform, alpha, visibility, mask and filters are not applied; its
    // descendants keep theirs. `smoothing` smooths every bitmap drawn.
    void drawOnto(cairo_t* cr, const DisplayObject& source, const Matrix& m, double alpha = 1,
                  bool smoothing = false, double filterScale = 1);

  private:
    struct SurfaceEntry {
        std::weak_ptr<BitmapData> owner;
        cairo_surface_t* surface = nullptr;
        const uint32_t* pixels = nullptr;
        int width = 0, height = 0;
    };

    void drawObject(const DisplayObject& o, const Matrix& m, double alpha);
    void drawBody(const DisplayObject& o, const Matrix& m, double alpha);
    void drawChildren(const DisplayObject& o, const Matrix& m, double alpha);
    void drawGraphics(const Graphics& g, const Matrix& m, double alpha);
    bool setGradient(const GradientFill& g, double alpha);
    void drawBitmap(const BitmapData& data, const std::shared_ptr<BitmapData>& owner, const Matrix& m,
                    double alpha, bool smoothing);
    void drawLayered(const DisplayObject& o, const Matrix& m, double alpha, const DisplayObject* mask,
                     const Matrix& maskMatrix);
    bool clipToShapeMask(const DisplayObject& mask, const Matrix& maskMatrix);
    void clipToDeviceRect(const Rect& r);
    Rect deviceBounds(const DisplayObject& o, const Matrix& m) const;
    bool setMatrix(const Matrix& m);
    int drawOps(const DisplayObject& o, int limit) const;
    cairo_surface_t* surfaceFor(const BitmapData& data, const std::shared_ptr<BitmapData>& owner,
                                bool& temporary);
    void pruneSurfaces();
    void ensureTarget(int w, int h);

    cairo_t* cr_ = nullptr;       // context being drawn on
    cairo_t* stageCr_ = nullptr;  // context on target_
    cairo_surface_t* stageSurface_ = nullptr;
    std::unique_ptr<BitmapData> target_;
    std::unordered_map<const BitmapData*, SurfaceEntry> surfaces_;
    unsigned renders_ = 0;
    bool maskMode_ = false;  // drawing a mask: every fill counts as opaque coverage
    bool forceSmoothing_ = false;
    double filterScale_ = 1;  // device pixels per design unit, for filter sizes
    int depth_ = 0;
    std::vector<uint32_t> scratch_;  // blur line buffer
};

// The runtime's BitmapData.draw: `source` drawn onto `target` with `m` as its whole transform,
// `alpha` over everything, limited to `clip` (target pixels) when given.
void drawInto(BitmapData& target, const DisplayObject& source, const Matrix& m, double alpha = 1,
              const Rect* clip = nullptr, bool smoothing = false);
// The same with a bitmap as the source.
void drawBitmapInto(BitmapData& target, const BitmapData& source, const Matrix& m, double alpha = 1,
                    const Rect* clip = nullptr, bool smoothing = false);

// PNG files. Writing goes to a temporary name renamed over `path`; false (and a trace line)
// when it fails.
bool writePng(const BitmapData& bitmap, const std::string& path);
bool writeStagePng(const Stage& stage, const std::string& path);
// Decodes a PNG of our own (reference images, shots); nullptr with a trace line when it cannot.
// Untrusted images go through the codec's capped decoders instead.
std::shared_ptr<BitmapData> readPng(const std::string& path);

}  // namespace platform
