#include "platform/render/Renderer.h"

#include <cairo.h>

#include <cmath>

#include "platform/core/Trace.h"
#include "platform/display/Container.h"
#include "platform/display/Stage.h"
#include "platform/render/Filters.h"

namespace platform {

namespace {

constexpr double kMinAlpha = 1.0 / 512;  // below this nothing would reach a pixel
constexpr int kMaxDepth = 512;           // a mask placed inside its own maskee must not recurse forever
constexpr int kMaxSurfaceSide = 16384;
constexpr double kGradientBox = 819.2;  // half side of the runtime's unit gradient square

bool usable(const Matrix& m) {
    double det = m.a * m.d - m.b * m.c;
    return std::isfinite(det) && std::abs(det) > 1e-12 && std::isfinite(m.tx) && std::isfinite(m.ty);
}

double channel(uint32_t rgb, int shift) {
    return ((rgb >> shift) & 0xFF) / 255.0;
}

void setRgba(cairo_t* cr, uint32_t rgb, double a) {
    cairo_set_source_rgba(cr, channel(rgb, 16), channel(rgb, 8), channel(rgb, 0), std::clamp(a, 0.0, 1.0));
}

cairo_matrix_t toCairo(const Matrix& m) {
    return {m.a, m.b, m.c, m.d, m.tx, m.ty};
}

void appendSegments(cairo_t* cr, const std::vector<PathSegment>& segments) {
    double cx = 0, cy = 0, sx = 0, sy = 0;
    for (const auto& s : segments) {
        switch (s.op) {
            case PathSegment::Op::MoveTo:
                cairo_move_to(cr, s.x, s.y);
                cx = sx = s.x;
                cy = sy = s.y;
                break;
            case PathSegment::Op::LineTo:
                cairo_line_to(cr, s.x, s.y);
                cx = s.x;
                cy = s.y;
                break;
            case PathSegment::Op::CurveTo: {  // quadratic: raise to a cubic
                double c1x = cx + 2.0 / 3.0 * (s.cx1 - cx), c1y = cy + 2.0 / 3.0 * (s.cy1 - cy);
                double c2x = s.x + 2.0 / 3.0 * (s.cx1 - s.x), c2y = s.y + 2.0 / 3.0 * (s.cy1 - s.y);
                cairo_curve_to(cr, c1x, c1y, c2x, c2y, s.x, s.y);
                cx = s.x;
                cy = s.y;
                break;
            }
            case PathSegment::Op::CubicTo:
                cairo_curve_to(cr, s.cx1, s.cy1, s.cx2, s.cy2, s.x, s.y);
                cx = s.x;
                cy = s.y;
                break;
            case PathSegment::Op::Close:
                cairo_close_path(cr);
                cx = sx;
                cy = sy;
                break;
        }
    }
}

bool hasFill(const GraphicsPath& p) {
    return p.fill.kind != FillStyle::Kind::None;
}
bool hasStroke(const GraphicsPath& p) {
    return p.line.thickness >= 0 && std::isfinite(p.line.thickness);
}

// The drawing of an object that is nothing but vector graphics.
const Graphics* plainGraphics(const DisplayObject& o) {
    if (o.drawsItself() || !o.filters().empty()) return nullptr;
    if (auto* s = dynamic_cast<const Shape*>(&o)) return &s->graphics();
    if (auto* c = dynamic_cast<const Container*>(&o); c && c->numChildren() == 0) return &c->graphics();
    return nullptr;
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

cairo_surface_t* wrap(const BitmapData& d) {
    if (d.width() <= 0 || d.height() <= 0 || !d.data()) return nullptr;
    auto* s =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(d.data())),
                                            CAIRO_FORMAT_ARGB32, d.width(), d.height(), d.stride());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

void setBitmapSource(cairo_t* cr, cairo_surface_t* s, bool smoothing) {
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_pattern_t* p = cairo_get_source(cr);
    cairo_pattern_set_filter(p, smoothing ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);  // crisp edges: the clip cuts, not the filter
}

}  // namespace

Renderer::Renderer() = default;

Renderer::~Renderer() {
    for (auto& [key, e] : surfaces_) cairo_surface_destroy(e.surface);
    if (stageCr_) cairo_destroy(stageCr_);
    if (stageSurface_) cairo_surface_destroy(stageSurface_);
}

const BitmapData& Renderer::image() const {
    static const BitmapData empty(0, 0, true, 0);
    return target_ ? *target_ : empty;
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

const BitmapData& Renderer::render(const Stage& stage) {
    ensureTarget(stage.surfaceWidth(), stage.surfaceHeight());
    if (!stageCr_) {
        trace("render: no drawing surface");
        return image();
    }
    cr_ = stageCr_;
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    setRgba(cr_, stage.color, 1);
    cairo_paint(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);

    Matrix base = stage.stageToSurface();
    filterScale_ = std::sqrt(std::abs(base.a * base.d - base.b * base.c));
    maskMode_ = false;
    forceSmoothing_ = false;
    depth_ = 0;
    if (usable(base)) {
        drawGraphics(stage.graphics(), base, 1);
        drawChildren(stage, base, 1);
    }
    cairo_restore(cr_);
    cairo_surface_flush(stageSurface_);
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
        trace(std::string("render: drawing failed: ") + cairo_status_to_string(cairo_status(cr_)));
        cairo_destroy(stageCr_);
        stageCr_ = cairo_create(stageSurface_);
    }
    cr_ = nullptr;
    if (++renders_ % 120 == 0) pruneSurfaces();
    return *target_;
}

void Renderer::drawOnto(cairo_t* cr, const DisplayObject& source, const Matrix& m, double alpha,
                        bool smoothing, double filterScale) {
    if (!cr || !(alpha >= kMinAlpha) || !usable(m)) return;
    // Saved so a drawSelf that draws into a bitmap mid-frame leaves this frame's state alone.
    cairo_t* savedCr = cr_;
    bool savedMask = maskMode_, savedSmooth = forceSmoothing_;
    double savedScale = filterScale_;
    cr_ = cr;
    maskMode_ = false;
    forceSmoothing_ = smoothing || savedSmooth;
    filterScale_ = std::isfinite(filterScale) && filterScale > 0 ? filterScale : 1;
    cairo_save(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    if (alpha < 1) {
        Rect db = deviceBounds(source, m);
        if (!db.isEmpty()) clipToDeviceRect(db);
        cairo_push_group(cr_);
        drawBody(source, m, 1);
        cairo_pop_group_to_source(cr_);
        cairo_paint_with_alpha(cr_, alpha);
    } else {
        drawBody(source, m, 1);
    }
    cairo_restore(cr_);
    cr_ = savedCr;
    maskMode_ = savedMask;
    forceSmoothing_ = savedSmooth;
    filterScale_ = savedScale;
}

bool Renderer::setMatrix(const Matrix& m) {
    cairo_matrix_t cm = toCairo(m);
    cairo_set_matrix(cr_, &cm);
    return true;
}

void Renderer::clipToDeviceRect(const Rect& r) {
    cairo_identity_matrix(cr_);
    double l = std::floor(r.x), t = std::floor(r.y);
    cairo_rectangle(cr_, l, t, std::ceil(r.right()) - l, std::ceil(r.bottom()) - t);
    cairo_clip(cr_);
}

Rect Renderer::deviceBounds(const DisplayObject& o, const Matrix& m) const {
    Rect d = o.boundsIn(m);
    if (d.isEmpty()) return {};
    // room for antialiasing and hairlines
    return {d.x - 2, d.y - 2, d.width + 4, d.height + 4};
}

int Renderer::drawOps(const DisplayObject& o, int limit) const {
    if (o.drawsItself() || !o.filters().empty() || o.mask()) return limit;
    int ops = 0;
    const Graphics* g = nullptr;
    if (auto* c = dynamic_cast<const Container*>(&o))
        g = &c->graphics();
    else if (auto* s = dynamic_cast<const Shape*>(&o))
        g = &s->graphics();
    else if (auto* b = dynamic_cast<const Bitmap*>(&o))
        ops += b->bitmapData ? 1 : 0;
    if (g) {
        for (const auto& p : g->paths()) {
            ops += (hasFill(p) ? 1 : 0) + (hasStroke(p) ? 1 : 0);
            if (ops >= limit) return limit;
        }
    }
    if (auto* c = dynamic_cast<const Container*>(&o)) {
        for (const auto& ch : c->children()) {
            if (!ch || !ch->visible() || ch->isMask()) continue;
            ops += drawOps(*ch, limit - ops);
            if (ops >= limit) return limit;
        }
    }
    return ops;
}

void Renderer::drawObject(const DisplayObject& o, const Matrix& parentM, double alpha) {
    if (!o.visible() || (!maskMode_ && o.isMask())) return;
    const double a = maskMode_ ? 1 : alpha * o.alpha();
    if (!(a >= kMinAlpha)) return;
    const Matrix m = o.matrix().then(parentM);
    if (!usable(m) || depth_ >= kMaxDepth) return;
    ++depth_;

    const DisplayObject* mask = maskMode_ ? nullptr : o.mask().get();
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
    }
    const bool filtered = !maskMode_ && !o.filters().empty();
    const bool groupAlpha = a < 1 && drawOps(o, 2) > 1;
    if (filtered || groupAlpha || (mask && !isClipMask(*mask))) {
        drawLayered(o, m, a, mask, maskM);
    } else if (mask) {
        cairo_save(cr_);
        if (clipToShapeMask(*mask, maskM)) drawBody(o, m, a);
        cairo_restore(cr_);
    } else {
        drawBody(o, m, a);
    }
    --depth_;
}

bool Renderer::clipToShapeMask(const DisplayObject& mask, const Matrix& maskM) {
    const Graphics* g = plainGraphics(mask);
    if (!g || !usable(maskM)) return false;
    // One filled path clips exactly; several would need a union, which drawLayered does.
    const GraphicsPath* only = nullptr;
    for (const auto& p : g->paths()) {
        if (!hasFill(p) || p.segments.empty()) continue;
        if (only) return false;
        only = &p;
    }
    if (!only) return false;  // nothing filled: nothing shows
    setMatrix(maskM);
    cairo_new_path(cr_);
    appendSegments(cr_, only->segments);
    cairo_clip(cr_);
    return true;
}

void Renderer::drawLayered(const DisplayObject& o, const Matrix& m, double a, const DisplayObject* mask,
                           const Matrix& maskM) {
    const bool filtered = !maskMode_ && !o.filters().empty();
    double reach = 0;
    if (filtered)
        for (const auto& f : o.filters()) reach += filterReach(f, filterScale_);

    cairo_save(cr_);
    if (mask && !filtered && isClipMask(*mask)) {
        if (!clipToShapeMask(*mask, maskM)) {
            cairo_restore(cr_);
            return;
        }
        mask = nullptr;
    }
    Rect db = deviceBounds(o, m);
    if (!db.isEmpty())
        clipToDeviceRect({db.x - reach, db.y - reach, db.width + 2 * reach, db.height + 2 * reach});
    cairo_identity_matrix(cr_);
    double x1, y1, x2, y2;
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    if (!(x2 > x1 && y2 > y1)) {
        cairo_restore(cr_);
        return;
    }

    cairo_push_group(cr_);
    drawBody(o, m, 1);
    cairo_pattern_t* content = cairo_pop_group(cr_);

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
                    blurPixels(px, w, h, stride, b->blurX, b->blurY, b->quality, filterScale_, scratch_);
                else if (auto* c = std::get_if<ColorMatrixFilter>(&f))
                    colorMatrixPixels(px, w, h, stride, c->matrix);
            }
            cairo_surface_mark_dirty(s);
        }
    }

    if (mask) {
        cairo_push_group(cr_);
        bool saved = maskMode_;
        maskMode_ = true;
        if (usable(maskM)) drawBody(*mask, maskM, 1);
        maskMode_ = saved;
        cairo_identity_matrix(cr_);
        cairo_pattern_t* coverage = cairo_pop_group(cr_);
        if (a < 1) {
            cairo_push_group(cr_);
            cairo_set_source(cr_, content);
            cairo_mask(cr_, coverage);
            cairo_pattern_destroy(content);
            content = cairo_pop_group(cr_);
            cairo_set_source(cr_, content);
            cairo_paint_with_alpha(cr_, a);
        } else {
            cairo_set_source(cr_, content);
            cairo_mask(cr_, coverage);
        }
        cairo_pattern_destroy(coverage);
    } else {
        cairo_set_source(cr_, content);
        if (a < 1)
            cairo_paint_with_alpha(cr_, a);
        else
            cairo_paint(cr_);
    }
    cairo_pattern_destroy(content);
    cairo_restore(cr_);
}

void Renderer::drawBody(const DisplayObject& o, const Matrix& m, double a) {
    if (o.drawsItself()) {
        cairo_save(cr_);
        setMatrix(m);
        bool grouped = a < 1;
        if (grouped) cairo_push_group(cr_);
        try {
            o.drawSelf(cr_);
        } catch (const std::exception& e) {
            trace(std::string("render: drawSelf failed: ") + e.what());
        } catch (...) {
            trace("render: drawSelf failed");
        }
        if (grouped) {
            cairo_pop_group_to_source(cr_);
            cairo_paint_with_alpha(cr_, a);
        }
        cairo_restore(cr_);
    } else if (auto* c = dynamic_cast<const Container*>(&o)) {
        drawGraphics(c->graphics(), m, a);
    } else if (auto* s = dynamic_cast<const Shape*>(&o)) {
        drawGraphics(s->graphics(), m, a);
    } else if (auto* b = dynamic_cast<const Bitmap*>(&o)) {
        if (b->bitmapData) drawBitmap(*b->bitmapData, b->bitmapData, m, a, b->smoothing || forceSmoothing_);
    }
    drawChildren(o, m, a);
}

void Renderer::drawChildren(const DisplayObject& o, const Matrix& m, double a) {
    auto* c = dynamic_cast<const Container*>(&o);
    if (!c) return;
    for (const auto& ch : c->children())
        if (ch) drawObject(*ch, m, a);
}

void Renderer::drawGraphics(const Graphics& g, const Matrix& m, double a) {
    if (g.empty()) return;
    setMatrix(m);
    for (const auto& p : g.paths()) {
        const bool fill = hasFill(p), stroke = !maskMode_ && hasStroke(p);
        if ((!fill && !stroke) || p.segments.empty()) continue;
        cairo_new_path(cr_);
        appendSegments(cr_, p.segments);
        if (fill) {
            bool ready = true;
            if (maskMode_) {
                cairo_set_source_rgba(cr_, 0, 0, 0, 1);  // a mask's fills count whatever their alpha
            } else if (p.fill.kind == FillStyle::Kind::Solid) {
                setRgba(cr_, p.fill.color, p.fill.alpha * a);
            } else {
                ready = setGradient(p.fill.gradient, a);
            }
            if (ready) {
                if (stroke)
                    cairo_fill_preserve(cr_);
                else
                    cairo_fill(cr_);
            }
        }
        if (stroke) {
            double w = p.line.thickness;
            if (w == 0) {  // hairline: one device pixel whatever the scale
                double dx = 1, dy = 0;
                cairo_device_to_user_distance(cr_, &dx, &dy);
                w = std::hypot(dx, dy);
            }
            cairo_set_line_width(cr_, w);
            setRgba(cr_, p.line.color, p.line.alpha * a);
            cairo_stroke(cr_);
        }
        cairo_new_path(cr_);
    }
}

bool Renderer::setGradient(const GradientFill& g, double a) {
    size_t n = std::min({g.colors.size(), g.alphas.size(), g.ratios.size()});
    if (n == 0) return false;
    if (!usable(g.matrix)) {  // a collapsed gradient box shows its last colour
        setRgba(cr_, g.colors[n - 1], g.alphas[n - 1] * a);
        return true;
    }
    cairo_pattern_t* pat = g.radial ? cairo_pattern_create_radial(0, 0, 0, 0, 0, kGradientBox)
                                    : cairo_pattern_create_linear(-kGradientBox, 0, kGradientBox, 0);
    for (size_t i = 0; i < n; ++i) {
        double off = std::clamp(g.ratios[i] / 255.0, 0.0, 1.0);
        if (!std::isfinite(off)) off = 0;
        cairo_pattern_add_color_stop_rgba(pat, off, channel(g.colors[i], 16), channel(g.colors[i], 8),
                                          channel(g.colors[i], 0), std::clamp(g.alphas[i] * a, 0.0, 1.0));
    }
    cairo_matrix_t pm = toCairo(g.matrix);
    cairo_matrix_invert(&pm);
    cairo_pattern_set_matrix(pat, &pm);
    cairo_set_source(cr_, pat);
    cairo_pattern_destroy(pat);
    return true;
}

void Renderer::drawBitmap(const BitmapData& data, const std::shared_ptr<BitmapData>& owner, const Matrix& m,
                          double a, bool smoothing) {
    bool temporary = false;
    cairo_surface_t* s = surfaceFor(data, owner, temporary);
    if (!s) return;
    cairo_save(cr_);
    setMatrix(m);
    cairo_rectangle(cr_, 0, 0, data.width(), data.height());
    cairo_clip(cr_);
    setBitmapSource(cr_, s, smoothing);
    if (a < 1)
        cairo_paint_with_alpha(cr_, a);
    else
        cairo_paint(cr_);
    cairo_restore(cr_);
    if (temporary) cairo_surface_destroy(s);
}

cairo_surface_t* Renderer::surfaceFor(const BitmapData& data, const std::shared_ptr<BitmapData>& owner,
                                      bool& temporary) {
    temporary = false;
    if (!owner) {
        temporary = true;
        return wrap(data);
    }
    auto it = surfaces_.find(&data);
    if (it != surfaces_.end()) {
        SurfaceEntry& e = it->second;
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
    if (!s) return nullptr;
    surfaces_.emplace(&data, SurfaceEntry{owner, s, data.data(), data.width(), data.height()});
    return s;
}

void Renderer::pruneSurfaces() {
    for (auto it = surfaces_.begin(); it != surfaces_.end();) {
        if (it->second.owner.expired()) {
            cairo_surface_destroy(it->second.surface);
            it = surfaces_.erase(it);
        } else {
            ++it;
        }
    }
}

namespace {

Renderer& scratchRenderer() {
    thread_local Renderer r;
    return r;
}

struct TargetContext {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    TargetContext(BitmapData& target, const Rect* clip) {
        surface = wrap(target);
        if (!surface) return;
        cr = cairo_create(surface);
        if (clip) {
            cairo_rectangle(cr, clip->x, clip->y, clip->width, clip->height);
            cairo_clip(cr);
        }
    }
    ~TargetContext() {
        if (cr) cairo_destroy(cr);
        if (surface) {
            cairo_surface_flush(surface);
            cairo_surface_destroy(surface);
        }
    }
};

double matrixScale(const Matrix& m) {
    double s = std::sqrt(std::abs(m.a * m.d - m.b * m.c));
    return std::isfinite(s) ? std::clamp(s, 0.01, 100.0) : 1;
}

}  // namespace

void drawInto(BitmapData& target, const DisplayObject& source, const Matrix& m, double alpha,
              const Rect* clip, bool smoothing) {
    TargetContext t(target, clip);
    if (!t.cr) return;
    scratchRenderer().drawOnto(t.cr, source, m, alpha, smoothing, matrixScale(m));
}

void drawBitmapInto(BitmapData& target, const BitmapData& source, const Matrix& m, double alpha,
                    const Rect* clip, bool smoothing) {
    if (!(alpha >= kMinAlpha) || !usable(m)) return;
    // Drawing a bitmap into itself reads a copy.
    std::shared_ptr<BitmapData> copy;
    const BitmapData* src = &source;
    if (&source == &target || source.data() == target.data()) {
        copy = source.clone();
        src = copy.get();
    }
    cairo_surface_t* s = wrap(*src);
    if (!s) return;
    {
        TargetContext t(target, clip);
        if (t.cr) {
            cairo_matrix_t cm = toCairo(m);
            cairo_set_matrix(t.cr, &cm);
            cairo_rectangle(t.cr, 0, 0, src->width(), src->height());
            cairo_clip(t.cr);
            setBitmapSource(t.cr, s, smoothing);
            if (alpha < 1)
                cairo_paint_with_alpha(t.cr, alpha);
            else
                cairo_paint(t.cr);
        }
    }
    cairo_surface_destroy(s);
}

}  // namespace platform
