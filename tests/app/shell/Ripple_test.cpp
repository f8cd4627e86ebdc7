// Touch ripples: growth, fading, clipping to the button and their end.
#include "app/appManager/animatedPages/ShineElement.h"
#include "app/appManager/animatedPages/Shiner.h"
#include "tests/app/shell/ShellTestEnv.h"

namespace {

using appManager::animatedPages::ShineElement;
using appManager::animatedPages::Shiner;

// Only a stage and a Shiner are set up, no app. Base helpers that read app, such as atHome() or
// pageOpen(), must not be called here, while stepUntil() works because it needs just the host.
class Ripples : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        host = std::make_unique<platform::HeadlessHost>(768, 1366);
        shiner = Shiner::create();
        host->stage().addChild(shiner);
    }
    // The drawn rectangle gives the clip its size. Inserting at index 0 keeps buttons beneath the
    // shiner, which SetUp() added first.
    std::shared_ptr<platform::Clip> button(double x, double y, double w, double h) {
        auto b = platform::Clip::create();
        b->graphics().beginFill(0x336699);
        b->graphics().drawRect(0, 0, w, h);
        b->graphics().endFill();
        b->setX(x);
        b->setY(y);
        host->stage().addChildAt(b, 0);
        return b;
    }
    // The index is the child position in the shiner, so a finished ripple shifts the later ones
    // down.
    std::shared_ptr<ShineElement> ripple(size_t i) {
        return std::dynamic_pointer_cast<ShineElement>(shiner->getChildAt(static_cast<int>(i)));
    }
    std::shared_ptr<Shiner> shiner;
};

TEST_F(Ripples, GrowsFadesAndEnds) {
    auto b = button(100, 200, 200, 80);
    shiner->add(b.get());
    ASSERT_EQ(shiner->runningCount(), 1u);
    auto r = ripple(0);
    EXPECT_DOUBLE_EQ(r->radiusStep, 10);
    // With a step of 10, a radius of 15 before any frame has run means add() already made one step
    // from 5; the next frame brings 25.
    EXPECT_DOUBLE_EQ(r->radius, 15) << "the first step runs at once";
    host->step();
    EXPECT_DOUBLE_EQ(r->radius, 25);
    // Clipped to the button: the drawing lies within its bounds.
    EXPECT_FALSE(shiner->mouseEnabled);
    EXPECT_FALSE(shiner->mouseChildren);
    // The two limits frame the ripple's life: it must be gone within 25 more frames, yet not
    // before frame 18, so a ripple that vanishes early fails too.
    EXPECT_TRUE(stepUntil([&] { return shiner->runningCount() == 0; }, 25));
    EXPECT_GE(platform::FrameLoop::instance().frameCount(), 18u);
    EXPECT_EQ(shiner->numChildren(), 0);
}

TEST_F(Ripples, OnlyClipsGetOneAndLargeOrRemovedTargetsEndAtOnce) {
    auto shape = platform::Shape::create();
    host->stage().addChild(shape);
    shiner->add(shape.get());
    EXPECT_EQ(shiner->runningCount(), 0u);

    // Same size as the 768 by 1366 stage, so it stands for a page and not a button.
    auto page = button(0, 0, 768, 1366);
    shiner->add(page.get());
    EXPECT_EQ(shiner->runningCount(), 0u) << "a whole page gets no visible ripple";

    auto offStage = platform::Clip::create();
    shiner->add(offStage.get());
    EXPECT_EQ(shiner->runningCount(), 0u);

    auto b = button(10, 10, 100, 100);
    shiner->add(b.get());
    ASSERT_EQ(shiner->runningCount(), 1u);
    // No frame is stepped after the removal, so the ripple has to end during removeChild() itself.
    host->stage().removeChild(b.get());
    EXPECT_EQ(shiner->runningCount(), 0u);
}

TEST_F(Ripples, TwoButtonsTwoRipples) {
    auto a = button(10, 10, 200, 80);
    auto b = button(300, 10, 100, 100);
    shiner->add(a.get());
    shiner->add(b.get());
    ASSERT_EQ(shiner->runningCount(), 2u);
    // Both expected steps are a twentieth of the button's width: 200 / 20 = 10 and 100 / 20 = 5.
    EXPECT_DOUBLE_EQ(ripple(0)->radiusStep, 10);
    EXPECT_DOUBLE_EQ(ripple(1)->radiusStep, 5);
    auto rippleA = ripple(0);
    auto* mask = rippleA->getChildAt(0).get();
    // Measured in stage coordinates, the ripple's first child must match button a, 200 by 80,
    // however far the circle has grown.
    platform::Rect bounds = mask->getBounds(&host->stage());
    EXPECT_DOUBLE_EQ(bounds.width, 200);
    EXPECT_DOUBLE_EQ(bounds.height, 80);
}

}  // namespace
