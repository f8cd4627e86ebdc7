#include <gtest/gtest.h>

#include "platform/display/Stage.h"

using namespace platform;

namespace {
template <class T>
std::shared_ptr<T> filled(std::shared_ptr<T> obj, double x, double y, double w, double h, double alpha = 1) {
    obj->graphics().beginFill(0x336699, alpha);
    obj->graphics().drawRect(x, y, w, h);
    return obj;
}

struct Scene {
    std::shared_ptr<Stage> stage = Stage::create(200, 200);
    InteractiveObject* at(double x, double y) { return stage->interactiveTargetAt({x, y}); }
};
}  // namespace

TEST(HitTest, InvisibleTapAreaTakesThePointer) {
    Scene s;
    auto below = filled(Container::create(), 0, 0, 100, 100);
    auto tapArea = filled(Container::create(), 0, 0, 50, 50, 0);  // alpha-0 fill
    s.stage->addChild(below);
    s.stage->addChild(tapArea);
    EXPECT_EQ(s.at(10, 10), tapArea.get());
    EXPECT_EQ(s.at(70, 70), below.get());
    tapArea->setAlpha(0);  // a transparent object still counts
    EXPECT_EQ(s.at(10, 10), tapArea.get());
    tapArea->setVisible(false);  // a hidden one does not
    EXPECT_EQ(s.at(10, 10), below.get());
    EXPECT_EQ(s.at(150, 150), nullptr);
}

TEST(HitTest, ShapesBelongToTheirContainer) {
    Scene s;
    auto button = Container::create();
    button->addChild(filled(Shape::create(), 0, 0, 40, 40));
    s.stage->addChild(button);
    EXPECT_EQ(s.at(5, 5), button.get());
    auto loose = filled(Shape::create(), 100, 100, 10, 10);
    s.stage->addChild(loose);
    EXPECT_EQ(s.at(105, 105), s.stage.get());  // a shape on the stage itself belongs to the stage
}

TEST(HitTest, MouseEnabledAndMouseChildren) {
    Scene s;
    auto under = filled(Container::create(), 0, 0, 100, 100);
    auto button = Container::create();
    auto label = filled(Container::create(), 0, 0, 30, 30);
    button->addChild(filled(Shape::create(), 0, 0, 60, 60));
    button->addChild(label);
    s.stage->addChild(under);
    s.stage->addChild(button);

    EXPECT_EQ(s.at(10, 10), label.get());
    button->mouseChildren = false;  // the whole button answers
    EXPECT_EQ(s.at(10, 10), button.get());
    EXPECT_EQ(s.at(50, 50), button.get());
    button->mouseEnabled = false;  // and now nothing of it: the pointer passes to what is beneath
    EXPECT_EQ(s.at(10, 10), under.get());

    button->mouseEnabled = false;
    button->mouseChildren = true;  // children still answer, the container's own drawing does not
    EXPECT_EQ(s.at(10, 10), label.get());
    EXPECT_EQ(s.at(50, 50), under.get());
    label->mouseEnabled = false;
    EXPECT_EQ(s.at(10, 10), under.get());
}

TEST(HitTest, MasksLimitTheHitArea) {
    Scene s;
    auto content = filled(Container::create(), 0, 0, 100, 100);
    auto maskShape = filled(Shape::create(), 0, 0, 50, 50, 0);
    s.stage->addChild(content);
    s.stage->addChild(maskShape);
    content->setMask(maskShape);
    EXPECT_TRUE(maskShape->isMask());
    EXPECT_EQ(s.at(10, 10), content.get());
    EXPECT_EQ(s.at(70, 70), nullptr);  // masked away; the mask itself is never a target
    EXPECT_FALSE(content->hitTestPoint(70, 70, true));
    EXPECT_TRUE(content->hitTestPoint(70, 70, false));  // bounds ignore the mask
    maskShape->setX(50);
    maskShape->setY(50);
    EXPECT_EQ(s.at(70, 70), content.get());
    EXPECT_EQ(s.at(10, 10), nullptr);
    EXPECT_TRUE(s.stage->getObjectsUnderPoint({10, 10}).empty());
    // Once released, the former mask is a plain shape on the stage again.
    content->setMask(nullptr);
    EXPECT_FALSE(maskShape->isMask());
    EXPECT_EQ(s.at(70, 70), s.stage.get());
    EXPECT_EQ(s.at(10, 10), content.get());
}

TEST(HitTest, TransformsAndHitArea) {
    Scene s;
    auto rotated = filled(Container::create(), 0, 0, 100, 10);
    rotated->setX(100);
    rotated->setRotation(90);  // now covers x 90..100, y 0..100
    s.stage->addChild(rotated);
    EXPECT_EQ(s.at(95, 50), rotated.get());
    EXPECT_EQ(s.at(50, 5), nullptr);
    rotated->setScaleX(0);  // degenerate: nothing hits
    EXPECT_EQ(s.at(95, 0.5), nullptr);

    auto button = filled(Container::create(), 0, 0, 10, 10);
    auto area = filled(Container::create(), 0, 0, 80, 80);
    area->setVisible(false);
    button->addChild(area);
    button->hitArea = area;
    button->setY(100);
    s.stage->addChild(button);
    EXPECT_EQ(s.at(50, 150), button.get());
}
