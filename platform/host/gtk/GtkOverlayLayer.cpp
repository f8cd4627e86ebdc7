/*
 * Places native widgets over the stage by turning each view's viewport into margins and a size
 * request inside a GtkOverlay. attach and update lead into each other: update attaches a widget
 * that has no parent, and attach ends by updating its position.
 */
#include "platform/host/gtk/GtkOverlayLayer.h"

#include <algorithm>
#include <cmath>

namespace platform::host {

void OverlayLayer::attach(NativeView& v) {
    auto* w = static_cast<GtkWidget*>(v.nativeHandle());
    if (!w || gtk_widget_get_parent(w)) return;
    // Start alignment makes the margins count from the top left corner, as the viewport does.
    gtk_widget_set_halign(w, GTK_ALIGN_START);
    gtk_widget_set_valign(w, GTK_ALIGN_START);
    gtk_overlay_add_overlay(overlay_, w);
    update(v);
}

void OverlayLayer::detach(NativeView& v) {
    auto* w = static_cast<GtkWidget*>(v.nativeHandle());
    // Leaves a widget alone if it has no parent or sits in another container.
    if (w && gtk_widget_get_parent(w) == GTK_WIDGET(overlay_)) gtk_overlay_remove_overlay(overlay_, w);
}

void OverlayLayer::update(NativeView& v) {
    auto* w = static_cast<GtkWidget*>(v.nativeHandle());
    if (!w) return;
    if (!gtk_widget_get_parent(w)) {
        attach(v);
        return;
    }
    // A margin cannot be negative: what lies beyond the left or top edge is cut off.
    const Rect& r = v.viewport();
    const double left = r.x > 0 ? r.x : 0, top = r.y > 0 ? r.y : 0;
    // Measured from the clamped edge: x = -30 with a width of 100 gives left 0 and width 70.
    const double width = r.right() - left, height = r.bottom() - top;
    // Rounds to whole pixels, turns negatives into 0 and caps at 32767.
    auto px = [](double d) { return d > 0 ? static_cast<int>(std::lround(std::min(d, double(G_MAXINT16)))) : 0; };
    gtk_widget_set_margin_start(w, px(left));
    gtk_widget_set_margin_top(w, px(top));
    gtk_widget_set_size_request(w, std::max(1, px(width)), std::max(1, px(height)));
    // Size requests are at least 1, so a view with less than half a pixel showing, or wholly past
    // the left or top edge, must be hidden instead.
    gtk_widget_set_visible(w, v.visible() && width >= 0.5 && height >= 0.5);
}

}  // namespace platform::host
