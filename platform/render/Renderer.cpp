#include "platform/render/Renderer.h"

#include <cairo.h>

#include <cmath>
#include <limits>

#include "platform/core/Trace.h"
#include "platform/display/Container.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"
#include "platform/render/Filters.h"

namespace platform {

namespace {

constexpr double kMinAlpha = 1.0 / 512;  // below this nothing would reach a pixel
constexpr int kMaxDepth = 512;           // a mask placed inside its own maskee must not recurse forever
constexpr int kMaxSurfaceSide = 16384;
constexpr double kGradientBox = 819.2;  // half side of the runtime's unit gradient square
constexpr double kEdge = 2;             // device pixels beyond a drawing's bounds: antialiasing, hairlines
constexpr size_t kRasterBudget = 64u << 20;    // bytes of kept pixels in all
constexpr size_t kMaxRasterBytes = 16u << 20;  // bytes of kept pixels for one drawing
constexpr unsigned kKeepFrames = 30;           // frames an unused drawing's cache is kept
constexpr size_t kLayerBudget = 48u << 20;     // bytes of kept subtree pixels in all
constexpr size_t kMaxLayerBytes = 24u << 20;   // bytes of kept pixels for one subtree
constexpr int kLayerOps = 3;                   // fewer fills than this draw faster than a copy

// An image of the device pixels l, t .. l + w, t + h and a context on it that draws in device
// coordinates, as one on the target does; nullptr when there is no memory for it.
cairo_t* openOffscreen(int l, int t, int w, int h, cairo_surface_t*& s) {
    s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        s = nullptr;
        return nullptr;
    }
    cairo_surface_set_device_offset(s, -l, -t);
    cairo_t* rc = cairo_create(s);
    cairo_set_line_cap(rc, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(rc, CAIRO_LINE_JOIN_ROUND);
    return rc;
}

// The drawn image, placed at 0, 0 for painting; nullptr when the drawing failed.
cairo_surface_t* closeOffscreen(cairo_t* rc, cairo_surface_t* s) {
    const bool ok = cairo_status(rc) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(rc);
    cairo_surface_flush(s);
    cairo_surface_set_device_offset(s, 0, 0);
    if (ok) return s;
    cairo_surface_destroy(s);
    return nullptr;
}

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

// Cairo path data of the segments (quadratics raised to cubics), in the drawing's own units.
void buildPath(const std::vector<PathSegment>& segments, std::vector<cairo_path_data_t>& out) {
    out.clear();
    auto header = [&](cairo_path_data_type_t type, int length) {
        cairo_path_data_t d;
        d.header.type = type;
        d.header.length = length;
        out.push_back(d);
    };
    auto point = [&](double x, double y) {
        cairo_path_data_t d;
        d.point.x = x;
        d.point.y = y;
        out.push_back(d);
    };
    double cx = 0, cy = 0, sx = 0, sy = 0;
    for (const auto& s : segments) {
        switch (s.op) {
            case PathSegment::Op::MoveTo:
                header(CAIRO_PATH_MOVE_TO, 2);
                point(s.x, s.y);
                cx = sx = s.x;
                cy = sy = s.y;
                break;
            case PathSegment::Op::LineTo:
                header(CAIRO_PATH_LINE_TO, 2);
                point(s.x, s.y);
                cx = s.x;
                cy = s.y;
                break;
            case PathSegment::Op::CurveTo: {  // quadratic: raise to a cubic
                double c1x = cx + 2.0 / 3.0 * (s.cx1 - cx), c1y = cy + 2.0 / 3.0 * (s.cy1 - cy);
                double c2x = s.x + 2.0 / 3.0 * (s.cx1 - s.x), c2y = s.y + 2.0 / 3.0 * (s.cy1 - s.y);
                header(CAIRO_PATH_CURVE_TO, 4);
                point(c1x, c1y);
                point(c2x, c2y);
                point(s.x, s.y);
                cx = s.x;
                cy = s.y;
                break;
            }
            case PathSegment::Op::CubicTo:
                header(CAIRO_PATH_CURVE_TO, 4);
                point(s.cx1, s.cy1);
                point(s.cx2, s.cy2);
                point(s.x, s.y);
                cx = s.x;
                cy = s.y;
                break;
            case PathSegment::Op::Close:
                header(CAIRO_PATH_CLOSE_PATH, 1);
                cx = sx;
                cy = sy;
                break;
        }
    }
}

void appendPath(cairo_t* cr, std::vector<cairo_path_data_t>& data) {
    cairo_path_t path{CAIRO_STATUS_SUCCESS, data.data(), static_cast<int>(data.size())};
    cairo_append_path(cr, &path);
}

// The rectangle of a path that outlines one axis-aligned rectangle and nothing else.
bool axisRect(const std::vector<PathSegment>& s, Rect& out) {
    size_t i = 0;
    while (i < s.size() && s[i].op == PathSegment::Op::MoveTo) ++i;
    if (i == 0) return false;
    Point p[5];
    int n = 0;
    p[n++] = {s[i - 1].x, s[i - 1].y};
    for (; i < s.size() && s[i].op == PathSegment::Op::LineTo && n < 5; ++i) p[n++] = {s[i].x, s[i].y};
    if (i < s.size() && s[i].op == PathSegment::Op::Close) ++i;
    for (; i < s.size(); ++i)
        if (s[i].op != PathSegment::Op::MoveTo) return false;
    if (n == 5 && p[4] == p[0]) n = 4;
    if (n != 4) return false;
    bool across = p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
    bool down = p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y;
    if (!across && !down) return false;
    double l = std::min(p[0].x, p[2].x), r = std::max(p[0].x, p[2].x);
    double t = std::min(p[0].y, p[2].y), b = std::max(p[0].y, p[2].y);
    if (!std::isfinite(l) || !std::isfinite(r) || !std::isfinite(t) || !std::isfinite(b)) return false;
    out = {l, t, r - l, b - t};
    return !out.isEmpty();
}

// Bounds being gathered.
struct Extent {
    double l = std::numeric_limits<double>::infinity(), t = l, r = -l, b = -l;
    bool finite = true;
    void add(double x, double y, double half) {
        finite = finite && std::isfinite(x) && std::isfinite(y);
        l = std::min(l, x - half);
        r = std::max(r, x + half);
        t = std::min(t, y - half);
        b = std::max(b, y + half);
    }
    bool any() const { return l <= r && t <= b; }
    Rect rect() const { return any() ? Rect{l, t, r - l, b - t} : Rect{}; }
};

// A curve stays inside its control points. A move counts only once something is drawn from
// it: every path starts with one at wherever the pen stood.
void addPathExtent(const std::vector<PathSegment>& segments, double half, Extent& out) {
    Point pen;
    bool pending = false;
    for (const auto& s : segments) {
        switch (s.op) {
            case PathSegment::Op::MoveTo:
                pen = {s.x, s.y};
                pending = true;
                continue;
            case PathSegment::Op::Close:
                continue;
            case PathSegment::Op::CubicTo:
                out.add(s.cx2, s.cy2, half);
                [[fallthrough]];
            case PathSegment::Op::CurveTo:
                out.add(s.cx1, s.cy1, half);
                [[fallthrough]];
            case PathSegment::Op::LineTo:
                if (pending) out.add(pen.x, pen.y, half);
                pending = false;
                out.add(s.x, s.y, half);
                break;
        }
    }
}

// A fill that changes some pixel: alpha 0 leaves them as they are.
bool paintsFill(const FillStyle& f) {
    if (f.kind == FillStyle::Kind::Solid) return f.alpha > 0;
    if (f.kind != FillStyle::Kind::Gradient) return false;
    const GradientFill& g = f.gradient;
    size_t n = std::min({g.colors.size(), g.alphas.size(), g.ratios.size()});
    for (size_t i = 0; i < n; ++i)
        if (!(g.alphas[i] <= 0)) return true;
    return false;
}

// A large rectangle of wholly opaque pixels: the longest opaque run of the middle row, grown
// up and down while the rows stay opaque across it.
Rect opaqueInterior(cairo_surface_t* s) {
    const unsigned char* data = cairo_image_surface_get_data(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    if (!data || w < 8 || h < 8) return {};
    auto row = [&](int y) { return reinterpret_cast<const uint32_t*>(data + size_t(y) * stride); };
    const uint32_t* mid = row(h / 2);
    int x0 = 0, x1 = 0;
    for (int x = 0; x < w;) {
        if ((mid[x] >> 24) != 0xFF) {
            ++x;
            continue;
        }
        int e = x;
        while (e < w && (mid[e] >> 24) == 0xFF) ++e;
        if (e - x > x1 - x0) x0 = x, x1 = e;
        x = e;
    }
    if (x1 - x0 < 8) return {};
    auto opaqueRow = [&](int y) {
        const uint32_t* r = row(y);
        for (int x = x0; x < x1; ++x)
            if ((r[x] >> 24) != 0xFF) return false;
        return true;
    };
    int y0 = h / 2, y1 = h / 2 + 1;
    while (y0 > 0 && opaqueRow(y0 - 1)) --y0;
    while (y1 < h && opaqueRow(y1)) ++y1;
    return {double(x0), double(y0), double(x1 - x0), double(y1 - y0)};
}

// The whole pixels inside a device rectangle.
Rect innerPixels(const Rect& d) {
    double l = std::ceil(d.x), t = std::ceil(d.y), r = std::floor(d.right()), b = std::floor(d.bottom());
    return r > l && b > t ? Rect{l, t, r - l, b - t} : Rect{};
}

bool contains(const Rect& outer, const Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() &&
           inner.bottom() <= outer.bottom();
}

bool axisAligned(const Matrix& m) {
    return m.b == 0 && m.c == 0;
}

Rect grown(const Rect& r, double by) {
    return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by};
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
// As the runtime: when both the masked object and its mask are cached as bitmaps, the mask's
// opacity applies, not only its shape.
bool isAlphaMask(const DisplayObject& o, const DisplayObject& mask) {
    return o.cacheAsBitmap && mask.cacheAsBitmap;
}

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

struct Renderer::GraphicsEntry {
    uint64_t version = 0;  // no drawing has version 0
    bool known = false;    // bounds are finite
    bool boxes = false;    // solid fills of axis-aligned rectangles only, no strokes
    bool costly = false;   // gradients or strokes: filling costs more than copying
    bool shaded = false;   // a gradient on anything but a rectangle: costly at any size
    int curves = 0;
    Rect bounds;  // local: every point and control point, half the widest stroke
    Rect ink;     // the same for paths that paint something (a mask counts all)
    bool inked = false;
    Rect solid;                                         // the largest opaque solid rectangle among the paths
    std::vector<std::vector<cairo_path_data_t>> paths;  // one per GraphicsPath
    std::vector<cairo_pattern_t*> patterns;             // gradient fills, made at patternAlpha
    double patternAlpha = -1;
    // Kept pixels: the drawing under rasterM at rasterA, on device pixels (rx, ry) .. (rx + rw,
    // ry + rh): exactly what drawing its paths onto a clear surface gives.
    cairo_surface_t* raster = nullptr;
    Matrix rasterM;
    double rasterA = 1;
    int rx = 0, ry = 0, rw = 0, rh = 0;
    Rect opaque;  // wholly opaque pixels of the raster, in its own pixels
    // The transform and alpha of the last frame that drew it directly.
    Matrix seenM;
    double seenA = 1;
    bool seen = false;
    unsigned used = 0;  // frame of the last use
};

Renderer::Renderer() = default;

Renderer::~Renderer() {
    for (auto& [key, l] : layers_) dropLayer(l);
    for (auto& [key, e] : graphics_) dropEntry(*e);
    for (auto& [key, e] : surfaces_) cairo_surface_destroy(e.surface);
    if (stageCr_) cairo_destroy(stageCr_);
    if (stageSurface_) cairo_surface_destroy(stageSurface_);
}

const BitmapData& Renderer::image() const {
    static const BitmapData empty(0, 0, true, 0);
    return target_ ? *target_ : empty;
}

void Renderer::setPixelCache(bool on) {
    pixelCache_ = on;
    if (!on)
        for (auto& [key, e] : graphics_) dropRaster(*e);
}

void Renderer::setLayerCache(bool on) {
    layerCache_ = on;
    if (!on) {
        for (auto& [key, l] : layers_) dropLayer(l);
        layers_.clear();
    }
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

// The device pixels that the first drawing of the frame covers wholly and opaquely, when it is
// a solid rectangle (a page background): what lies under them never shows.
Rect firstCover(const Stage& stage, const Matrix& base) {
    auto coverOf = [](const Graphics& g, const Matrix& m) -> Rect {
        const GraphicsPath& p = g.paths().front();
        Rect r;
        if (p.fill.kind != FillStyle::Kind::Solid || !(p.fill.alpha >= 1) || !axisAligned(m) ||
            !axisRect(p.segments, r))
            return {};
        Rect d = m.applyBounds(r);
        double l = std::ceil(d.x), t = std::ceil(d.y), rr = std::floor(d.right()), b = std::floor(d.bottom());
        if (!(rr > l && b > t)) return {};
        return {l, t, rr - l, b - t};
    };
    if (!stage.graphics().empty()) return coverOf(stage.graphics(), base);
    const Container* c = &stage;
    Matrix m = base;
    for (int depth = 0; depth < 64; ++depth) {
        const DisplayObject* first = nullptr;
        for (const auto& ch : c->children()) {
            if (!ch || !ch->visible() || ch->isMask() || !(ch->alpha() >= kMinAlpha)) continue;
            first = ch.get();
            break;
        }
        if (!first || !(first->alpha() >= 1) || first->mask() || !first->filters().empty() ||
            first->drawsItself())
            return {};
        m = first->matrix().then(m);
        if (!usable(m)) return {};
        if (auto* s = dynamic_cast<const Shape*>(first))
            return s->graphics().empty() ? Rect{} : coverOf(s->graphics(), m);
        c = dynamic_cast<const Container*>(first);
        if (!c) return {};
        if (!c->graphics().empty()) return coverOf(c->graphics(), m);
    }
    return {};
}

}  // namespace

bool Renderer::coversTarget(const Graphics& g, const Matrix& m) {
    if (g.empty() || !axisAligned(m)) return false;
    const GraphicsEntry& e = entryFor(g);
    if (e.solid.isEmpty()) return false;
    Rect d = m.applyBounds(e.solid);
    // Whole pixels only: a pixel the edge cuts still shows what lies under it.
    return std::ceil(d.x) <= 0 && std::ceil(d.y) <= 0 && std::floor(d.right()) >= targetW_ &&
           std::floor(d.bottom()) >= targetH_;
}

void Renderer::findCover(const Container& c, const Matrix& m, std::vector<const DisplayObject*>& path,
                         int& budget) {
    path.push_back(&c);
    if (coversTarget(c.graphics(), m)) cover_ = path;
    for (const auto& ch : c.children()) {
        if (--budget < 0 || path.size() > 8) break;
        // Only what is drawn as it stands, opaque and unclipped, can hide what lies under it.
        if (!ch || !ch->visible() || ch->isMask() || !(ch->alpha() >= 1) || ch->mask() ||
            !ch->filters().empty() || ch->drawsItself())
            continue;
        Matrix cm = ch->matrix().then(m);
        if (!usable(cm)) continue;
        if (auto* s = dynamic_cast<const Shape*>(ch.get())) {
            if (coversTarget(s->graphics(), cm)) {
                cover_ = path;
                cover_.push_back(s);
            }
        } else if (auto* sub = dynamic_cast<const Container*>(ch.get())) {
            findCover(*sub, cm, path, budget);
        }
    }
    path.pop_back();
}

void Renderer::paintStage(const Stage& stage, const Matrix& base) {
    // The last drawing that hides the whole target: nothing drawn before it needs drawing.
    cover_.clear();
    coverAt_ = 0;
    if (usable(base)) {
        std::vector<const DisplayObject*> path;
        int budget = 512;
        findCover(stage, base, path, budget);
    }
    if (!cover_.empty()) return;
    cairo_identity_matrix(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    setRgba(cr_, stage.color, 1);
    Rect cover = usable(base) ? firstCover(stage, base).intersection(clip_) : Rect{};
    if (cover.isEmpty()) {
        cairo_paint(cr_);
    } else {
        // The stage colour around the cover only (even-odd: the frame less the cover).
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_rectangle(cr_, 0, 0, targetW_, targetH_);
        cairo_rectangle(cr_, cover.x, cover.y, cover.width, cover.height);
        cairo_fill(cr_);
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    }
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
}

bool Renderer::isCurrent(const Stage& stage) const {
    // The stage's place on the surface is compared as it is: code may switch the scale mode
    // and back within a frame to measure the screen.
    return target_ && drawnStage_ == &stage && drawnVersion_ == displayVersion() &&
           target_->width() == std::clamp(stage.surfaceWidth(), 1, kMaxSurfaceSide) &&
           target_->height() == std::clamp(stage.surfaceHeight(), 1, kMaxSurfaceSide) &&
           drawnPlacement_ == stage.stageToSurface();
}

const BitmapData& Renderer::render(const Stage& stage) {
    // Nothing that shows has changed since the last frame: its pixels are still right.
    if (isCurrent(stage)) return *target_;
    // Read before drawing: a change made while drawing (by another thread) is drawn next time.
    const uint64_t version = displayVersion();
    ensureTarget(stage.surfaceWidth(), stage.surfaceHeight());
    if (!stageCr_) {
        warn("render: no drawing surface");
        return image();
    }
    cr_ = stageCr_;
    targetW_ = target_->width();
    targetH_ = target_->height();
    clip_ = {0, 0, double(targetW_), double(targetH_)};
    pixelClip_ = true;
    hide_ = {};
    occlude_ = true;
    rasterOn_ = pixelCache_;
    ++renders_;
    cairo_save(cr_);
    Matrix base = stage.stageToSurface();
    paintStage(stage, base);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);

    filterScale_ = std::sqrt(std::abs(base.a * base.d - base.b * base.c));
    maskMode_ = false;
    forceSmoothing_ = false;
    depth_ = 0;
    if (usable(base)) drawBody(stage, base, 1);
    cover_.clear();
    cairo_restore(cr_);
    cairo_surface_flush(stageSurface_);
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
        warn(std::string("render: drawing failed: ") + cairo_status_to_string(cairo_status(cr_)));
        cairo_destroy(stageCr_);
        stageCr_ = cairo_create(stageSurface_);
    }
    cr_ = nullptr;
    rasterOn_ = false;
    drawnStage_ = &stage;
    drawnVersion_ = version;
    drawnPlacement_ = base;
    ++framesDrawn_;
    if (renders_ % 8 == 0 || rasterBytes_ > kRasterBudget) pruneGraphics();
    if (!layers_.empty()) pruneLayers();
    if (renders_ % 120 == 0) pruneSurfaces();
    return *target_;
}

void Renderer::drawOnto(cairo_t* cr, const DisplayObject& source, const Matrix& m, double alpha,
                        bool smoothing, double filterScale) {
    if (!cr || !(alpha >= kMinAlpha) || !usable(m)) return;
    // Saved so a drawSelf that draws into a bitmap mid-frame leaves this frame's state alone.
    cairo_t* savedCr = cr_;
    bool savedMask = maskMode_, savedSmooth = forceSmoothing_, savedRaster = rasterOn_;
    double savedScale = filterScale_;
    Rect savedClip = clip_;
    bool savedPixelClip = pixelClip_;
    std::vector<const DisplayObject*> savedCover;
    savedCover.swap(cover_);
    size_t savedCoverAt = coverAt_;
    const Occluders savedHide = hide_;
    bool savedOcclude = occlude_;
    hide_ = {};
    occlude_ = false;  // a foreign target: what it holds may matter beyond this drawing
    cr_ = cr;
    maskMode_ = false;
    rasterOn_ = false;  // a foreign target: its pixels are not the stage's
    forceSmoothing_ = smoothing || savedSmooth;
    filterScale_ = std::isfinite(filterScale) && filterScale > 0 ? filterScale : 1;
    if (!savedCr) ++renders_;
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    double x1, y1, x2, y2;
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    clip_ = {x1, y1, x2 - x1, y2 - y1};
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
    rasterOn_ = savedRaster;
    clip_ = savedClip;
    pixelClip_ = savedPixelClip;
    cover_.swap(savedCover);
    coverAt_ = savedCoverAt;
    hide_ = savedHide;
    occlude_ = savedOcclude;
    if (!savedCr && renders_ % 8 == 0) pruneGraphics();
}

bool Renderer::setMatrix(const Matrix& m) {
    cairo_matrix_t cm = toCairo(m);
    cairo_set_matrix(cr_, &cm);
    return true;
}

void Renderer::clipToDeviceRect(const Rect& r) {
    cairo_identity_matrix(cr_);
    double l = std::floor(r.x), t = std::floor(r.y);
    double w = std::ceil(r.right()) - l, h = std::ceil(r.bottom()) - t;
    cairo_rectangle(cr_, l, t, w, h);
    cairo_clip(cr_);
    clip_ = clip_.intersection({l, t, w, h});
}

Rect Renderer::deviceBounds(const DisplayObject& o, const Matrix& m) const {
    Rect d = o.boundsIn(m);
    if (d.isEmpty()) return {};
    // room for antialiasing and hairlines
    return grown(d, kEdge);
}

bool Renderer::visibleOnClip(const Rect& local, const Matrix& m, double margin) const {
    return grown(m.applyBounds(local), margin).intersects(clip_);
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
        // Nothing shows through a mask that lies wholly outside the clip.
        if (const Graphics* mg = plainGraphics(*mask); mg && usable(maskM)) {
            GraphicsEntry& me = entryFor(*mg);
            if (me.known && !visibleOnClip(me.bounds, maskM, kEdge)) return;
        }
    }
    if (!mask && layerCache_ && rasterOn_ && !keeping_ && !maskMode_ && o.filters().empty() &&
        drawFromLayer(o, m, a))
        return;
    ++depth_;
    const bool filtered = !maskMode_ && !o.filters().empty();
    const bool groupAlpha = a < 1 && drawOps(o, 2) > 1;
    if (filtered || groupAlpha || (mask && (!isClipMask(*mask) || isAlphaMask(o, *mask)))) {
        drawLayered(o, m, a, mask, maskM);
    } else if (mask) {
        Rect savedClip = clip_;
        bool savedPixelClip = pixelClip_;
        cairo_save(cr_);
        if (clipToShapeMask(*mask, maskM)) drawBody(o, m, a);
        cairo_restore(cr_);
        clip_ = savedClip;
        pixelClip_ = savedPixelClip;
    } else {
        drawBody(o, m, a);
    }
    --depth_;
}

void Renderer::dropLayer(Layer& l) {
    if (!l.surface) return;
    cairo_surface_destroy(l.surface);
    layerBytes_ -= size_t(l.w) * size_t(l.h) * 4;
    l.surface = nullptr;
}

void Renderer::pruneLayers() {
    // A subtree not drawn in this frame has no last frame to compare the next one with.
    for (auto it = layers_.begin(); it != layers_.end();) {
        if (it->second.drawn != renders_) {
            dropLayer(it->second);
            it = layers_.erase(it);
        } else {
            ++it;
        }
    }
}

bool Renderer::drawFromLayer(const DisplayObject& o, const Matrix& m, double a) {
    if (o.drawsItself() || !dynamic_cast<const Container*>(&o)) return false;
    const DisplayObject::SubtreeBounds& sb = o.subtreeBounds();
    if (sb.filtered || !sb.any || drawOps(o, kLayerOps) < kLayerOps) return false;
    auto [it, added] = layers_.try_emplace(&o);
    Layer& l = it->second;
    const uint64_t loose = looseChangesVersion();
    // Drawn in the last frame with the same content, scale and turn: only its place or alpha
    // may differ.
    const bool same = !added && l.serial == o.serial() && l.content == o.contentVersion() && l.loose == loose &&
                      l.drawn + 1 == renders_ && m.a == l.m.a && m.b == l.m.b && m.c == l.m.c && m.d == l.m.d;
    const bool still = same && m.tx == l.m.tx && m.ty == l.m.ty && a == l.alpha;
    // Moving by parts of a pixel (a fling, a slide) it is drawn afresh: see below.
    const double stepX = m.tx - l.m.tx, stepY = m.ty - l.m.ty;
    const bool wholeStep = stepX == std::nearbyint(stepX) && stepY == std::nearbyint(stepY);

    l.serial = o.serial();
    l.content = o.contentVersion();
    l.loose = loose;
    l.m = m;
    l.alpha = a;
    l.drawn = renders_;
    // Changed, standing still or moving by parts of a pixel: drawn afresh, exactly as it is.
    if (!same || still || !wholeStep) {
        dropLayer(l);
        return false;
    }
    const Rect device = grown(m.b == 0 && m.c == 0 ? m.applyBounds(sb.rect) : o.boundsIn(m), kEdge);
    const Rect need = device.intersection(clip_);
    if (need.isEmpty()) return false;
    bool covers = false;
    int dx = 0, dy = 0;
    if (l.surface) {
        // Pixels moved by whole device pixels are the same pixels; by part of a pixel they
        // would have to be resampled, which costs more than drawing them afresh.
        const double fx = m.tx - l.keptM.tx, fy = m.ty - l.keptM.ty;
        if (fx != std::nearbyint(fx) || fy != std::nearbyint(fy) || !(std::abs(fx) < 1e6 && std::abs(fy) < 1e6)) {
            dropLayer(l);
            return false;
        }
        dx = int(fx);
        dy = int(fy);
        covers = need.x >= l.x + dx && need.y >= l.y + dy && need.right() <= l.x + dx + l.w &&
                 need.bottom() <= l.y + dy + l.h;
    }
    if (!covers) {
        if (!keepLayer(o, l, m, need)) return false;
        dx = dy = 0;
    }
    const int hidden = clipOutHidden(need);
    if (hidden == 1) return true;
    cairo_identity_matrix(cr_);
    cairo_set_source_surface(cr_, l.surface, l.x + dx, l.y + dy);
    if (a < 1)
        cairo_paint_with_alpha(cr_, a);
    else
        cairo_paint(cr_);
    if (hidden == 2) cairo_restore(cr_);
    return true;
}

bool Renderer::keepLayer(const DisplayObject& o, Layer& l, const Matrix& m, const Rect& need) {
    dropLayer(l);
    // What shows of it now, in whole pixels.
    const double fl = std::floor(need.x), ft = std::floor(need.y);
    const double fr = std::ceil(need.right()), fb = std::ceil(need.bottom());
    const int w = int(fr - fl), h = int(fb - ft);
    const size_t bytes = size_t(w) * size_t(h) * 4;
    if (w <= 0 || h <= 0 || bytes > kMaxLayerBytes || layerBytes_ + bytes > kLayerBudget) return false;
    cairo_surface_t* s = nullptr;
    cairo_t* rc = openOffscreen(int(fl), int(ft), w, h, s);
    if (!rc) return false;
    // The subtree alone: nothing outside it hides any of it. Its drawings' own kept pixels
    // are placed in device pixels, which the layer shares with the target.
    cairo_t* savedCr = cr_;
    const Rect savedClip = clip_;
    const bool savedPixelClip = pixelClip_;
    const Occluders savedHide = hide_;
    std::vector<const DisplayObject*> savedCover;
    savedCover.swap(cover_);
    const size_t savedCoverAt = coverAt_;
    cr_ = rc;
    clip_ = {fl, ft, double(w), double(h)};
    pixelClip_ = true;
    hide_ = {};
    coverAt_ = 0;
    keeping_ = true;
    ++depth_;
    drawBody(o, m, 1);
    --depth_;
    keeping_ = false;
    cr_ = savedCr;
    clip_ = savedClip;
    pixelClip_ = savedPixelClip;
    hide_ = savedHide;
    cover_.swap(savedCover);
    coverAt_ = savedCoverAt;
    l.surface = closeOffscreen(rc, s);
    if (!l.surface) return false;
    l.keptM = m;
    l.x = int(fl);
    l.y = int(ft);
    l.w = w;
    l.h = h;
    layerBytes_ += bytes;
    return true;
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
    GraphicsEntry& e = entryFor(*g);
    setMatrix(maskM);
    cairo_new_path(cr_);
    appendPath(cr_, e.paths[index]);
    cairo_clip(cr_);
    if (e.known) clip_ = clip_.intersection(grown(maskM.applyBounds(e.bounds), kEdge));
    Rect box;
    if (axisAligned(maskM) && axisRect(only->segments, box)) {
        Rect d = maskM.applyBounds(box);
        pixelClip_ = pixelClip_ && d.x == std::floor(d.x) && d.y == std::floor(d.y) &&
                     d.right() == std::floor(d.right()) && d.bottom() == std::floor(d.bottom());
    } else {
        pixelClip_ = false;
    }
    return true;
}

void Renderer::drawLayered(const DisplayObject& o, const Matrix& m, double a, const DisplayObject* mask,
                           const Matrix& maskM) {
    const bool filtered = !maskMode_ && !o.filters().empty();
    double reach = 0;
    if (filtered)
        for (const auto& f : o.filters()) reach += filterReach(f, filterScale_);

    Rect savedClip = clip_;
    bool savedPixelClip = pixelClip_;
    cairo_save(cr_);
    auto done = [&] {
        cairo_restore(cr_);
        clip_ = savedClip;
        pixelClip_ = savedPixelClip;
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
    if (!db.isEmpty())
        clipToDeviceRect({db.x - reach, db.y - reach, db.width + 2 * reach, db.height + 2 * reach});
    cairo_identity_matrix(cr_);
    double x1, y1, x2, y2;
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    if (!(x2 > x1 && y2 > y1) || clip_.isEmpty()) {
        done();
        return;
    }

    cairo_push_group(cr_);
    const Occluders outer = hide_;
    if (filtered) hide_ = {};  // a blur spreads what lies under a hidden part too
    drawBody(o, m, 1);
    hide_ = outer;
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
        maskMode_ = !alphaMask;
        // An alpha mask is drawn as it looks, into its own group: nothing kept or hidden.
        const Occluders outerHide = hide_;
        const bool savedRaster = rasterOn_;
        if (alphaMask) {
            hide_ = {};
            rasterOn_ = false;
        }
        if (usable(maskM)) drawBody(*mask, maskM, 1);
        hide_ = outerHide;
        rasterOn_ = savedRaster;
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
    done();
}

void Renderer::drawBody(const DisplayObject& o, const Matrix& m, double a) {
    if (o.drawsItself()) {
        // A text field draws inside its box only.
        if (dynamic_cast<const TextField*>(&o)) {
            Rect box = grown(m.applyBounds(o.contentBounds()), kEdge);
            if (!box.intersects(clip_)) return;
            if (hide_.n && !maskMode_) {
                Rect px = box.intersection(clip_);
                for (int i = 0; i < hide_.n; ++i)
                    if (contains(hide_.box[i], {std::floor(px.x), std::floor(px.y),
                                                std::ceil(px.right()) - std::floor(px.x),
                                                std::ceil(px.bottom()) - std::floor(px.y)}))
                        return;
            }
        }
        cairo_save(cr_);
        setMatrix(m);
        bool grouped = a < 1;
        if (grouped) cairo_push_group(cr_);
        try {
            o.drawSelf(cr_);
        } catch (const std::exception& e) {
            warn(std::string("render: drawSelf failed: ") + e.what());
        } catch (...) {
            warn("render: drawSelf failed");
        }
        if (grouped) {
            cairo_pop_group_to_source(cr_);
            cairo_paint_with_alpha(cr_, a);
        }
        cairo_restore(cr_);
    } else if (auto* c = dynamic_cast<const Container*>(&o)) {
        if (coverAt_ < cover_.size() && cover_[coverAt_] == c) {
            // On the way down to the drawing that hides everything before it.
            if (++coverAt_ < cover_.size()) {
                const DisplayObject* next = cover_[coverAt_];
                auto from = std::find_if(c->children().begin(), c->children().end(),
                                         [&](const auto& ch) { return ch.get() == next; });
                drawContainer(*c, size_t(from - c->children().begin()), m, a, false);
                return;
            }
        }
        drawContainer(*c, 0, m, a, true);
        return;
    } else if (auto* s = dynamic_cast<const Shape*>(&o)) {
        if (coverAt_ < cover_.size() && cover_[coverAt_] == s) ++coverAt_;
        drawGraphics(s->graphics(), m, a);
    } else if (auto* b = dynamic_cast<const Bitmap*>(&o)) {
        if (b->bitmapData) drawBitmap(*b->bitmapData, b->bitmapData, m, a, b->smoothing || forceSmoothing_);
    }
    drawChildren(o, m, a);
}

void Renderer::Occluders::add(const Rect& r) {
    auto area = [](const Rect& b) { return b.width * b.height; };
    if (area(r) < 4096) return;  // too small to save anything
    int at;
    if (n < kMax) {
        at = n++;
    } else {
        at = kMax - 1;  // full: the smallest gives way to a larger one
        if (area(r) <= area(box[at])) return;
    }
    box[at] = r;
    for (; at > 0 && area(box[at]) > area(box[at - 1]); --at) std::swap(box[at], box[at - 1]);
}

void Renderer::graphicsOccluder(const Graphics& g, const Matrix& m, Occluders& out) {
    if (g.empty()) return;
    GraphicsEntry& e = entryFor(g);
    if (!e.known || !e.inked) return;
    // Over an opaque pixel, whatever the later paths of the drawing add, nothing under it shows.
    if (!e.solid.isEmpty() && axisAligned(m)) out.add(innerPixels(m.applyBounds(e.solid)));
    if (e.raster && !e.opaque.isEmpty()) {
        const Matrix& k = e.rasterM;
        double dx = m.tx - k.tx, dy = m.ty - k.ty;
        if (m.a == k.a && m.b == k.b && m.c == k.c && m.d == k.d && dx == std::nearbyint(dx) &&
            dy == std::nearbyint(dy) && std::abs(dx) < 1e6 && std::abs(dy) < 1e6)
            out.add({e.opaque.x + e.rx + dx, e.opaque.y + e.ry + dy, e.opaque.width, e.opaque.height});
    }
}

void Renderer::gatherOccluders(const DisplayObject& o, const Matrix& parentM, int depth, Occluders& out) {
    if (!o.visible() || o.isMask() || !(o.alpha() >= 1) || o.mask() || !o.filters().empty() ||
        o.drawsItself())
        return;
    Matrix m = o.matrix().then(parentM);
    if (!usable(m)) return;
    if (auto* s = dynamic_cast<const Shape*>(&o)) {
        graphicsOccluder(s->graphics(), m, out);
    } else if (auto* c = dynamic_cast<const Container*>(&o)) {
        graphicsOccluder(c->graphics(), m, out);
        if (depth < 2)
            for (const auto& ch : c->children())
                if (ch) gatherOccluders(*ch, m, depth + 1, out);
    }
}

int Renderer::clipOutHidden(const Rect& device) {
    if (hide_.n == 0 || maskMode_) return 0;
    Rect d = device.intersection(clip_);
    if (d.isEmpty()) return 0;
    double l = std::floor(d.x), t = std::floor(d.y);
    Rect px{l, t, std::ceil(d.right()) - l, std::ceil(d.bottom()) - t};
    double covered = 0;
    for (int i = 0; i < hide_.n; ++i) {
        if (contains(hide_.box[i], px)) return 1;
        covered += hide_.box[i].intersection(px).width * hide_.box[i].intersection(px).height;
    }
    // Clipping costs a little: only worth it when much of a large drawing is hidden.
    double area = px.width * px.height;
    if (area < 16384 || covered < area / 4) return 0;
    cairo_rectangle_int_t whole{int(px.x), int(px.y), int(px.width), int(px.height)};
    cairo_region_t* shows = cairo_region_create_rectangle(&whole);
    for (int i = 0; i < hide_.n; ++i) {
        const Rect& h = hide_.box[i];
        cairo_rectangle_int_t r{int(h.x), int(h.y), int(h.width), int(h.height)};
        cairo_region_subtract_rectangle(shows, &r);
    }
    int n = cairo_region_num_rectangles(shows);
    if (n == 0) {
        cairo_region_destroy(shows);
        return 1;
    }
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_new_path(cr_);
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(shows, i, &r);
        cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
    }
    cairo_region_destroy(shows);
    cairo_clip(cr_);
    return 2;
}

bool Renderer::offClip(const DisplayObject& o, const Matrix& parentM) const {
    const DisplayObject::SubtreeBounds& k = o.subtreeBounds();
    // A filter spreads the drawing beyond its bounds; a subtree of no extent may still draw a
    // dot: both are left to the drawing itself.
    if (k.filtered || !k.any) return false;
    const Matrix m = o.matrix().then(parentM);
    const Rect d = m.b == 0 && m.c == 0 ? m.applyBounds(k.rect) : o.boundsIn(m);
    return !grown(d, kEdge).intersects(clip_);
}

void Renderer::drawContainer(const Container& c, size_t first, const Matrix& m, double a, bool own) {
    const auto& kids = c.children();
    // Only the children that reach the clip: a long page draws what is on the screen.
    const size_t base = shown_.size();
    const auto& pieces = c.subtreeBounds().pieces;
    const double det = m.a * m.d;
    if (pieces.size() == kids.size() && m.b == 0 && m.c == 0 && det != 0 && std::isfinite(det)) {
        // The clip in the container's space, against the children's kept bounds in a row.
        const Rect lc = m.inverted().applyBounds(grown(clip_, kEdge));
        for (size_t k = first; k < kids.size(); ++k) {
            const Rect& r = pieces[k].rect;
            const bool off = pieces[k].bounded && (r.x >= lc.right() || r.right() <= lc.x || r.y >= lc.bottom() ||
                                                   r.bottom() <= lc.y);
            if (kids[k] && !off) shown_.push_back(kids[k].get());
        }
    } else {
        for (size_t k = first; k < kids.size(); ++k)
            if (kids[k] && !offClip(*kids[k], m)) shown_.push_back(kids[k].get());
    }
    const size_t n = shown_.size() - base;
    // Opaque drawings of later children hide what earlier ones (and the container's own
    // drawing) put under them; not inside a blur, which would spread what is left out.
    if (!occlude_ || maskMode_ || !(a >= 1) || n == 0) {
        if (own) drawGraphics(c.graphics(), m, a);
        for (size_t k = 0; k < n; ++k) drawObject(*shown_[base + k], m, a);
        shown_.resize(base);
        return;
    }
    const size_t occBase = occStack_.size();
    occStack_.resize(occBase + n);
    Occluders later;
    for (size_t k = n; k-- > 0;) {
        occStack_[occBase + k] = later;
        gatherOccluders(*shown_[base + k], m, 0, later);
    }
    const Occluders outer = hide_;
    auto use = [&](const Occluders& more) {
        hide_ = outer;
        for (int i = 0; i < more.n; ++i) hide_.add(more.box[i]);
    };
    if (own) {
        use(later);
        drawGraphics(c.graphics(), m, a);
    }
    for (size_t k = 0; k < n; ++k) {
        use(occStack_[occBase + k]);
        drawObject(*shown_[base + k], m, a);
    }
    hide_ = outer;
    occStack_.resize(occBase);
    shown_.resize(base);
}

void Renderer::drawChildren(const DisplayObject& o, const Matrix& m, double a) {
    auto* c = dynamic_cast<const Container*>(&o);
    if (!c) return;
    for (const auto& ch : c->children())
        if (ch && !offClip(*ch, m)) drawObject(*ch, m, a);
}

size_t Renderer::frontSlot(const Graphics* g) {
    return (reinterpret_cast<uintptr_t>(g) >> 4) % kFrontSlots;
}

Renderer::GraphicsEntry& Renderer::entryFor(const Graphics& g) {
    // A small table in front of the map: a frame looks each drawing up several times.
    FrontSlot& f = front_[frontSlot(&g)];
    if (f.key != &g) {
        auto& slot = graphics_[&g];
        if (!slot) slot = std::make_unique<GraphicsEntry>();
        f = {&g, slot.get()};
    }
    GraphicsEntry& e = *f.entry;
    e.used = renders_;
    if (e.version == g.version()) return e;
    dropEntry(e);
    e.version = g.version();
    e.solid = {};
    const auto& paths = g.paths();
    e.paths.resize(paths.size());
    e.boxes = true;
    e.costly = e.shaded = false;
    e.curves = 0;
    Extent all, ink;
    for (size_t i = 0; i < paths.size(); ++i) {
        const GraphicsPath& p = paths[i];
        const bool fill = hasFill(p), stroke = hasStroke(p);
        if ((!fill && !stroke) || p.segments.empty()) {
            e.paths[i].clear();
            continue;
        }
        buildPath(p.segments, e.paths[i]);
        Rect box;
        bool isBox = p.fill.kind == FillStyle::Kind::Solid && axisRect(p.segments, box);
        if (stroke || !isBox) e.boxes = false;
        if (fill && paintsFill(p.fill) && p.fill.kind == FillStyle::Kind::Gradient) {
            e.costly = true;
            e.shaded = e.shaded || !axisRect(p.segments, box);
        }
        if (stroke && p.line.alpha > 0) e.costly = true;
        for (const auto& seg : p.segments)
            e.curves += seg.op == PathSegment::Op::CurveTo || seg.op == PathSegment::Op::CubicTo;
        if (isBox && p.fill.alpha >= 1 && box.width * box.height > e.solid.width * e.solid.height)
            e.solid = box;
        // A stroke reaches half its width beyond the path.
        double half = stroke ? p.line.thickness / 2 : 0;
        addPathExtent(p.segments, half, all);
        if ((fill && paintsFill(p.fill)) || (stroke && p.line.alpha > 0))
            addPathExtent(p.segments, half, ink);
    }
    e.known = all.finite && ink.finite;
    e.bounds = e.known ? all.rect() : Rect{};
    e.ink = e.known ? ink.rect() : Rect{};
    e.inked = e.known && ink.any();
    return e;
}

void Renderer::dropRaster(GraphicsEntry& e) {
    if (e.raster) {
        cairo_surface_destroy(e.raster);
        rasterBytes_ -= size_t(e.rw) * e.rh * 4;
        e.raster = nullptr;
    }
}

void Renderer::dropEntry(GraphicsEntry& e) {
    dropRaster(e);
    for (cairo_pattern_t* p : e.patterns)
        if (p) cairo_pattern_destroy(p);
    e.patterns.clear();
    e.patternAlpha = -1;
    e.paths.clear();
    e.seen = false;
    e.version = 0;
}

void Renderer::pruneGraphics() {
    bool over = rasterBytes_ > kRasterBudget;
    for (auto it = graphics_.begin(); it != graphics_.end();) {
        GraphicsEntry& e = *it->second;
        if (renders_ - e.used > kKeepFrames) {
            dropEntry(e);
            FrontSlot& f = front_[frontSlot(it->first)];
            if (f.key == it->first) f = {};
            it = graphics_.erase(it);
            continue;
        }
        if (over && e.used != renders_) dropRaster(e);
        ++it;
    }
}

void Renderer::drawGraphics(const Graphics& g, const Matrix& m, double a) {
    if (g.empty()) return;
    GraphicsEntry& e = entryFor(g);
    if (e.known && !visibleOnClip(maskMode_ ? e.bounds : e.ink, m, kEdge)) return;
    if (e.known && !maskMode_ && !e.inked) return;  // nothing but clear paint
    int hidden = e.known ? clipOutHidden(grown(m.applyBounds(e.ink), kEdge)) : 0;
    if (hidden == 1) return;
    if (!(rasterOn_ && pixelClip_ && !maskMode_ && e.known && drawFromRaster(g, e, m, a)))
        drawPaths(g, e, m, a);
    if (hidden == 2) cairo_restore(cr_);
}

// Copying kept pixels reads them and the target; filling a large plain shape only writes the
// target. So large drawings are kept only when shaded, and medium ones when they are costly
// (gradients, strokes, turned, many curves); small ones always, their setup outweighs copying.
bool Renderer::worthKeeping(const GraphicsEntry& e, const Matrix& m, size_t pixels) const {
    if (e.boxes && axisAligned(m)) return false;
    if (pixels > 256 * 1024) return e.shaded;
    if (pixels <= 64 * 1024 || e.costly || !axisAligned(m)) return true;
    return e.curves >= 16;
}

bool Renderer::drawFromRaster(const Graphics& g, GraphicsEntry& e, const Matrix& m, double a) {
    // The device pixels of the drawing on the target.
    Rect d = grown(m.applyBounds(e.ink), kEdge);
    double fl = std::max(std::floor(d.x), 0.0), ft = std::max(std::floor(d.y), 0.0);
    double fr = std::min(std::ceil(d.right()), double(targetW_)),
           fb = std::min(std::ceil(d.bottom()), double(targetH_));
    if (!(fr > fl && fb > ft)) return true;  // none of it on the target
    const int l = int(fl), t = int(ft), r = int(fr), b = int(fb);
    if (!worthKeeping(e, m, size_t(r - l) * size_t(b - t))) {
        dropRaster(e);
        return false;
    }
    auto blit = [&](int x, int y) {
        cairo_identity_matrix(cr_);
        cairo_set_source_surface(cr_, e.raster, x, y);
        cairo_paint(cr_);
    };
    const auto& k = e.rasterM;
    if (e.raster) {
        // The same drawing moved by whole device pixels is the same pixels moved.
        double dx = m.tx - k.tx, dy = m.ty - k.ty;
        bool same = a == e.rasterA && m.a == k.a && m.b == k.b && m.c == k.c && m.d == k.d &&
                    dx == std::nearbyint(dx) && dy == std::nearbyint(dy) && std::abs(dx) < 1e6 &&
                    std::abs(dy) < 1e6;
        if (same) {
            int x = e.rx + int(dx), y = e.ry + int(dy);
            if (l >= x && t >= y && r <= x + e.rw && b <= y + e.rh) {
                blit(x, y);
                return true;
            }
        }
        dropRaster(e);
        e.seen = true;
        e.seenM = m;
        e.seenA = a;
        return false;
    }
    // Pixels are kept once a drawing has stood still for a frame: moving and fading ones draw
    // directly.
    if (!e.seen || !(e.seenM == m) || e.seenA != a) {
        e.seen = true;
        e.seenM = m;
        e.seenA = a;
        return false;
    }
    size_t bytes = size_t(r - l) * size_t(b - t) * 4;
    if (bytes > kMaxRasterBytes || rasterBytes_ + bytes > kRasterBudget) return false;
    cairo_surface_t* s = nullptr;
    cairo_t* rc = openOffscreen(l, t, r - l, b - t, s);
    if (!rc) return false;
    cairo_t* saved = cr_;
    cr_ = rc;
    drawPaths(g, e, m, a);
    cr_ = saved;
    s = closeOffscreen(rc, s);
    if (!s) return false;
    e.raster = s;
    e.opaque = opaqueInterior(s);
    e.rasterM = m;
    e.rasterA = a;
    e.rx = l;
    e.ry = t;
    e.rw = r - l;
    e.rh = b - t;
    rasterBytes_ += bytes;
    blit(l, t);
    return true;
}

void Renderer::drawPaths(const Graphics& g, GraphicsEntry& e, const Matrix& m, double a) {
    setMatrix(m);
    const auto& paths = g.paths();
    for (size_t i = 0; i < paths.size(); ++i) {
        const GraphicsPath& p = paths[i];
        const bool fill = hasFill(p), stroke = !maskMode_ && hasStroke(p);
        if ((!fill && !stroke) || e.paths[i].empty()) continue;
        cairo_new_path(cr_);
        appendPath(cr_, e.paths[i]);
        if (fill) {
            bool ready = true;
            if (maskMode_) {
                cairo_set_source_rgba(cr_, 0, 0, 0, 1);  // a mask's fills count whatever their alpha
            } else if (p.fill.kind == FillStyle::Kind::Solid) {
                setRgba(cr_, p.fill.color, p.fill.alpha * a);
            } else {
                const GradientFill& gf = p.fill.gradient;
                size_t n = std::min({gf.colors.size(), gf.alphas.size(), gf.ratios.size()});
                if (n == 0) {
                    ready = false;
                } else if (!usable(gf.matrix)) {  // a collapsed gradient box shows its last colour
                    setRgba(cr_, gf.colors[n - 1], gf.alphas[n - 1] * a);
                } else {
                    if (e.patternAlpha != a) {
                        for (cairo_pattern_t* old : e.patterns)
                            if (old) cairo_pattern_destroy(old);
                        e.patterns.assign(paths.size(), nullptr);
                        e.patternAlpha = a;
                    }
                    if (!e.patterns[i]) e.patterns[i] = makeGradient(gf, a);
                    cairo_set_source(cr_, e.patterns[i]);
                }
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

cairo_pattern_t* Renderer::makeGradient(const GradientFill& g, double a) const {
    size_t n = std::min({g.colors.size(), g.alphas.size(), g.ratios.size()});
    cairo_pattern_t* pat = g.radial ? cairo_pattern_create_radial(0, 0, 0, 0, 0, kGradientBox)
                                    : cairo_pattern_create_linear(-kGradientBox, 0, kGradientBox, 0);
    for (size_t i = 0; i < n; ++i) {
        double off = std::clamp(g.ratios[i] / 255.0, 0.0, 1.0);
        if (!std::isfinite(off)) off = 0;
        cairo_pattern_add_color_stop_rgba(pat, off, channel(g.colors[i], 16), channel(g.colors[i], 8),
                                          channel(g.colors[i], 0), std::clamp(g.alphas[i] * a, 0.0, 1.0));
    }
    cairo_matrix_t pm = toCairo(g.matrix);
    if (!g.radial) {
        // Only the gradient's own axis matters to a linear gradient. Across it, the small box
        // scale would carry device distances into the pattern's fixed-point range (a narrow
        // gradient over a tall shape then drew nothing): give that axis unit length.
        double across = std::hypot(pm.xy, pm.yy);
        if (across > 0 && std::isfinite(across)) {
            pm.xy /= across;
            pm.yy /= across;
        }
    }
    cairo_matrix_invert(&pm);
    cairo_pattern_set_matrix(pat, &pm);
    return pat;
}

void Renderer::drawBitmap(const BitmapData& data, const std::shared_ptr<BitmapData>& owner, const Matrix& m,
                          double a, bool smoothing) {
    if (!visibleOnClip(data.rect(), m, kEdge)) return;
    int hidden = clipOutHidden(grown(m.applyBounds(data.rect()), kEdge));
    if (hidden == 1) return;
    bool temporary = false;
    cairo_surface_t* s = surfaceFor(data, owner, temporary);
    if (!s) {
        if (hidden == 2) cairo_restore(cr_);
        return;
    }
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
    if (hidden == 2) cairo_restore(cr_);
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
            displayChanged();  // the target bitmap's pixels were drawn on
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
