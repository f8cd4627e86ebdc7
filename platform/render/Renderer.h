#pragma once
// Cairo renderer of the display list. One Renderer keeps its target image, its Cairo context
// and caches from frame to frame, so a frame allocates little beyond the offscreen groups that
// alpha, masks and filters need: bitmap surfaces, and for each vector drawing its Cairo paths,
// gradient patterns, bounds and, once it has stood still for a frame, its pixels.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/display/BitmapData.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/Graphics.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_pattern cairo_pattern_t;

namespace platform {

class Container;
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
    // When nothing that shows changed since the last frame of the same stage (the display
    // version and the surface size are the same), the last image is returned as it is.
    const BitmapData& render(const Stage& stage);
    // The last image still shows the stage as it is: render() would not draw.
    bool isCurrent(const Stage& stage) const;
    // Stage frames actually drawn (not the ones answered with the last image).
    uint64_t framesDrawn() const { return framesDrawn_; }
    // The last rendered image (empty before the first render).
    const BitmapData& image() const;

    // Stage frames keep the pixels of vector drawings that neither changed nor moved (other
    // than by whole pixels) since the last frame, and copy them instead of filling their paths
    // again. On by default; off, every path is filled anew each frame.
    void setPixelCache(bool on);
    // Bytes held by kept pixels.
    size_t pixelCacheBytes() const { return rasterBytes_; }

    // Stage frames keep the pixels of a subtree that fades or moves by whole device pixels
    // while nothing in it changes (a page fading out), and draw it from them. Once it stands
    // still it is drawn afresh. On by default.
    void setLayerCache(bool on);
    // Bytes held by kept subtree pixels.
    size_t layerCacheBytes() const { return layerBytes_; }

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

    // What the renderer keeps of one Graphics (Renderer.cpp).
    struct GraphicsEntry;
    // The largest device rectangles (whole pixels) that drawings still to come paint opaquely.
    struct Occluders {
        static constexpr int kMax = 6;
        Rect box[kMax];
        int n = 0;
        void add(const Rect& r);
    };

    // What the renderer keeps of a subtree that may move or fade (Renderer.cpp).
    struct Layer {
        uint64_t serial = 0, content = 0, loose = 0;  // what it showed in the last frame
        Matrix m;                                     // its device matrix then
        double alpha = 1;
        unsigned drawn = 0;  // that frame
        cairo_surface_t* surface = nullptr;
        Matrix keptM;  // device matrix the pixels were drawn with
        int x = 0, y = 0, w = 0, h = 0;  // their device rectangle under keptM
    };

    void drawObject(const DisplayObject& o, const Matrix& m, double alpha);
    bool drawFromLayer(const DisplayObject& o, const Matrix& m, double alpha);
    bool keepLayer(const DisplayObject& o, Layer& l, const Matrix& m, const Rect& need);
    void dropLayer(Layer& l);
    void pruneLayers();
    void drawBody(const DisplayObject& o, const Matrix& m, double alpha);
    void drawChildren(const DisplayObject& o, const Matrix& m, double alpha);
    void drawContainer(const Container& c, size_t first, const Matrix& m, double alpha, bool own);
    // The subtree's drawing lies wholly outside the clip.
    bool offClip(const DisplayObject& o, const Matrix& parentM) const;
    void gatherOccluders(const DisplayObject& o, const Matrix& parentM, int depth, Occluders& out);
    void graphicsOccluder(const Graphics& g, const Matrix& m, Occluders& out);
    int clipOutHidden(const Rect& device);
    void drawGraphics(const Graphics& g, const Matrix& m, double alpha);
    GraphicsEntry& entryFor(const Graphics& g);
    void drawPaths(const Graphics& g, GraphicsEntry& e, const Matrix& m, double alpha);
    bool drawFromRaster(const Graphics& g, GraphicsEntry& e, const Matrix& m, double alpha);
    bool worthKeeping(const GraphicsEntry& e, const Matrix& m, size_t pixels) const;
    void dropRaster(GraphicsEntry& e);
    void dropEntry(GraphicsEntry& e);
    void pruneGraphics();
    bool visibleOnClip(const Rect& localBounds, const Matrix& m, double margin) const;
    void paintStage(const Stage& stage, const Matrix& base);
    bool coversTarget(const Graphics& g, const Matrix& m);
    void findCover(const Container& c, const Matrix& m, std::vector<const DisplayObject*>& path, int& budget);
    cairo_pattern_t* makeGradient(const GradientFill& g, double alpha) const;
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
    uint64_t framesDrawn_ = 0;
    const Stage* drawnStage_ = nullptr;
    uint64_t drawnVersion_ = 0;
    Matrix drawnPlacement_;
    bool maskMode_ = false;  // drawing a mask: every fill counts as opaque coverage
    bool forceSmoothing_ = false;
    double filterScale_ = 1;  // device pixels per design unit, for filter sizes
    int depth_ = 0;
    Rect clip_;  // device box holding the current clip: drawing beyond it is skipped
    // The current clip is whole device pixels: kept pixels copied through it come out as the
    // paths filled through it would (an antialiased clip edge would weigh them differently).
    bool pixelClip_ = true;
    std::unordered_map<const Graphics*, std::unique_ptr<GraphicsEntry>> graphics_;
    struct FrontSlot {
        const Graphics* key = nullptr;
        GraphicsEntry* entry = nullptr;
    };
    static constexpr size_t kFrontSlots = 4093;
    static size_t frontSlot(const Graphics* g);
    std::vector<FrontSlot> front_ = std::vector<FrontSlot>(kFrontSlots);
    // The stage down to the last drawing that hides the whole target, and how far down the
    // frame has come: what is drawn before that drawing is skipped.
    std::vector<const DisplayObject*> cover_;
    size_t coverAt_ = 0;
    Occluders hide_;                   // what later drawings hide of the one being drawn
    std::vector<Occluders> occStack_;  // per child of the containers being drawn
    std::vector<const DisplayObject*> shown_;  // children on the clip, of the containers being drawn
    bool occlude_ = false;
    bool pixelCache_ = true;
    bool rasterOn_ = false;  // this frame keeps pixels (stage frames only)
    int targetW_ = 0, targetH_ = 0;
    size_t rasterBytes_ = 0;
    std::vector<uint32_t> scratch_;  // blur line buffer
    std::unordered_map<const DisplayObject*, Layer> layers_;
    size_t layerBytes_ = 0;
    bool layerCache_ = true;
    bool keeping_ = false;  // drawing a layer's pixels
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
