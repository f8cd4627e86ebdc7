#pragma once
// Settings over every playing channel: the global volume and pan, and stop-all.
#include <memory>
#include <vector>

#include "platform/media/SoundTransform.h"

namespace platform {

class SoundChannel;

class SoundMixer {
public:
    // Multiplies every channel's volume; the pan is added to each channel's (clamped to -1..1).
    static const SoundTransform& soundTransform();
    static void setSoundTransform(const SoundTransform& transform);
    static double volume() { return soundTransform().volume; }
    static void setVolume(double volume);

    // Stops every playing channel at once; none of them sends "soundComplete".
    static void stopAll();
    static size_t playingChannels();
    // At most this many channels play at once; Sound::play gives none past it.
    static constexpr size_t MAX_CHANNELS = 32;

    // Output choice: the null output (a clocked fakesink: time passes, nothing is heard) is
    // used when VELANDRA_AUDIO=null or VELANDRA_TEST is set, or when set here.
    static void setNullOutput(bool on);
    static void useDefaultOutput();  // back to the environment's choice
    static bool nullOutput();

    // Between tests: stops everything and restores the defaults.
    static void reset();

private:
    friend class SoundChannel;
    static void add(const std::shared_ptr<SoundChannel>& channel);
    static void remove(const SoundChannel* channel);
};

}  // namespace platform
