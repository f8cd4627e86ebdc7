/*
 * Opens the gallery through a native extension and copies the picked video's data into static
 * fields before telling the caller. loadVideoFromGallery stores the callback; setUp makes the
 * manager and listens for its selection event, and that listener fills the fields and runs the
 * callback. One callback is kept at a time, so a new request replaces the earlier one.
 */
#include "app/VideoManaerAsist.h"

#include <memory>

#include "app/DevicePrefrence.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "platform/system/NativeExtensions.h"

using platform::NativeExtensions;
using platform::Value;

namespace {

struct State {
    std::function<void()> onDone;
    std::shared_ptr<platform::NativeExtension> manager;
    bool classesFound = false;
    platform::ListenerHandle selection;
};

State& state() {
    // Never deleted, so it stays valid while other static objects are destroyed at exit.
    static auto* s = new State();
    return *s;
}

}  // namespace

void VideoManaerAsist::setUp() {
    auto& s = state();
    if (s.manager) return;
    auto eventClass = NativeExtensions::find(eventClassName);
    s.classesFound = NativeExtensions::has(managerClassName) && eventClass != nullptr;
    if (!s.classesFound) {
        platform::trace("VideoManaerAsist : the gallery video extension is not in this build");
        return;
    }
    platform::String selectedType;
    platform::runGuarded("VideoManaerAsist.setUp", [&] {
        // Read before the manager is made: if this throws, the manager stays null and the next
        // setUp tries again.
        selectedType = eventClass->call(u"VIDEO_SELECTED").toString();
        s.manager = NativeExtensions::create(managerClassName);
    });
    if (!s.manager) return;
    s.selection = s.manager->addEventListener(selectedType, [](platform::Event&) {
        platform::trace("selected");
        auto& st = state();
        Value data;
        platform::runGuarded("VideoManaerAsist selection",
                             [&] { data = st.manager->call(u"selectedVideo"); });
        id = data.get(u"id").toNumber();
        url = data.get(u"url").toString();
        rawPath = data.get(u"rawPath").toString();
        resultCode = static_cast<int32_t>(data.get(u"resultCode").toNumber());
        title = data.get(u"title").toString();
        // Calls a copy, because the callback may start another pick, which replaces the stored
        // function while this one runs.
        if (auto done = st.onDone) done();
    });
}

bool VideoManaerAsist::isSupports() {
    setUp();
    if (!state().classesFound) {
        platform::trace("VideoManaerAsist : the gallery video extension is missing");
        return false;
    }
    if (!DevicePrefrence::isAndroid()) {
        platform::trace("VideoManaerAsist : this device is not supported");
        return false;
    }
    return true;
}

void VideoManaerAsist::loadVideoFromGallery(std::function<void()> OnDone) {
    state().onDone = std::move(OnDone);
    if (isSupports()) {
        setUp();
        auto manager = state().manager;
        // Support only means the classes were found on Android; making the manager may still have
        // failed.
        if (manager)
            platform::runGuarded("VideoManaerAsist.browse", [&] { manager->call(u"browseForVideo"); });
    } else {
        platform::trace("Video gallery not supports");
    }
}

void VideoManaerAsist::resetForTests() {
    auto& s = state();
    if (s.manager) s.manager->removeEventListener(s.selection);
    s = State{};
    id = 0;
    url.clear();
    rawPath.clear();
    resultCode = 0;
    title.clear();
}
