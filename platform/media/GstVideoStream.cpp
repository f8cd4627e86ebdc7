/*
 * Plays video through a playbin pipeline whose pictures end in an appsink. play builds and starts
 * the pipeline without waiting; from then on poll, run by the frame loop, reads the bus, follows
 * the volume, takes pictures and tells the listeners. The source's callbacks touch nothing of the
 * stream but a small shared block with the source element and a byte count. A listener may call
 * play or close in the middle of a notice, so code that goes on after one compares generation_
 * with the value it had before and stops if it has changed.
 */
#include "platform/media/GstVideoStream.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/core/Trace.h"
#include "platform/media/GstAudio.h"
#include "platform/media/SoundMixer.h"
#include "platform/net/HttpRequest.h"
#include "platform/system/FrameLoop.h"
#include "platform/system/PlatformInfo.h"

namespace platform::media {

namespace {

// Read once, as a stream is constructed: a change reaches only streams made later.
std::atomic<bool> gUnpaced{false};

constexpr guint kPlayFlagText = 1u << 2;  // subtitles: never drawn here

// What the source element's streaming thread shares with the loop's thread.
struct SourceShared {
    // Guards source alone; the byte count is atomic and is read and written without it.
    std::mutex mutex;
    GstElement* source = nullptr;
    std::atomic<int64_t> bytesSeen{0};
    ~SourceShared() {
        if (source) gst_object_unref(source);
    }
};
using SourceRef = std::shared_ptr<SourceShared>;

// The callback data is a SourceRef of its own on the heap. The shared block thus lives until
// GStreamer drops the probe or the signal connection, even if the stream has let go of it already.
void dropSourceRef(gpointer data) {
    delete static_cast<SourceRef*>(data);
}
void dropSourceRefClosure(gpointer data, GClosure*) {
    delete static_cast<SourceRef*>(data);
}

// Keeps the furthest byte reached, not a sum: buffers at offsets 0 and 4096 of 4096 bytes each
// give 8192, and reading from 0 again after a seek leaves it there. A buffer without an offset is
// taken to follow the furthest byte so far.
GstPadProbeReturn countBytes(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto& shared = *static_cast<SourceRef*>(data);
    auto seen = [&](GstBuffer* buf) {
        int64_t now = shared->bytesSeen.load();
        int64_t end = GST_BUFFER_OFFSET_IS_VALID(buf)
                          ? int64_t(GST_BUFFER_OFFSET(buf) + gst_buffer_get_size(buf))
                          : now + int64_t(gst_buffer_get_size(buf));
        // A failed exchange reloads now, so the loop ends when end is stored or another thread has
        // already stored as much or more.
        while (end > now && !shared->bytesSeen.compare_exchange_weak(now, end)) {
        }
    };
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
        if (GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info)) seen(buf);
    } else if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
        if (GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info))
            for (guint i = 0; i < gst_buffer_list_length(list); ++i) seen(gst_buffer_list_get(list, i));
    }
    return GST_PAD_PROBE_OK;
}

// Runs when playbin has made its source element. The block keeps one reference, and a later source
// replaces the earlier one under the lock because bytesTotal may be querying it.
void onSourceSetup(GstElement*, GstElement* source, gpointer data) {
    auto& shared = *static_cast<SourceRef*>(data);
    {
        std::lock_guard lock(shared->mutex);
        if (shared->source) gst_object_unref(shared->source);
        shared->source = GST_ELEMENT(gst_object_ref(source));
    }
    // A source without a fixed pad of this name gets no probe, and its bytes are not counted.
    if (GstPad* pad = gst_element_get_static_pad(source, "src")) {
        gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                          countBytes, new SourceRef(shared), dropSourceRef);
        gst_object_unref(pad);
    }
}

// A decoded picture mapped for reading; unmapped and released with the last VideoFrame copy.
struct MappedSample {
    GstSample* sample = nullptr;
    GstVideoFrame frame{};
    bool mapped = false;
    // Copes with a half-finished setup: a sample that could not be mapped is still released.
    ~MappedSample() {
        if (mapped) gst_video_frame_unmap(&frame);
        if (sample) gst_sample_unref(sample);
    }
};

// NaN and infinities become 0, which is silence; 1.7 becomes 1.
double clampUnit(double v) {
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}

class GstVideoStream : public VideoStream {
  public:
    GstVideoStream() : unpaced_(gUnpaced.load()) {}
    ~GstVideoStream() override {
        teardown();
        // The poller is removed only here. teardown leaves it in place, and the next play uses it
        // again.
        if (poller_) FrameLoop::instance().removePoller(poller_);
    }

    void play(const String& url) override;
    void pause() override;
    void resume() override;
    void seek(double seconds) override;
    void close() override { teardown(); }

    double time() const override { return time_; }
    double bytesLoaded() const override;
    double bytesTotal() const override;
    bool paused() const override { return paused_; }

  protected:
    void applyVolume() override;

  private:
    void poll();
    void teardown();
    void fail(const std::string& why);
    void takeSamples();
    bool show(GstSample* sample);
    void sendMetaOnce(bool force);
    void doSeek(double seconds);
    void readDuration();
    // Needs the stream to be owned by a shared_ptr; on any other instance shared_from_this throws.
    std::weak_ptr<GstVideoStream> weakSelf() {
        return std::static_pointer_cast<GstVideoStream>(shared_from_this());
    }

    const bool unpaced_;
    GstElement* pipeline_ = nullptr;
    GstElement* sink_ = nullptr;
    GstBus* bus_ = nullptr;
    SourceRef source_;
    FrameLoop::PollId poller_ = 0;
    uint64_t generation_ = 0;  // grows at every play and close: a listener may do either
    // A failure found inside play waits here for the next poll, so play itself returns before
    // listeners hear of it.
    std::string pendingError_;
    bool localFile_ = false;
    bool paused_ = false;
    // Set when the bus reports the preroll and cleared by each successful seek; while it is false,
    // seeks wait in pendingSeek_.
    bool prerolled_ = false;
    bool started_ = false;  // a picture or the preroll came: later failures are asynchronous
    bool metaSent_ = false;
    bool ended_ = false;
    // The pipeline is held paused for want of data. This is kept apart from paused_, which is what
    // the caller asked for; the pipeline plays only when both are false.
    bool buffering_ = false;
    // One picture is to be fetched as the preroll, because the paused pipeline renders none.
    bool wantPreroll_ = false;
    bool soundOnly_ = false;  // no picture will come: the metadata tells the length alone
    int pollsSinceFirstFrame_ = 0;
    std::optional<double> pendingSeek_;
    double time_ = 0;
    // In seconds; -1 until the length is known.
    double duration_ = -1;
    int width_ = 0, height_ = 0;
    double frameRate_ = 0;
    // No clamped volume equals -1, so the first applyVolume of each play always sets the pipeline.
    double appliedVolume_ = -1;
};

// Drops the old playback first, then resets every field that teardown leaves alone. Each early
// return leaves pendingError_ set and no pipeline, and the next poll turns that into the failure
// notices.
void GstVideoStream::play(const String& url) {
    teardown();
    ++generation_;
    setUrl(url);
    paused_ = prerolled_ = started_ = metaSent_ = ended_ = buffering_ = wantPreroll_ = soundOnly_ = false;
    pollsSinceFirstFrame_ = 0;
    pendingSeek_.reset();
    time_ = 0;
    duration_ = -1;
    width_ = height_ = 0;
    frameRate_ = 0;
    appliedVolume_ = -1;
    pendingError_.clear();
    if (!poller_) {
        auto self = weakSelf();
        // The loop holds the stream weakly; a strong reference here would keep it alive for as
        // long as the poller exists.
        poller_ = FrameLoop::instance().addPoller([self] {
            if (auto s = self.lock()) s->poll();
        });
    }

    String address = trim(url);
    localFile_ = !HttpRequest::isWebAddress(address);
    std::string why;
    std::string uri;
    // Only plain paths are resolved and checked here. A relative one starts at the application
    // folder, not the working directory; file addresses go to toUri as they are.
    if (localFile_ && !startsWith(toLower(address), u"file:")) {
        std::filesystem::path path(toUtf8(address));
        if (path.is_relative()) path = PlatformInfo::applicationDirectory() / path;
        std::error_code ec;
        if (address.empty() || !std::filesystem::is_regular_file(path, ec)) {
            pendingError_ = address.empty() ? "empty address" : "no such file";
            return;
        }
        uri = toUri(fromUtf8(path.string()), why);
    } else {
        uri = toUri(address, why);
    }
    if (uri.empty()) {
        pendingError_ = why;
        return;
    }
    if (!ensureGstreamer()) {
        pendingError_ = "GStreamer is not available";
        return;
    }
    pipeline_ = gst_element_factory_make("playbin", nullptr);
    sink_ = gst_element_factory_make("appsink", nullptr);
    if (!pipeline_ || !sink_) {
        // New elements carry a floating reference. Sinking it and then dropping it frees whichever
        // of the two was made.
        if (pipeline_) gst_object_unref(gst_object_ref_sink(pipeline_));
        if (sink_) gst_object_unref(gst_object_ref_sink(sink_));
        pipeline_ = sink_ = nullptr;
        pendingError_ = "the GStreamer player is missing";
        return;
    }
    gst_object_ref_sink(sink_);  // kept for pulling; playbin takes its own reference
    // The decoders' own planar form: pictures are handed over as decoded and turned into pixels
    // only as they are drawn, straight into the stage's surface.
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", nullptr);
    // Paced: the sink releases each picture at its time and keeps only the newest, so a slow
    // frame never holds decoding back. Unpaced: every picture waits until it is taken.
    g_object_set(sink_, "caps", caps, "sync", gboolean(!unpaced_), "max-buffers", guint(1), "drop",
                 gboolean(!unpaced_), "emit-signals", FALSE, "enable-last-sample", FALSE, nullptr);
    gst_caps_unref(caps);

    GstElement* audio = nullptr;
    // Without pacing the sound must not follow the clock either, or it would hold the pipeline to
    // real time.
    if (unpaced_) {
        audio = gst_element_factory_make("fakesink", nullptr);
        if (audio) g_object_set(audio, "sync", FALSE, nullptr);
    } else {
        audio = makeAudioSink();
    }
    guint flags = 0;
    g_object_get(pipeline_, "flags", &flags, nullptr);
    // Clears the subtitle bit and keeps the other flags: 7 becomes 3.
    g_object_set(pipeline_, "uri", uri.c_str(), "video-sink", sink_, "flags", flags & ~kPlayFlagText,
                 nullptr);
    if (audio) g_object_set(pipeline_, "audio-sink", audio, nullptr);

    source_ = std::make_shared<SourceShared>();
    g_signal_connect_data(pipeline_, "source-setup", G_CALLBACK(onSourceSetup), new SourceRef(source_),
                          dropSourceRefClosure, GConnectFlags(0));
    // Our own reference to the bus, released in teardown.
    bus_ = gst_element_get_bus(pipeline_);
    // Set before the start, so the first sound already has the right volume.
    applyVolume();
    // A failure to start is reported on the bus too; poll reads it there.
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    postStatus(PLAY_START);
}

void GstVideoStream::pause() {
    if (!pipeline_ || paused_) return;
    paused_ = true;
    gst_element_set_state(pipeline_, GST_STATE_PAUSED);
    postStatus(PAUSE_NOTIFY);
}

void GstVideoStream::resume() {
    if (!pipeline_ || !paused_) return;
    paused_ = false;
    // While data is short the pipeline stays paused; poll starts it once the buffer is full, since
    // paused_ is now false.
    if (!buffering_) gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    postStatus(UNPAUSE_NOTIFY);
}

void GstVideoStream::seek(double seconds) {
    if (!pipeline_) return;
    // Positions are whole seconds: 12.7 becomes 12, and negative or non-finite values become 0.
    // With a known length of 90.4, a seek to 200 goes to 90.
    double s = std::isfinite(seconds) ? std::floor(std::max(0.0, seconds)) : 0;
    if (duration_ > 0 && s > duration_) s = std::floor(duration_);
    if (!prerolled_) {
        // A later seek overwrites this one, so only the last is carried out. time_ moves at once,
        // so time() already gives the new place.
        pendingSeek_ = s;  // the pipeline cannot seek before it has prerolled
        time_ = s;
        return;
    }
    doSeek(s);
}

void GstVideoStream::doSeek(double s) {
    // Accurate: the next picture is the one at that second, not the key frame before it.
    bool ok = gst_element_seek_simple(pipeline_, GST_FORMAT_TIME,
                                      GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                      gint64(s * double(GST_SECOND)));
    if (!ok) {
        trace("video: " + toUtf8(url()) + " cannot seek to " + std::to_string(int64_t(s)) + " s");
        postStatus(SEEK_INVALID_TIME, true);
        return;
    }
    time_ = s;
    // Playing on from here may reach the end again, and its notices must then go out again.
    ended_ = false;
    // The flush makes the pipeline preroll anew. Until the bus reports that, further seeks are
    // stored instead of sent.
    prerolled_ = false;
    wantPreroll_ = paused_;  // paused, the picture at the new place comes as the preroll
    postStatus(SEEK_NOTIFY);
}

double GstVideoStream::bytesTotal() const {
    if (!source_) return 0;
    // onSourceSetup may replace the source from another thread; the lock keeps the element alive
    // during the query.
    std::lock_guard lock(source_->mutex);
    gint64 total = 0;
    if (source_->source && gst_element_query_duration(source_->source, GST_FORMAT_BYTES, &total) && total > 0)
        return double(total);
    return 0;
}

double GstVideoStream::bytesLoaded() const {
    if (!source_) return 0;
    double total = bytesTotal();
    if (localFile_) return total;  // a local file is all there from the start
    double seen = double(source_->bytesSeen.load());
    // The count never passes a known total: 5200 seen of 5000 gives 5000. With the total unknown,
    // the bare count is given.
    return total > 0 ? std::min(seen, total) : seen;
}

void GstVideoStream::applyVolume() {
    if (!pipeline_) return;
    // The stream's volume times the global one: 0.5 and 0.8 give 0.4. poll calls this on every
    // pass, so an unchanged product returns before touching the pipeline.
    double v = clampUnit(soundTransform().volume) * clampUnit(SoundMixer::volume());
    if (v == appliedVolume_) return;
    appliedVolume_ = v;
    g_object_set(pipeline_, "volume", v, nullptr);
}

// Safe to call twice, as each pointer is cleared once released. Position, size and length stay, so
// time() still answers after a close.
void GstVideoStream::teardown() {
    ++generation_;
    if (pipeline_) {
        // An element must be in the NULL state before its last reference goes; this also stops the
        // streaming threads.
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
        pipeline_ = nullptr;
    }
    if (sink_) gst_object_unref(sink_);
    sink_ = nullptr;
    if (bus_) gst_object_unref(bus_);
    bus_ = nullptr;
    source_.reset();
    pendingSeek_.reset();
}

void GstVideoStream::fail(const std::string& why) {
    trace("video: cannot play " + toUtf8(url()) + ": " + why);
    bool began = started_;
    teardown();
    // Read after teardown, which raises the number itself; an earlier value would never match and
    // the error would not be sent.
    uint64_t gen = generation_;
    // A stream that had begun reports an asynchronous error; one that never started reports a
    // stream not found and an I/O error.
    if (began) {
        sendStatus(PLAY_FAILED, true);
        if (gen == generation_) sendAsyncError(fromUtf8(why));
    } else {
        sendStatus(PLAY_STREAM_NOT_FOUND, true);
        if (gen == generation_) sendIoError(u"Error #2032: Stream Error. URL: " + url());
    }
}

void GstVideoStream::readDuration() {
    gint64 d = 0;
    // A failed query keeps the length known before. GStreamer counts nanoseconds: 12500000000
    // gives 12.5.
    if (pipeline_ && gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &d) && d > 0)
        duration_ = double(d) / double(GST_SECOND);
}

void GstVideoStream::sendMetaOnce(bool force) {
    // Goes out once per play, and not before there is a picture size or the stream is known to
    // have no video.
    if (metaSent_ || (width_ <= 0 && !soundOnly_)) return;
    // With the length still unknown, the notice waits until 30 polls have been counted and then
    // gives a duration of 0. force, used at the end of the stream, skips that wait.
    if (duration_ <= 0) readDuration();
    // Some streams tell their length only later; a picture without it waits a little.
    if (duration_ <= 0 && !force && pollsSinceFirstFrame_ < 30) return;
    metaSent_ = true;
    Value info = Value::object();
    info[u"duration"] = duration_ > 0 ? duration_ : 0.0;
    info[u"width"] = width_;
    info[u"height"] = height_;
    info[u"framerate"] = frameRate_;
    uint64_t gen = generation_;
    sendStatus(BUFFER_FULL);
    if (gen == generation_) sendMetaData(info);
}

// Takes over the sample on every path. False means the picture could not be read; true is also
// returned when a listener moved the stream on and the picture was dropped.
bool GstVideoStream::show(GstSample* sample) {
    auto mapped = std::make_shared<MappedSample>();
    mapped->sample = sample;  // owned from here
    GstBuffer* buf = gst_sample_get_buffer(sample);
    GstCaps* caps = gst_sample_get_caps(sample);
    GstVideoInfo info;
    if (!buf || !caps || !gst_video_info_from_caps(&info, caps)) return false;
    if (!gst_video_frame_map(&mapped->frame, &info, buf, GST_MAP_READ)) return false;
    mapped->mapped = true;

    width_ = GST_VIDEO_INFO_WIDTH(&info);
    height_ = GST_VIDEO_INFO_HEIGHT(&info);
    // A denominator of 0 keeps the earlier rate. 30000 over 1001 gives about 29.97.
    if (GST_VIDEO_INFO_FPS_D(&info) > 0)
        frameRate_ = double(GST_VIDEO_INFO_FPS_N(&info)) / GST_VIDEO_INFO_FPS_D(&info);
    // Stream time, not buffer time: an edit list or a seek moves the segment, not the picture.
    if (const GstSegment* seg = gst_sample_get_segment(sample); seg && GST_BUFFER_PTS_IS_VALID(buf)) {
        // With a segment that starts at 2 s and stands for stream time 0, a picture stamped 2.5 s
        // is at 0.5 s. A stamp outside the segment gives no valid time, and time_ stays.
        guint64 st = gst_segment_to_stream_time(seg, GST_FORMAT_TIME, GST_BUFFER_PTS(buf));
        if (GST_CLOCK_TIME_IS_VALID(st)) time_ = double(st) / double(GST_SECOND);
    }
    started_ = true;
    uint64_t gen = generation_;
    sendMetaOnce(false);
    // The metadata listener started or closed something: this picture belongs to the old playback
    // and must not be shown.
    if (gen != generation_) return true;

    VideoFrame f;
    GstVideoFrame& vf = mapped->frame;
    f.width = GST_VIDEO_FRAME_WIDTH(&vf);
    f.height = GST_VIDEO_FRAME_HEIGHT(&vf);
    f.stride = GST_VIDEO_FRAME_PLANE_STRIDE(&vf, 0);
    f.pixels = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&vf, 0));
    if (GST_VIDEO_FRAME_FORMAT(&vf) == GST_VIDEO_FORMAT_I420) {
        f.u = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&vf, 1));
        f.v = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&vf, 2));
        f.strideU = GST_VIDEO_FRAME_PLANE_STRIDE(&vf, 1);
        f.strideV = GST_VIDEO_FRAME_PLANE_STRIDE(&vf, 2);
        const GstVideoColorimetry& c = GST_VIDEO_INFO_COLORIMETRY(&info);
        // The matrix is looked at before the range: BT.709 and BT.2020 are chosen whatever the
        // range, and full range counts only for the rest. Anything else keeps the frame's default.
        if (c.matrix == GST_VIDEO_COLOR_MATRIX_BT709)
            f.matrix = VideoFrame::Matrix::Bt709;
        else if (c.matrix == GST_VIDEO_COLOR_MATRIX_BT2020)
            f.matrix = VideoFrame::Matrix::Bt2020;
        else if (c.range == GST_VIDEO_COLOR_RANGE_0_255)
            f.matrix = VideoFrame::Matrix::FullRange601;
    } else if (GST_VIDEO_FRAME_FORMAT(&vf) != GST_VIDEO_FORMAT_BGRx) {
        return false;
    }
    // The plane pointers lead into the mapped buffer, so the frame carries the mapping with it.
    f.keep = mapped;
    showFrame(std::move(f));
    return true;
}

void GstVideoStream::takeSamples() {
    if (!sink_) return;
    GstAppSink* sink = GST_APP_SINK(sink_);
    GstSample* latest = nullptr;
    // After a seek prerolled_ is false until the bus reports the new place, so no preroll is asked
    // for before then.
    if (wantPreroll_ && prerolled_) {
        // Asked again until it is there: the pipeline may tell it prerolled before our sink has
        // the picture.
        latest = gst_app_sink_try_pull_preroll(sink, 0);
        if (latest) wantPreroll_ = false;
    }
    // Paced, only the newest picture matters; unpaced, one a frame. Paused, none is rendered,
    // and asking for one would drop the preroll (the sink forgets it at every such call), which
    // on a busy machine may come before the pipeline says it prerolled.
    while (!paused_) {
        // A timeout of 0 returns at once when there is no picture, so the frame loop is never held
        // up.
        GstSample* s = gst_app_sink_try_pull_sample(sink, 0);
        if (!s) break;
        // A newer picture replaces the one in hand, the preroll included, and the older one must
        // be released.
        if (latest) gst_sample_unref(latest);
        latest = s;
        if (unpaced_) break;
    }
    if (!latest) return;
    // The sink reuses its sample objects and must find them unshared: keep a copy of our own.
    GstSample* own = gst_sample_new(gst_sample_get_buffer(latest), gst_sample_get_caps(latest),
                                    gst_sample_get_segment(latest), nullptr);
    gst_sample_unref(latest);
    latest = own;
    if (!show(latest)) trace("video: a picture of " + toUtf8(url()) + " could not be read");
}

void GstVideoStream::poll() {
    if (!pendingError_.empty()) {
        // Moved out and cleared first: a listener told of the failure may call play again, and an
        // error from that call must survive for the next poll.
        std::string why = std::move(pendingError_);
        pendingError_.clear();
        fail(why);
        return;
    }
    if (!pipeline_) return;
    uint64_t gen = generation_;
    while (bus_) {
        GstMessage* msg = gst_bus_pop(bus_);
        if (!msg) break;
        GstMessageType type = GST_MESSAGE_TYPE(msg);
        if (type == GST_MESSAGE_ERROR) {
            std::string text = messageText(msg);
            // The text is already a copy, so the message can go before fail drops the bus and
            // tells the listeners.
            gst_message_unref(msg);
            fail(text);
            return;
        }
        // Comes after the first preroll and again after each flushing seek.
        if (type == GST_MESSAGE_ASYNC_DONE) {
            prerolled_ = true;
            started_ = true;
            readDuration();
            gint videos = 0;
            g_object_get(pipeline_, "n-video", &videos, nullptr);
            soundOnly_ = videos == 0;
            // Paused before the first picture: it is there as the preroll.
            if (paused_ && framesShown() == 0) wantPreroll_ = true;
            if (soundOnly_) sendMetaOnce(false);
            if (gen != generation_) {
                gst_message_unref(msg);
                return;
            }
            if (pendingSeek_) {
                double s = *pendingSeek_;
                // Cleared before the seek is made, so it is tried once, even if it fails.
                pendingSeek_.reset();
                doSeek(s);
            }
        } else if (type == GST_MESSAGE_DURATION_CHANGED) {
            readDuration();
        } else if (type == GST_MESSAGE_BUFFERING && !localFile_) {
            gint percent = 100;
            gst_message_parse_buffering(msg, &percent);
            // Only the changes are acted on: 40 percent pauses and reports an empty buffer, 70
            // does nothing, 100 reports it full and plays on unless the caller has paused.
            if (percent < 100 && !buffering_) {
                buffering_ = true;
                gst_element_set_state(pipeline_, GST_STATE_PAUSED);
                sendStatus(BUFFER_EMPTY);
            } else if (percent >= 100 && buffering_) {
                buffering_ = false;
                if (!paused_) gst_element_set_state(pipeline_, GST_STATE_PLAYING);
                sendStatus(BUFFER_FULL);
            }
        } else if (type == GST_MESSAGE_EOS && !ended_) {
            // Released here because this branch returns by itself and does not reach the release
            // at the foot of the loop.
            gst_message_unref(msg);
            takeSamples();  // the last picture before the end notice
            if (gen != generation_) return;
            // Further end messages are ignored until a seek or a new play clears this.
            ended_ = true;
            sendMetaOnce(true);
            if (gen != generation_) return;
            // The last picture starts before the end: at 25 frames a second a 10 s video stops at
            // 9.96, and the time is moved up to 10.
            if (duration_ > 0) time_ = std::max(time_, duration_);
            sendStatus(BUFFER_FLUSH);
            if (gen != generation_) return;
            sendStatus(PLAY_STOP);
            if (gen != generation_) return;
            sendPlayStatus(PLAY_COMPLETE);
            return;
        }
        gst_message_unref(msg);
        if (gen != generation_) return;
    }
    applyVolume();  // follows the global volume too
    takeSamples();
    if (gen != generation_) return;
    if (started_ && !metaSent_) {
        // Counts polls, not pictures, so a paused stream also gets its metadata in the end.
        ++pollsSinceFirstFrame_;
        sendMetaOnce(false);
    }
    // Also covers the time before the first picture. Once a picture has given a width, time_
    // follows the pictures.
    if (width_ <= 0 && !paused_ && pipeline_) {
        // Sound alone: the position comes from the pipeline.
        gint64 pos = 0;
        if (gst_element_query_position(pipeline_, GST_FORMAT_TIME, &pos) && pos >= 0)
            time_ = double(pos) / double(GST_SECOND);
    }
}

}  // namespace

std::shared_ptr<VideoStream> makeGstreamerVideoStream() {
    return std::make_shared<GstVideoStream>();
}

bool useGstreamerVideo() {
    // On failure the factory set before stays in place.
    if (!ensureGstreamer()) return false;
    VideoStream::setFactory([] { return makeGstreamerVideoStream(); });
    return true;
}

void setVideoUnpaced(bool on) {
    gUnpaced.store(on);
}

}  // namespace platform::media
