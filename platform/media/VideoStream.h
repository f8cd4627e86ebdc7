#pragma once
// A video stream on a connection opened without a server: it plays a web address or a local
// file and hands its frames to the Video object it is attached to.
//
//   auto connection = StreamConnection::create();
//   connection->connect();                       // no server: local files and web addresses
//   auto stream = VideoStream::create(connection);
//   stream->setClient(client);                   // weak: onMetaData, onPlayStatus, ...
//   stream->addEventListener(NetStatusEvent::NET_STATUS, ...);  // info.code, info.level
//   stream->addEventListener(ErrorEvent::IO_ERROR, ...);
//   video->attachNetStream(stream);
//   stream->play(u"Data/clip.webm");             // relative paths name files of the app folder
//   ... stream->pause(); stream->resume(); stream->seek(5); stream->close();
//
// Every notice comes on the frame loop's thread, never from inside the call that causes it:
//   netStatus (NetStatusEvent), codes below; level "status", or "error" for the failures
//   client->onMetaData({duration (s), width, height (px), framerate}), once per play, when known
//   client->onPlayStatus({code: "NetStream.Play.Complete", level: "status"}) at the end
//   ioError (ErrorEvent): the address could not be opened or read, or holds no video we decode
//   asyncError (ErrorEvent): decoding failed after playing began
// A stream that failed stays closed until the next play().
//
// create() asks the factory the host registered (GStreamer on the desktop); without one it
// makes a ScriptedVideoStream, which tests drive by hand.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/String.h"
#include "platform/core/Value.h"
#include "platform/events/EventDispatcher.h"
#include "platform/events/ServiceEvents.h"
#include "platform/media/SoundTransform.h"

namespace platform {

class Video;
class VideoStream;

class NetStatusEvent : public Event {
  public:
    explicit NetStatusEvent(Value info) : Event(NET_STATUS), info(std::move(info)) {}
    Value info;  // object: code, level
    String code() const { return info.get(u"code").toString(); }
    String level() const { return info.get(u"level").toString(); }
    static constexpr const char16_t* NET_STATUS = u"netStatus";
};

class AsyncErrorEvent : public ErrorEvent {
  public:
    explicit AsyncErrorEvent(String text) : ErrorEvent(ASYNC_ERROR, std::move(text)) {}
    static constexpr const char16_t* ASYNC_ERROR = u"asyncError";
};

// The receiver of a stream's data notices; each argument is a Value object.
class VideoStreamClient {
  public:
    virtual ~VideoStreamClient() = default;
    virtual void onMetaData(const Value&) {}
    virtual void onPlayStatus(const Value&) {}
    virtual void onCuePoint(const Value&) {}
    virtual void onImageData(const Value&) {}
    virtual void onSeekPoint(const Value&) {}
    virtual void onTextData(const Value&) {}
    virtual void onXMPData(const Value&) {}
};

// A connection without a server. Closing it closes every stream made on it.
class StreamConnection {
  public:
    static std::shared_ptr<StreamConnection> create() { return std::make_shared<StreamConnection>(); }
    void connect() { connected_ = true; }
    bool connected() const { return connected_; }
    void close();

  private:
    friend class VideoStream;
    bool connected_ = false;
    std::vector<std::weak_ptr<VideoStream>> streams_;
};

// One decoded picture, `keep` owning its memory. Packed: 32-bit pixels x8R8G8B8 in native
// order (the bytes B, G, R, x on this machine: GStreamer's BGRx and Cairo's RGB24), rows `stride`
// bytes apart. Planar, as decoders give it (I420): `pixels` is the luma plane and `u`, `v` the
// chroma planes at half the size each way, turned into pixels only as the picture is drawn.
struct VideoFrame {
    enum class Matrix { Bt601, Bt709, Bt2020, FullRange601 };  // how planar values become colours
    int width = 0, height = 0, stride = 0;
    const uint8_t* pixels = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int strideU = 0, strideV = 0;
    Matrix matrix = Matrix::Bt601;
    std::shared_ptr<const void> keep;
    bool empty() const { return !pixels || width <= 0 || height <= 0; }
    bool planar() const { return u && v; }
};

class VideoStream : public EventDispatcher {
  public:
    // Status codes (info.code of netStatus).
    static constexpr const char16_t* PLAY_START = u"NetStream.Play.Start";
    static constexpr const char16_t* PLAY_STOP = u"NetStream.Play.Stop";
    static constexpr const char16_t* PLAY_STREAM_NOT_FOUND = u"NetStream.Play.StreamNotFound";
    static constexpr const char16_t* PLAY_FAILED = u"NetStream.Play.Failed";
    static constexpr const char16_t* PLAY_COMPLETE = u"NetStream.Play.Complete";  // onPlayStatus
    static constexpr const char16_t* BUFFER_EMPTY = u"NetStream.Buffer.Empty";
    static constexpr const char16_t* BUFFER_FULL = u"NetStream.Buffer.Full";
    static constexpr const char16_t* BUFFER_FLUSH = u"NetStream.Buffer.Flush";
    static constexpr const char16_t* SEEK_NOTIFY = u"NetStream.Seek.Notify";
    static constexpr const char16_t* SEEK_INVALID_TIME = u"NetStream.Seek.InvalidTime";
    static constexpr const char16_t* PAUSE_NOTIFY = u"NetStream.Pause.Notify";
    static constexpr const char16_t* UNPAUSE_NOTIFY = u"NetStream.Unpause.Notify";
    static constexpr const char16_t* DRM_ERROR = u"drmError";

    using Factory = std::function<std::shared_ptr<VideoStream>()>;
    // A stream on the connection, which closes it when it is closed itself.
    static std::shared_ptr<VideoStream> create(const std::shared_ptr<StreamConnection>& connection);
    // An empty factory brings back the scripted stream.
    static void setFactory(Factory factory);
    static bool hasFactory();

    ~VideoStream() override;

    void setClient(std::weak_ptr<VideoStreamClient> client) { client_ = std::move(client); }
    std::shared_ptr<VideoStreamClient> client() const { return client_.lock(); }

    // Starts playing from the beginning; a stream that plays is closed first. A relative path
    // names a file of the application folder.
    virtual void play(const String& url) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    void togglePause() { paused() ? resume() : pause(); }
    // To a whole second (the fraction is dropped; negative counts as 0), playing or paused.
    virtual void seek(double seconds) = 0;
    // Stops playing and loading; the attached video keeps its last frame until cleared.
    virtual void close() = 0;

    // Play position in seconds, in the media's own time.
    virtual double time() const = 0;
    virtual double bytesLoaded() const = 0;
    virtual double bytesTotal() const = 0;  // 0 while unknown
    virtual bool paused() const = 0;

    // Volume 0..1 of the stream's sound (clamped when applied), times the global volume.
    const SoundTransform& soundTransform() const { return transform_; }
    void setSoundTransform(const SoundTransform& t) {
        transform_ = t;
        applyVolume();
    }
    // A wish: the desktop always decodes in software (HardwareVideo::available()).
    bool useHardwareDecoder = true;

    const String& url() const { return url_; }
    const VideoFrame& currentFrame() const { return frame_; }
    uint64_t framesShown() const { return framesShown_; }

  protected:
    VideoStream() = default;
    virtual void applyVolume() {}
    void setUrl(const String& url) { url_ = url; }

    // For implementations, on the loop's thread.
    void showFrame(VideoFrame frame);
    void sendStatus(const String& code, bool error = false);
    // The same on the next frame (dropped when the stream is gone by then).
    void postStatus(const String& code, bool error = false);
    void sendMetaData(const Value& info);
    void sendPlayStatus(const String& code);
    void sendIoError(const String& text);
    void sendAsyncError(const String& text);

  private:
    friend class Video;
    friend class StreamConnection;
    std::weak_ptr<VideoStreamClient> client_;
    std::weak_ptr<Video> video_;
    SoundTransform transform_;
    String url_;
    VideoFrame frame_;
    uint64_t framesShown_ = 0;
};

// The headless stream: plays nothing by itself and records what it is asked; tests script its
// notices, frames and clock. As a real stream, play() sends "NetStream.Play.Start" and pause,
// resume and seek their notices on the next frame; the deliver* calls of the script are heard
// at once.
class ScriptedVideoStream : public VideoStream {
  public:
    ScriptedVideoStream() = default;
    // The streams made through create() while no factory was set, oldest first.
    static std::vector<std::shared_ptr<ScriptedVideoStream>> made();
    static std::shared_ptr<ScriptedVideoStream> last();
    static void forgetMade();

    void play(const String& url) override;
    void pause() override;
    void resume() override;
    void seek(double seconds) override;
    void close() override;
    double time() const override { return time_; }
    double bytesLoaded() const override { return loaded_; }
    double bytesTotal() const override { return total_; }
    bool paused() const override { return paused_; }

    // What was asked, in order: "play <url>", "pause", "resume", "seek <s>", "close",
    // "volume <v>".
    std::vector<std::string> calls;
    bool playing() const { return playing_ && !paused_; }
    bool closed() const { return !playing_; }

    // The script.
    void setTime(double seconds) { time_ = seconds; }
    void setBytes(double loaded, double total) {
        loaded_ = loaded;
        total_ = total;
    }
    // onMetaData with duration, width and height (and "NetStream.Buffer.Full" as the first
    // frame is ready).
    void deliverMetaData(double duration, int width, int height, double frameRate = 30);
    void deliverStatus(const String& code, bool error = false) { sendStatus(code, error); }
    void deliverPlayStatus(const String& code) { sendPlayStatus(code); }
    // A picture for the attached video; opaque BitmapData pixels serve as x8R8G8B8.
    void deliverFrame(const std::shared_ptr<class BitmapData>& picture);
    // The end: "NetStream.Play.Stop", then onPlayStatus "NetStream.Play.Complete".
    void finish();
    // "NetStream.Play.StreamNotFound" and ioError.
    void failNotFound(const String& text = u"stream not found");
    void failAsync(const String& text = u"decoding failed") { sendAsyncError(text); }

  protected:
    void applyVolume() override;

  private:
    bool playing_ = false;
    bool paused_ = false;
    uint64_t plays_ = 0;
    double time_ = 0, loaded_ = 0, total_ = 0;
};

}  // namespace platform
