#pragma once
// One playing of a sound. Made by Sound::play; it plays on its own while the frame loop runs
// and sends "soundComplete" (on the frame loop's thread) when it has played to its end.
// stop() and SoundMixer::stopAll() end it without that notice.
#include <memory>

#include "platform/events/EventDispatcher.h"
#include "platform/media/SoundTransform.h"

namespace platform {

namespace media {
class PcmStore;
}

class SoundChannel : public EventDispatcher {
public:
    static constexpr const char16_t* SOUND_COMPLETE = u"soundComplete";

    ~SoundChannel() override;
    // A channel that plays nothing: position 0, never playing, never ending.
    static std::shared_ptr<SoundChannel> idle();

    // Where in the sound playing is now, in ms (from the start position; back to it at each
    // loop). After the end or a stop it stays where playing ended.
    double position() const;
    void stop();
    bool playing() const { return running_; }

    const SoundTransform& soundTransform() const { return transform_; }
    void setSoundTransform(const SoundTransform& transform);

    // Loudness of what is being played now, 0 to 1, after volume and pan.
    double leftPeak() const;
    double rightPeak() const;

    struct Impl;

private:
    friend class Sound;
    friend class SoundMixer;
    SoundChannel();
    // Builds and starts the pipeline; false when the platform could not start it.
    bool start(std::shared_ptr<media::PcmStore> store, double startMs, int loops);
    void applyVolume();
    void poll();
    void finish(bool completed);

    std::unique_ptr<Impl> impl_;
    SoundTransform transform_;
    bool running_ = false;
    double endPosition_ = 0;
};

}  // namespace platform
