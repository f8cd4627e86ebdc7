// The side menu, fades, swipes, the sound engine's fade timer on the virtual clock (null audio
// output), the video surface's stream notices and the gallery picker.
#include <map>

#include "PopupsTestEnv.h"
#include "app/videoShow/VideoClass.h"
#include "platform/core/Trace.h"

using platform::Clip;
using platform::Clock;
using platform::Rect;
using sliderMenu::SliderManager;
using soundPlayer::SoundPlayer;
using soundPlayer::SoundPlayerEvent;

namespace {

// Builds a clip with a timeline of the given length and a filled 493 x 1366 rectangle. The width
// equals the slide distance the menu test hands to setMenu, so the two must change together.
std::shared_ptr<Clip> framedClip(int frames) {
    auto t = std::make_shared<platform::Timeline>();
    t->totalFrames = frames;
    auto c = Clip::create();
    c->setTimeline(t);
    c->graphics().beginFill(0x000000);
    c->graphics().drawRect(0, 0, 493, 1366);
    c->graphics().endFill();
    return c;
}

}  // namespace

// The menu rests at x 768 and opens 493 units to the left, at 275. Positions are read after
// counted frames, while the open flag is read straight after each call, because it changes before
// the clip has moved.
TEST_F(PopupsTest, SideMenuSlidesOpenAndClosedWithItsFramesFollowing) {
    auto menu = framedClip(10);
    menu->setX(768);
    host->stage().addChild(menu);
    SliderManager::hide(true);  // before any registration: nothing
    EXPECT_FALSE(SliderManager::isOpen());
    SliderManager::setMenu(menu, 493, SliderManager::RIGHT_MENU, true, false);
    EXPECT_EQ(SliderManager::animSpeed, 2u);

    SliderManager::openMenu();
    frames(1);
    EXPECT_DOUBLE_EQ(menu->x(), 768 - 493.0 / 2) << "half the distance per frame at 30 fps";
    // The menu is only at 521.5 here, yet its timeline already stands on the last frame, so the
    // frame is not derived from the current x.
    EXPECT_EQ(menu->currentFrame(), 10) << "the frame follows the target offset";
    // Each frame halves what is left: 246.5 after the first, under 0.5 after ten. The menu only
    // approaches 275, hence the tolerance.
    frames(40);
    EXPECT_NEAR(menu->x(), 275, 0.01);

    SliderManager::hide();
    EXPECT_FALSE(SliderManager::isOpen());
    frames(1);
    EXPECT_NEAR(menu->x(), 275 + 493.0 / 2, 0.01);
    EXPECT_EQ(menu->currentFrame(), 1);
    frames(40);
    EXPECT_NEAR(menu->x(), 768, 0.01);

    // An edge press opens it at once; a release without movement closes it again.
    press(750, 600);
    // No frame has run since the press at 750, 18 units inside the resting edge, so the press
    // alone sets the state.
    EXPECT_TRUE(SliderManager::isOpen());
    release(750, 600);
    EXPECT_FALSE(SliderManager::isOpen());

    // Dragged past half the slide it stays open; hide(true) puts it at rest on frame 1 at once.
    press(750, 600);
    // Six moves, from 700 down to 200, carry the pointer 550 units from the press, well over half
    // of 493 (246.5).
    for (double x = 700; x >= 200; x -= 100) move(x, 600);
    release(200, 600);
    EXPECT_TRUE(SliderManager::isOpen());
    frames(5);
    SliderManager::hide(true);
    // No frame runs after hide(true), so the tolerance is tight: the position must be set
    // directly, not approached.
    EXPECT_NEAR(menu->x(), 768, 1e-9);
    EXPECT_EQ(menu->currentFrame(), 1);
}

// The target is off the stage for the first fades and they still run. Only leaving the stage
// during a fade ends it, as the third part shows.
TEST_F(PopupsTest, FadesStepPerFrameAndCallBackWithTheTarget) {
    auto target = platform::Container::create();
    target->setAlpha(0);
    int frame = 0, done = 0;
    std::shared_ptr<platform::DisplayObject> got;
    host->stage().addEventListener(platform::Event::ENTER_FRAME, [&](platform::Event&) { ++frame; });
    AnimData::fadeIn(target, [&](std::shared_ptr<platform::DisplayObject> t) {
        got = t;
        done = frame;
    });
    frames(25);
    // Twenty steps from 0 to 1 make 0.05 per frame. Running 25 frames also shows the callback is
    // not repeated, as a later call would raise done above 20.
    EXPECT_EQ(done, 20);
    EXPECT_EQ(got, target);
    EXPECT_DOUBLE_EQ(target->alpha(), 1);

    // A second fade replaces the first, whose callback never runs.
    int first = 0, second = 0;
    AnimData::fadeOut(
        target, [&] { ++first; }, 0.2);
    frames(2);
    // The negative speed still fades out, so its sign does not turn the direction round. Even from
    // full alpha, three steps of 0.334 make 1.002, and the overshoot must end at exactly 0.
    AnimData::fadeOut(
        target, [&] { ++second; }, -0.334);
    frames(3);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_DOUBLE_EQ(target->alpha(), 0);

    // Removal from the stage ends a fade where it got to.
    host->stage().addChild(target);
    AnimData::fadeIn(target, [&] { ++first; });
    frames(4);
    host->stage().removeChild(target.get());
    frames(30);
    // Four steps of 0.05 give 0.2. The 30 frames after the removal would have been enough to
    // finish the fade had it gone on.
    EXPECT_NEAR(target->alpha(), 0.2, 1e-9);
    EXPECT_EQ(first, 0);

    auto clip = framedClip(8);
    clip->gotoAndStop(5);
    AnimData::rewind(clip);
    frames(2);
    EXPECT_EQ(clip->currentFrame(), 3);
    // Takes over from the rewind, which is still under way on frame 3. Five steps reach frame 8,
    // and the stepping then ends by itself.
    AnimData::forward(clip);
    frames(10);
    EXPECT_EQ(clip->currentFrame(), 8);
    EXPECT_FALSE(AnimData::isStepping(clip.get()));
}

// Speed is the sideways distance divided by the time between press and release. A move to the
// right calls the second function, a move to the left the first.
TEST_F(PopupsTest, SwipesFireOnlyPastTheSpeedAndMostlySideways) {
    auto& stage = host->stage();
    MouseDrag::setUp(&stage);
    int next = 0, prev = 0, other = 0;
    MouseDrag::addFunctions([&] { ++next; }, [&] { ++prev; });
    MouseDrag::addFunctions(
        nullptr, [&] { ++other; }, Rect{0, 0, 100, 100});
    // No moves are sent in between, so only the two end points and the clock decide the result.
    auto swipe = [&](double dx, double dy, double ms) {
        stage.pointerDown(200, 500);
        Clock::advance(ms);
        stage.pointerUp(200 + dx, 500 + dy);
    };
    swipe(70, 0, 100);  // exactly 0.7 units per ms: not faster than the threshold
    EXPECT_EQ(prev, 0);
    swipe(71, 0, 100);
    EXPECT_EQ(prev, 1);
    swipe(-100, 100, 100);  // |dy| equal to |dx| still counts
    EXPECT_EQ(next, 1);
    // Fast enough at 1 unit per ms, but one unit more down than sideways rules it out.
    swipe(-100, 101, 100);
    EXPECT_EQ(next, 1);
    swipe(5, 0, 0);  // the same millisecond: infinitely fast
    EXPECT_EQ(prev, 2);
    EXPECT_EQ(other, 0) << "released outside its rectangle";

    MouseDrag::setUp(&stage, 2);  // a later set-up only changes the sensitivity, for all
    // 1.5 units per ms would pass the old 0.7 but not 2, so the functions registered earlier
    // follow the new value.
    swipe(150, 0, 100);
    EXPECT_EQ(prev, 2);
    MouseDrag::removeFunction(1);
    // An id that was never given out is ignored, so one of the two registrations is left.
    MouseDrag::removeFunction(99);
    EXPECT_EQ(MouseDrag::registrations(), 1u);
}

TEST_F(PopupsTest, SoundFadesRunOnTheHundredMillisecondTimer) {
    platform::SoundMixer::setNullOutput(true);
    platform::TraceCapture trace;
    // Before setUp the call only logs. The id stays unknown, which reads as paused with volume -1.
    SoundPlayer::addSound(u"x.mp3", 1, false, 1);
    EXPECT_TRUE(trace.contains("SetUp this Class First"));
    EXPECT_TRUE(SoundPlayer::getStatuse_pause(1));
    EXPECT_DOUBLE_EQ(SoundPlayer::getVolume(1), -1);

    SoundPlayer::setUp(&host->stage());
    std::vector<std::string> events;
    for (const char16_t* t : {SoundPlayerEvent::PLAYED, SoundPlayerEvent::PAUSED, SoundPlayerEvent::STOPED})
        SoundPlayer::eventsDispatch().addEventListener(
            t, [&](platform::Event& e) { events.push_back(platform::toUtf8(e.type())); });
    // A file that is not there: logged when the load fails; the id stays registered.
    SoundPlayer::addSound(u"  " + platform::fromUtf8((root / "none.mp3").string()) + u"  ", 7, true, 0.8);
    // The blanks around the path are cut off before it is stored.
    EXPECT_EQ(SoundPlayer::getMusicTarget(7), platform::fromUtf8((root / "none.mp3").string()));
    SoundPlayer::play(7);
    // The clock has to move before runDue, otherwise the timer would not be due yet.
    auto tick = [] {
        Clock::advance(SoundPlayer::timSpeed);
        platform::timers::runDue();
    };
    tick();
    EXPECT_DOUBLE_EQ(SoundPlayer::currentVolume(7), 0) << "it starts from silence";
    tick();
    EXPECT_NEAR(SoundPlayer::currentVolume(7), 0.1, 1e-9);
    // Volume moves 0.1 per tick, so seven of these ten ticks reach 0.8 and the rest must not pass
    // it.
    for (int i = 0; i < 10; ++i) tick();
    EXPECT_NEAR(SoundPlayer::currentVolume(7), 0.8, 1e-9) << "held at its target";
    SoundPlayer::volumeContril(7, 1.5);
    EXPECT_DOUBLE_EQ(SoundPlayer::getVolume(7), 1);
    SoundPlayer::volumeContril(7, 0.55);
    // The new target lies below the current 0.8, so the same timer now steps downwards.
    tick();
    EXPECT_NEAR(SoundPlayer::currentVolume(7), 0.7, 1e-9);

    events.clear();
    SoundPlayer::pause(7);
    EXPECT_TRUE(SoundPlayer::getStatuse_pause(7));
    int ticks = 0;
    // The limit of 20 turns a fade that never ends into a failure instead of a hang. From 0.7 it
    // takes seven ticks, or an eighth when rounding leaves a tiny remainder.
    while (SoundPlayer::currentVolume(7) > 0 && ticks < 20) {
        tick();
        ++ticks;
    }
    EXPECT_GE(ticks, 7);
    EXPECT_LE(ticks, 8);
    EXPECT_EQ(events, (std::vector<std::string>{"soundPasued"})) << "it goes on sounding while it fades";
    tick();
    EXPECT_EQ(events, (std::vector<std::string>{"soundPasued", "soundStoped"})) << "stopped at silence";

    // Without fade-in it starts at once at its target volume.
    events.clear();
    SoundPlayer::play(7, true);
    // The target set before the pause is kept: no tick has run and the volume is already 0.55.
    EXPECT_NEAR(SoundPlayer::currentVolume(7), 0.55, 1e-9);
    EXPECT_EQ(events, (std::vector<std::string>{"soundPlayed", "soundPlayed"}));

    // The back key leaves the app only while the exit handler is wanted.
    platform::Application::instance().key(platform::KeyboardEvent::KEY_DOWN, platform::Keyboard::BACK);
    EXPECT_TRUE(platform::Application::instance().exitRequested());
    // Clears the recorded exit request, which would otherwise still be set at the last check.
    platform::Application::instance().reset();
    SoundPlayer::resetForTests();
    SoundPlayer::preventExitHandler();
    SoundPlayer::setUp(&host->stage());
    platform::Application::instance().key(platform::KeyboardEvent::KEY_DOWN, platform::Keyboard::BACK);
    EXPECT_FALSE(platform::Application::instance().exitRequested());
}

TEST_F(PopupsTest, VideoSurfaceReportsTheStreamsMetadataAndSeeksByFraction) {
    auto video = std::make_shared<videoShow::VideoClass>(400, 300);
    // The scripted stream of the surface just made; through it the test plays the sending side.
    auto stream = platform::ScriptedVideoStream::last();
    ASSERT_TRUE(stream);
    std::vector<std::string> seen;
    for (const char16_t* t :
         {videoShow::VideoEvents::VIDEO_LOADED, videoShow::VideoEvents::VIDEO_STATUS_CHANGED})
        video->addEventListener(t, [&](platform::Event& e) {
            seen.push_back(platform::toUtf8(e.type()) +
                           (e.as<videoShow::VideoEvents>()->statusPlay ? "+" : "-"));
        });
    // The call list checked below begins with "play file.mp4", which proves that this made no call
    // on the stream.
    video->setSeek(0.5);  // before the metadata: nothing
    // NaN keeps the constructor's width of 400, while 200 replaces its height of 300.
    video->loadThiwVideo(u"file.mp4", false, videoShow::VideoClass::NaN, 200);
    EXPECT_DOUBLE_EQ(video->W, 400);
    EXPECT_DOUBLE_EQ(video->H, 200);
    stream->deliverMetaData(10.9, 640, 360);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"VIDEO_STATUS_CHANGED-", "VIDEO_LOADED-", "VIDEO_STATUS_CHANGED-"}));
    // The height is the tighter limit: 200 / 360 is less than 400 / 640. The width becomes about
    // 355.6, leaving about 22.2 on each side.
    EXPECT_DOUBLE_EQ(video->videoObject->height(), 200) << "fitted into 400 x 200, keeping its proportions";
    EXPECT_DOUBLE_EQ(video->videoObject->x(), (400 - video->videoObject->width()) / 2);

    // Seeks go to whole seconds within the 10.9 second length: half gives 5, 1.5 is cut to 10 and
    // -1 to 0.
    video->setSeek(0.5);
    video->setSeek(1.5);
    video->setSeek(-1);
    EXPECT_EQ(stream->calls,
              (std::vector<std::string>{"play file.mp4", "pause", "seek 5", "seek 10", "seek 0"}));
    seen.clear();
    video->play();
    stream->finish();
    EXPECT_EQ(seen, (std::vector<std::string>{"VIDEO_STATUS_CHANGED+", "VIDEO_STATUS_CHANGED-"}));
    EXPECT_EQ(stream->calls.back(), "pause");
}

TEST_F(PopupsTest, GalleryPickerNeedsTheExtensionAndAndroid) {
    EXPECT_FALSE(VideoManaerAsist::isSupports());
    auto eventClass = std::make_shared<platform::NativeExtension>();
    // The constant's value is the event type to listen for, which is why the test later dispatches
    // "picked".
    eventClass->defineValue(u"VIDEO_SELECTED", platform::Value(u"picked"));
    std::shared_ptr<platform::NativeExtension> manager;
    platform::NativeExtensions::add(VideoManaerAsist::eventClassName, eventClass);
    platform::NativeExtensions::add(
        VideoManaerAsist::managerClassName, std::make_shared<platform::NativeExtension>(), [&] {
            // Made only when the factory runs, and kept in the outer variable so that the test can
            // reach the same instance.
            manager = std::make_shared<platform::NativeExtension>();
            manager->defineValue(u"browseForVideo", platform::Value());
            manager->defineValue(u"selectedVideo", platform::Value(platform::ValueObject{
                                                       {u"rawPath", platform::Value(u"/v.mp4")},
                                                       {u"resultCode", platform::Value(-1)}}));
            return manager;
        });
    EXPECT_FALSE(VideoManaerAsist::isSupports()) << "the desktop is not Android";
    // The extensions are the same as before, so the platform alone changes the answer, and the
    // earlier refusals are not remembered.
    platform::PlatformInfo::setKind(platform::PlatformKind::Android);
    ASSERT_TRUE(VideoManaerAsist::isSupports());
    int done = 0;
    VideoManaerAsist::loadVideoFromGallery([&] { ++done; });
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->callLog().back().first, u"browseForVideo");
    platform::Event picked(u"picked");
    // The event carries no data: path and result code are read from the manager's selectedVideo
    // value.
    manager->dispatchEvent(picked);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(VideoManaerAsist::rawPath, u"/v.mp4");
    EXPECT_EQ(VideoManaerAsist::resultCode, -1);
}
