/*
 * Finds the media player service by class name and supplies a recording double for it. install
 * registers the double, find hands out that same object, and createView returns views that the
 * service also keeps, so a test can read their recorded calls or send notices from them.
 */
#include "platform/system/MediaPlayerExtension.h"

#include "platform/core/Error.h"

namespace platform {

std::shared_ptr<MediaPlayerExtension> MediaPlayerExtension::find(StringView className) {
    return std::dynamic_pointer_cast<MediaPlayerExtension>(NativeExtensions::find(className));
}

void ScriptedMediaPlayerView::check() const {
    // Callers run this first, so a failing call throws before it is recorded and the lists hold
    // only calls that succeeded.
    if (failing) throw TextError(u"The media player view failed");
}

void ScriptedMediaPlayerView::load(const String& addressOrPath) {
    check();
    loads.push_back(addressOrPath);
}
void ScriptedMediaPlayerView::resize(const Rect& px) {
    check();
    resizes.push_back(px);
}
void ScriptedMediaPlayerView::setFullScreen(bool on) {
    check();
    fullScreenRequests.push_back(on);
}
double ScriptedMediaPlayerView::position() {
    check();
    return currentPosition;
}
void ScriptedMediaPlayerView::seek(double position) {
    check();
    seeks.push_back(position);
    // After seek(12.5), position() reports 12.5 until a test or another seek changes it.
    currentPosition = position;
}
void ScriptedMediaPlayerView::play() {
    check();
    ++plays;
}
void ScriptedMediaPlayerView::pause() {
    check();
    ++pauses;
}
void ScriptedMediaPlayerView::destroy() {
    // Skips check, so a view can be closed even while failing is set.
    destroyed = true;
}

void ScriptedMediaPlayerView::sendReady() {
    dispatchEvent(Event(READY));
}
void ScriptedMediaPlayerView::sendLoading() {
    dispatchEvent(Event(LOADING));
}
void ScriptedMediaPlayerView::sendFullScreenEntered() {
    dispatchEvent(Event(FULLSCREEN_ENTER));
}
void ScriptedMediaPlayerView::sendFullScreenExited() {
    dispatchEvent(Event(FULLSCREEN_EXIT));
}

bool ScriptedMediaPlayer::isSupported() {
    if (failSupportQuery) throw TextError(u"The media player extension failed to answer");
    return supported;
}

std::shared_ptr<MediaPlayerView> ScriptedMediaPlayer::createView(const MediaPlayerOptions& options) {
    auto view = std::make_shared<ScriptedMediaPlayerView>(options);
    // The shared reference keeps the view readable after the app has let go of it.
    views.push_back(view);
    return view;
}

std::shared_ptr<ScriptedMediaPlayer> ScriptedMediaPlayer::install(const String& serviceClass,
                                                                  const std::vector<String>& otherClasses) {
    auto service = std::make_shared<ScriptedMediaPlayer>();
    NativeExtensions::add(serviceClass, service);
    // These objects define no calls: the names are found, but any call on them throws.
    for (const auto& name : otherClasses) NativeExtensions::add(name, std::make_shared<NativeExtension>());
    return service;
}

}  // namespace platform
