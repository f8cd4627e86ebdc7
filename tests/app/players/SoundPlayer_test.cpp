// The sound engine's edges: stepping a sound whose length is not known, extraction from a
// sound without samples, and a second set-up.
#include "tests/app/players/PlayersTestEnv.h"

#include "app/soundPlayer/SoundPlayer.h"
#include "platform/media/SoundMixer.h"
#include "platform/system/Application.h"

using soundPlayer::SoundPlayer;
using soundPlayer::SoundPlayerEvent;

class SoundEngineTest : public PlayersTest {
  protected:
    void SetUp() override {
        PlayersTest::SetUp();
        platform::SoundMixer::setNullOutput(true);
        SoundPlayer::resetForTests();
        stageOf(768, 1366, 768, 1366);
    }
    void TearDown() override {
        SoundPlayer::resetForTests();
        PlayersTest::TearDown();
    }
};

TEST_F(SoundEngineTest, SteppingASoundOfNoLengthGoesOnFromTheStart) {
    SoundPlayer::setUp(&host->stage(), false, false);
    SoundPlayer::addSound(platform::fromUtf8((root / "none.mp3").string()), 3, false, 0.7);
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
    EXPECT_EQ(std::count(events.begin(), events.end(), "soundPlayed"), 4) << "a start and a play each";

    std::vector<uint8_t> samples{1, 2, 3};
    SoundPlayer::getExtractedData(3, samples);
    SoundPlayer::getExtractedData(99, samples);
    EXPECT_EQ(samples, (std::vector<uint8_t>{1, 2, 3})) << "no samples, nothing written";
}

TEST_F(SoundEngineTest, ASecondSetUpChangesNothing) {
    SoundPlayer::setUp(&host->stage(), false, false);
    SoundPlayer::setUp(&host->stage(), true, true);
    platform::Application::instance().key(platform::KeyboardEvent::KEY_DOWN, platform::Keyboard::BACK);
    EXPECT_FALSE(platform::Application::instance().exitRequested());
    host->deactivate();
    frames();
    EXPECT_DOUBLE_EQ(platform::SoundMixer::volume(), 1) << "the background flag stayed off";
}
