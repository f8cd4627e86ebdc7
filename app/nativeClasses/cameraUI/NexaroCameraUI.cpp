/*
 * Records a short video through a native extension and leaves its bytes in fileByte. captureVideo
 * stores the callback, checks support and permission, and then either starts capture() directly or
 * asks for permission, in which case the authorisation notice starts it. The completion and cancel
 * listeners live for a single recording, while the authorisation listener is registered once and
 * kept. A non-null service in State means that all seven classes were found, and the other
 * functions rely on that.
 */
#include "app/nativeClasses/cameraUI/NexaroCameraUI.h"

#include "app/DevicePrefrence.h"
#include "app/FileManager.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "platform/system/NativeExtensions.h"

namespace nativeClasses::cameraUI {

using platform::NativeExtension;
using platform::NativeExtensions;
using platform::String;
using platform::Value;
using platform::ValueArray;
using platform::ValueObject;

namespace {

struct State {
    std::shared_ptr<NativeExtension> service, options, mediaType, qualityType, status, authEvent, cameraEvent;
    std::function<void()> onDone;
    platform::ListenerHandle authChanged, completed, cancelled;
};

State& state() {
    static auto* s = new State();
    return *s;
}

bool lookUp() {
    State& s = state();
    if (s.service && s.options && s.mediaType && s.qualityType && s.status && s.authEvent && s.cameraEvent)
        return true;
    // One missing class makes the whole set be looked up again, so an extension that becomes
    // available later is still found.
    s.service = NativeExtensions::find(NexaroCameraUI::serviceClass);
    s.options = NativeExtensions::find(NexaroCameraUI::optionsClass);
    s.mediaType = NativeExtensions::find(NexaroCameraUI::mediaTypeClass);
    s.qualityType = NativeExtensions::find(NexaroCameraUI::qualityTypeClass);
    s.status = NativeExtensions::find(NexaroCameraUI::statusClass);
    s.authEvent = NativeExtensions::find(NexaroCameraUI::authEventClass);
    s.cameraEvent = NativeExtensions::find(NexaroCameraUI::cameraEventClass);
    const bool all =
        s.service && s.options && s.mediaType && s.qualityType && s.status && s.authEvent && s.cameraEvent;
    // Dropping the service keeps the rule that a non-null service means a complete set; capture
    // and stopListening test nothing else.
    if (!all) s.service.reset();
    return all;
}

String constant(const std::shared_ptr<NativeExtension>& cls, const char16_t* name) {
    return cls->call(name).toString();
}

void stopListening() {
    State& s = state();
    if (!s.service) return;
    s.service->removeEventListener(s.completed);
    s.service->removeEventListener(s.cancelled);
    s.completed = s.cancelled = {};
}

void capture() {
    State& s = state();
    if (!s.service) return;
    // Clears the pair left by an unfinished recording; with two pairs one completion would be
    // handled twice.
    stopListening();
    platform::runGuarded("NexaroCameraUI.capture", [&] {
        s.completed =
            s.service->addEventListener(constant(s.cameraEvent, u"COMPLETE"), [](platform::Event& e) {
                // Runs before the callback, so that a callback which starts another recording does
                // not lose the new listeners.
                stopListening();
                auto* notice = e.as<CameraUINotice>();
                // A notice of another type sets fileByte to null, yet the callback still runs, so
                // it has to test fileByte before use.
                NexaroCameraUI::fileByte =
                    notice ? FileManager::loadFile(notice->path) : std::shared_ptr<platform::Bytes>();
                // The callback is copied before the call, because it may call captureVideo, which
                // replaces the stored function while it is still running.
                if (auto done = state().onDone) done();
            });
        s.cancelled = s.service->addEventListener(constant(s.cameraEvent, u"CANCEL"), [](platform::Event&) {
            stopListening();
            platform::trace("user cancel");
        });
        Value options(ValueObject{
            {u"mediaType", constant(s.mediaType, u"VIDEO")},
            {u"saveToGalleryQuality", Value(DevicePrefrence::isAndroid() ? 0 : 1)},
            {u"videoQuality", constant(s.qualityType, u"QUALITY_LOW")},
            {u"videoMaximumDuration", Value(NexaroCameraUI::maximumDuration)},
        });
        // Comes last, with both listeners in place, so that no notice of the recording can be
        // missed.
        s.service->call(u"captureVideo", ValueArray{options});
    });
}

}  // namespace

bool NexaroCameraUI::isSupport() {
    if (!lookUp()) return false;
    bool supported = false;
    // The flag stays false when the call fails, so a broken extension counts as unsupported.
    platform::runGuarded("NexaroCameraUI.isSupport",
                         [&] { supported = state().service->call(u"isSupported").toBoolean(); });
    return supported;
}

void NexaroCameraUI::captureVideo(std::function<void()> OnDone) {
    State& s = state();
    s.onDone = std::move(OnDone);
    if (!isSupport()) {
        platform::trace("NexaroCameraUI : the camera extension is not available");
        return;
    }
    platform::runGuarded("NexaroCameraUI.captureVideo", [&] {
        if (s.service->call(u"hasAuthorisation").toBoolean()) {
            capture();
            return;
        }
        // Registered once, before permission is requested, so the answer is not missed and
        // repeated calls do not start several recordings for one notice.
        if (!s.authChanged)
            s.authChanged = s.service->addEventListener(constant(s.authEvent, u"CHANGED"),
                                                        [](platform::Event&) { capture(); });
        const String status = s.service->call(u"authorisationStatus").toString();
        // The status is compared with texts fetched from the extension, not with literals here. A
        // status that none of the branches names also leads to a request.
        if (status == constant(s.status, u"SHOULD_EXPLAIN") ||
            status == constant(s.status, u"NOT_DETERMINED")) {
            s.service->call(u"requestAuthorisation");
        } else if (status == constant(s.status, u"DENIED") || status == constant(s.status, u"RESTRICTED") ||
                   status == constant(s.status, u"UNKNOWN")) {
            platform::trace(u"NexaroCameraUI : the camera may not be used (" + status + u")");
        } else {
            s.service->call(u"requestAuthorisation");
        }
    });
}

void NexaroCameraUI::resetForTests() {
    State& s = state();
    // The listeners go first: their handles and the service needed to remove them are lost with
    // the State below.
    stopListening();
    if (s.service) s.service->removeEventListener(s.authChanged);
    s = State{};
    fileByte.reset();
}

}  // namespace nativeClasses::cameraUI
