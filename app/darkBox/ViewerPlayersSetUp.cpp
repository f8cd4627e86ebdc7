/*
 * Wraps the native media player and the web video page in the viewer's ViewerPlayer interface and
 * hands them over as factories. Each wrapper owns one display object, which it returns as its view
 * and to which it forwards the calls. installViewerPlayers stores lambdas in the static hooks of
 * ViewerPlayers, so a player is built when a hook is called, not at installation.
 */
#include "app/darkBox/ViewerPlayersSetUp.h"

#include "app/darkBox/VideoImage.h"
#include "app/darkBox/ViewerPlayers.h"
#include "app/darkBox/WebOpener.h"
#include "app/nativeClasses/player/NexaroMediaPlayer.h"
#include "app/videoShow/StageVideo.h"

namespace darkBox {

namespace {

using nativeClasses::player::NexaroMediaPlayer;
using videoShow::StageVideo;

class NativeVideo : public ViewerPlayer {
  public:
    NativeVideo(double w, double h) : player_(std::make_shared<NexaroMediaPlayer>(w, h)) {}
    std::shared_ptr<platform::DisplayObject> view() override { return player_; }
    void play(const platform::String& target) override { player_->playVideo(target); }
    void stop() override { player_->close(); }
    void loadVideoWithQuality(uint32_t degree) override { player_->loadVideoWithQuality(int(degree)); }

  private:
    std::shared_ptr<NexaroMediaPlayer> player_;
};

// Does not override loadVideoWithQuality, so a quality request gets the default behaviour of
// ViewerPlayer.
class WebVideo : public ViewerPlayer {
  public:
    WebVideo(double w, double h) : page_(std::make_shared<StageVideo>(w, h)) {}
    std::shared_ptr<platform::DisplayObject> view() override { return page_; }
    void play(const platform::String& target) override { page_->loadThiwVideo(target); }
    void stop() override { page_->unLoad(); }

  private:
    std::shared_ptr<StageVideo> page_;
};

}  // namespace

void installViewerPlayers() {
    VideoImage::registerClass();
    // Reads the flag at each call, so a change made after installation still counts.
    ViewerPlayers::nativeSupported = [] { return NexaroMediaPlayer::isSupports; };
    ViewerPlayers::nativePlayer = [](double w, double h) -> std::unique_ptr<ViewerPlayer> {
        return std::make_unique<NativeVideo>(w, h);
    };
    ViewerPlayers::webVideoPage = [](double w, double h) -> std::unique_ptr<ViewerPlayer> {
        return std::make_unique<WebVideo>(w, h);
    };
    // The box has to live in a shared pointer, because WebOpener::setUp takes a weak reference to
    // itself.
    ViewerPlayers::pdfAndWebBox = []() -> std::shared_ptr<DefaultImage> {
        return std::make_shared<WebOpener>();
    };
    ViewerPlayers::checkBandWidth = [](bool on) { NexaroMediaPlayer::checkBandWidth = on; };
}

}  // namespace darkBox
