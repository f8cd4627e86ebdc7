/*
 * Positions, shows and hides a display box and fills it with a decoded picture. A load puts in an
 * empty container first, and the bitmap reaches place() later through a callback. setUp must run
 * before zoomable, which hands rect on as it stands.
 */
#include "app/darkBox/DefaultImage.h"

#include <algorithm>

#include "app/myMultiTouch/zoomer2.h"
#include "app/stageManager/StageManager.h"
#include "platform/core/Trace.h"

namespace darkBox {

namespace {
void setMouse(platform::Container* box, bool on) {
    box->mouseEnabled = on;
    box->mouseChildren = on;
}
}  // namespace

void DefaultImage::setUp(const platform::Rect& newSize) {
    setX(newSize.x);
    setY(newSize.y);
    // An area of 1024 by 700 at (0, 68) moves the box to y 68 and leaves rect as (0, 0, 1024,
    // 700).
    rect = platform::Rect{0, 0, newSize.width, newSize.height};
}

void DefaultImage::show(const platform::String&) {
    setMouse(this, true);
    setVisible(true);
}

void DefaultImage::hide() {
    setMouse(this, false);
    setVisible(false);
    // The last picture stays in the hidden box; only a load still running stops.
    if (loader_) loader_->close();
}

double DefaultImage::screenScale() {
    const double s =
        stageManager::StageManager::isSatUp() ? stageManager::StageManager::stageScaleFactor() : 1;
    // Zero, negative and NaN factors all fail this test and give 1.
    return s > 0 ? s : 1;
}

void DefaultImage::loadPicture(const platform::String& target) {
    if (loader_) loader_->close();
    removeChildren();
    container_ = platform::Container::create();
    addChild(container_);
    if (!loader_) loader_ = std::make_unique<PictureLoader>();
    // The box owns the loader, so a strong pointer kept in its callback could form a cycle.
    std::weak_ptr<DefaultImage> weak = sharedAs<DefaultImage>();
    std::weak_ptr<platform::Container> into = container_;
    loader_->load(target, need(), [weak, into](std::shared_ptr<platform::BitmapData> bitmap) {
        auto self = weak.lock();
        auto container = into.lock();
        // A result for a container that a later load has replaced is dropped here.
        if (!self || !container || container != self->container_) return;
        if (!bitmap) {
            platform::trace("Image type is unknown");
            return;
        }
        self->place(std::move(bitmap));
    });
}

void DefaultImage::zoomable(const std::shared_ptr<platform::Container>& target) {
    // Registration wants the object on the stage; the engine itself does nothing where the
    // device has no multi-touch gestures.
    if (!target || !target->stage()) return;
    myMultiTouch::zoomer2::zoomAct(target, rect);
}

}  // namespace darkBox
