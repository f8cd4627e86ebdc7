/*
 * Plays, fades and stops sounds kept as records in one shared engine. Callers mostly set what they
 * want on a record, such as a pause flag or a volume ceiling, and the timer then starts, fades and
 * stops channels until each record matches. When a fade is skipped, play and pause act on the
 * channel at once. setUp has to come before addSound, since it starts the timer and remembers the
 * stage. Notices go to the stage first and then to the engine's own dispatcher, and their
 * listeners may call back into the engine.
 */
#include "app/soundPlayer/SoundPlayer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/URLCorrector.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/media/Sound.h"
#include "platform/media/SoundMixer.h"
#include "platform/system/Application.h"
#include "platform/system/Timer.h"

namespace soundPlayer {

using platform::Event;
using platform::Sound;
using platform::SoundChannel;
using platform::String;

namespace {

// Two flags describe a sound: myPaused is what the caller wants, myStop tells whether its channel
// has been stopped. Unpaused but stopped means a timer tick is due to start it; paused but not
// stopped means it is still fading out. myLength stays 0 until loading completes.
struct Record {
    std::shared_ptr<Sound> mySound;
    std::shared_ptr<SoundChannel> myChan;
    double myTrans = 0;
    uint32_t myID = 0;
    double myCallerID = 0;
    bool silentOnBack = true;
    double myMaxVolume = 1;
    bool myLoop = false;
    bool myPaused = true;
    bool myStop = true;
    double myPosition = 0;
    // A fraction of the length, unlike myPosition, which is in milliseconds; 0 means no early end.
    double endPosition = 0;
    double myLength = 0;
    String target;
    platform::ListenerHandle loaded, failed, ended;
};
using RecordPtr = std::shared_ptr<Record>;

struct Engine {
    std::weak_ptr<platform::Stage> myStage;
    bool setUp = false;
    // Turns false only when diactiveAllOnBack is set, because the deactivate listener returns
    // early otherwise.
    bool isActive = true;
    bool diactiveAllOnBack = false;
    bool deactivated = false;
    bool _preventExitHandler = false;
    std::vector<RecordPtr> records;
    // Channels left to play out on their own (a reset position that keeps the old channel).
    std::vector<std::shared_ptr<SoundChannel>> playingOut;
    platform::TimerId timer = 0;
    platform::ListenerHandle activate, deactivate, key;
};

Engine& engine() {
    static auto* e = new Engine();
    return *e;
}

RecordPtr find(uint32_t id) {
    for (auto& r : engine().records)
        if (r->myID == id) return r;
    return nullptr;
}

void send(const char16_t* type, const Record& rec) {
    auto& e = engine();
    if (auto stage = e.myStage.lock()) {
        SoundPlayerEvent onStage(type, rec.myID, rec.myCallerID);
        stage->dispatchEvent(onStage);
    }
    SoundPlayerEvent own(type, rec.myID, rec.myCallerID);
    SoundPlayer::eventsDispatch().dispatchEvent(own);
}

void applyVolume(Record& rec, double volume) {
    rec.myTrans = volume;
    if (rec.myChan) rec.myChan->setSoundTransform({volume, 0});
}

void mySoundIsCompleted(const SoundChannel* channel);

// Starts the sound from myPosition, only when it has no running channel of its own.
void playSound(const RecordPtr& rec, double beginVolume) {
    // The timer calls this on each tick for a sound that should be heard, so a running one must
    // pass through untouched.
    if (!rec->myStop) return;
    rec->myPaused = false;
    rec->myStop = false;
    // The ceiling wins: a beginVolume of 1 with myMaxVolume 0.4 starts at 0.4, while 0 starts
    // silent for a fade-in.
    const double volume = std::min(rec->myMaxVolume, beginVolume);
    rec->myTrans = volume;
    if (rec->myChan) rec->myChan->removeEventListener(rec->ended);
    rec->myChan.reset();
    std::shared_ptr<SoundChannel> channel;
    try {
        channel = rec->mySound ? rec->mySound->play(rec->myPosition, 0, {volume, 0}) : nullptr;
    } catch (...) {
        channel.reset();
    }
    if (channel) {
        rec->myChan = channel;
        // The address is only a key to compare with each record's channel; it is not dereferenced.
        const SoundChannel* key = channel.get();
        rec->ended = channel->addEventListener(SoundChannel::SOUND_COMPLETE,
                                               [key](Event&) { mySoundIsCompleted(key); });
    }
    send(SoundPlayerEvent::PLAYED, *rec);
}

// Stops the sound where it is.
void deactiveSound(const RecordPtr& rec, bool appInactive, bool stopChannel = true) {
    if (rec->myStop) return;
    // When the app went to the background myPaused stays false, so the timer resumes the sound
    // from myPosition once the app is active again.
    if (!appInactive) rec->myPaused = true;
    rec->myStop = true;
    if (rec->myChan) {
        rec->myPosition = rec->myChan->position();
        if (stopChannel) {
            rec->myChan->stop();
        } else {
            // The record gives up this channel so that playSound can open another beside it.
            // playingOut becomes its owner until it completes, when the new listener takes it off
            // that list.
            rec->myChan->removeEventListener(rec->ended);
            engine().playingOut.push_back(rec->myChan);
            auto* out = rec->myChan.get();
            rec->myChan->addEventListener(SoundChannel::SOUND_COMPLETE, [out](Event&) {
                std::erase_if(engine().playingOut, [out](auto& c) { return c.get() == out; });
            });
            rec->myChan.reset();
        }
    }
    send(SoundPlayerEvent::STOPED, *rec);
}

void mySoundIsCompleted(const SoundChannel* channel) {
    RecordPtr rec;
    for (auto& r : engine().records)
        if (r->myChan.get() == channel) rec = r;
    if (!rec) return;
    // Read before the flags are overwritten: a looping sound that ends during its fade-out must
    // not start again.
    const bool wasPaused = rec->myPaused;
    rec->myPaused = true;
    rec->myStop = true;
    if (rec->myLoop && !wasPaused) {
        // myStop was set above because playSound ignores a running sound. The loop keeps its
        // volume, so a sound at 0.6 restarts at 0.6 without a new fade.
        rec->myPosition = 0;
        playSound(rec, rec->myTrans);
    } else {
        rec->myPosition = rec->myLength;
        send(SoundPlayerEvent::STOPED, *rec);
    }
}

void timing() {
    auto& e = engine();
    auto records = e.records;  // operations from event listeners may change the list
    for (auto& rec : records) {
        const double v = rec->myTrans;
        // Fading out and stopping take separate ticks: from 0.25 the volume goes to 0.15, 0.05 and
        // 0, and the fourth tick stops the channel.
        if (rec->myPaused || (!e.isActive && rec->silentOnBack)) {
            if (v > 0)
                applyVolume(*rec, std::max(0.0, v - SoundPlayer::volSpeed));
            else
                deactiveSound(rec, !e.isActive);
            continue;
        }
        // A sound unpaused in the middle of its fade-out still has its channel, so this does
        // nothing and the volume climbs again from where it had dropped.
        playSound(rec, 0);
        if (v < rec->myMaxVolume)
            applyVolume(*rec, std::min(rec->myMaxVolume, v + SoundPlayer::volSpeed));
        else if (v > rec->myMaxVolume)
            applyVolume(*rec, v - SoundPlayer::volSpeed);
        // The end is tested once a tick, so 0.5 of an 8000 ms sound stops at the first tick at or
        // after 4000 ms. Pausing comes before the notice, so a listener that starts the sound
        // again is not overruled.
        if (rec->endPosition != 0 && SoundPlayer::getPlayedPrecent(rec->myID) >= rec->endPosition) {
            SoundPlayer::pause(rec->myID, true);
            send(SoundPlayerEvent::WORD_COMPLETED, *rec);
        }
    }
}

}  // namespace

SoundEventDispatcher& SoundPlayer::eventsDispatch() {
    static auto* holder = new std::shared_ptr<SoundEventDispatcher>(std::make_shared<SoundEventDispatcher>());
    return **holder;
}

bool SoundPlayer::isSatUp() {
    return engine().setUp;
}

void SoundPlayer::setUp(platform::Stage* MyStage, bool dicativeAllOnBackGround, bool handleBackBTNOnAndroid) {
    auto& e = engine();
    if (e.setUp || !MyStage) return;
    platform::trace("setUp !");
    e.setUp = true;
    e.myStage = std::static_pointer_cast<platform::Stage>(MyStage->sharedAs<platform::DisplayObject>());
    e.diactiveAllOnBack = dicativeAllOnBackGround;
    e.isActive = true;
    // preventExitHandler works before setUp through this flag, and after it by removing the key
    // listener.
    const bool exitWanted = handleBackBTNOnAndroid && !e._preventExitHandler;
    auto& app = platform::Application::instance();
    e.activate = app.addEventListener(Event::ACTIVATE, [](Event&) {
        auto& en = engine();
        en.isActive = true;
        // A mute made with deactiveAll outlasts the app's return to the front.
        if (en.diactiveAllOnBack && !en.deactivated) platform::SoundMixer::setVolume(1);
    });
    e.deactivate = app.addEventListener(Event::DEACTIVATE, [](Event&) {
        auto& en = engine();
        if (!en.diactiveAllOnBack) return;
        en.isActive = false;
        platform::SoundMixer::setVolume(0);
    });
    if (exitWanted) {
        e.key = app.addEventListener(platform::KeyboardEvent::KEY_DOWN, [](Event& ev) {
            auto* k = ev.as<platform::KeyboardEvent>();
            if (k && k->keyCode == platform::Keyboard::BACK) platform::Application::instance().exit();
        });
    }
    e.records.clear();
    e.timer = platform::setInterval(timing, timSpeed);
}

void SoundPlayer::preventExitHandler() {
    auto& e = engine();
    e._preventExitHandler = true;
    platform::Application::instance().removeEventListener(e.key);
    e.key = {};
}

void SoundPlayer::addSound(const String& TargetURL, uint32_t ID, bool Loop, double maxVolume, double callerID,
                           bool silentONBackGorund) {
    auto& e = engine();
    if (!e.setUp) {
        platform::trace("soundPlayer Class , addSound : Error: SetUp this Class First");
        return;
    }
    // An id names one record at most, so a sound already using it is stopped and dropped first.
    removeSound(ID);
    auto rec = std::make_shared<Record>();
    rec->target = URLCorrector::correct(TargetURL);
    rec->myID = ID;
    rec->myCallerID = callerID;
    rec->silentOnBack = silentONBackGorund;
    rec->myMaxVolume = maxVolume;
    rec->myTrans = maxVolume;
    rec->myLoop = Loop;
    // Until its first start the sound has a channel that plays nothing.
    rec->myChan = SoundChannel::idle();
    rec->mySound = Sound::create();
    // The record owns the sound and the sound holds this listener, so a shared pointer here would
    // keep both alive for good.
    std::weak_ptr<Record> weak = rec;
    rec->loaded = rec->mySound->addEventListener(Event::COMPLETE, [weak](Event&) {
        auto r = weak.lock();
        if (!r) return;
        r->myLength = r->mySound->length();
        r->mySound->removeEventListener(r->loaded);
        // play may have been called before loading ended; the sound starts here unless a tick has
        // already started it.
        if (!r->myPaused) playSound(r, 0);
        send(SoundPlayerEvent::LOADED, *r);
    });
    rec->failed = rec->mySound->addEventListener(platform::ErrorEvent::IO_ERROR, [](Event& ev) {
        auto* err = ev.as<platform::ErrorEvent>();
        platform::trace("Sound error : " + (err ? platform::toUtf8(err->text) : std::string("ioError")));
    });
    e.records.push_back(rec);
    rec->mySound->load(rec->target);
}

void SoundPlayer::removeSound(uint32_t soundID) {
    auto rec = find(soundID);
    if (!rec) return;
    pause(soundID, true);
    // A load that finishes after the removal must not start the sound.
    rec->mySound->removeEventListener(rec->loaded);
    std::erase(engine().records, rec);
}

void SoundPlayer::play(uint32_t soundID, bool withOutFadeIn, bool resetPosition, double newPosition,
                       bool doNotStopLastPlayedSound, double endAtPosition) {
    auto rec = find(soundID);
    if (!rec) return;
    if (resetPosition) {
        // Stopping comes first for two reasons: deactiveSound overwrites myPosition, and playSound
        // starts only a stopped sound. A newPosition of 0.25 in 8000 ms gives 2000, and 1.5 is
        // held at 8000. Before loading ends the length is 0, so any fraction gives 0.
        deactiveSound(rec, false, !doNotStopLastPlayedSound);
        rec->myPosition = std::min(rec->myLength, std::max(0.0, newPosition * rec->myLength));
    }
    rec->myPaused = false;
    rec->endPosition = endAtPosition;
    if (withOutFadeIn) playSound(rec, rec->myMaxVolume);
    send(SoundPlayerEvent::PLAYED, *rec);
}

void SoundPlayer::pause(uint32_t soundID, bool withOutFadeOut) {
    auto rec = find(soundID);
    if (!rec) return;
    rec->myPaused = true;
    // Without this the notice goes out now and the timer stops the channel after the fade.
    if (withOutFadeOut) deactiveSound(rec, false);
    send(SoundPlayerEvent::PAUSED, *rec);
}

void SoundPlayer::stepForward(uint32_t soundId, uint32_t howMuchMiliseconds) {
    const auto total = static_cast<int64_t>(std::max(0.0, getMusicTime(soundId)));
    const auto current = static_cast<int64_t>(std::max(0.0, total * getPlayedPrecent(soundId)));
    platform::trace("currentTime : " + std::to_string(current));
    platform::trace("totalLength : " + std::to_string(total));
    // At 54000 of 60000 ms a step of 10000 is held at 60000, which play receives as the fraction
    // 1.
    const int64_t next = std::min(total, current + static_cast<int64_t>(howMuchMiliseconds));
    pause(soundId, true);
    play(soundId, true, true, total > 0 ? double(next) / double(total) : 0);
}

void SoundPlayer::stepBackward(uint32_t soundId, uint32_t howMuchMiliseconds) {
    const auto total = static_cast<int64_t>(std::max(0.0, getMusicTime(soundId)));
    const auto current = static_cast<int64_t>(std::max(0.0, total * getPlayedPrecent(soundId)));
    platform::trace("currentTime : " + std::to_string(current));
    platform::trace("totalLength : " + std::to_string(total));
    // The signed type lets 4000 - 10000 reach -6000, which is then raised to 0. As in stepForward,
    // play also starts a paused sound and clears its end point.
    const int64_t next = std::max<int64_t>(0, current - static_cast<int64_t>(howMuchMiliseconds));
    pause(soundId, true);
    play(soundId, true, true, total > 0 ? double(next) / double(total) : 0);
}

void SoundPlayer::volumeContril(uint32_t soundID, double newVolume) {
    newVolume = std::clamp(newVolume, 0.0, 1.0);
    // Only the ceiling changes here; the timer moves a playing sound toward it.
    if (auto rec = find(soundID)) rec->myMaxVolume = newVolume;
}

// Mutes the mixer only: the sounds run on and their positions advance.
void SoundPlayer::deactiveAll() {
    engine().deactivated = true;
    platform::SoundMixer::setVolume(0);
}

void SoundPlayer::activateAll() {
    engine().deactivated = false;
    platform::SoundMixer::setVolume(1);
}

void SoundPlayer::getExtractedData(uint32_t ID, std::vector<uint8_t>& extractedBytes) {
    auto rec = find(ID);
    if (!rec) return;
    const double frames = std::floor(rec->myLength / 1000 * Sound::SAMPLE_RATE);
    rec->mySound->extract(extractedBytes, frames, 0);
}

bool SoundPlayer::getStatuse_pause(uint32_t ID) {
    auto rec = find(ID);
    return rec ? rec->myPaused : true;
}

double SoundPlayer::getMusicTime(uint32_t soundID) {
    auto rec = find(soundID);
    return rec ? rec->myLength : 0;
}

// Returns a fraction, not a percentage. A stopped sound answers from its saved position, a running
// one from its channel.
double SoundPlayer::getPlayedPrecent(uint32_t soundID) {
    auto rec = find(soundID);
    if (!rec || rec->myLength == 0) return 0;
    if (rec->myStop) return rec->myPosition / rec->myLength;
    return rec->myChan ? rec->myChan->position() / rec->myLength : 0;
}

double SoundPlayer::getLoadedSoundPrecent(uint32_t soundID) {
    auto rec = find(soundID);
    if (!rec || rec->mySound->bytesTotal() == 0) return 0;
    return rec->mySound->bytesLoaded() / rec->mySound->bytesTotal();
}

double SoundPlayer::getVolume(uint32_t soundID) {
    auto rec = find(soundID);
    return rec ? rec->myMaxVolume : -1;
}

String SoundPlayer::getMusicTarget(uint32_t soundID) {
    auto rec = find(soundID);
    return rec ? rec->target : String();
}

std::shared_ptr<SoundChannel> SoundPlayer::getSoundChannle(uint32_t soundID) {
    auto rec = find(soundID);
    return rec ? rec->myChan : nullptr;
}

double SoundPlayer::currentVolume(uint32_t soundID) {
    auto rec = find(soundID);
    return rec ? rec->myTrans : -1;
}

void SoundPlayer::resetForTests() {
    auto& e = engine();
    // The timer and listeners are released while their handles still exist, before the engine is
    // replaced.
    platform::clearTimer(e.timer);
    auto& app = platform::Application::instance();
    app.removeEventListener(e.activate);
    app.removeEventListener(e.deactivate);
    app.removeEventListener(e.key);
    for (auto& r : e.records)
        if (r->myChan) r->myChan->stop();
    e = Engine{};
    eventsDispatch().removeAllEventListeners();
}

}  // namespace soundPlayer
