/*
 * Keeps native widgets at their views' viewports inside a GtkOverlay. update rounds the viewport
 * to whole pixels, stores the rectangle on the widget itself and queues an allocation, during
 * which childPosition reads it back and cuts it to the overlay's current size. Once the overlay is
 * gone its pointer is null, and attaching, detaching and updating do nothing.
 */
#include "platform/host/gtk/GtkOverlayLayer.h"

#include <algorithm>
#include <cmath>

namespace platform::host {

namespace {

constexpr const char* kPlace = "velandra-viewport";

// Zero, negative and NaN give 0; the cap keeps a position plus a size within int.
int pixels(double d) {
    return d > 0 ? static_cast<int>(std::lround(std::min(d, double(G_MAXINT16)))) : 0;
}

// The overlay asks where each of its views goes at every allocation; ours answer with their
// viewport, cut at the overlay's edges.
gboolean childPosition(GtkOverlay* overlay, GtkWidget* widget, GdkRectangle* allocation, gpointer) {
    GdkRectangle place;
    // FALSE leaves a widget without a stored rectangle to GTK's own placement.
    if (!OverlayLayer::placeOf(widget, place)) return FALSE;
    const int width = gtk_widget_get_width(GTK_WIDGET(overlay)), height = gtk_widget_get_height(GTK_WIDGET(overlay));
    const int left = std::clamp(place.x, 0, width), top = std::clamp(place.y, 0, height);
    allocation->x = left;
    allocation->y = top;
    // In an overlay 800 wide, x 700 with width 200 is cut to 100.
    allocation->width = std::clamp(place.x + place.width, left, width) - left;
    allocation->height = std::clamp(place.y + place.height, top, height) - top;
    return TRUE;
}

}  // namespace

OverlayLayer::OverlayLayer(GtkOverlay* overlay) : overlay_(overlay) {
    g_object_add_weak_pointer(G_OBJECT(overlay_), reinterpret_cast<gpointer*>(&overlay_));
    positionHandler_ = g_signal_connect(overlay_, "get-child-position", G_CALLBACK(childPosition), nullptr);
}

OverlayLayer::~OverlayLayer() {
    if (!overlay_) return;
    g_signal_handler_disconnect(overlay_, positionHandler_);
    // GObject holds the address of this member and would write null into freed memory later if it
    // were not withdrawn.
    g_object_remove_weak_pointer(G_OBJECT(overlay_), reinterpret_cast<gpointer*>(&overlay_));
}

bool OverlayLayer::placeOf(GtkWidget* widget, GdkRectangle& out) {
    auto* place = static_cast<GdkRectangle*>(g_object_get_data(G_OBJECT(widget), kPlace));
    if (!place) return false;
    out = *place;
    return true;
}

void OverlayLayer::attach(NativeView& v) {
    auto* w = static_cast<GtkWidget*>(v.nativeHandle());
    if (!overlay_ || !w || gtk_widget_get_parent(w)) return;
    // Placed and sized before it is ever shown: never a frame at the engine's own size.
    gtk_widget_set_visible(w, FALSE);
    gtk_widget_set_overflow(w, GTK_OVERFLOW_HIDDEN);
    gtk_overlay_add_overlay(overlay_, w);
    gtk_overlay_set_clip_overlay(overlay_, w, TRUE);
    // The widget has a parent by now, so update places it instead of calling attach again.
    update(v);
}

void OverlayLayer::detach(NativeView& v) {
    auto* w = static_cast<GtkWidget*>(v.nativeHandle());
    if (overlay_ && w && gtk_widget_get_parent(w) == GTK_WIDGET(overlay_)) gtk_overlay_remove_overlay(overlay_, w);
}

void OverlayLayer::update(NativeView& v) {
    auto* w = static_cast<GtkWidget*>(v.nativeHandle());
    if (!overlay_ || !w) return;
    if (!gtk_widget_get_parent(w)) {
        attach(v);
        return;
    }
    // What lies beyond the left or top edge is cut off.
    const Rect& r = v.viewport();
    // With x at -30 and the right edge at 70, left is 0 and the width 70.
    const double left = r.x > 0 ? r.x : 0, top = r.y > 0 ? r.y : 0;
    const double width = r.right() - left, height = r.bottom() - top;
    const GdkRectangle wanted{pixels(left), pixels(top), pixels(width), pixels(height)};
    auto* place = static_cast<GdkRectangle*>(g_object_get_data(G_OBJECT(w), kPlace));
    if (!place) {
        // pixels never gives -1, so the first comparison below differs and queues an allocation.
        // The widget owns the rectangle.
        place = g_new0(GdkRectangle, 1);
        *place = {-1, -1, -1, -1};
        g_object_set_data_full(G_OBJECT(w), kPlace, place, g_free);
    }
    if (place->x != wanted.x || place->y != wanted.y || place->width != wanted.width ||
        place->height != wanted.height) {
        *place = wanted;
        gtk_widget_queue_allocate(GTK_WIDGET(overlay_));
    }
    // An empty rectangle hides the widget even when the view is visible.
    gtk_widget_set_visible(w, v.visible() && wanted.width > 0 && wanted.height > 0);
}

}  // namespace platform::host
