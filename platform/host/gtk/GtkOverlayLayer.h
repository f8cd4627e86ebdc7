#pragma once
// The desktop's layer of native views: each view's widget sits in the window's GtkOverlay above
// the drawn stage, at its viewport (device pixels of the drawing area), shown while visible.
// The overlay gives each view exactly its viewport, cut at the window's edges, and draws
// nothing of it outside: a view's own wishes (an engine asks for the size it last had, or its
// page's) never make it larger.
#include <gtk/gtk.h>

#include "platform/system/NativeView.h"

namespace platform::host {

class OverlayLayer : public NativeView::Layer {
  public:
    explicit OverlayLayer(GtkOverlay* overlay);
    ~OverlayLayer() override;
    OverlayLayer(const OverlayLayer&) = delete;
    OverlayLayer& operator=(const OverlayLayer&) = delete;

    void attach(NativeView& v) override;
    void detach(NativeView& v) override;
    void update(NativeView& v) override;

    // The rectangle a view's widget is given, in pixels of the overlay, or false when the
    // widget is not one of ours.
    static bool placeOf(GtkWidget* widget, GdkRectangle& out);

  private:
    GtkOverlay* overlay_;  // cleared if the overlay goes first
    gulong positionHandler_ = 0;
};

}  // namespace platform::host
