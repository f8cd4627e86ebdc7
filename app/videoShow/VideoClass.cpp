/*
 * Plays a video by one of three routes that loadThiwVideo chooses: a native player added as a
 * child, a web view for mp4 on iOS, or a stream drawn into a video object. The constructor
 * prepares the stream route whichever one is used later. On that route metadata is the turning
 * point: it supplies the duration without which play, pause and seeking leave the stream alone,
 * fits the picture and announces the video. On the web route a frame listener keeps the view over
 * this container's bounds. Removal from the stage closes the stream and disposes of the web view.
 */
#include "app/videoShow/VideoClass.h"

#include <algorithm>
#include <cmath>

#include "app/DevicePrefrence.h"
#include "app/Obj.h"
#include "app/nativeClasses/player/NexaroMediaPlayer.h"
#include "platform/codec/Json.h"
#include "platform/core/Error.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/display/Stage.h"
#include "platform/render/Renderer.h"
#include "platform/storage/Files.h"

namespace videoShow {

using nativeClasses::player::NexaroMediaPlayer;
using platform::Event;
using platform::String;
using platform::Value;

namespace {
// The runtime's default size of a new video object.
constexpr int kVideoW = 320, kVideoH = 240;

// Used for trace text; a value that cannot be written gives an empty string. A negative indent
// leaves the writer's default in force.
std::string json(const Value& v, int indent = -1) {
    platform::json::WriteOptions o;
    if (indent >= 0) o.indent = indent;
    auto text = platform::json::stringifyUtf8(v, o);
    return text ? *text : std::string();
}
}  // namespace

VideoClass::VideoClass(double Width, double Height)
    : W(Width), H(Height), client_(std::make_shared<VideoClient>()) {
    videoDuration_ = 0;
    client_->OnMetaData = [this](const Value& info) { metaData(info); };
    client_->OnPlayStatus = [this](const Value& info) { playStatus(info); };
    client_->OnSeekPoint = [](const Value& info) { platform::trace("Seek updated???? " + json(info)); };
    connection_ = platform::StreamConnection::create();
    connection_->connect();
    stream_ = platform::VideoStream::create(connection_);
    if (stream_) {
        stream_->setClient(client_);
        // All three kinds of error end in the same VIDEO_NOT_FOUND notice, while net status events
        // are received and ignored.
        auto fail = [this](Event&) { notFound(); };
        stream_->addEventListener(platform::ErrorEvent::IO_ERROR, fail);
        stream_->addEventListener(platform::AsyncErrorEvent::ASYNC_ERROR, fail);
        stream_->addEventListener(platform::VideoStream::DRM_ERROR, fail);
        stream_->addEventListener(platform::NetStatusEvent::NET_STATUS, [](Event&) {});
    }
    videoObject = platform::Video::create(kVideoW, kVideoH);
    videoObject->setName(u"videoObject");
    if (stream_) videoObject->attachNetStream(stream_);
    addChild(videoObject);
    removedHandle_ = addEventListener(Event::REMOVED_FROM_STAGE, [this](Event&) { unLoad(); });
}

// Listeners come off before the close, so an event raised by closing cannot call into an object
// that is being destroyed.
VideoClass::~VideoClass() {
    if (stream_) {
        stream_->removeAllEventListeners();
        platform::runGuarded("VideoClass close", [&] { stream_->close(); });
    }
    if (web_) platform::runGuarded("VideoClass web view", [&] { web_->dispose(); });
}

void VideoClass::loadThiwVideo(const String& videoURL, bool autoPlay, double Width, double Height,
                               std::optional<String> videoExtention) {
    // NaN means "keep the present size"; 0 is a real value and replaces it.
    if (!platform::number::isNaN(Width)) W = Width;
    if (!platform::number::isNaN(Height)) H = Height;

    if (NexaroMediaPlayer::isSupports) {
        // A player left from an earlier load is taken out first, so at most one is a child of this
        // container.
        if (native_ && native_->parent() == this) removeChild(native_.get());
        native_ = std::make_shared<NexaroMediaPlayer>(W, H);
        addChild(native_);
        platform::runGuarded("VideoClass native player", [&] { native_->playVideo(videoURL, true); });
        return;
    }

    const String lower = platform::toLower(videoURL);
    // The match ignores case and may fall anywhere, so "a.MP4?x=1" counts. videoExtention covers
    // addresses that do not show the type.
    const bool mp4 = lower.find(u".mp4") != String::npos ||
                     (videoExtention && platform::toLower(*videoExtention).find(u"mp4") != String::npos);
    if (DevicePrefrence::isIOS() && mp4) {
        // The rectangle is invisible, but it gives the container bounds of W by H, and placeWeb
        // takes the viewport from those bounds.
        graphics().clear();
        graphics().beginFill(0x000000, 0);
        graphics().drawRect(0, 0, W, H);
        graphics().endFill();
        platform::WebViewOptions options;
        options.systemEngine = false;
        if (web_) web_->dispose();
        web_ = platform::WebView::create(options);
        String address = videoURL;
        // An address without "http" is treated as a local file and turned into a file URL. If no
        // path comes out of it, the address is traced and loaded as given.
        if (videoURL.find(u"http") == String::npos) {
            auto path = platform::startsWith(lower, u"file:")
                            ? platform::files::pathFromUrl(videoURL)
                            : std::optional(platform::files::toPath(videoURL));
            if (path && !path->empty())
                address = platform::files::fileUrl(*path);
            else
                platform::trace(u"****The video location may be wrong : " + videoURL);
        }
        platform::trace(u"load the video location on stage web: " + address);
        if (web_) {
            web_->setVisible(true);
            web_->loadUrl(address);
            if (stage())
                startWeb();
            else if (!addedHandle_)
                addedHandle_ = addEventListener(Event::ADDED_TO_STAGE, [this](Event&) {
                    removeEventListener(addedHandle_);
                    addedHandle_ = {};
                    startWeb();
                });
        }
        // Tells createBitmap to take its picture from the web view instead of drawing the display
        // objects.
        videoIsOnTheStage_ = true;
        return;
    }

    // The stream is started below in either case; played_ carries the wish until metaData, which
    // pauses the video if autoPlay was false.
    played_ = autoPlay;
    videoIsOnTheStage_ = false;
    if (!stream_) {
        notFound();
        return;
    }
    stream_->useHardwareDecoder = true;
    if (videoObject) videoObject->smoothing = true;
    platform::runGuarded("VideoClass play", [&] { stream_->play(videoURL); });
}

void VideoClass::startWeb() {
    if (!web_) return;
    web_->attach();
    // One frame listener serves repeated starts. unLoad empties the handle, so a later load can
    // add it again.
    if (!frameHandle_) frameHandle_ = addEventListener(Event::ENTER_FRAME, [this](Event&) { placeWeb(); });
    // Placed at once, so the view does not wait for the next frame to get its viewport.
    placeWeb();
}

void VideoClass::placeWeb() {
    if (!web_) return;
    platform::Stage* s = stage();
    if (!s) return;
    // The surface's bounds on the stage (its video object included), in the surface's pixels.
    const platform::Rect r = s->stageToSurface().applyBounds(getBounds(s));
    web_->setViewport(r);
    // The web view is not a child of this container, so the display list cannot hide it; whether
    // it may show is decided here on each frame.
    if (!r.isEmpty() && Obj::isAreaAccesibleByMouse(this))
        web_->attach();
    else
        web_->detach();
}

void VideoClass::metaData(const Value& info) {
    platform::trace("Video meta data : " + json(info));
    videoDuration_ = info.get(u"duration").toNumber();
    // Zero stands for an unknown length, and the other methods test for it before they divide by
    // the duration.
    if (!std::isfinite(videoDuration_) || videoDuration_ < 0) videoDuration_ = 0;
    // Must follow the duration's assignment, because pause leaves the stream alone while the
    // duration is 0.
    if (!played_) pause();
    if (W != 0 && H != 0 && videoObject) {
        graphics().clear();
        graphics().beginFill(0x000000, 0);
        graphics().drawRect(0, 0, W, H);
        graphics().endFill();
        // Stretching to the full box first shows the scale each axis would need, and the smaller
        // one is then used for both. A 320x240 picture in a 640x360 box gets 2 and 1.5, so 1.5
        // gives 480x360 with 80 free on each side. If W or H is 0 the picture keeps its size.
        videoObject->setWidth(W);
        videoObject->setHeight(H);
        const double s = std::min(videoObject->scaleX(), videoObject->scaleY());
        videoObject->setScaleX(s);
        videoObject->setScaleY(s);
        videoObject->setX((W - videoObject->width()) / 2);
        videoObject->setY((H - videoObject->height()) / 2);
    }
    // Sent after the fitting, so a listener that reads the layout finds it finished. Both notices
    // carry played_, already false if the pause above took effect.
    dispatchEvent(VideoEvents(VideoEvents::VIDEO_LOADED, played_));
    dispatchEvent(VideoEvents(VideoEvents::VIDEO_STATUS_CHANGED, played_));
}

void VideoClass::playStatus(const Value& info) {
    platform::trace("Play statis updated : " + json(info, 1));
    // Rewinding before the pause lets the next play begin at the start. Other codes are only
    // traced.
    if (info.get(u"code").toString() == platform::VideoStream::PLAY_COMPLETE) {
        setSeek(0);
        pause();
    }
}

// Reached from the stream's error events and also directly from a load when there is no stream.
// played_ is reported as it stands.
void VideoClass::notFound() {
    platform::trace("File dose not exists");
    dispatchEvent(VideoEvents(VideoEvents::VIDEO_NOT_FOUND, played_));
}

// The notice goes out even when nothing could be paused, so listeners must read the state it
// carries and not assume a change.
void VideoClass::pause() {
    if (videoDuration_ != 0 && stream_) {
        platform::runGuarded("VideoClass pause", [&] { stream_->pause(); });
        played_ = false;
    }
    dispatchEvent(VideoEvents(VideoEvents::VIDEO_STATUS_CHANGED, played_));
}

void VideoClass::play() {
    if (videoDuration_ != 0 && stream_) {
        platform::runGuarded("VideoClass resume", [&] { stream_->resume(); });
        played_ = true;
    }
    dispatchEvent(VideoEvents(VideoEvents::VIDEO_STATUS_CHANGED, played_));
}

// The position as a fraction: 30 seconds into 120 gives 0.25. The clamp covers a stream time
// beyond the announced length.
double VideoClass::seek() const {
    if (videoDuration_ == 0 || !stream_) return 0;
    return std::clamp(stream_->time() / videoDuration_, 0.0, 1.0);
}

void VideoClass::setSeek(double fraction) {
    if (videoDuration_ == 0 || !stream_) return;
    // Replaced before the clamp, because std::clamp lets NaN through unchanged.
    if (platform::number::isNaN(fraction)) fraction = 0;
    fraction = std::clamp(fraction, 0.0, 1.0);
    try {
        // Seeks go to whole seconds: 0.5 of a 45 second video is 22.5 and becomes 22.
        stream_->seek(std::floor(fraction * videoDuration_));
    } catch (...) {
        // A seek the stream refuses changes nothing.
    }
}

double VideoClass::loadedStreamPercent() const {
    // An unknown or zero total returns 0 and avoids the division. The result is the plain ratio,
    // not multiplied by 100.
    if (!stream_ || stream_->bytesTotal() <= 0) return 0;
    return stream_->bytesLoaded() / stream_->bytesTotal();
}

std::shared_ptr<platform::BitmapData> VideoClass::createBitmap() const {
    if (videoIsOnTheStage_ && web_) {
        // Black until the web view's picture of its viewport arrives (the engine draws in its
        // own time): the caller holds the bitmap that it fills.
        const auto& v = web_->viewport();
        // The lower limit of 1 keeps the bitmap's size positive when the viewport is empty.
        auto bitmap = platform::BitmapData::create(std::max(1, int(v.width)), std::max(1, int(v.height)), false,
                                                   0xFF000000);
        web_->snapshot(bitmap);
        return bitmap;
    }
    // W and H lose their fractions here, and a size of 0 becomes 1.
    const int w = std::max(1, static_cast<int>(W)), h = std::max(1, static_cast<int>(H));
    auto bitmap = platform::BitmapData::create(w, h, false, 0xFF000000);
    try {
        platform::drawInto(*bitmap, *this, platform::Matrix{});
    } catch (...) {
        // A failed drawing is traced and the caller still gets the bitmap, with whatever was drawn
        // by then.
        platform::trace("VideoClass.createBitmap : " + platform::describeCurrentException());
    }
    return bitmap;
}

void VideoClass::unLoad() {
    if (stream_) platform::runGuarded("VideoClass close", [&] { stream_->close(); });
    if (connection_) connection_->close();
    if (videoObject) videoObject->clear();
    removeEventListener(frameHandle_);
    frameHandle_ = {};
    if (web_) {
        // Disposed, not only detached, so no sound plays on after the surface is gone.
        auto web = std::move(web_);
        // The member is cleared before the view is torn down, so code that tests web_ in the
        // meantime finds none.
        web_.reset();
        platform::runGuarded("VideoClass web view", [&] {
            web->detach();
            web->dispose();
        });
    }
}

void VideoClass::dispose() {
    // A second call ends here. The stream and web view are left to unLoad and the destructor, and
    // the methods that use videoObject test it, so they can still be called afterwards.
    if (!videoObject) return;
    videoObject->clear();
    videoObject->attachNetStream(nullptr);
    if (videoObject->parent() == this) removeChild(videoObject.get());
    videoObject.reset();
}

}  // namespace videoShow
