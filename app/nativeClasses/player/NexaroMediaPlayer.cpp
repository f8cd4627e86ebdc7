/*
 * Plays a video in a native view that is laid, frame by frame, over a transparent rectangle on the
 * stage. playVideo() closes the former view, creates a new one and picks an address from a list
 * separated by "|", either directly or through a BandwidthTester whose result also schedules the
 * next test. In a portrait app poll() compares the orientations of device and stage to enter and
 * leave full screen, and the full screen events keep the flags it relies on. Timers and listeners
 * share view_, so close() detaches them before the view is destroyed.
 */
#include "app/nativeClasses/player/NexaroMediaPlayer.h"

#include <cmath>

#include "app/DevicePrefrence.h"
#include "app/Obj.h"
#include "platform/core/Error.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/storage/Files.h"
#include "platform/system/Application.h"
#include "platform/system/NativeExtensions.h"

namespace nativeClasses::player {

using platform::Event;
using platform::MediaPlayerView;
using platform::Rect;
using platform::StageOrientation;
using platform::String;

namespace {

std::shared_ptr<platform::MediaPlayerExtension>& service() {
    // Allocated once and not deleted, so the holder has no destructor that runs at exit while
    // other static objects may still use it.
    static auto* s = new std::shared_ptr<platform::MediaPlayerExtension>();
    return *s;
}

// Halves toward positive infinity.
double roundHalfUp(double v) {
    // For -2.5 this gives -2, where std::round would give -3.
    return std::floor(v + 0.5);
}

bool isLandscape(StageOrientation o) {
    return o == StageOrientation::RotatedLeft || o == StageOrientation::RotatedRight;
}
// Not the opposite of isLandscape(): Unknown belongs to neither group.
bool isUpright(StageOrientation o) {
    return o == StageOrientation::Default || o == StageOrientation::UpsideDown;
}
// The stage turns against the device so that the picture stays upright for the viewer.
StageOrientation opposite(StageOrientation o) {
    // Any value but RotatedLeft gives RotatedLeft, the upright ones included.
    return o == StageOrientation::RotatedLeft ? StageOrientation::RotatedRight
                                              : StageOrientation::RotatedLeft;
}

String text(double v) {
    return platform::number::toString(v);
}

}  // namespace

// May be called again: the former extension is dropped first. It is kept only if both helper
// classes are present as well, and playVideo() goes by the kept extension, not by isSupports.
void NexaroMediaPlayer::setUp() {
    auto& s = service();
    s.reset();
    isSupports = false;
    auto found = platform::MediaPlayerExtension::find(serviceClass);
    if (!found || !platform::NativeExtensions::has(optionsClass) ||
        !platform::NativeExtensions::has(eventClass)) {
        platform::trace("NexaroMediaPlayer : the media player extension is not in this build");
        return;
    }
    s = found;
    platform::runGuarded("NexaroMediaPlayer.setUp", [&] { isSupports = s->isSupported(); });
    platform::trace(u"NexaroMediaPlayer.isSupports : " + String(isSupports ? u"true" : u"false"));
}

NexaroMediaPlayer::NexaroMediaPlayer(double width, double height) {
    // The fill is invisible, but the rectangle gives the container the bounds that viewport()
    // turns into the place of the native view.
    graphics().beginFill(0x000000, 0);
    graphics().drawRect(0, 0, width, height);
    graphics().endFill();
    addedHandle_ = addEventListener(Event::ADDED_TO_STAGE, [this](Event&) { arrived(); });
    removedHandle_ = addEventListener(Event::REMOVED_FROM_STAGE, [this](Event&) { unload(); });
}

// The timers and the application listeners capture this, so they have to be cancelled before the
// object goes.
NexaroMediaPlayer::~NexaroMediaPlayer() {
    stopTests();
    platform::clearTimer(pollTimer_);
    cancelSeeks();
    platform::clearTimer(retestDelay_);
    auto& app = platform::Application::instance();
    app.removeEventListener(activateHandle_);
    app.removeEventListener(deactivateHandle_);
    if (view_) {
        stopViewListening();
        platform::runGuarded("NexaroMediaPlayer destroy", [&] { view_->destroy(); });
        platform::Application::instance().keepAwake = false;
    }
}

void NexaroMediaPlayer::arrived() {
    if (arrivedOnce_) return;
    arrivedOnce_ = true;
    if (auto* s = stage()) {
        // The stage size at the first arrival is the design size that viewport() scales from.
        appStageWidth = s->stageWidth();
        appStageHeight = s->stageHeight();
    }
    if (DevicePrefrence::isPortrait()) pollTimer_ = platform::setInterval([this] { poll(); }, 500);
    auto& app = platform::Application::instance();
    activateHandle_ = app.addEventListener(Event::ACTIVATE, [this](Event&) {
        if (view_) platform::runGuarded("NexaroMediaPlayer activate", [&] { view_->play(); });
    });
    deactivateHandle_ = app.addEventListener(Event::DEACTIVATE, [this](Event&) {
        if (view_) platform::runGuarded("NexaroMediaPlayer deactivate", [&] { view_->pause(); });
    });
}

// Gives the place in device pixels, or an empty rectangle when the player is not on a stage or
// lies wholly off the screen.
Rect NexaroMediaPlayer::viewport() {
    platform::Stage* s = stage();
    if (!s) return {};
    const double fullW = s->fullScreenWidth, fullH = s->fullScreenHeight;
    // The design stage is shown uniformly scaled and centred on the screen. A new screen size
    // (a turned or resized window) works the mapping out again.
    if (scl == 0 || fullW != lastStageW || fullH != lastStageH) {
        lastStageW = fullW;
        lastStageH = fullH;
        // The smaller ratio fits the whole stage, and the other direction keeps a margin, half of
        // it on each side. A 540 x 800 stage on a 1080 x 1920 screen has ratios 2 and 2.4, so scl
        // is 2 and deltaY is 320; a y of 100 lands at 100 * 2 + 160 = 360.
        const double sx = fullW / appStageWidth, sy = fullH / appStageHeight;
        if (sx <= sy) {
            scl = sx;
            deltaX = 0;
            deltaY = fullH - appStageHeight * scl;
        } else {
            scl = sy;
            deltaY = 0;
            deltaX = fullW - appStageWidth * scl;
        }
        // A design size of 0 makes the ratio infinite or NaN. With a scale of 0 the width comes
        // out as 0, the result is empty, and the next call works the mapping out again.
        if (!std::isfinite(scl)) scl = 0;
    }
    const Rect b = getBounds(s);
    Rect r{roundHalfUp(b.x * scl + deltaX / 2), roundHalfUp(b.y * scl + deltaY / 2),
           roundHalfUp(b.width * scl), roundHalfUp(b.height * scl)};
    // The negated comparisons also catch NaN. A place that is partly on the screen is returned
    // whole, not cut.
    if (!(r.width > 0) || !(r.height > 0) || r.right() <= 0 || r.bottom() <= 0 || r.x >= fullW ||
        r.y >= fullH)
        return {};
    return r;
}

// The player must be on the stage, else this throws before the former view is touched. autoPlay
// and controlls have no effect: the options below are fixed.
void NexaroMediaPlayer::playVideo(const String& url, bool autoPlay, const String& controlls) {
    (void)autoPlay;
    (void)controlls;
    videoURL = url;
    videoQualities = platform::split(url, u"|");
    if (!stage()) throw platform::TextError(u"Add the player to the stage first");
    const Rect area = viewport();
    close();
    auto s = service();
    if (!s) {
        platform::trace("NexaroMediaPlayer : no media player extension to play in");
        return;
    }
    // Has to follow close(), which switches the idle mode off again.
    DevicePrefrence::systemIdleMode(true);
    isOpen = true;
    platform::MediaPlayerOptions options;
    options.viewport = area;
    options.autoPlay = true;
    options.controls = true;
    options.backgroundAudio = false;
    // A failed call and an empty result are treated alike: the open state and the idle mode are
    // taken back.
    if (!platform::runGuarded("NexaroMediaPlayer create view", [&] { view_ = s->createView(options); }) ||
        !view_) {
        view_.reset();
        isOpen = false;
        DevicePrefrence::systemIdleMode(false);
        return;
    }
    if (checkBandWidth && videoQualities.size() > 1) {
        // index may stem from a longer list: 2 with only two addresses becomes 1. No address is
        // loaded in this branch; the choice is left to bandTested().
        startTest(videoQualities[std::min<size_t>(index, videoQualities.size() - 1)]);
    } else if (!platform::startsWith(url, u"http")) {
        // A local file plays from its native path.
        auto path = platform::files::pathFromUrl(url);
        load(path ? platform::files::toString(*path) : url);
    } else if (!DevicePrefrence::isTablet() && videoQualities.size() > 1) {
        load(videoQualities[1]);
    } else {
        load(videoQualities[0]);
    }
    enterHandle_ =
        view_->addEventListener(MediaPlayerView::FULLSCREEN_ENTER, [this](Event&) { fullScreenEntered(); });
    exitHandle_ =
        view_->addEventListener(MediaPlayerView::FULLSCREEN_EXIT, [this](Event&) { fullScreenExited(); });
    loadingHandle_ = view_->addEventListener(MediaPlayerView::LOADING,
                                             [](Event&) { platform::trace("NexaroMediaPlayer : loading"); });
    readyHandle_ = view_->addEventListener(MediaPlayerView::READY, [this](Event&) {
        // A change of quality stores position before it loads the new address, so this delayed
        // seek takes the picture back to where it was.
        seekDelays_.push_back(platform::setTimeout(
            [this] {
                // The delays are equally long and run in the order they were set, so the one
                // running now is at the front.
                if (!seekDelays_.empty()) seekDelays_.erase(seekDelays_.begin());
                if (view_) platform::runGuarded("NexaroMediaPlayer seek", [&] { view_->seek(position); });
            },
            1000));
    });
    startPlacement();
}

void NexaroMediaPlayer::load(const String& address) {
    if (!view_) return;
    platform::runGuarded("NexaroMediaPlayer load", [&] { view_->load(address); });
}

// Replaces a running test. A tester made by testerFactory is not started here, and a factory that
// returns null means no test.
void NexaroMediaPlayer::startTest(const String& testFile) {
    stopTests();
    std::shared_ptr<BandwidthTester> tester;
    if (testerFactory) {
        tester = testerFactory(testFile);
    } else {
        tester = std::make_shared<BandwidthTester>(0, testFile);
    }
    if (!tester) return;
    tester_ = tester;
    // The listeners hold a raw pointer because a shared one, stored in the tester's own listeners,
    // would keep the tester alive for good.
    BandwidthTester* raw = tester.get();
    tester->addEventListener(BandwidthTester::TEST, [raw](Event&) {
        platform::trace(u"testSpeed:" + text(raw->last_speed()) + u" kb/s");
    });
    tester->addEventListener(BandwidthTester::BAND_TESTED, [this, raw](Event&) {
        // A test that no longer counts (cancelled, or the player closed) changes nothing.
        if (tester_.get() == raw) bandTested(*raw);
    });
    if (!testerFactory) platform::runGuarded("NexaroMediaPlayer bandwidth test", [&] { tester->start(); });
}

void NexaroMediaPlayer::stopTests() {
    platform::clearTimer(retestDelay_);
    retestDelay_ = 0;
    // Listeners go before the reference: a tester that something else still holds, such as its own
    // report(), must not call back into the player.
    if (tester_) tester_->removeAllEventListeners();
    tester_.reset();
}

void NexaroMediaPlayer::bandTested(BandwidthTester& tester) {
    const double b = tester.getBandwidth();
    platform::trace(u"Final bandwidth: " + text(b) + u" kb/s");
    platform::trace(u"Peak bandwidth: " + text(tester.getPeak()) + u" kb/s");
    auto keep = tester_;  // the listener runs on it
    tester_.reset();
    if (videoQualities.empty()) return;
    // Above 400 kbit/s takes the first address, above 128 the second, the rest the third: exactly
    // 400 gives 1, and a failed test with 0 gives 2. The next line cuts this to the list, so with
    // two addresses 2 becomes 1.
    int choice = b > 400 ? 0 : b > 128 ? 1 : 2;
    choice = std::min<int>(choice, static_cast<int>(videoQualities.size()) - 1);
    const String& chosen = videoQualities[choice];
    if (playFirstVideo) {
        load(chosen);
        playFirstVideo = false;
    } else if (choice != index) {
        if (view_) platform::runGuarded("NexaroMediaPlayer position", [&] { position = view_->position(); });
        load(chosen);
    }
    index = choice;
    videoURL = chosen;
    platform::clearTimer(retestDelay_);
    // The ten seconds count from this result, and the next test downloads the address now chosen.
    // Each result sets the next delay, so testing goes on until stopTests() or until the view is
    // gone.
    retestDelay_ = platform::setTimeout(
        [this] {
            retestDelay_ = 0;
            if (view_ && !videoQualities.empty())
                startTest(videoQualities[std::min<size_t>(index, videoQualities.size() - 1)]);
        },
        10000);
}

// Degrees 1 to 3 pick an address by hand and end the testing, so the pick stays; 0 hands the
// choice back to a test, even if checkBandWidth is off. Other values do nothing.
void NexaroMediaPlayer::loadVideoWithQuality(int degree) {
    if (!view_) return;
    if (degree >= 1 && degree <= 3) {
        // With two addresses degree 3 is only logged, and a running test goes on.
        if (static_cast<size_t>(degree) > videoQualities.size()) {
            platform::trace(u"NexaroMediaPlayer : there is no quality " + text(degree));
            return;
        }
        // Read before load(), as the seek after the next ready event needs the place in the old
        // address.
        platform::runGuarded("NexaroMediaPlayer position", [&] { position = view_->position(); });
        stopTests();
        index = degree - 1;
        videoURL = videoQualities[index];
        load(videoURL);
        // Otherwise a later test would load its result even when it equals index.
        playFirstVideo = false;
    } else if (degree == 0) {
        stopTests();
        if (!videoQualities.empty()) startTest(videoQualities[0]);
    }
}

void NexaroMediaPlayer::startPlacement() {
    // The handle doubles as a flag, so a second call adds no second listener; stopPlacement()
    // empties it to allow a new start.
    if (!frameHandle_) frameHandle_ = addEventListener(Event::ENTER_FRAME, [this](Event&) { placement(); });
}

void NexaroMediaPlayer::stopPlacement() {
    removeEventListener(frameHandle_);
    frameHandle_ = {};
}

void NexaroMediaPlayer::placement() {
    // In full screen the view must not be forced back to its place in the app.
    if (!view_ || isFullScreen) return;
    // Stays empty when Obj::isAreaAccesibleByMouse() says no, so the view is then resized to
    // nothing.
    Rect area;
    if (Obj::isAreaAccesibleByMouse(this)) area = viewport();
    platform::runGuarded("NexaroMediaPlayer resize", [&] { view_->resize(area); });
}

// Runs every 500 ms in a portrait app and lets the device's position drive full screen.
void NexaroMediaPlayer::poll() {
    platform::Stage* s = stage();
    if (!s) return;
    const StageOrientation device = s->deviceOrientation;
    const StageOrientation stageOrientation = s->orientation;
    if (device == StageOrientation::Unknown) return;
    const bool unchanged = lastDeviceOriention == device && lastStageorientetion == stageOrientation;
    // Equal readings end the poll only when device and stage lie different ways: a device at
    // RotatedLeft over a Default stage asks for full screen once. When both lie the same way, the
    // steps below are repeated at each poll.
    if (unchanged && isLandscape(device) != isLandscape(stageOrientation)) return;
    if (isUpright(device))
        lastPortrateOrientetion = device;
    else if (isLandscape(device))
        lastLandscapeOrientation = device;
    if (view_) {
        platform::runGuarded("NexaroMediaPlayer orientation", [&] {
            if (isFullScreen) {
                // Turning the device upright ends only a full screen that turning it began; one
                // the viewer opened stays.
                if (isUpright(device) && !manualFullscreen) view_->setFullScreen(false);
                // Follows a turn from one landscape side to the other: a device at RotatedRight
                // puts the stage at RotatedLeft.
                if (isLandscape(device) && isLandscape(stageOrientation)) s->orientation = opposite(device);
            } else if (isLandscape(device)) {
                // Set before the call, so that fullScreenEntered() does not take this full screen
                // for the viewer's own.
                dynamicFullscreen = true;
                view_->setFullScreen(true);
            }
        });
    }
    lastDeviceOriention = device;
    // This is the value read at the top, so a turn of the stage made above counts as a change at
    // the next poll.
    lastStageorientetion = stageOrientation;
}

void NexaroMediaPlayer::fullScreenEntered() {
    // The isFullScreen test keeps a repeated event from turning the stage again or marking the
    // full screen as manual.
    if (DevicePrefrence::isPortrait() && !isFullScreen) {
        if (!DevicePrefrence::isIOS())
            if (auto* s = stage()) s->orientation = opposite(lastLandscapeOrientation);
        if (!dynamicFullscreen) manualFullscreen = true;
    }
    isFullScreen = true;
}

// Also called by close(), whose view no longer reports its exit, so flags and stage orientation
// are restored there too.
void NexaroMediaPlayer::fullScreenExited() {
    manualFullscreen = false;
    dynamicFullscreen = false;
    if (DevicePrefrence::isPortrait())
        if (auto* s = stage()) s->orientation = lastPortrateOrientetion;
    isFullScreen = false;
}

void NexaroMediaPlayer::stopViewListening() {
    if (!view_) return;
    view_->removeEventListener(enterHandle_);
    view_->removeEventListener(exitHandle_);
    view_->removeEventListener(loadingHandle_);
    view_->removeEventListener(readyHandle_);
    enterHandle_ = exitHandle_ = loadingHandle_ = readyHandle_ = {};
}

// Works without a view as well, and then still cancels tests, delayed seeks and placement.
void NexaroMediaPlayer::close() {
    DevicePrefrence::systemIdleMode(false);
    cancelSeeks();
    stopTests();
    if (view_) {
        // Done before the destroy, so that events the view raises while going away do not reach
        // the player.
        stopViewListening();
        fullScreenExited();
        isOpen = false;
        // view_ is emptied first, so code that runs during destroy() finds no view to act on.
        auto view = std::move(view_);
        view_.reset();
        platform::runGuarded("NexaroMediaPlayer destroy", [&] { view->destroy(); });
    }
    stopPlacement();
}

void NexaroMediaPlayer::cancelSeeks() {
    for (auto id : seekDelays_) platform::clearTimer(id);
    seekDelays_.clear();
}

// Leaving the stage also ends the orientation poll and the application listeners, which close()
// leaves running for the next video.
void NexaroMediaPlayer::unload() {
    close();
    platform::clearTimer(pollTimer_);
    pollTimer_ = 0;
    auto& app = platform::Application::instance();
    app.removeEventListener(activateHandle_);
    app.removeEventListener(deactivateHandle_);
    activateHandle_ = deactivateHandle_ = {};
}

void NexaroMediaPlayer::resetForTests() {
    service().reset();
    isSupports = false;
    checkBandWidth = true;
    // A scl of 0 makes the next viewport() work out the mapping anew.
    scl = lastStageW = lastStageH = deltaX = deltaY = 0;
    appStageWidth = appStageHeight = 0;
    testerFactory = nullptr;
}

}  // namespace nativeClasses::player
