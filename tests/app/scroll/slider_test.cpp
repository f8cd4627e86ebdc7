// The side-menu manager on a plain clip: the frame-rate divisor, edge zones, releases short of
// or past half the slide, grabbing an open menu, frames following the finger, and the sides.
#include "ScrollTestEnv.h"

#include "platform/events/InputEvents.h"

using platform::Clip;
using sliderMenu::SliderManager;

namespace {

class SliderTest : public ScrollTest {
  protected:
    // A right menu of ten frames resting at x 768 and sliding 493 units, as in the app.
    std::shared_ptr<Clip> rightMenu() {
        auto menu = framedClip(10);
        menu->graphics().beginFill(0xFFFFFF);
        menu->graphics().drawRect(0, 0, 493, 1366);
        menu->graphics().endFill();
        menu->setX(768);
        host->stage().addChild(menu);
        SliderManager::setMenu(menu, 493, SliderManager::RIGHT_MENU, true, false);
        return menu;
    }
    void openFully(Clip& menu) {
        SliderManager::openMenu();
        frames(40);
        ASSERT_NEAR(menu.x(), 275, 0.01);
    }
};

}  // namespace

TEST_F(SliderTest, TheEasingDivisorFollowsTheFrameRateAndNeverFallsBelowOne) {
    for (auto [fps, divisor] : {std::pair{30.0, 2u}, {60.0, 4u}, {45.0, 3u}, {24.0, 1u}, {10.0, 1u}}) {
        SliderManager::resetForTests();
        host->stage().frameRate = fps;
        auto menu = framedClip(10);
        host->stage().addChild(menu);
        SliderManager::setMenu(menu, 493, SliderManager::LEFT_MENU);
        SliderManager::setMenu(menu, 493, SliderManager::LEFT_MENU);  // rescaled once only
        EXPECT_EQ(SliderManager::animSpeed, divisor) << fps << " frames per second";
        host->stage().removeChild(menu.get());
    }
    host->stage().frameRate = 24;
    SliderManager::resetForTests();
    auto menu = rightMenu();
    SliderManager::openMenu();
    frames(1);
    EXPECT_DOUBLE_EQ(menu->x(), 275) << "at 24 frames per second it jumps in one frame";
}

TEST_F(SliderTest, AnOpenMenuIsGrabbedFromFullyOpenAndClosesPastHalfItsSlide) {
    auto menu = rightMenu();
    openFully(*menu);

    // A tap on the page left of the menu leaves it open and reaches the page.
    int pageTaps = 0;
    auto page = platform::Container::create();
    page->graphics().beginFill(0x000000);
    page->graphics().drawRect(0, 0, 275, 1366);
    page->graphics().endFill();
    host->stage().addChildAt(page, 0);
    page->addEventListener(platform::MouseEvent::CLICK, [&](platform::Event&) { ++pageTaps; });
    host->tapAt(100, 600);
    frames(5);
    EXPECT_TRUE(SliderManager::isOpen());
    EXPECT_EQ(pageTaps, 1);
    EXPECT_NEAR(menu->x(), 275, 0.01);

    // A press deeper on the menu leaves it open without a drag.
    press(600, 600);
    move(700, 600);
    release(700, 600);
    frames(5);
    EXPECT_NEAR(menu->x(), 275, 0.01);

    // Grabbed at its edge and dragged right by less than half the slide: it springs back open;
    // the frame follows the finger at once: offset 493 - 200 of 493 over ten frames is frame 6.
    press(290, 600);
    move(490, 600);
    EXPECT_EQ(menu->currentFrame(), 6);
    release(490, 600);
    EXPECT_TRUE(SliderManager::isOpen());
    frames(40);
    EXPECT_NEAR(menu->x(), 275, 0.01);
    EXPECT_EQ(menu->currentFrame(), 10);

    // By more than half: it closes.
    press(290, 600);
    move(540, 600);
    release(540, 600);
    EXPECT_FALSE(SliderManager::isOpen());
    frames(40);
    EXPECT_NEAR(menu->x(), 768, 0.01);
    EXPECT_EQ(menu->currentFrame(), 1);
}

TEST_F(SliderTest, SidesReplaceTheirOppositeAndTopAndBottomKeepTheirOwn) {
    auto right = rightMenu();
    auto left = framedClip(4);
    host->stage().addChild(left);
    SliderManager::setMenu(left, 300, SliderManager::LEFT_MENU, true, false);
    press(750, 600);  // the right edge zone no longer belongs to a menu
    EXPECT_FALSE(SliderManager::isOpen());
    release(750, 600);
    press(10, 600);
    EXPECT_EQ(SliderManager::currentDraggingPose(), SliderManager::LEFT_MENU);
    release(10, 600);
    frames(20);
    EXPECT_NEAR(right->x(), 768, 0.01) << "no longer managed";

    // A bottom menu: a vertical drag of half its slide either way keeps it open.
    auto bottom = framedClip(4);
    bottom->setY(1300);
    host->stage().addChild(bottom);
    SliderManager::setMenu(bottom, 400, SliderManager::BOTTOM_MENU, true, false);
    press(400, 1290);
    for (double y = 1250; y >= 1090; y -= 40) move(400, y);
    release(400, 1090);
    EXPECT_EQ(SliderManager::currentDraggingPose(), SliderManager::BOTTOM_MENU);
    frames(40);
    EXPECT_NEAR(bottom->y(), 900, 0.01);
    SliderManager::hide(true);
    EXPECT_DOUBLE_EQ(bottom->y(), 1300);
    EXPECT_EQ(bottom->currentFrame(), 1);
}
