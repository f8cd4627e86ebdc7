/*
 * Carries decoded sound from a loader to GStreamer, with the start-up, address and sink helpers
 * around it. Samples are appended to a PcmStore, and each Feeder copies them from there into its
 * own appsrc, so several channels can play one store at different places, even while it grows. A
 * feeder that runs dry marks itself starved, and the store wakes it when more arrives or loading
 * ends. Where both locks are held, the feeder's is taken first and then the store's. The choice of
 * a silent output is process-wide and held in atomics.
 */
#include "platform/media/GstAudio.h"

#include <gst/app/gstappsrc.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/core/Trace.h"

namespace platform::media {

namespace {

std::atomic<int> nullOverride{-1};
std::atomic<bool> deviceFailed{false};

constexpr size_t kChunkFrames = 2048;                        // ~46 ms per buffer
constexpr guint64 kQueueBytes = kChunkFrames * 4 * 8;         // ~370 ms queued ahead

bool envNull() {
    const char* audio = std::getenv("VELANDRA_AUDIO");
    if (audio && std::strcmp(audio, "null") == 0) return true;
    const char* test = std::getenv("VELANDRA_TEST");
    return test && *test && std::strcmp(test, "0") != 0;
}

}  // namespace

bool ensureGstreamer() {
    // A static local runs its initialiser once even with several threads calling, so a failure is
    // remembered too and not tried again.
    static const bool ok = [] {
        GError* err = nullptr;
        if (gst_init_check(nullptr, nullptr, &err)) return true;
        warn(std::string("sound: GStreamer could not start: ") + (err ? err->message : "unknown"));
        if (err) g_error_free(err);
        return false;
    }();
    return ok;
}

bool nullOutputActive() {
    // A failed device outranks the override: once set, not even mode 0 brings the real output
    // back.
    if (deviceFailed.load()) return true;
    int mode = nullOverride.load();
    if (mode >= 0) return mode == 1;
    return envNull();
}

void setNullOutputOverride(int mode) { nullOverride.store(mode < 0 ? -1 : (mode ? 1 : 0)); }

void fallBackToNullOutput() { deviceFailed.store(true); }

// The element returned carries a floating reference, which the bin or pipeline it is put into
// takes over. Null comes back when not even a fakesink can be made.
GstElement* makeAudioSink() {
    if (!nullOutputActive()) {
        // autoaudiosink picks the system output and itself falls back to a clocked fake sink.
        if (GstElement* sink = gst_element_factory_make("autoaudiosink", nullptr)) return sink;
    }
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    // sync: time passes as if the sound were heard, so positions and completions are real.
    if (sink) g_object_set(sink, "sync", TRUE, nullptr);
    return sink;
}

// GStreamer's file source would block for ever in open() on a FIFO, and read a device without
// end: only a regular file is handed over (a missing one fails in GStreamer with its own words).
static bool isPlainOrMissing(const std::string& path, std::string& why) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return true;
    why = path + " is not a regular file";
    return false;
}

std::string toUri(const String& url, std::string& why) {
    std::string text = toUtf8(trim(url));
    if (text.empty()) {
        why = "empty address";
        return {};
    }
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    auto has = [&](const char* prefix) { return lower.rfind(prefix, 0) == 0; };
    if (has("http://") || has("https://")) {
        if (!gst_uri_is_valid(text.c_str())) {
            why = "malformed address";
            return {};
        }
        return text;
    }
    if (has("file://")) {
        if (!gst_uri_is_valid(text.c_str())) {
            why = "malformed address";
            return {};
        }
        // The location is the unescaped local path, so the file check sees the name on disk and
        // not its percent escapes.
        gchar* local = gst_uri_get_location(text.c_str());
        const bool plain = !local || isPlainOrMissing(local, why);
        g_free(local);
        return plain ? text : std::string();
    }
    // Any other scheme (ftp:, data:, rtsp: ...) is refused; a bare name is a local path.
    size_t colon = text.find(':');
    size_t slash = text.find('/');
    // The colon ends a scheme only past a one-letter prefix and before any slash: data:abc is
    // refused, while a:b, dir/a:b.mp3 and, for its space, my song: one.mp3 go on as paths.
    if (colon != std::string::npos && colon > 1 && (slash == std::string::npos || colon < slash)) {
        bool scheme = std::all_of(text.begin(), text.begin() + long(colon), [](unsigned char c) {
            return std::isalnum(c) || c == '+' || c == '-' || c == '.';
        });
        if (scheme) {
            why = "unsupported address scheme";
            return {};
        }
    }
    if (!isPlainOrMissing(text, why)) return {};
    GError* err = nullptr;
    gchar* uri = gst_filename_to_uri(text.c_str(), &err);
    if (!uri) {
        why = err ? err->message : "bad path";
        if (err) g_error_free(err);
        return {};
    }
    std::string out(uri);
    g_free(uri);
    return out;
}

std::string messageText(GstMessage* msg) {
    GError* err = nullptr;
    gchar* debug = nullptr;
    if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR)
        gst_message_parse_error(msg, &err, &debug);
    else if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_WARNING)
        gst_message_parse_warning(msg, &err, &debug);
    // The text is copied before the error is freed; a message that is neither error nor warning
    // yields its type name.
    std::string text = err ? err->message : GST_MESSAGE_TYPE_NAME(msg);
    if (err) g_error_free(err);
    g_free(debug);
    return text;
}

// --- PcmStore ---

bool PcmStore::append(const int16_t* samples, size_t frames) {
    bool whole = true;
    {
        std::lock_guard lock(mutex_);
        if (finished_) return false;
        if (frames_ + frames > kMaxFrames) {
            frames = kMaxFrames - frames_;
            whole = false;
        }
        while (frames > 0) {
            // A block is filled up before a new one starts: 1000 frames arriving at frame 65000
            // put 536 into the open block and 464 into a new one.
            size_t at = frames_ % kBlockFrames;
            if (at == 0) blocks_.push_back(std::make_unique<int16_t[]>(kBlockFrames * kChannels));
            size_t n = std::min(frames, kBlockFrames - at);
            std::memcpy(blocks_.back().get() + at * kChannels, samples, n * kChannels * sizeof(int16_t));
            samples += n * kChannels;
            frames -= n;
            frames_ += n;
        }
    }
    wakeFeeders();
    return whole;
}

void PcmStore::finish() {
    {
        std::lock_guard lock(mutex_);
        if (finished_) return;
        finished_ = true;
    }
    wakeFeeders();
}

bool PcmStore::finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

size_t PcmStore::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

size_t PcmStore::copy(size_t from, size_t count, int16_t* out, bool* finished,
                      size_t* total) const {
    std::lock_guard lock(mutex_);
    // Both are read under the same lock as the samples, so a caller that gets 0 frames with
    // finished set knows that none will follow.
    if (finished) *finished = finished_;
    if (total) *total = frames_;
    if (from >= frames_) return 0;
    size_t n = std::min(count, frames_ - from);
    for (size_t done = 0; done < n;) {
        size_t at = (from + done) % kBlockFrames;
        size_t take = std::min(n - done, kBlockFrames - at);
        std::memcpy(out + done * kChannels, blocks_[(from + done) / kBlockFrames].get() + at * kChannels,
                    take * kChannels * sizeof(int16_t));
        done += take;
    }
    return n;
}

void PcmStore::addFeeder(const std::shared_ptr<Feeder>& feeder) {
    std::lock_guard lock(mutex_);
    feeders_.push_back(feeder);
}

void PcmStore::removeFeeder(const Feeder* feeder) {
    std::lock_guard lock(mutex_);
    std::erase_if(feeders_, [&](const std::weak_ptr<Feeder>& w) {
        auto f = w.lock();
        return !f || f.get() == feeder;
    });
}

void PcmStore::wakeFeeders() {
    std::vector<std::shared_ptr<Feeder>> live;
    {
        std::lock_guard lock(mutex_);
        // Locked into shared pointers, so no feeder can be destroyed while it is woken.
        for (auto& w : feeders_)
            if (auto f = w.lock()) live.push_back(std::move(f));
    }
    // Outside the store's lock: a feeder takes its own lock and then the store's.
    for (auto& f : live) f->wake();
}

// --- Feeder ---

Feeder::Feeder(std::shared_ptr<PcmStore> store, GstElement* appsrc, size_t startFrame, int plays)
    : store_(std::move(store)),
      src_(GST_ELEMENT(gst_object_ref(appsrc))),
      startFrame_(startFrame),
      playsLeft_(std::max(1, plays)),
      cursor_(startFrame) {
    g_object_set(src_, "max-bytes", kQueueBytes, nullptr);
}

Feeder::~Feeder() { gst_object_unref(src_); }

// Runs until the queue is full, the store is dry or the last pass ends, holding the lock
// throughout so that two threads cannot interleave their chunks.
void Feeder::feed() {
    std::lock_guard lock(mutex_);
    if (done_) return;
    starved_ = false;
    std::vector<int16_t> chunk(kChunkFrames * kChannels);
    for (;;) {
        if (gst_app_src_get_current_level_bytes(GST_APP_SRC(src_)) >= kQueueBytes) return;
        bool finished = false;
        size_t total = 0;
        size_t n = store_->copy(cursor_, kChunkFrames, chunk.data(), &finished, &total);
        if (n > 0) {
            gsize bytes = n * kChannels * sizeof(int16_t);
            GstBuffer* buf = gst_buffer_new_allocate(nullptr, bytes, nullptr);
            gst_buffer_fill(buf, 0, chunk.data(), bytes);
            // Times come from the running total and the duration is the difference of two such
            // times, so rounding does not add up to gaps: the second full chunk starts at 2048 /
            // 44100 s, about 46.44 ms.
            GstClockTime pts = gst_util_uint64_scale(pushed_, GST_SECOND, kRate);
            GST_BUFFER_PTS(buf) = pts;
            GST_BUFFER_DURATION(buf) = gst_util_uint64_scale(pushed_ + n, GST_SECOND, kRate) - pts;
            if (gst_app_src_push_buffer(GST_APP_SRC(src_), buf) != GST_FLOW_OK) {
                done_ = true;  // flushing or shut down
                return;
            }
            cursor_ += n;
            pushed_ += n;
            continue;
        }
        if (!finished) {
            // An append that lands after the copy above finds this lock held; its wake waits, then
            // sees the flag, so no arrival is missed.
            starved_ = true;  // progressive load: wait for the loader to wake us
            return;
        }
        // A later pass begins at startFrame_, not at 0. With a start at or past the end there is
        // nothing to repeat, and the stream ends at once.
        if (playsLeft_ > 1 && total > startFrame_) {
            --playsLeft_;
            cursor_ = startFrame_;
            wraps_.push_back(pushed_);
            continue;
        }
        gst_app_src_end_of_stream(GST_APP_SRC(src_));
        done_ = true;
        return;
    }
}

void Feeder::wake() {
    {
        std::lock_guard lock(mutex_);
        // The lock is released before feed, which takes the same non-recursive mutex.
        if (!starved_ || done_) return;
    }
    feed();
}

void Feeder::halt() {
    // Waits for a feed in progress, so once this returns no further buffer is pushed.
    std::lock_guard lock(mutex_);
    done_ = true;
}

size_t Feeder::soundFrame(uint64_t played) const {
    std::lock_guard lock(mutex_);
    played = std::min(played, pushed_);
    uint64_t passStart = 0;
    // Takes the last pass begun by then. A 1000-frame sound started at 400 wraps at output frame
    // 600, so after 700 frames it is at 400 + 100 = 500.
    for (uint64_t w : wraps_)
        if (w <= played) passStart = w;
    return startFrame_ + size_t(played - passStart);
}

uint64_t Feeder::pushedFrames() const {
    std::lock_guard lock(mutex_);
    return pushed_;
}

}  // namespace platform::media
