// The sound engine on short sounds made at test time (played in real time on the null output,
// while the frames move the virtual clock of its ticks): the end of play, loops, the end
// position, a reset position, a replacing addSound, the background flag; and its edges:
// stepping a sound whose length is not known, extraction from a sound without samples, and a
// second set-up.
#include "tests/app/players/PlayersTestEnv.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/support/Wav.h"

#include "app/soundPlayer/SoundPlayer.h"
#include "platform/media/SoundMixer.h"
#include "platform/system/Application.h"

using soundPlayer::SoundPlayer;
using soundPlayer::SoundPlayerEvent;

// Puts the engine, which is static and shared by the whole process, at its start for each test,
// with a null output and a stage of one pixel per design unit. The tests call SoundPlayer::setUp
// themselves, because its flags differ between them. Whatever depends on playing is awaited with
// until(), as the sounds move in real time and the engine's ticks come with the frames.
class SoundEngineTest : public PlayersTest {
  protected:
    // The base goes first: it makes root, which wav() writes into. stageOf then makes the host
    // whose stage each test hands to the engine.
    void SetUp() override {
        PlayersTest::SetUp();
        platform::SoundMixer::setNullOutput(true);
        SoundPlayer::resetForTests();
        stageOf(768, 1366, 768, 1366);
    }
    // The engine is reset while the host and its stage still exist; the base destroys them
    // afterwards.
    void TearDown() override {
        SoundPlayer::resetForTests();
        PlayersTest::TearDown();
    }

    // A sound of that many seconds, written now.
    platform::String wav(const std::string& name, double seconds = 0.3) {
        const auto file = root / name;
        // The stream is a temporary, so the file is written out and closed at the end of this
        // statement, before the engine gets its path.
        std::ofstream(file, std::ios::binary) << testrun::makeWav(44100, 1, seconds, 440, 0.5);
        return platform::fromUtf8(file.string());
    }
    // Every event of the engine's own source, as "type id".
    void record() {
        for (const char16_t* t : {SoundPlayerEvent::PLAYED, SoundPlayerEvent::PAUSED, SoundPlayerEvent::STOPED,
                                  SoundPlayerEvent::LOADED, SoundPlayerEvent::WORD_COMPLETED})
            SoundPlayer::eventsDispatch().addEventListener(t, [this](platform::Event& e) {
                // The text is the value of the event type, not the name of its constant, so
                // expected strings mix "soundPlayed 1" with "LOADED 1" and must keep spellings
                // such as "soundPasued".
                events.push_back(platform::toUtf8(e.type()) + " " +
                                 std::to_string(e.as<SoundPlayerEvent>()->SoundID));
            });
    }
    // Compares the whole text, id included, so sounds playing side by side are counted apart.
    size_t count(const std::string& event) const { return std::count(events.begin(), events.end(), event); }
    // Frames (the ticks) while the sounds play in real time, until done() holds.
    bool until(const std::function<bool()>& done, int maxMs = 8000) {
        // The limit is measured on the steady clock, since the virtual clock only tells how many
        // frames were stepped, not how far a sound has played.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
        // The condition is tested before the limit and before a frame, so one that already holds
        // returns true without moving the engine.
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            frames();
            // Leaves real time for the output to advance; without the pause, the loop would spin
            // through far more frames than the sound needs.
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        return true;
    }
    // The length reads 0 until the file is loaded, so a positive length is the sign of readiness.
    // A sound that cannot load makes this return false after the limit.
    bool loaded(uint32_t id) {
        return until([id] { return SoundPlayer::getMusicTime(id) > 0; });
    }
    // Tests clear this between phases, so that a count speaks only of what followed the last
    // clear.
    std::vector<std::string> events;
};

TEST_F(SoundEngineTest, ASoundPlaysToItsEndOrLoops) {
    SoundPlayer::setUp(&host->stage(), false, false);
    record();
    SoundPlayer::addSound(wav("once.wav"), 1, false, 1);
    // Before its first start the sound has an idle channel.
    auto idle = SoundPlayer::getSoundChannle(1);
    ASSERT_TRUE(idle);
    EXPECT_FALSE(idle->playing());
    EXPECT_EQ(idle->position(), 0);
    ASSERT_TRUE(loaded(1));
    // The length is in milliseconds: 0.3 s is 300, with 1 ms of slack for rounding.
    EXPECT_NEAR(SoundPlayer::getMusicTime(1), 300, 1);
    EXPECT_EQ(events, std::vector<std::string>{"LOADED 1"});

    events.clear();
    SoundPlayer::play(1, true);
    // No frame runs between the call and this check, so with true as second argument both events
    // are sent inside play() itself.
    EXPECT_EQ(events, (std::vector<std::string>{"soundPlayed 1", "soundPlayed 1"})) << "a start and the play";
    auto channel = SoundPlayer::getSoundChannle(1);
    // The start replaces the idle channel, so a channel fetched before play() does not show the
    // playing sound.
    ASSERT_NE(channel, idle);
    EXPECT_TRUE(channel->playing());
    ASSERT_TRUE(until([&] { return count("soundStoped 1") > 0; }));
    EXPECT_DOUBLE_EQ(SoundPlayer::getPlayedPrecent(1), 1);
    EXPECT_TRUE(SoundPlayer::getStatuse_pause(1));
    // A condition that never holds turns until() into a plain wait of 300 ms, as long as the sound
    // itself; its false result is expected and ignored.
    until([] { return false; }, 300);
    EXPECT_EQ(count("soundPlayed 1"), 2u) << "no start again without the loop";

    // A looping sound starts again from 0 at its volume.
    SoundPlayer::addSound(wav("loop.wav"), 2, true, 0.8);
    ASSERT_TRUE(loaded(2));
    events.clear();
    SoundPlayer::play(2, true);
    // play() alone accounts for two events, so the third and fourth are restarts by the loop.
    ASSERT_TRUE(until([&] { return count("soundPlayed 2") >= 4; })) << "two loops";
    EXPECT_EQ(count("soundStoped 2"), 0u);
    EXPECT_FALSE(SoundPlayer::getStatuse_pause(2));
    EXPECT_DOUBLE_EQ(SoundPlayer::currentVolume(2), 0.8);
    EXPECT_LT(SoundPlayer::getPlayedPrecent(2), 1);
    // Paused, it fades out and stops in place.
    SoundPlayer::pause(2);
    ASSERT_TRUE(until([&] { return count("soundStoped 2") > 0; }));
    EXPECT_TRUE(SoundPlayer::getStatuse_pause(2));
}

TEST_F(SoundEngineTest, TheEndPositionAndAResetPosition) {
    SoundPlayer::setUp(&host->stage(), false, false);
    record();
    SoundPlayer::addSound(wav("word.wav", 0.6), 3, false, 1);
    ASSERT_TRUE(loaded(3));
    events.clear();
    // The last argument is the end position as a fraction: 0.5 of 600 ms is 300 ms. The third and
    // fourth ask for a start at 0.
    SoundPlayer::play(3, true, true, 0, false, 0.5);
    ASSERT_TRUE(until([&] { return count("WORD_COMPLETED 3") > 0; }));
    EXPECT_EQ(events, (std::vector<std::string>{"soundPlayed 3", "soundPlayed 3", "soundStoped 3", "soundPasued 3",
                                                "WORD_COMPLETED 3"}));
    const double at = SoundPlayer::getPlayedPrecent(3);
    // A tick sees the end position only once it is reached or passed, so the place is not exactly
    // 0.5. The upper bound allows 0.4 x 600 = 240 ms for a late tick.
    EXPECT_GE(at, 0.5);
    EXPECT_LT(at, 0.9) << "it waits at that place";
    EXPECT_TRUE(SoundPlayer::getStatuse_pause(3));
    until([] { return false; }, 200);
    EXPECT_DOUBLE_EQ(SoundPlayer::getPlayedPrecent(3), at);

    // A reset position is a fraction of the length; before the length is known it is 0.
    SoundPlayer::play(3, false, true, 0.25);
    EXPECT_DOUBLE_EQ(SoundPlayer::getPlayedPrecent(3), 0.25);
    SoundPlayer::pause(3, true);
    SoundPlayer::addSound(wav("late.wav"), 4, false, 1);
    // Asked for before the file has loaded: half of an unknown length is taken as 0, and it stays
    // 0 once the length arrives. The pause follows without a frame between, so the sound cannot
    // move on meanwhile.
    SoundPlayer::play(4, false, true, 0.5);
    SoundPlayer::pause(4, true);
    ASSERT_TRUE(loaded(4));
    EXPECT_DOUBLE_EQ(SoundPlayer::getPlayedPrecent(4), 0);
}

TEST_F(SoundEngineTest, AReplacingAddSoundCutsTheOldOneAndGoesLast) {
    SoundPlayer::setUp(&host->stage(), false, false);
    record();
    // One second each, so that the first sound is still playing when it is replaced.
    const auto first = wav("first.wav", 1), second = wav("second.wav", 1);
    SoundPlayer::addSound(first, 5, false, 1);
    SoundPlayer::addSound(first, 6, false, 1);
    ASSERT_TRUE(loaded(5));
    SoundPlayer::play(5, true);
    auto old = SoundPlayer::getSoundChannle(5);
    ASSERT_TRUE(old && old->playing());
    events.clear();
    SoundPlayer::addSound(second, 5, false, 1);
    // Both events arrive within addSound, with no frame stepped.
    EXPECT_EQ(events, (std::vector<std::string>{"soundStoped 5", "soundPasued 5"}));
    EXPECT_FALSE(old->playing()) << "cut at once";
    EXPECT_EQ(SoundPlayer::getMusicTarget(5), second);
    EXPECT_TRUE(SoundPlayer::getStatuse_pause(5)) << "the new sound starts paused";
    ASSERT_TRUE(loaded(5) && loaded(6));
    // The ticks visit the sounds in the order of the list: 6, then the new 5.
    events.clear();
    SoundPlayer::play(5);
    SoundPlayer::play(6);
    ASSERT_TRUE(until([&] { return events.size() >= 4; }));
    // The first two events come from the play() calls, in call order. Without the second argument
    // the starts wait for a tick, which visits 6 before the re-added 5.
    EXPECT_EQ(events, (std::vector<std::string>{"soundPlayed 5", "soundPlayed 6", "soundPlayed 6", "soundPlayed 5"}));
}

TEST_F(SoundEngineTest, TheBackgroundFlagSilencesSoundsThatAskForIt) {
    SoundPlayer::setUp(&host->stage(), true, false);
    record();
    SoundPlayer::addSound(wav("quiet.wav"), 7, true, 1);
    // The final false exempts this sound from silencing; the infinity is passed only to reach that
    // argument.
    SoundPlayer::addSound(wav("on.wav"), 8, true, 1, std::numeric_limits<double>::infinity(), false);
    ASSERT_TRUE(loaded(7) && loaded(8));
    SoundPlayer::play(7, true);
    SoundPlayer::play(8, true);
    events.clear();
    host->deactivate();
    frames();
    EXPECT_DOUBLE_EQ(platform::SoundMixer::volume(), 0) << "everything muted at once";
    ASSERT_TRUE(until([&] { return count("soundStoped 7") > 0; }));
    EXPECT_FALSE(SoundPlayer::getStatuse_pause(7)) << "silenced, not paused";
    EXPECT_EQ(count("soundStoped 8"), 0u);
    EXPECT_TRUE(SoundPlayer::getSoundChannle(8)->playing());
    // A looping sound may have restarted since the clear, so later checks compare with this count,
    // not with a fixed number.
    const size_t played = count("soundPlayed 7");
    until([] { return false; }, 200);
    EXPECT_EQ(count("soundPlayed 7"), played) << "it stays silent while inactive";

    host->activate();
    frames();
    EXPECT_DOUBLE_EQ(platform::SoundMixer::volume(), 1);
    ASSERT_TRUE(until([&] { return count("soundPlayed 7") > played; })) << "it starts again where it stopped";
    EXPECT_TRUE(SoundPlayer::getSoundChannle(7)->playing());
}

TEST_F(SoundEngineTest, SteppingASoundOfNoLengthGoesOnFromTheStart) {
    SoundPlayer::setUp(&host->stage(), false, false);
    SoundPlayer::addSound(platform::fromUtf8((root / "none.mp3").string()), 3, false, 0.7);
    // Hides the fixture's member of that name; these entries hold the type without the id.
    std::vector<std::string> events;
    for (const char16_t* t : {SoundPlayerEvent::PLAYED, SoundPlayerEvent::PAUSED, SoundPlayerEvent::STOPED})
        SoundPlayer::eventsDispatch().addEventListener(
            t, [&](platform::Event& e) { events.push_back(platform::toUtf8(e.type())); });
    platform::TraceCapture log;
    SoundPlayer::stepForward(3);
    SoundPlayer::stepBackward(3, 4000);
    EXPECT_TRUE(log.contains("currentTime : 0"));
    EXPECT_TRUE(log.contains("totalLength : 0"));
    EXPECT_FALSE(SoundPlayer::getStatuse_pause(3)) << "it goes on at once";
    EXPECT_DOUBLE_EQ(SoundPlayer::getPlayedPrecent(3), 0);
    // Two steps with two events each make 4.
    EXPECT_EQ(std::count(events.begin(), events.end(), "soundPlayed"), 4) << "a start and a play each";

    std::vector<uint8_t> samples{1, 2, 3};
    // Sound 3 is known but has no samples, 99 was never added; both must leave the buffer as it
    // was.
    SoundPlayer::getExtractedData(3, samples);
    SoundPlayer::getExtractedData(99, samples);
    EXPECT_EQ(samples, (std::vector<uint8_t>{1, 2, 3})) << "no samples, nothing written";
}

TEST_F(SoundEngineTest, ASecondSetUpChangesNothing) {
    SoundPlayer::setUp(&host->stage(), false, false);
    SoundPlayer::setUp(&host->stage(), true, true);
    // The key probes the third flag and the deactivation below the second: both must act as the
    // false of the first call says.
    platform::Application::instance().key(platform::KeyboardEvent::KEY_DOWN, platform::Keyboard::BACK);
    EXPECT_FALSE(platform::Application::instance().exitRequested());
    host->deactivate();
    frames();
    EXPECT_DOUBLE_EQ(platform::SoundMixer::volume(), 1) << "the background flag stayed off";
}
