#pragma once
// The app's background music: one looping music at a time, named by a page of the page
// table. A change of music cross-fades on two sound ids (the old one fades out on one while
// the new one fades in on the other, 0.1 of volume per 100 ms each way); a page without music,
// or with the music already playing, only moves the volume. The on/off choice of pages with a
// music switch is kept between runs in the local object "lastMusicState".
#include <cstdint>
#include <limits>
#include <optional>

#include "platform/core/String.h"

namespace platform {
class Stage;
}

namespace contents::soundControll {

class ContentSoundManager {
  public:
    static constexpr uint32_t MusicID = 1001;
    static constexpr uint32_t EffectsID = 1002;
    static constexpr uint32_t NarationID = 1003;
    static constexpr uint32_t MusicID2 = 1004;

    // The first music is the home page's. A saved "off" keeps it silent until startMusic.
    static void setUp(platform::Stage* stage, bool playInBackground);
    // The sound on either id is not paused.
    static bool MusicIsPlaying();
    // "" keeps the music and moves its volume (the home page's music when none was set yet).
    static void changeMainMusic(const platform::String& musicURL = platform::String(), double volume = 1);
    // Without a start point: fades in. With one (a fraction of the length): at once, from there.
    static void startMusic(double startAt = std::numeric_limits<double>::quiet_NaN());
    static void pauseMusic();
    static void muteMusic();
    static void unMuteMusit();
    // Stops every other sound of the runtime; the music goes on where it was.
    static void killOtherSounds();

    static uint32_t currentSoundID();
    static uint32_t otherSoundID();
    static const std::optional<platform::String>& lastPlayingMusic();
    static double lastMusicVolume();
    // The saved choice: nullopt until the first set-up writes it.
    static std::optional<bool> savedState();

    // Forgets the run's ids and music and closes the state object (tests: a restart).
    static void resetForTests();
};

}  // namespace contents::soundControll
