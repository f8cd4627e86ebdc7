#pragma once
// A native view (web view, text input, media player) floating above the display list.
// The app places it over a rectangle in device pixels and shows or hides it; the host that
// owns the window attaches it to its overlay layer.
#include <functional>
#include <memory>

#include "platform/display/Geometry.h"

namespace platform {

class NativeView {
public:
    virtual ~NativeView() = default;
    // Device pixels of the host surface.
    void setViewport(const Rect& px) {
        viewport_ = px;
        changed();
    }
    const Rect& viewport() const { return viewport_; }
    void setVisible(bool v) {
        visible_ = v;
        changed();
    }
    bool visible() const { return visible_; }
    // The host's own widget for this view (a GtkWidget* on the desktop, nullptr headless).
    virtual void* nativeHandle() const { return nullptr; }

protected:
    virtual void changed() {
        if (auto* h = host()) h->update(*this);
    }

public:
    // The layer that holds native views; set by the host. Without one (headless), views
    // only record where they would be.
    class Layer {
    public:
        virtual ~Layer() = default;
        virtual void attach(NativeView& v) = 0;
        virtual void detach(NativeView& v) = 0;
        virtual void update(NativeView& v) = 0;
    };
    static Layer* host();
    static void setHost(Layer* layer);

private:
    Rect viewport_;
    bool visible_ = false;
};

}  // namespace platform
