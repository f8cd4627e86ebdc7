/*
 * Draws one ripple over a target's bounds: setUp() fixes the centre at the pointer, builds the
 * mask and circle clips and runs the first update(), and the owner calls update() for each further
 * frame. The ripple ends when it has faded, when the target is gone or off the stage, or when the
 * target is too large; end() then sends ENDED once.
 */
#include "app/appManager/animatedPages/ShineElement.h"

#include <algorithm>

#include "platform/display/Stage.h"

namespace appManager::animatedPages {

ShineElement::~ShineElement() {
    if (auto t = target_.lock()) t->removeEventListener(targetRemoved_);
}

void ShineElement::setUp(platform::DisplayObject* target) {
    target_ = target->sharedAs<platform::DisplayObject>();
    platform::Stage* stage = target->stage();
    platform::Point start = stage ? stage->pointer() : platform::Stage::lastPointer();
    startX_ = start.x;
    startY_ = start.y;
    bounds_ = target->getBounds(stage);
    // With fadeSpeed 0.05 the divisor is 20: a 200 by 80 target gives 200 / 20 = 10 per update, so
    // the first circle has radius 5 + 10 = 15.
    radiusStep = std::max(bounds_.width, bounds_.height) / (1 / fadeSpeed);

    maskClip_ = platform::Clip::create();
    drawingClip_ = platform::Clip::create();
    drawingClip_->setMask(maskClip_);
    addChild(maskClip_);
    addChild(drawingClip_);

    if (!stage) {
        end();
        return;
    }
    std::weak_ptr<platform::EventDispatcher> weak = weak_from_this();
    targetRemoved_ =
        target->addEventListener(platform::Event::REMOVED_FROM_STAGE, [this, weak](platform::Event&) {
            // Holds the ripple through end(), whose ENDED listener may release the last other
            // reference.
            if (auto keep = weak.lock()) end();
        });
    update();
}

void ShineElement::update() {
    if (ended_) return;
    auto target = target_.lock();
    if (!target || !target->stage()) {
        end();
        return;
    }
    bounds_ = target->getBounds(target->stage());
    auto& mask = maskClip_->graphics();
    mask.clear();
    mask.beginFill(0xFFFFFF, 1);
    mask.drawRect(bounds_.x, bounds_.y, bounds_.width, bounds_.height);
    mask.endFill();

    radius += radiusStep;
    auto& circle = drawingClip_->graphics();
    circle.clear();
    circle.beginFill(0xFFFFFF, 0.5);
    circle.drawCircle(startX_, startY_, radius);
    circle.endFill();

    drawingClip_->setAlpha(drawingClip_->alpha() - fadeSpeed);
    // A target whose smaller side exceeds 500 ends its ripple on the first update, before any
    // fading shows.
    if (drawingClip_->alpha() < 0 || std::min(bounds_.width, bounds_.height) > 500) end();
}

void ShineElement::end() {
    if (ended_) return;
    ended_ = true;
    if (auto t = target_.lock()) t->removeEventListener(targetRemoved_);
    targetRemoved_ = {};
    platform::Event ended(ENDED);
    dispatchEvent(ended);
}

}  // namespace appManager::animatedPages
