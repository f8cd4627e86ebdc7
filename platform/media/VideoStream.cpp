/*
 * Makes video streams, through the installed factory or as scripted ones, and carries their
 * frames, status codes and errors to the attached video, the event listeners and the client. The
 * send functions deliver inside the call, while postStatus() and the scripted play() queue on the
 * frame loop with a weak pointer, so a waiting notice keeps no stream alive. Connections hold
 * their streams weakly too. The factory and the list of scripted streams are function-local
 * statics, shared by all callers in the process.
 */
#include "platform/media/VideoStream.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/display/BitmapData.h"
#include "platform/media/Video.h"
#include "platform/system/FrameLoop.h"
#include "platform/system/HardwareVideo.h"

namespace platform {

namespace {
VideoStream::Factory& factory() {
    static VideoStream::Factory f;
    return f;
}
std::vector<std::weak_ptr<ScriptedVideoStream>>& scriptedMade() {
    static std::vector<std::weak_ptr<ScriptedVideoStream>> made;
    return made;
}
Value status(const String& code, bool error) {
    Value info = Value::object();
    info[u"code"] = code;
    info[u"level"] = String(error ? u"error" : u"status");
    return info;
}
}  // namespace

void StreamConnection::close() {
    connected_ = false;
    // The list is moved out first because s->close() may run code that calls create() on this
    // connection, and a push_back into the vector being walked would invalidate the loop.
    auto streams = std::move(streams_);
    streams_.clear();
    for (auto& w : streams)
        if (auto s = w.lock()) s->close();
}

std::shared_ptr<VideoStream> VideoStream::create(const std::shared_ptr<StreamConnection>& connection) {
    std::shared_ptr<VideoStream> stream;
    if (factory()) {
        stream = factory()();
    } else {
        auto scripted = std::make_shared<ScriptedVideoStream>();
        scriptedMade().push_back(scripted);
        stream = scripted;
    }
    if (!stream) return nullptr;
    if (connection) {
        std::erase_if(connection->streams_, [](auto& w) { return w.expired(); });
        connection->streams_.push_back(stream);
    }
    return stream;
}

void VideoStream::setFactory(Factory f) {
    factory() = std::move(f);
}
bool VideoStream::hasFactory() {
    return bool(factory());
}

VideoStream::~VideoStream() = default;

void VideoStream::showFrame(VideoFrame frame) {
    frame_ = std::move(frame);
    ++framesShown_;
    // video_ may be out of date: a video since given another stream fails the stream_ test, and
    // the frame is then stored and counted but not shown.
    if (auto v = video_.lock(); v && v->stream_.get() == this) v->show(frame_);
}

void VideoStream::sendStatus(const String& code, bool error) {
    if (code == PLAY_START) HardwareVideo::streamStarted();
    NetStatusEvent e(status(code, error));
    dispatchEvent(e);
}

void VideoStream::postStatus(const String& code, bool error) {
    // shared_from_this() needs a stream already owned by a shared_ptr. When the task runs, just
    // the stream's lifetime is checked, not whether it still plays.
    std::weak_ptr<EventDispatcher> self = shared_from_this();
    FrameLoop::instance().post([self, code, error] {
        if (auto s = self.lock()) static_cast<VideoStream*>(s.get())->sendStatus(code, error);
    });
}

void VideoStream::sendMetaData(const Value& info) {
    // The shared_ptr in c keeps the client alive during the call; with no client left the notice
    // is dropped.
    if (auto c = client()) c->onMetaData(info);
}

void VideoStream::sendPlayStatus(const String& code) {
    if (auto c = client()) c->onPlayStatus(status(code, false));
}

void VideoStream::sendIoError(const String& text) {
    ErrorEvent e(ErrorEvent::IO_ERROR, text, 2032);
    dispatchEvent(e);
}

void VideoStream::sendAsyncError(const String& text) {
    AsyncErrorEvent e(text);
    dispatchEvent(e);
}

// --- ScriptedVideoStream ---

std::vector<std::shared_ptr<ScriptedVideoStream>> ScriptedVideoStream::made() {
    std::vector<std::shared_ptr<ScriptedVideoStream>> out;
    for (auto& w : scriptedMade())
        if (auto s = w.lock()) out.push_back(std::move(s));
    return out;
}

std::shared_ptr<ScriptedVideoStream> ScriptedVideoStream::last() {
    auto all = made();
    return all.empty() ? nullptr : all.back();
}

void ScriptedVideoStream::forgetMade() {
    scriptedMade().clear();
}

void ScriptedVideoStream::play(const String& url) {
    calls.push_back("play " + toUtf8(url));
    setUrl(url);
    playing_ = true;
    paused_ = false;
    time_ = 0;
    // Numbers this play so that a queued start can tell whether it was superseded. With play(a) as
    // 1 and play(b) as 2 before the next frame, the first task finds plays_ == 2 and stays silent,
    // so one start is sent.
    uint64_t play = ++plays_;
    std::weak_ptr<EventDispatcher> self = shared_from_this();
    FrameLoop::instance().post([self, play] {
        auto s = std::static_pointer_cast<ScriptedVideoStream>(self.lock());
        // A play that failed or was closed before it started says nothing.
        if (s && s->plays_ == play && s->playing_) s->sendStatus(PLAY_START);
    });
}

void ScriptedVideoStream::pause() {
    calls.push_back("pause");
    // The call is recorded above even when nothing changes; a second pause() in a row is listed
    // but posts no second notice.
    if (!playing_ || paused_) return;
    paused_ = true;
    postStatus(PAUSE_NOTIFY);
}

void ScriptedVideoStream::resume() {
    calls.push_back("resume");
    if (!playing_ || !paused_) return;
    paused_ = false;
    postStatus(UNPAUSE_NOTIFY);
}

void ScriptedVideoStream::seek(double seconds) {
    // 7.9 becomes 7, -3 becomes 0, and NaN or infinity becomes 0.
    double s = std::isfinite(seconds) ? std::floor(std::max(0.0, seconds)) : 0;
    calls.push_back("seek " + toUtf8(number::toString(s)));
    if (!playing_) return;
    time_ = s;
    postStatus(SEEK_NOTIFY);
}

void ScriptedVideoStream::close() {
    calls.push_back("close");
    playing_ = false;
    paused_ = false;
}

void ScriptedVideoStream::applyVolume() {
    calls.push_back("volume " + toUtf8(number::toString(soundTransform().volume)));
}

void ScriptedVideoStream::deliverMetaData(double duration, int width, int height, double frameRate) {
    Value info = Value::object();
    info[u"duration"] = duration;
    info[u"width"] = width;
    info[u"height"] = height;
    info[u"framerate"] = frameRate;
    sendStatus(BUFFER_FULL);
    sendMetaData(info);
}

void ScriptedVideoStream::deliverFrame(const std::shared_ptr<BitmapData>& picture) {
    if (!picture || picture->width() <= 0 || picture->height() <= 0) return;
    VideoFrame f;
    f.width = picture->width();
    f.height = picture->height();
    f.stride = picture->stride();
    f.pixels = reinterpret_cast<const uint8_t*>(picture->data());
    // No pixels are copied here, so the frame must share ownership of the bitmap its pointer
    // reaches into.
    f.keep = picture;
    showFrame(std::move(f));
}

void ScriptedVideoStream::finish() {
    if (!playing_) return;
    sendStatus(BUFFER_FLUSH);
    sendStatus(PLAY_STOP);
    sendPlayStatus(PLAY_COMPLETE);
}

void ScriptedVideoStream::failNotFound(const String& text) {
    // Cleared before the notices, so listeners already see closed() as true and a start still
    // queued by play() is dropped.
    playing_ = false;
    sendStatus(PLAY_STREAM_NOT_FOUND, true);
    sendIoError(text);
}

}  // namespace platform
