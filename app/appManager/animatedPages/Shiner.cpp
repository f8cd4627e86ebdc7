#include "app/appManager/animatedPages/Shiner.h"

#include <algorithm>

#include "app/appManager/animatedPages/ShineElement.h"
#include "platform/core/Trace.h"

namespace appManager::animatedPages {

Shiner::Shiner() {
    mouseEnabled = false;
    mouseChildren = false;
    addEventListener(platform::Event::ENTER_FRAME, [this](platform::Event&) {
        // A ripple that ends takes itself out of the list; step over a copy.
        auto running = ripples_;
        for (auto& r : running) r.element->update();
    });
}

Shiner::~Shiner() {
    for (auto& r : ripples_) r.element->removeEventListener(r.removed);
}

void Shiner::add(platform::DisplayObject* target) {
    if (!target || !dynamic_cast<platform::Clip*>(target)) return;
    auto element = std::make_shared<ShineElement>();
    ShineElement* raw = element.get();
    auto handle = element->addEventListener(ShineElement::ENDED, [this, raw](platform::Event& e) {
        // "removed" is also the display list's notice of a child leaving; only the ripple's own counts.
        if (e.target() == raw) end(raw);
    });
    addChild(element);
    ripples_.push_back({element, handle});
    element->setUp(target);
}

void Shiner::end(ShineElement* element) {
    auto it = std::find_if(ripples_.begin(), ripples_.end(),
                           [&](const Running& r) { return r.element.get() == element; });
    if (it == ripples_.end()) return;
    platform::trace("***Remove shine");
    auto keep = it->element;
    keep->removeEventListener(it->removed);
    ripples_.erase(it);
    if (keep->parent()) keep->parent()->removeChild(keep.get());
}

}  // namespace appManager::animatedPages
