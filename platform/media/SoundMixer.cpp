/*
 * Keeps the global transform and the list of playing channels as function-local statics, created
 * on first use. SoundChannel enters itself on starting and leaves on finishing, and a change of
 * transform is pushed to each listed channel.
 */
#include "platform/media/SoundMixer.h"

#include <algorithm>

#include "platform/media/GstAudio.h"
#include "platform/media/SoundChannel.h"

namespace platform {

namespace {

SoundTransform& globalTransform() {
    static SoundTransform t;
    return t;
}

// Playing channels are held here so they play on when the caller drops them.
std::vector<std::shared_ptr<SoundChannel>>& playing() {
    static std::vector<std::shared_ptr<SoundChannel>> list;
    return list;
}

}  // namespace

const SoundTransform& SoundMixer::soundTransform() { return globalTransform(); }

void SoundMixer::setSoundTransform(const SoundTransform& transform) {
    globalTransform() = transform;
    auto list = playing();
    for (auto& ch : list) ch->applyVolume();
}

void SoundMixer::setVolume(double volume) {
    // Starts from the current transform so the global pan survives.
    SoundTransform t = globalTransform();
    t.volume = volume;
    setSoundTransform(t);
}

void SoundMixer::stopAll() {
    // Iterates over a copy, since stop leads back to remove, which erases from the real list.
    auto list = playing();
    for (auto& ch : list) ch->stop();
    playing().clear();
}

size_t SoundMixer::playingChannels() { return playing().size(); }

// The override has three states: 1 forces the null output, 0 forces it off, -1 lifts the override.
void SoundMixer::setNullOutput(bool on) { media::setNullOutputOverride(on ? 1 : 0); }
void SoundMixer::useDefaultOutput() { media::setNullOutputOverride(-1); }
bool SoundMixer::nullOutput() { return media::nullOutputActive(); }

void SoundMixer::reset() {
    stopAll();
    globalTransform() = SoundTransform{};
}

void SoundMixer::add(const std::shared_ptr<SoundChannel>& channel) { playing().push_back(channel); }

// May release the last reference, so a caller still using the channel must hold its own.
void SoundMixer::remove(const SoundChannel* channel) {
    std::erase_if(playing(), [&](const auto& ch) { return ch.get() == channel; });
}

}  // namespace platform
