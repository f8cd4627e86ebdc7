#include "app/videoShow/VideoClass.h"

#include <algorithm>
#include <cmath>

#include "app/DevicePrefrence.h"
#include "platform/codec/Json.h"
#include "platform/core/Error.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/render/Renderer.h"

namespace videoShow {

using platform::Event;
using platform::String;
using platform::Value;

namespace {
// The runtime's default size of a new video object.
constexpr int kVideoW = 320, kVideoH = 240;
}  // namespace

VideoClass::VideoClass(double Width, double Height) : W(Width), H(Height) {
    client_.OnMetaData = [this](const Value& info) { metaData(info); };
    client_.OnPlayStatus = [this](const Value& info) { playStatus(info); };
    client_.OnSeekPoint = [](const Value& info) {
        auto text = platform::json::stringifyUtf8(info);
        platform::trace("Seek updated???? " + (text ? *text : std::string()));
    };
    if (streamFactory) stream_ = streamFactory();
    if (stream_) {
        stream_->client = &client_;
        stream_->onError = [this](const String&) { notFound(); };
    }
    videoObject = platform::Bitmap::create(platform::BitmapData::create(kVideoW, kVideoH, true, 0), true);
    videoObject->setName(u"videoObject");
    if (stream_) stream_->attach(videoObject);
    addChild(videoObject);
    removedHandle_ = addEventListener(Event::REMOVED_FROM_STAGE, [this](Event&) { unLoad(); });
}

VideoClass::~VideoClass() {
    if (stream_) {
        stream_->client = nullptr;
        stream_->onError = nullptr;
        stream_->close();
    }
}

void VideoClass::loadThiwVideo(const String& videoURL, bool autoPlay, double Width, double Height,
                               std::optional<String> videoExtention) {
    if (!platform::number::isNaN(Width)) W = Width;
    if (!platform::number::isNaN(Height)) H = Height;
    // (The native media player joins here once its class exists; until then it counts as
    // unsupported everywhere.)
    const String lower = platform::toLower(videoURL);
    const bool mp4 = lower.find(u".mp4") != String::npos ||
                     (videoExtention && platform::toLower(*videoExtention).find(u"mp4") != String::npos);
    if (DevicePrefrence::isIOS() && mp4) {
        graphics().clear();
        graphics().beginFill(0x000000, 0);
        graphics().drawRect(0, 0, W, H);
        graphics().endFill();
        platform::trace("load the video location on stage web: " + platform::toUtf8(videoURL));
        platform::trace("VideoClass: this build has no embedded web view to show the video in");
        return;
    }
    played_ = autoPlay;
    videoIsOnTheStage = false;
    if (!stream_) {
        platform::trace("VideoClass: this build cannot decode streamed video: " + platform::toUtf8(videoURL));
        notFound();
        return;
    }
    stream_->play(videoURL);
}

void VideoClass::metaData(const Value& info) {
    auto text = platform::json::stringifyUtf8(info);
    platform::trace("Video meta data : " + (text ? *text : std::string()));
    videoDuration_ = info.get(u"duration").toNumber();
    if (!std::isfinite(videoDuration_) || videoDuration_ < 0) videoDuration_ = 0;
    if (!played_) pause();
    if (W != 0 && H != 0 && videoObject) {
        graphics().clear();
        graphics().beginFill(0x000000, 0);
        graphics().drawRect(0, 0, W, H);
        graphics().endFill();
        videoObject->setWidth(W);
        videoObject->setHeight(H);
        const double s = std::min(videoObject->scaleX(), videoObject->scaleY());
        videoObject->setScaleX(s);
        videoObject->setScaleY(s);
        videoObject->setX((W - videoObject->width()) / 2);
        videoObject->setY((H - videoObject->height()) / 2);
    }
    VideoEvents loaded(VideoEvents::VIDEO_LOADED, played_);
    dispatchEvent(loaded);
    VideoEvents status(VideoEvents::VIDEO_STATUS_CHANGED, played_);
    dispatchEvent(status);
}

void VideoClass::playStatus(const Value& info) {
    platform::json::WriteOptions indented;
    indented.indent = 1;
    auto text = platform::json::stringifyUtf8(info, indented);
    platform::trace("Play statis updated : " + (text ? *text : std::string()));
    if (info.get(u"code").toString() == u"NetStream.Play.Complete") {
        setSeek(0);
        pause();
    }
}

void VideoClass::notFound() {
    platform::trace("File dose not exists");
    VideoEvents e(VideoEvents::VIDEO_NOT_FOUND, played_);
    dispatchEvent(e);
}

void VideoClass::pause() {
    if (videoDuration_ != 0 && stream_) {
        stream_->pause();
        played_ = false;
    }
    VideoEvents e(VideoEvents::VIDEO_STATUS_CHANGED, played_);
    dispatchEvent(e);
}

void VideoClass::play() {
    if (videoDuration_ != 0 && stream_) {
        stream_->resume();
        played_ = true;
    }
    VideoEvents e(VideoEvents::VIDEO_STATUS_CHANGED, played_);
    dispatchEvent(e);
}

double VideoClass::seek() const {
    if (videoDuration_ == 0 || !stream_) return 0;
    return std::clamp(stream_->time() / videoDuration_, 0.0, 1.0);
}

void VideoClass::setSeek(double fraction) {
    if (videoDuration_ == 0 || !stream_) return;
    if (platform::number::isNaN(fraction)) fraction = 0;
    fraction = std::clamp(fraction, 0.0, 1.0);
    try {
        stream_->seek(std::floor(fraction * videoDuration_));
    } catch (...) {
        // A seek the stream refuses changes nothing.
    }
}

double VideoClass::loadedStreamPercent() const {
    if (!stream_ || stream_->bytesTotal() <= 0) return 0;
    return stream_->bytesLoaded() / stream_->bytesTotal();
}

std::shared_ptr<platform::BitmapData> VideoClass::createBitmap() const {
    const int w = std::max(1, static_cast<int>(W)), h = std::max(1, static_cast<int>(H));
    auto bitmap = platform::BitmapData::create(w, h, false, 0xFF000000);
    try {
        platform::drawInto(*bitmap, *this, platform::Matrix{});
    } catch (...) {
        platform::trace("VideoClass.createBitmap : " + platform::describeCurrentException());
    }
    return bitmap;
}

void VideoClass::unLoad() {
    if (stream_) stream_->close();
    if (videoObject && videoObject->bitmapData)
        videoObject->bitmapData->fillRect(videoObject->bitmapData->rect(), 0);
}

void VideoClass::dispose() {
    if (!videoObject) return;
    if (stream_) stream_->attach(nullptr);
    if (videoObject->parent() == this) removeChild(videoObject.get());
    videoObject.reset();
}

}  // namespace videoShow
