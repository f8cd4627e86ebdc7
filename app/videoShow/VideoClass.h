#pragma once
// A display container that shows one video. Where the native media player is supported the
// address plays there; on iOS an MP4 address plays in an embedded web view; otherwise it is
// streamed into the container's own video object, and only this stream way is controlled by
// pause, play and seek and reported through VideoEvents.
//
// The platform has no video decoding yet: the stream comes from `streamFactory`, which a host
// (or a test) that can decode video sets. Without one a stream load logs a line and sends
// "VIDEO_NOT_FOUND". The native player and the web view likewise arrive with their own classes.
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "app/videoShow/VideoClient.h"
#include "app/videoShow/VideoEvents.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Container.h"

namespace videoShow {

// What the surface needs of a decoded video stream drawing into a bitmap.
class VideoStream {
  public:
    virtual ~VideoStream() = default;
    // Starts playing a file or an address; notices go to `client`, failures to `onError`.
    virtual void play(const platform::String& url) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void seek(double seconds) = 0;  // whole seconds
    virtual double time() const = 0;        // seconds
    virtual double bytesLoaded() const = 0;
    virtual double bytesTotal() const = 0;
    virtual void close() = 0;
    // Where the pictures go.
    virtual void attach(std::shared_ptr<platform::Bitmap> picture) = 0;

    VideoClient* client = nullptr;
    std::function<void(const platform::String& why)> onError;
};

class VideoClass : public platform::Container {
  public:
    static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    static inline std::function<std::shared_ptr<VideoStream>()> streamFactory;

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
    double loadedStreamPercent() const;
    std::shared_ptr<platform::BitmapData> createBitmap() const;
    void unLoad();
    void dispose();

    double W = 0, H = 0;
    // What the stream draws into; none after dispose().
    std::shared_ptr<platform::Bitmap> videoObject;

    VideoClient& videoClient() { return client_; }
    double videoDuration() const { return videoDuration_; }

  private:
    void metaData(const platform::Value& info);
    void playStatus(const platform::Value& info);
    void notFound();

    VideoClient client_;
    std::shared_ptr<VideoStream> stream_;
    double videoDuration_ = 0;
    bool played_ = false;
    bool videoIsOnTheStage = false;
    platform::ListenerHandle removedHandle_;
};

}  // namespace videoShow
