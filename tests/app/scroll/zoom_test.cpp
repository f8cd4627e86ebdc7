// Pinch zoom with touch points injected through the headless host, on the virtual clock.
#include "ScrollTestEnv.h"

#include "app/myMultiTouch/zoomer2.h"
#include "platform/core/Trace.h"
#include "platform/display/Multitouch.h"

using myMultiTouch::zoomer2;
using platform::Container;
using platform::Event;
using platform::Rect;

namespace {

class ZoomTest : public ScrollTest {
  protected:
    void SetUp() override {
        ScrollTest::SetUp();
        zoomer2::resetForTests();
        platform::Multitouch::reset();
        picture = Container::create();
        picture->graphics().beginFill(0x336699);
        picture->graphics().drawRect(0, 0, 400, 300);
        picture->graphics().endFill();
        host->stage().addChild(picture);
    }
    void TearDown() override {
        zoomer2::resetForTests();
        platform::Multitouch::reset();
        ScrollTest::TearDown();
    }
    void registerPicture(zoomer2::Callback zoomed = {}, zoomer2::Callback ended = {}) {
        platform::Multitouch::setFacts(true, true);
        zoomer2::zoomAct(picture, Rect{0, 0, 400, 300}, std::move(zoomed), std::move(ended));
        ASSERT_TRUE(zoomer2::isRegistered(picture.get()));
    }
    // Two fingers at a distance about a centre; each call is one frame.
    void fingers(double cx, double cy, double width, bool down = false) {
        if (down) {
            host->pointerDown(cx - width / 2, cy, 1);
            host->pointerDown(cx + width / 2, cy, 2);
        } else {
            host->pointerMove(cx - width / 2, cy, 1);
            host->pointerMove(cx + width / 2, cy, 2);
        }
        host->step();
    }
    void lift(int id, double x, double y) {
        host->pointerUp(x, y, id);
        host->step();
    }

    std::shared_ptr<Container> picture;
};

}  // namespace

TEST_F(ZoomTest, WithoutGestureSupportNothingIsRegistered) {
    platform::TraceCapture log;
    zoomer2::zoomAct(picture, Rect{0, 0, 400, 300});
    EXPECT_TRUE(log.contains("gesture is not supporting"));
    EXPECT_FALSE(zoomer2::isRegistered(picture.get()));
    EXPECT_FALSE(zoomer2::isSupport());
    EXPECT_NE(platform::Multitouch::inputMode(), platform::MultitouchInputMode::TouchPoint);
    zoomer2::resetZoom(picture.get());
    zoomer2::LockTarget(picture.get());
    zoomer2::unLoaded(picture.get());
    host->pointerDown(100, 100, 1);
    host->pointerDown(200, 100, 2);
    host->step(3);
    EXPECT_DOUBLE_EQ(picture->scaleX(), 1);
}

TEST_F(ZoomTest, TwoFingersScaleAboutTheirMidpointUpToTheMaximum) {
    int zoomed = 0;
    registerPicture([&] { ++zoomed; });
    EXPECT_EQ(platform::Multitouch::inputMode(), platform::MultitouchInputMode::TouchPoint);
    fingers(200, 150, 100, true);
    EXPECT_DOUBLE_EQ(picture->scaleX(), 1) << "a finger added: new measures only";
    fingers(200, 150, 150);
    EXPECT_DOUBLE_EQ(picture->scaleX(), 1.5);
    EXPECT_DOUBLE_EQ(picture->scaleY(), 1.5);
    // The point under the midpoint stays there: (200, 150) before and after.
    EXPECT_DOUBLE_EQ(picture->x(), -100);
    EXPECT_DOUBLE_EQ(picture->y(), -75);
    EXPECT_GT(zoomed, 0);

    // 2.5 times, then 1.5 times more gives the maximum 3, not 3.75.
    fingers(200, 150, 250);
    EXPECT_DOUBLE_EQ(picture->scaleX(), 2.5);
    fingers(200, 150, 375);
    EXPECT_DOUBLE_EQ(picture->scaleX(), 3);
    // Pinched far in, it stops at 1, and at 1 it cannot be panned.
    fingers(200, 150, 20);
    EXPECT_DOUBLE_EQ(picture->scaleX(), 1);
    fingers(260, 190, 20);
    fingers(300, 200, 20);
    host->step(5);
    EXPECT_DOUBLE_EQ(picture->x(), 0);
    EXPECT_DOUBLE_EQ(picture->y(), 0);
}

TEST_F(ZoomTest, PanningEasesAndNeverUncoversTheMonitorRectangle) {
    registerPicture();
    fingers(200, 150, 100, true);
    fingers(200, 150, 200);  // scale 2 about (200, 150): offsets (-200, -150)
    ASSERT_DOUBLE_EQ(picture->scaleX(), 2);
    ASSERT_DOUBLE_EQ(picture->x(), -200);
    // Moving the fingers 60 right: the shown offset eases half the way each frame.
    fingers(260, 150, 200);
    EXPECT_DOUBLE_EQ(picture->x(), -170);
    host->step();
    EXPECT_DOUBLE_EQ(picture->x(), -155);
    lift(1, 160, 150);
    lift(2, 360, 150);
    host->step(10);
    // Strokes of two close fingers: toward the corner the offsets stop at 0, the other way at
    // -400 and -300, whatever the fingers travel.
    auto stroke = [&](double x0, double y0, double x1, double y1) {
        fingers(x0, y0, 20, true);
        for (int i = 1; i <= 6; ++i) fingers(x0 + (x1 - x0) * i / 6, y0 + (y1 - y0) * i / 6, 20);
        host->step(10);
        lift(1, x1 - 10, y1);
        lift(2, x1 + 10, y1);
    };
    for (int i = 0; i < 2; ++i) stroke(20, 20, 380, 280);
    EXPECT_DOUBLE_EQ(picture->x(), 0);
    EXPECT_DOUBLE_EQ(picture->y(), 0);
    for (int i = 0; i < 3; ++i) stroke(380, 280, 20, 20);
    EXPECT_DOUBLE_EQ(picture->x(), -400);
    EXPECT_DOUBLE_EQ(picture->y(), -300);
    EXPECT_DOUBLE_EQ(picture->scaleX(), 2);
}

TEST_F(ZoomTest, LiftingFingersEndsTheZoomAndAFingerChangeAddsNoJump) {
    int ended = 0, stopped = 0, started = 0;
    registerPicture({}, [&] { ++ended; });
    host->stage().addEventListener(zoomer2::EVENT_ZOOM_STOPED, [&](Event&) { ++stopped; });
    host->stage().addEventListener(zoomer2::EVENT_ZOOM_STARTS, [&](Event&) { ++started; });
    fingers(200, 150, 100, true);
    EXPECT_EQ(started, 1) << "a second finger starts the zoom";
    fingers(200, 150, 200);
    const double x = picture->x(), y = picture->y();
    // One finger lifted while the other moves on: that frame neither pans nor scales.
    host->pointerUp(250, 150, 2);
    host->pointerMove(120, 120, 1);
    host->step();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(stopped, 1);
    EXPECT_DOUBLE_EQ(picture->scaleX(), 2);
    host->step(3);
    EXPECT_DOUBLE_EQ(picture->x(), x);
    EXPECT_DOUBLE_EQ(picture->y(), y);
    lift(1, 120, 120);
    EXPECT_EQ(ended, 2) << "also at the end of a one-finger touch";

    // A plain tap, and a tap outside the picture: stopped and ended fire, nothing moves.
    host->tapAt(100, 100, 3);
    host->step();
    host->tapAt(600, 900, 4);
    host->step();
    EXPECT_EQ(ended, 4);
    EXPECT_DOUBLE_EQ(picture->x(), x);

    // Registering again takes the present place and scale as its rest.
    zoomer2::zoomAct(picture, Rect{0, 0, 400, 300});
    EXPECT_DOUBLE_EQ(zoomer2::currentScale(picture.get()), 2);
    zoomer2::resetZoom(picture.get());
    EXPECT_DOUBLE_EQ(picture->scaleX(), 1);
    EXPECT_DOUBLE_EQ(picture->x(), x);

    // Leaving the stage unregisters it.
    host->stage().removeChild(picture.get());
    EXPECT_FALSE(zoomer2::isRegistered(picture.get()));
}

TEST_F(ZoomTest, ALockedObjectIgnoresTheFingers) {
    registerPicture();
    zoomer2::LockTarget(picture.get());
    fingers(200, 150, 100, true);
    fingers(200, 150, 200);
    EXPECT_DOUBLE_EQ(picture->scaleX(), 1);
    zoomer2::unLockTarget(picture.get());
    fingers(200, 150, 300);
    EXPECT_DOUBLE_EQ(picture->scaleX(), 1.5);
}
