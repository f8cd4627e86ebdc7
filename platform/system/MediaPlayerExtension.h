#pragma once
// The phone's native media-player view: a player that floats above the app at a rectangle in
// device pixels, with its own playback controls and full screen. It is an extension looked up
// in NativeExtensions by class name; the desktop registers none, exactly as a phone without it.
// ScriptedMediaPlayer is the double that tests register to drive the phone paths.
#include <memory>
#include <vector>

#include "platform/display/Geometry.h"
#include "platform/system/NativeExtensions.h"

namespace platform {

struct MediaPlayerOptions {
    Rect viewport;  // device pixels
    bool autoPlay = true;
    bool controls = true;
    bool backgroundAudio = false;
};

// One open view. Notices are plain events on the view.
class MediaPlayerView : public EventDispatcher {
  public:
    static constexpr const char16_t* FULLSCREEN_ENTER = u"mediaPlayerFullscreenEnter";
    static constexpr const char16_t* FULLSCREEN_EXIT = u"mediaPlayerFullscreenExit";
    static constexpr const char16_t* LOADING = u"mediaPlayerLoading";
    static constexpr const char16_t* READY = u"mediaPlayerReady";

    // A web address or a native file path; playback starts by itself.
    virtual void load(const String& addressOrPath) = 0;
    // 0 x 0 makes the view invisible.
    virtual void resize(const Rect& px) = 0;
    virtual void setFullScreen(bool on) = 0;
    // In the view's own units; the app only hands a read position back to seek.
    virtual double position() = 0;
    virtual void seek(double position) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void destroy() = 0;
};

// The player service (class-level object of the extension).
class MediaPlayerExtension : public NativeExtension {
  public:
    virtual bool isSupported() = 0;
    // The view shows itself over the app at once.
    virtual std::shared_ptr<MediaPlayerView> createView(const MediaPlayerOptions& options) = 0;

    // The registered service of that class name, when it is one; nullptr otherwise.
    static std::shared_ptr<MediaPlayerExtension> find(StringView className);
};

class ScriptedMediaPlayerView : public MediaPlayerView {
  public:
    explicit ScriptedMediaPlayerView(MediaPlayerOptions options) : options(std::move(options)) {}
    void load(const String& addressOrPath) override;
    void resize(const Rect& px) override;
    void setFullScreen(bool on) override;
    double position() override;
    void seek(double position) override;
    void play() override;
    void pause() override;
    void destroy() override;

    // What the app asked for, in order.
    MediaPlayerOptions options;
    std::vector<String> loads;
    std::vector<Rect> resizes;
    std::vector<bool> fullScreenRequests;
    std::vector<double> seeks;
    int plays = 0, pauses = 0;
    bool destroyed = false;

    // Script: the position the view reports; every call throws while `failing` is set.
    double currentPosition = 0;
    bool failing = false;

    // Notices as the native view would send them.
    void sendReady();
    void sendLoading();
    void sendFullScreenEntered();
    void sendFullScreenExited();

  private:
    void check() const;
};

class ScriptedMediaPlayer : public MediaPlayerExtension {
  public:
    bool isSupported() override;
    std::shared_ptr<MediaPlayerView> createView(const MediaPlayerOptions& options) override;

    bool supported = true;
    bool failSupportQuery = false;
    std::vector<std::shared_ptr<ScriptedMediaPlayerView>> views;
    std::shared_ptr<ScriptedMediaPlayerView> lastView() const {
        return views.empty() ? nullptr : views.back();
    }

    // Registers a double under the service class name, and plain class objects under the
    // other names the wrapper looks up (options, notices); returns the service.
    static std::shared_ptr<ScriptedMediaPlayer> install(const String& serviceClass,
                                                        const std::vector<String>& otherClasses = {});
};

}  // namespace platform
