/*
 * Decodes a sound address to 16-bit PCM in a GStreamer pipeline and serves it for playing and
 * extracting, even while loading goes on. Streaming threads append samples to a shared store and
 * count source bytes; they dispatch no events. A poller on the frame loop reads those counts and
 * the pipeline's bus, moves the state from Loading to Loaded or Failed, and dispatches the events.
 * A sound leaves Idle once, so it takes a single load.
 */
#include "platform/media/Sound.h"

#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/core/Trace.h"
#include "platform/media/GstAudio.h"
#include "platform/media/SoundMixer.h"
#include "platform/system/FrameLoop.h"

namespace platform {

using namespace media;

namespace {

// What the loader's streaming threads share with the frame loop's thread.
struct LoadShared {
    std::shared_ptr<PcmStore> store = std::make_shared<PcmStore>();
    // Holds no reference: the pipeline owns the element, so the pointer is good only while the
    // pipeline lives.
    GstElement* convert = nullptr;        // the decoder's audio pad links here
    std::atomic<int64_t> bytesSeen{0};    // furthest byte the source has given
    std::atomic<bool> capped{false};
    // Guards source, which the source-setup handler replaces while bytesTotal may be querying it.
    std::mutex mutex;
    GstElement* source = nullptr;         // for the byte total, referenced

    ~LoadShared() {
        if (source) gst_object_unref(source);
    }
};

using SharedRef = std::shared_ptr<LoadShared>;

// Each callback registration owns a heap-allocated SharedRef, which keeps LoadShared alive until
// GStreamer drops that registration through one of the two functions below.
SharedRef& ref(gpointer data) { return *static_cast<SharedRef*>(data); }
void dropRef(gpointer data, GClosure* = nullptr) { delete static_cast<SharedRef*>(data); }
void dropRefPlain(gpointer data) { delete static_cast<SharedRef*>(data); }

GstPadProbeReturn countBytes(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto& shared = ref(data);
    auto seen = [&](GstBuffer* buf) {
        // A buffer with an offset gives its end directly: offset 4096 and size 4096 make 8192.
        // Without an offset, its size is added to the count so far.
        int64_t end = GST_BUFFER_OFFSET_IS_VALID(buf)
                          ? int64_t(GST_BUFFER_OFFSET(buf) + gst_buffer_get_size(buf))
                          : shared->bytesSeen.load() + int64_t(gst_buffer_get_size(buf));
        int64_t now = shared->bytesSeen.load();
        // The count only rises. A failed exchange reloads now, so the loop ends once the value is
        // stored or another thread has stored one at least as high; rereading earlier bytes
        // changes nothing.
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

void onSourceSetup(GstElement*, GstElement* source, gpointer data) {
    auto& shared = ref(data);
    {
        std::lock_guard lock(shared->mutex);
        if (shared->source) gst_object_unref(shared->source);
        shared->source = GST_ELEMENT(gst_object_ref(source));
    }
    // A source without a static "src" pad gets no probe, and bytesSeen then stays 0.
    if (GstPad* pad = gst_element_get_static_pad(source, "src")) {
        gst_pad_add_probe(pad,
                          GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER |
                                          GST_PAD_PROBE_TYPE_BUFFER_LIST),
                          countBytes, new SharedRef(shared), dropRefPlain);
        gst_object_unref(pad);
    }
}

void onPadAdded(GstElement*, GstPad* pad, gpointer data) {
    auto& shared = ref(data);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    // A new pad may have no negotiated caps yet, so what it could carry is asked instead.
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    bool audio = false;
    if (caps && gst_caps_get_size(caps) > 0) {
        const gchar* name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
        audio = g_str_has_prefix(name, "audio/");
    }
    if (caps) gst_caps_unref(caps);
    if (!audio) return;  // a video or text stream beside the sound is left out
    GstPad* sink = gst_element_get_static_pad(shared->convert, "sink");
    // The first audio pad wins; a further audio stream finds the sink linked and is left out.
    if (!gst_pad_is_linked(sink)) gst_pad_link(pad, sink);
    gst_object_unref(sink);
}

GstFlowReturn onSample(GstAppSink* appsink, gpointer data) {
    auto& shared = ref(data);
    GstSample* sample = gst_app_sink_pull_sample(appsink);
    if (!sample) return GST_FLOW_EOS;
    GstFlowReturn ret = GST_FLOW_OK;
    GstBuffer* buf = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buf && gst_buffer_map(buf, &map, GST_MAP_READ)) {
        // A frame is one sample for each channel: with two channels, 4096 bytes hold 1024 frames.
        size_t frames = map.size / (sizeof(int16_t) * kChannels);
        if (!shared->store->append(reinterpret_cast<const int16_t*>(map.data), frames)) {
            // The store refuses samples both when it is full and after stop has finished it; only
            // the first case counts as capped. Either way EOS tells the pipeline to send no more.
            if (!shared->store->finished()) shared->capped.store(true);
            ret = GST_FLOW_EOS;
        }
        gst_buffer_unmap(buf, &map);
    }
    gst_sample_unref(sample);
    return ret;
}

void onEos(GstAppSink*, gpointer data) {
    // Here and not on the frame loop, so channels waiting at the end finish on time.
    ref(data)->store->finish();
}

}  // namespace

struct Sound::Loader {
    SharedRef shared = std::make_shared<LoadShared>();
    GstElement* pipeline = nullptr;
    GstBus* bus = nullptr;
    FrameLoop::PollId poller = 0;

    ~Loader() { stop(); }

    // Builds the pipeline and sets it going. On false the caller reports the error, and stop later
    // releases whatever pipeline was made.
    bool start(const std::string& uri) {
        pipeline = gst_pipeline_new(nullptr);
        GstElement* decode = gst_element_factory_make("uridecodebin", nullptr);
        GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
        GstElement* resample = gst_element_factory_make("audioresample", nullptr);
        GstElement* sink = gst_element_factory_make("appsink", nullptr);
        GstElement* parts[] = {decode, convert, resample, sink};
        bool all = true;
        for (GstElement* e : parts) all = all && e;
        if (!all) {
            // New elements carry a floating reference that no bin has taken yet; sinking it and
            // then dropping it frees them.
            for (GstElement* e : parts)
                if (e) gst_object_unref(gst_object_ref_sink(e));
            return false;
        }
        gst_bin_add_many(GST_BIN(pipeline), decode, convert, resample, sink, nullptr);
        // The decoder stays unlinked here because its pads appear only once the stream is known;
        // onPadAdded joins them to convert.
        if (!gst_element_link_many(convert, resample, sink, nullptr)) return false;
        shared->convert = convert;
        // Exact samples: a 16-bit source passes through untouched.
        g_object_set(convert, "dithering", 0, "noise-shaping", 0, nullptr);

        GstAudioInfo info;
        gst_audio_info_set_format(&info, GST_AUDIO_FORMAT_S16, kRate, kChannels, nullptr);
        GstCaps* caps = gst_audio_info_to_caps(&info);
        // Fixed caps make the converters deliver the store's format whatever the source holds, and
        // sync off lets decoding run ahead of playing speed.
        g_object_set(sink, "caps", caps, "sync", FALSE, "emit-signals", FALSE, nullptr);
        gst_caps_unref(caps);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = onSample;
        callbacks.eos = onEos;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new SharedRef(shared),
                                   dropRefPlain);

        g_object_set(decode, "uri", uri.c_str(), nullptr);
        g_signal_connect_data(decode, "source-setup", G_CALLBACK(onSourceSetup),
                              new SharedRef(shared), dropRef, GConnectFlags(0));
        g_signal_connect_data(decode, "pad-added", G_CALLBACK(onPadAdded), new SharedRef(shared),
                              dropRef, GConnectFlags(0));
        bus = gst_element_get_bus(pipeline);
        // A failure to start is reported on the bus as well; poll reads it from there.
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        return true;
    }

    // Setting the state to NULL ends the streaming threads before the pipeline is released.
    // Finishing the store comes last and also happens when no pipeline was built, so channels do
    // not wait for samples that will never come. Calling it twice is harmless, as endLoading and
    // the destructor may both do.
    void stop() {
        if (pipeline) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
            pipeline = nullptr;
        }
        if (bus) gst_object_unref(bus);
        bus = nullptr;
        shared->store->finish();
    }

    // Gives 0 when the length is unknown, for instance before a source exists or when it cannot
    // tell its size.
    double bytesTotal() {
        std::lock_guard lock(shared->mutex);
        gint64 total = 0;
        if (shared->source && gst_element_query_duration(shared->source, GST_FORMAT_BYTES, &total))
            return total > 0 ? double(total) : 0;
        return 0;
    }
};

Sound::Sound() : loader_(std::make_unique<Loader>()) {}

std::shared_ptr<Sound> Sound::create(const String& url) {
    auto sound = create();
    sound->load(url);
    return sound;
}

Sound::~Sound() {
    if (loader_->poller) FrameLoop::instance().removePoller(loader_->poller);
}

void Sound::load(const String& url) {
    if (state_ != State::Idle) {
        warn("sound: a sound loads one address only; " + toUtf8(url) + " is ignored");
        return;
    }
    url_ = url;
    // Errors found below are only noted while the state stays Loading, so listeners added after
    // create(url) returns still hear OPEN and then IO_ERROR.
    state_ = State::Loading;
    // The poller must not keep the sound alive; the lock inside it also holds the sound through a
    // poll in which a listener drops the last outside pointer.
    std::weak_ptr<Sound> self = std::static_pointer_cast<Sound>(shared_from_this());
    loader_->poller = FrameLoop::instance().addPoller([self] {
        if (auto sound = self.lock()) sound->poll();
    });
    std::string why;
    std::string uri = toUri(url, why);
    if (uri.empty()) {
        pendingError_ = why;  // reported from the frame loop like any other failure
        return;
    }
    if (!ensureGstreamer()) {
        pendingError_ = "GStreamer is not available";
        return;
    }
    if (!loader_->start(uri)) pendingError_ = "a GStreamer element for decoding is missing";
}

// Samples decoded so far stay playable, and the state becomes Loaded without a COMPLETE event.
void Sound::close() {
    if (state_ != State::Loading) return;
    trace("sound: loading of " + toUtf8(url_) + " closed");
    endLoading();
    state_ = State::Loaded;
}

// In milliseconds, from the frames stored so far, so it grows during loading.
double Sound::length() const { return loader_->shared->store->frames() * 1000.0 / SAMPLE_RATE; }

void Sound::endLoading() {
    if (loader_->poller) FrameLoop::instance().removePoller(loader_->poller);
    loader_->poller = 0;
    loader_->stop();
}

void Sound::fail(const std::string& why) {
    warn("sound: cannot load " + toUtf8(url_) + ": " + why);
    // Loading is ended and the state set before the event, so a listener sees a sound that has
    // already failed.
    endLoading();
    state_ = State::Failed;
    dispatchEvent(ErrorEvent(ErrorEvent::IO_ERROR,
                             u"Error #2032: Stream Error. URL: " + url_, 2032));
}

void Sound::poll() {
    if (state_ != State::Loading) return;
    if (!openSent_) {
        openSent_ = true;
        dispatchEvent(Event(Event::OPEN));
        // An OPEN listener may have called close, after which nothing more may be reported.
        if (state_ != State::Loading) return;
    }
    if (!pendingError_.empty()) {
        fail(pendingError_);
        return;
    }
    Loader& l = *loader_;
    bool done = false;
    while (l.bus && !done) {
        // Messages of other types are discarded by the filtered pop, so they do not pile up on the
        // bus.
        GstMessage* msg =
            gst_bus_pop_filtered(l.bus, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (!msg) break;
        if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
            std::string text = messageText(msg);
            gst_message_unref(msg);
            fail(text);
            return;
        }
        gst_message_unref(msg);
        done = true;
    }
    if (l.shared->capped.load()) {
        warn("sound: " + toUtf8(url_) + " is longer than 20 minutes; the rest is left out");
        done = true;
    }

    // Both numbers are read before endLoading shuts the pipeline down, as the total comes from
    // querying the source element.
    double total = l.bytesTotal();
    double loaded = double(l.shared->bytesSeen.load());
    if (total > 0 && loaded > total) loaded = total;
    if (done) {
        // The last progress always reads as full: an unknown total with 5000 bytes seen gives 5000
        // of 5000, and 7900 of 8000 becomes 8000 of 8000.
        if (total <= 0) total = loaded;
        loaded = total;
        endLoading();
        // Set before the last PROGRESS and COMPLETE, so a close called from either listener does
        // nothing.
        state_ = State::Loaded;
    }
    if (loaded != bytesLoaded_ || total != bytesTotal_) {
        bytesLoaded_ = loaded;
        bytesTotal_ = total;
        dispatchEvent(ProgressEvent(ProgressEvent::PROGRESS, loaded, total));
    }
    if (done) dispatchEvent(Event(Event::COMPLETE));
}

std::shared_ptr<SoundChannel> Sound::play(double startTime, int loops,
                                          const SoundTransform& transform) {
    auto& store = loader_->shared->store;
    // A load that failed partway can still be played up to what was decoded; with no frames there
    // is nothing to play.
    if (state_ == State::Idle || (state_ == State::Failed && store->frames() == 0)) return nullptr;
    if (SoundMixer::playingChannels() >= SoundMixer::MAX_CHANNELS) {
        warn("sound: too many channels playing; " + toUtf8(url_) + " is not played");
        return nullptr;
    }
    std::shared_ptr<SoundChannel> channel(new SoundChannel());
    channel->transform_ = transform;
    if (!channel->start(store, startTime, loops)) return nullptr;
    return channel;
}

double Sound::extract(std::vector<uint8_t>& target, double length, double startPosition) {
    // Written as a negation so that NaN is refused along with lengths below one frame.
    if (!(length >= 1)) return 0;
    // A negative or NaN start goes on from where the previous call ended.
    double from = startPosition >= 0 ? std::floor(startPosition) : extractNext_;
    auto& store = *loader_->shared->store;
    size_t have = store.frames();
    // Checked before the cast to size_t, so a huge or infinite start never reaches it. The
    // position is kept, and a later call can continue there once more has been decoded.
    if (from >= double(have)) {
        extractNext_ = from;
        return 0;
    }
    size_t first = size_t(from);
    // With 1000 frames stored and a start of 900, asking for 4096 gives 100.
    size_t count = size_t(std::min(std::floor(length), double(have - first)));
    std::vector<int16_t> pcm(count * kChannels);
    // The count that copy returns, not the one asked for, sizes the output and moves the position.
    count = store.copy(first, count, pcm.data(), nullptr, nullptr);
    size_t at = target.size();
    target.resize(at + count * kChannels * sizeof(float));
    for (size_t i = 0; i < count * kChannels; ++i) {
        // Maps -32768 to -1.0 and 32767 to just under 1.0.
        float f = pcm[i] / 32768.0f;
        uint32_t bits = std::bit_cast<uint32_t>(f);
        // The output is little-endian floats on every platform; memcpy then writes them at any
        // byte offset, since target may already hold data of any length.
        if constexpr (std::endian::native == std::endian::big) bits = std::byteswap(bits);
        std::memcpy(target.data() + at + i * sizeof(float), &bits, sizeof(bits));
    }
    extractNext_ = double(first + count);
    return double(count);
}

}  // namespace platform
