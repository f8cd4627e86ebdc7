// Kept layers as the walk uses them: painting a subtree from its pixels, keeping them, mending
// them where the subtree changed, and taking over the pixels of an equal subtree let go.
#include <type_traits>

#include "platform/display/Container.h"
#include "platform/display/TextField.h"
#include "platform/render/Basics.h"
#include "platform/render/DrawingCache.h"
#include "platform/render/LayerCache.h"
#include "platform/render/Renderer.h"
#include "platform/text/Fonts.h"

namespace platform {

using namespace render;

namespace {

constexpr int kLayerOps = 3;  // fewer fills than this draw faster than a copy

// What a text field draws: its box and looks, its text in its formats and the fonts they
// resolve to (a font registered since may change them), where it is scrolled.
void textPrint(const TextField& t, Print& f) {
    f.add(uint64_t(4));
    f.add(t.boxWidth());
    f.add(t.boxHeight());
    f.add(uint64_t(t.background.get()) << 32 | t.backgroundColor.get());
    f.add(uint64_t(t.border.get()) << 32 | t.borderColor.get());
    f.add(uint64_t(t.multiline()) | uint64_t(t.wordWrap()) << 1 | uint64_t(t.embedFonts()) << 2 |
          uint64_t(t.displayAsPassword()) << 3 | uint64_t(t.autoSize()) << 4);
    f.add(uint64_t(t.scrollV()));
    f.add(t.scrollH());
    auto text = [&](const String& s) {
        f.add(uint64_t(s.size()));
        for (auto c : s) f.add(uint64_t(c));
    };
    auto put = [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, String>)
            text(v);
        else if constexpr (std::is_floating_point_v<T>)
            f.add(double(v));
        else
            f.add(uint64_t(v));
    };
    auto opts = [&](const auto&... v) { ((f.add(uint64_t(v.has_value())), v ? put(*v) : void()), ...); };
    for (const TextRun& r : t.getTextRuns()) {
        text(r.text);
        const TextFormat& x = r.format;
        opts(x.font, x.size, x.color, x.bold, x.italic, x.underline, x.url, x.target, x.align, x.leftMargin,
             x.rightMargin, x.indent, x.leading);
        const text::FontChoice& font = text::Fonts::instance().resolve(
            x.font.value_or(u""), x.bold.value_or(false), x.italic.value_or(false), t.embedFonts());
        for (const text::Font* p : {font.primary, font.fallback, font.metrics}) f.add(uint64_t(uintptr_t(p)));
    }
}

}  // namespace

bool Renderer::printTree(const DisplayObject& o, const Matrix& m, bool root, std::vector<PrintNode>& out) {
    if (!o.filters().empty() || o.mask() || out.size() >= LayerCache::kMaxNodes || depth_ + 1 >= kMaxDepth)
        return false;
    const size_t at = out.size();
    out.emplace_back();
    Print f;
    if (!root) {
        f.add(o.matrix());
        f.add(o.alpha());
        f.add(uint64_t(o.visible() && !o.isMask()));
    }
    out[at].device = subtreeBox(o, m);
    auto graphics = [&](const Graphics& g) {
        f.add(uint64_t(g.paths().size()));
        if (!g.empty()) f.add(drawings_->entryFor(g).drawing.fingerprint);
    };
    auto* c = dynamic_cast<const Container*>(&o);
    if (!root && (!o.visible() || o.isMask())) {
        // draws nothing
    } else if (auto* t = dynamic_cast<const TextField*>(&o)) {
        textPrint(*t, f);
    } else if (o.drawsItself()) {
        return false;
    } else if (c) {
        f.add(uint64_t(1));
        graphics(c->graphics());
    } else if (auto* sh = dynamic_cast<const Shape*>(&o)) {
        f.add(uint64_t(2));
        graphics(sh->graphics());
    } else if (auto* b = dynamic_cast<const Bitmap*>(&o)) {
        f.add(uint64_t(3));
        f.add(uint64_t(b->smoothing));
        if (const BitmapData* d = b->bitmapData.get().get()) {
            f.add(uint64_t(d->width()) << 32 | uint64_t(d->height()) << 1 | d->transparent());
            f.pixels(d->data(), size_t(d->width()) * size_t(d->height()));
        }
    } else {
        return false;
    }
    out[at].own = f.h;
    if (c && !o.drawsItself() && (root || (o.visible() && !o.isMask()))) {
        uint32_t kids = 0;
        ++depth_;
        for (const auto& ch : c->children()) {
            const size_t k = out.size();
            if (!ch || !printTree(*ch, ch->matrix().then(m), false, out)) {
                --depth_;
                return false;
            }
            f.add(out[k].print);
            ++kids;
        }
        --depth_;
        out[at].kids = kids;
    }
    out[at].print = f.h;
    out[at].size = uint32_t(out.size() - at);
    return true;
}

void Renderer::recordLayer(const DisplayObject& o, Layer& l) {
    prints_.clear();
    if (!printTree(o, l.keptM, true, prints_)) prints_.clear();
    layers_->record(o, l, prints_);
}

bool Renderer::drawFromLayer(const DisplayObject& o, const Matrix& m, double a) {
    if (o.drawsItself() || !dynamic_cast<const Container*>(&o)) return false;
    const DisplayObject::SubtreeBounds& sb = o.subtreeBounds();
    if (sb.filtered || !sb.any || drawOps(o, kLayerOps, true) < kLayerOps) return false;
    const bool grouped = a < 1 && drawOps(o, 2) > 1;
    // At rest a frame draws every subtree as it is; what was kept for it stays for the next move.
    Layer* l = layers_->use(o, m, a, renders_, grouped, exact_);
    if (!l) return false;
    const Rect device = subtreeBox(o, m);
    const Rect need = device.intersection(state_.clip);
    if (need.isEmpty()) return false;
    if (l->stale && !mendLayer(o, *l)) {
        layers_->release(*l);
        if (!grouped) return false;
    }
    int x = 0, y = 0;
    if (!layers_->place(*l, m, need, x, y)) {
        // The pixels of an equal subtree let go (the home screen made anew), mended where it
        // differs; or new ones, with what may slide into view while it moves.
        Rect damage;
        prints_.clear();
        if (!l->surface && layers_->anyRetired() && printTree(o, m, true, prints_) &&
            layers_->adopt(*l, prints_, m, damage) && layers_->place(*l, m, need, x, y) &&
            redrawLayer(o, *l, damage)) {
            recordLayer(o, *l);
        } else if (keepLayer(o, *l, m, device.intersection(grown(state_.clip, LayerCache::kMargin)))) {
            x = l->x;
            y = l->y;
        } else {
            return false;
        }
    }
    approximate_ = true;
    l->painted = true;
    const int hidden = clipOutHidden(need);
    if (hidden == 1) return true;
    cairo_t* cr = state_.cr;
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, l->surface, x, y);
    if (a < 1)
        cairo_paint_with_alpha(cr, a);
    else
        cairo_paint(cr);
    if (hidden == 2) cairo_restore(cr);
    return true;
}

bool Renderer::mendLayer(const DisplayObject& o, Layer& l) {
    l.stale = false;
    Rect changed;
    if (!layers_->damage(o, l, changed)) return false;
    const Rect box{double(l.x), double(l.y), double(l.w), double(l.h)};
    const Rect px = outerPixels(changed).intersection(box);
    // Mending most of it costs what drawing it anew does.
    if (px.width * px.height * 2 > box.width * box.height) return false;
    if (!redrawLayer(o, l, px)) return false;
    recordLayer(o, l);
    return true;
}

bool Renderer::redrawLayer(const DisplayObject& o, Layer& l, const Rect& px) {
    if (px.isEmpty()) return true;
    cairo_surface_set_device_offset(l.surface, -l.x, -l.y);
    cairo_t* rc = cairo_create(l.surface);
    cairo_set_line_cap(rc, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(rc, CAIRO_LINE_JOIN_ROUND);
    cairo_rectangle(rc, px.x, px.y, px.width, px.height);
    cairo_clip(rc);
    cairo_set_operator(rc, CAIRO_OPERATOR_CLEAR);
    cairo_paint(rc);
    cairo_set_operator(rc, CAIRO_OPERATOR_OVER);
    // Drawn where it was kept, as keepLayer() draws it: inside a pixel clip the same pixels.
    DrawState inner = state_.nested();
    inner.cr = rc;
    inner.clip = px;
    inner.pixelClip = true;
    inner.hide = {};
    inner.keeping = true;
    std::swap(state_, inner);
    ++depth_;
    drawBody(o, l.keptM, 1);
    --depth_;
    std::swap(state_, inner);
    const bool ok = cairo_status(rc) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(rc);
    cairo_surface_flush(l.surface);
    cairo_surface_set_device_offset(l.surface, 0, 0);
    return ok;
}

bool Renderer::keepLayer(const DisplayObject& o, Layer& l, const Matrix& m, const Rect& need) {
    cairo_surface_t* s = nullptr;
    cairo_t* rc = layers_->open(l, need, s);
    if (!rc) return false;
    // The subtree alone: nothing outside it hides any of it. Its drawings' own kept pixels
    // are placed in device pixels, which the layer shares with the target.
    DrawState inner = state_.nested();
    inner.cr = rc;
    inner.clip = {double(l.x), double(l.y), double(l.w), double(l.h)};
    inner.pixelClip = true;
    inner.hide = {};
    inner.keeping = true;
    std::swap(state_, inner);
    ++depth_;
    drawBody(o, m, 1);
    --depth_;
    std::swap(state_, inner);
    if (!layers_->close(l, rc, s, m)) return false;
    recordLayer(o, l);
    return true;
}

}  // namespace platform
