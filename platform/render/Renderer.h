#pragma once
// Cairo renderer of the display list. One Renderer keeps its target image, its Cairo context
// and caches from frame to frame, so a frame allocates little beyond the offscreen groups that
// alpha, masks and filters need: bitmap surfaces, and for each vector drawing its Cairo paths,
// gradient patterns, bounds and, once it has stood still for a frame, its pixels.
//
// The walk of the display list is here; what it keeps lives in rooms of its own: the paths of
// each drawing (DrawingCache), their kept pixels (PixelCache), the kept pixels of moving
// subtrees (LayerCache), the surfaces on bitmaps (SurfaceCache) and the target as drawn up to
// the frame's first change (Backdrop); what later drawings hide is worked out in Occluders.
#include <memory>
#include <string>
#include <vector>

#include "platform/display/BitmapData.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/Graphics.h"
#include "platform/render/Occluders.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform {

class Container;
class Stage;

namespace render {
class Backdrop;
class DrawingCache;
class LayerCache;
class PixelCache;
class SurfaceCache;
struct Layer;
struct PrintNode;
}  // namespace render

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
    // The last image still shows the stage as it is: render() would not draw. An image that
    // painted kept layers (a moving subtree may show half a pixel off its place) is not
    // current: once the stage stands still it is drawn again without them.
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
    size_t pixelCacheBytes() const;

    // Stage frames keep the pixels of a subtree that fades or moves while nothing in it
    // changes (a page fading out), and draw it from them at the nearest whole device pixel.
    // Once the stage stands still it is drawn afresh. On by default.
    void setLayerCache(bool on);
    // Bytes held by kept subtree pixels.
    size_t layerCacheBytes() const;
    // Stage frames start from a copy of the target as it was kept up to the first drawing that
    // changed since (the stage colour, a background, the chrome under a moving page), when that
    // much has stood still for a frame; with the pixel cache. Bytes held by that copy.
    size_t backdropBytes() const;

    // Draws `source` onto `cr` with `m` as its whole transform. As the runtime's bitmap draw,
    // the source's own transform, alpha, visibility, mask and filters are not applied; its
    // descendants keep theirs. `smoothing` smooths every bitmap drawn.
    void drawOnto(cairo_t* cr, const DisplayObject& source, const Matrix& m, double alpha = 1,
                  bool smoothing = false, double filterScale = 1);

  private:
    static constexpr int kMaxDepth = 512;  // a mask placed inside its own maskee must not recurse forever

    // Where and how the walk draws. Drawing into a layer's pixels or onto another target puts
    // a state of its own in place for a while, and the frame's back after.
    struct DrawState {
        cairo_t* cr = nullptr;
        Rect clip;  // device box holding the current clip: drawing beyond it is skipped
        // The current clip is whole device pixels: kept pixels copied through it come out as
        // the paths filled through it would (an antialiased clip edge would weigh them
        // differently).
        bool pixelClip = true;
        render::Occluders hide;  // what later drawings hide of the one being drawn
        bool occlude = false;    // opaque drawings hide what lies under them (stage frames)
        // The stage down to the last drawing that hides the whole target, and how far down the
        // frame has come: what is drawn before that drawing is skipped.
        std::vector<const DisplayObject*> cover;
        size_t coverAt = 0;
        bool mask = false;        // drawing a mask: every fill counts as opaque coverage
        bool smoothing = false;   // every bitmap is smoothed
        bool keepPixels = false;  // drawings and layers may keep pixels (stage frames only)
        bool keeping = false;     // drawing a layer's pixels
        double filterScale = 1;   // device pixels per design unit, for filter sizes

        // The same, with no cover: for a drawing nested in this one.
        DrawState nested() const;
    };

    void drawObject(const DisplayObject& o, const Matrix& m, double alpha);
    bool drawFromLayer(const DisplayObject& o, const Matrix& m, double alpha);
    bool keepLayer(const DisplayObject& o, render::Layer& l, const Matrix& m, const Rect& need);
    // Draws again, into a stale layer's pixels, what changed in its subtree; false when that
    // is not worth it or cannot be told.
    bool mendLayer(const DisplayObject& o, render::Layer& l);
    // Appends the prints of the subtree drawn under `m` (the root's own place and alpha
    // aside): subtrees with the same drawings, bitmap pixels, texts, places and alphas have
    // the same ones. False when it holds what cannot be told so (a mask, a filter, an object
    // that draws itself other than a text field) or is too large.
    bool printTree(const DisplayObject& o, const Matrix& m, bool root, std::vector<render::PrintNode>& out);
    // Notes what a layer's pixels now show.
    void recordLayer(const DisplayObject& o, render::Layer& l);
    // Draws the device pixels `px` of the layer again.
    bool redrawLayer(const DisplayObject& o, render::Layer& l, const Rect& px);
    void keepBackdrop();
    void drawBody(const DisplayObject& o, const Matrix& m, double alpha);
    void drawChildren(const DisplayObject& o, const Matrix& m, double alpha);
    void drawContainer(const Container& c, size_t first, const Matrix& m, double alpha, bool own);
    // Of the children shown_[base .. base + n) of a container on the way to where the backdrop
    // is kept, how many come before it (0 off that way).
    size_t backdropFence(const Container& c, size_t base, size_t n) const;
    // The subtree's drawing lies wholly outside the clip.
    bool offClip(const DisplayObject& o, const Matrix& parentM) const;
    int clipOutHidden(const Rect& device);
    void drawGraphics(const Graphics& g, const Matrix& m, double alpha);
    bool visibleOnClip(const Rect& localBounds, const Matrix& m, double margin) const;
    void paintStage(const Stage& stage, const Matrix& base);
    void drawBitmap(const BitmapData& data, const std::shared_ptr<BitmapData>& owner, const Matrix& m,
                    double alpha, bool smoothing);
    void drawLayered(const DisplayObject& o, const Matrix& m, double alpha, const DisplayObject* mask,
                     const Matrix& maskMatrix);
    bool clipToShapeMask(const DisplayObject& mask, const Matrix& maskMatrix);
    void clipToDeviceRect(const Rect& r);
    Rect deviceBounds(const DisplayObject& o, const Matrix& m) const;
    void setFrame(unsigned frame);
    // Nothing that shows has changed since the last frame.
    bool unchanged(const Stage& stage) const;
    void ensureTarget(int w, int h);

    DrawState state_;
    cairo_t* stageCr_ = nullptr;  // context on target_
    cairo_surface_t* stageSurface_ = nullptr;
    std::unique_ptr<BitmapData> target_;
    int targetW_ = 0, targetH_ = 0;
    unsigned renders_ = 0;
    uint64_t framesDrawn_ = 0;
    const Stage* drawnStage_ = nullptr;
    uint64_t drawnVersion_ = 0;
    Matrix drawnPlacement_;
    int depth_ = 0;
    bool approximate_ = false;  // the last frame painted kept layers
    bool exact_ = false;        // this frame draws every subtree as it is and keeps no new pixels
    std::unique_ptr<render::PixelCache> pixels_;
    std::unique_ptr<render::DrawingCache> drawings_;
    std::unique_ptr<render::LayerCache> layers_;
    std::unique_ptr<render::SurfaceCache> surfaces_;
    std::unique_ptr<render::Backdrop> backdrop_;
    const DisplayObject* keepAt_ = nullptr;  // the target is kept as the backdrop before drawing it
    std::vector<const DisplayObject*> skip_;
    std::vector<render::Occluders> occStack_;  // per child of the containers being drawn
    std::vector<const DisplayObject*> shown_;  // children on the clip, of the containers being drawn
    std::vector<uint32_t> scratch_;            // blur line buffer
    std::vector<render::PrintNode> prints_;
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
