/*
 * Checks how position, scale, rotation and matrix combine on display objects, and how bounds,
 * coordinate mapping and hit tests use the result. Boxes of known size are put under one or more
 * parents, and the expected numbers come from applying the transforms outward, from the object to
 * the space asked for. The scripted flag tells a transform set by code from one set by the
 * timeline.
 */
#include <gtest/gtest.h>

#include "platform/display/Container.h"
#include "platform/display/Stage.h"

using namespace platform;

namespace {
std::shared_ptr<Shape> box(double x, double y, double w, double h) {
    auto s = Shape::create();
    s->graphics().beginFill(0xFF0000);
    s->graphics().drawRect(x, y, w, h);
    return s;
}

void expectRect(const Rect& r, double x, double y, double w, double h) {
    EXPECT_NEAR(r.x, x, 1e-9);
    EXPECT_NEAR(r.y, y, 1e-9);
    EXPECT_NEAR(r.width, w, 1e-9);
    EXPECT_NEAR(r.height, h, 1e-9);
}
}  // namespace

TEST(Transform, WidthAndHeightSetThroughScale) {
    auto s = box(0, 0, 100, 50);
    EXPECT_DOUBLE_EQ(s->width(), 100);
    // Width is measured with the scale applied, so setting it solves for the scale: 200 / 100 = 2,
    // and for the height below 25 / 50 = 0.5.
    s->setWidth(200);
    EXPECT_DOUBLE_EQ(s->scaleX(), 2);
    EXPECT_DOUBLE_EQ(s->width(), 200);
    s->setHeight(25);
    EXPECT_DOUBLE_EQ(s->scaleY(), 0.5);
    // A rotated quarter turn swaps the axes in the parent's space.
    s->setScaleX(1);
    // Both scales go back to 1 first, so the turned box measures its plain 100 by 50 with the
    // sides swapped.
    s->setScaleY(1);
    s->setRotation(90);
    EXPECT_NEAR(s->width(), 50, 1e-9);
    EXPECT_NEAR(s->height(), 100, 1e-9);
    // An empty object cannot be sized.
    auto empty = Container::create();
    // With a width of 0 no scale could give 30, so the scale stays at 1.
    empty->setWidth(30);
    EXPECT_EQ(empty->scaleX(), 1);
}

TEST(Transform, RotationIsNormalised) {
    auto s = Shape::create();
    // Angles are brought into the range up to 180: 270 - 360 = -90, and -540 + 720 = 180. The half
    // turn is reported as 180, not -180.
    s->setRotation(270);
    EXPECT_DOUBLE_EQ(s->rotation(), -90);
    s->setRotation(-540);
    EXPECT_DOUBLE_EQ(s->rotation(), 180);
}

TEST(Transform, BoundsInAnySpace) {
    auto root = Container::create();
    auto mid = Container::create();
    auto s = box(10, 20, 30, 40);
    root->addChild(mid);
    mid->addChild(s);
    mid->setX(100);
    mid->setScaleX(2);
    s->setY(5);
    expectRect(s->getBounds(s.get()), 10, 20, 30, 40);
    expectRect(s->getBounds(mid.get()), 10, 25, 30, 40);
    // From the inside out: y is 20 + 5 = 25 in mid, then x is 10 * 2 + 100 = 120 and the width 30
    // * 2 = 60 in root.
    expectRect(s->getBounds(root.get()), 120, 25, 60, 40);
    expectRect(mid->getBounds(root.get()), 120, 25, 60, 40);
    // The other way round the transforms are inverted, which brings the box back to its own
    // numbers.
    expectRect(root->getBounds(s.get()), 10, 20, 30, 40);
    // Bounds of a container are the union of its children.
    auto other = box(-5, -5, 5, 5);
    mid->addChild(other);
    // In mid, s covers 10 to 40 by 25 to 65 and the new box -5 to 0 on both axes, so the union is
    // 45 by 70. The width is measured in the parent's space, so it is 45 * 2 = 90.
    expectRect(mid->getBounds(mid.get()), -5, -5, 45, 70);
    EXPECT_DOUBLE_EQ(mid->width(), 90);
}

TEST(Transform, LocalGlobalRoundTrip) {
    auto stage = Stage::create(100, 100);
    auto a = Container::create();
    auto b = Container::create();
    stage->addChild(a);
    a->addChild(b);
    a->setX(50);
    a->setRotation(90);
    b->setY(10);
    b->setScaleX(3);
    Point g = b->localToGlobal({1, 0});
    // b's (1,0) is a's (3,10); a rotated a quarter turn maps (3,10) to (-10,3), then moves by 50.
    EXPECT_NEAR(g.x, 40, 1e-9);
    EXPECT_NEAR(g.y, 3, 1e-9);
    Point back = b->globalToLocal(g);
    EXPECT_NEAR(back.x, 1, 1e-9);
    EXPECT_NEAR(back.y, 0, 1e-9);

    // mouseX and mouseY map the stage's pointer the way globalToLocal does, so the point found
    // above gives (1, 0) again.
    stage->pointerMove(40, 3);
    EXPECT_NEAR(b->mouseX(), 1, 1e-9);
    EXPECT_NEAR(b->mouseY(), 0, 1e-9);
}

TEST(Transform, MatrixRoundTripKeepsFlipAndSkew) {
    auto s = Shape::create();
    // A negative first entry is read back as a negative scaleX with rotation 0, not as a half turn
    // with a flipped y.
    s->setMatrix({-2, 0, 0, 3, 5, 6});
    EXPECT_DOUBLE_EQ(s->scaleX(), -2);
    EXPECT_DOUBLE_EQ(s->scaleY(), 3);
    EXPECT_DOUBLE_EQ(s->rotation(), 0);
    EXPECT_DOUBLE_EQ(s->x(), 5);
    // Scale and rotation alone can't express this skew, so it survives only if the matrix is kept
    // as given.
    Matrix skew{1, 0, 0.5, 1, 0, 0};
    s->setMatrix(skew);
    EXPECT_EQ(s->matrix(), skew);
    s->setX(7);  // moving keeps the skew
    EXPECT_DOUBLE_EQ(s->matrix().c, 0.5);
    EXPECT_DOUBLE_EQ(s->matrix().tx, 7);
    EXPECT_TRUE(s->transformScripted());
}

TEST(Transform, TimelineTransformIsNotScripted) {
    auto s = Shape::create();
    s->setTransformByTimeline(1, 2, 3, 4, 45, 0.5);
    EXPECT_FALSE(s->transformScripted());
    EXPECT_DOUBLE_EQ(s->scaleY(), 4);
    EXPECT_DOUBLE_EQ(s->alpha(), 0.5);
    // Alpha is no part of the transform, so setting it leaves the flag down, while setY raises it.
    s->setAlpha(0.2);
    EXPECT_FALSE(s->transformScripted());
    s->setY(3);
    EXPECT_TRUE(s->transformScripted());
}

TEST(Transform, HitTestPointBoundsAndShape) {
    auto stage = Stage::create(200, 200);
    auto s = Shape::create();
    s->graphics().beginFill(0, 0);
    s->graphics().drawCircle(50, 50, 50);
    stage->addChild(s);
    s->setX(10);
    // The circle's centre is now (60, 50) with radius 50. The point is 45 away on both axes, about
    // 63.6 in a straight line, so it misses the shape but not the bounds, which start at x = 10.
    EXPECT_TRUE(s->hitTestPoint(15, 5, false));  // inside the bounds, outside the circle
    EXPECT_FALSE(s->hitTestPoint(15, 5, true));
    EXPECT_TRUE(s->hitTestPoint(60, 50, true));  // alpha-0 fill counts
    EXPECT_FALSE(s->hitTestPoint(5, 50, false));
    auto t = box(90, 90, 10, 10);
    stage->addChild(t);
    EXPECT_TRUE(s->hitTestObject(*t));
    // The box now starts at 110, exactly where the bounds of s end; a shared edge is not a hit.
    t->setX(20);
    EXPECT_FALSE(s->hitTestObject(*t));
}

TEST(Transform, RootAndStage) {
    auto stage = Stage::create(10, 10);
    auto doc = Container::create(), inner = Container::create();
    stage->addChild(doc);
    doc->addChild(inner);
    // The root is the topmost object below the stage. Off the stage it is the top of the detached
    // branch, here inner itself.
    EXPECT_EQ(inner->root(), doc.get());
    EXPECT_EQ(inner->stage(), stage.get());
    EXPECT_EQ(stage->stage(), stage.get());
    doc->removeChild(inner);
    EXPECT_EQ(inner->stage(), nullptr);
    EXPECT_EQ(inner->root(), inner.get());
}
