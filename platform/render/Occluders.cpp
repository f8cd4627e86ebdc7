/*
 * Finds opaque boxes in device pixels and uses them to spare the drawing of what lies under them.
 * gatherOccluders() collects boxes from the upper levels of a subtree, and clipOutHidden() tests a
 * drawing against them. findCover() looks for the topmost object it can prove to fill the target,
 * and firstCover() gives the opaque box of what is drawn first. Objects that are masked, filtered,
 * partly transparent or draw themselves are not counted on, so a missed box costs time and not
 * correctness.
 */
#include "platform/render/Occluders.h"

#include "platform/display/Container.h"
#include "platform/display/Stage.h"
#include "platform/render/Basics.h"
#include "platform/render/DrawingCache.h"

namespace platform::render {

void Occluders::add(const Rect& r) {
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
    // Keeps the boxes sorted by area, largest first, so the last is the one to replace when full.
    // Adding 7000 to 9000 and 5000 gives 9000, 7000, 5000.
    for (; at > 0 && area(box[at]) > area(box[at - 1]); --at) std::swap(box[at], box[at - 1]);
}

// Returns 0 when the drawing goes ahead unchanged, 1 when nothing of it shows, and 2 when the clip
// was narrowed. After 2 the cairo_save() below is still open, and the caller has to restore it.
int clipOutHidden(cairo_t* cr, const Occluders& hide, const Rect& clip, const Rect& device) {
    if (hide.n == 0) return 0;
    Rect d = device.intersection(clip);
    if (d.isEmpty()) return 0;
    const Rect px = outerPixels(d);
    double covered = 0;
    for (int i = 0; i < hide.n; ++i) {
        if (contains(hide.box[i], px)) return 1;
        // Overlapping boxes are counted twice here; this is an estimate, and the region below does
        // the exact work.
        covered += hide.box[i].intersection(px).width * hide.box[i].intersection(px).height;
    }
    // Clipping costs a little: only worth it when much of a large drawing is hidden.
    double area = px.width * px.height;
    // A 200 by 100 drawing has 20000 pixels, so at least 5000 must be covered.
    if (area < 16384 || covered < area / 4) return 0;
    cairo_rectangle_int_t whole{int(px.x), int(px.y), int(px.width), int(px.height)};
    cairo_region_t* shows = cairo_region_create_rectangle(&whole);
    for (int i = 0; i < hide.n; ++i) {
        const Rect& h = hide.box[i];
        cairo_rectangle_int_t r{int(h.x), int(h.y), int(h.width), int(h.height)};
        cairo_region_subtract_rectangle(shows, &r);
    }
    int n = cairo_region_num_rectangles(shows);
    // Several boxes together can hide what no single one contains.
    if (n == 0) {
        cairo_region_destroy(shows);
        return 1;
    }
    cairo_save(cr);
    // The region is in device pixels, so the current matrix must not apply to it. The old path is
    // cleared as well, or it would join the clip.
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(shows, i, &r);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    cairo_region_destroy(shows);
    cairo_clip(cr);
    return 2;
}

namespace {

void graphicsOccluder(DrawingCache& drawings, const Graphics& g, const Matrix& m, Occluders& out) {
    if (g.empty()) return;
    const DrawingEntry& e = drawings.entryFor(g);
    const Drawing& d = e.drawing;
    if (!d.known || !d.inked) return;
    // Over an opaque pixel, whatever the later paths of the drawing add, nothing under it shows.
    if (!d.solid.isEmpty() && axisAligned(m)) out.add(innerPixels(m.applyBounds(d.solid)));
    const KeptPixels& k = e.kept;
    if (k.surface && !k.opaque.isEmpty()) {
        // Opaque pixels kept from an earlier drawing count too, if they only moved by a step
        // wholeStep() accepts. Their box is relative to the kept surface, hence k.x and k.y; kept
        // at tx 10 and now at 25, it moves by 15.
        double dx = m.tx - k.m.tx, dy = m.ty - k.m.ty;
        if (sameLinear(m, k.m) && wholeStep(dx, dy))
            out.add({k.opaque.x + k.x + dx, k.opaque.y + k.y + dy, k.opaque.width, k.opaque.height});
    }
}

bool coversTarget(DrawingCache& drawings, const Graphics& g, const Matrix& m, int w, int h) {
    if (g.empty() || !axisAligned(m)) return false;
    const Drawing& d = drawings.entryFor(g).drawing;
    if (d.solid.isEmpty()) return false;
    Rect r = m.applyBounds(d.solid);
    // Whole pixels only: a pixel the edge cuts still shows what lies under it.
    return std::ceil(r.x) <= 0 && std::ceil(r.y) <= 0 && std::floor(r.right()) >= w &&
           std::floor(r.bottom()) >= h;
}

struct CoverSearch {
    DrawingCache& drawings;
    int w, h;
    std::vector<const DisplayObject*>& cover;
    std::vector<const DisplayObject*> path;
    int budget = 512;

    void in(const Container& c, const Matrix& m) {
        path.push_back(&c);
        // Walks in drawing order, so a later find replaces an earlier one that it paints over.
        if (coversTarget(drawings, c.graphics(), m, w, h)) cover = path;
        for (const auto& ch : c.children()) {
            // The budget is shared by the whole walk and the path length bounds the depth.
            // Stopping early keeps the last find, which still covers the target.
            if (--budget < 0 || path.size() > 8) break;
            // Only what is drawn as it stands, opaque and unclipped, can hide what lies under it.
            if (!ch || !ch->visible() || ch->isMask() || !(ch->alpha() >= 1) || ch->mask() ||
                !ch->filters().empty() || ch->drawsItself())
                continue;
            Matrix cm = ch->matrix().then(m);
            if (!usable(cm)) continue;
            if (auto* s = dynamic_cast<const Shape*>(ch.get())) {
                if (coversTarget(drawings, s->graphics(), cm, w, h)) {
                    // `path` holds the containers from the stage down; the shape is added to the
                    // copy alone.
                    cover = path;
                    cover.push_back(s);
                }
            } else if (auto* sub = dynamic_cast<const Container*>(ch.get())) {
                in(*sub, cm);
            }
        }
        path.pop_back();
    }
};

}  // namespace

void gatherOccluders(DrawingCache& drawings, const DisplayObject& o, const Matrix& parentM, int depth,
                     Occluders& out) {
    if (!o.visible() || o.isMask() || !(o.alpha() >= 1) || o.mask() || !o.filters().empty() ||
        o.drawsItself())
        return;
    Matrix m = o.matrix().then(parentM);
    if (!usable(m)) return;
    if (auto* s = dynamic_cast<const Shape*>(&o)) {
        graphicsOccluder(drawings, s->graphics(), m, out);
    } else if (auto* c = dynamic_cast<const Container*>(&o)) {
        graphicsOccluder(drawings, c->graphics(), m, out);
        // Started at depth 0, this reaches grandchildren; a container there adds its own graphics
        // but not its children.
        if (depth < 2)
            for (const auto& ch : c->children())
                if (ch) gatherOccluders(drawings, *ch, m, depth + 1, out);
    }
}

void findCover(DrawingCache& drawings, const Stage& stage, const Matrix& base, int w, int h,
               std::vector<const DisplayObject*>& cover) {
    // An empty result means no cover was found.
    cover.clear();
    if (!usable(base)) return;
    CoverSearch{drawings, w, h, cover, {}}.in(stage, base);
}

Rect firstCover(const Stage& stage, const Matrix& base) {
    auto coverOf = [](const Graphics& g, const Matrix& m) -> Rect {
        // Needs at least one path, so the callers test for empty graphics first.
        const GraphicsPath& p = g.paths().front();
        Rect r;
        if (p.fill.kind != FillStyle::Kind::Solid || !(p.fill.alpha >= 1) || !axisAligned(m) ||
            !axisRect(p.segments, r))
            return {};
        return innerPixels(m.applyBounds(r));
    };
    // A container's own graphics lie under its children, so when there are some they alone decide.
    if (!stage.graphics().empty()) return coverOf(stage.graphics(), base);
    const Container* c = &stage;
    Matrix m = base;
    for (int depth = 0; depth < 64; ++depth) {
        const DisplayObject* first = nullptr;
        for (const auto& ch : c->children()) {
            // Objects below kMinAlpha are passed over. One at or above it but below 1 counts as
            // first and ends the search with an empty box.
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
        // Without graphics of its own, the container hands the question to its first child on the
        // next turn; siblings are not tried.
        if (!c->graphics().empty()) return coverOf(c->graphics(), m);
    }
    return {};
}

}  // namespace platform::render
