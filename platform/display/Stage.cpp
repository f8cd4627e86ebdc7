/*
 * Turns host input in surface pixels into events on display objects. A position is mapped to stage
 * coordinates, the object under it is looked up, and touch events go out before the mouse events
 * that follow the primary touch. Listeners may change the tree or drop objects during any
 * dispatch, so targets are held by shared pointers and looked up again between steps. The stage
 * also keeps the keyboard focus, and a list of live stages lets a dying object be cleared from all
 * of them.
 */
#include "platform/display/Stage.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/display/Multitouch.h"

namespace platform {

namespace {
// Never destroyed: display objects held by statics may die after it at exit.
std::vector<Stage*>& liveStages() {
    static auto* stages = new std::vector<Stage*>();
    return *stages;
}
// Shared by all stages, unlike pointer_: it holds the latest position from whichever stage had
// input last.
Point gLastPointer;

// Gives an empty pointer for null and for an object that no shared_ptr owns; callers then go on
// with the raw pointer.
std::shared_ptr<DisplayObject> keepAlive(DisplayObject* obj) {
    if (!obj) return nullptr;
    return std::dynamic_pointer_cast<DisplayObject>(obj->weak_from_this().lock());
}
}  // namespace

Stage::Stage(double designWidth, double designHeight)
    : designW_(designWidth),
      designH_(designHeight),
      surfaceW_(static_cast<int>(std::lround(designWidth))),
      surfaceH_(static_cast<int>(std::lround(designHeight))) {
    liveStages().push_back(this);
}

Stage::~Stage() {
    std::erase(liveStages(), this);
}

Point Stage::lastPointer() {
    return gLastPointer;
}

// Walks up from the focused object, so removing a container also drops the focus of anything
// inside it. No FOCUS_OUT is sent.
void Stage::forgetRemoved(const DisplayObject* removed) {
    for (const DisplayObject* d = focus_; d; d = d->parent())
        if (d == removed) {
            focus_ = nullptr;
            break;
        }
}

// Goes through every live stage, since the object may no longer know where it had the focus.
void Stage::forgetDestroyed(const DisplayObject* obj) {
    for (Stage* s : liveStages())
        if (s->focus_ == obj) s->focus_ = nullptr;
}

void Stage::sendResize() {
    Event e(Event::RESIZE);
    dispatchEvent(e);
}

void Stage::setScaleMode(ScaleMode m) {
    if (m == scaleMode_) return;
    // Measured before and after the switch, because listeners need a RESIZE only when the reported
    // size differs.
    double w = stageWidth(), h = stageHeight();
    scaleMode_ = m;
    if (w != stageWidth() || h != stageHeight()) sendResize();
}

double Stage::stageWidth() const {
    return scaleMode_ == ScaleMode::NoScale ? surfaceW_ : designW_;
}
double Stage::stageHeight() const {
    return scaleMode_ == ScaleMode::NoScale ? surfaceH_ : designH_;
}

void Stage::setSurfaceSize(int widthPx, int heightPx) {
    widthPx = std::max(0, widthPx);
    heightPx = std::max(0, heightPx);
    if (widthPx == surfaceW_ && heightPx == surfaceH_) return;
    surfaceW_ = widthPx;
    surfaceH_ = heightPx;
    sendResize();
}

// Scales evenly by the tighter side and centres the rest. An 800x600 design on a 1600x900 surface
// gets s = min(2, 1.5) = 1.5, tx = (1600 - 1200) / 2 = 200 and ty = 0.
Matrix Stage::stageToSurface() const {
    if (scaleMode_ == ScaleMode::NoScale) return {};
    if (!(designW_ > 0) || !(designH_ > 0)) return {};
    double s = std::min(surfaceW_ / designW_, surfaceH_ / designH_);
    double tx = (surfaceW_ - designW_ * s) / 2, ty = (surfaceH_ - designH_ * s) / 2;
    return {s, 0, 0, s, tx, ty};
}

Point Stage::surfaceToStage(double px, double py) const {
    Matrix m = stageToSurface();
    // A surface with a zero side gives scale 0, which cannot be undone, so the pixels pass through
    // unchanged.
    if (m.a == 0 || m.d == 0) return {px, py};
    return m.inverted().apply({px, py});
}

// Covers the margins around the design too: 800x600 on 1600x900 gives x = -133.3, y = 0, width
// 1066.7 and height 600.
Rect Stage::visibleRect() const {
    if (scaleMode_ == ScaleMode::NoScale) return {0, 0, double(surfaceW_), double(surfaceH_)};
    Matrix m = stageToSurface();
    if (!(m.a > 0)) return {0, 0, designW_, designH_};
    double w = surfaceW_ / m.a, h = surfaceH_ / m.a;
    return {-(w - designW_) / 2, -(h - designH_) / 2, w, h};
}

void Stage::setFocus(InteractiveObject* obj) {
    if (obj == focus_) return;
    InteractiveObject* old = focus_;
    // Set before any event goes out, so listeners already see the new focus and may change it
    // again.
    focus_ = obj;
    if (old) {
        auto keep = keepAlive(old);
        FocusEvent out(FocusEvent::FOCUS_OUT);
        out.relatedObject = obj;
        old->dispatchEvent(out);
    }
    // A FOCUS_OUT listener may have moved or cleared the focus; FOCUS_IN is sent only if obj still
    // has it.
    if (obj && focus_ == obj) {
        auto keep = keepAlive(obj);
        FocusEvent in(FocusEvent::FOCUS_IN);
        in.relatedObject = old;
        obj->dispatchEvent(in);
    }
}

// Falls back to the stage, so pointer events over empty space still have a target.
InteractiveObject* Stage::targetAt(Point stagePt) {
    InteractiveObject* t = interactiveTargetAt(stagePt);
    return t ? t : this;
}

void Stage::dispatchPointer(const String& type, InteractiveObject* target, Point stagePt, bool bubbles,
                            int delta) {
    if (!target) return;
    auto keep = keepAlive(target);
    MouseEvent e(type, bubbles, stagePt.x, stagePt.y);
    Point local = target->globalToLocal(stagePt);
    e.localX = local.x;
    e.localY = local.y;
    e.delta = delta;
    // Read at dispatch time, so callers must update buttonDown_ before they send a press or
    // release.
    e.buttonDown = buttonDown_;
    target->dispatchEvent(e);
}

void Stage::dispatchTouch(const String& type, InteractiveObject* target, Point stagePt, int touchId,
                          bool primary) {
    // Outside the raw touch-point mode only the primary touch is heard, as the pointer.
    if (!target || !Multitouch::deliversTouchPoints()) return;
    auto keep = keepAlive(target);
    TouchEvent e(type, touchId, stagePt.x, stagePt.y);
    Point local = target->globalToLocal(stagePt);
    e.localX = local.x;
    e.localY = local.y;
    e.isPrimaryTouchPoint = primary;
    target->dispatchEvent(e);
}

void Stage::pointerDown(double px, double py, int touchId) {
    Point p = surfaceToStage(px, py);
    pointer_ = gLastPointer = p;
    InteractiveObject* target = targetAt(p);
    auto keep = keepAlive(target);
    if (touchId >= 0) {
        // Worked out before this touch is stored. If the first finger lifts while a second stays
        // down, the second does not take over; the next new finger becomes primary.
        bool primary =
            std::none_of(touches_.begin(), touches_.end(), [](auto& t) { return t.second.primary; });
        touches_[touchId] = Touch{keep, primary};
        dispatchTouch(TouchEvent::TOUCH_BEGIN, target, p, touchId, primary);
        if (!primary) return;  // the pointer (mouse) events follow the primary touch only
        target = targetAt(p);  // a touch listener may have changed the tree
        keep = keepAlive(target);
    }
    buttonDown_ = true;
    pressed_ = keep;
    dispatchPointer(MouseEvent::MOUSE_DOWN, target, p);
}

void Stage::pointerMove(double px, double py, int touchId) {
    Point p = surfaceToStage(px, py);
    if (touchId >= 0) {
        auto it = touches_.find(touchId);
        // A touch that never began here, or has already ended, is ignored.
        if (it == touches_.end()) return;
        // Copied out because a listener may alter touches_ and leave the iterator invalid.
        bool primary = it->second.primary;
        if (primary) pointer_ = gLastPointer = p;
        InteractiveObject* target = targetAt(p);
        dispatchTouch(TouchEvent::TOUCH_MOVE, target, p, touchId, primary);
        if (!primary) return;
    } else {
        pointer_ = gLastPointer = p;
    }
    dispatchPointer(MouseEvent::MOUSE_MOVE, targetAt(p), p);
}

void Stage::pointerUp(double px, double py, int touchId) {
    Point p = surfaceToStage(px, py);
    if (touchId >= 0) {
        auto it = touches_.find(touchId);
        if (it == touches_.end()) return;
        Touch touch = it->second;
        // Removed before the events, so a listener that feeds in new input finds this touch
        // already ended.
        touches_.erase(it);
        if (touch.primary) pointer_ = gLastPointer = p;
        InteractiveObject* target = targetAt(p);
        auto keep = keepAlive(target);
        dispatchTouch(TouchEvent::TOUCH_END, target, p, touchId, touch.primary);
        // A tap needs the touch to end on the object where it began, and that object to be still
        // alive.
        if (auto begun = touch.begun.lock(); begun && begun.get() == target)
            dispatchTouch(TouchEvent::TOUCH_TAP, target, p, touchId, touch.primary);
        if (!touch.primary) return;
    } else {
        pointer_ = gLastPointer = p;
    }
    InteractiveObject* target = targetAt(p);
    auto keep = keepAlive(target);
    buttonDown_ = false;
    auto pressed = pressed_.lock();
    // Taken and cleared before MOUSE_UP, so a press started by a listener is not wiped afterwards.
    pressed_.reset();
    dispatchPointer(MouseEvent::MOUSE_UP, target, p);
    if (pressed && pressed.get() == target) {
        dispatchPointer(MouseEvent::CLICK, target, p);
    } else if (pressed) {
        // The pressed object hears of a release elsewhere, without bubbling, so it can end its
        // pressed state.
        if (auto* io = dynamic_cast<InteractiveObject*>(pressed.get()))
            dispatchPointer(MouseEvent::RELEASE_OUTSIDE, io, p, false);
    }
}

void Stage::wheel(double px, double py, int lines) {
    Point p = surfaceToStage(px, py);
    pointer_ = gLastPointer = p;
    dispatchPointer(MouseEvent::MOUSE_WHEEL, targetAt(p), p, true, lines);
}

bool Stage::dispatchKey(KeyboardEvent& event) {
    DisplayObject* target = this;
    // A focused object that is no longer on this stage gets no keys; they go to the stage itself.
    if (focus_ && focus_->stage() == this) target = focus_;
    auto keep = keepAlive(target);
    return target->dispatchEvent(event);
}

bool Stage::key(const String& type, uint32_t keyCode, uint32_t charCode) {
    KeyboardEvent e(type, keyCode, charCode);
    return dispatchKey(e);
}

}  // namespace platform
