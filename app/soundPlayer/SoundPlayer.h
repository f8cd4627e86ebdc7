#pragma once
// The sound engine: sounds loaded from addresses, each kept under an id the caller chooses,
// played, paused, looped and faded. One 100 ms timer drives every volume change: each tick
// moves each sound's volume 0.1 toward where it should be, so a paused sound fades out before
// its channel stops (remembering its place). Positions given by callers are fractions of the
// length; the engine keeps milliseconds.
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "app/soundPlayer/SoundEventDispatcher.h"
#include "app/soundPlayer/SoundPlayerEvent.h"
#include "platform/display/Stage.h"
#include "platform/media/SoundChannel.h"

namespace soundPlayer {

class SoundPlayer {
  public:
    static constexpr double timSpeed = 100;
    static inline double volSpeed = 0.1;

    static SoundEventDispatcher& eventsDispatch();

    // Only the first call counts.
    static void setUp(platform::Stage* MyStage, bool dicativeAllOnBackGround = false,
                      bool handleBackBTNOnAndroid = true);
    static void preventExitHandler();
    static void addSound(const platform::String& TargetURL, uint32_t ID, bool Loop, double maxVolume,
                         double callerID = std::numeric_limits<double>::infinity(),
                         bool silentONBackGorund = true);
    static void removeSound(uint32_t soundID);
    static void play(uint32_t soundID, bool withOutFadeIn = false, bool resetPosition = false,
                     double newPosition = 0, bool doNotStopLastPlayedSound = false, double endAtPosition = 0);
    static void pause(uint32_t soundID, bool withOutFadeOut = false);
    static void stepForward(uint32_t soundId, uint32_t howMuchMiliseconds = 10000);
    static void stepBackward(uint32_t soundId, uint32_t howMuchMiliseconds = 10000);
    static void volumeContril(uint32_t soundID, double newVolume);
    static void deactiveAll();
    static void activateAll();
    // Appends the decoded samples (44100 frames a second, stereo 32-bit floats).
    static void getExtractedData(uint32_t ID, std::vector<uint8_t>& extractedBytes);

    static bool getStatuse_pause(uint32_t ID);
    static double getMusicTime(uint32_t soundID);
    static double getPlayedPrecent(uint32_t soundID);
    static double getLoadedSoundPrecent(uint32_t soundID);
    static double getVolume(uint32_t soundID);
    static platform::String getMusicTarget(uint32_t soundID);
    static std::shared_ptr<platform::SoundChannel> getSoundChannle(uint32_t soundID);

    static bool isSatUp();
    // The volume applied to the sound now (-1 for an id without a sound).
    static double currentVolume(uint32_t soundID);

    // Between tests: drops every sound, the timer and the listeners.
    static void resetForTests();
};

}  // namespace soundPlayer
