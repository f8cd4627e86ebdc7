// The touch scroller: the fling and its decay, springs, snapping, the wheel, the frame-rate
// rescale, bars and edge fades, free axes, and the notices that nested scrollers share.
#include "ScrollTestEnv.h"

#include <cmath>

#include "platform/events/InputEvents.h"

using platform::Container;
using platform::Event;
using platform::Rect;

namespace {

class ScrollerTest : public ScrollTest {
  protected:
    void SetUp() override {
        ScrollTest::SetUp();
        holder = Container::create();
        holder->setX(100);
        holder->setY(100);
        host->stage().addChild(holder);
        page = box(300, 1000);
        holder->addChild(page);
    }
    std::shared_ptr<ScrollDX> make(Rect area = Rect{0, 0, 300, 1000}) {
        return std::make_shared<ScrollDX>(page, Rect{0, 0, 300, 400}, area);
    }
    // A drag from (x, from) by `step` per frame for `moves` frames, at one column or row.
    void dragY(double x, double from, double step, int moves) {
        press(x, from);
        for (int i = 1; i <= moves; ++i) move(x, from + step * i);
    }
    void dragX(double y, double from, double step, int moves) {
        press(from, y);
        for (int i = 1; i <= moves; ++i) move(from + step * i, y);
    }

    std::shared_ptr<Container> holder, page;
};

}  // namespace

TEST_F(ScrollerTest, AFastReleaseFlingsAndTheGlideDecaysThenStopsAtTheEnd) {
    auto s = make();
    dragY(250, 450, -40, 6);
    const double before = page->y();
    release(250, 210);
    EXPECT_LT(s->Vy(), -20) << "the last 100 ms averaged over the frames add a fling";
    // Gliding in range, each frame keeps 0.94 of the velocity.
    double v = s->Vy();
    for (int i = 0; i < 5; ++i) {
        frames(1);
        EXPECT_NEAR(s->Vy(), v * 0.94, 1e-9);
        v = s->Vy();
    }
    EXPECT_LT(page->y(), before - 100);
    frames(200);
    EXPECT_NEAR(s->Vy(), 0, 0.05);
    EXPECT_TRUE(s->isInRange());

    // Pushed past the end, it overshoots and the spring pulls it back.
    s->setPose(0, -550);
    s->stepSlide(0, -60);
    double furthest = 0;
    for (int i = 0; i < 30; ++i) {
        frames(1);
        furthest = std::min(furthest, page->y());
    }
    EXPECT_LT(furthest, -620);
    frames(200);
    EXPECT_NEAR(page->y(), -600, 0.5) << "bottom edge back on the viewport's bottom";

    // A slow release adds nothing: only the last step's velocity glides on.
    s->setPose(0, -300);
    dragY(250, 300, -4, 12);  // captured at the sixth move, then 4 units a frame
    release(250, 248);
    EXPECT_NEAR(s->Vy(), -4 * 0.94 * 0.8, 1e-9) << "decayed once, then slowed below the minimum";
}

TEST_F(ScrollerTest, TuningValuesAreRescaledOnceFromTheFrameRate) {
    host->stage().frameRate = 60;
    auto s = make();
    EXPECT_NEAR(s->mu, 0.96954, 1e-5);
    EXPECT_NEAR(s->slowDownToStopMu, 0.89443, 1e-5);
    EXPECT_NEAR(s->mu2, 0.16, 1e-12);
    EXPECT_DOUBLE_EQ(s->floatBackSpeed_free, 20);
    for (double v : {s->minAvailableScroll, s->minScrollToLock}) EXPECT_DOUBLE_EQ(v, 10);
    EXPECT_DOUBLE_EQ(s->mouseWheelSpeed, 4);
    EXPECT_DOUBLE_EQ(s->fadeOutSpeed, 0.05);
    EXPECT_DOUBLE_EQ(s->fadeInSpeed, 0.125);
    // At 60 frames per second 11 stage pixels from the press capture.
    press(250, 300);
    move(250, 289);
    move(250, 280);
    EXPECT_TRUE(s->mouseLocker()->visible());
}

TEST_F(ScrollerTest, BelowThirtyOneFramesASecondEachDragMoveIsDrawnAtOnce) {
    // Each move is drawn right after its event, inside the input step, so the frame's own draw
    // that follows has nothing new to draw; at 31 frames a second the moves wait for the frame.
    host->setRenderEachFrame(true);
    auto& loop = platform::FrameLoop::instance();
    for (double rate : {30.0, 31.0}) {
        SCOPED_TRACE(rate);
        host->stage().frameRate = rate;
        auto s = make();
        frames(2);
        press(250, 450);
        const uint64_t asked = loop.redrawsAfterEvents();
        int moved = 0, drawnAtOnce = 0;
        for (int i = 1; i <= 8; ++i) {
            const uint64_t drawn = host->renderer().framesDrawn();
            const double y = page->y();
            host->pointerMove(250, 450 - 30 * i);
            // Runs in the same input step, right after the move's handlers.
            loop.post([&] {
                if (page->y() == y) return;  // the first move only takes the gesture
                ++moved;
                drawnAtOnce += host->renderer().framesDrawn() > drawn;
            });
            host->step();
        }
        release(250, 210);
        EXPECT_GE(moved, 6);
        if (rate < 31) {
            EXPECT_EQ(loop.redrawsAfterEvents() - asked, 8u);
            EXPECT_EQ(drawnAtOnce, moved);
        } else {
            EXPECT_EQ(loop.redrawsAfterEvents(), asked);
            EXPECT_EQ(drawnAtOnce, 0);
        }
        s->unLoad();
        page->setY(0);
    }
}

TEST_F(ScrollerTest, HorizontalStepsSnapToTheNearestMultiple) {
    holder->setX(0);  // snapping measures from 0 of the parent
    page = box(900, 300);
    holder->addChild(page);
    auto s = std::make_shared<ScrollDX>(page, Rect{0, 0, 300, 300}, Rect{0, 0, 900, 300}, false, false, true,
                                        false, false, 300);
    dragX(200, 280, -20, 10);  // captured, then dragged 160 more, slowly
    release(80, 200);
    frames(120);
    EXPECT_NEAR(page->x(), -300, 1);
    s->setAbsolutePose(-700, ScrollDX::NaN);
    frames(150);
    EXPECT_NEAR(page->x(), -600, 1) << "never past the last step";
}

TEST_F(ScrollerTest, TheWheelPushesEveryScrollerUnderThePointerUpOrDown) {
    auto s = make();
    auto other = box(300, 1000);
    auto otherHolder = Container::create();
    otherHolder->setX(500);
    host->stage().addChild(otherHolder);
    otherHolder->addChild(other);
    auto far = std::make_shared<ScrollDX>(other, Rect{0, 0, 200, 400}, Rect{0, 0, 200, 1000});
    host->wheel(250, 300, -3);
    frames(1);
    const double v = s->Vy();
    EXPECT_LT(v, 0);
    EXPECT_DOUBLE_EQ(far->Vy(), 0) << "not under the pointer";
    host->wheel(250, 300, 0);  // zero counts as down the page
    frames(1);
    EXPECT_LT(s->Vy(), v);
    s->stopFloat();
    host->wheel(250, 300, 2);
    frames(1);
    EXPECT_GT(s->Vy(), 0);
    s->lock();
    host->wheel(250, 300, 2);
    frames(1);
    EXPECT_DOUBLE_EQ(s->Vy(), 0) << "a frozen scroller ignores the wheel";
}

TEST_F(ScrollerTest, BarsShowWhereTheContentStandsAndFadeWithMotion) {
    auto s = make(Rect{0, 0, 300, 800});  // twice the viewport
    auto& bar = *s->curselTopDown();
    const Rect b = bar.getBounds(holder.get());
    EXPECT_NEAR(b.height, 200, 0.01);
    EXPECT_NEAR(b.y, 5, 0.01) << "margin and thickness below the top";
    EXPECT_NEAR(b.x, 299, 0.01) << "a viewport under 768 wide puts its bar mostly outside";
    EXPECT_EQ(bar.alpha(), 0);
    EXPECT_EQ(s->curselLeftRight()->parent(), nullptr) << "a locked axis shows no bar";
    s->setAbsolutePose(ScrollDX::NaN, -400);
    EXPECT_NEAR(bar.getBounds(holder.get()).bottom(), 395, 0.01);
    s->setAbsolutePose(ScrollDX::NaN, 100);  // pulled past the start: the bar holds its end
    EXPECT_NEAR(bar.getBounds(holder.get()).y, 5, 0.01);
    s->setPose(0, 0);

    // Fades in by a quarter per drag step after the capture (a move and a frame are two steps),
    // out by a tenth per slow glide step.
    dragY(250, 300, -25, 1);
    EXPECT_TRUE(s->mouseLocker()->visible()) << "captured at the first move's frame";
    EXPECT_DOUBLE_EQ(bar.alpha(), 0);
    move(250, 250);
    EXPECT_DOUBLE_EQ(bar.alpha(), 0.5);
    release(250, 250);
    int guard = 0;
    while (bar.alpha() >= 1 && ++guard < 100) frames(1);
    const double fading = bar.alpha();
    frames(1);
    EXPECT_NEAR(bar.alpha(), fading - 0.1, 1e-9);
    frames(200);
    EXPECT_DOUBLE_EQ(bar.alpha(), 0);

    // Without fading, bars stay fully shown, except where the area is not taller.
    ScrollDX::fadeTheCursel = false;
    auto wide = box(600, 300);
    holder->addChild(wide);
    auto sideways = std::make_shared<ScrollDX>(wide, Rect{0, 0, 300, 300}, Rect{0, 0, 600, 300});
    auto tall = make(Rect{0, 0, 300, 800});
    ScrollDX::fadeTheCursel = true;
    EXPECT_EQ(tall->curselTopDown()->alpha(), 1);
    EXPECT_EQ(sideways->curselLeftRight()->alpha(), 0);
}

TEST_F(ScrollerTest, FreeAxesFollowTheContentAndAnEmptyRangeGivesNoNaN) {
    auto s = std::make_shared<ScrollDX>(page, Rect{0, 0, 300, 400}, std::nullopt, true);
    auto& bar = *s->curselTopDown();
    frames(1);
    EXPECT_NEAR(bar.getBounds(holder.get()).height, 160, 0.01) << "redrawn for the content's height";
    EXPECT_NEAR(bar.x(), 295, 0.01) << "a redrawn bar stands inside";

    // Shrinking below the viewport during a drag ends the drag; at rest it settles at the top.
    dragY(250, 300, -30, 5);
    EXPECT_TRUE(s->isScrolling());
    page->graphics().clear();
    page->graphics().beginFill(0);
    page->graphics().drawRect(0, 0, 300, 400);  // exactly the viewport: no room at all
    page->graphics().endFill();
    frames(1);
    EXPECT_FALSE(s->isScrolling());
    release(250, 150);
    frames(150);
    EXPECT_NEAR(page->y(), 0, 0.5);
    EXPECT_TRUE(std::isfinite(bar.y()));
}

TEST_F(ScrollerTest, EdgeFadesSoftenTheFreeAxisEnds) {
    host->stage().color = 0xFFFFFF;
    auto faded = std::make_shared<ScrollDX>(page, Rect{0, 0, 300, 400}, std::nullopt, true, false, true,
                                            false, false, 0, std::nullopt, true);
    auto red = [&](int x, int y) { return int((host->render().getPixel32(x, y) >> 16) & 0xFF); };
    // Content 0x336699 on white: the red channel runs from 255 (clear) to 0x33 (solid).
    EXPECT_GT(red(250, 100), 245) << "clear at the top edge";
    EXPECT_NEAR(red(250, 110), (255 + 0x33) / 2, 20) << "half way down the band";
    EXPECT_NEAR(red(250, 300), 0x33, 2);
    EXPECT_GT(red(250, 499), 235) << "clear at the bottom edge";

    // Without a free axis nothing fades.
    faded->unLoad();
    auto plain = std::make_shared<ScrollDX>(page, Rect{0, 0, 300, 400}, Rect{0, 0, 300, 1000}, false, false,
                                            true, false, false, 0, std::nullopt, true);
    EXPECT_NEAR(red(250, 100), 0x33, 2);
}

TEST_F(ScrollerTest, TheEntryEffectPlaysOnlyWhereTheAppOrTheScrollerAsks) {
    auto quiet = make();
    EXPECT_DOUBLE_EQ(quiet->Vy(), 0) << "the app-wide switch is off";
    ScrollDX::showScrollEfect(true);
    EXPECT_TRUE(ScrollDX::lastScrollEffect());
    auto kicked = make();
    EXPECT_GT(page->y(), 0) << "dropped, to spring back";
    auto refused = std::make_shared<ScrollDX>(page, Rect{0, 0, 300, 400}, Rect{0, 0, 300, 1000}, false, false,
                                              false);
    EXPECT_DOUBLE_EQ(refused->Vy(), 0);
    ScrollDX::showScrollEfect(false);
    auto forced = std::make_shared<ScrollDX>(page, Rect{0, 0, 300, 400}, Rect{0, 0, 300, 1000}, false, false,
                                             false, false, false, 0, true);
    EXPECT_GT(page->y(), 0);
    frames(120);
    EXPECT_NEAR(page->y(), 0, 1);
}

TEST_F(ScrollerTest, CrossingScrollersShareAGestureAndTheFirstToMoveFarTakesIt) {
    // A vertical-free list inside a horizontal-free strip: both keep tracking until one captures.
    auto strip = box(900, 400);
    holder->addChild(strip);
    auto outer = std::make_shared<ScrollDX>(strip, Rect{0, 0, 300, 400}, std::nullopt, false, true);
    auto list = box(300, 1000, 0x884422);
    auto column = Container::create();
    strip->addChild(column);
    column->addChild(list);
    auto inner = std::make_shared<ScrollDX>(list, Rect{0, 0, 300, 400}, std::nullopt, true);
    // A deeper scroller elsewhere in the strip, not under the pointer, hears the capture too.
    auto deepHolder = Container::create();
    deepHolder->setX(600);
    column->addChild(deepHolder);
    auto deep = box(200, 900);
    deepHolder->addChild(deep);
    auto deepScroller = std::make_shared<ScrollDX>(deep, Rect{0, 0, 200, 300}, Rect{0, 0, 200, 900});

    dragX(300, 300, -25, 4);
    EXPECT_TRUE(outer->mouseLocker()->visible()) << "the sideways drag went to the strip";
    EXPECT_TRUE(inner->isLocked());
    EXPECT_TRUE(deepScroller->isLocked());
    EXPECT_LT(strip->x(), 0);
    release(200, 300);
    EXPECT_FALSE(inner->isLocked());
    EXPECT_FALSE(deepScroller->isLocked());
    frames(200);

    dragY(250, 400, -25, 4);
    EXPECT_TRUE(inner->mouseLocker()->visible()) << "a vertical drag went to the list";
    EXPECT_TRUE(outer->isLocked());
    release(250, 300);
    EXPECT_FALSE(outer->isLocked());

    // An owner's lock outlasts nested gestures.
    outer->lock();
    dragY(250, 400, -25, 4);
    release(250, 300);
    EXPECT_TRUE(outer->isLocked());
}

TEST_F(ScrollerTest, NoticesFreezeForAWhileAndMoveTheContentOnRequest) {
    auto s = make();
    auto sibling = box(300, 1000);
    auto siblingHolder = Container::create();
    holder->addChild(siblingHolder);
    siblingHolder->addChild(sibling);
    auto other = std::make_shared<ScrollDX>(sibling, Rect{0, 0, 300, 400}, Rect{0, 0, 300, 1000});

    // A temporary freeze keeps the glide's velocity; the unlock lets it go on.
    s->stepSlide(0, -30);
    frames(2);
    const double y = page->y();
    Event themp(ScrollDX::THEMP_LOCK, true);
    page->dispatchEvent(themp);
    const double v = s->Vy();
    frames(5);
    EXPECT_DOUBLE_EQ(page->y(), y);
    EXPECT_DOUBLE_EQ(s->Vy(), v);
    EXPECT_FALSE(other->isLocked()) << "siblings never hear each other";
    Event unlock(ScrollDX::UN_LOCK_SCROLL);
    host->stage().dispatchEvent(unlock);
    frames(1);
    EXPECT_LT(page->y(), y);

    // Content asks its scroller to move it; the notice stops there.
    auto child = Container::create();
    page->addChild(child);
    int beyond = 0;
    holder->addEventListener(ScrollDXEvent::SCROLL_THE_SCROLLER, [&](Event&) { ++beyond; });
    s->setPose(0, -100);
    ScrollDXEvent request(ScrollDXEvent::SCROLL_THE_SCROLLER, true, false, false, false, 0, -50);
    child->dispatchEvent(request);
    EXPECT_DOUBLE_EQ(page->y(), -150);
    EXPECT_DOUBLE_EQ(s->Vy(), 0);
    EXPECT_EQ(beyond, 0);
    ScrollDXEvent still(ScrollDXEvent::SCROLL_THE_SCROLLER, true);
    s->stepSlide(0, 10);
    child->dispatchEvent(still);
    EXPECT_DOUBLE_EQ(page->y(), -150);
    EXPECT_DOUBLE_EQ(s->Vy(), 0) << "zero amounts only stop the content";
}

TEST_F(ScrollerTest, AutoScrollDriftsAndTurnsAtTheEnds) {
    auto s = make();
    s->activateAutoScroll(0, -1);
    frames(60);
    EXPECT_LT(page->y(), -100);
    frames(600);
    // It has met the far end and turned: drifting back toward the start or already there.
    double y1 = page->y();
    frames(30);
    EXPECT_NE(page->y(), y1);
    EXPECT_GE(page->y(), -620);
    EXPECT_LE(page->y(), 20);
}
