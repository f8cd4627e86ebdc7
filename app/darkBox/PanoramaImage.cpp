/*
 * Shows a picture at full height and lets the pointer drag it sideways. place builds the dragged
 * container, its range and the press listener; a press adds move and release listeners to the
 * stage, and stopDrag takes them off again on release, hide, a new show or destruction.
 */
#include "app/darkBox/PanoramaImage.h"

#include <algorithm>

#include "platform/display/Stage.h"
#include "platform/events/InputEvents.h"

namespace darkBox {

using platform::Event;
using platform::MouseEvent;

PanoramaImage::~PanoramaImage() {
    stopDrag();
}

void PanoramaImage::show(const platform::String& target) {
    stopDrag();
    inner_.reset();
    DefaultImage::show(target);
    loadPicture(target);
}

void PanoramaImage::hide() {
    stopDrag();
    DefaultImage::hide();
}

PictureLoader::Need PanoramaImage::need() const {
    const double h = rect.height, s = screenScale();
    // Only the height counts, as the width may run past the area: height 400, screen scale 2 and a
    // picture 2000 high need a share of 0.4.
    return [h, s](int, int ph) { return h / ph * s; };
}

void PanoramaImage::place(std::shared_ptr<platform::BitmapData> bitmap) {
    inner_ = platform::Container::create();
    inner_->setX(0);
    container_->addChild(inner_);
    auto picture = platform::Bitmap::create(std::move(bitmap), true);
    inner_->addChild(picture);
    picture->setHeight(rect.height);
    picture->setScaleX(picture->scaleY());
    // Both edges stay outside the area; a narrow picture moves within the spare room.
    const double a = rect.width - inner_->width();
    // In an area 1000 wide, a picture 3000 wide gives a = -2000 and x runs from -2000 to 0; one
    // 600 wide gives a = 400 and x runs from 0 to 400.
    minX_ = std::min(a, 0.0);
    maxX_ = std::max(a, 0.0);
    // The listeners hold the box weakly; a strong reference in a listener on inner_, which the box
    // owns, would keep both alive for good.
    std::weak_ptr<PanoramaImage> weak = sharedAs<PanoramaImage>();
    inner_->addEventListener(MouseEvent::MOUSE_DOWN, [weak](Event&) {
        auto self = weak.lock();
        if (!self || !self->inner_ || !self->stage()) return;
        self->stopDrag();
        self->dragging_ = true;
        self->pressX_ = self->container_->mouseX();
        self->startX_ = self->inner_->x();
        auto stage = self->stage()->sharedAs<platform::DisplayObject>();
        // Remembered so that stopDrag can still reach the listeners after the box has left the
        // stage.
        self->dragStage_ = stage;
        self->move_ = stage->addEventListener(MouseEvent::MOUSE_MOVE, [weak](Event&) {
            auto me = weak.lock();
            if (!me || !me->dragging_ || !me->inner_ || !me->container_) return;
            const double x = me->startX_ + me->container_->mouseX() - me->pressX_;
            me->inner_->setX(std::clamp(x, me->minX_, me->maxX_));
            me->inner_->setY(0);
        });
        // Any release ends the drag, so the picture never follows a pointer without a button.
        self->up_ = stage->addEventListener(
            MouseEvent::MOUSE_UP,
            [weak](Event&) {
                if (auto me = weak.lock()) me->stopDrag();
            },
            true);
    });
    zoomable(container_);
}

// May be called with no drag running: dragStage_ is then empty and nothing is removed.
void PanoramaImage::stopDrag() {
    dragging_ = false;
    if (auto stage = dragStage_.lock()) {
        stage->removeEventListener(move_);
        stage->removeEventListener(up_);
    }
    dragStage_.reset();
    move_ = {};
    up_ = {};
}

}  // namespace darkBox
