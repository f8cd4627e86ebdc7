#pragma once
// A display container that shows one video. Where the native media player is supported the
// address plays there; on iOS an MP4 address plays in an embedded web view over the
// container; otherwise it is streamed into the container's own video object, and only this
// stream way is controlled by pause, play and seek and reported through VideoEvents.
#include <limits>
#include <memory>
#include <optional>

#include "app/videoShow/VideoClient.h"
#include "app/videoShow/VideoEvents.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Container.h"
#include "platform/media/Video.h"
#include "platform/media/VideoStream.h"
#include "platform/media/WebView.h"

namespace nativeClasses::player {
class NexaroMediaPlayer;
}

namespace videoShow {

class VideoClass : public platform::Container {
  public:
    static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

    explicit VideoClass(double Width = 0, double Height = 0);
    ~VideoClass() override;

    void loadThiwVideo(const platform::String& videoURL, bool autoPlay = true, double Width = NaN,
                       double Height = NaN, std::optional<platform::String> videoExtention = std::nullopt);
    void pause();
    void play();
    double seek() const;
    void setSeek(double fraction);
    bool isLoaded() const { return videoDuration_ != 0; }
    bool statusPlay() const { return played_; }
    // Bytes loaded over bytes total; 0 while the total is unknown.
    double loadedStreamPercent() const;
    // What the surface shows, opaque; a 1 x 1 black bitmap for a surface without a size.
    std::shared_ptr<platform::BitmapData> createBitmap() const;
    void unLoad();
    void dispose();

    double W = 0, H = 0;
    // What the stream draws into; none after dispose().
    std::shared_ptr<platform::Video> videoObject;

    VideoClient& videoClient() { return *client_; }
    double videoDuration() const { return videoDuration_; }
    const std::shared_ptr<platform::VideoStream>& stream() const { return stream_; }
    const std::shared_ptr<platform::WebView>& webView() const { return web_; }
    const std::shared_ptr<nativeClasses::player::NexaroMediaPlayer>& nativePlayer() const { return native_; }
    bool videoIsOnTheStage() const { return videoIsOnTheStage_; }

  private:
    void metaData(const platform::Value& info);
    void playStatus(const platform::Value& info);
    void notFound();
    void placeWeb();
    void startWeb();

    std::shared_ptr<VideoClient> client_;
    std::shared_ptr<platform::StreamConnection> connection_;
    std::shared_ptr<platform::VideoStream> stream_;
    std::shared_ptr<platform::WebView> web_;
    std::shared_ptr<nativeClasses::player::NexaroMediaPlayer> native_;
    double videoDuration_ = 0;
    bool played_ = false;
    bool videoIsOnTheStage_ = false;
    platform::ListenerHandle removedHandle_, addedHandle_, frameHandle_;
};

}  // namespace videoShow
