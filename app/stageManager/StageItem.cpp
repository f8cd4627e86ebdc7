/*
 * Re-poses one display object from the stage position and scales it had when its item was made, so
 * repeated fittings start from the same numbers and do not add up. A shared list of weak
 * references records which objects already have items: the constructor enters an object, isNew
 * looks it up and remove takes it out. When the object leaves the stage, the item re-sends that as
 * a notice of its own, on which its owner should call remove.
 */
#include "app/stageManager/StageItem.h"

#include <algorithm>

#include "platform/display/Container.h"

namespace stageManager {

using platform::DisplayObject;
using platform::Point;

namespace {

// Weak, so an object that is destroyed without leaving the stage first is simply forgotten.
std::vector<std::weak_ptr<DisplayObject>>& knownObjects() {
    static auto* known = new std::vector<std::weak_ptr<DisplayObject>>();
    return *known;
}

Point stagePointOf(const DisplayObject& object) {
    const Point local{object.x(), object.y()};
    return object.parent() ? object.parent()->localToGlobal(local) : local;
}

}  // namespace

StageItem::StageItem(std::shared_ptr<DisplayObject> object, StageOption options, uint32_t)
    : object(std::move(object)),
      options(std::move(options)),
      absolutePosition(this->object ? stagePointOf(*this->object) : Point{}),
      scaleX0(this->object ? this->object->scaleX() : 1),
      scaleY0(this->object ? this->object->scaleY() : 1) {
    if (!this->object) return;
    knownObjects().push_back(this->object);
    // The listener holds a bare this, so it tests this token first; the token expires together
    // with the item.
    std::weak_ptr<int> alive = alive_;
    removedListener_ =
        this->object->addEventListener(platform::Event::REMOVED_FROM_STAGE, [this, alive](platform::Event&) {
            if (alive.expired()) return;
            // Listeners of the notice may drop this item; it stays alive until the send ends.
            auto self = weak_from_this().lock();
            platform::Event notice(platform::Event::REMOVED_FROM_STAGE);
            dispatchEvent(notice);
        });
}

StageItem::~StageItem() {
    if (object) object->removeEventListener(removedListener_);
}

bool StageItem::isNew(const DisplayObject* object) {
    auto& known = knownObjects();
    std::erase_if(known, [](const std::weak_ptr<DisplayObject>& w) { return w.expired(); });
    return std::none_of(known.begin(), known.end(),
                        [object](const std::weak_ptr<DisplayObject>& w) { return w.lock().get() == object; });
}

void StageItem::remove(const StageItem& item) {
    const DisplayObject* object = item.object.get();
    std::erase_if(knownObjects(), [object](const std::weak_ptr<DisplayObject>& w) {
        auto o = w.lock();
        return !o || o.get() == object;
    });
}

void StageItem::forgetAll() {
    knownObjects().clear();
}

void StageItem::resetPose(double widthDelta, double heightDelta, double widthScale, double heightScale,
                          double topMargin) {
    // The stored deltas start as NaN, which equals nothing, so the first call always gets through.
    if (widthDelta == lastWidthDelta_ && heightDelta == lastHeightDelta_) return;
    lastWidthDelta_ = widthDelta;
    lastHeightDelta_ = heightDelta;

    // With widthDelta 176, a left-anchored object at x 20 goes to 20 - 88 = -68.
    Point p = absolutePosition;
    if (options.XPose == -1) {
        p.x -= widthDelta / 2;
    } else if (options.XPose == 1) {
        p.x += widthDelta / 2;
    }
    // Half the margin keeps a top object clear of the bar. With 240 extra units and a 40-unit bar,
    // heightDelta is 200, so y 0 becomes -100 + 20 = -80, just 40 below the screen's top at -120.
    if (options.YPose == -1) {
        p.y = p.y - heightDelta / 2 + topMargin / 2;
    } else if (options.YPose == 1) {
        p.y = p.y + heightDelta / 2 + topMargin / 2;
    }
    // The sums above are in stage coordinates, while x and y belong to the parent's.
    if (auto* parent = object->parent()) p = parent->globalToLocal(p);
    object->setX(p.x);
    object->setY(p.y);
    if (options.resizeX) object->setScaleX(scaleX0 * widthScale);
    if (options.resizeY) object->setScaleY(scaleY0 * heightScale);
}

Point StageItem::getAbsolutePose() const {
    return object ? stagePointOf(*object) : Point{};
}

}  // namespace stageManager
