#include "app/brimlow/ui/elements/PreLoader.h"

#include "app/Obj.h"
#include "platform/core/Trace.h"
#include "platform/system/ClassRegistry.h"

namespace brimlow::ui::elements {

using platform::Event;

PreLoader::PreLoader() {
    mouseEnabled = false;
    mouseChildren = false;
    // Stage notices reach every object of an added or removed branch: only our own count.
    addEventListener(Event::ADDED_TO_STAGE, [this](Event& e) {
        if (e.target() != this) return;
        platform::trace("Play the preloader");
        // Also while hidden: changes inside a hidden subtree never ask for a redraw.
        Obj::playAll(this);
    });
    addEventListener(Event::REMOVED_FROM_STAGE, [this](Event& e) {
        if (e.target() == this) Obj::stopAll(this);
    });
}

void PreLoader::setVisible(bool v) {
    if (v)
        Obj::playAll(this);
    else
        Obj::stopAll(this);
    Clip::setVisible(v);
}

void PreLoader::registerClass() {
    auto& registry = platform::ClassRegistry::instance();
    if (!registry.has(u"brimlow.ui.elements.PreLoader")) registry.add<PreLoader>(u"brimlow.ui.elements.PreLoader");
}

}  // namespace brimlow::ui::elements
