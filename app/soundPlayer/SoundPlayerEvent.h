#pragma once
// What happens to a sound of the sound engine, sent on the stage and on the engine's own
// event source.
#include <cstdint>
#include <limits>

#include "platform/events/Event.h"

namespace soundPlayer {

class SoundPlayerEvent : public platform::Event {
  public:
    static constexpr const char16_t* PAUSED = u"soundPasued";
    static constexpr const char16_t* STOPED = u"soundStoped";
    static constexpr const char16_t* PLAYED = u"soundPlayed";
    static constexpr const char16_t* LOADED = u"LOADED";
    static constexpr const char16_t* WORD_COMPLETED = u"WORD_COMPLETED";

    SoundPlayerEvent(platform::String type, uint32_t soundID = 0,
                     double callerID = std::numeric_limits<double>::infinity())
        : Event(std::move(type), true, false), SoundID(soundID), CallerID(callerID) {}

    uint32_t SoundID;
    double CallerID;
};

}  // namespace soundPlayer
