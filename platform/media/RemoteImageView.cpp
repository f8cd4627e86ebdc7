/*
 * Fetches a picture over HTTP, decodes all its frames at once and shows them one at a time through
 * a single Bitmap child. setSource clears the old state and starts the request, whose completion
 * leads through received to showFrame and schedule; each timer tick then shows the next frame and
 * sets one new timer. Refusals and errors go through failed, which empties the view before sending
 * the event. The request and timer callbacks hold the view weakly, so neither keeps it alive.
 */
#include "platform/media/RemoteImageView.h"

#include <algorithm>

#include "platform/core/Trace.h"

namespace platform {

RemoteImageView::RemoteImageView(double width, double height)
    : boxW_(std::max(0.0, width)), boxH_(std::max(0.0, height)) {}

RemoteImageView::~RemoteImageView() {
    if (request_) request_->close();
    if (timer_) clearTimer(timer_);
}

// The view must already be owned by a shared_ptr when a fetch starts, because shared_from_this is
// used. A malformed address sends its error before this returns, so listeners belong on the view
// first. The request takes its settings here, while received reads maxBytes and limits again when
// the reply comes.
void RemoteImageView::setSource(const String& url) {
    close();
    clearPicture();
    source_ = url;
    if (trim(url).empty()) return;
    if (!HttpRequest::isWebAddress(trim(url))) {
        failed("not a web address");
        return;
    }
    auto data = HttpRequestData::get(String(trim(url)));
    data.dataFormat = HttpDataFormat::Binary;
    data.maxReplyBytes = maxBytes;
    data.redirectRule = redirectRule;
    data.totalTimeoutMs = totalTimeoutMs;
    data.lowSpeedWindowMs = lowSpeedWindowMs;
    request_ = HttpRequest::create();
    std::weak_ptr<RemoteImageView> self = std::static_pointer_cast<RemoteImageView>(shared_from_this());
    request_->addEventListener(HttpRequest::COMPLETE, [self](Event&) {
        if (auto v = self.lock()) v->received();
    });
    request_->addEventListener(HttpRequest::IO_ERROR, [self](Event& e) {
        if (auto v = self.lock()) {
            auto* err = e.as<ErrorEvent>();
            v->failed(err ? "fetch failed: " + toUtf8(err->text) : "fetch failed");
        }
    });
    request_->load(std::move(data));
}

void RemoteImageView::close() {
    if (request_) {
        request_->close();
        request_.reset();
    }
    if (timer_) clearTimer(timer_);
    timer_ = 0;
}

void RemoteImageView::setBoxSize(double width, double height) {
    boxW_ = std::max(0.0, width);
    boxH_ = std::max(0.0, height);
    boundsChanged();
    layout();
}

// Delays of 0 or 10 ms give 100, while 20 stays 20; an index out of range gives 100 too.
int RemoteImageView::delayOf(int frame) const {
    if (frame < 0 || size_t(frame) >= frames_.size()) return kDefaultDelayMs;
    int d = frames_[size_t(frame)].delayMs;
    return d <= kShortDelayMs ? kDefaultDelayMs : d;
}

std::vector<int> RemoteImageView::delays() const {
    std::vector<int> out;
    out.reserve(frames_.size());
    for (size_t i = 0; i < frames_.size(); ++i) out.push_back(delayOf(int(i)));
    return out;
}

Rect RemoteImageView::contentBounds() const {
    return {0, 0, boxW_, boxH_};
}

void RemoteImageView::received() {
    // The local pointer keeps the reply bytes alive while they are decoded, and leaves request_
    // free for a listener that calls setSource.
    auto req = std::move(request_);
    if (!req) return;
    const Bytes& body = req->bytes();
    if (body.size() > maxBytes) {
        failed("the reply is larger than " + std::to_string(maxBytes) + " bytes");
        return;
    }
    std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(body.data()), body.size());
    // Only the bytes say what the reply is; a content type or a file name never does.
    if (codec::sniffImageFormat(data) == codec::ImageFormat::Unknown) {
        failed("the reply is not a picture");
        return;
    }
    auto frames = codec::decodeFrames(data, limits);
    if (!frames || frames->empty()) {
        failed(frames ? "the picture has no frames" : frames.error());
        return;
    }
    frames_ = std::move(*frames);
    showFrame(0);
    // Scheduled before the event goes out, so a COMPLETE listener that calls close() does stop the
    // animation.
    schedule();
    Event e(Event::COMPLETE);
    dispatchEvent(e);
}

void RemoteImageView::failed(const std::string& why) {
    trace("remote picture: " + toUtf8(source_) + " is not shown: " + why);
    clearPicture();
    ErrorEvent e(ErrorEvent::IO_ERROR, fromUtf8(why));
    dispatchEvent(e);
}

void RemoteImageView::clearPicture() {
    if (timer_) clearTimer(timer_);
    timer_ = 0;
    frames_.clear();
    current_ = 0;
    if (picture_) {
        removeChild(picture_);
        picture_.reset();
    }
}

void RemoteImageView::showFrame(int index) {
    if (frames_.empty()) return;
    // Wraps for the loop: after frame 2 of three, index 3 gives 0.
    current_ = index % int(frames_.size());
    if (!picture_) {
        picture_ = Bitmap::create(nullptr, smoothing);
        addChild(picture_);
    }
    picture_->bitmapData = frames_[size_t(current_)].bitmap;
    picture_->smoothing = smoothing;
    layout();
}

void RemoteImageView::schedule() {
    if (frames_.size() < 2) return;
    // Only the next delay: a frame change costs the same however many frames there are.
    int delay = delayOf(current_);
    std::weak_ptr<RemoteImageView> self = std::static_pointer_cast<RemoteImageView>(shared_from_this());
    timer_ = setTimeout(
        [self] {
            auto v = self.lock();
            if (!v) return;
            // This timer has fired, so its id is dropped before schedule stores the next one.
            v->timer_ = 0;
            v->showFrame(v->current_ + 1);
            v->schedule();
        },
        delay);
}

// A 200 x 100 picture in a 400 x 60 box has ratios 2 and 0.6; keeping proportions takes 0.6,
// giving 120 x 60 at x 140, y 0. If either box side is 0 the scale stays 1, and only an axis with
// a size is centred.
void RemoteImageView::layout() {
    if (!picture_ || !picture_->bitmapData) return;
    double w = picture_->bitmapData->width(), h = picture_->bitmapData->height();
    if (w <= 0 || h <= 0) return;
    double sx = 1, sy = 1;
    if (scaleContent && boxW_ > 0 && boxH_ > 0) {
        sx = boxW_ / w;
        sy = boxH_ / h;
        if (maintainAspectRatio) sx = sy = std::min(sx, sy);
    }
    picture_->setScaleX(sx);
    picture_->setScaleY(sy);
    picture_->setX(boxW_ > 0 ? (boxW_ - w * sx) / 2 : 0);
    picture_->setY(boxH_ > 0 ? (boxH_ - h * sy) / 2 : 0);
}

}  // namespace platform
