/*
 * Keeps the touch facts and input mode in one process-wide state, built on first use and without
 * locking.
 */
#include "platform/display/Multitouch.h"

namespace platform {

namespace {
struct State {
    bool touch = false;
    bool gestures = false;
    int maxPoints = 0;
    MultitouchInputMode mode = MultitouchInputMode::Gesture;
};
State& state() {
    static State s;
    return s;
}
}  // namespace

bool Multitouch::supportsTouchEvents() {
    return state().touch;
}
bool Multitouch::supportsGestureEvents() {
    return state().gestures;
}
int Multitouch::maxTouchPoints() {
    // A point count reported without touch stays stored but reads as 0.
    return state().touch ? state().maxPoints : 0;
}

void Multitouch::setFacts(bool touchEvents, bool gestureEvents, int maxTouchPoints) {
    state().touch = touchEvents;
    state().gestures = gestureEvents;
    // A negative count is stored as 0.
    state().maxPoints = maxTouchPoints < 0 ? 0 : maxTouchPoints;
}

MultitouchInputMode Multitouch::inputMode() {
    return state().mode;
}
void Multitouch::setInputMode(MultitouchInputMode mode) {
    state().mode = mode;
}

void Multitouch::reset() {
    // Assigning a fresh State brings back the defaults declared above.
    state() = State{};
}

}  // namespace platform
