// The walk of the display list: each object with its transform, alpha, mask and filters, the
// children that reach the clip, and what later opaque drawings hide left out.
#include "platform/render/Renderer.h"

#include "platform/core/Trace.h"
#include "platform/display/Container.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"
#include "platform/render/Backdrop.h"
#include "platform/render/Basics.h"
#include "platform/render/DrawingCache.h"
#include "platform/render/Filters.h"
#include "platform/render/LayerCache.h"
#include "platform/render/SurfaceCache.h"

namespace platform {

using namespace render;

namespace {

constexpr int kMaxSurfaceSide = 16384;

// The drawing of an object that is nothing but vector graphics.
const Graphics* plainGraphics(const DisplayObject& o) {
    if (o.drawsItself() || !o.filters().empty()) return nullptr;
    if (auto* s = dynamic_cast<const Shape*>(&o)) return &s->graphics();
    if (auto* c = dynamic_cast<const Container*>(&o); c && c->numChildren() == 0) return &c->graphics();
    return nullptr;
}

// As the runtime: when both the masked object and its mask are cached as bitmaps, the mask's
// opacity applies, not only its shape.
bool isAlphaMask(const DisplayObject& o, const DisplayObject& mask) {
    return o.cacheAsBitmap && mask.cacheAsBitmap;
}

// A mask of at most one filled path is an exact clip; several paths need a union, which the
// coverage group gives (one winding path would cut holes where they overlap).
bool isClipMask(const DisplayObject& mask) {
    const Graphics* g = plainGraphics(mask);
    if (!g) return false;
    int filled = 0;
    for (const auto& p : g->paths()) filled += hasFill(p) && !p.segments.empty();
    return filled <= 1;
}

}  // namespace

Renderer::DrawState Renderer::DrawState::nested() const {
    DrawState s;
    s.cr = cr;
    s.clip = clip;
    s.pixelClip = pixelClip;
    s.hide = hide;
    s.occlude = occlude;
    s.mask = mask;
    s.smoothing = smoothing;
    s.keepPixels = keepPixels;
    s.keeping = keeping;
    s.filterScale = filterScale;
    return s;
}

Renderer::Renderer()
    : pixels_(std::make_unique<PixelCache>()),
      drawings_(std::make_unique<DrawingCache>(*pixels_)),
      layers_(std::make_unique<LayerCache>()),
      surfaces_(std::make_unique<SurfaceCache>()),
      backdrop_(std::make_unique<Backdrop>()) {}

Renderer::~Renderer() {
    layers_.reset();
    drawings_.reset();
    surfaces_.reset();
    if (stageCr_) cairo_destroy(stageCr_);
    if (stageSurface_) cairo_surface_destroy(stageSurface_);
}

const BitmapData& Renderer::image() const {
    static const BitmapData empty(0, 0, true, 0);
    return target_ ? *target_ : empty;
}

void Renderer::setPixelCache(bool on) {
    pixels_->setOn(on);
    if (on) return;
    drawings_->dropPixels();
    backdrop_->drop();
}

size_t Renderer::pixelCacheBytes() const {
    return pixels_->bytes();
}

void Renderer::setLayerCache(bool on) {
    layers_->setOn(on);
}

size_t Renderer::layerCacheBytes() const {
    return layers_->bytes();
}

size_t Renderer::backdropBytes() const {
    return backdrop_->bytes();
}

void Renderer::setFrame(unsigned frame) {
    renders_ = frame;
    drawings_->setFrame(frame);
}

void Renderer::ensureTarget(int w, int h) {
    w = std::clamp(w, 1, kMaxSurfaceSide);
    h = std::clamp(h, 1, kMaxSurfaceSide);
    if (target_ && target_->width() == w && target_->height() == h && stageCr_ &&
        cairo_status(stageCr_) == CAIRO_STATUS_SUCCESS)
        return;
    if (stageCr_) cairo_destroy(stageCr_);
    if (stageSurface_) cairo_surface_destroy(stageSurface_);
    stageCr_ = nullptr;
    stageSurface_ = nullptr;
    if (!target_ || target_->width() != w || target_->height() != h)
        target_ = std::make_unique<BitmapData>(w, h, true, 0);
    stageSurface_ = wrap(*target_);
    if (stageSurface_) stageCr_ = cairo_create(stageSurface_);
}

namespace {

// Child indices of a path of objects from the stage down.
std::vector<size_t> positionOf(const std::vector<const DisplayObject*>& path) {
    std::vector<size_t> at;
    for (size_t i = 1; i < path.size(); ++i)
        if (auto* c = dynamic_cast<const Container*>(path[i - 1]))
            at.push_back(size_t(c->getChildIndex(path[i])));
    return at;
}

}  // namespace

void Renderer::paintStage(const Stage& stage, const Matrix& base) {
    // The last drawing that hides the whole target: nothing drawn before it needs drawing.
    state_.coverAt = 0;
    findCover(*drawings_, stage, base, targetW_, targetH_, state_.cover);
    cairo_t* cr = state_.cr;
    keepAt_ = nullptr;
    if (state_.keepPixels) {
        // What has not changed may come as one copy of the target kept when it was drawn.
        backdrop_->survey(stage, base, targetW_, targetH_);
        const std::vector<size_t> cover = positionOf(state_.cover);
        auto beforeCover = [&](const std::vector<size_t>& at) {
            return !state_.cover.empty() && !Backdrop::before(cover, at);
        };
        if (backdrop_->usable() && !beforeCover(backdrop_->skipPosition()) &&
            backdrop_->skipPath(stage, skip_)) {
            cairo_surface_flush(stageSurface_);
            backdrop_->copy(reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(stageSurface_)));
            cairo_surface_mark_dirty(stageSurface_);
            state_.cover.swap(skip_);
        }
        if (backdrop_->keepAt() && !beforeCover(backdrop_->keepPosition())) {
            keepAt_ = backdrop_->keepAt();
        }
    }
    if (!state_.cover.empty()) return;
    cairo_identity_matrix(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    setRgba(cr, stage.color, 1);
    Rect cover = usable(base) ? firstCover(stage, base).intersection(state_.clip) : Rect{};
    if (cover.isEmpty()) {
        cairo_paint(cr);
    } else {
        // The stage colour around the cover only (even-odd: the frame less the cover).
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_rectangle(cr, 0, 0, targetW_, targetH_);
        cairo_rectangle(cr, cover.x, cover.y, cover.width, cover.height);
        cairo_fill(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    }
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

bool Renderer::isCurrent(const Stage& stage) const {
    return !approximate_ && unchanged(stage);
}

bool Renderer::unchanged(const Stage& stage) const {
    // The stage's place on the surface is compared as it is: code may switch the scale mode
    // and back within a frame to measure the screen.
    return target_ && drawnStage_ == &stage && drawnVersion_ == displayVersion() &&
           target_->width() == std::clamp(stage.surfaceWidth(), 1, kMaxSurfaceSide) &&
           target_->height() == std::clamp(stage.surfaceHeight(), 1, kMaxSurfaceSide) &&
           drawnPlacement_ == stage.stageToSurface();
}

const BitmapData& Renderer::render(const Stage& stage) {
    // Nothing that shows has changed since the last frame: its pixels are still right, unless
    // they came from kept layers, which are then drawn again as they are.
    const bool still = unchanged(stage);
    if (still && !approximate_) return *target_;
    // Read before drawing: a change made while drawing (by another thread) is drawn next time.
    const uint64_t version = displayVersion();
    ensureTarget(stage.surfaceWidth(), stage.surfaceHeight());
    if (!stageCr_) {
        warn("render: no drawing surface");
        return image();
    }
    targetW_ = target_->width();
    targetH_ = target_->height();
    setFrame(renders_ + 1);
    const Matrix base = stage.stageToSurface();
    DrawState& s = state_;
    s.cr = stageCr_;
    s.clip = {0, 0, double(targetW_), double(targetH_)};
    s.pixelClip = true;
    s.hide = {};
    s.occlude = true;
    s.keepPixels = pixels_->on();
    s.mask = false;
    s.smoothing = false;
    s.keeping = false;
    s.filterScale = std::sqrt(std::abs(base.a * base.d - base.b * base.c));
    depth_ = 0;
    approximate_ = false;
    exact_ = still;
    cairo_save(s.cr);
    paintStage(stage, base);
    cairo_set_line_cap(s.cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(s.cr, CAIRO_LINE_JOIN_ROUND);
    if (usable(base)) drawBody(stage, base, 1);
    s.cover.clear();
    cairo_restore(s.cr);
    cairo_surface_flush(stageSurface_);
    if (cairo_status(s.cr) != CAIRO_STATUS_SUCCESS) {
        warn(std::string("render: drawing failed: ") + cairo_status_to_string(cairo_status(s.cr)));
        cairo_destroy(stageCr_);
        stageCr_ = cairo_create(stageSurface_);
    }
    s.cr = nullptr;
    s.keepPixels = false;
    keepAt_ = nullptr;
    drawnStage_ = &stage;
    drawnVersion_ = version;
    drawnPlacement_ = base;
    ++framesDrawn_;
    if (renders_ % 8 == 0 || pixels_->over()) drawings_->prune();
    if (!layers_->empty()) layers_->prune(renders_);
    if (renders_ % 120 == 0) surfaces_->prune();
    return *target_;
}

void Renderer::drawOnto(cairo_t* cr, const DisplayObject& source, const Matrix& m, double alpha,
                        bool smoothing, double filterScale) {
    if (!cr || !(alpha >= kMinAlpha) || !usable(m)) return;
    // A drawSelf may draw into a bitmap mid-frame: this frame's state is put back after.
    const bool alone = !state_.cr;
    if (alone) setFrame(renders_ + 1);
    DrawState inner = state_.nested();
    inner.cr = cr;
    inner.hide = {};
    inner.occlude = false;     // a foreign target: what it holds may matter beyond this drawing
    inner.keepPixels = false;  // and its pixels are not the stage's
    inner.mask = false;
    inner.smoothing = smoothing || state_.smoothing;
    inner.filterScale = std::isfinite(filterScale) && filterScale > 0 ? filterScale : 1;
    std::swap(state_, inner);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    state_.clip = {x1, y1, x2 - x1, y2 - y1};
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (alpha < 1) {
        Rect db = deviceBounds(source, m);
        if (!db.isEmpty()) clipToDeviceRect(db);
        cairo_push_group(cr);
        drawBody(source, m, 1);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, alpha);
    } else {
        drawBody(source, m, 1);
    }
    cairo_restore(cr);
    std::swap(state_, inner);
    if (alone && renders_ % 8 == 0) drawings_->prune();
}

void Renderer::clipToDeviceRect(const Rect& r) {
    cairo_identity_matrix(state_.cr);
    const Rect px = outerPixels(r);
    cairo_rectangle(state_.cr, px.x, px.y, px.width, px.height);
    cairo_clip(state_.cr);
    state_.clip = state_.clip.intersection(px);
}

Rect Renderer::deviceBounds(const DisplayObject& o, const Matrix& m) const {
    Rect d = o.boundsIn(m);
    if (d.isEmpty()) return {};
    // room for antialiasing and hairlines
    return grown(d, kEdge);
}

bool Renderer::visibleOnClip(const Rect& local, const Matrix& m, double margin) const {
    return grown(m.applyBounds(local), margin).intersects(state_.clip);
}

int Renderer::clipOutHidden(const Rect& device) {
    if (state_.mask) return 0;
    return render::clipOutHidden(state_.cr, state_.hide, state_.clip, device);
}

void Renderer::drawObject(const DisplayObject& o, const Matrix& parentM, double alpha) {
    if (&o == keepAt_) keepBackdrop();
    if (!o.visible() || (!state_.mask && o.isMask())) return;
    const double a = state_.mask ? 1 : alpha * o.alpha();
    if (!(a >= kMinAlpha)) return;
    const Matrix m = o.matrix().then(parentM);
    if (!usable(m) || depth_ >= kMaxDepth) return;

    const DisplayObject* mask = state_.mask ? nullptr : o.mask().get();
    Matrix maskM;
    if (mask) {
        if (!mask->parent()) {
            maskM = mask->matrix().then(parentM);  // a detached mask sits beside its maskee
        } else {
            Matrix parentWorld = o.parent() ? o.parent()->concatenatedMatrix() : Matrix{};
            maskM = usable(parentWorld)
                        ? mask->concatenatedMatrix().then(parentWorld.inverted()).then(parentM)
                        : Matrix{0, 0, 0, 0, 0, 0};
        }
        // Nothing shows through a mask that lies wholly outside the clip.
        if (const Graphics* mg = plainGraphics(*mask); mg && usable(maskM)) {
            const Drawing& md = drawings_->entryFor(*mg).drawing;
            if (md.known && !visibleOnClip(md.bounds, maskM, kEdge)) return;
        }
    }
    if (!mask && layers_->on() && state_.keepPixels && !state_.keeping && !state_.mask &&
        o.filters().empty() && drawFromLayer(o, m, a))
        return;
    ++depth_;
    const bool filtered = !state_.mask && !o.filters().empty();
    const bool groupAlpha = a < 1 && drawOps(o, 2) > 1;
    if (filtered || groupAlpha || (mask && (!isClipMask(*mask) || isAlphaMask(o, *mask)))) {
        drawLayered(o, m, a, mask, maskM);
    } else if (mask) {
        const Rect savedClip = state_.clip;
        const bool savedPixelClip = state_.pixelClip;
        cairo_save(state_.cr);
        if (clipToShapeMask(*mask, maskM)) drawBody(o, m, a);
        cairo_restore(state_.cr);
        state_.clip = savedClip;
        state_.pixelClip = savedPixelClip;
    } else {
        drawBody(o, m, a);
    }
    --depth_;
}

void Renderer::keepBackdrop() {
    keepAt_ = nullptr;
    // Only what a fresh frame would show: no kept layer painted into it.
    if (approximate_ || state_.cr != stageCr_) return;
    cairo_surface_flush(stageSurface_);
    backdrop_->keep(reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(stageSurface_)));
}

bool Renderer::clipToShapeMask(const DisplayObject& mask, const Matrix& maskM) {
    const Graphics* g = plainGraphics(mask);
    if (!g || !usable(maskM)) return false;
    // One filled path clips exactly; several would need a union, which drawLayered does.
    const GraphicsPath* only = nullptr;
    size_t index = 0;
    for (size_t i = 0; i < g->paths().size(); ++i) {
        const auto& p = g->paths()[i];
        if (!hasFill(p) || p.segments.empty()) continue;
        if (only) return false;
        only = &p;
        index = i;
    }
    if (!only) return false;  // nothing filled: nothing shows
    Drawing& d = drawings_->entryFor(*g).drawing;
    cairo_t* cr = state_.cr;
    setMatrix(cr, maskM);
    cairo_new_path(cr);
    appendPath(cr, d.paths[index]);
    cairo_clip(cr);
    if (d.known) state_.clip = state_.clip.intersection(grown(maskM.applyBounds(d.bounds), kEdge));
    Rect box;
    if (axisAligned(maskM) && axisRect(only->segments, box)) {
        Rect r = maskM.applyBounds(box);
        state_.pixelClip = state_.pixelClip && r.x == std::floor(r.x) && r.y == std::floor(r.y) &&
                           r.right() == std::floor(r.right()) && r.bottom() == std::floor(r.bottom());
    } else {
        state_.pixelClip = false;
    }
    return true;
}

void Renderer::drawLayered(const DisplayObject& o, const Matrix& m, double a, const DisplayObject* mask,
                           const Matrix& maskM) {
    cairo_t* cr = state_.cr;
    const bool filtered = !state_.mask && !o.filters().empty();
    double reach = 0;
    if (filtered)
        for (const auto& f : o.filters()) reach += filterReach(f, state_.filterScale);

    const Rect savedClip = state_.clip;
    const bool savedPixelClip = state_.pixelClip;
    cairo_save(cr);
    auto done = [&] {
        cairo_restore(cr);
        state_.clip = savedClip;
        state_.pixelClip = savedPixelClip;
    };
    const bool alphaMask = mask && isAlphaMask(o, *mask);
    if (mask && !filtered && !alphaMask && isClipMask(*mask)) {
        if (!clipToShapeMask(*mask, maskM)) {
            done();
            return;
        }
        mask = nullptr;
    }
    Rect db = deviceBounds(o, m);
    if (!db.isEmpty()) clipToDeviceRect(grown(db, reach));
    cairo_identity_matrix(cr);
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    if (!(x2 > x1 && y2 > y1) || state_.clip.isEmpty()) {
        done();
        return;
    }

    cairo_push_group(cr);
    const Occluders outer = state_.hide;
    if (filtered) state_.hide = {};  // a blur spreads what lies under a hidden part too
    drawBody(o, m, 1);
    state_.hide = outer;
    cairo_pattern_t* content = cairo_pop_group(cr);

    if (filtered) {
        cairo_surface_t* s = nullptr;
        if (cairo_pattern_get_surface(content, &s) == CAIRO_STATUS_SUCCESS &&
            cairo_surface_get_type(s) == CAIRO_SURFACE_TYPE_IMAGE) {
            cairo_surface_flush(s);
            auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
            int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
            int stride = cairo_image_surface_get_stride(s) / 4;
            for (const auto& f : o.filters()) {
                if (auto* b = std::get_if<BlurFilter>(&f))
                    blurPixels(px, w, h, stride, b->blurX, b->blurY, b->quality, state_.filterScale,
                               scratch_);
                else if (auto* c = std::get_if<ColorMatrixFilter>(&f))
                    colorMatrixPixels(px, w, h, stride, c->matrix);
            }
            cairo_surface_mark_dirty(s);
        }
    }

    if (mask) {
        cairo_push_group(cr);
        const bool savedMask = state_.mask;
        state_.mask = !alphaMask;
        // An alpha mask is drawn as it looks, into its own group: nothing kept or hidden.
        const Occluders outerHide = state_.hide;
        const bool savedKeep = state_.keepPixels;
        if (alphaMask) {
            state_.hide = {};
            state_.keepPixels = false;
        }
        if (usable(maskM)) drawBody(*mask, maskM, 1);
        state_.hide = outerHide;
        state_.keepPixels = savedKeep;
        state_.mask = savedMask;
        cairo_identity_matrix(cr);
        cairo_pattern_t* coverage = cairo_pop_group(cr);
        if (a < 1) {
            cairo_push_group(cr);
            cairo_set_source(cr, content);
            cairo_mask(cr, coverage);
            cairo_pattern_destroy(content);
            content = cairo_pop_group(cr);
            cairo_set_source(cr, content);
            cairo_paint_with_alpha(cr, a);
        } else {
            cairo_set_source(cr, content);
            cairo_mask(cr, coverage);
        }
        cairo_pattern_destroy(coverage);
    } else {
        cairo_set_source(cr, content);
        if (a < 1)
            cairo_paint_with_alpha(cr, a);
        else
            cairo_paint(cr);
    }
    cairo_pattern_destroy(content);
    done();
}

void Renderer::drawBody(const DisplayObject& o, const Matrix& m, double a) {
    if (o.drawsItself()) {
        // A text field draws inside its box only.
        if (dynamic_cast<const TextField*>(&o)) {
            Rect box = grown(m.applyBounds(o.contentBounds()), kEdge);
            if (!box.intersects(state_.clip)) return;
            const Occluders& hide = state_.hide;
            if (hide.n && !state_.mask) {
                const Rect px = outerPixels(box.intersection(state_.clip));
                for (int i = 0; i < hide.n; ++i)
                    if (contains(hide.box[i], px)) return;
            }
        }
        cairo_t* cr = state_.cr;
        cairo_save(cr);
        setMatrix(cr, m);
        bool grouped = a < 1;
        if (grouped) cairo_push_group(cr);
        try {
            o.drawSelf(cr);
        } catch (const std::exception& e) {
            warn(std::string("render: drawSelf failed: ") + e.what());
        } catch (...) {
            warn("render: drawSelf failed");
        }
        if (grouped) {
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, a);
        }
        cairo_restore(cr);
    } else if (auto* c = dynamic_cast<const Container*>(&o)) {
        auto& cover = state_.cover;
        if (state_.coverAt < cover.size() && cover[state_.coverAt] == c) {
            // On the way down to the drawing that hides everything before it.
            if (++state_.coverAt < cover.size()) {
                const DisplayObject* next = cover[state_.coverAt];
                auto from = std::find_if(c->children().begin(), c->children().end(),
                                         [&](const auto& ch) { return ch.get() == next; });
                drawContainer(*c, size_t(from - c->children().begin()), m, a, false);
                return;
            }
        }
        drawContainer(*c, 0, m, a, true);
        return;
    } else if (auto* s = dynamic_cast<const Shape*>(&o)) {
        if (state_.coverAt < state_.cover.size() && state_.cover[state_.coverAt] == s) ++state_.coverAt;
        drawGraphics(s->graphics(), m, a);
    } else if (auto* b = dynamic_cast<const Bitmap*>(&o)) {
        if (b->bitmapData) drawBitmap(*b->bitmapData, b->bitmapData, m, a, b->smoothing || state_.smoothing);
    }
    drawChildren(o, m, a);
}

bool Renderer::offClip(const DisplayObject& o, const Matrix& parentM) const {
    const DisplayObject::SubtreeBounds& k = o.subtreeBounds();
    // A filter spreads the drawing beyond its bounds; a subtree of no extent may still draw a
    // dot: both are left to the drawing itself.
    if (k.filtered || !k.any) return false;
    const Matrix m = o.matrix().then(parentM);
    const Rect d = axisAligned(m) ? m.applyBounds(k.rect) : o.boundsIn(m);
    return !grown(d, kEdge).intersects(state_.clip);
}

void Renderer::drawContainer(const Container& c, size_t first, const Matrix& m, double a, bool own) {
    const auto& kids = c.children();
    // Only the children that reach the clip: a long page draws what is on the screen.
    const size_t base = shown_.size();
    const auto& pieces = c.subtreeBounds().pieces;
    const double det = m.a * m.d;
    if (pieces.size() == kids.size() && axisAligned(m) && det != 0 && std::isfinite(det)) {
        // The clip in the container's space, against the children's kept bounds in a row.
        const Rect lc = m.inverted().applyBounds(grown(state_.clip, kEdge));
        for (size_t k = first; k < kids.size(); ++k) {
            const Rect& r = pieces[k].rect;
            const bool off = pieces[k].bounded && (r.x >= lc.right() || r.right() <= lc.x ||
                                                   r.y >= lc.bottom() || r.bottom() <= lc.y);
            if (kids[k] && !off) shown_.push_back(kids[k].get());
        }
    } else {
        for (size_t k = first; k < kids.size(); ++k)
            if (kids[k] && !offClip(*kids[k], m)) shown_.push_back(kids[k].get());
    }
    const size_t n = shown_.size() - base;
    // Opaque drawings of later children hide what earlier ones (and the container's own
    // drawing) put under them; not inside a blur, which would spread what is left out.
    if (!state_.occlude || state_.mask || !(a >= 1) || n == 0) {
        if (own) drawGraphics(c.graphics(), m, a);
        for (size_t k = 0; k < n; ++k) drawObject(*shown_[base + k], m, a);
        shown_.resize(base);
        return;
    }
    // On the way to where the backdrop is kept this frame, what comes before is kept whole:
    // later drawings may move off what they hide now.
    const size_t fence = keepAt_ ? backdropFence(c, base, n) : 0;
    const size_t occBase = occStack_.size();
    occStack_.resize(occBase + n);
    Occluders later;
    for (size_t k = n; k-- > 0;) {
        if (k + 1 == fence) later = {};
        occStack_[occBase + k] = later;
        gatherOccluders(*drawings_, *shown_[base + k], m, 0, later);
    }
    const Occluders outer = state_.hide;
    auto use = [&](const Occluders& more, bool kept) {
        state_.hide = kept ? Occluders{} : outer;
        for (int i = 0; i < more.n; ++i) state_.hide.add(more.box[i]);
    };
    if (own) {
        use(later, fence > 0);
        drawGraphics(c.graphics(), m, a);
    }
    for (size_t k = 0; k < n; ++k) {
        use(occStack_[occBase + k], k < fence);
        drawObject(*shown_[base + k], m, a);
    }
    state_.hide = outer;
    occStack_.resize(occBase);
    shown_.resize(base);
}

size_t Renderer::backdropFence(const Container& c, size_t base, size_t n) const {
    const auto& path = backdrop_->keepPath();
    for (size_t d = 0; d + 1 < path.size(); ++d) {
        if (path[d] != &c) continue;
        for (size_t k = 0; k < n; ++k)
            if (shown_[base + k] == path[d + 1]) return k;
        return 0;
    }
    return 0;
}

void Renderer::drawChildren(const DisplayObject& o, const Matrix& m, double a) {
    auto* c = dynamic_cast<const Container*>(&o);
    if (!c) return;
    for (const auto& ch : c->children())
        if (ch && !offClip(*ch, m)) drawObject(*ch, m, a);
}

void Renderer::drawGraphics(const Graphics& g, const Matrix& m, double a) {
    if (g.empty()) return;
    DrawingEntry& e = drawings_->entryFor(g);
    Drawing& d = e.drawing;
    if (d.known && !visibleOnClip(state_.mask ? d.bounds : d.ink, m, kEdge)) return;
    if (d.known && !state_.mask && !d.inked) return;  // nothing but clear paint
    int hidden = d.known ? clipOutHidden(grown(m.applyBounds(d.ink), kEdge)) : 0;
    if (hidden == 1) return;
    cairo_t* cr = state_.cr;
    if (!(state_.keepPixels && state_.pixelClip && !state_.mask && d.known &&
          drawings_->drawKept(cr, g, e, m, a, targetW_, targetH_, exact_)))
        d.fill(cr, g, m, a, state_.mask);
    if (hidden == 2) cairo_restore(cr);
}

void Renderer::drawBitmap(const BitmapData& data, const std::shared_ptr<BitmapData>& owner, const Matrix& m,
                          double a, bool smoothing) {
    if (!visibleOnClip(data.rect(), m, kEdge)) return;
    Rect box = data.rect();
    const double shrink = std::min(std::abs(m.a), std::abs(m.d));
    if (smoothing && axisAligned(m) && shrink < 0.75 && state_.keepPixels && !exact_ &&
        (state_.keeping || a < 1)) {
        // Shrunk this much, a smoothed bitmap is filtered by a convolution that costs much per
        // pixel drawn: while it fades or is drawn into a kept layer, only the part with
        // something in it, and as far around it as the filter reaches (its width in bitmap
        // pixels grows as it shrinks). The filter's rounding depends on where the drawing
        // starts, so a pixel may come out a level or two off: the stage at rest draws it all.
        const Rect ink = inkedRect(data);
        if (ink.isEmpty()) return;
        const double reach = std::ceil(2 / shrink) + 4;
        box = grown(ink, reach).intersection(data.rect());
        if (!visibleOnClip(box, m, kEdge)) return;
        approximate_ = true;
    }
    int hidden = clipOutHidden(grown(m.applyBounds(box), kEdge));
    if (hidden == 1) return;
    cairo_t* cr = state_.cr;
    bool temporary = false;
    cairo_surface_t* s = surfaces_->surfaceFor(data, owner, temporary);
    if (!s) {
        if (hidden == 2) cairo_restore(cr);
        return;
    }
    cairo_save(cr);
    setMatrix(cr, m);
    cairo_rectangle(cr, box.x, box.y, box.width, box.height);
    cairo_clip(cr);
    setBitmapSource(cr, s, smoothing);
    if (a < 1)
        cairo_paint_with_alpha(cr, a);
    else
        cairo_paint(cr);
    cairo_restore(cr);
    if (hidden == 2) cairo_restore(cr);
    if (temporary) cairo_surface_destroy(s);
}

}  // namespace platform
