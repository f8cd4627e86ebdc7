/*
 * Turns a press and the following release on the stage into a call to registered callbacks when
 * the movement was fast and mainly horizontal. setUp installs the two listeners, onPress records
 * the start, and onRelease computes the speed and walks the registrations. All of it shares one
 * State, and installing on a stage clears the list, so callbacks must be added after that call.
 */
#include "app/MouseDrag.h"

#include <cmath>
#include <string>

#include "platform/core/Trace.h"
#include "platform/system/Clock.h"

using platform::Event;
using platform::MouseEvent;

namespace {

struct Registration {
    uint32_t id;
    MouseDrag::Callback next, prev;
    std::optional<platform::Rect> rect;
};

struct State {
    std::vector<Registration> list;
    std::vector<std::pair<std::weak_ptr<platform::EventDispatcher>, platform::ListenerHandle>>
        hooks;  // funcId, nextFunc, prevFunc, myRect
    uint32_t currentFuncId = 1;
    double mouseFirstX = 0, mouseFirstY = 0, dragTime = 0;
    // Stays false until the first press after installation, so a release is not measured from the
    // initial zeros.
    bool pressSeen = false;
    double mouseDragDelta = 0.7;
    std::weak_ptr<platform::EventDispatcher> stage;
};

State& state() {
    static auto* s = new State();
    return *s;
}

// Two callbacks are the same when they wrap the same plain function (lambdas never compare).
bool sameFunction(const MouseDrag::Callback& a, const MouseDrag::Callback& b) {
    if (!a || !b) return !a && !b;
    // target gives null unless the std::function holds exactly a plain void() function pointer, so
    // other callables count as different.
    auto* fa = a.target<void (*)()>();
    auto* fb = b.target<void (*)()>();
    return fa && fb && *fa == *fb;
}

}  // namespace

void MouseDrag::setUp(platform::Stage* getStage, double sens) {
    auto& s = state();
    // Listeners are installed again only once the earlier stage has been destroyed. While it
    // lives, a further call changes nothing but the sensitivity, even if it passes another stage.
    if (getStage && !s.stage.lock()) {
        s.stage = getStage->weak_from_this();
        s.list.clear();
        s.pressSeen = false;
        s.hooks.push_back({s.stage, getStage->addEventListener(MouseEvent::MOUSE_DOWN, [](Event& e) {
                               if (auto* m = e.as<MouseEvent>()) onPress(m->stageX, m->stageY);
                           })});
        s.hooks.push_back({s.stage, getStage->addEventListener(MouseEvent::MOUSE_UP, [](Event& e) {
                               if (auto* m = e.as<MouseEvent>()) onRelease(m->stageX, m->stageY);
                           })});
    }
    s.mouseDragDelta = sens;
}

uint32_t MouseDrag::addFunctions(Callback next_f, Callback preve_f, std::optional<platform::Rect> rect) {
    auto& s = state();
    bool nextKnown = false, prevAt = false;
    size_t prevIndex = 0;
    for (size_t i = 0; i < s.list.size(); ++i) {
        if (sameFunction(s.list[i].next, next_f)) nextKnown = true;
        if (!prevAt && sameFunction(s.list[i].prev, preve_f)) {
            prevAt = true;
            prevIndex = i;
        }
    }
    // Both functions must already be known, though not necessarily from one entry. With (n1, p1)
    // and (n2, p2) listed, adding (n1, p2) drops the second entry.
    if (nextKnown && prevAt) s.list.erase(s.list.begin() + static_cast<long>(prevIndex));
    const uint32_t id = s.currentFuncId++;
    s.list.push_back({id, std::move(next_f), std::move(preve_f), rect});
    platform::trace("Add mouse drag : " + std::to_string(id));
    return id;
}

void MouseDrag::removeFunction(uint32_t addFunctionId) {
    auto& s = state();
    for (size_t i = 0; i < s.list.size(); ++i) {
        if (s.list[i].id != addFunctionId) continue;
        s.list.erase(s.list.begin() + static_cast<long>(i));
        platform::trace("**** mouse drag removed *** : " + std::to_string(i));
        return;
    }
    platform::trace("Muse cannot remove : " + std::to_string(addFunctionId));
}

void MouseDrag::reset() {
    state().list.clear();
}

double MouseDrag::sensitivity() {
    return state().mouseDragDelta;
}

size_t MouseDrag::registrations() {
    return state().list.size();
}

void MouseDrag::onPress(double x, double y) {
    auto& s = state();
    s.mouseFirstX = x;
    s.mouseFirstY = y;
    s.dragTime = platform::Clock::now();
    s.pressSeen = true;
}

void MouseDrag::onRelease(double x, double y) {
    auto& s = state();
    if (!s.pressSeen) return;
    const double dx = x - s.mouseFirstX, dy = y - s.mouseFirstY;
    const double t = platform::Clock::now() - s.dragTime;
    const double v = dx / t;  // a release in the same millisecond is infinitely fast (or NaN for dx 0)
    const double threshold = s.mouseDragDelta;
    // The negated comparison also rejects NaN. At sensitivity 0.7, 150 units right in 200 ms gives
    // 0.75 and calls prev; 150 units left calls next; exactly 0.7 passes here but meets neither
    // strict test below.
    if (!(std::abs(v) >= threshold) || std::abs(dy) > std::abs(dx)) return;
    // Callbacks may change the registrations: work on a copy.
    auto list = s.list;
    for (auto& r : list) {
        if (r.rect && !r.rect->contains(x, y)) continue;
        if (v > threshold) {
            if (r.prev) r.prev();
        } else if (v < -threshold) {
            if (r.next) r.next();
        }
    }
}

void MouseDrag::resetForTests() {
    auto& s = state();
    // Listeners are removed before the state goes, since their handles are kept only here.
    for (auto& [on, h] : s.hooks)
        if (auto d = on.lock()) d->removeEventListener(h);
    s = State{};
}
