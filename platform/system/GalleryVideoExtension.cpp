/*
 * Turns a pick from the gallery into stored state plus an event, and offers both through named
 * calls. A pick enters through select, which stores it before dispatching, so a listener that asks
 * for selectedVideo already gets the new one. Managers come out of the NativeExtensions factory.
 */
#include "platform/system/GalleryVideoExtension.h"

namespace platform {

Value GalleryVideo::toValue() const {
    return Value(ValueObject{
        {u"id", Value(id)},
        {u"url", Value(url)},
        {u"rawPath", Value(rawPath)},
        {u"resultCode", Value(static_cast<double>(resultCode))},
        {u"title", Value(title)},
    });
}

GalleryVideoExtension::GalleryVideoExtension() {
    define(u"browseForVideo", [this](const ValueArray&) {
        browseForVideo();
        return Value();
    });
    define(u"selectedVideo", [this](const ValueArray&) { return selected_.toValue(); });
}

std::shared_ptr<GalleryVideoExtension> GalleryVideoExtension::create(StringView className) {
    // The cast gives nullptr both when no instance was made and when the instance is of another
    // kind.
    return std::dynamic_pointer_cast<GalleryVideoExtension>(NativeExtensions::create(className));
}

void GalleryVideoExtension::select(GalleryVideo video) {
    selected_ = std::move(video);
    dispatchEvent(GalleryVideoEvent(VIDEO_SELECTED, selected_));
}

ScriptedGalleryVideo::Installed ScriptedGalleryVideo::install(const String& managerClass,
                                                              const String& eventClass) {
    Installed installed{std::make_shared<std::vector<std::shared_ptr<ScriptedGalleryVideo>>>()};
    auto managers = installed.managers;
    // The factory lambda shares the list with the returned Installed, so a test can reach managers
    // that the app created by itself.
    NativeExtensions::add(managerClass, std::make_shared<NativeExtension>(), [managers] {
        auto manager = std::make_shared<ScriptedGalleryVideo>();
        managers->push_back(manager);
        return manager;
    });
    auto events = std::make_shared<NativeExtension>();
    events->defineValue(u"VIDEO_SELECTED", Value(String(VIDEO_SELECTED)));
    NativeExtensions::add(eventClass, events);
    return installed;
}

}  // namespace platform
