// The native media player wrapper against the scripted native view: extension look-up, the
// viewport mapping, the quality choice by bandwidth, re-tests and manual choices, covering,
// the application's activation and the full screen of portrait apps.
#include "tests/app/players/PlayersTestEnv.h"

#include "platform/core/Error.h"
#include "platform/system/Application.h"

using nativeClasses::player::BandwidthTester;
using nativeClasses::player::NexaroMediaPlayer;
using platform::Rect;
using platform::ScriptedMediaPlayer;
using platform::ScriptedMediaPlayerView;
using platform::StageOrientation;
using platform::String;

namespace {

// Best quality first. The tests join these with | into one string for playVideo, so the order in
// that string is what makes A the high choice and C the low one.
const String A = u"https://cdn.example.org/v-hq.mp4";
const String B = u"https://cdn.example.org/v-mq.mp4";
const String C = u"https://cdn.example.org/v-lq.mp4";

}  // namespace

// Fixture that puts the wrapper on a scripted extension and keeps hold of each bandwidth tester
// the player asks for, so a test decides when a measurement ends and with what result.
class MediaPlayerTest : public PlayersTest {
  protected:
    void SetUp() override {
        PlayersTest::SetUp();
        scriptTests();
    }
    // A new run for the next case of a table.
    void fresh() {
        // The stage and the old player go before resetRun, and the testers are dropped so that the
        // next case counts from zero. The factory is installed again last, so that it stands
        // whatever the reset did to it.
        stageChildren();
        player.reset();
        resetRun();
        testers.clear();
        scriptTests();
    }
    // The factory is static and captures this fixture, so it has to be set for each run. Every
    // tester handed to the player is also stored in testers, in order of creation: its size tells
    // how many tests were begun, and its last element is the newest.
    void scriptTests() {
        NexaroMediaPlayer::testerFactory = [this](const String& file) {
            auto t = std::make_shared<BandwidthTester>(0, file);
            testers.push_back(t);
            return t;
        };
    }

    // The extension on a phone, and a player of 400 x 225 at (0, 50) on a 400 x 600 stage shown
    // on a 540 x 960 screen.
    void phone(bool tablet = false) {
        // Platform, screen and extension must be in place before setUp, which settles isSupports.
        // The tablet flag changes only the screen values, the platform stays Android. A failed
        // ASSERT here leaves only this helper, not the calling test.
        platform::PlatformInfo::setKind(platform::PlatformKind::Android);
        if (tablet)
            platform::PlatformInfo::setScreen(2048, 1536, 264);
        else
            platform::PlatformInfo::setScreen(1080, 1920, 480);
        service =
            ScriptedMediaPlayer::install(NexaroMediaPlayer::serviceClass,
                                         {NexaroMediaPlayer::optionsClass, NexaroMediaPlayer::eventClass});
        NexaroMediaPlayer::setUp();
        ASSERT_TRUE(NexaroMediaPlayer::isSupports);
        stageOf(400, 600, 540, 960);
        player = place(std::make_shared<NexaroMediaPlayer>(400, 225), 0, 50);
    }

    // Call this only after playVideo has opened a view. The service keeps closed views too, which
    // is why destroyed can still be read after close.
    ScriptedMediaPlayerView& view() { return *service->lastView(); }

    // The last test reports its result.
    void tested(double kbps) {
        // Both figures are written before the event goes out, because the event carries only its
        // type and a listener has to read the result from the tester. They get the same value, so
        // no test depends on which of the two is used.
        ASSERT_FALSE(testers.empty());
        auto t = testers.back();
        t->bandwidth = kbps;
        t->peak_bandwidth = kbps;
        t->dispatchEvent(platform::Event(BandwidthTester::BAND_TESTED));
    }

    std::shared_ptr<ScriptedMediaPlayer> service;
    std::shared_ptr<NexaroMediaPlayer> player;
    std::vector<std::shared_ptr<BandwidthTester>> testers;
};

TEST_F(MediaPlayerTest, SupportNeedsEveryClassAndTheDevicesYes) {
    NexaroMediaPlayer::setUp();
    EXPECT_FALSE(NexaroMediaPlayer::isSupports) << "the desktop registers no extension";

    // Each of the first three rows breaks one condition and leaves the others fulfilled. A support
    // query that throws must count as a no and not escape from setUp.
    struct Case {
        bool allClasses, supported, throws, expected;
    } cases[] = {
        {false, true, false, false},
        {true, false, false, false},
        {true, true, true, false},
        {true, true, false, true},
    };
    for (const auto& c : cases) {
        // Without this the event class added by an earlier row would remain and hide a missing
        // class. Only two of the three classes are installed below, the third depends on the row.
        platform::NativeExtensions::clear();
        auto s =
            ScriptedMediaPlayer::install(NexaroMediaPlayer::serviceClass, {NexaroMediaPlayer::optionsClass});
        if (c.allClasses)
            platform::NativeExtensions::add(NexaroMediaPlayer::eventClass,
                                            std::make_shared<platform::NativeExtension>());
        s->supported = c.supported;
        s->failSupportQuery = c.throws;
        NexaroMediaPlayer::setUp();
        EXPECT_EQ(NexaroMediaPlayer::isSupports, c.expected) << c.allClasses << c.supported << c.throws;
    }
}

TEST_F(MediaPlayerTest, ViewportMapsTheDesignStageOntoTheScreen) {
    phone();
    player->playVideo(A);
    // The scale is the smaller of 540/400 = 1.35 and 960/600 = 1.6. The stage then takes 810 of
    // 960 pixels, leaving 150, half of it above. So y is 75 + 50 * 1.35 = 142.5, rounded to 143,
    // and the height 225 * 1.35 = 303.75 becomes 304.
    EXPECT_EQ(view().options.viewport, (Rect{0, 143, 540, 304}));
    EXPECT_DOUBLE_EQ(NexaroMediaPlayer::scl, 1.35);
    EXPECT_DOUBLE_EQ(NexaroMediaPlayer::deltaY, 150);
    EXPECT_TRUE(view().options.autoPlay);
    EXPECT_TRUE(view().options.controls);
    EXPECT_FALSE(view().options.backgroundAudio);
    frames();
    EXPECT_EQ(view().resizes.back(), (Rect{0, 143, 540, 304}));

    // A screen of another size (a turned or resized window) is mapped again.
    host->stage().fullScreenWidth = 1080;
    host->stage().fullScreenHeight = 1920;
    frames();
    // Now the scale is 2.7 and the stage 1620 high, with 150 of the 300 spare pixels above it: 150
    // + 50 * 2.7 = 285, and 225 * 2.7 = 607.5 rounds to 608.
    EXPECT_EQ(view().resizes.back(), (Rect{0, 285, 1080, 608}));

    // Wholly off the screen: no area, so the view is hidden.
    player->setY(-400);
    frames();
    EXPECT_EQ(view().resizes.back(), Rect{});
}

TEST_F(MediaPlayerTest, OffTheStageNothingOpens) {
    phone();
    auto loose = std::make_shared<NexaroMediaPlayer>(100, 100);
    // The address list is split before the check for a stage throws, hence two qualities but no
    // view in the service.
    try {
        loose->playVideo(A + u"|" + B);
        FAIL() << "no throw";
    } catch (const platform::TextError& e) {
        EXPECT_EQ(e.text(), u"Add the player to the stage first");
    }
    EXPECT_EQ(loose->videoQualities.size(), 2u);
    EXPECT_TRUE(service->views.empty());
}

TEST_F(MediaPlayerTest, WhatLoadsWithoutATest) {
    // An empty expected address means that nothing may load yet. A single address needs no test
    // even with checkBandWidth on, as there is nothing to choose from. With the check off, two
    // addresses are decided by the device: the second on a phone, the first on a tablet. The file
    // address loses its scheme and has %20 decoded.
    struct Case {
        const char* name;
        bool tablet, check;
        String url, expected;
        size_t tests;
    } cases[] = {
        {"one web address", false, true, A, A, 0},
        {"a local file path", false, true, u"/data/v/clip.mp4", u"/data/v/clip.mp4", 0},
        {"a local file address", false, true, u"file:///data/v/my%20clip.mp4", u"/data/v/my clip.mp4", 0},
        {"two on a phone", false, false, A + u"|" + B, B, 0},
        {"two on a tablet", true, false, A + u"|" + B, A, 0},
        {"two with the test", false, true, A + u"|" + B, u"", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        phone(c.tablet);
        // Static, so it is set for every row, and before playVideo, which decides there whether to
        // start a test.
        NexaroMediaPlayer::checkBandWidth = c.check;
        player->playVideo(c.url);
        if (c.expected.empty())
            EXPECT_TRUE(view().loads.empty());
        else
            EXPECT_EQ(view().loads, std::vector<String>{c.expected});
        EXPECT_EQ(testers.size(), c.tests);
        EXPECT_TRUE(platform::Application::instance().keepAwake);
        player->close();
        EXPECT_FALSE(platform::Application::instance().keepAwake);
        EXPECT_TRUE(view().destroyed);
    }
}

TEST_F(MediaPlayerTest, BandwidthChoosesTheQuality) {
    // The rows sit on both sides of each limit: 401 gives A but 400 gives B, 129 still gives B but
    // 128 gives C. With only two addresses there is no third to fall to, so 100 ends at B.
    struct Case {
        String url;
        double kbps;
        String expected;
    } cases[] = {
        {A + u"|" + B + u"|" + C, 401, A},
        {A + u"|" + B + u"|" + C, 400, B},
        {A + u"|" + B + u"|" + C, 129, B},
        {A + u"|" + B + u"|" + C, 128, C},
        {A + u"|" + B, 100, B},
        {A + u"|" + B + u"|" + C, 10000, A},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kbps);
        fresh();
        phone();
        player->playVideo(c.url);
        ASSERT_EQ(testers.size(), 1u);
        EXPECT_EQ(testers[0]->testfile, A) << "the first test downloads the best address";
        EXPECT_TRUE(view().loads.empty()) << "nothing before the result";
        tested(c.kbps);
        EXPECT_EQ(view().loads, std::vector<String>{c.expected});
    }
}

// The clock of the re-test starts anew with each result, not with each start of a test. The waits
// stop 100 ms short of ten seconds and then pass it by 100 ms, which leaves room for whole frames.
TEST_F(MediaPlayerTest, RetestsKeepThePositionOnlyWhenTheChoiceChanges) {
    phone();
    player->playVideo(A + u"|" + B + u"|" + C);
    tested(500);
    ASSERT_EQ(view().loads.size(), 1u);
    view().sendReady();
    wait(1000);
    EXPECT_EQ(view().seeks, std::vector<double>{0}) << "the first ready seeks to the start";

    // (wait steps whole frames of 1/30 s.)
    wait(8900);
    EXPECT_EQ(testers.size(), 1u) << "no re-test before 10 s";
    wait(200);
    ASSERT_EQ(testers.size(), 2u) << "a re-test 10 s after the decision";
    EXPECT_EQ(testers[1]->testfile, A);
    tested(450);
    EXPECT_EQ(view().loads.size(), 1u) << "same choice, nothing reloaded";

    wait(9900);
    EXPECT_EQ(testers.size(), 2u);
    wait(200);
    ASSERT_EQ(testers.size(), 3u);
    // The place is read from the view when the choice changes from A to B, so it must be set
    // before the result arrives.
    view().currentPosition = 42.5;
    tested(200);
    EXPECT_EQ(view().loads.back(), B);
    EXPECT_EQ(player->position, 42.5);
    // A reloaded file starts at zero. Setting that here proves that the later seek uses the
    // position kept in the player and not the one the view reports.
    view().currentPosition = 0;
    view().sendReady();
    wait(900);
    EXPECT_EQ(view().seeks.size(), 1u);
    wait(200);
    EXPECT_EQ(view().seeks.back(), 42.5) << "back to the kept place after the reload";

    // Two ready notices less than a second apart: a seek 1000 ms after each.
    view().sendReady();
    wait(500);
    view().sendReady();
    wait(600);
    // The first notice is 1100 ms old and has had its seek, the second only 600 ms. Its own seek
    // follows within the next 500 ms, so a new notice neither cancels nor replaces a pending seek.
    EXPECT_EQ(view().seeks.size(), 3u);
    wait(500);
    EXPECT_EQ(view().seeks.size(), 4u);
    EXPECT_EQ(view().seeks.back(), 42.5);
    wait(10000);
    EXPECT_EQ(testers.back()->testfile, B) << "the re-test downloads the quality that plays";
}

TEST_F(MediaPlayerTest, ManualChoiceHoldsUntilAutoComesBack) {
    phone();
    player->playVideo(A + u"|" + B + u"|" + C);
    tested(500);
    wait(10000);
    ASSERT_EQ(testers.size(), 2u);
    // This test is still running when the quality is picked by hand. Its result of 100 would mean
    // C under automatic choice, so B staying loaded shows that the late result is dropped.
    auto running = testers.back();

    view().currentPosition = 12;
    player->loadVideoWithQuality(2);  // MQ
    EXPECT_EQ(view().loads.back(), B);
    EXPECT_EQ(player->position, 12);
    running->bandwidth = 100;
    running->dispatchEvent(platform::Event(BandwidthTester::BAND_TESTED));
    // Three re-test periods, in which no new tester may appear.
    wait(30000);
    EXPECT_EQ(view().loads.back(), B) << "no bandwidth result changes a manual choice";
    EXPECT_EQ(testers.size(), 2u);

    // Going back to automatic starts a test at once and, although B is playing, with the best
    // address. A result of 300 picks B again, so the loads stay at two: A at the start and B by
    // hand.
    player->loadVideoWithQuality(0);  // Auto
    ASSERT_EQ(testers.size(), 3u);
    EXPECT_EQ(testers.back()->testfile, A);
    tested(300);
    EXPECT_EQ(view().loads.size(), 2u) << "the same choice as what plays";
    wait(9900);
    EXPECT_EQ(testers.size(), 3u);
    wait(200);
    EXPECT_EQ(testers.size(), 4u) << "the re-test cycle runs again, 10 s later";
    tested(1000);
    EXPECT_EQ(view().loads.back(), A);
}

TEST_F(MediaPlayerTest, CoveredViewShrinksAndComesBack) {
    phone();
    player->playVideo(A);
    frames();
    EXPECT_EQ(view().resizes.back(), (Rect{0, 143, 540, 304}));
    auto popup = cover();
    frames();
    // A covered player keeps its view open and gives it an empty rectangle. Once the cover is gone
    // the old rectangle must be sent again, though the player itself never moved.
    EXPECT_EQ(view().resizes.back(), Rect{});
    host->stage().removeChild(popup);
    frames();
    EXPECT_EQ(view().resizes.back(), (Rect{0, 143, 540, 304}));
}

TEST_F(MediaPlayerTest, BackgroundPausesAndForegroundPlays) {
    phone();
    player->playVideo(A);
    host->deactivate();
    frames();
    EXPECT_EQ(view().pauses, 1);
    host->activate();
    frames();
    EXPECT_EQ(view().plays, 1);
    view().failing = true;
    host->deactivate();  // an error of the view is ignored
    frames();
    // Ended before close, so that closing is not tested against a failing view. The activation
    // after it must not open a second view.
    view().failing = false;
    player->close();
    host->activate();
    frames();
    EXPECT_EQ(service->views.size(), 1u);
}

// The player only requests full screen. isFullScreen and the stage orientation follow the notices
// that the view sends back, so each turn of the device needs a wait for the poll and then a
// notice.
TEST_F(MediaPlayerTest, PortraitAppsGoFullScreenWithTheDevice) {
    descriptor(true);
    phone();
    auto& stage = host->stage();
    stage.deviceOrientation = StageOrientation::Default;
    player->playVideo(A);
    wait(600);
    EXPECT_TRUE(view().fullScreenRequests.empty());

    stage.deviceOrientation = StageOrientation::RotatedLeft;
    wait(500);
    EXPECT_EQ(view().fullScreenRequests, std::vector<bool>{true});
    view().sendFullScreenEntered();
    EXPECT_TRUE(player->isFullScreen);
    EXPECT_FALSE(player->manualFullscreen);
    // Device and stage orientations run opposite ways: a device turned left needs a stage turned
    // right.
    EXPECT_EQ(stage.orientation, StageOrientation::RotatedRight) << "against the last landscape seen";
    size_t resizes = view().resizes.size();
    frames(3);
    EXPECT_EQ(view().resizes.size(), resizes) << "not placed while in full screen";

    stage.deviceOrientation = StageOrientation::Default;
    wait(500);
    EXPECT_EQ(view().fullScreenRequests.back(), false);
    view().sendFullScreenExited();
    EXPECT_EQ(stage.orientation, StageOrientation::Default);
    EXPECT_FALSE(player->isFullScreen);

    // Entered with the view's own control: turning upright does not leave it, closing does.
    view().sendFullScreenEntered();
    // No request came before this notice, so the player takes it as the user's own choice. The
    // request count therefore stays at two, one to enter and one to leave.
    EXPECT_TRUE(player->manualFullscreen);
    stage.deviceOrientation = StageOrientation::UpsideDown;
    wait(500);
    EXPECT_EQ(view().fullScreenRequests.size(), 2u);
    player->close();
    EXPECT_EQ(stage.orientation, StageOrientation::UpsideDown) << "the last portrait orientation";
    EXPECT_FALSE(player->isFullScreen);
}

TEST_F(MediaPlayerTest, IOSKeepsTheStageWhenFullScreenStarts) {
    descriptor(true);
    phone();
    // Switched only after phone(), which sets Android itself. From here on the same notice marks
    // full screen but leaves the stage orientation alone.
    platform::PlatformInfo::setKind(platform::PlatformKind::IOS);
    player->playVideo(A);
    view().sendFullScreenEntered();
    EXPECT_EQ(host->stage().orientation, StageOrientation::Default);
    EXPECT_TRUE(player->isFullScreen);
}

TEST_F(MediaPlayerTest, RemovalClosesAndStopsThePoll) {
    descriptor(true);
    phone();
    // Two addresses, so that a bandwidth test is still open when the player leaves the stage.
    player->playVideo(A + u"|" + B);
    auto& v = view();
    host->stage().removeChild(player);
    EXPECT_TRUE(v.destroyed);
    EXPECT_FALSE(player->isOpen);
    tested(1000);  // a test that ended after the close changes nothing
    EXPECT_TRUE(v.loads.empty());
    host->stage().deviceOrientation = StageOrientation::RotatedLeft;
    // Twice the 500 ms in which the portrait test sees a turn noticed, so a poll still running
    // would have recorded the orientation.
    wait(1000);
    EXPECT_FALSE(player->lastDeviceOriention.has_value()) << "the poll stopped";
}
