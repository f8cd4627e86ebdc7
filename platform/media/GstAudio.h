#pragma once
// Internal to platform/media: GStreamer start-up, the output sink, address checks and the
// decoded-sample store shared by a sound and its channels. Not for app/ code.
#include <gst/gst.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/String.h"

namespace platform::media {

inline constexpr int kRate = 44100;
inline constexpr int kChannels = 2;
// Decoded sound kept in memory is capped (an endless stream must not eat the machine).
inline constexpr size_t kMaxFrames = size_t(kRate) * 60 * 20;

// Starts GStreamer once; false (after one trace line) when it cannot start.
bool ensureGstreamer();

// The output sink: the system's audio output, or a clocked fakesink for the null output.
GstElement* makeAudioSink();
bool nullOutputActive();
void setNullOutputOverride(int mode);  // -1: from the environment, 0: off, 1: on
// Set after the audio device failed: later channels play silently.
void fallBackToNullOutput();

// Maps a local path or a file/http/https address to a URI; empty (with why) when refused.
std::string toUri(const String& url, std::string& why);

// First error/warning text of a bus message, for trace lines.
std::string messageText(GstMessage* msg);

class Feeder;

// Interleaved stereo 16-bit frames at 44100 Hz, growing while the sound loads.
class PcmStore {
public:
    // Appends; false when the cap was reached (the frames past it are dropped).
    bool append(const int16_t* samples, size_t frames);
    // No more frames will come (end, error, cap or close). Wakes waiting channels.
    void finish();
    bool finished() const;
    size_t frames() const;
    // Copies up to count frames from frame `from`; also tells whether loading is over
    // and how many frames there are.
    size_t copy(size_t from, size_t count, int16_t* out, bool* finished, size_t* total) const;

    void addFeeder(const std::shared_ptr<Feeder>& feeder);
    void removeFeeder(const Feeder* feeder);

private:
    void wakeFeeders();
    // Fixed blocks, so a long sound never moves what is stored while channels read it.
    static constexpr size_t kBlockFrames = 65536;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<int16_t[]>> blocks_;
    size_t frames_ = 0;
    bool finished_ = false;
    std::vector<std::weak_ptr<Feeder>> feeders_;
};

// Pushes a store's frames into a channel's appsrc, looping as asked; thread-safe (called from
// the appsrc's streaming thread and from the loader's when new frames arrive).
class Feeder {
public:
    Feeder(std::shared_ptr<PcmStore> store, GstElement* appsrc, size_t startFrame, int plays);
    ~Feeder();
    void feed();
    void wake();  // new frames or end of loading: feed again if starved
    void halt();  // push nothing more
    // Sound frame being heard after `played` frames of output.
    size_t soundFrame(uint64_t played) const;
    uint64_t pushedFrames() const;

private:
    std::shared_ptr<PcmStore> store_;
    GstElement* src_;
    mutable std::mutex mutex_;
    size_t startFrame_;
    int playsLeft_;
    size_t cursor_;
    uint64_t pushed_ = 0;
    std::vector<uint64_t> wraps_;  // output frame counts where a new pass began
    bool starved_ = false;
    bool done_ = false;
};

}  // namespace platform::media
