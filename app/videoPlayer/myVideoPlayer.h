#pragma once
// The in-app video player: a clip of the artwork (linked to "videoPlayer.myVideoPlayer") with a
// play/pause button, a mute button and a seek line, playing one video file of the application
// folder through a video stream into a video object of its own, and keeping the device awake
// while it plays. One video plays at a time: the stream is class-wide and the static
// operations act on the player made last.
//
// Artwork parts by instance name: back_mc (the video area; a press toggles play), play_mc
// (frame 1 paused, 2 playing), sound_mc (frame 1 sound on, 2 muted), seek_line_mc (left edge
// time 0, right edge the end), seek_mc (the knob), wait_mc (busy indicator) and dlLine_mc
// (left as drawn).
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/display/Clip.h"
#include "platform/media/Video.h"
#include "platform/media/VideoStream.h"

namespace videoPlayer {

class myVideoPlayer : public platform::Clip {
  public:
    myVideoPlayer();
    ~myVideoPlayer() override;
    void onConstructed() override;

    // The player made last.
    static std::shared_ptr<myVideoPlayer> ME();
    static inline std::shared_ptr<platform::DisplayObject> backGround;

    // Plays the target's first "|" part in the current player when it names an existing file
    // of the application folder (or an absolute path).
    static void playeMyVideo(const platform::String& target);
    static void close();
    void setup();

    // An empty request toggles; otherwise the request wins.
    void togglePause(std::optional<bool> play = std::nullopt);
    void toggleSound(std::optional<bool> mute = std::nullopt);

    bool seeking = false;

    // The stream's state, for the box and for tests.
    static const std::shared_ptr<platform::VideoStream>& stream();
    static const std::shared_ptr<platform::Video>& videoObject();
    static const platform::String& vid_target();
    static double vid_duration();
    // The file the target names, when it exists; relative paths must stay inside the
    // application folder.
    static std::optional<std::filesystem::path> resolve(const platform::String& target);

    static void resetForTests();

  private:
    class Client;
    void metaData(const platform::Value& info);
    void frameStep();
    void unload();
    void hideBTNs();
    void showBTNs();
    void arrived();

    std::shared_ptr<platform::Clip> play_, sound_;
    std::shared_ptr<platform::DisplayObject> back_, seekLine_, seek_, wait_, dlLine_;
    std::shared_ptr<Client> client_;
    platform::ListenerHandle added_, removed_, frame_, stageUp_, stageVideo_;
    bool listening_ = false;
};

}  // namespace videoPlayer
