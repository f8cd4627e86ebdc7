// Page music: the cross-fade on two ids, the kept on/off choice, pages without music.
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "tests/app/prompts/PromptsTestEnv.h"

using contents::Contents;
using contents::PageData;
using contents::soundControll::ContentSoundManager;
using platform::String;
using soundPlayer::SoundPlayer;

namespace {

// The two ids take turns. The current one starts as A and each change to a different music goes to
// the other, so the first music of a run lands on B and the second on A.
constexpr uint32_t A = ContentSoundManager::MusicID;   // 1001
constexpr uint32_t B = ContentSoundManager::MusicID2;  // 1004

// A mono 16-bit WAV of a 440 Hz tone.
void writeTone(const std::filesystem::path& path, double seconds) {
    // A mono 16-bit frame takes two bytes, so 4 seconds give 88200 frames and 176400 bytes of
    // samples.
    const uint32_t rate = 22050, frames = uint32_t(rate * seconds), data = frames * 2;
    std::ofstream out(path, std::ios::binary);
    // WAV numbers are little-endian and the bytes go out as they lie in memory, so the host has to
    // be little-endian too.
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out << "RIFF";
    // The RIFF size counts what follows it: 4 bytes for the WAVE tag, 24 for the format chunk, 8
    // for the header of the data chunk, then the samples.
    u32(36 + data);
    out << "WAVEfmt ";
    // In order: chunk size 16, format 1 for PCM, one channel, frames per second, bytes per second,
    // 2 bytes per frame, 16 bits per sample.
    u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
    out << "data";
    u32(data);
    for (uint32_t i = 0; i < frames; ++i)
        u16(uint16_t(int16_t(6000 * std::sin(2 * 3.14159265 * 440 * i / rate))));
}

}  // namespace

// The tests call homeMusic before ContentSoundManager::setUp, because setUp starts the music that
// the home row names.
class MusicTest : public PromptsTest {
  protected:
    // The page table with a home row naming `music` (none when empty) at `volume`.
    void homeMusic(const std::string& music, const std::string& volume = "") {
        // An empty name leaves out the music element, and an empty volume leaves out its
        // attribute, which the tests see as volume 1. Both strings go in unescaped, so they must
        // not hold characters that XML reserves.
        std::string row = "<page id=\"home\"><type>home</type>";
        if (!music.empty())
            row += "<music" + (volume.empty() ? std::string() : " v=\"" + volume + "\"") + ">" + music +
                   "</music>";
        row += "</page>";
        writeAppFile("Data/data.xml", "<app>" + row + "</app>");
        Contents::setUp();
    }
    String song(const char* name) const { return platform::fromUtf8((root / name).string()); }
    // This is the level a fade has reached at this moment. SoundPlayer::getVolume, used beside it
    // below, gives the volume the fade is heading for.
    static double vol(uint32_t id) { return SoundPlayer::currentVolume(id); }
};

TEST_F(MusicTest, HomeWithoutMusicPlaysNothingAndWritesTheStateOnTheFirstRun) {
    homeMusic("");
    // An empty optional means that no choice was ever saved, which differs from a saved false. The
    // first setUp turns it into a saved true even though there is nothing to play.
    EXPECT_EQ(ContentSoundManager::savedState(), std::nullopt);
    ContentSoundManager::setUp(&host->stage(), true);
    EXPECT_EQ(SoundPlayer::getMusicTarget(A), u"");
    EXPECT_EQ(SoundPlayer::getMusicTarget(B), u"");
    EXPECT_FALSE(ContentSoundManager::MusicIsPlaying());
    EXPECT_EQ(ContentSoundManager::currentSoundID(), A) << "no change of music, no swap";
    EXPECT_EQ(ContentSoundManager::savedState(), true);
    restart();
    EXPECT_EQ(ContentSoundManager::savedState(), true) << "flushed to the storage folder";
}

// One tick moves a fade by 0.1, so the volumes expected here can be counted in tenths from the
// last known level.
TEST_F(MusicTest, CrossFadeOnTheVirtualClock) {
    homeMusic(platform::toUtf8(song("home.mp3")), "0.8");
    ContentSoundManager::setUp(&host->stage(), true);
    EXPECT_EQ(SoundPlayer::getMusicTarget(B), song("home.mp3")) << "the first music goes on 1004";
    EXPECT_EQ(ContentSoundManager::currentSoundID(), B);
    EXPECT_EQ(ContentSoundManager::otherSoundID(), A);
    EXPECT_TRUE(ContentSoundManager::MusicIsPlaying());
    // Eight steps reach 0.8. The spare ones show that the fade stops there.
    tick(12);
    EXPECT_NEAR(vol(B), 0.8, 1e-9) << "faded in to the home row's volume";

    // Time 0 of the change: the old music still at its volume, the new one added paused at
    // its start and asked to play.
    ContentSoundManager::changeMainMusic(song("forest.mp3"), 1);
    EXPECT_EQ(SoundPlayer::getMusicTarget(A), song("forest.mp3"));
    // The old music already reports itself as paused while it is still heard at 0.8. The flag
    // tells what was asked for, and the fade follows it.
    EXPECT_TRUE(SoundPlayer::getStatuse_pause(B));
    EXPECT_FALSE(SoundPlayer::getStatuse_pause(A));
    EXPECT_NEAR(vol(B), 0.8, 1e-9);
    EXPECT_EQ(ContentSoundManager::currentSoundID(), A);
    tick();
    // The old music loses its first tenth on this tick while the new one is still at 0, so the two
    // fades run one step apart.
    EXPECT_NEAR(vol(B), 0.7, 1e-9);
    EXPECT_NEAR(vol(A), 0.0, 1e-9) << "the new music starts from silence";

    // Half the fade time.
    tick(4);
    // Four more steps take the old music from 0.7 to 0.3 and the new one from 0 to 0.4.
    EXPECT_NEAR(vol(B), 0.3, 1e-9);
    EXPECT_NEAR(vol(A), 0.4, 1e-9);

    // The full fade time: the old music is silent and stopped, the new one all but full.
    tick(5);
    // The old music needs three of these five steps and then holds at 0, while the new one goes
    // from 0.4 to 0.9 and needs one more tick.
    EXPECT_NEAR(vol(B), 0.0, 1e-9);
    EXPECT_NEAR(vol(A), 0.9, 1e-9);
    tick();
    EXPECT_NEAR(vol(A), 1.0, 1e-9);
    EXPECT_TRUE(ContentSoundManager::MusicIsPlaying());

    // The next change goes back to 1004.
    ContentSoundManager::changeMainMusic(song("sea.mp3"), 0.5);
    EXPECT_EQ(SoundPlayer::getMusicTarget(B), song("sea.mp3"));
    EXPECT_EQ(ContentSoundManager::currentSoundID(), B);
}

TEST_F(MusicTest, APageWithoutMusicOrWithTheSameMusicOnlyMovesTheVolume) {
    homeMusic(platform::toUtf8(song("home.mp3")));
    ContentSoundManager::setUp(&host->stage(), true);
    tick(12);
    auto channelTarget = SoundPlayer::getMusicTarget(B);

    platform::TraceCapture log;
    ContentSoundManager::changeMainMusic(u"", 0.5);  // a page that names no music
    EXPECT_EQ(SoundPlayer::getMusicTarget(B), channelTarget);
    EXPECT_EQ(SoundPlayer::getMusicTarget(A), u"") << "nothing added on the other id";
    // The wanted volume changes at once, and the heard one follows over the next ticks.
    EXPECT_DOUBLE_EQ(SoundPlayer::getVolume(B), 0.5);
    EXPECT_FALSE(SoundPlayer::getStatuse_pause(B)) << "the music goes on";
    // Three steps down from 1 give 0.7. Five more would go below 0.5, so the second check shows
    // that the fade stops at its goal.
    tick(3);
    EXPECT_NEAR(vol(B), 0.7, 1e-9) << "fading to the page's volume";
    tick(5);
    EXPECT_NEAR(vol(B), 0.5, 1e-9);

    ContentSoundManager::changeMainMusic(song("home.mp3"), 0.9);  // the same music again
    EXPECT_EQ(ContentSoundManager::currentSoundID(), B) << "no restart, no swap";
    EXPECT_DOUBLE_EQ(SoundPlayer::getVolume(B), 0.9);
    EXPECT_EQ(SoundPlayer::getMusicTarget(A), u"");
    EXPECT_TRUE(log.contains("Same music"));

    ContentSoundManager::muteMusic();
    EXPECT_DOUBLE_EQ(SoundPlayer::getVolume(B), 0);
    // The page's 0.5 arrives while the music is muted and is not kept for later, so unmuting goes
    // to 1.
    ContentSoundManager::changeMainMusic(u"", 0.5);
    ContentSoundManager::unMuteMusit();
    EXPECT_DOUBLE_EQ(SoundPlayer::getVolume(B), 1) << "not the page's volume";
}

TEST_F(MusicTest, TheChoiceSurvivesARestartAndASavedOffKeepsTheFirstMusicSilent) {
    homeMusic(platform::toUtf8(song("home.mp3")));
    ContentSoundManager::setUp(&host->stage(), true);
    EXPECT_TRUE(ContentSoundManager::MusicIsPlaying());
    // Pausing both stops the music and saves the choice as off. startMusic further down does the
    // opposite, and each is followed by a restart that reads the choice back.
    ContentSoundManager::pauseMusic();
    EXPECT_FALSE(ContentSoundManager::MusicIsPlaying());
    EXPECT_EQ(ContentSoundManager::savedState(), false);

    restart();
    homeMusic(platform::toUtf8(song("home.mp3")));
    ContentSoundManager::setUp(&host->stage(), true);
    EXPECT_EQ(ContentSoundManager::savedState(), false);
    EXPECT_EQ(SoundPlayer::getMusicTarget(B), song("home.mp3")) << "the music is ready";
    EXPECT_FALSE(ContentSoundManager::MusicIsPlaying()) << "but stays off as chosen";
    // Twelve ticks are enough for a whole fade-in, so music that started late in spite of the
    // saved choice would show here.
    tick(12);
    EXPECT_FALSE(ContentSoundManager::MusicIsPlaying());

    // A page with other music while off: added, still paused.
    ContentSoundManager::changeMainMusic(song("forest.mp3"));
    EXPECT_EQ(SoundPlayer::getMusicTarget(A), song("forest.mp3"));
    EXPECT_TRUE(SoundPlayer::getStatuse_pause(A));

    ContentSoundManager::startMusic();
    EXPECT_TRUE(ContentSoundManager::MusicIsPlaying());
    EXPECT_EQ(ContentSoundManager::savedState(), true);
    restart();
    homeMusic(platform::toUtf8(song("home.mp3")));
    ContentSoundManager::setUp(&host->stage(), true);
    EXPECT_TRUE(ContentSoundManager::MusicIsPlaying()) << "on again after the restart";
}

TEST_F(MusicTest, MusicInTheBackgroundFollowsTheFlag) {
    homeMusic(platform::toUtf8(song("home.mp3")));
    ContentSoundManager::setUp(&host->stage(), false);  // silence in the background
    platform::Application::instance().deactivate();
    // With the flag false, the volume of the mixer as a whole goes to 0 in the background and
    // returns to 1 on the way back.
    EXPECT_DOUBLE_EQ(platform::SoundMixer::volume(), 0);
    platform::Application::instance().activate();
    EXPECT_DOUBLE_EQ(platform::SoundMixer::volume(), 1);
    // The back key never leaves the app on page music's behalf.
    platform::Application::instance().key(platform::KeyboardEvent::KEY_DOWN, platform::Keyboard::BACK);
    EXPECT_FALSE(platform::Application::instance().exitRequested());
}

TEST_F(MusicTest, KillOtherSoundsKeepsTheMusicAndItsState) {
    homeMusic(platform::toUtf8(song("home.mp3")), "0.6");
    ContentSoundManager::setUp(&host->stage(), true);
    SoundPlayer::addSound(song("effect.mp3"), ContentSoundManager::EffectsID, false, 1);
    SoundPlayer::play(ContentSoundManager::EffectsID, true);
    // Six steps reach 0.6, so the fade is over before the other sounds are killed.
    tick(8);
    ContentSoundManager::killOtherSounds();
    EXPECT_EQ(SoundPlayer::getMusicTarget(B), song("home.mp3")) << "added again on the current id";
    EXPECT_DOUBLE_EQ(SoundPlayer::getVolume(B), 0.6);
    EXPECT_TRUE(ContentSoundManager::MusicIsPlaying());
    // No tick has run since the kill, so music that faded in again from silence would still read 0
    // here.
    EXPECT_NEAR(vol(B), 0.6, 1e-9) << "resumed at once at its volume";
    EXPECT_EQ(ContentSoundManager::savedState(), true);

    // With the music paused it stays paused, and the state says off.
    ContentSoundManager::pauseMusic();
    tick(10);
    ContentSoundManager::killOtherSounds();
    EXPECT_FALSE(ContentSoundManager::MusicIsPlaying());
    EXPECT_EQ(ContentSoundManager::savedState(), false);
}

TEST_F(MusicTest, KillOtherSoundsResumesALoadedMusicWhereItWas) {
    platform::SoundMixer::setNullOutput(true);
    // The play position moves only with real audio, so this test writes a tone of its own. Four
    // seconds leave time to resume well before the end.
    writeTone(root / "tone.wav", 4);
    homeMusic(platform::toUtf8(song("tone.wav")));
    ContentSoundManager::setUp(&host->stage(), true);
    // Real time: the sound engine's own clock moves the music on.
    auto until = [&](const std::function<bool()>& done) {
        // Up to 500 rounds of 10 ms give the engine at least five seconds. The condition is tested
        // once more after the loop, so success in the last round still counts.
        for (int i = 0; i < 500 && !done(); ++i) {
            host->step();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    };
    // A share of 0.15 is 0.6 seconds into the tone, far enough from the start to tell a resume
    // from a new beginning.
    ASSERT_TRUE(until([] {
        return SoundPlayer::getMusicTime(B) > 0 && SoundPlayer::getPlayedPrecent(B) > 0.15;
    })) << "the music never played";
    const double before = SoundPlayer::getPlayedPrecent(B);

    ContentSoundManager::killOtherSounds();
    EXPECT_EQ(ContentSoundManager::savedState(), true);
    ASSERT_TRUE(until([] { return SoundPlayer::getMusicTime(B) > 0 && !SoundPlayer::getStatuse_pause(B); }));
    // The slack of 0.02 is 80 ms of the tone. Music begun again would report a share near 0, far
    // below the saved one.
    EXPECT_GE(SoundPlayer::getPlayedPrecent(B), before - 0.02) << "not from the beginning";
    EXPECT_NEAR(vol(B), 1, 1e-9) << "at once at its volume";
}
