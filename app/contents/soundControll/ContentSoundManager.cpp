/*
 * Plays the background music on two sound ids that trade roles: currentID holds the music in use,
 * otherID is where the next one is loaded. changeMainMusic pauses the first, loads the second,
 * plays it if allowed and swaps them. startMusic and pauseMusic act on the current id and record
 * the on/off choice, which is read back through savedState. setUp comes first, as it takes the ids
 * from Contents and prepares the SoundPlayer. killOtherSounds reloads the music and may wait for
 * its LOADED event before resuming.
 */
#include "app/contents/soundControll/ContentSoundManager.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/contents/Contents.h"
#include "app/soundPlayer/SoundPlayer.h"
#include "app/soundPlayer/SoundPlayerEvent.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/media/SoundMixer.h"
#include "platform/storage/PersistentObject.h"

namespace contents::soundControll {

using platform::String;
using platform::trace;
using soundPlayer::SoundPlayer;

namespace {

constexpr const char16_t* kStateName = u"lastMusicState";
constexpr const char16_t* kStateKey = u"state";

struct State {
    uint32_t currentID = ContentSoundManager::MusicID;
    uint32_t otherID = ContentSoundManager::MusicID2;
    // Empty until a first music is set, which is how changeMainMusic knows its first call.
    std::optional<String> lastPlayingMusic;
    // Kept so that killOtherSounds can reload the music at the same volume.
    double lastMusicVolume = 1;
    std::shared_ptr<platform::PersistentObject> musicState;
    platform::ListenerHandle resumeListener;
};

State& state() {
    static auto* s = new State();
    return *s;
}

// Opened at first use and then kept. A failed opening is not remembered, so the next call tries
// again.
platform::PersistentObject* musicState() {
    State& s = state();
    if (!s.musicState) s.musicState = platform::PersistentObject::getLocal(kStateName, String(u"/"));
    return s.musicState.get();
}

void writeState(bool on) {
    if (auto* so = musicState()) {
        so->data[kStateKey] = platform::Value(on);
        so->flush();
    }
}

std::string num(double v) {
    return platform::toUtf8(platform::number::toString(v));
}

}  // namespace

void ContentSoundManager::setUp(platform::Stage* stage, bool playInBackground) {
    State& s = state();
    s.currentID = Contents::id_music;
    s.otherID = Contents::id_music2;
    SoundPlayer::setUp(stage, !playInBackground, false);
    changeMainMusic();
    // changeMainMusic reads the saved state, so the first run's default is written after it:
    // an absent state plays as on.
    if (savedState() == std::nullopt) writeState(true);
    // changeMainMusic has swapped the ids if it loaded a music, so currentID is the new one here.
    if (savedState() == true) SoundPlayer::play(s.currentID);
}

bool ContentSoundManager::MusicIsPlaying() {
    const State& s = state();
    return !SoundPlayer::getStatuse_pause(s.currentID) || !SoundPlayer::getStatuse_pause(s.otherID);
}

void ContentSoundManager::changeMainMusic(const String& musicURL, double volume) {
    State& s = state();
    // Read before the pause below, which would make a playing music look paused.
    const bool wasPlaying = MusicIsPlaying();
    const bool firstMusic = !s.lastPlayingMusic.has_value();
    String address = musicURL;
    if (firstMusic && address.empty()) {
        if (auto home = Contents::homePage()) {
            address = home->musicURL;
            volume = home->musicVolume;
        }
    }
    // std::clamp only compares, and comparisons with NaN are false, so a NaN would pass through it
    // unchanged.
    if (std::isnan(volume)) volume = 1;
    volume = std::clamp(volume, 0.0, 1.0);
    s.lastMusicVolume = volume;

    // The ids keep their roles here and lastPlayingMusic stays as it was, so an empty address
    // before any music leaves the next call still the first one.
    if (address.empty() || (s.lastPlayingMusic && address == *s.lastPlayingMusic)) {
        SoundPlayer::volumeContril(s.currentID, volume);
        trace(u"Same music : " + address);
        trace("New volume : " + num(volume));
        return;
    }

    trace("Pause the music on " + std::to_string(s.currentID));
    SoundPlayer::pause(s.currentID);
    trace(u"Add the music " + address + u" on " + platform::number::toString(double(s.otherID)));
    SoundPlayer::addSound(address, s.otherID, true, volume);
    // A saved "off" keeps the first music silent too; later changes follow the music's state.
    const bool allowedFirst = firstMusic && savedState() != false;
    if (allowedFirst || wasPlaying) {
        trace("Play the music on " + std::to_string(s.otherID));
        SoundPlayer::play(s.otherID);
    } else {
        trace("The music stays paused on " + std::to_string(s.otherID));
    }
    s.lastPlayingMusic = address;
    // With the ids 1001 and 1004, the new music on 1004 becomes current and the next change loads
    // on 1001.
    std::swap(s.currentID, s.otherID);
}

void ContentSoundManager::startMusic(double startAt) {
    State& s = state();
    if (std::isnan(startAt)) {
        SoundPlayer::play(s.currentID);
    } else {
        trace("soundPose  : " + num(startAt));
        SoundPlayer::play(s.currentID, true, true, startAt);
    }
    writeState(true);
}

void ContentSoundManager::pauseMusic() {
    SoundPlayer::pause(state().currentID);
    writeState(false);
}

// Neither the saved choice nor lastMusicVolume changes.
void ContentSoundManager::muteMusic() {
    SoundPlayer::volumeContril(state().currentID, 0);
}

void ContentSoundManager::unMuteMusit() {
    SoundPlayer::volumeContril(state().currentID, 1);
}

void ContentSoundManager::killOtherSounds() {
    State& s = state();
    // State and position are read before pauseMusic and stopAll disturb them.
    const bool wasPlaying = MusicIsPlaying();
    const double position = SoundPlayer::getPlayedPrecent(s.currentID);
    pauseMusic();
    platform::SoundMixer::stopAll();
    if (s.lastPlayingMusic) SoundPlayer::addSound(*s.lastPlayingMusic, s.currentID, true, s.lastMusicVolume);
    if (!wasPlaying) return;
    // An older wait is dropped first, so at most one resume listener exists.
    SoundPlayer::eventsDispatch().removeEventListener(s.resumeListener);
    s.resumeListener = {};
    // The sound is loaded anew: a fraction of it means nothing until its length is known, and
    // played now it would start from the beginning. It resumes where it was once loaded.
    if (s.lastPlayingMusic && position > 0 && SoundPlayer::getMusicTime(s.currentID) <= 0) {
        // pauseMusic has just saved "off", and the listener below gives up unless the choice is
        // on. Writing it now also lets a pause during loading be noticed.
        writeState(true);
        const uint32_t id = s.currentID;
        const String music = *s.lastPlayingMusic;
        s.resumeListener = SoundPlayer::eventsDispatch().addEventListener(
            soundPlayer::SoundPlayerEvent::LOADED, [id, music, position](platform::Event& e) {
                auto* loaded = e.as<soundPlayer::SoundPlayerEvent>();
                // The loading of another sound leaves the listener in place.
                if (!loaded || loaded->SoundID != id) return;
                State& st = state();
                SoundPlayer::eventsDispatch().removeEventListener(st.resumeListener);
                st.resumeListener = {};
                // Only while nothing changed the music or its state in the meantime.
                if (st.currentID != id || st.lastPlayingMusic != music || savedState() != true) return;
                startMusic(position);
            });
        return;
    }
    // A position of 0 is not NaN, so it starts at once instead of fading in.
    startMusic(position);
}

uint32_t ContentSoundManager::currentSoundID() {
    return state().currentID;
}

uint32_t ContentSoundManager::otherSoundID() {
    return state().otherID;
}

const std::optional<String>& ContentSoundManager::lastPlayingMusic() {
    return state().lastPlayingMusic;
}

double ContentSoundManager::lastMusicVolume() {
    return state().lastMusicVolume;
}

// nullopt stands both for an object that could not be opened and for one without a stored value.
std::optional<bool> ContentSoundManager::savedState() {
    auto* so = musicState();
    if (!so) return std::nullopt;
    platform::Value v = so->data.get(kStateKey);
    if (v.isNullish()) return std::nullopt;
    return v.toBoolean();
}

void ContentSoundManager::resetForTests() {
    // Removed while its handle is still known; the next line discards it and releases the state
    // object.
    SoundPlayer::eventsDispatch().removeEventListener(state().resumeListener);
    state() = State{};
}

}  // namespace contents::soundControll
