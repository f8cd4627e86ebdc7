/*
 * Writes the stage's layout as text: the surface size first, then lines of kind, name and box in
 * whole device pixels. dumpLayout starts a depth-first walk at each child of the stage, and the
 * walk carries the accumulated alpha down; web views follow from a list of their own.
 */
#include "main/LayoutDump.h"

#include <cmath>

#include "app/Obj.h"
#include "platform/core/String.h"
#include "platform/display/Container.h"
#include "platform/display/TextField.h"
#include "platform/media/WebView.h"

namespace velandra {

namespace {

using platform::Rect;

// An empty name becomes "-" so that the numbers keep their column.
void line(std::ostream& out, const char* kind, const std::string& name, const Rect& r) {
    out << kind << ' ' << (name.empty() ? "-" : name) << ' ' << std::lround(r.x) << ' ' << std::lround(r.y)
        << ' ' << std::lround(r.width) << ' ' << std::lround(r.height) << '\n';
}

bool isControl(const platform::DisplayObject& o) {
    if (auto* box = dynamic_cast<const platform::Container*>(&o)) return box->buttonMode && box->mouseEnabled;
    if (auto* field = dynamic_cast<const platform::TextField*>(&o))
        return field->type == platform::TextFieldType::Input;
    return false;
}

void walk(const platform::Stage& stage, const platform::DisplayObject& o, double alpha, const Rect& surface,
          std::ostream& out) {
    if (!o.visible() || o.isMask()) return;
    // Alpha multiplies down the tree: a 0.05 child in a 0.1 parent comes to 0.005, so it is
    // dropped with its whole subtree.
    alpha *= o.alpha();
    if (alpha < 0.01) return;
    const bool control = isControl(o);
    const bool part =
        o.name() == u"b_mc" || o.name() == u"paeen_css" || o.name() == u"panel_mc" || o.name() == u"banner_mc";
    if (control || part) {
        const Rect r = stage.stageToSurface().applyBounds(o.getBounds(&stage)).intersection(surface);
        // A control under something of the app that takes the pointer (the open side menu) is
        // out of reach, not shown.
        if (!r.isEmpty())
            line(out,
                 part                          ? "part"
                 : Obj::isAccesibleByMouse(&o) ? "control"
                                               : "hidden",
                 platform::toUtf8(o.name()), r);
        // This return also applies when the clipped box was empty and nothing was written. A part
        // that is no control goes on to its children.
        if (control) return;  // a button's inner parts are the button
    }
    auto* box = dynamic_cast<const platform::Container*>(&o);
    // With mouseChildren off the descent stops, so named parts further down are not listed either.
    if (!box || !box->mouseChildren) return;
    for (const auto& child : box->children()) walk(stage, *child, alpha, surface, out);
}

}  // namespace

void dumpLayout(const platform::Stage& stage, std::ostream& out) {
    const Rect surface{0, 0, double(stage.surfaceWidth()), double(stage.surfaceHeight())};
    out << "surface " << stage.surfaceWidth() << ' ' << stage.surfaceHeight() << '\n';
    for (const auto& child : stage.children()) walk(stage, *child, 1, surface, out);
    // The viewport is already in device pixels, so it is clipped without stageToSurface.
    for (const auto& view : platform::ScriptedWebView::made())
        if (view->shown() && !view->disposed())
            line(out, "view", "web", view->viewport().intersection(surface));
}

}  // namespace velandra
