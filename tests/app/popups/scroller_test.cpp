// The touch scroller: masking and locking, the capture distance, 1:1 following, the spring at
// the ends, setPose, unLoad, replacement by a newer scroller and nested scrollers.
#include "PopupsTestEnv.h"

using platform::Container;
using platform::Rect;

namespace {

class ScrollerTest : public PopupsTest {
  protected:
    void SetUp() override {
        PopupsTest::SetUp();
        holder = Container::create();
        holder->setX(100);
        holder->setY(100);
        host->stage().addChild(holder);
        page = box(300, 1000);
        holder->addChild(page);
    }
    std::shared_ptr<ScrollDX> make(std::optional<Rect> area = Rect{0, 0, 300, 1000}) {
        return std::make_shared<ScrollDX>(page, Rect{0, 0, 300, 400}, area);
    }
    // A vertical drag inside the viewport (stage y from, to), one move per frame.
    void drag(double from, double to, double step) {
        press(250, from);
        for (double y = from + step; step < 0 ? y >= to : y <= to; y += step) move(250, y);
    }

    std::shared_ptr<Container> holder, page;
};

}  // namespace

TEST_F(ScrollerTest, MasksTheTargetAndLocksAxesWithoutRoom) {
    auto s = make();
    EXPECT_TRUE(s->isSetUp());
    EXPECT_EQ(page->mask(), s->scrollerMask());
    EXPECT_EQ(s->scrollerMask()->parent(), holder.get());
    EXPECT_EQ(s->mouseLocker()->parent(), holder.get());
    EXPECT_FALSE(s->mouseLocker()->visible());
    EXPECT_TRUE(s->canMoveY());
    EXPECT_FALSE(s->canMoveX()) << "equal widths lock the axis";
    EXPECT_EQ(s->curselTopDown()->parent(), holder.get());
    EXPECT_EQ(s->curselLeftRight()->parent(), nullptr);

    // No area and no free axis: only the mask.
    auto locked = std::make_shared<ScrollDX>(box(50, 50), Rect{0, 0, 10, 10});
    EXPECT_FALSE(locked->canMoveX());
    EXPECT_FALSE(locked->canMoveY());
    auto other = box(300, 1000);
    holder->addChild(other);
    auto none = std::make_shared<ScrollDX>(other, Rect{0, 0, 300, 400});
    drag(400, 200, -20);
    EXPECT_DOUBLE_EQ(other->y(), 0) << "no press is accepted";
}

TEST_F(ScrollerTest, CapturesPastTheDistanceThenFollowsOneToOneAndSpringsBack) {
    auto s = make();
    int taps = 0;
    page->addEventListener(platform::MouseEvent::CLICK, [&](platform::Event&) { ++taps; });
    // A tap that moves less than the capture distance reaches the content.
    press(250, 300);
    move(250, 290);
    release(250, 290);
    EXPECT_EQ(taps, 1);
    EXPECT_DOUBLE_EQ(page->y(), 0);

    // The distance is measured to the previous step's point (frames step too): 10 from the
    // press does not capture, 30 does, and the distance before the capture is not applied.
    press(250, 400);
    move(250, 390);
    EXPECT_FALSE(s->mouseLocker()->visible());
    move(250, 370);
    EXPECT_TRUE(s->mouseLocker()->visible()) << "captured";
    EXPECT_DOUBLE_EQ(page->y(), 0);
    move(250, 340);
    EXPECT_DOUBLE_EQ(page->y(), -30);
    move(250, 290);
    EXPECT_DOUBLE_EQ(page->y(), -80);
    release(250, 290);
    EXPECT_EQ(taps, 1) << "the release lands on the cover";
    EXPECT_FALSE(s->mouseLocker()->visible());

    // Pulled down past the top, it springs back to the start.
    s->setPose(0, 0);
    press(250, 150);
    for (double y = 160; y <= 400; y += 30) move(250, y);
    release(250, 400);
    EXPECT_GT(page->y(), 0);
    frames(120);
    EXPECT_NEAR(page->y(), 0, 1);
    EXPECT_NEAR(s->Vy(), 0, 0.1);
}

TEST_F(ScrollerTest, SetPosePlacesTheContentAndStopsMotion) {
    auto s = make();
    s->setPose(0, -200);
    EXPECT_DOUBLE_EQ(page->y(), -200);
    s->stepSlide(0, 30);
    s->setPose(ScrollDX::NaN, ScrollDX::NaN);
    EXPECT_DOUBLE_EQ(s->Vy(), 0);
    EXPECT_DOUBLE_EQ(page->y(), -200);
    frames(1);
    EXPECT_DOUBLE_EQ(page->y(), -200) << "within range it rests";
}

TEST_F(ScrollerTest, UnloadTakesEverythingAwayAndANewerScrollerReplacesTheOlder) {
    auto first = make();
    auto second = make();
    EXPECT_TRUE(first->isUnloaded()) << "the newer one's set-up unloads the older";
    EXPECT_EQ(page->mask(), second->scrollerMask());
    int masks = 0;
    for (auto& c : holder->children())
        if (c->name() == u"scrollerMask") ++masks;
    EXPECT_EQ(masks, 1);
    first.reset();  // dropping the older one leaves the newer one's mask alone
    EXPECT_EQ(page->mask(), second->scrollerMask());

    second->unLoad();
    second->unLoad();
    EXPECT_EQ(page->mask(), nullptr);
    EXPECT_EQ(holder->numChildren(), 1) << "mask, cover and bars are gone";

    // Leaving the stage unloads for good; coming back does not scroll again.
    auto third = make();
    holder->removeChild(page.get());
    EXPECT_TRUE(third->isUnloaded());
    holder->addChild(page);
    EXPECT_EQ(page->mask(), nullptr);
    drag(400, 200, -30);
    EXPECT_DOUBLE_EQ(page->y(), 0);

    // A scroller whose target never reached the stage unloads quietly.
    auto waiting = std::make_shared<ScrollDX>(box(10, 10), Rect{0, 0, 5, 5});
    EXPECT_FALSE(waiting->isSetUp());
    waiting->unLoad();
    EXPECT_TRUE(waiting->isUnloaded());
}

TEST_F(ScrollerTest, TheCapturingInnerScrollerLocksTheOuterTillTheRelease) {
    // An inner scroller with no free axis inside a vertical-free outer one: whoever captures
    // first takes the gesture.
    auto outer = std::make_shared<ScrollDX>(page, Rect{0, 0, 300, 400}, std::nullopt, true);
    auto innerContent = box(300, 600);
    auto innerHolder = Container::create();
    page->addChild(innerHolder);
    innerHolder->addChild(innerContent);
    auto inner = std::make_shared<ScrollDX>(innerContent, Rect{0, 0, 300, 200}, Rect{0, 0, 300, 600});
    press(250, 200);
    move(250, 190);
    move(250, 170);
    move(250, 140);
    move(250, 100);
    EXPECT_TRUE(inner->mouseLocker()->visible());
    EXPECT_TRUE(outer->isLocked());
    EXPECT_DOUBLE_EQ(page->y(), 0);
    EXPECT_LT(innerContent->y(), 0);
    release(250, 100);
    EXPECT_FALSE(outer->isLocked());
}
