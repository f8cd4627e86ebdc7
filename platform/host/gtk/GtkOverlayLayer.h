#pragma once
// The desktop's layer of native views: each view's widget sits in the window's GtkOverlay above
// the drawn stage, at its viewport (device pixels of the drawing area), shown while visible.
#include <gtk/gtk.h>

#include "platform/system/NativeView.h"

namespace platform::host {

class OverlayLayer : public NativeView::Layer {
  public:
    explicit OverlayLayer(GtkOverlay* overlay) : overlay_(overlay) {}
    void attach(NativeView& v) override;
    void detach(NativeView& v) override;
    void update(NativeView& v) override;

  private:
    GtkOverlay* overlay_;
};

}  // namespace platform::host
