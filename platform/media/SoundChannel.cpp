/*
 * Plays decoded samples through a GStreamer pipeline: a Feeder passes them from the PcmStore to an
 * appsrc, and volume, panorama, conversion and resampling follow before the sink. start builds
 * this, then registers the channel with SoundMixer, which keeps it alive, and with the frame loop,
 * which calls poll. Peaks are measured as buffers flow and read through atomics, while bus
 * messages wait until poll takes them. A stop, the end of the stream and an output error all end a
 * running channel through finish, and endPosition_ must be set before that call.
 */
#include "platform/media/SoundChannel.h"

#include <gst/app/gstappsrc.h>
#include <gst/audio/audio.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/core/Trace.h"
#include "platform/media/GstAudio.h"
#include "platform/media/SoundMixer.h"
#include "platform/system/FrameLoop.h"

namespace platform {

using namespace media;

namespace {

double clampUnit(double v, double lo) {
    // std::clamp would hand a NaN straight back, so it is turned into 0 here: silence for a
    // volume, the centre for a pan.
    if (std::isnan(v)) return 0;
    return std::clamp(v, lo, 1.0);
}

// Peaks of the last buffer that went to the sink, kept as float bits.
struct Peaks {
    std::atomic<float> left{0};
    std::atomic<float> right{0};
};

// Runs on GStreamer's streaming thread for each buffer and lets it pass unchanged. Buffers that
// are not stereo or cannot be mapped leave the previous peaks standing.
GstPadProbeReturn measurePeaks(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto* peaks = static_cast<Peaks*>(data);
    GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!buf || !caps) {
        if (caps) gst_caps_unref(caps);
        return GST_PAD_PROBE_OK;
    }
    GstAudioInfo ai;
    bool ok = gst_audio_info_from_caps(&ai, caps);
    gst_caps_unref(caps);
    if (!ok || GST_AUDIO_INFO_CHANNELS(&ai) != 2) return GST_PAD_PROBE_OK;
    GstMapInfo map;
    if (!gst_buffer_map(buf, &map, GST_MAP_READ)) return GST_PAD_PROBE_OK;
    float l = 0, r = 0;
    if (GST_AUDIO_INFO_FORMAT(&ai) == GST_AUDIO_FORMAT_S16) {
        auto* s = reinterpret_cast<const int16_t*>(map.data);
        size_t n = map.size / sizeof(int16_t) / 2;
        for (size_t i = 0; i < n; ++i) {
            // Dividing by 32768 brings the lowest sample, -32768, to exactly 1, and 16384 to 0.5.
            l = std::max(l, std::abs(s[2 * i] / 32768.0f));
            r = std::max(r, std::abs(s[2 * i + 1] / 32768.0f));
        }
    } else if (GST_AUDIO_INFO_FORMAT(&ai) == GST_AUDIO_FORMAT_F32) {
        auto* s = reinterpret_cast<const float*>(map.data);
        size_t n = map.size / sizeof(float) / 2;
        for (size_t i = 0; i < n; ++i) {
            l = std::max(l, std::abs(s[2 * i]));
            r = std::max(r, std::abs(s[2 * i + 1]));
        }
    }
    gst_buffer_unmap(buf, &map);
    // Float samples can exceed full scale, so the peaks are capped at 1.
    peaks->left.store(std::min(l, 1.0f));
    peaks->right.store(std::min(r, 1.0f));
    return GST_PAD_PROBE_OK;
}

void onNeedData(GstAppSrc*, guint, gpointer data) {
    (*static_cast<std::shared_ptr<Feeder>*>(data))->feed();
}

// The appsrc holds its own heap-allocated shared_ptr, so the feeder outlives any callback still
// running after the channel has let go of it.
void dropFeederRef(gpointer data) { delete static_cast<std::shared_ptr<Feeder>*>(data); }

}  // namespace

struct SoundChannel::Impl {
    std::shared_ptr<PcmStore> store;
    std::shared_ptr<Feeder> feeder;
    std::shared_ptr<Peaks> peaks = std::make_shared<Peaks>();
    GstElement* pipeline = nullptr;
    GstElement* volume = nullptr;
    GstElement* pan = nullptr;
    GstBus* bus = nullptr;
    FrameLoop::PollId poller = 0;

    ~Impl() { teardown(); }

    // Halts the feeder before the state change, which waits for the streaming threads to stop.
    // volume and pan belong to the pipeline and are just forgotten, not unreferenced. Pointers are
    // cleared along the way, so a second call, such as the one from the destructor, does nothing
    // more.
    void teardown() {
        if (feeder) feeder->halt();
        if (pipeline) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
            pipeline = nullptr;
        }
        if (bus) gst_object_unref(bus);
        bus = nullptr;
        volume = pan = nullptr;
        if (store && feeder) store->removeFeeder(feeder.get());
        feeder.reset();
    }

    // Output frames heard so far, from the pipeline's clock.
    uint64_t playedFrames() const {
        gint64 pos = 0;
        // The query can fail while the pipeline has no position yet; that counts as nothing heard.
        if (!pipeline || !gst_element_query_position(pipeline, GST_FORMAT_TIME, &pos) || pos < 0)
            return 0;
        // The scaling helper keeps the product from overflowing 64 bits. At a rate of 44100, 1.5 s
        // gives 66150 frames.
        return gst_util_uint64_scale(uint64_t(pos), kRate, GST_SECOND);
    }
};

SoundChannel::SoundChannel() : impl_(std::make_unique<Impl>()) {}

std::shared_ptr<SoundChannel> SoundChannel::idle() {
    return std::shared_ptr<SoundChannel>(new SoundChannel());
}

SoundChannel::~SoundChannel() {
    if (impl_->poller) FrameLoop::instance().removePoller(impl_->poller);
}

// running_ is set and the channel registered only once the pipeline has accepted PLAYING, so a
// failed start leaves nothing in the mixer or the frame loop.
bool SoundChannel::start(std::shared_ptr<PcmStore> store, double startMs, int loops) {
    if (!ensureGstreamer()) return false;
    Impl& d = *impl_;
    d.store = std::move(store);
    d.pipeline = gst_pipeline_new(nullptr);
    GstElement* src = gst_element_factory_make("appsrc", nullptr);
    d.volume = gst_element_factory_make("volume", nullptr);
    d.pan = gst_element_factory_make("audiopanorama", nullptr);
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    GstElement* sink = makeAudioSink();
    GstElement* parts[] = {src, d.volume, d.pan, convert, resample, sink};
    if (!std::all_of(std::begin(parts), std::end(parts), [](GstElement* e) { return e; })) {
        warn("sound: a GStreamer element for playing is missing (appsrc, volume, audiopanorama, "
              "audioconvert, audioresample or the sink)");
        // No bin owns these elements yet and their references are floating: sinking each one first
        // makes the unref release it properly.
        for (GstElement* e : parts)
            if (e) gst_object_unref(gst_object_ref_sink(e));
        d.volume = d.pan = nullptr;
        gst_object_unref(d.pipeline);
        d.pipeline = nullptr;
        return false;
    }
    // The bin takes over the elements here, so from now on releasing the pipeline releases them
    // too.
    gst_bin_add_many(GST_BIN(d.pipeline), src, d.volume, d.pan, convert, resample, sink, nullptr);
    if (!gst_element_link_many(src, d.volume, d.pan, convert, resample, sink, nullptr)) {
        warn("sound: could not link the playing pipeline");
        d.teardown();
        return false;
    }

    GstAudioInfo info;
    gst_audio_info_set_format(&info, GST_AUDIO_FORMAT_S16, kRate, kChannels, nullptr);
    GstCaps* caps = gst_audio_info_to_caps(&info);
    // With min-percent at 50 the appsrc asks for more once its queue is under half full, rather
    // than waiting until it runs dry.
    g_object_set(src, "caps", caps, "format", GST_FORMAT_TIME, "is-live", FALSE, "block", FALSE,
                 "min-percent", 50u, nullptr);
    gst_caps_unref(caps);
    // "simple": panning only lowers the far side, it never mixes one side into the other.
    g_object_set(d.pan, "method", 1, nullptr);

    // A NaN, infinite or negative start means the beginning. At a rate of 44100, 500 ms becomes
    // frame 22050.
    double startFrames = std::isfinite(startMs) && startMs > 0 ? startMs * kRate / 1000.0 : 0;
    d.feeder = std::make_shared<Feeder>(d.store, src, size_t(startFrames), loops);
    GstAppSrcCallbacks callbacks{};
    callbacks.need_data = onNeedData;
    gst_app_src_set_callbacks(GST_APP_SRC(src), &callbacks, new std::shared_ptr<Feeder>(d.feeder),
                              dropFeederRef);
    d.store->addFeeder(d.feeder);

    // Probing behind the panorama element makes the peaks include volume and pan. The probe owns a
    // shared_ptr to them, freed when the probe goes.
    GstPad* pad = gst_element_get_static_pad(d.pan, "src");
    auto* peaks = new std::shared_ptr<Peaks>(d.peaks);
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad* p, GstPadProbeInfo* i, gpointer data) {
            return measurePeaks(p, i, static_cast<std::shared_ptr<Peaks>*>(data)->get());
        },
        peaks, [](gpointer data) { delete static_cast<std::shared_ptr<Peaks>*>(data); });
    gst_object_unref(pad);

    d.bus = gst_element_get_bus(d.pipeline);
    // Set before playing starts, so the first samples already have the right level.
    applyVolume();
    if (gst_element_set_state(d.pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        warn("sound: the audio output could not start");
        d.teardown();
        return false;
    }
    running_ = true;
    auto me = std::static_pointer_cast<SoundChannel>(shared_from_this());
    SoundMixer::add(me);
    // A weak reference: the poller must not keep the channel alive, as that is the mixer's part
    // until finish.
    std::weak_ptr<SoundChannel> self = me;
    d.poller = FrameLoop::instance().addPoller([self] {
        if (auto ch = self.lock()) ch->poll();
    });
    return true;
}

double SoundChannel::position() const {
    if (!running_ || !impl_->feeder) return endPosition_;
    // The clock counts output frames across all loops; the feeder maps that count back to a place
    // in the sound.
    return impl_->feeder->soundFrame(impl_->playedFrames()) * 1000.0 / kRate;
}

void SoundChannel::stop() {
    if (!running_) return;
    // Must be read before finish, which drops the pipeline and feeder that position needs.
    endPosition_ = position();
    finish(false);
}

void SoundChannel::setSoundTransform(const SoundTransform& transform) {
    transform_ = transform;
    applyVolume();
}

void SoundChannel::applyVolume() {
    if (!impl_->volume) return;
    const SoundTransform& global = SoundMixer::soundTransform();
    double v = clampUnit(transform_.volume, 0) * clampUnit(global.volume, 0);
    // Each pan is clamped before adding: 3 and -0.5 give 1 - 0.5 = 0.5, where the raw sum 2.5
    // would end at 1.
    double p = clampUnit(clampUnit(transform_.pan, -1) + clampUnit(global.pan, -1), -1);
    g_object_set(impl_->volume, "volume", v, nullptr);
    g_object_set(impl_->pan, "panorama", float(p), nullptr);
}

double SoundChannel::leftPeak() const { return running_ ? impl_->peaks->left.load() : 0; }
double SoundChannel::rightPeak() const { return running_ ? impl_->peaks->right.load() : 0; }

void SoundChannel::poll() {
    Impl& d = *impl_;
    while (running_ && d.bus) {
        GstMessage* msg = gst_bus_pop_filtered(
            d.bus, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (!msg) return;
        bool eos = GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
        if (eos) {
            // At the end of the stream the position comes from the frames pushed, not from the
            // clock.
            endPosition_ = d.feeder->soundFrame(d.feeder->pushedFrames()) * 1000.0 / kRate;
        } else {
            // Only the output can fail here (the samples are already decoded): go on silently
            // from now on, and end this channel so nobody waits for it forever.
            warn("sound: the audio output failed (" + messageText(msg) +
                  "); sounds play silently from now on");
            fallBackToNullOutput();
            endPosition_ = position();
        }
        gst_message_unref(msg);
        finish(true);
    }
}

// The running_ check lets only the first call act, so completion is announced at most once. The
// event goes out last, when the channel has already left the mixer and listeners see playing() as
// false.
void SoundChannel::finish(bool completed) {
    if (!running_) return;
    running_ = false;
    // Removal from the mixer may drop the last outside reference; this one keeps the object valid
    // through the dispatch.
    auto keep = std::static_pointer_cast<SoundChannel>(shared_from_this());
    if (impl_->poller) FrameLoop::instance().removePoller(impl_->poller);
    impl_->poller = 0;
    impl_->teardown();
    SoundMixer::remove(this);
    if (completed) dispatchEvent(Event(SOUND_COMPLETE));
}

}  // namespace platform
