/*
 * Turns tracked finger positions into pan and scale of registered objects, all held in one shared
 * State. The first registration hooks the touch, frame and deactivation listeners; from then on
 * touch events update touchPoints, and step compares them once per frame with the centre and width
 * of the frame before. Each entry pairs a shown offset and scale with the ones the fingers ask
 * for, and step moves the first toward the second. Callbacks run in the middle of that work and
 * may register or remove objects, so an Entry pointer or reference must not be kept across one.
 */
#include "app/myMultiTouch/zoomer2.h"

#include <algorithm>
#include <optional>
#include <cmath>
#include <string>

#include "app/Obj.h"
#include "platform/core/Trace.h"
#include "platform/display/Container.h"
#include "platform/display/Multitouch.h"
#include "platform/display/Stage.h"
#include "platform/events/InputEvents.h"
#include "platform/system/Application.h"

namespace myMultiTouch {

using platform::DisplayObject;
using platform::Event;
using platform::Point;
using platform::Rect;

namespace {

struct Entry {
    std::weak_ptr<DisplayObject> object;
    // Identity for lookups only; it is compared and never dereferenced, as the object may already
    // be gone.
    const DisplayObject* key = nullptr;
    zoomer2::Callback onZoomed, onZoomEnded;
    double currentScale = 1, targetedScale = 1;
    Rect stageRectangle;  // the monitor rectangle, in the parent's coordinates
    bool MoveOnlyWithTwoFinger = false;
    Point firstPoint;  // the rest point
    // Offsets from firstPoint: current is what is shown, before rounding, and target is where the
    // fingers have put the object.
    double currentX = 0, currentY = 0, targetX = 0, targetY = 0;
    bool lock = false;
    double myMaxZoom = 3;
    platform::ListenerHandle removed;
};

struct State {
    std::vector<Entry> zoomAbles;
    std::vector<TouchData> touchPoints;
    int lastTouches = 0;
    std::optional<Point> lastCenter;
    std::optional<double> lastWidth;
    bool XmoveActive = true, YmoveActive = true, scaleActivate = true;
    // Divisor of the easing in step: with 2, half the remaining gap closes per frame, so 0 toward
    // 100 goes 50, 75, 87.5.
    double animV = 2;
    bool listening = false;
    std::weak_ptr<platform::Stage> stage;
    std::vector<std::pair<std::weak_ptr<platform::EventDispatcher>, platform::ListenerHandle>> hooks;
};

State& state() {
    static auto* s = new State();
    return *s;
}

// The pointer goes stale as soon as zoomAbles grows or shrinks; use it at once and look it up
// again after a callback.
Entry* entryOf(const DisplayObject* target) {
    if (!target) return nullptr;
    for (auto& e : state().zoomAbles)
        if (e.key == target) return &e;
    return nullptr;
}

// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2, where std::round would give
// -3.
double roundHalfUp(double v) {
    return std::floor(v + 0.5);
}

void notice(const char16_t* type) {
    if (auto st = state().stage.lock()) {
        Event e(type, true);
        st->dispatchEvent(e);
    }
}

void dropMarker(TouchData& t) {
    if (t.debugTarget && t.debugTarget->parent()) t.debugTarget->parent()->removeChild(t.debugTarget.get());
}

void forgetTouches() {
    for (auto& t : state().touchPoints) dropMarker(t);
    state().touchPoints.clear();
}

}  // namespace

void zoomer2::zoomAct(const std::shared_ptr<DisplayObject>& target, const Rect& monitorRectangle, Callback onZoomed,
                      Callback onZoomEnds, bool moveOnlyWithTwoFinger, double MaxZoom) {
    auto& s = state();
    if (!onZoomed) onZoomed = [] {};
    if (!onZoomEnds) onZoomEnds = [] {};
    platform::trace("zoomer2 is activated");
    if (!platform::Multitouch::supportsGestureEvents()) {
        platform::trace("gesture is not supporting");
        return;
    }
    if (!target) return;
    platform::Stage* st = target->stage();
    // The hooks go on the stage once, for all objects together, so only the first registration
    // needs a stage to attach to.
    if (!s.listening) {
        if (!st) {
            platform::trace("zoomer2: the object to zoom is not on the stage; nothing is registered");
            return;
        }
        s.listening = true;
        s.stage = std::static_pointer_cast<platform::Stage>(st->sharedAs<DisplayObject>());
        auto& app = platform::Application::instance();
        // An end event may not arrive once the application is inactive; dropping the touches keeps
        // a lost finger from counting in later gestures.
        s.hooks.push_back({app.weak_from_this(), app.addEventListener(Event::DEACTIVATE, [](Event&) {
                               forgetTouches();
                           })});
        platform::Multitouch::setInputMode(platform::MultitouchInputMode::TouchPoint);
        using platform::TouchEvent;
        auto on = [&](const char16_t* type, platform::Listener fn) {
            s.hooks.push_back({st->weak_from_this(), st->addEventListener(type, std::move(fn))});
        };
        on(TouchEvent::TOUCH_BEGIN, [](Event& e) {
            if (auto* t = e.as<TouchEvent>()) onTouchBegin(t->touchPointID, t->stageX, t->stageY);
        });
        on(TouchEvent::TOUCH_MOVE, [](Event& e) {
            if (auto* t = e.as<TouchEvent>()) onTouchMove(t->touchPointID, t->stageX, t->stageY);
        });
        on(TouchEvent::TOUCH_END, [](Event& e) {
            if (auto* t = e.as<TouchEvent>()) onTouchEnd(t->touchPointID);
        });
        on(Event::ENTER_FRAME, [](Event&) { step(); });
    }

    Entry* e = entryOf(target.get());
    if (!e) {
        s.zoomAbles.emplace_back();
        e = &s.zoomAbles.back();
        e->object = target;
        e->key = target.get();
    } else {
        // A repeated registration reuses its entry, so the old removal listener must go before its
        // handle is overwritten below.
        target->removeEventListener(e->removed);
    }
    e->onZoomed = std::move(onZoomed);
    e->onZoomEnded = std::move(onZoomEnds);
    e->currentScale = e->targetedScale = target->scaleX();
    e->myMaxZoom = std::isnan(MaxZoom) ? maxZoom : MaxZoom;
    e->lock = false;
    e->stageRectangle = monitorRectangle;
    e->MoveOnlyWithTwoFinger = moveOnlyWithTwoFinger;
    e->firstPoint = Point{target->x(), target->y()};
    e->currentX = e->currentY = e->targetX = e->targetY = 0;
    const DisplayObject* key = target.get();
    // Captures the bare pointer for comparison, so the listener does not keep its own object
    // alive; notices targeting another object are ignored.
    e->removed = target->addEventListener(Event::REMOVED_FROM_STAGE, [key](Event& ev) {
        if (ev.target() == key) unLoaded(ev);
    });
}

void zoomer2::resetZoom(const DisplayObject* target) {
    Entry* e = entryOf(target);
    if (!e) return;
    e->currentScale = e->targetedScale = 1;
    e->currentX = e->currentY = e->targetX = e->targetY = 0;
    e->lock = false;
    if (auto o = e->object.lock()) {
        o->setX(e->firstPoint.x);
        o->setY(e->firstPoint.y);
        o->setScaleX(1);
        o->setScaleY(1);
    }
}

void zoomer2::unLoaded(Event& e) {
    auto* target = dynamic_cast<const DisplayObject*>(e.currentTarget());
    if (!target) target = dynamic_cast<const DisplayObject*>(e.target());
    auto& list = state().zoomAbles;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].key != target) continue;
        platform::trace("THis item is remvoed " + std::to_string(i));
        unLoaded(target);
        return;
    }
}

void zoomer2::unLoaded(const DisplayObject* target) {
    auto& list = state().zoomAbles;
    auto it = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.key == target; });
    if (it == list.end()) return;
    if (auto o = it->object.lock()) o->removeEventListener(it->removed);
    list.erase(it);
    // Fingers still down are no longer tracked.
    forgetTouches();
}

void zoomer2::LockTarget(const DisplayObject* target) {
    if (Entry* e = entryOf(target)) e->lock = true;
}

void zoomer2::unLockTarget(const DisplayObject* target) {
    if (Entry* e = entryOf(target)) e->lock = false;
}

// The arguments are the new switch values, so the defaults turn things off. Both this and
// deactiveYMoving write scaleActivate, and the last call decides; scaling stays on regardless
// while both axes are active.
void zoomer2::deactiveXMoving(bool activation, bool alowScale) {
    state().XmoveActive = activation;
    state().scaleActivate = alowScale;
}

void zoomer2::deactiveYMoving(bool activation, bool alowScale) {
    state().YmoveActive = activation;
    state().scaleActivate = alowScale;
}

bool zoomer2::isSupport() {
    return platform::Multitouch::supportsTouchEvents();
}

bool zoomer2::isRegistered(const DisplayObject* target) {
    return entryOf(target) != nullptr;
}

double zoomer2::currentScale(const DisplayObject* target) {
    const Entry* e = entryOf(target);
    return e ? e->currentScale : std::numeric_limits<double>::quiet_NaN();
}

size_t zoomer2::trackedTouches() {
    return state().touchPoints.size();
}

// Listeners are detached while the handles still exist; replacing the State also clears listening,
// so the next zoomAct hooks its stage afresh.
void zoomer2::resetForTests() {
    auto& s = state();
    for (auto& [on, h] : s.hooks)
        if (auto d = on.lock()) d->removeEventListener(h);
    for (auto& e : s.zoomAbles)
        if (auto o = e.object.lock()) o->removeEventListener(e.removed);
    forgetTouches();
    s = State{};
    maxZoom = 3;
    minZoom = 1;
}

void zoomer2::onTouchBegin(int32_t id, double x, double y) {
    auto& touches = state().touchPoints;
    touches.emplace_back(id, x, y);
    if (touches.size() > 1) notice(EVENT_ZOOM_STARTS);
}

void zoomer2::onTouchMove(int32_t id, double x, double y) {
    for (auto& t : state().touchPoints) {
        if (t.ID != id) continue;
        t.x = x;
        t.y = y;
        if (t.debugTarget && t.updatePermition) {
            t.updatePermition = false;
            t.debugTarget->setX(x);
            t.debugTarget->setY(y);
        }
        return;
    }
}

void zoomer2::onTouchEnd(int32_t id) {
    auto& s = state();
    auto& touches = s.touchPoints;
    auto it = std::find_if(touches.begin(), touches.end(), [&](const TouchData& t) { return t.ID == id; });
    if (it != touches.end()) {
        dropMarker(*it);
        touches.erase(it);
    }
    // Fewer than two fingers ends zooming, so lifting a lone finger reports an end as well, to
    // every registered object.
    if (touches.size() >= 2) return;
    notice(EVENT_ZOOM_STOPED);
    // Callbacks may register or unregister: call a copy.
    std::vector<Callback> ended;
    for (auto& e : s.zoomAbles) ended.push_back(e.onZoomEnded);
    for (auto& f : ended)
        if (f) f();
}

void zoomer2::step() {
    auto& s = state();
    for (auto& t : s.touchPoints) t.updatePermition = true;
    const int count = static_cast<int>(s.touchPoints.size());
    double ds = 1, dx = 0, dy = 0;
    Point centre;
    if (count == 0) {
        s.lastWidth.reset();
        s.lastCenter.reset();
        s.lastTouches = 0;
        return;
    }
    // When a finger is added or lifted the centre jumps by itself: one at 100 joined by one at 300
    // moves it to 200. Such a frame only sets new baselines and yields no pan or scale.
    const bool sameFingers = count == s.lastTouches;
    if (count >= 2) {
        const TouchData &a = s.touchPoints[0], &b = s.touchPoints[1];
        const double w = std::hypot(b.x - a.x, b.y - a.y);
        // The ratio of finger distances: 200 growing to 250 gives 1.25. A previous distance of 0
        // leaves the factor at 1.
        if (s.lastWidth && *s.lastWidth != 0 && sameFingers) ds = w / *s.lastWidth;
        s.lastWidth = w;
        centre = Point{(a.x + b.x) / 2, (a.y + b.y) / 2};
    } else {
        centre = Point{s.touchPoints[0].x, s.touchPoints[0].y};
    }
    if (s.lastCenter && sameFingers) {
        dx = centre.x - s.lastCenter->x;
        dy = centre.y - s.lastCenter->y;
    }
    s.lastCenter = centre;
    s.lastTouches = count;
    if (!std::isfinite(ds)) ds = 1;

    // Callbacks may change the registrations: walk by index over what is there.
    for (size_t i = 0; i < s.zoomAbles.size(); ++i) {
        // The strong reference keeps the object alive through the callbacks below, even if one
        // unregisters it.
        auto obj = s.zoomAbles[i].object.lock();
        if (!obj || s.zoomAbles[i].lock) continue;
        platform::Stage* st = obj->stage();
        if (!st) continue;
        Rect box = obj->getBounds(st);
        if (!box.contains(centre.x, centre.y)) continue;
        platform::Container* parent = obj->parent();
        const double parentScale = parent ? Obj::getScale(parent) : 1;
        {
            // The reference lives in its own block because the callbacks after it can reallocate
            // zoomAbles.
            Entry& e = s.zoomAbles[i];
            const Point rest = parent ? parent->localToGlobal(e.firstPoint) : e.firstPoint;
            const Rect control{(e.stageRectangle.x + rest.x) * parentScale, (e.stageRectangle.y + rest.y) * parentScale,
                               e.stageRectangle.width * parentScale, e.stageRectangle.height * parentScale};
            if (!control.contains(centre.x, centre.y)) continue;
        }
        auto callZoomed = [&] {
            // Copied first, since the callback may erase the entry that owns it while it runs.
            auto f = s.zoomAbles[i].onZoomed;
            if (f) f();
        };
        // 1. Pan.
        if (s.XmoveActive && (!s.zoomAbles[i].MoveOnlyWithTwoFinger || count > 1)) {
            s.zoomAbles[i].targetX += dx;
            callZoomed();
        }
        // The callback may have removed this entry or shifted another into its index.
        if (i >= s.zoomAbles.size() || s.zoomAbles[i].key != obj.get()) continue;
        if (s.YmoveActive && (!s.zoomAbles[i].MoveOnlyWithTwoFinger || count > 1)) {
            s.zoomAbles[i].targetY += dy;
            callZoomed();
        }
        if (i >= s.zoomAbles.size() || s.zoomAbles[i].key != obj.get()) continue;
        Entry& e = s.zoomAbles[i];
        // 2. Scale; a shown scale of 0 cannot be zoomed from.
        const bool scaling = (s.XmoveActive && s.YmoveActive) || s.scaleActivate;
        // 2.5 times 1.5 gives 3.75, cut to a maximum of 3. The maximum is applied last, so it wins
        // over a larger minZoom.
        if (scaling && e.currentScale > 0 && std::isfinite(e.currentScale))
            e.targetedScale = std::min(e.myMaxZoom, std::max(minZoom, e.targetedScale * ds));
        // 3. The point under the fingers' midpoint stays there.
        if (ds != 1 && e.targetedScale != e.currentScale && e.currentScale > 0) {
            // Scaling about the origin pushes content away from it, so the origin shifts to
            // compensate. With k 1.5, P.x 100 and centre.x 200, mx is -50: the origin goes to 50,
            // and the point formerly 100 from it is now 150 away, still at 200.
            const double k = e.targetedScale / e.currentScale;
            const Point local{e.firstPoint.x + e.targetX, e.firstPoint.y + e.targetY};
            const Point P = parent ? parent->localToGlobal(local) : local;
            const double mx = (P.x - centre.x) * (k - 1), my = (P.y - centre.y) * (k - 1);
            // Both offsets shift equally, so the correction shows at once with the scale while the
            // gap left to ease is unchanged.
            e.currentX += mx;
            e.targetX += mx;
            e.currentY += my;
            e.targetY += my;
        }
        // 4. Never uncover the monitor rectangle (the lower bound, applied last, wins).
        const Rect& R = e.stageRectangle;
        const Point& F = e.firstPoint;
        const double sc = e.targetedScale;
        // With R.x and F.x 0, width 400 and scale 2, the offset stays between -400 and 0; at scale
        // 1 both bounds meet at 0 and the object cannot be panned.
        for (double* o : {&e.currentX, &e.targetX}) {
            *o = std::min(*o, R.x - F.x);
            *o = std::max(*o, R.x - F.x - R.width * (sc - 1));
        }
        for (double* o : {&e.currentY, &e.targetY}) {
            *o = std::min(*o, R.y - F.y);
            *o = std::max(*o, R.y - F.y - R.height * (sc - 1));
        }
        // 5. Ease.
        e.currentX += (e.targetX - e.currentX) / s.animV;
        e.currentY += (e.targetY - e.currentY) / s.animV;
        // 6. Place.
        const double nx = e.firstPoint.x + roundHalfUp(e.currentX), ny = e.firstPoint.y + roundHalfUp(e.currentY);
        if (std::abs(nx - obj->x()) > 1 || std::abs(ny - obj->y()) > 1) notice(EVENT_ZOOM_STARTS);
        obj->setX(nx);
        obj->setY(ny);
        // 7.
        if (e.currentScale != e.targetedScale) {
            platform::trace("Scaled");
            callZoomed();
            if (i >= s.zoomAbles.size() || s.zoomAbles[i].key != obj.get()) continue;
        }
        // 8.
        Entry& done = s.zoomAbles[i];
        // Read again from the entry, so a resetZoom made in the callback holds; until here
        // currentScale still reports the old scale to it.
        done.currentScale = done.targetedScale;
        obj->setScaleX(done.currentScale);
        obj->setScaleY(done.currentScale);
    }
}

}  // namespace myMultiTouch
